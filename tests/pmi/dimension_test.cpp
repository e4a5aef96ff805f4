// The dimension: its constructors and accessors, its record at each version, extension lines,
// transforms, what its members' changes do to it, copies, roll-back, loss, the reference to its
// display properties and hostile files.

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "binary_file.hxx"
#include "dimension_test_support.hxx"
#include "reference_lifetime.hxx"

namespace {

// The value that the member constructor gives to the numbers it was not told.
constexpr double largest = std::numeric_limits<double>::max();

// A body with two faces for dimensions to measure.
struct part {
    // Members are initialised in the order of their declaration, and both faces take the body, so
    // it must stay first. There is no destructor: a test deletes the body itself, and the entities
    // outlive the struct.
    BODY* body = new BODY();
    FACE* first = new FACE(body);
    FACE* second = new FACE(body);
};

// What expect_values() compares. The tolerance precision comes before the value precision here,
// whereas a record from 2800 on has the value precision directly after the value.
struct values {
    int type;
    int subtype;
    double value, upper, lower, tolerance_precision, value_precision;
    int valid;
};

// The numbers are compared exactly, which holds as long as they were stored, read back or scaled
// by a power of two. For other factors a test has to compare with a tolerance.
void expect_values(const KEPXPMI_DIMENSION* dimension, const values& v) {
    EXPECT_EQ(dimension->get_dimension_type(), v.type);
    EXPECT_EQ(dimension->get_dimension_subtype(), v.subtype);
    EXPECT_EQ(dimension->get_dimension_value(), v.value);
    EXPECT_EQ(dimension->get_dimtol_upper_limit(), v.upper);
    EXPECT_EQ(dimension->get_dimtol_lower_limit(), v.lower);
    EXPECT_EQ(dimension->get_dimtol_precision(), v.tolerance_precision);
    EXPECT_EQ(dimension->get_dimval_precision(), v.value_precision);
    EXPECT_EQ(dimension->is_valid(), v.valid);
}

// A linear dimension of 25.4 +0.05/-0.02 between the part's faces, with alphanumeric values,
// a note and an info with display properties at (1, 0, 0) and extremities.
KEPXPMI_DIMENSION* measured(const part& p) {
    // The display point lies at (1, 0, 0), away from the origin, so that scaling visibly moves it.
    auto* info = new KEPXPMI_DIMENSION_INFO(display_properties(
        KEPposition(1, 0, 0), KEPvector(0, 0, 1), KEPvector(1, 0, 0), VOID_LIST()));
    // The points lie 25.4 apart along x, the same number as the dimension's value, so both can be
    // followed through one scaling.
    info->SetDimLineExtremities(KEPposition(0, 0, 0), KEPposition(25.4, 0, 0));
    auto* dimension = new KEPXPMI_DIMENSION(p.first, p.second, dimension_type_plus_minus,
                                            dimension_subtype_linear, 25.4, 0.05, -0.02, 2, 3,
                                            L"between faces", info);
    // The constructor has no arguments for the alphanumeric values, so they are set afterwards.
    dimension->set_alphanum_tol_upper_val(L"+0.05");
    dimension->set_alphanum_tol_lower_val(L"-0.02");
    return dimension;
}

ENTITY_LIST list_of(std::initializer_list<ENTITY*> entities) {
    ENTITY_LIST list;
    for (ENTITY* e : entities)
        list.add(e);
    return list;
}

// The link through which a member of one dimension hears of its changes.
ATTRIB_COLLECTION_MEMBER* link_of(const ENTITY* member) {
    // Finds one link, which is enough while the entity belongs to a single collection. The tests
    // use it to send a notification that no kernel call gives them.
    return static_cast<ATTRIB_COLLECTION_MEMBER*>(
        find_any_attrib(member, ATTRIB_COLLECTION_MEMBER_TYPE));
}

// Tests that run once, in memory or on text files.
class DimensionTest : public LeakCheckedTest {};
// Tests whose save() and restore() go through each file form in turn.
class DimensionFileTest : public FileFormTest {};
INSTANTIATE_FILE_FORMS(DimensionFileTest);
// Hand-written records, read once per value of the parameter given below.
class DimensionHandMadeFileTest : public HandMadeFileTest {};
INSTANTIATE_TEST_SUITE_P(Forms, DimensionHandMadeFileTest, ::testing::Values(TRUE, FALSE),
                         form_name);

TEST_F(DimensionTest, EachConstructorGivesItsStartingState) {
    part p;
    ENTITY_LIST both = list_of({p.first, p.second});
    struct constructor_case {
        const char* name;
        KEPXPMI_DIMENSION* dimension;
        std::vector<ENTITY*> members;
        values v;
        std::wstring note;
    };
    // All five dimensions are built here before the loop looks at the first, and several share the
    // face p.first. The default constructor gives zeros and a valid dimension, while the member
    // constructor gives the largest double and one that is not valid. Without a value precision
    // the longer constructor stores -1, and a null entity is left out of the members.
    const constructor_case cases[] = {
        {"default", new KEPXPMI_DIMENSION(), {}, {0, 0, 0, 0, 0, 0, -1, 1}, L"<absent>"},
        {"members",
         new KEPXPMI_DIMENSION(both),
         {p.first, p.second},
         {0, 0, largest, largest, largest, largest, largest, 0},
         L"<absent>"},
        // One entity: the member constructor, not the four-value one with its defaults.
        {"one member",
         new KEPXPMI_DIMENSION(p.first),
         {p.first},
         {0, 0, largest, largest, largest, largest, largest, 0},
         L"<absent>"},
        {"four values",
         new KEPXPMI_DIMENSION(p.first, nullptr, dimension_type_limits, dimension_subtype_diameter,
                               12, 0.1, 0, 1, L"bore"),
         {p.first},
         {2, 3, 12, 0.1, 0, 1, -1, 1},
         L"\"bore\""},
        {"full",
         new KEPXPMI_DIMENSION(nullptr, p.second, dimension_type_basic, dimension_subtype_angle, 90,
                               0.5, -0.5, 1, 0, nullptr, nullptr),
         {p.second},
         {3, 4, 90, 0.5, -0.5, 1, 0, 1},
         L"<absent>"},
    };
    for (const constructor_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_values(c.dimension, c.v);
        // The order counts as well: the members come in the order in which they were given.
        EXPECT_EQ(members_of(c.dimension), c.members);
        EXPECT_EQ(shown(c.dimension->get_note()), c.note);
        EXPECT_EQ(c.dimension->get_alphanum_tol_upper_val(), nullptr);
        EXPECT_EQ(c.dimension->get_alphanum_tol_lower_val(), nullptr);
        EXPECT_EQ(c.dimension->copy_member_action(), collection_copy_action::ignore);
        EXPECT_EQ(c.dimension->replace_member_action(),
                  collection_replace_action::take_replacement);
        EXPECT_EQ(c.dimension->save_behavior(), collection_save_behavior::save_members);
        api_del_entity(c.dimension);
    }
    // Deleted last, since the dimensions in the loop still name its faces.
    api_del_entity(p.body);
}

TEST_F(DimensionTest, IsACollectionAtLevelTwo) {
    auto* dimension = new KEPXPMI_DIMENSION();
    EXPECT_STREQ(dimension->type_name(), "dimension");
    // Level 0 asks for the entity's own type, which is also the answer at its own level, 2. Level
    // 1 names the collection it derives from, and a level deeper than its own gives -1.
    EXPECT_EQ(dimension->identity(0), KEPXPMI_DIMENSION_TYPE);
    EXPECT_EQ(dimension->identity(2), KEPXPMI_DIMENSION_TYPE);
    EXPECT_EQ(dimension->identity(1), KEPCOLLECTION_TYPE);
    EXPECT_EQ(dimension->identity(3), -1);
    EXPECT_TRUE(is_KEPCOLLECTION(dimension));
    EXPECT_TRUE(is_KEPXPMI_DIMENSION(dimension));
    // The type test accepts null and answers false, so callers need no check of their own before
    // it.
    EXPECT_FALSE(is_KEPXPMI_DIMENSION(nullptr));
    auto* collection = new KEPCOLLECTION();
    // The test goes down the hierarchy only: a plain collection is not a dimension, though a
    // dimension is a collection.
    EXPECT_FALSE(is_KEPXPMI_DIMENSION(collection));
    EXPECT_EQ(dimension->size(), static_cast<int>(sizeof(KEPXPMI_DIMENSION)));
    // The flag decides whether the dimension counts its own size. With no texts and no info there
    // is nothing else to add, so the totals are the object's size and 0.
    SizeAccumulator counted, not_counted;
    dimension->full_size(counted, TRUE);
    dimension->full_size(not_counted, FALSE);
    EXPECT_EQ(counted.grand_total(), sizeof(KEPXPMI_DIMENSION));
    EXPECT_EQ(not_counted.grand_total(), 0u);
    api_del_entity(collection);
    api_del_entity(dimension);
}

TEST_F(DimensionTest, SettersChangeOnlyTheirOwnField) {
    part p;
    KEPXPMI_DIMENSION* dimension = measured(p);
    dimension->set_dimtol_upper_limit(5.0);
    // Only the upper limit differs from what measured() set; the seven other values are checked
    // along with it.
    expect_values(dimension, {1, 1, 25.4, 5.0, -0.02, 2, 3, 1});
    // The setter stores 9 as it is, though no such type exists. Only reading a file turns a type
    // out of range into 0.
    dimension->set_dimension_type(static_cast<dimension_type>(9));
    dimension->set_dimension_subtype(dimension_subtype_angle);
    dimension->set_dimension_value(30);
    dimension->set_dimtol_lower_limit(-1);
    dimension->set_dimtol_precision(4);
    dimension->set_dimval_precision(5);
    dimension->set_valid(0);
    expect_values(dimension, {9, 4, 30, 5.0, -1, 4, 5, 0});
    // Kept for its address alone. The old text may no longer exist after the next call, so it must
    // not be read through this pointer.
    const wchar_t* before = dimension->get_note();
    dimension->set_note(L"new");
    EXPECT_NE(dimension->get_note(), before);
    EXPECT_EQ(shown(dimension->get_note()), L"\"new\"");
    // Null clears a text, and the getter then returns null and not an empty text. The lower value
    // next to it stays.
    dimension->set_alphanum_tol_upper_val(nullptr);
    EXPECT_EQ(dimension->get_alphanum_tol_upper_val(), nullptr);
    EXPECT_EQ(shown(dimension->get_alphanum_tol_lower_val()), L"\"-0.02\"");
    api_del_entity(dimension);
    api_del_entity(p.body);
}

TEST_F(DimensionTest, TheTextSettersAreRecordedForRollBack) {
    part p;
    KEPXPMI_DIMENSION* dimension = measured(p);
    DELTA_STATE* state = nullptr;
    // Closes the state in which the dimension was built, so that the roll below undoes the two
    // setter calls and not the construction.
    api_note_state(state);
    dimension->set_note(L"changed");
    dimension->set_alphanum_tol_lower_val(nullptr);
    // A positive count rolls back, a negative one forward again. Both texts must follow in both
    // directions, including the change to null.
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(shown(dimension->get_note()), L"\"between faces\"");
    EXPECT_EQ(shown(dimension->get_alphanum_tol_lower_val()), L"\"-0.02\"");
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(shown(dimension->get_note()), L"\"changed\"");
    EXPECT_EQ(dimension->get_alphanum_tol_lower_val(), nullptr);
    api_del_entity(dimension);
    api_del_entity(p.body);
}

// A text setter given the text that the dimension holds already keeps that text.
TEST_F(DimensionTest, ATextSetterGivenTheTextItHoldsKeepsIt) {
    // Setter and getter are held as pointers to members, so that one loop body can serve the three
    // texts.
    struct setter_case {
        const char* name;
        void (KEPXPMI_DIMENSION::*set)(const wchar_t*);
        const wchar_t* (KEPXPMI_DIMENSION::*get)() const;
        std::wstring text;
    };
    const setter_case cases[] = {
        {"note", &KEPXPMI_DIMENSION::set_note, &KEPXPMI_DIMENSION::get_note, L"\"between faces\""},
        {"upper value", &KEPXPMI_DIMENSION::set_alphanum_tol_upper_val,
         &KEPXPMI_DIMENSION::get_alphanum_tol_upper_val, L"\"+0.05\""},
        {"lower value", &KEPXPMI_DIMENSION::set_alphanum_tol_lower_val,
         &KEPXPMI_DIMENSION::get_alphanum_tol_lower_val, L"\"-0.02\""},
    };
    for (const setter_case& c : cases) {
        SCOPED_TRACE(c.name);
        part p;
        KEPXPMI_DIMENSION* dimension = measured(p);
        (dimension->*c.set)((dimension->*c.get)());
        // The setter was handed the dimension's own buffer. One that released the old text before
        // copying the new one would read released memory, and the text would not survive.
        EXPECT_EQ(shown((dimension->*c.get)()), c.text);
        api_del_entity(dimension);
        api_del_entity(p.body);
    }
}

// The record after the collection's data: legacy member count 0, type, subtype, value, from
// major version 28 the value precision, limits, tolerance precision, three wide texts, valid,
// and from 1800 the info behind its flag.
TEST_F(DimensionTest, TheRecordFollowsTheSaveAndMajorVersions) {
    struct layout_case {
        int version;
        std::string fields;
    };
    // The number after @ is the length of the text: "between faces" has 13 characters. The closing
    // 1 is the valid flag.
    const std::string texts = " @5 +0.05 @5 -0.02 @13 between faces 1";
    // Each change has a case just before and just at its version. At 1800 the info appears with
    // $3, the display properties, which follow the dimension (0) and its faces (1 and 2). At 2799
    // the extremities are there, and at 2800 the value precision 3 comes in between the value and
    // the limits.
    const layout_case cases[] = {
        {1600, "0 1 1 25.4 0.05 -0.02 2" + texts},
        {1799, "0 1 1 25.4 0.05 -0.02 2" + texts},
        {1800, "0 1 1 25.4 0.05 -0.02 2" + texts + " 1 3500 $3"},
        {2799, "0 1 1 25.4 0.05 -0.02 2" + texts + " 1 3500 $3 1 0 0 0 25.4 0 0"},
        {2800, "0 1 1 25.4 3 0.05 -0.02 2" + texts + " 1 3500 $3 1 0 0 0 25.4 0 0"},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.version);
        part p;
        KEPXPMI_DIMENSION* dimension = measured(p);
        const std::string file = save_to_text_at(list_of({dimension}), c.version);
        // The members, records 1 and 2, bring their body along.
        EXPECT_EQ(record_data(file, dimension_chain), "$-1 0 0 0 2 $1 $2 " + c.fields);
        api_del_entity(dimension);
        api_del_entity(p.body);
    }
}

// Below 1800 the texts are written as older writers wrote them, in the multibyte encoding of
// the locale (the tests run in the C locale, which cannot represent "\u00E9"), so that a reader of
// those versions reads what was written.
TEST_F(DimensionTest, BelowVersion1800TheTextsAreWrittenInTheLocalesEncoding) {
    struct text_case {
        int version;
        const char* tokens;
    };
    // The C locale cannot represent one of the characters, and at 1700 the whole text is then
    // written empty, not just that character left out. From 1800 on it is written in UTF-8, where
    // the four characters take 5 bytes, hence @5.
    const text_case cases[] = {
        {1700, "@4 plus @0  @4 note"},
        {1800, "@4 plus @5 caf\xC3\xA9 @4 note"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.version);
        auto* dimension = new KEPXPMI_DIMENSION();
        dimension->set_alphanum_tol_upper_val(L"plus");
        dimension->set_alphanum_tol_lower_val(L"caf\u00E9");
        dimension->set_note(L"note");
        const std::string file = save_to_text_at(list_of({dimension}), c.version);
        EXPECT_NE(record_data(file, dimension_chain).find(c.tokens), std::string::npos)
            << record_data(file, dimension_chain);
        ENTITY_LIST restored;
        ASSERT_TRUE(restore_from_text(file, restored).ok());
        // The loss happens once, in the first save. What is read back gives the same file again at
        // the same version.
        EXPECT_EQ(save_to_text_at(restored, c.version), file) << "read as written";
        delete_all(restored);
        api_del_entity(dimension);
    }
}

TEST_F(DimensionTest, IsSavedFromVersion1600) {
    // The last version without dimensions and the first with them.
    for (int version : {1599, 1600}) {
        SCOPED_TRACE(version);
        auto* dimension = new KEPXPMI_DIMENSION();
        ScopedSaveVersion at(version);
        // Reads the save version in force, so the scope above has to be open before the question
        // is asked.
        EXPECT_EQ(dimension->savable(), version >= 1600 ? TRUE : FALSE);
        // Below 1600 the save still runs but leaves the dimension out, and record_data() then
        // answers "<no record>".
        EXPECT_EQ(record_data(save_to_text(list_of({dimension})), dimension_chain) != "<no record>",
                  version >= 1600);
        api_del_entity(dimension);
    }
}

TEST_F(DimensionTest, ADimensionWithoutInfoEndsItsRecordWithAbsence) {
    auto* dimension = new KEPXPMI_DIMENSION();
    // The -1 is the value precision, the 1 near the end the valid flag, and the last 0 says that
    // there is no info. Absent texts are written like empty ones, as @0.
    EXPECT_EQ(record_data(save_to_text(list_of({dimension})), dimension_chain),
              dimension_head + " 0 0 0 0 -1 0 0 0 @0  @0  @0  1 0");
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(save_to_text(list_of({dimension})), restored).ok());
    KEPXPMI_DIMENSION* back = first_dimension(restored);
    ASSERT_NE(back, nullptr);
    // Absent texts come back empty.
    EXPECT_EQ(shown(back->get_note()), L"\"\"");
    EXPECT_EQ(shown(back->get_alphanum_tol_upper_val()), L"\"\"");
    // The text getters above must not create an info. Had one done so, the record would now end in
    // a presence flag of 1 with an info behind it.
    EXPECT_EQ(record_data(save_to_text(restored), dimension_chain),
              dimension_head + " 0 0 0 0 -1 0 0 0 @0  @0  @0  1 0")
        << "no info was built on the way";
    delete_all(restored);
    api_del_entity(dimension);
}

// Hand-written records as older writers wrote them.
TEST_F(DimensionTest, ReadsTheRecordsOfOlderWriters) {
    struct golden_case {
        const char* name;
        int version;
        std::string fields;
        values v;
        std::wstring note;
    };
    // At 3500 the fields read: old count 0, type 4, subtype 7, value 1, value precision 2, limits
    // 3 and 4, tolerance precision 5. In the order of values that is {4, 7, 1, 3, 4, 5, 2, 1}.
    // Type 4 and subtype 7 are kept, while 5, 8 and negative numbers become 0 without failing the
    // restore. Before 2800 the value precision is filled in as -1.
    const std::vector<golden_case> cases = {
        {"1700: narrow strings, no info",
         1700,
         "0 1 1 10 0.1 -0.1 2 @1 a @0  @4 hole 1",
         {1, 1, 10, 0.1, -0.1, 2, -1, 1},
         L"\"hole\""},
        {"2700: no value precision",
         2700,
         "0 2 3 12 0 0 1 @0  @0  @0  0 0",
         {2, 3, 12, 0, 0, 1, -1, 0},
         L"\"\""},
        {"3500: every field",
         3500,
         "0 4 7 1 2 3 4 5 @0  @0  @1 n 1 0",
         {4, 7, 1, 3, 4, 5, 2, 1},
         L"\"n\""},
        {"types out of range",
         3500,
         "0 5 8 1 2 3 4 5 @0  @0  @0  1 0",
         {0, 0, 1, 3, 4, 5, 2, 1},
         L"\"\""},
        {"a negative type and subtype",
         3500,
         "0 -1 -4 1 2 3 4 5 @0  @0  @0  1 0",
         {0, 0, 1, 3, 4, 5, 2, 1},
         L"\"\""},
    };
    for (const golden_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST restored;
        // The version given here decides how the fields are split up. A record of 1700 ends at the
        // valid flag, one of 1800 or later needs the info's presence flag after it.
        const outcome result = restore_from_text(dimension_file(c.version, c.fields), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        KEPXPMI_DIMENSION* dimension = first_dimension(restored);
        ASSERT_NE(dimension, nullptr);
        expect_values(dimension, c.v);
        EXPECT_EQ(shown(dimension->get_note()), c.note);
        delete_all(restored);
    }
}

// Very old files listed the members in the dimension's own record; they are read and dropped,
// the collection's members being the dimension's.
TEST_F(DimensionTest, MembersListedInTheDimensionsOwnRecordAreReadAndDropped) {
    // The collection part of record 0 lists one member, $1, and the old list behind it names $1
    // and $2. Record 3 is the link that ties face 1 to the dimension. Face 2 has no link and is
    // known only to the old list.
    const std::string file = text_file_at(
        3500, "",
        {std::string(dimension_chain) + " $-1 0 0 0 1 $1 2 $1 $2 1 1 1 0 0 0 0 @0  @0  @0  1 0",
         "face:1 $3 $-1 0", "face:1 $-1 $-1 0", "collection_member:2 attrib:1 $-1 $-1 $-1 $1 $0"});
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    KEPXPMI_DIMENSION* dimension = first_dimension(restored);
    ASSERT_NE(dimension, nullptr);
    // One member, not two or three: the old list neither adds face 2 nor doubles face 1.
    ASSERT_EQ(dimension->member_count(), 1);
    EXPECT_EQ(result.warnings().size(), 1u) << "the face only the old list names is dropped";
    // Fetched before the dimension goes, because deleting a dimension leaves its members alive and
    // this is the last way to reach the face.
    ENTITY* member = dimension->member(0);
    delete_all(restored);
    api_del_entity(member);
}

TEST_P(DimensionFileTest, RoundTripsAtEveryVersionWhereTheRecordChanges) {
    // Each stands for one layout: no info, an info without extremities, an info with them but no
    // value precision, and then the value precision too.
    for (int version : {1600, 1800, 2700, 2800, 3500}) {
        SCOPED_TRACE(version);
        ScopedSaveVersion at(version);
        part p;
        KEPXPMI_DIMENSION* dimension = measured(p);
        ENTITY_LIST restored;
        const outcome result = restore(save(list_of({dimension})), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        KEPXPMI_DIMENSION* back = first_dimension(restored);
        ASSERT_NE(back, nullptr);
        // Below 2800 the 3 that measured() set is not in the file, and reading puts -1 in its
        // place.
        expect_values(back, {1, 1, 25.4, 0.05, -0.02, 2, version >= 2800 ? 3.0 : -1.0, 1});
        EXPECT_EQ(shown(back->get_note()), L"\"between faces\"");
        EXPECT_EQ(shown(back->get_alphanum_tol_upper_val()), L"\"+0.05\"");
        EXPECT_EQ(shown(back->get_alphanum_tol_lower_val()), L"\"-0.02\"");
        ASSERT_EQ(back->member_count(), 2);
        EXPECT_TRUE(is_FACE(back->member(0)));
        // The restored face must be linked to the restored dimension, since changes to the face
        // reach the dimension through that link.
        EXPECT_TRUE(find_collection_link(back->member(0), back) != nullptr);
        KEPXPMI_DISPLAY_PROPERTIES* dp = back->get_display_properties();
        KEPposition first, second;
        if (version < 1800) {
            EXPECT_EQ(dp, nullptr) << "no info before 1800: one is built, without display";
            EXPECT_EQ(back->get_dimension_line_extremities(first, second), 0);
        } else {
            ASSERT_NE(dp, nullptr);
            EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 0, 0));
        }
        // The body came along through the faces and is not deleted with the dimension. It is
        // looked up first, while the dimension can still name its member.
        ENTITY* body = static_cast<FACE*>(back->member(0))->body();
        delete_all(restored);
        api_del_entity(body);
        api_del_entity(dimension);
        api_del_entity(p.body);
    }
}

// A dimension as a writer of 1700 left it: no info, its display data (at (4, 5, 6), one leader
// whose tail is at (2, 0, 0)) in extended info on itself.
namespace {
std::string dimension_of_1700_with_extended_info() {
    // The dimension names the extended info as its attribute ($1), and that names the dimension as
    // its owner ($0) and the leader as $2. The record of the dimension ends at the valid flag,
    // because 1700 knows no info.
    return text_file_at(
        1700, "",
        {std::string(dimension_chain) + " $1 0 0 0 0 0 1 1 25.4 0.05 -0.02 2.0 @0  @0  @1 N 1",
         "pmi_extended_info:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $0 3500 4.0 5.0 6.0 0.0 0.0 1.0 "
         "1.0 0.0 0.0 1 $2",
         "leader_general:1 $-1 7 0.0 0.0 0.0 2.0 0.0 0.0"});
}
}  // namespace

// Before 1800 a dimension kept its display data in extended info on itself, which no save
// writes: a save from 1800 on gives it to the info, made for that when there is none.
TEST_P(DimensionFileTest, AVersion1700DimensionKeepsTheDisplayOfItsExtendedInfo) {
    const std::string text = dimension_of_1700_with_extended_info();
    ENTITY_LIST restored;
    // The same text serves both forms: the binary case converts it first.
    const outcome result = restore(text_mode() ? text : bin::from_text(text), restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_NE(first_dimension(restored), nullptr);

    ENTITY_LIST again;
    // No save version is set here, so this save writes a layout that has the info. The display
    // data must have reached it by then, or the second restore finds none.
    ASSERT_TRUE(restore(save(restored), again).ok());
    KEPXPMI_DIMENSION* back = first_dimension(again);
    ASSERT_NE(back, nullptr);
    KEPXPMI_DISPLAY_PROPERTIES* dp = back->get_display_properties();
    ASSERT_NE(dp, nullptr) << "the display data was dropped by the save";
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(4, 5, 6));
    // The leader has to come along with the display point, as the new display properties would
    // otherwise be only half of the old data.
    ASSERT_EQ(dp->get_leaders().count(), 1);
    EXPECT_EQ(leader_at(dp->get_leaders(), 0)->get_tail_pt(), KEPposition(2, 0, 0));
    EXPECT_EQ(shown(back->get_note()), L"\"N\"");
    delete_all(again);
    delete_all(restored);
}

// The extended info does not move with its owner: a transform of such a dimension gives the
// display data to the info first and moves them there.
TEST_P(DimensionFileTest, AVersion1700DimensionsDisplayMovesWithIt) {
    const std::string text = dimension_of_1700_with_extended_info();
    ENTITY_LIST restored;
    const outcome result = restore(text_mode() ? text : bin::from_text(text), restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    KEPXPMI_DIMENSION* dimension = first_dimension(restored);
    ASSERT_NE(dimension, nullptr);
    // The translation takes the display point from (4, 5, 6) to (5, 5, 6) and the leader's tail
    // from (2, 0, 0) to (3, 0, 0). Had the data been handed to the info only after the transform,
    // both would still be at their old places.
    ASSERT_TRUE(api_transform_entity(dimension, translate_transf(KEPvector(1, 0, 0))).ok());
    KEPXPMI_DISPLAY_PROPERTIES* dp = dimension->get_display_properties();
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(5, 5, 6));
    ASSERT_EQ(dp->get_leaders().count(), 1);
    EXPECT_EQ(leader_at(dp->get_leaders(), 0)->get_tail_pt(), KEPposition(3, 0, 0));
    delete_all(restored);
}

TEST_F(DimensionTest, InfoBackedOperationsBuildTheInfoOnce) {
    part p;
    KEPXPMI_LEADER_GEN* leader = leader_to(2);
    // The member constructor makes no info, so the calls below are the ones that have to build it.
    auto* dimension = new KEPXPMI_DIMENSION(p.first);
    // The new object attaches itself to the dimension, its first argument, and needs no variable
    // here.
    new KEPXPMI_EXTENDED_INFO(dimension, KEPposition(4, 5, 6), KEPvector(0, 0, 1),
                              KEPvector(1, 0, 0), leader_list({leader}));
    KEPXPMI_NOTE* note = dimension->GetDimensionNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(parts_of(note), std::vector<std::wstring>(7, L"<absent>"));
    // The same pointer twice: the first call stored the info it built, so a caller's changes to
    // the note are not lost at the next call.
    EXPECT_EQ(dimension->GetDimensionNote(), note) << "built once";
    EXPECT_EQ(dimension->GetFakeDimensionAlphaNumericValue(), nullptr);
    EXPECT_EQ(dimension->GetHoleCalloutAlphaNumericValue(), nullptr);
    KEPposition first(7, 7, 7), second;
    // An info built on demand has no extremities, so the call answers 0 and leaves its arguments
    // alone.
    EXPECT_EQ(dimension->get_dimension_line_extremities(first, second), 0);
    EXPECT_EQ(first, KEPposition(7, 7, 7));
    KEPXPMI_DISPLAY_PROPERTIES* dp = dimension->get_display_properties();
    ASSERT_NE(dp, nullptr) << "made from the extended info";
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(4, 5, 6));
    // The leader itself is handed over and not a clone of it, so pointers to it stay good.
    EXPECT_EQ(leaders_of(dp->get_leaders()), std::vector<KEPXPMI_LEADER_GEN*>{leader});
    api_del_entity(dimension);
    // The display properties can still be asked after their deletion, because a deleted entity is
    // kept for roll-back.
    EXPECT_TRUE(dp->is_deleted()) << "lost with the dimension that named it";
    api_del_entity(p.body);
}

TEST_F(DimensionTest, ExtensionLinesComeFromNamedPositionsOnTheDimension) {
    struct lines_case {
        const char* name;
        std::vector<const char*> names;
        int found;
        KEPposition first, second, center;
    };
    // A position that no attribute holds, so an argument that was not written can be told from one
    // that was.
    const KEPposition unset(-1, -1, -1);
    const KEPposition at_first(1, 1, 1), at_second(2, 2, 2), at_center(3, 3, 3);
    const lines_case cases[] = {
        {"none", {}, 0, unset, unset, unset},
        {"the centre only", {"KEPATTRIB_DIMEXTLNCNTR"}, 1, unset, unset, at_center},
        {"the second point only", {"KEPATTRIB_DIMEXTLN2STPT"}, 1, unset, at_second, unset},
        {"all three",
         {"KEPATTRIB_DIMEXTLN1STPT", "KEPATTRIB_DIMEXTLN2STPT", "KEPATTRIB_DIMEXTLNCNTR"},
         1,
         at_first,
         at_second,
         at_center},
    };
    const std::map<std::string, KEPposition> placed = {{"KEPATTRIB_DIMEXTLN1STPT", at_first},
                                                       {"KEPATTRIB_DIMEXTLN2STPT", at_second},
                                                       {"KEPATTRIB_DIMEXTLNCNTR", at_center}};
    for (const lines_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dimension = new KEPXPMI_DIMENSION();
        // An attribute with a position but an unknown name, which must neither count as found nor
        // end up in one of the points.
        api_add_generic_named_attribute(dimension, "other", KEPposition(9, 9, 9));
        for (const char* name : c.names)
            api_add_generic_named_attribute(dimension, name, placed.at(name));
        KEPposition first = unset, second = unset, center = unset;
        // The answer is 1 as soon as one of the three names is found. It does not say which, so a
        // caller has to set the points beforehand to see which were filled in.
        EXPECT_EQ(dimension->GetExtensionLines(first, second, center), c.found);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(center, c.center);
        api_del_entity(dimension);
    }
}

TEST_F(DimensionTest, ATransformScalesValuesExceptOfAnAngleAndMovesThePresentation) {
    for (dimension_subtype subtype : {dimension_subtype_linear, dimension_subtype_angle}) {
        SCOPED_TRACE(subtype);
        part p;
        KEPXPMI_DIMENSION* dimension = measured(p);
        dimension->set_dimension_subtype(subtype);
        KEPXPMI_DISPLAY_PROPERTIES* dp = dimension->get_display_properties();
        const KEPtransf doubling = scale_transf(2);
        // Collects what has been transformed. The second call with the same list answers 1 but
        // changes nothing, so the value becomes 50.8 and not 101.6.
        ENTITY_LIST done;
        EXPECT_EQ(dimension->apply_transform(doubling, done), 1);
        EXPECT_EQ(dimension->apply_transform(doubling, done), 1);
        // An angle stays the same under scaling, and so do its limits. The precisions are not
        // scaled for either subtype.
        const double factor = subtype == dimension_subtype_angle ? 1 : 2;
        expect_values(dimension,
                      {1, subtype, 25.4 * factor, 0.05 * factor, -0.02 * factor, 2, 3, 1});
        KEPposition first, second;
        ASSERT_EQ(dimension->get_dimension_line_extremities(first, second), 1);
        // Extremities and display point are positions and move for an angle as well: 25.4 times 2
        // is 50.8.
        EXPECT_EQ(second, KEPposition(50.8, 0, 0));
        EXPECT_EQ(dp->get_disp_pt(), KEPposition(2, 0, 0));
        EXPECT_EQ(dimension->is_valid(), 1) << "the dimension itself moved, not a member";
        EXPECT_EQ(members_of(dimension), (std::vector<ENTITY*>{p.first, p.second}));
        api_del_entity(dimension);
        api_del_entity(p.body);
    }
}

TEST_F(DimensionTest, RollingATransformBackPutsValuesAndPresentationBack) {
    part p;
    KEPXPMI_DIMENSION* dimension = measured(p);
    KEPXPMI_DISPLAY_PROPERTIES* dp = dimension->get_display_properties();
    DELTA_STATE* state = nullptr;
    api_note_state(state);
    // Goes through the api call, so that the change is recorded in the state that is rolled back
    // below.
    ASSERT_TRUE(api_transform_entity(dimension, scale_transf(3)).ok());
    ASSERT_TRUE(api_roll_n_states(1).ok());
    // Exact equality is right here: the old values are put back from the roll-back copy and not
    // computed by dividing by 3.
    expect_values(dimension, {1, 1, 25.4, 0.05, -0.02, 2, 3, 1});
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 0, 0));
    EXPECT_EQ(dimension->get_display_properties(), dp)
        << "the roll-back copy named the same display properties, not a clone";
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    // 25.4 times 3 is rounded in binary, hence the small tolerance around 76.2.
    EXPECT_NEAR(dimension->get_dimension_value(), 76.2, 1e-12);
    EXPECT_EQ(dimension->get_display_properties(), dp);
    api_del_entity(dimension);
    api_del_entity(p.body);
}

// What the kernel does to a member reaches the dimension, which is no longer valid; its values
// stay. Undone, the dimension is valid again.
TEST_F(DimensionTest, AMembersChangeMakesTheDimensionNotValid) {
    struct change_case {
        const char* name;
        std::function<void(const part&)> change;
        int members;
    };
    // The last number is the member count after the change. A split adds the new piece (2 + 1 = 3)
    // and a merge takes away the face that was absorbed (2 - 1 = 1). A replacement takes the old
    // face's place, so the count stays at 2.
    const std::vector<change_case> cases = {
        {"transform",
         [](const part& p) {
             ASSERT_TRUE(api_transform_entity(p.first, translate_transf(KEPvector(1, 0, 0))).ok());
         },
         2},
        {"transform of the body",
         [](const part& p) { ASSERT_TRUE(api_transform_entity(p.body, scale_transf(2)).ok()); }, 2},
        {"split",
         [](const part& p) {
             ENTITY* piece = nullptr;
             ASSERT_TRUE(api_split_entity(p.first, piece).ok());
         },
         3},
        {"merge", [](const part& p) { ASSERT_TRUE(api_merge_entities(p.first, p.second).ok()); },
         1},
        // The kernel has no operation of its own that replaces an entity, changes its geometry
        // or makes it tolerant: these come as the owner notifications of the member's link.
        {"replace", [](const part& p) { link_of(p.second)->replace_owner(new FACE(p.body), TRUE); },
         2},
        {"geometry changed",
         [](const part& p) { link_of(p.first)->replace_owner_geometry(nullptr); }, 2},
        {"made tolerant",
         [](const part& p) { link_of(p.first)->to_tolerant_owner(new FACE(p.body)); }, 2},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new part and dimension for each case, because the changes alter the faces themselves.
        part p;
        KEPXPMI_DIMENSION* dimension = measured(p);
        DELTA_STATE* state = nullptr;
        // Ends the state that built the dimension, so that rolling back one state undoes only the
        // change.
        api_note_state(state);
        c.change(p);
        EXPECT_EQ(dimension->is_valid(), 0);
        EXPECT_EQ(dimension->member_count(), c.members);
        // The value is not adapted, even when the body was scaled by 2. The cleared flag is the
        // sign that it may no longer match the geometry.
        EXPECT_EQ(dimension->get_dimension_value(), 25.4);
        EXPECT_EQ(dimension->get_dimtol_upper_limit(), 0.05);
        ASSERT_TRUE(api_roll_n_states(1).ok());
        EXPECT_EQ(dimension->is_valid(), 1);
        // Membership has to come back in the original order too, after a split, a merge or a
        // replacement.
        EXPECT_EQ(members_of(dimension), (std::vector<ENTITY*>{p.first, p.second}));
        dimension->set_valid(1);
        api_del_entity(dimension);
        api_del_entity(p.body);
    }
}

TEST_F(DimensionTest, ACopyOwnsItsTextsAndInfoAndNamesTheCopiedMembers) {
    part p;
    KEPXPMI_DIMENSION* dimension = measured(p);
    // Copied alone, the copy measures the same faces.
    ENTITY* alone = nullptr;
    // The faces are not among the copied entities, so there are no copies of them that the new
    // dimension could name.
    ASSERT_TRUE(api_copy_entity(dimension, alone).ok());
    auto* copy = static_cast<KEPXPMI_DIMENSION*>(alone);
    EXPECT_EQ(members_of(copy), (std::vector<ENTITY*>{p.first, p.second}));
    expect_values(copy, {1, 1, 25.4, 0.05, -0.02, 2, 3, 1});
    // Texts must differ in address and agree in content: with a shared buffer, the loss of one
    // dimension would take the text from the other.
    EXPECT_NE(copy->get_note(), dimension->get_note());
    EXPECT_EQ(shown(copy->get_note()), L"\"between faces\"");
    EXPECT_NE(copy->get_alphanum_tol_upper_val(), dimension->get_alphanum_tol_upper_val());
    KEPXPMI_DISPLAY_PROPERTIES* dp = copy->get_display_properties();
    ASSERT_NE(dp, nullptr);
    EXPECT_NE(dp, dimension->get_display_properties()) << "a clone of its own";
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 0, 0));
    KEPposition first, second;
    EXPECT_EQ(copy->get_dimension_line_extremities(first, second), 1);
    // Deleting the copy takes its clone of the display properties with it, while those of the
    // original have to stay.
    api_del_entity(copy);
    EXPECT_TRUE(dp->is_deleted());
    EXPECT_FALSE(dimension->get_display_properties()->is_deleted());

    // The body copied alone: the copies of the faces are not measured.
    ENTITY* body_alone = nullptr;
    ASSERT_TRUE(api_copy_entity(p.body, body_alone).ok());
    // A copied face must not join the collection of its source, or the original dimension would
    // gain members with each copy of the body.
    EXPECT_EQ(members_of(dimension), (std::vector<ENTITY*>{p.first, p.second}));
    api_del_entity(body_alone);

    // Copied with the body, the copy measures the copied faces.
    ENTITY_LIST originals = list_of({dimension, p.body}), copies;
    ASSERT_TRUE(api_copy_entity_list(originals, copies).ok());
    auto* with_body = static_cast<KEPXPMI_DIMENSION*>(copies[0]);
    BODY* body_copy = static_cast<BODY*>(copies[1]);
    // Both faces are mapped to their copies, in the same order, and the original goes on naming
    // its own.
    EXPECT_EQ(members_of(with_body),
              (std::vector<ENTITY*>{body_copy->face(0), body_copy->face(1)}));
    EXPECT_EQ(members_of(dimension), (std::vector<ENTITY*>{p.first, p.second}));
    delete_all(copies);
    api_del_entity(dimension);
    api_del_entity(p.body);
}

TEST_F(DimensionTest, ALossReleasesTheTextsAndInfoAndRollsBackWithThem) {
    part p;
    KEPXPMI_DIMENSION* dimension = measured(p);
    KEPXPMI_DISPLAY_PROPERTIES* dp = dimension->get_display_properties();
    DELTA_STATE* state = nullptr;
    api_note_state(state);
    ASSERT_TRUE(api_del_entity(dimension).ok());
    // The dimension can still be read after its deletion because it is kept for roll-back, but its
    // texts are released and the pointers are null.
    EXPECT_EQ(dimension->get_note(), nullptr);
    EXPECT_EQ(dimension->get_alphanum_tol_upper_val(), nullptr);
    EXPECT_TRUE(dp->is_deleted()) << "lost with the last dimension naming it";
    EXPECT_EQ(find_collection_link(p.first, dimension), nullptr) << "the members stay, unlinked";
    ASSERT_TRUE(api_roll_n_states(1).ok());
    ASSERT_FALSE(dimension->is_deleted());
    EXPECT_EQ(shown(dimension->get_note()), L"\"between faces\"");
    // The very same entity is back, not a clone, so pointers that others hold to the display
    // properties stay right.
    EXPECT_EQ(dimension->get_display_properties(), dp);
    EXPECT_FALSE(dp->is_deleted());
    // The links that the loss removed from the faces have to return as well, or the dimension
    // would miss later changes.
    EXPECT_EQ(members_of(dimension), (std::vector<ENTITY*>{p.first, p.second}));
    api_del_entity(dimension);
    api_del_entity(p.body);
}

TEST_F(DimensionTest, TheReferenceToTheDisplayPropertiesComesThroughEveryLossSequence) {
    check_reference_lifetimes(
        {"dimension display properties",
         [] {
             // The model names the entity that refers, the one referred to and the tops that hold
             // them all. The part goes out of scope with the lambda, but its entities stay alive,
             // as it has no destructor.
             reference_model m;
             part p;
             KEPXPMI_DIMENSION* dimension = measured(p);
             m.referrer = dimension;
             m.target = dimension->get_display_properties();
             m.tops = {dimension, p.body};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             // Asks whether the dimension names exactly this target, so another set of display
             // properties in its place does not count.
             return static_cast<const KEPXPMI_DIMENSION*>(referrer)->get_display_properties() ==
                    target;
         },
         true});
}

TEST_P(DimensionHandMadeFileTest, DamagedRecordsFailWhole) {
    // The damage moves along the record: a count of 1000000 with one reference behind it, a
    // reference to a record that is not there, a text where a number belongs, an end before the
    // valid flag, and a 7 after the complete record. The last shows that left-over data is an
    // error too and is not skipped.
    const std::pair<const char*, std::string> cases[] = {
        {"an old member count that lies", "1000000 $0 1 1 1.0 2.0 3.0 4.0 5.0 @0  @0  @0  1 0"},
        {"an old member outside the file", "1 $4 1 1 1.0 2.0 3.0 4.0 5.0 @0  @0  @0  1 0"},
        {"a string where the value is", "0 1 1 @1 x 2.0 3.0 4.0 5.0 @0  @0  @0  1 0"},
        {"truncated before valid", "0 1 1 1.0 2.0 3.0 4.0 5.0 @0  @0  @0 "},
        {"a value left over", "0 1 1 1.0 2.0 3.0 4.0 5.0 @0  @0  @0  1 0 7"},
    };
    for (const auto& [name, fields] : cases) {
        SCOPED_TRACE(name);
        // The restore as a whole must fail; a dimension with some of its fields filled in is not
        // an acceptable result.
        EXPECT_FALSE(restore(dimension_file(3500, fields)).ok());
    }
}

// Older writers stored the member count as it was set: a negative one lists no members.
TEST_P(DimensionHandMadeFileTest, ANegativeOldMemberCountListsNone) {
    // The count is the first field, and no references follow it: the type comes next.
    const auto dimension_with = [](const std::string& count) {
        return dimension_file(3500, count + " 1 1 1.0 2.0 3.0 4.0 5.0 @0  @0  @0  1 0");
    };
    expect_negative_counts_read_as_none(
        dimension_with,
        [](const ENTITY_LIST& top) {
            KEPXPMI_DIMENSION* dimension = first_dimension(top);
            ASSERT_NE(dimension, nullptr);
            EXPECT_EQ(dimension->member_count(), 0);
            // Type 1 and value 1.0 show that the reader went on directly after the count and took
            // none of the fields for a member.
            EXPECT_EQ(dimension->get_dimension_type(), 1);
            EXPECT_EQ(dimension->get_dimension_value(), 1.0);
        },
        GetParam());
}

// An old member list naming the dimension itself: a reference that is read and never used.
TEST_P(DimensionHandMadeFileTest, AnOldMemberListNamingTheDimensionIsReadAndDropped) {
    // Here $0 is the dimension's own record. The empty list says that no warning is expected, and
    // the member count must stay 0, since the dimension must not become a member of itself.
    expect_reads_on({"self",
                     dimension_file(3500, "1 $0 1 1 1.0 2.0 3.0 4.0 5.0 @0  @0  @0  1 0"),
                     {},
                     [](const ENTITY_LIST& top) {
                         KEPXPMI_DIMENSION* dimension = first_dimension(top);
                         ASSERT_NE(dimension, nullptr);
                         EXPECT_EQ(dimension->member_count(), 0);
                         EXPECT_EQ(dimension->get_dimension_value(), 1.0);
                     }});
}

}  // namespace
