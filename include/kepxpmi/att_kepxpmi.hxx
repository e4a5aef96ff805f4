#pragma once

#include "kepxpmi/export.hxx"
#include "vexo/attrib.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_KEPXPMI, KEPXPMI_API)

// The root of every PMI attribute. It adds no data to ATTRIB: it gives all PMI attributes one
// type number, so that a search for ATTRIB_KEPXPMI_TYPE finds any of them.
class KEPXPMI_API ATTRIB_KEPXPMI : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_KEPXPMI, ATTRIB)

    explicit ATTRIB_KEPXPMI(ENTITY* owner = nullptr);
    ATTRIB_KEPXPMI(const ATTRIB_KEPXPMI&) = default;
    ATTRIB_KEPXPMI& operator=(const ATTRIB_KEPXPMI&) = default;

  protected:
    ~ATTRIB_KEPXPMI() override = default;
};
