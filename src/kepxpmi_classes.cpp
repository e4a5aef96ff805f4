/*
 * Gives callers one list of the entity classes named here, as addresses of their type variables. A
 * caller walks it until the null entry, as no count is returned.
 */
#include "kepxpmi/kepxpmi_classes.hxx"

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/att_kepxpmi_datum.hxx"
#include "kepxpmi/att_kepxpmi_datum_target.hxx"
#include "kepxpmi/att_kepxpmi_flagnote.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol.hxx"
#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/kepxpmi_capture.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_dimension.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"

const int* const* kepxpmi_classes() {
    // Addresses are stored instead of values, so a reader sees whatever the type variable holds at
    // the time it looks. The array is static, so the returned pointer stays valid after the call.
    // A new class goes before the closing nullptr, which must stay last.
    static const int* const classes[] = {
        &ATTRIB_KEPXPMI_TYPE,
        &ATTRIB_KEPXPMI_DATUM_TYPE,
        &ATTRIB_KEPXPMI_DATUM_TARGET_TYPE,
        &ATTRIB_KEPXPMI_FLAGNOTE_TYPE,
        &ATTRIB_KEPXPMI_GEOM_TOL_TYPE,
        &ATTRIB_KEPXPMI_ROUGHNESS_TYPE,
        &ATTRIB_KEPXPMI_TEXT_TYPE,
        &KEPXPMI_CAPTURE_TYPE,
        &KEPXPMI_DATUM_TYPE,
        &KEPXPMI_DATUMTGT_TYPE,
        &KEPXPMI_DIMENSION_TYPE,
        &KEPXPMI_DISPLAY_PROPERTIES_TYPE,
        &KEPXPMI_DREF_TYPE,
        &KEPXPMI_DRF_TYPE,
        &KEPXPMI_EXTENDED_INFO_TYPE,
        &KEPXPMI_LEADER_GEN_TYPE,
        &KEPXPMI_TEXT_PROPERTIES_TYPE,
        nullptr,
    };
    return classes;
}
