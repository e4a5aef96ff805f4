#include "sample_part.hxx"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kepxpmi/KEPIVexoAssemblyFlattenAttribHelper.hxx"
#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/att_kepxpmi_datum.hxx"
#include "kepxpmi/att_kepxpmi_datum_target.hxx"
#include "kepxpmi/att_kepxpmi_flagnote.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol.hxx"
#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/kepxpmi_camera.hxx"
#include "kepxpmi/kepxpmi_capture.hxx"
#include "kepxpmi/kepxpmi_clippingplane.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_dimension.hxx"
#include "kepxpmi/kepxpmi_dimension_info.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_flagnote_info.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_note.hxx"
#include "kepxpmi/kepxpmi_roughness_info.hxx"
#include "kepxpmi/kepxpmi_text_info.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "vexo/api.hxx"
#include "vexo/assembly.hxx"
#include "vexo/collection.hxx"
#include "vexo/model.hxx"
#include "vexo/named_attrib.hxx"

namespace {

// Display properties at a point, in the plane z = const and reading along x, with one leader from
// the annotated point and text properties of the font type given (bold when asked).
KEPXPMI_DISPLAY_PROPERTIES* note_display(const KEPposition& at, const KEPposition& annotated,
                                         int font_type, int bold) {
    const double black[] = {0.0, 0.0, 0.0};
    VOID_LIST leaders;
    leaders.add(new KEPXPMI_LEADER_GEN(annotated, at));
    return new KEPXPMI_DISPLAY_PROPERTIES(new KEPXPMI_DISPLAY_PROPERTIES_INFO(
        new KEPXPMI_DISPLAY_POSITION_INFO(at, KEPvector(0.0, 0.0, 1.0), KEPvector(1.0, 0.0, 0.0)),
        leaders,
        new KEPXPMI_TEXT_PROPERTIES(new KEPXPMI_TEXT_PROPERTIES_INFO(font_type, 0, bold, 0, 0, 0, 0,
                                                                     1.0, 0.0, 2.5, black))));
}

// The notes of the part: a general note on the top in ISO, a material note on the side in the
// older form (Century, bold), which a save from 1800 on turns into an info without display, a
// note on the rim in the older form (Din) whose extended info gives it display properties when
// the info is made, and a flag note on the bore. Then two captured views: the front view, with
// camera and clipping plane, shows the general note and the flag note; the review view shows the
// material note with a hidden text.
void add_notes_and_views(FACE* top, FACE* side, FACE* bore, EDGE* rim) {
    ATTRIB_KEPXPMI_TEXT* general = new ATTRIB_KEPXPMI_TEXT(
        top, nullptr,
        new KEPXPMI_TEXT_INFO(
            L"BREAK ALL SHARP EDGES",
            note_display(KEPposition(10.0, 40.0, 20.0), KEPposition(10.0, 25.0, 20.0), 4, 0)));
    ATTRIB_KEPXPMI_TEXT* material = new ATTRIB_KEPXPMI_TEXT(side, "MATERIAL AL 6061-T6");
    KEPXPMI_TEXT_STYLE century;
    century.font_type = 7;
    century.bold = 1;
    century.height = 3.0;
    material->set_style(century);
    ATTRIB_KEPXPMI_TEXT* rim_note = new ATTRIB_KEPXPMI_TEXT(rim, "R0.5 TYP");
    KEPXPMI_TEXT_STYLE din;
    din.font_type = 2;
    din.italic = 1;
    din.height = 2.0;
    rim_note->set_style(din);
    VOID_LIST rim_leaders;
    rim_leaders.add(
        new KEPXPMI_LEADER_GEN(KEPposition(26.0, 15.0, 10.0), KEPposition(35.0, 5.0, 20.0)));
    new KEPXPMI_EXTENDED_INFO(rim_note, KEPposition(35.0, 5.0, 20.0), KEPvector(0.0, 0.0, 1.0),
                              KEPvector(1.0, 0.0, 0.0), rim_leaders);
    ATTRIB_KEPXPMI_FLAGNOTE* flag = new ATTRIB_KEPXPMI_FLAGNOTE(
        bore, new KEPXPMI_FLAGNOTE_INFO(L"1", note_display(KEPposition(5.0, 5.0, 20.0),
                                                           KEPposition(14.0, 15.0, 10.0), 1, 1)));

    KEPXPMI_CAPTURE* front = new KEPXPMI_CAPTURE(
        new KEPXPMI_CAMERA(L"Front", CAMERA_PARALLEL, KEPposition(20.0, -100.0, 15.0),
                           KEPposition(20.0, 15.0, 15.0), KEPvector(0.0, 1.0, 0.0),
                           KEPvector(0.0, 0.0, 1.0), 0.5, 1.5),
        new KEPXPMI_CLIPPINGPLANE(KEPposition(20.0, 15.0, 15.0), KEPvector(0.0, -1.0, 0.0)));
    front->add_ent(general);
    front->add_ent(flag);
    KEPXPMI_CAPTURE* review =
        new KEPXPMI_CAPTURE(nullptr, nullptr, L"Review: material to be confirmed");
    review->add_ent(material);
}

void add_dimensions(FACE* top, FACE* bore, FACE* side) {
    const KEPXPMI_NOTE parts(nullptr, L"CMM", nullptr, nullptr, L"2X", L"TYP");
    auto* height_info = new KEPXPMI_DIMENSION_INFO(nullptr, &parts);
    height_info->SetDimLineExtremities(KEPposition(45.0, 0.0, 0.0), KEPposition(45.0, 0.0, 25.4));
    new KEPXPMI_DIMENSION(top, side, dimension_type_plus_minus, dimension_subtype_linear, 25.4,
                          0.05, -0.02, 2, 2, L"at 20 deg C", height_info);
    new KEPXPMI_DIMENSION(top, side, dimension_type_plus_minus, dimension_subtype_angle, 90.0, 0.5,
                          -0.5, 1, 1, nullptr, nullptr);
    new KEPXPMI_DIMENSION(
        bore, nullptr, dimension_type_limits, dimension_subtype_diameter, 12.0, 0.018, 0.0, 3, 2,
        nullptr,
        new KEPXPMI_DIMENSION_INFO(nullptr, nullptr, L"2X \u00D8 12 THRU", L"\u00D8 12 H7"));
}

void add_roughness(ENTITY* owner, std::initializer_list<const wchar_t*> fields,
                   roughness_obtention_type obtention, roughness_applicability_type applicability) {
    auto* info = new KEPXPMI_ROUGHNESS_INFO();
    info->SetFieldCount(static_cast<int>(fields.size()));
    int index = 0;
    for (const wchar_t* field : fields)
        info->SetFieldAt(index++, field);
    new ATTRIB_KEPXPMI_ROUGHNESS(owner, info, obtention, applicability);
}

// Datum modifier 1 of the older datum-reference interface: maximum material, drawn (M).
constexpr datum_modifier_type maximum_material{1};
// The kinds of datum target the part uses; the library gives them no names.
constexpr datum_target_type point_target{0};
constexpr datum_target_type area_target{3};

KEPXPMI_DATUM* datum_on(ENTITY* face, const char* label) {
    auto* datum = new KEPXPMI_DATUM(label);
    new ATTRIB_KEPXPMI_DATUM(face, datum);
    return datum;
}

// A datum target standing on the geometry given, tied to it by a datum-target attribute.
KEPXPMI_DATUMTGT* target_on(ENTITY* geometry, KEPXPMI_DATUM* datum, datum_target_type type,
                            APOINT* from, APOINT* to, const char* name, const char* note) {
    auto* target = new KEPXPMI_DATUMTGT(geometry, datum, type, from, to, name, note);
    new ATTRIB_KEPXPMI_DATUM_TARGET(geometry, target);
    return target;
}

void give_targets(KEPXPMI_DATUM* datum, std::initializer_list<KEPXPMI_DATUMTGT*> targets) {
    datum->set_datumtgt_count(static_cast<int>(targets.size()));
    int slot = 0;
    for (KEPXPMI_DATUMTGT* target : targets)
        datum->set_datumtgt_at(slot++, target);
}

// The feature control frames: the bore's position [POS | DIA 0.1 (M) P 2 | A | B(M) | C], with a
// structured note; the top's composite surface profile, all around, unequally disposed,
// refined to 0.05 in A alone; the bore's perpendicularity to A per 25 of length, at least material,
// free state and statistical; the side's flatness without frame.
void add_tolerances(FACE* top, FACE* side, FACE* bore, KEPXPMI_DRF* frame,
                    KEPXPMI_DRF* primary_only) {
    const zone_modifier_type maximum_material_zone{1};
    const KEPXPMI_NOTE both_bores(nullptr, nullptr, nullptr, nullptr, L"2X", nullptr,
                                  L"BOTH BORES");
    new ATTRIB_KEPXPMI_GEOM_TOL(
        bore, KEPXPMI_TOL_POSITION, KEPXPMI_MOD_DIA_DIAMETER, 0.1, 0.0, 0.0, 0.0, 1,
        &maximum_material_zone, 2.0, 0.0, 0, frame, 0, KEPXPMI_MOD_DIA_NONE, 0.0, 0.0, 0.0,
        zone_modifier_type{}, nullptr, nullptr,
        new KEPXPMI_GEOM_TOL_INFO(L"2X \u00D8 0.1 (M) P 2 A B(M) C", nullptr, &both_bores));
    const KEPXPMI_NOTE two_surfaces(L"2 SURFACES", L"CMM");
    new ATTRIB_KEPXPMI_GEOM_TOL(
        top, KEPXPMI_TOL_SURFACE_PROFILE, KEPXPMI_MOD_DIA_NONE, 0.2, 0.0, 0.0, 0.0, 1,
        &KEPXPMI_UNEQUAL_PROFILE, 0.0, 0.1, 1, frame, 1, KEPXPMI_MOD_DIA_NONE, 0.05, 0.0, 0.0,
        zone_modifier_type{}, primary_only, nullptr,
        new KEPXPMI_GEOM_TOL_INFO(L"0.2 U 0.1 A B(M) C \u25C6 0.05 A", nullptr, &two_surfaces));
    // Three zone modifiers: files of 3100 and before hold two of them.
    const zone_modifier_type least_material_free_statistical[] = {
        zone_modifier_type{2}, zone_modifier_type{4}, zone_modifier_type{6}};
    new ATTRIB_KEPXPMI_GEOM_TOL(bore, KEPXPMI_TOL_PERPENDICULARITY, KEPXPMI_MOD_DIA_DIAMETER, 0.02,
                                0.0, 25.0, 0.0, 3, least_material_free_statistical, 0.0, 0.0, 0,
                                primary_only, 0, KEPXPMI_MOD_DIA_NONE, 0.0, 0.0, 0.0,
                                zone_modifier_type{}, nullptr, nullptr,
                                new KEPXPMI_GEOM_TOL_INFO(L"\u00D8 0.02/25 (L) (F) (ST) A"));
    new ATTRIB_KEPXPMI_GEOM_TOL(side, KEPXPMI_TOL_FLATNESS, KEPXPMI_MOD_DIA_NONE, 0.05, 0.0, 0.0,
                                0.0, 0, nullptr, 0.0, 0.0, 0, nullptr, 0, KEPXPMI_MOD_DIA_NONE, 0.0,
                                0.0, 0.0, zone_modifier_type{}, nullptr, "0.05", nullptr);
}

KEPXPMI_DREF* compartment(KEPXPMI_DATUM* datum, const char* note,
                          datum_modifier_type modifier = datum_modifier_type{}) {
    auto* reference = new KEPXPMI_DREF(note);
    reference->set_number_of_datums(1);
    reference->set_datum_at(0, datum, modifier);
    return reference;
}

}  // namespace

// A bracket with a bore: three faces, four edges, a point on the side edge, the PMI root
// attribute on the bore, a named attribute of every kind, a collection of the hole features and
// the display properties of a callout: two leaders, to the bore's centre and to the corner, and
// its text properties. The bore also carries extended info of older code, which is never saved.
//
// The faces establish datums A (top), B (side) and C (bore). A stands on an area of the top face
// between two points, B on a point of the side edge, the corner, each target tied to the
// geometry it stands on by a datum-target attribute; the frame A | B(M) | C names
// them, B at maximum material. The area's points and the frame are saved as top-level entities:
// nothing that a save before 1600 writes leads to them. The faces carry feature control frames
// of every row layout (add_tolerances).
//
// Text notes, a flag note and two captured views come with them (add_notes_and_views).
// Three dimensions measure the part (a linear one with limits and note parts, an angle, the
// bore's diameter with a hole callout), and the top and the bore carry roughness symbols; the
// faces' links bring the dimensions into a save.
outcome build_sample_part(ENTITY_LIST& top_level) {
    // One bulletin board for the whole part, so that a failed step takes all of it back.
    api_bb_begin();
    BODY* body = new BODY();
    FACE* top = new FACE(body);
    FACE* bore = new FACE(body);
    FACE* side = new FACE(body);
    new EDGE(top);
    new EDGE(top);
    EDGE* rim = new EDGE(bore);
    EDGE* side_edge = new EDGE(side);
    new ATTRIB_KEPXPMI(bore);

    KEPCOLLECTION* hole_features = new KEPCOLLECTION();
    hole_features->add_ent(top);
    hole_features->add_ent(bore);

    APOINT* corner = new APOINT(KEPposition(40.0, 30.0, 10.0));
    corner->add_owner(side_edge);

    const KEPposition bore_center(20.0, 15.0, 10.0);
    const KEPposition callout_point(25.0, 15.0, 30.0);
    KEPXPMI_LEADER_GEN* to_bore = new KEPXPMI_LEADER_GEN(bore_center, callout_point);
    KEPXPMI_LEADER_GEN* to_corner = new KEPXPMI_LEADER_GEN(corner->coords(), callout_point);
    VOID_LIST leaders;
    leaders.add(to_bore);
    leaders.add(to_corner);
    const double dark_blue[] = {0.0, 0.2, 0.6};
    KEPXPMI_TEXT_PROPERTIES* callout_text = new KEPXPMI_TEXT_PROPERTIES(
        new KEPXPMI_TEXT_PROPERTIES_INFO(2, 0, 1, 1, 0, 0, 0, 0.8, 0.25, 3.5, dark_blue));
    KEPXPMI_DISPLAY_PROPERTIES* callout_display =
        new KEPXPMI_DISPLAY_PROPERTIES(new KEPXPMI_DISPLAY_PROPERTIES_INFO(
            new KEPXPMI_DISPLAY_POSITION_INFO(callout_point, KEPvector(0.0, 0.0, 1.0),
                                              KEPvector(1.0, 0.0, 0.0)),
            leaders, callout_text));
    add_dimensions(top, bore, side);
    add_roughness(top, {L"Ra 1.6", L"grind"}, roughness_obtention_material_removal,
                  roughness_applicability_this_surface);
    add_roughness(bore, {L"Ra 0.8"}, roughness_obtention_no_material_removal,
                  roughness_applicability_all_around);

    VOID_LIST old_leaders;
    old_leaders.add(to_bore);
    new KEPXPMI_EXTENDED_INFO(bore, KEPposition(20.0, 15.0, 12.0), KEPvector(0.0, -1.0, 0.0),
                              KEPvector(1.0, 0.0, 0.0), old_leaders);
    add_notes_and_views(top, side, bore, rim);

    KEPXPMI_DATUM* datum_a = datum_on(top, "A");
    KEPXPMI_DATUM* datum_b = datum_on(side, "B");
    KEPXPMI_DATUM* datum_c = datum_on(bore, "C");
    APOINT* area_from = new APOINT(KEPposition(5.0, 5.0, 20.0));
    APOINT* area_to = new APOINT(KEPposition(35.0, 25.0, 20.0));
    give_targets(datum_a,
                 {target_on(top, datum_a, area_target, area_from, area_to, "A1", "area 30 x 20")});
    give_targets(datum_b, {target_on(side_edge, datum_b, point_target, corner, nullptr, "B1",
                                     "corner point")});
    ENTITY_LIST compartments;
    compartments.add(compartment(datum_a, "primary"));
    compartments.add(compartment(datum_b, "secondary", maximum_material));
    compartments.add(compartment(datum_c, "tertiary"));
    KEPXPMI_DRF* frame = new KEPXPMI_DRF(compartments, "bore position");
    ENTITY_LIST primary_only;
    primary_only.add(compartment(datum_a, "pattern"));
    add_tolerances(top, side, bore, frame, new KEPXPMI_DRF(primary_only, "profile refinement"));

    outcome result = api_add_generic_named_attribute(top, "finish", "Ra 1.6");
    if (result.ok())
        result = api_add_generic_named_attribute(top, "hole_count", 2);
    if (result.ok())
        result = api_add_generic_named_attribute(bore, "callout", L"\u00D8 12 \u25C6 \u516C\u5DEE");
    if (result.ok())
        result = api_add_generic_named_attribute(rim, "length", 37.69911184307752);
    if (result.ok())
        result = api_add_generic_named_attribute(rim, "center", KEPposition(20.0, 15.0, 10.0));
    if (result.ok())
        result = api_add_generic_named_attribute(hole_features, "group", "hole features");
    api_bb_end(result);
    if (result.ok()) {
        top_level.add(body);
        top_level.add(hole_features);
        top_level.add(corner);
        // Nothing else refers to the display properties: saved only as a top-level entity.
        top_level.add(callout_display);
        top_level.add(frame);
        top_level.add(area_from);
        top_level.add(area_to);
    }
    return result;
}

namespace {

// The flattening demo's assembly: a plate placed twice, and what the assembly gives the
// component entities through their property owners.
class plate_assembly {
  public:
    plate_assembly() {
        plate_.add_body(body_);
        placements_[0] = assembly_.add_component(&plate_, KEPtransf());
        placements_[1] = assembly_.add_component(&plate_, translate_transf(KEPvector(50, 0, 0)));
    }
    // The PMI sources are lost here, and the property owners with the models.
    ~plate_assembly() {
        for (ENTITY* e : sources_) {
            if (!e->is_deleted())
                api_del_entity(e);
        }
    }
    plate_assembly(const plate_assembly&) = delete;
    plate_assembly& operator=(const plate_assembly&) = delete;

    asm_model* model() { return &assembly_; }

    // The property owner of face `f` (0 top, 1 side, 2 bore) of placement `p`.
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner(int p, int f, outcome& result) {
        component_entity_handle* handle = nullptr;
        ATTRIB_COMPONENT_ENTITY_PROP_OWNER* made = nullptr;
        if (result.ok())
            result = api_asm_get_component_entity_handle(faces_[f], placements_[p], handle);
        if (result.ok())
            result = api_asm_component_entity_get_property_owner(handle, made, TRUE);
        return made;
    }
    // A datum whose one area target stands on the property owners of these faces.
    KEPXPMI_DATUM* datum(const char* label, std::initializer_list<std::pair<int, int>> faces,
                         outcome& result) {
        auto* geometry = new KEPCOLLECTION();
        for (const auto& f : faces)
            geometry->add_ent(owner(f.first, f.second, result));
        auto* made = new KEPXPMI_DATUM(label);
        auto* target = new KEPXPMI_DATUMTGT(geometry, made, area_target,
                                            new APOINT(KEPposition(5.0, 5.0, 10.0)),
                                            new APOINT(KEPposition(45.0, 35.0, 10.0)),
                                            (std::string(label) + "1").c_str(), "whole face");
        give_targets(made, {target});
        for (ENTITY* e : std::initializer_list<ENTITY*>{made, target, geometry})
            sources_.push_back(e);
        return made;
    }
    void keep_until_done(ENTITY* e) { sources_.push_back(e); }

  private:
    // The sources go before the models, whose property owners their PMI names.
    BODY* body_ = new BODY();
    FACE* faces_[3] = {new FACE(body_), new FACE(body_), new FACE(body_)};
    asm_model plate_;
    asm_model assembly_;
    component_handle* placements_[2] = {};
    std::vector<ENTITY*> sources_{body_};
};

void annotate(plate_assembly& a, outcome& result) {
    KEPXPMI_DATUM* datum_a = a.datum("A", {{0, 0}, {1, 0}}, result);
    KEPXPMI_DATUM* datum_b = a.datum("B", {{0, 1}}, result);
    ATTRIB_KEPXPMI_DATUM* shown_datum = new ATTRIB_KEPXPMI_DATUM(a.owner(0, 0, result), datum_a);
    new ATTRIB_KEPXPMI_DATUM(a.owner(0, 1, result), datum_b);
    ENTITY_LIST compartments;
    compartments.add(compartment(datum_a, "primary"));
    compartments.add(compartment(datum_b, "secondary"));
    KEPXPMI_DRF* frame = new KEPXPMI_DRF(compartments, "bore position");
    a.keep_until_done(frame);
    for (int i = 0; i < frame->get_dref_count(); ++i)
        a.keep_until_done(frame->get_dref_at(i));
    // [POS | DIA 0.1 (M) P 15 | A | B]
    const zone_modifier_type maximum_material_zone{1};
    ATTRIB_KEPXPMI_GEOM_TOL* tolerance = new ATTRIB_KEPXPMI_GEOM_TOL(
        a.owner(0, 2, result), KEPXPMI_TOL_POSITION, KEPXPMI_MOD_DIA_DIAMETER, 0.1, 0.0, 0.0, 0.0,
        1, &maximum_material_zone, 15.0, 0.0, 0, frame, 0, KEPXPMI_MOD_DIA_NONE, 0.0, 0.0, 0.0,
        zone_modifier_type{}, nullptr, nullptr,
        new KEPXPMI_GEOM_TOL_INFO(L"\u00D8 0.1 (M) P 15 A B", nullptr, nullptr));
    ATTRIB_KEPXPMI_TEXT* note = new ATTRIB_KEPXPMI_TEXT(
        a.owner(1, 0, result), nullptr, new KEPXPMI_TEXT_INFO(L"SECOND PLATE: DEBURR"));
    add_roughness(a.owner(1, 2, result), {L"Ra 0.8"}, roughness_obtention_material_removal,
                  roughness_applicability_this_surface);
    KEPXPMI_CAPTURE* view = new KEPXPMI_CAPTURE(
        new KEPXPMI_CAMERA(L"Top", CAMERA_PARALLEL, KEPposition(50.0, 20.0, 200.0),
                           KEPposition(50.0, 20.0, 0.0), KEPvector(0.0, 1.0, 0.0),
                           KEPvector(0.0, 0.0, -1.0), 0.5, 1.5),
        nullptr);
    view->add_ent(shown_datum);
    view->add_ent(tolerance);
    view->add_ent(note);
    a.keep_until_done(view);
}

}  // namespace

outcome build_flattened_assembly(ENTITY_LIST& top_level) {
    plate_assembly assembly;
    outcome result;
    annotate(assembly, result);
    KEPIVexoAssemblyFlattenAttribHelper helper;
    BODY* flat = nullptr;
    ENTITY_LIST views;
    if (result.ok())
        result = api_asm_model_flatten(assembly.model(), helper, flat, views);
    if (result.ok()) {
        top_level.add(flat);
        for (int i = 0; i < views.count(); ++i)
            top_level.add(views[i]);
    }
    return result;
}
