#pragma once

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/export.hxx"
#include "vexo/lists.hxx"
#include "vexo/values.hxx"

class KEPXPMI_DISPLAY_PROPERTIES;
class KEPXPMI_TEXT_PROPERTIES;

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_EXTENDED_INFO, KEPXPMI_API)

// Display data of a PMI object made by older code, attached to the PMI object itself: a display
// point, a display plane normal, a primary direction and the object's leaders. It is never
// saved, but files that hold it are read; the info builder turns it into display properties.
// The leaders are named, not owned, by the kernel's reference rule (vexo/reference.hxx).
class KEPXPMI_API KEPXPMI_EXTENDED_INFO : public ATTRIB_KEPXPMI {
    VEXO_DECLARE_ENTITY(KEPXPMI_EXTENDED_INFO, ATTRIB_KEPXPMI)

    KEPXPMI_EXTENDED_INFO() = default;
    // The leaders (entries of KEPXPMI_LEADER_GEN*) are the same entities as in the list given.
    KEPXPMI_EXTENDED_INFO(ENTITY* owner, const KEPposition& display_point,
                          const KEPvector& display_plane_normal, const KEPvector& primary_direction,
                          const VOID_LIST& leaders);
    // A new attribute of no owner with the same data, naming the same leaders.
    KEPXPMI_EXTENDED_INFO(const KEPXPMI_EXTENDED_INFO& other);

    KEPposition get_disp_pt() const { return display_point_; }
    KEPvector get_disp_plane_normal() const { return display_plane_normal_; }
    KEPvector get_primary_direction() const { return primary_direction_; }
    VOID_LIST get_leaders() const { return leaders_; }

    logical savable() const override;
    // The new piece gets an attribute of the same data, naming the same leaders.
    void split_owner(ENTITY* new_piece) override;
    // Moves to the survivor unless that already carries one.
    void merge_owner(ENTITY* other, logical delete_owner) override;
    void copy_owner(ENTITY* owner_copy) override;
    // A leader being lost leaves the list.
    void reference_lost(ENTITY* target) override;

  protected:
    ~KEPXPMI_EXTENDED_INFO() override = default;
    // Member-wise: only make_copy uses it.
    KEPXPMI_EXTENDED_INFO& operator=(const KEPXPMI_EXTENDED_INFO&) = default;

  private:
    int version_ = 0;
    KEPposition display_point_;
    KEPvector display_plane_normal_;
    KEPvector primary_direction_;
    // The leader count of the file record is the list's count.
    VOID_LIST leaders_;
};

// A new display properties entity made from the first extended-info attribute of exactly that
// class (derived classes are passed over) on the object: its point and directions, the same
// leader entities, and the text properties given (which may be null). Null when the object
// carries no such attribute.
KEPXPMI_API KEPXPMI_DISPLAY_PROPERTIES* DisplayPropertiesFromExtendedInfo(
    const ENTITY* object, KEPXPMI_TEXT_PROPERTIES* text_properties);
