#include "sample_part.hxx"

#include <initializer_list>

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/att_kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "vexo/api.hxx"
#include "vexo/collection.hxx"
#include "vexo/model.hxx"
#include "vexo/named_attrib.hxx"

// A bracket with a bore: three faces, four edges, a point on the side edge, the PMI root
// attribute on the bore, a named attribute of every kind, a collection of the hole features and
// the display properties of a callout: two leaders, to the bore's centre and to the corner, and
// its text properties. The bore also carries extended info of older code, which is never saved.
//
// The faces establish datums A (top), B (side) and C (bore). A stands on an area of the top face
// between two points, B on a point of the side edge, the corner; the frame A | B(M) | C names
// them, B at maximum material. The area's points and the frame are saved as top-level entities:
// nothing that a save before 1600 writes leads to them.
namespace {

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

void give_targets(KEPXPMI_DATUM* datum, std::initializer_list<KEPXPMI_DATUMTGT*> targets) {
    datum->set_datumtgt_count(static_cast<int>(targets.size()));
    int slot = 0;
    for (KEPXPMI_DATUMTGT* target : targets)
        datum->set_datumtgt_at(slot++, target);
}

KEPXPMI_DREF* compartment(KEPXPMI_DATUM* datum, const char* note,
                          datum_modifier_type modifier = datum_modifier_type{}) {
    auto* reference = new KEPXPMI_DREF(note);
    reference->set_number_of_datums(1);
    reference->set_datum_at(0, datum, modifier);
    return reference;
}

}  // namespace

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
    VOID_LIST old_leaders;
    old_leaders.add(to_bore);
    new KEPXPMI_EXTENDED_INFO(bore, KEPposition(20.0, 15.0, 12.0), KEPvector(0.0, -1.0, 0.0),
                              KEPvector(1.0, 0.0, 0.0), old_leaders);

    KEPXPMI_DATUM* datum_a = datum_on(top, "A");
    KEPXPMI_DATUM* datum_b = datum_on(side, "B");
    KEPXPMI_DATUM* datum_c = datum_on(bore, "C");
    APOINT* area_from = new APOINT(KEPposition(5.0, 5.0, 20.0));
    APOINT* area_to = new APOINT(KEPposition(35.0, 25.0, 20.0));
    give_targets(datum_a, {new KEPXPMI_DATUMTGT(top, datum_a, area_target, area_from, area_to, "A1",
                                                "area 30 x 20")});
    give_targets(datum_b, {new KEPXPMI_DATUMTGT(side_edge, datum_b, point_target, corner, nullptr,
                                                "B1", "corner point")});
    ENTITY_LIST compartments;
    compartments.add(compartment(datum_a, "primary"));
    compartments.add(compartment(datum_b, "secondary", maximum_material));
    compartments.add(compartment(datum_c, "tertiary"));
    KEPXPMI_DRF* frame = new KEPXPMI_DRF(compartments, "bore position");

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
