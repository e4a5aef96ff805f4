// The datum target and its info: positions it registers with, the two forms of its texts, the
// record of every version, scans, copies and transforms.

#include <string>
#include <vector>

#include "datum_test_support.hxx"

namespace {

const char* const target_chain = "datum_target:1";

KEPXPMI_DATUMTGT* as_target(ENTITY* entity) {
    EXPECT_TRUE(is_KEPXPMI_DATUMTGT(entity));
    return static_cast<KEPXPMI_DATUMTGT*>(entity);
}

// A target of datum "A" standing on a face, with its first position only.
struct target_model {
    FACE* face = new FACE();
    KEPXPMI_DATUM* datum = new KEPXPMI_DATUM("A");
    APOINT* point = new APOINT(KEPposition(1, 2, 3));
    KEPXPMI_DATUMTGT* target = nullptr;

    explicit target_model(KEPXPMI_DATUMTGT_INFO* info = nullptr) {
        target = new KEPXPMI_DATUMTGT(face, datum, datum_target_type{3}, point, nullptr, "T1", "n",
                                      info);
        datum->set_datumtgt_count(1);
        datum->set_datumtgt_at(0, target);
    }
    ENTITY_LIST top() const {
        ENTITY_LIST list;
        list.add(target);
        return list;
    }
    void remove() {
        ENTITY_LIST parts;
        for (ENTITY* e : std::vector<ENTITY*>{target, datum, face, point})
            parts.add(e);
        delete_all(parts);
    }
};

class DatumTargetTest : public DatumFamilyTest {};
class DatumTargetRoundTripTest : public DatumFormTest {};

TEST_F(DatumTargetTest, MissingTextsComeFromTheInfo) {
    struct text_case {
        const char* name;
        const char* narrow_name;
        const char* narrow_note;
        bool with_info;
        const char* expected_name;  // null: none
        const char* expected_note;
    };
    const text_case cases[] = {
        {"both given", "N", "M", true, "N", "M"},
        {"from the info", nullptr, nullptr, true, "wide name", "wide note"},
        {"name given, note from the info", "N", nullptr, true, "N", "wide note"},
        {"no info", nullptr, "M", false, nullptr, "M"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* target = new KEPXPMI_DATUMTGT(
            nullptr, nullptr, datum_target_type{}, nullptr, nullptr, c.narrow_name, c.narrow_note,
            c.with_info ? new KEPXPMI_DATUMTGT_INFO(L"wide name", L"wide note") : nullptr);
        for (auto [actual, expected] : {std::pair{target->get_name(), c.expected_name},
                                        std::pair{target->get_note(), c.expected_note}}) {
            if (expected == nullptr)
                EXPECT_EQ(actual, nullptr);
            else
                EXPECT_STREQ(actual, expected);
        }
        EXPECT_EQ(target->owner(), nullptr);
        api_del_entity(target);
    }
}

TEST_F(DatumTargetTest, TheInfoBuilderMakesTheWideTexts) {
    target_model m;
    EXPECT_EQ(m.target->get_info(), nullptr);
    EXPECT_STREQ(m.target->get_wname(), L"T1");
    EXPECT_STREQ(m.target->get_wnote(), L"n");
    EXPECT_EQ(m.target->get_display_properties(), nullptr);
    EXPECT_NE(m.target->get_info(), nullptr);

    KEPXPMI_DATUMTGT_INFO info(L"a", L"b");
    info.SetName(nullptr);
    info.SetNote(L"c");
    EXPECT_STREQ(info.GetName(), L"a");
    EXPECT_STREQ(info.GetNote(), L"c");
    m.remove();
}

// A target counts as one use of each point it is made with, and gives it back when lost, so that
// a point it alone used goes with it.
TEST_F(DatumTargetTest, ItUsesEachPositionOnceUntilItIsLost) {
    auto* edge = new EDGE();
    auto* shared = new APOINT(KEPposition(0, 0, 0));
    shared->add_owner(edge);
    struct position_case {
        const char* name;
        bool shared_first;  // else the own point, or none
        bool own_first;
    };
    for (const position_case& c : {position_case{"shared and own", true, false},
                                   {"own twice", false, true},
                                   {"own second only", false, false}}) {
        SCOPED_TRACE(c.name);
        auto* own = new APOINT(KEPposition(1, 0, 0));
        APOINT* first = c.shared_first ? shared : c.own_first ? own : nullptr;
        auto* target = new KEPXPMI_DATUMTGT(nullptr, nullptr, datum_target_type{}, first, own);
        EXPECT_EQ(own->use_count(), 1);
        EXPECT_EQ(own->owner_at(0), target);
        EXPECT_EQ(shared->use_count(), c.shared_first ? 2 : 1);
        ASSERT_TRUE(api_del_entity(target).ok());
        EXPECT_TRUE(own->is_deleted()) << "its only use went with the target";
        EXPECT_FALSE(shared->is_deleted());
        EXPECT_EQ(shared->use_count(), 1);
        EXPECT_EQ(shared->owner_count(), 1);
    }
    api_del_entity(edge);
    api_del_entity(shared);
}

// A copy of the target takes a copy of its position that counts the copied target alone: an
// owner left behind takes its use with it, and the copy goes with the copied target.
TEST_F(DatumTargetTest, ACopiedPositionCountsOnlyTheOwnersCopiedWithIt) {
    for (const bool edge_counts : {true, false}) {
        SCOPED_TRACE(edge_counts ? "an edge counting a use" : "an edge counting none");
        target_model m;
        auto* edge = new EDGE();
        m.point->add_owner(edge, edge_counts);
        ENTITY* copy = nullptr;
        ASSERT_TRUE(api_copy_entity(m.target, copy).ok());
        KEPXPMI_DATUMTGT* copied = as_target(copy);
        APOINT* point = copied->get_position1();
        ASSERT_NE(point, nullptr);
        ASSERT_NE(point, m.point);
        ASSERT_EQ(point->owner_count(), 1);
        EXPECT_EQ(point->owner_at(0), copied);
        EXPECT_EQ(point->use_count(), 1);
        EXPECT_EQ(m.point->use_count(), edge_counts ? 2 : 1) << "the original keeps its uses";
        ENTITY_LIST rest;
        rest.add(copied->get_geometry());
        rest.add(copied->owner());
        ASSERT_TRUE(api_del_entity(copied).ok());
        EXPECT_TRUE(point->is_deleted()) << "its only owner went";
        delete_all(rest);
        api_del_entity(edge);
        m.remove();
    }
}

// Copied along with its target and an owner that does not name it (an edge), a position is
// reached only through the target's copy and goes with it, whichever copy goes first. One that
// the caller copies itself is the caller's.
TEST_F(DatumTargetTest, ACopiedPositionGoesWithTheCopiedTargetWhateverItLists) {
    struct copy_case {
        const char* name;
        bool edge_counts;
        bool target_first;
        bool point_given;
    };
    const copy_case cases[] = {
        {"an edge counting a use, target deleted first", true, true, false},
        {"an edge counting a use, edge deleted first", true, false, false},
        {"an edge counting none, target deleted first", false, true, false},
        {"an edge counting none, edge deleted first", false, false, false},
        {"the point copied by the caller", true, true, true},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.name);
        target_model m;
        auto* edge = new EDGE();
        m.point->add_owner(edge, c.edge_counts);
        ENTITY_LIST in, out;
        in.add(m.target);
        in.add(edge);
        if (c.point_given)
            in.add(m.point);
        ASSERT_TRUE(api_copy_entity_list(in, out).ok());
        KEPXPMI_DATUMTGT* copied = as_target(out[0]);
        APOINT* point = copied->get_position1();
        ASSERT_NE(point, nullptr);
        ASSERT_EQ(point->owner_count(), 2);
        ENTITY_LIST rest;
        rest.add(copied->get_geometry());
        rest.add(copied->owner());
        ENTITY* first = c.target_first ? out[0] : out[1];
        ENTITY* second = c.target_first ? out[1] : out[0];
        ASSERT_TRUE(api_del_entity(first).ok());
        ASSERT_TRUE(api_del_entity(second).ok());
        EXPECT_EQ(point->is_deleted(), !c.point_given);
        if (c.point_given)
            api_del_entity(point);
        delete_all(rest);
        api_del_entity(edge);
        m.remove();
    }
}

// The record: type, geometry, two positions, then the texts below 1800 or the info from 1800,
// and last the datum.
TEST_F(DatumTargetTest, WritesItsReferencesThenItsTextsOrItsInfoThenItsDatum) {
    struct record_case {
        int version;
        const char* data;
    };
    for (const record_case& c : {record_case{1600, "$-1 3 $1 $2 $-1 @2 T1 @1 n $3"},
                                 {1799, "$-1 3 $1 $2 $-1 @2 T1 @1 n $3"},
                                 {1800, "$-1 3 $1 $2 $-1 1 3500 $-1 @2 T1 @1 n $3"}}) {
        SCOPED_TRACE(c.version);
        target_model m;
        EXPECT_EQ(record_data(save_to_text_at(m.top(), c.version), target_chain), c.data);
        m.remove();
    }
    auto* bare = new KEPXPMI_DATUMTGT();
    ENTITY_LIST list;
    list.add(bare);
    EXPECT_EQ(record_data(save_to_text_at(list, 1700), target_chain),
              "$-1 0 $-1 $-1 $-1 @0  @0  $-1");
    api_del_entity(bare);
}

TEST_P(DatumTargetRoundTripTest, ComesBackAtEachVersionBoundary) {
    for (const int version : {1600, 1799, 1800, 3500}) {
        SCOPED_TRACE(version);
        KEPXPMI_DISPLAY_PROPERTIES* display =
            display_properties(KEPposition(4, 5, 6), KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
        target_model m(new KEPXPMI_DATUMTGT_INFO(L"T1", nullptr, display));
        ENTITY_LIST restored;
        round_trip(m.top(), version, restored);
        ASSERT_EQ(restored.count(), 1);
        KEPXPMI_DATUMTGT* target = as_target(restored[0]);
        EXPECT_EQ(target->get_datum_target_type(), datum_target_type{3});
        EXPECT_STREQ(target->get_name(), "T1");
        // From 1800 only the info's texts are saved, and the info held no note.
        EXPECT_STREQ(target->get_note(), version < 1800 ? "n" : "");
        ASSERT_TRUE(is_FACE(target->get_geometry()));
        ASSERT_TRUE(is_APOINT(target->get_position1()));
        EXPECT_EQ(target->get_position1()->coords(), KEPposition(1, 2, 3));
        EXPECT_EQ(target->get_position1()->owner_at(0), target);
        EXPECT_EQ(target->get_position1()->use_count(), 1);
        EXPECT_EQ(target->get_position2(), nullptr);
        KEPXPMI_DATUM* datum = target->owner();
        ASSERT_TRUE(is_KEPXPMI_DATUM(datum));
        EXPECT_EQ(datum->get_datumtgt_at(0), target);
        KEPXPMI_DISPLAY_PROPERTIES* restored_display = nullptr;
        if (version < 1800) {
            EXPECT_EQ(target->get_info(), nullptr);
        } else {
            ASSERT_NE(target->get_info(), nullptr);
            EXPECT_STREQ(target->get_info()->GetNote(), L"");
            restored_display = target->get_info()->GetDisplayProperties();
            ASSERT_NE(restored_display, nullptr);
            EXPECT_EQ(restored_display->get_disp_pt(), KEPposition(4, 5, 6));
        }
        ENTITY_LIST parts;
        for (ENTITY* e :
             std::vector<ENTITY*>{target, datum, target->get_geometry(), restored_display})
            parts.add(e);
        delete_all(parts);
        m.remove();
        api_del_entity(display);
    }
}

// Before 1600 the target is not written, and its position does not list it among its owners: the
// read point saves as it was read.
TEST_P(DatumTargetRoundTripTest, APositionSavedWithoutItsTargetSavesAsItWasRead) {
    target_model m;
    ENTITY_LIST list, restored;
    list.add(m.point);
    round_trip(list, 1500, restored);
    ASSERT_EQ(restored.count(), 1);
    const APOINT* point = static_cast<const APOINT*>(restored[0]);
    EXPECT_EQ(point->owner_count(), 0);
    EXPECT_EQ(point->use_count(), 1) << "the use count is the point's own";
    delete_all(restored);
    m.remove();
}

INSTANTIATE_FILE_FORMS(DatumTargetRoundTripTest);

// What a writer of version 17.0 wrote: name and note as multibyte strings, no info. The target
// keeps them so until something asks for the wide ones.
TEST_F(DatumTargetTest, AVersion17RecordKeepsItsMultibyteTexts) {
    const std::string file =
        "VEXO TEXT 1700 2 1\n @0  @15 VEXO 17.0 LINUX @1 d\n"
        "-0 datum_target:1 $-1 5 $-1 $1 $-1 @2 T1 @6 corner $-1 #\n"
        "-1 point:1 $-1 1 2 3 1 1 $0 #\nEnd-of-VEXO-data\n";
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    KEPXPMI_DATUMTGT* target = as_target(restored[0]);
    EXPECT_EQ(target->get_datum_target_type(), datum_target_type{5});
    EXPECT_STREQ(target->get_name(), "T1");
    EXPECT_STREQ(target->get_note(), "corner");
    EXPECT_EQ(target->get_info(), nullptr);
    ASSERT_NE(target->get_position1(), nullptr);
    EXPECT_EQ(target->get_position1()->owner_at(0), target);
    EXPECT_STREQ(target->get_wnote(), L"corner");
    EXPECT_EQ(record_data(save_to_text(restored), target_chain),
              "$-1 5 $-1 $1 $-1 1 3500 $-1 @2 T1 @6 corner $-1");
    delete_all(restored);
}

// A file may give a target a position that lists no owner, or that counts uses of owners it
// does not list. Nothing counts such a point, and it goes with the target naming it, as its copy
// goes with the target's copy: nothing of the file is left once the caller deletes what it was
// given.
TEST_F(DatumTargetTest, APositionListingNoOwnerGoesWithTheTargetNamingIt) {
    for (const char* point : {"point:1 $-1 1 2 3 0 0",        // no owner, no use
                              "point:1 $-1 1 2 3 1 0",        // no owner, a use
                              "point:1 $-1 1 2 3 3 1 $0"}) {  // the target, and three uses
        SCOPED_TRACE(point);
        const std::string file =
            "VEXO TEXT 1700 2 1\n @0  @15 VEXO 17.0 LINUX @1 d\n"
            "-0 datum_target:1 $-1 5 $-1 $1 $-1 @2 T1 @6 corner $-1 #\n-1 " +
            std::string(point) + " #\nEnd-of-VEXO-data\n";
        ENTITY_LIST restored;
        const outcome result = restore_from_text(file, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ASSERT_EQ(restored.count(), 1);
        KEPXPMI_DATUMTGT* target = as_target(restored[0]);
        const APOINT* position = target->get_position1();
        ASSERT_NE(position, nullptr);
        ENTITY* copy = nullptr;
        ASSERT_TRUE(api_copy_entity(target, copy).ok());
        const APOINT* copied_position = as_target(copy)->get_position1();
        ASSERT_NE(copied_position, nullptr);
        ASSERT_TRUE(api_del_entity(copy).ok());
        EXPECT_TRUE(copied_position->is_deleted()) << "the copy";
        ASSERT_TRUE(api_del_entity(target).ok());
        EXPECT_TRUE(position->is_deleted());
    }
}

class DatumTargetHandMadeFileTest : public HandMadeFileTest {};
INSTANTIATE_TEST_SUITE_P(Forms, DatumTargetHandMadeFileTest, ::testing::Values(TRUE, FALSE),
                         form_name);

// The record with each "$T" naming record t and each "$O" record o.
std::string with_records(std::string record, int t, int o) {
    for (const auto& [mark, index] : {std::pair{"$T", t}, std::pair{"$O", o}}) {
        for (std::size_t at = record.find(mark); at != std::string::npos; at = record.find(mark))
            record.replace(at, 2, "$" + std::to_string(index));
    }
    return record;
}

// A position may list owners that do not name it (an edge, a target standing elsewhere), and
// may leave out the target that does. The file gives the caller the target and that owner, not
// the point: once the target is gone nothing reaches the point, which must go with it, whichever
// of the two the caller deletes first. The point still lists its owners as read.
TEST_P(DatumTargetHandMadeFileTest, APositionGoesWithTheLastTargetNamingItWhateverItLists) {
    struct owner_case {
        const char* name;
        const char* other;  // the other top-level record, O
        const char* point;  // the point's use count and owners
        int owners;
    };
    const owner_case cases[] = {
        {"an edge counting no use", "edge:1 $-1 $-1", "0 1 $O", 1},
        {"an edge counting a use", "edge:1 $-1 $-1", "1 1 $O", 1},
        {"an edge, and uses it does not list", "edge:1 $-1 $-1", "3 1 $O", 1},
        {"a target standing elsewhere", "datum_target:1 $-1 0 $-1 $-1 $-1 0 $-1", "1 1 $O", 1},
        {"an edge and the target, a use each", "edge:1 $-1 $-1", "2 2 $O $T", 2},
    };
    for (const owner_case& c : cases) {
        for (const bool target_first : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (target_first ? ", target deleted first" : ""));
            const int t = target_first ? 0 : 1;
            const std::string target = "datum_target:1 $-1 0 $-1 $2 $-1 0 $-1";
            const std::string point =
                with_records(std::string("point:1 $-1 1.0 2.0 3.0 ") + c.point, t, 1 - t);
            const std::string file = target_first ? hand_made_file(2, {target, c.other, point})
                                                  : hand_made_file(2, {c.other, target, point});
            const outcome result = restore(file, [&](const ENTITY_LIST& top) {
                ASSERT_EQ(top.count(), 2);
                const APOINT* position = as_target(top[t])->get_position1();
                ASSERT_NE(position, nullptr);
                EXPECT_EQ(position->owner_count(), c.owners);
            });
            EXPECT_TRUE(result.ok()) << result.error_message();
        }
    }
}

// Unreached targets before the point they name and that lists them: dropped one by one, they
// leave the point as it is, rather than each taking itself out of its owners (a search of them
// all) until the last takes the point with it. The point is dropped in its turn.
TEST_P(DatumTargetHandMadeFileTest, UnreachedTargetsBeforeTheirPositionLeaveItToItsTurn) {
    constexpr int targets = 50;
    const int point = targets + 1;
    std::string text = "VEXO TEXT 3500 " + std::to_string(targets + 2) + " 1\n @9 hand made" +
                       " @15 VEXO 35.0 LINUX @24 " + hand_made_date + "\n-0 edge:1 $-1 $-1 #\n";
    std::string point_record =
        "point:1 $-1 1.0 2.0 3.0 " + std::to_string(targets) + " " + std::to_string(targets);
    std::vector<std::string> expected;
    for (int i = 1; i <= targets; ++i) {
        text += "-" + std::to_string(i) + " datum_target:1 $-1 0 $-1 $" + std::to_string(point) +
                " $-1 0 $-1 #\n";
        point_record += " $" + std::to_string(i);
        expected.push_back("record " + std::to_string(i) + ": the saved entities do not reach it");
    }
    text += "-" + std::to_string(point) + " " + point_record + " #\nEnd-of-VEXO-data\n";
    expected.push_back("record " + std::to_string(point) + ": the saved entities do not reach it");
    const outcome result = restore(text);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(result.warnings().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(result.warnings()[i].find(expected[i]), std::string::npos)
            << result.warnings()[i];
}

// A target that stands on itself and names itself as its datum: the geometry may be any entity,
// the datum must be a datum. It transforms, copies and saves (with the info a save makes) once
// round, and goes without a trace.
TEST_F(DatumTargetTest, ATargetNamingItselfIsReadAsItCanBe) {
    const std::string file = text_file({"datum_target:1 $-1 0 $0 $-1 $-1 0 $0"});
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(warned(result, wrong_class_warning));
    KEPXPMI_DATUMTGT* target = as_target(restored[0]);
    EXPECT_EQ(target->get_geometry(), target);
    EXPECT_EQ(target->owner(), nullptr);
    ASSERT_TRUE(api_transform_entity(target, translate_transf(KEPvector(1, 0, 0))).ok());
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(target, copy).ok());
    EXPECT_EQ(as_target(copy)->get_geometry(), copy);
    EXPECT_EQ(record_data(save_to_text(restored), target_chain),
              "$-1 0 $0 $-1 $-1 1 3500 $-1 @0  @0  $-1");
    api_del_entity(copy);
    delete_all(restored);
}

TEST_F(DatumTargetTest, AStoredTypeOutsideZeroToSevenReadsAsZero) {
    struct type_case {
        int stored;
        int read;
    };
    for (const type_case& c : {type_case{7, 7}, {0, 0}, {8, 0}, {-1, 0}}) {
        SCOPED_TRACE(c.stored);
        ENTITY_LIST restored;
        const std::string record =
            "datum_target:1 $-1 " + std::to_string(c.stored) + " $-1 $-1 $-1 0 $-1";
        ASSERT_TRUE(restore_from_text(text_file({record}), restored).ok());
        EXPECT_EQ(as_target(restored[0])->get_datum_target_type(), datum_target_type{c.read});
        delete_all(restored);
    }
}

// From 1800 the file holds only the wide texts; the fix pass makes the multibyte ones, and a
// text the info does not give becomes "".
TEST_F(DatumTargetTest, ARestoredInfoGivesTheMultibyteTexts) {
    struct info_case {
        const char* info;
        const char* name;  // null: none
        const char* note;
    };
    for (const info_case& c : {info_case{"1 3500 $-1 @1 N @1 M", "N", "M"},
                               {"1 3500 $-1 @0  @0 ", "", ""},
                               {"0", nullptr, nullptr}}) {
        SCOPED_TRACE(c.info);
        ENTITY_LIST restored;
        const std::string record =
            std::string("datum_target:1 $-1 0 $-1 $-1 $-1 ") + c.info + " $-1";
        ASSERT_TRUE(restore_from_text(text_file({record}), restored).ok());
        KEPXPMI_DATUMTGT* target = as_target(restored[0]);
        if (c.name == nullptr) {
            EXPECT_EQ(target->get_name(), nullptr);
            EXPECT_EQ(target->get_note(), nullptr);
        } else {
            EXPECT_STREQ(target->get_name(), c.name);
            EXPECT_STREQ(target->get_note(), c.note);
        }
        delete_all(restored);
    }
}

// An empty text made on restoring is the shared one, in the target and in its copy, and it
// stays empty through the copy, a transform and the release of both.
TEST_F(DatumTargetTest, EmptyRestoredTextsAreTheSharedEmptyText) {
    ENTITY_LIST restored;
    ASSERT_TRUE(
        restore_from_text(text_file({"datum_target:1 $-1 0 $-1 $-1 $-1 1 3500 $-1 @0  @0  $-1"}),
                          restored)
            .ok());
    KEPXPMI_DATUMTGT* target = as_target(restored[0]);
    EXPECT_EQ(target->get_name(), vexo_shared_empty_text());
    EXPECT_EQ(target->get_note(), vexo_shared_empty_text());
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(target, copy).ok());
    EXPECT_EQ(as_target(copy)->get_name(), vexo_shared_empty_text());
    ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(1, 0, 0))).ok());
    api_del_entity(copy);
    delete_all(restored);
    EXPECT_STREQ(vexo_shared_empty_text(), "");
}

TEST_F(DatumTargetTest, ReferencesNamingAnotherClassReadAsAbsentWithAWarning) {
    // Positions and datum name a face; the geometry may be any entity.
    const std::string file =
        text_file({"datum_target:1 $-1 0 $1 $1 $1 0 $1", "face:1 $-1 $-1 0"}, 2);
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(warned(result, wrong_class_warning));
    KEPXPMI_DATUMTGT* target = as_target(restored[0]);
    EXPECT_EQ(target->get_geometry(), restored[1]);
    EXPECT_EQ(target->get_position1(), nullptr);
    EXPECT_EQ(target->get_position2(), nullptr);
    EXPECT_EQ(target->owner(), nullptr);
    delete_all(restored);
}

TEST_F(DatumTargetTest, HostileRecordsFailCleanly) {
    const std::vector<std::vector<std::string>> cases = {
        {"datum_target:1 $-1 0 $-1 $-1 $-1 0"},
        {"datum_target:1 $-1 0 $-1 $-1 $-1 1 3500 $-1 @1 N $-1"},
        {"datum_target:1 $-1 0 $5 $-1 $-1 0 $-1"},
    };
    caller_model caller;
    for (const std::vector<std::string>& records : cases) {
        SCOPED_TRACE(records[0]);
        EXPECT_FALSE(caller.restore(text_file(records)).ok());
    }
}

// A scan for deletion takes the positions along but neither the geometry nor the datum.
TEST_F(DatumTargetTest, AScanForDeletionTakesOnlyThePositions) {
    target_model m;
    for (const SCAN_TYPE reason : {SCAN_COPY, SCAN_DELETE}) {
        SCOPED_TRACE(reason);
        ENTITY_LIST scanned;
        m.target->copy_scan(scanned, reason);
        EXPECT_GE(scanned.lookup(m.point), 0);
        EXPECT_EQ(scanned.lookup(m.face) >= 0, reason != SCAN_DELETE);
        EXPECT_EQ(scanned.lookup(m.datum) >= 0, reason != SCAN_DELETE);
    }
    m.remove();
}

// The info's copy names the same display properties and carries the stamp of a new record.
TEST_F(DatumTargetTest, AnInfoCopySharesTheDisplayPropertiesAndTakesANewStamp) {
    const std::string file = text_file(
        {"datum_target:1 $-1 0 $-1 $-1 $-1 1 1234 $1 @1 N @0  $-1", "display_properties:1 $-1 0"});
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(file, restored).ok());
    const KEPXPMI_DATUMTGT_INFO* read = as_target(restored[0])->get_info();
    ASSERT_NE(read, nullptr);
    ENTITY* restored_display = read->GetDisplayProperties();
    ASSERT_NE(restored_display, nullptr);
    auto* holder = new KEPXPMI_DATUMTGT(nullptr, nullptr, datum_target_type{}, nullptr, nullptr,
                                        nullptr, nullptr, new KEPXPMI_DATUMTGT_INFO(*read));
    EXPECT_EQ(holder->get_display_properties(), restored_display);
    EXPECT_EQ(record_data(text_of({holder}), target_chain),
              "$-1 0 $-1 $-1 $-1 1 3500 $1 @1 N @0  $-1");
    EXPECT_EQ(record_data(save_to_text(restored), target_chain),
              "$-1 0 $-1 $-1 $-1 1 1234 $1 @1 N @0  $-1")
        << "the restored record keeps its stamp";
    api_del_entity(holder);
    api_del_entity(restored_display);
    delete_all(restored);
}

TEST_F(DatumTargetTest, ATransformMovesItsDisplayPropertiesNotItsGeometryOrPositions) {
    KEPXPMI_DISPLAY_PROPERTIES* display =
        display_properties(KEPposition(1, 1, 1), KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
    target_model m(new KEPXPMI_DATUMTGT_INFO(nullptr, nullptr, display));
    ASSERT_TRUE(api_transform_entity(m.target, translate_transf(KEPvector(0, 0, 5))).ok());
    EXPECT_EQ(display->get_disp_pt(), KEPposition(1, 1, 6));
    EXPECT_EQ(m.point->coords(), KEPposition(1, 2, 3));
    m.remove();
    api_del_entity(display);
}

// A kernel copy's display properties are its own, as a datum's copy's are: moving the copy, then
// losing it, leaves the original's where they were.
TEST_F(DatumTargetTest, ACopyMovesAndLosesDisplayPropertiesOfItsOwn) {
    KEPXPMI_DISPLAY_PROPERTIES* display = display_properties(
        KEPposition(1, 1, 1), KEPvector(0, 0, 1), KEPvector(1, 0, 0), leader_list({leader_to(2)}));
    target_model m(new KEPXPMI_DATUMTGT_INFO(L"T1", L"n", display));
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(m.target, copy).ok());
    KEPXPMI_DATUMTGT* copied = as_target(copy);
    ASSERT_NE(copied->get_display_properties(), nullptr);
    EXPECT_NE(copied->get_display_properties(), display);
    ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(0, 0, 5))).ok());
    EXPECT_EQ(copied->get_display_properties()->get_disp_pt(), KEPposition(1, 1, 6));
    EXPECT_EQ(display->get_disp_pt(), KEPposition(1, 1, 1));
    EXPECT_EQ(leader_at(display->get_leaders(), 0)->get_tail_pt(), KEPposition(2, 0, 0));
    ENTITY_LIST copies;
    for (ENTITY* e : std::vector<ENTITY*>{copy, copied->owner(), copied->get_geometry(),
                                          copied->get_position1()})
        copies.add(e);
    delete_all(copies);
    EXPECT_FALSE(display->is_deleted());
    m.remove();
}

// The copy constructor names the same entities and does not count as a use of the positions.
TEST_F(DatumTargetTest, TheCopyConstructorNamesTheSameEntities) {
    target_model m;
    auto* copy = new KEPXPMI_DATUMTGT(*m.target);
    EXPECT_EQ(copy->get_geometry(), m.face);
    EXPECT_EQ(copy->get_position1(), m.point);
    EXPECT_EQ(copy->owner(), m.datum);
    EXPECT_NE(copy->get_name(), m.target->get_name());
    EXPECT_STREQ(copy->get_name(), "T1");
    EXPECT_EQ(m.point->use_count(), 1);
    api_del_entity(copy);
    EXPECT_FALSE(m.point->is_deleted());
    m.remove();
}

}  // namespace
