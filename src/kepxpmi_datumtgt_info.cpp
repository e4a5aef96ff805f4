/*
 * Holds the name and note of a datum target as wide texts of its own, next to the display
 * properties kept by the base, and carries them through copying, saving and restoring.
 * SaveDatumTgtInfo and RestoreDatumTgtInfo hand the work to the record helpers that the dimension
 * info uses too. Pointer fixing goes straight to the base, since the two texts refer to no entity.
 */
#include "kepxpmi/kepxpmi_datumtgt_info.hxx"

#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

namespace {
vexo_mmgr_guard datumtgt_info_mmgr_guard;
}  // namespace

KEPXPMI_DATUMTGT_INFO::KEPXPMI_DATUMTGT_INFO(const wchar_t* name, const wchar_t* note,
                                             KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : KEPXPMI_INFO(display_properties), name_(copy_of(name)), note_(copy_of(note)) {}

KEPXPMI_DATUMTGT_INFO::KEPXPMI_DATUMTGT_INFO(KEPXPMI_DATUMTGT* const target) {
    // With a null target neither text is filled in. The base is default-constructed here, so the
    // target's display properties are not taken over.
    if (target == nullptr)
        return;
    ConvertToWideString(target->get_name(), name_);
    ConvertToWideString(target->get_note(), note_);
}

// Both texts are duplicated because the destructor frees them; two infos sharing one pointer would
// free it twice.
KEPXPMI_DATUMTGT_INFO::KEPXPMI_DATUMTGT_INFO(const KEPXPMI_DATUMTGT_INFO& other)
    : KEPXPMI_INFO(other.GetDisplayProperties()),
      name_(copy_of(other.name_)),
      note_(copy_of(other.note_)) {}

KEPXPMI_DATUMTGT_INFO::KEPXPMI_DATUMTGT_INFO(const KEPXPMI_DATUMTGT_INFO& other,
                                             same_display_properties_t same)
    : KEPXPMI_INFO(other, same), name_(copy_of(other.name_)), note_(copy_of(other.note_)) {}

KEPXPMI_DATUMTGT_INFO::~KEPXPMI_DATUMTGT_INFO() {
    vexo_delete_array(name_);
    vexo_delete_array(note_);
}

void KEPXPMI_DATUMTGT_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(KEPXPMI_DATUMTGT_INFO);
}

void KEPXPMI_DATUMTGT_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    FixCommonPointers(array, reason);
}

void KEPXPMI_DATUMTGT_INFO::SetName(const wchar_t* name) {
    replace_text(name, name_);
}

void KEPXPMI_DATUMTGT_INFO::SetNote(const wchar_t* note) {
    replace_text(note, note_);
}

// Record: the base's stamp and display properties, the name, the note (wide texts, "" when
// absent). No version changes it.
void KEPXPMI_DATUMTGT_INFO::Save(ENTITY_LIST& list) const {
    SaveCommon(list);
    SaveWideString(name_);
    SaveWideString(note_);
}

void KEPXPMI_DATUMTGT_INFO::Restore() {
    // Has to read in the order Save writes: base part, name, then note.
    RestoreCommon();
    restore_wide_text(name_);
    restore_wide_text(note_);
}

void SaveDatumTgtInfo(KEPXPMI_DATUMTGT_INFO* const info, ENTITY_LIST& list) {
    save_info_record(info, list);
}

KEPXPMI_DATUMTGT_INFO* RestoreDatumTgtInfo() {
    return restore_info_record<KEPXPMI_DATUMTGT_INFO>();
}
