/*
 * Keeps an ordered list of modified datums for one reference, together with a multibyte note and a
 * wide-text info record. An older interface of datum and modifier pairs runs on top of the
 * modified datum calls, so both work on the same slots. Readers and the save ask built_info for
 * the info, which can be made late. Setters call backup before they change a field, so that a
 * roll-back finds the old state. Restore and copy leave entity references unresolved, and
 * fix_fields must run before they are used.
 */
#include "kepxpmi/kepxpmi_dref.hxx"

#include <algorithm>

#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

VEXO_DEFINE_ENTITY(KEPXPMI_DREF, ENTITY, "dref", ENTITY_subclasses)
VEXO_DEFINE_DEBUG_LOOKUP(KEPXPMI_DREF, "dref")
VEXO_DEFINE_FULL_SIZE(KEPXPMI_DREF, ENTITY)
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_DREF, KEPXPMI_FIRST_SAVED_VERSION)

namespace {

// The zone modifier type that each datum modifier of the older interface stands for, and back.
constexpr int datum_modifier_zone_types[] = {0, 1, 2, 3, 4, 9};
// Must equal the length of the table above: the range check and the end of the search both rest on
// it.
constexpr int datum_modifier_count = 6;

// Modifiers 1 to 4 keep their number and 5 becomes zone type 9; anything outside 1 to 5 gives zone
// type 0.
zone_modifier_type zone_type_of(datum_modifier_type modifier) {
    const int m = modifier;
    return static_cast<zone_modifier_type>(
        m > 0 && m < datum_modifier_count ? datum_modifier_zone_types[m] : 0);
}

// The search skips entry 0, so zone type 9 is found at entry 5 and gives modifier 5, while a type
// the table lacks, such as 5, gives 0 like a null pointer does.
datum_modifier_type datum_modifier_of(const KEPXPMI_ZONE_MODIFIER* zone_modifier) {
    if (zone_modifier == nullptr)
        return datum_modifier_type{};
    const int* end = datum_modifier_zone_types + datum_modifier_count;
    const int* found =
        std::find(datum_modifier_zone_types + 1, end, zone_modifier->GetZoneModifierType());
    return static_cast<datum_modifier_type>(found != end ? found - datum_modifier_zone_types : 0);
}

}  // namespace

// The note is copied but the info is taken over as it stands, and the destructor deletes it.
KEPXPMI_DREF::KEPXPMI_DREF(const char* note, KEPXPMI_DREF_INFO* info)
    : note_(copy_of(note)), info_(info) {
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

KEPXPMI_DREF::KEPXPMI_DREF(const KEPXPMI_DREF& other)
    : ENTITY(other),
      count_(other.count_),
      note_(copy_of(other.note_)),
      info_(other.info_ != nullptr ? new KEPXPMI_DREF_INFO(*other.info_) : nullptr) {
    // The slots must exist before the loop writes to them; those without a source datum stay null.
    allocate_datum_list();
    for (int i = 0; i < count_; ++i) {
        if (const KEPXPMI_MODIFIED_DATUM* source = other.slot(i))
            slots_[i] = new KEPXPMI_MODIFIED_DATUM(*source);
    }
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

// The modified datums are left alone here, because a backup's list holds the same pointers; lose
// gives them up instead.
KEPXPMI_DREF::~KEPXPMI_DREF() {
    vexo_delete_array(note_);
    delete info_;
}

// The list only grows, so it is never shorter than count_. Going from 5 to 3 keeps slots 3 and 4
// filled, and going back to 5 shows them again.
void KEPXPMI_DREF::allocate_datum_list() {
    if (count_ > static_cast<int>(slots_.size()))
        slots_.resize(static_cast<std::size_t>(count_));
}

// Tests against the list's length, not count_, so it also reaches slots kept beyond a lowered
// count.
KEPXPMI_MODIFIED_DATUM* KEPXPMI_DREF::slot(int index) const {
    return index >= 0 && index < static_cast<int>(slots_.size()) ? slots_[index] : nullptr;
}

bool KEPXPMI_DREF::holds(const KEPXPMI_MODIFIED_DATUM* modified_datum) const {
    return std::find(slots_.begin(), slots_.end(), modified_datum) != slots_.end();
}

// The cast lets const readers store the info on first need. Callers still test the result for
// null.
KEPXPMI_DREF_INFO* KEPXPMI_DREF::built_info() const {
    return info_on_demand(this, const_cast<KEPXPMI_DREF*>(this)->info_);
}

const wchar_t* KEPXPMI_DREF::get_wnote() const {
    const KEPXPMI_DREF_INFO* info = built_info();
    return info != nullptr ? info->GetNote() : nullptr;
}

void KEPXPMI_DREF::SetModifiedDatumCount(int count) {
    backup();
    count_ = count;
    allocate_datum_list();
}

void KEPXPMI_DREF::set_number_of_datums(int count) {
    SetModifiedDatumCount(count);
}

// An empty slot within the count returns 1 with a null pointer, whereas get_datum_at returns 0 for
// it. A bad index leaves the argument untouched.
int KEPXPMI_DREF::GetDatumAt(int index, KEPXPMI_MODIFIED_DATUM*& modified_datum) const {
    if (index < 0 || index >= count_)
        return 0;
    modified_datum = slots_[index];
    return 1;
}

void KEPXPMI_DREF::SetDatumAt(int index, KEPXPMI_MODIFIED_DATUM* modified_datum) {
    if (index < 0 || index >= count_)
        return;
    backup();
    KEPXPMI_MODIFIED_DATUM* const replaced = slots_[index];
    slots_[index] = modified_datum;
    // Tested after the new value is stored: an object set again into its own slot, or still held
    // by another slot, must not be lost.
    if (replaced != nullptr && !holds(replaced))
        replaced->lose();
}

int KEPXPMI_DREF::get_datum_at(int index, KEPXPMI_DATUM*& datum,
                               datum_modifier_type& modifier) const {
    const KEPXPMI_MODIFIED_DATUM* modified_datum = index < count_ ? slot(index) : nullptr;
    if (modified_datum == nullptr)
        return 0;
    datum = modified_datum->GetDatum();
    // The older interface knows one modifier per datum, so just the first zone modifier is looked
    // at.
    modifier = datum_modifier_of(modified_datum->GetZoneModifierAt(0));
    return 1;
}

void KEPXPMI_DREF::set_datum_at(int index, KEPXPMI_DATUM* datum, datum_modifier_type modifier) {
    // Checked here as well as in SetDatumAt, so that a bad index allocates nothing that would then
    // have no owner.
    if (index < 0 || index >= count_)
        return;
    KEPXPMI_ZONE_MODIFIER** modifiers = nullptr;
    if (modifier != datum_modifier_type{}) {
        modifiers = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(1);
        modifiers[0] = new KEPXPMI_ZONE_MODIFIER(zone_type_of(modifier));
    }
    SetDatumAt(index, new KEPXPMI_MODIFIED_DATUM(datum, modifiers, modifiers != nullptr ? 1 : 0));
}

// Covers the slots beyond count_ too. The is_deleted test makes a second call do nothing.
void KEPXPMI_DREF::lose() {
    if (is_deleted())
        return;
    backup();
    for (KEPXPMI_MODIFIED_DATUM* modified_datum : slots_) {
        if (modified_datum != nullptr)
            modified_datum->lose();
    }
    ENTITY::lose();
}

int KEPXPMI_DREF::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern,
                                  int negate) {
    // Building can fill info_, so it has to come before the next call, which is handed info_.
    if (record_made_before_transform(this, info_, done))
        built_info();
    begin_transform_if_shown(this, info_, t, done, reset_pattern, negate);
    return 1;
}

void KEPXPMI_DREF::reference_lost(ENTITY* target) {
    backup();
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}

// Record: the count, a slot record each (from 3400 behind a presence flag), then below 1800 the
// multibyte note ("" when absent), from 1800 the info behind its presence flag.
void KEPXPMI_DREF::save_fields(ENTITY_LIST& list) const {
    // SetModifiedDatumCount accepts a negative count, which is written as 0 to match the empty run
    // of slot records.
    const int count = std::max(count_, 0);
    write_int(count);
    for (int i = 0; i < count; ++i)
        SaveModifiedDatum(slot(i), list);
    if (get_save_version_number() < KEPXPMI_INFO_RECORD_VERSION)
        write_string(note_);
    else
        SaveDatumRefInfo(built_info(), list);
}

void KEPXPMI_DREF::restore_fields() {
    count_ = read_count_or_none();
    allocate_datum_list();
    // Before 3400 every slot holds a record.
    const bool flagged = get_restore_version_number() >= KEPXPMI_ZONE_MAGNITUDE_VERSION;
    for (int i = 0; i < count_; ++i) {
        // The flag is read only where the layout has one; otherwise read_int would swallow the
        // start of the slot's record. A flag other than 1 leaves the slot null.
        if (!flagged || read_int() == 1)
            slots_[i] = RestoreModifiedDatum();
    }
    if (get_restore_version_number() < KEPXPMI_INFO_RECORD_VERSION)
        note_ = read_string();
    else
        info_ = RestoreDatumRefInfo();
}

// The datums are copied and saved with the reference, from the layout that names them in its
// own records on.
void KEPXPMI_DREF::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    if (get_restore_version_number() < KEPXPMI_ZONE_MAGNITUDE_VERSION)
        return;
    for (int i = 0; i < count_; ++i) {
        if (const KEPXPMI_MODIFIED_DATUM* modified_datum = slot(i))
            list.add(modified_datum->GetDatum());
    }
}

void KEPXPMI_DREF::copy_fields(ENTITY_LIST& list, const KEPXPMI_DREF* from, pointer_map*, logical,
                               SCAN_TYPE) {
    count_ = from->count_;
    allocate_datum_list();
    for (int i = 0; i < count_; ++i) {
        if (const KEPXPMI_MODIFIED_DATUM* source = from->slot(i))
            slots_[i] = source->CopyData(list);
    }
    note_ = copy_of(from->note_);
    // The copy is placed, moved and lost apart from its source, so it shows itself through
    // display properties of its own, as a copied datum target does; the info's copy would share
    // them.
    if (from->info_ != nullptr)
        info_ = new KEPXPMI_DREF_INFO(from->info_->GetNote(),
                                      clone_for_copy(from->info_->GetDisplayProperties()));
}

// References are resolved first, since ReferDisplayProperties needs the real entity. A restore
// from 1800 on reads no multibyte note, so note_ gets its text from the info here.
void KEPXPMI_DREF::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    for (KEPXPMI_MODIFIED_DATUM* modified_datum : slots_) {
        if (modified_datum != nullptr)
            modified_datum->FixPointers(array, reason);
    }
    if (info_ != nullptr) {
        info_->FixPointers(array, reason);
        take_narrow_form(info_->GetNote(), note_);
        info_->ReferDisplayProperties(this);
    }
}

// The backup's list (copied with it) holds the same modified datums.
void KEPXPMI_DREF::fixup_fields(KEPXPMI_DREF* rollback) const {
    // Each side frees its own note and info in its destructor, so the backup needs copies and not
    // the same pointers.
    rollback->note_ = copy_of(note_);
    rollback->info_ = rollback_copy_of(info_);
}
