// The tolerance row: its values, the legacy choice of two zone-modifier types, its record at
// every layout (magnitudes carried the old way and restored into zone modifiers), deep copies,
// transforms and the lifetime of what it names.

#include <string>
#include <vector>

#include "binary_file.hxx"
#include "datum_test_support.hxx"
#include "record_text.hxx"
#include "reference_lifetime.hxx"
#include "tolerance_test_support.hxx"

// Checks tolerance rows both by the tokens they write and by their behaviour in memory. A row is
// written inline, without a record of its own, so a small holder entity carries it: the holder
// writes the row and then an integer, reads both back in that order, and has the row's frame index
// turned into a pointer in the fix step. Saving tests compare the tokens that follow the holder's
// class name. Reading tests put hand-written tokens into a one-record file, where the integer 5
// behind them comes back as 5 only if the reader consumed exactly the row's tokens.
VEXO_DECLARE_ENTITY_GLOBALS(ROW_HOLDER, )

// An entity whose record is one tolerance row, written as the tolerance attribute writes its
// rows from 3400 on (behind a presence flag) and its first row before (bare), followed by a
// marker, so that a test sees whether the reader kept its place. It refers to the row.
class ROW_HOLDER : public ENTITY {
    VEXO_DECLARE_ENTITY(ROW_HOLDER, ENTITY)

    explicit ROW_HOLDER(KEPXPMI_GEOM_TOL_ROW* row = nullptr, int marker = 0)
        : row_(row), marker_(marker) {
        // Registers the reference so that the holder is told when the row is lost. The row is also
        // deleted with its last referrer, which is why tests that delete a holder do not delete
        // its row. A null row passes through here too, as with a default-made holder.
        vexo_refer(this, row_);
    }
    KEPXPMI_GEOM_TOL_ROW* row() const { return row_; }
    int marker() const { return marker_; }
    // Drops the pointer when the row is lost, so that the holder does not go on naming a deleted
    // entity. Other targets are ignored.
    void reference_lost(ENTITY* target) override {
        if (target == row_) {
            // Must come before the assignment: it records the old state, from which a roll-back
            // brings the pointer back.
            backup();
            row_ = nullptr;
        }
    }

  protected:
    // Protected, so that holders end through api_del_entity or delete_all and not through a plain
    // delete, which would bypass the history that roll-back needs.
    ~ROW_HOLDER() override = default;

  private:
    // Null for a holder made by default, for one copied, after a presence flag other than 1, and
    // once the row is lost.
    KEPXPMI_GEOM_TOL_ROW* row_;
    // Stands directly behind the row in the record; a reader that takes one token too many or too
    // few gets a different value here or fails.
    int marker_;
};

// The string is the class name written to files. holder_chain repeats it, so the two have to
// change together.
VEXO_DEFINE_ENTITY(ROW_HOLDER, ENTITY, "test_row_holder", ENTITY_subclasses)

void ROW_HOLDER::save_fields(ENTITY_LIST& list) const {
    // For a null row this writes a lone 0, as the last checks of WritesTheLayoutOfEachVersion
    // show.
    SaveGDTRow(row_, list);
    write_int(marker_);
}
void ROW_HOLDER::restore_fields() {
    // The short circuit matters: below 3400 there is no flag, and calling read_int would swallow
    // the row's diameter modifier. From 3400 the flag is consumed whatever its value, and if it is
    // not 1 the row stays null and the marker is the next token.
    if (get_restore_version_number() < KEPXPMI_ZONE_MAGNITUDE_VERSION || read_int() == 1)
        row_ = RestoreGDTRow();
    marker_ = read_int();
}
// Rows are copied through the tolerance attribute; a copied holder has none.
void ROW_HOLDER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void ROW_HOLDER::copy_fields(ENTITY_LIST&, const ROW_HOLDER* from, pointer_map*, logical,
                             SCAN_TYPE) {
    // The marker alone is taken over; row_ keeps the null of the default constructor, so two
    // holders never share a row through copying.
    marker_ = from->marker_;
}
// After a restore the row's frame is still an index into the array of records. The row is not in
// that array itself, so the holder has to pass the call on to it.
void ROW_HOLDER::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    if (row_ != nullptr)
        row_->FixPointers(array, reason);
    // A restored holder was constructed without its row, so the reference the constructor
    // registers for a given row is registered here instead.
    vexo_refer(this, row_);
}
void ROW_HOLDER::fixup_fields(ROW_HOLDER*) const {}

namespace {

// Picks the holder's record out of a saved file and starts the hand-written ones.
const char* const holder_chain = "test_row_holder:1";

// May return null, which the test for presence flags relies on; callers that go on to use the row
// check it first.
const KEPXPMI_GEOM_TOL_ROW* row_of(const ENTITY* holder) {
    EXPECT_TRUE(is_ROW_HOLDER(holder));
    return static_cast<const ROW_HOLDER*>(holder)->row();
}

// The holder's record in a file of the version given, the row's data first.
std::string holder_file(int version, const std::string& row_data,
                        const std::vector<std::string>& more = {}) {
    // The holder is record 0, so $0 inside the row data names the holder itself. The $-1 is the
    // holder's own empty reference that precedes the row, and the 5 is the marker.
    std::vector<std::string> records = {std::string(holder_chain) + " $-1 " + row_data + " 5"};
    records.insert(records.end(), more.begin(), more.end());
    return text_file_at(version, "", records);
}

class GeomTolRowTest : public LeakCheckedTest {};

// The row adopts the array: the same modifier pointers come back from it, and the test deletes the
// row but not the modifiers.
TEST_F(GeomTolRowTest, TheConstructorTakesItsValuesAndTheArrayAsTheyAre) {
    KEPXPMI_ZONE_MODIFIER** given = modifiers({{9, 1, 2.5}, {1, 0, 0}});
    KEPXPMI_DRF* drf = new KEPXPMI_DRF();
    auto* row = new KEPXPMI_GEOM_TOL_ROW(KEPXPMI_MOD_DIA_SQUARE, 0.1, 0.05, 2, 3, 2, given, drf);
    EXPECT_EQ(row->GetModDiaType(), KEPXPMI_MOD_DIA_SQUARE);
    EXPECT_EQ(row->GetToleranceMagnitude(), 0.1);
    EXPECT_EQ(row->GetRefinementTol(), 0.05);
    EXPECT_EQ(row->GetRateUnit1(), 2);
    EXPECT_EQ(row->GetRateUnit2(), 3);
    EXPECT_EQ(row->GetDRF(), drf);
    EXPECT_EQ(row->GetZoneModifierCount(), 2);
    EXPECT_EQ(row->GetZoneModifierAt(0), given[0]);
    EXPECT_EQ(row->GetZoneModifierAt(1), given[1]);
    // Index 2 equals the count and is thus the first one past the end; a bad index gives null and
    // not an error.
    for (int index : {-1, 2, 100})
        EXPECT_EQ(row->GetZoneModifierAt(index), nullptr) << index;

    row->SetModDiaType(KEPXPMI_MOD_DIA_DIAMETER);
    row->SetToleranceMagnitude(0.2);
    row->SetRefinementTol(0.1);
    row->SetRateUnit(4, 5);
    row->SetDRF(nullptr);
    EXPECT_EQ(row->GetModDiaType(), KEPXPMI_MOD_DIA_DIAMETER);
    EXPECT_EQ(row->GetToleranceMagnitude(), 0.2);
    EXPECT_EQ(row->GetRefinementTol(), 0.1);
    EXPECT_EQ(row->GetRateUnit1(), 4);
    EXPECT_EQ(row->GetRateUnit2(), 5);
    EXPECT_EQ(row->GetDRF(), nullptr);

    auto* empty = new KEPXPMI_GEOM_TOL_ROW();
    EXPECT_EQ(empty->GetZoneModifierCount(), 0);
    EXPECT_EQ(empty->GetZoneModifierAt(0), nullptr);
    EXPECT_EQ(empty->GetDRF(), nullptr);
    api_del_entity(empty);
    api_del_entity(row);
    // Frames are not deleted along with the rows that name them, so the test has to delete this
    // one itself.
    api_del_entity(drf);
}

// Up to 3100 a row carries two bare types, chosen from its zone modifiers by the legacy rule.
TEST_F(GeomTolRowTest, ChoosesTwoTypesForFilesUpTo3100) {
    // The rule depends on order and is not a plain sort. 2 5 3 gives 2 and 3, but 5 2 3 gives 2
    // and 5, although the types are the same. A 0 does not count as smaller than other types: 8 0
    // stays 8 0. Equal types are both kept, and a missing one is written as 0.
    struct selection_case {
        std::vector<int> types;
        int first;
        int second;
    };
    const selection_case cases[] = {
        {{}, 0, 0},         {{5}, 5, 0},          {{2, 5}, 2, 5},       {{5, 2}, 2, 5},
        {{2, 5, 3}, 2, 3},  {{5, 2, 3}, 2, 5},    {{5, 3, 4}, 3, 5},    {{8, 0}, 8, 0},
        {{0, 8}, 0, 8},     {{3, 3}, 3, 3},       {{0, 0, 5}, 0, 5},    {{4, 1, 2}, 1, 4},
        {{9, 10, 1}, 1, 9}, {{1, 2, 3, 4}, 1, 2}, {{6, 5, 4, 3}, 3, 4},
    };
    for (const selection_case& c : cases) {
        std::vector<zone_values> values;
        std::string name;
        for (int t : c.types) {
            values.push_back({t, 0, 0.0});
            name += std::to_string(t) + " ";
        }
        SCOPED_TRACE("types " + name);
        ENTITY_LIST saving;
        saving.add(new ROW_HOLDER(row_with(values), 5));
        // The tokens in order: the empty reference, diameter modifier 1, magnitude 0.1, refinement
        // 0.05, rates 2 and 3, the two chosen types, the projected and shift magnitudes (both 0,
        // since no modifier has one set), and the marker.
        EXPECT_EQ(record_data(save_to_text_at(saving, 3100), holder_chain),
                  "$-1 1 0.1 0.05 2 3 " + std::to_string(c.first) + " " + std::to_string(c.second) +
                      " 0 0 5");
        delete_all(saving);
    }
}

TEST_F(GeomTolRowTest, WritesTheLayoutOfEachVersion) {
    struct save_case {
        int version;
        std::string data;
    };
    // One frame serves all the versions: deleting a holder takes its row and the modifiers but
    // leaves the frame, which is deleted at the end.
    KEPXPMI_DRF* drf = new KEPXPMI_DRF();
    // The modifiers 9, 10 and 1 show the three layouts. Up to 3100 there are two types without a
    // count (1 and 9, so 10 is dropped), then the magnitudes 2.5 and 0.4. From 3101 a count of 3
    // and all the types precede the magnitudes. From 3400 a flag leads, and each modifier has its
    // type, a flag and, if that is 1, its magnitude: 9 1 2.5, 10 1 0.4, 1 0. The frame reference
    // comes last.
    const save_case cases[] = {
        {3000, "1 0.1 0.05 2 3 1 9 2.5 0.4"},
        {3100, "1 0.1 0.05 2 3 1 9 2.5 0.4"},
        {3101, "1 0.1 0.05 2 3 3 9 10 1 2.5 0.4"},
        {3399, "1 0.1 0.05 2 3 3 9 10 1 2.5 0.4"},
        {3400, "1 1 0.1 0.05 2 3 3 9 1 2.5 10 1 0.4 1 0 $1"},
        {3500, "1 1 0.1 0.05 2 3 3 9 1 2.5 10 1 0.4 1 0 $1"},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.version);
        ENTITY_LIST saving;
        saving.add(new ROW_HOLDER(row_with({{9, 1, 2.5}, {10, 1, 0.4}, {1, 0, 0.0}}, drf), 5));
        // The frame is not in the list saved, yet the row's reference brings it into the file as
        // record 1, hence $1 from 3400 on.
        EXPECT_EQ(record_data(save_to_text_at(saving, c.version), holder_chain),
                  "$-1 " + c.data + " 5");
        delete_all(saving);
    }
    // Without zone modifiers: no types, or a count of 0.
    const save_case empty_cases[] = {
        {3100, "1 0.1 0.05 2 3 0 0 0 0"},
        {3200, "1 0.1 0.05 2 3 0 0 0"},
        {3400, "1 1 0.1 0.05 2 3 0 $-1"},
    };
    for (const save_case& c : empty_cases) {
        SCOPED_TRACE(c.version);
        ENTITY_LIST saving;
        saving.add(new ROW_HOLDER(row_with({}), 5));
        EXPECT_EQ(record_data(save_to_text_at(saving, c.version), holder_chain),
                  "$-1 " + c.data + " 5");
        delete_all(saving);
    }
    // A null row leaves a single 0 between the holder's reference and the marker at either
    // version.
    ENTITY_LIST saving;
    saving.add(new ROW_HOLDER(nullptr, 5));
    EXPECT_EQ(record_data(save_to_text_at(saving, 3100), holder_chain), "$-1 0 5");
    EXPECT_EQ(record_data(save_to_text_at(saving, 3500), holder_chain), "$-1 0 5");
    delete_all(saving);
    api_del_entity(drf);
}

// Hand-written rows of the older layouts: before 3400 the magnitudes stand apart and go to the
// zone modifiers of their kinds, or to new ones.
TEST_F(GeomTolRowTest, ReadsTheRowsOfOlderWriters) {
    struct golden_case {
        const char* name;
        int version;
        std::string data;
        int mod_dia;
        std::vector<zone_values> modifiers;
    };
    // Below 3400 the two reals at the end are the projected magnitude, which goes to type 9, and
    // the shift magnitude, which goes to types 8 and 10. In "5 0 1.5 0.25" neither type fits, so a
    // 9 with 1.5 and an 8 with 0.25 are appended. A magnitude of 0 appends nothing, but a matching
    // type still takes it as set: "1 9 0 0" gives a 9 whose magnitude is present and 0.
    const golden_case cases[] = {
        {"3000, two types of 0", 3000, "1 0.1 0.05 2 3 0 0 0 0", 1, {{0, 0, 0}, {0, 0, 0}}},
        {"3100, both magnitudes without their kinds",
         3100,
         "1 0.1 0.05 2 3 5 0 1.5 0.25",
         1,
         {{5, 0, 0}, {0, 0, 0}, {9, 1, 1.5}, {8, 1, 0.25}}},
        {"3100, a projected zone", 3100, "2 0.1 0.05 2 3 9 1 1.5 0", 2, {{9, 1, 1.5}, {1, 0, 0}}},
        {"3200, magnitudes of both kinds",
         3200,
         "1 0.1 0.05 2 3 2 9 10 2.5 0.4",
         1,
         {{9, 1, 2.5}, {10, 1, 0.4}}},
        {"3200, no modifiers and a projected magnitude",
         3200,
         "1 0.1 0.05 2 3 0 1 0",
         1,
         {{9, 1, 1.0}}},
        {"3200, a projected zone of magnitude 0", 3200, "1 0.1 0.05 2 3 1 9 0 0", 1, {{9, 1, 0.0}}},
        {"3200, two shifts take the same magnitude",
         3200,
         "1 0.1 0.05 2 3 2 8 10 0 0.3",
         1,
         {{8, 1, 0.3}, {10, 1, 0.3}}},
        {"3399, a shift without its kind",
         3399,
         "1 0.1 0.05 2 3 1 3 0 0.3",
         1,
         {{3, 0, 0}, {8, 1, 0.3}}},
        {"3500, a diameter modifier outside 0 to 3", 3500, "1 7 0.1 0.05 2 3 0 $-1", 0, {}},
        {"3500, a negative diameter modifier", 3500, "1 -1 0.1 0.05 2 3 0 $-1", 0, {}},
        {"3500, modifiers with and without magnitude",
         3500,
         "1 3 0.1 0.05 2 3 2 9 1 2 4 0 $-1",
         3,
         {{9, 1, 2.0}, {4, 0, 0}}},
    };
    for (const golden_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST restored;
        const outcome result = restore_from_text(holder_file(c.version, c.data), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        const KEPXPMI_GEOM_TOL_ROW* row = row_of(restored[0]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetModDiaType(), c.mod_dia);
        EXPECT_EQ(row->GetToleranceMagnitude(), 0.1);
        EXPECT_EQ(row->GetRefinementTol(), 0.05);
        EXPECT_EQ(row->GetRateUnit1(), 2);
        EXPECT_EQ(row->GetRateUnit2(), 3);
        // Compares type, presence and magnitude in order, so appended modifiers must follow those
        // read from the record.
        EXPECT_EQ(modifiers_of(*row), c.modifiers);
        EXPECT_EQ(row->GetDRF(), nullptr);
        EXPECT_EQ(static_cast<const ROW_HOLDER*>(restored[0])->marker(), 5);
        delete_all(restored);
    }
}

TEST_F(GeomTolRowTest, AFlagOtherThanOneFrom3400IsNoRow) {
    for (const char* flag : {"0", "2"}) {
        SCOPED_TRACE(flag);
        ENTITY_LIST restored;
        // The row data is the flag alone; with 2 as with 0, the next token must already be the
        // marker.
        ASSERT_TRUE(restore_from_text(holder_file(3400, flag), restored).ok());
        EXPECT_EQ(row_of(restored[0]), nullptr);
        EXPECT_EQ(static_cast<const ROW_HOLDER*>(restored[0])->marker(), 5);
        delete_all(restored);
    }
}

// A deep copy has zone modifiers of its own, equal to the source's.
TEST_F(GeomTolRowTest, ADeepCopyHasItsOwnZoneModifiers) {
    KEPXPMI_DRF* drf = new KEPXPMI_DRF();
    KEPXPMI_DRF* other = new KEPXPMI_DRF();
    KEPXPMI_GEOM_TOL_ROW* source = row_with({{9, 1, 2.5}, {4, 0, 0.0}}, drf);
    struct copy_case {
        const char* name;
        KEPXPMI_DRF* given;
        KEPXPMI_DRF* expected;
    };
    // The source's own frame is not carried over: without a given frame the copy has none,
    // although the source names drf.
    for (const copy_case& c : {copy_case{"no frame given", nullptr, nullptr},
                               copy_case{"a frame given", other, other}}) {
        SCOPED_TRACE(c.name);
        KEPXPMI_GEOM_TOL_ROW* copy = DoDeepCopy(*source, c.given);
        EXPECT_EQ(copy->GetModDiaType(), KEPXPMI_MOD_DIA_DIAMETER);
        EXPECT_EQ(copy->GetToleranceMagnitude(), 0.1);
        EXPECT_EQ(copy->GetRefinementTol(), 0.05);
        EXPECT_EQ(copy->GetRateUnit1(), 2);
        EXPECT_EQ(copy->GetRateUnit2(), 3);
        EXPECT_EQ(copy->GetDRF(), c.expected);
        EXPECT_EQ(modifiers_of(*copy), modifiers_of(*source));
        // Equal values could also come from shared modifiers, so the pointers are compared as
        // well; sharing would let a change to one row alter the other.
        EXPECT_NE(copy->GetZoneModifierAt(0), source->GetZoneModifierAt(0));
        EXPECT_NE(copy->GetZoneModifierAt(1), source->GetZoneModifierAt(1));
        api_del_entity(copy);
    }
    // DeepCopy onto a row keeps its frame when none is given and replaces its modifiers.
    KEPXPMI_GEOM_TOL_ROW* target = row_with({{1, 0, 0.0}}, other);
    target->DeepCopy(*source, nullptr);
    EXPECT_EQ(target->GetDRF(), other);
    EXPECT_EQ(modifiers_of(*target), modifiers_of(*source));
    // The rows go first, so that no row still names a frame when that frame is deleted.
    for (ENTITY* e : std::vector<ENTITY*>{target, source, drf, other})
        api_del_entity(e);
}

// Values and the magnitudes that are set scale; magnitudes that are not set stay as they are.
TEST_F(GeomTolRowTest, ATransformScalesTheValuesAndTheSetMagnitudes) {
    KEPXPMI_GEOM_TOL_ROW* row = row_with({{9, 1, 2.5}, {8, 0, 0.4}});
    DELTA_STATE* state = nullptr;
    // Closes the state in which the row was made, so that rolling back one state later undoes the
    // transform and not the creation.
    ASSERT_TRUE(api_note_state(state).ok());
    // The factor 2 turns 0.1 into 0.2, the rates 2 and 3 into 4 and 6, and the set 2.5 into 5. The
    // translation contributes nothing, and the 0.4 of the modifier without a set magnitude stays.
    // Doubling is exact in binary, so exact comparison works.
    row->trans_owner_list(scale_transf(2) * translate_transf(KEPvector(1, 2, 3)));
    ASSERT_TRUE(api_note_state(state).ok());
    EXPECT_EQ(row->GetToleranceMagnitude(), 0.2);
    EXPECT_EQ(row->GetRefinementTol(), 0.1);
    EXPECT_EQ(row->GetRateUnit1(), 4);
    EXPECT_EQ(row->GetRateUnit2(), 6);
    EXPECT_EQ(modifiers_of(*row), (std::vector<zone_values>{{9, 1, 5.0}, {8, 0, 0.4}}));

    // Rolls back and then, with -1, forward again. The modifiers are compared both times because
    // they are entities with their own recorded changes.
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(row->GetToleranceMagnitude(), 0.1);
    EXPECT_EQ(row->GetRateUnit2(), 3);
    EXPECT_EQ(modifiers_of(*row), (std::vector<zone_values>{{9, 1, 2.5}, {8, 0, 0.4}}));
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(row->GetToleranceMagnitude(), 0.2);
    EXPECT_EQ(modifiers_of(*row), (std::vector<zone_values>{{9, 1, 5.0}, {8, 0, 0.4}}));
    api_del_entity(row);
}

// A rigid motion changes no magnitude, so the row records no change and visits no modifier.
TEST_F(GeomTolRowTest, ARigidMotionLeavesTheRowUnrecorded) {
    KEPXPMI_GEOM_TOL_ROW* row = row_with({{9, 1, 2.5}, {8, 0, 0.4}});
    DELTA_STATE* state = nullptr;
    ASSERT_TRUE(api_note_state(state).ok());
    // Taken after the first note, so that making the row is already counted. The second note adds
    // a state only if something was recorded in between, so an equal count means that nothing was.
    const int states_before = vexo_undoable_states();
    row->trans_owner_list(rotate_transf(0.5, KEPvector(0, 0, 1)) *
                          translate_transf(KEPvector(1, 2, 3)));
    ASSERT_TRUE(api_note_state(state).ok());
    EXPECT_EQ(vexo_undoable_states(), states_before);
    EXPECT_EQ(row->GetToleranceMagnitude(), 0.1);
    EXPECT_EQ(row->GetRateUnit2(), 3);
    EXPECT_EQ(modifiers_of(*row), (std::vector<zone_values>{{9, 1, 2.5}, {8, 0, 0.4}}));
    api_del_entity(row);
}

TEST_F(GeomTolRowTest, ItsZoneModifiersGoWithIt) {
    KEPXPMI_GEOM_TOL_ROW* row = row_with({{9, 1, 2.5}, {8, 0, 0.4}});
    const ENTITY* modifier = row->GetZoneModifierAt(1);
    ROW_HOLDER* holder = new ROW_HOLDER(row);
    // The holder is the row's only referrer, so this one call has to reach the row and, through
    // it, the modifiers. The pointers can still be asked afterwards because deleted entities are
    // kept for roll-back.
    ASSERT_TRUE(api_del_entity(holder).ok());
    EXPECT_TRUE(row->is_deleted()) << "lost with its last referrer";
    EXPECT_TRUE(modifier->is_deleted());
}

// The references a row holds come through every sequence of losses, roll-backs and prunes: its
// frame, and the holder's reference to the row.
TEST_F(GeomTolRowTest, ItsReferencesComeThroughEveryLossSequence) {
    // Each case builds a fresh model, names who refers to whom, and supplies a test of whether the
    // reference still stands.
    const std::vector<reference_case> cases = {
        {"row frame",
         [] {
             reference_model m;
             auto* drf = new KEPXPMI_DRF();
             KEPXPMI_GEOM_TOL_ROW* row = row_with({{9, 1, 2.5}}, drf);
             auto* holder = new ROW_HOLDER(row, 5);
             m.referrer = row;
             m.target = drf;
             // The frame is listed beside the holder because it does not go with the row; the row
             // itself is reached through the holder.
             m.tops = {holder, drf};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return static_cast<const KEPXPMI_GEOM_TOL_ROW*>(referrer)->GetDRF() == target;
         }},
        {"holder row",
         [] {
             reference_model m;
             KEPXPMI_GEOM_TOL_ROW* row = row_with({{9, 1, 2.5}});
             auto* holder = new ROW_HOLDER(row, 5);
             m.referrer = holder;
             m.target = row;
             // The holder alone is enough here, since the row lives and goes with it.
             m.tops = {holder};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return static_cast<const ROW_HOLDER*>(referrer)->row() == target;
         },
         true},
    };
    for (const reference_case& c : cases)
        check_reference_lifetimes(c);
}

class GeomTolRowFileTest : public FileFormTest {};

// Writer and reader agree at every boundary of the layout.
TEST_P(GeomTolRowFileTest, RoundTripsAtEveryLayoutBoundary) {
    struct version_case {
        int version;
        std::vector<zone_values> restored;
        bool frame_carried;
    };
    // At 3100 the types 9, 10 and 1 are cut to 1 and 9. On reading, 2.5 goes to the 9, while 0.4
    // finds neither an 8 nor a 10 and becomes a new modifier of type 8, so the original 10 comes
    // back as an 8. The later layouts keep types and order.
    const version_case cases[] = {
        {3100, {{1, 0, 0}, {9, 1, 2.5}, {8, 1, 0.4}}, false},
        {3101, {{9, 1, 2.5}, {10, 1, 0.4}, {1, 0, 0}}, false},
        {3399, {{9, 1, 2.5}, {10, 1, 0.4}, {1, 0, 0}}, false},
        {3400, {{9, 1, 2.5}, {10, 1, 0.4}, {1, 0, 0}}, true},
        {3500, {{9, 1, 2.5}, {10, 1, 0.4}, {1, 0, 0}}, true},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.version);
        auto* drf = new KEPXPMI_DRF();
        ENTITY_LIST saving, restored;
        saving.add(new ROW_HOLDER(row_with({{9, 1, 2.5}, {10, 1, 0.4}, {1, 0, 0.0}}, drf), 5));
        // Saved as a second top entity so that the frame is in the file at every version;
        // restored[1] is then the frame a 3400 row must point to.
        saving.add(drf);
        // Lasts until the end of the iteration, so the second save below is made at the same
        // version and its bytes can be compared.
        ScopedSaveVersion version(c.version);
        const std::string bytes = save(saving);
        const outcome result = restore(bytes, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        const KEPXPMI_GEOM_TOL_ROW* row = row_of(restored[0]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetModDiaType(), KEPXPMI_MOD_DIA_DIAMETER);
        EXPECT_EQ(row->GetToleranceMagnitude(), 0.1);
        EXPECT_EQ(row->GetRefinementTol(), 0.05);
        EXPECT_EQ(row->GetRateUnit1(), 2);
        EXPECT_EQ(row->GetRateUnit2(), 3);
        EXPECT_EQ(modifiers_of(*row), c.restored);
        // Below 3400 the row's tokens hold no frame reference, so null is the right result there
        // even though the frame itself was restored.
        EXPECT_EQ(row->GetDRF(), c.frame_carried ? restored[1] : nullptr);
        // Up to 3100 the choice of two types loses what the others were.
        if (c.version > KEPXPMI_TWO_ZONE_TYPES_LAST_VERSION) {
            EXPECT_EQ(save(restored), bytes);
        }
        delete_all(restored);
        delete_all(saving);
    }
}

// Damaged rows in either form (reals are written with a point, so that the binary form of the
// hand-made file holds reals where the record has them).
TEST_P(GeomTolRowFileTest, DamagedRowsAreErrorsOrReadAsAbsent) {
    struct damaged_case {
        const char* name;
        int version;
        std::string data;
        bool restores;
    };
    // The counts 1000000 and 99 promise far more modifiers than the record has tokens, so reading
    // must fail. In the truncated row the appended marker stands where the first rate belongs, and
    // the record ends after it. A frame reference of $0 names the holder, an existing entity of
    // the wrong class, so it is dropped with a warning and the rest of the row is kept.
    const damaged_case cases[] = {
        {"a modifier count that lies", 3500, "1 0 0.1 0.0 0.0 0.0 1000000 9 0", false},
        {"a modifier count that lies, bare types", 3200, "0 0.1 0.0 0.0 0.0 99 1 2 0.0 0.0", false},
        {"a truncated row", 3500, "1 0 0.1 0.0", false},
        {"a frame naming the holder itself", 3500, "1 0 0.1 0.0 0.0 0.0 0 $0", true},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = holder_file(c.version, c.data);
        ENTITY_LIST restored;
        const outcome result = restore(text_mode() ? text : bin::from_text(text), restored);
        EXPECT_EQ(result.ok(), c.restores) << result.error_message();
        if (c.restores) {
            EXPECT_TRUE(warned(result, wrong_class_warning));
            EXPECT_EQ(row_of(restored[0])->GetToleranceMagnitude(), 0.1);
            EXPECT_EQ(row_of(restored[0])->GetDRF(), nullptr);
        } else {
            // A failed restore hands over no entities, not even a partly read holder.
            EXPECT_EQ(restored.count(), 0);
        }
        delete_all(restored);
    }
}

// Older writers stored the zone-modifier count as it was set: a negative one holds no zone
// modifiers, in the bare-type layout (below 3400) as in the later one, and what follows it is
// read as such (the profile shift of a bare-type row then makes a modifier of its own).
TEST_P(GeomTolRowFileTest, ANegativeZoneModifierCountHoldsNone) {
    struct count_case {
        const char* name;
        int version;
        // The spaces at the inner ends belong to the strings, because the count is inserted
        // between them as it is.
        std::string before, after;  // the row around the count
        std::vector<zone_values> modifiers;
    };
    // In the 3200 row the tokens after the count are the projected magnitude 0.0 and the shift
    // 0.3; the shift has no modifier to go to, so an 8 is made for it. In the 3500 row only the
    // empty frame reference follows.
    const count_case cases[] = {
        {"bare types", 3200, "1 0.1 0.05 2.0 3.0 ", " 0.0 0.3", {{8, 1, 0.3}}},
        {"full records", 3500, "1 1 0.1 0.05 2.0 3.0 ", " $-1", {}},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_negative_counts_read_as_none(
            [&c](const std::string& count) {
                return holder_file(c.version, c.before + count + c.after);
            },
            [&c](const ENTITY_LIST& top) {
                ASSERT_EQ(top.count(), 1);
                const KEPXPMI_GEOM_TOL_ROW* row = row_of(top[0]);
                ASSERT_NE(row, nullptr);
                EXPECT_EQ(modifiers_of(*row), c.modifiers);
                // The second rate is the last value before the count and the marker is the first
                // after the row, so together they show that nothing on either side was misread.
                EXPECT_EQ(row->GetRateUnit2(), 3);
                EXPECT_EQ(static_cast<const ROW_HOLDER*>(top[0])->marker(), 5);
            },
            text_mode());
    }
}

// Runs the TEST_P tests above in both file forms, as text_mode() tells them apart.
INSTANTIATE_FILE_FORMS(GeomTolRowFileTest);

}  // namespace
