/*
 * Keeps a general leader as a version stamp and two positions, head and tail. It holds no pointers
 * to other entities, so copying is plain assignment and the scan and fix steps have nothing to do.
 */
#include "kepxpmi/kepxpmi_leader_gen.hxx"

#include "vexo/file.hxx"

VEXO_DEFINE_ENTITY(KEPXPMI_LEADER_GEN, ENTITY, "leader_general", ENTITY_subclasses)
VEXO_DEFINE_DEBUG_LOOKUP(KEPXPMI_LEADER_GEN, "leader_general")
VEXO_DEFINE_FULL_SIZE(KEPXPMI_LEADER_GEN, ENTITY)
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_LEADER_GEN, 1600)
VEXO_DEFINE_LOST_WITH_LAST_REFERRER(KEPXPMI_LEADER_GEN)

KEPXPMI_LEADER_GEN::KEPXPMI_LEADER_GEN(const KEPposition& head, const KEPposition& tail)
    : version_(3500), head_(head), tail_(tail) {}

int KEPXPMI_LEADER_GEN::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern,
                                        int negate) {
    // False means the list already holds this leader. Stopping here keeps the positions from being
    // moved twice when several owners reach it in one transform.
    if (!vexo_begin_transform(this, t, done, reset_pattern, negate))
        return 1;
    head_ *= t;
    tail_ *= t;
    return 1;
}

void KEPXPMI_LEADER_GEN::save_fields(ENTITY_LIST&) const {
    write_int(version_);
    write_position(head_);
    write_position(tail_);
}

// Reads in the order save_fields writes: stamp, head, tail. A change to one needs the same change
// to the other.
void KEPXPMI_LEADER_GEN::restore_fields() {
    version_ = read_int();
    head_ = read_position();
    tail_ = read_position();
}

void KEPXPMI_LEADER_GEN::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

void KEPXPMI_LEADER_GEN::copy_fields(ENTITY_LIST&, const KEPXPMI_LEADER_GEN* from, pointer_map*,
                                     logical, SCAN_TYPE) {
    version_ = from->version_;
    head_ = from->head_;
    tail_ = from->tail_;
}

void KEPXPMI_LEADER_GEN::fix_fields(ENTITY*[], SCAN_TYPE) {}

void KEPXPMI_LEADER_GEN::fixup_fields(KEPXPMI_LEADER_GEN*) const {}
