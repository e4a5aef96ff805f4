/*
 * Checks how a leader, an entity that holds a head point and a tail point, is saved, restored,
 * transformed, copied and rolled back. The tests share the two points below and tell a moved
 * leader from an unmoved one by comparing with them. Records are compared as text: the leader goes
 * into an entity list, the list is saved, and the data of its record is picked out by the
 * identifier chain. Entities live on the heap, so a test deletes what it makes, copies and
 * restored ones included.
 */
#include <string>

#include "kepxpmi/kepxpmi.hxx"
#include "record_text.hxx"
#include "test_support.hxx"

namespace {

const char* const chain = "leader_general:1";
const KEPposition head(1, 2, 3);
const KEPposition tail(4.5, -5, 0.25);

// The cast itself is unchecked, so the caller must pass an entity that is a leader; the
// expectation only reports another class.
const KEPXPMI_LEADER_GEN* as_leader(const ENTITY* entity) {
    EXPECT_TRUE(is_KEPXPMI_LEADER_GEN(entity));
    return static_cast<const KEPXPMI_LEADER_GEN*>(entity);
}

class LeaderTest : public LeakCheckedTest {};

TEST_F(LeaderTest, SavesItsVersionThenHeadThenTail) {
    struct save_case {
        const char* name;
        KEPXPMI_LEADER_GEN* leader;
        const char* data;
    };
    // After the leading $-1 come the version, the three head coordinates and the three tail
    // coordinates. A leader made from points carries 3500, a default one -1 with both points at
    // the origin.
    const save_case cases[] = {
        {"from two points", new KEPXPMI_LEADER_GEN(head, tail), "$-1 3500 1 2 3 4.5 -5 0.25"},
        {"default", new KEPXPMI_LEADER_GEN(), "$-1 -1 0 0 0 0 0 0"},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST saving;
        saving.add(c.leader);
        EXPECT_EQ(record_data(save_to_text(saving), chain), c.data);
        delete_all(saving);
    }
}

// The version is carried, never interpreted: whatever the file holds is written again.
TEST_F(LeaderTest, ARestoredVersionIsWrittenAgainUnchanged) {
    ENTITY_LIST saving;
    saving.add(new KEPXPMI_LEADER_GEN(head, tail));
    // This file serves as a template: only the data of the leader's record is replaced below, so
    // the rest stays well formed.
    const std::string file = save_to_text(saving);
    for (const char* data : {"$-1 -1 1 2 3 4.5 -5 0.25", "$-1 42 1 2 3 4.5 -5 0.25"}) {
        SCOPED_TRACE(data);
        ENTITY_LIST restored;
        ASSERT_TRUE(restore_from_text(with_record_data(file, chain, data), restored).ok());
        EXPECT_EQ(record_data(save_to_text(restored), chain), data);
        delete_all(restored);
    }
    delete_all(saving);
}

TEST_F(LeaderTest, RoundTripsFromSaveVersion1600) {
    struct version_case {
        int version;
        bool saved;
    };
    // 1599 and 1600 stand on either side of the limit. Below it the leader is left out, yet the
    // file must still restore without error, to an empty list.
    for (const version_case& c : {version_case{1599, false}, {1600, true}, {3500, true}}) {
        SCOPED_TRACE(c.version);
        ENTITY_LIST saving, restored;
        saving.add(new KEPXPMI_LEADER_GEN(head, tail));
        const std::string file = save_to_text_at(saving, c.version);
        ASSERT_TRUE(restore_from_text(file, restored).ok());
        if (!c.saved) {
            EXPECT_EQ(record_data(file, chain), "<no record>");
            EXPECT_EQ(restored.count(), 0);
        } else {
            ASSERT_EQ(restored.count(), 1);
            EXPECT_EQ(as_leader(restored[0])->get_head_pt(), head);
            EXPECT_EQ(as_leader(restored[0])->get_tail_pt(), tail);
        }
        delete_all(restored);
        delete_all(saving);
    }
}

TEST_F(LeaderTest, ATranslationMovesHeadAndTailOncePerList) {
    KEPXPMI_LEADER_GEN* leader = new KEPXPMI_LEADER_GEN(head, tail);
    const KEPtransf shift = translate_transf(KEPvector(1, 0, 0));
    ENTITY_LIST done;
    EXPECT_EQ(leader->apply_transform(shift, done), 1);
    // The list remembers what has been moved already, so the second call still returns 1 but
    // changes nothing: the head's x goes from 1 to 2, not to 3.
    EXPECT_EQ(leader->apply_transform(shift, done), 1);
    EXPECT_EQ(done.lookup(leader), 0);
    EXPECT_EQ(leader->get_head_pt(), KEPposition(2, 2, 3));
    EXPECT_EQ(leader->get_tail_pt(), KEPposition(5.5, -5, 0.25));

    // This call does not share the list above, so the leader moves again, x from 2 to 3.
    ASSERT_TRUE(api_transform_entity(leader, shift).ok());
    EXPECT_EQ(leader->get_head_pt(), KEPposition(3, 2, 3));
    EXPECT_EQ(leader->get_tail_pt(), KEPposition(6.5, -5, 0.25));
    api_del_entity(leader);
}

// The transform records the leader before it moves, so rolling it back puts the points back.
TEST_F(LeaderTest, RollingATransformBackRestoresThePoints) {
    KEPXPMI_LEADER_GEN* leader = new KEPXPMI_LEADER_GEN(head, tail);
    DELTA_STATE* state = nullptr;
    // Noting a state here closes off the creation, so one step back undoes the transform and
    // leaves the leader alive.
    ASSERT_TRUE(api_note_state(state).ok());
    ASSERT_TRUE(api_transform_entity(leader, translate_transf(KEPvector(0, 0, 2))).ok());
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(leader->get_head_pt(), head);
    EXPECT_EQ(leader->get_tail_pt(), tail);
    // A negative count rolls forward again and brings back the moved head, z being 3 + 2 = 5.
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(leader->get_head_pt(), KEPposition(1, 2, 5));
    api_del_entity(leader);
}

TEST_F(LeaderTest, ACopyIsAnIndependentLeader) {
    KEPXPMI_LEADER_GEN* leader = new KEPXPMI_LEADER_GEN(head, tail);
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(leader, copy).ok());
    ASSERT_NE(copy, leader);
    // Moving just the copy shows that the two share no points: the copy's x becomes 2 while the
    // original stays at 1.
    ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(1, 0, 0))).ok());
    EXPECT_EQ(as_leader(copy)->get_head_pt(), KEPposition(2, 2, 3));
    EXPECT_EQ(leader->get_head_pt(), head);
    ENTITY_LIST saving;
    saving.add(copy);
    EXPECT_EQ(record_data(save_to_text(saving), chain), "$-1 3500 2 2 3 5.5 -5 0.25");
    api_del_entity(copy);
    api_del_entity(leader);
}

TEST_F(LeaderTest, RollingADeletionBackRestoresTheLeader) {
    KEPXPMI_LEADER_GEN* leader = new KEPXPMI_LEADER_GEN(head, tail);
    DELTA_STATE* state = nullptr;
    ASSERT_TRUE(api_note_state(state).ok());
    ASSERT_TRUE(api_del_entity(leader).ok());
    ASSERT_TRUE(api_roll_n_states(1).ok());
    // The points may be read only once the leader is alive again, so a failure here ends the test.
    ASSERT_FALSE(leader->is_deleted());
    EXPECT_EQ(leader->get_head_pt(), head);
    EXPECT_EQ(leader->get_tail_pt(), tail);
    api_del_entity(leader);
}

}  // namespace
