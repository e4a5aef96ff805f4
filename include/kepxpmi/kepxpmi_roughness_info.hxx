#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"
#include "kepxpmi/kepxpmi_text_fields.hxx"

class ATTRIB_KEPXPMI_ROUGHNESS;

// The info record of a roughness symbol: the texts placed in the positions of the symbol, as
// wide texts, and where the symbol is displayed. Written inline in the roughness attribute's
// record.
class KEPXPMI_API KEPXPMI_ROUGHNESS_INFO : public KEPXPMI_INFO {
  public:
    // No fields; with no display properties it is the record a restore fills.
    explicit KEPXPMI_ROUGHNESS_INFO(KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr);
    // The attribute's fields as wide texts, without display properties (the info builder's).
    explicit KEPXPMI_ROUGHNESS_INFO(ATTRIB_KEPXPMI_ROUGHNESS* const attribute);
    // Copies of the fields, and a clone of the display properties.
    KEPXPMI_ROUGHNESS_INFO(const KEPXPMI_ROUGHNESS_INFO& other) = default;
    // Copies of the fields, and the same display properties (an owner's roll-back copy).
    KEPXPMI_ROUGHNESS_INFO(const KEPXPMI_ROUGHNESS_INFO& other, same_display_properties_t);
    KEPXPMI_ROUGHNESS_INFO& operator=(const KEPXPMI_ROUGHNESS_INFO&) = delete;
    ~KEPXPMI_ROUGHNESS_INFO() override = default;

    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    int GetFieldCount() const { return fields_.count(); }
    // Null for an index out of range and for a field never set.
    const wchar_t* GetFieldAt(int index) const { return fields_.at(index); }
    // Fields beyond a smaller count are released; new ones are absent.
    void SetFieldCount(int count) { fields_.resize(count); }
    // Out of range, nothing happens; otherwise the field becomes a copy of the text (absent for
    // null).
    void SetFieldAt(int index, const wchar_t* text) { fields_.set(index, text); }

    // The base's part, the field count, then each field as a wide text; no presence flag.
    void Save(ENTITY_LIST& list) const;
    // Reads what Save wrote; the fields become those of the file.
    void Restore();

  private:
    kepxpmi_text_fields<wchar_t> fields_;
};

// The record behind a presence flag: 0 alone for none, else 1 and the record.
KEPXPMI_API void SaveRoughnessInfo(KEPXPMI_ROUGHNESS_INFO* info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then).
KEPXPMI_API KEPXPMI_ROUGHNESS_INFO* RestoreRoughnessInfo();
