/*
 * Ties a datum target to the entity it is shown on, handling its single pointer through split,
 * copy, merge, transform and save. The pointer is registered with vexo_refer whenever it becomes
 * live and cleared by reference_lost, so it may be null at any time. Unlike a datum, the target
 * names its geometry directly, and a merge has to redirect that as well.
 */
#include "kepxpmi/att_kepxpmi_datum_target.hxx"

#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

VEXO_DEFINE_ENTITY(ATTRIB_KEPXPMI_DATUM_TARGET, ATTRIB_KEPXPMI, "datum_target",
                   ATTRIB_KEPXPMI_subclasses)
VEXO_DEFINE_SAVABLE_FROM(ATTRIB_KEPXPMI_DATUM_TARGET, KEPXPMI_FIRST_SAVED_VERSION)

ATTRIB_KEPXPMI_DATUM_TARGET::ATTRIB_KEPXPMI_DATUM_TARGET(ENTITY* owner, KEPXPMI_DATUMTGT* target)
    : ATTRIB_KEPXPMI(owner), target_(target) {
    vexo_refer(this, target_);
}

ATTRIB_KEPXPMI_DATUM_TARGET::ATTRIB_KEPXPMI_DATUM_TARGET(const ATTRIB_KEPXPMI_DATUM_TARGET& other)
    : ATTRIB_KEPXPMI(other), target_(other.target_) {
    vexo_refer(this, target_);
}

void ATTRIB_KEPXPMI_DATUM_TARGET::split_owner(ENTITY* new_piece) {
    backup();
    ATTRIB_KEPXPMI_DATUM_TARGET::copy_owner(new_piece);
}

void ATTRIB_KEPXPMI_DATUM_TARGET::copy_owner(ENTITY* owner_copy) {
    // An attribute made without an owner would belong to no one and never be released.
    if (owner_copy == nullptr)
        return;
    // The new owner gets an attribute even when there is no target to copy; it then holds null.
    new ATTRIB_KEPXPMI_DATUM_TARGET(
        owner_copy, target_ != nullptr ? target_->make_owner_copy(nullptr) : nullptr);
}

void ATTRIB_KEPXPMI_DATUM_TARGET::merge_owner(ENTITY* other, logical delete_owner) {
    backup();
    if (!delete_owner)
        return;
    // Taken before the move, since the comparison below needs the entity that is going away.
    ENTITY* const departing = owner();
    move_to_survivor_without_one(other);
    // Only a target standing on the departing entity is redirected; one on other geometry keeps
    // it. This happens whether or not the attribute moved.
    if (target_ != nullptr && target_->get_geometry() == departing)
        target_->set_geometry(other);
}

void ATTRIB_KEPXPMI_DATUM_TARGET::trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) {
    // A target already in the list is skipped, so that attributes sharing it do not transform it
    // twice.
    if (target_ != nullptr && done.lookup(target_) < 0)
        target_->apply_transform(t, done, 0, 1);
}

void ATTRIB_KEPXPMI_DATUM_TARGET::reference_lost(ENTITY* target) {
    backup();
    if (target_ == target)
        target_ = nullptr;
}

// Record: the target. No version changes it.
void ATTRIB_KEPXPMI_DATUM_TARGET::save_fields(ENTITY_LIST& list) const {
    write_ptr(target_, list);
}

void ATTRIB_KEPXPMI_DATUM_TARGET::restore_fields() {
    target_ = read_ptr_as<KEPXPMI_DATUMTGT>();
}

// The target is copied and saved with the attribute.
void ATTRIB_KEPXPMI_DATUM_TARGET::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    list.add(target_);
}

void ATTRIB_KEPXPMI_DATUM_TARGET::copy_fields(ENTITY_LIST& list,
                                              const ATTRIB_KEPXPMI_DATUM_TARGET* from, pointer_map*,
                                              logical, SCAN_TYPE) {
    // Holds an index into the copy list until fix_fields turns it into a pointer.
    target_ = vexo_copy_ref(list, from->target_);
}

void ATTRIB_KEPXPMI_DATUM_TARGET::fix_fields(ENTITY* array[], SCAN_TYPE) {
    target_ = read_array_as<KEPXPMI_DATUMTGT>(array, target_);
    // The reference can be registered only after the look-up above has produced the pointer.
    vexo_refer(this, target_);
}

// The roll-back copy holds the same target.
void ATTRIB_KEPXPMI_DATUM_TARGET::fixup_fields(ATTRIB_KEPXPMI_DATUM_TARGET*) const {}
