#include "kepxpmi/kepxpmi_text_info.hxx"

#include <memory>

#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "vexo/file.hxx"

namespace {
vexo_mmgr_guard text_info_mmgr_guard;
}  // namespace

KEPXPMI_TEXT_INFO::KEPXPMI_TEXT_INFO(const wchar_t* text,
                                     KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : KEPXPMI_INFO(display_properties) {
    CopyWideString(text, text_);
}

KEPXPMI_TEXT_INFO::KEPXPMI_TEXT_INFO(ATTRIB_KEPXPMI_TEXT* const attribute) {
    if (attribute != nullptr)
        ConvertToWideString(attribute->get_text(), text_);
}

KEPXPMI_TEXT_INFO::KEPXPMI_TEXT_INFO(const KEPXPMI_TEXT_INFO& other) : KEPXPMI_INFO(other) {
    CopyWideString(other.text_, text_);
}

KEPXPMI_TEXT_INFO::KEPXPMI_TEXT_INFO(const KEPXPMI_TEXT_INFO& other, same_display_properties_t same)
    : KEPXPMI_INFO(other, same) {
    CopyWideString(other.text_, text_);
}

KEPXPMI_TEXT_INFO::~KEPXPMI_TEXT_INFO() {
    vexo_delete_array(text_);
}

void KEPXPMI_TEXT_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
}

void KEPXPMI_TEXT_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    FixCommonPointers(array, reason);
}

void KEPXPMI_TEXT_INFO::SetText(const wchar_t* text) {
    if (text_ == nullptr)
        CopyWideString(text, text_);
}

// Record: the base's stamp and display properties, then the text ("" when there is none).
void KEPXPMI_TEXT_INFO::Save(ENTITY_LIST& list) const {
    SaveCommon(list);
    SaveWideString(text_);
}

void KEPXPMI_TEXT_INFO::Restore() {
    RestoreCommon();
    RestoreWideString(text_);
}

void SaveTextInfo(const KEPXPMI_TEXT_INFO* const info, ENTITY_LIST& list) {
    write_int(info != nullptr ? 1 : 0);
    if (info != nullptr)
        info->Save(list);
}

KEPXPMI_TEXT_INFO* RestoreTextInfo() {
    if (read_int() != 1)
        return nullptr;
    // Held by the guard until it is read whole, so that a damaged file leaks nothing.
    std::unique_ptr<KEPXPMI_TEXT_INFO> info(new KEPXPMI_TEXT_INFO());
    info->Restore();
    return info.release();
}
