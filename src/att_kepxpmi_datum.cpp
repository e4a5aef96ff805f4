/*
 * Ties a datum to the entity it is shown on and keeps that link through split, copy, merge,
 * transform, save and roll-back. Each path that sets a live pointer also registers it with
 * vexo_refer, and reference_lost clears the pointer when the datum goes. Every use of the datum
 * therefore allows for null.
 */
#include "kepxpmi/att_kepxpmi_datum.hxx"

#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

VEXO_DEFINE_ENTITY(ATTRIB_KEPXPMI_DATUM, ATTRIB_KEPXPMI, "datum", ATTRIB_KEPXPMI_subclasses)
VEXO_DEFINE_SAVABLE_FROM(ATTRIB_KEPXPMI_DATUM, KEPXPMI_FIRST_SAVED_VERSION)

ATTRIB_KEPXPMI_DATUM::ATTRIB_KEPXPMI_DATUM(ENTITY* owner, KEPXPMI_DATUM* datum)
    : ATTRIB_KEPXPMI(owner), datum_(datum) {
    vexo_refer(this, datum_);
}

ATTRIB_KEPXPMI_DATUM::ATTRIB_KEPXPMI_DATUM(const ATTRIB_KEPXPMI_DATUM& other)
    : ATTRIB_KEPXPMI(other), datum_(other.datum_) {
    vexo_refer(this, datum_);
}

void ATTRIB_KEPXPMI_DATUM::split_owner(ENTITY* new_piece) {
    backup();
    // The qualified name binds to this class's copy_owner, whatever a subclass overrides.
    ATTRIB_KEPXPMI_DATUM::copy_owner(new_piece);
}

void ATTRIB_KEPXPMI_DATUM::copy_owner(ENTITY* owner_copy) {
    // An attribute made without an owner would belong to no one and never be released.
    if (owner_copy == nullptr)
        return;
    new ATTRIB_KEPXPMI_DATUM(owner_copy, datum_ != nullptr ? datum_->make_owner_copy() : nullptr);
}

void ATTRIB_KEPXPMI_DATUM::merge_owner(ENTITY* other, logical delete_owner) {
    backup();
    if (!delete_owner)
        return;
    // The owner is remembered before the move, which changes what owner() returns.
    ENTITY* const departing = owner();
    move_to_survivor_without_one(other);
    // The datum's targets are updated even when the attribute itself stayed behind because the
    // survivor had one.
    if (datum_ != nullptr)
        datum_->update_datumtgt_owners(departing, other);
}

void ATTRIB_KEPXPMI_DATUM::trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) {
    if (datum_ != nullptr && done.lookup(datum_) < 0)
        datum_->apply_transform(t, done, 0, 1);
}

void ATTRIB_KEPXPMI_DATUM::reference_lost(ENTITY* target) {
    backup();
    if (datum_ == target)
        datum_ = nullptr;
}

// Record: the datum. No version changes it.
void ATTRIB_KEPXPMI_DATUM::save_fields(ENTITY_LIST& list) const {
    write_ptr(datum_, list);
}

void ATTRIB_KEPXPMI_DATUM::restore_fields() {
    datum_ = read_ptr_as<KEPXPMI_DATUM>();
}

// The datum is copied and saved with the attribute.
void ATTRIB_KEPXPMI_DATUM::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    list.add(datum_);
}

void ATTRIB_KEPXPMI_DATUM::copy_fields(ENTITY_LIST& list, const ATTRIB_KEPXPMI_DATUM* from,
                                       pointer_map*, logical, SCAN_TYPE) {
    // Until fix_fields runs, this holds an index into the copy list, not a usable pointer.
    datum_ = vexo_copy_ref(list, from->datum_);
}

void ATTRIB_KEPXPMI_DATUM::fix_fields(ENTITY* array[], SCAN_TYPE) {
    datum_ = read_array_as<KEPXPMI_DATUM>(array, datum_);
    // Registered only now, once the index has become a pointer.
    vexo_refer(this, datum_);
}

// The roll-back copy holds the same datum.
void ATTRIB_KEPXPMI_DATUM::fixup_fields(ATTRIB_KEPXPMI_DATUM*) const {}
