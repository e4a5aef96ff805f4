/*
 * Checks the kernel's lists of entities and of plain pointers, the hash table from pointers to
 * integers, and the maps from pointer to pointer. Entity lists are driven with made-up addresses,
 * which serve purely as identities and must not be dereferenced. The smaller tests pin down
 * answers for null, missing, repeated and removed members. The larger ones stress lookup with
 * address patterns, mass erasure and a random run compared with a standard map. Walks share one
 * pattern: init() rewinds a cursor kept in the list, then next() is called until it answers null.
 */
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "test_support.hxx"

namespace {

// Lists never look at the entities, so made-up addresses stand in for them.
const void* fake_address(std::size_t n, std::uintptr_t stride = 16) {
    // The base keeps address 0 away from null, so fake_address(0) is 0x100000 and fake_address(3)
    // is 0x100030 with the default stride. Null would be refused by add() and would end a walk
    // early.
    return reinterpret_cast<const void*>(std::uintptr_t{0x100000} + n * stride);
}

ENTITY* fake_entity(std::size_t n, std::uintptr_t stride = 16) {
    return static_cast<ENTITY*>(const_cast<void*>(fake_address(n, stride)));
}

// Collects the live members in list order. The cursor belongs to the list and moves even through a
// const reference, so calling this during another walk of the same list disturbs that walk.
std::vector<ENTITY*> iterate(const ENTITY_LIST& list) {
    std::vector<ENTITY*> seen;
    list.init();
    while (ENTITY* e = list.next())
        seen.push_back(e);
    return seen;
}

class ListsTest : public LeakCheckedTest {};

// Four calls of add() leave a count of 2, because the repeated member answers its old index and
// null is refused with -1.
TEST_F(ListsTest, AddAnswersTheIndexOfTheFirstAddition) {
    ENTITY* a = fake_entity(1);
    ENTITY* b = fake_entity(2);
    ENTITY_LIST list;
    EXPECT_EQ(list.add(a), 0);
    EXPECT_EQ(list.add(b), 1);
    EXPECT_EQ(list.add(a), 0);
    EXPECT_EQ(list.add(nullptr), -1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.lookup(a), 0);
    EXPECT_EQ(list.lookup(b), 1);
    EXPECT_EQ(list.lookup(fake_entity(3)), -1);
    EXPECT_EQ(list.lookup(nullptr), -1);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);
}

TEST_F(ListsTest, RemoveLeavesAHoleAndKeepsOtherIndices) {
    ENTITY* a = fake_entity(1);
    ENTITY* b = fake_entity(2);
    ENTITY* c = fake_entity(3);
    ENTITY_LIST list;
    list.add(a);
    list.add(b);
    list.add(c);
    EXPECT_EQ(list.remove(b), 1);
    EXPECT_EQ(list.remove(b), -1);
    EXPECT_EQ(list.remove(fake_entity(4)), -1);
    EXPECT_EQ(list.remove(nullptr), -1);
    // count() includes the hole, so it bounds the indices, while iteration_count() counts live
    // members only: 3 against 2 here. A loop over indices must therefore expect null entries.
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.iteration_count(), 2);
    EXPECT_EQ(list.lookup(b), -1);
    EXPECT_EQ(list.lookup(c), 2);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list[2], c);
    // An index outside the list answers null just as a hole does, so null alone does not tell the
    // two apart.
    EXPECT_EQ(list[-1], nullptr);
    EXPECT_EQ(list[3], nullptr);

    // Added again, it is a new member at the end, not the old hole refilled.
    EXPECT_EQ(list.add(b), 3);
    EXPECT_EQ(list.lookup(b), 3);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list.count(), 4);
}

TEST_F(ListsTest, IterationSkipsHolesAndStopsAtTheEnd) {
    ENTITY_LIST list;
    for (std::size_t i = 0; i < 6; ++i)
        list.add(fake_entity(i));
    list.remove(fake_entity(0));
    list.remove(fake_entity(3));
    list.remove(fake_entity(5));
    const std::vector<ENTITY*> expected = {fake_entity(1), fake_entity(2), fake_entity(4)};
    EXPECT_EQ(iterate(list), expected);
    // A finished walk stays finished: next() goes on answering null until init() is called.
    EXPECT_EQ(list.next(), nullptr);

    // Removing ahead of the cursor and adding during the walk both show in it.
    list.init();
    // The holes are at 0, 3 and 5. After entity 1 is returned, entity 2 becomes a hole too and
    // entity 9 goes in at index 6, so the rest of the walk is 4, 9, null.
    EXPECT_EQ(list.next(), fake_entity(1));
    list.remove(fake_entity(2));
    list.add(fake_entity(9));
    EXPECT_EQ(list.next(), fake_entity(4));
    EXPECT_EQ(list.next(), fake_entity(9));
    EXPECT_EQ(list.next(), nullptr);
}

TEST_F(ListsTest, ClearedAndCopiedListsAreIndependent) {
    ENTITY_LIST list;
    list.add(fake_entity(1));
    list.add(fake_entity(2));
    ENTITY_LIST copy = list;
    // Removal from the copy makes a hole in the copy alone: the original still finds entity 1 at
    // 0, and entity 2 stays at 1 in both.
    copy.remove(fake_entity(1));
    EXPECT_EQ(list.lookup(fake_entity(1)), 0);
    EXPECT_EQ(copy.lookup(fake_entity(2)), 1);

    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.lookup(fake_entity(2)), -1);
    EXPECT_EQ(list.next(), nullptr);
    // Clearing drops holes and indices alike, so numbering starts again at 0.
    EXPECT_EQ(list.add(fake_entity(2)), 0);
    EXPECT_EQ(copy.lookup(fake_entity(2)), 1);
}

TEST_F(ListsTest, LargeListsFindEveryMember) {
    constexpr std::size_t n = 100000;
    struct layout {
        std::uintptr_t stride;  // spacing of the addresses, as allocators tend to produce
        bool reserve;
    };
    // The strides vary which address bits differ. With a stride of 1 the lowest bits change, while
    // with 1 << 20 the low twenty bits are the same for every key, so a hash drawing on those
    // alone would pile the keys up and make lookups crawl. The largest addresses need 64-bit
    // pointers.
    for (layout l : {layout{1, false}, layout{16, false}, layout{16, true}, layout{4096, false},
                     layout{std::uintptr_t{1} << 20, false}}) {
        SCOPED_TRACE(testing::Message() << "stride " << l.stride << " reserve " << l.reserve);
        ENTITY_LIST list;
        if (l.reserve)
            list.reserve(static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(list.add(fake_entity(i, l.stride)), static_cast<int>(i));
        }
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(list.lookup(fake_entity(i, l.stride)), static_cast<int>(i));
            ASSERT_EQ(list.add(fake_entity(i, l.stride)), static_cast<int>(i));
            // Keys n to 2n - 1 continue the same address pattern but were not added, so misses are
            // tried among addresses much like the members'.
            ASSERT_EQ(list.lookup(fake_entity(n + i, l.stride)), -1);
        }
        for (std::size_t i = 0; i < n; i += 3)
            list.remove(fake_entity(i, l.stride));
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(list.lookup(fake_entity(i, l.stride)), i % 3 == 0 ? -1 : static_cast<int>(i));
        }
        EXPECT_EQ(list.count(), static_cast<int>(n));
        // Every third member from 0 is gone, which is n / 3 rounded up: (100000 + 2) / 3 = 33334
        // removed, 66666 left.
        EXPECT_EQ(list.iteration_count(), static_cast<int>(n - (n + 2) / 3));
    }
}

TEST_F(ListsTest, TableSurvivesTombstoneChurn) {
    vexo_detail::pointer_table table;
    for (std::size_t i = 0; i < 100; ++i)
        table.insert(fake_address(i), static_cast<long>(i));
    // Measured after the 100 lasting keys are in, so that the limit at the end applies to growth
    // caused by the churn alone.
    const long bytes_before = mmgr_live_bytes();
    std::size_t next_key = 1000;
    for (int round = 0; round < 1000; ++round) {
        const std::size_t first = next_key;
        for (int k = 0; k < 500; ++k)
            table.insert(fake_address(next_key++), -1);
        for (std::size_t key = first; key < next_key; ++key)
            ASSERT_TRUE(table.erase(fake_address(key)));
        // size() counts live keys, so erased ones must not show in it however many rounds have
        // passed.
        ASSERT_EQ(table.size(), 100u);
    }
    for (std::size_t i = 0; i < 100; ++i) {
        const std::intptr_t* value = table.find(fake_address(i));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, static_cast<long>(i));
    }
    for (std::size_t key = 1000; key < next_key; key += 97)
        EXPECT_EQ(table.find(fake_address(key)), nullptr);
    // Rehashing must clear tombstones out rather than keep doubling the table: the 600 keys held
    // at most at once need a few tens of KiB, half a million insertions would need megabytes.
    EXPECT_LT(mmgr_live_bytes() - bytes_before, 256 * 1024);
}

// Random insertions, assignments and erasures over a small pool of keys, checked against the
// standard map, so that probe paths run through tombstones in every arrangement.
TEST_F(ListsTest, TableAgreesWithAReferenceMap) {
    // The fixed seed repeats the same sequence of operations on each run with the same standard
    // library, so a failure can be reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick_key(0, 1999);
    std::uniform_int_distribution<int> pick_op(0, 3);
    vexo_detail::pointer_table table;
    std::unordered_map<const void*, std::intptr_t> reference;
    for (std::intptr_t step = 0; step < 200000; ++step) {
        const void* key = fake_address(pick_key(random), 8);
        switch (pick_op(random)) {
            case 0: {
                // emplace() leaves a present key's value alone, and insert() must answer the value
                // that is stored afterwards. A key inserted at step 5 and again at step 9, with
                // nothing between, answers 5 both times.
                const auto inserted = reference.emplace(key, step);
                ASSERT_EQ(table.insert(key, step), inserted.first->second);
                break;
            }
            case 1:
                // Unlike insert(), assign() overwrites, so later finds must see this step's value.
                table.assign(key, step);
                reference[key] = step;
                break;
            case 2:
                ASSERT_EQ(table.erase(key), reference.erase(key) == 1);
                break;
            default: {
                const std::intptr_t* found = table.find(key);
                const auto expected = reference.find(key);
                ASSERT_EQ(found != nullptr, expected != reference.end());
                if (found != nullptr) {
                    ASSERT_EQ(*found, expected->second);
                }
            }
        }
        ASSERT_EQ(table.size(), reference.size());
    }
    // The sizes were equal after the last step, so finding every reference key here also shows
    // that the table holds no extra ones.
    for (const auto& [key, value] : reference) {
        const std::intptr_t* found = table.find(key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, value);
    }
}

TEST_F(ListsTest, TableRefusesReservedKeys) {
    vexo_detail::pointer_table table;
    EXPECT_EQ(table.find(nullptr), nullptr);
    EXPECT_FALSE(table.erase(nullptr));
    // Null and the address with all bits set cannot be keys: insert() throws for both, whereas
    // find() and erase() simply answer that null is absent.
    for (const void* key :
         {static_cast<const void*>(nullptr), reinterpret_cast<const void*>(~std::uintptr_t{0})}) {
        try {
            table.insert(key, 1);
            ADD_FAILURE() << "reserved key accepted";
        } catch (const vexo_exception& e) {
            EXPECT_EQ(e.number(), VEXO_ERR_ARGUMENT);
        }
    }
    EXPECT_EQ(table.size(), 0u);
}

TEST_F(ListsTest, TableCopiesAndClears) {
    vexo_detail::pointer_table table;
    table.insert(fake_address(1), 10);
    EXPECT_EQ(table.insert(fake_address(1), 20), 10);  // insert keeps the stored value
    vexo_detail::pointer_table copy = table;
    copy.assign(fake_address(1), 30);
    EXPECT_EQ(*table.find(fake_address(1)), 10);
    EXPECT_EQ(*copy.find(fake_address(1)), 30);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(fake_address(1)), nullptr);
    // The answer is 40 and not the earlier 10, which shows that clear() forgot the stored value as
    // well as the key.
    EXPECT_EQ(table.insert(fake_address(1), 40), 40);
}

TEST_F(ListsTest, VoidListKeepsDuplicatesInOrder) {
    int a = 0, b = 0;
    VOID_LIST list;
    EXPECT_EQ(list.add(&a), 0);
    EXPECT_EQ(list.add(&b), 1);
    EXPECT_EQ(list.add(&a), 2);
    // Null is refused because next() uses it to mark the end; a stored null would cut a walk
    // short.
    EXPECT_EQ(list.add(nullptr), -1);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list[2], &a);
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(list[-1], nullptr);
    std::vector<void*> seen;
    list.init();
    while (void* item = list.next())
        seen.push_back(item);
    EXPECT_EQ(seen, (std::vector<void*>{&a, &b, &a}));
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ListsTest, MapsStoreAndForget) {
    int a = 0, b = 0, c = 0;
    VoidVoidMap map;
    map.set(&a, &b);
    map.set(&b, nullptr);
    map.set(&a, &c);
    // The second set() for the same key replaces the value, so three calls leave a count of 2.
    EXPECT_EQ(map.get(&a), &c);
    EXPECT_TRUE(map.contains(&b));  // present, with a null value
    EXPECT_EQ(map.get(&b), nullptr);
    EXPECT_FALSE(map.contains(&c));
    // get() answers null both for a missing key and for a stored null, so contains() is needed to
    // tell them apart.
    EXPECT_EQ(map.get(&c), nullptr);
    EXPECT_EQ(map.count(), 2);
    EXPECT_TRUE(map.erase(&a));
    EXPECT_FALSE(map.erase(&a));
    EXPECT_FALSE(map.contains(&a));
    EXPECT_EQ(map.count(), 1);

    pointer_map copies;
    copies.set(fake_entity(1), fake_entity(11));
    copies.set(fake_entity(2), fake_entity(12));
    copies.set(fake_entity(1), fake_entity(21));
    EXPECT_EQ(copies.copy_of(fake_entity(1)), fake_entity(21));
    EXPECT_EQ(copies.copy_of(fake_entity(2)), fake_entity(12));
    EXPECT_EQ(copies.copy_of(fake_entity(3)), nullptr);
    EXPECT_EQ(copies.count(), 2);
}

}  // namespace
