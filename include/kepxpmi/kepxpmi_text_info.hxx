#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_wide_text_info.hxx"

class ATTRIB_KEPXPMI_TEXT;

// The info record of a text note: its text as a wide string, and where and how it is displayed
// (the base's display properties). Written inline in the note's record from version 1800 on.
class KEPXPMI_API KEPXPMI_TEXT_INFO : public KEPXPMI_WIDE_TEXT_INFO {
  public:
    // The text is copied when given.
    explicit KEPXPMI_TEXT_INFO(const wchar_t* text = nullptr,
                               KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr);
    // The info an older note should have: its multibyte text in wide form, no display
    // properties.
    explicit KEPXPMI_TEXT_INFO(ATTRIB_KEPXPMI_TEXT* const attribute);
    // The copy gets a clone of the source's display properties and its own text.
    KEPXPMI_TEXT_INFO(const KEPXPMI_TEXT_INFO& other) = default;
    // The copy names the source's display properties and has its own text.
    KEPXPMI_TEXT_INFO(const KEPXPMI_TEXT_INFO& other, same_display_properties_t same)
        : KEPXPMI_WIDE_TEXT_INFO(other, same) {}

    // Adds the record's own size to both totals, whatever the flag.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
};

// The record behind a presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveTextInfo(const KEPXPMI_TEXT_INFO* const info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then). Its
// display properties are a file index until FixPointers.
KEPXPMI_API KEPXPMI_TEXT_INFO* RestoreTextInfo();
