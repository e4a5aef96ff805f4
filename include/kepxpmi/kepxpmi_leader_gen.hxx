#pragma once

#include "kepxpmi/export.hxx"
#include "vexo/entity.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_LEADER_GEN, KEPXPMI_API)

// One leader line of an annotation, from its head point to its tail point in model
// coordinates. It refers to no other entity.
class KEPXPMI_API KEPXPMI_LEADER_GEN : public ENTITY {
    VEXO_DECLARE_ENTITY(KEPXPMI_LEADER_GEN, ENTITY)

    // Version -1 marks a leader that a restore has yet to fill.
    KEPXPMI_LEADER_GEN() = default;
    KEPXPMI_LEADER_GEN(const KEPposition& head, const KEPposition& tail);
    KEPXPMI_LEADER_GEN(const KEPXPMI_LEADER_GEN&) = default;
    KEPXPMI_LEADER_GEN& operator=(const KEPXPMI_LEADER_GEN&) = default;

    KEPposition get_head_pt() const { return head_; }
    KEPposition get_tail_pt() const { return tail_; }
    // The stamp the leader was made or read with; carried through saves, never interpreted.
    int get_version() const { return version_; }

    int lookup(logical add) const override;
    using ENTITY::apply_transform;
    // Head and tail move once per list.
    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    logical savable() const override;
    // Lost when the last display record or extended info naming it lets go.
    logical lost_with_last_referrer() const override;

  protected:
    ~KEPXPMI_LEADER_GEN() override = default;

  private:
    int version_ = -1;
    KEPposition head_;
    KEPposition tail_;
};
