// The trip table reads every building's road node at once from a column kept
// beside the building table, looked up again only for rows whose building
// changed. Whatever happens to the city, the column must hold the node each
// building would get from a fresh search of the roads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/city/city_history.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "engine/core/rng.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

// Each row's node searched afresh, and as the per-building cache gives it;
// on odd steps each row is first asked for alone (from the last row on),
// before the whole column.
void expect_fresh(City& city, int step, std::uint64_t op) {
    if (step % 2 == 1) {
        for (std::size_t r = city.buildings.count(); r-- > 0;) {
            const glm::dvec2 centre(city.buildings.centre[r]);
            ASSERT_EQ(city.building_node_at(r), TrafficDemand::nearest_node(city, centre))
                << "step " << step << " op " << op << " row " << r;
        }
    }
    const std::vector<knotwork::NodeId> column = city.building_nodes();
    ASSERT_EQ(column.size(), city.buildings.count()) << "step " << step << " op " << op;
    for (std::size_t r = 0; r < column.size(); ++r) {
        const glm::dvec2 centre(city.buildings.centre[r]);
        ASSERT_EQ(column[r], TrafficDemand::nearest_node(city, centre)) << "step " << step << " op " << op << " row " << r;
        ASSERT_EQ(column[r], city.building_node(city.buildings.ids[r])) << "step " << step << " op " << op << " row " << r;
    }
}

TEST(BuildingNodes, AlwaysEqualAFreshSearchOfTheRoads) {
    GrowingCity g(20270101);
    City& city = g.city;
    CityHistory history(city);
    engine::Rng rng(11);
    g.run(600);
    ASSERT_GT(city.buildings.count(), 0U);
    for (int step = 0; step < 240; ++step) {
        const std::uint64_t op = rng.below(9);
        switch (op) {
            case 0:
            case 1: g.run(static_cast<int>(rng.range(1, 40))); break;  // buildings go up (new rows at the end)
            case 2: remove_one(city, rng); break;  // a building goes: the last row moves into its place
            case 3: edit_road_by_one(city, history, rng); break;  // a street beside a building, or the one it stands on taken away
            case 4: (void)history.undo(); break;
            case 5: (void)history.redo(); break;
            case 6: ASSERT_TRUE(city.restore(city.snapshot())); break;  // a whole new building table
            case 7: {  // one building's node asked for alone, filling the cache out of row order
                if (city.buildings.count() == 0) break;
                (void)city.building_node(city.buildings.ids[rng.below(city.buildings.count())]);
                break;
            }
            default: rebuild_one(city, rng); break;  // buildings put up again in place
        }
        // Read now and then, so that several changes fall between two reads.
        if (rng.below(3) == 0) expect_fresh(city, step, op);
        if (HasFatalFailure()) return;
    }
    expect_fresh(city, -1, 0);
    EXPECT_GT(city.buildings.count(), 0U);
}

}  // namespace
}  // namespace quarrow
