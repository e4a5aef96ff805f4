// The extended-info attribute: left out of saves, read from files that hold it, and carried
// through splits, merges and copies of its owner.

#include <string>
#include <vector>

#include "hand_made_files.hxx"
#include "presentation_test_support.hxx"

namespace {

// Checks the attribute both on faces built in memory and on hand-written records restored from a
// string. Small helpers find, count, attach and compare attributes, and each test then makes one
// change to the owner and looks at what hangs on it afterwards. Much of the checking is by pointer
// identity, which tells a moved attribute or a shared leader from a new one with equal values. No
// model is passed between tests: each builds its own entities and deletes them before it ends.
class ExtendedInfoTest : public LeakCheckedTest {};

// The static cast holds because the lookup asks for exactly this type. It answers a single
// attribute even when the owner carries several, so tests that care about duplicates count them as
// well.
KEPXPMI_EXTENDED_INFO* extended_info_of(const ENTITY* owner) {
    return static_cast<KEPXPMI_EXTENDED_INFO*>(
        find_attrib(owner, ATTRIB_KEPXPMI_TYPE, KEPXPMI_EXTENDED_INFO_TYPE));
}

// Walks the owner's whole attribute chain, so a second attribute left behind by a split, merge or
// copy shows up here.
int extended_info_count(const ENTITY* owner) {
    int n = 0;
    for (const ATTRIB* a = owner->attrib(); a != nullptr; a = a->next())
        n += is_KEPXPMI_EXTENDED_INFO(a);
    return n;
}

// Leaders are compared as pointers and in order: the two attributes must name the very same leader
// entities, and copies with equal points would fail. The ASSERT leaves this helper only; the
// calling test goes on after it.
void expect_same_data(const KEPXPMI_EXTENDED_INFO* expected, const KEPXPMI_EXTENDED_INFO* actual) {
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->get_disp_pt(), expected->get_disp_pt());
    EXPECT_EQ(actual->get_disp_plane_normal(), expected->get_disp_plane_normal());
    EXPECT_EQ(actual->get_primary_direction(), expected->get_primary_direction());
    EXPECT_EQ(leaders_of(actual->get_leaders()), leaders_of(expected->get_leaders()));
}

// The point, normal and direction are fixed and differ from one another, so a mix-up between them
// would show in the tests that read them back.
KEPXPMI_EXTENDED_INFO* attach_extended_info(ENTITY* owner, const VOID_LIST& leaders) {
    return new KEPXPMI_EXTENDED_INFO(owner, KEPposition(1, 2, 3), KEPvector(0, 0, 1),
                                     KEPvector(1, 0, 0), leaders);
}

TEST_F(ExtendedInfoTest, KeepsItsValuesAndNamesTheGivenLeaders) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    auto* face = new FACE();
    // The leaders are given in the reverse of the order they were made in, so a list sorted by
    // creation would fail the comparison below.
    KEPXPMI_EXTENDED_INFO* with_leaders = attach_extended_info(face, leader_list({second, first}));
    KEPXPMI_EXTENDED_INFO* without_leaders = attach_extended_info(face, VOID_LIST());
    EXPECT_EQ(with_leaders->entity(), face);
    EXPECT_TRUE(is_ATTRIB_KEPXPMI(with_leaders));
    EXPECT_EQ(with_leaders->get_disp_pt(), KEPposition(1, 2, 3));
    EXPECT_EQ(with_leaders->get_disp_plane_normal(), KEPvector(0, 0, 1));
    EXPECT_EQ(with_leaders->get_primary_direction(), KEPvector(1, 0, 0));
    EXPECT_EQ(leaders_of(with_leaders->get_leaders()),
              (std::vector<KEPXPMI_LEADER_GEN*>{second, first}));
    EXPECT_EQ(without_leaders->get_leaders().count(), 0);
    EXPECT_STREQ(with_leaders->type_name(), "pmi_extended_info");
    for (ENTITY* e : std::vector<ENTITY*>{face, first, second})
        api_del_entity(e);
}

TEST_F(ExtendedInfoTest, IsLeftOutOfSavedFiles) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    auto* face = new FACE();
    // The two named attributes go on either side of the extended info, so that leaving it out has
    // to join its neighbours in the chain.
    api_add_generic_named_attribute(face, "before", 1);
    attach_extended_info(face, leader_list({leader}));
    api_add_generic_named_attribute(face, "after", 2);
    ENTITY_LIST list;
    list.add(face);
    for (int version : {1500, 1600, 3500}) {
        SCOPED_TRACE(version);
        const std::string text = save_to_text_at(list, version);
        EXPECT_EQ(text.find("pmi_extended_info"), std::string::npos);
        // The leader is named only by the attribute left out, so it must not reach the file
        // either.
        EXPECT_EQ(text.find("leader_general"), std::string::npos);
        ENTITY_LIST restored;
        outcome result = restore_from_text(text, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ASSERT_EQ(restored.count(), 1);
        EXPECT_EQ(extended_info_count(restored[0]), 0);
        ATTRIB_GEN_NAME* before = nullptr;
        ATTRIB_GEN_NAME* after = nullptr;
        api_find_named_attribute(restored[0], "before", before);
        api_find_named_attribute(restored[0], "after", after);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(before->next(), after) << "the chain closes over the attribute left out";
        delete_all(restored);
    }
    api_del_entity(face);
    api_del_entity(leader);
}

// A face carrying an extended-info attribute whose leader references are `leaders`, with two
// leaders behind them as records 2 and 3. Its reals are written with a point, so that the file
// serves both forms (bin::from_text).
std::string face_with_extended_info(const std::string& leaders) {
    // The face's $1 points at the attribute in record 1, whose $0 points back at the face as its
    // owner. The leader list ends the record: a count, then that many references. The direction
    // 0.6 0.8 0.0 has unit length, as 0.36 + 0.64 = 1.
    return text_file({"face:1 $1 $-1 0",
                      "pmi_extended_info:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $0 3500 1.0 2.0 3.0 0.0 "
                      "0.0 1.0 0.6 0.8 0.0 " +
                          leaders,
                      "leader_general:1 $-1 3500 0.0 0.0 0.0 1.0 0.0 0.0",
                      "leader_general:1 $-1 3500 0.0 0.0 0.0 2.0 0.0 0.0"},
                     4);
}

// Kept apart from the fixture above because its test takes a parameter: TEST_P runs once for each
// value instantiated below, a TEST_F just once.
class ExtendedInfoFileTest : public HandMadeFileTest {};
INSTANTIATE_TEST_SUITE_P(Forms, ExtendedInfoFileTest, ::testing::Values(TRUE, FALSE), form_name);

TEST_P(ExtendedInfoFileTest, RestoresFromAFileThatHoldsIt) {
    struct restore_case {
        const char* leaders;
        // The x of each expected leader's tail point, in list order; it also tells which record
        // the leader came from.
        std::vector<double> tails;
        std::size_t warnings;
    };
    // In "2 $3 $2" the first 2 is the count; record 3 has its tail at x = 2 and record 2 at x = 1,
    // so the tails expected are {2, 1}.
    const std::vector<restore_case> cases = {
        {"2 $3 $2", {2, 1}, 0},
        {"0", {}, 0},
        {"1 $2", {1}, 0},
        // A reference to the face is no leader: it reads as absent, with a warning.
        {"2 $0 $3", {2}, 1},
        // Older writers stored the count as it was set: a negative one lists no leaders.
        {"-1", {}, 0},
        {"-3", {}, 0},
    };
    for (const restore_case& c : cases) {
        SCOPED_TRACE(c.leaders);
        // The checks run inside a callback, so without this flag a restore that never called it
        // would pass unnoticed. It is set before the first ASSERT, which leaves only the lambda.
        bool inspected = false;
        const outcome result =
            restore(face_with_extended_info(c.leaders), [&](const ENTITY_LIST& restored) {
                inspected = true;
                KEPXPMI_EXTENDED_INFO* info = extended_info_of(restored[0]);
                ASSERT_NE(info, nullptr);
                EXPECT_EQ(info->entity(), restored[0]);
                EXPECT_EQ(info->get_disp_pt(), KEPposition(1, 2, 3));
                EXPECT_EQ(info->get_disp_plane_normal(), KEPvector(0, 0, 1));
                EXPECT_EQ(info->get_primary_direction(), KEPvector(0.6, 0.8, 0));
                const std::vector<KEPXPMI_LEADER_GEN*> leaders = leaders_of(info->get_leaders());
                // Must stop here on a mismatch, since the loop indexes the expected tails by the
                // restored leaders.
                ASSERT_EQ(leaders.size(), c.tails.size());
                for (std::size_t i = 0; i < leaders.size(); ++i) {
                    // The restored list is in record order: a tail of 1 belongs to record 2, hence
                    // the + 1.
                    EXPECT_EQ(leaders[i], restored[static_cast<int>(c.tails[i]) + 1]);
                    EXPECT_EQ(leaders[i]->get_tail_pt(), KEPposition(c.tails[i], 0, 0));
                }
                // Saved again, the face goes alone.
                ENTITY_LIST face;
                face.add(restored[0]);
                EXPECT_EQ(save_to_text(face).find("pmi_extended_info"), std::string::npos);
            });
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_TRUE(inspected);
        EXPECT_EQ(result.warnings().size(), c.warnings);
    }
}

TEST_F(ExtendedInfoTest, DamagedLeaderListsFailTheRestore) {
    // In turn: a huge count with no references after it, a count of two with one reference, and a
    // reference to record 9 in a file whose last record is 3.
    for (const char* leaders : {"1000000", "2 $3", "1 $9"}) {
        SCOPED_TRACE(leaders);
        ENTITY_LIST restored;
        EXPECT_FALSE(restore_from_text(face_with_extended_info(leaders), restored).ok());
        // A failed restore must hand nothing to the caller.
        EXPECT_EQ(restored.count(), 0);
    }
}

TEST_F(ExtendedInfoTest, SplitAndCopyOwnerGiveTheNewPieceTheSameLeaders) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    for (const VOID_LIST& leaders : {leader_list({first, second}), VOID_LIST()}) {
        SCOPED_TRACE(leaders.count());
        auto* body = new BODY();
        auto* face = new FACE(body);
        KEPXPMI_EXTENDED_INFO* info = attach_extended_info(face, leaders);

        ENTITY* piece = nullptr;
        ASSERT_TRUE(api_split_entity(face, piece).ok());
        expect_same_data(info, extended_info_of(piece));
        // The piece gets an attribute of its own, while the original stays on the face and is not
        // doubled.
        EXPECT_NE(extended_info_of(piece), info);
        EXPECT_EQ(extended_info_of(face), info);
        EXPECT_EQ(extended_info_count(face), 1);

        auto* other = new FACE(body);
        // Called directly, to check the copying on an owner that no split has made.
        info->copy_owner(other);
        expect_same_data(info, extended_info_of(other));
        EXPECT_EQ(extended_info_of(other)->entity(), other);
        // No result is checked: the call only has to return when there is no new owner.
        info->copy_owner(nullptr);
        api_del_entity(body);
    }
    api_del_entity(first);
    api_del_entity(second);
}

TEST_F(ExtendedInfoTest, MergeMovesItOnlyToASurvivorWithoutOne) {
    for (bool survivor_has_one : {false, true}) {
        SCOPED_TRACE(survivor_has_one);
        KEPXPMI_LEADER_GEN* leader = leader_to(1);
        auto* body = new BODY();
        auto* survivor = new FACE(body);
        auto* departing = new FACE(body);
        // The survivor's own attribute names no leaders, so the leader's fate below depends on the
        // departing one alone.
        KEPXPMI_EXTENDED_INFO* staying =
            survivor_has_one ? attach_extended_info(survivor, VOID_LIST()) : nullptr;
        KEPXPMI_EXTENDED_INFO* leaving = attach_extended_info(departing, leader_list({leader}));

        ASSERT_TRUE(api_merge_entities(survivor, departing).ok());
        EXPECT_EQ(extended_info_count(survivor), 1);
        if (survivor_has_one) {
            EXPECT_EQ(extended_info_of(survivor), staying);
            EXPECT_TRUE(leaving->is_deleted()) << "lost with the departing owner";
        } else {
            EXPECT_EQ(extended_info_of(survivor), leaving);
            EXPECT_EQ(leaving->entity(), survivor);
            EXPECT_FALSE(leaving->is_deleted());
        }
        // With no attribute on the survivor, the departing one moves over and still names the
        // leader, which lives. Otherwise that attribute is lost, and the leader goes with the last
        // one to name it.
        EXPECT_EQ(leader->is_deleted() != 0, survivor_has_one)
            << "the leader lives as long as an attribute names it";
        api_del_entity(body);
        EXPECT_TRUE(leader->is_deleted());
    }
}

// Unlike a split, which shares the leaders, a copy of the owner must get new ones.
TEST_F(ExtendedInfoTest, CopiesOfTheOwnerCopyTheLeaders) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    auto* face = new FACE();
    KEPXPMI_EXTENDED_INFO* info = attach_extended_info(face, leader_list({first, second}));

    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(face, copied).ok());
    KEPXPMI_EXTENDED_INFO* copy = extended_info_of(copied);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, info);
    EXPECT_EQ(copy->entity(), copied);
    EXPECT_EQ(extended_info_count(copied), 1);
    EXPECT_EQ(copy->get_disp_pt(), info->get_disp_pt());
    EXPECT_EQ(copy->get_primary_direction(), info->get_primary_direction());
    const std::vector<KEPXPMI_LEADER_GEN*> leaders = leaders_of(copy->get_leaders());
    ASSERT_EQ(leaders.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // New entities in the same order: the copy at index 0 has its tail at x = 1, like first,
        // and the one at index 1 at x = 2, like second.
        EXPECT_NE(leaders[i], i == 0 ? first : second);
        EXPECT_EQ(leaders[i]->get_tail_pt(), KEPposition(static_cast<double>(i + 1), 0, 0));
    }
    // Copying must not redirect the original to the new leaders.
    EXPECT_EQ(leaders_of(info->get_leaders()), (std::vector<KEPXPMI_LEADER_GEN*>{first, second}));
    for (ENTITY* e : std::vector<ENTITY*>{copied, leaders[0], leaders[1], face, first, second})
        api_del_entity(e);
}

TEST_F(ExtendedInfoTest, RollBackOfASplitTakesThePiecesAttributeAway) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    auto* body = new BODY();
    auto* face = new FACE(body);
    attach_extended_info(face, leader_list({leader}));
    DELTA_STATE* state = nullptr;
    // Closes the setup into a state of its own, so that rolling back one state undoes the split
    // and not the making of the face.
    api_note_state(state);
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(face, piece).ok());
    KEPXPMI_EXTENDED_INFO* made = extended_info_of(piece);
    ASSERT_NE(made, nullptr);
    // Closes the state that holds the split; the roll below steps back over it.
    api_note_state(state);
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_TRUE(made->is_deleted());
    EXPECT_EQ(extended_info_count(face), 1);
    // A negative count rolls forward again: the same attribute object comes back to life on the
    // same piece, so the pointer taken before the roll still serves.
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_FALSE(made->is_deleted());
    EXPECT_EQ(made->entity(), piece);
    api_del_entity(body);
    api_del_entity(leader);
}

}  // namespace
