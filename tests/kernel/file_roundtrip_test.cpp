// Saving and restoring models through the text form.

#include <ostream>
#include <string>

#include "sample_models.hxx"
#include "test_support.hxx"

// Saves entities in the text form, restores them, and compares the results as models, as exact
// text and through the file header. The fixture fixes the product id and date so that the saved
// text is the same on every run, and the tests set the save version where the header depends on
// it. One test runs over a table of versions and checks that a restored model saves to the same
// bytes; the others pin down the record layout, shared references, the top-level list and the
// release text. The probe entity lets a test see which header is in force while a record is being
// read.
VEXO_DECLARE_ENTITY_GLOBALS(RELEASE_PROBE, )

// An entity that notes, while its record is read, the release text of the file being read.
class RELEASE_PROBE : public ENTITY {
    VEXO_DECLARE_ENTITY(RELEASE_PROBE, ENTITY)

    RELEASE_PROBE() = default;
    const std::string& release_seen() const { return release_seen_; }

  protected:
    ~RELEASE_PROBE() override = default;

  private:
    std::string release_seen_;
};

VEXO_DEFINE_ENTITY(RELEASE_PROBE, ENTITY, "test_release_probe", ENTITY_subclasses)

void RELEASE_PROBE::save_fields(ENTITY_LIST&) const {}
// The record has no fields of its own, so nothing is read here. The header is fetched while the
// restore is still running, and its release text is copied into a member so that it outlives the
// local FileInfo.
void RELEASE_PROBE::restore_fields() {
    FileInfo info;
    api_get_file_info(info);
    release_seen_ = info.release();
}
// The probe names no other entity, so there is nothing to scan, and no pointers to fix after a
// copy.
void RELEASE_PROBE::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void RELEASE_PROBE::copy_fields(ENTITY_LIST&, const RELEASE_PROBE*, pointer_map*, logical,
                                SCAN_TYPE) {}
void RELEASE_PROBE::fix_fields(ENTITY*[], SCAN_TYPE) {}
void RELEASE_PROBE::fixup_fields(RELEASE_PROBE*) const {}

namespace {

// The date is 24 characters long, which is the @24 in front of it in the expected headers.
constexpr const char* fixed_date = "Mon Jan 01 00:00:00 2024";

class FileRoundTripTest : public LeakCheckedTest {
  protected:
    // Only the product id and the date are given. The release text is left to the default of the
    // save version, which the version cases rely on.
    ScopedFileInfo header_{"vexo round trip", fixed_date};
};

// The attributes a save writes: reference links are the kernel's bookkeeping.
int chain_length(const ENTITY* entity) {
    int n = 0;
    for (const ATTRIB* a = entity->attrib(); a != nullptr; a = a->next())
        n += a->savable() ? 1 : 0;
    return n;
}

// Every entity of the model: topology, point, collections and all their attributes.
int entity_count(const sample_model& m) {
    // Each entity of the sample model must stand here once, since the total is compared with the
    // record count in the header. An entity added to the model has to be added here too.
    const ENTITY* owners[] = {m.body,     m.faces[0], m.faces[1],       m.edges[0],      m.edges[1],
                              m.edges[2], m.point,    m.collections[0], m.collections[1]};
    int n = 0;
    for (const ENTITY* e : owners)
        n += 1 + chain_length(e);
    return n;
}

struct version_case {
    int version;
    // The version divided by 100, then the remainder without padding: 3101 gives 31.1 and 1599
    // gives 15.99.
    const char* release;  // the default release text of the version
};

// GoogleTest finds this by overload and prints the version in failure messages instead of the raw
// bytes of the struct.
void PrintTo(const version_case& c, std::ostream* os) {
    *os << c.version;
}

class FileVersionRoundTripTest : public FileRoundTripTest,
                                 public ::testing::WithParamInterface<version_case> {};

TEST_P(FileVersionRoundTripTest, ModelComesBackEqualAndSavesToTheSameBytes) {
    const version_case& c = GetParam();
    // Stays in force to the end of the test, so the second save below is written at the same
    // version as the first.
    ScopedSaveVersion version(c.version);
    ENTITY_LIST original, restored;
    const sample_model m = build_sample_model(original);
    const std::string text = save_to_text(original);

    const std::string count = std::to_string(entity_count(m));
    // The 4 is the number of top-level entities: the body, the point and the two collections. Each
    // string follows its length, so version 100 gives "@14 VEXO 1.0 LINUX" and version 1599 gives
    // "@16 VEXO 15.99 LINUX".
    const std::string header = "VEXO TEXT " + std::to_string(c.version) + " " + count + " 4\n" +
                               " @15 vexo round trip @" +
                               std::to_string(std::string(c.release).size()) + " " + c.release +
                               " @24 " + fixed_date + "\n";
    EXPECT_EQ(text.substr(0, header.size()), header);

    const outcome result = restore_from_text(text, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(result.warnings().empty());
    EXPECT_TRUE(same_model(original, restored));
    // Stricter than the model comparison: record numbering and attribute order must survive the
    // restore as well.
    EXPECT_EQ(save_to_text(restored), text);

    FileInfo info;
    api_get_file_info(info);
    EXPECT_STREQ(info.product_id(), "vexo round trip");
    EXPECT_STREQ(info.release(), c.release);
    EXPECT_STREQ(info.date(), fixed_date);
    EXPECT_EQ(info.version(), c.version);
    EXPECT_EQ(std::to_string(info.entity_count()), count);

    delete_all(original);
    delete_all(restored);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FileVersionRoundTripTest,
    ::testing::Values(version_case{100, "VEXO 1.0 LINUX"}, version_case{1500, "VEXO 15.0 LINUX"},
                      version_case{1599, "VEXO 15.99 LINUX"}, version_case{1600, "VEXO 16.0 LINUX"},
                      version_case{1799, "VEXO 17.99 LINUX"}, version_case{1800, "VEXO 18.0 LINUX"},
                      version_case{3100, "VEXO 31.0 LINUX"}, version_case{3101, "VEXO 31.1 LINUX"},
                      version_case{3200, "VEXO 32.0 LINUX"}, version_case{3201, "VEXO 32.1 LINUX"},
                      version_case{3300, "VEXO 33.0 LINUX"}, version_case{3399, "VEXO 33.99 LINUX"},
                      version_case{3400, "VEXO 34.0 LINUX"}, version_case{3500, "VEXO 35.0 LINUX"}),
    [](const ::testing::TestParamInfo<version_case>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, and they must be
        // unique, so no version may be listed twice.
        return "v" + std::to_string(info.param.version);
    });

// Worked out by hand from the record layout: identifiers most derived first, then ENTITY's
// first attribute, ATTRIB's next / previous / owner, then each class's own fields.
TEST_F(FileRoundTripTest, RecordsHaveTheirExactLayout) {
    ScopedSaveVersion version(3500);
    ScopedFileInfo header("golden", fixed_date);
    BODY* body = new BODY();
    FACE* face = new FACE(body);
    EDGE* edge = new EDGE(face);
    // The value holds a space and #, a newline and an @, all of which also occur as marks in the
    // text form. Only the length in front, 7, tells the reader where it ends.
    api_add_generic_named_attribute(edge, "note", "a #b\n@c");
    // One character, but its length is written as 3, since wide strings are stored and counted as
    // UTF-8 bytes.
    api_add_generic_named_attribute(edge, "mark", L"\u25C6");
    // Negative zero compares equal to zero, so only the written "-0" shows that the sign was kept.
    api_add_generic_named_attribute(edge, "r", -0.0);
    APOINT* point = new APOINT(KEPposition(0.5, -2.0, 1e300));
    point->add_owner(edge);
    KEPCOLLECTION* collection = new KEPCOLLECTION(face);
    ENTITY_LIST top;
    top.add(body);
    top.add(point);
    top.add(collection);

    // Top-level entities take records 0 to 2 in list order; the rest are numbered as they are
    // first referred to. The body names the face (3), the point names the edge (4), then the face
    // names its collection link (5) and the edge its first attribute (6). The collection's member
    // is the face again, so it reuses $3. $-1 stands for no entity.
    EXPECT_EQ(save_to_text(top),
              "VEXO TEXT 3500 9 3\n"
              " @6 golden @15 VEXO 35.0 LINUX @24 Mon Jan 01 00:00:00 2024\n"
              "-0 body:1 $-1 1 $3 #\n"
              "-1 point:1 $-1 0.5 -2 1e+300 1 1 $4 #\n"
              "-2 collection:1 $-1 0 0 0 1 $3 #\n"
              "-3 face:1 $5 $0 1 $4 #\n"
              "-4 edge:1 $6 $3 #\n"
              "-5 collection_member:2 attrib:1 $-1 $-1 $-1 $3 $2 #\n"
              "-6 string_attrib:3 name_attrib:2 attrib:1 $-1 $7 $-1 $4 @4 note @7 a #b\n@c #\n"
              "-7 wstring_attrib:3 name_attrib:2 attrib:1 $-1 $8 $6 $4 @4 mark @3 \xE2\x97\x86 #\n"
              "-8 real_attrib:3 name_attrib:2 attrib:1 $-1 $-1 $7 $4 @1 r -0 #\n"
              "End-of-VEXO-data\n");
    delete_all(top);
}

TEST_F(FileRoundTripTest, ReferencesToOneEntityComeBackToOneEntity) {
    ENTITY_LIST original, restored;
    build_sample_model(original);
    ASSERT_TRUE(restore_from_text(save_to_text(original), restored).ok());
    const auto* body = static_cast<const BODY*>(restored[0]);
    const auto* point = static_cast<const APOINT*>(restored[1]);
    const auto* first = static_cast<const KEPCOLLECTION*>(restored[2]);
    const auto* second = static_cast<const KEPCOLLECTION*>(restored[3]);
    // Checks the unchecked casts above before any of the pointers is used as its class; the
    // assertion ends the test if the order of the list has changed.
    ASSERT_TRUE(is_BODY(body) && is_APOINT(point) && is_KEPCOLLECTION(first) &&
                is_KEPCOLLECTION(second));

    // The links of both members of a collection name the one restored collection.
    for (const KEPCOLLECTION* collection : {first, second}) {
        ASSERT_EQ(collection->member_count(), 2);
        for (int i = 0; i < collection->member_count(); ++i)
            EXPECT_NE(find_collection_link(collection->member(i), collection), nullptr);
    }
    // Members, owners and topology name the entities that the body reaches.
    const FACE* shared_face = body->face(1);
    // These compare addresses, so an equal but separate copy of the face would fail.
    EXPECT_EQ(first->member(0), shared_face);
    EXPECT_EQ(first->member(1), shared_face->edge(0));
    EXPECT_EQ(second->member(0), shared_face);
    EXPECT_EQ(second->member(1), point);
    ASSERT_EQ(point->owner_count(), 2);
    EXPECT_EQ(point->owner_at(0), body->face(0));
    EXPECT_EQ(point->owner_at(1), body->face(0)->edge(0));

    delete_all(original);
    delete_all(restored);
}

TEST_F(FileRoundTripTest, TopLevelListKeepsItsOrderAndSkipsWhatIsNotSaved) {
    BODY* body = new BODY();
    FACE* face = new FACE(body);
    EDGE* edge = new EDGE(face);
    APOINT* point = new APOINT(KEPposition(1, 2, 3));
    BODY* lost = new BODY();
    api_del_entity(lost);
    // A collection saved alone does not save its members' links.
    KEPCOLLECTION* alone = new KEPCOLLECTION(point);
    alone->set_collection_save_behavior(collection_save_behavior::save_alone);
    // The link is the attribute that the collection put on its member, the point. It is listed
    // below to show that an unsavable entity is passed over even when named at top level.
    ATTRIB* unsavable_link = find_attrib(point, ATTRIB_COLLECTION_MEMBER_TYPE);
    ASSERT_FALSE(unsavable_link->savable());

    // Edge and face come after one another in reverse of their ownership, and the body between
    // them, so references must resolve both forward and backward. The deleted body and the
    // unsavable link should leave no gap in the order.
    ENTITY* const listed[] = {edge, point, lost, unsavable_link, alone, body, face};
    ENTITY_LIST top, restored;
    for (ENTITY* e : listed)
        top.add(e);
    ASSERT_TRUE(restore_from_text(save_to_text(top), restored).ok());

    const char* expected[] = {"edge", "point", "collection", "body", "face"};
    ASSERT_EQ(restored.count(), 5);
    for (int i = 0; i < restored.count(); ++i)
        EXPECT_STREQ(restored[i]->type_name(), expected[i]);
    EXPECT_EQ(static_cast<EDGE*>(restored[0])->face(), restored[4]);
    EXPECT_EQ(static_cast<FACE*>(restored[4])->body(), restored[3]);
    // The only member link was not saved, so the collection comes back empty and the point without
    // attributes.
    EXPECT_EQ(static_cast<KEPCOLLECTION*>(restored[2])->member_count(), 0);
    EXPECT_EQ(restored[1]->attrib(), nullptr);

    delete_all(restored);
    // The originals are deleted one by one, not through the list, which also holds the body
    // deleted above and the link that belongs to the point. Deleting the body takes its face and
    // edge along.
    api_del_entity(alone);
    api_del_entity(point);
    api_del_entity(body);
}

TEST_F(FileRoundTripTest, GivenReleaseTextReplacesTheDefault) {
    ScopedSaveVersion version(3500);
    FileInfo given;
    given.set_product_id("with release");
    given.set_release("custom release 7");
    given.set_date(fixed_date);
    api_set_file_info(given);
    BODY* body = new BODY();
    ENTITY_LIST top, restored;
    top.add(body);
    const std::string text = save_to_text(top);
    // Cuts out the first two lines, the whole header, by searching for the second newline from
    // just after the first.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "VEXO TEXT 3500 1 1\n @12 with release @16 custom release 7 @24 " +
                  std::string(fixed_date) + "\n");
    ASSERT_TRUE(restore_from_text(text, restored).ok());
    FileInfo info;
    api_get_file_info(info);
    EXPECT_STREQ(info.release(), "custom release 7");
    EXPECT_EQ(info.entity_count(), 1);
    EXPECT_EQ(get_save_release_text(), "custom release 7");
    delete_all(top);
    delete_all(restored);
}

// The fixture gives no release text, so the default applies.
TEST_F(FileRoundTripTest, TheSaveReleaseTextDefaultsToThatOfTheSaveVersion) {
    ScopedSaveVersion version(3300);
    EXPECT_EQ(get_save_release_text(), default_release_text(3300));
}

// Records can tell which release wrote the file they are read from, and a later restore of
// another file does not see the header of the one before.
TEST_F(FileRoundTripTest, DuringARestoreTheHeaderIsThatOfTheFileBeingRead) {
    RELEASE_PROBE* probe = new RELEASE_PROBE();
    ENTITY_LIST top;
    top.add(probe);
    // Two passes are needed: if the header of the first file lingered, the second probe would note
    // "first writer".
    for (const char* release : {"first writer", "second writer"}) {
        SCOPED_TRACE(release);
        FileInfo given;
        given.set_release(release);
        api_set_file_info(given);
        const std::string text = save_to_text(top);
        ENTITY_LIST restored;
        ASSERT_TRUE(restore_from_text(text, restored).ok());
        ASSERT_TRUE(is_RELEASE_PROBE(restored[0]));
        EXPECT_EQ(static_cast<RELEASE_PROBE*>(restored[0])->release_seen(), release);
        delete_all(restored);
    }
    delete_all(top);
}

}  // namespace
