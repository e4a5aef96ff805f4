#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"

// The base of the info records whose one text is a note, those of datum references and datum
// reference frames: the note as wide text and, through its own base, the owner's display
// properties. Written inline in the owner's record from save version 1800 on.
class KEPXPMI_API KEPXPMI_NOTED_INFO : public KEPXPMI_INFO {
  public:
    // The note is copied when given. With no arguments, the record a restore fills.
    explicit KEPXPMI_NOTED_INFO(const wchar_t* note = nullptr,
                                KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr);
    // The copy names the same display properties entity as the source, and carries the stamp of
    // a new record rather than the source's.
    KEPXPMI_NOTED_INFO(const KEPXPMI_NOTED_INFO& other);
    // Names the same display properties entity, with the same stamp: the record of the owner's
    // roll-back copy.
    KEPXPMI_NOTED_INFO(const KEPXPMI_NOTED_INFO& other, same_display_properties_t);
    KEPXPMI_NOTED_INFO& operator=(const KEPXPMI_NOTED_INFO&) = delete;
    ~KEPXPMI_NOTED_INFO() override;

    // Adds the record's own size to both totals, whatever the flag.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    const wchar_t* GetNote() const { return note_; }
    // Stores a copy; null leaves the note as it is.
    void SetNote(const wchar_t* note);

    // The fields without the presence flag: the base's, then the note.
    void Save(ENTITY_LIST& list) const;
    void Restore();

  protected:
    // The note made from the owner's multibyte note, without display properties: the record
    // the info builder makes for an owner that has none.
    explicit KEPXPMI_NOTED_INFO(const char* multibyte_note);

  private:
    wchar_t* note_ = nullptr;
};
