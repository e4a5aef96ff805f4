/*
 * Holds a geometric tolerance as an array of rows with an owned info and a narrow note, and
 * carries it through save, copy, roll-back, merge and transform. Row 0 answers the plain queries
 * and row 1 the composite ones, through row(), which bounds the index by held_rows(). Frames read
 * or copied are indices at first; fix_fields makes them pointers and then registers the
 * references. The info of an older attribute is completed late, in built_info(), so that even
 * const queries may change the attribute, after a backup().
 */
#include "kepxpmi/att_kepxpmi_geom_tol.hxx"

#include <algorithm>
#include <string>

#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_modified_datum.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

VEXO_DEFINE_ENTITY(ATTRIB_KEPXPMI_GEOM_TOL, ATTRIB_KEPXPMI, "geom_tol", ATTRIB_KEPXPMI_subclasses)
VEXO_DEFINE_SAVABLE_FROM(ATTRIB_KEPXPMI_GEOM_TOL, KEPXPMI_FIRST_SAVED_VERSION)

namespace {

// Types outside this range become KEPXPMI_TOL_NONE both when written and when read.
bool valid_type(int type) {
    return type >= 1 && type <= 17;
}

// A number read from a file is checked before it is cast, and one outside 0 to 3 means no diameter
// modifier.
mod_dia_type valid_mod_dia(int value) {
    return value >= 0 && value <= 3 ? static_cast<mod_dia_type>(value) : KEPXPMI_MOD_DIA_NONE;
}

// The zone-modifier types that the composite row of files before 3400 may carry.
bool valid_legacy_composite_type(int type) {
    return type >= 0 && type <= 6;
}

// A new array of `count` modifiers of the types given; the types 8 and 10 carry `shift`.
KEPXPMI_ZONE_MODIFIER** modifiers_of(int count, const zone_modifier_type* types, double projected,
                                     double shift, int& made) {
    // If a listed type already takes the shift, no extra modifier is appended for it below.
    bool carries_shift = false;
    for (int i = 0; i < count; ++i)
        carries_shift = carries_shift || IsProfileShift(types[i]);
    const bool add_projected = projected != 0.0;
    const bool add_shift = shift != 0.0 && !carries_shift;
    // With two listed types, a projected magnitude of 5.0 and a shift of 0.5, `made` is 4 when
    // neither type takes the shift, and 3 when one of them does.
    made = count + (add_projected ? 1 : 0) + (add_shift ? 1 : 0);
    KEPXPMI_ZONE_MODIFIER** modifiers = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(made);
    for (int i = 0; i < count; ++i) {
        modifiers[i] = IsProfileShift(types[i]) ? new KEPXPMI_ZONE_MODIFIER(types[i], 1, shift)
                                                : new KEPXPMI_ZONE_MODIFIER(types[i]);
    }
    // The extra modifiers follow the listed ones. An appended projected zone therefore comes after
    // any listed one, and last_magnitude, which keeps the last match, reads the magnitude given
    // here.
    int next = count;
    if (add_projected)
        modifiers[next++] = new KEPXPMI_ZONE_MODIFIER(KEPXPMI_PROJECTED_ZONE, 1, projected);
    if (add_shift)
        modifiers[next++] = new KEPXPMI_ZONE_MODIFIER(KEPXPMI_UNEQUAL_PROFILE, 1, shift);
    return modifiers;
}

// A row with one zone modifier of the type given and no magnitude: the composite row.
KEPXPMI_GEOM_TOL_ROW* composite_row(mod_dia_type mod_dia, double magnitude, double rate_unit1,
                                    double rate_unit2, bool with_modifier, zone_modifier_type type,
                                    KEPXPMI_DRF* drf) {
    // Without a modifier the row gets a null array and a count of 0, which must agree.
    KEPXPMI_ZONE_MODIFIER** modifiers = nullptr;
    if (with_modifier) {
        modifiers = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(1);
        modifiers[0] = new KEPXPMI_ZONE_MODIFIER(type);
    }
    return new KEPXPMI_GEOM_TOL_ROW(mod_dia, magnitude, 0.0, rate_unit1, rate_unit2,
                                    with_modifier ? 1 : 0, modifiers, drf);
}

// The narrow form of a tolerance's wide text, the field separator shown as "|".
char* narrow_note_of(const wchar_t* text) {
    // Works on a copy because the separators are replaced in place. `text` must not be null, as
    // std::wstring cannot be built from a null pointer; the caller tests for that. The result
    // belongs to the caller, and ends up in note_.
    std::wstring shown(text);
    std::replace(shown.begin(), shown.end(), kepxpmi_field_separator, L'|');
    char* narrow = nullptr;
    ConvertToString(shown.c_str(), narrow);
    return narrow;
}

}  // namespace

// Takes over the row array and the info, which the destructor frees, but copies the note. The
// capacity comes from the count passed in, so `row_count` must not exceed the real length of
// `rows`; a negative count or a null array gives a capacity of 0.
ATTRIB_KEPXPMI_GEOM_TOL::ATTRIB_KEPXPMI_GEOM_TOL(ENTITY* owner, tol_type type, int row_count,
                                                 KEPXPMI_GEOM_TOL_ROW** rows, int all_around,
                                                 const char* note, KEPXPMI_GEOM_TOL_INFO* info)
    : ATTRIB_KEPXPMI(owner),
      type_(type),
      row_count_(row_count),
      row_capacity_(rows != nullptr ? std::max(row_count, 0) : 0),
      rows_(rows),
      all_around_(all_around),
      info_(info) {
    CopyString(note, note_);
    // Comes after the note is copied, since it derives a narrow note from the info only while
    // note_ is null.
    ProcessNoteForLegacyVersions();
    refer_to_targets();
}

ATTRIB_KEPXPMI_GEOM_TOL::ATTRIB_KEPXPMI_GEOM_TOL(
    ENTITY* owner, tol_type type, mod_dia_type mod_dia, double tolerance_magnitude,
    double refinement_tol, double rate_unit1, double rate_unit2, int zone_modifier_count,
    const zone_modifier_type* zone_modifier_types, double projected_magnitude, double profile_shift,
    int all_around, KEPXPMI_DRF* drf, int composite, mod_dia_type comp_mod_dia,
    double comp_tolerance_magnitude, double comp_rate_unit1, double comp_rate_unit2,
    zone_modifier_type comp_zone_modifier_type, KEPXPMI_DRF* comp_drf, const char* note,
    KEPXPMI_GEOM_TOL_INFO* info)
    : ATTRIB_KEPXPMI_GEOM_TOL(owner, type, 0, nullptr, all_around, note, info) {
    // The delegated constructor ran with a null array, so this call allocates it. Only a
    // `composite` of exactly 1 gives a second row.
    set_geom_tol_row_count(composite == 1 ? 2 : 1);
    // Without zone modifiers the magnitudes have nothing to go with.
    int modifier_count = 0;
    KEPXPMI_ZONE_MODIFIER** modifiers =
        zone_modifier_count > 0 ? modifiers_of(zone_modifier_count, zone_modifier_types,
                                               projected_magnitude, profile_shift, modifier_count)
                                : nullptr;
    rows_[0] = new KEPXPMI_GEOM_TOL_ROW(mod_dia, tolerance_magnitude, refinement_tol, rate_unit1,
                                        rate_unit2, modifier_count, modifiers, drf);
    if (composite == 1)
        rows_[1] = composite_row(comp_mod_dia, comp_tolerance_magnitude, comp_rate_unit1,
                                 comp_rate_unit2, true, comp_zone_modifier_type, comp_drf);
    // Needed again here, because the delegated constructor registered its references before there
    // were any rows.
    refer_to_rows();
}

ATTRIB_KEPXPMI_GEOM_TOL::~ATTRIB_KEPXPMI_GEOM_TOL() {
    // Frees the array but not the rows in it, which are entities of their own and may be named by
    // other attributes or by a roll-back copy.
    vexo_delete_array(rows_);
    vexo_delete_array(note_);
    delete info_;
}

void ATTRIB_KEPXPMI_GEOM_TOL::refer_to_rows() {
    for (int i = 0; i < row_capacity_; ++i)
        vexo_refer(this, rows_[i]);
}

void ATTRIB_KEPXPMI_GEOM_TOL::refer_to_targets() {
    refer_to_rows();
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

bool ATTRIB_KEPXPMI_GEOM_TOL::IsvalidTolType(const tol_type& type) const {
    return valid_type(type);
}

// The count and the allocated length can differ, and the smaller one is the safe bound. A count of
// 5 over an array of 2 gives 2, a count of 1 over an array of 2 gives 1, and a negative count
// gives 0.
int ATTRIB_KEPXPMI_GEOM_TOL::held_rows() const {
    return std::max(std::min(row_count_, row_capacity_), 0);
}

// Null means either an index out of range or an empty slot, so callers need a single test for
// both.
const KEPXPMI_GEOM_TOL_ROW* ATTRIB_KEPXPMI_GEOM_TOL::row(int index) const {
    return index >= 0 && index < held_rows() ? rows_[index] : nullptr;
}

// Unlike row(), this tells the two cases apart: an empty slot returns 1 with `found` null, while
// an index out of range returns 0 and leaves `found` alone.
int ATTRIB_KEPXPMI_GEOM_TOL::get_geom_tol_row_at(int index, KEPXPMI_GEOM_TOL_ROW*& found) const {
    if (index < 0 || index >= held_rows())
        return 0;
    found = rows_[index];
    return 1;
}

// Changes the count but never resizes an array that exists. Raising it from 2 to 5 leaves a
// capacity of 2, and held_rows() goes on hiding the other three.
void ATTRIB_KEPXPMI_GEOM_TOL::set_geom_tol_row_count(int count) {
    backup();
    row_count_ = count;
    if (count > 0)
        allocate_geom_tol_row_arr();
}

int ATTRIB_KEPXPMI_GEOM_TOL::allocate_geom_tol_row_arr() {
    // An existing array is kept, since replacing it would lose its rows. The result is 1 only when
    // an array was made.
    if (row_count_ <= 0 || rows_ != nullptr)
        return 0;
    rows_ = vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(row_count_);
    row_capacity_ = row_count_;
    return 1;
}

// --- Queries -----------------------------------------------------------------------------------

mod_dia_type ATTRIB_KEPXPMI_GEOM_TOL::get_mod_dia_type() const {
    // This and the queries after it read the first row, and fall back to zero, none or null when
    // that row is missing.
    return row(0) != nullptr ? row(0)->GetModDiaType() : KEPXPMI_MOD_DIA_NONE;
}
double ATTRIB_KEPXPMI_GEOM_TOL::get_tolerance_magnitude() const {
    return row(0) != nullptr ? row(0)->GetToleranceMagnitude() : 0.0;
}
double ATTRIB_KEPXPMI_GEOM_TOL::get_refinement_tol() const {
    return row(0) != nullptr ? row(0)->GetRefinementTol() : 0.0;
}
double ATTRIB_KEPXPMI_GEOM_TOL::get_rate_unit1() const {
    return row(0) != nullptr ? row(0)->GetRateUnit1() : 0.0;
}
double ATTRIB_KEPXPMI_GEOM_TOL::get_rate_unit2() const {
    return row(0) != nullptr ? row(0)->GetRateUnit2() : 0.0;
}
KEPXPMI_DRF* ATTRIB_KEPXPMI_GEOM_TOL::get_drf() const {
    return row(0) != nullptr ? row(0)->GetDRF() : nullptr;
}
int ATTRIB_KEPXPMI_GEOM_TOL::get_zone_modifier_count() const {
    return row(0) != nullptr ? row(0)->GetZoneModifierCount() : 0;
}

zone_modifier_type ATTRIB_KEPXPMI_GEOM_TOL::get_zone_modifier(int index) const {
    const KEPXPMI_ZONE_MODIFIER* modifier =
        row(0) != nullptr ? row(0)->GetZoneModifierAt(index) : nullptr;
    // The fallback is the enumerator of value 0, which looks the same as a stored type 0; the
    // modifier count tells them apart.
    return modifier != nullptr ? modifier->GetZoneModifierType() : zone_modifier_type{};
}

namespace {
// The stored magnitude of the row's last modifier of a kind, set or not; 0.0 without one.
template <class Kind>
double last_magnitude(const KEPXPMI_GEOM_TOL_ROW* row, Kind is_kind) {
    double found = 0.0;
    // A null row ends the loop at once and leaves 0.0. Each later match overwrites `found`, which
    // is how the last one wins.
    for (int i = 0; row != nullptr && i < row->GetZoneModifierCount(); ++i) {
        const KEPXPMI_ZONE_MODIFIER* modifier = row->GetZoneModifierAt(i);
        if (modifier != nullptr && is_kind(modifier->GetZoneModifierType()))
            modifier->GetZoneModifierMagnitude(found);
    }
    return found;
}
}  // namespace

double ATTRIB_KEPXPMI_GEOM_TOL::get_profile_shift() const {
    return last_magnitude(row(0), IsProfileShift);
}

double ATTRIB_KEPXPMI_GEOM_TOL::get_projected_magnitude() const {
    return last_magnitude(row(0), [](zone_modifier_type t) { return t == KEPXPMI_PROJECTED_ZONE; });
}

int ATTRIB_KEPXPMI_GEOM_TOL::get_composite() const {
    // Composite is not stored but follows from the second row: a count of 2 with an empty second
    // slot still answers 0.
    return row(1) != nullptr ? 1 : 0;
}
mod_dia_type ATTRIB_KEPXPMI_GEOM_TOL::get_comp_mod_dia_type() const {
    return row(1) != nullptr ? row(1)->GetModDiaType() : KEPXPMI_MOD_DIA_NONE;
}
double ATTRIB_KEPXPMI_GEOM_TOL::get_comp_tolerance_magnitude() const {
    return row(1) != nullptr ? row(1)->GetToleranceMagnitude() : 0.0;
}
double ATTRIB_KEPXPMI_GEOM_TOL::get_comp_rate_unit1() const {
    return row(1) != nullptr ? row(1)->GetRateUnit1() : 0.0;
}
double ATTRIB_KEPXPMI_GEOM_TOL::get_comp_rate_unit2() const {
    return row(1) != nullptr ? row(1)->GetRateUnit2() : 0.0;
}
KEPXPMI_DRF* ATTRIB_KEPXPMI_GEOM_TOL::get_comp_drf() const {
    return row(1) != nullptr ? row(1)->GetDRF() : nullptr;
}
zone_modifier_type ATTRIB_KEPXPMI_GEOM_TOL::get_comp_zone_modifier_type() const {
    // Only the first modifier of the second row counts here, as a composite row is built with at
    // most one.
    const KEPXPMI_ZONE_MODIFIER* modifier =
        row(1) != nullptr ? row(1)->GetZoneModifierAt(0) : nullptr;
    return modifier != nullptr ? modifier->GetZoneModifierType() : zone_modifier_type{};
}

KEPXPMI_GEOM_TOL_INFO* ATTRIB_KEPXPMI_GEOM_TOL::built_info() const {
    // Must come first: it completes an info read from an older file with its display properties
    // before that info is handed out.
    take_legacy_display();
    return kepxpmi_detail::info_on_demand(this, const_cast<ATTRIB_KEPXPMI_GEOM_TOL*>(this)->info_);
}

void ATTRIB_KEPXPMI_GEOM_TOL::take_legacy_display() const {
    if (!legacy_display_pending_)
        return;
    auto* self = const_cast<ATTRIB_KEPXPMI_GEOM_TOL*>(this);
    self->backup();
    // Cleared before the early returns, so the extended info is consulted once at most, even if it
    // yields nothing. The backup() above lets a roll-back bring the flag back together with the
    // info.
    self->legacy_display_pending_ = false;
    // Display properties that the info already has take precedence over the extended info.
    if (info_ == nullptr || info_->GetDisplayProperties() != nullptr)
        return;
    KEPXPMI_DISPLAY_PROPERTIES* display = DisplayPropertiesFromExtendedInfo(this, nullptr);
    if (display == nullptr)
        return;
    info_->SetDisplayProperties(display);
    // Registered after being set, so that reference_lost is told when the display properties go.
    info_->ReferDisplayProperties(self);
}

const wchar_t* ATTRIB_KEPXPMI_GEOM_TOL::get_wnote() const {
    // May build the info first, so this query can change and back up the attribute.
    const KEPXPMI_GEOM_TOL_INFO* info = built_info();
    return info != nullptr ? info->GetNote() : nullptr;
}

KEPXPMI_DISPLAY_PROPERTIES* ATTRIB_KEPXPMI_GEOM_TOL::get_display_properties() const {
    const KEPXPMI_GEOM_TOL_INFO* info = built_info();
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

const KEPXPMI_NOTE* ATTRIB_KEPXPMI_GEOM_TOL::GetPMINote() const {
    // Reads info_ as it stands and does not build it, unlike get_wnote().
    return info_ != nullptr ? info_->GetPMINote() : nullptr;
}

namespace {
// Every target of the datum exists and stands on geometry.
bool stands_on_geometry(const KEPXPMI_DATUM* datum) {
    // A datum without any targets passes, since there is nothing to fail the test.
    for (int t = 0; t < datum->get_datumtgt_count(); ++t) {
        const KEPXPMI_DATUMTGT* target = datum->get_datumtgt_at(t);
        if (target == nullptr || target->get_geometry() == nullptr)
            return false;
    }
    return true;
}
}  // namespace

// Judges the first row alone; a composite row has no say. The answer is 0 without a first row,
// with a negative magnitude, with a reference that has no datum, or with a datum not standing on
// geometry. A magnitude of 0.0 and no frame gives 1.
int ATTRIB_KEPXPMI_GEOM_TOL::is_semantic() const {
    const KEPXPMI_GEOM_TOL_ROW* first = row(0);
    if (first == nullptr)
        return 0;
    int result = first->GetToleranceMagnitude() < 0.0 ? 0 : 1;
    const KEPXPMI_DRF* drf = first->GetDRF();
    if (drf == nullptr)
        return result;
    for (int j = 0; j < drf->get_dref_count(); ++j) {
        const KEPXPMI_DREF* dref = drf->get_dref_at(j);
        if (dref == nullptr)
            continue;
        // Looked at even when the result is already 0; a null reference, by contrast, is skipped
        // and does no harm.
        if (dref->get_datum_count() == 0)
            return 0;
        // A position without a modified datum keeps the datum of the position before it.
        const KEPXPMI_DATUM* datum = nullptr;
        for (int i = 0; result == 1 && i < dref->get_datum_count(); ++i) {
            // Reset on every pass, so that a position without a modified datum is seen as such and
            // not as the one before it.
            KEPXPMI_MODIFIED_DATUM* modified = nullptr;
            dref->GetDatumAt(i, modified);
            if (modified != nullptr)
                datum = modified->GetDatum();
            // If position 0 names a datum and position 1 has none, the first datum is tested twice
            // and can still pass. If position 0 itself has none, `datum` is null and the result
            // becomes 0.
            if (datum == nullptr || !stands_on_geometry(datum))
                result = 0;
        }
    }
    return result;
}

// --- Record ------------------------------------------------------------------------------------

// Record, by save version v, after the root attribute's part:
//   type (0 for a type outside 1 to 17);
//   v < 3400: the first row, bare;
//   v >= 3400: the row count, then each row behind its presence flag;
//   all around;
//   v < 3400: the first row's frame, then the composite flag (0, or 1 and the second row's
//             diameter modifier, magnitude, two rates, first zone-modifier type and frame);
//   v >= 1800: the info behind its presence flag; v < 1800: the note as a narrow string.
//
// Before 3400 a reader always reads a first row: an attribute without one writes an empty row,
// which reads back as a first row of zeros. An absent second row is written as no composite.
void ATTRIB_KEPXPMI_GEOM_TOL::save_fields(ENTITY_LIST& list) const {
    const int version = get_save_version_number();
    write_int(valid_type(type_) ? type_ : KEPXPMI_TOL_NONE);
    const KEPXPMI_GEOM_TOL_ROW* first = row(0);
    if (version < KEPXPMI_ZONE_MAGNITUDE_VERSION) {
        if (first != nullptr)
            first->Save(list);
        else
            KEPXPMI_GEOM_TOL_ROW::SaveEmpty();
    } else {
        // The count written is row_count_, not held_rows(). With a count of 3 over an array of 2,
        // row(2) is null and the third row is written as absent, so the flags always match the
        // count.
        const int count = std::max(row_count_, 0);
        write_int(count);
        for (int i = 0; i < count; ++i)
            SaveGDTRow(row(i), list);
    }
    write_int(all_around_);
    if (version < KEPXPMI_ZONE_MAGNITUDE_VERSION) {
        // The older layout keeps the frame apart from its row, after the all-around value, and
        // restore_fields reads it at the same place.
        write_ptr(first != nullptr ? first->GetDRF() : nullptr, list);
        const KEPXPMI_GEOM_TOL_ROW* second = row(1);
        write_int(second != nullptr ? 1 : 0);
        if (second != nullptr) {
            write_int(second->GetModDiaType());
            write_real(second->GetToleranceMagnitude());
            write_real(second->GetRateUnit1());
            write_real(second->GetRateUnit2());
            write_int(get_comp_zone_modifier_type());
            write_ptr(second->GetDRF(), list);
        }
    }
    if (version >= KEPXPMI_INFO_RECORD_VERSION) {
        SaveGeomTolInfo(built_info(), list);
    } else {
        // The older reader expects a string here in any case, so a missing note is written as an
        // empty one.
        write_string(note_ != nullptr ? note_ : "");
    }
}

void ATTRIB_KEPXPMI_GEOM_TOL::restore_fields() {
    const int version = get_restore_version_number();
    const int type = read_int();
    type_ = valid_type(type) ? static_cast<tol_type>(type) : KEPXPMI_TOL_NONE;
    // Rows join the array as they are read, so that a damaged file leaves nothing behind.
    if (version >= KEPXPMI_ZONE_MAGNITUDE_VERSION) {
        set_geom_tol_row_count(read_count_or_none());
        for (int i = 0; i < row_count_; ++i) {
            // A flag other than 1 means that no row follows, and the slot is left as allocated.
            if (read_int() == 1)
                rows_[i] = RestoreGDTRow();
        }
    } else {
        // The composite flag comes later in the record, so room for both rows is made now; the
        // array could not grow afterwards.
        set_geom_tol_row_count(2);
        rows_[0] = RestoreGDTRow();
    }
    all_around_ = read_int();
    if (version < KEPXPMI_ZONE_MAGNITUDE_VERSION) {
        rows_[0]->drf_ = read_ptr_as<KEPXPMI_DRF>();
        if (read_int() == 1) {
            const mod_dia_type mod_dia = valid_mod_dia(read_int());
            const double magnitude = read_real();
            const double rate_unit1 = read_real();
            const double rate_unit2 = read_real();
            const int modifier_type = read_int();
            // A modifier type outside 0 to 6 gives a row without modifiers. The row goes in with a
            // null frame, which the next read fills in.
            rows_[1] = composite_row(mod_dia, magnitude, rate_unit1, rate_unit2,
                                     valid_legacy_composite_type(modifier_type),
                                     static_cast<zone_modifier_type>(modifier_type), nullptr);
            rows_[1]->drf_ = read_ptr_as<KEPXPMI_DRF>();
        } else {
            // Only the count shrinks. The capacity stays at 2, and held_rows() then gives 1, so
            // get_composite() answers 0.
            row_count_ = 1;
        }
    }
    if (version >= KEPXPMI_INFO_RECORD_VERSION) {
        info_ = RestoreGeomTolInfo();
    } else {
        info_ = new KEPXPMI_GEOM_TOL_INFO();
        info_->Restore();
        // Follows the info's Restore(), because the narrow note is made from the wide one just
        // read.
        ProcessNoteForLegacyVersions();
        // The extended info is not consulted during reading; take_legacy_display() does so when
        // the info is first asked for.
        legacy_display_pending_ = true;
    }
}

// A row's frame is copied along with the attribute.
void ATTRIB_KEPXPMI_GEOM_TOL::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    if (get_restore_version_number() < KEPXPMI_ZONE_MAGNITUDE_VERSION)
        return;
    for (int i = 0; i < row_count_; ++i) {
        if (row(i) != nullptr && row(i)->GetDRF() != nullptr)
            list.add(row(i)->GetDRF());
    }
}

// New rows, equal to the source's with zone modifiers of their own; each frame becomes its
// index in the copy list.
void ATTRIB_KEPXPMI_GEOM_TOL::copy_fields(ENTITY_LIST& list, const ATTRIB_KEPXPMI_GEOM_TOL* from,
                                          pointer_map*, logical, SCAN_TYPE) {
    type_ = from->type_;
    // Allocates the copy's own array, whose length is the source's count and may differ from the
    // source's capacity. Asking from->row(i) below keeps the reads within what the source holds.
    set_geom_tol_row_count(from->row_count_);
    for (int i = 0; i < row_capacity_; ++i) {
        const KEPXPMI_GEOM_TOL_ROW* source = from->row(i);
        if (source == nullptr)
            continue;
        // The frame is left null in the deep copy and then set from the copy list, because until
        // fix_fields runs it is an index and not a pointer.
        rows_[i] = DoDeepCopy(*source, nullptr);
        rows_[i]->drf_ = vexo_copy_ref(list, source->GetDRF());
    }
    all_around_ = from->all_around_;
    CopyString(from->note_, note_);
    info_ = from->info_ != nullptr ? new KEPXPMI_GEOM_TOL_INFO(*from->info_) : nullptr;
    legacy_display_pending_ = from->legacy_display_pending_;
}

void ATTRIB_KEPXPMI_GEOM_TOL::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    for (int i = 0; i < row_capacity_; ++i) {
        if (rows_[i] != nullptr)
            rows_[i]->FixPointers(array, reason);
    }
    if (get_restore_version_number() >= KEPXPMI_INFO_RECORD_VERSION && info_ != nullptr) {
        info_->FixPointers(array, reason);
        ProcessNoteForLegacyVersions();
    }
    // Has to be last: references can be registered only for pointers that the steps above have
    // resolved.
    refer_to_targets();
}

// The roll-back copy shares the rows: they record their own changes.
void ATTRIB_KEPXPMI_GEOM_TOL::fixup_fields(ATTRIB_KEPXPMI_GEOM_TOL* rollback) const {
    // The note and the row array are made anew for the roll-back copy because every attribute's
    // destructor frees its own; shared ones would be freed twice.
    rollback->note_ = nullptr;
    CopyString(note_, rollback->note_);
    rollback->rows_ =
        row_capacity_ > 0 ? vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(row_capacity_) : nullptr;
    // Copies the whole capacity, empty slots included, so positions stay the same; a capacity of 0
    // copies nothing.
    std::copy(rows_, rows_ + row_capacity_, rollback->rows_);
    rollback->info_ = kepxpmi_detail::rollback_copy_of(info_);
}

void ATTRIB_KEPXPMI_GEOM_TOL::ProcessNoteForLegacyVersions() {
    // A note already present is kept, so calling this several times does no harm.
    if (note_ == nullptr && info_ != nullptr && info_->GetNote() != nullptr)
        note_ = narrow_note_of(info_->GetNote());
}

// --- Owner operations --------------------------------------------------------------------------

void ATTRIB_KEPXPMI_GEOM_TOL::Copy(ENTITY* new_owner) const {
    // An attribute made without an owner would belong to no one and never be released.
    if (new_owner == nullptr)
        return;
    // An older attribute makes its info first (an info read from an older file takes its
    // display from the extended info): the extended info stays with it, and the copy would be
    // shown nowhere.
    built_info();
    // Uses the held rows, so the new attribute's count and capacity are equal even where they
    // differ here. With none, it gets a null array.
    const int count = held_rows();
    KEPXPMI_GEOM_TOL_ROW** rows =
        count > 0 ? vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(count) : nullptr;
    for (int i = 0; i < count; ++i)
        rows[i] = rows_[i] != nullptr ? DoDeepCopy(*rows_[i], rows_[i]->GetDRF()) : nullptr;
    new ATTRIB_KEPXPMI_GEOM_TOL(new_owner, type_, count, rows, all_around_, note_,
                                info_ != nullptr ? new KEPXPMI_GEOM_TOL_INFO(*info_) : nullptr);
}

void ATTRIB_KEPXPMI_GEOM_TOL::split_owner(ENTITY* new_piece) {
    backup();
    Copy(new_piece);
}

void ATTRIB_KEPXPMI_GEOM_TOL::copy_owner(ENTITY* owner_copy) {
    Copy(owner_copy);
}

void ATTRIB_KEPXPMI_GEOM_TOL::merge_owner(ENTITY* other, logical delete_owner) {
    backup();
    if (delete_owner)
        move_to_survivor_without_one(other);
}

// An attribute already in the list, at whatever position, has been transformed. Rows that an
// application gave to more than one attribute scale once per list too.
void ATTRIB_KEPXPMI_GEOM_TOL::trans_owner_list(const KEPtransf& transform, ENTITY_LIST& list) {
    if (list.lookup(this) >= 0)
        return;
    list.add(this);
    for (int i = 0; i < row_capacity_; ++i) {
        if (rows_[i] != nullptr && list.lookup(rows_[i]) < 0) {
            list.add(rows_[i]);
            rows_[i]->trans_owner_list(transform);
        }
    }
    trans_attrib(this, transform, list);
    // Goes through built_info(), so display properties still waiting in the extended info are
    // taken over first and then moved with the rest.
    KEPXPMI_DISPLAY_PROPERTIES* display = get_display_properties();
    if (display != nullptr && list.lookup(display) < 0)
        display->apply_transform(transform, list, 0, 1);
    // The frames are shown beside the tolerance, and their references with them; each moves
    // once per list, however many rows name it.
    for (int i = 0; i < row_capacity_; ++i) {
        if (rows_[i] != nullptr && rows_[i]->GetDRF() != nullptr)
            rows_[i]->GetDRF()->apply_transform(transform, list, 0, 1);
    }
}

void ATTRIB_KEPXPMI_GEOM_TOL::reference_lost(ENTITY* target) {
    backup();
    for (int i = 0; i < row_capacity_; ++i) {
        // Every slot naming the row is emptied but the count stays, so later rows keep their
        // index. Losing the second row, for example, turns get_composite() to 0.
        if (rows_[i] == target)
            rows_[i] = nullptr;
    }
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}
