/*
 * Checks the sorted id-list helpers on small hand-made lists: inserting and erasing keep the list
 * ascending and free of repeats, a lookup gives an index or nullopt, and sorting drops duplicates.
 */
#include "knotwork/sorted_ids.hpp"

#include <gtest/gtest.h>

namespace knotwork {
namespace {

using Ids = std::vector<std::int64_t>;

TEST(SortedIds, InsertAndEraseKeepOneAscendingCopy) {
    Ids ids;
    for (const std::int64_t id : {5, 1, 9, 5, 3, 1}) insert_sorted(ids, id);
    EXPECT_EQ(ids, (Ids{1, 3, 5, 9}));
    erase_sorted(ids, 4);  // absent: nothing
    erase_sorted(ids, 5);
    erase_sorted(ids, 5);
    EXPECT_EQ(ids, (Ids{1, 3, 9}));
    erase_sorted(ids, 9);
    erase_sorted(ids, 1);
    erase_sorted(ids, 3);
    EXPECT_TRUE(ids.empty());
    erase_sorted(ids, 3);
    EXPECT_TRUE(ids.empty());
}

TEST(SortedIds, FindAndSortUnique) {
    // The probes cover both ends, a gap (3 falls between 2 and 7), a value above the last id, and
    // an empty list.
    const Ids ids{-4, 2, 7, 30};
    EXPECT_EQ(find_sorted(ids, -4), 0u);
    EXPECT_EQ(find_sorted(ids, 30), 3u);
    EXPECT_EQ(find_sorted(ids, 3), std::nullopt);
    EXPECT_EQ(find_sorted(ids, 31), std::nullopt);
    EXPECT_EQ(find_sorted(Ids{}, 0), std::nullopt);
    EXPECT_EQ(sorted_unique(Ids{7, -1, 7, 3, -1, 7}), (Ids{-1, 3, 7}));
    Ids in_place{2, 2, 1};
    sort_unique(in_place);
    EXPECT_EQ(in_place, (Ids{1, 2}));
}

}  // namespace
}  // namespace knotwork
