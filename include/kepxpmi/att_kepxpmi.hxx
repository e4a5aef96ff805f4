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
    // The merge rule of the PMI attributes whose owner departs: move onto the survivor unless
    // that carries an attribute of this one's class already.
    void move_to_survivor_without_one(ENTITY* survivor);
};
