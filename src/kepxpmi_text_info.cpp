/*
 * A text info record built from a given wide text or from a text attribute. The wide text base
 * does the keeping, while the free functions write and read the record behind its presence flag.
 */
#include "kepxpmi/kepxpmi_text_info.hxx"

#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi_info_owner.hxx"

namespace {
vexo_mmgr_guard text_info_mmgr_guard;
}  // namespace

KEPXPMI_TEXT_INFO::KEPXPMI_TEXT_INFO(const wchar_t* text,
                                     KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : KEPXPMI_WIDE_TEXT_INFO(text, display_properties) {}

KEPXPMI_TEXT_INFO::KEPXPMI_TEXT_INFO(ATTRIB_KEPXPMI_TEXT* const attribute)
    : KEPXPMI_WIDE_TEXT_INFO(nullptr, nullptr) {
    // Without an attribute the record stays as the base made it, with null text and display
    // properties.
    if (attribute == nullptr)
        return;
    wchar_t* text = nullptr;
    ConvertToWideString(attribute->get_text(), text);
    TakeText(text);
}

void KEPXPMI_TEXT_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
}

void SaveTextInfo(const KEPXPMI_TEXT_INFO* const info, ENTITY_LIST& list) {
    kepxpmi_detail::save_info_record(info, list);
}

KEPXPMI_TEXT_INFO* RestoreTextInfo() {
    return kepxpmi_detail::restore_info_record<KEPXPMI_TEXT_INFO>();
}
