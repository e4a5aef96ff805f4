#include "kepxpmi/kepxpmi_dref_info.hxx"

#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

namespace {
vexo_mmgr_guard dref_info_mmgr_guard;
}  // namespace

KEPXPMI_DREF_INFO::KEPXPMI_DREF_INFO(const wchar_t* note,
                                     KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : KEPXPMI_INFO(display_properties), note_(copy_of(note)) {}

KEPXPMI_DREF_INFO::KEPXPMI_DREF_INFO(KEPXPMI_DREF* const reference) {
    if (reference != nullptr)
        ConvertToWideString(reference->get_note(), note_);
}

KEPXPMI_DREF_INFO::KEPXPMI_DREF_INFO(const KEPXPMI_DREF_INFO& other)
    : KEPXPMI_INFO(other.GetDisplayProperties()), note_(copy_of(other.note_)) {}

KEPXPMI_DREF_INFO::KEPXPMI_DREF_INFO(const KEPXPMI_DREF_INFO& other, same_display_properties_t same)
    : KEPXPMI_INFO(other, same), note_(copy_of(other.note_)) {}

KEPXPMI_DREF_INFO::~KEPXPMI_DREF_INFO() {
    vexo_delete_array(note_);
}

void KEPXPMI_DREF_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(KEPXPMI_DREF_INFO);
}

void KEPXPMI_DREF_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    FixCommonPointers(array, reason);
}

void KEPXPMI_DREF_INFO::SetNote(const wchar_t* note) {
    replace_text(note, note_);
}

// Record: the base's stamp and display properties, then the note as wide text ("" when absent).
// No version changes it.
void KEPXPMI_DREF_INFO::Save(ENTITY_LIST& list) const {
    SaveCommon(list);
    SaveWideString(note_);
}

void KEPXPMI_DREF_INFO::Restore() {
    RestoreCommon();
    restore_wide_text(note_);
}

void SaveDatumRefInfo(KEPXPMI_DREF_INFO* const info, ENTITY_LIST& list) {
    save_info_record(info, list);
}

KEPXPMI_DREF_INFO* RestoreDatumRefInfo() {
    return restore_info_record<KEPXPMI_DREF_INFO>();
}
