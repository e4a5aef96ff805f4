// Assembly models: components placed at any depth, their handles, property owners through
// roll-back and the end of their model, groups, and the flattening of a model into one body.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "hand_made_files.hxx"
#include "test_support.hxx"

namespace {

// A missing or differently typed attribute records a failure without ending the test, so a default
// position is returned instead of casting a pointer of the wrong class.
KEPposition position_of(const ENTITY* entity, const char* name) {
    const ATTRIB_GEN_NAME* found = named(entity, name);
    EXPECT_TRUE(is_ATTRIB_GEN_POSITION(found)) << name;
    return is_ATTRIB_GEN_POSITION(found) ? static_cast<const ATTRIB_GEN_POSITION*>(found)->value()
                                         : KEPposition();
}

// Compares within a few units in the last place, so results of placements need not match to the
// last bit.
void expect_at(const KEPposition& actual, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(actual.x(), x);
    EXPECT_DOUBLE_EQ(actual.y(), y);
    EXPECT_DOUBLE_EQ(actual.z(), z);
}

// Closes the changes made since the last call into one state, so that a later api_roll_n_states(1)
// undoes just those. The state pointer itself is not needed.
void note_state() {
    DELTA_STATE* state = nullptr;
    api_note_state(state);
}

// A part of one body: two faces, the first with an edge; the first face carries a position
// "mark" at (1, 0, 0), the second a string "label".
struct part {
    // The members are initialised in the order they are declared, and that order matters: the
    // faces need the body, and the edge needs the first face.
    BODY* body = new BODY();
    FACE* faces[2] = {new FACE(body), new FACE(body)};
    EDGE* edge = new EDGE(faces[0]);

    part() {
        api_add_generic_named_attribute(faces[0], "mark", KEPposition(1, 0, 0));
        api_add_generic_named_attribute(faces[1], "label", "second face");
    }
    // Names the body alone; the faces, the edge and their attributes hang from it.
    void lose() { api_del_entity(body); }
};

// Owns the models and parts a test makes, so tests can work with plain pointers and references and
// leave the clean-up to TearDown.
class AssemblyTest : public LeakCheckedTest {
  protected:
    // Models go first, the last made first (a placed model outlives those placing it), then the
    // parts' bodies; the check of the allocator comes after.
    void TearDown() override {
        // Taken from the back one by one because clearing a vector promises no order of
        // destruction.
        while (!models_.empty())
            models_.pop_back();
        // The models name these bodies, so the bodies are lost after the last model has gone.
        for (part& p : parts_)
            p.lose();
        // A part has no destructor of its own, so this drops pointers only; the entities were
        // dealt with by lose().
        parts_.clear();
        LeakCheckedTest::TearDown();
    }

    // The pointer stays good when the vector grows: the unique_ptr moves, the model does not.
    asm_model* model() {
        models_.push_back(std::make_unique<asm_model>());
        return models_.back().get();
    }
    // The reference survives later calls, since a deque does not move its elements when one is
    // added at the end. Tests that hold two parts at once depend on this.
    part& new_part() {
        parts_.emplace_back();
        return parts_.back();
    }
    asm_model* model_of(part& p) {
        asm_model* m = model();
        m->add_body(p.body);
        return m;
    }

  private:
    std::vector<std::unique_ptr<asm_model>> models_;
    std::deque<part> parts_;
};

// --- Models and handles ----------------------------------------------------------------------

TEST_F(AssemblyTest, ModelNamesEachLiveBodyOnce) {
    // Refusals are tried with a repeated body, a null one and a deleted one; the count of 1 then
    // shows that none of them left an entry behind.
    part& p = new_part();
    BODY* lost = new BODY();
    // A deleted entity stays in the history, so its pointer can still be handed to add_body below.
    api_del_entity(lost);
    asm_model* m = model();
    EXPECT_TRUE(m->add_body(p.body));
    EXPECT_FALSE(m->add_body(p.body));
    EXPECT_FALSE(m->add_body(nullptr));
    EXPECT_FALSE(m->add_body(lost));
    ASSERT_EQ(m->body_count(), 1);
    EXPECT_EQ(m->body(0), p.body);
    // An index past the end gives null rather than an error.
    EXPECT_EQ(m->body(1), nullptr);
}

TEST_F(AssemblyTest, ModelCannotPlaceItselfDirectlyOrThroughOthers) {
    asm_model* top = model();
    asm_model* middle = model();
    asm_model* bottom = model();
    // Builds the chain top, middle, bottom. Bottom placing top would close a loop over all three
    // models, and bottom placing middle one over two.
    ASSERT_NE(top->add_component(middle, KEPtransf()), nullptr);
    ASSERT_NE(middle->add_component(bottom, KEPtransf()), nullptr);
    EXPECT_EQ(top->add_component(top, KEPtransf()), nullptr);
    EXPECT_EQ(bottom->add_component(top, KEPtransf()), nullptr);
    EXPECT_EQ(bottom->add_component(middle, KEPtransf()), nullptr);
    EXPECT_EQ(top->add_component(nullptr, KEPtransf()), nullptr);
    // Placing one model twice is no cycle.
    EXPECT_NE(top->add_component(bottom, KEPtransf()), nullptr);
    // Middle and the later bottom. The refused calls, for top itself and for null, added nothing.
    EXPECT_EQ(top->component_count(), 2);
}

// The placements are chosen so that their order shows: a shift of 10 in y inside the sub-model,
// then a scaling by 2 in the top.
TEST_F(AssemblyTest, NestedComponentHandlesComposePlacementsAndAreMadeOnce) {
    part& p = new_part();
    asm_model* piece = model_of(p);
    asm_model* sub = model();
    asm_model* top = model();
    sub->add_component(piece, translate_transf(KEPvector(0, 10, 0)));
    component_handle* direct = top->add_component(sub, scale_transf(2));
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(top->component(0), direct);
    EXPECT_EQ(top->component(1), nullptr);
    EXPECT_EQ(direct->get_owning_model(), top);
    EXPECT_EQ(direct->sub_model(), sub);
    EXPECT_EQ(direct->parent(), nullptr);

    component_handle* nested = direct->component(0);
    ASSERT_NE(nested, nullptr);
    // Asking again gives the same handle, so handles can be compared by address.
    EXPECT_EQ(direct->component(0), nested);
    EXPECT_EQ(direct->component(1), nullptr);
    EXPECT_EQ(direct->component(-1), nullptr);
    EXPECT_EQ(nested->parent(), direct);
    EXPECT_EQ(nested->index(), 0);
    EXPECT_EQ(nested->sub_model(), piece);
    // The owner is the model where the path starts, not the sub-model that directly places the
    // piece.
    EXPECT_EQ(nested->get_owning_model(), top);
    // (1, 0, 0) is shifted to (1, 10, 0) and then doubled to (2, 20, 0). In the opposite order it
    // would end at (2, 10, 0).
    KEPposition at(1, 0, 0);
    at *= nested->placement();
    expect_at(at, 2, 20, 0);  // placed in the sub-model first, then the sub-model in the top

    // A component added to the sub-model later is reached too.
    sub->add_component(piece, KEPtransf());
    // Index 1 gave null above, so the handle has to look at the sub-model again instead of keeping
    // the number of children it first saw.
    EXPECT_NE(direct->component(1), nullptr);
}

TEST_F(AssemblyTest, EntityHandlesNameTheBodiesFacesAndEdgesOfTheComponentsModel) {
    part& p = new_part();
    part& elsewhere = new_part();
    asm_model* piece = model_of(p);
    asm_model* top = model();
    component_handle* c = top->add_component(piece, KEPtransf());
    // The "mark" on the first face: it belongs to the component's model but is neither body, face
    // nor edge, so it serves as a refused case below.
    ATTRIB* attribute = p.faces[0]->attrib();

    for (ENTITY* e : std::vector<ENTITY*>{p.body, p.faces[1], p.edge}) {
        SCOPED_TRACE(e->type_name());
        component_entity_handle* h = component_entity_of(e, c);
        ASSERT_NE(h, nullptr);
        // A second request for the same entity and component has to give the same handle.
        EXPECT_EQ(component_entity_of(e, c), h);
        EXPECT_EQ(h->entity(), e);
        EXPECT_EQ(h->component(), c);
        EXPECT_EQ(h->get_owning_model(), top);
        // Making a handle makes no property owner; that takes a request of its own.
        EXPECT_EQ(h->property_owner(), nullptr);
    }
    // One fault per row, with the other argument good, so a refusal can be put down to the fault
    // named.
    const struct {
        const char* what;
        ENTITY* entity;
        component_handle* component;
    } refused[] = {
        {"a face of a body the model does not name", elsewhere.faces[0], c},
        {"an attribute", attribute, c},
        {"no entity", nullptr, c},
        {"no component", p.faces[0], nullptr},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        component_entity_handle* h = nullptr;
        const outcome result = api_asm_get_component_entity_handle(r.entity, r.component, h);
        EXPECT_EQ(result.error_number(), VEXO_ERR_ARGUMENT);
        EXPECT_EQ(h, nullptr);
    }
}

// Handle b is made second but added first, so the indices can only come from the order of adding.
TEST_F(AssemblyTest, HandleListKeepsOrderAndSkipsDuplicates) {
    part& p = new_part();
    asm_model* top = model();
    component_handle* c = top->add_component(model_of(p), KEPtransf());
    component_entity_handle* a = component_entity_of(p.faces[0], c);
    component_entity_handle* b = component_entity_of(p.faces[1], c);
    component_entity_handle_list list;
    EXPECT_EQ(list.add(b), 0);
    EXPECT_EQ(list.add(a), 1);
    // A duplicate reports the index it already has, here 0, while null reports -1.
    EXPECT_EQ(list.add(b), 0);
    EXPECT_EQ(list.add(nullptr), -1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.lookup(a), 1);
    EXPECT_EQ(list[2], nullptr);
    list.init();
    EXPECT_EQ(list.next(), b);
    EXPECT_EQ(list.next(), a);
    // The walk ends with null, the same answer as an index past the end gives.
    EXPECT_EQ(list.next(), nullptr);
    list.clear();
    EXPECT_EQ(list.lookup(a), -1);
    EXPECT_EQ(list.count(), 0);
}

// --- Property owners -------------------------------------------------------------------------

TEST_F(AssemblyTest, PropertyOwnerIsMadeOnRequestOnceAndFollowsRollBack) {
    part& p = new_part();
    asm_model* top = model();
    component_handle* c = top->add_component(model_of(p), KEPtransf());
    component_entity_handle* h = component_entity_of(p.faces[0], c);
    // Closes the set-up into its own state, so that the first roll below undoes the making of the
    // owner and leaves the handle's model alone.
    note_state();

    // FALSE asks without making, so null here shows that no owner exists yet.
    EXPECT_EQ(property_owner_of(h, FALSE), nullptr);
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner = property_owner_of(h);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(property_owner_of(h), owner);
    EXPECT_EQ(property_owner_of(h, FALSE), owner);
    EXPECT_EQ(owner->get_component_entity(), h);
    // The owner is an attribute on no entity: it is reached through its handle, and the face is
    // left untouched.
    EXPECT_EQ(owner->entity(), nullptr);
    api_add_generic_named_attribute(owner, "note", 3);
    note_state();

    // Undo the creation, redo it, lose the owner, undo the loss: the handle follows each time.
    const struct {
        // With A before the owner, B with it and C after its loss, the steps go from B to A, back
        // to B, on to C, back to B and on to C again.
        const char* step;
        int roll;  // 0: lose the owner instead
        bool has_owner;
    } steps[] = {
        {"creation undone", 1, false}, {"creation redone", -1, true}, {"owner lost", 0, false},
        {"loss undone", 1, true},      {"loss redone", -1, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.roll == 0) {
            ASSERT_TRUE(api_del_entity(owner).ok());
            // Gives the loss a state of its own; without it, the next roll would not undo the loss
            // alone.
            note_state();
        } else {
            ASSERT_TRUE(api_roll_n_states(s.roll).ok());
        }
        // Both routes are checked at each step: the handle's own pointer and the API asked not to
        // make an owner.
        EXPECT_EQ(h->property_owner(), s.has_owner ? owner : nullptr);
        EXPECT_EQ(property_owner_of(h, FALSE), s.has_owner ? owner : nullptr);
    }
    // A new owner once the old one is lost.
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* second = property_owner_of(h);
    // The lost owner is still held by the history, so its address cannot have been used again and
    // the comparison means something.
    EXPECT_NE(second, owner);
    // The "note" stays with the old owner; the new one starts without attributes.
    EXPECT_EQ(second->attrib(), nullptr);
}

TEST_F(AssemblyTest, PropertyOwnersAreNeitherSavedNorCopied) {
    part& p = new_part();
    asm_model* top = model();
    component_handle* c = top->add_component(model_of(p), KEPtransf());
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner =
        property_owner_of(component_entity_of(p.faces[0], c));
    // Gives the save a route to the owner: the collection is what gets written, and the owner is
    // its one member.
    KEPCOLLECTION* geometry = new KEPCOLLECTION(owner);
    EXPECT_FALSE(owner->savable());
    EXPECT_FALSE(owner->copyable());
    const std::string text = text_of({geometry});
    EXPECT_EQ(text.find("component_entity_prop_owner"), std::string::npos);

    ENTITY* copy = nullptr;
    // Copying an owner directly still succeeds, but the copy names no component entity, so a
    // handle never has two owners.
    ASSERT_TRUE(api_copy_entity(owner, copy).ok());
    EXPECT_EQ(static_cast<ATTRIB_COMPONENT_ENTITY_PROP_OWNER*>(copy)->get_component_entity(),
              nullptr);
    // The handle still answers with the original owner after the copy was made.
    EXPECT_EQ(property_owner_of(owner->get_component_entity(), FALSE), owner);
    api_del_entity(copy);
    api_del_entity(geometry);
}

TEST_F(AssemblyTest, ModelGoingLosesItsPropertyOwnersWhoseHandlesOutliveIt) {
    part& p = new_part();
    asm_model* piece = model_of(p);
    // Made here and not through model(), because the test ends this model itself. The piece it
    // places stays with the fixture and outlives it.
    auto top = std::make_unique<asm_model>();
    component_handle* c = top->add_component(piece, KEPtransf());
    component_entity_handle* h = component_entity_of(p.faces[0], c);
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner = property_owner_of(h);
    api_add_generic_named_attribute(owner, "note", 1);
    ATTRIB* note = owner->attrib();
    // Everything so far goes into one state, so that the roll below brings back only what the
    // model's end took away.
    note_state();

    // Ending the model loses its property owners as entities, together with the attributes on
    // them, so roll-back can bring them back. The model is no entity and stays gone.
    top.reset();
    EXPECT_TRUE(owner->is_deleted());
    EXPECT_TRUE(note->is_deleted());
    // Brought back by roll-back, the owner still names its handle, which names no model now.
    ASSERT_TRUE(api_roll_n_states(1).ok());
    ASSERT_FALSE(owner->is_deleted());
    ASSERT_EQ(owner->get_component_entity(), h);
    EXPECT_EQ(h->get_owning_model(), nullptr);
    EXPECT_EQ(h->entity(), p.faces[0]);
    EXPECT_EQ(h->component()->sub_model(), nullptr);
    // With the model gone, the component handle can still be asked, but leads nowhere.
    EXPECT_EQ(h->component()->component(0), nullptr);
    component_entity_handle* none = nullptr;
    // The face and the handle are both real, yet the request is refused because no model stands
    // behind the component.
    EXPECT_FALSE(api_asm_get_component_entity_handle(p.faces[1], h->component(), none).ok());
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* none_either = nullptr;
    EXPECT_FALSE(api_asm_component_entity_get_property_owner(h, none_either, TRUE).ok());
    // No model is left to take the revived owner with it, so the test has to.
    api_del_entity(owner);
}

// --- Queries ---------------------------------------------------------------------------------

TEST_F(AssemblyTest, CollectionGivesTheComponentEntitiesOfOneModelInMemberOrder) {
    part& p = new_part();
    asm_model* piece = model_of(p);
    asm_model* top = model();
    asm_model* other = model();
    component_handle* c = top->add_component(piece, KEPtransf());
    component_handle* d = other->add_component(piece, KEPtransf());
    component_entity_handle* second = component_entity_of(p.faces[1], c);
    component_entity_handle* first = component_entity_of(p.faces[0], c);
    // Four members, of which two count: the plain face names no component entity, and the third
    // member belongs to the other model. The second face goes in first so that member order
    // differs from face order.
    ENTITY_LIST members;
    members.add(property_owner_of(second));
    members.add(p.faces[0]);
    members.add(property_owner_of(component_entity_of(p.faces[0], d)));
    members.add(property_owner_of(first));
    KEPCOLLECTION* collection = new KEPCOLLECTION(members);

    component_entity_handle_list found;
    ASSERT_TRUE(api_asm_collection_get_component_entities(collection, top, found).ok());
    ASSERT_EQ(found.count(), 2);
    EXPECT_EQ(found[0], second);
    EXPECT_EQ(found[1], first);
    EXPECT_FALSE(api_asm_collection_get_component_entities(nullptr, top, found).ok());
    EXPECT_FALSE(api_asm_collection_get_component_entities(collection, nullptr, found).ok());
    api_del_entity(collection);
}

TEST_F(AssemblyTest, ModelFindsTheComponentEntitiesWhoseOwnersCarryAProperty) {
    part& p = new_part();
    asm_model* top = model();
    component_handle* c = top->add_component(model_of(p), KEPtransf());
    component_entity_handle* bare = component_entity_of(p.faces[0], c);
    component_entity_handle* named_one = component_entity_of(p.faces[1], c);
    component_entity_handle* edge = component_entity_of(p.edge, c);
    // Gives this handle an owner without attributes, which must not be found below: having an
    // owner is not enough.
    property_owner_of(bare);
    api_add_generic_named_attribute(property_owner_of(named_one), "n", 1);
    api_add_generic_named_attribute(property_owner_of(edge), "m", "text");

    // The first type is the base class of named attributes, so it matches both the integer and the
    // string. The second matches the string alone, and nothing carries a group.
    const struct {
        const char* what;
        int type;
        std::vector<component_entity_handle*> expected;
    } cases[] = {
        {"any named attribute", ATTRIB_GEN_NAME_TYPE, {named_one, edge}},
        {"a string", ATTRIB_GEN_STRING_TYPE, {edge}},
        {"a group", KEPGROUP_TYPE, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        component_entity_handle_list found;
        ASSERT_TRUE(api_asm_model_find_component_entities_with_property(top, k.type, found).ok());
        // Stops here on a mismatch, because the loop indexes the expected list by the number
        // found.
        ASSERT_EQ(found.count(), static_cast<int>(k.expected.size()));
        for (int i = 0; i < found.count(); ++i)
            EXPECT_EQ(found[i], k.expected[static_cast<std::size_t>(i)]);
    }
}

// --- Groups and named copies -----------------------------------------------------------------

class GroupPersistenceTest : public LeakCheckedTest,
                             public ::testing::WithParamInterface<logical> {};

TEST_P(GroupPersistenceTest, GroupWithItsNamedAttributeRoundTrips) {
    BODY* body = new BODY();
    FACE* face = new FACE(body);
    ENTITY_LIST members;
    members.add(face);
    KEPGROUP* group = new KEPGROUP(members);
    api_add_generic_named_attribute(group, "ATTRIB_XVEXO_GROUP_TYPE", 6);
    EXPECT_TRUE(is_KEPCOLLECTION(group));
    // The levels count down the class chain: 1 is the collection, 2 the group, and 3 lies below
    // the last class and gives -1.
    EXPECT_EQ(group->identity(2), KEPGROUP_TYPE);
    EXPECT_EQ(group->identity(1), KEPCOLLECTION_TYPE);
    EXPECT_EQ(group->identity(3), -1);

    ENTITY_LIST saved, restored;
    // Only the group is listed; its face and the body come along through its pointers.
    saved.add(group);
    const std::string bytes = save_to_bytes(saved, GetParam());
    ASSERT_TRUE(restore_from_bytes(bytes, GetParam(), restored).ok());
    ASSERT_EQ(restored.count(), 1);
    ASSERT_TRUE(is_KEPGROUP(restored[0]));
    const KEPGROUP* back = static_cast<KEPGROUP*>(restored[0]);
    ASSERT_EQ(back->member_count(), 1);
    EXPECT_TRUE(is_FACE(back->member(0)));
    const ATTRIB_GEN_NAME* type = named(back, "ATTRIB_XVEXO_GROUP_TYPE");
    ASSERT_TRUE(is_ATTRIB_GEN_INTEGER(type));
    EXPECT_EQ(static_cast<const ATTRIB_GEN_INTEGER*>(type)->value(), 6);
    // Saving the restored group must give the same bytes again, which also covers fields that are
    // not compared one by one above.
    EXPECT_EQ(save_to_bytes(restored, GetParam()), bytes);
    // The member's owner is the restored body, which is in no list of this test. It has to be
    // fetched through the group, so this comes before the group is deleted.
    api_del_entity(back->member(0)->owner());
    delete_all(restored);
    api_del_entity(group);
    api_del_entity(body);
}

INSTANTIATE_TEST_SUITE_P(BothForms, GroupPersistenceTest, ::testing::Values(TRUE, FALSE),
                         [](const auto& info) { return info.param ? "text" : "binary"; });

class AssemblyFileTest : public HandMadeFileTest {};

// No writer saves a property owner, but a file may hold one: it reads as an owner of no
// component entity, and the attributes on it stay its own.
TEST_P(AssemblyFileTest, PropertyOwnerReadFromAFileNamesNoComponentEntity) {
    // Record 0 is a body whose attribute is record 1, the property owner. That one points to the
    // integer attribute "a" in record 2 and back to the body, and "a" names record 1 as the entity
    // it sits on.
    const outcome result = restore(
        hand_made_file(1, {"body:1 $1 0", "component_entity_prop_owner:2 attrib:1 $2 $-1 $-1 $0",
                           "integer_attrib:3 name_attrib:2 attrib:1 $-1 $-1 $-1 $1 @1 a 1"}),
        [](const ENTITY_LIST& restored) {
            const ATTRIB* owner = restored[0]->attrib();
            ASSERT_TRUE(is_ATTRIB_COMPONENT_ENTITY_PROP_OWNER(owner));
            EXPECT_EQ(static_cast<const ATTRIB_COMPONENT_ENTITY_PROP_OWNER*>(owner)
                          ->get_component_entity(),
                      nullptr);
            EXPECT_NE(named(owner, "a"), nullptr);
        });
    EXPECT_TRUE(result.ok()) << result.error_message();
}

// A group is checked as any collection: one listing itself lacks the member its link names.
TEST_P(AssemblyFileTest, GroupListingItselfIsRefused) {
    // Record 0 counts one member and gives itself, $0, as that member. Record 1 is the link on it,
    // which names the group both as the entity it sits on and as the collection.
    const outcome result =
        restore(hand_made_file(1, {"group:2 collection:1 $1 0 0 0 1 $0",
                                   "collection_member:2 attrib:1 $-1 $-1 $-1 $0 $0"}));
    EXPECT_EQ(result.error_number(), VEXO_ERR_FILE_RECORD) << result.error_message();
    // The message is checked as well as the number, so that a refusal for another reason does not
    // pass.
    EXPECT_NE(std::string(result.error_message()).find("lacks the member"), std::string::npos)
        << result.error_message();
}

INSTANTIATE_TEST_SUITE_P(Forms, AssemblyFileTest, ::testing::Values(TRUE, FALSE), form_name);

TEST_F(AssemblyTest, NamedAttributeAskedToCopyItsOwnerPutsACopyOnTheEntityGiven) {
    BODY* from = new BODY();
    BODY* to = new BODY();
    api_add_generic_named_attribute(from, "where", KEPposition(1, 2, 3));
    from->attrib()->copy_owner(to);
    expect_at(position_of(to, "where"), 1, 2, 3);
    // Two attributes have to exist afterwards: the source body keeps its own.
    EXPECT_NE(to->attrib(), from->attrib());
    api_del_entity(from);
    api_del_entity(to);
}

// --- Flattening ------------------------------------------------------------------------------

// A helper that notes what it is asked and carries position attributes over: each onto the
// first flattened entity.
class noting_helper : public asm_flatten_attrib_helper {
  public:
    // One call of process_attribute. The first flattened entity is enough here, since the tests
    // expect one flattened entity per source.
    struct asked {
        ATTRIB* attribute;
        ENTITY* first_flattened;
        component_handle* component;
    };
    struct collections_asked {
        std::vector<ENTITY*> sources, copies;
        component_handle* component;
    };

    bool process_attribute(ATTRIB* attribute, ENTITY_LIST& flattened,
                           component_handle* component) override {
        // Noted before the type is tested, so attributes the helper declines are on record too.
        asked_.push_back(asked{attribute, flattened[0], component});
        if (!is_ATTRIB_GEN_POSITION(attribute))
            return false;
        // Copies the attribute as it stands and applies no placement; the flattening moves the
        // copy afterwards, as the position tests show.
        attribute->copy_owner(flattened[0]);
        return true;
    }
    // Sources and copies pair up by index, so the two lists are kept in the order given.
    bool process_complex_collections_attribute(ENTITY_LIST sources, ENTITY_LIST copies,
                                               component_handle* component) override {
        collections_asked c{{}, {}, component};
        for (int i = 0; i < sources.count(); ++i)
            c.sources.push_back(sources[i]);
        for (int i = 0; i < copies.count(); ++i)
            c.copies.push_back(copies[i]);
        collections_.push_back(c);
        return true;
    }

    std::vector<asked> asked_;
    std::vector<collections_asked> collections_;
};

// The assembly that the flattening tests share: a top model placing the part at x = 100 and a
// sub-assembly at z = 1000, which places the part at y = 10. The top has a property owner for
// the second face of its first component with a position at (5, 5, 5); the sub-assembly has
// one for the second face of its component with a position at (7, 0, 0). On the part, a
// collection holds the first face and its mark, and a second collection the first.
class FlattenTest : public AssemblyTest {
  protected:
    void SetUp() override {
        AssemblyTest::SetUp();
        // The mark, the label and the edge come from this one part. The model is placed twice, so
        // each source face has two flattened copies.
        part& p = new_part();
        piece_ = model_of(p);
        sub_ = model();
        top_ = model();
        faces_[0] = p.faces[0];
        faces_[1] = p.faces[1];
        edge_ = p.edge;
        first_ = top_->add_component(piece_, translate_transf(KEPvector(100, 0, 0)));
        sub_->add_component(piece_, translate_transf(KEPvector(0, 10, 0)));
        second_ = top_->add_component(sub_, translate_transf(KEPvector(0, 0, 1000)));
        // The path from the top through the sub-assembly to the part. It is not the same handle as
        // sub_->component(0), whose path starts in the sub-assembly.
        nested_ = second_->component(0);

        top_owner_ = property_owner_of(component_entity_of(faces_[1], first_));
        api_add_generic_named_attribute(top_owner_, "top", KEPposition(5, 5, 5));
        // This owner is asked for through the sub-assembly's own component, so it belongs to sub_
        // and not to the top.
        sub_owner_ = property_owner_of(component_entity_of(faces_[1], sub_->component(0)));
        api_add_generic_named_attribute(sub_owner_, "sub", KEPposition(7, 0, 0));

        ENTITY_LIST members;
        members.add(faces_[0]);
        members.add(named(faces_[0], "mark"));
        // Mixes a face with an attribute on purpose: flattening copies the face member and leaves
        // the attribute to the helper.
        inner_ = new KEPCOLLECTION(members);
        outer_ = new KEPCOLLECTION(inner_);
        top_collection_ = new KEPCOLLECTION(named(top_owner_, "top"));
    }
    void TearDown() override {
        // Collections go before what they hold: the outer before the inner, and all three before
        // the base class ends the models and parts.
        api_del_entity(outer_);
        api_del_entity(inner_);
        api_del_entity(top_collection_);
        AssemblyTest::TearDown();
    }

    BODY* flatten(noting_helper& helper, ENTITY_LIST& collections) {
        BODY* flat = nullptr;
        // A failure is recorded and the test goes on, so the body returned may be null.
        const outcome result = api_asm_model_flatten(top_, helper, flat, collections);
        EXPECT_TRUE(result.ok()) << result.error_message();
        return flat;
    }

    asm_model* piece_ = nullptr;
    asm_model* sub_ = nullptr;
    asm_model* top_ = nullptr;
    FACE* faces_[2] = {};
    EDGE* edge_ = nullptr;
    component_handle* first_ = nullptr;
    component_handle* second_ = nullptr;
    component_handle* nested_ = nullptr;
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* top_owner_ = nullptr;
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* sub_owner_ = nullptr;
    KEPCOLLECTION* inner_ = nullptr;
    KEPCOLLECTION* outer_ = nullptr;
    KEPCOLLECTION* top_collection_ = nullptr;
};

// The first component gives faces 0 and 1, the nested one faces 2 and 3. The part's first face has
// the edge, so the even faces have one each.
TEST_F(FlattenTest, EveryComponentsTopologyBecomesOneBody) {
    noting_helper helper;
    ENTITY_LIST collections;
    BODY* flat = flatten(helper, collections);
    ASSERT_NE(flat, nullptr);
    // Two faces from the first component, none from the sub-assembly's own bodies, two from
    // its component.
    ASSERT_EQ(flat->face_count(), 4);
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(flat->face(f)->edge_count(), f % 2 == 0 ? 1 : 0);
    }
    // With neither component nor sub given, the entity's path starts at the top. With second_
    // given, the path sub_->component(0) continues from the sub-assembly, so the first face is
    // found at index 2, the nested copy.
    const struct {
        const char* what;
        component_handle* component;
        component_handle* sub;
        ENTITY* entity;
        component_handle* path;
        ENTITY* flattened;
    } cases[] = {
        {"a body", nullptr, nullptr, faces_[0]->body(), first_, flat},
        {"a face", nullptr, nullptr, faces_[1], first_, flat->face(1)},
        {"an edge, nested", nullptr, nullptr, edge_, nested_, flat->face(2)->edge(0)},
        {"through a component", second_, nullptr, faces_[0], sub_->component(0), flat->face(2)},
        {"through a path", nullptr, second_, faces_[1], sub_->component(0), flat->face(3)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ENTITY_LIST* found =
            helper.get_flattened_ents(k.component, k.sub, component_entity_of(k.entity, k.path));
        ASSERT_NE(found, nullptr);
        // Each source entity placed along one path has exactly one flattened counterpart.
        ASSERT_EQ(found->count(), 1);
        EXPECT_EQ((*found)[0], k.flattened);
    }
    // A path of another model than the one reached gives nothing.
    EXPECT_EQ(helper.get_flattened_ents(first_, nullptr, component_entity_of(faces_[0], nested_)),
              nullptr);
    // No component entity gives null instead of an empty list.
    EXPECT_EQ(helper.get_flattened_ents(nullptr, nullptr, nullptr), nullptr);
    delete_all(collections);
    api_del_entity(flat);
}

// The log is compared call by call, so the order is part of what is tested, as are the collection
// links on the faces, which must not appear.
TEST_F(FlattenTest, HelperIsAskedAboutEveryAttributeButTheKernelsLinks) {
    noting_helper helper;
    ENTITY_LIST collections;
    BODY* flat = flatten(helper, collections);
    ATTRIB* mark = named(faces_[0], "mark");
    ATTRIB* label = named(faces_[1], "label");
    // Part attributes come first, component by component, then those on property owners, model by
    // model. A null component stands for the top itself, and the sub-assembly's owner reports
    // second_, the component placing its model.
    const std::vector<noting_helper::asked> expected = {
        {mark, flat->face(0), first_},
        {label, flat->face(1), first_},
        {mark, flat->face(2), nested_},
        {label, flat->face(3), nested_},
        {named(top_owner_, "top"), flat->face(1), nullptr},
        {named(sub_owner_, "sub"), flat->face(3), second_},
    };
    // Has to stop here on a difference, as both lists are indexed together below.
    ASSERT_EQ(helper.asked_.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(helper.asked_[i].attribute, expected[i].attribute);
        EXPECT_EQ(helper.asked_[i].first_flattened, expected[i].first_flattened);
        EXPECT_EQ(helper.asked_[i].component, expected[i].component);
    }
    delete_all(collections);
    api_del_entity(flat);
}

TEST_F(FlattenTest, WhatTheHelperAttachesIsPlacedInTheFlattenedModel) {
    noting_helper helper;
    ENTITY_LIST collections;
    BODY* flat = flatten(helper, collections);
    // Part attributes by their component's placement; property owners' attributes by the
    // placement of the model that holds them.
    expect_at(position_of(flat->face(0), "mark"), 101, 0, 0);
    // The mark at (1, 0, 0) moves by 10 in y inside the sub-assembly and by 1000 in z in the top,
    // giving (1, 10, 1000).
    expect_at(position_of(flat->face(2), "mark"), 1, 10, 1000);
    // The top's own positions are already in the coordinates of the flattened model, so this one
    // does not move, although the component carrying it sits at x = 100.
    expect_at(position_of(flat->face(1), "top"), 5, 5, 5);
    // Moves from (7, 0, 0) by the sub-assembly's 1000 in z. The part's shift of 10 in y does not
    // apply, because the position is given in the sub-assembly's space.
    expect_at(position_of(flat->face(3), "sub"), 7, 0, 1000);
    // The sources stay where they were.
    expect_at(position_of(faces_[0], "mark"), 1, 0, 0);
    // Moving the copies must not write through to the attributes they were made from.
    expect_at(position_of(sub_owner_, "sub"), 7, 0, 0);
    delete_all(collections);
    api_del_entity(flat);
}

TEST_F(FlattenTest, CollectionsHoldingWhatWasMetAreCopiedPerModelAndPaired) {
    noting_helper helper;
    ENTITY_LIST collections;
    BODY* flat = flatten(helper, collections);
    // The top's collection, then the part's two per placement of the part.
    ASSERT_EQ(helper.collections_.size(), 3u);
    const struct {
        component_handle* component;
        std::vector<ENTITY*> sources;
    } expected[] = {
        {nullptr, {top_collection_}},
        {first_, {inner_, outer_}},
        {nested_, {inner_, outer_}},
    };
    // Indexed like the expected calls. The first entry stays null because the top's collection
    // holds no face and is checked in a branch of its own.
    ENTITY* first_faces[] = {nullptr, flat->face(0), flat->face(2)};
    std::vector<ENTITY*> all_copies;
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const noting_helper::collections_asked& c = helper.collections_[k];
        EXPECT_EQ(c.component, expected[k].component);
        EXPECT_EQ(c.sources, expected[k].sources);
        // The checks below index the copies by position, so a count that differs ends the test
        // here.
        ASSERT_EQ(c.copies.size(), c.sources.size());
        for (ENTITY* copy : c.copies) {
            EXPECT_TRUE(is_KEPCOLLECTION(copy));
            all_copies.push_back(copy);
        }
        if (k == 0) {
            // Its member is an attribute, left to the helper.
            EXPECT_TRUE(members_of(static_cast<KEPCOLLECTION*>(c.copies[0])).empty());
            continue;
        }
        // The face's copy, linked, and not the mark, which is left to the helper; the outer
        // copy holds the inner copy.
        auto* inner = static_cast<KEPCOLLECTION*>(c.copies[0]);
        EXPECT_EQ(members_of(inner), std::vector<ENTITY*>{first_faces[k]});
        // Membership has to hold from both sides: the face lists a link to the collection that
        // lists the face.
        EXPECT_NE(find_collection_link(first_faces[k], inner), nullptr);
        EXPECT_EQ(members_of(static_cast<KEPCOLLECTION*>(c.copies[1])),
                  std::vector<ENTITY*>{inner});
    }
    // The list handed back to the caller must hold the same copies in the same order as the helper
    // was shown, with none missing or added.
    std::vector<ENTITY*> returned;
    for (int i = 0; i < collections.count(); ++i)
        returned.push_back(collections[i]);
    EXPECT_EQ(returned, all_copies);
    // The sources keep their members.
    EXPECT_EQ(members_of(inner_), (std::vector<ENTITY*>{faces_[0], named(faces_[0], "mark")}));
    EXPECT_EQ(members_of(outer_), std::vector<ENTITY*>{inner_});
    delete_all(collections);
    api_del_entity(flat);
}

// The geometry is flattened without any help, but an attribute reaches the flat body only when a
// helper carries it.
TEST_F(FlattenTest, BaseHelperCarriesNoAttribute) {
    asm_flatten_attrib_helper helper;
    BODY* flat = nullptr;
    ENTITY_LIST collections;
    ASSERT_TRUE(api_asm_model_flatten(top_, helper, flat, collections).ok());
    ASSERT_EQ(flat->face_count(), 4);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(named(flat->face(f), "mark"), nullptr);
    delete_all(collections);
    api_del_entity(flat);
}

TEST_F(FlattenTest, HelperServesOneFlatteningAndAFailedOneLeavesItUnused) {
    noting_helper helper;
    BODY* flat = nullptr;
    ENTITY_LIST collections;
    // Refused for its null model before the helper is taken up, which is why the same helper can
    // still serve the next call.
    EXPECT_EQ(api_asm_model_flatten(nullptr, helper, flat, collections).error_number(),
              VEXO_ERR_ARGUMENT);
    EXPECT_EQ(flat, nullptr);
    flat = flatten(helper, collections);
    ASSERT_NE(flat, nullptr);
    BODY* again = nullptr;
    // The arguments are good this time, so the refusal comes from the helper having served
    // already, and the output stays null.
    EXPECT_EQ(api_asm_model_flatten(top_, helper, again, collections).error_number(),
              VEXO_ERR_ARGUMENT);
    EXPECT_EQ(again, nullptr);
    delete_all(collections);
    api_del_entity(flat);
}

TEST_F(FlattenTest, FlatteningLeavesItsSourcesAsTheyWereAndRollsBackAndForward) {
    // The saved text of the sources stands for their whole state, including links and attributes
    // that a flattening could leave behind on them.
    const std::string before = text_of({faces_[0]->body(), outer_, top_collection_});
    // Separates the set-up from the flattening, so that one roll undoes the flattening and nothing
    // else.
    note_state();
    noting_helper helper;
    ENTITY_LIST collections;
    BODY* flat = flatten(helper, collections);
    note_state();
    EXPECT_EQ(text_of({faces_[0]->body(), outer_, top_collection_}), before);
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_TRUE(flat->is_deleted());
    EXPECT_TRUE(collections[0]->is_deleted());
    // Undoing must not disturb the sources either, so the same text is compared a second time.
    EXPECT_EQ(text_of({faces_[0]->body(), outer_, top_collection_}), before);
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    // Rolling forward revives the same entities, so the pointers taken before the roll can be used
    // again.
    ASSERT_FALSE(flat->is_deleted());
    EXPECT_EQ(flat->face_count(), 4);
    expect_at(position_of(flat->face(0), "mark"), 101, 0, 0);
    delete_all(collections);
    api_del_entity(flat);
}

// The collections that hold the body's faces, and those that hold them.
ENTITY_LIST collections_holding_faces(const BODY* body) {
    ENTITY_LIST found;
    // Finds the collections through the links on an entity, so it serves for faces and for
    // collections alike.
    auto add_holders = [&found](const ENTITY* e) {
        for (const ATTRIB* a = e->attrib(); a != nullptr; a = a->next()) {
            if (is_ATTRIB_COLLECTION_MEMBER(a))
                found.add(static_cast<const ATTRIB_COLLECTION_MEMBER*>(a)->collection());
        }
    };
    for (int f = 0; f < body->face_count(); ++f)
        add_holders(body->face(f));
    // The list grows while it is walked, and the count is read again each round, so holders of
    // holders are reached at any depth.
    for (int i = 0; i < found.count(); ++i)
        add_holders(found[i]);
    return found;
}

class FlattenPersistenceTest : public FlattenTest, public ::testing::WithParamInterface<logical> {};

TEST_P(FlattenPersistenceTest, FlatBodySavesAndRestoresWithItsCollections) {
    noting_helper helper;
    ENTITY_LIST collections, saved, restored;
    BODY* flat = flatten(helper, collections);
    // Just the body is listed for saving; its collections have to be reached from the links on its
    // faces.
    saved.add(flat);
    const std::string bytes = save_to_bytes(saved, GetParam());
    ASSERT_TRUE(restore_from_bytes(bytes, GetParam(), restored).ok());
    ASSERT_TRUE(is_BODY(restored[0]));
    const BODY* back = static_cast<BODY*>(restored[0]);
    ASSERT_EQ(back->face_count(), 4);
    expect_at(position_of(back->face(2), "mark"), 1, 10, 1000);
    // The faces' copies bring the copied collections that hold them along.
    ENTITY_LIST held = collections_holding_faces(back);
    // Faces 0 and 2 each bring a copy of the inner collection, and each of those brings its outer
    // one, which makes four. The copy of the top's collection is empty, so no face leads to it.
    EXPECT_EQ(held.count(), 4);
    // Compared before anything is deleted, while the restored model is still complete.
    EXPECT_EQ(save_to_bytes(restored, GetParam()), bytes);
    // The restored collections were gathered through the faces, so they are deleted by that list
    // along with the restored entities; the flattened originals go separately.
    delete_all(held);
    delete_all(restored);
    delete_all(collections);
    api_del_entity(flat);
}

INSTANTIATE_TEST_SUITE_P(BothForms, FlattenPersistenceTest, ::testing::Values(TRUE, FALSE),
                         [](const auto& info) { return info.param ? "text" : "binary"; });

}  // namespace
