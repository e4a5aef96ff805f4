/*
 * Runs the model operations (transform, split, merge, delete, copy, find, save and restore) on
 * small models and checks the entities, their order and their owners afterwards. The attribute and
 * collection classes defined first are test doubles: two of them append what they are told to one
 * shared journal, which a test clears just before the call it studies and then compares entry by
 * entry. Another carries a point along with its owner, and the last starts further operations from
 * inside a running transform. Deleting a body takes its faces, edges and attributes with it, while
 * points and collections stand on their own, so the tests delete those separately at the end.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sample_models.hxx"
#include "test_support.hxx"

namespace {

// What the recording classes heard: who, which notification, and the entity it named.
struct heard {
    // The entities are held by address and are not followed by the journal, so an entry stays
    // usable after the entity it names has been lost.
    const ENTITY* who;
    std::string what;
    const ENTITY* other;
    // Lets whole vectors of entries be compared in one EXPECT_EQ, which checks the number and the
    // order of notifications along with their content.
    friend bool operator==(const heard& a, const heard& b) {
        return a.who == b.who && a.what == b.what && a.other == b.other;
    }
};

// One list serves all recorders. It is built on first use and keeps its entries from one test to
// the next, which is why the fixture clears it.
std::vector<heard>& journal() {
    static std::vector<heard> entries;
    return entries;
}

void note_heard(const ENTITY* who, const char* what, const ENTITY* other) {
    journal().push_back(heard{who, what, other});
}

// Keeps the order of the journal, so comparing the result with a list of entries also checks the
// sequence in which one recorder was told things.
std::vector<heard> heard_by(const ENTITY* who) {
    std::vector<heard> out;
    for (const heard& h : journal()) {
        if (h.who == who)
            out.push_back(h);
    }
    return out;
}

}  // namespace

// An attribute that notes the owner notifications it receives.
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_OPS_RECORDER, )
class ATTRIB_OPS_RECORDER : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_OPS_RECORDER, ATTRIB)

    explicit ATTRIB_OPS_RECORDER(ENTITY* owner = nullptr) : ATTRIB(owner) {}
    ATTRIB_OPS_RECORDER(const ATTRIB_OPS_RECORDER&) = default;
    ATTRIB_OPS_RECORDER& operator=(const ATTRIB_OPS_RECORDER&) = default;

    // Does nothing to the new piece, so after a split the piece carries no recorder. One of the
    // tests relies on this to show that copying is up to the attribute.
    void split_owner(ENTITY* new_piece) override { note_heard(this, "split", new_piece); }
    // The flag says which side of the merge the owner is on: true when the owner is the entity
    // that goes. The two texts keep the sides apart in the journal.
    void merge_owner(ENTITY* other, logical delete_owner) override {
        note_heard(this, delete_owner ? "merge, departing" : "merge, staying", other);
    }
    void trans_owner_list(const KEPtransf&, ENTITY_LIST&) override {
        note_heard(this, "transform", entity());
    }
    void lose() override {
        // Noted before the base class runs, while entity() still answers the owner. The check for
        // an attribute already lost keeps a repeated call from leaving a second entry.
        if (!is_deleted())
            note_heard(this, "lose", entity());
        ATTRIB::lose();
    }
};

VEXO_DEFINE_ENTITY(ATTRIB_OPS_RECORDER, ATTRIB, "ops_test_recorder", ATTRIB_subclasses)
VEXO_DEFINE_NO_FIELDS(ATTRIB_OPS_RECORDER)

// A collection that notes the member notifications it receives.
VEXO_DECLARE_ENTITY_GLOBALS(OPS_RECORDING_COLLECTION, )
class OPS_RECORDING_COLLECTION : public KEPCOLLECTION {
    VEXO_DECLARE_ENTITY(OPS_RECORDING_COLLECTION, KEPCOLLECTION)

    OPS_RECORDING_COLLECTION() = default;
    OPS_RECORDING_COLLECTION(const OPS_RECORDING_COLLECTION&) = default;
    OPS_RECORDING_COLLECTION& operator=(const OPS_RECORDING_COLLECTION&) = default;

    // This override and the four below note the call first and then hand it on to KEPCOLLECTION,
    // so the collection keeps its ordinary behaviour and members really come and go.
    void trans_member(ENTITY* member, const KEPtransf& t) override {
        note_heard(this, "transform", member);
        KEPCOLLECTION::trans_member(member, t);
    }
    void split_member(ENTITY* member, ENTITY* new_piece) override {
        // Noting before handing on fixes the order of the entries: the "add" of the new piece,
        // which follows from the split, comes after "split" in the journal.
        note_heard(this, "split", member);
        KEPCOLLECTION::split_member(member, new_piece);
    }
    void merge_member(ENTITY* member, ENTITY* other, logical deleting) override {
        note_heard(this, deleting ? "merge, departing" : "merge, staying", member);
        KEPCOLLECTION::merge_member(member, other, deleting);
    }
    void remove_member(ENTITY* member) override {
        note_heard(this, "remove", member);
        KEPCOLLECTION::remove_member(member);
    }
    void add_member(ENTITY* member) override {
        note_heard(this, "add", member);
        KEPCOLLECTION::add_member(member);
    }
};

VEXO_DEFINE_ENTITY(OPS_RECORDING_COLLECTION, KEPCOLLECTION, "ops_test_collection",
                   KEPCOLLECTION_subclasses)
VEXO_DEFINE_NO_FIELDS(OPS_RECORDING_COLLECTION)

// An attribute that moves a point along with its owner, so that one point can be reached from
// several owners during one transform.
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_OPS_ANCHOR, )
class ATTRIB_OPS_ANCHOR : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_OPS_ANCHOR, ATTRIB)

    ATTRIB_OPS_ANCHOR() = default;
    // Stores the bare pointer and does not register as an owner of the point. The point therefore
    // outlives the anchor, and whoever made it has to delete it.
    ATTRIB_OPS_ANCHOR(ENTITY* owner, APOINT* point) : ATTRIB(owner), point_(point) {}
    ATTRIB_OPS_ANCHOR(const ATTRIB_OPS_ANCHOR&) = default;
    ATTRIB_OPS_ANCHOR& operator=(const ATTRIB_OPS_ANCHOR&) = default;

    void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) override {
        // Passes on the list of the running operation and not a new one. That list is what stops
        // the point from moving again when a second anchor reaches it. The anchor must have its
        // point by now; the default constructor leaves it null.
        point_->apply_transform(t, done);
    }

  private:
    APOINT* point_ = nullptr;
};

VEXO_DEFINE_ENTITY(ATTRIB_OPS_ANCHOR, ATTRIB, "ops_test_anchor", ATTRIB_subclasses)

void ATTRIB_OPS_ANCHOR::save_fields(ENTITY_LIST& list) const {
    // restore_fields reads back exactly what is written here. A further field would have to be
    // added to both, at the same place in the order.
    write_ptr(point_, list);
}
void ATTRIB_OPS_ANCHOR::restore_fields() {
    point_ = read_ptr_as<APOINT>();
}
// Names nothing, so a scan does not learn of the point from the anchor.
void ATTRIB_OPS_ANCHOR::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void ATTRIB_OPS_ANCHOR::copy_fields(ENTITY_LIST& list, const ATTRIB_OPS_ANCHOR* from, pointer_map*,
                                    logical, SCAN_TYPE) {
    point_ = vexo_copy_ref(list, from->point_);
}
void ATTRIB_OPS_ANCHOR::fix_fields(ENTITY* array[], SCAN_TYPE) {
    // point_ goes in as the reference that the restore or the copy left there and comes out as the
    // entity found in the array, so it must not be followed before this has run.
    point_ = read_array_as<APOINT>(array, point_);
}
void ATTRIB_OPS_ANCHOR::fixup_fields(ATTRIB_OPS_ANCHOR*) const {}

// An attribute that, told of its owner's transform, checks the operation's list through a copy
// of it and runs a copy and a transform of its owner's body inside the transform, each with a
// list of its own.
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_OPS_NESTER, )
class ATTRIB_OPS_NESTER : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_OPS_NESTER, ATTRIB)

    explicit ATTRIB_OPS_NESTER(ENTITY* owner = nullptr) : ATTRIB(owner) {}
    ATTRIB_OPS_NESTER(const ATTRIB_OPS_NESTER&) = default;
    ATTRIB_OPS_NESTER& operator=(const ATTRIB_OPS_NESTER&) = default;

    void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) override {
        // The transform started below reaches this same attribute again. Without this return the
        // two would call each other without end.
        if (nesting_)
            return;
        nesting_ = true;
        // Taken in the middle of the operation, when the list is partly filled. The copy must
        // answer the same index for every entity even though the original goes on being used.
        const ENTITY_LIST copy = done;
        // The owner has to be in the list before its attributes are told; otherwise an operation
        // that came back to it from here would not know it as done.
        bool agree = copy.iteration_count() == done.iteration_count() && done.lookup(entity()) >= 0;
        for (int i = 0; i < done.count(); ++i)
            agree = agree && copy.lookup(done[i]) == i;
        note_heard(this, agree ? "the copy agrees" : "the copy differs", entity());
        // Holds for a face and nothing else, so this attribute may be put on faces alone.
        ENTITY* body = static_cast<FACE*>(entity())->body();
        ENTITY* body_copy = nullptr;
        note_heard(this, api_copy_entity(body, body_copy).ok() ? "copied" : "not copied",
                   body_copy);
        // Uses the api and not the list at hand, so the inner transform starts from an empty list
        // and moves the whole body, including what the outer one has already moved.
        note_heard(this, api_transform_entity(body, t).ok() ? "moved" : "not moved", body);
        // The copy belongs to nobody else. Left alone it would outlive the test, as the test never
        // sees it.
        if (body_copy != nullptr)
            api_del_entity(body_copy);
        nesting_ = false;
    }

  private:
    // True just while trans_owner_list is at work. It is no part of the saved fields.
    bool nesting_ = false;
};

VEXO_DEFINE_ENTITY(ATTRIB_OPS_NESTER, ATTRIB, "ops_test_nester", ATTRIB_subclasses)
VEXO_DEFINE_NO_FIELDS(ATTRIB_OPS_NESTER)

namespace {

constexpr double pi = 3.14159265358979323846;

// Asks for a name that exists and holds a position: neither a missing attribute nor another value
// type is checked for.
KEPposition position_of(const ENTITY* entity, const char* name) {
    return static_cast<ATTRIB_GEN_POSITION*>(named(entity, name))->value();
}

// Rotations by fractions of pi are inexact, as cos(pi / 2) comes out near 6e-17 and not 0, so
// coordinates are compared within 1e-12.
void expect_near(const KEPposition& actual, const KEPposition& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-12);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-12);
    EXPECT_NEAR(actual.z(), expected.z(), 1e-12);
}

class ModelOperationsTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        // The journal outlives a test, and a new entity may get the address of an earlier one, so
        // entries left over could pass for notifications of this test.
        journal().clear();
    }
};

// Gives every entity a distinct position, so that one moved twice, or not at all, shows up by its
// coordinates. The second half starts from a list that already holds a face.
TEST_F(ModelOperationsTest, TransformMovesEveryEntityOnce) {
    BODY* const body = new BODY();
    APOINT* const shared = new APOINT(KEPposition(0, 0, 0));
    std::vector<ENTITY*> recorded_owners{body};
    for (int i = 0; i < 3; ++i) {
        FACE* const face = new FACE(body);
        EDGE* const edge = new EDGE(face);
        // Face i starts at (i, 0, 0) and its edge at (0, i, 0), so mixing up two faces, or a face
        // with its edge, would show.
        ASSERT_TRUE(api_add_generic_named_attribute(face, "at", KEPposition(i, 0, 0)).ok());
        ASSERT_TRUE(api_add_generic_named_attribute(edge, "at", KEPposition(0, i, 0)).ok());
        // Two faces reach the one point.
        if (i < 2)
            new ATTRIB_OPS_ANCHOR(face, shared);
        recorded_owners.push_back(face);
        recorded_owners.push_back(edge);
    }
    ASSERT_TRUE(api_add_generic_named_attribute(body, "at", KEPposition(5, 5, 5)).ok());
    std::vector<ATTRIB_OPS_RECORDER*> recorders;
    for (ENTITY* owner : recorded_owners)
        recorders.push_back(new ATTRIB_OPS_RECORDER(owner));
    OPS_RECORDING_COLLECTION* const collection = new OPS_RECORDING_COLLECTION();
    // The body and one of its faces are both members, so the collection must hear of a transform
    // for each, although neither is told on the other's behalf.
    collection->add_ent(body);
    collection->add_ent(body->face(0));
    const KEPvector step(1, 2, 3);

    // Drops whatever was noted while the model was being built, so that the lists below hold the
    // transform's entries alone.
    journal().clear();
    ASSERT_TRUE(api_transform_entity(body, translate_transf(step)).ok());
    // The point began at the origin and two anchors reach it. Moved once it is at (1, 2, 3); moved
    // by both it would be at (2, 4, 6).
    expect_near(shared->coords(), KEPposition(1, 2, 3));
    expect_near(position_of(body, "at"), KEPposition(6, 7, 8));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expect_near(position_of(body->face(i), "at"), KEPposition(i + 1, 2, 3));
        expect_near(position_of(body->face(i)->edge(0), "at"), KEPposition(1, i + 2, 3));
    }
    for (ATTRIB_OPS_RECORDER* r : recorders)
        EXPECT_EQ(heard_by(r), (std::vector<heard>{{r, "transform", r->entity()}}));
    // The body comes before its face, as the transform works its way down from the entity it was
    // given.
    EXPECT_EQ(heard_by(collection), (std::vector<heard>{{collection, "transform", body},
                                                        {collection, "transform", body->face(0)}}));

    // A face already in the list is left as it is, with its edge and attributes.
    journal().clear();
    FACE* const done_face = body->face(1);
    ENTITY_LIST done;
    done.add(done_face);
    // Calls the entity directly because the api takes no list, and a list prepared in advance is
    // the point of this part.
    body->apply_transform(translate_transf(step), done);
    expect_near(position_of(body, "at"), KEPposition(7, 9, 11));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Counts the steps since the start: face 1 has made the first and sits out the second, the
        // others have made both. Face 2, for example, ends at (2 + 2, 2 * 2, 3 * 2) = (4, 4, 6).
        const double moves = i == 1 ? 1 : 2;
        expect_near(position_of(body->face(i), "at"), KEPposition(i + moves, 2 * moves, 3 * moves));
        expect_near(position_of(body->face(i)->edge(0), "at"),
                    KEPposition(moves, i + 2 * moves, 3 * moves));
    }
    // The anchor on face 1 is skipped with its face, but the one on face 0 still reaches the point
    // and moves it a second time.
    expect_near(shared->coords(), KEPposition(2, 4, 6));
    for (ATTRIB_OPS_RECORDER* r : recorders) {
        // The edge counts as skipped because it is reached through its face, although it is not in
        // the list itself.
        const bool skipped = r->entity() == done_face || r->entity() == done_face->edge(0);
        EXPECT_EQ(heard_by(r).size(), skipped ? 0u : 1u);
    }
    ASSERT_TRUE(api_del_entity(body).ok());
    // Neither the point nor the collection goes with the body, so both are deleted by hand.
    ASSERT_TRUE(api_del_entity(shared).ok());
    ASSERT_TRUE(api_del_entity(collection).ok());
}

// A transform tells each of an owner's attributes once, in the order of the chain, whatever its
// length (past what the snapshot of the chain holds in place) and with reference links before
// them, which have nothing to transform.
TEST_F(ModelOperationsTest, TransformTellsTheAttributesInTheirChainsOrder) {
    // Runs every length without and with a reference link, which is made before the recorders and
    // so stands ahead of them on the face.
    for (const bool named : {false, true}) {
        for (int length = 1; length <= 20; ++length) {
            SCOPED_TRACE("length " + std::to_string(length) + (named ? ", named" : ""));
            BODY* const body = new BODY();
            FACE* const face = new FACE(body);
            APOINT* const referrer = new APOINT(KEPposition(0, 0, 0));
            if (named)
                vexo_refer(referrer, face);
            std::vector<heard> expected;
            for (int i = 0; i < length; ++i) {
                const auto* recorder = new ATTRIB_OPS_RECORDER(face);
                // Recorders are expected in the order they were made, which is the order of the
                // chain.
                expected.push_back({recorder, "transform", face});
            }
            journal().clear();
            ASSERT_TRUE(api_transform_entity(body, translate_transf(KEPvector(1, 0, 0))).ok());
            // Compares the whole journal and not one recorder's part of it, so a stray or repeated
            // notification fails as surely as a missing or misplaced one.
            EXPECT_EQ(journal(), expected);
            ASSERT_TRUE(api_del_entity(body).ok());
            ASSERT_TRUE(api_del_entity(referrer).ok());
        }
    }
}

// The operation's list keeps its indices in its entities; a copy of it, and the lists of a copy
// and a transform run inside the transform, find their entities all the same. The inner
// transform moves the whole body once more, the outer one finishes moving what it had not.
TEST_F(ModelOperationsTest, OperationsInsideATransformKeepTheirOwnLists) {
    BODY* const body = new BODY();
    for (int i = 0; i < 3; ++i) {
        FACE* const face = new FACE(body);
        new EDGE(face);
        ASSERT_TRUE(api_add_generic_named_attribute(face, "at", KEPposition(i, 0, 0)).ok());
    }
    // Sits on the middle face, so that when it runs the body has faces on both sides of it in the
    // list of faces.
    auto* const nester = new ATTRIB_OPS_NESTER(body->face(1));
    journal().clear();
    ASSERT_TRUE(api_transform_entity(body, translate_transf(KEPvector(0, 0, 1))).ok());
    const std::vector<heard> said = heard_by(nester);
    // Three entries and no more: the inner transform's visit to the nester returned at once
    // without a note. It also guards the indexing that follows.
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0].what, "the copy agrees");
    EXPECT_EQ(said[1].what, "copied");
    EXPECT_EQ(said[2].what, "moved");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each face moves by 1 along z in the inner transform and by 1 in the outer one, in
        // whichever order, so all end at z = 2. A z of 1 would mean that one operation had taken
        // the other's marks for its own.
        expect_near(position_of(body->face(i), "at"), KEPposition(i, 0, 2));
    }
    ASSERT_TRUE(api_del_entity(body).ok());
}

// Puts the same position on a body, a face and an edge and checks that composed transforms reach
// all three alike, while a real number beside it stays.
TEST_F(ModelOperationsTest, PositionsFollowRotationScaleAndTranslation) {
    struct transform_case {
        const char* name;
        KEPtransf t;
        KEPposition expected;  // where (1, 2, 3) goes
    };
    // A product applies its left factor first. In the last case (1, 2, 3) turns to (1, -3, 2),
    // grows to (3, -9, 6) and shifts to (4, -8, 7); the shift is not scaled because it comes last.
    // In the first, (1, 2, 3) turns to (-2, 1, 3) and doubles to (-4, 2, 6).
    const transform_case cases[] = {
        {"quarter turn about z, then twice the size",
         rotate_transf(pi / 2, KEPvector(0, 0, 1)) * scale_transf(2),
         {-4, 2, 6}},
        {"half the size, then a half turn about x",
         scale_transf(0.5) * rotate_transf(pi, KEPvector(1, 0, 0)),
         {0.5, -1, -1.5}},
        {"turn, scale and shift",
         rotate_transf(pi / 2, KEPvector(1, 0, 0)) * scale_transf(3) *
             translate_transf(KEPvector(1, 1, 1)),
         {4, -8, 7}},
    };
    for (const transform_case& c : cases) {
        SCOPED_TRACE(c.name);
        BODY* const body = new BODY();
        FACE* const face = new FACE(body);
        EDGE* const edge = new EDGE(face);
        // The casts give the braced list a single element type, without which the loop would not
        // compile.
        for (ENTITY* owner :
             {static_cast<ENTITY*>(body), static_cast<ENTITY*>(face), static_cast<ENTITY*>(edge)}) {
            ASSERT_TRUE(api_add_generic_named_attribute(owner, "at", KEPposition(1, 2, 3)).ok());
            ASSERT_TRUE(api_add_generic_named_attribute(owner, "size", 1.5).ok());
        }
        ASSERT_TRUE(api_transform_entity(body, c.t).ok());
        for (ENTITY* owner :
             {static_cast<ENTITY*>(body), static_cast<ENTITY*>(face), static_cast<ENTITY*>(edge)}) {
            expect_near(position_of(owner, "at"), c.expected);
            // Values that are not positions do not follow.
            EXPECT_EQ(static_cast<ATTRIB_GEN_REAL*>(named(owner, "size"))->value(), 1.5);
        }
        ASSERT_TRUE(api_del_entity(body).ok());
    }
}

// A collection moves none of its members, which are not its own, but what it carries follows.
TEST_F(ModelOperationsTest, ACollectionsAttributesFollowItsTransform) {
    FACE* const member = new FACE();
    ASSERT_TRUE(api_add_generic_named_attribute(member, "at", KEPposition(1, 2, 3)).ok());
    // Covers a plain collection and a group, one filled by its constructor and the other by
    // add_ent.
    KEPCOLLECTION* const collections[] = {new KEPCOLLECTION(member), new KEPGROUP()};
    collections[1]->add_ent(member);
    const KEPtransf t = rotate_transf(pi / 2, KEPvector(0, 0, 1)) * scale_transf(2);
    for (KEPCOLLECTION* const collection : collections) {
        SCOPED_TRACE(collection->type_name());
        ASSERT_TRUE(api_add_generic_named_attribute(collection, "at", KEPposition(1, 2, 3)).ok());
        ASSERT_TRUE(api_transform_entity(collection, t).ok());
        expect_near(position_of(collection, "at"), KEPposition(-4, 2, 6));
        // The member keeps its place although the collection that holds it has moved. Both
        // collections share it, so a move in the first round would also fail the second.
        expect_near(position_of(member, "at"), KEPposition(1, 2, 3));
        // Once per list, as every entity.
        ENTITY_LIST done;
        // Of these two calls the second finds the collection in the list and does nothing. From
        // (-4, 2, 6) a single step turns to (-2, -4, 6) and doubles to (-4, -8, 12), which is what
        // is expected.
        collection->apply_transform(t, done);
        collection->apply_transform(t, done);
        expect_near(position_of(collection, "at"), KEPposition(-4, -8, 12));
    }
    for (ENTITY* e : {static_cast<ENTITY*>(collections[0]), static_cast<ENTITY*>(collections[1]),
                      static_cast<ENTITY*>(member)})
        ASSERT_TRUE(api_del_entity(e).ok());
}

// Splits one entity of each kind and checks where the piece lands. A second face and a second edge
// are there so that "right after its owner" differs from "at the end".
TEST_F(ModelOperationsTest, SplitPlacesTheNewPieceBesideItsOwner) {
    BODY* const body = new BODY();
    FACE* const face = new FACE(body);
    FACE* const after = new FACE(body);
    EDGE* const edge = new EDGE(face);
    EDGE* const next_edge = new EDGE(face);
    APOINT* const point = new APOINT(KEPposition(4, 5, 6));
    struct split_case {
        const char* name;
        ENTITY* owner;
        std::function<void(ENTITY*)> check;
    };
    // The checks capture the entities above by reference and compare complete lists, so a piece
    // put in the wrong place, or a neighbour lost, fails.
    const split_case cases[] = {
        {"face: a face of the same body, right after it", face,
         [&](ENTITY* piece) {
             ASSERT_TRUE(is_FACE(piece));
             EXPECT_EQ(static_cast<FACE*>(piece)->body(), body);
             EXPECT_EQ(faces_of(body), (std::vector<ENTITY*>{face, piece, after}));
         }},
        {"edge: an edge of the same face, right after it", edge,
         [&](ENTITY* piece) {
             ASSERT_TRUE(is_EDGE(piece));
             EXPECT_EQ(static_cast<EDGE*>(piece)->face(), face);
             EXPECT_EQ(edges_of(face), (std::vector<ENTITY*>{edge, piece, next_edge}));
         }},
        {"body: another body", body,
         [&](ENTITY* piece) {
             ASSERT_TRUE(is_BODY(piece));
             EXPECT_EQ(static_cast<BODY*>(piece)->face_count(), 0);
         }},
        {"point: a point at the same place", point,
         [&](ENTITY* piece) {
             ASSERT_TRUE(is_APOINT(piece));
             EXPECT_EQ(static_cast<APOINT*>(piece)->coords(), point->coords());
         }},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY* piece = nullptr;
        ASSERT_TRUE(api_split_entity(c.owner, piece).ok());
        ASSERT_NE(piece, nullptr);
        EXPECT_NE(piece, c.owner);
        // An ASSERT inside a check leaves the lambda and not the test, so the piece is still
        // deleted below.
        c.check(piece);
        // Takes the piece out again so that the next case starts from the same lists. The two
        // comparisons after the loop confirm that nothing of the pieces is left.
        ASSERT_TRUE(api_del_entity(piece).ok());
    }
    EXPECT_EQ(faces_of(body), (std::vector<ENTITY*>{face, after}));
    EXPECT_EQ(edges_of(face), (std::vector<ENTITY*>{edge, next_edge}));

    KEPCOLLECTION* const collection = new KEPCOLLECTION();
    ENTITY* piece = nullptr;
    // A collection has no split. The call answers an argument error and leaves the piece null.
    const outcome refused = api_split_entity(collection, piece);
    EXPECT_EQ(refused.error_number(), VEXO_ERR_ARGUMENT);
    EXPECT_EQ(piece, nullptr);
    ASSERT_TRUE(api_del_entity(collection).ok());
    ASSERT_TRUE(api_del_entity(body).ok());
    ASSERT_TRUE(api_del_entity(point).ok());
}

// Puts one named attribute of each value type on a face and checks that the piece gets copies of
// its own, equal in type and value.
TEST_F(ModelOperationsTest, SplitCopiesNamedAttributesAndJoinsTheOwnersCollections) {
    BODY* const body = new BODY();
    FACE* const face = new FACE(body);
    new EDGE(face);
    ASSERT_TRUE(api_add_generic_named_attribute(face, "count", 7).ok());
    ASSERT_TRUE(api_add_generic_named_attribute(face, "area", 2.5).ok());
    ASSERT_TRUE(api_add_generic_named_attribute(face, "label", "top").ok());
    ASSERT_TRUE(api_add_generic_named_attribute(face, "wide", L"\u00fcber").ok());
    ASSERT_TRUE(api_add_generic_named_attribute(face, "at", KEPposition(1, 2, 3)).ok());
    KEPCOLLECTION* const holding = new KEPCOLLECTION(face);
    // Holds the body and not the face. The piece must join the collection of its owner and leave
    // this one as it is.
    KEPCOLLECTION* const other = new KEPCOLLECTION(body);

    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(face, piece).ok());
    // The edges stay with the original face; a split does not share them out.
    EXPECT_EQ(static_cast<FACE*>(piece)->edge_count(), 0);
    // Each value type has its own class and its own notion of equal, so every case brings the
    // comparison for its type.
    struct value_case {
        const char* name;
        std::function<bool(const ATTRIB_GEN_NAME*, const ATTRIB_GEN_NAME*)> same;
    };
    const value_case values[] = {
        {"count",
         [](const ATTRIB_GEN_NAME* a, const ATTRIB_GEN_NAME* b) {
             return static_cast<const ATTRIB_GEN_INTEGER*>(a)->value() ==
                    static_cast<const ATTRIB_GEN_INTEGER*>(b)->value();
         }},
        {"area",
         [](const ATTRIB_GEN_NAME* a, const ATTRIB_GEN_NAME* b) {
             return static_cast<const ATTRIB_GEN_REAL*>(a)->value() ==
                    static_cast<const ATTRIB_GEN_REAL*>(b)->value();
         }},
        {"label",
         [](const ATTRIB_GEN_NAME* a, const ATTRIB_GEN_NAME* b) {
             auto value = [](const ATTRIB_GEN_NAME* n) {
                 return static_cast<const ATTRIB_GEN_STRING*>(n)->value();
             };
             // Equal text at different addresses: were the storage shared, losing one attribute
             // would leave the other with text that is gone. The wide string below is held to the
             // same.
             return value(a) != value(b) && std::strcmp(value(a), value(b)) == 0;
         }},
        {"wide",
         [](const ATTRIB_GEN_NAME* a, const ATTRIB_GEN_NAME* b) {
             auto value = [](const ATTRIB_GEN_NAME* n) {
                 return static_cast<const ATTRIB_GEN_WSTRING*>(n)->value();
             };
             return value(a) != value(b) && std::wcscmp(value(a), value(b)) == 0;
         }},
        {"at",
         [](const ATTRIB_GEN_NAME* a, const ATTRIB_GEN_NAME* b) {
             return static_cast<const ATTRIB_GEN_POSITION*>(a)->value() ==
                    static_cast<const ATTRIB_GEN_POSITION*>(b)->value();
         }},
    };
    for (const value_case& v : values) {
        SCOPED_TRACE(v.name);
        const ATTRIB_GEN_NAME* original = named(face, v.name);
        const ATTRIB_GEN_NAME* copy = named(piece, v.name);
        ASSERT_NE(original, nullptr);
        ASSERT_NE(copy, nullptr);
        // A piece that shared the attribute itself would pass every comparison of values, so the
        // two must be different entities.
        EXPECT_NE(copy, original);
        EXPECT_STREQ(copy->type_name(), original->type_name());
        EXPECT_TRUE(v.same(original, copy));
    }
    // The piece is added behind the members already there.
    EXPECT_EQ(members_of(holding), (std::vector<ENTITY*>{face, piece}));
    EXPECT_NE(find_collection_link(piece, holding), nullptr);
    EXPECT_EQ(members_of(other), std::vector<ENTITY*>{body});
    ASSERT_TRUE(api_del_entity(body).ok());
    // The piece became a face of the same body, so deleting the body loses both members and
    // empties the collection without deleting it.
    EXPECT_EQ(holding->member_count(), 0);
    ASSERT_TRUE(api_del_entity(holding).ok());
    ASSERT_TRUE(api_del_entity(other).ok());
}

// Follows a departing face's edges, attributes and memberships to the survivor, with one name that
// both faces carry and one that the departing face alone has.
TEST_F(ModelOperationsTest, MergeHandsTheDepartingFaceToTheSurvivor) {
    BODY* const body = new BODY();
    FACE* const survivor = new FACE(body);
    FACE* const departing = new FACE(body);
    EDGE* const kept = new EDGE(survivor);
    EDGE* const first = new EDGE(departing);
    EDGE* const second = new EDGE(departing);
    ASSERT_TRUE(api_add_generic_named_attribute(survivor, "shared", 1).ok());
    ASSERT_TRUE(api_add_generic_named_attribute(departing, "shared", 2).ok());
    ASSERT_TRUE(api_add_generic_named_attribute(departing, "only", "departing").ok());
    // Fetched before the merge, since afterwards the question is whether these very attributes
    // survived, moved or were lost, and not whether equal ones exist.
    ATTRIB_GEN_NAME* const survivor_shared = named(survivor, "shared");
    ATTRIB_GEN_NAME* const departing_shared = named(departing, "shared");
    ATTRIB_GEN_NAME* const only = named(departing, "only");
    KEPCOLLECTION* const of_departing = new KEPCOLLECTION(departing);
    KEPCOLLECTION* const of_survivor = new KEPCOLLECTION(survivor);
    // Holds both faces, which is the case where handing the membership on could leave the survivor
    // in twice.
    KEPCOLLECTION* const of_both = new KEPCOLLECTION();
    of_both->add_ent(departing);
    of_both->add_ent(survivor);

    ASSERT_TRUE(api_merge_entities(survivor, departing).ok());
    EXPECT_TRUE(departing->is_deleted());
    EXPECT_EQ(faces_of(body), std::vector<ENTITY*>{survivor});
    // The edges that move come after the survivor's own and keep their order among themselves.
    EXPECT_EQ(edges_of(survivor), (std::vector<ENTITY*>{kept, first, second}));
    for (EDGE* e : {kept, first, second}) {
        EXPECT_FALSE(e->is_deleted());
        EXPECT_EQ(e->face(), survivor);
    }
    // On a clash of names the survivor's value stands: it stays 1, and the attribute with the
    // value 2 is lost with its face.
    EXPECT_EQ(named(survivor, "shared"), survivor_shared);
    EXPECT_EQ(static_cast<ATTRIB_GEN_INTEGER*>(survivor_shared)->value(), 1);
    EXPECT_TRUE(departing_shared->is_deleted());
    // With no clash the attribute itself is handed over, not a copy of it, and its owner becomes
    // the survivor.
    EXPECT_EQ(named(survivor, "only"), only);
    EXPECT_FALSE(only->is_deleted());
    EXPECT_EQ(only->entity(), survivor);
    for (KEPCOLLECTION* c : {of_departing, of_survivor, of_both}) {
        // All three end with the survivor as sole member: the first by exchange, the second
        // unchanged, the third by dropping the departing face without a duplicate.
        EXPECT_EQ(members_of(c), std::vector<ENTITY*>{survivor});
        EXPECT_NE(find_collection_link(survivor, c), nullptr);
    }

    // Faces of different bodies merge too; so do bodies, whose faces move.
    BODY* const other_body = new BODY();
    FACE* const stranger = new FACE(other_body);
    EDGE* const stranger_edge = new EDGE(stranger);
    ASSERT_TRUE(api_merge_entities(survivor, stranger).ok());
    // The stranger has left the body it came from, although the merge was asked for on a face of
    // another body.
    EXPECT_EQ(other_body->face_count(), 0);
    EXPECT_EQ(stranger_edge->face(), survivor);
    FACE* const moving = new FACE(other_body);
    ASSERT_TRUE(api_merge_entities(body, other_body).ok());
    EXPECT_TRUE(other_body->is_deleted());
    // The moving face keeps its identity and goes behind the faces already there.
    EXPECT_EQ(faces_of(body), (std::vector<ENTITY*>{survivor, moving}));
    EXPECT_EQ(moving->body(), body);

    ASSERT_TRUE(api_del_entity(body).ok());
    for (KEPCOLLECTION* c : {of_departing, of_survivor, of_both})
        ASSERT_TRUE(api_del_entity(c).ok());
}

// Checks who is told of a split and of a merge, in which order, and that nobody else hears of it.
TEST_F(ModelOperationsTest, SplitAndMergeReachEveryAttributeAndCollection) {
    BODY* const body = new BODY();
    FACE* const face = new FACE(body);
    FACE* const other = new FACE(body);
    // Recorders among the other kinds of attribute, on both faces.
    ATTRIB_OPS_RECORDER* const first = new ATTRIB_OPS_RECORDER(face);
    ASSERT_TRUE(api_add_generic_named_attribute(face, "n", 1).ok());
    OPS_RECORDING_COLLECTION* const of_face = new OPS_RECORDING_COLLECTION();
    of_face->add_ent(face);
    // Now stands behind a named attribute and the link of a collection in the chain, so a walk
    // that broke off at another kind of attribute, or lost its place while links were added, would
    // miss this recorder or the next.
    ATTRIB_OPS_RECORDER* const second = new ATTRIB_OPS_RECORDER(face);
    OPS_RECORDING_COLLECTION* const of_both = new OPS_RECORDING_COLLECTION();
    of_both->add_ent(face);
    of_both->add_ent(other);
    ATTRIB_OPS_RECORDER* const third = new ATTRIB_OPS_RECORDER(face);
    ATTRIB_OPS_RECORDER* const on_other = new ATTRIB_OPS_RECORDER(other);
    OPS_RECORDING_COLLECTION* const of_other = new OPS_RECORDING_COLLECTION();
    of_other->add_ent(other);

    journal().clear();
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(face, piece).ok());
    for (ATTRIB_OPS_RECORDER* r : {first, second, third})
        EXPECT_EQ(heard_by(r), (std::vector<heard>{{r, "split", piece}}));
    EXPECT_TRUE(heard_by(on_other).empty());
    for (OPS_RECORDING_COLLECTION* c : {of_face, of_both}) {
        // The split is told with the original face as the member, and the piece follows as an
        // addition.
        EXPECT_EQ(heard_by(c), (std::vector<heard>{{c, "split", face}, {c, "add", piece}}));
        EXPECT_TRUE(c->contains(piece));
    }
    EXPECT_TRUE(heard_by(of_other).empty());
    EXPECT_EQ(find_attrib(piece, ATTRIB_OPS_RECORDER_TYPE), nullptr)
        << "a split copies no attribute that does not copy itself";

    // The face departs into the other one.
    journal().clear();
    ASSERT_TRUE(api_merge_entities(other, face).ok());
    // The departing face's attributes hear of the merge first and are lost after it, and while
    // being lost they still name the face as their owner.
    for (ATTRIB_OPS_RECORDER* r : {first, second, third}) {
        EXPECT_EQ(heard_by(r),
                  (std::vector<heard>{{r, "merge, departing", other}, {r, "lose", face}}));
    }
    EXPECT_EQ(heard_by(on_other), (std::vector<heard>{{on_other, "merge, staying", face}}));
    // The survivor is not yet a member here, so it is added, and that happens before the departing
    // face is removed.
    EXPECT_EQ(heard_by(of_face), (std::vector<heard>{{of_face, "merge, departing", face},
                                                     {of_face, "add", other},
                                                     {of_face, "remove", face}}));
    // With both faces inside there is nothing to add. The collection hears each side of the merge
    // once, the departing one first, and then the removal.
    EXPECT_EQ(heard_by(of_both), (std::vector<heard>{{of_both, "merge, departing", face},
                                                     {of_both, "merge, staying", other},
                                                     {of_both, "remove", face}}));
    EXPECT_EQ(heard_by(of_other), (std::vector<heard>{{of_other, "merge, staying", other}}));
    // The split made this {face, piece}; the survivor joins at the end and the face drops out,
    // which gives {piece, other}. The next one was {face, other, piece} and simply loses its first
    // member.
    EXPECT_EQ(members_of(of_face), (std::vector<ENTITY*>{piece, other}));
    EXPECT_EQ(members_of(of_both), (std::vector<ENTITY*>{other, piece}));

    ASSERT_TRUE(api_del_entity(body).ok());
    for (KEPCOLLECTION* c : {of_face, of_both, of_other})
        ASSERT_TRUE(api_del_entity(c).ok());
}

// Builds a body with attributes at every level, one of them on another attribute, and checks that
// the deletion reaches them all and empties the collections without deleting them.
TEST_F(ModelOperationsTest, DeletingABodyLosesAllItHolds) {
    BODY* const body = new BODY();
    std::vector<ENTITY*> held;
    for (int i = 0; i < 2; ++i) {
        FACE* const face = new FACE(body);
        EDGE* const edge = new EDGE(face);
        ASSERT_TRUE(api_add_generic_named_attribute(face, "f", i).ok());
        ASSERT_TRUE(api_add_generic_named_attribute(edge, "e", "edge").ok());
        // Four entries for each face, in this order, which the indices below depend on: held[0] to
        // held[2] are face 0, its edge and the face's attribute, and held[5] is the edge of face
        // 1.
        held.insert(held.end(), {face, edge, named(face, "f"), named(edge, "e")});
    }
    ASSERT_TRUE(api_add_generic_named_attribute(body, "b", 1.0).ok());
    ATTRIB_GEN_NAME* const on_body = named(body, "b");
    ASSERT_TRUE(api_add_generic_named_attribute(on_body, "on an attribute", 2).ok());
    held.insert(held.end(), {on_body, named(on_body, "on an attribute"),
                             new ATTRIB_OPS_RECORDER(body->face(1)->edge(0))});
    // Collections of the body, of some of what it holds, and of something else.
    FACE* const outside = new FACE();
    OPS_RECORDING_COLLECTION* const collection = new OPS_RECORDING_COLLECTION();
    for (ENTITY* member :
         {static_cast<ENTITY*>(body), held[0], held[1], held[2], static_cast<ENTITY*>(outside)})
        collection->add_ent(member);
    KEPCOLLECTION* const of_edge = new KEPCOLLECTION(held[5]);

    journal().clear();
    ASSERT_TRUE(api_del_entity(body).ok());
    EXPECT_TRUE(body->is_deleted());
    // Reading lost entities is allowed here because the history still holds them; a prune before
    // this loop would free them.
    for (ENTITY* e : held)
        EXPECT_TRUE(e->is_deleted()) << e->type_name();
    EXPECT_EQ(members_of(collection), std::vector<ENTITY*>{outside});
    EXPECT_EQ(of_edge->member_count(), 0);
    EXPECT_FALSE(collection->is_deleted());
    EXPECT_FALSE(of_edge->is_deleted());
    std::vector<const ENTITY*> removed;
    // The order of the removals is left open. The count of four, together with one entry for each
    // expected member, rules out both a repeated and a missing removal.
    for (const heard& h : heard_by(collection)) {
        EXPECT_EQ(h.what, "remove");
        removed.push_back(h.other);
    }
    EXPECT_EQ(removed.size(), 4u);
    for (const ENTITY* e : {static_cast<ENTITY*>(body), held[0], held[1], held[2]})
        EXPECT_EQ(std::count(removed.begin(), removed.end(), e), 1);

    // An entity that belongs to no body leaves its collections in the same way when it is deleted.
    ASSERT_TRUE(api_del_entity(outside).ok());
    EXPECT_EQ(collection->member_count(), 0);
    ASSERT_TRUE(api_del_entity(collection).ok());
    ASSERT_TRUE(api_del_entity(of_edge).ok());
}

// An absent name, a null name and a null entity are ordinary questions with a null answer and not
// errors, unlike in the calls that change a model.
TEST_F(ModelOperationsTest, FindingAnAbsentNamedAttributeAnswersNull) {
    FACE* const face = new FACE();
    ASSERT_TRUE(api_add_generic_named_attribute(face, "present", 1).ok());
    // An attribute without a name on the same chain, which the search has to step over.
    new ATTRIB_OPS_RECORDER(face);
    struct find_case {
        const char* name;
        const ENTITY* entity;
        const char* attribute;
        bool found;
    };
    const find_case cases[] = {{"present", face, "present", true},
                               {"another name", face, "absent", false},
                               {"a prefix of the name", face, "pres", false},
                               {"no name", face, nullptr, false},
                               {"no entity", nullptr, "present", false}};
    // The first attribute made heads the chain, so this is the named one and the cast holds.
    ATTRIB_GEN_NAME* const present = static_cast<ATTRIB_GEN_NAME*>(face->attrib());
    for (const find_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a real attribute, so a call that left its output untouched would be caught
        // in the cases that expect null.
        ATTRIB_GEN_NAME* found = present;
        const outcome result = api_find_named_attribute(c.entity, c.attribute, found);
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(found, c.found ? present : nullptr);
    }
    ASSERT_TRUE(api_del_entity(present).ok());
    EXPECT_EQ(named(face, "present"), nullptr);
    ASSERT_TRUE(api_del_entity(face).ok());
}

// A lost entity is freed with the history that holds it, so nothing may come to name it: it
// joins no collection, owns no point and takes no attribute.
TEST_F(ModelOperationsTest, NothingComesToNameALostEntity) {
    // Deleted at once but not yet freed, as the history still holds it. That is what makes passing
    // its address to the calls below possible at all.
    FACE* const lost = new FACE();
    ASSERT_TRUE(api_del_entity(lost).ok());
    FACE* const face = new FACE();
    auto* const attribute = new ATTRIB_GEN_INTEGER(face, "n", 1);
    KEPCOLLECTION* const added_to = new KEPCOLLECTION();
    added_to->add_ent(lost);
    KEPCOLLECTION* const made_with = new KEPCOLLECTION(lost);
    ENTITY_LIST both;
    both.add(face);
    both.add(lost);
    // Built from a list with one live and one lost entity: the live one is taken and the lost one
    // passed over.
    KEPGROUP* const group = new KEPGROUP(both);
    APOINT* const point = new APOINT();
    point->add_owner(lost, TRUE);
    // The additions above quietly ignore the lost entity, but a move cannot be ignored without
    // leaving the caller to believe in it, so it throws.
    try {
        attribute->move(lost);
        ADD_FAILURE() << "the move was not refused";
    } catch (const vexo_exception& e) {
        EXPECT_EQ(e.number(), VEXO_ERR_ENTITY_LOST);
    }
    EXPECT_EQ(members_of(added_to), std::vector<ENTITY*>{});
    EXPECT_EQ(members_of(made_with), std::vector<ENTITY*>{});
    EXPECT_EQ(members_of(group), std::vector<ENTITY*>{face});
    // Neither the owner nor the use that TRUE asks to count may be registered.
    EXPECT_EQ(point->owner_count(), 0);
    EXPECT_EQ(point->use_count(), 0);
    // Nothing is made onto it either: an attribute, a face of a lost body, an edge of a lost face.
    BODY* const lost_body = new BODY();
    ASSERT_TRUE(api_del_entity(lost_body).ok());
    expect_nothing_made_onto(lost, lost_body);
    EXPECT_EQ(lost_body->face_count(), 0);
    EXPECT_EQ(lost->edge_count(), 0);
    EXPECT_EQ(attribute->entity(), face);
    EXPECT_EQ(lost->attrib(), nullptr);
    // The lost face is freed here; the saves would read it if anything still named it.
    ASSERT_TRUE(api_prune_history().ok());
    const std::string text = text_of({added_to, made_with, group, point, face});
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(text, restored).ok());
    // Saving what was restored gives the same text again, so no field of the saved entities
    // pointed at something that was not there.
    EXPECT_EQ(save_to_text(restored), text);
    delete_all(restored);
    for (ENTITY* e : std::vector<ENTITY*>{added_to, made_with, group, point, face})
        ASSERT_TRUE(api_del_entity(e).ok());
}

// One table for the refusals: a null or unsuitable argument gives VEXO_ERR_ARGUMENT and a lost
// entity VEXO_ERR_ENTITY_LOST, whichever side of a merge it is on.
TEST_F(ModelOperationsTest, OperationsOnNullOrLostEntitiesFail) {
    BODY* const body = new BODY();
    FACE* const face = new FACE(body);
    EDGE* const edge = new EDGE(face);
    FACE* const lost = new FACE(body);
    ASSERT_TRUE(api_del_entity(lost).ok());
    struct failing_case {
        const char* name;
        std::function<outcome()> call;
        int error;
    };
    // The calls that answer an entity answer null when they fail.
    ENTITY* out = nullptr;
    // The api call is the argument and so has finished before this body runs; out is read after
    // the call has had its chance to set it.
    auto answers_null = [&out](outcome result) {
        EXPECT_EQ(out, nullptr);
        return result;
    };
    const KEPtransf shift = translate_transf(KEPvector(1, 0, 0));
    const failing_case cases[] = {
        {"delete null", [&] { return api_del_entity(nullptr); }, VEXO_ERR_ARGUMENT},
        {"delete lost", [&] { return api_del_entity(lost); }, VEXO_ERR_ENTITY_LOST},
        {"transform null", [&] { return api_transform_entity(nullptr, shift); }, VEXO_ERR_ARGUMENT},
        {"transform lost", [&] { return api_transform_entity(lost, shift); }, VEXO_ERR_ENTITY_LOST},
        {"split null", [&] { return answers_null(api_split_entity(nullptr, out)); },
         VEXO_ERR_ARGUMENT},
        {"split lost", [&] { return answers_null(api_split_entity(lost, out)); },
         VEXO_ERR_ENTITY_LOST},
        {"merge into null", [&] { return api_merge_entities(nullptr, face); }, VEXO_ERR_ARGUMENT},
        {"merge null", [&] { return api_merge_entities(face, nullptr); }, VEXO_ERR_ARGUMENT},
        {"merge into lost", [&] { return api_merge_entities(lost, face); }, VEXO_ERR_ENTITY_LOST},
        {"merge lost", [&] { return api_merge_entities(face, lost); }, VEXO_ERR_ENTITY_LOST},
        {"merge with itself", [&] { return api_merge_entities(face, face); }, VEXO_ERR_ARGUMENT},
        {"merge of two classes", [&] { return api_merge_entities(face, edge); }, VEXO_ERR_ARGUMENT},
        {"copy null", [&] { return answers_null(api_copy_entity(nullptr, out)); },
         VEXO_ERR_ARGUMENT},
        {"copy lost", [&] { return answers_null(api_copy_entity(lost, out)); },
         VEXO_ERR_ENTITY_LOST},
        {"name null", [&] { return api_add_generic_named_attribute(nullptr, "n", 1); },
         VEXO_ERR_ARGUMENT},
        {"name lost", [&] { return api_add_generic_named_attribute(lost, "n", 1); },
         VEXO_ERR_ENTITY_LOST},
        {"no name", [&] { return api_add_generic_named_attribute(face, nullptr, 1); },
         VEXO_ERR_ARGUMENT},
        {"debug null", [&] { return api_debug_entity(nullptr, stdout); }, VEXO_ERR_ARGUMENT},
    };
    for (const failing_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to a live entity before every case, so that a null found afterwards can only come
        // from the call.
        out = face;
        const outcome result = c.call();
        EXPECT_EQ(result.error_number(), c.error) << result.error_message();
    }
    // The steps a class's transform calls do nothing for null.
    ENTITY_LIST done;
    trans_attrib(nullptr, shift, done);
    EXPECT_FALSE(vexo_begin_transform(nullptr, shift, done, 1, 0));
    // The list stays empty, so a refused null is not recorded as done.
    EXPECT_EQ(done.count(), 0);
    // After all the failed calls the model is as it was: the live face with its one edge, and no
    // attribute from the refused calls.
    EXPECT_EQ(faces_of(body), std::vector<ENTITY*>{face});
    EXPECT_EQ(edges_of(face), std::vector<ENTITY*>{edge});
    EXPECT_EQ(face->attrib(), nullptr);
    ASSERT_TRUE(api_del_entity(body).ok());
}

// Merging an entity with one of its owners would leave the survivor owning itself.
TEST_F(ModelOperationsTest, MergeRefusesEntitiesOfOneOwnerChain) {
    BODY* const body = new BODY();
    // All three are of one class, so a refusal cannot come from the rule against merging two
    // classes. Each owns the next: body, outer, middle, inner.
    auto* const outer = new ATTRIB_GEN_INTEGER(body, "outer", 1);
    auto* const middle = new ATTRIB_GEN_INTEGER(outer, "middle", 2);
    auto* const inner = new ATTRIB_GEN_INTEGER(middle, "inner", 3);
    struct merge_case {
        const char* name;
        ENTITY* survivor;
        ENTITY* departing;
    };
    // Both directions, over one step and over two, since a check of the direct owner alone would
    // let the last two through.
    const merge_case cases[] = {
        {"into what it owns", middle, outer},
        {"into its owner", outer, middle},
        {"into what its attribute owns", inner, outer},
        {"into its owner's owner", outer, inner},
    };
    for (const merge_case& c : cases) {
        SCOPED_TRACE(c.name);
        const outcome result = api_merge_entities(c.survivor, c.departing);
        EXPECT_EQ(result.error_number(), VEXO_ERR_ARGUMENT) << result.error_message();
        EXPECT_EQ(outer->entity(), body);
        EXPECT_EQ(middle->entity(), outer);
        EXPECT_EQ(inner->entity(), middle);
        EXPECT_FALSE(c.departing->is_deleted());
    }
    ASSERT_TRUE(api_del_entity(body).ok());
}

// What a restore refuses as inconsistent cannot be built through the api either, so that every
// model saves to a file that restores: each call is refused before it changes anything.
TEST_F(ModelOperationsTest, NoCallMakesAnOwnerOrMembershipCycle) {
    BODY* const body = new BODY();
    auto* const outer = new ATTRIB_GEN_INTEGER(body, "outer", 1);
    auto* const inner = new ATTRIB_GEN_INTEGER(outer, "inner", 2);
    KEPCOLLECTION* const first = new KEPCOLLECTION();
    // Each collection holds the one before it: second holds first, and third holds second. Adding
    // third to first would close a ring over two steps.
    KEPCOLLECTION* const second = new KEPCOLLECTION(first);
    KEPCOLLECTION* const third = new KEPCOLLECTION(second);
    APOINT* const point = new APOINT();
    struct refused_call {
        const char* name;
        std::function<void()> call;
    };
    // Owners and memberships are separate relations and both are tried. The last call tears a link
    // from its member, which would leave the collection holding an entity that carries no link to
    // it.
    const refused_call calls[] = {
        {"attribute moved onto itself", [&] { outer->move(outer); }},
        {"attribute moved onto what it owns", [&] { outer->move(inner); }},
        {"collection taking in one that holds it", [&] { first->add_ent(second); }},
        {"collection taking in one that holds it through another", [&] { first->add_ent(third); }},
        {"point owning itself", [&] { point->add_owner(point); }},
        {"collection link moved off its member",
         [&] { find_collection_link(first, second)->move(body); }},
    };
    for (const refused_call& c : calls) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "the call was not refused";
        } catch (const vexo_exception& e) {
            EXPECT_EQ(e.number(), VEXO_ERR_ARGUMENT);
        }
        // The whole structure is compared after every call, as a call that throws halfway through
        // could still have changed a part of it.
        EXPECT_EQ(outer->entity(), body);
        EXPECT_EQ(inner->entity(), outer);
        EXPECT_EQ(members_of(first), std::vector<ENTITY*>{});
        EXPECT_EQ(members_of(second), std::vector<ENTITY*>{first});
        EXPECT_EQ(members_of(third), std::vector<ENTITY*>{second});
        EXPECT_NE(find_collection_link(first, second), nullptr);
        EXPECT_EQ(find_collection_link(body, second), nullptr);
        EXPECT_EQ(point->owner_count(), 0);
    }
    for (ENTITY* e : std::vector<ENTITY*>{body, first, second, third, point})
        ASSERT_TRUE(api_del_entity(e).ok());
}

// Steps over the upper limit by one and then tries to set values just outside the range 0 to
// vexo_max_use_count; every refusal must leave the count as it was.
TEST_F(ModelOperationsTest, AUseCountStopsAtItsLimit) {
    APOINT* const point = new APOINT();
    // One below the limit, so the next add is the last one allowed and the one after it is
    // refused.
    point->set_use_count(vexo_max_use_count - 1);
    point->add();
    EXPECT_EQ(point->use_count(), vexo_max_use_count);
    EXPECT_THROW(point->add(), vexo_exception);
    EXPECT_EQ(point->use_count(), vexo_max_use_count);
    for (int outside : {-1, vexo_max_use_count + 1}) {
        EXPECT_THROW(point->set_use_count(outside), vexo_exception);
        EXPECT_EQ(point->use_count(), vexo_max_use_count);
    }
    ASSERT_TRUE(api_del_entity(point).ok());
}

// Outside an api call nothing rolls a refused change back, so the refusal must come first.
TEST_F(ModelOperationsTest, AnOwnerRefusedAtTheUseCountLimitIsNotAdded) {
    APOINT* const point = new APOINT();
    BODY* const owner = new BODY();
    point->set_use_count(vexo_max_use_count);
    EXPECT_THROW(point->add_owner(owner, TRUE), vexo_exception);
    EXPECT_EQ(point->owner_count(), 0);
    EXPECT_EQ(point->use_count(), vexo_max_use_count);
    // The refused owner must not keep a mark of being referred to either, as there is no entry in
    // the point that would later take it away.
    EXPECT_FALSE(vexo_is_referred(owner));
    for (ENTITY* e : std::vector<ENTITY*>{point, owner})
        ASSERT_TRUE(api_del_entity(e).ok());
}

// A body losing its faces (and faces their edges) all at once takes none out of a list one by
// one; undoing the loss gives back every list in its order.
TEST_F(ModelOperationsTest, UndoingTheLossOfALargeBodyKeepsItsOrder) {
    BODY* const body = new BODY();
    for (int i = 0; i < 2000; ++i) {
        FACE* const face = new FACE(body);
        new EDGE(face);
        new EDGE(face);
    }
    const std::vector<ENTITY*> faces = faces_of(body);
    std::vector<std::vector<ENTITY*>> edges;
    for (ENTITY* face : faces)
        edges.push_back(edges_of(static_cast<FACE*>(face)));
    DELTA_STATE* built = nullptr;
    // Closes the state in which the body was built, so the deletion falls into a state of its own
    // and rolling back one state undoes just that.
    ASSERT_TRUE(api_note_state(built).ok());
    ASSERT_TRUE(api_del_entity(body).ok());
    // A sample of four faces, at 0, 500, 1000 and 1500, is enough here; the comparison after the
    // roll covers all of them.
    for (std::size_t i = 0; i < faces.size(); i += 500) {
        EXPECT_TRUE(faces[i]->is_deleted());
        EXPECT_TRUE(edges[i][1]->is_deleted());
    }
    ASSERT_TRUE(api_roll_n_states(1).ok());
    ASSERT_FALSE(body->is_deleted());
    // Compares addresses: undoing brings the same entities back and does not make equal ones.
    EXPECT_EQ(faces_of(body), faces);
    // An ASSERT, so that a broken order stops at the first bad face and is not reported for up to
    // 2000.
    for (std::size_t i = 0; i < faces.size(); ++i)
        ASSERT_EQ(edges_of(static_cast<FACE*>(faces[i])), edges[i]) << i;
    ASSERT_TRUE(api_del_entity(body).ok());
}

// Members that go leave the others in their order, whether they are read by index or saved,
// and undoing their loss puts them back where they were. Small collections are scanned and
// larger ones indexed: the sizes take both sides of that line, and cross it as members go
// and come.
TEST_F(ModelOperationsTest, ACollectionKeepsItsOrderAsMembersGo) {
    // The size also changes during a round. With 10 members, those at 1, 4 and 7 go and leave 7,
    // and three new ones bring it back to 10; with 13, four go, 9 stay and 12 are there at the
    // end.
    for (int count : {1, 5, 8, 9, 10, 13, 40}) {
        SCOPED_TRACE(count);
        KEPCOLLECTION* const collection = new KEPCOLLECTION();
        std::vector<ENTITY*> members;
        for (int i = 0; i < count; ++i) {
            members.push_back(new EDGE());
            collection->add_ent(members.back());
        }
        DELTA_STATE* built = nullptr;
        // Losses and additions from here on belong to one state, which the roll at the end of the
        // round takes back together.
        ASSERT_TRUE(api_note_state(built).ok());
        std::vector<ENTITY*> staying;
        for (int i = 0; i < count; ++i) {
            ENTITY* member = members[static_cast<std::size_t>(i)];
            if (i % 3 == 1) {
                // Lost directly, outside an api call; the collection must know of it at once and
                // not at the end of some operation.
                member->lose();
                EXPECT_FALSE(collection->contains(member));
            } else {
                staying.push_back(member);
            }
        }
        EXPECT_EQ(members_of(collection), staying);
        for (ENTITY* member : staying)
            EXPECT_TRUE(collection->contains(member));
        for (int i = 0; i < 3; ++i) {
            EDGE* const joining = new EDGE();
            // Added after the losses, so the new members must come behind the last one left and
            // fill none of the gaps.
            collection->add_ent(joining);
            staying.push_back(joining);
        }
        EXPECT_EQ(members_of(collection), staying);
        ENTITY_LIST original;
        original.add(collection);
        for (logical text_mode : {TRUE, FALSE}) {
            SCOPED_TRACE(text_mode ? "text" : "binary");
            ENTITY_LIST restored;
            ASSERT_TRUE(
                restore_from_bytes(save_to_bytes(original, text_mode), text_mode, restored).ok());
            EXPECT_TRUE(same_model(original, restored));
            const auto* back = static_cast<const KEPCOLLECTION*>(restored[0]);
            ASSERT_EQ(back->member_count(), static_cast<int>(staying.size()));
            // Order is already settled by same_model. This asks whether the restored collection
            // can also find its members, which matters at the sizes where it keeps an index.
            for (int i = 0; i < back->member_count(); ++i)
                EXPECT_TRUE(back->contains(back->member(i)));
            for (int i = 0; i < back->member_count(); ++i)
                api_del_entity(back->member(i));
            delete_all(restored);
        }
        ASSERT_TRUE(api_roll_n_states(1).ok());
        // The members lost are back in their old places and the three that joined are gone, so the
        // list equals the one first built.
        EXPECT_EQ(members_of(collection), members);
        for (ENTITY* member : members)
            EXPECT_TRUE(collection->contains(member));
        for (ENTITY* member : members)
            api_del_entity(member);
        ASSERT_TRUE(api_del_entity(collection).ok());
    }
}

// The application's interrupt stops a save, a restore and a copy of a model, however large: each
// answers the interrupt and leaves the model as it was, and the file it would have written holds
// nothing. Cleared, the same calls go through.
TEST_F(ModelOperationsTest, AnInterruptStopsASaveARestoreAndACopy) {
    BODY* const body = new BODY();
    for (int i = 0; i < 3; ++i)
        new EDGE(new FACE(body));
    ENTITY_LIST model;
    model.add(body);
    // Serves twice: as the input of the restore that is stopped, and as the measure of whether the
    // model has changed.
    const std::string text = save_to_text(model);
    struct stopped_call {
        const char* name;
        std::function<outcome()> call;
    };
    // The deleter closes the temporary file however the test ends.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    const stopped_call calls[] = {
        {"save", [&] { return api_save_entity_list(file.get(), TRUE, model); }},
        {"restore",
         [&] {
             ENTITY_LIST restored;
             const outcome result = restore_from_bytes(text, TRUE, restored);
             // Checked inside the call because the list lives no longer than that: a stopped
             // restore hands out no half-built model. The copy below is held to the same.
             EXPECT_EQ(restored.count(), 0);
             return result;
         }},
        {"copy",
         [&] {
             ENTITY_LIST copies;
             const outcome result = api_copy_entity_list(model, copies);
             EXPECT_EQ(copies.count(), 0);
             return result;
         }},
    };
    for (const stopped_call& c : calls) {
        SCOPED_TRACE(c.name);
        const long blocks = mmgr_live_blocks();
        vexo_request_interrupt();
        const outcome result = c.call();
        // The request stays in force until it is withdrawn, so this must come before the save
        // below, which would otherwise be stopped as well.
        vexo_request_interrupt(FALSE);
        EXPECT_EQ(result.error_number(), VEXO_ERR_INTERRUPTED) << result.error_message();
        // What the stopped call had made may still be held by the history. Pruning frees it, and
        // only then can the number of blocks be compared with the one taken before.
        ASSERT_TRUE(api_prune_history().ok());
        EXPECT_EQ(mmgr_live_blocks(), blocks);
        EXPECT_EQ(save_to_text(model), text);
    }
    EXPECT_EQ(std::ftell(file.get()), 0) << "the stopped save wrote to its file";
    ENTITY_LIST restored;
    // The same restore that was stopped now succeeds, which shows that the interrupt left nothing
    // behind.
    ASSERT_TRUE(restore_from_bytes(text, TRUE, restored).ok());
    EXPECT_EQ(save_to_text(restored), text);
    delete_all(restored);
    api_del_entity(body);
}

}  // namespace
