/*
 * Lists the kernel's entity classes by the addresses of their type variables, in one table ended
 * by a null.
 */
#include "vexo/classes.hxx"

#include "vexo/assembly.hxx"
#include "vexo/collection.hxx"
#include "vexo/model.hxx"
#include "vexo/named_attrib.hxx"
#include "vexo/reference.hxx"

const int* const* vexo_kernel_classes() {
    // Holds addresses, not values, so a reader sees each type's current number; a new entry goes
    // before the null, where a walk stops.
    static const int* const classes[] = {
        &ATTRIB_TYPE,
        &KEPCOLLECTION_TYPE,
        &ATTRIB_COLLECTION_MEMBER_TYPE,
        &KEPGROUP_TYPE,
        &ATTRIB_REFERENCE_LINK_TYPE,
        &APOINT_TYPE,
        &BODY_TYPE,
        &FACE_TYPE,
        &EDGE_TYPE,
        &ATTRIB_GEN_NAME_TYPE,
        &ATTRIB_GEN_INTEGER_TYPE,
        &ATTRIB_GEN_REAL_TYPE,
        &ATTRIB_GEN_STRING_TYPE,
        &ATTRIB_GEN_WSTRING_TYPE,
        &ATTRIB_GEN_POSITION_TYPE,
        &ATTRIB_COMPONENT_ENTITY_PROP_OWNER_TYPE,
        nullptr,
    };
    return classes;
}
