#include "kepxpmi/kepxpmi_classes.hxx"

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"

const int* const* kepxpmi_classes() {
    static const int* const classes[] = {
        &ATTRIB_KEPXPMI_TYPE,     &KEPXPMI_DISPLAY_PROPERTIES_TYPE, &KEPXPMI_EXTENDED_INFO_TYPE,
        &KEPXPMI_LEADER_GEN_TYPE, &KEPXPMI_TEXT_PROPERTIES_TYPE,    nullptr,
    };
    return classes;
}
