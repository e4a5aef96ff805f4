#include "vexo/memory.hxx"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// Sits in front of every block. Its size keeps the caller's part aligned as malloc's is.
struct alignas(std::max_align_t) block_header {
    std::size_t bytes;
    std::size_t count;  // elements of an array block, 0 otherwise
};
static_assert(sizeof(block_header) % alignof(std::max_align_t) == 0);

// Counters only ever need to be exact, not ordered with other memory: relaxed is enough.
std::atomic<long> live_blocks{0};
std::atomic<long> live_bytes{0};
std::atomic<long> peak_bytes{0};
std::atomic<int> system_users{0};

block_header* header_of(const void* block) {
    return static_cast<block_header*>(const_cast<void*>(block)) - 1;
}

void* allocate_block(std::size_t bytes, std::size_t count) {
    // Larger requests can never succeed; refusing them here also keeps the sum below from
    // wrapping and the byte counters within a long.
    constexpr std::size_t largest = PTRDIFF_MAX - sizeof(block_header);
    if (bytes > largest)
        throw std::bad_alloc();
    void* raw = std::malloc(sizeof(block_header) + bytes);
    if (raw == nullptr)
        throw std::bad_alloc();
    block_header* header = static_cast<block_header*>(raw);
    header->bytes = bytes;
    header->count = count;

    live_blocks.fetch_add(1, std::memory_order_relaxed);
    const long now = live_bytes.fetch_add(static_cast<long>(bytes), std::memory_order_relaxed) +
                     static_cast<long>(bytes);
    long peak = peak_bytes.load(std::memory_order_relaxed);
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return header + 1;
}

}  // namespace

void* vexo_allocate(std::size_t bytes) {
    return allocate_block(bytes, 0);
}

void vexo_free(void* block) {
    if (block == nullptr)
        return;
    block_header* header = header_of(block);
    live_blocks.fetch_sub(1, std::memory_order_relaxed);
    live_bytes.fetch_sub(static_cast<long>(header->bytes), std::memory_order_relaxed);
    std::free(header);
}

long mmgr_live_blocks() {
    return live_blocks.load(std::memory_order_relaxed);
}
long mmgr_live_bytes() {
    return live_bytes.load(std::memory_order_relaxed);
}
long mmgr_peak_bytes() {
    return peak_bytes.load(std::memory_order_relaxed);
}

void initialize_mmgr_system() {
    system_users.fetch_add(1, std::memory_order_relaxed);
}

void terminate_mmgr_system() {
    // An unmatched terminate must not leave the count below zero.
    int users = system_users.load(std::memory_order_relaxed);
    while (users > 0 &&
           !system_users.compare_exchange_weak(users, users - 1, std::memory_order_relaxed)) {
    }
}

int mmgr_system_users() {
    return system_users.load(std::memory_order_relaxed);
}

namespace vexo_detail {

void* allocate_array_block(std::size_t element_size, std::size_t count) {
    if (element_size != 0 && count > SIZE_MAX / element_size)
        throw std::bad_array_new_length();
    return allocate_block(element_size * count, count);
}

std::size_t array_block_count(const void* elements) {
    return elements == nullptr ? 0 : header_of(elements)->count;
}

}  // namespace vexo_detail
