// References to entities one does not own: a link on the target per referrer, chained on the
// referrer's side too, so that either side's loss reaches the other. Both chains are entity
// data changed only after a backup, so roll-back keeps them as they were at every state.

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel_internal.hxx"

VEXO_DEFINE_ENTITY(ATTRIB_REFERENCE_LINK, ATTRIB, "reference_link", ATTRIB_subclasses)

namespace {
// Pairs met while a restore or copy fixes its pointers: the targets' attribute chains may still
// hold file indices then, so the links are made once every entity is fixed.
vexo_internal::reference_pairs* deferred = nullptr;
}  // namespace

struct vexo_reference_access {
    static ATTRIB_REFERENCE_LINK*& first(ENTITY* referrer) { return referrer->references_; }
    static ATTRIB_REFERENCE_LINK* first(const ENTITY* referrer) { return referrer->references_; }
    static ATTRIB_REFERENCE_LINK* next(const ATTRIB_REFERENCE_LINK* link) {
        return link->next_of_referrer_;
    }

    static ATTRIB_REFERENCE_LINK* find(ENTITY* referrer, const ENTITY* target) {
        for (ATTRIB_REFERENCE_LINK* link = first(referrer); link != nullptr;
             link = link->next_of_referrer_) {
            if (link->entity() == target)
                return link;
        }
        return nullptr;
    }

    // At the head of the referrer's chain.
    static void chain(ATTRIB_REFERENCE_LINK* link) {
        ENTITY* referrer = link->referrer_;
        referrer->backup();
        ATTRIB_REFERENCE_LINK* head = first(referrer);
        if (head != nullptr) {
            head->backup();
            head->previous_of_referrer_ = link;
        }
        link->next_of_referrer_ = head;
        link->previous_of_referrer_ = nullptr;
        first(referrer) = link;
    }

    static void unchain(ATTRIB_REFERENCE_LINK* link) {
        link->backup();
        ATTRIB_REFERENCE_LINK* before = link->previous_of_referrer_;
        ATTRIB_REFERENCE_LINK* after = link->next_of_referrer_;
        if (before != nullptr) {
            before->backup();
            before->next_of_referrer_ = after;
        } else {
            link->referrer_->backup();
            first(link->referrer_) = after;
        }
        if (after != nullptr) {
            after->backup();
            after->previous_of_referrer_ = before;
        }
        link->next_of_referrer_ = link->previous_of_referrer_ = nullptr;
    }

    // The referrer lets go: the link goes without telling it, and a target that lives only
    // through its referrers follows when none is left that something else holds.
    static void release(ATTRIB_REFERENCE_LINK* link) {
        ENTITY* target = link->entity();
        link->releasing_ = true;
        link->lose();
        if (target->lost_with_last_referrer() && !held_from_outside(target))
            vexo_internal::lose_later(target);
    }

    // Whether anything that lives on its own still holds the target, through the target's
    // referrers, an attribute's owner, and so on up: an entity that is not lost with its last
    // referrer, or one that nothing names. Referrers that only hold each other and the target
    // (an attribute naming the entity it sits on, two leaders naming each other through their
    // attributes) hold nothing, and would otherwise keep one another for ever. The walk is
    // bounded, so that a loss costs little however the model is tangled: past the bound the
    // target counts as held.
    static bool held_from_outside(const ENTITY* target) {
        constexpr std::size_t walk_limit = 64;
        const ENTITY* seen[walk_limit];
        const ENTITY* pending[walk_limit];
        std::size_t seen_count = 0;
        std::size_t pending_count = 0;
        seen[seen_count++] = target;
        const auto hold_through_referrers = [&](const ENTITY* held) {
            for (const ATTRIB* a = held->attrib(); is_ATTRIB_REFERENCE_LINK(a); a = a->next()) {
                if (pending_count == walk_limit)
                    return false;
                pending[pending_count++] = static_cast<const ATTRIB_REFERENCE_LINK*>(a)->referrer_;
            }
            return true;
        };
        if (!hold_through_referrers(target))
            return true;
        while (pending_count > 0) {
            const ENTITY* holder = pending[--pending_count];
            if (holder == nullptr || holder->is_deleted() ||
                std::find(seen, seen + seen_count, holder) != seen + seen_count)
                continue;
            if (seen_count == walk_limit)
                return true;
            seen[seen_count++] = holder;
            if (holder->lost_with_last_referrer()) {
                // One that nothing names is the application's, as the target would be.
                if (!vexo_is_referred(holder) || !hold_through_referrers(holder))
                    return true;
            } else if (is_ATTRIB(holder)) {
                // An attribute goes with its owner.
                ENTITY* owner = static_cast<const ATTRIB*>(holder)->entity();
                if (owner == nullptr || pending_count == walk_limit)
                    return true;
                pending[pending_count++] = owner;
            } else {
                return true;
            }
        }
        return false;
    }

    static void set_count(ATTRIB_REFERENCE_LINK* link, int count) {
        link->backup();
        link->count_ = count;
    }
};

// --- ATTRIB_REFERENCE_LINK -------------------------------------------------------------------

ATTRIB_REFERENCE_LINK::ATTRIB_REFERENCE_LINK(ENTITY* target, ENTITY* referrer)
    : referrer_(referrer), count_(1) {
    hook_first(target);
    vexo_reference_access::chain(this);
}

ATTRIB_REFERENCE_LINK::~ATTRIB_REFERENCE_LINK() = default;

void ATTRIB_REFERENCE_LINK::lose() {
    if (is_deleted())
        return;
    const bool tell_referrer = !releasing_;
    releasing_ = false;
    // Losing the link unhooks it from the target.
    ENTITY* target = entity();
    vexo_reference_access::unchain(this);
    ATTRIB::lose();
    // A referrer the restore is dropping goes too: see dropped_records_scope.
    if (tell_referrer && !referrer_->is_deleted() && !vexo_internal::is_dropped_record(referrer_))
        referrer_->reference_lost(target);
}

void ATTRIB_REFERENCE_LINK::move(ENTITY*) {
    sys_error(VEXO_ERR_ARGUMENT, "a reference link stays on its target");
}

logical ATTRIB_REFERENCE_LINK::moveable() const {
    return FALSE;
}

logical ATTRIB_REFERENCE_LINK::savable() const {
    return FALSE;
}

logical ATTRIB_REFERENCE_LINK::copyable() const {
    return FALSE;
}

void ATTRIB_REFERENCE_LINK::debug_ent(FILE* fp) const {
    ATTRIB::debug_ent(fp);
    debug_pointer("  referrer", referrer_, fp);
    vexo_fprintf(fp, "  references: %d\n", count_);
}

// Links are made by vexo_refer, never read from a file or copied. A file that holds one would
// hook a link naming no referrer on its target, which the link's loss could not unchain.
void ATTRIB_REFERENCE_LINK::save_fields(ENTITY_LIST&) const {}
void ATTRIB_REFERENCE_LINK::restore_fields() {
    sys_error(VEXO_ERR_FILE_RECORD, (vexo_internal::current_restore().decoder->where() +
                                     ": a reference link is never in a file")
                                        .c_str());
}
void ATTRIB_REFERENCE_LINK::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
// A copy would name no referrer, and its loss could not unchain it.
void ATTRIB_REFERENCE_LINK::copy_fields(ENTITY_LIST&, const ATTRIB_REFERENCE_LINK*, pointer_map*,
                                        logical, SCAN_TYPE) {
    sys_error(VEXO_ERR_ARGUMENT, "a reference link is never copied");
}
void ATTRIB_REFERENCE_LINK::fix_fields(ENTITY*[], SCAN_TYPE) {}
void ATTRIB_REFERENCE_LINK::fixup_fields(ATTRIB_REFERENCE_LINK*) const {}

// --- The rule --------------------------------------------------------------------------------

namespace {
// One more reference of the referrer to the target: through its link, or a new one.
void count_reference(ATTRIB_REFERENCE_LINK*& link, ENTITY* referrer, ENTITY* target) {
    if (link != nullptr)
        vexo_reference_access::set_count(link, link->reference_count() + 1);
    else
        link = new ATTRIB_REFERENCE_LINK(target, referrer);
}
}  // namespace

void vexo_refer(ENTITY* referrer, ENTITY* target) {
    if (referrer == nullptr || target == nullptr || referrer == target)
        return;
    if (deferred != nullptr) {
        deferred->emplace_back(referrer, target);
        return;
    }
    if (referrer->is_deleted() || target->is_deleted())
        return;
    ATTRIB_REFERENCE_LINK* link = vexo_reference_access::find(referrer, target);
    count_reference(link, referrer, target);
}

void vexo_unrefer(ENTITY* referrer, ENTITY* target) {
    if (referrer == nullptr || target == nullptr)
        return;
    ATTRIB_REFERENCE_LINK* link = vexo_reference_access::find(referrer, target);
    if (link == nullptr)
        return;
    if (link->reference_count() > 1) {
        vexo_reference_access::set_count(link, link->reference_count() - 1);
        return;
    }
    vexo_internal::loss_batch batch;
    vexo_reference_access::release(link);
    batch.finish();
}

logical vexo_is_referred(const ENTITY* target) {
    return target != nullptr && is_ATTRIB_REFERENCE_LINK(target->attrib()) ? TRUE : FALSE;
}

namespace vexo_internal {

void release_references(ENTITY* referrer) {
    while (ATTRIB_REFERENCE_LINK* link = vexo_reference_access::first(referrer))
        vexo_reference_access::release(link);
}

deferred_references::deferred_references() : previous_(deferred) {
    deferred = &pairs_;
}

deferred_references::~deferred_references() {
    if (deferred == &pairs_)
        deferred = previous_;
}

void deferred_references::make_links() {
    deferred = previous_;
    const reference_pairs pairs = std::move(pairs_);
    // The pairs of a large restore or copy name entities all over the model: asking for those a
    // few pairs ahead overlaps the waits for them. A link goes first in its target's chain, which
    // changes the attribute first there before it, known only once the target is in: so the
    // entities of the pair two strides ahead are asked for, and the first attribute of the
    // target one stride ahead.
    const auto end = pairs.end();
    auto target_ahead = prefetch_distance_on(pairs.begin(), end);
    auto pair_ahead = prefetch_distance_on(target_ahead, end);
    const auto ask_ahead = [&] {
        if (pair_ahead != end) {
            prefetch_entity(pair_ahead->first);
            prefetch_entity(pair_ahead->second);
            ++pair_ahead;
        }
        if (target_ahead != end) {
            prefetch_entity(target_ahead->second->attrib());
            ++target_ahead;
        }
    };
    // A fix pass gives the pairs of one referrer in a row. vexo_refer looks for the referrer's
    // link to each target among all its links, which for a referrer naming many targets (a point
    // of many owners, a datum of many targets) takes a time that grows with the square of their
    // number. A long run of a referrer without links finds its links by target instead.
    constexpr std::ptrdiff_t searched_run = 8;
    for (auto p = pairs.begin(); p != end;) {
        ENTITY* const referrer = p->first;
        auto run_end = p;
        while (run_end != end && run_end->first == referrer)
            ++run_end;
        if (run_end - p <= searched_run || deferred != nullptr || referrer == nullptr ||
            referrer->is_deleted() || vexo_reference_access::first(referrer) != nullptr) {
            for (; p != run_end; ++p) {
                ask_ahead();
                vexo_refer(p->first, p->second);
            }
            continue;
        }
        std::unordered_map<const ENTITY*, ATTRIB_REFERENCE_LINK*> links_by_target;
        for (; p != run_end; ++p) {
            ask_ahead();
            ENTITY* const target = p->second;
            if (target == nullptr || target == referrer || target->is_deleted())
                continue;
            count_reference(links_by_target[target], referrer, target);
        }
    }
}

}  // namespace vexo_internal
