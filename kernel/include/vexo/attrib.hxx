#pragma once

#include "vexo/entity.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB, VEXO_API)

// An attribute: data carried by an owner entity, kept in the owner's chain of attributes.
// The owner operations are the kernel's notifications about what happens to the owner; their
// defaults are neutral (a split copies nothing, a merge keeps the attribute where it is, a
// transform changes nothing).
class VEXO_API ATTRIB : public ENTITY {
    VEXO_DECLARE_ENTITY(ATTRIB, ENTITY)

    // Appended to the end of the owner's chain when an owner is given.
    explicit ATTRIB(ENTITY* owner = nullptr);
    // A new attribute with the source's data and no owner: it is in no chain until it is
    // moved to one, so losing it cannot unhook the source.
    ATTRIB(const ATTRIB& other);
    // The data only; the attribute keeps its owner and its place in the chain. (Roll-back
    // copies alone take the source's owner and neighbours.)
    ATTRIB& operator=(const ATTRIB& other);

    ENTITY* entity() const { return owner_; }
    ENTITY* owner() const override { return owner_; }
    ATTRIB* next() const { return next_; }
    // Null for the first attribute of a chain.
    ATTRIB* previous() const;

    // Takes the attribute out of its owner's chain; it keeps no owner.
    void unhook();
    void lose() override;
    logical savable() const override;
    void debug_ent(FILE* fp) const override;

    virtual void move(ENTITY* new_owner);
    virtual logical duplicatable() const;
    // A copyable attribute is copied with its owner by copy_data; for one that is not, the
    // kernel calls copy_owner with the owner's copy instead.
    virtual logical copyable() const;
    virtual logical moveable() const;
    virtual void split_owner(ENTITY* new_piece);
    virtual void merge_owner(ENTITY* other, logical delete_owner);
    virtual void trans_owner(const KEPtransf& t);
    virtual void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done);
    virtual void reverse_owner();
    virtual void warp_owner(const KEPtransf& t);
    virtual void lop_change_owner();
    virtual void replace_owner_geometry(ENTITY* new_geometry);
    virtual void replace_owner(ENTITY* replacement, logical replace_owner);
    virtual void copy_owner(ENTITY* owner_copy);
    virtual void to_tolerant_owner(ENTITY* tolerant);
    virtual void from_tolerant_owner(ENTITY* non_tolerant);

  protected:
    ~ATTRIB() override;

  private:
    friend struct vexo_kernel_access;
    friend class ATTRIB_REFERENCE_LINK;
    // Puts a reference link first in the owner's chain, at no cost however long the chain is.
    // Links alone stand there, and every other attribute after them.
    void hook_first(ENTITY* new_owner);
    void hook(ENTITY* new_owner);
    ENTITY* owner_ = nullptr;
    ATTRIB* next_ = nullptr;
    // The chain is two runs, the links and then the other attributes, each closed backwards:
    // the first of a run holds the run's last as its previous. So an attribute is appended to
    // a chain of any length, and the first beyond the links found (the last link's next),
    // without a walk, and the owner needs no field for either.
    ATTRIB* previous_ = nullptr;
};

// First attribute of the entity whose identity at level 2 is `type` (and at levels 3, 4, 5 the
// other numbers, unless -1).
VEXO_API ATTRIB* find_attrib(const ENTITY* entity, int type, int subtype = -1, int subsubtype = -1,
                             int subsubsubtype = -1);
// First / next attribute in the chain whose identity at the level of `type` equals it.
VEXO_API ATTRIB* find_any_attrib(const ENTITY* entity, int type);
VEXO_API ATTRIB* find_next_any_attrib(const ATTRIB* after, int type);
// The first attribute of the entity's chain that is not a reference link, null when the chain
// holds links alone: whether the entity carries attributes of its own, in constant time.
VEXO_API ATTRIB* first_attrib_beyond_links(const ENTITY* entity);
