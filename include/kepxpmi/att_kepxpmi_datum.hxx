#pragma once

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/export.hxx"

class KEPXPMI_DATUM;

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_KEPXPMI_DATUM, KEPXPMI_API)

// Ties a datum to the model entity that establishes it, and keeps the datum model consistent
// when that entity is split, merged, copied or transformed: a split or copied owner receives a
// datum of its own with copies of all its targets, a merged-away owner hands the attribute on
// and its targets follow, a transformed owner transforms the datum.
//
// The datum is named, not owned (vexo/reference.hxx): losing the attribute leaves the datum,
// and a lost datum leaves the attribute holding none.
class KEPXPMI_API ATTRIB_KEPXPMI_DATUM : public ATTRIB_KEPXPMI {
    VEXO_DECLARE_ENTITY(ATTRIB_KEPXPMI_DATUM, ATTRIB_KEPXPMI)

    explicit ATTRIB_KEPXPMI_DATUM(ENTITY* owner = nullptr, KEPXPMI_DATUM* datum = nullptr);
    // A new attribute without an owner, holding the same datum.
    ATTRIB_KEPXPMI_DATUM(const ATTRIB_KEPXPMI_DATUM& other);

    KEPXPMI_DATUM* get_datum() const { return datum_; }

    logical savable() const override;
    // The new piece gets an attribute holding a copy of the datum (KEPXPMI_DATUM::make_owner_copy).
    void split_owner(ENTITY* new_piece) override;
    // When the owner goes, the attribute moves to the survivor unless that carries a datum
    // attribute already; either way the targets standing on the departing owner stand on the
    // survivor.
    void merge_owner(ENTITY* other, logical delete_owner) override;
    // The datum, once per list.
    void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) override;
    // As split_owner, onto the owner's copy.
    void copy_owner(ENTITY* owner_copy) override;
    void reference_lost(ENTITY* target) override;

  protected:
    ~ATTRIB_KEPXPMI_DATUM() override = default;
    // Member-wise: only make_copy uses it.
    ATTRIB_KEPXPMI_DATUM& operator=(const ATTRIB_KEPXPMI_DATUM&) = default;

  private:
    KEPXPMI_DATUM* datum_ = nullptr;
};
