#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hxx"

namespace {

// Counts its constructions and destructions; the n-th construction can be made to throw.
struct counted {
    static int constructed;
    static int destroyed;
    static int throw_at;  // 0: never
    counted() {
        if (throw_at != 0 && constructed + 1 == throw_at)
            throw std::runtime_error("refused");
        ++constructed;
    }
    ~counted() { ++destroyed; }
    long payload = 42;
};
int counted::constructed = 0;
int counted::destroyed = 0;
int counted::throw_at = 0;

class MemoryTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        counted::constructed = counted::destroyed = counted::throw_at = 0;
    }
};

// The two kinds of block: with a header, and given back with their size.
struct block_kind {
    const char* name;
    void* (*allocate)(std::size_t);
    void (*free)(void*, std::size_t);
};
const block_kind block_kinds[] = {
    {"vexo_allocate", vexo_allocate, [](void* block, std::size_t) { vexo_free(block); }},
    {"vexo_allocate_sized", vexo_allocate_sized, vexo_free_sized},
};

TEST_F(MemoryTest, BlocksAreCountedAlignedAndUsable) {
    // Small blocks come from the pool, up to 512 bytes with their header if any; larger ones
    // from malloc.
    for (const block_kind& kind : block_kinds) {
        for (std::size_t bytes : {0, 1, 15, 16, 17, 495, 496, 497, 511, 512, 513, 1000, 1 << 20}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(bytes));
            const long blocks = mmgr_live_blocks();
            const long live = mmgr_live_bytes();
            void* block = kind.allocate(bytes);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
            std::memset(block, 0xA5, bytes);  // the sanitiser checks the block really holds them
            EXPECT_EQ(mmgr_live_blocks(), blocks + 1);
            EXPECT_EQ(mmgr_live_bytes(), live + static_cast<long>(bytes));
            EXPECT_GE(mmgr_peak_bytes(), mmgr_live_bytes());
            kind.free(block, bytes);
            EXPECT_EQ(mmgr_live_blocks(), blocks);
            EXPECT_EQ(mmgr_live_bytes(), live);
        }
    }
}

// A sized block has no header, so blocks of one size lie a slot of exactly that size apart;
// under AddressSanitizer each keeps a poisoned header as its red zone.
TEST_F(MemoryTest, SizedBlocksOfOneSizeLieTheirSizeApart) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::ptrdiff_t red_zone = 16;
#else
    constexpr std::ptrdiff_t red_zone = 0;
#endif
    constexpr std::size_t bytes = 48;
    std::vector<char*> blocks(1000);
    for (char*& block : blocks)
        block = static_cast<char*>(vexo_allocate_sized(bytes));
    int side_by_side = 0;
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        if (blocks[i] - blocks[i - 1] == static_cast<std::ptrdiff_t>(bytes) + red_zone)
            ++side_by_side;
    }
    // A page break, or a freed slot of an earlier test, may come between a few.
    EXPECT_GT(side_by_side, 950);
    for (char* block : blocks)
        vexo_free_sized(block, bytes);
}

// Blocks of many sizes and both kinds, made and freed in a scrambled order, each filled with its
// own byte: a block handed out twice, or a header overwritten, shows as a changed byte.
TEST_F(MemoryTest, BlocksOfMixedSizesNeverOverlap) {
    struct held {
        unsigned char* bytes;
        std::size_t size;
        unsigned char fill;
        const block_kind* kind;
    };
    std::vector<held> blocks;
    unsigned state = 12345;
    auto next_random = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    auto make = [&](unsigned char fill) {
        const std::size_t size = next_random() % 700;
        const block_kind& kind = block_kinds[next_random() % 2];
        auto* bytes = static_cast<unsigned char*>(kind.allocate(size));
        std::memset(bytes, fill, size);
        blocks.push_back({bytes, size, fill, &kind});
    };
    auto intact = [](const held& h) {
        for (std::size_t i = 0; i < h.size; ++i) {
            if (h.bytes[i] != h.fill)
                return false;
        }
        return true;
    };
    const long live_blocks = mmgr_live_blocks();
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 5000; ++i)
            make(static_cast<unsigned char>(next_random()));
        for (std::size_t i = 0; i < blocks.size();) {
            ASSERT_TRUE(intact(blocks[i])) << "block of " << blocks[i].size << " bytes";
            if (next_random() % 2 == 0) {
                blocks[i].kind->free(blocks[i].bytes, blocks[i].size);
                blocks[i] = blocks.back();
                blocks.pop_back();
            } else {
                ++i;
            }
        }
    }
    for (const held& h : blocks) {
        EXPECT_TRUE(intact(h));
        h.kind->free(h.bytes, h.size);
    }
    EXPECT_EQ(mmgr_live_blocks(), live_blocks);
}

// A model freed in any order leaves room that the next one fills in order, so that what is made
// together lies together.
TEST_F(MemoryTest, BlocksMadeAfterAScrambledFreeingLieSideBySide) {
    constexpr int count = 20000;
    constexpr std::size_t bytes = 104;  // an entity's size
    std::vector<char*> blocks(count);
    for (char*& block : blocks)
        block = static_cast<char*>(vexo_allocate(bytes));
    for (int i = 0; i < count; ++i)
        std::swap(blocks[static_cast<std::size_t>(i)],
                  blocks[static_cast<std::size_t>((i * 7919) % count)]);
    for (char* block : blocks)
        vexo_free(block);

    for (char*& block : blocks)
        block = static_cast<char*>(vexo_allocate(bytes));
    int side_by_side = 0;
    for (int i = 1; i < count; ++i) {
        const std::ptrdiff_t gap =
            blocks[static_cast<std::size_t>(i)] - blocks[static_cast<std::size_t>(i - 1)];
        if (gap > 0 && gap <= static_cast<std::ptrdiff_t>(2 * bytes))
            ++side_by_side;
    }
    EXPECT_GT(side_by_side, count * 95 / 100);
    for (char* block : blocks)
        vexo_free(block);
}

#if defined(__SANITIZE_ADDRESS__)
// The pool tells AddressSanitizer what a caller does not hold, as malloc does.
TEST_F(MemoryTest, ReachingPastASmallBlockOrIntoAFreedOneIsReported) {
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(vexo_allocate(24));
            block[24] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(vexo_allocate(24));
            vexo_free(const_cast<char*>(block));
            block[0] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(vexo_allocate(24));
            block[-1] = 1;  // the block's header
        },
        "use-after-poison");
}

TEST_F(MemoryTest, ReachingAroundASizedBlockOrGivingItBackWithAnotherSizeIsReported) {
    for (const std::ptrdiff_t outside : {std::ptrdiff_t{24}, std::ptrdiff_t{-1}}) {
        SCOPED_TRACE(outside);
        EXPECT_DEATH(
            {
                auto* block = static_cast<volatile char*>(vexo_allocate_sized(24));
                block[outside] = 1;
            },
            "use-after-poison");
    }
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(vexo_allocate_sized(24));
            vexo_free_sized(const_cast<char*>(block), 24);
            block[0] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(vexo_free_sized(vexo_allocate_sized(24), 32),
                 "a block of 24 bytes given back as 32");
}
#endif

TEST_F(MemoryTest, EmptyBlocksAreDistinct) {
    void* a = vexo_allocate(0);
    void* b = vexo_allocate(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);
    vexo_free(a);
    vexo_free(b);
}

template <class Char>
void expect_shared_empty_text_outlives_its_release(Char* (*shared)()) {
    const long blocks = mmgr_live_blocks();
    const long live = mmgr_live_bytes();
    Char* empty = shared();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], Char());
    vexo_delete_array(empty);
    vexo_free(empty);
    EXPECT_EQ(shared(), empty);
    EXPECT_EQ(empty[0], Char());
    EXPECT_EQ(mmgr_live_blocks(), blocks);
    EXPECT_EQ(mmgr_live_bytes(), live);
}

TEST_F(MemoryTest, TheSharedEmptyTextsAreNoBlocksAndOutliveTheirRelease) {
    expect_shared_empty_text_outlives_its_release(vexo_shared_empty_text);
    expect_shared_empty_text_outlives_its_release(vexo_shared_empty_wide_text);
}

TEST_F(MemoryTest, FreeingNullChangesNothing) {
    const long blocks = mmgr_live_blocks();
    vexo_free(nullptr);
    vexo_delete_array(static_cast<counted*>(nullptr));
    EXPECT_EQ(mmgr_live_blocks(), blocks);
}

TEST_F(MemoryTest, ArraysConstructAndDestroyEveryElement) {
    for (std::size_t n : {0, 1, 7, 1000}) {
        SCOPED_TRACE(n);
        counted::constructed = counted::destroyed = 0;
        const long blocks = mmgr_live_blocks();
        const long live = mmgr_live_bytes();
        counted* elements = vexo_new_array<counted>(n);
        ASSERT_NE(elements, nullptr);
        EXPECT_EQ(vexo_detail::array_block_count(elements), n);
        EXPECT_EQ(counted::constructed, static_cast<int>(n));
        EXPECT_EQ(mmgr_live_blocks(), blocks + 1);
        EXPECT_EQ(mmgr_live_bytes(), live + static_cast<long>(n * sizeof(counted)));
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(elements[i].payload, 42);
        vexo_delete_array(elements);
        EXPECT_EQ(counted::destroyed, static_cast<int>(n));
        EXPECT_EQ(mmgr_live_blocks(), blocks);
    }

    int* numbers = vexo_new_array<int>(64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(numbers[i], 0) << "not value-initialised at " << i;
    vexo_delete_array(numbers);
}

TEST_F(MemoryTest, FailedElementConstructionReleasesTheArray) {
    counted::throw_at = 4;
    EXPECT_THROW(vexo_new_array<counted>(10), std::runtime_error);
    EXPECT_EQ(counted::constructed, 3);
    EXPECT_EQ(counted::destroyed, 3);
}

TEST_F(MemoryTest, ImpossibleSizesThrowBadAlloc) {
    EXPECT_THROW(vexo_allocate(SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(vexo_allocate(PTRDIFF_MAX), std::bad_alloc);
    // element size times count wraps around
    EXPECT_THROW(vexo_detail::allocate_array_block(SIZE_MAX / 2 + 1, 2), std::bad_alloc);
}

TEST_F(MemoryTest, PeakKeepsTheHighestLiveTotal) {
    // Enough to pass whatever peak earlier tests reached.
    const std::size_t bytes =
        static_cast<std::size_t>(mmgr_peak_bytes() - mmgr_live_bytes()) + 4096;
    void* big = vexo_allocate(bytes);
    const long high = mmgr_live_bytes();
    EXPECT_EQ(mmgr_peak_bytes(), high);
    vexo_free(big);
    void* small = vexo_allocate(16);
    EXPECT_EQ(mmgr_peak_bytes(), high);
    vexo_free(small);
}

// Arenas in which no block lives go back to the system; one holding a live block stays, and
// the pool goes on serving from what it kept and from new arenas.
TEST_F(MemoryTest, ArenasWithoutLiveBlocksGoBackToTheSystem) {
    constexpr std::size_t arena_bytes = std::size_t{4} << 20;
    constexpr std::size_t block_bytes = 48;  // 64 with its header
    constexpr std::size_t blocks_in_six_arenas = 6 * arena_bytes / (block_bytes + 16);
    mmgr_release_free_memory();  // whatever earlier tests left
    auto fill = [&] {
        std::vector<unsigned char*> blocks;
        for (std::size_t i = 0; i < blocks_in_six_arenas; ++i) {
            blocks.push_back(static_cast<unsigned char*>(vexo_allocate(block_bytes)));
            std::memset(blocks.back(), static_cast<int>(i & 0xff), block_bytes);
        }
        return blocks;
    };

    std::vector<unsigned char*> blocks = fill();
    unsigned char* kept = blocks[blocks.size() / 2];
    for (unsigned char* block : blocks) {
        if (block != kept)
            vexo_free(block);
    }
    const std::size_t released = mmgr_release_free_memory();
    // Of six arenas' worth, the kept block's arena stays (and one the blocks shared with what
    // was there before may stay too).
    EXPECT_GE(released, 4 * arena_bytes);
    EXPECT_EQ(released % arena_bytes, 0u);
    EXPECT_EQ(mmgr_release_free_memory(), 0u);
    EXPECT_EQ(kept[0], static_cast<unsigned char>((blocks.size() / 2) & 0xff));

    for (unsigned char* block : fill())
        vexo_free(block);
    vexo_free(kept);
    EXPECT_GE(mmgr_release_free_memory(), 5 * arena_bytes);
}

TEST_F(MemoryTest, KernelObjectsUseTheTrackedAllocator) {
    struct object : VEXO_OBJECT {
        ~object() {}  // non-trivial, so arrays of it carry their count
        double values[5] = {};
    };
    const long blocks = mmgr_live_blocks();
    const long live = mmgr_live_bytes();
    object* one = new object;
    EXPECT_EQ(mmgr_live_blocks(), blocks + 1);
    EXPECT_EQ(mmgr_live_bytes(), live + static_cast<long>(sizeof(object)));
    delete one;
    EXPECT_EQ(mmgr_live_bytes(), live);

    // Deleted through its base, an object gives back the size of its own class.
    struct base : VEXO_OBJECT {
        virtual ~base() = default;
    };
    struct derived : base {
        double values[9] = {};
    };
    base* made = new derived;
    EXPECT_EQ(mmgr_live_bytes(), live + static_cast<long>(sizeof(derived)));
    delete made;
    EXPECT_EQ(mmgr_live_bytes(), live);
    object* many = new object[3];
    EXPECT_EQ(mmgr_live_blocks(), blocks + 1);
    EXPECT_GE(mmgr_live_bytes(), live + static_cast<long>(3 * sizeof(object)));
    delete[] many;

    vexo_vector<int> grown;
    for (int i = 0; i < 100; ++i)
        grown.push_back(i);
    EXPECT_EQ(mmgr_live_blocks(), blocks + 1);
}

TEST_F(MemoryTest, CountsStayExactUnderConcurrentUse) {
    const long blocks = mmgr_live_blocks();
    const long live = mmgr_live_bytes();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            std::vector<void*> kept;
            for (int i = 0; i < 20000; ++i) {
                void* block = vexo_allocate(static_cast<std::size_t>((i * 7 + t) % 200));
                if (i % 3 == 0) {
                    kept.push_back(block);
                } else {
                    vexo_free(block);
                }
            }
            for (void* block : kept)
                vexo_free(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mmgr_live_blocks(), blocks);
    EXPECT_EQ(mmgr_live_bytes(), live);
}

// A child forked while another thread allocates can allocate too: the fork never leaves the
// allocator's lock held in the child. Run alone, as ctest runs it, the busy thread's allocation
// is the process's first, so the fork can also meet that first allocation half done.
TEST_F(MemoryTest, AChildForkedWhileAnotherThreadAllocatesCanAllocate) {
    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        while (!stop.load(std::memory_order_relaxed))
            vexo_free(vexo_allocate(64));
    });
    int hung = 0, failed = 0;
    for (int i = 0; i < 50 && hung == 0; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            vexo_free(vexo_allocate(64));
            _exit(0);
        }
        int status = 0;
        bool ended = false;
        for (int waited = 0; waited < 200 && !ended; ++waited) {  // two seconds at most
            ended = waitpid(child, &status, WNOHANG) == child;
            if (!ended)
                usleep(10000);
        }
        if (!ended) {
            ++hung;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    stop = true;
    busy.join();
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(failed, 0);
}

TEST_F(MemoryTest, SystemUsersAreReferenceCounted) {
    const int users = mmgr_system_users();
    initialize_mmgr_system();
    initialize_mmgr_system();
    EXPECT_EQ(mmgr_system_users(), users + 2);
    terminate_mmgr_system();
    EXPECT_EQ(mmgr_system_users(), users + 1);
    terminate_mmgr_system();
    EXPECT_EQ(mmgr_system_users(), users);
}

}  // namespace
