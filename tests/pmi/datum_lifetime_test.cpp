// References that the datum classes hold to entities they do not own, under the kernel's rule:
// lose the entity referred to, lose the referrer, both in either order, each step rolled back,
// rolled forward and pruned, with save, restore, save giving the same bytes after each. ASan
// sees anything left dangling; the fixture sees anything left over.

#include <algorithm>
#include <string>
#include <vector>

#include "datum_test_support.hxx"

namespace {

// A small part with every reference of the datum family: a face establishing datum A, whose
// target stands on the face at a point; datum and target are each displayed.
struct datum_part {
    FACE* face = new FACE();
    APOINT* point = new APOINT(KEPposition(1, 2, 3));
    KEPXPMI_LEADER_GEN* datum_leader = leader_to(1);
    KEPXPMI_LEADER_GEN* target_leader = leader_to(2);
    KEPXPMI_DISPLAY_PROPERTIES* datum_display = display_properties(
        KEPposition(0, 0, 1), KEPvector(0, 0, 1), KEPvector(1, 0, 0), leader_list({datum_leader}));
    KEPXPMI_DISPLAY_PROPERTIES* target_display = display_properties(
        KEPposition(0, 0, 2), KEPvector(0, 0, 1), KEPvector(1, 0, 0), leader_list({target_leader}));
    KEPXPMI_DATUM* datum = new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A", datum_display));
    KEPXPMI_DATUMTGT* target =
        new KEPXPMI_DATUMTGT(face, datum, datum_target_type{1}, point, nullptr, "A1", "on the face",
                             new KEPXPMI_DATUMTGT_INFO(L"A1", L"on the face", target_display));

    datum_part() {
        datum->set_datumtgt_count(1);
        datum->set_datumtgt_at(0, target);
    }
    // Everything the part is made of, in the order a save starts from.
    std::vector<ENTITY*> all() const {
        return {datum,         target,         face,         point,
                datum_display, target_display, datum_leader, target_leader};
    }
};

using part_entity = ENTITY* (*)(const datum_part&);

struct reference_case {
    const char* name;
    part_entity referrer;
    part_entity referred;
    // Whether the referrer names the entity referred to; asked while the referrer lives.
    bool (*names)(const datum_part&);
};

const reference_case reference_cases[] = {
    {"a datum's target", [](const datum_part& p) -> ENTITY* { return p.datum; },
     [](const datum_part& p) -> ENTITY* { return p.target; },
     [](const datum_part& p) { return p.datum->get_datumtgt_at(0) != nullptr; }},
    {"a datum's display properties", [](const datum_part& p) -> ENTITY* { return p.datum; },
     [](const datum_part& p) -> ENTITY* { return p.datum_display; },
     [](const datum_part& p) { return p.datum->get_info()->GetDisplayProperties() != nullptr; }},
    {"a target's datum", [](const datum_part& p) -> ENTITY* { return p.target; },
     [](const datum_part& p) -> ENTITY* { return p.datum; },
     [](const datum_part& p) { return p.target->owner() != nullptr; }},
    {"a target's geometry", [](const datum_part& p) -> ENTITY* { return p.target; },
     [](const datum_part& p) -> ENTITY* { return p.face; },
     [](const datum_part& p) { return p.target->get_geometry() != nullptr; }},
    {"a target's position", [](const datum_part& p) -> ENTITY* { return p.target; },
     [](const datum_part& p) -> ENTITY* { return p.point; },
     [](const datum_part& p) { return p.target->get_position1() != nullptr; }},
    {"a target's display properties", [](const datum_part& p) -> ENTITY* { return p.target; },
     [](const datum_part& p) -> ENTITY* { return p.target_display; },
     [](const datum_part& p) { return p.target->get_info()->GetDisplayProperties() != nullptr; }},
};

enum class loss { referred, referrer };

struct sequence_case {
    const char* name;
    std::vector<loss> losses;
};

const sequence_case sequences[] = {
    {"the entity referred to", {loss::referred}},
    {"the referrer", {loss::referrer}},
    {"the entity referred to, then the referrer", {loss::referred, loss::referrer}},
    {"the referrer, then the entity referred to", {loss::referrer, loss::referred}},
};

class DatumLifetimeTest : public DatumFormTest {
  protected:
    // Whether the entity is still there and not lost; a pruned one is not looked at.
    bool live(const ENTITY* e) const {
        return std::find(live_.begin(), live_.end(), e) != live_.end() && !e->is_deleted();
    }

    // The bytes the part's live entities save to.
    std::string saved() const {
        ENTITY_LIST top;
        for (ENTITY* e : live_) {
            if (!e->is_deleted())
                top.add(e);
        }
        return save_to_bytes(top, text_mode());
    }

    // Saves, restores the bytes and saves again: the same bytes. What the restore made is rolled
    // away at once, and released with the history at the next prune.
    std::string saved_and_restored() {
        const std::string bytes = saved();
        ENTITY_LIST restored;
        const outcome result = restore_from_bytes(bytes, text_mode(), restored);
        EXPECT_TRUE(result.ok()) << result.error_message();
        EXPECT_EQ(save_to_bytes(restored, text_mode()), bytes) << "save, restore, save changed";
        note_state();
        EXPECT_TRUE(api_roll_n_states(1).ok());
        return bytes;
    }

    void note_state() {
        DELTA_STATE* state = nullptr;
        EXPECT_TRUE(api_note_state(state).ok());
    }

    // Drops the history, which releases the entities lost by then: they are not looked at again.
    void prune() {
        std::vector<ENTITY*> still_live;
        for (ENTITY* e : live_) {
            if (!e->is_deleted())
                still_live.push_back(e);
        }
        live_ = still_live;
        api_prune_history();
    }

    std::vector<ENTITY*> live_;
};

TEST_P(DatumLifetimeTest, NothingDanglesAndNothingIsLeftOver) {
    for (const reference_case& r : reference_cases) {
        for (const sequence_case& s : sequences) {
            SCOPED_TRACE(std::string(r.name) + ", losing " + s.name);
            datum_part part;
            live_ = part.all();
            ENTITY* const referrer = r.referrer(part);
            ENTITY* const referred = r.referred(part);
            ASSERT_TRUE(r.names(part));
            note_state();
            std::string before = saved_and_restored();
            for (const loss step : s.losses) {
                ENTITY* lost = step == loss::referred ? referred : referrer;
                const bool referrer_was_live = live(referrer);
                const bool named_before = referrer_was_live && r.names(part);
                // Display properties and points go with their last user.
                if (!live(lost))
                    continue;
                ASSERT_TRUE(api_del_entity(lost).ok());
                note_state();
                if (live(referrer)) {
                    EXPECT_FALSE(r.names(part)) << "the referrer still names a lost entity";
                }
                const std::string after = saved_and_restored();

                ASSERT_TRUE(api_roll_n_states(1).ok());
                EXPECT_EQ(saved(), before) << "rolled back";
                EXPECT_EQ(live(referrer), referrer_was_live);
                if (referrer_was_live) {
                    EXPECT_EQ(r.names(part), named_before);
                }
                ASSERT_TRUE(api_roll_n_states(-1).ok());
                EXPECT_EQ(saved(), after) << "rolled forward";
                EXPECT_FALSE(live(lost));

                prune();
                EXPECT_EQ(saved_and_restored(), after) << "pruned";
                before = after;
            }
            for (ENTITY* e : live_) {
                if (!e->is_deleted()) {
                    EXPECT_TRUE(api_del_entity(e).ok());
                }
            }
            live_.clear();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, DatumLifetimeTest, ::testing::Values(TRUE, FALSE), form_name);

}  // namespace
