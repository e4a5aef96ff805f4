/*
 * Adds to the wide text record a multibyte form of the text that is made on first request, and
 * saves and restores the record through the shared templates.
 */
#include "kepxpmi/kepxpmi_flagnote_info.hxx"

#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi_info_owner.hxx"

namespace {
vexo_mmgr_guard flagnote_info_mmgr_guard;
}  // namespace

KEPXPMI_FLAGNOTE_INFO::KEPXPMI_FLAGNOTE_INFO(const wchar_t* text,
                                             KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : KEPXPMI_WIDE_TEXT_INFO(text, display_properties) {}

KEPXPMI_FLAGNOTE_INFO::~KEPXPMI_FLAGNOTE_INFO() {
    vexo_delete_array(text_in_chars_);
}

void KEPXPMI_FLAGNOTE_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
}

// The converted array is kept and returned again by later calls; it belongs to the record, whose
// destructor frees it.
const char* KEPXPMI_FLAGNOTE_INFO::GetTextInChars() {
    if (text_in_chars_ == nullptr)
        ConvertToString(GetText(), text_in_chars_);
    return text_in_chars_;
}

void SaveFlagNoteInfo(const KEPXPMI_FLAGNOTE_INFO* const info, ENTITY_LIST& list) {
    kepxpmi_detail::save_info_record(info, list);
}

KEPXPMI_FLAGNOTE_INFO* RestoreFlagNoteInfo() {
    return kepxpmi_detail::restore_info_record<KEPXPMI_FLAGNOTE_INFO>();
}
