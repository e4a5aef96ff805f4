/*
 * Makes KEPXPMI_API export symbols where KEPXPMI_BUILDING is defined and import them elsewhere.
 */
#pragma once

#include "vexo/export.hxx"

#if defined(KEPXPMI_BUILDING)
#define KEPXPMI_API VEXO_HELPER_EXPORT
#else
#define KEPXPMI_API VEXO_HELPER_IMPORT
#endif
