// The roughness attribute and its info record: construction, the file record at each layout,
// the enumeration rules, owner operations, transforms, copies, roll-back, debug output, the
// reference to the display properties and hostile files.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hand_made_files.hxx"
#include "presentation_test_support.hxx"
#include "record_text.hxx"
#include "reference_lifetime.hxx"
#include "tolerance_test_support.hxx"

namespace {

// The identifier chain by which record_data() finds the roughness record in a saved file.
const char* const chain = "roughness:3 kepxpmi:2 attrib:1";
// The attribute's part of its record: no attribute of its own, alone in the chain of the face
// that is record 1.
const std::string attribute_data = "$-1 $-1 $-1 $1";

// Finds the roughness attribute on an owner. The result is null when the owner carries none, so
// the tests assert on it before using it.
ATTRIB_KEPXPMI_ROUGHNESS* roughness_of(const ENTITY* owner) {
    return static_cast<ATTRIB_KEPXPMI_ROUGHNESS*>(
        find_attrib(owner, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_ROUGHNESS_TYPE));
}

// Builds an info holding the given wide fields, with null for an absent one. The count is set
// first because SetFieldAt() fills slots that must already exist. An info passed to an attribute
// becomes that attribute's own; one kept by the test has to be deleted by it.
KEPXPMI_ROUGHNESS_INFO* info_with(const std::vector<const wchar_t*>& fields,
                                  KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr) {
    auto* info = new KEPXPMI_ROUGHNESS_INFO(display_properties);
    info->SetFieldCount(static_cast<int>(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i)
        info->SetFieldAt(static_cast<int>(i), fields[i]);
    return info;
}

// The narrow fields, "<null>" standing for an absent one.
std::vector<std::string> fields_of(const ATTRIB_KEPXPMI_ROUGHNESS* roughness) {
    std::vector<std::string> fields;
    for (int i = 0; i < roughness->get_field_count(); ++i) {
        const char* field = roughness->get_field_at(i);
        // A std::string cannot be built from a null pointer, so an absent field needs a marker. It
        // also keeps absent apart from empty, which the layouts below treat differently.
        fields.push_back(field != nullptr ? field : "<null>");
    }
    return fields;
}

// Reads the info directly instead of asking the attribute, whose wide getter would build an info
// when there is none.
std::vector<std::wstring> wide_fields_of(const KEPXPMI_ROUGHNESS_INFO* info) {
    std::vector<std::wstring> fields;
    for (int i = 0; i < info->GetFieldCount(); ++i) {
        const wchar_t* field = info->GetFieldAt(i);
        fields.push_back(field != nullptr ? field : L"<null>");
    }
    return fields;
}

// A body with one face, as record 0 and 1 of its file.
struct part {
    BODY* body = new BODY();
    // Must stay below body: members are initialised in the order they are declared, and the face
    // is built on that body. Deleting the body deletes the face and its attributes too.
    FACE* face = new FACE(body);
};

ENTITY_LIST list_of(ENTITY* entity) {
    ENTITY_LIST list;
    list.add(entity);
    return list;
}

// A text file at the version holding a body (record 0), its face (record 1), the face's
// roughness attribute with the data given (record 2) and the further records.
std::string part_file(int version, const std::string& roughness_data,
                      const std::vector<std::string>& more = {}) {
    // The body names record 1 as its face; the face names record 2 as its first attribute and
    // record 0 as its body. Further records start at index 3, which is why the data passed in
    // refers to them as $3, $4 and so on.
    std::vector<std::string> records = {"body:1 $-1 1 $1", "face:1 $2 $0 0",
                                        std::string(chain) + " " + roughness_data};
    records.insert(records.end(), more.begin(), more.end());
    return text_file_at(version, "", records);
}

class RoughnessTest : public LeakCheckedTest {
  protected:
    ScopedFileInfo header_{"roughness", "today"};
};

class RoughnessFileTest : public FileFormTest {};
INSTANTIATE_FILE_FORMS(RoughnessFileTest);

class RoughnessHandMadeFileTest : public HandMadeFileTest {};
INSTANTIATE_TEST_SUITE_P(Forms, RoughnessHandMadeFileTest, ::testing::Values(TRUE, FALSE),
                         form_name);

// The saved data reads, after the attribute's part: both types -1, scale 1, flag 1 for an info,
// its stamp 3500, no display properties and a field count of 0.
TEST_F(RoughnessTest, ADefaultAttributeHasNoFieldsAndNeutralValues) {
    part p;
    auto* roughness = new ATTRIB_KEPXPMI_ROUGHNESS(p.face);
    EXPECT_EQ(roughness->entity(), p.face);
    EXPECT_EQ(roughness->get_field_count(), 0);
    EXPECT_EQ(roughness->get_obtention_type(), -1);
    EXPECT_EQ(roughness->get_applicability_type(), -1);
    EXPECT_EQ(roughness->get_scale_factor(), 1.0);
    // With no fields even index 0 is out of range, and the answer is null.
    EXPECT_EQ(roughness->get_field_at(0), nullptr);
    // Saved, it writes the defaults and the info built for it.
    EXPECT_EQ(record_data(text_of({p.body}), chain), attribute_data + " -1 -1 1 1 3500 $-1 0");
    api_del_entity(p.body);
}

TEST_F(RoughnessTest, TheInfoGivenBecomesTheAttributesAndItsFieldsNarrowed) {
    part p;
    KEPXPMI_ROUGHNESS_INFO* info = info_with({L"Ra 1.6", nullptr, L"grind"});
    auto* roughness =
        new ATTRIB_KEPXPMI_ROUGHNESS(p.face, info, roughness_obtention_material_removal,
                                     roughness_applicability_all_around, 2.5);
    EXPECT_EQ(fields_of(roughness), (std::vector<std::string>{"Ra 1.6", "<null>", "grind"}));
    EXPECT_EQ(roughness->get_obtention_type(), 1);
    EXPECT_EQ(roughness->get_applicability_type(), 1);
    EXPECT_EQ(roughness->get_scale_factor(), 2.5);
    // The count of live blocks is taken before the first wide lookup. Had the attribute built an
    // info of its own, the count would have risen.
    const long blocks = mmgr_live_blocks();
    EXPECT_EQ(std::wstring(roughness->get_wfield_at(2)), L"grind");
    EXPECT_EQ(mmgr_live_blocks(), blocks) << "the info given is the one used";
    // The nearest indices outside the three fields, one on each side. Both getters answer null for
    // them.
    for (int index : {-1, 3}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(roughness->get_field_at(index), nullptr);
        EXPECT_EQ(roughness->get_wfield_at(index), nullptr);
    }
    api_del_entity(p.body);
}

// Older code kept the narrow fields in the attribute and its display data in extended info
// attached to it; asked for a wide field or its display properties, the attribute builds its
// info from them.
TEST_F(RoughnessTest, AnAttributeWithoutInfoBuildsItFromItsFieldsAndExtendedInfo) {
    // The attribute, record 2, names record 3 as its own attribute and holds two narrow fields,
    // "N7" and an empty one, then types 2 and 0 and scale 1. Record 3 is the extended info on it,
    // with the point (1, 2, 3) and one leader, record 4, whose tail is (5, 0, 0).
    const std::string file = part_file(
        1700, "$3 $-1 $-1 $1 2 @2 N7 @0  2 0 1",
        {"pmi_extended_info:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $2 3500 1 2 3 0 0 1 1 0 0 1 $4",
         "leader_general:1 $-1 3500 0 0 0 5 0 0"});
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = roughness_of(static_cast<BODY*>(restored[0])->face(0));
    ASSERT_NE(roughness, nullptr);
    EXPECT_EQ(fields_of(roughness), (std::vector<std::string>{"N7", ""}));
    // The first wide lookup is what makes the attribute build its info.
    EXPECT_EQ(std::wstring(roughness->get_wfield_at(0)), L"N7");
    EXPECT_EQ(std::wstring(roughness->get_wfield_at(1)), L"");
    KEPXPMI_DISPLAY_PROPERTIES* dp = roughness->get_display_properties();
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 2, 3));
    ASSERT_EQ(dp->get_leaders().count(), 1);
    EXPECT_EQ(leader_at(dp->get_leaders(), 0)->get_tail_pt(), KEPposition(5, 0, 0));
    EXPECT_EQ(roughness->get_display_properties(), dp) << "built once";
    // Saved now, the attribute writes the info it built, display properties and all.
    const std::string saved = text_of({restored[0]});
    // The first reference has turned from $3 into $-1, as the extended info is not written. $3 now
    // names the display properties built from it.
    EXPECT_EQ(record_data(saved, chain), "$-1 $-1 $-1 $1 2 0 1 1 3500 $3 2 @2 N7 @0 ");
    delete_all(restored);
}

// Obtention is written unchanged from -1 to 2 and as 0 otherwise. Applicability depends on it:
// beside obtention 2 any number goes out as it is, even 9 or -7; beside another obtention just -1,
// 0 and 1 are kept and the rest become 0. So {2, 3} is written "2 3", {0, 3} is written "0 0" and
// {3, 1} is written "0 1".
TEST_F(RoughnessTest, TypesAreWrittenAsTheirTableSays) {
    struct save_case {
        int obtention;
        int applicability;
        const char* written;
    };
    const save_case cases[] = {
        {-1, -1, "-1 -1"}, {0, 0, "0 0"},   {1, 1, "1 1"},    {2, 2, "2 2"}, {2, 3, "2 3"},
        {2, 9, "2 9"},     {2, -7, "2 -7"}, {1, 2, "1 0"},    {0, 3, "0 0"}, {3, 2, "0 0"},
        {3, 1, "0 1"},     {7, -5, "0 0"},  {-2, -1, "0 -1"}, {4, 0, "0 0"},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.obtention) + " " + std::to_string(c.applicability));
        part p;
        // No info is given, yet the record ends with flag 1 and an empty info: saving at this
        // layout supplies one.
        new ATTRIB_KEPXPMI_ROUGHNESS(p.face, nullptr,
                                     static_cast<roughness_obtention_type>(c.obtention),
                                     static_cast<roughness_applicability_type>(c.applicability));
        EXPECT_EQ(record_data(text_of({p.body}), chain),
                  attribute_data + " " + c.written + " 1 1 3500 $-1 0");
        api_del_entity(p.body);
    }
}

// Both types keep -1 to 3 when read, and any other number becomes -1. Reading is wider than
// writing: a stored obtention of 3 comes back as 3, though the save table above writes 3 as 0.
TEST_F(RoughnessTest, TypesAreReadAsTheirTableSays) {
    struct restore_case {
        int stored;
        int restored;
    };
    const restore_case cases[] = {{-1, -1}, {0, 0},  {1, 1},  {2, 2},
                                  {3, 3},   {4, -1}, {7, -1}, {-2, -1}};
    for (const restore_case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string stored = std::to_string(c.stored);
        ENTITY_LIST restored;
        // The same number is stored for both types, followed by scale 1 and flag 0, so the record
        // holds no info.
        ASSERT_TRUE(
            restore_from_text(
                part_file(3500, attribute_data + " " + stored + " " + stored + " 1 0"), restored)
                .ok());
        const ATTRIB_KEPXPMI_ROUGHNESS* roughness =
            roughness_of(static_cast<BODY*>(restored[0])->face(0));
        ASSERT_NE(roughness, nullptr);
        EXPECT_EQ(roughness->get_obtention_type(), c.restored);
        EXPECT_EQ(roughness->get_applicability_type(), c.restored);
        delete_all(restored);
    }
}

// The narrow fields below 1800 (an absent one as ""), then the types and the scale factor, then
// from 1800 the info behind its flag: stamp, display properties, field count, wide fields.
TEST_F(RoughnessTest, TheRecordHoldsNarrowFieldsBelow1800AndTheInfoFrom1800) {
    struct layout_case {
        int version;
        const char* data;
    };
    // 1799 and 1800 are the two sides of the layout change. In both layouts the null field is
    // written as an empty string, "@0", so the file does not keep the difference between absent
    // and empty.
    const layout_case cases[] = {
        {1700, "2 @6 Ra 1.6 @0  1 0 2"},
        {1799, "2 @6 Ra 1.6 @0  1 0 2"},
        {1800, "1 0 2 1 3500 $3 2 @6 Ra 1.6 @0 "},
        {3500, "1 0 2 1 3500 $3 2 @6 Ra 1.6 @0 "},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.version);
        part p;
        new ATTRIB_KEPXPMI_ROUGHNESS(
            p.face,
            info_with({L"Ra 1.6", nullptr}, display_properties(KEPposition(1, 0, 0), KEPvector(),
                                                               KEPvector(), VOID_LIST())),
            roughness_obtention_material_removal, roughness_applicability_this_surface, 2.0);
        const std::string file = save_to_text_at(list_of(p.body), c.version);
        EXPECT_EQ(record_data(file, chain), attribute_data + " " + c.data);
        // The info is what names the display properties, so a file without the info does not
        // contain their record either.
        EXPECT_EQ(file.find("display_properties") != std::string::npos, c.version >= 1800);
        api_del_entity(p.body);
    }
}

TEST_F(RoughnessTest, IsSavedFromVersion1600) {
    for (int version : {1599, 1600}) {
        SCOPED_TRACE(version);
        part p;
        auto* roughness = new ATTRIB_KEPXPMI_ROUGHNESS(p.face);
        // Holds the save version until the end of this pass; savable() and the save below both go
        // by it.
        ScopedSaveVersion at(version);
        EXPECT_EQ(roughness->savable(), version >= 1600 ? TRUE : FALSE);
        EXPECT_EQ(record_data(text_of({p.body}), chain) != "<no record>", version >= 1600);
        api_del_entity(p.body);
    }
}

// Records as older writers wrote them, and as this one writes them at the last layout.
TEST_F(RoughnessTest, ReadsTheRecordsOfEachLayout) {
    struct golden_case {
        int version;
        const char* data;
        std::vector<std::string> fields;
        int obtention;
        int applicability;
        double scale;
        // Whether the record brings an info of its own, in which case a wide lookup has nothing to
        // build.
        bool info;
    };
    // The first row reads as three fields, then types 0 and 1, then scale 0.5; its "@0" comes back
    // as an empty field, not an absent one. Lengths count bytes: the "@3" in the 1800 row covers a
    // two-byte character and the "t" after it.
    const std::vector<golden_case> cases = {
        {1700, "3 @2 Ra @0  @3 1.6 0 1 0.5", {"Ra", "", "1.6"}, 0, 1, 0.5, false},
        {1700, "0 -1 -1 1", {}, -1, -1, 1.0, false},
        // The tests run in the C locale, which cannot narrow the second field.
        {1800, "2 2 4 1 3500 $-1 2 @2 Rz @3 \xC3\xA9t", {"Rz", "<null>"}, 2, 2, 4.0, true},
        {1800, "1 1 3 0", {}, 1, 1, 3.0, false},
        // Any flag but 1 is no info, and nothing more is read for it.
        {3500, "1 1 3 2", {}, 1, 1, 3.0, false},
    };
    for (const golden_case& c : cases) {
        SCOPED_TRACE(c.data);
        ENTITY_LIST restored;
        const outcome result =
            restore_from_text(part_file(c.version, attribute_data + " " + c.data), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ATTRIB_KEPXPMI_ROUGHNESS* roughness =
            roughness_of(static_cast<BODY*>(restored[0])->face(0));
        ASSERT_NE(roughness, nullptr);
        // Read before the wide lookup below, so the narrow fields are seen as the file left them.
        EXPECT_EQ(fields_of(roughness), c.fields);
        EXPECT_EQ(roughness->get_obtention_type(), c.obtention);
        EXPECT_EQ(roughness->get_applicability_type(), c.applicability);
        EXPECT_EQ(roughness->get_scale_factor(), c.scale);
        const long blocks = mmgr_live_blocks();
        // Called for its side effect, with the result ignored. An attribute without an info builds
        // one here even when it has no fields, as in the "0 -1 -1 1" row, and the block count
        // changes.
        roughness->get_wfield_at(0);
        EXPECT_EQ(mmgr_live_blocks() == blocks, c.info) << "an info is built only when missing";
        delete_all(restored);
    }
}

TEST_P(RoughnessFileTest, RoundTripsAtEachLayout) {
    // One version from below the layout change, the version at which it happens, and the latest.
    for (int version : {1700, 1800, 3500}) {
        SCOPED_TRACE(version);
        part p;
        KEPXPMI_LEADER_GEN* leader = leader_to(4);
        new ATTRIB_KEPXPMI_ROUGHNESS(
            p.face,
            info_with({L"Ra 0.8", nullptr, L"\u25C6 lapped"},
                      display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1),
                                         KEPvector(1, 0, 0), leader_list({leader}))),
            roughness_obtention_no_material_removal, roughness_applicability_basic, 0.25);
        ScopedSaveVersion at(version);
        ENTITY_LIST restored;
        const outcome result = restore(save(list_of(p.body)), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ATTRIB_KEPXPMI_ROUGHNESS* back = roughness_of(static_cast<BODY*>(restored[0])->face(0));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->get_obtention_type(), 2);
        EXPECT_EQ(back->get_applicability_type(), 2);
        EXPECT_EQ(back->get_scale_factor(), 0.25);
        // Below 1800 this call makes the attribute build its info. There is no extended info to
        // take display data from, so the result is null, as checked further down.
        KEPXPMI_DISPLAY_PROPERTIES* dp = back->get_display_properties();
        // An absent field comes back empty.
        EXPECT_EQ(std::wstring(back->get_wfield_at(1)), L"");
        if (version < 1800) {
            // Only the narrow fields were saved; the info is built from them.
            EXPECT_EQ(dp, nullptr);
        } else {
            ASSERT_NE(dp, nullptr);
            EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 2, 3));
            ASSERT_EQ(dp->get_leaders().count(), 1);
            EXPECT_EQ(leader_at(dp->get_leaders(), 0)->get_tail_pt(), KEPposition(4, 0, 0));
            // Checked from 1800 on, where the wide text is saved. Below that the field goes
            // through its narrow form, which the C locale cannot give for this symbol.
            EXPECT_EQ(std::wstring(back->get_wfield_at(2)), L"\u25C6 lapped");
        }
        EXPECT_EQ(back->get_field_count(), 3);
        EXPECT_EQ(std::wstring(back->get_wfield_at(0)), L"Ra 0.8");
        delete_all(restored);
        api_del_entity(p.body);
    }
}

// A roughness attribute on the part's face with two fields, scale 1.5 and display properties at
// (1, 0, 0).
ATTRIB_KEPXPMI_ROUGHNESS* displayed_roughness(const part& p) {
    // expect_same_symbol() compares copies with the point (1, 0, 0) and the field "mill" set here,
    // so the two must change together.
    return new ATTRIB_KEPXPMI_ROUGHNESS(
        p.face,
        info_with({L"Ra 3.2", L"mill"}, display_properties(KEPposition(1, 0, 0), KEPvector(0, 0, 1),
                                                           KEPvector(1, 0, 0), VOID_LIST())),
        roughness_obtention_material_removal, roughness_applicability_all_around, 1.5);
}

TEST_F(RoughnessTest, ATransformScalesTheFactorAndMovesTheDisplayOncePerList) {
    part p;
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = displayed_roughness(p);
    KEPXPMI_DISPLAY_PROPERTIES* dp = roughness->get_display_properties();
    const KEPtransf triple = scale_transf(3);
    ENTITY_LIST done;
    roughness->trans_owner_list(triple, done);
    // The first call puts the attribute in the list, so a second call with that list must change
    // nothing: 1.5 times 3 stays 4.5 instead of becoming 13.5, and the point stays at 3.
    roughness->trans_owner_list(triple, done);
    EXPECT_EQ(roughness->get_scale_factor(), 4.5);
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(3, 0, 0));
    // lookup() answers a position, and 0 is a valid one. Code that took 0 for "not found" would
    // transform the first entry twice.
    EXPECT_EQ(done.lookup(roughness), 0) << "the first entry of the list is in it too";

    DELTA_STATE* state = nullptr;
    // Closes the state here, so the roll-back below undoes the doubling alone: the scale goes from
    // 9 back to 4.5 and the point from 6 back to 3.
    api_note_state(state);
    ASSERT_TRUE(api_transform_entity(p.body, scale_transf(2)).ok());
    EXPECT_EQ(roughness->get_scale_factor(), 9.0);
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(6, 0, 0));
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(roughness->get_scale_factor(), 4.5);
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(3, 0, 0));
    EXPECT_EQ(roughness->get_display_properties(), dp)
        << "the roll-back copy named the same display properties, not a clone";
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(roughness->get_scale_factor(), 9.0);
    EXPECT_EQ(roughness->get_display_properties(), dp);
    api_del_entity(p.body);
}

TEST_F(RoughnessTest, ALossRolledBackBringsTheAttributeAndItsDisplayPropertiesBack) {
    part p;
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = displayed_roughness(p);
    KEPXPMI_DISPLAY_PROPERTIES* dp = roughness->get_display_properties();
    DELTA_STATE* state = nullptr;
    // Puts the deletion in a state of its own, so one step back undoes it without undoing the
    // creation.
    api_note_state(state);
    ASSERT_TRUE(api_del_entity(p.body).ok());
    EXPECT_TRUE(dp->is_deleted()) << "lost with the last attribute naming it";
    ASSERT_TRUE(api_roll_n_states(1).ok());
    ASSERT_FALSE(roughness->is_deleted());
    ASSERT_FALSE(dp->is_deleted());
    // The same object comes back, not a replacement, so pointers taken before the loss are good
    // again.
    EXPECT_EQ(roughness->get_display_properties(), dp);
    EXPECT_EQ(fields_of(roughness), (std::vector<std::string>{"Ra 3.2", "mill"}));
    api_del_entity(p.body);
}

// Each owner operation leaves every piece with data of its own: fields, types, scale, an info and
// display properties of their own at the same place.
void expect_same_symbol(const ATTRIB_KEPXPMI_ROUGHNESS* original, ATTRIB_KEPXPMI_ROUGHNESS* copy) {
    // A failed ASSERT leaves this helper but not the test that called it, which runs on.
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, original);
    EXPECT_EQ(fields_of(copy), fields_of(original));
    EXPECT_EQ(copy->get_obtention_type(), original->get_obtention_type());
    EXPECT_EQ(copy->get_applicability_type(), original->get_applicability_type());
    EXPECT_EQ(copy->get_scale_factor(), original->get_scale_factor());
    KEPXPMI_DISPLAY_PROPERTIES* dp = copy->get_display_properties();
    ASSERT_NE(dp, nullptr);
    // The getter is not const because it may build the info, hence the cast. Equal pointers would
    // mean that two attributes share one display record, and a transform of one would then move
    // the symbol of the other.
    EXPECT_NE(dp, const_cast<ATTRIB_KEPXPMI_ROUGHNESS*>(original)->get_display_properties());
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 0, 0));
    EXPECT_EQ(std::wstring(copy->get_wfield_at(1)), L"mill");
}

TEST_F(RoughnessTest, SplittingTheOwnerGivesBothPiecesTheSymbol) {
    part p;
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = displayed_roughness(p);
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(p.face, piece).ok());
    // The original attribute stays on the face that was split; the new piece gets the copy.
    EXPECT_EQ(roughness_of(p.face), roughness);
    expect_same_symbol(roughness, roughness_of(piece));

    // Without a piece there is nothing to carry a copy: none is made (one would be left
    // behind, owned by no one, when the test's allocations are counted).
    roughness->split_owner(nullptr);
    api_del_entity(p.body);
}

TEST_F(RoughnessTest, CopyingTheOwnerCopiesTheSymbol) {
    part p;
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = displayed_roughness(p);
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(p.body, copy).ok());
    expect_same_symbol(roughness, roughness_of(static_cast<BODY*>(copy)->face(0)));
    auto* other = new FACE();
    // The same copying reached directly, onto a face that belongs to no body and had no
    // attributes.
    roughness->copy_owner(other);
    expect_same_symbol(roughness, roughness_of(other));
    // This face has no body to go with, so it is deleted by itself, together with the copy it
    // carries.
    api_del_entity(other);
    api_del_entity(copy);
    api_del_entity(p.body);
}

// Copying the data onto an attribute that already exists is a change of that attribute: it is
// recorded, so rolling back gives the target its own data and record again, and the record it
// had before is not left behind.
TEST_F(RoughnessTest, CopyingTheDataOntoAnotherSymbolIsRecordedAndReplacesItsInfo) {
    // The target is tried with and without an info because the copy has to replace a record in one
    // case and add one in the other.
    struct target_case {
        const char* name;
        bool with_info;
    };
    for (const target_case& c : {target_case{"a target without info", false},
                                 target_case{"a target with an info", true}}) {
        SCOPED_TRACE(c.name);
        part source_part;
        ATTRIB_KEPXPMI_ROUGHNESS* source = displayed_roughness(source_part);
        part target_part;
        KEPXPMI_DISPLAY_PROPERTIES* own =
            c.with_info ? display_properties(KEPposition(5, 0, 0), KEPvector(0, 0, 1),
                                             KEPvector(1, 0, 0), VOID_LIST())
                        : nullptr;
        auto* target = new ATTRIB_KEPXPMI_ROUGHNESS(
            target_part.face, c.with_info ? info_with({L"N9"}, own) : nullptr,
            roughness_obtention_any_process, roughness_applicability_this_surface, 0.5);
        // Taken before the change. In the case without an info this is what get_record() must
        // answer again after the roll-back, whether null or not.
        const KEPXPMI_ROUGHNESS_INFO* own_record = target->get_record();

        DELTA_STATE* state = nullptr;
        // Separates the building of both symbols from the copy, so that one step back undoes just
        // the copy.
        ASSERT_TRUE(api_note_state(state).ok());
        source->CopyNonOwnerDataTo(*target);
        EXPECT_EQ(target->get_obtention_type(), roughness_obtention_material_removal);
        EXPECT_EQ(target->get_applicability_type(), roughness_applicability_all_around);
        EXPECT_EQ(target->get_scale_factor(), 1.5);
        ASSERT_NE(target->get_record(), nullptr);
        // Read through get_record(), so the check sees the info the copy installed and not one
        // built on demand by a getter.
        EXPECT_EQ(wide_fields_of(target->get_record()),
                  (std::vector<std::wstring>{L"Ra 3.2", L"mill"}));
        ASSERT_NE(target->get_record()->GetDisplayProperties(), nullptr);
        EXPECT_EQ(target->get_record()->GetDisplayProperties()->get_disp_pt(),
                  KEPposition(1, 0, 0));
        if (c.with_info) {
            EXPECT_TRUE(own->is_deleted()) << "lost with the record that named it";
        }

        ASSERT_TRUE(api_roll_n_states(1).ok());
        EXPECT_EQ(target->get_obtention_type(), roughness_obtention_any_process);
        EXPECT_EQ(target->get_applicability_type(), roughness_applicability_this_surface);
        EXPECT_EQ(target->get_scale_factor(), 0.5);
        if (c.with_info) {
            ASSERT_NE(target->get_record(), nullptr);
            EXPECT_EQ(wide_fields_of(target->get_record()), std::vector<std::wstring>{L"N9"});
            // The target names its earlier display record again, the same entity as before the
            // copy, and that entity is no longer deleted.
            EXPECT_EQ(target->get_record()->GetDisplayProperties(), own);
            EXPECT_FALSE(own->is_deleted());
        } else {
            EXPECT_EQ(target->get_record(), own_record);
        }

        // Rolling forward must restore the copied data too, which shows that both sides of the
        // change were kept and not just the earlier one.
        ASSERT_TRUE(api_roll_n_states(-1).ok());
        EXPECT_EQ(target->get_scale_factor(), 1.5);
        ASSERT_NE(target->get_record(), nullptr);
        EXPECT_EQ(wide_fields_of(target->get_record()),
                  (std::vector<std::wstring>{L"Ra 3.2", L"mill"}));
        api_del_entity(target_part.body);
        api_del_entity(source_part.body);
    }
}

TEST_F(RoughnessTest, MergingMovesTheSymbolOnlyToASurvivorWithoutOne) {
    for (bool survivor_has_one : {false, true}) {
        SCOPED_TRACE(survivor_has_one);
        part p;
        FACE* departing = new FACE(p.body);
        // Giving both members skips their default initialisers, so no second body is made and the
        // symbol goes on the departing face.
        ATTRIB_KEPXPMI_ROUGHNESS* moving = displayed_roughness({p.body, departing});
        ATTRIB_KEPXPMI_ROUGHNESS* staying =
            survivor_has_one ? new ATTRIB_KEPXPMI_ROUGHNESS(p.face) : nullptr;
        // The first face survives and the second goes. Its symbol moves across if the survivor has
        // none; otherwise the survivor keeps its own and the moving one is lost.
        ASSERT_TRUE(api_merge_entities(p.face, departing).ok());
        if (survivor_has_one) {
            EXPECT_EQ(roughness_of(p.face), staying);
            EXPECT_TRUE(moving->is_deleted()) << "gone with the departing face";
        } else {
            EXPECT_EQ(roughness_of(p.face), moving);
            EXPECT_EQ(moving->entity(), p.face);
        }
        api_del_entity(p.body);
    }
}

TEST_F(RoughnessTest, DebugOutputListsTheFieldsAndTheScaleFactor) {
    part p;
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = new ATTRIB_KEPXPMI_ROUGHNESS(
        p.face, info_with({L"Ra 1.6", nullptr, L"N7"}), roughness_obtention_unspecified,
        roughness_applicability_unspecified, 1.0);
    // The deleter closes the temporary file on every way out of the test, a failed ASSERT
    // included.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), std::fclose);
    roughness->debug_ent(file.get());
    // Reading after writing on the same stream needs a repositioning in between; it also brings
    // the reader back to the start.
    std::rewind(file.get());
    std::vector<std::string> lines;
    char line[256];
    while (std::fgets(line, sizeof line, file.get()) != nullptr)
        lines.emplace_back(line);
    const std::vector<std::string> own = {"Roughness field at 0 : Ra 1.6\n",
                                          "Roughness field at 1 : (null)\n",
                                          "Roughness field at 2 : N7\n", "Scale factor 1.000000\n"};
    // Guards the iterator arithmetic below, which would step before the first line if there were
    // too few. Strictly greater also means that at least one line comes ahead of the attribute's
    // own.
    ASSERT_GT(lines.size(), own.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - own.size(), lines.end()), own);
    EXPECT_EQ(lines[0].rfind("roughness ", 0), 0u) << "the root attribute's output first";
    // Debug output to a null file must be accepted.
    roughness->debug_ent(nullptr);
    api_del_entity(p.body);
}

// Two ways to copy an info: the plain one clones the display properties, so the copy can change by
// itself, while the tagged one names the same entity, as a roll-back copy must for references to
// stay valid.
TEST_F(RoughnessTest, InfoCopiesCloneTheDisplayPropertiesAndRollBackCopiesShareThem) {
    KEPXPMI_DISPLAY_PROPERTIES* dp =
        display_properties(KEPposition(2, 0, 0), KEPvector(), KEPvector(), VOID_LIST());
    KEPXPMI_ROUGHNESS_INFO* info = info_with({L"a", nullptr}, dp);
    SizeAccumulator size;
    info->full_size(size);
    // The total is the info record alone: neither its field text nor the display properties it
    // names are counted.
    EXPECT_EQ(size.grand_total(), sizeof(KEPXPMI_ROUGHNESS_INFO));
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        auto* copy = shared ? new KEPXPMI_ROUGHNESS_INFO(*info, same_display_properties)
                            : new KEPXPMI_ROUGHNESS_INFO(*info);
        EXPECT_EQ(copy->GetDisplayProperties() == dp, shared);
        ASSERT_NE(copy->GetDisplayProperties(), nullptr);
        EXPECT_EQ(copy->GetDisplayProperties()->get_disp_pt(), KEPposition(2, 0, 0));
        EXPECT_EQ(wide_fields_of(copy), (std::vector<std::wstring>{L"a", L"<null>"}));
        // Both kinds of copy hold field text of their own, so either info can be deleted without
        // affecting the other.
        EXPECT_NE(copy->GetFieldAt(0), info->GetFieldAt(0));
        // Deleting an info by hand does not delete the display properties it names. The clone is
        // therefore deleted here, while the copy can still be asked for it; in the shared case it
        // is dp, which is needed until the end.
        if (!shared)
            api_del_entity(copy->GetDisplayProperties());
        delete copy;
    }
    delete info;
    api_del_entity(dp);
}

TEST_F(RoughnessTest, TheReferenceToTheDisplayPropertiesComesThroughEveryLossSequence) {
    check_reference_lifetimes({"roughness display properties",
                               [] {
                                   reference_model m;
                                   // The struct holds plain pointers and has no destructor, so the
                                   // body outlives this function and is handed on through tops.
                                   part p;
                                   ATTRIB_KEPXPMI_ROUGHNESS* roughness = displayed_roughness(p);
                                   m.referrer = roughness;
                                   m.target = roughness->get_display_properties();
                                   m.tops = {p.body};
                                   return m;
                               },
                               [](const ENTITY* referrer, const ENTITY* target) {
                                   auto* roughness = const_cast<ATTRIB_KEPXPMI_ROUGHNESS*>(
                                       static_cast<const ATTRIB_KEPXPMI_ROUGHNESS*>(referrer));
                                   return roughness->get_display_properties() == target;
                               },
                               true});
}

TEST_P(RoughnessHandMadeFileTest, DisplayPropertiesOfAnotherClassReadAsAbsent) {
    // Besides the missing display properties it checks the field "a", which stands after the bad
    // reference in the record: reading must go on in the right place.
    const auto no_display = [](const ENTITY_LIST& top) {
        ATTRIB_KEPXPMI_ROUGHNESS* roughness = roughness_of(static_cast<BODY*>(top[0])->face(0));
        ASSERT_NE(roughness, nullptr);
        EXPECT_EQ(roughness->get_display_properties(), nullptr);
        EXPECT_EQ(fields_of(roughness), std::vector<std::string>{"a"});
    };
    const std::string absent = "where display_properties was expected reads as absent";
    // Both references point to records that exist but are of another class: $1 is the face and $2
    // the roughness attribute itself. A reference to a record that does not exist is a different
    // matter and fails the file, as the damaged cases below show.
    const read_on_case cases[] = {
        {"naming the face",
         part_file(3500, attribute_data + " 1 1 1.0 1 3500 $1 1 @1 a"),
         {absent},
         no_display},
        {"naming the attribute itself",
         part_file(3500, attribute_data + " 1 1 1.0 1 3500 $2 1 @1 a"),
         {absent},
         no_display},
    };
    for (const read_on_case& c : cases)
        expect_reads_on(c);
}

// Older writers stored the field count as it was set, in the attribute's record below 1800 and in
// its info from 1800: a negative one holds no fields.
TEST_P(RoughnessHandMadeFileTest, ANegativeFieldCountHoldsNoFields) {
    struct count_case {
        const char* name;
        int version;
        // The count stands first in the narrow layout, so before is empty there, and last in the
        // info layout, where after is empty.
        std::string before, after;  // the attribute's own data around the count
    };
    const count_case cases[] = {
        {"narrow fields", 1700, "", " 1 1 2.0"},
        {"info fields", 3500, "1 1 2.0 1 3500 $-1 ", ""},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_negative_counts_read_as_none(
            [&c](const std::string& count) {
                return part_file(c.version, attribute_data + " " + c.before + count + c.after);
            },
            [](const ENTITY_LIST& top) {
                ATTRIB_KEPXPMI_ROUGHNESS* roughness =
                    roughness_of(static_cast<BODY*>(top[0])->face(0));
                ASSERT_NE(roughness, nullptr);
                EXPECT_EQ(roughness->get_field_count(), 0);
                // In the narrow layout the scale follows the count, so a correct 2.0 shows that
                // the reader took no fields and did not lose its place.
                EXPECT_EQ(roughness->get_scale_factor(), 2.0);
            },
            GetParam());
    }
}

TEST_P(RoughnessHandMadeFileTest, DamagedRecordsFailWhole) {
    struct damaged_case {
        const char* name;
        int version;
        std::string data;
    };
    // The file has records 0 to 2, so $9 names nothing. The two false counts promise a million
    // fields where one is present. The truncated record stops after the info's stamp, before its
    // display properties, and the last one has a string where the scale belongs.
    const damaged_case cases[] = {
        {"display properties outside the file", 3500, "1 1 1.0 1 3500 $9 0"},
        {"an info field count that lies", 3500, "1 1 1.0 1 3500 $-1 1000000 @1 a"},
        {"a narrow field count that lies", 1700, "1000000 @1 a 1 1 1.0"},
        {"truncated in the info", 3500, "1 1 1.0 1 3500"},
        {"a scale factor that is no real", 3500, "1 1 @1 x 0"},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        // One bad record makes the whole restore fail, unlike the wrong-class references and
        // negative counts above, which are read past.
        EXPECT_FALSE(restore(part_file(c.version, attribute_data + " " + c.data)).ok());
    }
}

}  // namespace
