#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"
#include "kepxpmi/kepxpmi_note.hxx"

class ATTRIB_KEPXPMI_GEOM_TOL;

// The info record of a geometric tolerance: the tolerance's wide note text, its structured note
// and where it is displayed. Written inline in the tolerance attribute's record. It owns the text
// and the note; the display properties are named (the owning attribute refers to them).
class KEPXPMI_API KEPXPMI_GEOM_TOL_INFO : public KEPXPMI_INFO {
  public:
    // No text; a copy of the note, or an empty note when none is given.
    KEPXPMI_GEOM_TOL_INFO(KEPXPMI_DISPLAY_PROPERTIES*& display_properties, KEPXPMI_NOTE*& note);
    // A copy of the text when one is given; a copy of the note, or an empty note.
    explicit KEPXPMI_GEOM_TOL_INFO(const wchar_t* text = nullptr,
                                   KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr,
                                   const KEPXPMI_NOTE* note = nullptr);
    // For the info builder: the attribute's note as wide text and an empty structured note, no
    // display properties. Without an attribute, neither text nor structured note.
    explicit KEPXPMI_GEOM_TOL_INFO(ATTRIB_KEPXPMI_GEOM_TOL* const attribute);
    // Copies of the text and the note (an empty note when the source has none); the display
    // properties are a clone of the source's.
    KEPXPMI_GEOM_TOL_INFO(const KEPXPMI_GEOM_TOL_INFO& other);
    // The same copies, naming the same display properties: the record of a roll-back copy.
    KEPXPMI_GEOM_TOL_INFO(const KEPXPMI_GEOM_TOL_INFO& other, same_display_properties_t);
    KEPXPMI_GEOM_TOL_INFO& operator=(const KEPXPMI_GEOM_TOL_INFO&) = delete;
    ~KEPXPMI_GEOM_TOL_INFO() override;

    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    const wchar_t* GetNote() const { return text_; }
    // A copy of the text; null leaves none.
    void SetNote(const wchar_t* text);
    // The structured note; null only for an info made from no attribute.
    const KEPXPMI_NOTE* GetPMINote() const { return note_; }
    // A copy of the note; null gives an empty note, since every saved info carries one.
    void SetPMINote(const KEPXPMI_NOTE* note);

    // The record after the presence flag. From version 3201 the base part and the structured
    // note, which carries the text behind its upper text; up to 3200 the base part and one
    // string in the legacy layout (ComposeLegacyNoteText); before 1800 only that string, as a
    // narrow text, which the tolerance attribute writes itself.
    void Save(ENTITY_LIST& list) const;
    void Restore();

  private:
    wchar_t* text_ = nullptr;
    KEPXPMI_NOTE* note_ = nullptr;
};

// The record behind a presence flag: 0 alone for no info, else 1 and the record.
KEPXPMI_API void SaveGeomTolInfo(const KEPXPMI_GEOM_TOL_INFO* info, ENTITY_LIST& list);
// A new info, or null when the flag read is anything but 1 (nothing more is read then). Its
// display properties are a file index until FixPointers.
KEPXPMI_API KEPXPMI_GEOM_TOL_INFO* RestoreGeomTolInfo();
