/*
 * Adds one owned wide string to the common PMI info record. The constructors and SetText copy the
 * text they are given, whereas TakeText adopts the caller's buffer. Saving and restoring handle
 * the common part first and the text second.
 */
#include "kepxpmi/kepxpmi_wide_text_info.hxx"

#include "kepxpmi/kepxpmi_utils.hxx"
#include "vexo/file.hxx"

namespace {
vexo_mmgr_guard wide_text_info_mmgr_guard;
}  // namespace

KEPXPMI_WIDE_TEXT_INFO::KEPXPMI_WIDE_TEXT_INFO(const wchar_t* text,
                                               KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : KEPXPMI_INFO(display_properties) {
    CopyWideString(text, text_);
}

KEPXPMI_WIDE_TEXT_INFO::KEPXPMI_WIDE_TEXT_INFO(const KEPXPMI_WIDE_TEXT_INFO& other)
    : KEPXPMI_INFO(other) {
    CopyWideString(other.text_, text_);
}

KEPXPMI_WIDE_TEXT_INFO::KEPXPMI_WIDE_TEXT_INFO(const KEPXPMI_WIDE_TEXT_INFO& other,
                                               same_display_properties_t same)
    : KEPXPMI_INFO(other, same) {
    CopyWideString(other.text_, text_);
}

KEPXPMI_WIDE_TEXT_INFO::~KEPXPMI_WIDE_TEXT_INFO() {
    vexo_delete_array(text_);
}

void KEPXPMI_WIDE_TEXT_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    FixCommonPointers(array, reason);
}

// Fills in a missing text only: once one is held, a later call changes nothing.
void KEPXPMI_WIDE_TEXT_INFO::SetText(const wchar_t* text) {
    if (text_ == nullptr)
        CopyWideString(text, text_);
}

// Replaces any text held. The buffer now belongs to the record and must come from vexo_new_array,
// as the destructor frees it with vexo_delete_array.
void KEPXPMI_WIDE_TEXT_INFO::TakeText(wchar_t* text) {
    vexo_delete_array(text_);
    text_ = text;
}

void KEPXPMI_WIDE_TEXT_INFO::Save(ENTITY_LIST& list) const {
    SaveCommon(list);
    SaveWideString(text_);
}

void KEPXPMI_WIDE_TEXT_INFO::Restore() {
    RestoreCommon();
    RestoreWideString(text_);
}
