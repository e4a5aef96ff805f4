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

// --- Copies for a flattened assembly (KEPIVexoAssemblyFlattenAttribHelper) ---------------------

class ATTRIB_KEPXPMI_GEOM_TOL;
class ENTITY_LIST;
class KEPIVexoAssemblyFlattenAttribHelper;
class KEPXPMI_DATUM;
class KEPXPMI_DATUMTGT;
class component_handle;

// Whether the datum stands on component entities only: every target slot, in order, holds a
// target whose geometry is a collection of property owners (ATTRIB_COMPONENT_ENTITY_PROP_OWNER)
// and nothing else. An empty slot fails; a collection without members and a datum without
// targets pass.
KEPXPMI_API bool IsDatumOnComponentEntities(const KEPXPMI_DATUM* datum);

// The target that a flattened model gets for `target` (null for none, and for one whose
// geometry is not a collection), belonging to `datum` (which may be null): the helper's
// mapping of the geometry (MapCollection; no geometry without a helper), new points
// at the positions, the type, the narrow and wide name and note, a clone of the display
// properties, and what the target's own attributes give it. `component` is the path of the
// model that holds the target's property owners (null: the model being flattened); the new
// positions are placed by its placement, since positions do not move with their target.
KEPXPMI_API KEPXPMI_DATUMTGT* CopyDatumTargetForFlatten(
    KEPXPMI_DATUMTGT* target, KEPXPMI_DATUM* datum, component_handle* component,
    KEPIVexoAssemblyFlattenAttribHelper* helper);

// The datum that a flattened model gets for `datum` (null for none): the narrow and wide label,
// a clone of the display properties, as many target slots, and in each the target's copy
// (CopyDatumTargetForFlatten), which leaves a slot empty for a target not on a collection.
KEPXPMI_API KEPXPMI_DATUM* CopyDatumForFlatten(KEPXPMI_DATUM* datum, component_handle* component,
                                               KEPIVexoAssemblyFlattenAttribHelper* helper);

// The geometric tolerance that a flattened model gets for `attribute`, on the first flattened
// entity: the type, the all-around flag, the narrow note, an info with the wide note, the
// structured note and a clone of the display properties, and a row for each row, with copies of its
// zone modifiers and, when every datum that its frame names stands on component entities, a new
// frame whose references hold copies of those datums (CopyDatumForFlatten); any other frame is left
// out. The attribute's own attributes give the copy what they give a copied owner. True with no
// copy for no attribute or one without rows; false, with no copy, for no flattened entity.
KEPXPMI_API bool CopyGeomTolForFlatten(ATTRIB_KEPXPMI_GEOM_TOL* attribute, ENTITY_LIST& flattened,
                                       component_handle* component,
                                       KEPIVexoAssemblyFlattenAttribHelper* helper,
                                       ATTRIB_KEPXPMI_GEOM_TOL*& copy);
