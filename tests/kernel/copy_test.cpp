/*
 * Copies entities singly and in lists and checks the outcome: equal content, nothing shared,
 * references led to the copies, membership of collections, and undo and redo. Two attribute
 * classes made for these tests give the copy a pointer to redirect, found through their common
 * root type. The helper collect flattens a model in a fixed order, so that an original and its
 * copy can be compared index by index. Tests on lists rely on the output being parallel to the
 * input, out[i] being the copy of in[i]. Each test deletes both what it built and what it copied
 * before it ends.
 */
#include <cwchar>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "sample_models.hxx"
#include "test_support.hxx"

// The root of a family of attributes, without data of its own, as a library's root attribute.
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_CP_ROOT, )
class ATTRIB_CP_ROOT : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_CP_ROOT, ATTRIB)

    explicit ATTRIB_CP_ROOT(ENTITY* owner = nullptr) : ATTRIB(owner) {}
    ATTRIB_CP_ROOT(const ATTRIB_CP_ROOT&) = default;
    ATTRIB_CP_ROOT& operator=(const ATTRIB_CP_ROOT&) = default;
};

VEXO_DEFINE_ENTITY(ATTRIB_CP_ROOT, ATTRIB, "copy_test_root", ATTRIB_subclasses)
VEXO_DEFINE_NO_FIELDS(ATTRIB_CP_ROOT)

// A member of the family that refers to another entity.
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_CP_REF, )
class ATTRIB_CP_REF : public ATTRIB_CP_ROOT {
    VEXO_DECLARE_ENTITY(ATTRIB_CP_REF, ATTRIB_CP_ROOT)

    ATTRIB_CP_REF() = default;
    ATTRIB_CP_REF(ENTITY* owner, ENTITY* target) : ATTRIB_CP_ROOT(owner), target_(target) {}
    // A memberwise copy: target_ is taken over unchanged, so an attribute made this way still
    // names the original's target. Only copy_fields followed by fix_fields leads it to a copied
    // entity.
    ATTRIB_CP_REF(const ATTRIB_CP_REF&) = default;
    ATTRIB_CP_REF& operator=(const ATTRIB_CP_REF&) = default;

    ENTITY* target() const { return target_; }

  private:
    // Not owned: the class never deletes it. Null for a default-made attribute, and after a copy
    // when the target was not copied along.
    ENTITY* target_ = nullptr;
};

VEXO_DEFINE_ENTITY(ATTRIB_CP_REF, ATTRIB_CP_ROOT, "copy_test_ref", ATTRIB_CP_ROOT_subclasses)

void ATTRIB_CP_REF::save_fields(ENTITY_LIST& list) const {
    // One reference is written and restore_fields reads one. The two must stay in step, as the
    // values of a record are read in the order they were saved.
    write_ptr(target_, list);
}
void ATTRIB_CP_REF::restore_fields() {
    target_ = read_ptr();
}
// The target is not added to the list, so this attribute draws nothing further into an operation.
// The test that copies `pointing` alone depends on that and expects a null target.
void ATTRIB_CP_REF::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void ATTRIB_CP_REF::copy_fields(ENTITY_LIST& list, const ATTRIB_CP_REF* from, pointer_map*, logical,
                                SCAN_TYPE) {
    // Stores what vexo_copy_ref gives for the target within the list being copied, not yet a
    // pointer to use. fix_fields turns it into one, so target() means nothing between the two
    // steps.
    target_ = vexo_copy_ref(list, from->target_);
}
void ATTRIB_CP_REF::fix_fields(ENTITY* array[], SCAN_TYPE) {
    // Takes the stored reference as the key into array and puts the entity found there in its
    // place, which completes what copy_fields or restore_fields began.
    target_ = read_array(array, target_);
}
void ATTRIB_CP_REF::fixup_fields(ATTRIB_CP_REF*) const {}

namespace {

// The entity, its attributes (and theirs), and for a body or face what it holds.
void collect(ENTITY* entity, std::vector<ENTITY*>& out) {
    // Parent before children: the entity, its attributes in chain order, then its faces or edges
    // by index. A body with one attribute and a face holding one edge gives body, attribute, face,
    // edge. Only owning links are followed and no record of visits is kept, so following a
    // reference such as target() here could loop forever.
    out.push_back(entity);
    // The recursion goes down into attributes of attributes, while next() walks the siblings. Both
    // are needed to reach the attribute that the first test hangs on its root attribute.
    for (ATTRIB* a = entity->attrib(); a != nullptr; a = a->next())
        collect(a, out);
    if (is_BODY(entity)) {
        for (int i = 0; i < static_cast<BODY*>(entity)->face_count(); ++i)
            collect(static_cast<BODY*>(entity)->face(i), out);
    }
    if (is_FACE(entity)) {
        for (int i = 0; i < static_cast<FACE*>(entity)->edge_count(); ++i)
            collect(static_cast<FACE*>(entity)->edge(i), out);
    }
}

class CopyTest : public LeakCheckedTest {
  protected:
    // A fixed date, so that texts saved at different moments compare equal.
    ScopedFileInfo header_{"", "Mon Jan 01 00:00:00 2024"};
};

TEST_F(CopyTest, CopyOfABodyHasEqualContentAndSharesNothing) {
    // Six entities of body, face and edge with nine attributes on them. The faces differ in their
    // number of edges and in their attributes, so that copies put in the wrong order would show in
    // the text.
    BODY* const body = new BODY();
    FACE* const first = new FACE(body);
    FACE* const second = new FACE(body);
    new EDGE(first);
    new EDGE(first);
    new EDGE(second);
    ASSERT_TRUE(api_add_generic_named_attribute(body, "part", "bracket").ok());
    ASSERT_TRUE(api_add_generic_named_attribute(body, "wide", L"\u00e9t\u00e9").ok());
    ASSERT_TRUE(api_add_generic_named_attribute(first, "count", 3).ok());
    ASSERT_TRUE(api_add_generic_named_attribute(first, "area", 0.25).ok());
    ASSERT_TRUE(api_add_generic_named_attribute(second, "spot", KEPposition(1, -2, 3)).ok());
    ATTRIB_CP_ROOT* const root = new ATTRIB_CP_ROOT(body);
    // An attribute owned by an attribute, so that the copy has to go more than one level below the
    // body.
    ASSERT_TRUE(api_add_generic_named_attribute(root, "on the root", 1).ok());
    // A reference across the tree, from one face's attribute to the other face. Copied as a bare
    // pointer it would still lead to the original.
    new ATTRIB_CP_REF(first, second);
    ASSERT_TRUE(api_add_generic_named_attribute(first->edge(1), "edge", "e").ok());

    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(body, copied).ok());
    ASSERT_TRUE(is_BODY(copied));
    BODY* const copy = static_cast<BODY*>(copied);
    // The text form names entities by record index, not by address, so two separate models of
    // equal shape and values give the same text.
    EXPECT_EQ(text_of({copy}), text_of({body}));

    std::vector<ENTITY*> originals, copies;
    collect(body, originals);
    collect(copy, copies);
    // Fatal on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(copies.size(), originals.size());
    const std::set<ENTITY*> original_set(originals.begin(), originals.end());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(original_set.count(copies[i]), 0u) << "the copy shares an entity";
        EXPECT_STREQ(copies[i]->type_name(), originals[i]->type_name());
        // Only the presence of an owner is compared, since the owners themselves must differ.
        EXPECT_EQ(copies[i]->owner() == nullptr, originals[i]->owner() == nullptr);
        if (ENTITY* owner = copies[i]->owner()) {
            EXPECT_EQ(original_set.count(owner), 0u) << "a copy is owned by an original";
        }
    }
    // The lookup goes by the root type yet finds the derived attribute. The cast holds because
    // first was given no other attribute of the family.
    const auto* ref = static_cast<ATTRIB_CP_REF*>(find_attrib(copy->face(0), ATTRIB_CP_ROOT_TYPE));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->target(), copy->face(1));

    // Owned values are the copy's own.
    auto* part = static_cast<ATTRIB_GEN_STRING*>(named(copy, "part"));
    ASSERT_NE(part, nullptr);
    // These two compare addresses, not characters: equal text in one shared buffer would fail
    // here.
    EXPECT_NE(part->name(), named(body, "part")->name());
    EXPECT_NE(part->value(), static_cast<ATTRIB_GEN_STRING*>(named(body, "part"))->value());
    // Writing through the copy and then reading the original shows sharing that a comparison of
    // content alone would miss.
    part->set_value("changed");
    static_cast<ATTRIB_GEN_WSTRING*>(named(copy, "wide"))->set_value(L"other");
    EXPECT_STREQ(static_cast<ATTRIB_GEN_STRING*>(named(body, "part"))->value(), "bracket");
    EXPECT_EQ(std::wcscmp(static_cast<ATTRIB_GEN_WSTRING*>(named(body, "wide"))->value(),
                          L"\u00e9t\u00e9"),
              0);

    // The copy goes first, while the original still stands, so that a deletion reaching across to
    // an original is seen.
    ASSERT_TRUE(api_del_entity(copy).ok());
    for (ENTITY* e : originals)
        EXPECT_FALSE(e->is_deleted());
    ASSERT_TRUE(api_del_entity(body).ok());
}

TEST_F(CopyTest, ReferencesWithinTheListLeadToTheCopies) {
    APOINT* const a = new APOINT(KEPposition(1, 0, 0));
    APOINT* const b = new APOINT(KEPposition(0, 1, 0));
    // The points own each other, so whichever is copied first refers to one that has no copy yet.
    // References can be settled only when both copies exist.
    a->add_owner(b, FALSE);
    b->add_owner(a, FALSE);
    FACE* const pointing = new FACE();
    FACE* const target = new FACE();
    new ATTRIB_CP_REF(pointing, target);
    new ATTRIB_CP_REF(target, pointing);

    struct list_case {
        const char* name;
        std::vector<ENTITY*> in;
    };
    const list_case cases[] = {{"points owning one another", {a, b}},
                               {"the same the other way round", {b, a}},
                               {"faces whose attributes name one another", {pointing, target}}};
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST in, out;
        for (ENTITY* e : c.in)
            in.add(e);
        ASSERT_TRUE(api_copy_entity_list(in, out).ok());
        // The two listed entities give two copies: the mutual references add no further ones.
        ASSERT_EQ(out.count(), 2);
        ENTITY* const first = out[0];
        ENTITY* const second = out[1];
        EXPECT_STREQ(first->type_name(), c.in[0]->type_name());
        EXPECT_NE(first, c.in[0]);
        if (is_APOINT(first)) {
            // The coordinates tell the points apart, (1, 0, 0) against (0, 1, 0). As the ownership
            // is symmetric, swapped copies would pass the owner checks below.
            EXPECT_EQ(static_cast<APOINT*>(first)->coords(),
                      static_cast<APOINT*>(c.in[0])->coords());
            ASSERT_EQ(static_cast<APOINT*>(first)->owner_count(), 1);
            EXPECT_EQ(static_cast<APOINT*>(first)->owner_at(0), second);
            EXPECT_EQ(static_cast<APOINT*>(second)->owner_at(0), first);
        } else {
            auto target_of = [](ENTITY* e) {
                return static_cast<ATTRIB_CP_REF*>(find_attrib(e, ATTRIB_CP_ROOT_TYPE))->target();
            };
            EXPECT_EQ(target_of(first), second);
            EXPECT_EQ(target_of(second), first);
        }
        // Only the copies go. The originals serve the next case and the single copies after the
        // loop.
        delete_all(out);
    }

    // Copied alone, an entity keeps no reference to what was not copied.
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(a, copy).ok());
    EXPECT_EQ(static_cast<APOINT*>(copy)->owner_count(), 0);
    ASSERT_TRUE(api_del_entity(copy).ok());
    ASSERT_TRUE(api_copy_entity(pointing, copy).ok());
    EXPECT_EQ(static_cast<ATTRIB_CP_REF*>(find_attrib(copy, ATTRIB_CP_ROOT_TYPE))->target(),
              nullptr);
    ASSERT_TRUE(api_del_entity(copy).ok());

    for (ENTITY* e : {static_cast<ENTITY*>(a), static_cast<ENTITY*>(b),
                      static_cast<ENTITY*>(pointing), static_cast<ENTITY*>(target)})
        ASSERT_TRUE(api_del_entity(e).ok());
}

TEST_F(CopyTest, CopiesJoinTheListTheyWereCopiedFrom) {
    BODY* const body = new BODY();
    new EDGE(new FACE(body));
    APOINT* const point = new APOINT(KEPposition(1, 2, 3));
    ENTITY_LIST list;
    list.add(body);
    list.add(point);
    // The same list is input and output. Copies appended to it must not be taken as further input,
    // so two entries become four and no more.
    ASSERT_TRUE(api_copy_entity_list(list, list).ok());
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list[0], body);
    EXPECT_EQ(list[1], point);
    // Only listed entities gain an entry. The face and edge come along inside the body's copy,
    // which the text comparison shows.
    ASSERT_TRUE(is_BODY(list[2]));
    EXPECT_EQ(text_of({list[2]}), text_of({body}));
    ASSERT_TRUE(is_APOINT(list[3]));
    EXPECT_EQ(static_cast<APOINT*>(list[3])->coords(), point->coords());
    delete_all(list);
}

TEST_F(CopyTest, MemberCopiedAloneJoinsTheCollectionOnlyWhenAsked) {
    struct action_case {
        collection_copy_action action;
        bool joins;
    };
    for (const action_case& c : {action_case{collection_copy_action::ignore, false},
                                 action_case{collection_copy_action::add_copy, true}}) {
        SCOPED_TRACE(c.joins ? "add_copy" : "ignore");
        FACE* const member = new FACE();
        ASSERT_TRUE(api_add_generic_named_attribute(member, "n", 1).ok());
        KEPCOLLECTION* const collection = new KEPCOLLECTION(member);
        collection->set_copy_member_action(c.action);
        ENTITY* copy = nullptr;
        // The collection is not handed to the copy, and yet its action decides whether it changes.
        ASSERT_TRUE(api_copy_entity(member, copy).ok());
        const std::vector<ENTITY*> expected =
            c.joins ? std::vector<ENTITY*>{member, copy} : std::vector<ENTITY*>{member};
        EXPECT_EQ(members_of(collection), expected);
        // Membership is held on two sides, in the collection's list and in a link on the member.
        // Both must tell the same, whichever the action.
        EXPECT_EQ(find_collection_link(copy, collection) != nullptr, c.joins);
        EXPECT_NE(find_collection_link(member, collection), nullptr);
        EXPECT_NE(named(copy, "n"), nullptr);
        ASSERT_TRUE(api_del_entity(copy).ok());
        // Deleting the copy takes it out of the collection again: with add_copy {member, copy}
        // shrinks to {member}, with ignore nothing changes.
        EXPECT_EQ(members_of(collection), std::vector<ENTITY*>{member});
        ASSERT_TRUE(api_del_entity(member).ok());
        ASSERT_TRUE(api_del_entity(collection).ok());
    }
}

TEST_F(CopyTest, AnAddCopyCollectionCopiedWithItsMembersLeavesTheOriginalAsItWas) {
    FACE* const member = new FACE();
    KEPCOLLECTION* const collection = new KEPCOLLECTION(member);
    collection->set_copy_member_action(collection_copy_action::add_copy);
    ENTITY_LIST originals, copies;
    originals.add(member);
    originals.add(collection);
    ASSERT_TRUE(api_copy_entity_list(originals, copies).ok());
    // Had the add_copy action been applied, the original would now hold two members. It is meant
    // for a member copied without its collection.
    EXPECT_EQ(members_of(collection), std::vector<ENTITY*>{member});
    // The copied collection holds the copied member alone, neither the original member nor the
    // same copy twice.
    EXPECT_EQ(members_of(static_cast<KEPCOLLECTION*>(copies[1])), std::vector<ENTITY*>{copies[0]});
    EXPECT_EQ(find_collection_link(copies[0], collection), nullptr);
    delete_all(copies);
    delete_all(originals);
}

TEST_F(CopyTest, CopiedCollectionNamesTheCopiedMembersAndTheOthersAsTheyAre) {
    struct collection_case {
        const char* name;
        bool members_first;
        bool with_members;
    };
    const collection_case cases[] = {{"collection listed first", false, true},
                                     {"members listed first", true, true},
                                     {"collection alone", false, false}};
    for (const collection_case& c : cases) {
        SCOPED_TRACE(c.name);
        FACE* const first = new FACE();
        FACE* const second = new FACE();
        ASSERT_TRUE(api_add_generic_named_attribute(first, "n", 1).ok());
        KEPCOLLECTION* const collection = new KEPCOLLECTION();
        collection->add_ent(first);
        collection->add_ent(second);
        // Both settings are made on the original so that they can be looked for on the copy.
        collection->set_replace_member_action(collection_replace_action::drop_member);
        collection->set_collection_save_behavior(collection_save_behavior::save_alone);

        ENTITY_LIST in, out;
        // The list order decides whether the collection is met before or after its members, and
        // the result must be the same.
        if (c.with_members && c.members_first) {
            in.add(first);
            in.add(second);
        }
        in.add(collection);
        if (c.with_members && !c.members_first) {
            in.add(first);
            in.add(second);
        }
        ASSERT_TRUE(api_copy_entity_list(in, out).ok());
        // out is parallel to in, so the place of an original in one is the place of its copy in
        // the other, whichever order the case uses.
        auto* const copy = static_cast<KEPCOLLECTION*>(out[in.lookup(collection)]);
        ASSERT_TRUE(is_KEPCOLLECTION(copy));
        EXPECT_NE(copy, collection);
        EXPECT_EQ(copy->replace_member_action(), collection_replace_action::drop_member);
        EXPECT_EQ(copy->save_behavior(), collection_save_behavior::save_alone);
        // Members copied along are replaced by their copies. For the collection alone, the copy
        // names the very members of the original.
        const std::vector<ENTITY*> expected =
            c.with_members ? std::vector<ENTITY*>{out[in.lookup(first)], out[in.lookup(second)]}
                           : std::vector<ENTITY*>{first, second};
        EXPECT_EQ(members_of(copy), expected);
        for (ENTITY* m : expected) {
            const ATTRIB_COLLECTION_MEMBER* link = find_collection_link(m, copy);
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->collection(), copy);
        }
        // The original collection is as it was; its members are still its own.
        EXPECT_EQ(members_of(collection), (std::vector<ENTITY*>{first, second}));
        EXPECT_NE(find_collection_link(first, collection), nullptr);
        if (c.with_members) {
            // No link may cross over: an original member knows nothing of the copied collection,
            // and a copied member nothing of the original one.
            EXPECT_EQ(find_collection_link(first, copy), nullptr);
            EXPECT_EQ(find_collection_link(expected[0], collection), nullptr);
            EXPECT_NE(named(expected[0], "n"), nullptr);
        }
        delete_all(out);
        // Tells most in the case of the collection alone, where first did get a link to the copy.
        EXPECT_EQ(find_collection_link(first, copy), nullptr) << "a lost collection leaves links";
        ASSERT_TRUE(api_del_entity(first).ok());
        ASSERT_TRUE(api_del_entity(second).ok());
        ASSERT_TRUE(api_del_entity(collection).ok());
    }
}

TEST_F(CopyTest, UndoTakesTheCopyAwayAndRedoBringsItBack) {
    BODY* const body = new BODY();
    FACE* const face = new FACE(body);
    new EDGE(face);
    ASSERT_TRUE(api_add_generic_named_attribute(face, "n", 1).ok());
    KEPCOLLECTION* const collection = new KEPCOLLECTION(face);
    collection->set_copy_member_action(collection_copy_action::add_copy);
    DELTA_STATE* state = nullptr;
    // Closes the state that holds the building of the model, so that rolling back one state later
    // undoes the copying and nothing before it.
    ASSERT_TRUE(api_note_state(state).ok());
    const std::string before = text_of({body, collection});

    ENTITY* copied_body = nullptr;
    ENTITY* copied_collection = nullptr;
    // The order matters. Copying the body makes its new face join the collection, which then holds
    // {face, copied_face}, and the copy of the collection made next names both.
    ASSERT_TRUE(api_copy_entity(body, copied_body).ok());
    ASSERT_TRUE(api_copy_entity(collection, copied_collection).ok());
    FACE* const copied_face = static_cast<BODY*>(copied_body)->face(0);
    std::vector<ENTITY*> copies;
    collect(copied_body, copies);
    copies.push_back(copied_collection);
    // Taken after both copies, and with the originals in it, because the first copy has already
    // changed the original collection.
    const std::string after = text_of({body, collection, copied_body, copied_collection});
    ASSERT_TRUE(api_note_state(state).ok());

    ASSERT_TRUE(api_roll_n_states(1).ok());
    // Rolled-back entities are kept for the redo, which is why the pointers gathered before can
    // still be asked and name the same entities afterwards.
    for (ENTITY* e : copies)
        EXPECT_TRUE(e->is_deleted());
    EXPECT_EQ(text_of({body, collection}), before);
    EXPECT_EQ(members_of(collection), std::vector<ENTITY*>{face});
    EXPECT_EQ(find_collection_link(face, static_cast<KEPCOLLECTION*>(copied_collection)), nullptr);

    // A negative count rolls forward.
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    for (ENTITY* e : copies)
        EXPECT_FALSE(e->is_deleted());
    EXPECT_EQ(text_of({body, collection, copied_body, copied_collection}), after);
    EXPECT_EQ(members_of(collection), (std::vector<ENTITY*>{face, copied_face}));
    EXPECT_EQ(members_of(static_cast<KEPCOLLECTION*>(copied_collection)),
              (std::vector<ENTITY*>{face, copied_face}));

    for (ENTITY* e : {static_cast<ENTITY*>(body), copied_body, static_cast<ENTITY*>(collection),
                      copied_collection})
        ASSERT_TRUE(api_del_entity(e).ok());
}

}  // namespace
