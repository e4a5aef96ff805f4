#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "vexo/collection.hxx"

class KEPXPMI_DIMENSION_INFO;
class KEPXPMI_DISPLAY_PROPERTIES;
class KEPXPMI_NOTE;

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_DIMENSION, KEPXPMI_API)

// How the tolerance of a dimension is given. Used by number; a file may hold others, which read
// as unspecified.
enum dimension_type : int {
    dimension_type_unspecified = 0,
    dimension_type_plus_minus = 1,
    dimension_type_limits = 2,
    dimension_type_basic = 3,
    dimension_type_reference = 4,
};

// What a dimension measures. Used by number; a file may hold others, which read as unspecified.
// An angle is the one kind whose value a scaling leaves alone.
enum dimension_subtype : int {
    dimension_subtype_unspecified = 0,
    dimension_subtype_linear = 1,
    dimension_subtype_radius = 2,
    dimension_subtype_diameter = 3,
    dimension_subtype_angle = 4,
    dimension_subtype_arc_length = 5,
    dimension_subtype_chamfer = 6,
    dimension_subtype_ordinate = 7,
};

// One dimension of a part: a collection whose members are the entities it measures, with its
// kind, nominal value, tolerance limits, precisions, alphanumeric tolerance values, note and a
// presentation record (display properties, structured note, dimension-line extremities,
// hole-callout and fake-dimension texts).
//
// A dimension is valid when made with values; whatever happens to a member (a transform, a
// split, a merge, a replacement) makes it not valid until set_valid or a restore says it is.
// The display properties are named by the kernel's reference rule (vexo/reference.hxx).
class KEPXPMI_API KEPXPMI_DIMENSION : public KEPCOLLECTION {
    VEXO_DECLARE_ENTITY(KEPXPMI_DIMENSION, KEPCOLLECTION)

    // No members, no values (the value precision -1), valid: the dimension a restore fills.
    KEPXPMI_DIMENSION();
    // Members only: every value the largest finite double, not valid.
    explicit KEPXPMI_DIMENSION(ENTITY_LIST& members);
    explicit KEPXPMI_DIMENSION(ENTITY* member);
    // The members that are not null, the values, a copy of the note; the dimension takes the
    // info. Valid.
    KEPXPMI_DIMENSION(ENTITY* first, ENTITY* second, dimension_type type, dimension_subtype subtype,
                      double value, double upper_limit, double lower_limit,
                      double tolerance_precision, double value_precision, const wchar_t* note,
                      KEPXPMI_DIMENSION_INFO* info);
    // The same without a value precision, which is -1. Two members at least: a call with one
    // entity makes a dimension from that member.
    KEPXPMI_DIMENSION(ENTITY* first, ENTITY* second,
                      dimension_type type = dimension_type_unspecified,
                      dimension_subtype subtype = dimension_subtype_unspecified, double value = 0.0,
                      double upper_limit = 0.0, double lower_limit = 0.0,
                      double tolerance_precision = 0.0, const wchar_t* note = nullptr,
                      KEPXPMI_DIMENSION_INFO* info = nullptr);
    // The kernel's copies and roll-back give a copy strings and an info of its own.
    KEPXPMI_DIMENSION(const KEPXPMI_DIMENSION&) = delete;

    dimension_type get_dimension_type() const { return type_; }
    dimension_subtype get_dimension_subtype() const { return subtype_; }
    double get_dimension_value() const { return value_; }
    double get_dimtol_upper_limit() const { return upper_limit_; }
    double get_dimtol_lower_limit() const { return lower_limit_; }
    double get_dimtol_precision() const { return tolerance_precision_; }
    double get_dimval_precision() const { return value_precision_; }
    const wchar_t* get_alphanum_tol_upper_val() const { return alphanumeric_upper_; }
    const wchar_t* get_alphanum_tol_lower_val() const { return alphanumeric_lower_; }
    const wchar_t* get_note() const { return note_; }
    int is_valid() const { return valid_; }

    // Plain values: stored as given, not recorded for roll-back.
    void set_dimension_type(const dimension_type& type) { type_ = type; }
    void set_dimension_subtype(const dimension_subtype& subtype) { subtype_ = subtype; }
    void set_dimension_value(const double& value) { value_ = value; }
    void set_dimtol_upper_limit(const double& limit) { upper_limit_ = limit; }
    void set_dimtol_lower_limit(const double& limit) { lower_limit_ = limit; }
    void set_dimtol_precision(const double& precision) { tolerance_precision_ = precision; }
    void set_dimval_precision(const double& precision) { value_precision_ = precision; }
    void set_valid(const int& valid) { valid_ = valid; }
    // Recorded for roll-back; null leaves the text absent.
    void set_alphanum_tol_upper_val(const wchar_t* text);
    void set_alphanum_tol_lower_val(const wchar_t* text);
    void set_note(const wchar_t* text);

    // From the info, which is built for a dimension that has none.
    KEPXPMI_NOTE* GetDimensionNote() const;
    const wchar_t* GetFakeDimensionAlphaNumericValue() const;
    const wchar_t* GetHoleCalloutAlphaNumericValue() const;
    int get_dimension_line_extremities(KEPposition& first, KEPposition& second) const;
    KEPXPMI_DISPLAY_PROPERTIES* get_display_properties() const;
    // The info as it is, for reading: null until one is given, read or built.
    const KEPXPMI_DIMENSION_INFO* get_record() const { return info_; }

    // The extension-line points that named position attributes on the dimension give
    // ("KEPATTRIB_DIMEXTLN1STPT", "KEPATTRIB_DIMEXTLN2STPT", "KEPATTRIB_DIMEXTLNCNTR"): each
    // output is written only when its attribute is found. 1 when any is.
    int GetExtensionLines(KEPposition& first, KEPposition& second, KEPposition& center) const;

    void lose() override;
    using ENTITY::apply_transform;
    // Once per list: the value and limits scale (not for an angle), the dimension-line
    // extremities and the display properties move.
    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    // The collection's handling of the member, then the dimension is no longer valid.
    void trans_member(ENTITY* member, const KEPtransf& t) override;
    void split_member(ENTITY* member, ENTITY* new_piece) override;
    void merge_member(ENTITY* member, ENTITY* other, logical deleting) override;
    void replace_member(ENTITY* member, ENTITY* replacement) override;
    void geomchanged_member(ENTITY* member) override;
    void tolerant_member(ENTITY* member, ENTITY* tolerant) override;
    logical savable() const override;
    // The display properties being lost leave the info.
    void reference_lost(ENTITY* target) override;

  protected:
    ~KEPXPMI_DIMENSION() override;
    // Member-wise, strings and info shared: only make_copy uses it, and fixup_copy then gives
    // the roll-back copy strings and an info of its own.
    KEPXPMI_DIMENSION& operator=(const KEPXPMI_DIMENSION&) = default;

  private:
    // The collection behaviours every dimension has.
    void set_default_pmi_dimension();
    // Every value the largest finite double, not valid.
    void set_no_values();
    // Takes the info and names its display properties.
    void adopt_info(KEPXPMI_DIMENSION_INFO* info);
    // The info, built when the dimension has none; null when none can be.
    KEPXPMI_DIMENSION_INFO* built_info() const;
    // No info yet, and extended info on the dimension whose display data the info would take.
    bool carries_extended_info() const;
    void release_owned();
    void mark_not_valid();

    dimension_type type_ = dimension_type_unspecified;
    dimension_subtype subtype_ = dimension_subtype_unspecified;
    double value_ = 0.0;
    double upper_limit_ = 0.0;
    double lower_limit_ = 0.0;
    double tolerance_precision_ = 0.0;
    double value_precision_ = -1.0;
    wchar_t* alphanumeric_upper_ = nullptr;
    wchar_t* alphanumeric_lower_ = nullptr;
    wchar_t* note_ = nullptr;
    int valid_ = 1;
    KEPXPMI_DIMENSION_INFO* info_ = nullptr;
};
