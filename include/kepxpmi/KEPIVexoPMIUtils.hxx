#pragma once

#include "kepxpmi/export.hxx"
#include "vexo/assembly.hxx"

class ATTRIB_KEPXPMI;
class ATTRIB_KEPXPMI_DATUM;
class ATTRIB_KEPXPMI_GEOM_TOL;
class ATTRIB_KEPXPMI_ROUGHNESS;
class ATTRIB_KEPXPMI_TEXT;

// Finding PMI on entities and on the component entities of an assembly, and telling two kinds
// of group apart. Everything here only reads.
class KEPXPMI_API KEPIVexoPMIUtils {
  public:
    // The first PMI attribute in the entity's chain, or null.
    static ATTRIB_KEPXPMI* GetFirstKEPXPMIAttribFromENTITY(const ENTITY* entity);
    // The next PMI attribute after `current` in its chain, or null. The entity is not needed.
    static ATTRIB_KEPXPMI* GetNextKEPXPMIAttribFromENTITY(const ENTITY* entity,
                                                          const ATTRIB_KEPXPMI* current);
    // The first PMI attribute on the component entity's property owner; null for no handle, no
    // owner or no PMI. A kernel error (a handle whose model is gone) is raised again.
    static ATTRIB_KEPXPMI* GetFirstKEPXPMIAttribFromComponentEntity(
        component_entity_handle* handle);
    // The component entities of the model that the collection's members stand for.
    static outcome GetComponentEntitiesFromCollection(const KEPCOLLECTION* collection,
                                                      const asm_model* model,
                                                      component_entity_handle_list& found);
    // The component entities of the model whose property owners carry PMI.
    static outcome GetPMIComponentEntitiesFromModel(const asm_model* model,
                                                    component_entity_handle_list& found);
    // False for a null entity or name. Otherwise whether the look-up of the named attribute
    // succeeded; when it found an integer attribute, `value` receives its value. A named
    // attribute of another kind gives no value: `value` stays as it was.
    static bool GetIntegerAttribute(const ENTITY* entity, const char* name, int& value);
    // Whether the group's "ATTRIB_XVEXO_GROUP_TYPE" is 6 (driving dimensions) or 3
    // (manufacturing); false for no group and for a group without that integer.
    static bool IsDrivingDimensionGroup(const KEPGROUP* group);
    static bool IsManufacturing(const KEPGROUP* group);
};

// The first attribute of the class on the entity, stored in `found`: 1. For a null entity or
// none of that class: 0, and `found` stays as it was.
KEPXPMI_API int get_datum_attribute(const ENTITY* entity, ATTRIB_KEPXPMI_DATUM*& found);
KEPXPMI_API int get_geomtol_attribute(const ENTITY* entity, ATTRIB_KEPXPMI_GEOM_TOL*& found);
KEPXPMI_API int get_roughness_attribute(const ENTITY* entity, ATTRIB_KEPXPMI_ROUGHNESS*& found);
KEPXPMI_API int get_text_attribute(const ENTITY* entity, ATTRIB_KEPXPMI_TEXT*& found);
