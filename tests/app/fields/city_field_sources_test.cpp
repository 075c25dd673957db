// The sources that roads, buildings and facilities put into the city's
// noise, pollution and land value fields, and the road painting's cache.
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <string>
#include <string_view>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "app/fields/city_field_sources.hpp"
#include "tests/app/utilities/source_store.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {
namespace {

using Line = std::vector<glm::dvec2>;

// A store of one noisy building that raises the land value around it.
struct NoisyStore : testing::SourceStore {
    glm::dvec2 at{-400.0, 400.0};
    NoisyStore() { feeds = {{"noise", at, 500}, {"land_value", at, 300}}; }
};

struct FieldSources : ::testing::Test {
    City city;
    CityFields& f = city.fields;
    const int ground = f.index("ground_pollution");
    const int air = f.index("air_pollution");
    const int noise = f.index("noise");
    const int land = f.index("land_value");
    const int water = f.index("water_pollution");

    knotwork::SegmentId road(const Line& line, std::string_view type = "") {
        const City::EditResult r = city.add_road(line, type);
        EXPECT_TRUE(r.ok) << r.error;
        return r.segments.empty() ? knotwork::SegmentId::none() : r.segments.front();
    }
    BuildingId building(glm::dvec2 at, City::Zone zone, std::int32_t jobs) {
        const BuildingId id = city.buildings.add({.centre = at, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0,
                                                  .zone = zone, .homes = zone == City::RESIDENTIAL ? 4 : 0, .jobs = jobs});
        city.buildings_changed.emit();
        return id;
    }
    // Both ways of a segment loaded with the given vehicles an hour.
    void traffic(knotwork::SegmentId seg, double each_way) {
        const std::vector<knotwork::NodeId> ends = city.segment_ends(seg);
        ASSERT_EQ(ends.size(), 2U);
        auto t = std::make_shared<knotwork::CityTraffic>();
        const std::array<knotwork::CityTraffic::TripRow, 2> rows{{{ends[0], ends[1], each_way, knotwork::VehicleClass::CAR},
                                                                  {ends[1], ends[0], each_way, knotwork::VehicleClass::CAR}}};
        ASSERT_TRUE(t->assign(city.network, rows).ok);
        city.traffic = std::move(t);
    }
    std::int64_t sum(int i) const {
        std::int64_t s = 0;
        for (const std::int32_t v : f.sources(i)) s += v;
        return s;
    }
    std::int32_t source_at(int i, glm::dvec2 p) const {
        return f.sources(i)[static_cast<std::size_t>(CityFields::at(CityFields::cell_of(p)))];
    }
    // Every non-zero source cell a whole number of points of `point`; the points.
    std::int64_t points_of(int i, std::int32_t point) const {
        std::int64_t n = 0;
        for (const std::int32_t v : f.sources(i)) {
            EXPECT_EQ(v % point, 0) << v;
            n += v / point;
        }
        return n;
    }
};

// A straight road of 100 m: 25 points 4 m apart of 40 a metre, and of 40 +
// 0.15 x 2000 = 340 a metre once 1000 vehicles an hour drive each way
// (the noise cache is then repainted); land value 8 a metre, with no
// traffic term.
TEST_F(FieldSources, AStraightRoadPaintsPointsByItsLengthAndItsTraffic) {
    const knotwork::SegmentId seg = road({{-50.0, 0.0}, {50.0, 0.0}});
    ASSERT_EQ(city.segment_count(), 1U);
    CityFieldSources::rebuild(city);
    EXPECT_EQ(points_of(noise, 160), 25);
    EXPECT_EQ(sum(noise), 25 * 160);
    EXPECT_EQ(points_of(land, 32), 25);

    traffic(seg, 1000.0);
    CityFieldSources::rebuild(city);
    EXPECT_EQ(points_of(noise, 1360), 25);
    EXPECT_EQ(sum(noise), 25 * 1360);
    EXPECT_EQ(sum(land), 25 * 32);
    EXPECT_EQ(sum(ground), 0);
    EXPECT_EQ(sum(air), 0);
}

TEST_F(FieldSources, AFootpathAddsLandValueAndNoNoise) {
    road({{-50.0, 0.0}, {50.0, 0.0}}, "footpath");
    ASSERT_TRUE(city.segment_type(city.segment_ids().front()).footpath);
    CityFieldSources::rebuild(city);
    EXPECT_EQ(sum(noise), 0);
    EXPECT_EQ(sum(land), 25 * 32);
}

// Per job at the building's cell: industry pollutes and makes noise, shops
// raise land value, homes add nothing.
TEST_F(FieldSources, BuildingsAddByTheirJobsAtTheirCentre) {
    struct Case {
        City::Zone zone;
        std::int32_t jobs;
        std::int32_t ground, air, noise, land;
    };
    for (const Case c : {Case{City::INDUSTRIAL, 40, 6000, 4000, 800, 0}, Case{City::COMMERCIAL, 40, 0, 0, 0, 3200},
                         Case{City::RESIDENTIAL, 0, 0, 0, 0, 0}}) {
        city.clear();
        const glm::dvec2 at{200.0, 120.0};
        building(at, c.zone, c.jobs);
        CityFieldSources::rebuild(city);
        EXPECT_EQ(source_at(ground, at), c.ground) << index(c.zone);
        EXPECT_EQ(source_at(air, at), c.air) << index(c.zone);
        EXPECT_EQ(source_at(noise, at), c.noise) << index(c.zone);
        EXPECT_EQ(source_at(land, at), c.land) << index(c.zone);
        EXPECT_EQ(sum(ground) + sum(air) + sum(noise) + sum(land), c.ground + c.air + c.noise + c.land) << index(c.zone);
    }
}

// The cached road painting holds the roads alone: rebuilding again adds
// the buildings once, not on top of the last rebuild; a new road repaints.
TEST_F(FieldSources, RebuildsStartFromTheRoadsAloneAndNewRoadsRepaint) {
    road({{-50.0, 0.0}, {50.0, 0.0}});
    const glm::dvec2 works{200.0, 120.0};
    building(works, City::INDUSTRIAL, 40);
    CityFieldSources::rebuild(city);
    const std::int64_t once = sum(noise);
    EXPECT_EQ(once, 25 * 160 + 800);
    CityFieldSources::rebuild(city);
    EXPECT_EQ(sum(noise), once);
    EXPECT_EQ(source_at(ground, works), 6000);
    road({{-50.0, 200.0}, {50.0, 200.0}});
    CityFieldSources::rebuild(city);
    EXPECT_EQ(sum(noise), 2 * 25 * 160 + 800);
    EXPECT_EQ(sum(land), 2 * 25 * 32);
}

// The roads' points are worked out once for the roads as they stand: after
// every road edit and every new assignment, the kept painting equals one
// worked out afresh with every cache emptied.
TEST_F(FieldSources, KeptRoadPointsPaintWhatAFreshPaintingGives) {
    const auto fresh_equals_kept = [&](const char* step) {
        CityFieldSources::rebuild(city);
        std::vector<CityFields::Grid> kept;
        for (const int i : {noise, land}) kept.push_back(f.sources(i));
        f.source_cache.clear();
        f.road_cells.clear();
        CityFieldSources::rebuild(city);
        EXPECT_EQ(f.sources(noise), kept[0]) << step;
        EXPECT_EQ(f.sources(land), kept[1]) << step;
    };
    const knotwork::SegmentId a = road({{-50.0, 0.0}, {50.0, 0.0}});
    CityFieldSources::rebuild(city);
    traffic(a, 1000.0);
    fresh_equals_kept("traffic on the first road");
    const knotwork::SegmentId b = road({{-300.0, 200.0}, {-100.0, 260.0}, {40.0, 380.0}});
    road({{300.0, -200.0}, {380.0, -90.0}}, "footpath");
    CityFieldSources::rebuild(city);
    traffic(b, 650.0);
    fresh_equals_kept("traffic moved to a road added since");
    EXPECT_GT(source_at(noise, {-200.0, 230.0}), source_at(noise, {0.0, 0.0}));
    ASSERT_TRUE(city.remove_segment(a).ok);
    fresh_equals_kept("a road removed");
    EXPECT_EQ(source_at(noise, {0.0, 0.0}), 0);
}

// A partial rebuild touches the listed fields alone: land value alone leaves
// pollution and noise as they were, skips industry and lets none of a
// facility's noise in; a list of none of the four (water pollution is the
// water store's) changes nothing.
TEST_F(FieldSources, APartialRebuildTouchesOnlyTheListedFields) {
    NoisyStore store;
    city.utilities.add_store("noisy", store);
    road({{-50.0, 0.0}, {50.0, 0.0}});
    building({200.0, 120.0}, City::INDUSTRIAL, 40);
    building({-200.0, 120.0}, City::COMMERCIAL, 10);
    const glm::dvec2 mark{-300.0, -300.0};
    for (const int i : {ground, air, noise, water}) f.add_source(i, mark, 7);

    const std::array<std::int32_t, 1> only_land{land};
    CityFieldSources::rebuild(city, only_land);
    EXPECT_EQ(sum(land), 25 * 32 + 800 + 300);
    EXPECT_EQ(source_at(land, store.at), 300);
    for (const int i : {ground, air, noise, water}) EXPECT_EQ(sum(i), 7) << i;
    EXPECT_TRUE(f.source_mask.empty());

    f.clear_sources(land);
    const std::array<std::int32_t, 2> none_of_them{water, f.index("crime")};
    CityFieldSources::rebuild(city, none_of_them);
    EXPECT_EQ(sum(land), 0);
    EXPECT_EQ(sum(water), 7);
    EXPECT_EQ(sum(noise), 7);

    const std::array<std::int32_t, 1> only_noise{noise};
    CityFieldSources::rebuild(city, only_noise);
    EXPECT_EQ(sum(noise), 25 * 160 + 800 + 500);
    EXPECT_EQ(sum(ground), 7);
    EXPECT_EQ(sum(land), 0);

    CityFieldSources::rebuild(city);
    EXPECT_EQ(sum(noise), 25 * 160 + 800 + 500);
    EXPECT_EQ(sum(land), 25 * 32 + 800 + 300);
    EXPECT_EQ(sum(ground), 6000);
    EXPECT_EQ(sum(water), 7);
}

}  // namespace
}  // namespace quarrow
