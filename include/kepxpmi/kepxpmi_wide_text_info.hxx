#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"

// The share of the text and flag-note infos that is the same: one wide text besides the base's
// display properties, saved after the base's fields.
class KEPXPMI_API KEPXPMI_WIDE_TEXT_INFO : public KEPXPMI_INFO {
  public:
    KEPXPMI_WIDE_TEXT_INFO& operator=(const KEPXPMI_WIDE_TEXT_INFO&) = delete;
    ~KEPXPMI_WIDE_TEXT_INFO() override;

    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    const wchar_t* GetText() const { return text_; }
    // Stores a copy of the text only when the info has none yet.
    void SetText(const wchar_t* text);

    // The fields of the file record, without the presence flag: the base's stamp and display
    // properties, then the text ("" when there is none).
    void Save(ENTITY_LIST& list) const;
    void Restore();

  protected:
    // The text is copied when given.
    KEPXPMI_WIDE_TEXT_INFO(const wchar_t* text, KEPXPMI_DISPLAY_PROPERTIES* display_properties);
    // The copy gets a clone of the source's display properties and its own text.
    KEPXPMI_WIDE_TEXT_INFO(const KEPXPMI_WIDE_TEXT_INFO& other);
    // The copy names the source's display properties and has its own text.
    KEPXPMI_WIDE_TEXT_INFO(const KEPXPMI_WIDE_TEXT_INFO& other, same_display_properties_t);
    // Takes the text over.
    void TakeText(wchar_t* text);

  private:
    wchar_t* text_ = nullptr;
};
