/*
 * Finds KEPXPMI attributes on entities, component handles, collections and models, and answers
 * questions about groups from a named integer attribute. The class methods pass the work to the
 * modeller's find calls and hand back a pointer, an outcome or a bool. The free get_ functions
 * instead walk the entity's own attribute chain through first_attribute and return 1 or 0, with
 * the attribute in an out parameter. Nothing is kept between calls.
 */
#include "kepxpmi/KEPIVexoPMIUtils.hxx"

#include "kepxpmi/att_kepxpmi_datum.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol.hxx"
#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi/att_kepxpmi_text.hxx"
#include "vexo/named_attrib.hxx"

namespace {

constexpr const char* group_type_name = "ATTRIB_XVEXO_GROUP_TYPE";
constexpr int manufacturing_group = 3;
constexpr int driving_dimension_group = 6;

// Whether the look-up of the named attribute succeeded; `found` is the attribute when it is an
// integer one, null otherwise.
bool find_named_integer(const ENTITY* entity, const char* name, const ATTRIB_GEN_INTEGER*& found) {
    ATTRIB_GEN_NAME* named = nullptr;
    // False stands only for a failed call; an attribute of another kind still counts as a
    // successful look-up.
    if (!api_find_named_attribute(entity, name, named).ok())
        return false;
    // The class test has to come before the cast, since a named attribute may hold something other
    // than an integer.
    found = is_ATTRIB_GEN_INTEGER(named) ? static_cast<const ATTRIB_GEN_INTEGER*>(named) : nullptr;
    return true;
}

bool group_type_is(const KEPGROUP* group, int type) {
    const ATTRIB_GEN_INTEGER* found = nullptr;
    // The look-up can succeed with `found` null, so both are tested before value() is read. A
    // group whose stored integer is 3 is a manufacturing group and not a driving-dimension one.
    return group != nullptr && find_named_integer(group, group_type_name, found) &&
           found != nullptr && found->value() == type;
}

template <class T>
int first_attribute(const ENTITY* entity, int (*is_class)(const ENTITY*), T*& found) {
    if (entity == nullptr)
        return 0;
    // The first match in chain order wins. On a 0 return `found` keeps what the caller put there,
    // so the return value must be tested first.
    for (ATTRIB* a = entity->attrib(); a != nullptr; a = a->next()) {
        if (is_class(a)) {
            found = static_cast<T*>(a);
            return 1;
        }
    }
    return 0;
}

}  // namespace

ATTRIB_KEPXPMI* KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromENTITY(const ENTITY* entity) {
    return static_cast<ATTRIB_KEPXPMI*>(find_any_attrib(entity, ATTRIB_KEPXPMI_TYPE));
}

ATTRIB_KEPXPMI* KEPIVexoPMIUtils::GetNextKEPXPMIAttribFromENTITY(const ENTITY*,
                                                                 const ATTRIB_KEPXPMI* current) {
    // The walk continues from `current` alone; the entity argument plays no part.
    return static_cast<ATTRIB_KEPXPMI*>(find_next_any_attrib(current, ATTRIB_KEPXPMI_TYPE));
}

ATTRIB_KEPXPMI* KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromComponentEntity(
    component_entity_handle* handle) {
    if (handle == nullptr)
        return nullptr;
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner = nullptr;
    const outcome result = api_asm_component_entity_get_property_owner(handle, owner, FALSE);
    // A failed call is reported through sys_error before `owner` is used, because this method has
    // no outcome to return.
    if (!result.ok())
        sys_error(result.error_number(), result.error_message());
    return static_cast<ATTRIB_KEPXPMI*>(find_any_attrib(owner, ATTRIB_KEPXPMI_TYPE));
}

outcome KEPIVexoPMIUtils::GetComponentEntitiesFromCollection(const KEPCOLLECTION* collection,
                                                             const asm_model* model,
                                                             component_entity_handle_list& found) {
    return api_asm_collection_get_component_entities(collection, model, found);
}

outcome KEPIVexoPMIUtils::GetPMIComponentEntitiesFromModel(const asm_model* model,
                                                           component_entity_handle_list& found) {
    return api_asm_model_find_component_entities_with_property(model, ATTRIB_KEPXPMI_TYPE, found);
}

bool KEPIVexoPMIUtils::GetIntegerAttribute(const ENTITY* entity, const char* name, int& value) {
    const ATTRIB_GEN_INTEGER* found = nullptr;
    if (entity == nullptr || name == nullptr || !find_named_integer(entity, name, found))
        return false;
    // An attribute that is not an integer one leaves `value` as it was although the result is
    // true, so callers should set `value` beforehand.
    if (found != nullptr)
        value = found->value();
    return true;
}

bool KEPIVexoPMIUtils::IsDrivingDimensionGroup(const KEPGROUP* group) {
    return group_type_is(group, driving_dimension_group);
}

bool KEPIVexoPMIUtils::IsManufacturing(const KEPGROUP* group) {
    return group_type_is(group, manufacturing_group);
}

int get_datum_attribute(const ENTITY* entity, ATTRIB_KEPXPMI_DATUM*& found) {
    return first_attribute(entity, is_ATTRIB_KEPXPMI_DATUM, found);
}

int get_geomtol_attribute(const ENTITY* entity, ATTRIB_KEPXPMI_GEOM_TOL*& found) {
    return first_attribute(entity, is_ATTRIB_KEPXPMI_GEOM_TOL, found);
}

int get_roughness_attribute(const ENTITY* entity, ATTRIB_KEPXPMI_ROUGHNESS*& found) {
    return first_attribute(entity, is_ATTRIB_KEPXPMI_ROUGHNESS, found);
}

int get_text_attribute(const ENTITY* entity, ATTRIB_KEPXPMI_TEXT*& found) {
    return first_attribute(entity, is_ATTRIB_KEPXPMI_TEXT, found);
}
