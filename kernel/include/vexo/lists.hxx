#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vexo/export.hxx"
#include "vexo/memory.hxx"

class ENTITY;

template <class T>
using vexo_vector = std::vector<T, vexo_std_allocator<T>>;

namespace vexo_detail {

// Open-addressing hash table from pointers to values, linear probing over a power-of-two
// table. Erased slots keep a tombstone so probes stay correct.
class VEXO_API pointer_table {
  public:
    pointer_table() = default;
    pointer_table(const pointer_table&) = default;
    pointer_table& operator=(const pointer_table&) = default;
    pointer_table(pointer_table&&) noexcept = default;
    pointer_table& operator=(pointer_table&&) noexcept = default;

    // Value stored for key, or nullptr when absent.
    const std::intptr_t* find(const void* key) const;
    // Inserts key with value unless present; answers the value now stored.
    std::intptr_t insert(const void* key, std::intptr_t value);
    void assign(const void* key, std::intptr_t value);
    bool erase(const void* key);
    void clear();
    std::size_t size() const { return live_; }
    void reserve(std::size_t count);

  private:
    struct slot {
        const void* key;
        std::intptr_t value;
    };
    std::size_t probe(const void* key) const;
    void grow();
    vexo_vector<slot> slots_;
    std::size_t live_ = 0;
    std::size_t used_ = 0;  // live plus tombstones
};

}  // namespace vexo_detail

// An ordered set of entities. add answers the entity's index (the existing one for a duplicate);
// remove leaves a hole so that indices and iteration order stay as they were.
//
// A list finds its entities through a hash of their addresses; the list of the kernel operation
// in progress (a save, a copy, a transform, the checks of a restore) keeps each entity's index in
// the entity instead, so that it needs no table that the model's size spreads over memory. One
// list at a time does; a copy of it, and any list an operation inside another one makes, hashes.
class VEXO_API ENTITY_LIST : public VEXO_OBJECT {
  public:
    ENTITY_LIST() = default;
    ENTITY_LIST(const ENTITY_LIST& other);
    ENTITY_LIST& operator=(const ENTITY_LIST& other);
    // A moved list takes over keeping the indices in the entities, when the other did.
    ENTITY_LIST(ENTITY_LIST&& other) noexcept;
    ENTITY_LIST& operator=(ENTITY_LIST&& other) noexcept;
    ~ENTITY_LIST();

    int add(ENTITY* entity);  // -1 for null
    int lookup(const ENTITY* entity) const;
    int remove(const ENTITY* entity);  // index it had, or -1
    void clear();
    void reserve(int count);

    int count() const { return static_cast<int>(entries_.size()); }  // holes included
    int iteration_count() const { return live_; }
    ENTITY* operator[](int index) const;  // null for a hole or an index outside the list

    void init() const { cursor_ = 0; }
    ENTITY* next() const;  // skips holes; null at the end

  private:
    friend struct vexo_kernel_access;
    // Makes an empty list keep its indices in its entities, unless another list does.
    void keep_indices_in_entities();
    void stop_keeping_indices();
    void index_entries();

    vexo_vector<ENTITY*> entries_;
    vexo_detail::pointer_table index_;  // empty while the entities keep the indices
    int live_ = 0;
    bool indices_in_entities_ = false;
    mutable int cursor_ = 0;
};

// An ordered list of untyped pointers, duplicates allowed.
class VEXO_API VOID_LIST : public VEXO_OBJECT {
  public:
    int add(void* item);
    int count() const { return static_cast<int>(items_.size()); }
    void* operator[](int index) const;
    void clear() { items_.clear(); }
    void init() const { cursor_ = 0; }
    void* next() const;

  private:
    vexo_vector<void*> items_;
    mutable int cursor_ = 0;
};

// Map between untyped pointers.
class VEXO_API VoidVoidMap : public VEXO_OBJECT {
  public:
    void set(const void* key, void* value);
    void* get(const void* key) const;  // null when absent
    bool contains(const void* key) const;
    bool erase(const void* key);
    int count() const { return static_cast<int>(table_.size()); }

  private:
    vexo_detail::pointer_table table_;
};

// Map from an original entity to its copy, filled by the copy operations.
class VEXO_API pointer_map : public VEXO_OBJECT {
  public:
    void set(const ENTITY* original, ENTITY* copy);
    ENTITY* copy_of(const ENTITY* original) const;  // null when not copied
    int count() const { return static_cast<int>(table_.size()); }

  private:
    vexo_detail::pointer_table table_;
};
