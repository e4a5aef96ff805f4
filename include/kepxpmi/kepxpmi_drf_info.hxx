#pragma once

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_noted_info.hxx"

class KEPXPMI_DRF;

// The presentation record of a datum reference frame: its note as wide text and the display
// properties, written inline in the frame's record from save version 1800 on.
class KEPXPMI_API KEPXPMI_DRF_INFO : public KEPXPMI_NOTED_INFO {
  public:
    using KEPXPMI_NOTED_INFO::KEPXPMI_NOTED_INFO;
    // The wide form of the frame's multibyte note, without display properties: the record the
    // info builder makes for a frame that has none.
    explicit KEPXPMI_DRF_INFO(KEPXPMI_DRF* const frame);
};

// The record behind its presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveDatumRefFrameInfo(KEPXPMI_DRF_INFO* const info, ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then).
KEPXPMI_API KEPXPMI_DRF_INFO* RestoreDatumRefFrameInfo();
