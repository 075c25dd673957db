/*
 * Compile-time assertions keep ids of different kinds, and plain integers, from turning into one
 * another, so breaking that rule stops the build before a test runs. The tests then check what an
 * id still has to do: tell none from a number, order, hash, serve as a key, and pass through JSON
 * and text as its bare number. They share no state, so each can be changed alone.
 */
#include "knotwork/id.hpp"

#include <map>
#include <sstream>
#include <type_traits>
#include <unordered_set>

#include <absl/container/flat_hash_map.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "knotwork/id_table.hpp"
#include "knotwork/sorted_ids.hpp"

namespace knotwork {
namespace {

// Ids of different kinds, and plain numbers, do not stand in for each other.
static_assert(!std::is_convertible_v<std::int64_t, NodeId>);
static_assert(!std::is_convertible_v<NodeId, std::int64_t>);
static_assert(!std::is_convertible_v<NodeId, SegmentId>);
// Stricter than the line before: even a written-out SegmentId(node) must not compile, so changing
// kind takes a detour through value().
static_assert(!std::is_constructible_v<SegmentId, NodeId>);
// An id may be tested in a condition, as the EXPECT_TRUE below does, but must not slip into
// arithmetic or a bool parameter.
static_assert(!std::is_convertible_v<NodeId, bool>);
static_assert(std::is_trivially_copyable_v<NodeId> && sizeof(NodeId) == sizeof(std::int64_t));

TEST(Id, NoneOrderAndValue) {
    EXPECT_TRUE(NodeId{}.is_none());
    EXPECT_EQ(NodeId{}, NodeId::none());
    EXPECT_FALSE(NodeId{});
    EXPECT_TRUE(NodeId(3));
    EXPECT_FALSE(NodeId(3).is_none());
    EXPECT_EQ(NodeId(3).value(), 3);
    EXPECT_LT(NodeId(2), NodeId(3));
    EXPECT_NE(NodeId(2), NodeId(3));
    EXPECT_EQ(NodeId(-1).value(), -1);  // outside numbers are kept, not refused
}

TEST(Id, KeysOfOrderedAndHashedContainers) {
    std::map<SegmentId, int> ordered{{SegmentId(9), 1}, {SegmentId(2), 2}};
    EXPECT_EQ(ordered.begin()->first, SegmentId(2));
    absl::flat_hash_map<SegmentId, int> hashed{{SegmentId(9), 1}};
    EXPECT_EQ(hashed.at(SegmentId(9)), 1);
    EXPECT_FALSE(hashed.contains(SegmentId(2)));
    std::unordered_set<NodeId> set{NodeId(1), NodeId(1), NodeId(4)};
    EXPECT_EQ(set.size(), 2u);

    IdTable<int, NodeId> table;
    table[NodeId(5)] = 50;
    table[NodeId(1)] = 10;
    EXPECT_EQ(table.begin()->first, NodeId(1));
    EXPECT_EQ(table.at(NodeId(5)), 50);
    EXPECT_EQ(table.count(NodeId(2)), 0u);

    std::vector<NodeId> sorted;
    // The second 4 is dropped and the rest land in order: 4, 1, 4, 2 gives 1, 2, 4.
    for (const int v : {4, 1, 4, 2}) insert_sorted(sorted, NodeId(v));
    EXPECT_EQ(sorted, (std::vector<NodeId>{NodeId(1), NodeId(2), NodeId(4)}));
}

TEST(Id, JsonAndTextHoldThePlainNumber) {
    // The number is too large for 32 bits, so a narrowing step on the way to or from JSON would
    // show.
    const nlohmann::ordered_json j = {{"id", SegmentId(140737488355327)}};
    EXPECT_EQ(j.dump(), R"({"id":140737488355327})");
    EXPECT_EQ(j.at("id").get<SegmentId>(), SegmentId(140737488355327));
    std::ostringstream out;
    out << NodeId(42);
    EXPECT_EQ(out.str(), "42");
    EXPECT_EQ(testing::PrintToString(NodeId(7)), "7");
    EXPECT_EQ(id_values(std::vector<NodeId>{NodeId(3), NodeId(1)}), (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(ids_from<NodeId>({3, 1}), (std::vector<NodeId>{NodeId(3), NodeId(1)}));
}

}  // namespace
}  // namespace knotwork
