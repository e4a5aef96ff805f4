/*
 * Copies the attributes of an assembly component onto its flattened entities and remembers which
 * copy came from which source. process_attribute() has process_attribute_internal() choose the way
 * of copying by class, then records the pair twice: in one pair of lists for the whole model and
 * in one pair for each component. GetCopiedAttrib() and copy_for() look copies up there.
 * process_complex_collections_attribute() fills copied collections through those lookups, so the
 * attributes that are members have to be processed before it runs.
 */
#include "kepxpmi/KEPIVexoAssemblyFlattenAttribHelper.hxx"

#include <cstdint>

#include "kepxpmi/att_kepxpmi_datum.hxx"
#include "kepxpmi/att_kepxpmi_datum_target.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol.hxx"
#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi_flatten.hxx"
#include "vexo/named_attrib.hxx"

namespace {

constexpr const char* name_attribute = "ATTRIB_XVEXO_NAME";

// The entity of `list` at the index that `member` has in `keys`, or null.
ENTITY* counterpart(const ENTITY_LIST& keys, const ENTITY_LIST& list, const ENTITY* member) {
    // The two lists run in parallel, so an index found in one is valid for the other only as long
    // as both grow together.
    const int index = keys.lookup(member);
    return index >= 0 ? list[index] : nullptr;
}

}  // namespace

// A true result doesn't imply a copy: names, and datums not on component entities, are dealt with
// without one, and then no pair is recorded.
bool KEPIVexoAssemblyFlattenAttribHelper::process_attribute(ATTRIB* attribute,
                                                            ENTITY_LIST& flattened,
                                                            component_handle* component) {
    ATTRIB* copy = nullptr;
    const bool done = process_attribute_internal(attribute, flattened, component, copy);
    if (!done || attribute == nullptr || copy == nullptr)
        return done;
    // The model-wide record keeps the first copy of a source. If it is placed under components A
    // and then B, GetCopiedAttrib() still gives A's copy, while copy_for() finds B's by its
    // component.
    add_ori_copied_attrib_pair(attribute, copy);
    const auto next = static_cast<std::intptr_t>(placed_.size());
    // The key is offered the index just past the end of placed_. Getting that index back means the
    // component is new, and a slot is appended so that the index becomes valid.
    const std::intptr_t index = placed_index_.insert(placed_key(component), next);
    if (index == next)
        placed_.emplace_back();
    placed_pairs& pairs = placed_[static_cast<std::size_t>(index)];
    // Both lookups come before either add, so a repeated source or copy leaves both lists
    // untouched and their indices stay matched.
    if (pairs.sources.lookup(attribute) < 0 && pairs.copies.lookup(copy) < 0) {
        pairs.sources.add(attribute);
        pairs.copies.add(copy);
    }
    return done;
}

bool KEPIVexoAssemblyFlattenAttribHelper::process_attribute_internal(ATTRIB* attribute,
                                                                     ENTITY_LIST& flattened,
                                                                     component_handle* component,
                                                                     ATTRIB*& copy) {
    copy = nullptr;
    // The first flattened entity becomes the owner of a new copy; the name branch instead goes
    // through all of them.
    ENTITY* const first = flattened[0];
    if (is_ATTRIB_KEPXPMI_DATUM(attribute)) {
        KEPXPMI_DATUM* datum = static_cast<ATTRIB_KEPXPMI_DATUM*>(attribute)->get_datum();
        // Tested before the owner, so such a datum counts as dealt with even when there is no
        // flattened entity.
        if (datum != nullptr && !IsDatumOnComponentEntities(datum))
            return true;
        if (first == nullptr)
            return false;
        copy = new ATTRIB_KEPXPMI_DATUM(first, CopyDatumForFlatten(datum, component, this));
    } else if (is_ATTRIB_KEPXPMI_GEOM_TOL(attribute)) {
        ATTRIB_KEPXPMI_GEOM_TOL* made = nullptr;
        const bool done = CopyGeomTolForFlatten(static_cast<ATTRIB_KEPXPMI_GEOM_TOL*>(attribute),
                                                flattened, component, this, made);
        copy = made;
        // Returns directly, so copy_own_attributes() at the end is not called from here for a
        // tolerance.
        return done;
    } else if (is_ATTRIB_GEN_STRING(attribute) || is_ATTRIB_GEN_WSTRING(attribute)) {
        if (first == nullptr)
            return false;
        for (int i = 0; i < flattened.count(); ++i) {
            ATTRIB_GEN_NAME* name = nullptr;
            api_find_named_attribute(flattened[i], name_attribute, name);
            // An entity that already has a name attribute keeps it. The copies made here aren't
            // handed back through copy, so they enter neither record.
            if (name == nullptr)
                attribute->copy_owner(flattened[i]);
        }
        return true;
    } else if (is_ATTRIB_KEPXPMI_TEXT(attribute)) {
        if (first == nullptr)
            return false;
        const auto* source = static_cast<ATTRIB_KEPXPMI_TEXT*>(attribute);
        // A note of the older form makes its info first, so that the copy shows its text. The
        // copy keeps the multibyte text too: saves below 1800 write that alone.
        source->PopulatePMITextInfo();
        auto* text = new ATTRIB_KEPXPMI_TEXT(first, source->get_text());
        source->CopyNonOwnerDataTo(*text);
        copy = text;
    } else if (is_ATTRIB_KEPXPMI_ROUGHNESS(attribute)) {
        if (first == nullptr)
            return false;
        auto* source = static_cast<ATTRIB_KEPXPMI_ROUGHNESS*>(attribute);
        // A symbol of the older form makes its info first (asking for its display properties
        // does), so that the copy shows its fields; the copy has the narrow fields too.
        source->get_display_properties();
        copy = source->Copy(first);
    } else if (is_ATTRIB_KEPXPMI_DATUM_TARGET(attribute)) {
        KEPXPMI_DATUMTGT* target =
            static_cast<ATTRIB_KEPXPMI_DATUM_TARGET*>(attribute)->get_datum_target();
        if (first == nullptr || target == nullptr)
            return false;
        copy = new ATTRIB_KEPXPMI_DATUM_TARGET(
            first, CopyDatumTargetForFlatten(target, nullptr, component, this));
    } else {
        return false;
    }
    kepxpmi_detail::copy_own_attributes(attribute, copy);
    return true;
}

// Refuses a pair if either side is already recorded, which keeps the relation one to one and the
// first pair in force.
bool KEPIVexoAssemblyFlattenAttribHelper::add_ori_copied_attrib_pair(ATTRIB* source, ATTRIB* copy) {
    if (source == nullptr || copy == nullptr || source_attributes_.lookup(source) >= 0 ||
        copied_attributes_.lookup(copy) >= 0)
        return false;
    source_attributes_.add(source);
    copied_attributes_.add(copy);
    return true;
}

// All four are emptied together: placed_index_ holds positions in placed_, and a leftover pair
// would make a later lookup return a copy from the failed attempt.
void KEPIVexoAssemblyFlattenAttribHelper::forget_failed_flattening() {
    source_attributes_.clear();
    copied_attributes_.clear();
    placed_.clear();
    placed_index_.clear();
}

ATTRIB* KEPIVexoAssemblyFlattenAttribHelper::GetCopiedAttrib(const ATTRIB* source) const {
    return static_cast<ATTRIB*>(counterpart(source_attributes_, copied_attributes_, source));
}

// Null both when nothing was recorded for the component and when the component has no copy of this
// source. A null component stands for the model's own pairs.
ATTRIB* KEPIVexoAssemblyFlattenAttribHelper::copy_for(const ATTRIB* source,
                                                      const component_handle* component) const {
    const std::intptr_t* index = placed_index_.find(placed_key(component));
    if (index == nullptr)
        return nullptr;
    const placed_pairs& pairs = placed_[static_cast<std::size_t>(*index)];
    return static_cast<ATTRIB*>(counterpart(pairs.sources, pairs.copies, source));
}

const void* KEPIVexoAssemblyFlattenAttribHelper::placed_key(const component_handle* component) {
    // The table takes no null key; a copy of the helper keeps finding the model's own pairs.
    static const char no_component = 0;
    return component != nullptr ? static_cast<const void*>(component) : &no_component;
}

// Returns a new collection that can be smaller than the source: members that aren't component
// property owners are passed over, as are those without a flattened list. Of each list found, only
// the first entity is added.
KEPCOLLECTION* KEPIVexoAssemblyFlattenAttribHelper::MapCollection(const KEPCOLLECTION* source,
                                                                  component_handle* component) {
    auto* mapped = new KEPCOLLECTION();
    for (int i = 0; i < source->member_count(); ++i) {
        const ENTITY* member = source->member(i);
        if (!is_ATTRIB_COMPONENT_ENTITY_PROP_OWNER(member))
            continue;
        ENTITY_LIST* flattened = get_flattened_ents(
            component, nullptr,
            static_cast<const ATTRIB_COMPONENT_ENTITY_PROP_OWNER*>(member)->get_component_entity());
        if (flattened != nullptr)
            mapped->add_ent((*flattened)[0]);
    }
    return mapped;
}

// The lists are parallel: copies[k] is the copy of sources[k]. The first entry that isn't a
// collection ends the work with false, and collections filled before it stay filled.
bool KEPIVexoAssemblyFlattenAttribHelper::process_complex_collections_attribute(
    ENTITY_LIST sources, ENTITY_LIST copies, component_handle* component) {
    for (int k = 0; k < sources.count(); ++k) {
        if (!is_KEPCOLLECTION(sources[k]))
            return false;
        const auto* source = static_cast<const KEPCOLLECTION*>(sources[k]);
        if (!is_KEPCOLLECTION(copies[k]))
            return false;
        auto* copy = static_cast<KEPCOLLECTION*>(copies[k]);
        // A copy with at least as many members as its source counts as filled, so a second call
        // does not add the members again.
        if (copy->member_count() >= source->member_count())
            continue;
        for (int m = 0; m < source->member_count(); ++m) {
            const ENTITY* member = source->member(m);
            if (is_ATTRIB_KEPXPMI(member)) {
                const auto* attribute = static_cast<const ATTRIB*>(member);
                ATTRIB* made = copy_for(attribute, component);
                // The copy made for this component comes first; the model-wide one serves when
                // this component has none.
                copy->add_ent(made != nullptr ? made : GetCopiedAttrib(attribute));
            } else if (is_KEPCOLLECTION(member)) {
                // A nested collection is matched through the same parallel lists, so it is found
                // whether its own turn in the loop has come or not. Members of other classes are
                // left out.
                copy->add_ent(counterpart(sources, copies, member));
            }
        }
    }
    return true;
}
