/*
 * An info record that adds one owned wide text, the note, to the common part. Its constructors
 * take the note as wide or multibyte text, and setting or restoring it replaces the text held.
 * Saving and restoring go through the base first, so the note follows the base's fields in the
 * record.
 */
#include "kepxpmi/kepxpmi_noted_info.hxx"

#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

namespace {
vexo_mmgr_guard noted_info_mmgr_guard;
}  // namespace

KEPXPMI_NOTED_INFO::KEPXPMI_NOTED_INFO(const wchar_t* note,
                                       KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : KEPXPMI_INFO(display_properties), note_(copy_of(note)) {}

KEPXPMI_NOTED_INFO::KEPXPMI_NOTED_INFO(const char* multibyte_note) {
    ConvertToWideString(multibyte_note, note_);
}

KEPXPMI_NOTED_INFO::KEPXPMI_NOTED_INFO(const KEPXPMI_NOTED_INFO& other)
    : KEPXPMI_INFO(other.GetDisplayProperties()), note_(copy_of(other.note_)) {}

// The note is copied even here, because each record's destructor releases its own.
KEPXPMI_NOTED_INFO::KEPXPMI_NOTED_INFO(const KEPXPMI_NOTED_INFO& other,
                                       same_display_properties_t same)
    : KEPXPMI_INFO(other, same), note_(copy_of(other.note_)) {}

KEPXPMI_NOTED_INFO::~KEPXPMI_NOTED_INFO() {
    vexo_delete_array(note_);
}

void KEPXPMI_NOTED_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(KEPXPMI_NOTED_INFO);
}

void KEPXPMI_NOTED_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    FixCommonPointers(array, reason);
}

// Null leaves the note as it is; to clear it, pass an empty text.
void KEPXPMI_NOTED_INFO::SetNote(const wchar_t* note) {
    replace_text(note, note_);
}

// Record: the base's stamp and display properties, then the note as wide text ("" when absent).
// No version changes it.
void KEPXPMI_NOTED_INFO::Save(ENTITY_LIST& list) const {
    SaveCommon(list);
    SaveWideString(note_);
}

void KEPXPMI_NOTED_INFO::Restore() {
    RestoreCommon();
    restore_wide_text(note_);
}
