/*
 * Exercises the table of building sites a city keeps, in which each site holds the capacity an
 * empty building will get once its ticks have run. The fixture watches the city's own table, so
 * opening a site, stepping, removing a building and clearing the city all show up in the same
 * object and in one signal counter. Stepping moves sites on by a tick and hands finished ones
 * their homes and jobs. The last tests take the table through its saved form, where a section is
 * either read whole or refused with a null result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/economy/city_construction.hpp"
#include "economy_fixtures.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {
namespace {

using economy_fixtures::place;
using Json = CityConstruction::Json;

struct Sites : ::testing::Test {
    City city;
    CityConstruction& sites = city.construction;
    int signals = 0;
    // Declared last because it connects to the table and counts into signals; members go in
    // reverse order, so the connection ends before either of them does.
    engine::ScopedConnection on = sites.changed.connect_scoped([this] { ++signals; });
    // An empty building and its site.
    BuildingId site(double x, std::int32_t homes, std::int32_t jobs, int ticks) {
        // The building starts with no homes or jobs, as its future capacity lives only in the
        // site. Homes above 0 make it residential, anything else commercial.
        const BuildingId id = place(city, x, homes > 0 ? City::RESIDENTIAL : City::COMMERCIAL, 0, 0);
        sites.open(id, homes, jobs, ticks);
        return id;
    }
};

TEST(CityConstructionTicks, BuildTicksFallWithinTheirDensitysRange) {
    struct Range {
        int lo, hi;
    };
    // Each range is 15 percent either side of a middle value: 360 gives 306 to 414, 600 gives 510
    // to 690, 840 gives 714 to 966.
    const Range ranges[] = {{306, 414}, {510, 690}, {714, 966}};
    for (int density = -1; density <= 3; ++density) {
        // Densities outside the table take the nearest entry, so -1 must build like 0 and 3 like
        // 2.
        const Range r = ranges[std::clamp(density, 0, 2)];
        int lo = 1 << 30;
        int hi = 0;
        for (std::uint64_t seed = 0; seed < 2000; ++seed) {
            engine::Rng rng(seed);
            const int t = CityConstruction::build_ticks(density, rng);
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        EXPECT_GE(lo, r.lo) << density;
        EXPECT_LE(hi, r.hi) << density;
        EXPECT_LT(lo, r.lo + 5) << density;  // the whole range is reached
        EXPECT_GT(hi, r.hi - 5) << density;
    }
}

TEST_F(Sites, RoomGrowsWithTheBuildingsUpToTheCap) {
    EXPECT_EQ(sites.room(city), 12);
    for (int k = 0; k < 14; ++k) site(20.0 * k, 2, 0, 300);
    EXPECT_EQ(sites.room(city), 0);  // min(64, 12 + 14 / 5) - 14
    // 14 sites and 246 plain buildings make 260, and 12 + 260 / 5 = 64 meets the cap exactly.
    for (int k = 0; k < 246; ++k) place(city, 20.0 * k, City::RESIDENTIAL, 2, 0);
    EXPECT_EQ(city.building_count(), 260U);
    EXPECT_EQ(sites.room(city), 64 - 14);
    // Now 74 sites stand against a cap of 64; the room stops at 0 instead of falling to -10.
    for (int k = 0; k < 60; ++k) site(20.0 * k, 2, 0, 300);
    EXPECT_EQ(sites.room(city), 0);
}

TEST_F(Sites, StepsFinishInIdOrderAndGoneSitesVanish) {
    const BuildingId a = site(0.0, 4, 0, 2);
    const BuildingId b = site(20.0, 0, 9, 1);
    const BuildingId c = site(40.0, 0, 5, 2);
    const BuildingId d = site(60.0, 2, 0, 0);  // at least one tick
    EXPECT_DOUBLE_EQ(sites.progress(a), 0.0);
    // An id without a site counts as fully built.
    EXPECT_DOUBLE_EQ(sites.progress(BuildingId(12345)), 1.0);
    // Drops whatever opening the sites signalled, so that only steps are counted from here.
    signals = 0;
    // Two sites finish in this step, yet the change is signalled once.
    EXPECT_EQ(sites.step(city), (std::vector<BuildingId>{b, d}));
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(city.jobs(b), 9);
    EXPECT_EQ(city.homes(d), 2);
    EXPECT_DOUBLE_EQ(sites.progress(a), 0.5);
    // c was due in the next step together with a. Without its building it is neither returned nor
    // counted, so the total goes from 2 to 3.
    city.remove_building(c);
    EXPECT_EQ(sites.step(city), (std::vector<BuildingId>{a}));
    EXPECT_EQ(city.homes(a), 4);
    EXPECT_EQ(sites.total_built, 3);
    EXPECT_EQ(sites.count(), 0);
    EXPECT_EQ(signals, 2);
    EXPECT_TRUE(sites.step(city).empty());
    EXPECT_EQ(signals, 2);  // nothing to step, nothing said

    // Only a removed site: dropped, not built, and said.
    const BuildingId e = site(80.0, 2, 0, 300);
    city.remove_building(e);
    signals = 0;
    EXPECT_TRUE(sites.step(city).empty());
    EXPECT_EQ(sites.count(), 0);
    EXPECT_EQ(sites.total_built, 3);
    EXPECT_EQ(signals, 1);
}

TEST_F(Sites, AddSiteMakesAnEmptyShellAndClearEmptiesTheTable) {
    economy_fixtures::zoned_street(city, City::COMMERCIAL);
    City::BuildingOrder wanted;
    wanted.size = {12.0, 12.0};
    wanted.jobs = 15;
    const BuildingId id = city.add_site(city.vacant_plots().front(), wanted, 400);
    ASSERT_NE(id.value(), 0);
    EXPECT_EQ(city.jobs(id), 0);
    EXPECT_TRUE(sites.is_site(id));
    EXPECT_EQ(sites.sites.at(id).jobs, 15);
    EXPECT_EQ(sites.sites.at(id).total, 400);
    // A plot that does not exist yields no building and must leave no site behind, hence the count
    // of 1 below.
    EXPECT_EQ(city.add_site(-1, wanted, 400), BuildingId::none());
    EXPECT_EQ(sites.count(), 1);
    city.clear();
    EXPECT_EQ(sites.count(), 0);
    EXPECT_EQ(sites.total_built, 0);
}

TEST_F(Sites, TheSectionRoundTripsAndKeepsOnlyEmptyBuildings) {
    const BuildingId a = site(0.0, 4, 0, 300);
    const BuildingId b = site(20.0, 0, 7, 500);
    // One tick of progress makes done differ from its starting value, so losing it on the way
    // would show.
    sites.step(city);
    sites.total_built = 9;
    // Going through text and back proves the section survives being written out, not just copied
    // in memory.
    const Json d = Json::parse(sites.to_dict().dump());
    EXPECT_EQ(d["layout"], 1);
    const auto loaded = CityConstruction::from_dict(d);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->to_dict(), sites.to_dict());
    EXPECT_EQ(loaded->sites.at(b).done, 1);
    // A building that got its capacity meanwhile loses its site.
    city.buildings.set_capacity(city.buildings.row(a), {.level = 1, .homes = 4, .jobs = 0, .height = 6.0});
    CityConstruction live;
    // Loading checks each site against the city: a now has 4 homes and is dropped, b is still
    // empty and stays. The total built is taken over as saved.
    live.load_from(*loaded, city);
    EXPECT_FALSE(live.is_site(a));
    EXPECT_TRUE(live.is_site(b));
    EXPECT_EQ(live.total_built, 9);
}

TEST_F(Sites, DamagedSectionsAreRefused) {
    site(0.0, 4, 0, 300);
    site(20.0, 0, 7, 500);
    const Json good = sites.to_dict();
    const auto column = [](std::vector<std::int32_t> v) { return SaveChunks::pack(std::span<const std::int32_t>(v), "i32"); };
    std::vector<Json> bad;
    // Changes one key in a copy of a good section, so a refusal can only come from that key.
    const auto with = [&](const char* key, Json v) {
        Json d = good;
        d[key] = std::move(v);
        bad.push_back(std::move(d));
    };
    with("layout", 2);
    with("layout", "1");
    with("ids", "nothing");
    // Each site takes four numbers in a row: homes, jobs, ticks done, ticks in total. Two ids
    // therefore need eight.
    with("sites", column({4, 0, 0, 300, 0, 7, 0}));  // not four a site
    with("built", -1);
    with("built", "3");
    with("ids", column({2, 2}));    // not ascending
    with("ids", column({0, 2}));    // ids start at 1
    with("sites", column({4, 0, 300, 300, 0, 7, 0, 500}));  // done at the total
    with("sites", column({0, 0, 0, 300, 0, 7, 0, 500}));    // nothing to come
    // Homes and jobs are checked one by one: -1 + 3 still adds up to 2, but a negative part is
    // refused.
    with("sites", column({-1, 3, 0, 300, 0, 7, 0, 500}));
    with("sites", column({4, 0, -1, 300, 0, 7, 0, 500}));
    with("sites", column({4, 0, 0, 0, 0, 7, 0, 500}));
    bad.push_back(Json::array());
    for (std::size_t k = 0; k < bad.size(); ++k) EXPECT_EQ(CityConstruction::from_dict(bad[k]), nullptr) << k;
    // Absent layout and built read as 0: a layout of 0 is refused, no count is fine.
    Json no_built = good;
    no_built.erase("built");
    EXPECT_NE(CityConstruction::from_dict(no_built), nullptr);
    Json no_layout = good;
    no_layout.erase("layout");
    EXPECT_EQ(CityConstruction::from_dict(no_layout), nullptr);
    EXPECT_EQ(sites.count(), 2);  // the live table is untouched
    EXPECT_EQ(CityConstruction::DAMAGED, "The save's building sites are damaged.");
}

}  // namespace
}  // namespace quarrow
