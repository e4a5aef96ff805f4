/*
 * Keeps one row of a geometric tolerance: a diameter modifier, four magnitudes, an array of zone
 * modifiers and a reference to a frame, with code to edit, scale, copy, save and restore them.
 * Changes made through the setters call backup() before the first field is written, so that the
 * recorded state is the old one. The row owns its modifier array, and loops over it are bounded by
 * held_zone_modifiers() rather than by the raw count. Restore must be followed by FixPointers,
 * which turns the frame value read from the record into a pointer and takes the reference to it.
 */
#include "kepxpmi/att_kepxpmi_geom_tol_row.hxx"

#include <algorithm>

#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

namespace {

vexo_mmgr_guard geom_tol_row_mmgr_guard;

// Restore passes the stored integer through here, so a value outside 0 to 3, such as 7, becomes
// KEPXPMI_MOD_DIA_NONE instead of an enum value that has no meaning.
mod_dia_type valid_mod_dia(int value) {
    return value >= 0 && value <= 3 ? static_cast<mod_dia_type>(value) : KEPXPMI_MOD_DIA_NONE;
}

}  // namespace

// The array is taken over, not copied: the destructor frees it with vexo_delete_array, so the
// caller must allocate it to match, must not free it, and must pass a count no larger than its
// length.
KEPXPMI_GEOM_TOL_ROW::KEPXPMI_GEOM_TOL_ROW(mod_dia_type mod_dia, double tolerance_magnitude,
                                           double refinement_tol, double rate_unit1,
                                           double rate_unit2, int zone_modifier_count,
                                           KEPXPMI_ZONE_MODIFIER** zone_modifiers, KEPXPMI_DRF* drf)
    : mod_dia_(mod_dia),
      tolerance_magnitude_(tolerance_magnitude),
      refinement_tol_(refinement_tol),
      rate_unit1_(rate_unit1),
      rate_unit2_(rate_unit2),
      zone_modifier_count_(zone_modifier_count),
      zone_modifiers_(zone_modifiers),
      drf_(drf) {
    vexo_refer(this, drf_);
}

// Frees only the array. The modifiers in it are given up in lose(), because a copy from make_copy
// names the same ones and its destruction must not touch them.
KEPXPMI_GEOM_TOL_ROW::~KEPXPMI_GEOM_TOL_ROW() {
    vexo_delete_array(zone_modifiers_);
}

// Records a backup even when the value is unchanged, as the other plain setters do; only SetDRF
// compares first.
void KEPXPMI_GEOM_TOL_ROW::SetModDiaType(mod_dia_type mod_dia) {
    backup();
    mod_dia_ = mod_dia;
}

void KEPXPMI_GEOM_TOL_ROW::SetToleranceMagnitude(double magnitude) {
    backup();
    tolerance_magnitude_ = magnitude;
}

void KEPXPMI_GEOM_TOL_ROW::SetRefinementTol(double refinement) {
    backup();
    refinement_tol_ = refinement;
}

void KEPXPMI_GEOM_TOL_ROW::SetRateUnit(double rate_unit1, double rate_unit2) {
    backup();
    rate_unit1_ = rate_unit1;
    rate_unit2_ = rate_unit2;
}

// Setting the frame already held returns before backup(), so it records nothing and leaves the
// reference alone. Otherwise the old reference is dropped before drf_ is overwritten, while the
// old pointer is still known.
void KEPXPMI_GEOM_TOL_ROW::SetDRF(KEPXPMI_DRF* drf) {
    if (drf == drf_)
        return;
    backup();
    vexo_unrefer(this, drf_);
    drf_ = drf;
    vexo_refer(this, drf_);
}

// The raw count can disagree with the array: Restore stores a count of zero or less as it was
// read, with a null array. Such a row holds 0 modifiers here, so callers can loop without checks
// of their own.
int KEPXPMI_GEOM_TOL_ROW::held_zone_modifiers() const {
    return zone_modifiers_ != nullptr ? std::max(zone_modifier_count_, 0) : 0;
}

KEPXPMI_ZONE_MODIFIER* KEPXPMI_GEOM_TOL_ROW::GetZoneModifierAt(int index) const {
    return index >= 0 && index < held_zone_modifiers() ? zone_modifiers_[index] : nullptr;
}

// Takes ownership of the new array and loses the modifiers held so far, so the new array must not
// contain any of them. The loop has to run before the count and pointer change, since
// held_zone_modifiers() reads both.
void KEPXPMI_GEOM_TOL_ROW::replace_zone_modifiers(int count, KEPXPMI_ZONE_MODIFIER** modifiers) {
    backup();
    for (int i = 0; i < held_zone_modifiers(); ++i) {
        if (zone_modifiers_[i] != nullptr)
            zone_modifiers_[i]->lose();
    }
    vexo_delete_array(zone_modifiers_);
    zone_modifier_count_ = count;
    zone_modifiers_ = modifiers;
}

// A null drf leaves this row with the frame it has; the source's frame is not taken over. The
// modifiers are duplicated one by one, and before the old ones are lost, so the two rows share
// none.
void KEPXPMI_GEOM_TOL_ROW::DeepCopy(const KEPXPMI_GEOM_TOL_ROW& source, KEPXPMI_DRF* const drf) {
    backup();
    if (drf != nullptr)
        SetDRF(drf);
    mod_dia_ = source.mod_dia_;
    tolerance_magnitude_ = source.tolerance_magnitude_;
    refinement_tol_ = source.refinement_tol_;
    rate_unit1_ = source.rate_unit1_;
    rate_unit2_ = source.rate_unit2_;
    const int count = source.held_zone_modifiers();
    KEPXPMI_ZONE_MODIFIER** copies =
        count > 0 ? vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(count) : nullptr;
    for (int i = 0; i < count; ++i)
        copies[i] = new KEPXPMI_ZONE_MODIFIER(*source.zone_modifiers_[i]);
    replace_zone_modifiers(source.zone_modifier_count_, copies);
}

KEPXPMI_GEOM_TOL_ROW* DoDeepCopy(const KEPXPMI_GEOM_TOL_ROW& source, KEPXPMI_DRF* const drf) {
    auto* row = new KEPXPMI_GEOM_TOL_ROW();
    row->DeepCopy(source, drf);
    return row;
}

void KEPXPMI_GEOM_TOL_ROW::FixPointers(ENTITY* const table[], SCAN_TYPE) {
    if (drf_ == nullptr)
        return;
    // Until this point drf_ holds what read_ptr_as returned, which is only good for a lookup in
    // the table. That is why Restore takes no reference and this method does.
    drf_ = read_array_as<KEPXPMI_DRF>(const_cast<ENTITY**>(table), drf_);
    vexo_refer(this, drf_);
}

// Nothing here remembers that a row was already scaled, so a second call scales it again: a
// tolerance of 0.1 under a scale of 2 becomes 0.2, then 0.4. The caller must see to one call per
// transform.
void KEPXPMI_GEOM_TOL_ROW::trans_owner_list(const KEPtransf& transform) {
    const double scale = transform.scaling();
    // A rigid motion, what placing a part gives, leaves every magnitude as it is: nothing to
    // record, and no zone modifier to visit.
    if (scale == 1.0)
        return;
    backup();
    tolerance_magnitude_ *= scale;
    refinement_tol_ *= scale;
    rate_unit1_ *= scale;
    rate_unit2_ *= scale;
    for (int i = 0; i < held_zone_modifiers(); ++i) {
        double magnitude = 0.0;
        // A modifier that reports no magnitude is left alone, so scaling does not give it one.
        if (zone_modifiers_[i]->GetZoneModifierMagnitude(magnitude))
            zone_modifiers_[i]->SetZoneModifierMagnitude(magnitude * scale);
    }
}

// Up to version 3100 a row held exactly two zone modifiers, as two types. The pair written for
// more or fewer modifiers is the one these steps give (types 2, 5, 3 give 2, 3; types 5, 2, 3
// give 2, 5; a single type t gives t, 0).
zone_modifier_type* KEPXPMI_GEOM_TOL_ROW::reorder_zone_modifiers_for_legacy_versions() const {
    // The caller frees the returned pair with vexo_delete_array. A row without modifiers gives
    // null, which Save writes as two zeros.
    const int count = held_zone_modifiers();
    if (count <= 0)
        return nullptr;
    zone_modifier_type first = zone_modifiers_[0]->GetZoneModifierType();
    zone_modifier_type second{};
    for (int i = 1; i < count; ++i) {
        const zone_modifier_type t = zone_modifiers_[i]->GetZoneModifierType();
        // A second of 0 counts as an empty slot, so types 4, 0, 6 give 4, 6.
        if (second == 0) {
            second = t;
        } else if (t < second) {
            if (t >= first) {
                second = t;
            } else {
                // The new type is below both, so first moves up and the old second drops out:
                // types 3, 5, 2 give 2, 3.
                second = first;
                first = t;
            }
        }
    }
    // A zero is never moved to the front, so a single type 4 stays 4, 0.
    if (second < first && first != 0 && second != 0)
        std::swap(first, second);
    zone_modifier_type* pair = vexo_new_array<zone_modifier_type>(2);
    pair[0] = first;
    pair[1] = second;
    return pair;
}

// Record, by save version v:
//   diameter modifier; tolerance magnitude, refinement, rate unit 1, rate unit 2 (reals);
//   v <= 3100: two bare zone-modifier types;
//   v > 3100: the zone-modifier count, then each zone modifier (a bare type below 3400);
//   v < 3400: the projected magnitude and the profile shift (reals), which later versions keep
//             in the zone modifiers;
//   v >= 3400: the frame.
void KEPXPMI_GEOM_TOL_ROW::Save(ENTITY_LIST& list) const {
    const int version = get_save_version_number();
    write_int(mod_dia_);
    write_real(tolerance_magnitude_);
    write_real(refinement_tol_);
    write_real(rate_unit1_);
    write_real(rate_unit2_);
    if (version <= KEPXPMI_TWO_ZONE_TYPES_LAST_VERSION) {
        zone_modifier_type* pair = reorder_zone_modifiers_for_legacy_versions();
        write_int(pair != nullptr ? pair[0] : 0);
        write_int(pair != nullptr ? pair[1] : 0);
        vexo_delete_array(pair);
    } else {
        // The held count is written, not the raw one, so that it matches the number of modifiers
        // that follow.
        write_int(held_zone_modifiers());
        for (int i = 0; i < held_zone_modifiers(); ++i)
            SaveZoneModifier(zone_modifiers_[i]);
    }
    if (version >= KEPXPMI_ZONE_MAGNITUDE_VERSION) {
        write_ptr(drf_, list);
        return;
    }
    // The last modifier of each kind wins, its magnitude taken whether it is set or not.
    double projected = 0.0;
    double shift = 0.0;
    for (int i = 0; i < held_zone_modifiers(); ++i) {
        const zone_modifier_type type = zone_modifiers_[i]->GetZoneModifierType();
        if (type == KEPXPMI_PROJECTED_ZONE)
            zone_modifiers_[i]->GetZoneModifierMagnitude(projected);
        else if (IsProfileShift(type))
            zone_modifiers_[i]->GetZoneModifierMagnitude(shift);
    }
    write_real(projected);
    write_real(shift);
}

void KEPXPMI_GEOM_TOL_ROW::Restore() {
    const int version = get_restore_version_number();
    mod_dia_ = valid_mod_dia(read_int());
    tolerance_magnitude_ = read_real();
    refinement_tol_ = read_real();
    rate_unit1_ = read_real();
    rate_unit2_ = read_real();
    // The older record has no count, so two modifiers are made even where a type is 0: a row saved
    // with one modifier comes back with two.
    const int count = version <= KEPXPMI_TWO_ZONE_TYPES_LAST_VERSION ? 2 : read_count_or_none();
    // Held by the row as they are read, so that a damaged file leaves nothing behind.
    replace_zone_modifiers(count,
                           count > 0 ? vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(count) : nullptr);
    for (int i = 0; i < count; ++i) {
        zone_modifiers_[i] =
            version >= KEPXPMI_ZONE_MAGNITUDE_VERSION
                ? RestoreZoneModifier()
                : new KEPXPMI_ZONE_MODIFIER(static_cast<zone_modifier_type>(read_int()));
    }
    if (version >= KEPXPMI_ZONE_MAGNITUDE_VERSION) {
        drf_ = read_ptr_as<KEPXPMI_DRF>();
        return;
    }
    // The magnitudes go to the modifiers of their kinds, or to modifiers of their own. The
    // frame of such a row is in the attribute's record.
    const double projected = read_real();
    const double shift = read_real();
    bool has_projected = false;
    bool has_shift = false;
    // One stored magnitude serves every modifier of its kind: projected zones saved with 5 and 7
    // both come back with 7.
    for (int i = 0; i < count; ++i) {
        const zone_modifier_type type = zone_modifiers_[i]->GetZoneModifierType();
        if (type == KEPXPMI_PROJECTED_ZONE) {
            zone_modifiers_[i]->SetZoneModifierMagnitude(projected);
            has_projected = true;
        } else if (IsProfileShift(type)) {
            zone_modifiers_[i]->SetZoneModifierMagnitude(shift);
            has_shift = true;
        }
    }
    const bool add_projected = projected != 0.0 && !has_projected;
    const bool add_shift = shift != 0.0 && !has_shift;
    if (!add_projected && !add_shift)
        return;
    // With two modifiers of type 0, a projected magnitude of 5 and a shift of 0, this is 2 + 1 + 0
    // = 3, and the added modifier lands at index 2.
    const int grown = std::max(count, 0) + (add_projected ? 1 : 0) + (add_shift ? 1 : 0);
    KEPXPMI_ZONE_MODIFIER** modifiers = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(grown);
    std::copy(zone_modifiers_, zone_modifiers_ + held_zone_modifiers(), modifiers);
    int next = held_zone_modifiers();
    if (add_projected)
        modifiers[next++] = new KEPXPMI_ZONE_MODIFIER(KEPXPMI_PROJECTED_ZONE, 1, projected);
    if (add_shift)
        modifiers[next++] = new KEPXPMI_ZONE_MODIFIER(KEPXPMI_UNEQUAL_PROFILE, 1, shift);
    // Only the old array is freed, since its modifiers live on in the new one;
    // replace_zone_modifiers would lose them.
    vexo_delete_array(zone_modifiers_);
    zone_modifiers_ = modifiers;
    zone_modifier_count_ = grown;
}

// Follows the layout Save uses below version 3400. A record from 3400 on ends with the frame and
// has no two trailing magnitudes, so this does not fit it.
void KEPXPMI_GEOM_TOL_ROW::SaveEmpty() {
    write_int(KEPXPMI_MOD_DIA_NONE);
    for (int i = 0; i < 4; ++i)
        write_real(0.0);
    // Two types of 0, or a count of 0; then the two magnitudes.
    if (get_save_version_number() <= KEPXPMI_TWO_ZONE_TYPES_LAST_VERSION)
        write_int(0);
    write_int(0);
    write_real(0.0);
    write_real(0.0);
}

void SaveGDTRow(const KEPXPMI_GEOM_TOL_ROW* row, ENTITY_LIST& list) {
    if (row == nullptr) {
        write_int(0);
        return;
    }
    if (get_save_version_number() >= KEPXPMI_ZONE_MAGNITUDE_VERSION)
        write_int(1);
    row->Save(list);
}

// Reads the row's own fields only. From version 3400 SaveGDTRow puts a presence flag before them,
// which must have been read by the time this is called.
KEPXPMI_GEOM_TOL_ROW* RestoreGDTRow() {
    auto* row = new KEPXPMI_GEOM_TOL_ROW();
    row->Restore();
    return row;
}

ENTITY* KEPXPMI_GEOM_TOL_ROW::make_copy() const {
    KEPXPMI_GEOM_TOL_ROW* copy;
    {
        vexo_detail::rollback_copy_scope scope;
        copy = new KEPXPMI_GEOM_TOL_ROW();
        *copy = *this;
    }
    const int count = held_zone_modifiers();
    // The copy needs an array of its own because each row's destructor frees the one it holds. The
    // entries are the same modifier pointers, not duplicates.
    copy->zone_modifiers_ = count > 0 ? vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(count) : nullptr;
    std::copy(zone_modifiers_, zone_modifiers_ + count, copy->zone_modifiers_);
    return copy;
}

// Counts the object alone, without the modifier array or the modifiers.
int KEPXPMI_GEOM_TOL_ROW::size() const {
    return static_cast<int>(sizeof(KEPXPMI_GEOM_TOL_ROW));
}

void KEPXPMI_GEOM_TOL_ROW::lose() {
    // Keeps a second call from losing the modifiers again.
    if (is_deleted())
        return;
    for (int i = 0; i < held_zone_modifiers(); ++i) {
        if (zone_modifiers_[i] != nullptr)
            zone_modifiers_[i]->lose();
    }
    ENTITY::lose();
}

logical KEPXPMI_GEOM_TOL_ROW::lost_with_last_referrer() const {
    return TRUE;
}

// Clears the pointer directly instead of through SetDRF, which would also call vexo_unrefer on the
// target. The row stays, without a frame.
void KEPXPMI_GEOM_TOL_ROW::reference_lost(ENTITY* target) {
    if (target != drf_)
        return;
    backup();
    drf_ = nullptr;
}
