#include "vexo/memory.hxx"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define VEXO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXO_ASAN 1
#endif
#endif
#ifdef VEXO_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Sits in front of every block. Its size keeps the caller's part aligned as malloc's is.
struct alignas(std::max_align_t) block_header {
    std::size_t bytes;
    std::size_t count;  // elements of an array block, 0 otherwise
};
static_assert(sizeof(block_header) % alignof(std::max_align_t) == 0);

// Written under pool_lock, read without it: relaxed atomics are enough.
std::atomic<long> live_blocks{0};
std::atomic<long> live_bytes{0};
std::atomic<long> peak_bytes{0};
std::atomic<int> system_users{0};

// --- The small-block pool --------------------------------------------------------------------
//
// A model is mostly small objects (entities, links, short strings and arrays) made and lost by
// the thousand. Blocks of up to pool_largest bytes, header included, come from a pool of 64 KiB
// pages, each holding slots of one 16-byte size class. A page hands out its freed slots, then
// the rest it has never handed out; a page left with no live block starts over from its
// beginning, or goes to any class that needs one. So what is made together lies together, also
// after a model was freed in whatever order, and the next model is laid out afresh. Pages are
// not handed back to the system on their own: they serve the next model, unless the program
// asks for the empty arenas back (mmgr_release_free_memory). Larger blocks go to malloc.
//
// One lock guards the pool and the counters: the counts must be exact across threads anyway,
// and the kernel makes and loses entities on one thread at a time.

constexpr std::size_t pool_granule = sizeof(block_header);
constexpr std::size_t pool_largest = 512;
constexpr std::size_t pool_classes = pool_largest / pool_granule;
constexpr std::size_t pool_page_bytes = std::size_t{1} << 16;
constexpr std::size_t pool_pages_per_arena = 64;
constexpr std::size_t pool_arena_bytes = pool_page_bytes * pool_pages_per_arena;

// --- Huge pages --------------------------------------------------------------------------------
//
// A large model is gigabytes of small entities that every whole-model operation walks: with
// 4 KiB pages each entity costs a TLB miss, and each first touch a page fault. So the memory of
// a large model asks the system for huge pages where it offers them on request (Linux's
// transparent huge pages): the pool's arenas once the pool has outgrown what a small model
// takes, and blocks large enough to span huge pages (the tables of the lists that a save, copy
// or transform of such a model keeps). A small model keeps ordinary pages, so a program that
// reads a small file does not hold memory in 2 MiB steps.
constexpr std::size_t huge_page_bytes = std::size_t{1} << 21;
constexpr std::size_t ordinary_pool_arenas = 8;  // 32 MiB, about an L3 cache
static_assert(pool_arena_bytes % huge_page_bytes == 0, "arenas hold whole huge pages");

// The whole pages of [begin, begin + bytes).
void ask_for_huge_pages(void* begin, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    // Advice only: where the system has no huge pages to give, ordinary pages serve.
    if (end > first)
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}

// Hands the pages of [begin, begin + bytes) back to the system at once. Freeing an arena alone
// would not: malloc keeps the memory of a block it placed in its heap for its next blocks.
void give_pages_back(void* begin, std::size_t bytes) {
#ifdef MADV_DONTNEED
    (void)madvise(begin, bytes, MADV_DONTNEED);
#else
    (void)begin;
    (void)bytes;
#endif
}

struct free_slot {
    free_slot* next;
};

struct pool_page {
    free_slot* free;
    char* fresh;  // the part of the page never handed out since it started over
    std::size_t slot_bytes;
    std::size_t live;
    // In its class's list of pages with room while it is not the class's current page, or in
    // the list of empty pages.
    pool_page* next;
    pool_page* previous;
    bool listed;
    // Set in the first page of each arena only: the arena taken from the system before it, so
    // that every arena stays reachable.
    pool_page* older_arena;
};

// The page header takes the first slots' room; slots start on a granule.
constexpr std::size_t pool_page_header =
    (sizeof(pool_page) + pool_granule - 1) / pool_granule * pool_granule;

struct pool_state {
    pool_page* current[pool_classes];
    pool_page* with_room[pool_classes];
    pool_page* empty;
    pool_page* newest_arena;
    std::size_t arenas;
};

// The pool's lock is held for a few dozen instructions a block, and a mutex's calls cost as
// much again (a build, copy or restore ran 6 to 15% faster with this lock). A waiter spins
// reading, so that it does not take the line from the holder, and after a while gives its time
// slice away, so that a holder that was preempted gets to finish.
class spin_lock {
  public:
    void lock() {
        int spins = 0;
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) {
                if (++spins > spins_before_yielding)
                    sched_yield();
            }
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

  private:
    static constexpr int spins_before_yielding = 100;
    std::atomic<bool> held_{false};
};

spin_lock pool_lock;
pool_state pool;

// With AddressSanitizer, whatever of a page a caller does not hold is poisoned: free slots,
// the part never handed out and the header in front of each block, so that reaching past a
// block or into a freed one is reported as with malloc.
void poison(const void* begin, std::size_t bytes) {
#ifdef VEXO_ASAN
    ASAN_POISON_MEMORY_REGION(begin, bytes);
#else
    (void)begin;
    (void)bytes;
#endif
}
void unpoison(const void* begin, std::size_t bytes) {
#ifdef VEXO_ASAN
    ASAN_UNPOISON_MEMORY_REGION(begin, bytes);
#else
    (void)begin;
    (void)bytes;
#endif
}

char* page_begin(const pool_page* page) {
    return reinterpret_cast<char*>(const_cast<pool_page*>(page));
}
char* page_end(const pool_page* page) {
    return page_begin(page) + pool_page_bytes;
}
pool_page* page_of(const void* slot) {
    return reinterpret_cast<pool_page*>(reinterpret_cast<std::uintptr_t>(slot) &
                                        ~std::uintptr_t{pool_page_bytes - 1});
}

void start_over(pool_page* page, std::size_t slot_bytes) {
    page->free = nullptr;
    page->fresh = page_begin(page) + pool_page_header;
    page->slot_bytes = slot_bytes;
    page->live = 0;
    page->next = page->previous = nullptr;
    page->listed = false;
    poison(page->fresh, static_cast<std::size_t>(page_end(page) - page->fresh));
}

void link_with_room(pool_page* page, std::size_t c) {
    page->previous = nullptr;
    page->next = pool.with_room[c];
    if (page->next != nullptr)
        page->next->previous = page;
    pool.with_room[c] = page;
    page->listed = true;
}

void unlink_with_room(pool_page* page, std::size_t c) {
    if (page->previous != nullptr)
        page->previous->next = page->next;
    else
        pool.with_room[c] = page->next;
    if (page->next != nullptr)
        page->next->previous = page->previous;
    page->next = page->previous = nullptr;
    page->listed = false;
}

// A child forked while another thread held the pool's lock would find it held for good: the
// lock is taken across a fork, as malloc takes its own, and let go on both sides. The handlers
// are registered as the library loads: registered on a first allocation, inside a function's
// static, a fork from another thread during that registration left the child waiting for good
// on a static whose initialising thread it does not have.
[[maybe_unused]] const bool pool_lock_held_across_forks =
    pthread_atfork([] { pool_lock.lock(); }, [] { pool_lock.unlock(); },
                   [] { pool_lock.unlock(); }) == 0;

pool_page* take_empty_page() {
    if (pool.empty == nullptr) {
        // On a huge page's boundary, so that the arena is whole huge pages.
        void* arena = std::aligned_alloc(huge_page_bytes, pool_arena_bytes);
        if (arena == nullptr)
            throw std::bad_alloc();
        if (++pool.arenas > ordinary_pool_arenas)
            ask_for_huge_pages(arena, pool_arena_bytes);
        auto* first = static_cast<pool_page*>(arena);
        first->older_arena = pool.newest_arena;
        pool.newest_arena = first;
        for (std::size_t i = pool_pages_per_arena; i-- > 0;) {
            auto* page = reinterpret_cast<pool_page*>(page_begin(first) + i * pool_page_bytes);
            page->next = pool.empty;
            pool.empty = page;
        }
    }
    pool_page* page = pool.empty;
    pool.empty = page->next;
    return page;
}

// Takes the arenas whose every page is empty out of the empty list and out of the arena chain,
// and hands them back to the system; answers the bytes handed back. Called with pool_lock held.
std::size_t release_empty_arenas() {
    // A class's current page without a live block is empty too; the class takes another page
    // when it next needs one.
    for (pool_page*& current : pool.current) {
        if (current != nullptr && current->live == 0) {
            current->next = pool.empty;
            pool.empty = current;
            current = nullptr;
        }
    }
    std::vector<const pool_page*> arenas;
    for (const pool_page* arena = pool.newest_arena; arena != nullptr; arena = arena->older_arena)
        arenas.push_back(arena);
    const std::less<const pool_page*> before;
    std::sort(arenas.begin(), arenas.end(), before);
    auto arena_of = [&](const pool_page* page) {
        return static_cast<std::size_t>(
            std::upper_bound(arenas.begin(), arenas.end(), page, before) - arenas.begin() - 1);
    };
    std::vector<std::size_t> empty_pages(arenas.size(), 0);
    for (const pool_page* page = pool.empty; page != nullptr; page = page->next)
        ++empty_pages[arena_of(page)];
    auto wholly_empty = [&](const pool_page* page) {
        return empty_pages[arena_of(page)] == pool_pages_per_arena;
    };

    for (pool_page** link = &pool.empty; *link != nullptr;) {
        if (wholly_empty(*link))
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
    std::size_t released = 0;
    for (pool_page** link = &pool.newest_arena; *link != nullptr;) {
        pool_page* arena = *link;
        if (!wholly_empty(arena)) {
            link = &arena->older_arena;
            continue;
        }
        *link = arena->older_arena;
        --pool.arenas;
        unpoison(arena, pool_arena_bytes);
        give_pages_back(arena, pool_arena_bytes);
        std::free(arena);
        released += pool_arena_bytes;
    }
    return released;
}

bool has_room(const pool_page* page) {
    return page->free != nullptr ||
           static_cast<std::size_t>(page_end(page) - page->fresh) >= page->slot_bytes;
}

// A page of class c with room: the current one, else one with room, else an empty one.
pool_page* page_with_room(std::size_t c, std::size_t slot_bytes) {
    pool_page* page = pool.current[c];
    if (page != nullptr && has_room(page))
        return page;
    if (pool_page* roomy = pool.with_room[c]) {
        unlink_with_room(roomy, c);
        page = roomy;
    } else {
        page = take_empty_page();
        start_over(page, slot_bytes);
    }
    pool.current[c] = page;
    return page;
}

void* take_pool_slot(std::size_t slot_bytes) {
    const std::size_t c = slot_bytes / pool_granule - 1;
    pool_page* page = page_with_room(c, slot_bytes);
    ++page->live;
    if (free_slot* slot = page->free) {
        unpoison(slot, sizeof(free_slot));
        page->free = slot->next;
        return slot;
    }
    void* slot = page->fresh;
    page->fresh += slot_bytes;
    return slot;
}

void give_back_pool_slot(void* block) {
    pool_page* page = page_of(block);
    const std::size_t c = page->slot_bytes / pool_granule - 1;
    const bool was_full = !has_room(page);
    --page->live;
    if (page->live == 0) {
        poison(block, page->slot_bytes);
        if (page == pool.current[c]) {
            start_over(page, page->slot_bytes);
            return;
        }
        // Any class may take it now.
        if (page->listed)
            unlink_with_room(page, c);
        page->next = pool.empty;
        pool.empty = page;
        return;
    }
    auto* slot = static_cast<free_slot*>(block);
    unpoison(slot, sizeof(free_slot));
    slot->next = page->free;
    page->free = slot;
    poison(slot, page->slot_bytes);
    if (was_full && page != pool.current[c])
        link_with_room(page, c);
}

std::size_t slot_bytes_of(std::size_t total) {
    return (total + pool_granule - 1) / pool_granule * pool_granule;
}

// Called with pool_lock held, which makes the read-modify-writes plain loads and stores.
void count_block(long blocks, long bytes) {
    live_blocks.store(live_blocks.load(std::memory_order_relaxed) + blocks,
                      std::memory_order_relaxed);
    const long now = live_bytes.load(std::memory_order_relaxed) + bytes;
    live_bytes.store(now, std::memory_order_relaxed);
    if (now > peak_bytes.load(std::memory_order_relaxed))
        peak_bytes.store(now, std::memory_order_relaxed);
}

block_header* header_of(const void* block) {
    return static_cast<block_header*>(const_cast<void*>(block)) - 1;
}

block_header read_header(const void* block) {
    block_header* header = header_of(block);
    unpoison(header, sizeof(block_header));
    const block_header copy = *header;
    poison(header, sizeof(block_header));
    return copy;
}

// Takes `total` bytes from the pool or from malloc for a block whose caller holds `bytes`.
void* take_block(std::size_t total, std::size_t bytes) {
    std::lock_guard<spin_lock> lock(pool_lock);
    void* raw = total <= pool_largest ? take_pool_slot(slot_bytes_of(total)) : std::malloc(total);
    if (raw == nullptr)
        throw std::bad_alloc();
    if (total >= 2 * huge_page_bytes)
        ask_for_huge_pages(raw, total);
    count_block(1, static_cast<long>(bytes));
    unpoison(raw, total);
    return raw;
}

void give_block_back(void* raw, std::size_t total, std::size_t bytes) {
    std::lock_guard<spin_lock> lock(pool_lock);
    count_block(-1, -static_cast<long>(bytes));
    if (total <= pool_largest) {
        give_back_pool_slot(raw);
    } else {
        unpoison(raw, total);
        std::free(raw);
    }
}

// Larger requests can never succeed; refusing them also keeps a block's total from wrapping
// and the byte counters within a long.
void check_size(std::size_t bytes) {
    if (bytes > PTRDIFF_MAX - sizeof(block_header))
        throw std::bad_alloc();
}

// Writes the header at the start of `raw` and answers the caller's part, after it.
void* put_header(void* raw, std::size_t bytes, std::size_t count) {
    auto* header = static_cast<block_header*>(raw);
    header->bytes = bytes;
    header->count = count;
    poison(header, sizeof(block_header));
    return header + 1;
}

void* allocate_block(std::size_t bytes, std::size_t count) {
    check_size(bytes);
    return put_header(take_block(sizeof(block_header) + bytes, bytes), bytes, count);
}

// A sized block is given back with its size, so it needs no header: an entity is 16 bytes
// smaller in memory. With AddressSanitizer it keeps one all the same, poisoned, which stands
// between neighbours as malloc's red zones do and lets the release check the size it is given.
#ifdef VEXO_ASAN
constexpr std::size_t sized_block_front = sizeof(block_header);
#else
constexpr std::size_t sized_block_front = 0;
#endif

// The slot of an empty block still holds a free-list link once it is given back.
std::size_t sized_block_total(std::size_t bytes) {
    return std::max(sized_block_front + bytes, pool_granule);
}

char shared_empty_text[1] = {'\0'};
wchar_t shared_empty_wide_text[1] = {L'\0'};

}  // namespace

void* vexo_allocate(std::size_t bytes) {
    return allocate_block(bytes, 0);
}

char* vexo_shared_empty_text() {
    return shared_empty_text;
}

wchar_t* vexo_shared_empty_wide_text() {
    return shared_empty_wide_text;
}

void vexo_free(void* block) {
    if (block == nullptr || block == shared_empty_text || block == shared_empty_wide_text)
        return;
    const std::size_t bytes = read_header(block).bytes;
    give_block_back(header_of(block), sizeof(block_header) + bytes, bytes);
}

void* vexo_allocate_sized(std::size_t bytes) {
    check_size(bytes);
    void* raw = take_block(sized_block_total(bytes), bytes);
#ifdef VEXO_ASAN
    return put_header(raw, bytes, 0);
#else
    return raw;
#endif
}

void vexo_free_sized(void* block, std::size_t bytes) noexcept {
    if (block == nullptr)
        return;
#ifdef VEXO_ASAN
    const std::size_t made = read_header(block).bytes;
    if (made != bytes) {
        std::fprintf(stderr, "vexo_free_sized: a block of %zu bytes given back as %zu\n", made,
                     bytes);
        std::abort();
    }
#endif
    give_block_back(static_cast<char*>(block) - sized_block_front, sized_block_total(bytes), bytes);
}

std::size_t mmgr_release_free_memory() {
    std::lock_guard<spin_lock> lock(pool_lock);
    return release_empty_arenas();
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
    return elements == nullptr ? 0 : read_header(elements).count;
}

}  // namespace vexo_detail
