/*
 * Builds the info of a datum reference from that reference's multibyte note, or from null without
 * one, and passes saving and restoring to the shared record templates.
 */
#include "kepxpmi/kepxpmi_dref_info.hxx"

#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

KEPXPMI_DREF_INFO::KEPXPMI_DREF_INFO(KEPXPMI_DREF* const reference)
    : KEPXPMI_NOTED_INFO(reference != nullptr ? reference->get_note() : nullptr) {}

void SaveDatumRefInfo(KEPXPMI_DREF_INFO* const info, ENTITY_LIST& list) {
    save_info_record(info, list);
}

KEPXPMI_DREF_INFO* RestoreDatumRefInfo() {
    return restore_info_record<KEPXPMI_DREF_INFO>();
}
