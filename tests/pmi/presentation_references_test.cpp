// The presentation classes' references to leaders and text properties through every sequence of
// losses, roll-backs and prunes.

#include <algorithm>

#include "presentation_test_support.hxx"
#include "reference_lifetime.hxx"

namespace {

class PresentationReferencesTest : public LeakCheckedTest {};

bool lists_leader(const VOID_LIST& leaders, const ENTITY* target) {
    for (KEPXPMI_LEADER_GEN* leader : leaders_of(leaders)) {
        if (leader == target)
            return true;
    }
    return false;
}

const KEPXPMI_DISPLAY_PROPERTIES* as_display(const ENTITY* e) {
    return static_cast<const KEPXPMI_DISPLAY_PROPERTIES*>(e);
}

// The leaders a record names and those their extended infos name, in turn, each once.
std::vector<KEPXPMI_LEADER_GEN*> ring_from(const KEPXPMI_DISPLAY_PROPERTIES* dp) {
    std::vector<KEPXPMI_LEADER_GEN*> ring;
    KEPXPMI_LEADER_GEN* next = leader_at(dp->get_leaders(), 0);
    while (next != nullptr && std::find(ring.begin(), ring.end(), next) == ring.end()) {
        ring.push_back(next);
        const ATTRIB* a = next->attrib();
        while (a != nullptr && !is_KEPXPMI_EXTENDED_INFO(a))
            a = a->next();
        next = a != nullptr
                   ? leader_at(static_cast<const KEPXPMI_EXTENDED_INFO*>(a)->get_leaders(), 0)
                   : nullptr;
    }
    return ring;
}

TEST_F(PresentationReferencesTest, EveryReferenceComesThroughEveryLossSequence) {
    const std::vector<reference_case> cases = {
        {"display record leader",
         [] {
             reference_model m;
             KEPXPMI_LEADER_GEN* leader = leader_to(1);
             // Named twice, as a record may: the reference goes as a whole.
             auto* dp = display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1),
                                           KEPvector(1, 0, 0), leader_list({leader, leader}));
             m.referrer = dp;
             m.target = leader;
             m.tops = {dp};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return lists_leader(as_display(referrer)->get_leaders(), target);
         },
         true},
        {"display record text properties",
         [] {
             reference_model m;
             auto* text_properties =
                 new KEPXPMI_TEXT_PROPERTIES(new KEPXPMI_TEXT_PROPERTIES_INFO());
             auto* dp = display_properties(KEPposition(), KEPvector(), KEPvector(), VOID_LIST(),
                                           text_properties);
             m.referrer = dp;
             m.target = text_properties;
             m.tops = {dp};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return as_display(referrer)->get_text_properties() == target;
         },
         true},
        {"extended info leader",
         [] {
             reference_model m;
             auto* body = new BODY();
             auto* face = new FACE(body);
             KEPXPMI_LEADER_GEN* leader = leader_to(2);
             m.referrer = new KEPXPMI_EXTENDED_INFO(face, KEPposition(), KEPvector(), KEPvector(),
                                                    leader_list({leader}));
             m.target = leader;
             m.tops = {body};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return lists_leader(static_cast<const KEPXPMI_EXTENDED_INFO*>(referrer)->get_leaders(),
                                 target);
         },
         true},
    };
    for (const reference_case& c : cases)
        check_reference_lifetimes(c);
}

TEST_F(PresentationReferencesTest, ACopiedDisplayRecordAndExtendedInfoNameTheirLeadersToo) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    auto* dp = display_properties(KEPposition(), KEPvector(), KEPvector(), leader_list({leader}));
    auto* copy = new KEPXPMI_DISPLAY_PROPERTIES(*dp);
    auto* body = new BODY();
    auto* info = new KEPXPMI_EXTENDED_INFO(body, KEPposition(), KEPvector(), KEPvector(),
                                           leader_list({leader}));
    auto* info_copy = new KEPXPMI_EXTENDED_INFO(*info);
    EXPECT_EQ(info_copy->entity(), nullptr) << "a copy belongs to no owner";

    api_del_entity(leader);
    api_prune_history();
    EXPECT_EQ(copy->get_leaders().count(), 0);
    EXPECT_EQ(info_copy->get_leaders().count(), 0);
    for (ENTITY* e : {static_cast<ENTITY*>(dp), static_cast<ENTITY*>(copy),
                      static_cast<ENTITY*>(body), static_cast<ENTITY*>(info_copy)})
        api_del_entity(e);
}

// A leader may carry an extended info naming leaders, itself among them. Leaders that name only
// one another hold nothing: when the last record naming them from outside goes, they go too, in
// a model made here and in one read back from a file.
TEST_F(PresentationReferencesTest, LeadersThatOnlyNameEachOtherGoWithTheLastRecordNamingThem) {
    struct named_leaders {
        const char* name;
        // How many leaders the record names through the first one.
        int leaders;
    };
    const named_leaders cases[] = {
        {"a leader naming itself", 1},
        {"two leaders naming each other", 2},
        {"three leaders in a ring", 3},
    };
    // The record names the first leader; each leader's extended info names the next one round
    // the ring, the last the first.
    const auto build = [](int count, std::vector<KEPXPMI_LEADER_GEN*>& leaders) {
        leaders.clear();
        for (int i = 0; i < count; ++i)
            leaders.push_back(leader_to(i));
        for (int i = 0; i < count; ++i)
            new KEPXPMI_EXTENDED_INFO(leaders[i], KEPposition(), KEPvector(), KEPvector(),
                                      leader_list({leaders[(i + 1) % count]}));
        return display_properties(KEPposition(), KEPvector(), KEPvector(),
                                  leader_list({leaders[0]}));
    };
    for (const named_leaders& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KEPXPMI_LEADER_GEN*> leaders;
        KEPXPMI_DISPLAY_PROPERTIES* dp = build(c.leaders, leaders);
        // Held from outside, through a second record, they stay when the first goes.
        KEPXPMI_DISPLAY_PROPERTIES* second = display_properties(
            KEPposition(), KEPvector(), KEPvector(), leader_list({leaders.back()}));
        DELTA_STATE* state = nullptr;
        api_note_state(state);
        api_del_entity(dp);
        for (const KEPXPMI_LEADER_GEN* leader : leaders)
            EXPECT_FALSE(leader->is_deleted());
        api_del_entity(second);
        for (const KEPXPMI_LEADER_GEN* leader : leaders)
            EXPECT_TRUE(leader->is_deleted());
        // Rolled back, they are named again; the history keeps them until it is pruned.
        ASSERT_TRUE(api_roll_n_states(1).ok());
        for (const KEPXPMI_LEADER_GEN* leader : leaders)
            EXPECT_FALSE(leader->is_deleted());
        EXPECT_FALSE(second->is_deleted());
        api_del_entity(second);
        api_del_entity(dp);
        api_prune_history();

        // An extended info is never saved, but older files hold them: the same ring, read back.
        std::vector<std::string> records = {"display_properties:1 $-1 1 3500 $0 0 1 $1 $-1"};
        for (int i = 0; i < c.leaders; ++i) {
            const std::string leader = std::to_string(1 + 2 * i);
            const std::string next = std::to_string(1 + 2 * ((i + 1) % c.leaders));
            records.push_back("leader_general:1 $" + std::to_string(2 + 2 * i) +
                              " 3500 0 0 0 1 0 0");
            records.push_back("pmi_extended_info:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $" + leader +
                              " 3500 0 0 0 0 0 1 1 0 0 1 $" + next);
        }
        ENTITY_LIST restored;
        const outcome result = restore_from_text(text_file(records), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_TRUE(result.warnings().empty());
        ASSERT_EQ(restored.count(), 1);
        const std::vector<KEPXPMI_LEADER_GEN*> ring =
            ring_from(static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(restored[0]));
        EXPECT_EQ(ring.size(), static_cast<std::size_t>(c.leaders));
        delete_all(restored);
        for (const KEPXPMI_LEADER_GEN* leader : ring)
            EXPECT_TRUE(leader->is_deleted()) << "a leader read back outlived its record";
        api_prune_history();
    }
}

}  // namespace
