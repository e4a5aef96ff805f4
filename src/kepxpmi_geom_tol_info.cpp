/*
 * Holds the text and the structured note of a geometric tolerance, and reads and writes them in
 * several file layouts. The record owns deep copies of both, so callers keep what they pass in. Up
 * to KEPXPMI_LEGACY_NOTE_LAST_VERSION a file has one string that combines text and note, which
 * Save composes and Restore parses apart; later files store the structured note with the text
 * inside it.
 */
#include "kepxpmi/kepxpmi_geom_tol_info.hxx"

#include "kepxpmi/att_kepxpmi_geom_tol.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"

using kepxpmi_detail::copy_of;

namespace {
vexo_mmgr_guard geom_tol_info_mmgr_guard;

// The result is always a new object that the caller must delete; a null note becomes an empty one.
KEPXPMI_NOTE* copy_or_empty(const KEPXPMI_NOTE* note) {
    return note != nullptr ? new KEPXPMI_NOTE(*note) : new KEPXPMI_NOTE();
}
}  // namespace

KEPXPMI_GEOM_TOL_INFO::KEPXPMI_GEOM_TOL_INFO(KEPXPMI_DISPLAY_PROPERTIES*& display_properties,
                                             KEPXPMI_NOTE*& note)
    : KEPXPMI_INFO(display_properties), note_(copy_or_empty(note)) {}

KEPXPMI_GEOM_TOL_INFO::KEPXPMI_GEOM_TOL_INFO(const wchar_t* text,
                                             KEPXPMI_DISPLAY_PROPERTIES* display_properties,
                                             const KEPXPMI_NOTE* note)
    : KEPXPMI_INFO(display_properties), text_(copy_of(text)), note_(copy_or_empty(note)) {}

// A null attribute returns before any note is made, which is one way for note_ to be null later
// on.
KEPXPMI_GEOM_TOL_INFO::KEPXPMI_GEOM_TOL_INFO(ATTRIB_KEPXPMI_GEOM_TOL* const attribute) {
    if (attribute == nullptr)
        return;
    ConvertToWideString(attribute->get_note(), text_);
    note_ = copy_or_empty(attribute->GetPMINote());
}

KEPXPMI_GEOM_TOL_INFO::KEPXPMI_GEOM_TOL_INFO(const KEPXPMI_GEOM_TOL_INFO& other)
    : KEPXPMI_INFO(other), text_(copy_of(other.text_)), note_(copy_or_empty(other.note_)) {}

// The tag concerns the display properties alone; text and note are still copied, as the destructor
// frees them.
KEPXPMI_GEOM_TOL_INFO::KEPXPMI_GEOM_TOL_INFO(const KEPXPMI_GEOM_TOL_INFO& other,
                                             same_display_properties_t same)
    : KEPXPMI_INFO(other, same), text_(copy_of(other.text_)), note_(copy_or_empty(other.note_)) {}

KEPXPMI_GEOM_TOL_INFO::~KEPXPMI_GEOM_TOL_INFO() {
    vexo_delete_array(text_);
    delete note_;
}

void KEPXPMI_GEOM_TOL_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
}

void KEPXPMI_GEOM_TOL_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    FixCommonPointers(array, reason);
}

void KEPXPMI_GEOM_TOL_INFO::SetNote(const wchar_t* text) {
    // Copied before the old text is freed, so that passing the record's own text is harmless.
    wchar_t* copy = copy_of(text);
    vexo_delete_array(text_);
    text_ = copy;
}

void KEPXPMI_GEOM_TOL_INFO::SetPMINote(const KEPXPMI_NOTE* note) {
    // The copy comes first here too, since note may be the very object that is deleted next.
    KEPXPMI_NOTE* copy = copy_or_empty(note);
    delete note_;
    note_ = copy;
}

// The structured note always carries the info's own text: a note text that a restore left in
// the note may since have been replaced with SetNote. An info without a structured note writes
// an empty one, since readers from 3201 on always read one. A file of version 3300 whose release
// is "VEXO 33.0 NT" carries the text once more in front of the note, where its readers look.
void KEPXPMI_GEOM_TOL_INFO::Save(ENTITY_LIST& list) const {
    SaveCommon(list);
    if (get_save_version_number() > KEPXPMI_LEGACY_NOTE_LAST_VERSION) {
        if (SavingVexo33NTFile())
            SaveWideString(text_);
        const KEPXPMI_NOTE empty;
        (note_ != nullptr ? *note_ : empty).SaveWithNoteText(text_);
        return;
    }
    wchar_t* legacy = ComposeLegacyNoteText(note_, text_);
    error_begin();
    SaveWideString(legacy);
    error_end(vexo_delete_array(legacy));
    vexo_delete_array(legacy);
}

void KEPXPMI_GEOM_TOL_INFO::Restore() {
    const int version = get_restore_version_number();
    // Files below 1800 have no common part, so reading one would take up the note string that
    // follows.
    if (version >= KEPXPMI_INFO_RECORD_VERSION)
        RestoreCommon();
    // Clears the old text, so that a file whose note has none does not leave it behind.
    SetNote(nullptr);
    if (RestoringVexo33NTFile())
        RestoreWideString(text_);
    if (version > KEPXPMI_LEGACY_NOTE_LAST_VERSION) {
        if (note_ == nullptr)
            note_ = new KEPXPMI_NOTE();
        note_->Restore();
        // An empty note text must not wipe out the text that may have been read in front of the
        // note.
        if (note_->NoteText() != nullptr && *note_->NoteText() != L'\0')
            SetNote(note_->NoteText());
        return;
    }
    wchar_t* legacy = nullptr;
    // Below 1800 the combined string is multibyte and is widened first; from 1800 on it is already
    // wide.
    if (version < KEPXPMI_INFO_RECORD_VERSION) {
        char* narrow = read_string();
        ConvertToWideString(narrow, legacy);
        vexo_delete_array(narrow);
    } else {
        RestoreWideString(legacy);
    }
    wchar_t* text = nullptr;
    KEPXPMI_NOTE* parsed = ParseLegacyNoteText(legacy, text);
    vexo_delete_array(legacy);
    delete note_;
    note_ = parsed;
    // The parsed note and text are taken over without another copy, so they must not be freed
    // here.
    text_ = text;
}

void SaveGeomTolInfo(const KEPXPMI_GEOM_TOL_INFO* info, ENTITY_LIST& list) {
    kepxpmi_detail::save_info_record(info, list);
}

KEPXPMI_GEOM_TOL_INFO* RestoreGeomTolInfo() {
    return kepxpmi_detail::restore_info_record<KEPXPMI_GEOM_TOL_INFO>();
}
