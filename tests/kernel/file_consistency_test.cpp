// Restoring files whose records link in ways the kernel never builds, in both forms: each is
// refused with an error that names the record, or read on with a warning. Either way the
// restore leaves no entity that no one holds, and a file that restores saves to one that
// restores and saves to the same bytes again.

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "hand_made_files.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(ENTITY_NAMING_PROBE, )

// An entity that names others without owning them, as a datum names its targets, and counts the
// entries it looks at when it hears that one of them is lost.
class ENTITY_NAMING_PROBE : public ENTITY {
    VEXO_DECLARE_ENTITY(ENTITY_NAMING_PROBE, ENTITY)

    ENTITY_NAMING_PROBE() = default;
    void reference_lost(ENTITY* target) override {
        backup();
        for (ENTITY*& named : named_) {
            ++looked_at;
            if (named == target)
                named = nullptr;
        }
    }

    static long looked_at;

  private:
    vexo_vector<ENTITY*> named_;
};

VEXO_DEFINE_ENTITY(ENTITY_NAMING_PROBE, ENTITY, "naming_probe", ENTITY_subclasses)

long ENTITY_NAMING_PROBE::looked_at = 0;

// Record: the count, then a reference to each entity named.
void ENTITY_NAMING_PROBE::save_fields(ENTITY_LIST& list) const {
    write_int(static_cast<int>(named_.size()));
    for (const ENTITY* named : named_)
        write_ptr(named, list);
}
void ENTITY_NAMING_PROBE::restore_fields() {
    named_.resize(static_cast<std::size_t>(read_count()));
    for (ENTITY*& named : named_)
        named = read_ptr();
}
void ENTITY_NAMING_PROBE::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void ENTITY_NAMING_PROBE::copy_fields(ENTITY_LIST& list, const ENTITY_NAMING_PROBE* from,
                                      pointer_map*, logical, SCAN_TYPE) {
    named_.clear();
    for (const ENTITY* named : from->named_)
        named_.push_back(vexo_copy_ref(list, named));
}
void ENTITY_NAMING_PROBE::fix_fields(ENTITY* array[], SCAN_TYPE) {
    for (ENTITY*& named : named_) {
        named = read_array(array, named);
        vexo_refer(this, named);
    }
}
void ENTITY_NAMING_PROBE::fixup_fields(ENTITY_NAMING_PROBE*) const {}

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

// An attribute that names a face as its owner but is not in the face's chain, among the many
// attributes of that chain, is named in the error wherever it stands: the first record after
// the face, one in the middle, the last; of two, the first. The file without it restores with
// the whole chain.
TEST_P(FileConsistencyTest, AnAttributeMissingFromALongChainIsNamed) {
    constexpr long chained = 200;
    const std::string named_one = "integer_attrib:3 name_attrib:2 attrib:1 $-1 ";
    const auto ref = [](long i) { return "$" + std::to_string(i); };
    // Record 0 is the face; records 1 on are its `chained` attributes, in its chain in file
    // order, and the strays, which name it as their owner without being in it.
    auto file = [&](const std::vector<long>& strays) {
        const long records = chained + 1 + static_cast<long>(strays.size());
        std::vector<long> in_chain;
        for (long i = 1; i < records; ++i) {
            if (std::find(strays.begin(), strays.end(), i) == strays.end())
                in_chain.push_back(i);
        }
        std::vector<std::string> lines(static_cast<std::size_t>(records));
        lines[0] = "face:1 " + ref(in_chain.front()) + " $-1 0";
        for (std::size_t k = 0; k < in_chain.size(); ++k) {
            const std::string next = k + 1 < in_chain.size() ? ref(in_chain[k + 1]) : "$-1";
            const std::string previous = k > 0 ? ref(in_chain[k - 1]) : "$-1";
            lines[static_cast<std::size_t>(in_chain[k])] =
                named_one + next + " " + previous + " $0 @1 a " + std::to_string(in_chain[k]);
        }
        for (const long stray : strays)
            lines[static_cast<std::size_t>(stray)] = named_one + "$-1 $-1 $0 @1 b 0";
        std::string text = "VEXO TEXT 3500 " + std::to_string(records) +
                           " 1\n @0  @15 VEXO 35.0 LINUX @24 " + hand_made_date + "\n";
        for (long i = 0; i < records; ++i)
            text += "-" + std::to_string(i) + " " + lines[static_cast<std::size_t>(i)] + " #\n";
        return text + "End-of-VEXO-data\n";
    };
    const outcome whole = restore(file({}), [&](const ENTITY_LIST& top) {
        ASSERT_EQ(top.count(), 1);
        long length = 0;
        for (const ATTRIB* a = top[0]->attrib(); a != nullptr; a = a->next())
            ++length;
        EXPECT_EQ(length, chained);
    });
    ASSERT_TRUE(whole.ok()) << whole.error_message();
    EXPECT_TRUE(whole.warnings().empty());
    const std::vector<long> cases[] = {{1}, {chained / 2}, {chained + 1}, {chained / 4, chained}};
    for (const std::vector<long>& strays : cases) {
        SCOPED_TRACE("stray at record " + std::to_string(strays.front()));
        const outcome refused = restore(file(strays));
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error_number(), VEXO_ERR_FILE_RECORD) << refused.error_message();
        EXPECT_NE(std::string(refused.error_message())
                      .find("record " + std::to_string(strays.front()) +
                            ": an attribute is missing from its owner's chain"),
                  std::string::npos)
            << refused.error_message();
    }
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

// The warnings of a restore that drops records the saved entities do not reach, in order: the
// records of these indices.
std::vector<std::string> dropped_warnings(const std::vector<long>& records) {
    std::vector<std::string> warnings;
    for (const long i : records)
        warnings.push_back("record " + std::to_string(i) +
                           ": the saved entities do not reach it; dropped");
    return warnings;
}

// Records the saved entities do not reach are dropped in file order, and a crafted file may
// put a body after its faces, and a face after its edges: what comes first is dropped on its
// own, with a warning, and its owner, dropped in turn, passes over it. What comes after its
// owner goes with it, without a warning. Either way nothing is left behind.
TEST_P(FileConsistencyTest, UnreachedFacesAndEdgesDropWhereverTheirOwnersStand) {
    constexpr long faces = 100;
    // The parts after the top-level edge (record 0): the body is -1, face i is 2i, its edge
    // 2i + 1.
    for (const bool body_first : {true, false}) {
        for (const bool edges_first : {true, false}) {
            SCOPED_TRACE(std::string(body_first ? "body first" : "body last") +
                         (edges_first ? ", edges first" : ", edges last"));
            std::vector<long> parts;
            if (body_first)
                parts.push_back(-1);
            for (long i = 0; i < faces; ++i) {
                parts.push_back(edges_first ? 2 * i + 1 : 2 * i);
                parts.push_back(edges_first ? 2 * i : 2 * i + 1);
            }
            if (!body_first)
                parts.push_back(-1);
            std::vector<long> index(2 * faces + 1);  // of each part, the body's last
            for (std::size_t k = 0; k < parts.size(); ++k)
                index[static_cast<std::size_t>(parts[k] < 0 ? 2 * faces : parts[k])] =
                    static_cast<long>(k) + 1;
            const auto ref = [&](long part) {
                return " $" + std::to_string(index[static_cast<std::size_t>(part)]);
            };
            std::string text = "VEXO TEXT 3500 " + std::to_string(parts.size() + 1) +
                               " 1\n @0  @15 VEXO 35.0 LINUX @24 " + hand_made_date +
                               "\n-0 edge:1 $-1 $-1 #\n";
            // Which records go with a record dropped before them, and so give no warning.
            std::vector<long> warned;
            std::vector<bool> gone(2 * faces + 1, false);
            for (std::size_t k = 0; k < parts.size(); ++k) {
                const long part = parts[k];
                text += "-" + std::to_string(k + 1);
                if (part < 0) {
                    text += " body:1 $-1 " + std::to_string(faces);
                    for (long i = 0; i < faces; ++i)
                        text += ref(2 * i);
                } else if (part % 2 == 0) {
                    text += " face:1 $-1" + ref(2 * faces) + " 1" + ref(part + 1);
                } else {
                    text += " edge:1 $-1" + ref(part - 1);
                }
                text += " #\n";
                const std::size_t slot = static_cast<std::size_t>(part < 0 ? 2 * faces : part);
                if (gone[slot])
                    continue;
                warned.push_back(static_cast<long>(k) + 1);
                gone[slot] = true;
                if (part < 0)
                    std::fill(gone.begin(), gone.end(), true);
                else if (part % 2 == 0)
                    gone[slot + 1] = true;
            }
            text += "End-of-VEXO-data\n";
            const outcome result = restore(text, [](const ENTITY_LIST& top) {
                ASSERT_EQ(top.count(), 1);
                EXPECT_EQ(top[0]->identity(), EDGE_TYPE);
            });
            ASSERT_TRUE(result.ok()) << result.error_message();
            EXPECT_EQ(result.warnings(), dropped_warnings(warned));
        }
    }
}

// The same for a point after the owners it lists: an owner dropped before it leaves it listed
// until the point goes too, and an owner that is reached keeps no link to the dropped point.
TEST_P(FileConsistencyTest, UnreachedOwnersDropWhereverTheirPointStands) {
    constexpr long owners = 100;
    struct drop_case {
        const char* name;
        bool point_first;
        long reached;  // the first owners are top-level; none then the top-level edge is
    };
    const drop_case cases[] = {{"point first", true, 0},
                               {"point last", false, 0},
                               {"point last, some owners reached", false, owners / 4}};
    for (const drop_case& c : cases) {
        SCOPED_TRACE(c.name);
        const long top = c.reached > 0 ? c.reached : 1;
        const long first_owner = c.reached > 0 ? 0 : 1;
        const long point = c.point_first ? first_owner + c.reached : first_owner + owners;
        const auto owner_index = [&](long i) {
            return first_owner + i + (c.point_first && i >= c.reached ? 1 : 0);
        };
        std::vector<std::string> records(static_cast<std::size_t>(first_owner + owners + 1));
        if (first_owner > 0)
            records[0] = "edge:1 $-1 $-1";
        // Every owner, then owners 0 and `reached` again (the first owner three times when none
        // is reached).
        std::string& point_record = records[static_cast<std::size_t>(point)];
        point_record = "point:1 $-1 0.0 0.0 0.0 0 " + std::to_string(owners + 2);
        for (long i = 0; i < owners; ++i)
            point_record += " $" + std::to_string(owner_index(i));
        point_record +=
            " $" + std::to_string(owner_index(0)) + " $" + std::to_string(owner_index(c.reached));
        for (long i = 0; i < owners; ++i)
            records[static_cast<std::size_t>(owner_index(i))] = "face:1 $-1 $-1 0";
        std::string text = "VEXO TEXT 3500 " + std::to_string(records.size()) + " " +
                           std::to_string(top) + "\n @0  @15 VEXO 35.0 LINUX @24 " +
                           hand_made_date + "\n";
        std::vector<long> warned;
        for (std::size_t i = 0; i < records.size(); ++i) {
            text += "-" + std::to_string(i) + " " + records[i] + " #\n";
            if (static_cast<long>(i) >= top)
                warned.push_back(static_cast<long>(i));
        }
        text += "End-of-VEXO-data\n";
        const outcome result = restore(text, [&](const ENTITY_LIST& restored) {
            ASSERT_EQ(restored.count(), top);
            for (int i = 0; i < restored.count(); ++i) {
                EXPECT_EQ(restored[i]->identity(), c.reached > 0 ? FACE_TYPE : EDGE_TYPE);
                EXPECT_EQ(restored[i]->attrib(), nullptr) << "owner " << i << " keeps a link";
                EXPECT_FALSE(vexo_is_referred(restored[i]));
            }
        });
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_EQ(result.warnings(), dropped_warnings(warned));
    }
}

// An unreached referrer after the many entities it names, as a datum after its targets: each
// of them, dropped before it, must not make it look through all it names, since it goes too.
TEST_P(FileConsistencyTest, UnreachedTargetsBeforeTheirReferrerDoNotMakeItSearch) {
    constexpr long targets = 100;
    for (const bool referrer_first : {true, false}) {
        SCOPED_TRACE(referrer_first ? "referrer first" : "referrer last");
        const long referrer = referrer_first ? 1 : targets + 1;
        const long first_target = referrer_first ? 2 : 1;
        std::vector<std::string> records(static_cast<std::size_t>(targets + 2));
        records[0] = "edge:1 $-1 $-1";
        std::string& referrer_record = records[static_cast<std::size_t>(referrer)];
        referrer_record = "naming_probe:1 $-1 " + std::to_string(targets);
        for (long i = 0; i < targets; ++i) {
            referrer_record += " $" + std::to_string(first_target + i);
            records[static_cast<std::size_t>(first_target + i)] = "face:1 $-1 $-1 0";
        }
        std::string text = "VEXO TEXT 3500 " + std::to_string(records.size()) +
                           " 1\n @0  @15 VEXO 35.0 LINUX @24 " + hand_made_date + "\n";
        std::vector<long> warned;
        for (std::size_t i = 0; i < records.size(); ++i) {
            text += "-" + std::to_string(i) + " " + records[i] + " #\n";
            if (i > 0)
                warned.push_back(static_cast<long>(i));
        }
        text += "End-of-VEXO-data\n";
        ENTITY_NAMING_PROBE::looked_at = 0;
        const outcome result = restore(text);
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_EQ(result.warnings(), dropped_warnings(warned));
        EXPECT_LE(ENTITY_NAMING_PROBE::looked_at, targets);
    }
}

// The links on an entity, in its chain: for each, the index in `top` of its referrer and the
// times the referrer names the entity; another attribute shows as {-1, 0}.
std::vector<std::pair<int, int>> links_on(const ENTITY* entity, const ENTITY_LIST& top) {
    std::vector<std::pair<int, int>> links;
    for (const ATTRIB* a = entity->attrib(); a != nullptr; a = a->next()) {
        if (is_ATTRIB_REFERENCE_LINK(a)) {
            const auto* link = static_cast<const ATTRIB_REFERENCE_LINK*>(a);
            links.emplace_back(top.lookup(link->referrer()), link->reference_count());
        } else {
            links.emplace_back(-1, 0);
        }
    }
    return links;
}

// A restore or copy makes the links of every reference at the end, and finds those of a
// referrer naming many targets another way than those of one naming a few. Both give each
// target one link per referrer, counting the times it is named, the later referrer's first, and
// losing a target or a referrer takes them out. Two points name the faces: the first every face,
// then every seventh again and the last twice more; the second every other face, the last
// first. With four faces each point names at most eight; with three hundred, many more.
TEST_P(FileConsistencyTest, APointOfManyOwnersIsLinkedAsAPointOfFew) {
    for (const long faces : {4L, 300L}) {
        SCOPED_TRACE(std::to_string(faces) + " faces");
        std::vector<long> owners[2];
        for (long i = 0; i < faces; ++i)
            owners[0].push_back(i);
        for (long i = 0; i < faces; i += 7)
            owners[0].push_back(i);
        owners[0].push_back(faces - 1);
        owners[0].push_back(faces - 1);
        for (long i = faces - 1; i >= 0; i -= 2)
            owners[1].push_back(i);
        // The points are records 0 and 1, face i is record i + 2; all are top-level.
        std::vector<std::vector<std::pair<int, int>>> expected(static_cast<std::size_t>(faces));
        std::string text = "VEXO TEXT 3500 " + std::to_string(faces + 2) + " " +
                           std::to_string(faces + 2) + "\n @0  @15 VEXO 35.0 LINUX @24 " +
                           hand_made_date + "\n";
        for (int p = 0; p < 2; ++p) {
            text += "-" + std::to_string(p) + " point:1 $-1 0.0 0.0 0.0 0 " +
                    std::to_string(owners[p].size());
            for (const long i : owners[p])
                text += " $" + std::to_string(i + 2);
            text += " #\n";
        }
        for (long i = 0; i < faces; ++i) {
            text += "-" + std::to_string(i + 2) + " face:1 $-1 $-1 0 #\n";
            for (const int p : {1, 0}) {
                const int times =
                    static_cast<int>(std::count(owners[p].begin(), owners[p].end(), i));
                if (times > 0)
                    expected[static_cast<std::size_t>(i)].emplace_back(p, times);
            }
        }
        text += "End-of-VEXO-data\n";
        ASSERT_EQ(expected.back(), (std::vector<std::pair<int, int>>{{1, 1}, {0, 3}}));

        const auto expect_linked = [&](const ENTITY_LIST& top) {
            ASSERT_EQ(top.count(), static_cast<int>(faces + 2));
            for (int p = 0; p < 2; ++p) {
                const auto* point = static_cast<const APOINT*>(top[p]);
                ASSERT_EQ(point->owner_count(), static_cast<int>(owners[p].size()));
                for (std::size_t k = 0; k < owners[p].size(); ++k)
                    ASSERT_EQ(point->owner_at(static_cast<int>(k)),
                              top[static_cast<int>(owners[p][k] + 2)])
                        << "point " << p << ", owner " << k;
                EXPECT_TRUE(links_on(point, top).empty());
            }
            for (long i = 0; i < faces; ++i)
                ASSERT_EQ(links_on(top[static_cast<int>(i + 2)], top),
                          expected[static_cast<std::size_t>(i)])
                    << "face " << i;
        };
        const outcome result = restore(text, [&](const ENTITY_LIST& top) {
            expect_linked(top);
            ENTITY_LIST originals, copies;
            for (int i = 0; i < top.count(); ++i)
                originals.add(top[i]);
            ASSERT_TRUE(api_copy_entity_list(originals, copies).ok());
            expect_linked(copies);
            // The last face goes: the first point named it three times, the second once.
            const ENTITY* last = copies[static_cast<int>(faces + 1)];
            ASSERT_TRUE(api_del_entity(copies[static_cast<int>(faces + 1)]).ok());
            for (int p = 0; p < 2; ++p) {
                const auto* point = static_cast<const APOINT*>(copies[p]);
                EXPECT_EQ(point->owner_count(),
                          static_cast<int>(owners[p].size()) - (p == 0 ? 3 : 1));
                for (int k = 0; k < point->owner_count(); ++k)
                    EXPECT_NE(point->owner_at(k), last);
            }
            // Then the first point: only the second's links stay.
            ASSERT_TRUE(api_del_entity(copies[0]).ok());
            for (long i = 0; i + 1 < faces; ++i) {
                std::vector<std::pair<int, int>> left = expected[static_cast<std::size_t>(i)];
                left.erase(
                    std::remove_if(left.begin(), left.end(),
                                   [](const std::pair<int, int>& l) { return l.first == 0; }),
                    left.end());
                EXPECT_EQ(links_on(copies[static_cast<int>(i + 2)], copies), left) << "face " << i;
            }
            delete_all(copies);
        });
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_TRUE(result.warnings().empty());
    }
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
