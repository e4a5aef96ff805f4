#pragma once

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/export.hxx"

class KEPXPMI_DATUMTGT;

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_KEPXPMI_DATUM_TARGET, KEPXPMI_API)

// Ties a datum target that belongs to no datum to the model geometry it stands on, and keeps it
// consistent when that geometry is split, merged, copied or transformed, as the datum attribute
// does for a datum.
//
// The target is named, not owned (vexo/reference.hxx): losing the attribute leaves the target,
// and a lost target leaves the attribute holding none.
class KEPXPMI_API ATTRIB_KEPXPMI_DATUM_TARGET : public ATTRIB_KEPXPMI {
    VEXO_DECLARE_ENTITY(ATTRIB_KEPXPMI_DATUM_TARGET, ATTRIB_KEPXPMI)

    explicit ATTRIB_KEPXPMI_DATUM_TARGET(ENTITY* owner = nullptr,
                                         KEPXPMI_DATUMTGT* target = nullptr);
    // A new attribute without an owner, holding the same target.
    ATTRIB_KEPXPMI_DATUM_TARGET(const ATTRIB_KEPXPMI_DATUM_TARGET& other);

    KEPXPMI_DATUMTGT* get_datum_target() const { return target_; }

    logical savable() const override;
    // The new piece gets an attribute holding a copy of the target without a datum
    // (KEPXPMI_DATUMTGT::make_owner_copy).
    void split_owner(ENTITY* new_piece) override;
    // When the owner goes, the attribute moves to the survivor unless that carries a target
    // attribute already; either way a target standing on the departing owner stands on the
    // survivor.
    void merge_owner(ENTITY* other, logical delete_owner) override;
    // The target, once per list.
    void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) override;
    // As split_owner, onto the owner's copy.
    void copy_owner(ENTITY* owner_copy) override;
    void reference_lost(ENTITY* target) override;

  protected:
    ~ATTRIB_KEPXPMI_DATUM_TARGET() override = default;
    // Member-wise: only make_copy uses it.
    ATTRIB_KEPXPMI_DATUM_TARGET& operator=(const ATTRIB_KEPXPMI_DATUM_TARGET&) = default;

  private:
    KEPXPMI_DATUMTGT* target_ = nullptr;
};
