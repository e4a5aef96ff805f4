/*
 * Builds the info of a datum reference frame from the frame's multibyte note, or from null without
 * one, and saves and restores it through the shared templates.
 */
#include "kepxpmi/kepxpmi_drf_info.hxx"

#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

KEPXPMI_DRF_INFO::KEPXPMI_DRF_INFO(KEPXPMI_DRF* const frame)
    : KEPXPMI_NOTED_INFO(frame != nullptr ? frame->get_note() : nullptr) {}

void SaveDatumRefFrameInfo(KEPXPMI_DRF_INFO* const info, ENTITY_LIST& list) {
    save_info_record(info, list);
}

KEPXPMI_DRF_INFO* RestoreDatumRefFrameInfo() {
    return restore_info_record<KEPXPMI_DRF_INFO>();
}
