#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"

class KEPXPMI_DRF;

// The presentation record of a datum reference frame: its note as wide text and, through the base,
// the frame's display properties. Written inline in the frame's record from save
// version 1800 on.
class KEPXPMI_API KEPXPMI_DRF_INFO : public KEPXPMI_INFO {
  public:
    // The note is copied when given. With no arguments, the record the restore function fills.
    explicit KEPXPMI_DRF_INFO(const wchar_t* note = nullptr,
                              KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr);
    // The wide form of the frame's multibyte note, without display properties: the record
    // the info builder makes for a frame that has none.
    explicit KEPXPMI_DRF_INFO(KEPXPMI_DRF* const frame);
    // The copy names the same display properties entity as the source, and carries the stamp of
    // a new record rather than the source's.
    KEPXPMI_DRF_INFO(const KEPXPMI_DRF_INFO& other);
    // Names the same display properties entity, with the same stamp: the record of the owner's
    // roll-back copy.
    KEPXPMI_DRF_INFO(const KEPXPMI_DRF_INFO& other, same_display_properties_t);
    KEPXPMI_DRF_INFO& operator=(const KEPXPMI_DRF_INFO&) = delete;
    ~KEPXPMI_DRF_INFO() override;

    // Adds the record's own size to both totals, whatever the flag.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    const wchar_t* GetNote() const { return note_; }
    // Stores a copy; null leaves the note as it is.
    void SetNote(const wchar_t* note);

    // The fields without the presence flag: the base's, then the note.
    void Save(ENTITY_LIST& list) const;
    void Restore();

  private:
    wchar_t* note_ = nullptr;
};

// The record behind its presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveDatumRefFrameInfo(KEPXPMI_DRF_INFO* const info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then).
KEPXPMI_API KEPXPMI_DRF_INFO* RestoreDatumRefFrameInfo();
