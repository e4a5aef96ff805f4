#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "vexo/memory.hxx"
#include "vexo/values.hxx"

// Separators of the texts of tolerances and dimensions: the field separator (U+25C6, black
// diamond) between the parts of a combined text, and the note separator, eight characters that
// put the note text of a tolerance behind the rest.
inline constexpr wchar_t kepxpmi_field_separator = L'\u25C6';
inline constexpr const wchar_t kepxpmi_note_separator[] = L"\u25A0\u25BA!%^@\u25BA\u25A0";

// The structured note: seven wide texts placed around an annotation, and the note text of a
// tolerance, which travels in the record behind the upper text. Every text is owned and may be
// absent. Written inline by its owners (the tolerance and dimension infos).
class KEPXPMI_API KEPXPMI_NOTE : public VEXO_OBJECT {
  public:
    enum slot { upper, lower, before, after, prefix, suffix, below, slot_count };

    // Each text given is copied; a null one leaves its slot absent. No note text.
    explicit KEPXPMI_NOTE(const wchar_t* upper_text = nullptr, const wchar_t* lower_text = nullptr,
                          const wchar_t* before_text = nullptr, const wchar_t* after_text = nullptr,
                          const wchar_t* prefix_text = nullptr,
                          const wchar_t* suffix_text = nullptr,
                          const wchar_t* below_text = nullptr);
    // Copies of the seven texts and of the note text.
    KEPXPMI_NOTE(const KEPXPMI_NOTE& other);
    KEPXPMI_NOTE& operator=(const KEPXPMI_NOTE&) = delete;
    virtual ~KEPXPMI_NOTE();

    const wchar_t* GetUpperNote() const { return slots_[upper]; }
    const wchar_t* GetLowerNote() const { return slots_[lower]; }
    const wchar_t* GetBeforeNote() const { return slots_[before]; }
    const wchar_t* GetAfterNote() const { return slots_[after]; }
    const wchar_t* GetPrefixNote() const { return slots_[prefix]; }
    const wchar_t* GetSuffixNote() const { return slots_[suffix]; }
    const wchar_t* GetBelowNote() const { return slots_[below]; }

    // The record: the text count 7, the upper text and the note text joined by the note
    // separator, then the six other texts in slot order. Absent texts are written empty.
    void Save() const;
    // Reads the record into the slots. The first text is split at its last note separator into
    // the upper text and the note text; without one it is all upper text and the note text is
    // left as it was. Texts beyond the seventh are read and dropped, so the record is read whole.
    void Restore();

  private:
    friend class KEPXPMI_GEOM_TOL_INFO;
    // The record with this note text behind the upper text instead of the note's own.
    void SaveWithNoteText(const wchar_t* note_text) const;
    const wchar_t* NoteText() const { return note_text_; }

    wchar_t* slots_[slot_count] = {};
    wchar_t* note_text_ = nullptr;
};

// The one-string layout of tolerance texts in files up to version 3200:
//   prefix ◆ suffix ◆ before ◆ upper ◆ after ◆ lower <note separator> text
// with ◆ the field separator and absent parts empty; the below text is not carried. Without a
// note it is the text alone. A new wide string (release with vexo_delete_array).
KEPXPMI_API wchar_t* ComposeLegacyNoteText(const KEPXPMI_NOTE* note, const wchar_t* text);
// Takes a text of that layout apart: `text` becomes a new string holding the part behind the
// last note separator (the whole legacy text when there is none; absent when the legacy text
// is), and the result is a new note holding the parts, the below text absent.
KEPXPMI_API KEPXPMI_NOTE* ParseLegacyNoteText(const wchar_t* legacy, wchar_t*& text);

// Files of version 3300 whose header names the release "VEXO 33.0 NT" hold an older layout of
// the note records. Whether the file being restored is one.
KEPXPMI_API logical RestoringVexo33NTFile();
// Whether the file being saved is one: save version 3300 and a release text that names it.
KEPXPMI_API logical SavingVexo33NTFile();
