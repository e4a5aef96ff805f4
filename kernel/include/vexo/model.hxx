#pragma once

#include "vexo/attrib.hxx"
#include "vexo/small_vector.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(APOINT, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(BODY, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(FACE, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(EDGE, VEXO_API)

class BODY;
class FACE;
class EDGE;

// A point in model space. It is use counted by its owners: when the last owner that counted
// itself goes, the point may be lost with it. It names its owners by the kernel's reference
// rule (vexo/reference.hxx): an owner that is lost leaves the list; the use count stays as the
// owners left it (an owner that counted itself gives its use back with remove_owner).
class VEXO_API APOINT : public ENTITY {
    VEXO_DECLARE_ENTITY(APOINT, ENTITY)

    APOINT() = default;
    explicit APOINT(const KEPposition& coords);
    // A new point at the same place with the same owners and use count.
    APOINT(const APOINT& other);

    const KEPposition& coords() const { return coords_; }
    void set_coords(const KEPposition& coords);

    // Null and a lost entity are no owners: nothing changes.
    void add_owner(ENTITY* owner, logical increment_use_count = TRUE);
    void remove_owner(ENTITY* owner, logical decrement_use_count = TRUE,
                      logical lose_if_zero = TRUE);
    int owner_count() const { return static_cast<int>(owners_.size()); }
    ENTITY* owner_at(int index) const;

    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    logical is_use_counted() const override { return TRUE; }
    void debug_ent(FILE* fp) const override;
    void reference_lost(ENTITY* target) override;
    // TRUE while no owner is listed, and for a point that a restore or a copy reached only
    // through the entities that name it: such a point lives only through them (a datum target
    // its positions), and goes with the last of them.
    logical lost_with_last_referrer() const override;

  protected:
    ~APOINT() override = default;
    // Member-wise: only make_copy uses it.
    APOINT& operator=(const APOINT&) = default;

  private:
    friend struct vexo_kernel_access;
    KEPposition coords_;
    vexo_small_vector<ENTITY*> owners_;
    // Set by a restore or a copy that does not hand the point to its caller: the caller then
    // reaches it only through the entities that name it, and an owner it lists that does not
    // name it (an edge, say) cannot reach it.
    bool reached_through_referrers_ = false;
};

// The model entities that applications annotate. No geometry: a body holds faces, a face
// edges; copying, saving, transforming or losing an owner takes what it holds with it.
class VEXO_API BODY : public ENTITY {
    VEXO_DECLARE_ENTITY(BODY, ENTITY)

    BODY() = default;

    int face_count() const { return static_cast<int>(faces_.size()); }
    FACE* face(int index) const;

    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    void lose() override;
    void debug_ent(FILE* fp) const override;

  protected:
    ~BODY() override;
    // Member-wise: only make_copy uses them. A copy of the topology is made with
    // api_copy_entity, which copies what the entity holds along with it.
    BODY(const BODY&) = default;
    BODY& operator=(const BODY&) = default;

  private:
    friend class FACE;
    friend struct vexo_kernel_access;
    void attach(FACE* face, const FACE* after);
    void detach(FACE* face);
    vexo_vector<FACE*> faces_;
};

class VEXO_API FACE : public ENTITY {
    VEXO_DECLARE_ENTITY(FACE, ENTITY)

    // Appended to the body when one is given.
    explicit FACE(BODY* body = nullptr);

    BODY* body() const { return body_; }
    ENTITY* owner() const override;
    int edge_count() const { return static_cast<int>(edges_.size()); }
    EDGE* edge(int index) const;

    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    void lose() override;
    void debug_ent(FILE* fp) const override;

  protected:
    ~FACE() override;
    // Member-wise: only make_copy uses them. A copy of the topology is made with
    // api_copy_entity, which copies what the entity holds along with it.
    FACE(const FACE&) = default;
    FACE& operator=(const FACE&) = default;

  private:
    friend class BODY;
    friend class EDGE;
    friend struct vexo_kernel_access;
    void attach(EDGE* edge, const EDGE* after);
    void detach(EDGE* edge);
    BODY* body_ = nullptr;
    vexo_vector<EDGE*> edges_;
};

class VEXO_API EDGE : public ENTITY {
    VEXO_DECLARE_ENTITY(EDGE, ENTITY)

    // Appended to the face when one is given.
    explicit EDGE(FACE* face = nullptr);

    FACE* face() const { return face_; }
    ENTITY* owner() const override;

    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    void lose() override;
    void debug_ent(FILE* fp) const override;

  protected:
    ~EDGE() override;
    // Member-wise: only make_copy uses them. A copy of the topology is made with
    // api_copy_entity, which copies what the entity holds along with it.
    EDGE(const EDGE&) = default;
    EDGE& operator=(const EDGE&) = default;

  private:
    friend class FACE;
    friend struct vexo_kernel_access;
    FACE* face_ = nullptr;
};
