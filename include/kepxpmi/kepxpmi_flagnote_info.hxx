#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_wide_text_info.hxx"

// The info record of a flag note: its text as a wide string, and where and how it is displayed
// (the base's display properties). It also keeps, once asked for it, the text in the multibyte
// encoding of the locale; that copy is neither saved nor copied.
class KEPXPMI_API KEPXPMI_FLAGNOTE_INFO : public KEPXPMI_WIDE_TEXT_INFO {
  public:
    // The text is copied when given.
    explicit KEPXPMI_FLAGNOTE_INFO(const wchar_t* text = nullptr,
                                   KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr);
    // The copy gets a clone of the source's display properties and its own text.
    KEPXPMI_FLAGNOTE_INFO(const KEPXPMI_FLAGNOTE_INFO& other) : KEPXPMI_WIDE_TEXT_INFO(other) {}
    // The copy names the source's display properties and has its own text.
    KEPXPMI_FLAGNOTE_INFO(const KEPXPMI_FLAGNOTE_INFO& other, same_display_properties_t same)
        : KEPXPMI_WIDE_TEXT_INFO(other, same) {}
    ~KEPXPMI_FLAGNOTE_INFO() override;

    // Adds the record's own size to both totals, whatever the flag.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;

    // The text in multibyte form, made on the first call; null without a text or when the
    // locale cannot represent it.
    const char* GetTextInChars();

  private:
    char* text_in_chars_ = nullptr;
};

// The record behind a presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveFlagNoteInfo(const KEPXPMI_FLAGNOTE_INFO* const info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then). Its
// display properties are a file index until FixPointers.
KEPXPMI_API KEPXPMI_FLAGNOTE_INFO* RestoreFlagNoteInfo();
