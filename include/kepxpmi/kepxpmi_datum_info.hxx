#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"

class KEPXPMI_DATUM;

// The presentation record of a datum: its label as wide text and, through the base, the datum's
// display properties. Written inline in the datum's record from save version 1800 on.
class KEPXPMI_API KEPXPMI_DATUM_INFO : public KEPXPMI_INFO {
  public:
    // The label is copied when given. With no arguments, the record the restore function fills.
    explicit KEPXPMI_DATUM_INFO(const wchar_t* label = nullptr,
                                KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr);
    // The wide form of the datum's multibyte label, without display properties: the record the
    // info builder makes for a datum that has none.
    explicit KEPXPMI_DATUM_INFO(KEPXPMI_DATUM* const datum);
    // The copy names a clone of the source's display properties (the base's copy), and has its
    // own label.
    KEPXPMI_DATUM_INFO(const KEPXPMI_DATUM_INFO& other);
    // Names the same display properties entity, with the same stamp: the record of the owner's
    // roll-back copy.
    KEPXPMI_DATUM_INFO(const KEPXPMI_DATUM_INFO& other, same_display_properties_t);
    KEPXPMI_DATUM_INFO& operator=(const KEPXPMI_DATUM_INFO&) = delete;
    ~KEPXPMI_DATUM_INFO() override;

    // Adds the record's own size to both totals, whatever the flag.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    const wchar_t* GetLabel() const { return label_; }
    // Stores a copy; null leaves the label as it is.
    void SetLabel(const wchar_t* label);

    // The fields without the presence flag: the base's, then the label.
    void Save(ENTITY_LIST& list) const;
    void Restore();

  private:
    wchar_t* label_ = nullptr;
};

// The record behind its presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveDatumInfo(KEPXPMI_DATUM_INFO* const info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then).
KEPXPMI_API KEPXPMI_DATUM_INFO* RestoreDatumInfo();
