#pragma once

#include "kepxpmi/export.hxx"
#include "vexo/entity.hxx"

// The kind of a zone modifier. Values are used by number; the library stores and writes every
// value unchanged.
enum zone_modifier_type : int {};

// One modifier of a tolerance zone: its type and, optionally, a magnitude that goes with it (a
// projected zone's length, a profile's shift). Tolerance rows and modified datums hold arrays
// of them and write them inline in their own records; a zone modifier is never a record of the
// file in its own right.
//
// It is an entity only so that its holders' roll-back copies can share it: it is not
// registered and keeps the kernel's identity. Its holder loses it with itself.
class KEPXPMI_API KEPXPMI_ZONE_MODIFIER : public ENTITY {
  public:
    explicit KEPXPMI_ZONE_MODIFIER(zone_modifier_type type = zone_modifier_type{},
                                   int magnitude_present = 0, double magnitude = 0.0);
    // A new modifier with the same type, flag and magnitude.
    KEPXPMI_ZONE_MODIFIER(const KEPXPMI_ZONE_MODIFIER& other);

    zone_modifier_type GetZoneModifierType() const { return type_; }
    void SetZoneModifierType(zone_modifier_type type);
    // Always gives the stored magnitude (0.0 when none was set); answers whether it is set.
    bool GetZoneModifierMagnitude(double& magnitude) const;
    // Stores the magnitude and marks it set; nothing marks it unset again.
    void SetZoneModifierMagnitude(double magnitude);

    // The record, inline in the holder's: the type; from save version 3400 on, the
    // magnitude flag and, when it is set, the magnitude. Restore reads the full record of 3400
    // and later: holders read the bare type of older files themselves.
    void Save() const;
    void Restore();

    // A roll-back copy of this class, whose whole object the kernel swaps.
    ENTITY* make_copy() const override;
    int size() const override;

  protected:
    ~KEPXPMI_ZONE_MODIFIER() override = default;
    // Member-wise: only make_copy uses it.
    KEPXPMI_ZONE_MODIFIER& operator=(const KEPXPMI_ZONE_MODIFIER&) = default;

  private:
    zone_modifier_type type_;
    int magnitude_present_;
    double magnitude_;
};

// Writes the modifier's record; a null modifier writes nothing at all.
KEPXPMI_API void SaveZoneModifier(KEPXPMI_ZONE_MODIFIER* const modifier);
// A new modifier (type 0, no magnitude) with the record of version 3400 or later read into it.
KEPXPMI_API KEPXPMI_ZONE_MODIFIER* RestoreZoneModifier();
