/*
 * Checks vexo_small_vector on a pointer-sized integer: when it allocates, what a push does with a
 * reference into itself, and whether it behaves as std::vector does. Two tests run short fixed
 * sequences, and one of them counts memory blocks against a baseline taken at its start. The third
 * drives four vectors and four std::vector models through the same random operations. Models and
 * vectors are paired by index, so an operation must change both sides alike before expect_same
 * compares them.
 */
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "test_support.hxx"
#include "vexo/small_vector.hxx"

namespace {

using value = std::intptr_t;
using small = vexo_small_vector<value>;

class SmallVectorTest : public LeakCheckedTest {};

// A fatal size mismatch leaves only this helper; a caller that must stop has to ask
// HasFatalFailure itself.
void expect_same(const small& v, const std::vector<value>& model) {
    ASSERT_EQ(v.size(), model.size());
    EXPECT_EQ(v.empty(), model.empty());
    EXPECT_GE(v.capacity(), v.size());
    EXPECT_EQ(std::vector<value>(v.begin(), v.end()), model);
}

TEST_F(SmallVectorTest, OneElementCostsNoBlockAndASecondCostsOne) {
    const long blocks = mmgr_live_blocks();
    small v;
    v.push_back(7);
    // One element fits in place, so asking room for one must not take a block.
    v.reserve(1);
    EXPECT_EQ(mmgr_live_blocks(), blocks);
    v.push_back(8);
    EXPECT_EQ(mmgr_live_blocks(), blocks + 1);
    v.clear();
    v.push_back(9);
    v.push_back(10);
    EXPECT_EQ(mmgr_live_blocks(), blocks + 1) << "a cleared vector keeps its block";
    small moved(std::move(v));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(mmgr_live_blocks(), blocks + 1) << "a move takes the block along";
    expect_same(moved, {9, 10});
    EXPECT_LT(sizeof(small), sizeof(std::vector<value>));
}

// The value pushed may be an element of the vector itself, also when the push moves the
// elements out of their place into a block.
TEST_F(SmallVectorTest, PushingOneOfItsOwnElementsCopiesItFirst) {
    small v;
    v.push_back(5);
    // This push outgrows the place inside the object while its argument still refers there, so the
    // value must be read before the elements move.
    v.push_back(v[0]);
    v.push_back(v[1]);
    v.push_back(v[0]);
    v.push_back(v[3]);
    expect_same(v, {5, 5, 5, 5, 5});
}

// Random operations on a few vectors, among them copies, moves and swaps between vectors in
// place and in a block, each checked against a std::vector given the same operations.
TEST_F(SmallVectorTest, AgreesWithAStdVectorThroughRandomOperations) {
    std::mt19937 random(20261224);
    std::vector<small> vectors(4);
    std::vector<std::vector<value>> models(4);
    // Gives 0 to n - 1. n must be at least 1, since n - 1 would wrap around at 0; hence the checks
    // for an empty model before erasing.
    auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int step = 0; step < 20000; ++step) {
        // The two indices may coincide, which also tests copying and swapping a vector with
        // itself.
        const std::size_t a = pick(4), b = pick(4);
        small& v = vectors[a];
        std::vector<value>& model = models[a];
        const value x = static_cast<value>(pick(1000));
        switch (pick(11)) {
            case 0:
            case 1:
                v.push_back(x);
                model.push_back(x);
                break;
            case 2:
                if (!model.empty()) {
                    const std::size_t at = pick(model.size());
                    v.erase(v.begin() + at);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
            case 3:
                if (!model.empty()) {
                    const std::size_t first = pick(model.size());
                    // With 5 elements and first = 3, pick(3) gives 0 to 2, so last is 3 to 5:
                    // empty ranges and ranges up to the end both occur.
                    const std::size_t last = first + pick(model.size() - first + 1);
                    v.erase(v.begin() + first, v.begin() + last);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(first),
                                model.begin() + static_cast<std::ptrdiff_t>(last));
                }
                break;
            case 4: {
                const std::size_t n = pick(6);
                v.resize(n);
                model.resize(n);
                break;
            }
            case 5: {
                const std::size_t n = pick(4);
                v.assign(n, x);
                model.assign(n, x);
                break;
            }
            case 6:
                // The range comes from the model, so it does not point into v even when a == b.
                v.assign(models[b].begin(), models[b].end());
                model = models[b];
                break;
            case 7:
                v = vectors[b];
                model = models[b];
                break;
            case 8: {
                small taken(std::move(vectors[b]));
                v = std::move(taken);
                model = std::exchange(models[b], {});
                break;
            }
            case 9:
                v.swap(vectors[b]);
                model.swap(models[b]);
                break;
            case 10:
                if (pick(4) == 0) {
                    v.clear();
                    model.clear();
                } else {
                    // The model has no counterpart, as reserving must leave the elements
                    // unchanged.
                    v.reserve(pick(8));
                }
                break;
        }
        // All four pairs are compared, so a change that leaks into an uninvolved vector shows at
        // the step that made it.
        for (std::size_t i = 0; i < vectors.size(); ++i) {
            SCOPED_TRACE(step);
            expect_same(vectors[i], models[i]);
        }
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
