#include "kernel_internal.hxx"

VEXO_DEFINE_ENTITY(ATTRIB, ENTITY, "attrib", ENTITY_subclasses)

ATTRIB::ATTRIB(ENTITY* owner) : ENTITY(owner) {
    hook(owner);
}

ATTRIB::ATTRIB(const ATTRIB& other) : ENTITY(other) {
    if (vexo_internal::making_rollback_copy()) {
        owner_ = other.owner_;
        next_ = other.next_;
        previous_ = other.previous_;
    }
}

// An attribute whose class's constructor failed leaves its owner's chain (recorded as any
// change, so a failed call's undo and a roll-back put the chain back as it was).
ATTRIB::~ATTRIB() {
    if (owner_ == nullptr || !vexo_kernel_access::is_unborn(this))
        return;
    try {
        unhook();
    } catch (...) {
    }
}

ATTRIB& ATTRIB::operator=(const ATTRIB& other) {
    ENTITY::operator=(other);
    if (vexo_internal::making_rollback_copy()) {
        owner_ = other.owner_;
        next_ = other.next_;
        previous_ = other.previous_;
    }
    return *this;
}

void ATTRIB::hook_first(ENTITY* new_owner) {
    backup();
    new_owner->backup();
    ATTRIB* first = new_owner->attrib();
    // A chain of links alone starts with one, which spares the question for most targets.
    const bool first_is_link =
        first != nullptr &&
        (!vexo_kernel_access::chain_beyond_links(new_owner) || is_ATTRIB_REFERENCE_LINK(first));
    if (first_is_link) {
        first->backup();
        previous_ = first->previous_;
        first->previous_ = this;
    } else {
        previous_ = this;
    }
    vexo_kernel_access::set_attrib(new_owner, this);
    owner_ = new_owner;
    next_ = first;
}

void ATTRIB::hook(ENTITY* new_owner) {
    if (new_owner == nullptr)
        return;
    backup();
    if (ATTRIB* beyond = vexo_kernel_access::attributes_beyond_links(new_owner)) {
        ATTRIB* last = beyond->previous_;
        last->backup();
        last->next_ = this;
        beyond->backup();
        beyond->previous_ = this;
        previous_ = last;
    } else {
        previous_ = this;
        new_owner->backup();
        vexo_kernel_access::set_chain_beyond_links(new_owner, true);
        if (ATTRIB* first = new_owner->attrib()) {
            ATTRIB* last_link = first->previous_;
            last_link->backup();
            last_link->next_ = this;
        } else {
            vexo_kernel_access::set_attrib(new_owner, this);
        }
    }
    owner_ = new_owner;
    next_ = nullptr;
}

void ATTRIB::unhook() {
    if (owner_ == nullptr)
        return;
    backup();
    ATTRIB* first = owner_->attrib();
    const bool link = is_ATTRIB_REFERENCE_LINK(this);
    ATTRIB* run_first = link ? first : vexo_kernel_access::attributes_beyond_links(owner_);
    if (this == run_first) {
        const bool alone_in_run = previous_ == this;
        if (!alone_in_run) {
            next_->backup();
            next_->previous_ = previous_;
        }
        if (this == first) {
            owner_->backup();
            vexo_kernel_access::set_attrib(owner_, next_);
        } else {
            ATTRIB* last_link = first->previous_;
            last_link->backup();
            last_link->next_ = next_;
        }
        if (!link && alone_in_run) {
            owner_->backup();
            vexo_kernel_access::set_chain_beyond_links(owner_, false);
        }
    } else {
        previous_->backup();
        previous_->next_ = next_;
        // The run's first attribute holds its last, which this one may have been.
        ATTRIB* follower = run_first->previous_ == this ? run_first : next_;
        follower->backup();
        follower->previous_ = previous_;
    }
    owner_ = nullptr;
    next_ = previous_ = nullptr;
}

ATTRIB* ATTRIB::previous() const {
    if (owner_ == nullptr)
        return previous_;
    const ATTRIB* first = owner_->attrib();
    if (first == this)
        return nullptr;
    // The first attribute beyond the links comes after the last link.
    if (is_ATTRIB_REFERENCE_LINK(first) && first->previous_->next_ == this)
        return first->previous_;
    return previous_;
}

void ATTRIB::lose() {
    if (is_deleted())
        return;
    unhook();
    ENTITY::lose();
}

logical ATTRIB::savable() const {
    return TRUE;
}

void ATTRIB::debug_ent(FILE* fp) const {
    ENTITY::debug_ent(fp);
    debug_pointer("  owner", owner_, fp);
}

void ATTRIB::move(ENTITY* new_owner) {
    if (new_owner == owner_)
        return;
    // An attribute owning itself, directly or through others, would be held by nothing.
    if (new_owner == this || (new_owner != nullptr && vexo_internal::owns(this, new_owner)))
        sys_error(VEXO_ERR_ARGUMENT, "an attribute cannot move onto itself or what it owns");
    // A lost owner records no changes, and the history that holds it frees it.
    if (new_owner != nullptr && new_owner->is_deleted())
        sys_error(VEXO_ERR_ENTITY_LOST);
    unhook();
    hook(new_owner);
}

logical ATTRIB::duplicatable() const {
    return TRUE;
}
logical ATTRIB::copyable() const {
    return TRUE;
}
logical ATTRIB::moveable() const {
    return TRUE;
}
void ATTRIB::split_owner(ENTITY*) {}
void ATTRIB::merge_owner(ENTITY*, logical) {}
void ATTRIB::trans_owner(const KEPtransf&) {}
void ATTRIB::trans_owner_list(const KEPtransf& t, ENTITY_LIST&) {
    trans_owner(t);
}
void ATTRIB::reverse_owner() {}
void ATTRIB::warp_owner(const KEPtransf&) {}
void ATTRIB::lop_change_owner() {}
void ATTRIB::replace_owner_geometry(ENTITY*) {}
void ATTRIB::replace_owner(ENTITY*, logical) {}
void ATTRIB::copy_owner(ENTITY*) {}
void ATTRIB::to_tolerant_owner(ENTITY*) {}
void ATTRIB::from_tolerant_owner(ENTITY*) {}

// Record: the next and previous attributes that the save writes, then the owner.
void ATTRIB::save_fields(ENTITY_LIST& list) const {
    // An attribute whose owner the save leaves out is written as one without owner or chain.
    const bool in_chain = vexo_internal::saves(owner_);
    const ATTRIB* next = in_chain ? next_ : nullptr;
    while (next != nullptr && !next->savable())
        next = next->next_;
    const ATTRIB* previous = in_chain ? this->previous() : nullptr;
    while (previous != nullptr && !previous->savable()) {
        // Links stand first and none is saved: the walk would pass every link of the owner, a
        // face of a large model's hundred thousand.
        if (is_ATTRIB_REFERENCE_LINK(previous)) {
            previous = nullptr;
            break;
        }
        previous = previous->previous();
    }
    write_ptr(next, list);
    write_ptr(previous, list);
    write_ptr(owner_, list);
}

// The file's chain is open; the restore's check of the chains closes it.
void ATTRIB::restore_fields() {
    next_ = read_ptr_as<ATTRIB>();
    previous_ = read_ptr_as<ATTRIB>();
    owner_ = read_ptr();
}

void ATTRIB::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

void ATTRIB::copy_fields(ENTITY_LIST& list, const ATTRIB* from, pointer_map*, logical, SCAN_TYPE) {
    // One that the owner's copy leaves out, copied on its own (or beside its owner), is copied
    // without an owner: the owner's copy does not list it.
    if (!from->copyable())
        return;
    const ATTRIB* next = from->next_;
    while (next != nullptr && !next->copyable())
        next = next->next_;
    // Going round the closed chain (which this attribute ends, if no other), the first
    // attribute copied finds the last one copied.
    const ATTRIB* previous = from->previous_;
    while (previous != nullptr && !previous->copyable())
        previous = previous->previous_;
    next_ = vexo_copy_ref(list, next);
    previous_ = vexo_copy_ref(list, previous);
    owner_ = vexo_copy_ref(list, from->owner_);
}

void ATTRIB::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    next_ = read_array_as<ATTRIB>(array, next_);
    previous_ = read_array_as<ATTRIB>(array, previous_);
    owner_ = read_array(array, owner_);
    // An attribute copied without its owner is in no chain. (The restore refuses a file that
    // gives one without an owner neighbours.)
    if (reason == SCAN_COPY && owner_ == nullptr)
        next_ = previous_ = nullptr;
}

void ATTRIB::fixup_fields(ATTRIB*) const {}

// --- Searches --------------------------------------------------------------------------------

namespace {
bool matches_at(const ATTRIB* a, int level, int type) {
    return type == -1 || a->identity(level) == type;
}

// Where a search of the chain starts. Reference links stand first in it and are the one class
// they are (an attribute, and a link at level 2): a search for any other passes them by without
// touching them. A datum's chain holds a link for each of its targets, and a transform asks it
// for its extended info.
ATTRIB* searched_chain(const ENTITY* entity, bool links_may_match) {
    return links_may_match ? entity->attrib() : vexo_kernel_access::attributes_beyond_links(entity);
}
}  // namespace

ATTRIB* find_attrib(const ENTITY* entity, int type, int subtype, int subsubtype,
                    int subsubsubtype) {
    if (entity == nullptr)
        return nullptr;
    for (ATTRIB* a = searched_chain(entity, type == ATTRIB_REFERENCE_LINK_TYPE); a != nullptr;
         a = a->next()) {
        if (a->identity(2) == type && matches_at(a, 3, subtype) && matches_at(a, 4, subsubtype) &&
            matches_at(a, 5, subsubsubtype))
            return a;
    }
    return nullptr;
}

namespace {
// The level at which a type number is an identity: the level of the class it numbers.
bool has_identity(const ATTRIB* a, int type) {
    // Bounded, so that a class answering no -1 cannot run the search away.
    for (int level = 1; level <= vexo_max_level; ++level) {
        const int id = a->identity(level);
        if (id == -1)
            return false;
        if (id == type)
            return true;
    }
    return false;
}
}  // namespace

ATTRIB* find_any_attrib(const ENTITY* entity, int type) {
    if (entity == nullptr)
        return nullptr;
    const bool links_may_match = type == ATTRIB_TYPE || type == ATTRIB_REFERENCE_LINK_TYPE;
    for (ATTRIB* a = searched_chain(entity, links_may_match); a != nullptr; a = a->next()) {
        if (has_identity(a, type))
            return a;
    }
    return nullptr;
}

ATTRIB* first_attrib_beyond_links(const ENTITY* entity) {
    return entity != nullptr ? vexo_kernel_access::attributes_beyond_links(entity) : nullptr;
}

ATTRIB* find_next_any_attrib(const ATTRIB* after, int type) {
    if (after == nullptr)
        return nullptr;
    for (ATTRIB* a = after->next(); a != nullptr; a = a->next()) {
        if (has_identity(a, type))
            return a;
    }
    return nullptr;
}
