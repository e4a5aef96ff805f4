/*
 * Carries a datum's wide label on top of the display properties kept by its base class. Each
 * object owns its label text, so every constructor that receives one copies it. Save and Restore
 * run the base part first and the label second, and the free functions wrap them for the datum's
 * own record.
 */
#include "kepxpmi/kepxpmi_datum_info.hxx"

#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

namespace {
vexo_mmgr_guard datum_info_mmgr_guard;
}  // namespace

KEPXPMI_DATUM_INFO::KEPXPMI_DATUM_INFO(const wchar_t* label,
                                       KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : KEPXPMI_INFO(display_properties), label_(copy_of(label)) {}

KEPXPMI_DATUM_INFO::KEPXPMI_DATUM_INFO(KEPXPMI_DATUM* const datum) {
    // The label is widened from the datum's narrow one; a null datum contributes none.
    if (datum != nullptr)
        ConvertToWideString(datum->get_label(), label_);
}

KEPXPMI_DATUM_INFO::KEPXPMI_DATUM_INFO(const KEPXPMI_DATUM_INFO& other)
    : KEPXPMI_INFO(other), label_(copy_of(other.label_)) {}

KEPXPMI_DATUM_INFO::KEPXPMI_DATUM_INFO(const KEPXPMI_DATUM_INFO& other,
                                       same_display_properties_t same)
    : KEPXPMI_INFO(other, same), label_(copy_of(other.label_)) {}

KEPXPMI_DATUM_INFO::~KEPXPMI_DATUM_INFO() {
    vexo_delete_array(label_);
}

void KEPXPMI_DATUM_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(KEPXPMI_DATUM_INFO);
}

void KEPXPMI_DATUM_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    // The label is text and needs no resolving, so only the base's pointers are handled.
    FixCommonPointers(array, reason);
}

void KEPXPMI_DATUM_INFO::SetLabel(const wchar_t* label) {
    replace_text(label, label_);
}

// Record: the base's stamp and display properties, then the label as wide text ("" when
// absent). No version changes it.
void KEPXPMI_DATUM_INFO::Save(ENTITY_LIST& list) const {
    SaveCommon(list);
    SaveWideString(label_);
}

void KEPXPMI_DATUM_INFO::Restore() {
    RestoreCommon();
    restore_wide_text(label_);
}

void SaveDatumInfo(KEPXPMI_DATUM_INFO* const info, ENTITY_LIST& list) {
    save_info_record(info, list);
}

KEPXPMI_DATUM_INFO* RestoreDatumInfo() {
    return restore_info_record<KEPXPMI_DATUM_INFO>();
}
