#pragma once

#include "kepxpmi/att_kepxpmi_zone_modifier.hxx"
#include "kepxpmi/export.hxx"
#include "vexo/entity.hxx"

class KEPXPMI_DATUM;

// One datum of a datum reference together with the zone modifiers that qualify it in that
// compartment. Its datum reference writes it inline in its own record (SaveModifiedDatum,
// RestoreModifiedDatum); before save version 3400 the record carries the first modifier's type
// only.
//
// It owns its modifier array and the zone modifiers in it, and loses them when it is lost; its
// datum reference loses it in turn. The datum is named, not owned (vexo/reference.hxx): a lost
// datum leaves it naming none. Like the zone modifier it is an entity only so that the roll-back
// copies of its reference can share it; it is not registered and keeps the kernel's identity.
class KEPXPMI_API KEPXPMI_MODIFIED_DATUM : public ENTITY {
  public:
    // Takes over the array of `count` modifiers (made with vexo_new_array); the datum is a live
    // entity, or null.
    explicit KEPXPMI_MODIFIED_DATUM(KEPXPMI_DATUM* datum = nullptr,
                                    KEPXPMI_ZONE_MODIFIER** modifiers = nullptr, int count = 0);
    // Copies of the source's modifiers, with the datum given (which may be null).
    KEPXPMI_MODIFIED_DATUM(const KEPXPMI_MODIFIED_DATUM& source, KEPXPMI_DATUM* const datum);
    // The same datum and copies of the source's modifiers.
    KEPXPMI_MODIFIED_DATUM(const KEPXPMI_MODIFIED_DATUM& other);

    // The modifiers become copies of the source's, in as many slots (an empty slot stays empty);
    // the old ones are lost. A datum given replaces this one's; null keeps it.
    void DeepCopy(const KEPXPMI_MODIFIED_DATUM& source, KEPXPMI_DATUM* const datum);

    KEPXPMI_DATUM* GetDatum() const { return datum_; }
    void SetDatum(KEPXPMI_DATUM* datum);
    int GetModifierCount() const { return count_; }
    // The modifier in the slot, or null for an empty slot or an index outside the array.
    KEPXPMI_ZONE_MODIFIER* GetZoneModifierAt(int index) const;
    // Takes over an array of the old count plus one modifiers, the old ones first, in place of
    // the old array (which it may be, made with room for one more).
    void SetZoneModifier(KEPXPMI_ZONE_MODIFIER** modifiers);

    // After a restore, or a kernel copy of the reference: the datum, held as an index, becomes
    // the entity of the array, once.
    void FixPointers(ENTITY* array[], SCAN_TYPE reason);
    // The modified datum of a kernel copy of its reference: copies of the modifiers, and the
    // datum as its index in the copy list, which FixPointers resolves.
    KEPXPMI_MODIFIED_DATUM* CopyData(const ENTITY_LIST& list) const;

    // The record without a presence flag: the datum, then below 3400 the first modifier's type
    // (0 for none), from 3400 the count of modifiers and each one's record.
    void Save(ENTITY_LIST& list) const;
    void Restore();

    // Its zone modifiers are lost with it.
    void lose() override;
    void reference_lost(ENTITY* target) override;
    // A roll-back copy of this class, with its own array naming the same zone modifiers.
    ENTITY* make_copy() const override;
    int size() const override;

  protected:
    // Releases the array; the zone modifiers go with the history once lost.
    ~KEPXPMI_MODIFIED_DATUM() override;
    // Member-wise, array shared: only make_copy uses it.
    KEPXPMI_MODIFIED_DATUM& operator=(const KEPXPMI_MODIFIED_DATUM&) = default;

  private:
    // Copies of the source's modifiers in an array of this object's own; the old are lost.
    void copy_modifiers(const KEPXPMI_MODIFIED_DATUM& source);
    void lose_modifiers();

    KEPXPMI_DATUM* datum_ = nullptr;
    int count_ = 0;
    KEPXPMI_ZONE_MODIFIER** modifiers_ = nullptr;
    // 0 while the datum is an index read from a file or a copy list, 1 once it is an entity.
    int resolved_ = 1;
};

// A new modified datum (no datum, no modifiers) made a deep copy of the source by DeepCopy.
KEPXPMI_API KEPXPMI_MODIFIED_DATUM* DoDeepCopy(const KEPXPMI_MODIFIED_DATUM& source,
                                               KEPXPMI_DATUM* const datum);

// A slot of a datum reference. From save version 3400: 0 alone for an empty slot, else 1 and the
// record. Before 3400 the record alone, and for an empty slot the record of a modified datum
// naming no datum, without modifiers, which older readers take in their stride.
KEPXPMI_API void SaveModifiedDatum(KEPXPMI_MODIFIED_DATUM* const modified_datum, ENTITY_LIST& list);
// A new modified datum with the record read into it (the slot's presence flag is the
// reference's to read). Its datum is an index until FixPointers.
KEPXPMI_API KEPXPMI_MODIFIED_DATUM* RestoreModifiedDatum();
