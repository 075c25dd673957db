/*
 * Checks how the city simulation draws new buildings and opens construction sites. The first test
 * calls CitySim::draw_building directly with seeded generators; the others use the Growth fixture,
 * which lays one street and zones its plots. Those tests set tick_count by hand before they call
 * grow(), so that each pass of a loop stands for one tick. Demand comes either from the simulation
 * itself or from a want array with one entry per zone slot.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {
namespace {

TEST(CitySimDraw, EveryZoneAndDensityDrawsWithinItsRow) {
    struct Row {
        City::Zone zone;
        City::Density density;
        // The w pair bounds size.x and the d pair bounds size.y. Equal bounds pin the value: a
        // medium residential building is 11.0 wide for every seed, while its depth may fall
        // between 10.0 and 12.0.
        double w_lo, w_hi, d_lo, d_hi;
        int cap_lo, cap_hi;  // homes or jobs
        double h_lo, h_hi, yard;
    };
    const Row rows[] = {
        {City::RESIDENTIAL, City::LOW, 8.0, 10.0, 7.0, 10.0, 2, 4, 3.2, 6.4, 2.5},
        {City::RESIDENTIAL, City::MEDIUM, 11.0, 11.0, 10.0, 12.0, 9, 15, 9.6, 16.0, 2.0},
        {City::RESIDENTIAL, City::HIGH, 11.5, 11.5, 13.0, 13.0, 28, 48, 22.4, 38.4, 1.5},
        {City::COMMERCIAL, City::LOW, 12.0, 12.0, 11.0, 13.0, 5, 15, 3.8, 11.4, 1.0},
        {City::COMMERCIAL, City::MEDIUM, 12.0, 12.0, 11.0, 13.0, 18, 30, 11.4, 19.0, 1.0},
        {City::COMMERCIAL, City::HIGH, 12.0, 12.0, 11.0, 13.0, 42, 70, 22.8, 38.0, 1.0},
        {City::INDUSTRIAL, City::LOW, 12.5, 12.5, 15.5, 15.5, 10, 16, 5.0, 8.0, 1.0},
        {City::INDUSTRIAL, City::MEDIUM, 12.5, 12.5, 15.5, 15.5, 18, 26, 8.0, 11.0, 1.0},
        {City::INDUSTRIAL, City::HIGH, 12.5, 12.5, 15.5, 15.5, 28, 40, 10.0, 14.0, 1.0},
        // Another zone builds industry; another density builds low.
        {City::NONE, City::MEDIUM, 12.5, 12.5, 15.5, 15.5, 18, 26, 8.0, 11.0, 1.0},
        {City::RESIDENTIAL, City::Density{7}, 8.0, 10.0, 7.0, 10.0, 2, 4, 3.2, 6.4, 2.5},
    };
    for (const Row& r : rows) {
        std::array<bool, 4> styles{};
        // The range checks hold for each seed, but the style check after the loop needs many of
        // them: with too few, one of the four styles could be missed by chance.
        for (std::uint64_t seed = 0; seed < 300; ++seed) {
            engine::Rng rng(seed);
            const City::BuildingOrder s = CitySim::draw_building(r.zone, rng, r.density);
            // City::NONE takes the jobs side here, because it is drawn as industry; the other
            // count must then be zero.
            const std::int32_t cap = r.zone == City::RESIDENTIAL ? s.homes : s.jobs;
            EXPECT_EQ(r.zone == City::RESIDENTIAL ? s.jobs : s.homes, 0);
            // The small tolerance takes up floating-point rounding at the ends of a range; the
            // whole-number capacities are compared without one.
            EXPECT_GE(s.size.x, r.w_lo - 1e-9);
            EXPECT_LE(s.size.x, r.w_hi + 1e-9);
            EXPECT_GE(s.size.y, r.d_lo - 1e-9);
            EXPECT_LE(s.size.y, r.d_hi + 1e-9);
            EXPECT_GE(cap, r.cap_lo);
            EXPECT_LE(cap, r.cap_hi);
            EXPECT_GE(s.height, r.h_lo - 1e-9);
            EXPECT_LE(s.height, r.h_hi + 1e-9);
            EXPECT_DOUBLE_EQ(s.yard, r.yard);
            // Asserted rather than expected, because the value is used as an array index just
            // below.
            ASSERT_GE(s.style, 0);
            ASSERT_LT(s.style, CitySim::STYLES);
            styles[static_cast<std::size_t>(s.style)] = true;
        }
        EXPECT_EQ(styles, (std::array<bool, 4>{true, true, true, true})) << index(r.zone) << " " << index(r.density);
    }
    // Two separate generators are needed, since drawing moves a generator on; from equal seeds
    // they must give equal buildings.
    engine::Rng a(77);
    engine::Rng b(77);
    const City::BuildingOrder x = CitySim::draw_building(City::RESIDENTIAL, a, City::LOW);
    const City::BuildingOrder y = CitySim::draw_building(City::RESIDENTIAL, b, City::LOW);
    EXPECT_EQ(x.size, y.size);
    EXPECT_EQ(x.homes, y.homes);
    EXPECT_EQ(x.style, y.style);
}

// A street with all its plots zoned, and a clock that reads no time.
struct Growth : ::testing::Test {
    // Must stay declared before sim: members are built in this order, and sim is constructed from
    // the city.
    City city;
    CitySim sim{city, [] { return std::int64_t{0}; }};
    // The road runs from -half to half, so 600 long by default. The return type has to be void,
    // because a failing ASSERT macro leaves the function with a plain return. Plot numbers run
    // from 0 to count() - 1, which is why iota can list them all.
    void street(City::Zone zone, double half = 300.0) {
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-half, 0.0}, {half, 0.0}}).ok);
        std::vector<std::int32_t> all(city.plots->count());
        std::iota(all.begin(), all.end(), 0);
        ASSERT_TRUE(city.paint_zone(all, zone).ok);
    }
};

TEST_F(Growth, SitesOpenOneATickOnlyWhereTheZoneIsInDemand) {
    street(City::RESIDENTIAL);
    const std::size_t plots = city.vacant_plots().size();
    ASSERT_GT(plots, 20U);
    int opened = 0;
    for (int t = 1; t <= 200; ++t) {
        city.tick_count = t;
        const std::vector<BuildingId> started = sim.grow();
        ASSERT_LE(started.size(), 1U);
        for (BuildingId id : started) {
            EXPECT_TRUE(city.construction.is_site(id));
            // A site offers no homes while it is being built, although its zone is already known.
            EXPECT_EQ(city.homes(id), 0);
            EXPECT_EQ(city.building_zone(id), City::RESIDENTIAL);
            ++opened;
        }
    }
    // A full bar opens a site with chance 0.12 a tick, until the homes to
    // come meet the want or the room runs out.
    EXPECT_GE(opened, 5);
    // Equal counts also mean that no site was finished or dropped within the 200 ticks.
    EXPECT_EQ(city.construction.count(), opened);
    // By the last tick, growth must have reached one of its two limits: no room for a further
    // site, or no demand left.
    EXPECT_TRUE(city.construction.room(city) == 0 || sim.demand()[quarrow::slot(City::RESIDENTIAL)] <= 0);

    // No want in the zone: nothing opens.
    City other;
    CitySim still{other, [] { return std::int64_t{0}; }};
    ASSERT_TRUE(other.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
    std::vector<std::int32_t> all(other.plots->count());
    std::iota(all.begin(), all.end(), 0);
    ASSERT_TRUE(other.paint_zone(all, City::INDUSTRIAL).ok);
    for (int t = 1; t <= 200; ++t) {
        other.tick_count = t;
        EXPECT_TRUE(still.grow().empty());
        // Both forms of grow() are tried on each tick: the call above works from the simulation's
        // own demand, this one from an explicit want of zero in every slot.
        const std::array<std::int32_t, 4> want{0, 0, 0, 0};
        EXPECT_TRUE(still.grow(want).empty());
    }
}

TEST_F(Growth, WithoutRoomSitesStillAdvance) {
    street(City::COMMERCIAL);
    City::BuildingOrder wanted;
    wanted.size = {10.0, 10.0};
    wanted.jobs = 5;
    const std::vector<std::int32_t> vacant = city.vacant_plots();
    // Fourteen sites are exactly what uses up the room in this city, as the next check confirms.
    // The last argument is the length of the work, 1000 ticks.
    for (int k = 0; k < 14; ++k) city.add_site(vacant[static_cast<std::size_t>(k)], wanted, 1000);
    ASSERT_EQ(city.construction.room(city), 0);
    // Demand is high in the commercial slot, so only the lack of room can keep new sites from
    // opening.
    const std::array<std::int32_t, 4> want{0, 100, 100, 100};
    for (int t = 1; t <= 50; ++t) {
        city.tick_count = t;
        EXPECT_TRUE(sim.grow(want).empty());
    }
    EXPECT_EQ(city.construction.count(), 14);
    // Fifty ticks of a 1000-tick job: 50 / 1000 = 0.05. Work therefore goes on even when grow()
    // opens nothing.
    EXPECT_DOUBLE_EQ(city.construction.progress(city.building_ids().front()), 0.05);
}

TEST_F(Growth, TheSameSeedTickAndPlotsGiveTheSameBuilding) {
    street(City::INDUSTRIAL);
    City twin;
    CitySim twin_sim{twin, [] { return std::int64_t{0}; }};
    (void)twin.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}});
    std::vector<std::int32_t> all(twin.plots->count());
    std::iota(all.begin(), all.end(), 0);
    (void)twin.paint_zone(all, City::INDUSTRIAL);
    const std::array<std::int32_t, 4> want{0, 0, 0, 500};
    int started = 0;
    for (int t = 1; t <= 100; ++t) {
        // Both cities need the same tick before either grows, as the draw depends on it.
        city.tick_count = twin.tick_count = t;
        const std::vector<BuildingId> a = sim.grow(want);
        const std::vector<BuildingId> b = twin_sim.grow(want);
        // Comparing the ids first makes it valid to look up one city's id in the other below.
        ASSERT_EQ(a, b);
        for (BuildingId id : a) {
            ++started;
            EXPECT_EQ(city.building_footprint(id), twin.building_footprint(id));
            EXPECT_EQ(city.construction.sites.at(id).jobs, twin.construction.sites.at(id).jobs);
            EXPECT_EQ(city.construction.sites.at(id).total, twin.construction.sites.at(id).total);
        }
    }
    // Without this, the test would also pass if neither city ever opened a site.
    EXPECT_GT(started, 0);
}

}  // namespace
}  // namespace quarrow
