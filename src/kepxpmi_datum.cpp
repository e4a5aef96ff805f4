/*
 * Keeps a datum's label, its info object and a fixed number of slots for datum targets. The label
 * exists twice: as narrow text here and as wide text in the info, which also names the display
 * properties and may be made only when first asked for. Changes to the slots are paired with
 * vexo_refer and vexo_unrefer, and reference_lost() empties the slots of an entity that goes away.
 * On restore and copy, the slots hold unresolved references until fix_fields() runs.
 */
#include "kepxpmi/kepxpmi_datum.hxx"

#include <algorithm>

#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

VEXO_DEFINE_ENTITY(KEPXPMI_DATUM, ENTITY, "datum", ENTITY_subclasses)
VEXO_DEFINE_DEBUG_LOOKUP(KEPXPMI_DATUM, "datum")
VEXO_DEFINE_FULL_SIZE(KEPXPMI_DATUM, ENTITY)
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_DATUM, KEPXPMI_FIRST_SAVED_VERSION)

KEPXPMI_DATUM::KEPXPMI_DATUM(const char* label, KEPXPMI_DATUM_INFO* info)
    : label_(copy_of(label)), info_(info) {
    // A label passed in wins; only without one is it converted from the info's wide label. The
    // datum takes over the info and deletes it in its destructor.
    if (label_ == nullptr && info_ != nullptr)
        ConvertToString(info_->GetLabel(), label_);
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

KEPXPMI_DATUM::KEPXPMI_DATUM(const KEPXPMI_DATUM& other)
    : ENTITY(other),
      count_(other.count_),
      targets_(other.targets_),
      label_(copy_of(other.label_)),
      info_(other.info_ != nullptr ? new KEPXPMI_DATUM_INFO(*other.info_) : nullptr) {
    // The new datum shares the source's targets, so it has to register its own use of them.
    for (KEPXPMI_DATUMTGT* target : targets_)
        vexo_refer(this, target);
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

KEPXPMI_DATUM::~KEPXPMI_DATUM() {
    vexo_delete_array(label_);
    delete info_;
}

KEPXPMI_DATUM_INFO* KEPXPMI_DATUM::built_info() const {
    // The const_cast lets const getters and saving fill info_ on first use. The result can still
    // be null, so the getters check it.
    return info_on_demand(this, const_cast<KEPXPMI_DATUM*>(this)->info_);
}

const wchar_t* KEPXPMI_DATUM::get_wlabel() const {
    const KEPXPMI_DATUM_INFO* info = built_info();
    return info != nullptr ? info->GetLabel() : nullptr;
}

KEPXPMI_DISPLAY_PROPERTIES* KEPXPMI_DATUM::get_display_properties() const {
    const KEPXPMI_DATUM_INFO* info = built_info();
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

int KEPXPMI_DATUM::allocate_datumtgt_list() {
    // A negative count gives an empty list: -1 makes no slots and returns 0, while 3 makes three
    // null slots and returns 1. Old entries are overwritten without vexo_unrefer, so a filled list
    // must go through forget_targets() first.
    targets_.assign(static_cast<std::size_t>(std::max(count_, 0)), nullptr);
    return count_ > 0 ? 1 : 0;
}

// Leaves count_ as it was, so the caller must set it and rebuild the list before a slot is
// accessed again.
void KEPXPMI_DATUM::forget_targets() {
    for (KEPXPMI_DATUMTGT* target : targets_)
        vexo_unrefer(this, target);
    targets_.clear();
}

void KEPXPMI_DATUM::set_datumtgt_count(int count) {
    backup();
    // All targets are dropped, even when the count grows: going from 3 to 5 gives five empty
    // slots.
    forget_targets();
    count_ = count;
    allocate_datumtgt_list();
}

KEPXPMI_DATUMTGT* KEPXPMI_DATUM::get_datumtgt_at(int index) const {
    return index >= 0 && index < count_ ? targets_[index] : nullptr;
}

void KEPXPMI_DATUM::set_datumtgt_at(int index, KEPXPMI_DATUMTGT* target) {
    if (index < 0 || index >= count_)
        return;
    backup();
    // The old entry is released before the new one is registered, so setting the same target again
    // ends with it still registered.
    vexo_unrefer(this, targets_[index]);
    targets_[index] = target;
    vexo_refer(this, target);
}

void KEPXPMI_DATUM::update_datumtgt_owners(ENTITY* old_owner, ENTITY* new_owner) {
    for (KEPXPMI_DATUMTGT* target : targets_) {
        // Goes through set_geometry(), which backs up the target and moves its references; the
        // datum itself does not change.
        if (target != nullptr && target->get_geometry() == old_owner)
            target->set_geometry(new_owner);
    }
}

KEPXPMI_DATUM* KEPXPMI_DATUM::make_owner_copy() {
    KEPXPMI_DISPLAY_PROPERTIES* display = clone_for_copy(get_display_properties());
    auto* copy = new KEPXPMI_DATUM(label_, new KEPXPMI_DATUM_INFO(get_wlabel(), display));
    // The slots must exist first, because set_datumtgt_at() ignores an index outside the count.
    // Empty slots stay empty at the same index, and each copied target gets the new datum as its
    // owner.
    copy->set_datumtgt_count(count_);
    for (int i = 0; i < count_; ++i) {
        if (targets_[i] != nullptr)
            copy->set_datumtgt_at(i, targets_[i]->make_owner_copy(copy));
    }
    return copy;
}

int KEPXPMI_DATUM::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern,
                                   int negate) {
    if (record_made_before_transform(this, info_, done))
        built_info();
    // When this returns false the targets are not moved from here either.
    if (!begin_transform_if_shown(this, info_, t, done, reset_pattern, negate))
        return 1;
    for (KEPXPMI_DATUMTGT* target : targets_) {
        if (target != nullptr)
            target->apply_transform(t, done, 0, 1);
    }
    return 1;
}

void KEPXPMI_DATUM::reference_lost(ENTITY* target) {
    backup();
    // The loop does not stop at the first match, since one target may fill several slots. The
    // slots are emptied, not removed, so other indices stay valid.
    for (int i = 0; i < count_; ++i) {
        if (targets_[i] == target)
            targets_[i] = nullptr;
    }
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}

// Record: target count, a reference per slot (an empty slot as $-1), then below 1800 the
// multibyte label ("" when absent), from 1800 the info behind its presence flag.
void KEPXPMI_DATUM::save_fields(ENTITY_LIST& list) const {
    // The size of the list is written, not count_, so a negative count is saved as 0 and matches
    // the references that follow.
    write_int(static_cast<int>(targets_.size()));
    for (KEPXPMI_DATUMTGT* target : targets_)
        write_ptr(target, list);
    if (get_save_version_number() < KEPXPMI_INFO_RECORD_VERSION)
        write_string(label_);
    else
        SaveDatumInfo(built_info(), list);
}

void KEPXPMI_DATUM::restore_fields() {
    count_ = read_count_or_none();
    allocate_datumtgt_list();
    for (int i = 0; i < count_; ++i)
        targets_[i] = read_ptr_as<KEPXPMI_DATUMTGT>();
    // This test must mirror the one in save_fields(). Older records leave info_ unset, to be built
    // on demand from the label.
    if (get_restore_version_number() < KEPXPMI_INFO_RECORD_VERSION)
        label_ = read_string();
    else
        info_ = RestoreDatumInfo();
}

// The targets are copied and saved with their datum.
void KEPXPMI_DATUM::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    // The list takes no null.
    for (KEPXPMI_DATUMTGT* target : targets_)
        list.add(target);
}

void KEPXPMI_DATUM::copy_fields(ENTITY_LIST& list, const KEPXPMI_DATUM* from, pointer_map*, logical,
                                SCAN_TYPE) {
    // The count comes first because allocate_datumtgt_list() sizes the list from it.
    count_ = from->count_;
    allocate_datumtgt_list();
    for (int i = 0; i < count_; ++i)
        targets_[i] = vexo_copy_ref(list, from->targets_[i]);
    label_ = copy_of(from->label_);
    if (from->info_ != nullptr)
        info_ = new KEPXPMI_DATUM_INFO(*from->info_);
}

void KEPXPMI_DATUM::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    // Iterates by reference so that the resolved pointer replaces the placeholder in the slot;
    // only then can the target be registered.
    for (KEPXPMI_DATUMTGT*& target : targets_) {
        target = read_array_as<KEPXPMI_DATUMTGT>(array, target);
        vexo_refer(this, target);
    }
    if (info_ != nullptr) {
        // The info's pointers must be resolved before its display properties are registered. The
        // narrow label is taken from the wide one, as records with an info carry no narrow text.
        info_->FixPointers(array, reason);
        take_narrow_form(info_->GetLabel(), label_);
        info_->ReferDisplayProperties(this);
    }
}

// The backup's list (copied with it) names the same targets, and its info the same display
// properties.
void KEPXPMI_DATUM::fixup_fields(KEPXPMI_DATUM* rollback) const {
    // Label and info are owned and freed by each datum, so the backup needs its own copies or both
    // would free the same memory.
    rollback->label_ = copy_of(label_);
    rollback->info_ = rollback_copy_of(info_);
}
