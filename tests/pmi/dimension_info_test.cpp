// The dimension info: its record at each version, the structured note rebuilt from the
// dimension's note text for files that do not hold it, the release test of version 3300, the
// dimension-line extremities, its transform and copies.

#include <string>
#include <vector>

#include "dimension_test_support.hxx"

namespace {

// One record uses this separator as a suffix: in the note's record the upper note is followed by
// it, while the other six texts stand bare, and reading gives "U" back without it.
const std::wstring note_separator = kepxpmi_note_separator;
const std::vector<std::wstring> nine = {L"A", L"B", L"C", L"D", L"E", L"F", L"G", L"H", L"I"};
// What parts_of() gives for a note with none of its seven texts. An absent text shows as <absent>
// and an empty one as "", and the tests below depend on that difference.
const std::vector<std::wstring> no_parts(7, L"<absent>");

// A plus-minus linear dimension of 25.4 +0.05/-0.02 with the note text given and an info holding
// extremities, every part of the note, and both texts.
KEPXPMI_DIMENSION* full_dimension(const wchar_t* note_text = L"N",
                                  KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr) {
    // A local is enough here, because the info's constructor copies the note. Each part has a
    // letter of its own, so that two parts swapped in a record or a copy show up.
    const KEPXPMI_NOTE note(L"U", L"L", L"B", L"A", L"P", L"S", L"W");
    // The hole callout comes before the fake value, both here and in the saved record. F and H
    // also occur among the pieces of the nine-part text, but there F is a part of the note and G
    // the fake value, which tells a stored fake value from a rebuilt one.
    auto* info = new KEPXPMI_DIMENSION_INFO(display_properties, &note, L"H", L"F");
    info->SetDimLineExtremities(KEPposition(1, 2, 3), KEPposition(4, 5, 6));
    // No value precision is passed, so the dimension keeps -1, which appears in the record from
    // 2800 on. The two null entities give it no members.
    return new KEPXPMI_DIMENSION(nullptr, nullptr, dimension_type_plus_minus,
                                 dimension_subtype_linear, 25.4, 0.05, -0.02, 2, note_text, info);
}

// The dimension's own fields of full_dimension() as saved at the version, up to its valid flag.
std::string fields_before_info(int version) {
    // The fields in order: old member count 0, type 1, subtype 1, value, value precision from
    // 2800, upper and lower limit, tolerance precision 2, two empty alphanumeric texts, the note
    // and the valid flag. An empty text is written as "@0" with two blanks after it, since its
    // zero characters stand between two separators.
    return std::string("0 1 1 25.4") + (version >= 2800 ? " -1" : "") +
           " 0.05 -0.02 2 @0  @0  @1 N 1";
}

// The first 1 is the presence flag, the six numbers after it are the two points.
const std::string extremities_tokens = " 1 1 2 3 4 5 6";
// The count of 7 comes first, then the texts in the order of the note's constructor: U, L, B, A,
// P, S, W. That is not the order in which parts_of() lists them, so expected parts and expected
// tokens differ in sequence.
const std::string note_tokens =
    " 7 " + wide_token(L"U" + note_separator) + " @1 L @1 B @1 A @1 P @1 S @1 W";
// The hole callout first, then the fake value. No count or flag precedes them, so a reader has to
// know from the version that they are there.
const std::string texts_tokens = " @1 H @1 F";

// Tests on this fixture use text files alone, since they compare or hand-write single records.
class DimensionInfoTest : public LeakCheckedTest {};
// Has a class of its own because GoogleTest instantiates parameters per fixture: each TEST_P on it
// runs once per file form, with save() and restore() working in that form.
class DimensionInfoFileTest : public FileFormTest {};
INSTANTIATE_FILE_FORMS(DimensionInfoFileTest);
class DimensionInfoHandMadeFileTest : public HandMadeFileTest {};
// Without an instantiation no TEST_P of the suite would run. The parameter is also handed on to
// the check of negative counts, which needs to know the form.
INSTANTIATE_TEST_SUITE_P(Forms, DimensionInfoHandMadeFileTest, ::testing::Values(TRUE, FALSE),
                         form_name);

// From 1900 the extremities behind their flag, from 3300 the structured note's record (but not
// under the release of VEXO 33.0 NT, nor at 3201 to 3299, where a reader rebuilds the note from
// the dimension's note text), from 3301 the two texts.
TEST_F(DimensionInfoTest, TheRecordGrowsWithTheSaveVersion) {
    // The release matters as well as the version, because 3300 alone has two layouts here.
    struct layout_case {
        int version;
        const char* release;
        std::string info;
    };
    // The cases sit on both sides of each change. At 3300 only the release differs between two of
    // them, and 3301 under the same "VEXO 33.0 NT" does write the note, which shows that the
    // exception ends with 3300.
    const layout_case cases[] = {
        {1800, "", ""},
        {1900, "", extremities_tokens},
        {3200, "", extremities_tokens},
        {3201, "", extremities_tokens},
        {3250, "", extremities_tokens},
        {3299, "", extremities_tokens},
        {3300, "VEXO 33.0 NT", extremities_tokens},
        {3300, "", extremities_tokens + note_tokens},
        {3301, "VEXO 33.0 NT", extremities_tokens + note_tokens + texts_tokens},
        {3500, "", extremities_tokens + note_tokens + texts_tokens},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.release);
        // Has to live until the save below is done, because the layout chosen at 3300 depends on
        // the release in force while saving.
        ScopedRelease release(c.release);
        KEPXPMI_DIMENSION* dimension = full_dimension();
        ENTITY_LIST list;
        list.add(dimension);
        // After the valid flag come the info's presence flag 1, the 3500 that stays the same at
        // each save version, and $-1 for no display properties. At 1800 the record ends there,
        // since c.info is empty.
        EXPECT_EQ(record_data(save_to_text_at(list, c.version), dimension_chain),
                  dimension_head + " " + fields_before_info(c.version) + " 1 3500 $-1" + c.info);
        api_del_entity(dimension);
    }
}

// The flag is 0 and no coordinates follow it, so a reader must not expect six numbers unless the
// flag is set.
TEST_F(DimensionInfoTest, AnInfoWithoutExtremitiesWritesTheirFlagAlone) {
    auto* dimension =
        new KEPXPMI_DIMENSION(nullptr, nullptr, dimension_type_basic, dimension_subtype_radius, 5,
                              0, 0, 0, nullptr, new KEPXPMI_DIMENSION_INFO());
    ENTITY_LIST list;
    list.add(dimension);
    // Traced: old count 0, type 3 (basic), subtype 2 (radius), value 5, limits 0 and 0, precision
    // 0, three empty texts, valid 1, info present 1, 3500, no display properties, extremity flag
    // 0. Version 1900 lies below 2800, so there is no value precision after the 5.
    EXPECT_EQ(record_data(save_to_text_at(list, 1900), dimension_chain),
              dimension_head + " 0 3 2 5 0 0 0 @0  @0  @0  1 1 3500 $-1 0");
    api_del_entity(dimension);
}

// Files as older writers wrote them: the dimension's note text holds nine parts, A to I.
TEST_F(DimensionInfoTest, ReadsTheNoteRecordOrRebuildsTheNoteAsTheVersionSays) {
    struct read_case {
        int version;
        const char* release;
        std::string info;
        std::vector<std::wstring> parts;
        std::wstring fake;
        std::wstring hole;
    };
    // G and H are missing here because the rebuild gives them to the fake value and the hole
    // callout. I, the ninth piece, follows F as the seventh part.
    const std::vector<std::wstring> rebuilt = {L"\"A\"", L"\"B\"", L"\"C\"", L"\"D\"",
                                               L"\"E\"", L"\"F\"", L"\"I\""};
    // The letters of note_tokens in the order of parts_of(). None of the first three equals its
    // counterpart in the rebuilt note, so the source of a note is plain from its parts.
    const std::vector<std::wstring> from_record = {L"\"P\"", L"\"S\"", L"\"B\"", L"\"U\"",
                                                   L"\"A\"", L"\"L\"", L"\"W\""};
    // The info is hand-written so that it can hold what our own save would not, such as a note
    // record at 3201. Where the record counts at 3300, both other values are absent, because the
    // two texts come only at 3301. There the stored F wins over the G that a rebuild would have
    // given.
    const read_case cases[] = {
        {2000, "", " 0", rebuilt, L"\"G\"", L"\"H\""},
        {3250, "", " 0", rebuilt, L"\"G\"", L"\"H\""},
        {3300, "VEXO 33.0 NT", " 0", rebuilt, L"\"G\"", L"\"H\""},
        // Other writers of these versions add the note's record, which the rebuild passes over.
        {3201, "", " 0" + note_tokens, rebuilt, L"\"G\"", L"\"H\""},
        {3299, "", " 0" + note_tokens, rebuilt, L"\"G\"", L"\"H\""},
        {3300, "VEXO 33.0 NT", " 0" + note_tokens, rebuilt, L"\"G\"", L"\"H\""},
        {3300, "built by VEXO 33.0 NT, patched", " 0", rebuilt, L"\"G\"", L"\"H\""},
        {3300, "VEXO 33.0 LINUX", " 0" + note_tokens, from_record, L"<absent>", L"<absent>"},
        {3301, "VEXO 33.0 NT", " 0" + note_tokens + texts_tokens, from_record, L"\"F\"", L"\"H\""},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.release);
        // The same fields as in fields_before_info(), but with the nine-part text as the note. All
        // cases have that text, so a reader that rebuilt the note when it should use the record
        // would be caught too.
        const std::string fields = std::string("0 1 1 25.4") + (c.version >= 2800 ? " -1" : "") +
                                   " 0.05 -0.02 2 @0  @0  " + wide_token(joined(nine)) + " 1";
        ENTITY_LIST restored;
        const outcome result = restore_from_text(
            dimension_file(c.version, fields + " 1 3500 $-1" + c.info, {}, c.release), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        KEPXPMI_DIMENSION* dimension = first_dimension(restored);
        // The checks below go through this pointer, so the test stops here if the file gave no
        // dimension.
        ASSERT_NE(dimension, nullptr);
        EXPECT_EQ(parts_of(dimension->GetDimensionNote()), c.parts);
        EXPECT_EQ(shown(dimension->GetFakeDimensionAlphaNumericValue()), c.fake);
        EXPECT_EQ(shown(dimension->GetHoleCalloutAlphaNumericValue()), c.hole);
        EXPECT_EQ(shown(dimension->get_note()), shown(joined(nine).c_str()))
            << "the dimension keeps its whole note text";
        delete_all(restored);
    }
}

TEST_F(DimensionInfoTest, RebuildsTheNoteFromThePiecesOfTheNoteText) {
    struct rebuild_case {
        const char* name;
        std::wstring note;
        std::vector<std::wstring> parts;
        std::wstring fake;
        std::wstring hole;
    };
    // The bare separator, for texts whose empty pieces or trailing separator are easier to spell
    // out than to join.
    const std::wstring d(1, kepxpmi_field_separator);
    // Below five pieces nothing is rebuilt. From five on, a piece that is there but empty gives an
    // empty text, and one that is not there gives an absent one. A separator at the end closes the
    // last piece and opens no new one: four separators alone make four empty pieces and so no
    // note. Pieces beyond the ninth are ignored.
    const std::vector<rebuild_case> cases = {
        {"no text", L"", no_parts, L"<absent>", L"<absent>"},
        {"no separator", L"plain", no_parts, L"<absent>", L"<absent>"},
        {"four pieces", joined({L"A", L"B", L"C", L"D"}), no_parts, L"<absent>", L"<absent>"},
        {"four empty pieces", d + d + d + d, no_parts, L"<absent>", L"<absent>"},
        {"five pieces",
         joined({L"A", L"B", L"C", L"D", L"E"}),
         {L"\"A\"", L"\"B\"", L"\"C\"", L"\"D\"", L"\"E\"", L"<absent>", L"<absent>"},
         L"<absent>",
         L"<absent>"},
        {"five pieces, some empty, a separator at the end",
         L"A" + d + d + L"C" + d + d + L"E" + d,
         {L"\"A\"", L"\"\"", L"\"C\"", L"\"\"", L"\"E\"", L"<absent>", L"<absent>"},
         L"<absent>",
         L"<absent>"},
        {"seven pieces",
         joined({L"A", L"B", L"C", L"D", L"E", L"F", L"G"}),
         {L"\"A\"", L"\"B\"", L"\"C\"", L"\"D\"", L"\"E\"", L"\"F\"", L"<absent>"},
         L"\"G\"",
         L"<absent>"},
        {"eight pieces, the hole callout empty",
         joined({L"A", L"B", L"C", L"D", L"E", L"F", L"G", L""}) + d + L"I",
         {L"\"A\"", L"\"B\"", L"\"C\"", L"\"D\"", L"\"E\"", L"\"F\"", L"\"I\""},
         L"\"G\"",
         L"\"\""},
        {"nine pieces",
         joined(nine),
         {L"\"A\"", L"\"B\"", L"\"C\"", L"\"D\"", L"\"E\"", L"\"F\"", L"\"I\""},
         L"\"G\"",
         L"\"H\""},
        {"ten pieces",
         joined(nine) + d + L"J",
         {L"\"A\"", L"\"B\"", L"\"C\"", L"\"D\"", L"\"E\"", L"\"F\"", L"\"I\""},
         L"\"G\"",
         L"\"H\""},
    };
    for (const rebuild_case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 2000 the record holds no note, so each case goes through the rebuild. The fields
        // after the text are valid 1, info present 1, 3500, no display properties and no
        // extremities.
        const std::string fields =
            "0 1 1 25.4 0.05 -0.02 2 @0  @0  " + wide_token(c.note) + " 1 1 3500 $-1 0";
        ENTITY_LIST restored;
        ASSERT_TRUE(restore_from_text(dimension_file(2000, fields), restored).ok());
        KEPXPMI_DIMENSION* dimension = first_dimension(restored);
        ASSERT_NE(dimension, nullptr);
        EXPECT_EQ(parts_of(dimension->GetDimensionNote()), c.parts);
        EXPECT_EQ(shown(dimension->GetFakeDimensionAlphaNumericValue()), c.fake);
        EXPECT_EQ(shown(dimension->GetHoleCalloutAlphaNumericValue()), c.hole);
        // Splitting the text must leave the dimension's own note as it was, separators included.
        EXPECT_EQ(shown(dimension->get_note()), shown(c.note.c_str()));
        delete_all(restored);
    }
}

// Each saved at the version and read back in the same form; where the file holds no note
// record, the note comes from the dimension's note text.
TEST_P(DimensionInfoFileTest, RoundTripsAtEveryVersionWhereTheRecordChanges) {
    // The three flags say what the file can hold at the version. What it cannot hold is expected
    // to come back absent or from the note text.
    struct trip_case {
        int version;
        const char* release;
        bool extremities;
        bool note_record;
        bool texts;
    };
    const trip_case cases[] = {
        {1800, "", false, false, false},
        {1900, "", true, false, false},
        {3200, "", true, false, false},
        {3250, "", true, false, false},
        {3300, "VEXO 33.0 NT", true, false, false},
        {3300, "", true, true, false},
        {3301, "", true, true, true},
        {3500, "", true, true, true},
    };
    const std::vector<std::wstring> from_note_text = {L"\"A\"", L"\"B\"", L"\"C\"", L"\"D\"",
                                                      L"\"E\"", L"\"F\"", L"\"I\""};
    // The parts that full_dimension() gave the note, in the order of parts_of().
    const std::vector<std::wstring> own = {L"\"P\"", L"\"S\"", L"\"B\"", L"\"U\"",
                                           L"\"A\"", L"\"L\"", L"\"W\""};
    for (const trip_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.release);
        ScopedRelease release(c.release);
        ScopedSaveVersion at(c.version);
        KEPXPMI_DIMENSION* dimension = full_dimension(joined(nine).c_str());
        ENTITY_LIST list, restored;
        list.add(dimension);
        const outcome result = restore(save(list), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        KEPXPMI_DIMENSION* back = first_dimension(restored);
        ASSERT_NE(back, nullptr);
        KEPposition first, second;
        // At 1800 the extremities are dropped by the save, so the getter reports 0 although the
        // original had them.
        EXPECT_EQ(back->get_dimension_line_extremities(first, second), c.extremities ? 1 : 0);
        if (c.extremities) {
            EXPECT_EQ(first, KEPposition(1, 2, 3));
            EXPECT_EQ(second, KEPposition(4, 5, 6));
        }
        EXPECT_EQ(parts_of(back->GetDimensionNote()), c.note_record ? own : from_note_text);
        const bool rebuilt = !c.note_record;
        // There are three outcomes: stored from 3301, rebuilt where no note record was read, and
        // absent at 3300 with a record but no texts. The hole callout is H in the first two, so it
        // cannot tell them apart; the fake value below can, with F stored and G rebuilt.
        EXPECT_EQ(shown(back->GetHoleCalloutAlphaNumericValue()), c.texts   ? L"\"H\""
                                                                  : rebuilt ? L"\"H\""
                                                                            : L"<absent>");
        EXPECT_EQ(shown(back->GetFakeDimensionAlphaNumericValue()), c.texts   ? L"\"F\""
                                                                    : rebuilt ? L"\"G\""
                                                                              : L"<absent>");
        // Original and restored dimension are separate entities, and each has to be deleted before
        // the next case.
        delete_all(restored);
        api_del_entity(dimension);
    }
}

// A writer does not put the structured note into the dimension's note text: at the versions
// that hold no note record, a note text without separators gives an empty note back.
TEST_P(DimensionInfoFileTest, ANoteTextWithoutSeparatorsLosesTheStructuredNoteBelow3300) {
    // One version from before the range 3201 to 3299 and one from within it.
    for (int version : {3000, 3250}) {
        SCOPED_TRACE(version);
        ScopedSaveVersion at(version);
        KEPXPMI_DIMENSION* dimension = full_dimension(L"plain");
        ENTITY_LIST list, restored;
        list.add(dimension);
        ASSERT_TRUE(restore(save(list), restored).ok());
        KEPXPMI_DIMENSION* back = first_dimension(restored);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(parts_of(back->GetDimensionNote()), no_parts);
        // The H and F that the original held are lost too: their texts are stored only from 3301,
        // and "plain" has no pieces to take them from.
        EXPECT_EQ(back->GetHoleCalloutAlphaNumericValue(), nullptr);
        EXPECT_EQ(back->GetFakeDimensionAlphaNumericValue(), nullptr);
        EXPECT_EQ(shown(back->get_note()), L"\"plain\"");
        delete_all(restored);
        api_del_entity(dimension);
    }
}

TEST_F(DimensionInfoTest, ExtremitiesAreReportedOnlyWhenPresentAndMoveWithTheInfo) {
    KEPXPMI_DIMENSION_INFO info;
    // Values that no step below produces, so that a getter writing to its arguments without having
    // extremities would be noticed.
    KEPposition first(9, 9, 9), second(8, 8, 8);
    EXPECT_EQ(info.GetDimLineExtremities(first, second), 0);
    EXPECT_EQ(first, KEPposition(9, 9, 9));
    EXPECT_EQ(second, KEPposition(8, 8, 8));
    info.apply_transform(translate_transf(KEPvector(1, 0, 0)));
    EXPECT_EQ(info.GetDimLineExtremities(first, second), 0) << "nothing to move";

    info.SetDimLineExtremities(KEPposition(1, 0, 0), KEPposition(2, 0, 0));
    // A second call replaces the first pair: the points that are transformed below have y = 1.
    info.SetDimLineExtremities(KEPposition(1, 1, 0), KEPposition(2, 1, 0));
    // The scaling applies first, then the translation: (1, 1, 0) becomes (2, 2, 0) and then (2, 2,
    // 1). In the other order z would end as 2.
    info.apply_transform(scale_transf(2) * translate_transf(KEPvector(0, 0, 1)));
    EXPECT_EQ(info.GetDimLineExtremities(first, second), 1);
    EXPECT_EQ(first, KEPposition(2, 2, 1));
    EXPECT_EQ(second, KEPposition(4, 2, 1));
}

TEST_F(DimensionInfoTest, TheConstructorCopiesTheNoteAndTheTexts) {
    const KEPXPMI_NOTE note(L"U");
    // An array of its own, so that the address can be compared with the one that the info returns.
    const wchar_t hole[] = L"\u00D8 12";
    const KEPXPMI_DIMENSION_INFO info(nullptr, &note, hole, L"F");
    EXPECT_NE(info.GetPMINote(), &note);
    EXPECT_EQ(shown(info.GetPMINote()->GetUpperNote()), L"\"U\"");
    EXPECT_NE(info.GetHoleCalloutAlphanumricValue(), hole);
    EXPECT_EQ(shown(info.GetHoleCalloutAlphanumricValue()), L"\"\u00D8 12\"");
    EXPECT_EQ(shown(info.GetFakeDimensionAlphanumricValue()), L"\"F\"");
    // Even an info made without arguments has a note object, with no parts in it, so callers can
    // read the parts without asking for null first. The texts and the display properties do stay
    // null.
    const KEPXPMI_DIMENSION_INFO empty;
    ASSERT_NE(empty.GetPMINote(), nullptr);
    EXPECT_EQ(parts_of(empty.GetPMINote()), no_parts);
    EXPECT_EQ(empty.GetHoleCalloutAlphanumricValue(), nullptr);
    EXPECT_EQ(empty.GetDisplayProperties(), nullptr);
    SizeAccumulator size;
    empty.full_size(size, FALSE);
    // With neither texts nor display properties, the info counts its own size and nothing more.
    EXPECT_EQ(size.grand_total(), sizeof(KEPXPMI_DIMENSION_INFO));
}

TEST_F(DimensionInfoTest, CopiesCloneTheDisplayPropertiesAndRollBackCopiesShareThem) {
    KEPXPMI_DISPLAY_PROPERTIES* dp =
        display_properties(KEPposition(7, 0, 0), KEPvector(), KEPvector(), VOID_LIST());
    const KEPXPMI_NOTE note(L"U", L"L");
    KEPXPMI_DIMENSION_INFO info(dp, &note, L"H", nullptr);
    info.SetDimLineExtremities(KEPposition(1, 0, 0), KEPposition(2, 0, 0));
    for (bool same : {false, true}) {
        SCOPED_TRACE(same);
        // The plain copy constructor clones the display properties. The one with the
        // same_display_properties tag keeps the pointer, as a roll-back copy must, since it stands
        // for the same dimension at an earlier state.
        auto* copy = same ? new KEPXPMI_DIMENSION_INFO(info, same_display_properties)
                          : new KEPXPMI_DIMENSION_INFO(info);
        EXPECT_EQ(copy->GetDisplayProperties() == dp, same);
        ASSERT_NE(copy->GetDisplayProperties(), nullptr);
        EXPECT_EQ(copy->GetDisplayProperties()->get_disp_pt(), KEPposition(7, 0, 0));
        // Note and texts are copied by both constructors; sharing is limited to the display
        // properties. With a shared text, deleting the copy would leave the source with a dangling
        // pointer.
        EXPECT_NE(copy->GetPMINote(), info.GetPMINote());
        EXPECT_EQ(parts_of(copy->GetPMINote()), parts_of(info.GetPMINote()));
        EXPECT_NE(copy->GetHoleCalloutAlphanumricValue(), info.GetHoleCalloutAlphanumricValue());
        EXPECT_EQ(shown(copy->GetHoleCalloutAlphanumricValue()), L"\"H\"");
        EXPECT_EQ(copy->GetFakeDimensionAlphanumricValue(), nullptr);
        KEPposition first, second;
        EXPECT_EQ(copy->GetDimLineExtremities(first, second), 1);
        EXPECT_EQ(second, KEPposition(2, 0, 0));
        // The clone is an entity of its own and is deleted through the copy, so this comes before
        // the copy goes. The shared one still serves the source info and is deleted once, after
        // the loop.
        if (!same)
            api_del_entity(copy->GetDisplayProperties());
        delete copy;
    }
    api_del_entity(dp);
}

// The dimension's own fields before its info, as a hand-made file holds them.
const std::string hand_made_fields = "0 1 1 25.4 -1.0 0.05 -0.02 2.0 @0  @0  @0  1 ";

TEST_P(DimensionInfoHandMadeFileTest, OddFlagsAndReferencesReadAsAbsent) {
    // The lambda returns nothing, which ASSERT_NE needs, because it leaves the function with a
    // plain return.
    const auto no_display = [](const ENTITY_LIST& top) {
        KEPXPMI_DIMENSION* dimension = first_dimension(top);
        ASSERT_NE(dimension, nullptr);
        EXPECT_EQ(dimension->get_display_properties(), nullptr);
        KEPposition first, second;
        EXPECT_EQ(dimension->get_dimension_line_extremities(first, second), 0);
    };
    // A flag counts as set only when it is 1. With a presence flag of 2 the record ends at once;
    // with an extremity flag of 2 the note's count follows directly, without coordinates. In the
    // last case $0 is the dimension's own record, which is of the wrong class, so the reference
    // becomes null with a warning.
    const read_on_case cases[] = {
        {"a presence flag of 2", dimension_file(3500, hand_made_fields + "2"), {}, no_display},
        {"an extremity flag of 2",
         dimension_file(3500, hand_made_fields + "1 3500 $-1 2" + note_tokens + texts_tokens),
         {},
         no_display},
        {"display properties naming the dimension",
         dimension_file(3500, hand_made_fields + "1 3500 $0 0" + note_tokens + texts_tokens),
         {"where display_properties was expected reads as absent"},
         no_display},
    };
    for (const read_on_case& c : cases)
        expect_reads_on(c);
}

// Older writers stored the note's text count as it was set: a negative one holds no texts, and
// the texts after it are read as such.
TEST_P(DimensionInfoHandMadeFileTest, ANegativeNoteCountHoldsNoTexts) {
    // The count stands where the 7 of a full note would, and the hole callout follows it directly.
    const auto dimension_with = [](const std::string& count) {
        return dimension_file(3500, hand_made_fields + "1 3500 $-1 0 " + count + texts_tokens);
    };
    expect_negative_counts_read_as_none(
        dimension_with,
        [](const ENTITY_LIST& top) {
            KEPXPMI_DIMENSION* dimension = first_dimension(top);
            ASSERT_NE(dimension, nullptr);
            ASSERT_NE(dimension->get_record(), nullptr);
            EXPECT_EQ(parts_of(dimension->GetDimensionNote()), no_parts);
            // H and F in their places show that the reader consumed no text for the negative
            // count.
            EXPECT_EQ(shown(dimension->GetHoleCalloutAlphaNumericValue()), L"\"H\"");
            EXPECT_EQ(shown(dimension->GetFakeDimensionAlphaNumericValue()), L"\"F\"");
        },
        GetParam());
}

TEST_P(DimensionInfoHandMadeFileTest, DamagedInfoRecordsFailWhole) {
    // In order: a reference to a record that the file does not have, a count of 1000000 with a
    // single text behind it, a set extremity flag with four of its six numbers, and a 3500 record
    // that ends before the two texts which that version requires.
    const std::pair<const char*, std::string> cases[] = {
        {"display properties outside the file", "1 3500 $5 0" + note_tokens},
        {"a note count that lies", "1 3500 $-1 0 1000000 @1 a"},
        {"truncated in the extremities", "1 3500 $-1 1 1.0 2.0 3.0 4.0"},
        {"no texts", "1 3500 $-1 0" + note_tokens},
    };
    for (const auto& [name, info] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(restore(dimension_file(3500, hand_made_fields + info)).ok());
    }
}

}  // namespace
