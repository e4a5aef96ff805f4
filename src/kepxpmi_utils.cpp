#include "kepxpmi/kepxpmi_utils.hxx"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <vector>

#include "kepxpmi/KEPIVexoAssemblyFlattenAttribHelper.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol_row.hxx"
#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/att_kepxpmi_zone_modifier.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datum_info.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_datumtgt_info.hxx"
#include "kepxpmi/kepxpmi_dimension.hxx"
#include "kepxpmi/kepxpmi_dimension_info.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_dref_info.hxx"
#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_drf_info.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_geom_tol_info.hxx"
#include "kepxpmi/kepxpmi_info.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_modified_datum.hxx"
#include "kepxpmi/kepxpmi_roughness_info.hxx"
#include "kepxpmi/kepxpmi_text_info.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "kepxpmi_flatten.hxx"
#include "vexo/api.hxx"
#include "vexo/assembly.hxx"
#include "vexo/memory.hxx"
#include "vexo/named_attrib.hxx"
#include "vexo/reference.hxx"

void CopyString(const char* source, char*& target) {
    if (!source)
        return;
    const std::size_t length = std::strlen(source);
    target = vexo_new_array<char>(length + 1);
    std::memcpy(target, source, length + 1);
}

void CopyWideString(const wchar_t* source, wchar_t*& target) {
    if (!source)
        return;
    const std::size_t length = std::wcslen(source);
    target = vexo_new_array<wchar_t>(length + 1);
    std::wmemcpy(target, source, length + 1);
}

void ConvertToWideString(const char* source, wchar_t*& target) {
    if (!source)
        return;
    target = nullptr;
    std::mbstate_t state{};
    const char* cursor = source;
    const std::size_t length = std::mbsrtowcs(nullptr, &cursor, 0, &state);
    if (length == static_cast<std::size_t>(-1))
        return;
    wchar_t* converted = vexo_new_array<wchar_t>(length + 1);
    state = std::mbstate_t{};
    cursor = source;
    if (std::mbsrtowcs(converted, &cursor, length + 1, &state) == static_cast<std::size_t>(-1)) {
        vexo_delete_array(converted);
        return;
    }
    converted[length] = L'\0';
    target = converted;
}

namespace {

// The basic character set (C11 5.2.1) without the null character.
bool in_basic_character_set(wchar_t c) {
    const bool printable = c >= L' ' && c <= L'~' && c != L'$' && c != L'@' && c != L'`';
    return printable || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

}  // namespace

void ConvertToString(const wchar_t* source, char*& target) {
    if (!source)
        return;
    target = nullptr;
#ifndef __STDC_MB_MIGHT_NEQ_WC__
    // A character of the basic set is one byte in every locale, and its wide code is that
    // byte's value (C11 7.19), so a text of them alone is its own multibyte form: most of a
    // model's texts are, and a restore converts each of them.
    const std::size_t wide_length = std::wcslen(source);
    if (std::all_of(source, source + wide_length, in_basic_character_set)) {
        char* copied = vexo_new_array<char>(wide_length + 1);
        std::transform(source, source + wide_length, copied,
                       [](wchar_t c) { return static_cast<char>(c); });
        target = copied;
        return;
    }
#endif
    // A text whose length cannot be measured holds a character the locale cannot represent;
    // converting it into a guessed length could only stop short and give a truncated text.
    std::mbstate_t state{};
    const wchar_t* cursor = source;
    const std::size_t length = std::wcsrtombs(nullptr, &cursor, 0, &state);
    if (length == static_cast<std::size_t>(-1))
        return;
    char* converted = vexo_new_array<char>(length + 1);
    state = std::mbstate_t{};
    cursor = source;
    if (std::wcsrtombs(converted, &cursor, length + 1, &state) == static_cast<std::size_t>(-1)) {
        vexo_delete_array(converted);
        return;
    }
    converted[length] = '\0';
    target = converted;
}

// --- Display properties, the info builder and named positions ------------------------------

KEPXPMI_DISPLAY_PROPERTIES* CloneDisplayProperties(KEPXPMI_DISPLAY_PROPERTIES* source) {
    if (source == nullptr)
        return nullptr;
    // Always with a position record: a source without one gives the origin and zero vectors.
    auto* position = new KEPXPMI_DISPLAY_POSITION_INFO(
        source->get_disp_pt(), source->get_disp_plane_normal(), source->get_primary_direction());
    const VOID_LIST source_leaders = source->get_leaders();
    VOID_LIST leaders;
    for (int i = 0; i < source_leaders.count(); ++i) {
        const auto* leader = static_cast<const KEPXPMI_LEADER_GEN*>(source_leaders[i]);
        leaders.add(new KEPXPMI_LEADER_GEN(leader->get_head_pt(), leader->get_tail_pt()));
    }
    ENTITY* text_properties = nullptr;
    if (source->get_text_properties() != nullptr)
        api_copy_entity(source->get_text_properties(), text_properties);
    return new KEPXPMI_DISPLAY_PROPERTIES(new KEPXPMI_DISPLAY_PROPERTIES_INFO(
        position, leaders, static_cast<KEPXPMI_TEXT_PROPERTIES*>(text_properties)));
}

namespace {

// The info record of each class of PMI object that keeps one, made from the object's own data.
// The first class whose type test the object answers wins, so the rows keep this order: text,
// roughness and geometric tolerance attributes, datum, datum target, dimension, datum reference
// frame, datum reference. Each record class adds its row (and one to the count) as it is written.
struct info_case {
    int (*is_class)(const ENTITY* object);
    KEPXPMI_INFO* (*make)(ENTITY* object);
};
template <class Object, class Info>
KEPXPMI_INFO* make_info(ENTITY* object) {
    return new Info(static_cast<Object*>(object));
}
const std::array<info_case, 8> info_cases{{
    {is_ATTRIB_KEPXPMI_TEXT, make_info<ATTRIB_KEPXPMI_TEXT, KEPXPMI_TEXT_INFO>},
    {is_ATTRIB_KEPXPMI_ROUGHNESS, make_info<ATTRIB_KEPXPMI_ROUGHNESS, KEPXPMI_ROUGHNESS_INFO>},
    {is_ATTRIB_KEPXPMI_GEOM_TOL, make_info<ATTRIB_KEPXPMI_GEOM_TOL, KEPXPMI_GEOM_TOL_INFO>},
    {is_KEPXPMI_DATUM, make_info<KEPXPMI_DATUM, KEPXPMI_DATUM_INFO>},
    {is_KEPXPMI_DATUMTGT, make_info<KEPXPMI_DATUMTGT, KEPXPMI_DATUMTGT_INFO>},
    // No display properties, an empty structured note, no texts.
    {is_KEPXPMI_DIMENSION, [](ENTITY*) -> KEPXPMI_INFO* { return new KEPXPMI_DIMENSION_INFO(); }},
    {is_KEPXPMI_DRF, make_info<KEPXPMI_DRF, KEPXPMI_DRF_INFO>},
    {is_KEPXPMI_DREF, make_info<KEPXPMI_DREF, KEPXPMI_DREF_INFO>},
}};

KEPXPMI_INFO* MakeInfoForClass(ENTITY* object) {
    for (const info_case& c : info_cases) {
        if (c.is_class(object))
            return c.make(object);
    }
    return nullptr;
}

}  // namespace

int BuildPMIInfo(ENTITY* object, KEPXPMI_TEXT_PROPERTIES* text_properties, KEPXPMI_INFO*& record) {
    if (object == nullptr)
        return 0;
    if (record != nullptr)
        return 1;
    record = MakeInfoForClass(object);
    // Display properties are made only for a record to name: nothing else would refer to them
    // or release them.
    if (record != nullptr)
        record->SetDisplayProperties(DisplayPropertiesFromExtendedInfo(object, text_properties));
    return 1;
}

logical GetNamedPosition(const ENTITY* entity, const char* name, KEPposition& position) {
    if (entity == nullptr || name == nullptr)
        return FALSE;
    ATTRIB_GEN_NAME* found = nullptr;
    if (!api_find_named_attribute(entity, name, found).ok() || !is_ATTRIB_GEN_POSITION(found))
        return FALSE;
    position = static_cast<ATTRIB_GEN_POSITION*>(found)->value();
    return TRUE;
}

// --- Copies for a flattened assembly -----------------------------------------------------------

void kepxpmi_detail::copy_own_attributes(const ENTITY* source, ENTITY* copy) {
    // The copy may be given attributes that its owner's chain holds, so the chain is read first.
    std::vector<ATTRIB*> own;
    for (ATTRIB* a = source->attrib(); a != nullptr; a = a->next()) {
        if (!is_ATTRIB_COLLECTION_MEMBER(a) && !is_ATTRIB_REFERENCE_LINK(a))
            own.push_back(a);
    }
    for (ATTRIB* a : own)
        a->copy_owner(copy);
}

bool IsDatumOnComponentEntities(const KEPXPMI_DATUM* datum) {
    for (int i = 0; i < datum->get_datumtgt_count(); ++i) {
        const KEPXPMI_DATUMTGT* target = datum->get_datumtgt_at(i);
        if (target == nullptr || !is_KEPCOLLECTION(target->get_geometry()))
            return false;
        const auto* geometry = static_cast<const KEPCOLLECTION*>(target->get_geometry());
        for (int m = 0; m < geometry->member_count(); ++m) {
            if (!is_ATTRIB_COMPONENT_ENTITY_PROP_OWNER(geometry->member(m)))
                return false;
        }
    }
    return true;
}

namespace {

APOINT* placed_point(const APOINT* source, const component_handle* component) {
    if (source == nullptr)
        return nullptr;
    KEPposition at = source->coords();
    if (component != nullptr)
        at *= component->placement();
    return new APOINT(at);
}

// Every modified datum of the frame that holds a datum holds one on component entities: a
// frame naming any datum of a part's own geometry cannot stand in the flattened model.
bool frame_on_component_entities(const KEPXPMI_DRF& frame) {
    for (int i = 0; i < frame.get_dref_count(); ++i) {
        const KEPXPMI_DREF* reference = frame.get_dref_at(i);
        for (int j = 0; reference != nullptr && j < reference->GetModifiedDatumCount(); ++j) {
            KEPXPMI_MODIFIED_DATUM* modified = nullptr;
            reference->GetDatumAt(j, modified);
            if (modified != nullptr && modified->GetDatum() != nullptr &&
                !IsDatumOnComponentEntities(modified->GetDatum()))
                return false;
        }
    }
    return true;
}

// The datums of a frame are moved by no transform of the tolerance naming them, so the copy
// made for a component's model is placed here, as its targets' positions are.
KEPXPMI_DATUM* placed_datum(KEPXPMI_DATUM* datum, const component_handle* component) {
    if (datum != nullptr && component != nullptr && !component->placement().is_identity()) {
        ENTITY_LIST done;
        datum->apply_transform(component->placement(), done, 0, 1);
    }
    return datum;
}

KEPXPMI_DREF* copy_reference(const KEPXPMI_DREF& source, component_handle* component,
                             KEPIVexoAssemblyFlattenAttribHelper* helper) {
    const wchar_t* wide_note = source.get_wnote();
    auto* reference = new KEPXPMI_DREF(
        source.get_note(), wide_note != nullptr ? new KEPXPMI_DREF_INFO(wide_note) : nullptr);
    reference->SetModifiedDatumCount(source.GetModifiedDatumCount());
    for (int j = 0; j < source.GetModifiedDatumCount(); ++j) {
        KEPXPMI_MODIFIED_DATUM* modified = nullptr;
        source.GetDatumAt(j, modified);
        if (modified != nullptr)
            reference->SetDatumAt(
                j, DoDeepCopy(*modified, placed_datum(CopyDatumForFlatten(modified->GetDatum(),
                                                                          component, helper),
                                                      component)));
    }
    return reference;
}

// The references keep their slots, empty ones too, so each stays in its compartment.
KEPXPMI_DRF* copy_frame(const KEPXPMI_DRF& source, component_handle* component,
                        KEPIVexoAssemblyFlattenAttribHelper* helper) {
    auto* frame =
        new KEPXPMI_DRF(ENTITY_LIST(), source.get_note(), new KEPXPMI_DRF_INFO(source.get_wnote()));
    frame->set_number_of_dref(source.get_dref_count());
    for (int i = 0; i < source.get_dref_count(); ++i) {
        if (const KEPXPMI_DREF* reference = source.get_dref_at(i))
            frame->set_dref_at(i, copy_reference(*reference, component, helper));
    }
    return frame;
}

KEPXPMI_GEOM_TOL_ROW* copy_row(const KEPXPMI_GEOM_TOL_ROW& source, component_handle* component,
                               KEPIVexoAssemblyFlattenAttribHelper* helper) {
    // A row counting modifiers without an array of them holds none: so does its copy, which
    // keeps the count as the row does.
    const int count = source.GetZoneModifierCount();
    const bool held = count > 0 && source.GetZoneModifierAt(0) != nullptr;
    KEPXPMI_ZONE_MODIFIER** modifiers =
        held ? vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(static_cast<std::size_t>(count)) : nullptr;
    for (int j = 0; held && j < count; ++j)
        modifiers[j] = new KEPXPMI_ZONE_MODIFIER(*source.GetZoneModifierAt(j));
    const KEPXPMI_DRF* frame = source.GetDRF();
    return new KEPXPMI_GEOM_TOL_ROW(source.GetModDiaType(), source.GetToleranceMagnitude(),
                                    source.GetRefinementTol(), source.GetRateUnit1(),
                                    source.GetRateUnit2(), count, modifiers,
                                    frame != nullptr && frame_on_component_entities(*frame)
                                        ? copy_frame(*frame, component, helper)
                                        : nullptr);
}

}  // namespace

KEPXPMI_DATUMTGT* CopyDatumTargetForFlatten(KEPXPMI_DATUMTGT* target, KEPXPMI_DATUM* datum,
                                            component_handle* component,
                                            KEPIVexoAssemblyFlattenAttribHelper* helper) {
    if (target == nullptr || !is_KEPCOLLECTION(target->get_geometry()))
        return nullptr;
    const auto* geometry = static_cast<const KEPCOLLECTION*>(target->get_geometry());
    auto* info =
        new KEPXPMI_DATUMTGT_INFO(target->get_wname(), target->get_wnote(),
                                  CloneDisplayProperties(target->get_display_properties()));
    auto* copy = new KEPXPMI_DATUMTGT(
        helper != nullptr ? helper->MapCollection(geometry, component) : nullptr, datum,
        target->get_datum_target_type(), placed_point(target->get_position1(), component),
        placed_point(target->get_position2(), component), target->get_name(), target->get_note(),
        info);
    kepxpmi_detail::copy_own_attributes(target, copy);
    return copy;
}

KEPXPMI_DATUM* CopyDatumForFlatten(KEPXPMI_DATUM* datum, component_handle* component,
                                   KEPIVexoAssemblyFlattenAttribHelper* helper) {
    if (datum == nullptr)
        return nullptr;
    auto* info = new KEPXPMI_DATUM_INFO(datum->get_wlabel(),
                                        CloneDisplayProperties(datum->get_display_properties()));
    auto* copy = new KEPXPMI_DATUM(datum->get_label(), info);
    copy->set_datumtgt_count(datum->get_datumtgt_count());
    for (int i = 0; i < datum->get_datumtgt_count(); ++i) {
        copy->set_datumtgt_at(
            i, CopyDatumTargetForFlatten(datum->get_datumtgt_at(i), copy, component, helper));
    }
    return copy;
}

bool CopyGeomTolForFlatten(ATTRIB_KEPXPMI_GEOM_TOL* attribute, ENTITY_LIST& flattened,
                           component_handle* component, KEPIVexoAssemblyFlattenAttribHelper* helper,
                           ATTRIB_KEPXPMI_GEOM_TOL*& copy) {
    copy = nullptr;
    if (attribute == nullptr)
        return true;
    if (flattened[0] == nullptr)
        return false;
    const int row_count = attribute->get_geom_tol_row_count();
    if (row_count < 1)
        return true;
    // The info keeps the tolerance's text as well as its structured note.
    auto* info = new KEPXPMI_GEOM_TOL_INFO(
        attribute->get_wnote(), CloneDisplayProperties(attribute->get_display_properties()),
        attribute->GetPMINote());
    KEPXPMI_GEOM_TOL_ROW** rows =
        vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(static_cast<std::size_t>(row_count));
    for (int i = 0; i < row_count; ++i) {
        KEPXPMI_GEOM_TOL_ROW* row = nullptr;
        attribute->get_geom_tol_row_at(i, row);
        if (row != nullptr)
            rows[i] = copy_row(*row, component, helper);
    }
    copy =
        new ATTRIB_KEPXPMI_GEOM_TOL(flattened[0], attribute->get_tolerance_type(), row_count, rows,
                                    attribute->get_all_around(), attribute->get_note(), info);
    kepxpmi_detail::copy_own_attributes(attribute, copy);
    return true;
}
