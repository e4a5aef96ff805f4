#include "kepxpmi/kepxpmi_dimension.hxx"

#include <limits>

#include "kepxpmi/kepxpmi_dimension_info.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"

VEXO_DEFINE_ENTITY(KEPXPMI_DIMENSION, KEPCOLLECTION, "dimension", KEPCOLLECTION_subclasses)
VEXO_DEFINE_FULL_SIZE(KEPXPMI_DIMENSION, KEPCOLLECTION)
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_DIMENSION, KEPXPMI_FIRST_SAVED_VERSION)

namespace {

// The largest finite double.
constexpr double no_value = std::numeric_limits<double>::max();

dimension_type restored_type(int value) {
    return static_cast<dimension_type>(value >= 1 && value <= 4 ? value : 0);
}

dimension_subtype restored_subtype(int value) {
    return static_cast<dimension_subtype>(value >= 1 && value <= 7 ? value : 0);
}

using kepxpmi_detail::copy_of;

// The field becomes a copy of the text; null leaves it absent. The copy is made before the old
// text goes, so the text given may be the field's own.
void set_text(wchar_t*& field, const wchar_t* text) {
    wchar_t* copy = copy_of(text);
    vexo_delete_array(field);
    field = copy;
}

// Below 1800 the strings are in the multibyte encoding of the locale, as older writers wrote
// them; a text the locale cannot represent is written empty.
void save_text(const wchar_t* text, int version) {
    if (version >= KEPXPMI_INFO_RECORD_VERSION) {
        SaveWideString(text);
        return;
    }
    char* narrow = nullptr;
    ConvertToString(text, narrow);
    write_string(narrow);
    vexo_delete_array(narrow);
}

wchar_t* restored_text(int version) {
    wchar_t* text = nullptr;
    if (version >= KEPXPMI_INFO_RECORD_VERSION) {
        RestoreWideString(text);
        return text;
    }
    char* narrow = read_string();
    ConvertToWideString(narrow, text);
    vexo_delete_array(narrow);
    return text;
}

}  // namespace

KEPXPMI_DIMENSION::KEPXPMI_DIMENSION() {
    set_default_pmi_dimension();
}

KEPXPMI_DIMENSION::KEPXPMI_DIMENSION(ENTITY_LIST& members) : KEPCOLLECTION(members) {
    set_no_values();
    set_default_pmi_dimension();
}

KEPXPMI_DIMENSION::KEPXPMI_DIMENSION(ENTITY* member) : KEPCOLLECTION(member) {
    set_no_values();
    set_default_pmi_dimension();
}

KEPXPMI_DIMENSION::KEPXPMI_DIMENSION(ENTITY* first, ENTITY* second, dimension_type type,
                                     dimension_subtype subtype, double value, double upper_limit,
                                     double lower_limit, double tolerance_precision,
                                     double value_precision, const wchar_t* note,
                                     KEPXPMI_DIMENSION_INFO* info)
    : KEPCOLLECTION(first),
      type_(type),
      subtype_(subtype),
      value_(value),
      upper_limit_(upper_limit),
      lower_limit_(lower_limit),
      tolerance_precision_(tolerance_precision),
      value_precision_(value_precision),
      note_(copy_of(note)) {
    add_ent(second);
    set_default_pmi_dimension();
    adopt_info(info);
}

KEPXPMI_DIMENSION::KEPXPMI_DIMENSION(ENTITY* first, ENTITY* second, dimension_type type,
                                     dimension_subtype subtype, double value, double upper_limit,
                                     double lower_limit, double tolerance_precision,
                                     const wchar_t* note, KEPXPMI_DIMENSION_INFO* info)
    : KEPXPMI_DIMENSION(first, second, type, subtype, value, upper_limit, lower_limit,
                        tolerance_precision, -1.0, note, info) {}

KEPXPMI_DIMENSION::~KEPXPMI_DIMENSION() {
    release_owned();
}

// A member copied without the dimension leaves the copy out (copied with it, the dimension's
// copy measures the member's copy); a replaced member gives way to its replacement; a save
// brings the members along.
void KEPXPMI_DIMENSION::set_default_pmi_dimension() {
    set_copy_member_action(collection_copy_action::ignore);
    set_replace_member_action(collection_replace_action::take_replacement);
    set_collection_save_behavior(collection_save_behavior::save_members);
}

// What a dimension made from members only holds until it is given values.
void KEPXPMI_DIMENSION::set_no_values() {
    value_ = upper_limit_ = lower_limit_ = no_value;
    tolerance_precision_ = value_precision_ = no_value;
    valid_ = 0;
}

void KEPXPMI_DIMENSION::adopt_info(KEPXPMI_DIMENSION_INFO* info) {
    info_ = info;
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

KEPXPMI_DIMENSION_INFO* KEPXPMI_DIMENSION::built_info() const {
    auto* self = const_cast<KEPXPMI_DIMENSION*>(this);
    return kepxpmi_detail::info_on_demand(self, self->info_);
}

void KEPXPMI_DIMENSION::release_owned() {
    vexo_delete_array(alphanumeric_upper_);
    vexo_delete_array(alphanumeric_lower_);
    vexo_delete_array(note_);
    delete info_;
    alphanumeric_upper_ = alphanumeric_lower_ = note_ = nullptr;
    info_ = nullptr;
}

void KEPXPMI_DIMENSION::set_alphanum_tol_upper_val(const wchar_t* text) {
    backup();
    set_text(alphanumeric_upper_, text);
}

void KEPXPMI_DIMENSION::set_alphanum_tol_lower_val(const wchar_t* text) {
    backup();
    set_text(alphanumeric_lower_, text);
}

void KEPXPMI_DIMENSION::set_note(const wchar_t* text) {
    backup();
    set_text(note_, text);
}

KEPXPMI_NOTE* KEPXPMI_DIMENSION::GetDimensionNote() const {
    const KEPXPMI_DIMENSION_INFO* info = built_info();
    return info != nullptr ? info->GetPMINote() : nullptr;
}

const wchar_t* KEPXPMI_DIMENSION::GetFakeDimensionAlphaNumericValue() const {
    const KEPXPMI_DIMENSION_INFO* info = built_info();
    return info != nullptr ? info->GetFakeDimensionAlphanumricValue() : nullptr;
}

const wchar_t* KEPXPMI_DIMENSION::GetHoleCalloutAlphaNumericValue() const {
    const KEPXPMI_DIMENSION_INFO* info = built_info();
    return info != nullptr ? info->GetHoleCalloutAlphanumricValue() : nullptr;
}

int KEPXPMI_DIMENSION::get_dimension_line_extremities(KEPposition& first,
                                                      KEPposition& second) const {
    const KEPXPMI_DIMENSION_INFO* info = built_info();
    return info != nullptr ? info->GetDimLineExtremities(first, second) : 0;
}

KEPXPMI_DISPLAY_PROPERTIES* KEPXPMI_DIMENSION::get_display_properties() const {
    const KEPXPMI_DIMENSION_INFO* info = built_info();
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

int KEPXPMI_DIMENSION::GetExtensionLines(KEPposition& first, KEPposition& second,
                                         KEPposition& center) const {
    const bool found_first = GetNamedPosition(this, "KEPATTRIB_DIMEXTLN1STPT", first);
    const bool found_second = GetNamedPosition(this, "KEPATTRIB_DIMEXTLN2STPT", second);
    const bool found_center = GetNamedPosition(this, "KEPATTRIB_DIMEXTLNCNTR", center);
    return found_first || found_second || found_center ? 1 : 0;
}

void KEPXPMI_DIMENSION::lose() {
    if (is_deleted())
        return;
    backup();
    release_owned();
    KEPCOLLECTION::lose();
}

int KEPXPMI_DIMENSION::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern,
                                       int negate) {
    if (!vexo_begin_transform(this, t, done, reset_pattern, negate))
        return 1;
    // Extended info stays where it is: its display data must move in the info.
    if (carries_extended_info())
        built_info();
    if (subtype_ != dimension_subtype_angle) {
        value_ *= t.scaling();
        upper_limit_ *= t.scaling();
        lower_limit_ *= t.scaling();
    }
    if (info_ != nullptr) {
        info_->apply_transform(t);
        if (KEPXPMI_DISPLAY_PROPERTIES* display_properties = info_->GetDisplayProperties())
            display_properties->apply_transform(t, done, reset_pattern, negate);
    }
    return 1;
}

// Recorded first, so that rolling the member's change back makes the dimension valid again.
void KEPXPMI_DIMENSION::mark_not_valid() {
    backup();
    valid_ = 0;
}

void KEPXPMI_DIMENSION::trans_member(ENTITY* member, const KEPtransf& t) {
    KEPCOLLECTION::trans_member(member, t);
    mark_not_valid();
}

void KEPXPMI_DIMENSION::split_member(ENTITY* member, ENTITY* new_piece) {
    KEPCOLLECTION::split_member(member, new_piece);
    mark_not_valid();
}

void KEPXPMI_DIMENSION::merge_member(ENTITY* member, ENTITY* other, logical deleting) {
    KEPCOLLECTION::merge_member(member, other, deleting);
    mark_not_valid();
}

void KEPXPMI_DIMENSION::replace_member(ENTITY* member, ENTITY* replacement) {
    KEPCOLLECTION::replace_member(member, replacement);
    mark_not_valid();
}

void KEPXPMI_DIMENSION::geomchanged_member(ENTITY* member) {
    KEPCOLLECTION::geomchanged_member(member);
    mark_not_valid();
}

void KEPXPMI_DIMENSION::tolerant_member(ENTITY* member, ENTITY* tolerant) {
    KEPCOLLECTION::tolerant_member(member, tolerant);
    mark_not_valid();
}

void KEPXPMI_DIMENSION::reference_lost(ENTITY* target) {
    backup();
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}

// Record, after the collection's: a member count kept for older readers (always 0: the members
// are the collection's), type, subtype, value, from 2800 (major version 28) the value precision,
// the upper and lower limits, the tolerance precision, the two alphanumeric values and the note as
// wide texts, valid, and from 1800 the info behind its presence flag.
void KEPXPMI_DIMENSION::save_fields(ENTITY_LIST& list) const {
    write_int(0);
    write_int(type_);
    write_int(subtype_);
    write_real(value_);
    if (get_save_version_number() >= KEPXPMI_VALUE_PRECISION_VERSION)
        write_real(value_precision_);
    write_real(upper_limit_);
    write_real(lower_limit_);
    write_real(tolerance_precision_);
    const int version = get_save_version_number();
    save_text(alphanumeric_upper_, version);
    save_text(alphanumeric_lower_, version);
    save_text(note_, version);
    write_int(valid_);
    if (version >= KEPXPMI_INFO_RECORD_VERSION)
        SaveDimensionInfo(carries_extended_info() ? built_info() : info_, list);
}

// Display data that older code kept in extended info on the dimension, which no save writes: an
// info made for it carries it instead. Without it a dimension with no info writes none.
bool KEPXPMI_DIMENSION::carries_extended_info() const {
    if (info_ != nullptr)
        return false;
    for (const ATTRIB* a = attrib(); a != nullptr; a = a->next()) {
        if (a->identity(0) == KEPXPMI_EXTENDED_INFO_TYPE)
            return true;
    }
    return false;
}

void KEPXPMI_DIMENSION::restore_fields() {
    // Members that very old files listed here are the collection's now.
    const int legacy_members = read_count_or_none();
    for (int i = 0; i < legacy_members; ++i)
        read_ptr();
    type_ = restored_type(read_int());
    subtype_ = restored_subtype(read_int());
    value_ = read_real();
    if (get_restore_version_number() >= KEPXPMI_VALUE_PRECISION_VERSION)
        value_precision_ = read_real();
    upper_limit_ = read_real();
    lower_limit_ = read_real();
    tolerance_precision_ = read_real();
    const int version = get_restore_version_number();
    alphanumeric_upper_ = restored_text(version);
    alphanumeric_lower_ = restored_text(version);
    note_ = restored_text(version);
    valid_ = read_int();
    if (version >= KEPXPMI_INFO_RECORD_VERSION)
        info_ = RestoreDimensionInfo(note_);
}

void KEPXPMI_DIMENSION::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

// The copy's info keeps a live reference to its clone of the display properties until the fix
// pass.
void KEPXPMI_DIMENSION::copy_fields(ENTITY_LIST&, const KEPXPMI_DIMENSION* from, pointer_map*,
                                    logical, SCAN_TYPE) {
    type_ = from->type_;
    subtype_ = from->subtype_;
    value_ = from->value_;
    upper_limit_ = from->upper_limit_;
    lower_limit_ = from->lower_limit_;
    tolerance_precision_ = from->tolerance_precision_;
    value_precision_ = from->value_precision_;
    alphanumeric_upper_ = copy_of(from->alphanumeric_upper_);
    alphanumeric_lower_ = copy_of(from->alphanumeric_lower_);
    note_ = copy_of(from->note_);
    valid_ = from->valid_;
    info_ = from->info_ != nullptr ? new KEPXPMI_DIMENSION_INFO(*from->info_) : nullptr;
}

void KEPXPMI_DIMENSION::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    if (info_ == nullptr)
        return;
    info_->FixPointers(array, reason);
    info_->ReferDisplayProperties(this);
}

// The roll-back copy names the same display properties: it is this dimension at another time.
void KEPXPMI_DIMENSION::fixup_fields(KEPXPMI_DIMENSION* rollback) const {
    rollback->alphanumeric_upper_ = copy_of(alphanumeric_upper_);
    rollback->alphanumeric_lower_ = copy_of(alphanumeric_lower_);
    rollback->note_ = copy_of(note_);
    rollback->info_ = kepxpmi_detail::rollback_copy_of(info_);
}
