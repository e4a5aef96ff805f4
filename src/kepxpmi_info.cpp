/*
 * Keeps the part that info records have in common: a version stamp and a reference to display
 * properties. The reference has two states, told apart by resolved_: a live pointer, or an index
 * read from a file that must not be followed. RestoreCommon leaves an index, and FixCommonPointers
 * turns it into a pointer once the entity array is there. The wide text functions at the end turn
 * an interrupted read or write into a system error.
 */
#include "kepxpmi/kepxpmi_info.hxx"

#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

KEPXPMI_INFO::KEPXPMI_INFO(KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : display_properties_(display_properties),
      resolved_(display_properties != nullptr ? 1 : 0),
      version_(3500) {}

KEPXPMI_INFO::KEPXPMI_INFO(const KEPXPMI_INFO& other)
    : VEXO_OBJECT(other),
      display_properties_(kepxpmi_detail::clone_for_copy(other.display_properties_)),
      resolved_(1),
      version_(other.version_) {}

// Pointer and resolved_ are taken over together, so an index still waiting for the fix pass stays
// marked as one.
KEPXPMI_INFO::KEPXPMI_INFO(const KEPXPMI_INFO& other, same_display_properties_t)
    : VEXO_OBJECT(other),
      display_properties_(other.display_properties_),
      resolved_(other.resolved_),
      version_(other.version_) {}

KEPXPMI_INFO::~KEPXPMI_INFO() = default;

void KEPXPMI_INFO::ReferDisplayProperties(ENTITY* owner) const {
    if (resolved_)
        vexo_refer(owner, display_properties_);
}

void KEPXPMI_INFO::DropDisplayProperties(const ENTITY* target) {
    // An unresolved reference holds an index, which must not be matched against a live entity.
    if (resolved_ && display_properties_ == target)
        display_properties_ = nullptr;
}

KEPXPMI_DISPLAY_PROPERTIES* KEPXPMI_INFO::GetDisplayProperties() const {
    return display_properties_;
}

// What a caller hands in is a live entity, never a file index.
void KEPXPMI_INFO::SetDisplayProperties(KEPXPMI_DISPLAY_PROPERTIES* display_properties) {
    display_properties_ = display_properties;
    resolved_ = 1;
}

void KEPXPMI_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(KEPXPMI_INFO);
}

void KEPXPMI_INFO::FixCommonPointers(ENTITY* array[], SCAN_TYPE reason) {
    if (reason == SCAN_COPY) {
        // On a copy the counterpart is looked up whatever resolved_ says.
        display_properties_ = copy_counterpart_as(display_properties_);
    } else if (!resolved_) {
        display_properties_ = read_array_as<KEPXPMI_DISPLAY_PROPERTIES>(array, display_properties_);
    }
    // A null reference is resolved too: nothing must read it as an index later.
    resolved_ = 1;
}

void KEPXPMI_INFO::SaveCommon(ENTITY_LIST& list) const {
    write_int(version_);
    write_ptr(display_properties_, list);
}

void KEPXPMI_INFO::RestoreCommon() {
    // The reads follow the order of SaveCommon: stamp first, then reference.
    version_ = read_int();
    // A file index from here to the fix pass, whatever the record held before.
    display_properties_ = read_ptr_as<KEPXPMI_DISPLAY_PROPERTIES>();
    resolved_ = 0;
}

namespace {
constexpr const char* interrupted_detail = "in a wide text";
}  // namespace

void SaveWideString(const wchar_t* text) {
    write_wide_string(text);
    if (vexo_interrupted())
        sys_error(VEXO_ERR_INTERRUPTED, interrupted_detail);
}

void RestoreWideString(wchar_t*& target) {
    wchar_t* wide = read_wide_string();
    // An interrupted read leaves the target as it was.
    if (vexo_interrupted()) {
        // Nothing else holds the new text yet, so it is released before the error is raised.
        vexo_delete_array(wide);
        sys_error(VEXO_ERR_INTERRUPTED, interrupted_detail);
    }
    target = wide;
}
