#include "sample_part.hxx"

#include "kepxpmi/att_kepxpmi.hxx"
#include "vexo/api.hxx"
#include "vexo/collection.hxx"
#include "vexo/model.hxx"
#include "vexo/named_attrib.hxx"

// A bracket with a bore: three faces, four edges, a point on the side edge, the PMI root
// attribute on the bore, a named attribute of every kind and a collection of the hole features.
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
    }
    return result;
}
