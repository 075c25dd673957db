#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/city_terrain.hpp"
#include "engine/core/rng.hpp"
#include "plots_fixtures.hpp"

namespace quarrow {
namespace {

using namespace plots_fixtures;

glm::dvec2 random_point(engine::Rng& rng, double half) { return {rng.real(-half, half), rng.real(-half, half)}; }

// One random road edit: a straight road (often from an existing node), a
// curve, a removal or an upgrade. Answers whether the city changed.
bool random_edit(City& city, engine::Rng& rng) {
    static const char* TYPES[] = {"road2", "road2", "road4", "oneway2", "road6", "footpath"};
    const std::uint64_t kind = rng.below(10);
    const std::vector<knotwork::NodeId> nodes = city.node_ids();
    const std::vector<knotwork::SegmentId> segments = city.segment_ids();
    auto start = [&] {
        if (!nodes.empty() && rng.below(2) == 0) return city.node_position(nodes[rng.below(nodes.size())]);
        return random_point(rng, 200.0);
    };
    if (kind < 5 || segments.empty()) {
        const glm::dvec2 a = start();
        const double angle = rng.real(0.0, 6.283185307179586);
        const glm::dvec2 b = a + glm::dvec2{std::cos(angle), std::sin(angle)} * rng.real(30.0, 160.0);
        const char* type = TYPES[rng.below(kind == 4 ? 6 : 5)];
        const int level = rng.below(12) == 0 ? 1 : 0;
        return city.add_road(Line{a, b}, type, RoadLevel{level}).ok;
    }
    if (kind < 7) {
        const glm::dvec2 a = start();
        const glm::dvec2 b = a + glm::dvec2{rng.real(-200.0, 200.0), rng.real(-200.0, 200.0)};
        const glm::dvec2 c0 = a + glm::dvec2{rng.real(-80.0, 80.0), rng.real(-80.0, 80.0)};
        const glm::dvec2 c1 = b + glm::dvec2{rng.real(-80.0, 80.0), rng.real(-80.0, 80.0)};
        return city.add_curve({.a = a, .c0 = c0, .c1 = c1, .b = b, .steps = 12, .type_id = TYPES[rng.below(5)]}).ok;
    }
    const knotwork::SegmentId id = segments[rng.below(segments.size())];
    if (kind < 9) return city.remove_segment(id).ok;
    return city.upgrade_segment(id, TYPES[rng.below(5)]).ok;
}

// Zones a few plots and builds houses on some of the vacant ones.
void grow_some(City& city, engine::Rng& rng) {
    if (city.plots->count() == 0) return;
    std::vector<std::int32_t> pick;
    for (int k = 0; k < 12; ++k) pick.push_back(static_cast<std::int32_t>(rng.below(city.plots->count())));
    (void)city.paint_zone(pick, static_cast<City::Zone>(1 + rng.below(3)));
    const std::vector<std::int32_t> vacant = city.vacant_plots();
    for (std::size_t k = 0; k < vacant.size(); k += 2) city.add_building(vacant[k], house());
}

// Each plot's occupant is a building whose box overlaps it, and a plot that
// no building overlaps is free.
void expect_occupancy(const City& city) {
    const CityBuildings& b = city.buildings;
    for (std::size_t i = 0; i < city.plots->count(); ++i) {
        std::vector<BuildingId> over;
        for (std::size_t r = 0; r < b.count(); ++r) {
            if (CityPlots::overlap(city.plots->centre[i], city.plots->front[i], CityPlots::size(),
                                   {b.centre[r].x, b.centre[r].y}, {b.front[r].x, b.front[r].y},
                                   {b.size[r].x, b.size[r].y})) {
                over.push_back(b.ids[r]);
            }
        }
        const BuildingId got = city.plot_building(static_cast<std::int32_t>(i));
        if (over.empty()) {
            ASSERT_EQ(got, BuildingId::none()) << "plot " << i;
        } else {
            ASSERT_NE(std::find(over.begin(), over.end(), got), over.end()) << "plot " << i << " holds " << got;
        }
    }
}

TEST(CityPlotsRebuild, IncrementalRebuildsGiveTheFullLayout) {
    // Seed 313 has a changed decision that must reach a plot two cells away.
    for (std::uint64_t seed : {1u, 2u, 3u, 313u}) {
        City city;
        engine::Rng rng(seed);
        int incremental = 0;
        int edits = 0;
        for (int step = 0; step < 120; ++step) {
            if (!random_edit(city, rng)) continue;
            ++edits;
            if (!city.plots->full) ++incremental;
            ASSERT_EQ(plot_dump(*city.plots), plot_dump(*CityPlots::build(city))) << "seed " << seed << " step " << step;
            if (step % 6 == 0) grow_some(city, rng);
            ASSERT_NO_FATAL_FAILURE(expect_occupancy(city)) << "seed " << seed << " step " << step;
            if (step % 15 == 0) {
                // A full re-index checks every building: the checks near the
                // changed lines must have left nothing for it to remove.
                const std::size_t before = city.building_count();
                ASSERT_TRUE(city.restore(city.snapshot()));
                ASSERT_EQ(city.building_count(), before) << "seed " << seed << " step " << step;
            }
        }
        EXPECT_GT(edits, 80) << seed;
        EXPECT_GT(incremental, 50) << seed;
        EXPECT_GT(city.plots->count(), 50u) << seed;
        EXPECT_GT(city.building_count(), 10u) << seed;
    }
}

TEST(CityPlotsRebuild, HillyGroundGivesTheFullLayoutToo) {
    // Roads out to the edge of the owned land on hilly ground, where
    // candidates are dropped for the ground under them. Each layout is also
    // rebuilt from a set of its own without the change lists.
    City city;
    city.set_terrain(CityTerrain::generate(5));
    engine::Rng rng(5);
    int incremental = 0;
    for (int step = 0; step < 100; ++step) {
        const std::unique_ptr<CityPlots> mine = CityPlots::build(city);
        const std::vector<knotwork::NodeId> nodes = city.node_ids();
        glm::dvec2 a = random_point(rng, 1100.0);
        if (!nodes.empty() && rng.below(2) == 0) a = city.node_position(nodes[rng.below(nodes.size())]);
        const double angle = rng.real(0.0, 6.283185307179586);
        const glm::dvec2 b = a + glm::dvec2{std::cos(angle), std::sin(angle)} * rng.real(30.0, 200.0);
        const bool removal = rng.below(5) == 0 && city.segment_count() > 0;
        const bool ok = removal ? city.remove_segment(knotwork::SegmentId(city.segment_ids()[rng.below(city.segment_count())])).ok
                                : city.add_road(Line{a, b}, rng.below(3) == 0 ? "road4" : "road2").ok;
        if (!ok) continue;
        if (!city.plots->full) ++incremental;
        const std::string want = plot_dump(*CityPlots::build(city));
        ASSERT_EQ(plot_dump(*city.plots), want) << "step " << step;
        ASSERT_EQ(plot_dump(*CityPlots::rebuild(city, mine.get(), nullptr, nullptr)), want) << "step " << step;
    }
    EXPECT_GT(incremental, 50);
    EXPECT_GT(city.plots->count(), 100u);
}

TEST(CityPlotsRebuild, FarEditCopiesPlotsAndKeepsOccupancy) {
    City city;
    lay_road(city, {{-300.0, 0.0}, {-200.0, 0.0}});
    const BuildingId home = house_on(city, 0);
    ASSERT_NE(home.value(), 0);
    ASSERT_EQ(city.plot_building(0), home);
    lay_road(city, {{200.0, 0.0}, {300.0, 0.0}});
    EXPECT_FALSE(city.plots->full);
    EXPECT_EQ(city.plots->copied, (std::vector<std::int32_t>{0, 0, 14}));
    EXPECT_EQ(city.plot_building(0), home);
    EXPECT_EQ(city.plot_building(14), BuildingId::none());
}

}  // namespace
}  // namespace quarrow
