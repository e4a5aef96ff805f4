// References to entities one does not own: links, losses on either side, roll-back and prune.

#include <algorithm>

#include "reference_lifetime.hxx"
#include "test_support.hxx"

namespace {

// Checks that an entity naming another it does not own stays consistent with it through loss,
// copy, save and restore, roll-back, merge and prune. Each test builds a small body and a point
// that names its faces as owners, then looks at both sides: the point's owner list, and the link
// attribute standing on the face. The two helpers read those sides without changing the model.
// Bodies and points are deleted separately, since deleting one does not delete the other.
class ReferenceTest : public LeakCheckedTest {};

// The parameters are plain entities so that the shared lifetime check can call this as its
// predicate. The cast is unchecked, so the referrer must be an APOINT.
bool point_names(const ENTITY* referrer, const ENTITY* target) {
    const auto* point = static_cast<const APOINT*>(referrer);
    for (int i = 0; i < point->owner_count(); ++i) {
        if (point->owner_at(i) == target)
            return true;
    }
    return false;
}

// Walks the whole attribute chain instead of looking only at its head, so a second or misplaced
// link would show in the count. An empty chain gives 0.
int links_on(const ENTITY* target) {
    int n = 0;
    for (const ATTRIB* a = target->attrib(); a != nullptr; a = a->next())
        n += is_ATTRIB_REFERENCE_LINK(a) ? 1 : 0;
    return n;
}

TEST_F(ReferenceTest, APointsOwnersComeThroughEveryLossSequence) {
    check_reference_lifetimes({"point owner",
                               [] {
                                   reference_model m;
                                   auto* body = new BODY();
                                   auto* face = new FACE(body);
                                   new EDGE(face);
                                   auto* point = new APOINT(KEPposition(1, 2, 3));
                                   point->add_owner(face);
                                   m.referrer = point;
                                   m.target = face;
                                   // The face is left out because it belongs to the body, while
                                   // the point stands outside the body and has to be listed
                                   // itself.
                                   m.tops = {body, point};
                                   return m;
                               },
                               point_names});
}

TEST_F(ReferenceTest, LinksStandFirstStayThereAndAreNeitherSavedNorCopied) {
    auto* body = new BODY();
    auto* face = new FACE(body);
    // The label is attached before the point names the face, so the link can be first only if it
    // is put ahead of an existing attribute.
    api_add_generic_named_attribute(face, "label", "top");
    auto* point = new APOINT(KEPposition());
    point->add_owner(face);
    // Behind the link and an attribute that is not saved (the member link of a collection
    // saved alone): the save writes the label as having no previous attribute, the second as
    // following the label, and the restore checks both.
    auto* alone = new KEPCOLLECTION(face);
    alone->set_collection_save_behavior(collection_save_behavior::save_alone);
    api_add_generic_named_attribute(face, "second", "after the label");
    ASSERT_TRUE(is_ATTRIB_REFERENCE_LINK(face->attrib()));
    EXPECT_EQ(static_cast<ATTRIB_REFERENCE_LINK*>(face->attrib())->referrer(), point);
    EXPECT_TRUE(vexo_is_referred(face));
    EXPECT_FALSE(vexo_is_referred(point));
    // A link stays first on its target.
    try {
        face->attrib()->move(body);
        ADD_FAILURE() << "a link moved";
    } catch (const vexo_exception& e) {
        EXPECT_EQ(e.number(), VEXO_ERR_ARGUMENT);
    }
    EXPECT_TRUE(is_ATTRIB_REFERENCE_LINK(face->attrib()));
    EXPECT_EQ(body->attrib(), nullptr);

    ENTITY* copy = nullptr;
    // Only the body is copied, not the point, so the copied face must carry the label but no link.
    ASSERT_TRUE(api_copy_entity(body, copy).ok());
    const FACE* face_copy = static_cast<BODY*>(copy)->face(0);
    EXPECT_EQ(links_on(face_copy), 0) << "no one names the copy";
    ASSERT_NE(named(face_copy, "label"), nullptr);

    ENTITY_LIST tops, restored;
    // The order matters: the body comes back as restored[0] and the point as restored[1].
    tops.add(body);
    tops.add(point);
    ASSERT_TRUE(restore_from_text(save_to_text(tops), restored).ok());
    const auto* point_back = static_cast<APOINT*>(restored[1]);
    const FACE* face_back = static_cast<BODY*>(restored[0])->face(0);
    ASSERT_EQ(point_back->owner_at(0), face_back);
    ASSERT_TRUE(is_ATTRIB_REFERENCE_LINK(face_back->attrib())) << "made again by the restore";
    ASSERT_NE(named(face_back, "second"), nullptr);
    EXPECT_EQ(named(face_back, "second")->previous(), named(face_back, "label"));
    EXPECT_EQ(static_cast<ATTRIB_REFERENCE_LINK*>(face_back->attrib())->referrer(), point_back);

    api_del_entity(copy);
    delete_all(restored);
    api_del_entity(alone);
    delete_all(tops);
}

TEST_F(ReferenceTest, RemovingAnOwnerDropsItsLinkAndUndoingBringsItBack) {
    auto* body = new BODY();
    auto* face = new FACE(body);
    auto* point = new APOINT(KEPposition());
    point->add_owner(face, FALSE);
    DELTA_STATE* state = nullptr;
    // Closes the state holding the creations, so that rolling one state undoes only the removal.
    api_note_state(state);
    point->remove_owner(face, FALSE, FALSE);
    EXPECT_EQ(links_on(face), 0);
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(links_on(face), 1);
    EXPECT_TRUE(point_names(point, face));
    // A negative count rolls forward, redoing the removal.
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(links_on(face), 0);
    api_del_entity(body);
    api_del_entity(point);
}

TEST_F(ReferenceTest, AMergedFaceLeavesItsPointsOwners) {
    auto* body = new BODY();
    auto* survivor = new FACE(body);
    auto* departing = new FACE(body);
    auto* point = new APOINT(KEPposition());
    point->add_owner(survivor);
    point->add_owner(departing);
    ASSERT_TRUE(api_merge_entities(survivor, departing).ok());
    ASSERT_EQ(point->owner_count(), 1);
    EXPECT_EQ(point->owner_at(0), survivor);
    // Two add_owner calls brought the count to 2, and the merge shortens the owner list to 1
    // without lowering it.
    EXPECT_EQ(point->use_count(), 2) << "the use count stays as the owners left it";
    // Prunes while the point is still live, after it has dropped the departed face.
    ASSERT_TRUE(api_prune_history().ok());
    api_del_entity(body);
    api_del_entity(point);
}

}  // namespace
