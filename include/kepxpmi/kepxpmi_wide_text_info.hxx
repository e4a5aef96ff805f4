#pragma once

#include <cwchar>
#include <memory>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_info.hxx"
#include "vexo/file.hxx"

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

// The record behind a presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveWideTextInfo(const KEPXPMI_WIDE_TEXT_INFO* info, ENTITY_LIST& list);
// A new record of the derived class, or null when the flag read is anything but 1 (nothing more
// is read then). Its display properties are a file index until FixPointers.
template <class Info>
Info* RestoreWideTextInfo() {
    if (read_int() != 1)
        return nullptr;
    // Held by the guard until it is read whole, so that a damaged file leaks nothing.
    std::unique_ptr<Info> info(new Info());
    info->Restore();
    return info.release();
}
