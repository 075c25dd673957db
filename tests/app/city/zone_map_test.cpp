#include <gtest/gtest.h>

#include <vector>

#include "app/city/zone_map.hpp"

namespace quarrow {
namespace {

TEST(ZoneMap, ValidCodes) {
    for (int code : {1, 2, 3, 5, 6, 7, 9, 10, 11}) EXPECT_TRUE(ZoneMap::valid_code(code)) << code;
    for (int code : {0, 4, 8, 12, 13, -1, 255}) EXPECT_FALSE(ZoneMap::valid_code(code)) << code;
}

TEST(ZoneMap, TriplesRestoreValidCellsInCellOrder) {
    ZoneMap z;
    // A code of 4 is skipped; a trailing partial triple is ignored.
    const std::vector<std::int32_t> in{5, -2, 1, 0, 0, 4, -3, 7, 10, 1, 1};
    z.assign(in);
    EXPECT_EQ(z.size(), 2u);
    EXPECT_EQ(z.array(), (std::vector<std::int32_t>{-3, 7, 10, 5, -2, 1}));
    EXPECT_EQ(z.code_at({-11.0, 29.9}), 10);
    EXPECT_EQ(z.code_at({20.0, -8.0}), 1);
    EXPECT_EQ(z.code_at({0.0, 0.0}), 0);
    // Seven entries: two whole triples.
    z.assign(std::vector<std::int32_t>{0, 0, 1, 1, 0, 2, 9});
    EXPECT_EQ(z.size(), 2u);
}

TEST(ZoneMap, SharedCellsAreCopiedBeforeAChange) {
    ZoneMap z;
    EXPECT_TRUE(z.set(1, 1, 2));
    EXPECT_FALSE(z.set(1, 1, 2));
    EXPECT_FALSE(z.set(2, 2, 0));
    EXPECT_FALSE(z.set(2, 2, 4));
    const auto snap = z.share();
    EXPECT_TRUE(z.set(1, 1, 3));
    EXPECT_TRUE(z.set(2, 2, 1));
    EXPECT_EQ(snap->size(), 1u);
    EXPECT_EQ(snap->begin()->second, 2);
    // Emptying after a share leaves the snapshot's cells alone.
    const auto again = z.share();
    z.clear();
    EXPECT_EQ(z.size(), 0u);
    EXPECT_EQ(again->size(), 2u);
    // Adopted cells are shared: a change copies them first.
    z.adopt(snap);
    EXPECT_EQ(z.code_of(1, 1), 2);
    z.set(1, 1, 0);
    EXPECT_EQ(snap->size(), 1u);
    EXPECT_EQ(z.size(), 0u);
}

}  // namespace
}  // namespace quarrow
