#pragma once

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_noted_info.hxx"

class KEPXPMI_DREF;

// The presentation record of a datum reference: its note as wide text and the display
// properties, written inline in the reference's record from save version 1800 on.
class KEPXPMI_API KEPXPMI_DREF_INFO : public KEPXPMI_NOTED_INFO {
  public:
    using KEPXPMI_NOTED_INFO::KEPXPMI_NOTED_INFO;
    // The wide form of the reference's multibyte note, without display properties: the record the
    // info builder makes for a reference that has none.
    explicit KEPXPMI_DREF_INFO(KEPXPMI_DREF* const reference);
};

// The record behind its presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveDatumRefInfo(KEPXPMI_DREF_INFO* const info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then).
KEPXPMI_API KEPXPMI_DREF_INFO* RestoreDatumRefInfo();
