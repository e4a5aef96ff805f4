#pragma once

#include "kepxpmi/att_kepxpmi_zone_modifier.hxx"
#include "kepxpmi/export.hxx"
#include "vexo/entity.hxx"

class KEPXPMI_DRF;

// The zone-modifier types that carry a magnitude in tolerances: the length of a projected
// tolerance zone, and the shift of a profile's zone (unequally disposed, or an offset zone).
inline constexpr zone_modifier_type KEPXPMI_PROJECTED_ZONE = static_cast<zone_modifier_type>(9);
inline constexpr zone_modifier_type KEPXPMI_UNEQUAL_PROFILE = static_cast<zone_modifier_type>(8);
inline constexpr zone_modifier_type KEPXPMI_OFFSET_PROFILE = static_cast<zone_modifier_type>(10);
inline bool IsProfileShift(zone_modifier_type type) {
    return type == KEPXPMI_UNEQUAL_PROFILE || type == KEPXPMI_OFFSET_PROFILE;
}

// The shape of a tolerance zone that a row's value measures, written in front of the value.
enum mod_dia_type : int {
    KEPXPMI_MOD_DIA_NONE = 0,
    KEPXPMI_MOD_DIA_DIAMETER = 1,            // a cylindrical zone, ⌀
    KEPXPMI_MOD_DIA_SPHERICAL_DIAMETER = 2,  // a spherical zone, S⌀
    KEPXPMI_MOD_DIA_SQUARE = 3,              // a square zone, □
};

// One row of a feature control frame: the zone shape, the tolerance value with its refinement
// and unit-basis rates, the zone modifiers and the datum reference frame. A geometric tolerance
// attribute holds its rows; the attribute writes them inline in its record (SaveGDTRow,
// RestoreGDTRow). A row is never an entity of the file.
//
// A row is a kernel entity so that roll-back records its changes, and it follows the kernel's
// reference rule (vexo/reference.hxx): the attributes holding it refer to it and it is lost with
// the last of them; it refers to its frame, a model entity, which leaves the row when it is
// lost. Its zone modifiers are its own and go with it.
class KEPXPMI_API KEPXPMI_GEOM_TOL_ROW : public ENTITY {
  public:
    // Takes over the zone-modifier array (count entries, every one set) as it is.
    explicit KEPXPMI_GEOM_TOL_ROW(mod_dia_type mod_dia = KEPXPMI_MOD_DIA_NONE,
                                  double tolerance_magnitude = 0.0, double refinement_tol = 0.0,
                                  double rate_unit1 = 0.0, double rate_unit2 = 0.0,
                                  int zone_modifier_count = 0,
                                  KEPXPMI_ZONE_MODIFIER** zone_modifiers = nullptr,
                                  KEPXPMI_DRF* drf = nullptr);
    // Rows are copied with DeepCopy, which gives the copy its own zone modifiers.
    KEPXPMI_GEOM_TOL_ROW(const KEPXPMI_GEOM_TOL_ROW&) = delete;

    mod_dia_type GetModDiaType() const { return mod_dia_; }
    void SetModDiaType(mod_dia_type mod_dia);
    double GetToleranceMagnitude() const { return tolerance_magnitude_; }
    void SetToleranceMagnitude(double magnitude);
    double GetRefinementTol() const { return refinement_tol_; }
    void SetRefinementTol(double refinement);
    double GetRateUnit1() const { return rate_unit1_; }
    double GetRateUnit2() const { return rate_unit2_; }
    void SetRateUnit(double rate_unit1, double rate_unit2);
    KEPXPMI_DRF* GetDRF() const { return drf_; }
    void SetDRF(KEPXPMI_DRF* drf);
    int GetZoneModifierCount() const { return zone_modifier_count_; }
    // Null for an index outside 0 .. count - 1.
    KEPXPMI_ZONE_MODIFIER* GetZoneModifierAt(int index) const;

    // This row becomes equal to the source: its values, its own copies of the source's zone
    // modifiers, and the frame given (the one it has when none is given).
    void DeepCopy(const KEPXPMI_GEOM_TOL_ROW& source, KEPXPMI_DRF* const drf);

    // After a restore the frame is a file index, and after a copy an index of the copy list:
    // either becomes the entity of the table (a wrong class reads as absent, with a warning).
    void FixPointers(ENTITY* const table[], SCAN_TYPE reason);

    // The values and the present zone-modifier magnitudes scale with the transform.
    virtual void trans_owner_list(const KEPtransf& transform);

    // The record, without its presence flag (see SaveGDTRow); the frame joins the save list.
    void Save(ENTITY_LIST& list) const;
    void Restore();

    // A roll-back copy of this class, whose whole object the kernel swaps; it shares the zone
    // modifiers, which record their own changes.
    ENTITY* make_copy() const override;
    int size() const override;
    // The row's zone modifiers go with it.
    void lose() override;
    // It serves the attributes that name it.
    logical lost_with_last_referrer() const override;
    // A lost frame leaves the row.
    void reference_lost(ENTITY* target) override;

  protected:
    ~KEPXPMI_GEOM_TOL_ROW() override;
    // Member-wise: only make_copy uses it.
    KEPXPMI_GEOM_TOL_ROW& operator=(const KEPXPMI_GEOM_TOL_ROW&) = default;

  private:
    // The attribute writes older rows' frames in its own record, and gives a row it copies the
    // frame's index in the copy list, both resolved by FixPointers.
    friend class ATTRIB_KEPXPMI_GEOM_TOL;

    // The record of a row of zeros without zone modifiers, in the bare form of versions before
    // 3400: what the attribute writes where those versions need a row it does not have.
    static void SaveEmpty();
    // The two types that a row of a file up to version 3100 carries (see the source); null for
    // a row without zone modifiers. A new array of two entries, the caller's to release.
    zone_modifier_type* reorder_zone_modifiers_for_legacy_versions() const;
    // The array becomes `modifiers` (count entries, every one set); the old modifiers are lost.
    void replace_zone_modifiers(int count, KEPXPMI_ZONE_MODIFIER** modifiers);
    // The entries of the array that exist.
    int held_zone_modifiers() const;

    mod_dia_type mod_dia_;
    double tolerance_magnitude_;
    double refinement_tol_;
    double rate_unit1_;
    double rate_unit2_;
    int zone_modifier_count_;
    KEPXPMI_ZONE_MODIFIER** zone_modifiers_;
    KEPXPMI_DRF* drf_;
};

// A new row made equal to the source by DeepCopy with the frame given.
KEPXPMI_API KEPXPMI_GEOM_TOL_ROW* DoDeepCopy(const KEPXPMI_GEOM_TOL_ROW& source,
                                             KEPXPMI_DRF* const drf);

// The row's record. From save version 3400 it stands behind a presence flag (0 alone for no
// row); before it a row is written bare and a null row as 0.
KEPXPMI_API void SaveGDTRow(const KEPXPMI_GEOM_TOL_ROW* row, ENTITY_LIST& list);
// A new row read from its record; the caller has read the presence flag.
KEPXPMI_API KEPXPMI_GEOM_TOL_ROW* RestoreGDTRow();
