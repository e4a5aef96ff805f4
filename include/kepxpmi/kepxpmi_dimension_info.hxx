#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"
#include "vexo/values.hxx"

class KEPXPMI_NOTE;

// The presentation record of a dimension: where it is displayed, the two end points of its
// dimension line, its structured note (upper, lower, before, after, prefix, suffix and below
// texts) and the texts of dimensions that are not plain measured values, the hole callout and
// the fake dimension. Owned by one dimension and written inline in its record.
//
// Files up to version 3300 hold no structured note for a dimension: a restore rebuilds it from
// the dimension's note text, whose parts are separated by U+25C6 (kepxpmi_field_separator).
class KEPXPMI_API KEPXPMI_DIMENSION_INFO : public KEPXPMI_INFO {
  public:
    // Takes the display properties; the note (an empty one when none is given) and the texts
    // are copied. No dimension-line extremities.
    explicit KEPXPMI_DIMENSION_INFO(KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr,
                                    const KEPXPMI_NOTE* note = nullptr,
                                    const wchar_t* hole_callout = nullptr,
                                    const wchar_t* fake_dimension = nullptr);
    // Copies of everything, and a clone of the display properties.
    KEPXPMI_DIMENSION_INFO(const KEPXPMI_DIMENSION_INFO& other);
    // Copies of everything, and the same display properties (an owner's roll-back copy).
    KEPXPMI_DIMENSION_INFO(const KEPXPMI_DIMENSION_INFO& other, same_display_properties_t);
    KEPXPMI_DIMENSION_INFO& operator=(const KEPXPMI_DIMENSION_INFO&) = delete;
    ~KEPXPMI_DIMENSION_INFO() override;

    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    // Moves the dimension-line extremities; the owner moves the display properties.
    virtual void apply_transform(const KEPtransf& t);
    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    // Never null.
    KEPXPMI_NOTE* GetPMINote() const { return note_; }
    // 1 and both extremities when the record has them; 0, outputs untouched, when not.
    int GetDimLineExtremities(KEPposition& first, KEPposition& second) const;
    void SetDimLineExtremities(const KEPposition& first, const KEPposition& second);
    const wchar_t* GetHoleCalloutAlphanumricValue() const { return hole_callout_; }
    const wchar_t* GetFakeDimensionAlphanumricValue() const { return fake_dimension_; }

    // The record without its presence flag; what it holds depends on the save version.
    void Save(ENTITY_LIST& list) const;
    // Reads the record; `dimension_note` is the owner's note text, from which the structured
    // note and the two texts are rebuilt for files that do not hold them.
    void Restore(const wchar_t* dimension_note);

  private:
    void CopyOwnFields(const KEPXPMI_DIMENSION_INFO& other);
    void SetHoleCalloutAlphaNumericValue(const wchar_t* text);
    void SetFakeDimAlphaNumericValue(const wchar_t* text);
    void RebuildFromDimensionNote(const wchar_t* dimension_note);

    // The two extremities are present together or not at all.
    bool has_extremities_ = false;
    KEPposition first_extremity_;
    KEPposition second_extremity_;
    KEPXPMI_NOTE* note_ = nullptr;
    wchar_t* hole_callout_ = nullptr;
    wchar_t* fake_dimension_ = nullptr;
};

// The record behind a presence flag: 0 alone for none, else 1 and the record.
KEPXPMI_API void SaveDimensionInfo(KEPXPMI_DIMENSION_INFO* const info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then).
KEPXPMI_API KEPXPMI_DIMENSION_INFO* RestoreDimensionInfo(const wchar_t* dimension_note);
