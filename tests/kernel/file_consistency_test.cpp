// Restoring files whose records link in ways the kernel never builds, in both forms: each is
// refused with an error that names the record, or read on with a warning. Either way the
// restore leaves no entity that no one holds, and a file that restores saves to one that
// restores and saves to the same bytes again.

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>

#include "hand_made_files.hxx"

namespace {

using namespace std::string_literals;

class FileConsistencyTest : public HandMadeFileTest {};

struct refused_case {
    const char* name;
    std::string file;
    int error;
    const char* message;  // a fragment of the error message
};

TEST_P(FileConsistencyTest, InconsistentFilesAreRefusedNamingTheRecord) {
    const std::string named_one = "integer_attrib:3 name_attrib:2 attrib:1 ";
    const refused_case cases[] = {
        // Record 2's next is itself: the collection's check of its member must not walk it.
        {"attribute list of a collection member looping back",
         hand_made_file(1, {"collection:1 $-1 0 0 0 1 $1", "edge:1 $2 $-1",
                            "collection_member:2 attrib:1 $-1 $2 $-1 $1 $0"}),
         VEXO_ERR_FILE_RECORD, "record 1: its attribute chain is inconsistent"},
        {"member carrying two links to one collection",
         hand_made_file(1, {"collection:1 $-1 0 0 0 1 $1", "edge:1 $2 $-1",
                            "collection_member:2 attrib:1 $-1 $3 $-1 $1 $0",
                            "collection_member:2 attrib:1 $-1 $-1 $2 $1 $0"}),
         VEXO_ERR_FILE_RECORD, "record 3: a second link of one member to one collection"},
        {"collection link naming no collection",
         hand_made_file(1, {"edge:1 $1 $-1", "collection_member:2 attrib:1 $-1 $-1 $-1 $0 $0"}),
         VEXO_ERR_FILE_RECORD, "record 1: a collection link without its collection"},
        {"attribute owning itself", hand_made_file(1, {named_one + "$0 $-1 $-1 $0 @1 a 1"}),
         VEXO_ERR_FILE_RECORD, "record 0: it is its own owner"},
        {"two attributes owning each other",
         hand_made_file(1,
                        {named_one + "$1 $-1 $-1 $1 @1 a 1", named_one + "$0 $-1 $-1 $0 @1 b 2"}),
         VEXO_ERR_FILE_RECORD, "record 0: it is its own owner"},
        {"three attributes owning each other in turn",
         hand_made_file(1, {named_one + "$1 $-1 $-1 $2 @1 a 1", named_one + "$2 $-1 $-1 $0 @1 b 2",
                            named_one + "$0 $-1 $-1 $1 @1 c 3"}),
         VEXO_ERR_FILE_RECORD, "record 0: it is its own owner"},
        {"two collections each a member of the other",
         hand_made_file(1, {"collection:1 $2 0 0 0 1 $1", "collection:1 $3 0 0 0 1 $0",
                            "collection_member:2 attrib:1 $-1 $-1 $-1 $0 $1",
                            "collection_member:2 attrib:1 $-1 $-1 $-1 $1 $0"}),
         VEXO_ERR_FILE_RECORD, "record 0: the collection is a member of itself"},
        {"three collections each a member of the next",
         hand_made_file(
             1, {"collection:1 $3 0 0 0 1 $1", "collection:1 $4 0 0 0 1 $2",
                 "collection:1 $5 0 0 0 1 $0", "collection_member:2 attrib:1 $-1 $-1 $-1 $0 $2",
                 "collection_member:2 attrib:1 $-1 $-1 $-1 $1 $0",
                 "collection_member:2 attrib:1 $-1 $-1 $-1 $2 $1"}),
         VEXO_ERR_FILE_RECORD, "record 0: the collection is a member of itself"},
        {"attribute without an owner next to another",
         hand_made_file(2,
                        {named_one + "$-1 $1 $-1 $-1 @1 a 1", named_one + "$-1 $-1 $0 $-1 @1 b 2"}),
         VEXO_ERR_FILE_RECORD, "record 0: an attribute without an owner has neighbours"},
        {"point listing itself as its owner", hand_made_file(1, {"point:1 $-1 1.0 2.0 3.0 1 1 $0"}),
         VEXO_ERR_FILE_RECORD, "record 0: the point lists itself as its owner"},
        {"use count of 2^31 - 1", hand_made_file(1, {"point:1 $-1 1.0 2.0 3.0 2147483647 0"}),
         VEXO_ERR_FILE_MALFORMED, "a point's use count is outside 0 to 2^30"},
        {"use count just past 2^30", hand_made_file(1, {"point:1 $-1 1.0 2.0 3.0 1073741825 0"}),
         VEXO_ERR_FILE_MALFORMED, "a point's use count is outside 0 to 2^30"},
        {"value holding a NUL byte",
         hand_made_file(1, {"body:1 $1 0", named_one + "$-1 $-1 $-1 $0 @3 a\0b 1"s}),
         VEXO_ERR_FILE_MALFORMED, "a string holds a NUL byte"},
        {"product id holding a NUL byte", hand_made_file(1, {"body:1 $-1 0"}, "vexo\0pmi"s),
         VEXO_ERR_FILE_MALFORMED, "a string holds a NUL byte"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        const outcome result = restore(c.file);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error_number(), c.error) << result.error_message();
        EXPECT_NE(std::string(result.error_message()).find(c.message), std::string::npos)
            << result.error_message();
    }
}

// The attribute missing from its owner's chain is found by one walk of the chains, however long
// they are: a face carrying fifty thousand attributes and one more that names it as its
// owner but is not in its chain is refused in about the time the file without that one takes
// to restore, not after a walk of the chain for each attribute in it (which takes minutes).
TEST_P(FileConsistencyTest, AnAttributeMissingFromALongChainIsNamedAtOnce) {
    constexpr long chained = 50000;
    const std::string named_one = "integer_attrib:3 name_attrib:2 attrib:1 $-1 ";
    std::string records = "-0 face:1 $1 $-1 0 #\n";
    for (long i = 1; i <= chained; ++i) {
        const std::string next = i < chained ? "$" + std::to_string(i + 1) : "$-1";
        const std::string previous = i > 1 ? "$" + std::to_string(i - 1) : "$-1";
        records +=
            "-" + std::to_string(i) + " " + named_one + next + " " + previous + " $0 @1 a 1 #\n";
    }
    auto file = [&](long count, const std::string& more) {
        return "VEXO TEXT 3500 " + std::to_string(count) + " 1\n @0  @15 VEXO 35.0 LINUX @24 " +
               hand_made_date + "\n" + records + more + "End-of-VEXO-data\n";
    };
    auto timed = [this](const std::string& text, outcome& result) {
        const auto start = std::chrono::steady_clock::now();
        result = restore(text);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    outcome whole, refused;
    const double whole_seconds = timed(file(chained + 1, ""), whole);
    ASSERT_TRUE(whole.ok()) << whole.error_message();
    const double refused_seconds = timed(file(chained + 2, "-" + std::to_string(chained + 1) + " " +
                                                               named_one + "$-1 $-1 $0 @1 b 2 #\n"),
                                         refused);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error_number(), VEXO_ERR_FILE_RECORD) << refused.error_message();
    EXPECT_NE(std::string(refused.error_message())
                  .find("record " + std::to_string(chained + 1) +
                        ": an attribute is missing from its owner's chain"),
              std::string::npos)
        << refused.error_message();
    EXPECT_LT(refused_seconds, 2 * whole_seconds + 1.0)
        << "refused in " << refused_seconds << " s, restored without it in " << whole_seconds
        << " s";
}

TEST_P(FileConsistencyTest, ReferencesReadAsAbsentOrPassedOverReachNothing) {
    const std::string dropped = "record 1: the saved entities do not reach it; dropped";
    const read_on_case cases[] = {
        {"face's body naming an edge",
         hand_made_file(1, {"face:1 $-1 $1 0", "edge:1 $-1 $-1"}),
         {"where body was expected reads as absent", dropped},
         [](const ENTITY_LIST& top) {
             EXPECT_EQ(static_cast<const FACE*>(top[0])->body(), nullptr);
         }},
        {"attribute's next naming an edge",
         hand_made_file(1, {"body:1 $2 0", "edge:1 $-1 $-1",
                            "integer_attrib:3 name_attrib:2 attrib:1 $-1 $1 $-1 $0 @1 a 1"}),
         {"where attrib was expected reads as absent", dropped},
         [](const ENTITY_LIST& top) {
             ASSERT_NE(top[0]->attrib(), nullptr);
             EXPECT_EQ(top[0]->attrib()->next(), nullptr);
         }},
        // The edge (1) is reached only through its face (2), and its attribute (3) only through
        // the edge: each through a record that comes after it.
        {"records reached only through later records",
         hand_made_file(1, {"body:1 $-1 1 $2", "edge:1 $3 $2", "face:1 $-1 $0 1 $1",
                            "integer_attrib:3 name_attrib:2 attrib:1 $-1 $-1 $-1 $1 @1 a 1"}),
         {},
         [](const ENTITY_LIST& top) {
             const FACE* face = static_cast<const BODY*>(top[0])->face(0);
             ASSERT_EQ(face->edge_count(), 1);
             EXPECT_NE(named(face->edge(0), "a"), nullptr);
         }},
        {"record of an unknown class at level 1",
         hand_made_file(1, {"gizmo:1 $-1"}),
         {"record 0: class gizmo is not registered; read as entity"},
         [](const ENTITY_LIST& top) { EXPECT_EQ(top[0]->identity(), ENTITY_TYPE); }},
        {"wide string of invalid UTF-8",
         hand_made_file(1, {"body:1 $1 0",
                            "wstring_attrib:3 name_attrib:2 attrib:1 $-1 $-1 $-1 $0 "
                            "@1 w @5 a\xff\xc3(b"}),
         {"a wide string holds 2 invalid UTF-8 sequences, each read as U+FFFD"},
         [](const ENTITY_LIST& top) {
             const auto* value = static_cast<const ATTRIB_GEN_WSTRING*>(named(top[0], "w"));
             ASSERT_NE(value, nullptr);
             EXPECT_EQ(std::wstring(value->value()), L"a\uFFFD\uFFFD(b");
         }},
    };
    for (const read_on_case& c : cases)
        expect_reads_on(c);
}

// What names an entity a save does not write (here a link to a collection saved alone) is saved
// so that it reads back as written: a list counts only what is written (a null entry would read
// back as none, and the next save would count one fewer), an attribute on it is written without
// owner or chain, and a link on it is not written.
TEST_P(FileConsistencyTest, WhatNamesEntitiesASaveLeavesOutSavesStably) {
    struct stable_case {
        const char* name;
        std::string file;
    };
    const std::string link_to = "collection_member:2 attrib:1 ";
    const std::string named_one = "integer_attrib:3 name_attrib:2 attrib:1 ";
    const stable_case cases[] = {
        {"point owned by a link to a collection saved alone",
         hand_made_file(3, {"point:1 $-1 1.0 2.0 3.0 0 1 $3", "face:1 $3 $-1 0",
                            "collection:1 $-1 0 0 1 1 $1", link_to + "$-1 $-1 $-1 $1 $2"})},
        {"member that is a link to a collection saved alone",
         hand_made_file(
             3, {"collection:1 $-1 0 0 0 1 $3", "face:1 $3 $-1 0", "collection:1 $-1 0 0 1 1 $1",
                 link_to + "$4 $-1 $-1 $1 $2", link_to + "$-1 $-1 $-1 $3 $0"})},
        {"attributes on a link to a collection saved alone",
         hand_made_file(3, {"face:1 $3 $-1 0", "collection:1 $-1 0 0 1 1 $0",
                            named_one + "$-1 $4 $-1 $3 @1 a 1", link_to + "$2 $-1 $-1 $0 $1",
                            named_one + "$-1 $-1 $2 $3 @1 b 2"})},
        {"link on a link to a collection saved alone",
         hand_made_file(
             4, {"collection:1 $-1 0 0 0 1 $4", "face:1 $4 $-1 0", "collection:1 $-1 0 0 1 1 $1",
                 link_to + "$-1 $-1 $-1 $4 $0", link_to + "$3 $-1 $-1 $1 $2"})},
    };
    for (const stable_case& c : cases) {
        SCOPED_TRACE(c.name);
        const outcome result = restore(c.file);
        EXPECT_TRUE(result.ok()) << result.error_message();
    }
}

// The warning names where the string was read: a line in the text form, a record in binary.
TEST_P(FileConsistencyTest, InvalidUtf8IsReportedWhereItWasRead) {
    const outcome result =
        restore(hand_made_file(1, {"body:1 $1 0",
                                   "wstring_attrib:3 name_attrib:2 attrib:1 $-1 $-1 $-1 $0 "
                                   "@1 w @1 \xff"}));
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(result.warnings().size(), 1u);
    EXPECT_NE(result.warnings()[0].find(GetParam() ? "line 4, byte " : ", record 1:"),
              std::string::npos)
        << result.warnings()[0];
}

// A plain entity is saved as the level-1 class "entity", which reads back as such without a
// warning.
TEST_P(FileConsistencyTest, AnEntityOfAnUnknownClassSavesAsAnEntity) {
    const std::string attribute = "integer_attrib:3 name_attrib:2 attrib:1 $-1 $-1 $-1 $0 @1 a 1";
    const std::string plain = hand_made_file(1, {"entity:1 $1", attribute});
    ENTITY_LIST top;
    const outcome unknown = restore_from_bytes(
        in_form(hand_made_file(1, {"gizmo:2 entity:1 $1", attribute})), GetParam(), top);
    ASSERT_TRUE(unknown.ok()) << unknown.error_message();
    EXPECT_EQ(unknown.warnings().size(), 1u);
    const std::string saved = save_to_bytes(top, GetParam());
    delete_all(top);
    EXPECT_EQ(saved, in_form(plain));
    const outcome result = restore(plain, [](const ENTITY_LIST& restored) {
        EXPECT_EQ(restored[0]->identity(), ENTITY_TYPE);
        EXPECT_NE(named(restored[0], "a"), nullptr);
    });
    EXPECT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(result.warnings().empty());
}

// Each collection's check of its member is one look-up, however many links the member carries.
TEST_P(FileConsistencyTest, ManyCollectionsSharingOneMemberRestore) {
    EDGE* const shared = new EDGE();
    ENTITY_LIST original;
    for (int i = 0; i < 3000; ++i)
        original.add(new KEPCOLLECTION(shared));
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_bytes(save_to_bytes(original, GetParam()), GetParam(), restored).ok());
    ASSERT_EQ(restored.count(), original.count());
    const ENTITY* member = static_cast<const KEPCOLLECTION*>(restored[0])->member(0);
    for (int i = 0; i < restored.count(); ++i) {
        const auto* collection = static_cast<const KEPCOLLECTION*>(restored[i]);
        ASSERT_EQ(members_of(collection), std::vector<ENTITY*>{const_cast<ENTITY*>(member)});
        ASSERT_NE(find_collection_link(member, collection), nullptr);
    }
    delete_all(restored);
    api_del_entity(const_cast<ENTITY*>(member));
    delete_all(original);
    api_del_entity(shared);
}

// Records the saved entities do not reach are dropped in file order, and a crafted file may
// put a body after its faces: each face is then dropped on its own, and its body, dropped in
// turn, must not be searched and shifted for each of them. Fifty thousand such faces drop in
// about the time they take when the body comes first and takes them with it.
TEST_P(FileConsistencyTest, UnreachedFacesBeforeTheirBodyDropAsFastAsAfterIt) {
    constexpr long faces = 50000;
    auto file = [&](bool body_first) {
        const long body = body_first ? 1 : faces + 1;
        std::string text = "VEXO TEXT 3500 " + std::to_string(faces + 2) +
                           " 1\n @0  @15 VEXO 35.0 LINUX @24 " + hand_made_date +
                           "\n-0 edge:1 $-1 $-1 #\n";
        std::string body_record = " body:1 $-1 " + std::to_string(faces);
        for (long i = 0; i < faces; ++i)
            body_record += " $" + std::to_string(i + (body_first ? 2 : 1));
        if (body_first)
            text += "-1" + body_record + " #\n";
        for (long i = 0; i < faces; ++i)
            text += "-" + std::to_string(i + (body_first ? 2 : 1)) + " face:1 $-1 $" +
                    std::to_string(body) + " 0 #\n";
        if (!body_first)
            text += "-" + std::to_string(body) + body_record + " #\n";
        return text + "End-of-VEXO-data\n";
    };
    auto timed = [this](const std::string& text, std::size_t warnings) {
        const auto start = std::chrono::steady_clock::now();
        const outcome result = restore(text);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(result.ok()) << result.error_message();
        EXPECT_EQ(result.warnings().size(), warnings);
        return seconds;
    };
    const double body_first_seconds = timed(file(true), 1);
    const double faces_first_seconds = timed(file(false), faces + 1);
    EXPECT_LT(faces_first_seconds, 2 * body_first_seconds + 0.5)
        << "faces first in " << faces_first_seconds << " s, body first in " << body_first_seconds
        << " s";
}

// The same for a point after the owners it lists: dropped one by one, each owner must not make
// the point, which is dropped in turn, search its list of owners.
TEST_P(FileConsistencyTest, UnreachedOwnersBeforeTheirPointDropAsFastAsAfterIt) {
    constexpr long owners = 40000;
    auto file = [&](bool point_first) {
        const long point = point_first ? 1 : owners + 1;
        const long first_face = point_first ? 2 : 1;
        std::string text = "VEXO TEXT 3500 " + std::to_string(owners + 2) +
                           " 1\n @0  @15 VEXO 35.0 LINUX @24 " + hand_made_date +
                           "\n-0 edge:1 $-1 $-1 #\n";
        std::string point_record = " point:1 $-1 0.0 0.0 0.0 0 " + std::to_string(owners);
        for (long i = 0; i < owners; ++i)
            point_record += " $" + std::to_string(first_face + i);
        if (point_first)
            text += "-1" + point_record + " #\n";
        for (long i = 0; i < owners; ++i)
            text += "-" + std::to_string(first_face + i) + " face:1 $-1 $-1 0 #\n";
        if (!point_first)
            text += "-" + std::to_string(point) + point_record + " #\n";
        return text + "End-of-VEXO-data\n";
    };
    auto timed = [this](const std::string& text) {
        const auto start = std::chrono::steady_clock::now();
        const outcome result = restore(text);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(result.ok()) << result.error_message();
        EXPECT_EQ(result.warnings().size(), static_cast<std::size_t>(owners + 1));
        return seconds;
    };
    const double point_first_seconds = timed(file(true));
    const double owners_first_seconds = timed(file(false));
    EXPECT_LT(owners_first_seconds, 2 * point_first_seconds + 0.5)
        << "owners first in " << owners_first_seconds << " s, point first in "
        << point_first_seconds << " s";
}

// A restore makes the links of every reference at the end, and a referrer naming many targets
// costs what as many referrers naming one each cost, not a search through its links for each
// target: a point listing forty thousand owners restores in about the time that forty thousand
// points of one owner each take.
TEST_P(FileConsistencyTest, APointOfManyOwnersRestoresAsFastAsManyPointsOfOne) {
    constexpr long owners = 40000;
    std::string one_point = "point:1 $-1 0.0 0.0 0.0 0 " + std::to_string(owners);
    for (long i = 1; i <= owners; ++i)
        one_point += " $" + std::to_string(i);
    // The faces follow the points, all of them top-level.
    auto file = [&](long points, const std::string& records) {
        const long count = points + owners;
        std::string text = "VEXO TEXT 3500 " + std::to_string(count) + " " + std::to_string(count) +
                           "\n @0  @15 VEXO 35.0 LINUX @24 " + hand_made_date + "\n" + records;
        for (long i = points; i < count; ++i)
            text += "-" + std::to_string(i) + " face:1 $-1 $-1 0 #\n";
        return text + "End-of-VEXO-data\n";
    };
    std::string many_points;
    for (long i = 0; i < owners; ++i)
        many_points += "-" + std::to_string(i) + " point:1 $-1 0.0 0.0 0.0 0 1 $" +
                       std::to_string(owners + i) + " #\n";
    auto timed = [this](const std::string& text) {
        const auto start = std::chrono::steady_clock::now();
        const outcome result = restore(text, [](const ENTITY_LIST& top) {
            EXPECT_GT(static_cast<const APOINT*>(top[0])->owner_count(), 0);
        });
        EXPECT_TRUE(result.ok()) << result.error_message();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double many_seconds = timed(file(owners, many_points));
    const double one_seconds = timed(file(1, "-0 " + one_point + " #\n"));
    EXPECT_LT(one_seconds, 3 * many_seconds + 1.0)
        << "one point of " << owners << " owners in " << one_seconds << " s, " << owners
        << " points of one owner in " << many_seconds << " s";
}

// The writer refuses what the reader would: a string holding a NUL byte, even before it asks
// for the save in progress.
class FileWriterTest : public LeakCheckedTest {};

TEST_F(FileWriterTest, AStringHoldingANulByteIsNotWritten) {
    try {
        write_string("vexo\0pmi", 8);
        ADD_FAILURE() << "the string was written";
    } catch (const vexo_exception& e) {
        EXPECT_EQ(e.number(), VEXO_ERR_ARGUMENT);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, FileConsistencyTest, ::testing::Values(TRUE, FALSE), form_name);

}  // namespace
