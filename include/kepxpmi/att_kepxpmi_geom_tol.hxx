#pragma once

#include <cwchar>

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol_row.hxx"
#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_geom_tol_info.hxx"

class KEPXPMI_DISPLAY_PROPERTIES;
class KEPXPMI_DRF;

// The geometric characteristic that a tolerance controls. 0 stands for no valid type: it is what
// a save writes for any value outside 1 to 17.
enum tol_type : int {
    KEPXPMI_TOL_NONE = 0,
    KEPXPMI_TOL_STRAIGHTNESS = 1,
    KEPXPMI_TOL_FLATNESS = 2,
    KEPXPMI_TOL_CIRCULARITY = 3,
    KEPXPMI_TOL_CYLINDRICITY = 4,
    KEPXPMI_TOL_LINE_PROFILE = 5,
    KEPXPMI_TOL_SURFACE_PROFILE = 6,
    KEPXPMI_TOL_ANGULARITY = 7,
    KEPXPMI_TOL_PERPENDICULARITY = 8,
    KEPXPMI_TOL_PARALLELISM = 9,
    KEPXPMI_TOL_CONCENTRICITY = 10,
    KEPXPMI_TOL_POSITION = 11,
    KEPXPMI_TOL_SYMMETRY = 12,
    KEPXPMI_TOL_CIRCULAR_RUNOUT = 13,
    KEPXPMI_TOL_TOTAL_RUNOUT = 14,
    KEPXPMI_TOL_COAXIALITY = 15,
    KEPXPMI_TOL_MEDIAN_LINE_STRAIGHTNESS = 16,
    KEPXPMI_TOL_MEDIAN_PLANE_FLATNESS = 17,
};

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_KEPXPMI_GEOM_TOL, KEPXPMI_API)

// A geometric tolerance (a feature control frame) on a model entity: its type, its rows (the
// first the tolerance proper, a second one making it composite), the all-around flag, the note
// as multibyte text, and an info record with the wide note, the structured note and the display
// properties.
//
// The attribute owns its row array, its note and its info. It refers to its rows, which are lost
// with their last referrer, and to its info's display properties, by the kernel's reference rule
// (vexo/reference.hxx). Its roll-back copies share its rows; every other copy (a kernel copy, the
// attribute a split or copied owner receives) has rows of its own.
class KEPXPMI_API ATTRIB_KEPXPMI_GEOM_TOL : public ATTRIB_KEPXPMI {
    VEXO_DECLARE_ENTITY(ATTRIB_KEPXPMI_GEOM_TOL, ATTRIB_KEPXPMI)

    // Takes over the row array (row_count entries) and the info as they are. The note is
    // copied; without one it is made from the info's wide text.
    explicit ATTRIB_KEPXPMI_GEOM_TOL(ENTITY* owner = nullptr, tol_type type = KEPXPMI_TOL_POSITION,
                                     int row_count = 0, KEPXPMI_GEOM_TOL_ROW** rows = nullptr,
                                     int all_around = 0, const char* note = nullptr,
                                     KEPXPMI_GEOM_TOL_INFO* info = nullptr);
    // Builds the rows: the first from the values up to the frame, with one zone modifier per type
    // given (those of types 8 and 10 carrying the profile shift), then a projected-zone modifier
    // for a projected magnitude other than 0 and a profile-shift modifier for a shift other than
    // 0 that no given type carries (with no type given, neither); with a composite flag of 1, the
    // second row from the composite values, refinement 0 and one zone modifier of the composite
    // type.
    ATTRIB_KEPXPMI_GEOM_TOL(ENTITY* owner, tol_type type, mod_dia_type mod_dia,
                            double tolerance_magnitude, double refinement_tol, double rate_unit1,
                            double rate_unit2, int zone_modifier_count,
                            const zone_modifier_type* zone_modifier_types,
                            double projected_magnitude, double profile_shift, int all_around,
                            KEPXPMI_DRF* drf, int composite, mod_dia_type comp_mod_dia,
                            double comp_tolerance_magnitude, double comp_rate_unit1,
                            double comp_rate_unit2, zone_modifier_type comp_zone_modifier_type,
                            KEPXPMI_DRF* comp_drf, const char* note, KEPXPMI_GEOM_TOL_INFO* info);
    ATTRIB_KEPXPMI_GEOM_TOL(const ATTRIB_KEPXPMI_GEOM_TOL&) = delete;

    tol_type get_tolerance_type() const { return type_; }
    bool IsvalidTolType(const tol_type& type) const;
    int get_all_around() const { return all_around_; }
    // The multibyte note, or null.
    const char* get_note() const { return note_; }

    int get_geom_tol_row_count() const { return row_count_; }
    // 1 and the row in the position (which may be empty) for a position inside the array; 0 and
    // `row` untouched otherwise.
    int get_geom_tol_row_at(int index, KEPXPMI_GEOM_TOL_ROW*& row) const;
    // Stores the count and, above 0, gives an attribute without rows an array of that many
    // empty positions. An existing array is never resized.
    void set_geom_tol_row_count(int count);

    // The first row's values; 0, 0.0 or null without a first row.
    mod_dia_type get_mod_dia_type() const;
    double get_tolerance_magnitude() const;
    double get_refinement_tol() const;
    double get_rate_unit1() const;
    double get_rate_unit2() const;
    KEPXPMI_DRF* get_drf() const;
    int get_zone_modifier_count() const;
    // The type of the first row's zone modifier at the index; 0 outside the range.
    zone_modifier_type get_zone_modifier(int index) const;
    // The stored magnitude of the first row's last profile-shift (8 or 10) or projected-zone (9)
    // modifier, set or not; 0.0 when there is none.
    double get_profile_shift() const;
    double get_projected_magnitude() const;

    // The second (composite) row's values; 0, 0.0 or null without a second row.
    int get_composite() const;
    mod_dia_type get_comp_mod_dia_type() const;
    double get_comp_tolerance_magnitude() const;
    double get_comp_rate_unit1() const;
    double get_comp_rate_unit2() const;
    KEPXPMI_DRF* get_comp_drf() const;
    // The type of the second row's first zone modifier; 0 when it has none.
    zone_modifier_type get_comp_zone_modifier_type() const;

    // The info's wide note and display properties, the info built first when there is none.
    const wchar_t* get_wnote() const;
    KEPXPMI_DISPLAY_PROPERTIES* get_display_properties() const;
    // The info's structured note; null without an info. Builds nothing.
    const KEPXPMI_NOTE* GetPMINote() const;
    // The info, for reading; null when there is none yet. Builds nothing.
    const KEPXPMI_GEOM_TOL_INFO* get_info() const { return info_; }

    // 1 when the tolerance is tied to model geometry all the way: a first row with a magnitude
    // of 0 or more, and a frame (if any) whose every reference names datums whose every target
    // stands on geometry.
    int is_semantic() const;

    logical savable() const override;
    // Both pieces carry the tolerance.
    void split_owner(ENTITY* new_piece) override;
    // Moves to the survivor unless that already carries a geometric tolerance.
    void merge_owner(ENTITY* other, logical delete_owner) override;
    // Once per list: the rows' values and magnitudes scale, the attribute's own attributes, its
    // display properties and the rows' frames follow.
    void trans_owner_list(const KEPtransf& transform, ENTITY_LIST& list) override;
    void copy_owner(ENTITY* owner_copy) override;
    // A row lost elsewhere leaves its position empty; lost display properties leave the info.
    void reference_lost(ENTITY* target) override;

  protected:
    ~ATTRIB_KEPXPMI_GEOM_TOL() override;
    // Member-wise, row array, note and info shared: only make_copy uses it, and fixup_copy then
    // gives the roll-back copy its own array (of the same rows), note and info.
    ATTRIB_KEPXPMI_GEOM_TOL& operator=(const ATTRIB_KEPXPMI_GEOM_TOL&) = default;

  private:
    // The positions that both the count and the array reach.
    int held_rows() const;
    // The row in a position the count and the array reach, or null.
    const KEPXPMI_GEOM_TOL_ROW* row(int index) const;
    // An array of row_count empty positions for an attribute without one: 0 and nothing done
    // when the count is 0 or less or there is an array already.
    int allocate_geom_tol_row_arr();
    // The multibyte note made from the info's wide text, with each U+25C6 shown as "|", when
    // the attribute has no note and the info has a text.
    void ProcessNoteForLegacyVersions();
    // The attribute that `new_owner` receives: equal to this one, with its own rows, note and
    // info.
    void Copy(ENTITY* new_owner) const;
    // The attribute names its rows, and its display properties too.
    void refer_to_rows();
    void refer_to_targets();
    KEPXPMI_GEOM_TOL_INFO* built_info() const;
    // An info read from a record older than 1800 takes its display properties from extended
    // info on the attribute the first time it is needed, as the builder gives them to an info
    // it makes.
    void take_legacy_display() const;

    tol_type type_;
    int row_count_;
    // The size of the row array, which row_count may not exceed.
    int row_capacity_ = 0;
    KEPXPMI_GEOM_TOL_ROW** rows_;
    int all_around_;
    // The info was read from a record older than 1800 and has not yet looked for extended info,
    // whose leaders are resolved only once every record of the file is fixed. (Beside the int,
    // in the word it leaves: a model holds a tolerance for each toleranced feature.)
    bool legacy_display_pending_ = false;
    char* note_ = nullptr;
    KEPXPMI_GEOM_TOL_INFO* info_;
};
