#pragma once

#include "vexo/attrib.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_REFERENCE_LINK, VEXO_API)

// References to entities one does not own.
//
// An entity that names another without owning it (a display record naming a leader, a point
// naming its owners) says so to the kernel: vexo_refer(referrer, target) when it starts naming
// the target, vexo_unrefer(referrer, target) when it stops while it lives on. The kernel keeps
// the rest true through every change, roll-back and prune:
//  - The target carries a link naming the referrer. When the target is lost, the referrer's
//    reference_lost(target) is called once, and the referrer drops every reference it holds to
//    the target (recording itself with backup first, as for any change).
//  - When the referrer is lost, its links go with it; a target that lives only through its
//    referrers (lost_with_last_referrer()) and is left with none is lost too. Referrers that
//    hold it only through itself (its own attribute, or leaders naming each other in a ring)
//    count as none.
// So a referrer never names a lost entity, and a pruned history frees nothing that a live
// entity still names.
//
// Links are kernel bookkeeping: they are neither saved nor copied. A referrer calls vexo_refer
// again from fix_pointers after a restore or a copy (the kernel makes those links once every
// entity is fixed, and skips a pair of which either side has been lost by then).
//
// A referrer that names the same target n times may call vexo_refer n times; the link counts
// them, and vexo_unrefer gives one back.
VEXO_API void vexo_refer(ENTITY* referrer, ENTITY* target);
VEXO_API void vexo_unrefer(ENTITY* referrer, ENTITY* target);
// Whether any live entity names the target.
VEXO_API logical vexo_is_referred(const ENTITY* target);

// The target's side of the references that one referrer holds to it. Links stand first in the
// target's attribute chain, so finding whether any is left costs nothing.
class VEXO_API ATTRIB_REFERENCE_LINK : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_REFERENCE_LINK, ATTRIB)

    ATTRIB_REFERENCE_LINK() = default;
    ATTRIB_REFERENCE_LINK(ENTITY* target, ENTITY* referrer);

    ENTITY* referrer() const { return referrer_; }
    // The link's owner: a link is hooked on its target for as long as it lives.
    ENTITY* target() const { return entity(); }
    int reference_count() const { return count_; }

    // The target is being lost: the referrer hears of it.
    void lose() override;
    // A link stays on its target, first in its chain: moving one is an argument error.
    void move(ENTITY* new_owner) override;
    logical moveable() const override;
    logical savable() const override;
    logical copyable() const override;
    void debug_ent(FILE* fp) const override;

  protected:
    ~ATTRIB_REFERENCE_LINK() override;

  private:
    friend struct vexo_reference_access;
    // Fixed at construction. A model holds several links for each annotation, so the small
    // fields share one word.
    ENTITY* referrer_ = nullptr;
    // The referrer's chain of links.
    ATTRIB_REFERENCE_LINK* next_of_referrer_ = nullptr;
    ATTRIB_REFERENCE_LINK* previous_of_referrer_ = nullptr;
    int count_ = 0;
    // Set while the referrer lets go, so that it is not told.
    bool releasing_ = false;
};
