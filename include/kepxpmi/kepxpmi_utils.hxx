#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "vexo/values.hxx"

class ENTITY;
class KEPXPMI_DISPLAY_PROPERTIES;
class KEPXPMI_TEXT_PROPERTIES;
class KEPXPMI_INFO;

// String helpers shared by every PMI class. Strings are zero-terminated arrays from the tracked
// allocator (release with vexo_delete_array); null means absent. An absent source leaves the
// target as it was; otherwise the target receives a new array and its previous value is not
// released, so callers pass an absent target or release it first.
KEPXPMI_API void CopyString(const char* source, char*& target);
KEPXPMI_API void CopyWideString(const wchar_t* source, wchar_t*& target);

// Conversions between wide text and the multibyte encoding of the locale the application has
// set. A text the locale cannot represent gives an absent target, never a partial one.
KEPXPMI_API void ConvertToWideString(const char* source, wchar_t*& target);
KEPXPMI_API void ConvertToString(const wchar_t* source, char*& target);

// A new, independent display properties entity with the same content as the source (null for a
// null source).
KEPXPMI_API KEPXPMI_DISPLAY_PROPERTIES* CloneDisplayProperties(KEPXPMI_DISPLAY_PROPERTIES* source);

// Makes the info record that an object created without one should have.
KEPXPMI_API int BuildPMIInfo(ENTITY* object, KEPXPMI_TEXT_PROPERTIES* text_properties,
                             KEPXPMI_INFO*& record);

KEPXPMI_API logical GetNamedPosition(const ENTITY* entity, const char* name, KEPposition& position);
