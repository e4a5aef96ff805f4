#include "kepxpmi/att_kepxpmi_roughness.hxx"

#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_roughness_info.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

VEXO_DEFINE_ENTITY(ATTRIB_KEPXPMI_ROUGHNESS, ATTRIB_KEPXPMI, "roughness", ATTRIB_KEPXPMI_subclasses)
VEXO_DEFINE_SAVABLE_FROM(ATTRIB_KEPXPMI_ROUGHNESS, KEPXPMI_FIRST_SAVED_VERSION)

namespace {

// A type is written as it is where the table of the record allows (for the applicability, any
// value under obtention type 2), else as 0; a reader keeps 0 to 3 and reads anything else as
// unspecified (-1).
int saved_obtention(roughness_obtention_type type) {
    return type >= roughness_obtention_unspecified &&
                   type <= roughness_obtention_no_material_removal
               ? type
               : roughness_obtention_any_process;
}

int saved_applicability(roughness_applicability_type type, roughness_obtention_type obtention) {
    const bool written =
        obtention == roughness_obtention_no_material_removal ||
        (type >= roughness_applicability_unspecified && type <= roughness_applicability_all_around);
    return written ? type : roughness_applicability_this_surface;
}

template <class Type>
Type restored_type(int value) {
    return static_cast<Type>(value >= 0 && value <= 3 ? value : -1);
}

}  // namespace

ATTRIB_KEPXPMI_ROUGHNESS::ATTRIB_KEPXPMI_ROUGHNESS(ENTITY* owner, KEPXPMI_ROUGHNESS_INFO* info,
                                                   roughness_obtention_type obtention_type,
                                                   roughness_applicability_type applicability_type,
                                                   double scale_factor)
    : ATTRIB_KEPXPMI(owner),
      obtention_type_(obtention_type),
      applicability_type_(applicability_type),
      scale_factor_(scale_factor) {
    set_info(info);
    if (info_ != nullptr)
        fields_from_info();
}

ATTRIB_KEPXPMI_ROUGHNESS::~ATTRIB_KEPXPMI_ROUGHNESS() {
    delete info_;
}

void ATTRIB_KEPXPMI_ROUGHNESS::set_info(KEPXPMI_ROUGHNESS_INFO* info) {
    if (info_ != nullptr)
        vexo_unrefer(this, info_->GetDisplayProperties());
    delete info_;
    info_ = info;
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

KEPXPMI_ROUGHNESS_INFO* ATTRIB_KEPXPMI_ROUGHNESS::built_info() const {
    auto* self = const_cast<ATTRIB_KEPXPMI_ROUGHNESS*>(this);
    return kepxpmi_detail::info_on_demand(self, self->info_);
}

void ATTRIB_KEPXPMI_ROUGHNESS::fields_from_info() {
    set_field_count(info_->GetFieldCount());
    for (int i = 0; i < get_field_count(); ++i) {
        char* narrow = nullptr;
        ConvertToString(info_->GetFieldAt(i), narrow);
        set_field_at(i, narrow);
        vexo_delete_array(narrow);
    }
}

const wchar_t* ATTRIB_KEPXPMI_ROUGHNESS::get_wfield_at(int index) {
    const KEPXPMI_ROUGHNESS_INFO* info = built_info();
    return info != nullptr ? info->GetFieldAt(index) : nullptr;
}

KEPXPMI_DISPLAY_PROPERTIES* ATTRIB_KEPXPMI_ROUGHNESS::get_display_properties() {
    const KEPXPMI_ROUGHNESS_INFO* info = built_info();
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

ATTRIB_KEPXPMI_ROUGHNESS* ATTRIB_KEPXPMI_ROUGHNESS::Copy(ENTITY* new_owner) const {
    auto* copy = new ATTRIB_KEPXPMI_ROUGHNESS(new_owner);
    copy->fields_ = fields_;
    CopyNonOwnerDataTo(*copy);
    return copy;
}

// The target may be an attribute of the model: it is recorded first, and an info it had is
// released rather than left behind. An older attribute makes its info first: the extended info
// it is shown through stays with it, and the target would be shown nowhere.
void ATTRIB_KEPXPMI_ROUGHNESS::CopyNonOwnerDataTo(ATTRIB_KEPXPMI_ROUGHNESS& target) const {
    built_info();
    target.backup();
    KEPXPMI_ROUGHNESS_INFO* info = info_ != nullptr ? new KEPXPMI_ROUGHNESS_INFO(*info_) : nullptr;
    target.obtention_type_ = obtention_type_;
    target.applicability_type_ = applicability_type_;
    target.scale_factor_ = scale_factor_;
    target.set_info(info);
}

void ATTRIB_KEPXPMI_ROUGHNESS::debug_ent(FILE* fp) const {
    ATTRIB_KEPXPMI::debug_ent(fp);
    if (fp == nullptr)
        return;
    for (int i = 0; i < get_field_count(); ++i) {
        const char* field = get_field_at(i);
        vexo_fprintf(fp, "Roughness field at %d : %s\n", i, field != nullptr ? field : "(null)");
    }
    vexo_fprintf(fp, "Scale factor %f\n", scale_factor_);
}

void ATTRIB_KEPXPMI_ROUGHNESS::split_owner(ENTITY* new_piece) {
    backup();
    ATTRIB_KEPXPMI_ROUGHNESS::copy_owner(new_piece);
}

void ATTRIB_KEPXPMI_ROUGHNESS::merge_owner(ENTITY* other, logical delete_owner) {
    backup();
    if (delete_owner)
        move_to_survivor_without_one(other);
}

void ATTRIB_KEPXPMI_ROUGHNESS::trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) {
    if (done.lookup(this) >= 0)
        return;
    backup();
    done.add(this);
    scale_factor_ *= t.scaling();
    KEPXPMI_DISPLAY_PROPERTIES* display_properties = get_display_properties();
    // They move once per list however many objects name them.
    if (display_properties != nullptr)
        display_properties->apply_transform(t, done, 0, 1);
}

void ATTRIB_KEPXPMI_ROUGHNESS::copy_owner(ENTITY* owner_copy) {
    // An attribute made without an owner would belong to no one and never be released.
    if (owner_copy != nullptr)
        Copy(owner_copy);
}

void ATTRIB_KEPXPMI_ROUGHNESS::reference_lost(ENTITY* target) {
    backup();
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}

// Record, after the root attribute's: below version 1800 the field count and each field as a
// narrow string ("" for an absent one); the obtention type, the applicability type and the scale
// factor; from 1800 the info behind its presence flag, built first when there is none.
void ATTRIB_KEPXPMI_ROUGHNESS::save_fields(ENTITY_LIST& list) const {
    const int version = get_save_version_number();
    if (version < KEPXPMI_INFO_RECORD_VERSION) {
        write_int(get_field_count());
        for (int i = 0; i < get_field_count(); ++i)
            write_string(get_field_at(i));
    }
    write_int(saved_obtention(obtention_type_));
    write_int(saved_applicability(applicability_type_, obtention_type_));
    write_real(scale_factor_);
    if (version >= KEPXPMI_INFO_RECORD_VERSION)
        SaveRoughnessInfo(built_info(), list);
}

// From 1800 the narrow fields are not in the record: fix_fields makes them from the info.
void ATTRIB_KEPXPMI_ROUGHNESS::restore_fields() {
    const int version = get_restore_version_number();
    if (version < KEPXPMI_INFO_RECORD_VERSION) {
        set_field_count(read_count_or_none());
        for (int i = 0; i < get_field_count(); ++i) {
            char* text = read_string();
            set_field_at(i, text);
            vexo_delete_array(text);
        }
    }
    obtention_type_ = restored_type<roughness_obtention_type>(read_int());
    applicability_type_ = restored_type<roughness_applicability_type>(read_int());
    scale_factor_ = read_real();
    if (version >= KEPXPMI_INFO_RECORD_VERSION)
        info_ = RestoreRoughnessInfo();
}

void ATTRIB_KEPXPMI_ROUGHNESS::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

// The copy's info keeps a live reference to its clone of the display properties until the fix
// pass.
void ATTRIB_KEPXPMI_ROUGHNESS::copy_fields(ENTITY_LIST&, const ATTRIB_KEPXPMI_ROUGHNESS* from,
                                           pointer_map*, logical, SCAN_TYPE) {
    fields_ = from->fields_;
    obtention_type_ = from->obtention_type_;
    applicability_type_ = from->applicability_type_;
    scale_factor_ = from->scale_factor_;
    info_ = from->info_ != nullptr ? new KEPXPMI_ROUGHNESS_INFO(*from->info_) : nullptr;
}

void ATTRIB_KEPXPMI_ROUGHNESS::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    if (info_ == nullptr)
        return;
    info_->FixPointers(array, reason);
    info_->ReferDisplayProperties(this);
    fields_from_info();
}

// The roll-back copy names the same display properties: it is this attribute at another time.
void ATTRIB_KEPXPMI_ROUGHNESS::fixup_fields(ATTRIB_KEPXPMI_ROUGHNESS* rollback) const {
    rollback->info_ = kepxpmi_detail::rollback_copy_of(info_);
}
