#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "vexo/export.hxx"

// The tracked allocator: live blocks, live bytes and the peak are always known. A block from
// vexo_allocate carries a small header with its size and, for arrays, the element count, so
// vexo_free needs nothing else.

VEXO_API void* vexo_allocate(std::size_t bytes);
VEXO_API void vexo_free(void* block);

// A block whose size its owner gives back when freeing it (an object, a container's storage)
// carries no header. Only vexo_free_sized, with the size asked for, frees it.
VEXO_API void* vexo_allocate_sized(std::size_t bytes);
VEXO_API void vexo_free_sized(void* block, std::size_t bytes) noexcept;

// The empty texts, shared so that an empty text costs no block: a file's reader hands out the
// wide one for every empty string it reads (see read_wide_string), and a restore keeps the
// narrow one where it makes an empty narrow form. Neither is a block of the allocator: vexo_free,
// and so vexo_delete_array, leaves them alone. Never write to them.
VEXO_API char* vexo_shared_empty_text();
VEXO_API wchar_t* vexo_shared_empty_wide_text();

// Small blocks come from a pool that keeps the memory of freed blocks for the blocks made after
// them. This hands back to the system the pool's arenas (4 MiB each)
// in which no block lives, and answers the bytes handed back: for a program that has freed a
// large model and will not soon make one as large.
VEXO_API std::size_t mmgr_release_free_memory();

VEXO_API long mmgr_live_blocks();
VEXO_API long mmgr_live_bytes();
VEXO_API long mmgr_peak_bytes();

// Reference counted; the allocator works without them, they exist so that libraries can mark
// their lifetime the way the kernel expects.
VEXO_API void initialize_mmgr_system();
VEXO_API void terminate_mmgr_system();
VEXO_API int mmgr_system_users();

// Base of every kernel object: new and delete go through the tracked allocator.
class VEXO_API VEXO_OBJECT {
  public:
    // The sized form alone: a delete passes the size of the object's own class.
    static void* operator new(std::size_t bytes) { return vexo_allocate_sized(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept {
        vexo_free_sized(block, bytes);
    }
    static void* operator new[](std::size_t bytes) { return vexo_allocate(bytes); }
    static void operator delete[](void* block) noexcept { vexo_free(block); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

namespace vexo_detail {
VEXO_API void* allocate_array_block(std::size_t element_size, std::size_t count);
VEXO_API std::size_t array_block_count(const void* elements);
}  // namespace vexo_detail

// n value-initialised elements; release with vexo_delete_array.
template <class T>
T* vexo_new_array(std::size_t n) {
    T* elements = static_cast<T*>(vexo_detail::allocate_array_block(sizeof(T), n));
    std::size_t made = 0;
    try {
        for (; made < n; ++made)
            ::new (static_cast<void*>(elements + made)) T();
    } catch (...) {
        while (made > 0)
            elements[--made].~T();
        vexo_free(elements);
        throw;
    }
    return elements;
}

template <class T>
void vexo_delete_array(T* elements) {
    if (!elements)
        return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
        std::size_t n = vexo_detail::array_block_count(elements);
        while (n > 0)
            elements[--n].~T();
    }
    vexo_free(const_cast<std::remove_cv_t<T>*>(elements));
}

// Standard-library allocator over the tracked allocator, for the kernel's own containers.
template <class T>
struct vexo_std_allocator {
    using value_type = T;
    vexo_std_allocator() noexcept = default;
    template <class U>
    vexo_std_allocator(const vexo_std_allocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(vexo_allocate_sized(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { vexo_free_sized(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const vexo_std_allocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const vexo_std_allocator<U>&) const noexcept {
        return false;
    }
};
