/*
 * Checks the text-properties entity and the record it owns: the values it answers, the data it
 * writes to a save file, and who owns the record after a copy, a restore or a roll-back. One
 * sample record runs through the tests; sample_data is its written form and expect_sample_values
 * its form as seen through the entity, while expect_no_record covers an entity that has none. The
 * tests of altered or shortened data first save a good file and then replace the data of this one
 * record, so that nothing else differs.
 */
#include <string>

#include "kepxpmi/kepxpmi.hxx"
#include "record_text.hxx"
#include "test_support.hxx"

namespace {

const char* const chain = "text_properties:1";

// Every field with a value of its own, so that a field written or read in the wrong place
// shows.
const double sample_color[3] = {0.5, 0.25, 1.0};
// Behind $-1 stand the presence flag 1 and the number 3500; from 9 on come the constructor
// arguments of the sample record in their order, the colour as three numbers. A change to the
// sample has to be made here and in expect_sample_values too.
const char* const sample_data = "$-1 1 3500 9 1 2 3 4 5 6 1.25 0.125 3.5 0.5 0.25 1";

// Makes a new record on each call because the entity built from it takes it over; two entities
// must not be given the same one.
KEPXPMI_TEXT_PROPERTIES_INFO* new_sample_record() {
    return new KEPXPMI_TEXT_PROPERTIES_INFO(9, 1, 2, 3, 4, 5, 6, 1.25, 0.125, 3.5, sample_color);
}

// The values of the sample record, as the entity answers them.
void expect_sample_values(const KEPXPMI_TEXT_PROPERTIES* entity) {
    EXPECT_EQ(entity->get_font_type(), 9);
    // The flags answer the stored number itself, 2 for bold and 3 for italic, not a plain true or
    // false, so two accessors that were swapped would show.
    EXPECT_EQ(entity->is_fixed_pitch(), 1);
    EXPECT_EQ(entity->is_bold(), 2);
    EXPECT_EQ(entity->is_italic(), 3);
    EXPECT_EQ(entity->is_underline(), 4);
    EXPECT_EQ(entity->is_strike_through(), 5);
    EXPECT_EQ(entity->is_overline(), 6);
    // Exact comparison works because the sample uses only sums of powers of two, such as 1.25 and
    // 0.125, which pass through decimal text without rounding.
    EXPECT_EQ(entity->get_ratio(), 1.25);
    EXPECT_EQ(entity->get_slant(), 0.125);
    EXPECT_EQ(entity->get_height(), 3.5);
    const double* color = entity->get_color();
    // Leaves only this helper when it fails; the calling test goes on.
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color[0], 0.5);
    EXPECT_EQ(color[1], 0.25);
    EXPECT_EQ(color[2], 1.0);
}

void expect_no_record(const KEPXPMI_TEXT_PROPERTIES* entity) {
    EXPECT_EQ(entity->get_font_type(), 0);
    EXPECT_EQ(entity->is_fixed_pitch(), 0);
    EXPECT_EQ(entity->is_bold(), 0);
    EXPECT_EQ(entity->is_italic(), 0);
    EXPECT_EQ(entity->is_underline(), 0);
    EXPECT_EQ(entity->is_strike_through(), 0);
    EXPECT_EQ(entity->is_overline(), 0);
    EXPECT_EQ(entity->get_ratio(), 0.0);
    EXPECT_EQ(entity->get_slant(), 0.0);
    EXPECT_EQ(entity->get_height(), 0.0);
    // The null colour is what tells a missing record from a record full of zeros: a record built
    // with a null colour still answers an array.
    EXPECT_EQ(entity->get_color(), nullptr);
}

const KEPXPMI_TEXT_PROPERTIES* as_text_properties(const ENTITY* entity) {
    // An ASSERT needs a function that returns void, so a wrong type is reported here without
    // ending the test.
    EXPECT_TRUE(is_KEPXPMI_TEXT_PROPERTIES(entity));
    return static_cast<const KEPXPMI_TEXT_PROPERTIES*>(entity);
}

class TextPropertiesTest : public LeakCheckedTest {};

TEST_F(TextPropertiesTest, TheRecordKeepsItsOwnColourAndAnswersEachFlag) {
    double color[3] = {0.5, 0.25, 1.0};
    const KEPXPMI_TEXT_PROPERTIES_INFO record(9, 1, 2, 3, 4, 5, 6, 1.25, 0.125, 3.5, color);
    // Changing the caller's array after the construction shows whether the record took the values
    // or just the pointer.
    color[0] = color[1] = color[2] = 0.0;
    ASSERT_NE(record.GetColor(), color);
    EXPECT_EQ(record.GetColor()[0], 0.5);
    EXPECT_EQ(record.GetColor()[1], 0.25);
    EXPECT_EQ(record.GetColor()[2], 1.0);
    EXPECT_EQ(record.IsUnderline(), 4);
    EXPECT_EQ(record.IsOverline(), 6);

    const KEPXPMI_TEXT_PROPERTIES_INFO copy(record);
    ASSERT_NE(copy.GetColor(), record.GetColor());
    EXPECT_EQ(copy.GetColor()[2], 1.0);
    EXPECT_EQ(copy.IsOverline(), 6);

    // A null colour is accepted and means black, three zeros in an array that the record still
    // provides.
    const KEPXPMI_TEXT_PROPERTIES_INFO black(0, 0, 0, 0, 0, 0, 0, 1.0, 0.0, 1.0, nullptr);
    ASSERT_NE(black.GetColor(), nullptr);
    EXPECT_EQ(black.GetColor()[0], 0.0);
    EXPECT_EQ(black.GetColor()[1], 0.0);
    EXPECT_EQ(black.GetColor()[2], 0.0);
}

TEST_F(TextPropertiesTest, AnEntityWithoutARecordAnswersZeros) {
    KEPXPMI_TEXT_PROPERTIES* entity = new KEPXPMI_TEXT_PROPERTIES();
    expect_no_record(entity);
    api_del_entity(entity);
}

TEST_F(TextPropertiesTest, SavesTheRecordBehindItsPresenceFlag) {
    struct save_case {
        const char* name;
        KEPXPMI_TEXT_PROPERTIES_INFO* record;
        const char* data;
    };
    // The sample record is made once, when the table is built, and passes to the entity in the
    // loop, so a case can serve one entity only.
    const save_case cases[] = {
        {"with a record", new_sample_record(), sample_data},
        {"without", nullptr, "$-1 0"},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST saving;
        saving.add(new KEPXPMI_TEXT_PROPERTIES(c.record));
        EXPECT_EQ(record_data(save_to_text(saving), chain), c.data);
        delete_all(saving);
    }
}

// Only the flag 1 brings a record; any other value reads nothing more.
TEST_F(TextPropertiesTest, ReadsARecordOnlyBehindTheFlagOne) {
    ENTITY_LIST saving;
    saving.add(new KEPXPMI_TEXT_PROPERTIES(new_sample_record()));
    const std::string file = save_to_text(saving);
    // The values 2 and -1 are there because a plain test for nonzero would accept them and go on
    // to read a record that does not follow.
    for (const char* data : {"$-1 0", "$-1 2", "$-1 -1"}) {
        SCOPED_TRACE(data);
        ENTITY_LIST restored;
        const outcome result = restore_from_text(with_record_data(file, chain, data), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ASSERT_EQ(restored.count(), 1);
        expect_no_record(as_text_properties(restored[0]));
        delete_all(restored);
    }
    delete_all(saving);
}

// A record cut short fails the restore and leaves nothing behind.
TEST_F(TextPropertiesTest, ATruncatedRecordFailsTheRestore) {
    ENTITY_LIST saving;
    saving.add(new KEPXPMI_TEXT_PROPERTIES(new_sample_record()));
    const std::string file = save_to_text(saving);
    ENTITY_LIST restored;
    // The data ends after the ratio, so slant, height and colour are missing when the restore
    // comes to read them.
    EXPECT_FALSE(
        restore_from_text(with_record_data(file, chain, "$-1 1 3500 9 1 2 3 4 5 6 1.25"), restored)
            .ok());
    EXPECT_EQ(restored.count(), 0);
    delete_all(saving);
}

TEST_F(TextPropertiesTest, RoundTripsFromSaveVersion1600) {
    struct version_case {
        int version;
        bool saved;
    };
    // 1599 and 1600 stand on either side of the limit. Below it the entity is left out of the file
    // altogether, and restoring that file still succeeds, with an empty list.
    for (const version_case& c : {version_case{1599, false}, {1600, true}, {3500, true}}) {
        SCOPED_TRACE(c.version);
        KEPXPMI_TEXT_PROPERTIES* entity = new KEPXPMI_TEXT_PROPERTIES(new_sample_record());
        ENTITY_LIST saving, restored;
        saving.add(entity);
        const std::string file = save_to_text_at(saving, c.version);
        ASSERT_TRUE(restore_from_text(file, restored).ok());
        if (!c.saved) {
            EXPECT_EQ(record_data(file, chain), "<no record>");
            EXPECT_EQ(restored.count(), 0);
        } else {
            // The same text is expected at 1600 and at 3500, so the number 3500 in it does not
            // follow the version asked for.
            EXPECT_EQ(record_data(file, chain), sample_data);
            ASSERT_EQ(restored.count(), 1);
            const KEPXPMI_TEXT_PROPERTIES* read = as_text_properties(restored[0]);
            expect_sample_values(read);
            EXPECT_NE(read->get_color(), entity->get_color());
        }
        delete_all(restored);
        delete_all(saving);
    }
}

// Copies, by the kernel or by the copy constructor, own their records: the source may go.
TEST_F(TextPropertiesTest, ACopyHasARecordAndColourOfItsOwn) {
    KEPXPMI_TEXT_PROPERTIES* source = new KEPXPMI_TEXT_PROPERTIES(new_sample_record());
    ENTITY* kernel_copy = nullptr;
    ASSERT_TRUE(api_copy_entity(source, kernel_copy).ok());
    KEPXPMI_TEXT_PROPERTIES* constructed = new KEPXPMI_TEXT_PROPERTIES(*source);
    KEPXPMI_TEXT_PROPERTIES* empty_source = new KEPXPMI_TEXT_PROPERTIES();
    ENTITY* empty_copy = nullptr;
    ASSERT_TRUE(api_copy_entity(empty_source, empty_copy).ok());

    // Kept only to compare addresses once the source is gone; nothing is read through it.
    const double* source_color = source->get_color();
    api_del_entity(source);
    api_del_entity(empty_source);
    // A deleted entity can still be rolled back while the history holds it, so its record may live
    // on. Pruning comes before the checks so that a copy leaning on the source's record would be
    // found out.
    api_prune_history();
    for (const ENTITY* copy :
         {static_cast<const ENTITY*>(kernel_copy), static_cast<const ENTITY*>(constructed)}) {
        const KEPXPMI_TEXT_PROPERTIES* read = as_text_properties(copy);
        EXPECT_NE(read->get_color(), source_color);
        expect_sample_values(read);
    }
    expect_no_record(as_text_properties(empty_copy));
    api_del_entity(kernel_copy);
    api_del_entity(constructed);
    api_del_entity(empty_copy);
}

// The roll-back copy owns its record: rolling the deletion back and forth never shares or
// loses it.
TEST_F(TextPropertiesTest, RollingADeletionBackRestoresTheRecord) {
    KEPXPMI_TEXT_PROPERTIES* entity = new KEPXPMI_TEXT_PROPERTIES(new_sample_record());
    DELTA_STATE* state = nullptr;
    // Closes a state after the creation, so that rolling back one state undoes the deletion alone
    // and leaves the entity in being.
    ASSERT_TRUE(api_note_state(state).ok());
    ASSERT_TRUE(api_del_entity(entity).ok());
    // The pointer can still be used after the deletion because the history keeps the entity for a
    // roll-back.
    ASSERT_TRUE(entity->is_deleted());
    // The second round starts from what the first one left, so a record that was lost or released
    // on the way would show there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(api_roll_n_states(1).ok());
        ASSERT_FALSE(entity->is_deleted());
        expect_sample_values(entity);
        // A negative count rolls forward and so repeats the deletion.
        ASSERT_TRUE(api_roll_n_states(-1).ok());
        EXPECT_TRUE(entity->is_deleted());
    }
    // The loop ends with the entity deleted; one more step back makes it live again for the last
    // check and for the deletion that ends the test.
    ASSERT_TRUE(api_roll_n_states(1).ok());
    expect_sample_values(entity);
    api_del_entity(entity);
}

}  // namespace
