#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vexo/debug.hxx"
#include "vexo/errors.hxx"
#include "vexo/export.hxx"
#include "vexo/lists.hxx"
#include "vexo/memory.hxx"
#include "vexo/methods.hxx"
#include "vexo/values.hxx"

class ATTRIB;
class ATTRIB_REFERENCE_LINK;
class ENTITY;
class KEPtransf;

// The deepest level a class may have below ENTITY.
constexpr int vexo_max_level = 32;

// The largest use count an entity may reach (2^30); a file with a larger one is refused.
constexpr int vexo_max_use_count = 1 << 30;

// Why a scan or a pointer fix-up runs.
enum SCAN_TYPE { SCAN_COPY, SCAN_RESTORE, SCAN_DELETE };

// What a roll-back did to an entity, passed to roll_notify.
enum BULLETIN_TYPE { BULLETIN_CREATE, BULLETIN_CHANGE, BULLETIN_DELETE };

// Memory accounting of full_size: `+=` adds to both the running total and the total of the
// entity being measured.
class VEXO_API SizeAccumulator {
  public:
    SizeAccumulator& operator+=(std::size_t bytes) {
        grand_total_ += bytes;
        sub_total_ += bytes;
        return *this;
    }
    std::size_t grand_total() const { return grand_total_; }
    std::size_t sub_total() const { return sub_total_; }
    void start_sub_total() { sub_total_ = 0; }

  private:
    std::size_t grand_total_ = 0;
    std::size_t sub_total_ = 0;
};

// One registered class: its identifier, its type-number variable, the function that makes an
// entity of it from a file record, and the head of its own list of registered subclasses.
// Constructing one registers the class under its parent's list; destroying it drops it.
class VEXO_API restore_def {
  public:
    using make_function = ENTITY* (*)();
    restore_def(restore_def*& parent_list, const char* id, int* type_number, make_function make,
                restore_def*& own_list);
    ~restore_def();
    restore_def(const restore_def&) = delete;
    restore_def& operator=(const restore_def&) = delete;

    const char* id() const { return id_; }
    int type_number() const { return *type_number_; }
    make_function make() const { return make_; }
    restore_def* first_subclass() const { return *own_list_; }
    restore_def* next_sibling() const { return next_; }

  private:
    restore_def** parent_list_;
    restore_def* next_ = nullptr;
    const char* id_;
    int* type_number_;
    make_function make_;
    restore_def** own_list_;
};

// Heads of the kernel's own registries.
extern VEXO_API restore_def* ENTITY_subclasses;
extern VEXO_API int ENTITY_TYPE;

// The root of every kernel object that is saved, copied, rolled back and transformed.
//
// The virtual operations keep the kernel's slot order. A registered class overrides them through
// VEXO_DECLARE_ENTITY / VEXO_DEFINE_ENTITY (below), which give it the uniform members and leave
// it to write only its own fields' share of each operation.
class VEXO_API ENTITY : public VEXO_OBJECT {
  public:
    using vexo_parent = ENTITY;
    static constexpr int vexo_level = 0;
    static int vexo_type_number() { return ENTITY_TYPE; }
    static const char* vexo_identifier() { return "entity"; }

    virtual ENTITY* make_copy() const;
    virtual void roll_notify(BULLETIN_TYPE type, ENTITY* other);

  protected:
    virtual ~ENTITY();

  public:
    virtual int identity(int level = 0) const;
    virtual const char* type_name() const;
    virtual int size() const;
    virtual void debug_ent(FILE* fp) const;
    virtual void save(ENTITY_LIST& list) const;
    virtual void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY,
                           logical dpcpy_skip = FALSE) const;
    virtual logical is_deepcopyable() const;
    virtual ENTITY* copy_data(ENTITY_LIST& list, pointer_map* pm = nullptr,
                              logical dpcpy_skip = FALSE, SCAN_TYPE reason = SCAN_COPY) const;
    virtual void fix_pointers(ENTITY* array[], SCAN_TYPE reason);
    virtual int call_method(const METHOD_ID& id, const METHOD_ARGS& args);
    virtual void lose();
    virtual void debug_scheme(FILE* fp) const;
    // TRUE when this entity and `other` (a roll-back copy of it) hold the same data, so a
    // recorded change may be dropped. The kernel's entities do not compare: FALSE.
    virtual logical bulletin_no_change_vf(const ENTITY* other, logical identical) const;
    virtual ENTITY* owner() const;
    virtual logical deletable() const;
    // Number of this entity among those of its kind met by debug output (see DEBUG_LIST).
    virtual int lookup(logical add) const;
    virtual int apply_transform(const KEPtransf* t, ENTITY_LIST& done, int reset_pattern = 1,
                                int negate = 0);
    // The base records the entity for roll-back and answers 1. It neither adds the entity to
    // `done` nor transforms its attributes: each class does that for itself.
    virtual int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                                int negate = 0);
    virtual logical is_use_counted() const;
    virtual void add();
    virtual void remove(logical lose_if_zero = TRUE);
    virtual int use_count() const;
    virtual void set_use_count(int count);
    virtual void full_size(SizeAccumulator& size, logical count_self = TRUE) const;
    // Whether a save at the current save version writes this entity; an unsavable entity is
    // written as a null reference.
    virtual logical savable() const;
    // An entity this one names through vexo_refer (vexo/reference.hxx) is being lost: drop
    // every reference to it, recording this entity with backup first. The base names nothing.
    virtual void reference_lost(ENTITY* target);
    // TRUE for an entity that exists to serve those that name it (a leader, a style): it is
    // lost when its last referrer lets go of it. The base answers FALSE.
    virtual logical lost_with_last_referrer() const;

    // The uniform non-virtual steps that derived classes chain to.
    void save_begin(int flags) const;
    void save_end(ENTITY_LIST& list) const;
    void save_common(ENTITY_LIST& list) const;
    void restore_common();
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* pm, logical dpcpy_skip,
                     SCAN_TYPE reason);
    void fix_common(ENTITY* array[], SCAN_TYPE reason);
    void fixup_copy(ENTITY* rollback) const;
    static int add_method(const METHOD_ID& id, METHOD_FN fn);

    ATTRIB* attrib() const { return attrib_; }
    // Records a copy of the entity for roll-back, once per bulletin board, before it changes.
    void backup();
    logical is_deleted() const { return (state_ & state_lost) != 0; }
    // A number given at creation that stays with the entity through copies for roll-back.
    long tag() const { return tag_; }

  protected:
    ENTITY();
    // An entity made to join `joining` (an attribute's owner, a face's body, an edge's face):
    // refused with an entity-lost error, before anything is recorded, when that one is lost (a
    // roll-back may have taken it out), since it records no changes and the history frees it.
    explicit ENTITY(const ENTITY* joining);
    ENTITY(const ENTITY& other);
    ENTITY& operator=(const ENTITY& other);

  private:
    friend class ATTRIB;
    friend class ENTITY_LIST;
    friend struct vexo_kernel_access;
    friend struct vexo_reference_access;

    enum : unsigned { state_lost = 1u, state_rolled_out = 2u };
    // Kernel bookkeeping: stays with the live object when a roll-back swaps contents.
    long tag_;
    // The bulletin board holding the entity's roll-back copy (0 for none). Board serials never
    // reach 2^62, so the state flags share the word: a model holds millions of entities.
    std::uint64_t backup_board_ : 62;
    std::uint64_t state_ : 2;
    // The entity's place in the one list that keeps its places in its entities (see
    // ENTITY_LIST), valid only where that list holds the entity there.
    int list_place_ = -1;
    // Entity data, beside the bookkeeping so that the words are full. Whether the attribute
    // chain holds anything besides reference links: links stand first, and the walks of a save,
    // a copy and a transform, which have nothing to do with links, pass a chain of links alone
    // without touching them. (A model's links are a third of its entities.)
    unsigned use_count_ : 31;
    unsigned chain_beyond_links_ : 1;
    ATTRIB* attrib_ = nullptr;
    // The links of the references this entity holds to others (vexo/reference.hxx).
    ATTRIB_REFERENCE_LINK* references_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The uniform members of a registered class, written once.
//
// In the class body:   VEXO_DECLARE_ENTITY(THIS, PARENT)
// In its source file:  VEXO_DEFINE_ENTITY(THIS, PARENT, "identifier", PARENT_subclasses)
// Beside the class:    VEXO_DECLARE_ENTITY_GLOBALS(THIS, EXPORT)  (type number, list, is_THIS)
//
// The class then writes its own share of each operation:
//   void save_fields(ENTITY_LIST&) const;      its fields, in record order
//   void restore_fields();                     the same fields, read back (version-gated)
//   void scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const;  entities copied along with it
//   void copy_fields(ENTITY_LIST&, const THIS*, pointer_map*, logical, SCAN_TYPE);
//                                              values; references as indices of the list
//   void fix_fields(ENTITY* array[], SCAN_TYPE);  indices back to entities
//   void fixup_fields(THIS* copy) const;       deep copies of what it owns, into a roll-back copy
// VEXO_DEFINE_NO_FIELDS(THIS) writes all six for a class without fields of its own.
// ---------------------------------------------------------------------------------------------

#define VEXO_DECLARE_ENTITY_GLOBALS(THIS, EXPORT) \
    class THIS;                                   \
    extern EXPORT int THIS##_TYPE;                \
    extern EXPORT restore_def* THIS##_subclasses; \
    EXPORT int is_##THIS(const ENTITY* entity);

#define VEXO_DECLARE_ENTITY(THIS, PARENT)                                                       \
  public:                                                                                       \
    using vexo_parent = PARENT;                                                                 \
    static constexpr int vexo_level = PARENT::vexo_level + 1;                                   \
    static_assert(vexo_level <= vexo_max_level, "class hierarchy too deep");                    \
    static int vexo_type_number();                                                              \
    static const char* vexo_identifier();                                                       \
    static ENTITY* vexo_make();                                                                 \
    ENTITY* make_copy() const override;                                                         \
    int identity(int level = 0) const override;                                                 \
    const char* type_name() const override;                                                     \
    int size() const override;                                                                  \
    void save(ENTITY_LIST& list) const override;                                                \
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY, logical dpcpy_skip = FALSE) \
        const override;                                                                         \
    ENTITY* copy_data(ENTITY_LIST& list, pointer_map* pm = nullptr, logical dpcpy_skip = FALSE, \
                      SCAN_TYPE reason = SCAN_COPY) const override;                             \
    void fix_pointers(ENTITY* array[], SCAN_TYPE reason) override;                              \
    int call_method(const METHOD_ID& id, const METHOD_ARGS& args) override;                     \
    void save_common(ENTITY_LIST& list) const;                                                  \
    void restore_common();                                                                      \
    void copy_common(ENTITY_LIST& list, const THIS* from, pointer_map* pm, logical dpcpy_skip,  \
                     SCAN_TYPE reason);                                                         \
    void fix_common(ENTITY* array[], SCAN_TYPE reason);                                         \
    void fixup_copy(THIS* rollback) const;                                                      \
    static int add_method(const METHOD_ID& id, METHOD_FN fn);                                   \
                                                                                                \
  private:                                                                                      \
    void save_fields(ENTITY_LIST& list) const;                                                  \
    void restore_fields();                                                                      \
    void scan_fields(ENTITY_LIST& list, SCAN_TYPE reason, logical dpcpy_skip) const;            \
    void copy_fields(ENTITY_LIST& list, const THIS* from, pointer_map* pm, logical dpcpy_skip,  \
                     SCAN_TYPE reason);                                                         \
    void fix_fields(ENTITY* array[], SCAN_TYPE reason);                                         \
    void fixup_fields(THIS* rollback) const;                                                    \
                                                                                                \
  public:

// Identity, type test, name and size.
#define VEXO_DEFINE_IDENTITY(THIS, PARENT, ID)                                         \
    int THIS##_TYPE = 0;                                                               \
    int THIS::vexo_type_number() {                                                     \
        return THIS##_TYPE;                                                            \
    }                                                                                  \
    const char* THIS::vexo_identifier() {                                              \
        return ID;                                                                     \
    }                                                                                  \
    int THIS::identity(int level) const {                                              \
        if (level == 0 || level == vexo_level)                                         \
            return THIS##_TYPE;                                                        \
        if (level < 0)                                                                 \
            return PARENT::identity(level + 1);                                        \
        if (level > vexo_level)                                                        \
            return -1;                                                                 \
        return PARENT::identity(level);                                                \
    }                                                                                  \
    int is_##THIS(const ENTITY* entity) {                                              \
        return entity != nullptr && entity->identity(THIS::vexo_level) == THIS##_TYPE; \
    }                                                                                  \
    const char* THIS::type_name() const {                                              \
        return ID;                                                                     \
    }                                                                                  \
    int THIS::size() const {                                                           \
        return static_cast<int>(sizeof(THIS));                                         \
    }

// The record: identifier and level, the parent's record, then the class's own fields.
#define VEXO_DEFINE_SAVE_COMMON(THIS, PARENT, ID)     \
    void THIS::save_common(ENTITY_LIST& list) const { \
        write_id_level(ID, vexo_level);               \
        PARENT::save_common(list);                    \
        save_fields(list);                            \
    }

#define VEXO_DEFINE_PERSISTENCE(THIS, PARENT)  \
    void THIS::save(ENTITY_LIST& list) const { \
        save_begin(0);                         \
        save_common(list);                     \
        save_end(list);                        \
    }                                          \
    void THIS::restore_common() {              \
        PARENT::restore_common();              \
        restore_fields();                      \
    }                                          \
    ENTITY* THIS::vexo_make() {                \
        THIS* made = new THIS();               \
        made->restore_common();                \
        return made;                           \
    }

#define VEXO_DEFINE_COPY(THIS, PARENT)                                                    \
    void THIS::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason, logical dpcpy_skip) const { \
        PARENT::copy_scan(list, reason, dpcpy_skip);                                      \
        scan_fields(list, reason, dpcpy_skip);                                            \
    }                                                                                     \
    ENTITY* THIS::copy_data(ENTITY_LIST& list, pointer_map* pm, logical dpcpy_skip,       \
                            SCAN_TYPE reason) const {                                     \
        THIS* copy = new THIS();                                                          \
        copy->copy_common(list, this, pm, dpcpy_skip, reason);                            \
        return copy;                                                                      \
    }                                                                                     \
    void THIS::copy_common(ENTITY_LIST& list, const THIS* from, pointer_map* pm,          \
                           logical dpcpy_skip, SCAN_TYPE reason) {                        \
        PARENT::copy_common(list, from, pm, dpcpy_skip, reason);                          \
        copy_fields(list, from, pm, dpcpy_skip, reason);                                  \
    }                                                                                     \
    void THIS::fix_pointers(ENTITY* array[], SCAN_TYPE reason) {                          \
        fix_common(array, reason);                                                        \
    }                                                                                     \
    void THIS::fix_common(ENTITY* array[], SCAN_TYPE reason) {                            \
        PARENT::fix_common(array, reason);                                                \
        fix_fields(array, reason);                                                        \
    }                                                                                     \
    ENTITY* THIS::make_copy() const {                                                     \
        THIS* copy = nullptr;                                                             \
        try {                                                                             \
            vexo_detail::rollback_copy_scope scope;                                       \
            copy = new THIS();                                                            \
            *copy = *this;                                                                \
        } catch (...) {                                                                   \
            /* Failed part way, it shares what it took: fixup_copy gives it its own. */   \
            if (copy != nullptr) {                                                        \
                fixup_copy(copy);                                                         \
                delete copy;                                                              \
            }                                                                             \
            throw;                                                                        \
        }                                                                                 \
        fixup_copy(copy);                                                                 \
        return copy;                                                                      \
    }                                                                                     \
    void THIS::fixup_copy(THIS* rollback) const {                                         \
        PARENT::fixup_copy(rollback);                                                     \
        if (rollback != nullptr)                                                          \
            fixup_fields(rollback);                                                       \
    }

// Named methods, and the registration objects in load order: memory-manager guard, then the
// restore_def, then the empty method table.
#define VEXO_DEFINE_REGISTRATION(THIS, PARENT, ID, PARENT_LIST)                    \
    restore_def* THIS##_subclasses = nullptr;                                      \
    namespace {                                                                    \
    vexo_mmgr_guard THIS##_mmgr_guard;                                             \
    restore_def THIS##_restore_def(PARENT_LIST, ID, &THIS##_TYPE, THIS::vexo_make, \
                                   THIS##_subclasses);                             \
    METHOD_TABLE THIS##_methods;                                                   \
    }                                                                              \
    int THIS::add_method(const METHOD_ID& id, METHOD_FN fn) {                      \
        return THIS##_methods.add(id, fn);                                         \
    }                                                                              \
    int THIS::call_method(const METHOD_ID& id, const METHOD_ARGS& args) {          \
        if (!method_args_match(id, args))                                          \
            return 0;                                                              \
        if (METHOD_FN fn = THIS##_methods.find(id))                                \
            return fn(this, args);                                                 \
        return PARENT::call_method(id, args);                                      \
    }

#define VEXO_DEFINE_ENTITY(THIS, PARENT, ID, PARENT_LIST) \
    VEXO_DEFINE_IDENTITY(THIS, PARENT, ID)                \
    VEXO_DEFINE_SAVE_COMMON(THIS, PARENT, ID)             \
    VEXO_DEFINE_PERSISTENCE(THIS, PARENT)                 \
    VEXO_DEFINE_COPY(THIS, PARENT)                        \
    VEXO_DEFINE_REGISTRATION(THIS, PARENT, ID, PARENT_LIST)

#define VEXO_DEFINE_NO_FIELDS(THIS)                                                        \
    void THIS::save_fields(ENTITY_LIST&) const {}                                          \
    void THIS::restore_fields() {}                                                         \
    void THIS::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}                      \
    void THIS::copy_fields(ENTITY_LIST&, const THIS*, pointer_map*, logical, SCAN_TYPE) {} \
    void THIS::fix_fields(ENTITY*[], SCAN_TYPE) {}                                         \
    void THIS::fixup_fields(THIS*) const {}

// Members that registered classes derived from ENTITY override the same way. The class body
// declares them (`int lookup(logical) const override;`, `void full_size(SizeAccumulator&,
// logical) const override;`, `logical savable() const override;`, `logical
// lost_with_last_referrer() const override;`); its source file defines them with one line each.
//
// lookup: the class's own debug list, keyed by its type-number variable and named ID.
#define VEXO_DEFINE_DEBUG_LOOKUP(THIS, ID)                \
    int THIS::lookup(logical add) const {                 \
        DEBUG_LIST* list = debug_map::find(&THIS##_TYPE); \
        if (list == nullptr) {                            \
            if (!add)                                     \
                return -1;                                \
            list = new DEBUG_LIST(ID);                    \
            debug_map::put(&THIS##_TYPE, list);           \
        }                                                 \
        return list->lookup(this, add);                   \
    }

// full_size: the object's own size when asked, then the parent's share without its size.
#define VEXO_DEFINE_FULL_SIZE(THIS, PARENT)                                        \
    void THIS::full_size(SizeAccumulator& accumulator, logical count_self) const { \
        if (count_self)                                                            \
            accumulator += static_cast<std::size_t>(size());                       \
        PARENT::full_size(accumulator, FALSE);                                     \
    }

// savable: written from save version VERSION on (the source file includes vexo/file.hxx).
#define VEXO_DEFINE_SAVABLE_FROM(THIS, VERSION)        \
    logical THIS::savable() const {                    \
        return get_save_version_number() >= (VERSION); \
    }

// lost_with_last_referrer: the entity exists to serve those that name it.
#define VEXO_DEFINE_LOST_WITH_LAST_REFERRER(THIS)   \
    logical THIS::lost_with_last_referrer() const { \
        return TRUE;                                \
    }

// Calls initialize_mmgr_system when constructed and terminate_mmgr_system when destroyed.
class VEXO_API vexo_mmgr_guard {
  public:
    vexo_mmgr_guard();
    ~vexo_mmgr_guard();
    vexo_mmgr_guard(const vexo_mmgr_guard&) = delete;
    vexo_mmgr_guard& operator=(const vexo_mmgr_guard&) = delete;
};

namespace vexo_detail {
// Roll-back copies are not new entities: their construction is not recorded, and only they
// take the kernel's links (attribute chain, owner, references) along in an assignment.
class VEXO_API rollback_copy_scope {
  public:
    rollback_copy_scope();
    ~rollback_copy_scope();
    rollback_copy_scope(const rollback_copy_scope&) = delete;
    rollback_copy_scope& operator=(const rollback_copy_scope&) = delete;
};
}  // namespace vexo_detail

// The entity that a reference held as an index (vexo_index_ref, read_ptr) names in the fix-up
// array; null for the null reference. An index outside the array is a kernel error.
VEXO_API ENTITY* read_array(ENTITY* array[], const void* index);

// The same, used as class T: an entity of another class reads as absent, with a warning.
VEXO_API ENTITY* read_array_checked(ENTITY* array[], const void* index, int level, int type,
                                    const char* expected);
template <class T>
T* read_array_as(ENTITY* array[], const void* index) {
    return static_cast<T*>(read_array_checked(array, index, T::vexo_level, T::vexo_type_number(),
                                              T::vexo_identifier()));
}

// A reference held as a file or list index between a restore (or copy_data) and fix_pointers.
// The index is kept plus one, so that a null pointer is always the null reference.
inline ENTITY* vexo_index_ref(long index) {
    return reinterpret_cast<ENTITY*>(static_cast<std::intptr_t>(index) + 1);
}
template <class T>
T* vexo_copy_ref(const ENTITY_LIST& list, const T* entity) {
    return reinterpret_cast<T*>(vexo_index_ref(list.lookup(entity)));
}

// During the fix pass of a copy and its copy_owner calls: the copy that this copy operation made
// of `original`, or
// `original` itself when it was not copied along. Serves references that a class keeps as live
// pointers through copy_data (members of a collection, say) instead of as list indices.
VEXO_API ENTITY* copy_counterpart(const ENTITY* original);
template <class T>
T* copy_counterpart_as(const T* original) {
    return static_cast<T*>(copy_counterpart(original));
}

// During a copy operation (from its scan to its last copy_owner call) or a split (while the
// owner's attributes receive split_owner): the entity noted for `original` with
// note_copy_made_for in this operation, or null (always null outside one). Serves what a class
// makes afresh for a copy instead of copying it along (the display properties cloned for an
// info record): copies whose originals named one entity then name one entity made for them, as
// the originals did.
VEXO_API ENTITY* copy_made_for(const ENTITY* original);
// Notes `made` as made for `original` in the copy or split in progress; outside one, nothing.
VEXO_API void note_copy_made_for(const ENTITY* original, ENTITY* made);

// Attributes of an entity receive trans_owner_list.
VEXO_API void trans_attrib(ENTITY* entity, const KEPtransf& t, ENTITY_LIST& done);

// The first steps of an entity's transform, once per list: the entity is recorded for roll-back,
// joins the list and tells its attributes. FALSE, with nothing done, when the list holds it.
VEXO_API logical vexo_begin_transform(ENTITY* entity, const KEPtransf& t, ENTITY_LIST& done,
                                      int reset_pattern, int negate);
