#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"

class ATTRIB_KEPXPMI_TEXT;

// The info record of a text note: its text as a wide string, and where and how it is displayed
// (the base's display properties). Written inline in the note's record from version 1800 on.
class KEPXPMI_API KEPXPMI_TEXT_INFO : public KEPXPMI_INFO {
  public:
    // The text is copied when given.
    explicit KEPXPMI_TEXT_INFO(const wchar_t* text = nullptr,
                               KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr);
    // The info an older note should have: its multibyte text in wide form, no display
    // properties.
    explicit KEPXPMI_TEXT_INFO(ATTRIB_KEPXPMI_TEXT* const attribute);
    // The copy gets a clone of the source's display properties and its own text.
    KEPXPMI_TEXT_INFO(const KEPXPMI_TEXT_INFO& other);
    // The copy names the source's display properties and has its own text.
    KEPXPMI_TEXT_INFO(const KEPXPMI_TEXT_INFO& other, same_display_properties_t);
    KEPXPMI_TEXT_INFO& operator=(const KEPXPMI_TEXT_INFO&) = delete;
    ~KEPXPMI_TEXT_INFO() override;

    // Adds the record's own size to both totals, whatever the flag.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    const wchar_t* GetText() const { return text_; }
    // Stores a copy of the text only when the info has none yet.
    void SetText(const wchar_t* text);

    // The fields of the file record, without the presence flag.
    void Save(ENTITY_LIST& list) const;
    void Restore();

  private:
    wchar_t* text_ = nullptr;
};

// The record behind a presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveTextInfo(const KEPXPMI_TEXT_INFO* const info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then). Its
// display properties are a file index until FixPointers.
KEPXPMI_API KEPXPMI_TEXT_INFO* RestoreTextInfo();
