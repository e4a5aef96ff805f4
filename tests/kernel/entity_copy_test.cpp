// Copies made outside roll-back (copy constructors and assignment) never reach into chains or
// memberships they are not part of.

#include "test_support.hxx"

namespace {

class EntityCopyTest : public LeakCheckedTest {};

std::vector<ENTITY*> chain_of(const ENTITY* owner) {
    std::vector<ENTITY*> out;
    // Only the entity's own attributes, in chain order; attributes hung on those are left out.
    for (ATTRIB* a = owner->attrib(); a != nullptr; a = a->next())
        out.push_back(a);
    return out;
}

TEST_F(EntityCopyTest, ACopiedAttributeBelongsToNoOwnerAndLosingItLeavesTheChain) {
    auto* body = new BODY();
    auto* face = new FACE(body);
    auto* first = new ATTRIB(face);
    auto* second = new ATTRIB(face);
    // second stands at the end of the chain, with first before it. A memberwise copy would take
    // over that link to first.
    auto* copy = new ATTRIB(*second);
    EXPECT_EQ(copy->entity(), nullptr);
    EXPECT_EQ(copy->next(), nullptr);
    EXPECT_EQ(copy->previous(), nullptr);
    // Had the copy kept second's links, leaving the chain would have rewritten first's link and
    // cut second off.
    copy->lose();
    EXPECT_EQ(chain_of(face), (std::vector<ENTITY*>{first, second}));
    EXPECT_EQ(second->entity(), face);

    // Moved to an owner, it joins that chain like any attribute.
    auto* placed = new ATTRIB(*first);
    placed->move(body);
    EXPECT_EQ(chain_of(body), (std::vector<ENTITY*>{placed}));
    api_del_entity(body);
}

TEST_F(EntityCopyTest, AssignmentKeepsEachAttributeWhereItIs) {
    auto* body = new BODY();
    auto* left = new FACE(body);
    auto* right = new FACE(body);
    auto* a = new ATTRIB(left);
    // b has c after it while a stands alone, so links taken over by the assignment would show as a
    // non-null a->next().
    auto* b = new ATTRIB(right);
    auto* c = new ATTRIB(right);
    *a = *b;
    EXPECT_EQ(a->entity(), left);
    EXPECT_EQ(a->next(), nullptr);
    EXPECT_EQ(chain_of(left), (std::vector<ENTITY*>{a}));
    EXPECT_EQ(chain_of(right), (std::vector<ENTITY*>{b, c}));
    // Losing a afterwards shows links to the right-hand chain that the checks above might not
    // reveal.
    a->lose();
    EXPECT_EQ(chain_of(right), (std::vector<ENTITY*>{b, c}));
    api_del_entity(body);
}

TEST_F(EntityCopyTest, ACopiedCollectionLinksItsMembersBothWays) {
    auto* body = new BODY();
    auto* face = new FACE(body);
    auto* edge = new EDGE(face);
    auto* original = new KEPCOLLECTION();
    original->set_copy_member_action(collection_copy_action::add_copy);
    original->add_ent(face);
    original->add_ent(edge);
    auto* copy = new KEPCOLLECTION(*original);
    EXPECT_EQ(members_of(copy), (std::vector<ENTITY*>{face, edge}));
    EXPECT_EQ(copy->copy_member_action(), collection_copy_action::add_copy);
    EXPECT_NE(find_collection_link(face, copy), nullptr);
    EXPECT_NE(find_collection_link(face, original), nullptr);

    DELTA_STATE* state = nullptr;
    // Closes the state here so that the roll below undoes the loss of the edge and nothing else.
    api_note_state(state);
    api_del_entity(edge);
    EXPECT_EQ(members_of(copy), (std::vector<ENTITY*>{face})) << "the copy hears of the loss";
    EXPECT_EQ(members_of(original), (std::vector<ENTITY*>{face}));
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(members_of(copy), (std::vector<ENTITY*>{face, edge}));
    // Forward again, so the edge is lost once more. Only then is the history dropped, leaving the
    // face as the copy's one member for the assignment below.
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    ASSERT_TRUE(api_prune_history().ok());

    // Assignment takes the other's members through add_ent and remove_ent.
    auto* other = new KEPCOLLECTION(body);
    *copy = *other;
    EXPECT_EQ(members_of(copy), (std::vector<ENTITY*>{body}));
    EXPECT_EQ(find_collection_link(face, copy), nullptr);
    EXPECT_NE(find_collection_link(body, copy), nullptr);
    // The setting is assigned along with the members: add_copy gives way to the ignore of other,
    // on which no action was set.
    EXPECT_EQ(copy->copy_member_action(), collection_copy_action::ignore);

    for (ENTITY* e : {static_cast<ENTITY*>(original), static_cast<ENTITY*>(copy),
                      static_cast<ENTITY*>(other), static_cast<ENTITY*>(body)})
        api_del_entity(e);
}

}  // namespace
