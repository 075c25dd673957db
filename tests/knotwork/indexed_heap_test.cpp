/*
 * Runs lists of pushes through an indexed heap and compares the order in which the ids come out.
 * One helper, templated on the heap type, does this for both heaps, so they can be held against
 * each other on the same input. Order among equal keys is asserted just for the heap that breaks
 * ties by id.
 */
#include "knotwork/indexed_heap.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace knotwork {
namespace {

// Pushes (id, key) in order, a second push of an id lowering its key, then
// the ids as they pop.
template <class Heap>
std::vector<int32_t> pops(const std::vector<std::pair<int32_t, double>>& pushes) {
    Heap heap;
    // The ids used below run from 0 to 15, within the size given here; a case with a larger id
    // needs a larger reset.
    heap.reset(16);
    for (const auto& [id, key] : pushes) heap.push_or_lower(id, key);
    std::vector<int32_t> out;
    while (!heap.empty()) out.push_back(heap.pop().id);
    return out;
}

TEST(IndexedHeap, TiesByIdPopEqualKeysInTheOrderOfTheirIds) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, double>> pushes;
        std::vector<int32_t> want;
    };
    const Case cases[] = {
        {"equal keys pushed out of order", {{9, 2.0}, {3, 2.0}, {7, 2.0}, {1, 2.0}, {5, 2.0}}, {1, 3, 5, 7, 9}},
        {"keys first, then ids", {{2, 3.0}, {8, 1.0}, {4, 3.0}, {6, 1.0}, {0, 2.0}}, {6, 8, 0, 2, 4}},
        {"a lowered key joins its new equals by id", {{5, 4.0}, {2, 1.0}, {9, 1.0}, {5, 1.0}, {1, 4.0}}, {2, 5, 9, 1}},
        {"-0 is the 0 it equals", {{4, -0.0}, {2, 0.0}, {3, 0.5}, {1, -0.0}}, {1, 2, 4, 3}},
        {"more than one level of the heap", {{15, 7.0}, {14, 7.0}, {13, 7.0}, {12, 7.0}, {11, 7.0}, {10, 7.0},
                                             {0, 8.0}, {9, 7.0}, {8, 7.0}, {7, 7.0}, {6, 6.0}},
         {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(pops<IndexedHeapTiesById>(c.pushes), c.want) << c.name;
    // Keys alone order both heaps the same way.
    const std::vector<std::pair<int32_t, double>> distinct{{3, 0.25}, {1, 9.0}, {7, 0.5}, {2, 3.0}, {7, 0.125}};
    // No two final keys are equal, so tie-breaking cannot make the heaps differ. Id 7 falls from
    // 0.5 to 0.125 and so passes id 3 at 0.25.
    EXPECT_EQ(pops<IndexedHeap>(distinct), pops<IndexedHeapTiesById>(distinct));
    EXPECT_EQ(pops<IndexedHeap>(distinct), (std::vector<int32_t>{7, 3, 2, 1}));
}

}  // namespace
}  // namespace knotwork
