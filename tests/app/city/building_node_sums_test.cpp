// Sums of a building value by road node are kept between reads and brought
// up to date from the building table's edits and the rows whose id or node
// changed. Whatever happens to the city between two reads, a read must give
// what adding up every row afresh gives, and name the nodes whose sum moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "app/city/building_node_sums.hpp"
#include "app/city/city_history.hpp"
#include "engine/core/rng.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

using Sums = std::map<knotwork::NodeId, std::int64_t>;

// Every row added up afresh, as the kept sums must give it.
Sums fresh(City& city, const BuildingNodeSums::Value& value) {
    Sums out;
    const std::vector<knotwork::NodeId>& nodes = city.building_nodes();
    for (std::size_t r = 0; r < city.buildings.count(); ++r) {
        const std::int64_t v = value(city, r);
        if (nodes[r] && v > 0) out[nodes[r]] += v;
    }
    return out;
}

TEST(BuildingNodeSums, AlwaysEqualAFreshSumOfEveryRow) {
    GrowingCity g(20270102);
    City& city = g.city;
    CityHistory history(city);
    engine::Rng rng(23);
    (void)g.grow_past(300, 8000, 250);
    ASSERT_GT(city.buildings.count(), 20U);
    // Two values a table of reads follows: the homes, and the jobs of one
    // zone times a weight that the test changes now and then (its owner then
    // forgets the sums).
    std::int64_t weight = 3;
    const BuildingNodeSums::Value homes = [](const City& c, std::size_t r) { return std::int64_t{c.buildings.homes[r]}; };
    const BuildingNodeSums::Value shops = [&weight](const City& c, std::size_t r) {
        return c.buildings.zone[r] == City::COMMERCIAL ? std::int64_t{c.buildings.jobs[r]} * weight : 0;
    };
    struct Read {
        const BuildingNodeSums::Value* value;
        BuildingNodeSums sums;
        std::map<knotwork::NodeId, std::int64_t> last;  // what the last read gave
    };
    std::vector<Read> reads{{&homes, {}, {}}, {&shops, {}, {}}};
    // A read that did not sum every row names exactly the nodes whose sum
    // differs from the last read's.
    const auto check = [&city](Read& read, int step) {
        const std::map<knotwork::NodeId, std::int64_t> now = read.sums.sums(city, *read.value);
        ASSERT_EQ(now, fresh(city, *read.value)) << "step " << step;
        if (const std::vector<knotwork::NodeId>* moved = read.sums.moved()) {
            std::vector<knotwork::NodeId> differ;
            for (const auto& [node, v] : now) {
                const auto it = read.last.find(node);
                if (it == read.last.end() || it->second != v) differ.push_back(node);
            }
            for (const auto& [node, v] : read.last) {
                if (!now.contains(node)) differ.push_back(node);
            }
            std::sort(differ.begin(), differ.end());
            EXPECT_EQ(*moved, differ) << "step " << step;
        }
        read.last = now;
    };
    for (int step = 0; step < 300; ++step) {
        const std::uint64_t op = rng.below(10);
        switch (op) {
            case 0:
            case 1: g.run(static_cast<int>(rng.range(1, 30))); break;  // sites open and finish
            case 2: remove_one(city, rng); break;  // a building goes: the last row moves into its place
            case 3: edit_road_by_one(city, history, rng); break;  // a street beside a building, or the one it stands on taken away: nodes move
            case 4: (void)history.undo(); break;
            case 5: (void)history.redo(); break;
            case 6: ASSERT_TRUE(city.restore(city.snapshot())); break;  // a whole new building table
            case 7: {  // a capacity changed in place, the row and its id kept
                if (city.buildings.count() == 0) break;
                const auto r = static_cast<std::int32_t>(rng.below(city.buildings.count()));
                const auto k = static_cast<std::size_t>(r);
                const auto some = [&rng](std::int32_t now) { return now > 0 ? static_cast<std::int32_t>(rng.range(1, 30)) : 0; };
                city.buildings.set_capacity(r, {.level = city.buildings.level[k],
                                                .homes = some(city.buildings.homes[k]),
                                                .jobs = some(city.buildings.jobs[k]),
                                                .height = city.buildings.height[k]});
                break;
            }
            case 8:  // the rule changes: its owner forgets
                weight = rng.range(1, 5);
                reads[1].sums.forget();
                break;
            default: rebuild_one(city, rng); break;  // put up again in place
        }
        // Read now and then, so that several changes fall between two reads.
        for (Read& read : reads) {
            if (rng.below(3) != 0) continue;
            SCOPED_TRACE(op);
            check(read, step);
            if (HasFatalFailure()) return;
        }
    }
    for (Read& read : reads) check(read, 300);
    EXPECT_GT(city.buildings.count(), 0U);
}

}  // namespace
}  // namespace quarrow
