#include "kepxpmi/kepxpmi_extended_info.hxx"

#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

VEXO_DEFINE_ENTITY(KEPXPMI_EXTENDED_INFO, ATTRIB_KEPXPMI, "pmi_extended_info",
                   ATTRIB_KEPXPMI_subclasses)

namespace {
// Stamp of the attributes this release makes.
constexpr int attribute_version = 3500;

void refer_to_leaders(ENTITY* referrer, const VOID_LIST& leaders) {
    for (int i = 0; i < leaders.count(); ++i)
        vexo_refer(referrer, static_cast<KEPXPMI_LEADER_GEN*>(leaders[i]));
}
}  // namespace

KEPXPMI_EXTENDED_INFO::KEPXPMI_EXTENDED_INFO(ENTITY* owner, const KEPposition& display_point,
                                             const KEPvector& display_plane_normal,
                                             const KEPvector& primary_direction,
                                             const VOID_LIST& leaders)
    : ATTRIB_KEPXPMI(owner),
      version_(attribute_version),
      display_point_(display_point),
      display_plane_normal_(display_plane_normal),
      primary_direction_(primary_direction),
      leaders_(leaders) {
    refer_to_leaders(this, leaders_);
}

KEPXPMI_EXTENDED_INFO::KEPXPMI_EXTENDED_INFO(const KEPXPMI_EXTENDED_INFO& other)
    : ATTRIB_KEPXPMI(other),
      version_(other.version_),
      display_point_(other.display_point_),
      display_plane_normal_(other.display_plane_normal_),
      primary_direction_(other.primary_direction_),
      leaders_(other.leaders_) {
    refer_to_leaders(this, leaders_);
}

void KEPXPMI_EXTENDED_INFO::reference_lost(ENTITY* target) {
    backup();
    VOID_LIST kept;
    for (int i = 0; i < leaders_.count(); ++i) {
        if (static_cast<ENTITY*>(static_cast<KEPXPMI_LEADER_GEN*>(leaders_[i])) != target)
            kept.add(leaders_[i]);
    }
    leaders_ = kept;
}

// Its data lives on in the display properties that the info builder makes from it.
logical KEPXPMI_EXTENDED_INFO::savable() const {
    return FALSE;
}

void KEPXPMI_EXTENDED_INFO::split_owner(ENTITY* new_piece) {
    backup();
    KEPXPMI_EXTENDED_INFO::copy_owner(new_piece);
}

void KEPXPMI_EXTENDED_INFO::merge_owner(ENTITY* other, logical delete_owner) {
    backup();
    if (delete_owner)
        move_to_survivor_without_one(other);
}

void KEPXPMI_EXTENDED_INFO::copy_owner(ENTITY* owner_copy) {
    // An attribute made without an owner would belong to no one and never be released.
    if (owner_copy == nullptr)
        return;
    new KEPXPMI_EXTENDED_INFO(owner_copy, display_point_, display_plane_normal_, primary_direction_,
                              leaders_);
}

// Record: version, display point, display plane normal, primary direction, leader count, a
// reference per leader. No version changes it.
void KEPXPMI_EXTENDED_INFO::save_fields(ENTITY_LIST& list) const {
    write_int(version_);
    write_position(display_point_);
    write_vector(display_plane_normal_);
    write_vector(primary_direction_);
    write_int(leaders_.count());
    for (int i = 0; i < leaders_.count(); ++i)
        write_ptr(static_cast<KEPXPMI_LEADER_GEN*>(leaders_[i]), list);
}

void KEPXPMI_EXTENDED_INFO::restore_fields() {
    version_ = read_int();
    display_point_ = read_position();
    display_plane_normal_ = read_vector();
    primary_direction_ = read_vector();
    const int leader_count = read_count_or_none();
    for (int i = 0; i < leader_count; ++i)
        leaders_.add(read_ptr_as<KEPXPMI_LEADER_GEN>());
}

// The leaders are copied with the attribute.
void KEPXPMI_EXTENDED_INFO::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    for (int i = 0; i < leaders_.count(); ++i)
        list.add(static_cast<KEPXPMI_LEADER_GEN*>(leaders_[i]));
}

void KEPXPMI_EXTENDED_INFO::copy_fields(ENTITY_LIST& list, const KEPXPMI_EXTENDED_INFO* from,
                                        pointer_map*, logical, SCAN_TYPE) {
    version_ = from->version_;
    display_point_ = from->display_point_;
    display_plane_normal_ = from->display_plane_normal_;
    primary_direction_ = from->primary_direction_;
    for (int i = 0; i < from->leaders_.count(); ++i)
        leaders_.add(vexo_copy_ref(list, static_cast<KEPXPMI_LEADER_GEN*>(from->leaders_[i])));
}

// Both after a restore and after a copy the leaders are indices into the array. A reference to
// an entity that is no leader resolves to null, which the list does not take.
void KEPXPMI_EXTENDED_INFO::fix_fields(ENTITY* array[], SCAN_TYPE) {
    VOID_LIST resolved;
    for (int i = 0; i < leaders_.count(); ++i)
        resolved.add(read_array_as<KEPXPMI_LEADER_GEN>(array, leaders_[i]));
    leaders_ = resolved;
    refer_to_leaders(this, leaders_);
}

// The roll-back copy shares the leaders, which are not the attribute's own.
void KEPXPMI_EXTENDED_INFO::fixup_fields(KEPXPMI_EXTENDED_INFO*) const {}

KEPXPMI_DISPLAY_PROPERTIES* DisplayPropertiesFromExtendedInfo(
    const ENTITY* object, KEPXPMI_TEXT_PROPERTIES* text_properties) {
    if (object == nullptr)
        return nullptr;
    for (const ATTRIB* a = object->attrib(); a != nullptr; a = a->next()) {
        // Exactly this class: a derived attribute may mean something else by its data.
        if (a->identity(0) != KEPXPMI_EXTENDED_INFO_TYPE)
            continue;
        const auto* info = static_cast<const KEPXPMI_EXTENDED_INFO*>(a);
        auto* position = new KEPXPMI_DISPLAY_POSITION_INFO(
            info->get_disp_pt(), info->get_disp_plane_normal(), info->get_primary_direction());
        auto* record =
            new KEPXPMI_DISPLAY_PROPERTIES_INFO(position, info->get_leaders(), text_properties);
        return new KEPXPMI_DISPLAY_PROPERTIES(record);
    }
    return nullptr;
}
