#pragma once

#include <cstdio>

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_text_fields.hxx"

class KEPXPMI_DISPLAY_PROPERTIES;
class KEPXPMI_ROUGHNESS_INFO;

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_KEPXPMI_ROUGHNESS, KEPXPMI_API)

// How the surface of a roughness symbol is obtained. Used by number; a file may hold others.
enum roughness_obtention_type : int {
    roughness_obtention_unspecified = -1,
    roughness_obtention_any_process = 0,
    roughness_obtention_material_removal = 1,
    roughness_obtention_no_material_removal = 2,
    roughness_obtention_other = 3,
};

// Where a roughness symbol applies. Used by number; a file may hold others.
enum roughness_applicability_type : int {
    roughness_applicability_unspecified = -1,
    roughness_applicability_this_surface = 0,
    roughness_applicability_all_around = 1,
    roughness_applicability_basic = 2,
    roughness_applicability_other = 3,
};

// A surface-roughness symbol on a model entity: the texts placed in the positions of the
// symbol, how the surface is obtained, where the symbol applies and its scale. The attribute
// keeps the texts narrow; its info record keeps them wide, with the display properties, and the
// two lists mirror each other. The display properties are named by the kernel's reference rule
// (vexo/reference.hxx): lost elsewhere, they leave the info; they go with the last attribute
// naming them.
class KEPXPMI_API ATTRIB_KEPXPMI_ROUGHNESS : public ATTRIB_KEPXPMI {
    VEXO_DECLARE_ENTITY(ATTRIB_KEPXPMI_ROUGHNESS, ATTRIB_KEPXPMI)

    // Takes over the info, whose fields become the attribute's, narrowed. With all defaults it
    // is the attribute a restore or a copy starts from.
    explicit ATTRIB_KEPXPMI_ROUGHNESS(
        ENTITY* owner = nullptr, KEPXPMI_ROUGHNESS_INFO* info = nullptr,
        roughness_obtention_type obtention_type = roughness_obtention_unspecified,
        roughness_applicability_type applicability_type = roughness_applicability_unspecified,
        double scale_factor = 1.0);
    // Copy() and the kernel's copies give a copy its own fields and info.
    ATTRIB_KEPXPMI_ROUGHNESS(const ATTRIB_KEPXPMI_ROUGHNESS&) = delete;

    int get_field_count() const { return fields_.count(); }
    // Null for an index out of range and for an absent field.
    const char* get_field_at(int index) const { return fields_.at(index); }
    roughness_obtention_type get_obtention_type() const { return obtention_type_; }
    roughness_applicability_type get_applicability_type() const { return applicability_type_; }
    double get_scale_factor() const { return scale_factor_; }
    // The wide field and the display properties come from the info, which is built from the
    // attribute first when it has none.
    const wchar_t* get_wfield_at(int index);
    KEPXPMI_DISPLAY_PROPERTIES* get_display_properties();
    // The info as it is, for reading: null until one is given, read or built.
    const KEPXPMI_ROUGHNESS_INFO* get_record() const { return info_; }

    // A new attribute on the new owner with copies of the fields and the rest of the data.
    ATTRIB_KEPXPMI_ROUGHNESS* Copy(ENTITY* new_owner) const;
    // The types, the scale factor and a copy of the info (with a clone of its display
    // properties), for a target that has no info yet; its fields and owner are left alone.
    void CopyNonOwnerDataTo(ATTRIB_KEPXPMI_ROUGHNESS& target) const;

    // The root attribute's lines, then one per field and the scale factor.
    void debug_ent(FILE* fp) const override;
    logical savable() const override;
    // Both pieces carry the symbol.
    void split_owner(ENTITY* new_piece) override;
    // Moves to the survivor unless that already carries a roughness symbol.
    void merge_owner(ENTITY* other, logical delete_owner) override;
    // Once per list: the scale factor scales, the display properties move.
    void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) override;
    void copy_owner(ENTITY* owner_copy) override;
    // The display properties being lost leave the info.
    void reference_lost(ENTITY* target) override;

  protected:
    ~ATTRIB_KEPXPMI_ROUGHNESS() override;
    // Member-wise, info shared: only make_copy uses it, and fixup_copy then gives the roll-back
    // copy an info of its own.
    ATTRIB_KEPXPMI_ROUGHNESS& operator=(const ATTRIB_KEPXPMI_ROUGHNESS&) = default;

  private:
    void set_field_count(int count) { fields_.resize(count); }
    void set_field_at(int index, const char* text) { fields_.set(index, text); }
    // Releases the info held, and its display properties' name, then takes the new one and
    // names its display properties.
    void set_info(KEPXPMI_ROUGHNESS_INFO* info);
    // The info, built from the attribute's own data when it has none.
    KEPXPMI_ROUGHNESS_INFO* built_info() const;
    // The narrow fields made again from the info's wide ones.
    void fields_from_info();

    kepxpmi_text_fields<char> fields_;
    roughness_obtention_type obtention_type_ = roughness_obtention_unspecified;
    roughness_applicability_type applicability_type_ = roughness_applicability_unspecified;
    double scale_factor_ = 1.0;
    KEPXPMI_ROUGHNESS_INFO* info_ = nullptr;
};
