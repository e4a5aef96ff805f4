// The zone modifier: its record at each save version, read back by a holder as every holder
// reads it, its magnitude, copies and roll-back.

#include <string>

#include "datum_test_support.hxx"

// A zone modifier's values are written inside the record of the entity that holds it, so the tests
// need an entity of their own around it to save and restore one.
VEXO_DECLARE_ENTITY_GLOBALS(ZONE_MODIFIER_HOLDER, )

// An entity whose record is one zone modifier, read back as holders read one: the full record
// from restore version 3400, a bare type before it. It loses its modifier with itself.
class ZONE_MODIFIER_HOLDER : public ENTITY {
    VEXO_DECLARE_ENTITY(ZONE_MODIFIER_HOLDER, ENTITY)

    explicit ZONE_MODIFIER_HOLDER(KEPXPMI_ZONE_MODIFIER* modifier = nullptr)
        : modifier_(modifier) {}
    KEPXPMI_ZONE_MODIFIER* modifier() const { return modifier_; }
    void lose() override {
        if (modifier_ != nullptr)
            modifier_->lose();
        ENTITY::lose();
    }

  private:
    KEPXPMI_ZONE_MODIFIER* modifier_;
};

// The quoted name opens the holder's records in a file, so holder_chain and the hand-written files
// below must spell it the same way.
VEXO_DEFINE_ENTITY(ZONE_MODIFIER_HOLDER, ENTITY, "test_zone_modifier_holder", ENTITY_subclasses)

void ZONE_MODIFIER_HOLDER::save_fields(ENTITY_LIST&) const {
    SaveZoneModifier(modifier_);
}
void ZONE_MODIFIER_HOLDER::restore_fields() {
    // Must take exactly what the save wrote. A 3399 record holds only the type, such as 9, so
    // asking for the flag and magnitude there would run past its data.
    if (get_restore_version_number() >= 3400)
        modifier_ = RestoreZoneModifier();
    else
        modifier_ = new KEPXPMI_ZONE_MODIFIER(static_cast<zone_modifier_type>(read_int()));
}
void ZONE_MODIFIER_HOLDER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void ZONE_MODIFIER_HOLDER::copy_fields(ENTITY_LIST&, const ZONE_MODIFIER_HOLDER* from, pointer_map*,
                                       logical, SCAN_TYPE) {
    // A new modifier, not the same pointer, because each holder loses its own.
    modifier_ = new KEPXPMI_ZONE_MODIFIER(*from->modifier_);
}
// Nothing to fix: the modifier's values stand in the holder's record itself, so no record index
// waits to be turned into a pointer.
void ZONE_MODIFIER_HOLDER::fix_fields(ENTITY*[], SCAN_TYPE) {}
void ZONE_MODIFIER_HOLDER::fixup_fields(ZONE_MODIFIER_HOLDER*) const {}

namespace {

const char* const holder_chain = "test_zone_modifier_holder:1";

const KEPXPMI_ZONE_MODIFIER& modifier_of(ENTITY* holder) {
    return *static_cast<ZONE_MODIFIER_HOLDER*>(holder)->modifier();
}

class ZoneModifierTest : public DatumFamilyTest {};
class ZoneModifierRoundTripTest : public DatumFormTest {};

TEST_F(ZoneModifierTest, TheMagnitudeIsGivenAlwaysAndSaidToBeSetOnlyWhenSet) {
    KEPXPMI_ZONE_MODIFIER* modifier = new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{9});
    // Starts at a value the modifier does not hold, so the 0.0 below proves that the getter writes
    // its argument even when it returns false.
    double magnitude = -1;
    EXPECT_FALSE(modifier->GetZoneModifierMagnitude(magnitude));
    EXPECT_EQ(magnitude, 0.0);
    // Setting 0.0 still counts as setting: the flag decides the answer, not the value.
    modifier->SetZoneModifierMagnitude(0.0);
    EXPECT_TRUE(modifier->GetZoneModifierMagnitude(magnitude));
    modifier->SetZoneModifierType(zone_modifier_type{8});
    EXPECT_EQ(modifier->GetZoneModifierType(), zone_modifier_type{8});

    auto* unset = new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{3}, 0, 2.5);
    EXPECT_FALSE(unset->GetZoneModifierMagnitude(magnitude));
    EXPECT_EQ(magnitude, 2.5) << "the stored value, set or not";
    api_del_entity(unset);
    api_del_entity(modifier);
}

TEST_F(ZoneModifierTest, WritesItsMagnitudeFromVersion3400) {
    struct record_case {
        const char* name;
        zone_modifier_type type;
        int present;
        double magnitude;
        int version;
        const char* data;
    };
    // From 3400 the data are the type, the flag and, if the flag is not zero, the magnitude. Type
    // 9 with flag 1 and 2.5 gives "9 1 2.5", while flag 0 ends the default record at "0 0".
    const record_case cases[] = {
        {"default", {}, 0, 0.0, 3400, "$-1 0 0"},
        {"with magnitude", zone_modifier_type{9}, 1, 2.5, 3500, "$-1 9 1 2.5"},
        {"a set zero", zone_modifier_type{8}, 1, 0.0, 3400, "$-1 8 1 0"},
        {"a flag of 2 is kept", zone_modifier_type{8}, 2, 1.5, 3400, "$-1 8 2 1.5"},
        {"magnitude left out before 3400", zone_modifier_type{9}, 1, 2.5, 3399, "$-1 9"},
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* holder =
            new ZONE_MODIFIER_HOLDER(new KEPXPMI_ZONE_MODIFIER(c.type, c.present, c.magnitude));
        ENTITY_LIST list;
        list.add(holder);
        EXPECT_EQ(record_data(save_to_text_at(list, c.version), holder_chain), c.data);
        api_del_entity(holder);
    }
}

TEST_P(ZoneModifierRoundTripTest, ComesBackWithItsMagnitudeFrom3400) {
    for (const int version : {3300, 3399, 3400, 3500}) {
        SCOPED_TRACE(version);
        // -0.125 is minus one eighth, which a double holds exactly, so the comparison below can
        // ask for equality.
        auto* holder =
            new ZONE_MODIFIER_HOLDER(new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{10}, 1, -0.125));
        ENTITY_LIST list, restored;
        list.add(holder);
        round_trip(list, version, restored);
        ASSERT_EQ(restored.count(), 1);
        const KEPXPMI_ZONE_MODIFIER& read = modifier_of(restored[0]);
        EXPECT_EQ(read.GetZoneModifierType(), zone_modifier_type{10});
        double magnitude = 0;
        // Before 3400 only the type is in the file, so the modifier is made anew with no flag and
        // a magnitude of 0.0.
        EXPECT_EQ(read.GetZoneModifierMagnitude(magnitude), version >= 3400);
        EXPECT_EQ(magnitude, version >= 3400 ? -0.125 : 0.0);
        delete_all(restored);
        api_del_entity(holder);
    }
}

INSTANTIATE_FILE_FORMS(ZoneModifierRoundTripTest);

// A file of version 33.0 holds a bare type; the holder makes a modifier without magnitude.
TEST_F(ZoneModifierTest, AVersion33HolderReadsABareType) {
    // Version 3300, one record, which is top-level, then three strings with their byte counts, 15
    // for the release text. The 4 that ends the record is the whole modifier.
    const std::string file =
        "VEXO TEXT 3300 1 1\n @0  @15 VEXO 33.0 LINUX @1 d\n"
        "-0 test_zone_modifier_holder:1 $-1 4 #\nEnd-of-VEXO-data\n";
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(file, restored).ok());
    const KEPXPMI_ZONE_MODIFIER& read = modifier_of(restored[0]);
    EXPECT_EQ(read.GetZoneModifierType(), zone_modifier_type{4});
    double magnitude = 1;
    EXPECT_FALSE(read.GetZoneModifierMagnitude(magnitude));
    EXPECT_EQ(magnitude, 0.0);
    delete_all(restored);
}

TEST_F(ZoneModifierTest, ARecordCutShortFailsCleanly) {
    caller_model caller;
    // The first lacks the flag, the second has flag 1 but no magnitude, the third has a string
    // where the magnitude belongs. The first would be complete before 3400.
    for (const char* data : {"$-1 9", "$-1 9 1", "$-1 9 1 @1 x"}) {
        SCOPED_TRACE(data);
        EXPECT_FALSE(
            caller.restore(text_file({std::string("test_zone_modifier_holder:1 ") + data})).ok());
    }
}

TEST_F(ZoneModifierTest, ACopyHasTheSameValues) {
    auto* source = new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{9}, 1, 4.5);
    auto* copy = new KEPXPMI_ZONE_MODIFIER(*source);
    EXPECT_EQ(copy->GetZoneModifierType(), zone_modifier_type{9});
    double magnitude = 0;
    EXPECT_TRUE(copy->GetZoneModifierMagnitude(magnitude));
    EXPECT_EQ(magnitude, 4.5);
    api_del_entity(copy);
    api_del_entity(source);
}

// The setters record the modifier first; its roll-back copy is a whole zone modifier, so rolling
// back gives every field back.
TEST_F(ZoneModifierTest, RollingBackGivesTheOldValuesBack) {
    auto* modifier = new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{1});
    DELTA_STATE* state = nullptr;
    // Closes the state in which the modifier was made, so that rolling back one state undoes the
    // two setters and not the making.
    ASSERT_TRUE(api_note_state(state).ok());
    modifier->SetZoneModifierType(zone_modifier_type{9});
    modifier->SetZoneModifierMagnitude(3.0);
    ASSERT_TRUE(api_roll_n_states(1).ok());
    double magnitude = -1;
    EXPECT_EQ(modifier->GetZoneModifierType(), zone_modifier_type{1});
    EXPECT_FALSE(modifier->GetZoneModifierMagnitude(magnitude));
    // A negative count rolls forward again, which brings the set values back.
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(modifier->GetZoneModifierType(), zone_modifier_type{9});
    EXPECT_TRUE(modifier->GetZoneModifierMagnitude(magnitude));
    EXPECT_EQ(magnitude, 3.0);
    api_del_entity(modifier);
}

}  // namespace
