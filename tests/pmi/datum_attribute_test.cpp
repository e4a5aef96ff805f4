// The datum and datum-target attributes: their records and type tests, and the datum model
// following its owner through split, copy, merge and transform.

#include <string>
#include <vector>

#include "datum_test_support.hxx"

namespace {

const char* const datum_attribute_chain = "datum:3 kepxpmi:2 attrib:1";
const char* const target_attribute_chain = "datum_target:3 kepxpmi:2 attrib:1";

// A body whose first face establishes datum A through a datum attribute. The datum has three
// slots: a target on the face with a first position only, an empty slot, and a target on a
// collection of both faces with a second position only. Datum and first target are displayed.
struct owner_model {
    BODY* body = new BODY();
    FACE* face = new FACE(body);
    FACE* other_face = new FACE(body);
    KEPCOLLECTION* faces = new KEPCOLLECTION();
    APOINT* first_point = new APOINT(KEPposition(1, 0, 0));
    APOINT* second_point = new APOINT(KEPposition(2, 0, 0));
    KEPXPMI_DISPLAY_PROPERTIES* datum_display = display_properties(
        KEPposition(0, 0, 1), KEPvector(0, 0, 1), KEPvector(1, 0, 0), leader_list({leader_to(5)}));
    KEPXPMI_DISPLAY_PROPERTIES* target_display =
        display_properties(KEPposition(0, 0, 2), KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
    KEPXPMI_DATUM* datum = new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A", datum_display));
    KEPXPMI_DATUMTGT* on_face =
        new KEPXPMI_DATUMTGT(face, datum, datum_target_type{1}, first_point, nullptr, "A1", "n1",
                             new KEPXPMI_DATUMTGT_INFO(L"A1", L"n1", target_display));
    KEPXPMI_DATUMTGT* on_faces =
        new KEPXPMI_DATUMTGT(faces, datum, datum_target_type{4}, nullptr, second_point, "A2");
    ATTRIB_KEPXPMI_DATUM* attribute = new ATTRIB_KEPXPMI_DATUM(face, datum);

    owner_model() {
        faces->add_ent(face);
        faces->add_ent(other_face);
        datum->set_datumtgt_count(3);
        datum->set_datumtgt_at(0, on_face);
        datum->set_datumtgt_at(2, on_faces);
    }
    void remove() {
        ENTITY_LIST parts;
        for (ENTITY* e : std::vector<ENTITY*>{on_face, on_faces, datum, faces, body})
            parts.add(e);
        delete_all(parts);
    }
};

const ATTRIB_KEPXPMI_DATUM* datum_attribute_of(const ENTITY* owner) {
    return static_cast<const ATTRIB_KEPXPMI_DATUM*>(
        find_attrib(owner, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_DATUM_TYPE));
}

const ATTRIB_KEPXPMI_DATUM_TARGET* target_attribute_of(const ENTITY* owner) {
    return static_cast<const ATTRIB_KEPXPMI_DATUM_TARGET*>(
        find_attrib(owner, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_DATUM_TARGET_TYPE));
}

// Loses a datum made for a split or copied owner: its targets, their new points and
// collections, and its cloned display properties go with it.
void delete_owner_copy(KEPXPMI_DATUM* datum) {
    ENTITY_LIST parts;
    for (int i = 0; i < datum->get_datumtgt_count(); ++i) {
        if (KEPXPMI_DATUMTGT* target = datum->get_datumtgt_at(i)) {
            if (is_KEPCOLLECTION(target->get_geometry()))
                parts.add(target->get_geometry());
            parts.add(target);
        }
    }
    parts.add(datum);
    delete_all(parts);
}

// What a split or copied owner receives: the same label, texts, types and places, new points, a
// new collection for collection geometry, the same face, and clones of the display properties.
void expect_owner_copy(const owner_model& m, const KEPXPMI_DATUM* copy) {
    ASSERT_TRUE(is_KEPXPMI_DATUM(copy));
    EXPECT_NE(copy, m.datum);
    EXPECT_STREQ(copy->get_label(), "A");
    EXPECT_STREQ(copy->get_info()->GetLabel(), L"A");
    ASSERT_NE(copy->get_info()->GetDisplayProperties(), nullptr);
    EXPECT_NE(copy->get_info()->GetDisplayProperties(), m.datum_display);
    EXPECT_EQ(copy->get_info()->GetDisplayProperties()->get_disp_pt(), KEPposition(0, 0, 1));
    ASSERT_EQ(copy->get_datumtgt_count(), 3);
    EXPECT_EQ(copy->get_datumtgt_at(1), nullptr);

    const KEPXPMI_DATUMTGT* on_face = copy->get_datumtgt_at(0);
    ASSERT_NE(on_face, nullptr);
    EXPECT_NE(on_face, m.on_face);
    EXPECT_EQ(on_face->owner(), copy);
    EXPECT_EQ(on_face->get_geometry(), m.face) << "plain geometry is shared";
    EXPECT_EQ(on_face->get_datum_target_type(), datum_target_type{1});
    ASSERT_NE(on_face->get_position1(), nullptr);
    EXPECT_NE(on_face->get_position1(), m.first_point);
    EXPECT_EQ(on_face->get_position1()->coords(), KEPposition(1, 0, 0));
    EXPECT_EQ(on_face->get_position1()->owner_at(0), on_face);
    EXPECT_EQ(on_face->get_position2(), nullptr);
    EXPECT_STREQ(on_face->get_name(), "A1");
    EXPECT_STREQ(on_face->get_note(), "n1");
    EXPECT_STREQ(on_face->get_info()->GetNote(), L"n1");
    ASSERT_NE(on_face->get_info()->GetDisplayProperties(), nullptr);
    EXPECT_NE(on_face->get_info()->GetDisplayProperties(), m.target_display);

    const KEPXPMI_DATUMTGT* on_faces = copy->get_datumtgt_at(2);
    ASSERT_NE(on_faces, nullptr);
    EXPECT_EQ(on_faces->owner(), copy);
    ASSERT_TRUE(is_KEPCOLLECTION(on_faces->get_geometry()));
    EXPECT_NE(on_faces->get_geometry(), m.faces) << "a collection gets a new one";
    EXPECT_EQ(on_faces->get_position1(), nullptr);
    ASSERT_NE(on_faces->get_position2(), nullptr);
    EXPECT_EQ(on_faces->get_position2()->coords(), KEPposition(2, 0, 0));
    EXPECT_EQ(on_faces->get_info()->GetDisplayProperties(), nullptr);
}

class DatumAttributeTest : public DatumFamilyTest {};
class DatumAttributeRoundTripTest : public DatumFormTest {};

TEST_F(DatumAttributeTest, TypeTestsTellTheTwoAttributesAndTheirEntitiesApart) {
    owner_model m;
    auto* target_attribute = new ATTRIB_KEPXPMI_DATUM_TARGET(m.other_face, m.on_faces);
    struct type_case {
        const char* name;
        const ENTITY* entity;
        bool datum_attribute, target_attribute, pmi, datum, target;
    };
    const type_case cases[] = {
        {"datum attribute", m.attribute, true, false, true, false, false},
        {"target attribute", target_attribute, false, true, true, false, false},
        {"datum", m.datum, false, false, false, true, false},
        {"target", m.on_face, false, false, false, false, true},
    };
    for (const type_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_ATTRIB_KEPXPMI_DATUM(c.entity) != 0, c.datum_attribute);
        EXPECT_EQ(is_ATTRIB_KEPXPMI_DATUM_TARGET(c.entity) != 0, c.target_attribute);
        EXPECT_EQ(is_ATTRIB_KEPXPMI(c.entity) != 0, c.pmi);
        EXPECT_EQ(is_KEPXPMI_DATUM(c.entity) != 0, c.datum);
        EXPECT_EQ(is_KEPXPMI_DATUMTGT(c.entity) != 0, c.target);
    }
    EXPECT_EQ(m.attribute->identity(3), ATTRIB_KEPXPMI_DATUM_TYPE);
    EXPECT_EQ(m.attribute->identity(-1), ATTRIB_KEPXPMI_TYPE);
    EXPECT_EQ(m.attribute->identity(4), -1);
    EXPECT_STREQ(m.attribute->type_name(), "datum");
    EXPECT_STREQ(target_attribute->type_name(), "datum_target");
    EXPECT_EQ(m.attribute->get_datum(), m.datum);
    EXPECT_EQ(target_attribute->get_datum_target(), m.on_faces);
    m.remove();
}

// The record: the identifiers from the attribute down to the kernel's, the attribute data, then
// the entity held. "datum" and "datum_target" name an attribute and an entity each; their
// chains tell them apart.
TEST_F(DatumAttributeTest, WritesItsChainThenTheEntityItHolds) {
    auto* face = new FACE();
    auto* datum = new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A"));
    auto* target = new KEPXPMI_DATUMTGT();
    new ATTRIB_KEPXPMI_DATUM(face, datum);
    new ATTRIB_KEPXPMI_DATUM_TARGET(face, target);
    const std::string file = text_of({face});
    EXPECT_EQ(record_data(file, datum_attribute_chain), "$-1 $2 $-1 $0 $3");
    EXPECT_EQ(record_data(file, target_attribute_chain), "$-1 $-1 $1 $0 $4");
    EXPECT_EQ(record_data(file, "datum:1"), "$-1 0 1 3500 $-1 @1 A");

    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(file, restored).ok());
    const ATTRIB_KEPXPMI_DATUM* read = datum_attribute_of(restored[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(is_KEPXPMI_DATUM(read->get_datum()));
    const ATTRIB_KEPXPMI_DATUM_TARGET* read_target = target_attribute_of(restored[0]);
    ASSERT_NE(read_target, nullptr);
    EXPECT_TRUE(is_KEPXPMI_DATUMTGT(read_target->get_datum_target()));
    ENTITY_LIST parts;
    for (ENTITY* e : std::vector<ENTITY*>{restored[0], read->get_datum(),
                                          read_target->get_datum_target(), face, datum, target})
        parts.add(e);
    delete_all(parts);
}

TEST_P(DatumAttributeRoundTripTest, ComesBackOnItsOwnerFromVersion1600) {
    for (const int version : {1599, 1600, 3500}) {
        SCOPED_TRACE(version);
        owner_model m;
        // The collection is saved with its members at every version: a top, to be found again.
        ENTITY_LIST list, restored;
        list.add(m.body);
        list.add(m.faces);
        round_trip(list, version, restored);
        ASSERT_EQ(restored.count(), 2);
        const BODY* body = static_cast<const BODY*>(restored[0]);
        const ATTRIB_KEPXPMI_DATUM* read = datum_attribute_of(body->face(0));
        if (version < 1600) {
            EXPECT_EQ(read, nullptr);
        } else {
            ASSERT_NE(read, nullptr);
            const KEPXPMI_DATUM* datum = read->get_datum();
            ASSERT_NE(datum, nullptr);
            EXPECT_STREQ(datum->get_label(), "A");
            EXPECT_EQ(datum->get_datumtgt_at(0)->get_geometry(), body->face(0));
            ENTITY_LIST parts;
            EXPECT_EQ(datum->get_datumtgt_at(2)->get_geometry(), restored[1]);
            for (int i : {0, 2})
                parts.add(datum->get_datumtgt_at(i));
            parts.add(const_cast<KEPXPMI_DATUM*>(datum));
            delete_all(parts);
        }
        delete_all(restored);
        m.remove();
    }
}

INSTANTIATE_FILE_FORMS(DatumAttributeRoundTripTest);

// A datum attribute naming a target, and a target attribute naming a datum: the same
// identifiers at another level, which the reader does not confuse.
TEST_F(DatumAttributeTest, AHeldEntityOfAnotherClassReadsAsAbsentWithAWarning) {
    const std::string file =
        text_file({"face:1 $1 $-1 0", "datum:3 kepxpmi:2 attrib:1 $-1 $2 $-1 $0 $4",
                   "datum_target:3 kepxpmi:2 attrib:1 $-1 $-1 $1 $0 $3", "datum:1 $-1 0 0",
                   "datum_target:1 $-1 0 $-1 $-1 $-1 0 $-1"},
                  5);
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(warned(result, wrong_class_warning));
    EXPECT_EQ(datum_attribute_of(restored[0])->get_datum(), nullptr);
    EXPECT_EQ(target_attribute_of(restored[0])->get_datum_target(), nullptr);
    delete_all(restored);
}

// The new piece of a split gets a datum of its own; the owner keeps its datum unchanged.
TEST_F(DatumAttributeTest, ASplitGivesTheNewPieceACopyOfTheDatum) {
    owner_model m;
    DELTA_STATE* state = nullptr;
    ASSERT_TRUE(api_note_state(state).ok());
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(m.face, piece).ok());
    const ATTRIB_KEPXPMI_DATUM* copied = datum_attribute_of(piece);
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, m.attribute);
    expect_owner_copy(m, copied->get_datum());
    EXPECT_EQ(m.attribute->get_datum(), m.datum);
    EXPECT_EQ(m.datum->get_datumtgt_at(0), m.on_face);
    EXPECT_EQ(m.on_face->get_geometry(), m.face);

    // Rolled back, the split takes the piece and the copy away.
    KEPXPMI_DATUM* copy = copied->get_datum();
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_TRUE(piece->is_deleted());
    EXPECT_TRUE(copy->is_deleted());
    EXPECT_EQ(m.body->face_count(), 2);
    m.remove();
}

TEST_F(DatumAttributeTest, ACopiedOwnerGetsTheSameCopyAndNoBackupIsTaken) {
    owner_model m;
    auto* copy = new FACE();
    DELTA_STATE* state = nullptr;
    ASSERT_TRUE(api_note_state(state).ok());
    m.attribute->copy_owner(copy);
    const ATTRIB_KEPXPMI_DATUM* copied = datum_attribute_of(copy);
    ASSERT_NE(copied, nullptr);
    expect_owner_copy(m, copied->get_datum());
    delete_owner_copy(copied->get_datum());
    api_del_entity(copy);

    // An attribute without a datum gives the copy one without a datum; no owner, no attribute.
    auto* empty = new ATTRIB_KEPXPMI_DATUM(m.other_face);
    auto* second = new FACE();
    empty->copy_owner(second);
    ASSERT_NE(datum_attribute_of(second), nullptr);
    EXPECT_EQ(datum_attribute_of(second)->get_datum(), nullptr);
    const long blocks = mmgr_live_blocks();
    empty->copy_owner(nullptr);
    EXPECT_EQ(mmgr_live_blocks(), blocks);
    api_del_entity(second);
    m.remove();
}

// The kernel's copy of the owner copies the attribute with it: the copy holds a copy of the
// datum, whose targets stand on the copied face.
TEST_F(DatumAttributeTest, AKernelCopyOfTheOwnerCopiesTheDatumAlong) {
    owner_model m;
    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(m.face, copied).ok());
    const ATTRIB_KEPXPMI_DATUM* attribute = datum_attribute_of(copied);
    ASSERT_NE(attribute, nullptr);
    KEPXPMI_DATUM* datum = attribute->get_datum();
    ASSERT_NE(datum, nullptr);
    EXPECT_NE(datum, m.datum);
    EXPECT_EQ(datum->get_datumtgt_at(0)->get_geometry(), copied);
    EXPECT_NE(datum->get_display_properties(), m.datum_display);
    ENTITY_LIST parts;
    for (int i : {0, 2})
        parts.add(datum->get_datumtgt_at(i));
    parts.add(datum->get_datumtgt_at(2)->get_geometry());
    parts.add(datum);
    parts.add(copied);
    // The copied collection's members were copied along: the other face.
    for (ENTITY* member : members_of(static_cast<KEPCOLLECTION*>(parts[2])))
        parts.add(member);
    delete_all(parts);
    m.remove();
}

// A target on a collection gives a split or copied owner a target on a new collection, which no
// application holds: losing what the application reaches from the new owner (the owner, the
// datum and its targets, or the target) takes the new collection along.
TEST_F(DatumAttributeTest, ACollectionMadeForACopiedTargetGoesWithIt) {
    struct copy_case {
        const char* name;
        bool datum_attribute;
        bool split;
    };
    for (const copy_case& c : {copy_case{"datum attribute, split owner", true, true},
                               {"datum attribute, copied owner", true, false},
                               {"target attribute, split owner", false, true},
                               {"target attribute, copied owner", false, false}}) {
        SCOPED_TRACE(c.name);
        owner_model m;
        ATTRIB* attribute = m.attribute;
        if (!c.datum_attribute)
            attribute = new ATTRIB_KEPXPMI_DATUM_TARGET(m.other_face, m.on_faces);
        ENTITY* copy = nullptr;
        if (c.split) {
            ASSERT_TRUE(api_split_entity(attribute->entity(), copy).ok());
        } else {
            copy = new FACE();
            attribute->copy_owner(copy);
        }
        ENTITY_LIST held;
        KEPXPMI_DATUMTGT* on_collection = nullptr;
        if (c.datum_attribute) {
            KEPXPMI_DATUM* datum = datum_attribute_of(copy)->get_datum();
            for (int i = 0; i < datum->get_datumtgt_count(); ++i)
                held.add(datum->get_datumtgt_at(i));
            held.add(datum);
            on_collection = datum->get_datumtgt_at(2);
        } else {
            on_collection = target_attribute_of(copy)->get_datum_target();
            held.add(on_collection);
        }
        held.add(copy);
        ENTITY* made = on_collection->get_geometry();
        ASSERT_TRUE(is_KEPCOLLECTION(made));
        ASSERT_NE(made, m.faces);
        delete_all(held);
        EXPECT_TRUE(made->is_deleted());
        EXPECT_FALSE(m.faces->is_deleted()) << "the original collection is the application's";
        m.remove();
    }
}

TEST_F(DatumAttributeTest, AMergeMovesTheAttributeAndItsTargetsFollow) {
    struct merge_case {
        const char* name;
        bool survivor_has_one;
    };
    for (const merge_case& c :
         {merge_case{"to a face without one", false}, {"to a face with one", true}}) {
        SCOPED_TRACE(c.name);
        owner_model m;
        ATTRIB_KEPXPMI_DATUM* kept = nullptr;
        if (c.survivor_has_one)
            kept = new ATTRIB_KEPXPMI_DATUM(m.other_face);
        ASSERT_TRUE(api_merge_entities(m.other_face, m.face).ok());
        EXPECT_EQ(datum_attribute_of(m.other_face), c.survivor_has_one ? kept : m.attribute);
        EXPECT_EQ(m.attribute->is_deleted() != 0, c.survivor_has_one);
        EXPECT_EQ(m.on_face->get_geometry(), m.other_face);
        EXPECT_EQ(m.on_faces->get_geometry(), m.faces);
        m.remove();
    }
}

// Told that it is merged into another while it stays, the attribute records itself and changes
// nothing.
TEST_F(DatumAttributeTest, AMergeThatKeepsTheOwnerChangesNothingButIsRecorded) {
    owner_model m;
    DELTA_STATE* state = nullptr;
    ASSERT_TRUE(api_note_state(state).ok());
    m.attribute->merge_owner(m.other_face, FALSE);
    ASSERT_TRUE(api_note_state(state).ok());
    EXPECT_NE(state, nullptr) << "the attribute was recorded";
    EXPECT_EQ(m.attribute->entity(), m.face);
    EXPECT_EQ(m.on_face->get_geometry(), m.face);
    m.remove();
}

TEST_F(DatumAttributeTest, TransformingTheOwnerTransformsTheDatumOnce) {
    owner_model m;
    ASSERT_TRUE(api_transform_entity(m.face, translate_transf(KEPvector(0, 3, 0))).ok());
    EXPECT_EQ(m.datum_display->get_disp_pt(), KEPposition(0, 3, 1));
    EXPECT_EQ(m.target_display->get_disp_pt(), KEPposition(0, 3, 2));

    ENTITY_LIST done;
    const KEPtransf up = translate_transf(KEPvector(0, 0, 1));
    m.datum->apply_transform(up, done);
    m.attribute->trans_owner_list(up, done);
    EXPECT_EQ(m.datum_display->get_disp_pt(), KEPposition(0, 3, 2)) << "once per list";
    m.remove();
}

// --- The datum-target attribute -------------------------------------------------------------

TEST_F(DatumAttributeTest, TheTargetAttributeGivesASplitOrCopiedOwnerATargetWithoutADatum) {
    owner_model m;
    auto* alone =
        new KEPXPMI_DATUMTGT(m.faces, nullptr, datum_target_type{2}, m.first_point, nullptr, "T");
    auto* attribute = new ATTRIB_KEPXPMI_DATUM_TARGET(m.other_face, alone);
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(m.other_face, piece).ok());
    auto* copy = new FACE();
    attribute->copy_owner(copy);
    for (ENTITY* owner : {piece, static_cast<ENTITY*>(copy)}) {
        SCOPED_TRACE(owner == piece ? "split" : "copy");
        const ATTRIB_KEPXPMI_DATUM_TARGET* made = target_attribute_of(owner);
        ASSERT_NE(made, nullptr);
        KEPXPMI_DATUMTGT* target = made->get_datum_target();
        ASSERT_NE(target, nullptr);
        EXPECT_NE(target, alone);
        EXPECT_EQ(target->owner(), nullptr);
        EXPECT_STREQ(target->get_name(), "T");
        EXPECT_TRUE(is_KEPCOLLECTION(target->get_geometry()));
        EXPECT_NE(target->get_geometry(), m.faces);
        EXPECT_NE(target->get_position1(), m.first_point);
        ENTITY_LIST parts;
        parts.add(target->get_geometry());
        parts.add(target);
        delete_all(parts);
    }
    EXPECT_EQ(attribute->get_datum_target(), alone);

    // Merged away, it follows the survivor, and so does its target's geometry when that was the
    // owner.
    alone->set_geometry(m.other_face);
    ASSERT_TRUE(api_merge_entities(m.face, m.other_face).ok());
    EXPECT_EQ(target_attribute_of(m.face), attribute);
    EXPECT_EQ(alone->get_geometry(), m.face);

    ASSERT_TRUE(api_transform_entity(m.face, translate_transf(KEPvector(1, 0, 0))).ok());
    ENTITY_LIST parts;
    for (ENTITY* e : std::vector<ENTITY*>{alone, copy})
        parts.add(e);
    delete_all(parts);
    m.remove();
}

// A datum that carries the attribute holding it: transforms, copies and losses go round once.
TEST_F(DatumAttributeTest, ADatumCarryingItsOwnAttributeGoesRoundOnce) {
    const std::string file =
        text_file({"datum:1 $1 0 1 3500 $-1 @1 A", "datum:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $0 $0"});
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    auto* datum = static_cast<KEPXPMI_DATUM*>(restored[0]);
    ASSERT_EQ(datum_attribute_of(datum)->get_datum(), datum);
    ENTITY_LIST done;
    datum->apply_transform(translate_transf(KEPvector(1, 0, 0)), done);
    EXPECT_EQ(done.count(), 1);
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(datum, copy).ok());
    EXPECT_EQ(datum_attribute_of(copy)->get_datum(), copy);
    api_del_entity(copy);
    delete_all(restored);
}

TEST_F(DatumAttributeTest, HostileRecordsFailCleanly) {
    caller_model caller;
    for (const char* record : {"datum:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $-1 $9",
                               "datum_target:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $-1",
                               "datum:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $-1 7"}) {
        SCOPED_TRACE(record);
        EXPECT_FALSE(caller.restore(text_file({record})).ok());
    }
}

}  // namespace
