// The display position and display properties records: values, copies, transforms, sizes, and
// their inline file records read through the display properties entity that owns them.

#include <string>
#include <vector>

#include "hand_made_files.hxx"
#include "presentation_test_support.hxx"

namespace {

// Entities made or restored by these tests are deleted by hand before the test ends, while records
// made as locals go with their scope. A new test on this fixture has to do the same.
class DisplayRecordsTest : public LeakCheckedTest {};

constexpr double pi = 3.14159265358979323846;

// The name goes into SCOPED_TRACE, so a failure inside the loop tells which transform caused it.
struct transform_case {
    const char* name;
    KEPtransf transform;
};

// The expected values come from applying the same transform to a bare point and bare vectors, not
// from constants. Under the plain translation (1, 2, 3) must become (2, 0, 8), while both
// directions keep their heading. The last case combines all three kinds, so a step applied in the
// wrong order shows up too.
TEST_F(DisplayRecordsTest, PositionTransformMovesThePointAndKeepsUnitDirections) {
    const KEPposition point(1, 2, 3);
    // Deliberately not of unit length: the transform leaves them unit vectors in any case.
    const KEPvector normal(0, 0, 3);
    const KEPvector direction(0.5, 0, 0);
    const std::vector<transform_case> cases = {
        {"scale 2", scale_transf(2)},
        {"scale 0.5", scale_transf(0.5)},
        {"rotation about z", rotate_transf(pi / 2, KEPvector(0, 0, 1))},
        {"translation", translate_transf(KEPvector(1, -2, 5))},
        {"scale, rotation and translation", scale_transf(3) *
                                                rotate_transf(pi / 3, KEPvector(1, 1, 0)) *
                                                translate_transf(KEPvector(4, 0, 0))},
    };
    for (const transform_case& c : cases) {
        SCOPED_TRACE(c.name);
        KEPXPMI_DISPLAY_POSITION_INFO record(point, normal, direction);
        record.apply_transform(c.transform);

        KEPposition moved = point;
        moved *= c.transform;
        KEPvector turned_normal = normal;
        turned_normal *= c.transform;
        KEPvector turned_direction = direction;
        turned_direction *= c.transform;
        expect_near(moved, record.GetDisplayPoint(), 1e-12, "display point");
        // The input normal has length 3 and the direction 0.5, so the expected vectors are
        // normalised before the comparison. Comparing with the raw products would fail even for
        // the identity.
        expect_near(normalise(turned_normal), record.GetDisplayPlaneNormal(), 1e-12, "normal");
        expect_near(normalise(turned_direction), record.GetPrimaryDirection(), 1e-12, "direction");
        // Checking the length directly keeps this rule independent of the normalise helper used
        // for the expected values.
        EXPECT_NEAR(record.GetDisplayPlaneNormal().length(), 1.0, 1e-12);
        EXPECT_NEAR(record.GetPrimaryDirection().length(), 1.0, 1e-12);
    }
}

// A zero vector has no direction and cannot be brought to unit length, so the transform has to
// leave it alone instead of dividing by its length. The comparison is exact because no rounding
// may creep in.
TEST_F(DisplayRecordsTest, ZeroDirectionsStayZeroUnderTransform) {
    KEPXPMI_DISPLAY_POSITION_INFO record(KEPposition(1, 1, 1), KEPvector(), KEPvector());
    record.apply_transform(scale_transf(2) * rotate_transf(1.0, KEPvector(0, 1, 0)));
    EXPECT_EQ(record.GetDisplayPlaneNormal(), KEPvector());
    EXPECT_EQ(record.GetPrimaryDirection(), KEPvector());
}

// A record can lack a position in two ways: by default construction or by a null first argument.
// Both are transformed before they are read: if the translation acted on the fallback answer, the
// point would come back as (1, 2, 3) instead of the origin.
TEST_F(DisplayRecordsTest, RecordWithoutPositionAnswersTheOriginAndZeroVectors) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    KEPXPMI_DISPLAY_PROPERTIES_INFO made_empty;
    KEPXPMI_DISPLAY_PROPERTIES_INFO made_without_position(nullptr, leader_list({leader}), nullptr);
    for (KEPXPMI_DISPLAY_PROPERTIES_INFO* record : {&made_empty, &made_without_position}) {
        record->apply_transform(translate_transf(KEPvector(1, 2, 3)));
        EXPECT_EQ(record->GetDisplayPoint(), KEPposition(0, 0, 0));
        EXPECT_EQ(record->GetDisplayPlaneNormal(), KEPvector(0, 0, 0));
        EXPECT_EQ(record->GetPrimaryDirection(), KEPvector(0, 0, 0));
        EXPECT_EQ(record->owner(), nullptr);
        EXPECT_EQ(record->GetTextProperties(), nullptr);
    }
    EXPECT_EQ(made_empty.GetLeaders().count(), 0);
    EXPECT_EQ(leaders_of(made_without_position.GetLeaders()),
              std::vector<KEPXPMI_LEADER_GEN*>{leader});
    // The leader goes while the record that lists it is still in scope, so the record's destructor
    // must not delete or read the leaders it names.
    api_del_entity(leader);
}

TEST_F(DisplayRecordsTest, TransformMovesThePositionButNotTheLeaders) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    // The record takes over the position passed to it by pointer, which is why the test never
    // deletes it. The leader stays the test's own.
    KEPXPMI_DISPLAY_PROPERTIES_INFO record(
        new KEPXPMI_DISPLAY_POSITION_INFO(KEPposition(1, 0, 0), KEPvector(0, 0, 1),
                                          KEPvector(1, 0, 0)),
        leader_list({leader}), nullptr);
    record.apply_transform(translate_transf(KEPvector(0, 5, 0)));
    EXPECT_EQ(record.GetDisplayPoint(), KEPposition(1, 5, 0));
    // The display point and the leader's tail both start at (1, 0, 0). Only the point moves to (1,
    // 5, 0); a transform passed on to the leaders would move the tail there as well.
    EXPECT_EQ(leader->get_tail_pt(), KEPposition(1, 0, 0));
    api_del_entity(leader);
}

TEST_F(DisplayRecordsTest, CopyNamesTheSameEntitiesAndOwnsItsPosition) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    auto* text_properties = new KEPXPMI_TEXT_PROPERTIES();
    // The first leader is listed twice on purpose: the list keeps order and duplicates, and the
    // copy has to repeat them exactly.
    auto* owner = display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                     leader_list({first, second, first}), text_properties);
    // This is a reference to the record held by the owner, not a separate one, so it may be used
    // only until the owner is deleted at the end of the test.
    const KEPXPMI_DISPLAY_PROPERTIES_INFO& source = *owner->get_record();

    KEPXPMI_DISPLAY_PROPERTIES_INFO copy(source);
    EXPECT_EQ(copy.owner(), owner);
    EXPECT_EQ(copy.GetTextProperties(), text_properties);
    EXPECT_EQ(leaders_of(copy.GetLeaders()),
              (std::vector<KEPXPMI_LEADER_GEN*>{first, second, first}));
    // Moving the copy by 10 along x turns its point into (11, 2, 3). If both records pointed at
    // one position, the source would read 11 too.
    copy.apply_transform(translate_transf(KEPvector(10, 0, 0)));
    EXPECT_EQ(copy.GetDisplayPoint(), KEPposition(11, 2, 3));
    EXPECT_EQ(source.GetDisplayPoint(), KEPposition(1, 2, 3)) << "the copy shares its position";

    // Copying must also cope with a null position: the copy gets none either, and still answers
    // the origin after a transform.
    KEPXPMI_DISPLAY_PROPERTIES_INFO without_position(nullptr, leader_list({first}), nullptr);
    KEPXPMI_DISPLAY_PROPERTIES_INFO copy_without(without_position);
    copy_without.apply_transform(translate_transf(KEPvector(1, 0, 0)));
    EXPECT_EQ(copy_without.GetDisplayPoint(), KEPposition(0, 0, 0));
    EXPECT_EQ(leaders_of(copy_without.GetLeaders()), std::vector<KEPXPMI_LEADER_GEN*>{first});

    // Each entity appears here once, although the leader list names the first one twice. Deleting
    // the owner leaves the leaders and text properties alive, so they are deleted separately.
    for (ENTITY* e : std::vector<ENTITY*>{owner, first, second, text_properties})
        api_del_entity(e);
}

TEST_F(DisplayRecordsTest, FullSizeCountsThePositionWhateverTheFlag) {
    // With an empty leader list and no text properties, the expected size is just the two
    // structures added together.
    KEPXPMI_DISPLAY_PROPERTIES_INFO with_position(
        new KEPXPMI_DISPLAY_POSITION_INFO(KEPposition(), KEPvector(), KEPvector()), VOID_LIST(),
        nullptr);
    KEPXPMI_DISPLAY_PROPERTIES_INFO without_position;
    for (logical flag : {TRUE, FALSE}) {
        SCOPED_TRACE(flag);
        SizeAccumulator a;
        with_position.full_size(a, flag);
        EXPECT_EQ(a.sub_total(),
                  sizeof(KEPXPMI_DISPLAY_PROPERTIES_INFO) + sizeof(KEPXPMI_DISPLAY_POSITION_INFO));
        EXPECT_EQ(a.grand_total(), a.sub_total());
        // A fresh accumulator is needed because sizes add up; reusing the first would include the
        // record measured before.
        SizeAccumulator b;
        without_position.full_size(b, flag);
        EXPECT_EQ(b.sub_total(), sizeof(KEPXPMI_DISPLAY_PROPERTIES_INFO));
    }
}

// --- Inline file records, read through the display properties entity ------------------------

// A file holding one display properties entity whose record is `record`, flag first.
std::string display_properties_file(const std::string& record) {
    // A full record reads in order: flag, stamp, owner, position flag, position stamp, point,
    // normal, primary direction, leader count, the leaders, text properties. In "1 3500 $0 1 3500
    // 4 5 6 0 0 1 1 0 0 0 $-1" the point is (4, 5, 6), the normal (0, 0, 1), the direction (1, 0,
    // 0), the leader count 0 and the text properties null. $n names the entity at index n, counted
    // from 0, so $0 is the display properties entity itself.
    return text_file({"display_properties:1 $-1 " + record});
}

// Returns null unless exactly one entity came back, so callers assert on the result before using
// it. The cast is unchecked: the text must have the display properties as its top entity. Entities
// it merely refers to, such as leaders, are not in the list.
KEPXPMI_DISPLAY_PROPERTIES* restore_one(const std::string& text, ENTITY_LIST& restored) {
    outcome result = restore_from_text(text, restored);
    EXPECT_TRUE(result.ok()) << result.error_message();
    EXPECT_EQ(restored.count(), result.ok() ? 1 : 0);
    return restored.count() == 1 ? static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(restored[0]) : nullptr;
}

struct flag_case {
    const char* flag;
    bool present;
};
// The values 2 and -1 are there because the flag is not a plain truth value: only 1 means present,
// and other nonzero numbers count as absent.
const std::vector<flag_case> flag_cases = {{"0", false}, {"1", true}, {"2", false}, {"-1", false}};

TEST_F(DisplayRecordsTest, DisplayPropertiesRecordIsPresentOnlyForFlagOne) {
    for (const flag_case& c : flag_cases) {
        SCOPED_TRACE(c.flag);
        // Whatever follows a flag other than 1 would be unread data, which is an error.
        const std::string record =
            std::string(c.flag) + (c.present ? " 3500 $0 1 3500 4 5 6 0 0 1 1 0 0 0 $-1" : "");
        ENTITY_LIST restored;
        KEPXPMI_DISPLAY_PROPERTIES* dp = restore_one(display_properties_file(record), restored);
        ASSERT_NE(dp, nullptr);
        // The entity itself is restored in either case. Without a record its getter falls back to
        // the origin.
        EXPECT_EQ(dp->get_record() != nullptr, c.present);
        EXPECT_EQ(dp->get_disp_pt(), c.present ? KEPposition(4, 5, 6) : KEPposition(0, 0, 0));
        delete_all(restored);
    }
}

// Here the outer record is present and only the inner flag varies. After an absent position the
// reader must go straight on to the leader count: in "1 3500 $0 2 0 $-1" the 0 after the 2 is that
// count, not a position stamp.
TEST_F(DisplayRecordsTest, PositionRecordIsPresentOnlyForFlagOne) {
    for (const flag_case& c : flag_cases) {
        SCOPED_TRACE(c.flag);
        const std::string record = std::string("1 3500 $0 ") + c.flag +
                                   (c.present ? " 3500 4 5 6 0 0 1 1 0 0" : "") + " 0 $-1";
        ENTITY_LIST restored;
        KEPXPMI_DISPLAY_PROPERTIES* dp = restore_one(display_properties_file(record), restored);
        ASSERT_NE(dp, nullptr);
        ASSERT_NE(dp->get_record(), nullptr);
        EXPECT_EQ(dp->get_disp_pt(), c.present ? KEPposition(4, 5, 6) : KEPposition(0, 0, 0));
        EXPECT_EQ(dp->get_disp_plane_normal(), c.present ? KEPvector(0, 0, 1) : KEPvector());
        EXPECT_EQ(dp->get_primary_direction(), c.present ? KEPvector(1, 0, 0) : KEPvector());
        delete_all(restored);
    }
}

// The stamps 1234, 77 and -1 differ from each other and from the 3500 used elsewhere, so a save
// that wrote a fixed stamp would not reproduce the text.
TEST_F(DisplayRecordsTest, RestoredRecordsKeepTheirStampsAndSaveAsRead) {
    const std::vector<std::string> records = {
        "1 1234 $0 1 77 4 5 6 0 0 1 1 0 0 0 $-1",
        "1 -1 $0 0 0 $-1",
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        ENTITY_LIST restored;
        ASSERT_NE(restore_one(display_properties_file(record), restored), nullptr);
        EXPECT_EQ(saved_record(save_to_text(restored), 0),
                  "-0 display_properties:1 $-1 " + record + " #");
        delete_all(restored);
    }
}

TEST_F(DisplayRecordsTest, RestoreResolvesLeadersInListOrderAndKeepsNullTextProperties) {
    // The leaders are listed in another order than the file holds them.
    const std::string text = text_file({
        "display_properties:1 $-1 1 3500 $0 0 3 $3 $1 $2 $-1",
        "leader_general:1 $-1 3500 0 0 0 1 0 0",
        "leader_general:1 $-1 3500 0 0 0 2 0 0",
        "leader_general:1 $-1 3500 0 0 0 3 0 0",
    });
    ENTITY_LIST restored;
    KEPXPMI_DISPLAY_PROPERTIES* dp = restore_one(text, restored);
    ASSERT_NE(dp, nullptr);
    const VOID_LIST leaders = dp->get_leaders();
    ASSERT_EQ(leaders.count(), 3);
    // The list reads "3 $3 $1 $2": a count, then the references. Each leader record ends with its
    // tail point, whose x equals its index, so the order 3, 1, 2 proves that list order wins over
    // file order.
    const double tails[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        // The list holds untyped pointers, so the class is checked before the tail is read through
        // one.
        EXPECT_TRUE(is_KEPXPMI_LEADER_GEN(leader_at(leaders, i)));
        EXPECT_EQ(leader_at(leaders, i)->get_tail_pt(), KEPposition(tails[i], 0, 0)) << i;
    }
    EXPECT_EQ(dp->get_text_properties(), nullptr);
    EXPECT_EQ(dp->get_record()->owner(), dp);
    // The restored list holds only the display properties, and deleting that does not delete its
    // leaders, so they go first, through the list taken above.
    for (KEPXPMI_LEADER_GEN* leader : leaders_of(leaders))
        api_del_entity(leader);
    delete_all(restored);
}

TEST_F(DisplayRecordsTest, RestoreReadsReferencesOfTheWrongClassAsAbsent) {
    // The second leader names the text properties and the text properties name a leader: each
    // reads as absent, with a warning. The owner names a leader, which the reader passes over
    // without a word (it takes the entity holding the record), and the record stays usable.
    const std::string text = text_file(
        {
            "display_properties:1 $-1 1 3500 $1 1 3500 1 0 0 0 0 1 1 0 0 2 $1 $2 $1",
            "leader_general:1 $-1 3500 0 0 0 1 0 0",
            "text_properties:1 $-1 1 3500 2 0 1 0 0 0 0 1 0 2.5 0.5 0.25 1",
        },
        3);
    ENTITY_LIST restored;
    // Called directly, since restore_one does not hand back the outcome, and the warnings have to
    // be counted.
    outcome result = restore_from_text(text, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_EQ(result.warnings().size(), 2u);
    auto* dp = static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(restored[0]);
    const VOID_LIST leaders = dp->get_leaders();
    // The file lists two leaders, $1 and $2. The one of the wrong class is left out altogether, so
    // the count shrinks to 1 and no null entry stays behind.
    ASSERT_EQ(leaders.count(), 1);
    EXPECT_EQ(leader_at(leaders, 0)->get_tail_pt(), KEPposition(1, 0, 0));
    EXPECT_EQ(dp->get_text_properties(), nullptr);
    EXPECT_EQ(dp->get_record()->owner(), dp);
    delete_all(restored);
}

TEST_F(DisplayRecordsTest, ResolvedTextPropertiesAreTheRestoredEntity) {
    const std::string text = text_file({
        "display_properties:1 $-1 1 3500 $0 0 0 $1",
        "text_properties:1 $-1 1 3500 2 0 1 0 0 0 0 1 0 2.5 0.5 0.25 1",
    });
    ENTITY_LIST restored;
    KEPXPMI_DISPLAY_PROPERTIES* dp = restore_one(text, restored);
    ASSERT_NE(dp, nullptr);
    KEPXPMI_TEXT_PROPERTIES* text_properties = dp->get_text_properties();
    ASSERT_NE(text_properties, nullptr);
    // Values read from the second record show that the pointer leads to the entity restored from
    // the file, not to a default one: 2 is its font type and 2.5 its height.
    EXPECT_EQ(text_properties->get_font_type(), 2);
    EXPECT_EQ(text_properties->is_bold(), 1);
    EXPECT_EQ(text_properties->get_height(), 2.5);
    api_del_entity(text_properties);
    delete_all(restored);
}

TEST_F(DisplayRecordsTest, DamagedRecordsFailTheRestoreAndLeakNothing) {
    const std::vector<std::string> records = {
        "1 3500 $0 0 1000000 $-1",       // more leaders than the file holds
        "1 3500 $0 0 1 $7 $-1",          // a leader outside the file
        "1 3500 $0 1 3500 1 2 3 0 0 1",  // truncated inside the position
        "1 3500 $0 0 0 $-1 5",           // a value left over
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        ENTITY_LIST restored;
        // A failed restore must hand back no entities, so there is nothing here to delete.
        // Whatever was built before the damage was met has to be released by the restore itself.
        EXPECT_FALSE(restore_from_text(display_properties_file(record), restored).ok());
        EXPECT_EQ(restored.count(), 0);
    }
}

class DisplayRecordsFileTest : public HandMadeFileTest {};
// Each test of this suite runs twice, with GetParam() as TRUE and as FALSE; form_name supplies the
// suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Forms, DisplayRecordsFileTest, ::testing::Values(TRUE, FALSE), form_name);

// Older writers stored the leader count as it was set: a negative one lists no leaders.
TEST_P(DisplayRecordsFileTest, ANegativeLeaderCountListsNone) {
    // Only the count varies. The text properties reference follows it directly, so a negative
    // count must make the reader consume no leader references at all.
    const auto record_with = [](const std::string& count) {
        return display_properties_file("1 3500 $0 1 3500 4.0 5.0 6.0 0.0 0.0 1.0 1.0 0.0 0.0 " +
                                       count + " $-1");
    };
    expect_negative_counts_read_as_none(
        record_with,
        [](const ENTITY_LIST& top) {
            ASSERT_EQ(top.count(), 1);
            const auto* dp = static_cast<const KEPXPMI_DISPLAY_PROPERTIES*>(top[0]);
            EXPECT_EQ(dp->get_leaders().count(), 0);
            // The point stands before the count and the text properties after it, so these two
            // checks show that reading stayed in step on both sides.
            EXPECT_EQ(dp->get_disp_pt(), KEPposition(4, 5, 6));
            EXPECT_EQ(dp->get_text_properties(), nullptr);
        },
        GetParam());
}

// References the reader reads as absent, or passes over, keep nothing: the entity they name is
// dropped when nothing else reaches it.
class DisplayReferencesTest : public HandMadeFileTest {};

TEST_P(DisplayReferencesTest, ReferencesReadAsAbsentOrPassedOverReachNothing) {
    // The index counts from 0, so record 1 is the second string of each file: the edge in the
    // first case, the leader in the second.
    const std::string dropped = "record 1: the saved entities do not reach it; dropped";
    // Each case gives a file, the messages expected from reading it and a check on the result. The
    // first expects two messages, one for the wrong class and one for the drop; the second expects
    // only the drop, since a foreign owner reference is passed over silently.
    const read_on_case cases[] = {
        {"leader list naming an edge",
         hand_made_file(1, {"display_properties:1 $-1 1 3500 $0 0 1 $1 $-1", "edge:1 $-1 $-1"}),
         {"where leader_general was expected reads as absent", dropped},
         [](const ENTITY_LIST& top) {
             EXPECT_EQ(
                 static_cast<const KEPXPMI_DISPLAY_PROPERTIES*>(top[0])->get_leaders().count(), 0);
         }},
        {"owner naming a leader that nothing else names",
         hand_made_file(1, {"display_properties:1 $-1 1 3500 $1 0 0 $-1",
                            "leader_general:1 $-1 3500 0.0 0.0 0.0 1.0 0.0 0.0"}),
         {dropped},
         [](const ENTITY_LIST& top) {
             const auto* display = static_cast<const KEPXPMI_DISPLAY_PROPERTIES*>(top[0]);
             // The file names $1, the leader, as owner, yet the record answers with the entity
             // that holds it.
             EXPECT_EQ(display->get_record()->owner(), display);
         }},
    };
    for (const read_on_case& c : cases)
        expect_reads_on(c);
}

INSTANTIATE_TEST_SUITE_P(Forms, DisplayReferencesTest, ::testing::Values(TRUE, FALSE), form_name);

}  // namespace
