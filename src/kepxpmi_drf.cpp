/*
 * Groups datum references into an ordered frame with a multibyte note and an info record. The
 * references are shared entities: the frame registers itself with vexo_refer for those it holds,
 * and reference_lost empties their slots when one goes away. Saving writes them as entity
 * pointers, and scan_fields lists them so that they travel with the frame. After a restore or a
 * copy the slots hold unresolved references until fix_fields turns them into entities and
 * registers them.
 */
#include "kepxpmi/kepxpmi_drf.hxx"

#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

VEXO_DEFINE_ENTITY(KEPXPMI_DRF, ENTITY, "drf", ENTITY_subclasses)
VEXO_DEFINE_DEBUG_LOOKUP(KEPXPMI_DRF, "drf")
VEXO_DEFINE_FULL_SIZE(KEPXPMI_DRF, ENTITY)
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_DRF, KEPXPMI_FIRST_SAVED_VERSION)

KEPXPMI_DRF::KEPXPMI_DRF(ENTITY_LIST references, const char* note, KEPXPMI_DRF_INFO* info)
    : count_(references.iteration_count()), note_(copy_of(note)), info_(info) {
    allocate_dref_list();
    // The list is passed by value, so moving its cursor does not disturb the caller's iteration.
    references.init();
    for (int i = 0; i < count_; ++i) {
        ENTITY* reference = references.next();
        // An entity of another type still takes its place in the count but leaves the slot null: a
        // reference, a face and a reference give a count of 3 with slot 1 empty.
        if (is_KEPXPMI_DREF(reference))
            slots_[i] = static_cast<KEPXPMI_DREF*>(reference);
        vexo_refer(this, slots_[i]);
    }
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

// Both frames name the same references, so the new one registers itself with each of them
// separately.
KEPXPMI_DRF::KEPXPMI_DRF(const KEPXPMI_DRF& other)
    : ENTITY(other),
      count_(other.count_),
      slots_(other.slots_),
      note_(copy_of(other.note_)),
      info_(other.info_ != nullptr ? new KEPXPMI_DRF_INFO(*other.info_) : nullptr) {
    for (KEPXPMI_DREF* reference : slots_)
        vexo_refer(this, reference);
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

KEPXPMI_DRF::~KEPXPMI_DRF() {
    vexo_delete_array(note_);
    delete info_;
}

// Never shrinks the list, so every index below count_ is valid in slots_, and added slots start
// null.
void KEPXPMI_DRF::allocate_dref_list() {
    if (count_ > static_cast<int>(slots_.size()))
        slots_.resize(static_cast<std::size_t>(count_));
}

KEPXPMI_DRF_INFO* KEPXPMI_DRF::built_info() const {
    return info_on_demand(this, const_cast<KEPXPMI_DRF*>(this)->info_);
}

const wchar_t* KEPXPMI_DRF::get_wnote() const {
    const KEPXPMI_DRF_INFO* info = built_info();
    return info != nullptr ? info->GetNote() : nullptr;
}

// Zero and negative counts are ignored, so a count once set cannot be brought back to 0 here.
void KEPXPMI_DRF::set_number_of_dref(int count) {
    if (count <= 0)
        return;
    backup();
    count_ = count;
    allocate_dref_list();
}

// Null means either an empty slot or an index out of range; callers cannot tell the two apart.
KEPXPMI_DREF* KEPXPMI_DRF::get_dref_at(int index) const {
    return index >= 0 && index < count_ ? slots_[index] : nullptr;
}

void KEPXPMI_DRF::set_dref_at(int index, KEPXPMI_DREF* reference) {
    if (index < 0 || index >= count_)
        return;
    backup();
    // The old reference is released before the new one is registered, so setting the same
    // reference again ends with it registered.
    vexo_unrefer(this, slots_[index]);
    slots_[index] = reference;
    vexo_refer(this, reference);
}

int KEPXPMI_DRF::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern,
                                 int negate) {
    if (record_made_before_transform(this, info_, done))
        built_info();
    // A zero result ends the work here, and the references are then not visited through this
    // frame.
    if (!begin_transform_if_shown(this, info_, t, done, reset_pattern, negate))
        return 1;
    for (KEPXPMI_DREF* reference : slots_) {
        // The same done list is passed on, but with fixed 0 and 1 in place of the caller's
        // reset_pattern and negate.
        if (reference != nullptr)
            reference->apply_transform(t, done, 0, 1);
    }
    return 1;
}

void KEPXPMI_DRF::reference_lost(ENTITY* target) {
    backup();
    // Every slot is searched because one reference may sit in several. Slots are emptied and not
    // removed, so the others keep their index.
    for (KEPXPMI_DREF*& reference : slots_) {
        if (reference == target)
            reference = nullptr;
    }
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}

// Record: the count, a reference per slot (an empty slot as $-1), then below 1800 the
// multibyte note ("" when absent), from 1800 the info behind its presence flag.
void KEPXPMI_DRF::save_fields(ENTITY_LIST& list) const {
    write_int(count_);
    for (int i = 0; i < count_; ++i)
        write_ptr(slots_[i], list);
    if (get_save_version_number() < KEPXPMI_INFO_RECORD_VERSION)
        write_string(note_);
    else
        SaveDatumRefFrameInfo(built_info(), list);
}

void KEPXPMI_DRF::restore_fields() {
    count_ = read_count_or_none();
    allocate_dref_list();
    for (int i = 0; i < count_; ++i)
        slots_[i] = read_ptr_as<KEPXPMI_DREF>();
    if (get_restore_version_number() < KEPXPMI_INFO_RECORD_VERSION)
        note_ = read_string();
    else
        info_ = RestoreDatumRefFrameInfo();
}

// The references are copied and saved with the frame; the list takes no null.
void KEPXPMI_DRF::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    for (int i = 0; i < count_; ++i)
        list.add(slots_[i]);
}

void KEPXPMI_DRF::copy_fields(ENTITY_LIST& list, const KEPXPMI_DRF* from, pointer_map*, logical,
                              SCAN_TYPE) {
    count_ = from->count_;
    allocate_dref_list();
    // The slot now holds a reference into the copy list and not an entity, so vexo_refer has to
    // wait for fix_fields.
    for (int i = 0; i < count_; ++i)
        slots_[i] = vexo_copy_ref(list, from->slots_[i]);
    note_ = copy_of(from->note_);
    // The copy is placed, moved and lost apart from its source, so it shows itself through
    // display properties of its own, as a copied datum target does; the info's copy would share
    // them.
    if (from->info_ != nullptr)
        info_ = new KEPXPMI_DRF_INFO(from->info_->GetNote(),
                                     clone_for_copy(from->info_->GetDisplayProperties()));
}

void KEPXPMI_DRF::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    for (int i = 0; i < count_; ++i) {
        // Serves restore and copy alike. The slot must be resolved before the next line registers
        // with it.
        slots_[i] = read_array_as<KEPXPMI_DREF>(array, slots_[i]);
        vexo_refer(this, slots_[i]);
    }
    if (info_ != nullptr) {
        info_->FixPointers(array, reason);
        // From 1800 on the file carries the text in the info alone, so note_ is supplied from
        // there.
        take_narrow_form(info_->GetNote(), note_);
        info_->ReferDisplayProperties(this);
    }
}

// The backup's list (copied with it) names the same references.
void KEPXPMI_DRF::fixup_fields(KEPXPMI_DRF* rollback) const {
    // The destructor frees note_ and info_, so frame and backup must not share them.
    rollback->note_ = copy_of(note_);
    rollback->info_ = rollback_copy_of(info_);
}
