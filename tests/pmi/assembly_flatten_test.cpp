// What PMI becomes when an assembly is flattened (KEPIVexoAssemblyFlattenAttribHelper and the
// flatten copies): each kind of attribute, the component test of a datum, the frame check, the
// pairs and the collections filled from them, and a whole annotated assembly.

#include <memory>
#include <string>
#include <vector>

#include "kepxpmi/kepxpmi.hxx"
#include "test_support.hxx"

namespace {

// The PMI model entities that a datum brings: its targets and their collections.
void add_datum(KEPXPMI_DATUM* datum, ENTITY_LIST& out) {
    if (datum == nullptr)
        return;
    out.add(datum);
    for (int i = 0; i < datum->get_datumtgt_count(); ++i) {
        if (KEPXPMI_DATUMTGT* target = datum->get_datumtgt_at(i)) {
            out.add(target);
            if (is_KEPCOLLECTION(target->get_geometry()))
                out.add(target->get_geometry());
        }
    }
}

// The model entities that the PMI attributes of an entity name and that live on when the
// attributes go: datums, targets, their collections, frames and their references.
void add_pmi_entities(const ENTITY* entity, ENTITY_LIST& out) {
    for (const ATTRIB* a = entity->attrib(); a != nullptr; a = a->next()) {
        if (is_ATTRIB_KEPXPMI_DATUM(a))
            add_datum(static_cast<const ATTRIB_KEPXPMI_DATUM*>(a)->get_datum(), out);
        if (is_ATTRIB_KEPXPMI_DATUM_TARGET(a)) {
            KEPXPMI_DATUMTGT* target =
                static_cast<const ATTRIB_KEPXPMI_DATUM_TARGET*>(a)->get_datum_target();
            if (target != nullptr) {
                out.add(target);
                if (is_KEPCOLLECTION(target->get_geometry()))
                    out.add(target->get_geometry());
            }
        }
        if (!is_ATTRIB_KEPXPMI_GEOM_TOL(a))
            continue;
        const auto* tolerance = static_cast<const ATTRIB_KEPXPMI_GEOM_TOL*>(a);
        for (int r = 0; r < tolerance->get_geom_tol_row_count(); ++r) {
            KEPXPMI_GEOM_TOL_ROW* row = nullptr;
            tolerance->get_geom_tol_row_at(r, row);
            KEPXPMI_DRF* frame = row != nullptr ? row->GetDRF() : nullptr;
            if (frame == nullptr)
                continue;
            out.add(frame);
            for (int i = 0; i < frame->get_dref_count(); ++i) {
                KEPXPMI_DREF* reference = frame->get_dref_at(i);
                if (reference == nullptr)
                    continue;
                out.add(reference);
                for (int j = 0; j < reference->GetModifiedDatumCount(); ++j) {
                    KEPXPMI_MODIFIED_DATUM* modified = nullptr;
                    reference->GetDatumAt(j, modified);
                    if (modified != nullptr)
                        add_datum(modified->GetDatum(), out);
                }
            }
        }
    }
}

// A datum with one target on `geometry`, its first position at (1, 2, 3).
KEPXPMI_DATUM* datum_on(ENTITY* geometry, const char* label) {
    auto* datum = new KEPXPMI_DATUM(label);
    datum->set_datumtgt_count(1);
    datum->set_datumtgt_at(0,
                           new KEPXPMI_DATUMTGT(geometry, datum, datum_target_type{1},
                                                new APOINT(KEPposition(1, 2, 3)), nullptr,
                                                (std::string(label) + "1").c_str(), "target note"));
    return datum;
}

// A frame of one reference per datum, each datum without modifier.
KEPXPMI_DRF* frame_of(const std::vector<KEPXPMI_DATUM*>& datums) {
    ENTITY_LIST references;
    for (KEPXPMI_DATUM* datum : datums) {
        auto* reference = new KEPXPMI_DREF(datum->get_label());
        reference->SetModifiedDatumCount(1);
        reference->set_datum_at(0, datum, datum_modifier_type{});
        references.add(reference);
    }
    return new KEPXPMI_DRF(references, "frame");
}

// A position tolerance of 0.1 with a projected zone of 2 and the frame.
ATTRIB_KEPXPMI_GEOM_TOL* tolerance_on(ENTITY* owner, KEPXPMI_DRF* frame) {
    auto** modifiers = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(1);
    modifiers[0] = new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{9}, 1, 2.0);
    auto** rows = vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(1);
    rows[0] = new KEPXPMI_GEOM_TOL_ROW(mod_dia_type{1}, 0.1, 0.0, 0.0, 0.0, 1, modifiers, frame);
    return new ATTRIB_KEPXPMI_GEOM_TOL(owner, KEPXPMI_TOL_POSITION, 1, rows, 0, "position");
}

const KEPXPMI_GEOM_TOL_ROW* first_row(const ATTRIB_KEPXPMI_GEOM_TOL* tolerance) {
    KEPXPMI_GEOM_TOL_ROW* row = nullptr;
    tolerance->get_geom_tol_row_at(0, row);
    return row;
}

std::vector<ENTITY*> members(const ENTITY* collection) {
    EXPECT_TRUE(is_KEPCOLLECTION(collection));
    return members_of(static_cast<const KEPCOLLECTION*>(collection));
}

// A part of four faces, placed twice in an assembly (at x = 100 and at y = 100), and the property
// owners the assembly gives its component entities. The flattened faces are those of the first
// placement, then those of the second.
class FlattenPmiTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        kept_ = std::make_unique<ENTITY_LIST>();
        body_ = new BODY();
        for (FACE*& f : faces_)
            f = new FACE(body_);
        part_ = std::make_unique<asm_model>();
        part_->add_body(body_);
        assembly_ = std::make_unique<asm_model>();
        placements_[0] =
            assembly_->add_component(part_.get(), translate_transf(KEPvector(100, 0, 0)));
        placements_[1] =
            assembly_->add_component(part_.get(), translate_transf(KEPvector(0, 100, 0)));
    }
    void TearDown() override {
        lose_everything();
        kept_.reset();
        LeakCheckedTest::TearDown();
    }
    // The PMI model entities of the sources and of the flattened body, what the test kept, the
    // models (with their property owners) and the part.
    void lose_everything() {
        ENTITY_LIST left;
        for (ENTITY* e : sources_)
            add_pmi_entities(e, left);
        if (flat_ != nullptr) {
            for (int f = 0; f < flat_->face_count(); ++f)
                add_pmi_entities(flat_->face(f), left);
            left.add(flat_);
        }
        for (int i = 0; i < kept_->count(); ++i)
            left.add((*kept_)[i]);
        assembly_.reset();
        part_.reset();
        left.add(body_);
        delete_all(left);
    }

    // The property owner of face `f` of placement `p`.
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner(int p, int f) {
        ATTRIB_COMPONENT_ENTITY_PROP_OWNER* made =
            property_owner_of(component_entity_of(faces_[f], placements_[p]));
        sources_.push_back(made);
        return made;
    }
    // A flattened entity of the test's own, put in `list` alone: what an attribute's owner
    // became, for asking the helper directly.
    FACE* flattened_into(ENTITY_LIST& list) {
        FACE* face = new FACE();
        kept_->add(face);
        list.add(face);
        return face;
    }
    // A collection of the property owners of these faces of these placements.
    KEPCOLLECTION* owners_of(std::initializer_list<std::pair<int, int>> which) {
        auto* collection = new KEPCOLLECTION();
        for (const auto& w : which)
            collection->add_ent(owner(w.first, w.second));
        kept_->add(collection);
        return collection;
    }
    FACE* flat_face(int p, int f) const { return flat_->face(4 * p + f); }

    void flatten(KEPIVexoAssemblyFlattenAttribHelper& helper) {
        ENTITY_LIST collections;
        const outcome result = api_asm_model_flatten(assembly_.get(), helper, flat_, collections);
        ASSERT_TRUE(result.ok()) << result.error_message();
        for (int i = 0; i < collections.count(); ++i)
            kept_->add(collections[i]);
        for (int i = 0; i < collections.count(); ++i)
            copied_collections_.push_back(collections[i]);
    }

    // The entities an attribute of these sources or of the flattened body names are lost with
    // them; the rest is the test's to add to kept_->
    std::vector<ENTITY*> sources_;
    // Made in SetUp and gone in TearDown, before the allocator is checked.
    std::unique_ptr<ENTITY_LIST> kept_;
    std::vector<ENTITY*> copied_collections_;
    BODY* body_ = nullptr;
    FACE* faces_[4] = {};
    std::unique_ptr<asm_model> part_;
    std::unique_ptr<asm_model> assembly_;
    component_handle* placements_[2] = {};
    BODY* flat_ = nullptr;
};

// --- The component test of a datum -----------------------------------------------------------

TEST_F(FlattenPmiTest, DatumStandsOnComponentEntitiesWhenEveryTargetDoes) {
    KEPCOLLECTION* on_owners = owners_of({{0, 0}, {1, 0}});
    KEPCOLLECTION* mixed = owners_of({{0, 1}});
    mixed->add_ent(faces_[2]);
    KEPCOLLECTION* empty = new KEPCOLLECTION();
    kept_->add(empty);
    const struct {
        const char* what;
        std::vector<ENTITY*> geometries;  // null: an empty slot
        bool passes;
    } cases[] = {
        {"no targets", {}, true},
        {"a collection of property owners", {on_owners}, true},
        {"a collection without members", {empty}, true},
        {"two good targets", {on_owners, empty}, true},
        {"a collection holding a face", {on_owners, mixed}, false},
        {"a face", {faces_[0]}, false},
        {"an empty slot", {on_owners, nullptr}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* datum = new KEPXPMI_DATUM("D");
        datum->set_datumtgt_count(static_cast<int>(c.geometries.size()));
        for (std::size_t i = 0; i < c.geometries.size(); ++i) {
            if (c.geometries[i] != nullptr)
                datum->set_datumtgt_at(static_cast<int>(i),
                                       new KEPXPMI_DATUMTGT(c.geometries[i], datum));
        }
        EXPECT_EQ(IsDatumOnComponentEntities(datum), c.passes);
        ENTITY_LIST parts;
        add_datum(datum, parts);
        for (ENTITY* g : c.geometries)
            parts.remove(g);
        delete_all(parts);
    }
}

// --- Each branch of the attribute copy, asked directly ---------------------------------------

TEST_F(FlattenPmiTest, DatumOnAPartsOwnGeometryIsNotCopied) {
    KEPXPMI_DATUM* datum = datum_on(faces_[1], "A");
    kept_->add(datum);
    add_datum(datum, *kept_);
    auto* attribute = new ATTRIB_KEPXPMI_DATUM(faces_[0], datum);
    ENTITY_LIST list;
    FACE* flattened = flattened_into(list);
    KEPIVexoAssemblyFlattenAttribHelper helper;
    EXPECT_TRUE(helper.process_attribute(attribute, list, nullptr));
    EXPECT_EQ(flattened->attrib(), nullptr);
    EXPECT_EQ(helper.GetCopiedAttrib(attribute), nullptr);
}

TEST_F(FlattenPmiTest, TextAndRoughnessAreCopiedWithTheirOwnAttributesAndRecordedOnce) {
    auto* text = new ATTRIB_KEPXPMI_TEXT(faces_[0], "a note");
    api_add_generic_named_attribute(text, "about", "the note");
    auto* roughness = new ATTRIB_KEPXPMI_ROUGHNESS(faces_[1], new KEPXPMI_ROUGHNESS_INFO(),
                                                   roughness_obtention_type{1},
                                                   roughness_applicability_type{2}, 2.5);
    ENTITY_LIST list;
    FACE* flattened = flattened_into(list);
    KEPIVexoAssemblyFlattenAttribHelper helper;

    ASSERT_TRUE(helper.process_attribute(text, list, nullptr));
    ASSERT_TRUE(is_ATTRIB_KEPXPMI_TEXT(flattened->attrib()));
    auto* text_copy = static_cast<ATTRIB_KEPXPMI_TEXT*>(flattened->attrib());
    EXPECT_STREQ(text_copy->get_wtext(), L"a note");
    EXPECT_STREQ(text_copy->get_text(), "a note");
    EXPECT_NE(text_copy->get_text(), text->get_text());
    EXPECT_NE(named(text_copy, "about"), nullptr);
    EXPECT_EQ(helper.GetCopiedAttrib(text), text_copy);
    // Asked again, a second copy is made, but the pair stays the first one.
    ASSERT_TRUE(helper.process_attribute(text, list, nullptr));
    EXPECT_NE(text_copy->next(), nullptr);
    EXPECT_EQ(helper.GetCopiedAttrib(text), text_copy);

    ASSERT_TRUE(helper.process_attribute(roughness, list, nullptr));
    ATTRIB_KEPXPMI_ROUGHNESS* roughness_copy = nullptr;
    ASSERT_EQ(get_roughness_attribute(flattened, roughness_copy), 1);
    EXPECT_EQ(roughness_copy->get_obtention_type(), roughness_obtention_type{1});
    EXPECT_EQ(roughness_copy->get_applicability_type(), roughness_applicability_type{2});
    EXPECT_EQ(roughness_copy->get_scale_factor(), 2.5);
    EXPECT_EQ(helper.GetCopiedAttrib(roughness), roughness_copy);
}

TEST_F(FlattenPmiTest, NamedStringsGoToFlattenedEntitiesWithoutAName) {
    api_add_generic_named_attribute(faces_[0], "material", "steel");
    api_add_generic_named_attribute(faces_[0], "wide", L"wide text");
    FACE* named_face = new FACE();
    FACE* nameless = new FACE();
    kept_->add(named_face);
    kept_->add(nameless);
    api_add_generic_named_attribute(named_face, "ATTRIB_XVEXO_NAME", "already named");
    ENTITY_LIST list;
    list.add(named_face);
    list.add(nameless);
    KEPIVexoAssemblyFlattenAttribHelper helper;
    for (const char* name : {"material", "wide"}) {
        SCOPED_TRACE(name);
        ATTRIB* source = named(faces_[0], name);
        EXPECT_TRUE(helper.process_attribute(source, list, nullptr));
        EXPECT_EQ(named(named_face, name), nullptr);
        EXPECT_NE(named(nameless, name), nullptr);
        EXPECT_EQ(helper.GetCopiedAttrib(source), nullptr);
    }
    ENTITY_LIST none;
    EXPECT_FALSE(helper.process_attribute(named(faces_[0], "material"), none, nullptr));
}

TEST_F(FlattenPmiTest, OtherAttributesAreNotTakenCareOf) {
    auto* flag = new ATTRIB_KEPXPMI_FLAGNOTE(faces_[0]);
    auto* root = new ATTRIB_KEPXPMI(faces_[0]);
    api_add_generic_named_attribute(faces_[0], "n", 1);
    ENTITY_LIST list;
    FACE* flattened = flattened_into(list);
    KEPIVexoAssemblyFlattenAttribHelper helper;
    for (ATTRIB* a : std::vector<ATTRIB*>{flag, root, named(faces_[0], "n")}) {
        SCOPED_TRACE(a->type_name());
        EXPECT_FALSE(helper.process_attribute(a, list, nullptr));
    }
    EXPECT_EQ(flattened->attrib(), nullptr);
}

TEST_F(FlattenPmiTest, DatumTargetOffACollectionGivesAnAttributeWithoutTarget) {
    auto* target = new KEPXPMI_DATUMTGT(faces_[1], nullptr, datum_target_type{1});
    kept_->add(target);
    auto* attribute = new ATTRIB_KEPXPMI_DATUM_TARGET(faces_[0], target);
    auto* empty = new ATTRIB_KEPXPMI_DATUM_TARGET(faces_[2]);
    ENTITY_LIST list;
    FACE* flattened = flattened_into(list);
    KEPIVexoAssemblyFlattenAttribHelper helper;
    EXPECT_FALSE(helper.process_attribute(empty, list, nullptr));
    ASSERT_TRUE(helper.process_attribute(attribute, list, nullptr));
    ASSERT_TRUE(is_ATTRIB_KEPXPMI_DATUM_TARGET(flattened->attrib()));
    EXPECT_EQ(static_cast<ATTRIB_KEPXPMI_DATUM_TARGET*>(flattened->attrib())->get_datum_target(),
              nullptr);
    EXPECT_NE(helper.GetCopiedAttrib(attribute), nullptr);
}

// Positions do not move with their target, so a target copied for a component's model gets its
// points at their places in the flattened model; without a helper it stands on nothing.
TEST_F(FlattenPmiTest, CopiedTargetHasItsPositionsPlacedByTheComponent) {
    auto* geometry = new KEPCOLLECTION();
    kept_->add(geometry);
    auto* target = new KEPXPMI_DATUMTGT(geometry, nullptr, datum_target_type{4},
                                        new APOINT(KEPposition(1, 2, 3)), nullptr, "T", "n");
    kept_->add(target);
    const struct {
        const char* what;
        component_handle* component;
        KEPposition expected;
    } cases[] = {
        {"the flattened model's own", nullptr, KEPposition(1, 2, 3)},
        {"a component's", placements_[0], KEPposition(101, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KEPXPMI_DATUMTGT* copy = CopyDatumTargetForFlatten(target, nullptr, c.component, nullptr);
        ASSERT_NE(copy, nullptr);
        kept_->add(copy);
        EXPECT_EQ(copy->get_geometry(), nullptr);
        EXPECT_EQ(copy->get_datum_target_type(), datum_target_type{4});
        ASSERT_NE(copy->get_position1(), nullptr);
        EXPECT_NE(copy->get_position1(), target->get_position1());
        EXPECT_EQ(copy->get_position1()->coords(), c.expected);
        EXPECT_EQ(copy->get_position2(), nullptr);
        EXPECT_STREQ(copy->get_name(), "T");
        EXPECT_STREQ(copy->get_wnote(), L"n");
    }
    auto* on_face = new KEPXPMI_DATUMTGT(faces_[0]);
    kept_->add(on_face);
    EXPECT_EQ(CopyDatumTargetForFlatten(on_face, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CopyDatumTargetForFlatten(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(FlattenPmiTest, ToleranceWithoutRowsMakesNothing) {
    auto* tolerance = new ATTRIB_KEPXPMI_GEOM_TOL(faces_[0]);
    ENTITY_LIST list;
    FACE* flattened = flattened_into(list);
    KEPIVexoAssemblyFlattenAttribHelper helper;
    EXPECT_TRUE(helper.process_attribute(tolerance, list, nullptr));
    EXPECT_EQ(flattened->attrib(), nullptr);
    ATTRIB_KEPXPMI_GEOM_TOL* copy = nullptr;
    EXPECT_TRUE(CopyGeomTolForFlatten(nullptr, list, nullptr, &helper, copy));
    EXPECT_EQ(copy, nullptr);
}

// A frame stands in the flattened model only when every datum it names stands on component
// entities; one datum of the part's own geometry anywhere in it, even before a good one in the
// same reference, leaves the row without frame.
TEST_F(FlattenPmiTest, RowWhoseFrameNamesAPartsOwnDatumLosesItsFrameAndKeepsItsModifiers) {
    KEPXPMI_DATUM* on_part = datum_on(faces_[1], "P");
    KEPXPMI_DATUM* on_owners = datum_on(new KEPCOLLECTION(), "Q");
    add_datum(on_part, *kept_);
    add_datum(on_owners, *kept_);
    const struct {
        const char* what;
        std::vector<KEPXPMI_DATUM*> in_one_reference;
    } cases[] = {
        {"the part's datum alone", {on_part}},
        {"the part's datum, then a good one", {on_part, on_owners}},
        {"a good datum, then the part's", {on_owners, on_part}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* reference = new KEPXPMI_DREF("ref");
        reference->SetModifiedDatumCount(static_cast<int>(c.in_one_reference.size()));
        for (std::size_t i = 0; i < c.in_one_reference.size(); ++i)
            reference->set_datum_at(static_cast<int>(i), c.in_one_reference[i],
                                    datum_modifier_type{});
        ENTITY_LIST references;
        references.add(reference);
        auto* frame = new KEPXPMI_DRF(references);
        kept_->add(frame);
        kept_->add(reference);
        ATTRIB_KEPXPMI_GEOM_TOL* tolerance = tolerance_on(faces_[0], frame);
        ENTITY_LIST list;
        FACE* flattened = flattened_into(list);
        KEPIVexoAssemblyFlattenAttribHelper helper;
        ASSERT_TRUE(helper.process_attribute(tolerance, list, nullptr));
        ATTRIB_KEPXPMI_GEOM_TOL* copy = nullptr;
        ASSERT_EQ(get_geomtol_attribute(flattened, copy), 1);
        const KEPXPMI_GEOM_TOL_ROW* row = first_row(copy);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row, first_row(tolerance));
        EXPECT_EQ(row->GetDRF(), nullptr);
        ASSERT_EQ(row->GetZoneModifierCount(), 1);
        EXPECT_NE(row->GetZoneModifierAt(0), first_row(tolerance)->GetZoneModifierAt(0));
        EXPECT_EQ(row->GetZoneModifierAt(0)->GetZoneModifierType(), zone_modifier_type{9});
        double magnitude = 0;
        EXPECT_TRUE(row->GetZoneModifierAt(0)->GetZoneModifierMagnitude(magnitude));
        EXPECT_EQ(magnitude, 2.0);
        EXPECT_DOUBLE_EQ(row->GetToleranceMagnitude(), 0.1);
        EXPECT_EQ(copy->get_tolerance_type(), KEPXPMI_TOL_POSITION);
        EXPECT_STREQ(copy->get_note(), "position");
        api_del_entity(tolerance);
    }
}

// A row may be made with a zone-modifier count and no array, which the row reads as holding no
// modifier: its copy holds none either, and keeps the count.
TEST_F(FlattenPmiTest, RowCountingZoneModifiersItHasNoArrayForIsCopiedWithoutThem) {
    auto** rows = vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(1);
    rows[0] = new KEPXPMI_GEOM_TOL_ROW(mod_dia_type{1}, 0.2, 0.0, 0.0, 0.0, 2);
    auto* tolerance =
        new ATTRIB_KEPXPMI_GEOM_TOL(faces_[0], KEPXPMI_TOL_FLATNESS, 1, rows, 0, "flatness");
    ENTITY_LIST list;
    FACE* flattened = flattened_into(list);
    KEPIVexoAssemblyFlattenAttribHelper helper;
    ASSERT_TRUE(helper.process_attribute(tolerance, list, nullptr));
    ATTRIB_KEPXPMI_GEOM_TOL* copy = nullptr;
    ASSERT_EQ(get_geomtol_attribute(flattened, copy), 1);
    const KEPXPMI_GEOM_TOL_ROW* row = first_row(copy);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row, first_row(tolerance));
    EXPECT_EQ(row->GetZoneModifierCount(), 2);
    EXPECT_EQ(row->GetZoneModifierAt(0), nullptr);
    EXPECT_DOUBLE_EQ(row->GetToleranceMagnitude(), 0.2);
}

// --- The collections' members, from the pairs ------------------------------------------------

TEST_F(FlattenPmiTest, CopiedCollectionsWithFewerMembersReceiveTheRecordedCopies) {
    auto* text = new ATTRIB_KEPXPMI_TEXT(faces_[0], "shown");
    auto* unrecorded = new ATTRIB_KEPXPMI_TEXT(faces_[1], "not processed");
    ENTITY_LIST list;
    flattened_into(list);
    KEPIVexoAssemblyFlattenAttribHelper helper;
    ASSERT_TRUE(helper.process_attribute(text, list, nullptr));
    ATTRIB* text_copy = helper.GetCopiedAttrib(text);

    // A view of the text, an unprocessed note, a face and a nested view; the nested view; an
    // empty one; one whose copy is full already.
    ENTITY_LIST shown;
    shown.add(text);
    auto* nested = new KEPCOLLECTION(text);
    auto* view = new KEPCOLLECTION();
    view->add_ent(text);
    view->add_ent(unrecorded);
    view->add_ent(faces_[2]);
    view->add_ent(nested);
    auto* empty = new KEPCOLLECTION();
    auto* full = new KEPCOLLECTION(text);
    auto* view_copy = new KEPCOLLECTION();
    auto* nested_copy = new KEPCOLLECTION();
    auto* empty_copy = new KEPCOLLECTION();
    auto* full_copy = new KEPCOLLECTION(faces_[3]);
    for (ENTITY* c : std::vector<ENTITY*>{view, nested, empty, full, view_copy, nested_copy,
                                          empty_copy, full_copy})
        kept_->add(c);
    ENTITY_LIST sources, copies;
    for (ENTITY* c : std::vector<ENTITY*>{view, empty, nested, full})
        sources.add(c);
    for (ENTITY* c : std::vector<ENTITY*>{view_copy, empty_copy, nested_copy, full_copy})
        copies.add(c);
    EXPECT_TRUE(helper.process_complex_collections_attribute(sources, copies, nullptr));
    EXPECT_EQ(members(view_copy), (std::vector<ENTITY*>{text_copy, nested_copy}));
    EXPECT_EQ(members(nested_copy), std::vector<ENTITY*>{text_copy});
    EXPECT_TRUE(members(empty_copy).empty());
    EXPECT_EQ(members(full_copy), std::vector<ENTITY*>{faces_[3]});

    // A source list longer than the copies', or with a hole, ends the work.
    ENTITY_LIST short_copies;
    short_copies.add(view_copy);
    EXPECT_FALSE(helper.process_complex_collections_attribute(sources, short_copies, nullptr));
    ENTITY_LIST holed = sources;
    holed.remove(view);
    EXPECT_FALSE(helper.process_complex_collections_attribute(holed, copies, nullptr));
}

// A part placed twice gives each placement a copy of its view, and each copy shows the note of
// its own placement.
TEST_F(FlattenPmiTest, EachPlacementOfAPartsViewShowsThatPlacementsCopies) {
    auto* text = new ATTRIB_KEPXPMI_TEXT(faces_[0], "on the part");
    auto* roughness = new ATTRIB_KEPXPMI_ROUGHNESS(faces_[2], new KEPXPMI_ROUGHNESS_INFO());
    ENTITY_LIST shown;
    shown.add(text);
    shown.add(roughness);
    auto* view = new KEPXPMI_CAPTURE(shown);
    kept_->add(view);
    KEPIVexoAssemblyFlattenAttribHelper helper;
    flatten(helper);
    ASSERT_EQ(copied_collections_.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        ATTRIB_KEPXPMI_TEXT* text_copy = nullptr;
        ASSERT_EQ(get_text_attribute(flat_face(p, 0), text_copy), 1);
        ATTRIB_KEPXPMI_ROUGHNESS* roughness_copy = nullptr;
        ASSERT_EQ(get_roughness_attribute(flat_face(p, 2), roughness_copy), 1);
        EXPECT_EQ(members(copied_collections_[static_cast<std::size_t>(p)]),
                  (std::vector<ENTITY*>{text_copy, roughness_copy}));
    }
    EXPECT_EQ(members(view), (std::vector<ENTITY*>{text, roughness}));
}

// A sub-assembly placed at x = 100 whose property owners carry datum A, shown at (5, 0, 0) and
// standing on the part's first face, and a tolerance whose frame names A. Each copy of A, the
// datum attribute's and the frame's, is shown where the placement puts it.
TEST_F(FlattenPmiTest, FrameDatumsOfAPlacedSubAssemblyAreShownWhereItIsPlaced) {
    auto sub = std::make_unique<asm_model>();
    component_handle* inner = sub->add_component(part_.get(), KEPtransf());
    auto top = std::make_unique<asm_model>();
    top->add_component(sub.get(), translate_transf(KEPvector(100, 0, 0)));
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* first =
        property_owner_of(component_entity_of(faces_[0], inner));
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* second =
        property_owner_of(component_entity_of(faces_[1], inner));
    auto* geometry = new KEPCOLLECTION(first);
    kept_->add(geometry);
    auto* shown_at = new KEPXPMI_DISPLAY_PROPERTIES(new KEPXPMI_DISPLAY_PROPERTIES_INFO(
        new KEPXPMI_DISPLAY_POSITION_INFO(KEPposition(5, 0, 0), KEPvector(0, 0, 1),
                                          KEPvector(1, 0, 0)),
        VOID_LIST(), nullptr));
    kept_->add(shown_at);
    auto* datum = new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A", shown_at));
    datum->set_datumtgt_count(1);
    datum->set_datumtgt_at(0, new KEPXPMI_DATUMTGT(geometry, datum, datum_target_type{1},
                                                   new APOINT(KEPposition(1, 2, 3))));
    add_datum(datum, *kept_);
    new ATTRIB_KEPXPMI_DATUM(first, datum);
    KEPXPMI_DRF* frame = frame_of({datum});
    kept_->add(frame);
    kept_->add(frame->get_dref_at(0));
    tolerance_on(second, frame);

    KEPIVexoAssemblyFlattenAttribHelper helper;
    ENTITY_LIST collections;
    ASSERT_TRUE(api_asm_model_flatten(top.get(), helper, flat_, collections).ok());
    ATTRIB_KEPXPMI_DATUM* attribute = nullptr;
    ASSERT_EQ(get_datum_attribute(flat_->face(0), attribute), 1);
    ATTRIB_KEPXPMI_GEOM_TOL* tolerance = nullptr;
    ASSERT_EQ(get_geomtol_attribute(flat_->face(1), tolerance), 1);
    ASSERT_NE(first_row(tolerance)->GetDRF(), nullptr);
    KEPXPMI_MODIFIED_DATUM* modified = nullptr;
    ASSERT_EQ(first_row(tolerance)->GetDRF()->get_dref_at(0)->GetDatumAt(0, modified), 1);
    const struct {
        const char* what;
        KEPXPMI_DATUM* copy;
    } copies[] = {{"the datum attribute's", attribute->get_datum()},
                  {"the frame's", modified->GetDatum()}};
    for (const auto& c : copies) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.copy, nullptr);
        EXPECT_NE(c.copy, datum);
        ASSERT_NE(c.copy->get_display_properties(), nullptr);
        EXPECT_NE(c.copy->get_display_properties(), shown_at);
        EXPECT_EQ(c.copy->get_display_properties()->get_disp_pt(), KEPposition(105, 0, 0));
        kept_->add(c.copy->get_display_properties());
        ASSERT_NE(c.copy->get_datumtgt_at(0), nullptr);
        ASSERT_NE(c.copy->get_datumtgt_at(0)->get_position1(), nullptr);
        EXPECT_EQ(c.copy->get_datumtgt_at(0)->get_position1()->coords(), KEPposition(101, 2, 3));
    }
    EXPECT_EQ(shown_at->get_disp_pt(), KEPposition(5, 0, 0));

    ENTITY_LIST left;
    for (int f = 0; f < flat_->face_count(); ++f)
        add_pmi_entities(flat_->face(f), left);
    left.add(flat_);
    flat_ = nullptr;
    top.reset();
    sub.reset();
    delete_all(left);
}

// --- A whole annotated assembly --------------------------------------------------------------

// The assembly's PMI: datum A on the first faces of both placements, datum B on the second
// face of the first; a position tolerance with the frame A | B on the third face of the first;
// a text note and a roughness symbol on faces of the second; a view showing datum A, the
// tolerance and the note.
class AnnotatedAssemblyTest : public FlattenPmiTest {
  protected:
    void SetUp() override {
        FlattenPmiTest::SetUp();
        datum_a_ = datum_on(owners_of({{0, 0}, {1, 0}}), "A");
        datum_b_ = datum_on(owners_of({{0, 1}}), "B");
        frame_ = frame_of({datum_a_, datum_b_});
        kept_->add(frame_);
        for (int i = 0; i < frame_->get_dref_count(); ++i)
            kept_->add(frame_->get_dref_at(i));
        add_datum(datum_a_, *kept_);
        add_datum(datum_b_, *kept_);
        datum_attribute_ = new ATTRIB_KEPXPMI_DATUM(owner(0, 0), datum_a_);
        new ATTRIB_KEPXPMI_DATUM(owner(0, 1), datum_b_);
        tolerance_ = tolerance_on(owner(0, 2), frame_);
        text_ = new ATTRIB_KEPXPMI_TEXT(owner(1, 3), "flattened note");
        new ATTRIB_KEPXPMI_ROUGHNESS(owner(1, 1), new KEPXPMI_ROUGHNESS_INFO());
        ENTITY_LIST shown;
        shown.add(datum_attribute_);
        shown.add(tolerance_);
        shown.add(text_);
        view_ = new KEPXPMI_CAPTURE(shown);
        kept_->add(view_);
    }

    KEPXPMI_DATUM* datum_a_ = nullptr;
    KEPXPMI_DATUM* datum_b_ = nullptr;
    KEPXPMI_DRF* frame_ = nullptr;
    ATTRIB_KEPXPMI_DATUM* datum_attribute_ = nullptr;
    ATTRIB_KEPXPMI_GEOM_TOL* tolerance_ = nullptr;
    ATTRIB_KEPXPMI_TEXT* text_ = nullptr;
    KEPXPMI_CAPTURE* view_ = nullptr;
};

// A copied datum standing on the flattened faces given, with its label and its target's data.
void expect_flattened_datum(const KEPXPMI_DATUM* datum, const char* label,
                            const std::vector<ENTITY*>& faces) {
    ASSERT_NE(datum, nullptr);
    EXPECT_STREQ(datum->get_label(), label);
    ASSERT_EQ(datum->get_datumtgt_count(), 1);
    const KEPXPMI_DATUMTGT* target = datum->get_datumtgt_at(0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->owner(), datum);
    EXPECT_EQ(members(target->get_geometry()), faces);
    EXPECT_STREQ(target->get_name(), (std::string(label) + "1").c_str());
    EXPECT_STREQ(target->get_wnote(), L"target note");
    ASSERT_NE(target->get_position1(), nullptr);
    EXPECT_EQ(target->get_position1()->coords(), KEPposition(1, 2, 3));
}

TEST_F(AnnotatedAssemblyTest, FlatBodyCarriesThePmiOnTheFlattenedFaces) {
    KEPIVexoAssemblyFlattenAttribHelper helper;
    flatten(helper);
    ASSERT_EQ(flat_->face_count(), 8);

    ATTRIB_KEPXPMI_DATUM* a = nullptr;
    ASSERT_EQ(get_datum_attribute(flat_face(0, 0), a), 1);
    expect_flattened_datum(a->get_datum(), "A", {flat_face(0, 0), flat_face(1, 0)});
    EXPECT_NE(a->get_datum(), datum_a_);
    ATTRIB_KEPXPMI_DATUM* b = nullptr;
    ASSERT_EQ(get_datum_attribute(flat_face(0, 1), b), 1);
    expect_flattened_datum(b->get_datum(), "B", {flat_face(0, 1)});

    // The tolerance's frame holds copies of both datums, on the flattened faces as well.
    ATTRIB_KEPXPMI_GEOM_TOL* tolerance = nullptr;
    ASSERT_EQ(get_geomtol_attribute(flat_face(0, 2), tolerance), 1);
    EXPECT_STREQ(tolerance->get_wnote(), L"position");
    const KEPXPMI_DRF* frame = first_row(tolerance)->GetDRF();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame, frame_);
    EXPECT_STREQ(frame->get_note(), "frame");
    ASSERT_EQ(frame->get_dref_count(), 2);
    const char* labels[] = {"A", "B"};
    const std::vector<ENTITY*> faces[] = {{flat_face(0, 0), flat_face(1, 0)}, {flat_face(0, 1)}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(labels[i]);
        const KEPXPMI_DREF* reference = frame->get_dref_at(i);
        ASSERT_NE(reference, nullptr);
        EXPECT_STREQ(reference->get_note(), labels[i]);
        KEPXPMI_MODIFIED_DATUM* modified = nullptr;
        ASSERT_EQ(reference->GetDatumAt(0, modified), 1);
        expect_flattened_datum(modified->GetDatum(), labels[i], faces[i]);
    }

    ATTRIB_KEPXPMI_TEXT* text = nullptr;
    ASSERT_EQ(get_text_attribute(flat_face(1, 3), text), 1);
    EXPECT_STREQ(text->get_wtext(), L"flattened note");
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = nullptr;
    EXPECT_EQ(get_roughness_attribute(flat_face(1, 1), roughness), 1);
    // Nothing on the faces that had no property owner with PMI.
    EXPECT_EQ(KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromENTITY(flat_face(1, 2)), nullptr);

    // The view's copy shows the copies, in the view's order.
    ASSERT_EQ(copied_collections_.size(), 1u);
    ASSERT_TRUE(is_KEPXPMI_CAPTURE(copied_collections_[0]));
    EXPECT_EQ(members(copied_collections_[0]), (std::vector<ENTITY*>{a, tolerance, text}));
    EXPECT_EQ(members(view_), (std::vector<ENTITY*>{datum_attribute_, tolerance_, text_}));
}

// The PMI helper's own share done, the application's part of the collections step fails once:
// the whole flattening is taken back, copies included.
class FailingOnceHelper : public KEPIVexoAssemblyFlattenAttribHelper {
  public:
    bool process_complex_collections_attribute(ENTITY_LIST sources, ENTITY_LIST copies,
                                               component_handle* component) override {
        const bool done =
            KEPIVexoAssemblyFlattenAttribHelper::process_complex_collections_attribute(
                sources, copies, component);
        if (fail_) {
            fail_ = false;
            sys_error(VEXO_ERR_INTERRUPTED, "stopped by the application");
        }
        return done;
    }

  private:
    bool fail_ = true;
};

TEST_F(AnnotatedAssemblyTest, AHelperWhoseFlatteningFailedPairsTheCopiesOfTheNext) {
    FailingOnceHelper helper;
    BODY* flat = nullptr;
    ENTITY_LIST collections;
    EXPECT_FALSE(api_asm_model_flatten(assembly_.get(), helper, flat, collections).ok());
    EXPECT_EQ(flat, nullptr);
    EXPECT_EQ(collections.count(), 0);
    EXPECT_EQ(helper.GetCopiedAttrib(datum_attribute_), nullptr);
    // What the failed flattening made is freed now.
    ASSERT_TRUE(api_prune_history().ok());

    flatten(helper);
    ATTRIB_KEPXPMI_DATUM* a = nullptr;
    ASSERT_EQ(get_datum_attribute(flat_face(0, 0), a), 1);
    ATTRIB_KEPXPMI_GEOM_TOL* tolerance = nullptr;
    ASSERT_EQ(get_geomtol_attribute(flat_face(0, 2), tolerance), 1);
    ATTRIB_KEPXPMI_TEXT* text = nullptr;
    ASSERT_EQ(get_text_attribute(flat_face(1, 3), text), 1);
    EXPECT_EQ(helper.GetCopiedAttrib(datum_attribute_), a);
    ASSERT_EQ(copied_collections_.size(), 1u);
    EXPECT_EQ(members(copied_collections_[0]), (std::vector<ENTITY*>{a, tolerance, text}));
}

class AnnotatedAssemblyFileTest : public AnnotatedAssemblyTest,
                                  public ::testing::WithParamInterface<logical> {};

TEST_P(AnnotatedAssemblyFileTest, FlatBodySavesAndRestoresWithItsPmi) {
    KEPIVexoAssemblyFlattenAttribHelper helper;
    flatten(helper);
    ENTITY_LIST saved, restored;
    saved.add(flat_);
    const std::string bytes = save_to_bytes(saved, GetParam());
    const outcome result = restore_from_bytes(bytes, GetParam(), restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(result.warnings().empty());
    ASSERT_TRUE(is_BODY(restored[0]));
    const BODY* back = static_cast<BODY*>(restored[0]);
    ASSERT_EQ(back->face_count(), 8);
    ATTRIB_KEPXPMI_DATUM* a = nullptr;
    ASSERT_EQ(get_datum_attribute(back->face(0), a), 1);
    expect_flattened_datum(a->get_datum(), "A", {back->face(0), back->face(4)});
    EXPECT_EQ(save_to_bytes(restored, GetParam()), bytes);

    // The restored view, reached through its members.
    ENTITY_LIST restored_pmi;
    for (int f = 0; f < back->face_count(); ++f) {
        add_pmi_entities(back->face(f), restored_pmi);
        for (const ATTRIB* x = back->face(f)->attrib(); x != nullptr; x = x->next()) {
            for (const ATTRIB* y = x->attrib(); y != nullptr; y = y->next()) {
                if (is_ATTRIB_COLLECTION_MEMBER(y))
                    restored_pmi.add(static_cast<const ATTRIB_COLLECTION_MEMBER*>(y)->collection());
            }
        }
    }
    ASSERT_EQ(restored_pmi.lookup(nullptr), -1);
    restored_pmi.add(restored[0]);
    delete_all(restored_pmi);
}

// Below version 1800 a note is saved in its multibyte form alone: the flattened note has it, as
// its source does.
TEST_P(AnnotatedAssemblyFileTest, FlattenedNoteKeepsItsTextInTheOlderRecord) {
    KEPIVexoAssemblyFlattenAttribHelper helper;
    flatten(helper);
    ATTRIB_KEPXPMI_TEXT* text = nullptr;
    ASSERT_EQ(get_text_attribute(flat_face(1, 3), text), 1);
    EXPECT_STREQ(text->get_text(), text_->get_text());
    ScopedSaveVersion older(1700);
    ENTITY_LIST saved, restored;
    saved.add(flat_);
    const outcome result =
        restore_from_bytes(save_to_bytes(saved, GetParam()), GetParam(), restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_TRUE(is_BODY(restored[0]));
    const BODY* back = static_cast<BODY*>(restored[0]);
    ATTRIB_KEPXPMI_TEXT* restored_text = nullptr;
    ASSERT_EQ(get_text_attribute(back->face(7), restored_text), 1);
    EXPECT_STREQ(restored_text->get_text(), "flattened note");
    ENTITY_LIST restored_pmi;
    for (int f = 0; f < back->face_count(); ++f)
        add_pmi_entities(back->face(f), restored_pmi);
    restored_pmi.add(restored[0]);
    delete_all(restored_pmi);
}

INSTANTIATE_TEST_SUITE_P(Forms, AnnotatedAssemblyFileTest, ::testing::Values(TRUE, FALSE),
                         [](const auto& info) { return info.param ? "Text" : "Binary"; });

}  // namespace
