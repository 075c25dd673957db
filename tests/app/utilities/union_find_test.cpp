#include "app/utilities/union_find.hpp"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

TEST(UnionFind, TheLargerSetKeepsItsRoot) {
    UnionFind sets(8);
    sets.join(5, 6);
    sets.join(6, 7);
    const std::uint32_t big = sets.find(5);
    // Joined from the small side as from the large one, the three keep their root.
    EXPECT_EQ(sets.join(1, 5), big);
    EXPECT_EQ(sets.join(7, 2), big);
    EXPECT_EQ(sets.size_of(2), 5u);
    EXPECT_TRUE(sets.same(1, 7));
    EXPECT_FALSE(sets.same(0, 7));
    EXPECT_EQ(sets.size_of(0), 1u);

    // Singletons joined one by one to a growing set hang under its root, so
    // no path grows: every element is at most one step from it.
    UnionFind chain(1000);
    for (std::uint32_t i = 1; i < 1000u; ++i) chain.join(i, i - 1);
    EXPECT_EQ(chain.size_of(999), 1000u);
    const std::uint32_t root = chain.find(0);
    for (std::uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(chain.find(i), root);
}

// Sets grown one element at a time answer as sets made whole, and a reset
// gives singletons again.
TEST(UnionFind, GrowsAndResets) {
    UnionFind sets;
    for (int i = 0; i < 4; ++i) sets.add();
    EXPECT_EQ(sets.count(), 4u);
    sets.join(0, 3);
    EXPECT_TRUE(sets.same(3, 0));
    EXPECT_EQ(sets.add(), 4u);
    EXPECT_FALSE(sets.same(4, 0));
    sets.reset(2);
    EXPECT_EQ(sets.count(), 2u);
    EXPECT_FALSE(sets.same(0, 1));
    EXPECT_EQ(sets.size_of(0), 1u);
}

}  // namespace
}  // namespace quarrow
