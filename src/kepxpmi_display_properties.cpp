/*
 * Wraps one display properties record, which may be null, in an entity, so that it takes part in
 * roll-back, copying, saving and transforms. The entity owns the record and deletes it; the
 * getters forward to it and give default values when there is none. A record taken in by a
 * constructor or completed by fix_fields is told its owner and then made to refer to its targets.
 * Copy and restore run in two steps: the record is made first, and its pointers are mapped in
 * fix_fields.
 */
#include "kepxpmi/kepxpmi_display_properties.hxx"

#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

VEXO_DEFINE_ENTITY(KEPXPMI_DISPLAY_PROPERTIES, ENTITY, "display_properties", ENTITY_subclasses)
VEXO_DEFINE_DEBUG_LOOKUP(KEPXPMI_DISPLAY_PROPERTIES, "display_properties")
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_DISPLAY_PROPERTIES, 1600)
VEXO_DEFINE_LOST_WITH_LAST_REFERRER(KEPXPMI_DISPLAY_PROPERTIES)

KEPXPMI_DISPLAY_PROPERTIES::KEPXPMI_DISPLAY_PROPERTIES(KEPXPMI_DISPLAY_PROPERTIES_INFO* record)
    : record_(record) {
    if (record_ != nullptr) {
        record_->SetOwner(this);
        record_->ReferTargets(this);
    }
}

KEPXPMI_DISPLAY_PROPERTIES::KEPXPMI_DISPLAY_PROPERTIES(const KEPXPMI_DISPLAY_PROPERTIES& other)
    : ENTITY(other),
      record_(other.record_ != nullptr ? new KEPXPMI_DISPLAY_PROPERTIES_INFO(*other.record_)
                                       : nullptr) {
    // The cloned record is a separate object, so it needs this entity as its owner and its own
    // references to the targets.
    if (record_ != nullptr) {
        record_->SetOwner(this);
        record_->ReferTargets(this);
    }
}

KEPXPMI_DISPLAY_PROPERTIES::~KEPXPMI_DISPLAY_PROPERTIES() {
    delete record_;
}

KEPposition KEPXPMI_DISPLAY_PROPERTIES::get_disp_pt() const {
    return record_ != nullptr ? record_->GetDisplayPoint() : KEPposition();
}

KEPvector KEPXPMI_DISPLAY_PROPERTIES::get_disp_plane_normal() const {
    return record_ != nullptr ? record_->GetDisplayPlaneNormal() : KEPvector();
}

KEPvector KEPXPMI_DISPLAY_PROPERTIES::get_primary_direction() const {
    return record_ != nullptr ? record_->GetPrimaryDirection() : KEPvector();
}

VOID_LIST KEPXPMI_DISPLAY_PROPERTIES::get_leaders() const {
    return record_ != nullptr ? record_->GetLeaders() : VOID_LIST();
}

KEPXPMI_TEXT_PROPERTIES* KEPXPMI_DISPLAY_PROPERTIES::get_text_properties() const {
    return record_ != nullptr ? record_->GetTextProperties() : nullptr;
}

void KEPXPMI_DISPLAY_PROPERTIES::reference_lost(ENTITY* target) {
    // Recorded before the reference is dropped, so that a roll-back brings it back.
    backup();
    if (record_ != nullptr)
        record_->DropReference(target);
}

int KEPXPMI_DISPLAY_PROPERTIES::apply_transform(const KEPtransf& t, ENTITY_LIST& done,
                                                int reset_pattern, int negate) {
    // When vexo_begin_transform answers no, nothing is moved here, yet the result is still 1.
    if (!vexo_begin_transform(this, t, done, reset_pattern, negate))
        return 1;
    if (record_ == nullptr)
        return 1;
    record_->apply_transform(t);
    // Leaders are entities of their own, so they are transformed here after the record's own data,
    // with the same done list passed along. The list is untyped: the cast relies on its entries
    // being KEPXPMI_LEADER_GEN objects.
    const VOID_LIST leaders = record_->GetLeaders();
    for (int i = 0; i < leaders.count(); ++i)
        static_cast<KEPXPMI_LEADER_GEN*>(leaders[i])
            ->apply_transform(t, done, reset_pattern, negate);
    return 1;
}

void KEPXPMI_DISPLAY_PROPERTIES::full_size(SizeAccumulator& size, logical count_self) const {
    if (count_self)
        size += static_cast<std::size_t>(this->size());
    if (record_ != nullptr)
        record_->full_size(size, TRUE);
    // FALSE keeps the base from counting the object again, as its size was added above if the
    // caller asked for it.
    ENTITY::full_size(size, FALSE);
}

// Record: the display properties record behind its presence flag.
void KEPXPMI_DISPLAY_PROPERTIES::save_fields(ENTITY_LIST& list) const {
    SaveDisplayPropertiesInfo(record_, list);
}

void KEPXPMI_DISPLAY_PROPERTIES::restore_fields() {
    record_ = RestoreDisplayPropertiesInfo();
}

void KEPXPMI_DISPLAY_PROPERTIES::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

// The copy's record keeps live references; fix_fields maps them to this operation's copies.
void KEPXPMI_DISPLAY_PROPERTIES::copy_fields(ENTITY_LIST&, const KEPXPMI_DISPLAY_PROPERTIES* from,
                                             pointer_map*, logical, SCAN_TYPE) {
    if (from->record_ != nullptr)
        record_ = new KEPXPMI_DISPLAY_PROPERTIES_INFO(*from->record_);
}

void KEPXPMI_DISPLAY_PROPERTIES::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    if (record_ == nullptr)
        return;
    // The order matters: ReferTargets needs real entities, which the record's pointers become only
    // once FixPointers has mapped them through the array.
    record_->FixPointers(array, reason);
    // The record belongs to the entity that holds it, whatever owner a file names.
    record_->SetOwner(this);
    record_->ReferTargets(this);
}

void KEPXPMI_DISPLAY_PROPERTIES::fixup_fields(KEPXPMI_DISPLAY_PROPERTIES* rollback) const {
    // The roll-back copy gets its own record, because each entity deletes the one it holds.
    rollback->record_ =
        record_ != nullptr ? new KEPXPMI_DISPLAY_PROPERTIES_INFO(*record_) : nullptr;
}
