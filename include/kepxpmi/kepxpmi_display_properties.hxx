#pragma once

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_display_properties_info.hxx"
#include "vexo/entity.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_DISPLAY_PROPERTIES, KEPXPMI_API)

// Where and how a PMI object is displayed, as an entity that info records refer to: saved once
// however many records name it, and rolled back like any entity. It owns its record; it never
// owns the leaders and text properties that the record names, but refers to them by the
// kernel's rule (vexo/reference.hxx): a leader or text properties lost elsewhere leaves the
// record, and those that no one else names are lost with it.
//
// A kernel copy names the copies of the leaders and text properties that were copied in the
// same operation (api_copy_entity_list of the entity with them), and the same entities as the
// source otherwise: they are not copied along with it.
class KEPXPMI_API KEPXPMI_DISPLAY_PROPERTIES : public ENTITY {
    VEXO_DECLARE_ENTITY(KEPXPMI_DISPLAY_PROPERTIES, ENTITY)

    // Takes ownership of the record (which may be null) and becomes its owner.
    explicit KEPXPMI_DISPLAY_PROPERTIES(KEPXPMI_DISPLAY_PROPERTIES_INFO* record = nullptr);
    // A new entity with a record of its own, naming the same leaders and text properties.
    KEPXPMI_DISPLAY_PROPERTIES(const KEPXPMI_DISPLAY_PROPERTIES& other);

    // The origin, zero vectors, an empty list and null without a record.
    KEPposition get_disp_pt() const;
    KEPvector get_disp_plane_normal() const;
    KEPvector get_primary_direction() const;
    VOID_LIST get_leaders() const;  // entries of KEPXPMI_LEADER_GEN*
    KEPXPMI_TEXT_PROPERTIES* get_text_properties() const;
    // The record, for reading; null when there is none.
    const KEPXPMI_DISPLAY_PROPERTIES_INFO* get_record() const { return record_; }

    int lookup(logical add) const override;
    // Drops the leader or text properties being lost from the record.
    void reference_lost(ENTITY* target) override;
    // It serves the PMI objects that name it.
    logical lost_with_last_referrer() const override;
    using ENTITY::apply_transform;
    // Once per list: the position, then each leader (a leader already in the list is left);
    // the text properties do not move.
    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    // Counts the record with the entity.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    logical savable() const override;

  protected:
    ~KEPXPMI_DISPLAY_PROPERTIES() override;
    // Member-wise, record shared: only make_copy uses it, and fixup_copy then gives the
    // roll-back copy a record of its own.
    KEPXPMI_DISPLAY_PROPERTIES& operator=(const KEPXPMI_DISPLAY_PROPERTIES&) = default;

  private:
    KEPXPMI_DISPLAY_PROPERTIES_INFO* record_ = nullptr;
};
