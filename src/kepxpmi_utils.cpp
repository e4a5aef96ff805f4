#include "kepxpmi/kepxpmi_utils.hxx"

#include <array>
#include <cstring>
#include <cwchar>

#include "kepxpmi/att_kepxpmi_geom_tol.hxx"
#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_dimension.hxx"
#include "kepxpmi/kepxpmi_dimension_info.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_info.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_roughness_info.hxx"
#include "kepxpmi/kepxpmi_text_info.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "vexo/api.hxx"
#include "vexo/memory.hxx"
#include "vexo/named_attrib.hxx"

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

void ConvertToString(const wchar_t* source, char*& target) {
    if (!source)
        return;
    target = nullptr;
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
