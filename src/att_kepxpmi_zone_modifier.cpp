/*
 * Keeps a zone modifier's type with an optional magnitude and moves both to and from a save file.
 * A flag, not a special value, tells whether the magnitude counts. The setters call backup()
 * before they change a field, so the old state is recorded first. The free functions at the end
 * wrap Save and Restore for callers that hold a pointer.
 */
#include "kepxpmi/att_kepxpmi_zone_modifier.hxx"

#include "kepxpmi/kepxpmi_versions.hxx"
#include "vexo/file.hxx"

namespace {
vexo_mmgr_guard zone_modifier_mmgr_guard;
}  // namespace

KEPXPMI_ZONE_MODIFIER::KEPXPMI_ZONE_MODIFIER(zone_modifier_type type, int magnitude_present,
                                             double magnitude)
    : type_(type), magnitude_present_(magnitude_present), magnitude_(magnitude) {}

KEPXPMI_ZONE_MODIFIER::KEPXPMI_ZONE_MODIFIER(const KEPXPMI_ZONE_MODIFIER& other)
    : ENTITY(),
      type_(other.type_),
      magnitude_present_(other.magnitude_present_),
      magnitude_(other.magnitude_) {}

void KEPXPMI_ZONE_MODIFIER::SetZoneModifierType(zone_modifier_type type) {
    backup();
    type_ = type;
}

// The output is written even when the flag is 0, so callers must test the result before using the
// number.
bool KEPXPMI_ZONE_MODIFIER::GetZoneModifierMagnitude(double& magnitude) const {
    magnitude = magnitude_;
    return magnitude_present_ != 0;
}

void KEPXPMI_ZONE_MODIFIER::SetZoneModifierMagnitude(double magnitude) {
    backup();
    magnitude_ = magnitude;
    magnitude_present_ = 1;
}

void KEPXPMI_ZONE_MODIFIER::Save() const {
    write_int(type_);
    // Save versions below this one get the type alone. Otherwise a magnitude of 0.5 is written as
    // type, 1, 0.5, and an absent one as type, 0.
    if (get_save_version_number() < KEPXPMI_ZONE_MAGNITUDE_VERSION)
        return;
    write_int(magnitude_present_);
    if (magnitude_present_ != 0)
        write_real(magnitude_);
}

void KEPXPMI_ZONE_MODIFIER::Restore() {
    type_ = static_cast<zone_modifier_type>(read_int());
    magnitude_present_ = read_int();
    if (magnitude_present_ != 0)
        magnitude_ = read_real();
}

ENTITY* KEPXPMI_ZONE_MODIFIER::make_copy() const {
    KEPXPMI_ZONE_MODIFIER* copy;
    {
        vexo_detail::rollback_copy_scope scope;
        copy = new KEPXPMI_ZONE_MODIFIER();
        *copy = *this;
    }
    return copy;
}

int KEPXPMI_ZONE_MODIFIER::size() const {
    return static_cast<int>(sizeof(KEPXPMI_ZONE_MODIFIER));
}

void SaveZoneModifier(KEPXPMI_ZONE_MODIFIER* const modifier) {
    if (modifier != nullptr)
        modifier->Save();
}

KEPXPMI_ZONE_MODIFIER* RestoreZoneModifier() {
    auto* modifier = new KEPXPMI_ZONE_MODIFIER();
    modifier->Restore();
    return modifier;
}
