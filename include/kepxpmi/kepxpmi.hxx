#pragma once

// The whole PMI library, with the kernel layer it extends.
#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/kepxpmi_display_position_info.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_display_properties_info.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_geom_tol_info.hxx"
#include "kepxpmi/kepxpmi_info.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_note.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "kepxpmi/kepxpmi_text_properties_info.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "vexo/vexo.hxx"
