/*
 * Defines the base class of the KEPXPMI attributes and its move on a merge.
 */
#include "kepxpmi/att_kepxpmi.hxx"

#include "vexo/file.hxx"

VEXO_DEFINE_ENTITY(ATTRIB_KEPXPMI, ATTRIB, "kepxpmi", ATTRIB_subclasses)
VEXO_DEFINE_NO_FIELDS(ATTRIB_KEPXPMI)

ATTRIB_KEPXPMI::ATTRIB_KEPXPMI(ENTITY* owner) : ATTRIB(owner) {}

void ATTRIB_KEPXPMI::move_to_survivor_without_one(ENTITY* survivor) {
    // A survivor that already has such an attribute keeps its own.
    if (survivor != nullptr &&
        find_attrib(survivor, ATTRIB_KEPXPMI_TYPE, identity(vexo_level + 1)) == nullptr)
        move(survivor);
}
