#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"

class KEPXPMI_DATUMTGT;

// The presentation record of a datum target: its name and note as wide text and, through the
// base, the target's display properties. Written inline in the target's record from save
// version 1800 on.
class KEPXPMI_API KEPXPMI_DATUMTGT_INFO : public KEPXPMI_INFO {
  public:
    // Name and note are copied when given. With no arguments, the record the restore function
    // fills.
    explicit KEPXPMI_DATUMTGT_INFO(const wchar_t* name = nullptr, const wchar_t* note = nullptr,
                                   KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr);
    // The wide forms of the target's multibyte name and note, without display properties: the
    // record the info builder makes for a target that has none.
    explicit KEPXPMI_DATUMTGT_INFO(KEPXPMI_DATUMTGT* const target);
    // The copy names the same display properties entity as the source, and carries the stamp of
    // a new record rather than the source's.
    KEPXPMI_DATUMTGT_INFO(const KEPXPMI_DATUMTGT_INFO& other);
    // Names the same display properties entity, with the same stamp: the record of the owner's
    // roll-back copy.
    KEPXPMI_DATUMTGT_INFO(const KEPXPMI_DATUMTGT_INFO& other, same_display_properties_t);
    KEPXPMI_DATUMTGT_INFO& operator=(const KEPXPMI_DATUMTGT_INFO&) = delete;
    ~KEPXPMI_DATUMTGT_INFO() override;

    // Adds the record's own size to both totals, whatever the flag.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    const wchar_t* GetName() const { return name_; }
    const wchar_t* GetNote() const { return note_; }
    // Store a copy; null leaves the text as it is.
    void SetName(const wchar_t* name);
    void SetNote(const wchar_t* note);

    // The fields without the presence flag: the base's, the name, the note.
    void Save(ENTITY_LIST& list) const;
    void Restore();

  private:
    wchar_t* name_ = nullptr;
    wchar_t* note_ = nullptr;
};

// The record behind its presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveDatumTgtInfo(KEPXPMI_DATUMTGT_INFO* const info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then).
KEPXPMI_API KEPXPMI_DATUMTGT_INFO* RestoreDatumTgtInfo();
