#include "kepxpmi/att_kepxpmi.hxx"

#include "vexo/file.hxx"

VEXO_DEFINE_ENTITY(ATTRIB_KEPXPMI, ATTRIB, "kepxpmi", ATTRIB_subclasses)
VEXO_DEFINE_NO_FIELDS(ATTRIB_KEPXPMI)

ATTRIB_KEPXPMI::ATTRIB_KEPXPMI(ENTITY* owner) : ATTRIB(owner) {}
