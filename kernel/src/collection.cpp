#include <algorithm>

#include "kernel_internal.hxx"

VEXO_DEFINE_ENTITY(KEPCOLLECTION, ENTITY, "collection", ENTITY_subclasses)
VEXO_DEFINE_ENTITY(ATTRIB_COLLECTION_MEMBER, ATTRIB, "collection_member", ATTRIB_subclasses)
VEXO_DEFINE_ENTITY(KEPGROUP, KEPCOLLECTION, "group", KEPCOLLECTION_subclasses)
VEXO_DEFINE_NO_FIELDS(KEPGROUP)

// --- KEPCOLLECTION ---------------------------------------------------------------------------

KEPCOLLECTION::KEPCOLLECTION() = default;

KEPCOLLECTION::KEPCOLLECTION(ENTITY* member) {
    add_ent(member);
}

KEPCOLLECTION::KEPCOLLECTION(ENTITY_LIST& members) {
    members.init();
    while (ENTITY* member = members.next())
        add_ent(member);
}

KEPCOLLECTION::KEPCOLLECTION(const KEPCOLLECTION& other)
    : ENTITY(other),
      copy_action_(other.copy_action_),
      replace_action_(other.replace_action_),
      save_behavior_(other.save_behavior_) {
    for (ENTITY* m : other.members_)
        add_ent(m);
}

KEPCOLLECTION& KEPCOLLECTION::operator=(const KEPCOLLECTION& other) {
    if (vexo_internal::making_rollback_copy()) {
        ENTITY::operator=(other);
        copy_action_ = other.copy_action_;
        replace_action_ = other.replace_action_;
        save_behavior_ = other.save_behavior_;
        members_ = other.members_;
        member_index_ = other.member_index_;
        member_links_ = other.member_links_;
        holes_ = other.holes_;
        return *this;
    }
    if (&other == this)
        return *this;
    backup();
    ENTITY::operator=(other);
    copy_action_ = other.copy_action_;
    replace_action_ = other.replace_action_;
    save_behavior_ = other.save_behavior_;
    const vexo_small_vector<ENTITY*> leaving = members_;
    for (ENTITY* m : leaving) {
        if (!other.contains(m))
            remove_ent(m);
    }
    for (ENTITY* m : other.members_)
        add_ent(m);
    return *this;
}
// One whose class's constructor failed lets its members go: their links would name it.
KEPCOLLECTION::~KEPCOLLECTION() {
    if (!vexo_kernel_access::is_unborn(this))
        return;
    try {
        const vexo_small_vector<ENTITY*> members = members_;
        for (ENTITY* m : members) {
            if (m != nullptr)
                remove_ent(m);
        }
    } catch (...) {
    }
}

namespace {
// Whether the collection holds the entity, directly or through collections among its members.
bool holds(const KEPCOLLECTION* collection, const ENTITY* entity) {
    ENTITY_LIST walked;
    walked.add(const_cast<KEPCOLLECTION*>(collection));
    for (int i = 0; i < walked.count(); ++i) {
        const auto* c = static_cast<const KEPCOLLECTION*>(walked[i]);
        if (c->contains(entity))
            return true;
        for (int m = 0; m < c->member_count(); ++m) {
            if (is_KEPCOLLECTION(c->member(m)))
                walked.add(c->member(m));
        }
    }
    return false;
}
}  // namespace

void KEPCOLLECTION::add_ent(ENTITY* member) {
    // A lost entity would stay listed after the history that holds it frees it.
    if (member == nullptr || member == this || member->is_deleted() || contains(member))
        return;
    // A collection that held itself through others could be neither saved nor walked.
    if (is_KEPCOLLECTION(member) && holds(static_cast<KEPCOLLECTION*>(member), this))
        sys_error(VEXO_ERR_ARGUMENT, "a collection cannot hold itself through others");
    backup();
    append_member(member);
    member_links_.push_back(new ATTRIB_COLLECTION_MEMBER(member, this));
    add_member(member);
}

void KEPCOLLECTION::append_member(ENTITY* member) {
    members_.push_back(member);
    if (members_.size() == small_collection + 1)
        index_members();
    else if (members_.size() > small_collection)
        member_index_.insert(member, static_cast<std::intptr_t>(members_.size() - 1));
}

std::size_t KEPCOLLECTION::place_of(const ENTITY* member) const {
    if (member == nullptr)
        return members_.size();
    if (members_.size() > small_collection) {
        const std::intptr_t* place = member_index_.find(member);
        return place != nullptr ? static_cast<std::size_t>(*place) : members_.size();
    }
    return static_cast<std::size_t>(std::find(members_.begin(), members_.end(), member) -
                                    members_.begin());
}

void KEPCOLLECTION::index_members() const {
    member_index_ = vexo_detail::pointer_table();
    if (members_.size() <= small_collection)
        return;
    member_index_.reserve(members_.size() - holes_);
    for (std::size_t at = 0; at < members_.size(); ++at) {
        if (members_[at] != nullptr)
            member_index_.insert(members_[at], static_cast<std::intptr_t>(at));
    }
}

// The member's place becomes a hole, so that forgetting many members stays linear. The holes
// go when they outnumber the members, or when a member is next asked for by its index.
void KEPCOLLECTION::forget_member(ENTITY* member) {
    const std::size_t at = place_of(member);
    if (at == members_.size())
        return;
    backup();
    members_[at] = nullptr;
    member_links_[at] = nullptr;
    if (members_.size() > small_collection)
        member_index_.erase(member);
    if (++holes_ > members_.size() / 2)
        close_holes();
}

void KEPCOLLECTION::close_holes() const {
    if (holes_ == 0)
        return;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < members_.size(); ++at) {
        ENTITY* m = members_[at];
        if (m == nullptr)
            continue;
        members_[kept] = m;
        member_links_[kept] = member_links_[at];
        ++kept;
    }
    members_.resize(kept);
    member_links_.resize(kept);
    holes_ = 0;
    index_members();
}

// Members in order, each once, never the collection itself.
void KEPCOLLECTION::set_members(vexo_small_vector<ENTITY*> members) {
    members_.clear();
    member_index_ = vexo_detail::pointer_table();
    holes_ = 0;
    for (ENTITY* m : members) {
        if (m != nullptr && m != this && !contains(m))
            append_member(m);
    }
    member_links_.assign(members_.size(), nullptr);
}

// Only a member has a place for its link, so that what is noted is always a live link: the
// place is cleared when the member is forgotten or its link lost.
ATTRIB_COLLECTION_MEMBER** KEPCOLLECTION::link_place(const ENTITY* member) const {
    const std::size_t at = place_of(member);
    if (at >= members_.size() || at >= member_links_.size())
        return nullptr;
    return &member_links_[at];
}

ATTRIB_COLLECTION_MEMBER* KEPCOLLECTION::link_of(ENTITY* member) const {
    ATTRIB_COLLECTION_MEMBER** place = link_place(member);
    if (place == nullptr)
        return nullptr;
    const ATTRIB_COLLECTION_MEMBER* noted = *place;
    if (noted == nullptr || noted->collection_ != this || noted->entity() != member ||
        noted->is_deleted())
        *place = find_collection_link(member, this);
    return *place;
}

void KEPCOLLECTION::note_link(ATTRIB_COLLECTION_MEMBER* link) const {
    if (ATTRIB_COLLECTION_MEMBER** place = link_place(link->entity()))
        *place = link;
}

void KEPCOLLECTION::remove_ent(ENTITY* member) {
    if (!contains(member))
        return;
    ATTRIB_COLLECTION_MEMBER* link = link_of(member);
    forget_member(member);
    if (link != nullptr)
        link->lose();
}

ENTITY* KEPCOLLECTION::member(int index) const {
    if (index < 0 || index >= member_count())
        return nullptr;
    close_holes();
    return members_[static_cast<std::size_t>(index)];
}

logical KEPCOLLECTION::contains(const ENTITY* entity) const {
    return place_of(entity) != members_.size();
}

void KEPCOLLECTION::get_members(ENTITY_LIST& out) const {
    for (ENTITY* m : members_)
        out.add(m);  // a hole (null) is not added
}

void KEPCOLLECTION::set_copy_member_action(collection_copy_action action) {
    backup();
    copy_action_ = action;
}

void KEPCOLLECTION::set_replace_member_action(collection_replace_action action) {
    backup();
    replace_action_ = action;
}

void KEPCOLLECTION::set_collection_save_behavior(collection_save_behavior behavior) {
    backup();
    save_behavior_ = behavior;
}

void KEPCOLLECTION::lose() {
    if (is_deleted())
        return;
    backup();
    // Members stay; only their links to this collection go.
    vexo_small_vector<ATTRIB_COLLECTION_MEMBER*> links;
    links.reserve(members_.size());
    for (ENTITY* m : members_) {
        if (m != nullptr)
            links.push_back(link_of(m));
    }
    set_members({});
    for (ATTRIB_COLLECTION_MEMBER* link : links) {
        if (link != nullptr)
            link->lose();
    }
    ENTITY::lose();
}

void KEPCOLLECTION::debug_ent(FILE* fp) const {
    ENTITY::debug_ent(fp);
    for (ENTITY* m : members_) {
        if (m != nullptr)
            debug_pointer("  member", m, fp);
    }
}

logical KEPCOLLECTION::savable() const {
    return TRUE;
}

int KEPCOLLECTION::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern,
                                   int negate) {
    vexo_begin_transform(this, t, done, reset_pattern, negate);
    return 1;
}

void KEPCOLLECTION::copy_member(ENTITY*, ENTITY* member_copy) {
    if (copy_action_ == collection_copy_action::add_copy)
        add_ent(member_copy);
}

void KEPCOLLECTION::trans_member(ENTITY*, const KEPtransf&) {}

void KEPCOLLECTION::split_member(ENTITY*, ENTITY* new_piece) {
    add_ent(new_piece);
}

void KEPCOLLECTION::merge_member(ENTITY*, ENTITY* other, logical deleting) {
    if (deleting)
        add_ent(other);
}

void KEPCOLLECTION::replace_member(ENTITY* member, ENTITY* replacement) {
    remove_ent(member);
    if (replace_action_ == collection_replace_action::take_replacement)
        add_ent(replacement);
}

void KEPCOLLECTION::geomchanged_member(ENTITY*) {}

void KEPCOLLECTION::remove_member(ENTITY* member) {
    forget_member(member);
}

void KEPCOLLECTION::add_member(ENTITY*) {}

void KEPCOLLECTION::tolerant_member(ENTITY* member, ENTITY* tolerant) {
    replace_member(member, tolerant);
}

logical KEPCOLLECTION::copyable() const {
    return TRUE;
}

// Record: the save behaviour and the actions, then the members that a save writes (none when
// the collection is saved alone).
void KEPCOLLECTION::save_fields(ENTITY_LIST& list) const {
    write_int(static_cast<int>(copy_action_));
    write_int(static_cast<int>(replace_action_));
    write_int(static_cast<int>(save_behavior_));
    if (save_behavior_ == collection_save_behavior::save_members)
        vexo_internal::write_references(members_, list);
    else
        write_int(0);
}

namespace {
template <class E>
E read_enum(int last) {
    int value = read_int();
    if (value < 0 || value > last)
        sys_error(VEXO_ERR_FILE_MALFORMED,
                  (vexo_internal::current_restore().decoder->where() + ": collection setting " +
                   std::to_string(value) + " out of range")
                      .c_str());
    return static_cast<E>(value);
}
}  // namespace

void KEPCOLLECTION::restore_fields() {
    copy_action_ = read_enum<collection_copy_action>(1);
    replace_action_ = read_enum<collection_replace_action>(1);
    save_behavior_ = read_enum<collection_save_behavior>(1);
    // File indices until fix_fields, which builds the index of the members.
    const int n = read_count();
    members_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        members_.push_back(read_ptr());
}

void KEPCOLLECTION::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

// Members copied along become their copies at fix-up; the others stay members of the copy.
void KEPCOLLECTION::copy_fields(ENTITY_LIST&, const KEPCOLLECTION* from, pointer_map*, logical,
                                SCAN_TYPE) {
    copy_action_ = from->copy_action_;
    replace_action_ = from->replace_action_;
    save_behavior_ = from->save_behavior_;
    set_members(from->members_);
}

void KEPCOLLECTION::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    vexo_small_vector<ENTITY*> resolved;
    resolved.reserve(members_.size());
    if (reason != SCAN_COPY) {
        for (ENTITY* held : members_)
            resolved.push_back(read_array(array, held));
        set_members(std::move(resolved));
        return;
    }
    // A file brings the members' links with it; a copy makes its own. A member's copy may not
    // be fixed yet (its attribute chain still holds list indices), so its link comes from the
    // original's link, in copy_owner; the other members get theirs here.
    vexo_small_vector<ENTITY*> to_link;
    for (ENTITY* held : members_) {
        ENTITY* copy = copy_counterpart(held);
        if (copy != held) {
            resolved.push_back(copy);
        } else if (ENTITY* kept = vexo_internal::uncopied_member(held)) {
            resolved.push_back(kept);
            to_link.push_back(kept);
        }
    }
    set_members(std::move(resolved));
    for (ENTITY* member : to_link) {
        if (contains(member) && link_of(member) == nullptr)
            note_link(new ATTRIB_COLLECTION_MEMBER(member, this));
    }
}

void KEPCOLLECTION::fixup_fields(KEPCOLLECTION*) const {}

// --- ATTRIB_COLLECTION_MEMBER ----------------------------------------------------------------

ATTRIB_COLLECTION_MEMBER::ATTRIB_COLLECTION_MEMBER(ENTITY* member, KEPCOLLECTION* collection)
    : ATTRIB(member), collection_(collection) {}

ATTRIB_COLLECTION_MEMBER* find_collection_link(const ENTITY* member,
                                               const KEPCOLLECTION* collection) {
    if (member == nullptr)
        return nullptr;
    for (ATTRIB* a = member->attrib(); a != nullptr; a = a->next()) {
        if (is_ATTRIB_COLLECTION_MEMBER(a) &&
            static_cast<ATTRIB_COLLECTION_MEMBER*>(a)->collection() == collection)
            return static_cast<ATTRIB_COLLECTION_MEMBER*>(a);
    }
    return nullptr;
}

// The member is being lost (or its link dropped): the collection forgets it.
void ATTRIB_COLLECTION_MEMBER::lose() {
    if (is_deleted())
        return;
    KEPCOLLECTION* collection = collection_;
    ENTITY* member = entity();
    // What the collection noted of this link goes whatever the collection does on hearing of
    // the loss, so that nothing it notes can outlive the link.
    if (ATTRIB_COLLECTION_MEMBER** place =
            collection != nullptr ? collection->link_place(member) : nullptr) {
        if (*place == this)
            *place = nullptr;
    }
    ATTRIB::lose();
    if (collection != nullptr && !collection->is_deleted() && collection->contains(member))
        collection->remove_member(member);
}

// Moved, the link would name a collection that does not list its new owner, and the
// collection would keep a member without a link: a file the restore refuses.
void ATTRIB_COLLECTION_MEMBER::move(ENTITY*) {
    sys_error(VEXO_ERR_ARGUMENT, "a collection link stays on its member");
}

logical ATTRIB_COLLECTION_MEMBER::moveable() const {
    return FALSE;
}

// Written with its member when the collection writes its members, as the collection names it.
// A member may itself be a link, to any depth, so the walk up is a loop.
logical ATTRIB_COLLECTION_MEMBER::savable() const {
    const ENTITY* at = this;
    while (is_ATTRIB_COLLECTION_MEMBER(at)) {
        const KEPCOLLECTION* collection =
            static_cast<const ATTRIB_COLLECTION_MEMBER*>(at)->collection_;
        if (collection == nullptr || !collection->savable() ||
            collection->save_behavior() != collection_save_behavior::save_members)
            return FALSE;
        at = static_cast<const ATTRIB_COLLECTION_MEMBER*>(at)->entity();
        if (at == nullptr || at->is_deleted())
            return FALSE;
    }
    return at->savable();
}

logical ATTRIB_COLLECTION_MEMBER::copyable() const {
    return FALSE;
}

void ATTRIB_COLLECTION_MEMBER::split_owner(ENTITY* new_piece) {
    if (collection_ != nullptr)
        collection_->split_member(entity(), new_piece);
}

void ATTRIB_COLLECTION_MEMBER::merge_owner(ENTITY* other, logical delete_owner) {
    if (collection_ != nullptr)
        collection_->merge_member(entity(), other, delete_owner);
}

void ATTRIB_COLLECTION_MEMBER::trans_owner_list(const KEPtransf& t, ENTITY_LIST&) {
    if (collection_ != nullptr)
        collection_->trans_member(entity(), t);
}

void ATTRIB_COLLECTION_MEMBER::replace_owner(ENTITY* replacement, logical) {
    if (collection_ != nullptr)
        collection_->replace_member(entity(), replacement);
}

void ATTRIB_COLLECTION_MEMBER::replace_owner_geometry(ENTITY*) {
    if (collection_ != nullptr)
        collection_->geomchanged_member(entity());
}

void ATTRIB_COLLECTION_MEMBER::copy_owner(ENTITY* owner_copy) {
    if (collection_ == nullptr)
        return;
    // A collection copied in the same operation names the owner's copy, which gets its link;
    // the original collection keeps its members as they are. Only a member copied without its
    // collection asks the collection what its copy becomes.
    KEPCOLLECTION* copied = copy_counterpart_as(collection_);
    if (copied != collection_)
        new ATTRIB_COLLECTION_MEMBER(owner_copy, copied);
    else
        collection_->copy_member(entity(), owner_copy);
}

void ATTRIB_COLLECTION_MEMBER::to_tolerant_owner(ENTITY* tolerant) {
    if (collection_ != nullptr)
        collection_->tolerant_member(entity(), tolerant);
}

void ATTRIB_COLLECTION_MEMBER::save_fields(ENTITY_LIST& list) const {
    write_ptr(collection_, list);
}

void ATTRIB_COLLECTION_MEMBER::restore_fields() {
    collection_ = read_ptr_as<KEPCOLLECTION>();
}

void ATTRIB_COLLECTION_MEMBER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

void ATTRIB_COLLECTION_MEMBER::copy_fields(ENTITY_LIST& list, const ATTRIB_COLLECTION_MEMBER* from,
                                           pointer_map*, logical, SCAN_TYPE) {
    collection_ = vexo_copy_ref(list, from->collection_);
}

void ATTRIB_COLLECTION_MEMBER::fix_fields(ENTITY* array[], SCAN_TYPE) {
    collection_ = read_array_as<KEPCOLLECTION>(array, collection_);
}

void ATTRIB_COLLECTION_MEMBER::fixup_fields(ATTRIB_COLLECTION_MEMBER*) const {}
