#pragma once

#include "vexo/attrib.hxx"
#include "vexo/small_vector.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(KEPCOLLECTION, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_COLLECTION_MEMBER, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(KEPGROUP, VEXO_API)

// What a collection does when one of its members is copied without it. (The three settings are
// bytes: every dimension is a collection.)
enum class collection_copy_action : unsigned char { ignore, add_copy };
// What a collection does when a member is replaced by another entity.
enum class collection_replace_action : unsigned char { take_replacement, drop_member };
// Whether saving the collection brings its members into the file.
enum class collection_save_behavior : unsigned char { save_members, save_alone };

// A set of member entities in insertion order. Membership is two-way: every member carries an
// ATTRIB_COLLECTION_MEMBER naming the collection, through which the collection hears of what
// happens to the member (transform, split, merge, replace, copy, loss).
class VEXO_API KEPCOLLECTION : public ENTITY {
    VEXO_DECLARE_ENTITY(KEPCOLLECTION, ENTITY)

    KEPCOLLECTION();
    explicit KEPCOLLECTION(ENTITY* member);  // no member for null
    explicit KEPCOLLECTION(ENTITY_LIST& members);
    // A new collection with the same settings and members; each member gets its link to it.
    KEPCOLLECTION(const KEPCOLLECTION& other);
    // Takes the other's settings and members, through add_ent and remove_ent, so the links
    // stay two-way. (A roll-back copy alone takes the members as they are.)
    KEPCOLLECTION& operator=(const KEPCOLLECTION& other);

    // A member already held is not added twice; null and a lost entity are no members.
    void add_ent(ENTITY* member);
    void remove_ent(ENTITY* member);  // also drops the member's link to this collection
    int member_count() const { return static_cast<int>(members_.size() - holes_); }
    ENTITY* member(int index) const;
    logical contains(const ENTITY* entity) const;
    void get_members(ENTITY_LIST& out) const;

    void set_copy_member_action(collection_copy_action action);
    void set_replace_member_action(collection_replace_action action);
    void set_collection_save_behavior(collection_save_behavior behavior);
    collection_copy_action copy_member_action() const { return copy_action_; }
    collection_replace_action replace_member_action() const { return replace_action_; }
    collection_save_behavior save_behavior() const { return save_behavior_; }

    void lose() override;
    void debug_ent(FILE* fp) const override;
    logical savable() const override;
    // The members are not the collection's to move; its attributes follow, once per list.
    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;

    // Member notifications.
    virtual void copy_member(ENTITY* member, ENTITY* member_copy);
    virtual void trans_member(ENTITY* member, const KEPtransf& t);
    virtual void split_member(ENTITY* member, ENTITY* new_piece);
    virtual void merge_member(ENTITY* member, ENTITY* other, logical deleting);
    virtual void replace_member(ENTITY* member, ENTITY* replacement);
    virtual void geomchanged_member(ENTITY* member);
    virtual void remove_member(ENTITY* member);  // the member is being lost
    virtual void add_member(ENTITY* member);     // the member has just joined
    virtual void tolerant_member(ENTITY* member, ENTITY* tolerant);
    virtual logical copyable() const;

  protected:
    ~KEPCOLLECTION() override;

  private:
    friend class ATTRIB_COLLECTION_MEMBER;
    friend struct vexo_kernel_access;
    void forget_member(ENTITY* member);
    // Puts the member last in members_, and in the index once there is one.
    void append_member(ENTITY* member);
    // Where the member stands in members_; members_.size() for what is no member.
    std::size_t place_of(const ENTITY* member) const;
    // Builds the index of a collection of more than small_collection places, else drops it.
    void index_members() const;
    // Where the member's link is noted; null for what is no member.
    ATTRIB_COLLECTION_MEMBER** link_place(const ENTITY* member) const;
    // The member's link to this collection: the one noted for its place when that is still
    // the member's, else found on the member's chain (and noted).
    ATTRIB_COLLECTION_MEMBER* link_of(ENTITY* member) const;
    void note_link(ATTRIB_COLLECTION_MEMBER* link) const;
    // Closes the holes that forgotten members left, keeping the others' order.
    void close_holes() const;
    void set_members(vexo_small_vector<ENTITY*> members);
    // Members are live pointers through a copy: fix_pointers turns those copied along into
    // their copies (copy_counterpart), the others stay. A forgotten member leaves a hole (null)
    // until close_holes; closing them changes no member, so readers may close them.
    mutable vexo_small_vector<ENTITY*> members_;
    // Each member's place in members_, hashed, while members_ has more than small_collection
    // places: large collections answer contains() at once, a member is forgotten without a
    // search, and a file cannot make reading them quadratic. A smaller one (most collections
    // hold one member) is scanned, and keeps no table.
    static constexpr std::size_t small_collection = 8;
    mutable vexo_detail::pointer_table member_index_;
    // The link of the member at the same place, or null where it is not known yet (after a
    // restore or a copy until it is asked for). A collection's loss then needs no walk of its
    // members' chains, which hold a link for every collection they are in.
    mutable vexo_small_vector<ATTRIB_COLLECTION_MEMBER*> member_links_;
    mutable std::size_t holes_ = 0;
    collection_copy_action copy_action_ = collection_copy_action::ignore;
    collection_replace_action replace_action_ = collection_replace_action::take_replacement;
    collection_save_behavior save_behavior_ = collection_save_behavior::save_members;
};

// The member's side of a membership. It is saved with the member, is not copied with it (the
// collection decides through copy_member) and passes every owner notification on.
class VEXO_API ATTRIB_COLLECTION_MEMBER : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_COLLECTION_MEMBER, ATTRIB)

    ATTRIB_COLLECTION_MEMBER() = default;
    ATTRIB_COLLECTION_MEMBER(ENTITY* member, KEPCOLLECTION* collection);

    KEPCOLLECTION* collection() const { return collection_; }

    void lose() override;
    // A link stays on its member, which its collection lists: moving one is an argument error.
    void move(ENTITY* new_owner) override;
    logical moveable() const override;
    logical savable() const override;
    logical copyable() const override;
    void split_owner(ENTITY* new_piece) override;
    void merge_owner(ENTITY* other, logical delete_owner) override;
    void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) override;
    void replace_owner(ENTITY* replacement, logical replace_owner) override;
    void replace_owner_geometry(ENTITY* new_geometry) override;
    void copy_owner(ENTITY* owner_copy) override;
    void to_tolerant_owner(ENTITY* tolerant) override;

  protected:
    // Member-wise: only make_copy uses them. A link is made by its collection's add_ent.
    ATTRIB_COLLECTION_MEMBER(const ATTRIB_COLLECTION_MEMBER&) = default;
    ATTRIB_COLLECTION_MEMBER& operator=(const ATTRIB_COLLECTION_MEMBER&) = default;

  private:
    friend class KEPCOLLECTION;
    KEPCOLLECTION* collection_ = nullptr;
};

// A group of entities that an application makes; what the group stands for, named attributes
// on it say (ATTRIB_XVEXO_GROUP_TYPE, for one). It behaves as any collection.
class VEXO_API KEPGROUP : public KEPCOLLECTION {
    VEXO_DECLARE_ENTITY(KEPGROUP, KEPCOLLECTION)

    KEPGROUP() = default;
    explicit KEPGROUP(ENTITY_LIST& members) : KEPCOLLECTION(members) {}

  protected:
    ~KEPGROUP() override = default;
};

// The link attribute on `member` that names `collection`, or null.
VEXO_API ATTRIB_COLLECTION_MEMBER* find_collection_link(const ENTITY* member,
                                                        const KEPCOLLECTION* collection);
