/*
 * Keeps elements in one union: either a single element stored in the object or a pointer to a
 * sized block from the tracked allocator, with capacity_ telling which one is valid. The
 * operations that add elements go through reserve or grown and end in reallocate, which moves the
 * contents to a larger block; release and take then pass that block on or give it back. Shrinking
 * a list leaves its block in place, so a list that has grown stays in its block until it is moved
 * from, move-assigned or destroyed.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "vexo/memory.hxx"

// A vector of pointers (or other trivially copyable values) that holds its first element in
// place and more in a tracked block. Most of the lists that a model's objects keep hold one
// element: a datum's targets, a frame's references, a point's owners, a collection's members.
// In place, such a list costs no block, and the object holding it is 8 bytes smaller than with
// a std::vector. Iterators are pointers; anything that changes the capacity invalidates them.
template <class T>
class vexo_small_vector {
    // This also implies a trivial destructor, which is why clear, erase and release drop elements
    // without destroying them.
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");

  public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;

    vexo_small_vector() noexcept : in_place_() {}
    // A copy is sized by the element count, not the capacity: one element held in a block of 4 is
    // copied in place.
    vexo_small_vector(const vexo_small_vector& other) : in_place_() {
        assign(other.begin(), other.end());
    }
    vexo_small_vector(vexo_small_vector&& other) noexcept : in_place_() { take(other); }
    vexo_small_vector& operator=(const vexo_small_vector& other) {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    vexo_small_vector& operator=(vexo_small_vector&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~vexo_small_vector() { release(); }

    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    size_type capacity() const noexcept { return capacity_; }
    T* data() noexcept { return in_place() ? &in_place_ : in_block_; }
    const T* data() const noexcept { return in_place() ? &in_place_ : in_block_; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    T& operator[](size_type at) noexcept { return data()[at]; }
    const T& operator[](size_type at) const noexcept { return data()[at]; }

    void reserve(size_type n) {
        if (n > capacity_)
            reallocate(n);
    }
    void push_back(const T& value) {
        const T copy = value;  // the value may be one of the elements
        // Capacity doubles from 1: adding a third element finds size 2 and capacity 2, and moves
        // to a block of 4.
        if (size_ == capacity_)
            reallocate(grown());
        data()[size_++] = copy;
    }
    // New elements are value-initialised.
    void resize(size_type n) {
        // Grows to exactly n, without doubling; a smaller n just lowers the size.
        reserve(n);
        for (size_type at = size_; at < n; ++at)
            data()[at] = T();
        size_ = static_cast<std::uint32_t>(n);
    }
    void clear() noexcept { size_ = 0; }
    void assign(size_type n, const T& value) {
        const T copy = value;
        size_ = 0;
        reserve(n);
        for (size_type at = 0; at < n; ++at)
            data()[at] = copy;
        size_ = static_cast<std::uint32_t>(n);
    }
    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        const auto n = static_cast<size_type>(std::distance(first, last));
        // Zeroing the size first spares reallocate from copying elements about to be overwritten.
        // The range must lie outside this list, since reserve may free the old block.
        size_ = 0;
        reserve(n);
        T* to = data();
        for (; first != last; ++first)
            *to++ = *first;
        size_ = static_cast<std::uint32_t>(n);
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        T* from = begin() + (first - begin());
        const std::size_t after = static_cast<std::size_t>(end() - last);
        // The ranges may overlap. Erasing indices 1 and 2 of five elements moves two down to index
        // 1 and leaves size 3.
        std::memmove(static_cast<void*>(from), static_cast<const void*>(last), after * sizeof(T));
        size_ -= static_cast<std::uint32_t>(last - first);
        return from;
    }
    void swap(vexo_small_vector& other) noexcept {
        vexo_small_vector held(static_cast<vexo_small_vector&&>(other));
        other = static_cast<vexo_small_vector&&>(*this);
        *this = static_cast<vexo_small_vector&&>(held);
    }

  private:
    static constexpr size_type largest =
        std::min<size_type>(std::numeric_limits<std::uint32_t>::max(),
                            std::numeric_limits<std::ptrdiff_t>::max() / sizeof(T));

    // A block's capacity is at least 2, because reallocate is reached only with more than the
    // current capacity, so 1 can mark the in-place state.
    bool in_place() const noexcept { return capacity_ == 1; }
    size_type grown() const {
        if (size_ >= largest)
            throw std::length_error("vexo_small_vector");
        return size_ < largest / 2 ? 2 * static_cast<size_type>(size_) : largest;
    }
    void reallocate(size_type n) {
        if (n > largest)
            throw std::length_error("vexo_small_vector");
        T* block = static_cast<T*>(vexo_allocate_sized(n * sizeof(T)));
        if (size_ != 0)
            std::memcpy(static_cast<void*>(block), static_cast<const void*>(data()),
                        size_ * sizeof(T));
        // Released only after the copy, and before in_block_ overwrites the element sharing its
        // storage. If the allocation throws, the list is unchanged.
        release();
        in_block_ = block;
        capacity_ = static_cast<std::uint32_t>(n);
    }
    void release() noexcept {
        if (!in_place())
            vexo_free_sized(in_block_, capacity_ * sizeof(T));
        capacity_ = 1;
    }
    // Leaves the other empty, in place.
    void take(vexo_small_vector& other) noexcept {
        // Whatever this list held must already be released, as its block pointer is overwritten
        // here.
        if (other.in_place())
            in_place_ = other.in_place_;
        else
            in_block_ = other.in_block_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = 0;
        other.capacity_ = 1;
    }

    union {
        T in_place_;
        T* in_block_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
};
