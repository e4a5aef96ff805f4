/*
 * Ties a datum to an array of zone modifiers. The datum is a counted reference, registered with
 * vexo_refer, while the array belongs to this object and is freed with it. The modifiers are ended
 * through lose(), not by the destructor, because a roll-back copy points to the same ones. After a
 * restore or CopyData the datum is only an index until FixPointers resolves it and takes the
 * reference.
 */
#include "kepxpmi/kepxpmi_modified_datum.hxx"

#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

namespace {
vexo_mmgr_guard modified_datum_mmgr_guard;
}  // namespace

// The array is taken over, not copied. It must come from vexo_new_array, as the destructor frees
// it with vexo_delete_array, and hold at least count entries.
KEPXPMI_MODIFIED_DATUM::KEPXPMI_MODIFIED_DATUM(KEPXPMI_DATUM* datum,
                                               KEPXPMI_ZONE_MODIFIER** modifiers, int count)
    : datum_(datum), count_(count), modifiers_(modifiers) {
    vexo_refer(this, datum_);
}

KEPXPMI_MODIFIED_DATUM::KEPXPMI_MODIFIED_DATUM(const KEPXPMI_MODIFIED_DATUM& source,
                                               KEPXPMI_DATUM* const datum)
    : datum_(datum) {
    vexo_refer(this, datum_);
    // copy_modifiers first loses and frees what the object holds, so modifiers_ has to be null or
    // valid by now.
    copy_modifiers(source);
}

KEPXPMI_MODIFIED_DATUM::KEPXPMI_MODIFIED_DATUM(const KEPXPMI_MODIFIED_DATUM& other)
    : KEPXPMI_MODIFIED_DATUM(other, other.datum_) {}

KEPXPMI_MODIFIED_DATUM::~KEPXPMI_MODIFIED_DATUM() {
    vexo_delete_array(modifiers_);
}

void KEPXPMI_MODIFIED_DATUM::copy_modifiers(const KEPXPMI_MODIFIED_DATUM& source) {
    // The copies are made before the old modifiers go: the source may be this object itself.
    const int count = source.count_;
    KEPXPMI_ZONE_MODIFIER** copies = nullptr;
    if (count > 0 && source.modifiers_ != nullptr) {
        copies = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // An entry that is null in the source is passed over without closing the gap, so
            // indexes match those of the source.
            if (source.modifiers_[i] != nullptr)
                copies[i] = new KEPXPMI_ZONE_MODIFIER(*source.modifiers_[i]);
        }
    }
    // Runs while modifiers_ and count_ still describe the old array. After the next lines the old
    // modifiers could no longer be reached.
    lose_modifiers();
    vexo_delete_array(modifiers_);
    modifiers_ = copies;
    count_ = count;
}

void KEPXPMI_MODIFIED_DATUM::lose_modifiers() {
    for (int i = 0; modifiers_ != nullptr && i < count_; ++i) {
        if (modifiers_[i] != nullptr)
            modifiers_[i]->lose();
    }
}

void KEPXPMI_MODIFIED_DATUM::DeepCopy(const KEPXPMI_MODIFIED_DATUM& source,
                                      KEPXPMI_DATUM* const datum) {
    // The state is recorded before the first change. A null datum leaves the present one in place,
    // which CopyData relies on.
    backup();
    if (datum != nullptr)
        SetDatum(datum);
    copy_modifiers(source);
}

KEPXPMI_MODIFIED_DATUM* DoDeepCopy(const KEPXPMI_MODIFIED_DATUM& source,
                                   KEPXPMI_DATUM* const datum) {
    auto* copy = new KEPXPMI_MODIFIED_DATUM();
    copy->DeepCopy(source, datum);
    return copy;
}

void KEPXPMI_MODIFIED_DATUM::SetDatum(KEPXPMI_DATUM* datum) {
    backup();
    vexo_unrefer(this, datum_);
    datum_ = datum;
    // The new datum is a live pointer, so a later FixPointers must not look it up as an index.
    resolved_ = 1;
    vexo_refer(this, datum_);
}

KEPXPMI_ZONE_MODIFIER* KEPXPMI_MODIFIED_DATUM::GetZoneModifierAt(int index) const {
    // Save calls this for index 0 without checking the count, so an empty object has to give null
    // here.
    if (index < 0 || index >= count_ || modifiers_ == nullptr)
        return nullptr;
    return modifiers_[index];
}

// Adds exactly one modifier per call. With count_ at 2 the caller passes an array of three, the
// new modifier at index 2, and count_ becomes 3. The array belongs to this object afterwards.
void KEPXPMI_MODIFIED_DATUM::SetZoneModifier(KEPXPMI_ZONE_MODIFIER** modifiers) {
    backup();
    // The modifiers of the old array are the first of the new one, which may be the old array
    // itself when the caller made it with room for one more.
    if (modifiers != modifiers_)
        vexo_delete_array(modifiers_);
    modifiers_ = modifiers;
    ++count_;
}

void KEPXPMI_MODIFIED_DATUM::FixPointers(ENTITY* array[], SCAN_TYPE) {
    // Also keeps the reference from being registered a second time for a datum that is already
    // live.
    if (resolved_)
        return;
    datum_ = read_array_as<KEPXPMI_DATUM>(array, datum_);
    resolved_ = 1;
    vexo_refer(this, datum_);
}

KEPXPMI_MODIFIED_DATUM* KEPXPMI_MODIFIED_DATUM::CopyData(const ENTITY_LIST& list) const {
    // With a null datum the copy registers no reference. The next lines give it an index instead,
    // and FixPointers registers the reference when the copy is fixed.
    KEPXPMI_MODIFIED_DATUM* copy = DoDeepCopy(*this, nullptr);
    copy->datum_ = vexo_copy_ref(list, datum_);
    copy->resolved_ = 0;
    return copy;
}

// Below 3400 the record has room for one bare type, and 0 says there is none. From 3400 only the
// modifiers that are set are counted, so that every counted one has a record to read.
void KEPXPMI_MODIFIED_DATUM::Save(ENTITY_LIST& list) const {
    write_ptr(datum_, list);
    if (get_save_version_number() < KEPXPMI_ZONE_MAGNITUDE_VERSION) {
        if (GetZoneModifierAt(0) != nullptr)
            SaveZoneModifier(GetZoneModifierAt(0));
        else
            write_int(0);
        return;
    }
    // With count_ at 3 and a null entry at index 1, the number written is 2.
    int set = 0;
    for (int i = 0; i < count_; ++i)
        set += GetZoneModifierAt(i) != nullptr ? 1 : 0;
    write_int(set);
    for (int i = 0; i < count_; ++i)
        SaveZoneModifier(GetZoneModifierAt(i));
}

void KEPXPMI_MODIFIED_DATUM::Restore() {
    // Meant for a newly made object: modifiers_ is overwritten below without freeing an earlier
    // array.
    datum_ = read_ptr_as<KEPXPMI_DATUM>();
    resolved_ = 0;
    if (get_restore_version_number() < KEPXPMI_ZONE_MAGNITUDE_VERSION) {
        const int type = read_int();
        if (type == 0)
            return;
        // The old record holds nothing but the type, so the single modifier is built from that
        // alone.
        count_ = 1;
        modifiers_ = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(1);
        modifiers_[0] = new KEPXPMI_ZONE_MODIFIER(static_cast<zone_modifier_type>(type));
        return;
    }
    const int count = read_count_or_none();
    if (count <= 0)
        return;
    // The array is the object's before it is filled, so that a damaged file leaks nothing.
    modifiers_ = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(static_cast<std::size_t>(count));
    count_ = count;
    for (int i = 0; i < count; ++i)
        modifiers_[i] = RestoreZoneModifier();
}

void KEPXPMI_MODIFIED_DATUM::lose() {
    // A second call must not lose the modifiers again.
    if (is_deleted())
        return;
    lose_modifiers();
    ENTITY::lose();
}

void KEPXPMI_MODIFIED_DATUM::reference_lost(ENTITY* target) {
    backup();
    if (datum_ == target)
        datum_ = nullptr;
}

ENTITY* KEPXPMI_MODIFIED_DATUM::make_copy() const {
    KEPXPMI_MODIFIED_DATUM* copy;
    {
        vexo_detail::rollback_copy_scope scope;
        copy = new KEPXPMI_MODIFIED_DATUM();
        *copy = *this;
    }
    // The assignment above copied the array pointer too. Left in place, both destructors would
    // free the same array. The copy gets an array of its own, filled with the same modifier
    // pointers.
    copy->modifiers_ = nullptr;
    if (modifiers_ != nullptr && count_ > 0) {
        copy->modifiers_ = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(static_cast<std::size_t>(count_));
        for (int i = 0; i < count_; ++i)
            copy->modifiers_[i] = modifiers_[i];
    }
    return copy;
}

int KEPXPMI_MODIFIED_DATUM::size() const {
    return static_cast<int>(sizeof(KEPXPMI_MODIFIED_DATUM));
}

void SaveModifiedDatum(KEPXPMI_MODIFIED_DATUM* const modified_datum, ENTITY_LIST& list) {
    if (get_save_version_number() >= KEPXPMI_ZONE_MAGNITUDE_VERSION) {
        write_int(modified_datum != nullptr ? 1 : 0);
        if (modified_datum != nullptr)
            modified_datum->Save(list);
    } else if (modified_datum != nullptr) {
        modified_datum->Save(list);
    } else {
        // Same layout as a record with no datum and no modifier: a null pointer, then type 0.
        // Restore can read it like any other old record.
        write_ptr(nullptr, list);
        write_int(0);
    }
}

// Reads no presence flag. From 3400 SaveModifiedDatum writes one in front, so the caller has to
// read it first and call this only when it is 1.
KEPXPMI_MODIFIED_DATUM* RestoreModifiedDatum() {
    auto* modified_datum = new KEPXPMI_MODIFIED_DATUM();
    modified_datum->Restore();
    return modified_datum;
}
