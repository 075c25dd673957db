/*
 * Runs small cities through the power store and checks who gets electricity, what a solve costs in
 * ticks, where plants and lines may stand, and how both survive saving and undo. Most tests build
 * a street, add a plant and houses straight into the tables, call solve or tick, then read the
 * answers from powered, has_power, grids and totals. Those answers come from the last completed
 * solve, so a change shows up after the next one and not before. Whether power is required is a
 * separate switch: has_power and lacks follow it at once, while powered reports the solve alone.
 */
#include "app/utilities/city_power.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_migrations.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {
namespace {

// Both saves of a round trip carry this time of saving: written a second
// apart with the clock's, they would differ in it.
constexpr std::int64_t POWER_SAVED_AT = 1234;

using Json = CityPower::Json;
using Grid = CityPower::Grid;

// One plant kind of the given output, 10 m square, and a line kind.
Json plant_data(std::int64_t output = 10) {
    // The data has no demand section, so the default rates hold: 1 kW a home, 1 kW a commercial
    // job and 2 kW an industrial job. The kilowatts in the tests follow from the counts of homes
    // and jobs by these rates.
    Json d = Json::parse(R"({
      "format": "tollmere.quarrow.power", "version": 1,
      "plants": [{"id": "test", "name": "Test plant", "output": 10, "cost": 100, "upkeep": 1.5,
                  "air": 30, "ground": 0, "noise": 20, "size": [10, 10], "height": 8}],
      "line": {"id": "power.line", "cost_per_m": 2.0, "upkeep_per_m": 0.01}})");
    // Only the output varies between tests, since supply against demand is what most of them set
    // up.
    d["plants"][0]["output"] = output;
    return d;
}

// A city with an east-west street from -200 to 200 m and the power store on
// the small data; buildings are put straight into the table.
struct PowerGrids {
    City city;
    PowerGrids(std::int64_t output = 10) {
        // The member city already exists when the constructor's body runs. The call to set_data
        // comes last, so that this city ends up with the small data whatever the loaded files
        // hold.
        City::load_data_files();
        EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-200.0, 0.0}, {200.0, 0.0}}).ok);
        city.power.set_data(plant_data(output));
    }
    // A row put straight into the table tells no one. Without the emit below, the power store
    // would not learn of a change and a later tick would see nothing to solve. The default zone
    // with no jobs makes demand in kW equal to the number of homes.
    BuildingId add(glm::dvec2 centre, std::int32_t homes, Zone zone = City::RESIDENTIAL, std::int32_t jobs = 0) {
        const BuildingId id = city.buildings.add({.centre = centre,
                                                  .front = {0.0, 1.0},
                                                  .size = {8.0, 8.0},
                                                  .height = 5.0,
                                                  .zone = zone,
                                                  .homes = homes,
                                                  .jobs = jobs});
        city.buildings_changed.emit();
        return id;
    }
    // Type 0 is the one plant kind of the small data, and the front points towards the street at y
    // = 0. This skips the placement checks, so plants may stand anywhere, even on each other.
    std::int64_t plant_at(glm::dvec2 centre) { return city.power.add_plant(0, centre, {0.0, -1.0}); }
    // Reaching the village makes power required. Until then has_power says yes for any building,
    // so a test that expects a no from it must call this first. The ASSERT returns from this
    // helper only; the test itself goes on after a failure.
    void require() { ASSERT_TRUE(city.progression.mark_reached("village")); }
};

// The first case traced: 10 kW serves the 6 and leaves 4, the 5 does not fit, and serving stops
// there. The grid reports 6 kW served and not 9, so leftover supply never jumps the queue.
TEST(CityPowerServe, AShortGridServesInOrderUntilTheFirstThatDoesNotFit) {
    struct Case {
        const char* what;
        std::int64_t supply;
        std::vector<std::int32_t> homes;  // by distance from the plant
        std::vector<bool> on;
        std::int64_t served;
    };
    const Case cases[] = {
        {"10 kW for 6, 5 and 3: the 3 that would fit stays off too", 10, {6, 5, 3}, {true, false, false}, 6},
        {"supply equal to demand serves everyone", 14, {6, 5, 3}, {true, true, true}, 14},
        {"too little for the first serves no one", 5, {6, 5, 3}, {false, false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PowerGrids g(c.supply);
        g.plant_at({0.0, 20.0});
        std::vector<BuildingId> ids;
        for (std::size_t i = 0; i < c.homes.size(); ++i) {
            // The houses stand at x = 40, 80 and 120 with the plant at x = 0, so the order of the
            // list is the order of distance and of rows alike.
            ids.push_back(g.add({40.0 + 40.0 * static_cast<double>(i), -14.0}, c.homes[i]));
        }
        g.require();
        g.city.power.solve(g.city);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(g.city.power.has_power(g.city, ids[i]), c.on[i]) << i;
            // Utilities must give the same answer as the power store, seen from the other side:
            // lacking power is the opposite of having it.
            EXPECT_EQ(g.city.utilities.lacks(g.city, ids[i], Utility::POWER), !c.on[i]) << i;
        }
        const std::int64_t off = std::count(c.on.begin(), c.on.end(), false);
        ASSERT_EQ(g.city.power.grids().size(), 1u);
        // The fields are supply, demand, served, buildings, buildings without power, and plants.
        // Demand stays 14 in all three cases, because it counts buildings left dark too. With a
        // single grid, the totals repeat its first five numbers.
        EXPECT_EQ(g.city.power.grids()[0], (Grid{c.supply, 14, c.served, 3, off, 1}));
        EXPECT_EQ(g.city.power.totals(), (CityPower::Totals{c.supply, 14, c.served, 3, off}));
    }
}

// The houses stand at x = -150, -110 and so on to 130, with the plant at x = 0. The nearest four
// are those at 10, -30, 50 and -70, which are indices 4, 3, 5 and 2.
TEST(CityPowerServe, TheCheckAnswersTheSolveInAnyOrderOfAskingAndAfterRowsMove) {
    // 4 kW for eight homes of 1 kW: the four nearest the plant get power.
    PowerGrids g(4);
    g.plant_at({0.0, 20.0});
    std::vector<BuildingId> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(g.add({-150.0 + 40.0 * i, -14.0}, 1));
    g.require();
    g.city.power.solve(g.city);
    std::vector<bool> on;
    // The expected answers are taken from powered before has_power is asked for the first time, so
    // no earlier question can have shaped them.
    for (const BuildingId id : ids) on.push_back(g.city.power.powered(id));
    ASSERT_EQ(std::count(on.begin(), on.end(), true), 4);
    // Asking forwards, backwards and with repeats would show up any state that has_power carried
    // from one question to the next.
    const auto expect_answers = [&](const std::vector<std::size_t>& order) {
        for (const std::size_t i : order) {
            // A building that was pulled down has a negative row and no answer to compare.
            if (g.city.buildings.row(ids[i]) < 0) continue;
            EXPECT_EQ(g.city.power.has_power(g.city, ids[i]), on[i]) << i;
        }
    };
    expect_answers({0, 1, 2, 3, 4, 5, 6, 7});
    expect_answers({7, 6, 5, 4, 3, 2, 1, 0});
    expect_answers({3, 3, 0, 5, 6, 1, 1, 7});
    // Rows move under the solve's answers until the next solve.
    g.city.remove_buildings(std::vector<BuildingId>{ids[1], ids[4]});
    expect_answers({0, 2, 3, 5, 6, 7});
    expect_answers({7, 5, 0, 3});
}

// Demand is 16 kW against a supply of 12. The homes at 60 and 100 m along the street go first,
// then the shop, which uses the last 4 kW. The works is nearest to the plant and still stays dark,
// because priority outweighs distance.
TEST(CityPowerServe, PriorityThenDistanceThenRowOrder) {
    // Commerce (priority 1) far away, homes (2) near and far, industry (0)
    // nearest; equal homes at equal whole metres go by row.
    PowerGrids g(12);
    g.plant_at({0.0, 20.0});
    const BuildingId works = g.add({20.0, -14.0}, 0, City::INDUSTRIAL, 2);       // 4 kW
    const BuildingId shop = g.add({150.0, -14.0}, 0, City::COMMERCIAL, 4);      // 4 kW
    const BuildingId far_home = g.add({100.0, -14.0}, 4);                        // 4 kW
    const BuildingId near_home = g.add({-60.0, -14.0}, 4);                       // 4 kW
    g.require();
    g.city.power.solve(g.city);
    EXPECT_TRUE(g.city.power.powered(near_home));
    EXPECT_TRUE(g.city.power.powered(far_home));
    EXPECT_TRUE(g.city.power.powered(shop));
    EXPECT_FALSE(g.city.power.powered(works));

    // Straight from the plant the twins are about 60.6 and 60.5 m away, so the second is slightly
    // nearer. Both count as 60 whole metres, and the lower row wins the 4 kW.
    PowerGrids twins(4);
    twins.plant_at({0.0, 20.0});
    const BuildingId first = twins.add({50.2, -14.0}, 4);
    const BuildingId second = twins.add({-50.1, -14.0}, 4);  // the same whole metres
    // This city never reaches the village, and powered still says no to the second house, where
    // has_power would say yes.
    twins.city.power.solve(twins.city);
    EXPECT_TRUE(twins.city.power.powered(first));
    EXPECT_FALSE(twins.city.power.powered(second));
}

// A lower key is served earlier. The row fills the low 21 bits, whole metres come above it, and
// the rank sits from bit 52 up, so comparing two keys compares priority first, then distance, then
// row.
TEST(CityPowerServe, PrioritiesOutsideTheRankRangeActAsItsEnds) {
    // Priority -5 counts as 0, and 3.9 m is cut to 3 rather than rounded to 4.
    EXPECT_EQ(CityPower::sort_key(-5, 3.9, 7), CityPower::sort_key(0, 3.0, 7));
    EXPECT_EQ(CityPower::sort_key(99, 3.0, 7), CityPower::sort_key(7, 3.0, 7));
    // Priority 7 gives rank 0 and leaves the top bits empty, so the key is just 3 m above the row
    // field plus row 7. Priority 0 gives rank 7, the last to be served.
    EXPECT_EQ(*CityPower::sort_key(7, 3.0, 7), (std::uint64_t{3} << 21) | 7u);
    EXPECT_EQ(*CityPower::sort_key(0, 3.0, 7) >> 52, 7u);
    // Beyond the distance field every building is equally far.
    EXPECT_EQ(CityPower::sort_key(2, 5.0e9, 1), CityPower::sort_key(2, 2.0e9, 1));
    // Uncapped, 5.0e9 m shifted up by 21 bits would run past bit 52 into the rank and could push a
    // home behind a shop. The cap keeps the farthest building of priority 2 ahead of the nearest
    // of priority 1.
    EXPECT_LT(*CityPower::sort_key(2, 5.0e9, 1), *CityPower::sort_key(1, 0.0, 0));
}

TEST(CityPowerServeDeathTest, AGridBeyondTheKeysRowFieldIsRefused) {
    // KEY_ROWS - 1 is the last row that still fits; one more would spill into the distance bits
    // and change the order.
    EXPECT_TRUE(CityPower::sort_key(2, 10.0, CityPower::KEY_ROWS - 1).has_value());
#ifdef QUARROW_CHECKS
    // Builds with checks stop the process here, while those without get an empty optional back. A
    // caller must therefore look at the optional before using the key.
    EXPECT_DEATH((void)CityPower::sort_key(2, 10.0, CityPower::KEY_ROWS), "check failed");
#else
    EXPECT_FALSE(CityPower::sort_key(2, 10.0, CityPower::KEY_ROWS).has_value());
#endif
}

// Buildings that no plant reaches share one grid with no supply, even when their streets do not
// meet: demand 3 + 2 = 5, nothing served, two buildings and both of them dark.
TEST(CityPowerServe, WithoutPlantsEveryBuildingIsUnconnectedAndNeedsPowerOnlyOnceRequired) {
    PowerGrids g;
    const BuildingId a = g.add({40.0, -14.0}, 3);
    // A street of its own that no plant or line reaches.
    ASSERT_TRUE(g.city.add_road(std::vector<glm::dvec2>{{600.0, 0.0}, {900.0, 0.0}}).ok);
    const BuildingId b = g.add({700.0, -14.0}, 2);
    g.city.power.solve(g.city);
    EXPECT_EQ(g.city.power.grids(), (std::vector<Grid>{{0, 5, 0, 2, 2, 0}}));
    // The solve has already marked this house as unpowered. The yes comes from power not being
    // required yet.
    EXPECT_TRUE(g.city.power.has_power(g.city, a));
    EXPECT_FALSE(g.city.utilities.lacks(g.city, b, Utility::POWER));
    g.require();
    // No solve runs between the requirement and this question, so has_power reads the need afresh
    // and not from the solve.
    EXPECT_FALSE(g.city.power.has_power(g.city, a));
    EXPECT_TRUE(g.city.utilities.lacks(g.city, b, Utility::POWER));
    // A plant on the street powers the one on it, not the one off the roads.
    g.city.power.set_data(plant_data(100));
    g.plant_at({0.0, 20.0});
    g.city.power.solve(g.city);
    EXPECT_TRUE(g.city.power.has_power(g.city, a));
    EXPECT_FALSE(g.city.power.has_power(g.city, b));
    // The plant's grid comes first, with the 3 homes on its street served. The unconnected rest
    // follows as a last entry, which now holds just the house on the far street and its 2 kW.
    EXPECT_EQ(g.city.power.grids(), (std::vector<Grid>{{100, 3, 3, 1, 0, 1}, {0, 2, 0, 1, 1, 0}}));
}

// Two separate streets: the plant beside the west one, a house on the east
// one, and lines between them whose ends are `gap` m apart.
TEST(CityPowerLines, EndsTwelveMetresApartJoinAndNoFarther) {
    // The power has to travel from the plant to the west street, along the first line, over the
    // gap, along the second line and down the east street to the house. The gap is the one link
    // that changes between the runs.
    for (const double gap : {12.0, 12.01}) {
        SCOPED_TRACE(gap);
        PowerGrids g(100);
        ASSERT_TRUE(g.city.add_road(std::vector<glm::dvec2>{{600.0, 0.0}, {900.0, 0.0}}).ok);
        g.plant_at({0.0, 20.0});
        const BuildingId house = g.add({750.0, -14.0}, 3);
        // The outer ends lie 5 and 8 m from the middle of their streets, which is near enough to
        // join them. Both lines go through utilities, so the placing itself must accept them as
        // well.
        ASSERT_TRUE(g.city.utilities.place_line(g.city, "power.line", {150.0, 5.0}, {350.0, 200.0}).ok);
        ASSERT_TRUE(g.city.utilities.place_line(g.city, "power.line", {350.0 + gap, 200.0}, {650.0, 8.0}).ok);
        g.require();
        g.city.power.solve(g.city);
        EXPECT_EQ(g.city.power.powered(house), gap <= 12.0);
    }
    // A line from a plant that stands away from every road.
    PowerGrids g(100);
    // The plant stands 300 m from the street, so without a line the house has no supply at all,
    // however much the plant puts out.
    const BuildingId house = g.add({50.0, -14.0}, 3);
    (void)g.city.power.add_plant(0, {0.0, 300.0}, {0.0, -1.0});
    g.city.power.solve(g.city);
    EXPECT_FALSE(g.city.power.powered(house));
    (void)g.city.power.add_line({0.0, 290.0}, {10.0, 8.0});
    // The new line starts 10 m from the plant's centre and ends 8 m from the street, close enough
    // at both ends to tie the two together. The solve is run again because the answer would
    // otherwise still be the old one.
    g.city.power.solve(g.city);
    EXPECT_TRUE(g.city.power.powered(house));
}

// The number of pylons is the length over 40 rounded up, plus one: 41 m makes two spans and three
// pylons, 120 m makes three spans and four. Even half a metre keeps a pylon at both ends.
TEST(CityPowerLines, PylonsStandAtMostFortyMetresApart) {
    struct Case {
        double length;
        std::size_t pylons;
    };
    for (const Case c : {Case{40.0, 2}, Case{41.0, 3}, Case{0.5, 2}, Case{120.0, 4}}) {
        SCOPED_TRACE(c.length);
        CityPower power(plant_data());
        (void)power.add_line({10.0, 10.0}, {10.0 + c.length, 10.0});
        const std::vector<FacilityStore::Footprint> f = power.footprints();
        // The wire comes first as one long footprint lifted to pylon height, then the pylons from
        // start to end. The last one stands exactly on the line's end.
        ASSERT_EQ(f.size(), 1 + c.pylons);
        EXPECT_EQ(f[0].lift, CityPower::PYLON_HEIGHT);
        EXPECT_EQ(f[0].size, (glm::dvec2{c.length, 0.35}));
        EXPECT_EQ(f[0].front, (glm::dvec2{0.0, -1.0}));
        EXPECT_EQ(f.back().centre, (glm::dvec2{10.0 + c.length, 10.0}));
        for (std::size_t i = 1; i < f.size(); ++i) EXPECT_TRUE(f[i].pylon);
    }
    // A line shorter than a hair stands nowhere.
    CityPower power(plant_data());
    (void)power.add_line({10.0, 10.0}, {10.0, 10.005});
    // At 5 mm the line leaves no footprint of either kind, neither wire nor pylon.
    EXPECT_TRUE(power.footprints().empty());
}

// For 5000 buildings the sum is 1 tick to start, 3 slices of up to 2048 rows, 1 tick to serve and
// 4 draw slices of up to 1536, so 9 in all. At 2048 buildings or fewer the whole solve happens in
// the starting tick.
TEST(CityPowerSolve, BigCitiesAreSolvedInSlicesAndSmallOnesInOneTick) {
    struct Case {
        int buildings;
        int ticks;  // 1 + ceil(n / 2048) + 1 + ceil(n / 1536) above 2048
    };
    for (const Case c : {Case{2048, 1}, Case{2049, 1 + 2 + 1 + 2}, Case{5000, 1 + 3 + 1 + 4}}) {
        SCOPED_TRACE(c.buildings);
        PowerGrids g(100000);
        g.plant_at({0.0, 20.0});
        // The step of 0.07 m keeps even 5000 houses beside the street: the last one stands at
        // about x = 160, short of its end at 200. They overlap, which the table accepts.
        for (int i = 0; i < c.buildings; ++i) (void)g.add({-190.0 + 0.07 * i, -14.0}, 1);
        // Until the last slice, every query answers from the solve before.
        EXPECT_TRUE(g.city.power.tick(g.city));
        EXPECT_EQ(g.city.power.solving(), c.ticks > 1);
        // No solve has finished before this one, so a sliced solve still shows 0 served after its
        // first tick.
        EXPECT_EQ(g.city.power.totals().served, c.ticks > 1 ? 0 : c.buildings);
        int ticks = 1;
        // The tick count of the city never moves here, so a running solve goes on with each call
        // and does not wait for the interval.
        while (g.city.power.solving()) {
            EXPECT_TRUE(g.city.power.tick(g.city));
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(g.city.power.totals().served, c.buildings);
    }
}

// A sliced solve reads its rows' road nodes as it reaches them: a building
// pulled down before its slice has none and counts as unconnected, whether
// the rows before it moved or not.
TEST(CityPowerSolve, ABuildingPulledDownBeforeItsSliceCountsAsUnconnected) {
    // The solve is split for 2100 rows: one tick to start, then rows 0 to 2047, then rows 2048 to
    // 2099. The number of ticks before the removal decides which rows have been read by then.
    struct Case {
        const char* name;
        int ticks_before;               // ticks of the solve run before the removal
        std::vector<std::size_t> rows;  // rows pulled down; the last is not reached yet
    };
    // In the second case row 3 was read in the first slice and row 2060 was not. Removing both
    // moves the rows behind row 3 while the second slice still has to find its buildings.
    for (const Case& c : {Case{"before the first slice", 1, {5}},
                          Case{"one in each slice", 2, {3, 2060}},
                          Case{"the last row", 2, {2099}}}) {
        SCOPED_TRACE(c.name);
        PowerGrids g(100000);
        g.plant_at({0.0, 20.0});
        std::vector<BuildingId> ids;
        for (int i = 0; i < 2100; ++i) ids.push_back(g.add({-190.0 + 0.07 * i, -14.0}, 1));
        for (int t = 0; t < c.ticks_before; ++t) EXPECT_TRUE(g.city.power.tick(g.city));
        std::vector<BuildingId> gone;
        for (const std::size_t r : c.rows) gone.push_back(ids[r]);
        g.city.remove_buildings(gone);
        while (g.city.power.solving()) EXPECT_TRUE(g.city.power.tick(g.city));
        // The solve keeps the count it started with, so the pulled-down buildings still figure in
        // the totals. Row 3 of the second case was read in time and counts as served, which is why
        // one building is unpowered in all three cases.
        EXPECT_EQ(g.city.power.totals().buildings, 2100);
        EXPECT_EQ(g.city.power.totals().unpowered, 1);
        EXPECT_EQ(g.city.power.totals().served, 2099);
        EXPECT_FALSE(g.city.power.powered(gone.back()));
        // The survivors must have their power whatever rows they now occupy, which holds only if
        // the answers go by id and not by row.
        for (const BuildingId id : g.city.buildings.ids) EXPECT_TRUE(g.city.power.powered(id));
    }
}

TEST(CityPowerSolve, SolvesStartOnTheIntervalAndOnlyAfterAChange) {
    PowerGrids g(100);
    g.plant_at({0.0, 20.0});
    const BuildingId house = g.add({40.0, -14.0}, 3);
    EXPECT_EQ(CityPower::interval(g.city), 16);
    // Tick 5 is no multiple of 16, which shows that the first solve does not wait for the
    // interval.
    g.city.tick_count = 5;
    EXPECT_TRUE(g.city.power.tick(g.city));  // the first tick always solves
    EXPECT_TRUE(g.city.power.powered(house));
    EXPECT_FALSE(g.city.power.tick(g.city));  // nothing changed
    // The change arrives off the interval and must not be forgotten: the tick at 5 turns it down,
    // and the tick at 16 picks it up.
    const BuildingId other = g.add({80.0, -14.0}, 3);
    EXPECT_FALSE(g.city.power.tick(g.city));  // not on the interval
    EXPECT_FALSE(g.city.power.powered(other));
    g.city.tick_count = 16;
    EXPECT_TRUE(g.city.power.tick(g.city));
    EXPECT_TRUE(g.city.power.powered(other));
    // Ticks that returned false started nothing and are not counted.
    EXPECT_EQ(g.city.power.solves(), 2);
    // Houses without homes ask for no power but do count as buildings. With the two above they
    // make 256, where the interval first grows by one tick.
    for (int i = 0; i < 254; ++i) (void)g.add({-100.0 + 0.5 * i, -14.0}, 0);
    EXPECT_EQ(CityPower::interval(g.city), 17);  // 256 buildings
}

// The plant's 3 kW go to the nearer house, so the farther one goes without, in both solves.
// Between the two, only the need for power changes, and with it what that house paints.
TEST(CityPowerSolve, TheElectricityFieldShowsTheLastCompletedSolve) {
    PowerGrids g(3);
    g.plant_at({0.0, 20.0});
    const BuildingId near = g.add({60.0, -14.0}, 3);
    const BuildingId far = g.add({160.0, -14.0}, 3);
    const int f = g.city.fields.index("electricity");
    ASSERT_GE(f, 0);
    g.city.power.solve(g.city);
    EXPECT_EQ(g.city.fields.value(f, {0.0, 20.0}), CityPower::FIELD_ON);
    EXPECT_EQ(g.city.fields.value(f, {60.0, -14.0}), CityPower::FIELD_ON);
    // A dark building leaves no mark while power is not required, so the field is 0 here rather
    // than FIELD_OFF.
    EXPECT_EQ(g.city.fields.value(f, {160.0, -14.0}), 0);  // power not required yet
    g.require();
    int emitted = 0;
    // The connection ends with this variable. It is declared after the city and so goes first,
    // while the signal still exists.
    auto on_solved = g.city.power.solved.connect_scoped([&] { ++emitted; });
    // The field is painted by the solve, so the new requirement needs another solve to show,
    // unlike has_power, which follows it at once.
    g.city.power.solve(g.city);
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(g.city.fields.value(f, {160.0, -14.0}), CityPower::FIELD_OFF);
    EXPECT_TRUE(g.city.power.powered(near));
    EXPECT_FALSE(g.city.power.powered(far));
}

// The electricity field after every solve of a changing city equals the
// discs drawn afresh: the plants', and each building's by the solve's
// answer (off only once power is required). Buildings come and go, plants
// too (so that grids run short and buildings lose power), and the need for
// power arrives part-way.
TEST(CityPowerSolve, TheFieldAfterEverySolveEqualsEveryDiscDrawnAfresh) {
    PowerGrids g(40);
    // The generator starts from a fixed value, so each run walks through the same 120 steps and a
    // failing step can be found again by its number.
    engine::Rng rng = engine::Rng::from_values({"power discs"});
    std::vector<BuildingId> standing;
    const int field = g.city.fields.index(CityPower::FIELD);
    ASSERT_GE(field, 0);
    for (int step = 0; step < 120; ++step) {
        const std::int64_t what = rng.range(0, 9);
        // Draws of 0 to 4 build, 5 and 6 pull down, 7 adds a plant and 8 or 9 remove one. When
        // there is nothing to pull down the step builds a house instead, and when there is no
        // plant to remove it adds one, so the index draws below never see an empty list.
        if (what <= 4 || standing.empty()) {
            const double x = rng.real(-190.0, 190.0);
            const double y = rng.range(0, 1) == 0 ? -14.0 : 14.0;
            standing.push_back(g.add({x, y}, static_cast<std::int32_t>(rng.range(1, 8))));
        } else if (what <= 6) {
            const std::size_t k = static_cast<std::size_t>(rng.range(0, static_cast<std::int64_t>(standing.size()) - 1));
            ASSERT_TRUE(g.city.remove_building(standing[k]));
            standing.erase(standing.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (what == 7 || g.city.power.plant_ids.empty()) {
            (void)g.plant_at({rng.real(-180.0, 180.0), 30.0});
        } else {
            const auto k = static_cast<std::size_t>(rng.range(0, std::ssize(g.city.power.plant_ids) - 1));
            // The plant is looked up by place, not by row. Plants may overlap here, so another one
            // than row k can go; the comparison below reads whatever rows are left.
            ASSERT_TRUE(g.city.power.remove_at(g.city, g.city.power.plant_centre[k], 1.0).ok);
        }
        // The steps before this one check that dark buildings paint nothing, the later ones that
        // they paint FIELD_OFF.
        if (step == 60) g.require();
        g.city.power.solve(g.city);

        // The reference starts from blank fields at every step, so any disc the store fails to
        // add, move or take away makes the two differ.
        CityFields fresh = CityFields::standard();
        const CityPower& p = g.city.power;
        for (std::size_t r = 0; r < p.plant_ids.size(); ++r) {
            const glm::dvec2 size = p.types[static_cast<std::size_t>(p.plant_type[r])].size;
            // The radius is half the diagonal of the lot, about 7.07 m for the 10 by 10 m plant,
            // so the disc reaches its corners.
            fresh.stamp(field, p.plant_centre[r], glm::length(size) / 2.0, CityPower::FIELD_ON);
        }
        const bool needed = CityPower::required(g.city);
        for (std::size_t r = 0; r < g.city.buildings.count(); ++r) {
            const BuildingId id = g.city.buildings.ids[r];
            if (p.powered(id)) {
                fresh.stamp(field, glm::dvec2(g.city.buildings.centre[r]), CityPower::FIELD_RADIUS, CityPower::FIELD_ON);
            } else if (needed) {
                fresh.stamp(field, glm::dvec2(g.city.buildings.centre[r]), CityPower::FIELD_RADIUS, CityPower::FIELD_OFF);
            }
        }
        ASSERT_EQ(g.city.fields.sources(field), fresh.sources(field)) << "step " << step;
        ASSERT_EQ(g.city.fields.source_flags(field), fresh.source_flags(field)) << "step " << step;
        // The values are held against the fresh sources on purpose: this field shows its sources
        // as they are, without spreading them, as soon as the solve is done.
        ASSERT_EQ(g.city.fields.values(field), fresh.sources(field)) << "step " << step;
    }
}

// A solve in slices that starts from the last painting, when power comes to
// be required between its two draw slices: the first slice's buildings
// without power stay as they were drawn (power not required yet), the
// second's show it, as a solve drawn from nothing shows them.
TEST(CityPowerSolve, ANeedForPowerArrivingBetweenDrawSlicesPaintsAsAFreshDraw) {
    // With 500 kW for 2100 single homes, 1600 stay dark, and they are spread over both draw
    // slices.
    PowerGrids g(500);
    g.plant_at({0.0, 20.0});
    for (int i = 0; i < 2100; ++i) (void)g.add({-190.0 + 0.18 * i, i % 2 == 0 ? -14.0 : 14.0}, 1);
    g.city.power.solve(g.city);
    ASSERT_EQ(g.city.power.totals().served, 500);
    // The same city again: every disc of the last painting comes again.
    g.city.buildings_changed.emit();
    ASSERT_TRUE(g.city.power.tick(g.city));
    // A solve of 2100 buildings takes 1 + 2 + 1 + 2 = 6 ticks. The one above started it, these
    // four do two row slices, the serving and the first draw slice, and the last draw slice is
    // left for after the requirement.
    for (int t = 0; t < 4; ++t) ASSERT_TRUE(g.city.power.tick(g.city));  // rows, serve, the first draw slice
    ASSERT_TRUE(g.city.power.solving());
    g.require();
    ASSERT_TRUE(g.city.power.tick(g.city));
    ASSERT_FALSE(g.city.power.solving());

    const int field = g.city.fields.index(CityPower::FIELD);
    CityFields fresh = CityFields::standard();
    const CityPower& p = g.city.power;
    for (std::size_t r = 0; r < p.plant_ids.size(); ++r) {
        const glm::dvec2 size = p.types[static_cast<std::size_t>(p.plant_type[r])].size;
        fresh.stamp(field, p.plant_centre[r], glm::length(size) / 2.0, CityPower::FIELD_ON);
    }
    for (std::size_t r = 0; r < g.city.buildings.count(); ++r) {
        const BuildingId id = g.city.buildings.ids[r];
        const glm::dvec2 c(g.city.buildings.centre[r]);
        if (p.powered(id)) {
            fresh.stamp(field, c, CityPower::FIELD_RADIUS, CityPower::FIELD_ON);
        } else if (r >= CityPower::DRAW_SLICE) {
            // Rows from DRAW_SLICE up were painted after power came to be required. The dark ones
            // before them were passed over while it was not, so the reference leaves those blank
            // as well.
            fresh.stamp(field, c, CityPower::FIELD_RADIUS, CityPower::FIELD_OFF);
        }
    }
    EXPECT_EQ(g.city.fields.sources(field), fresh.sources(field));
    EXPECT_EQ(g.city.fields.source_flags(field), fresh.source_flags(field));
}

TEST(CityPowerPlace, PlantsStandBehindThePavementFacingTheirRoad) {
    PowerGrids g;
    // The point asked for is moved to a lot beside the nearest road. It keeps its place along the
    // street, x = 30, while its distance from the road is set by the rule below and not by the 25
    // m given.
    const CityPower::Spot s = g.city.power.spot(g.city, "power.test", {30.0, 25.0});
    ASSERT_TRUE(s.road);
    EXPECT_NEAR(s.front.x, 0.0, 1e-12);
    EXPECT_NEAR(s.front.y, -1.0, 1e-12);
    // From the middle of the road: half its width, then 4 m, then 5.0 for half the plant's depth
    // of 10 m.
    const double back = g.city.segment_width(g.city.segment_ids()[0]) / 2.0 + 2.0 + 2.0 + 5.0;
    EXPECT_NEAR(s.centre.x, 30.0, 1e-9);
    EXPECT_NEAR(s.centre.y, back, 1e-9);
    struct Case {
        const char* what;
        const char* kind;
        glm::dvec2 p;
        const char* reason;
    };
    const Case cases[] = {
        {"a kind no data has", "power.fusion", {30.0, 25.0}, "unknown building"},
        {"on the centre line", "power.test", {30.0, 0.005}, "build it next to a road"},
        {"too far from a road", "power.test", {30.0, 60.0}, "build it next to a road"},
        {"beside the road", "power.test", {30.0, 25.0}, ""},
        {"the line kind places lines only", "power.line", {30.0, 25.0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty reason means the plant may stand there; there is no separate flag for it.
        EXPECT_EQ(g.city.power.can_place(g.city, c.kind, c.p), c.reason);
    }
    const FacilityStore::Placed first = g.city.utilities.place(g.city, "power.test", {30.0, 25.0});
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.id, FacilityId{1});
    // The lots are 10 m wide and would start 3 m apart along the same street, so they overlap.
    EXPECT_EQ(g.city.utilities.place(g.city, "power.test", {33.0, 25.0}).error,
              "another service building is in the way");
    (void)g.add({-60.0, 14.0}, 2);
    // The house reaches from y = 10 to 18, into the strip where the plant's lot would lie.
    EXPECT_EQ(g.city.power.can_place(g.city, "power.test", {-60.0, 25.0}), "buildings are in the way");
    // A side street running into the lot.
    ASSERT_TRUE(g.city.add_road(std::vector<glm::dvec2>{{100.0, 0.0}, {100.0, 40.0}}).ok);
    // The point is 3 m from the main street and 8 m from the side street, so the lot faces the
    // main one and spans x = 87 to 97. The side street around x = 100 is wide enough to cut into
    // it.
    EXPECT_EQ(g.city.power.can_place(g.city, "power.test", {92.0, 3.0}), "a road is in the way");
    // Lines and pylons overhead leave the ground free.
    ASSERT_TRUE(g.city.utilities.place_line(g.city, "power.line", {-150.0, 5.0}, {-150.0, 60.0}).ok);
    EXPECT_EQ(g.city.power.can_place(g.city, "power.test", {-150.0, 25.0}), "");
    EXPECT_EQ(g.city.power.place_line(g.city, "power.line", {0.0, 0.0}, {0.99, 0.0}).error, "too short");
    EXPECT_EQ(g.city.power.place_line(g.city, "power.coal", {0.0, 0.0}, {50.0, 0.0}).error, "unknown line");
    // The one plant and the one line placed above took ids 1 and 2 from the same counter. The
    // refusals in between used none up.
    EXPECT_EQ(g.city.power.next_id, 3);
}

TEST(CityPowerPlace, OffTheMapIsRefused) {
    PowerGrids g;
    const double half = g.city.map_half();
    // The street runs 5 m inside the map's edge. A lot on its outer side has to start beyond the
    // road's half width and so reaches over the edge.
    ASSERT_TRUE(g.city.add_road(std::vector<glm::dvec2>{{half - 5.0, -100.0}, {half - 5.0, 100.0}}).ok);
    EXPECT_EQ(g.city.power.can_place(g.city, "power.test", {half - 1.0, 0.0}), "off the map");
}

// On a hilly map a line may cross steep ground but not leave the city's
// land (the centre tile), wherever along it that happens.
TEST(CityPowerPlace, OnAHillyMapALineStaysOnTheCitysLand) {
    PowerGrids g;
    CityTerrain hills;
    for (int j = 0; j < CityTerrain::SIDE; ++j) {
        for (int i = 0; i < CityTerrain::SIDE; ++i) {
            const glm::dvec2 p = CityTerrain::sample_pos(i, j);
            // The ground is level at 10 m up to x = 300 and then climbs 0.4 m for each metre,
            // reaching 130 m at x = 600. The first line crosses that slope and must still be
            // allowed.
            hills.set_sample(i, j, 10.0 + 0.4 * std::max(0.0, p.x - 300.0));
        }
    }
    hills.refresh();
    g.city.set_terrain(std::move(hills));
    // Guards the setup: on flat terrain the cases below would not test a hilly map at all.
    ASSERT_FALSE(g.city.terrain.flat());
    struct Case {
        glm::dvec2 a, b;
        const char* reason;
    };
    // The refused lines include one that leaves the land at its end and one that starts outside
    // and comes in, so looking at a single end would not do.
    for (const Case& c : {Case{{0.0, 0.0}, {600.0, 0.0}, ""},
                          Case{{900.0, 0.0}, {999.0, 0.0}, ""},
                          Case{{900.0, 0.0}, {1100.0, 0.0}, "outside the city's land"},
                          Case{{-1100.0, 0.0}, {-990.0, 500.0}, "outside the city's land"},
                          Case{{0.0, 0.0}, {0.5, 0.5}, "too short"}}) {
        SCOPED_TRACE(c.b.x);
        EXPECT_EQ(g.city.power.place_line(g.city, "power.line", c.a, c.b).error, c.reason);
    }
    // Two of the five cases succeed, and a refused line leaves no row behind.
    EXPECT_EQ(g.city.power.line_ids.size(), 2u);
}

TEST(CityPowerPlace, PicksAndRemovalsTakePlantsFirstThenTheNearestLine) {
    PowerGrids g;
    const std::int64_t plant = g.plant_at({0.0, 20.0});
    (void)g.city.power.add_line({-50.0, 50.0}, {50.0, 50.0});
    (void)g.city.power.add_line({-50.0, 52.0}, {50.0, 52.0});
    // The point lies 4 m off the centre both ways, inside the 10 m square, so the plant's four
    // corners come back.
    EXPECT_EQ(g.city.power.pick_at(g.city, {4.0, 24.0}, 1.0).quad.size(), 4u);
    EXPECT_EQ(g.city.power.pick_at(g.city, {0.0, 51.0}, 1.0).line,
              (std::vector<glm::dvec2>{{-50.0, 52.0}, {50.0, 52.0}}));  // equally near: the later
    EXPECT_TRUE(g.city.power.pick_at(g.city, {0.0, 80.0}, 1.0).empty());
    // Removing at the same point must take the line that the pick showed, id 3, so the user loses
    // what was highlighted. Id 2 remains.
    EXPECT_TRUE(g.city.utilities.remove_at(g.city, {0.0, 51.0}, 1.0).ok);
    EXPECT_EQ(g.city.power.line_ids, (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(g.city.utilities.remove_at(g.city, {0.0, 20.0}, 1.0).ok);
    EXPECT_TRUE(g.city.power.plant_ids.empty());
    const EditResult none = g.city.power.remove_at(g.city, {0.0, 80.0}, 1.0);
    EXPECT_FALSE(none.ok);
    // Finding nothing is not ok but carries no message, which sets it apart from a removal that is
    // refused for a reason.
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(g.city.power.add_plant(0, {0.0, 20.0}, {0.0, -1.0}), plant + 3);  // ids are never given twice
}

TEST(CityPowerBudget, UpkeepAndTheFieldSourcesOfPlants) {
    PowerGrids g;
    g.plant_at({0.0, 20.0});
    g.plant_at({60.0, 20.0});
    (void)g.city.power.add_line({0.0, 40.0}, {0.0, 140.0});
    // Two plants at 1.5 make 3.0, and 100 m of line at 0.01 a metre adds 1.0.
    EXPECT_DOUBLE_EQ(g.city.power.upkeep(), 2 * 1.5 + 100.0 * 0.01);
    EXPECT_EQ(g.city.power.supply(), 20);
    // The start value is one no real upkeep can have, so a budget without a power line fails
    // instead of passing by chance.
    double line = -1.0;
    for (const auto& [name, dollars] : g.city.budget.lines(g.city)) {
        if (name == "power") line = dollars;
    }
    EXPECT_DOUBLE_EQ(line, 4.0);
    // Clearing both fields first leaves the plants as the sole contributors, so the sum over the
    // cells below is theirs: 30 + 30.
    g.city.fields.clear_sources(g.city.fields.index("air_pollution"));
    g.city.fields.clear_sources(g.city.fields.index("noise"));
    g.city.power.field_sources(g.city);
    std::int64_t air = 0;
    for (const std::int64_t v : g.city.fields.sources(g.city.fields.index("air_pollution"))) air += v;
    EXPECT_EQ(air, 60);
}

// The data's checks, each case one change to good data.
TEST(CityPowerData, EveryDamageIsNamed) {
    struct Case {
        const char* what;
        // The edits capture nothing and so convert to plain function pointers, which keeps the
        // cases a simple table.
        void (*edit)(Json&);
        const char* reason;
    };
    const Case cases[] = {
        {"good", [](Json&) {}, ""},
        {"another format", [](Json& d) { d["format"] = "x"; }, "unknown format"},
        {"version 2", [](Json& d) { d["version"] = 2; }, "unknown format"},
        {"no version", [](Json& d) { d.erase("version"); }, "unknown format"},
        {"plants not a list", [](Json& d) { d["plants"] = Json::object(); }, "missing lists"},
        {"no line", [](Json& d) { d.erase("line"); }, "missing lists"},
        {"a plant without a name", [](Json& d) { d["plants"][0].erase("name"); }, "bad plant"},
        {"a plant that is a number", [](Json& d) { d["plants"][0] = 3; }, "bad plant"},
        {"no output", [](Json& d) { d["plants"][0].erase("output"); }, "bad output in test"},
        {"negative cost", [](Json& d) { d["plants"][0]["cost"] = -1; }, "bad cost in test"},
        {"upkeep as text", [](Json& d) { d["plants"][0]["upkeep"] = "1"; }, "bad upkeep in test"},
        {"negative noise", [](Json& d) { d["plants"][0]["noise"] = -5; }, "bad noise in test"},
        {"an output past what the sums hold", [](Json& d) { d["plants"][0]["output"] = 1e18; }, "bad output in test"},
        {"a size of three", [](Json& d) { d["plants"][0]["size"] = Json::array({1, 2, 3}); }, "bad size in test"},
        {"a size entry of text", [](Json& d) { d["plants"][0]["size"][0] = "10"; }, "bad size in test"},
        {"a size of no depth", [](Json& d) { d["plants"][0]["size"][1] = 0; }, "bad size in test"},
        {"the plant twice", [](Json& d) { d["plants"].push_back(d["plants"][0]); }, "duplicate id test"},
        {"a negative rate a home", [](Json& d) { d["demand"] = {{"per_home", -1}}; }, "bad per_home"},
        {"a rate a job of text", [](Json& d) { d["demand"] = {{"per_job", {0, 0, "1", 2}}}; }, "bad per_job"},
        {"a rate a job past bounds", [](Json& d) { d["demand"] = {{"per_job", {0, 0, 1, 1e9}}}; }, "bad per_job"},
        {"a per_job of three is left alone", [](Json& d) { d["demand"] = {{"per_job", {0, 0, 1}}}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy of the good data, so no damage carries over to the next.
        Json d = plant_data();
        c.edit(d);
        EXPECT_EQ(CityPower::check_data(d), c.reason);
        // Damaged data leaves no kinds, never half of them.
        const CityPower model(d);
        EXPECT_EQ(model.types.size(), std::string(c.reason).empty() ? 1u : 0u);
    }
    engine::LogCapture log;
    // The text is a list and not an object, and parse_data turns it down with the same message as
    // text that cannot be read. The result is the empty data, so the game can go on without
    // plants.
    EXPECT_EQ(CityPower::parse_data("[]", "data/power.json"), CityPower::empty_data());
    EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "data/power.json is damaged: not JSON"));
    const CityPower empty(CityPower::empty_data());
    EXPECT_FALSE(empty.line_kind.has_value());
    // Both tables are indexed by zone: none, residential, commercial, industrial. They are the
    // defaults for data without a demand section, and homes with priority 2 come first.
    EXPECT_EQ(empty.per_job, (std::array<float, 4>{0.0F, 0.0F, 1.0F, 2.0F}));
    EXPECT_EQ(empty.priority, (std::array<std::int32_t, 4>{0, 2, 1, 0}));
}

// The rounding happens for each building, before any sum. Two houses of 1.2 kW therefore ask for 4
// kW together and not 3, and demand stays a whole number throughout.
TEST(CityPowerData, DemandIsRoundedUpPerBuilding) {
    Json d = plant_data();
    d["demand"] = {{"per_home", 0.4}, {"per_job", {0, 0, 0.5, 1.5}}};
    const CityPower power(d);
    EXPECT_EQ(power.demand_of(3, 0, Zone::RESIDENTIAL), 2);   // 1.2
    EXPECT_EQ(power.demand_of(0, 3, Zone::INDUSTRIAL), 5);    // 4.5
    // Exactly 2.0 stays 2: rounding up must not add a kilowatt to a whole number.
    EXPECT_EQ(power.demand_of(0, 4, Zone::COMMERCIAL), 2);
    EXPECT_EQ(power.demand_of(0, 0, Zone::NONE), 0);
}

// The shipped file holds the kinds the unlocks name, and the city as the
// game builds it registers, charges and solves them through its clock.
TEST(CityPowerData, TheGameBindsTheShippedPlants) {
    // Here the files are loaded before the city is made and set_data is never called, so the city
    // works with the shipped data.
    City::load_data_files();
    EXPECT_EQ(CityPower::check_data(CityPower::default_data()), "");
    City city;
    // Comparing addresses shows that utilities reaches the city's own store and not a copy of it.
    ASSERT_EQ(city.utilities.store("power"), &city.power);
    EXPECT_TRUE(city.utilities.registered(Utility::POWER));
    std::vector<std::string> ids;
    for (const FacilityKind& k : city.utilities.kinds()) {
        if (k.id.starts_with("power.")) ids.push_back(k.id);
    }
    // The list is compared in order, plants as the data gives them and the line kind last.
    EXPECT_EQ(ids, (std::vector<std::string>{"power.coal", "power.wind", "power.gas", "power.solar", "power.line"}));
    for (const FacilityKind& k : city.utilities.kinds()) {
        if (k.id.starts_with("power.")) {
            // A kind is unlocked under its own id, so renaming one in the data breaks its unlock
            // unless both change together.
            EXPECT_EQ(k.unlock, k.id);
        }
    }
    const std::vector<std::string> lines = city.budget.expense_lines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[5], "garbage");
    EXPECT_EQ(lines[6], "power");  // after the buses, water, sewage and garbage, before the services

    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
    const BuildingId house = city.buildings.add({.centre = {40.0, -14.0}, .front = {0.0, 1.0}, .size = {8.0, 8.0},
                                                 .height = 5.0, .zone = City::RESIDENTIAL, .homes = 20, .jobs = 0});
    city.buildings_changed.emit();
    ASSERT_TRUE(city.progression.mark_reached("village"));
    CitySim sim(city);
    // The first tick of the clock already solves, and without a plant the house must come out as
    // lacking power.
    sim.tick();
    EXPECT_TRUE(city.utilities.lacks(city, house, Utility::POWER));
    ASSERT_TRUE(city.utilities.place(city, "power.coal", {-60.0, 40.0}).ok);
    // With one building the interval is 16 ticks, so 40 ticks are sure to pass a solve after the
    // plant was placed.
    for (int i = 0; i < 40; ++i) sim.tick();
    EXPECT_FALSE(city.utilities.lacks(city, house, Utility::POWER));
    EXPECT_EQ(city.power.totals().demand, 20);
}

// A street 600 m long with one house on a plot near its middle.
BuildingId street_with_house(City& city) {
    // This function returns a value, so it has to use EXPECT: the ASSERT macros return without one
    // and would not compile here.
    EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
    // The list of plots must not be empty, since front() needs an element; the street added just
    // before provides the plots.
    const std::int32_t plot = city.plots->within({40.0, -14.0}, 30.0).front();
    const std::int32_t one[] = {plot};
    (void)city.paint_zone(one, City::RESIDENTIAL);
    City::BuildingOrder order;
    order.homes = 20;
    const BuildingId id = city.add_building(plot, order);
    EXPECT_TRUE(id);
    return id;
}

// The "power" save section.
struct SavedPower {
    City city;
    BuildingId house;
    std::string text;
    // The two kinds of wind plant and the coal plant get ids 1 to 3 and the line gets 4. Removing
    // the plant at x = 230 leaves a gap at 3, so a load that numbered things afresh would be
    // noticed.
    SavedPower() {
        City::load_data_files();
        house = street_with_house(city);
        EXPECT_TRUE(city.progression.mark_reached("village"));
        (void)city.power.add_plant(city.power.type_index("power.coal"), {-60.3, 29.7}, {0.0, -1.0});
        (void)city.power.add_plant(city.power.type_index("power.wind"), {160.0, 20.0}, {0.0, -1.0});
        (void)city.power.add_plant(city.power.type_index("power.wind"), {230.0, 20.0}, {0.0, -1.0});
        (void)city.power.add_line({-60.0, 50.0}, {-60.0, 250.25});
        EXPECT_TRUE(city.power.remove_at(city, {230.0, 20.0}, 1.0).ok);
        city.households.ensure();
        city.power.solve(city);
        // The fixed time makes two texts of the same city comparable byte for byte.
        text = CitySave::to_text(city, nullptr, {}, POWER_SAVED_AT);
    }
};

TEST(CityPowerSave, TheSectionRoundTripsByteForByteAndTheLoadedCityIsSolvedAtOnce) {
    SavedPower s;
    ASSERT_TRUE(s.city.power.powered(s.house));
    // A city whose powered set would say otherwise: the same building id,
    // no plant.
    City other;
    const BuildingId same = street_with_house(other);
    // The ids must match, or the stale answer of the other city could not be mistaken for the
    // loaded one.
    ASSERT_EQ(same, s.house);
    other.power.solve(other);
    ASSERT_FALSE(other.power.powered(same));
    const CitySave::LoadResult r = CitySave::apply(s.text, other);
    ASSERT_TRUE(r.ok) << r.error;
    // No solve is called between loading and this check, so the load itself has to replace the old
    // answers.
    EXPECT_TRUE(other.power.powered(s.house));
    EXPECT_FALSE(other.utilities.lacks(other, s.house, Utility::POWER));
    EXPECT_EQ(other.power.plant_ids, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(other.power.line_ids, (std::vector<std::int64_t>{4}));
    // The counter is restored too: the ids run 1, 2 and 4, and the next one is 5, not the free 3.
    EXPECT_EQ(other.power.next_id, 5);
    EXPECT_EQ(other.power.to_dict().dump(), s.city.power.to_dict().dump());
    // This save takes its time from the clock, so only the power sections are compared. The whole
    // text is compared further down, where the time is fixed.
    EXPECT_EQ(Json::parse(CitySave::to_text(other))["sections"]["power"].dump(),
              Json::parse(s.text)["sections"]["power"].dump());
    City fresh;
    ASSERT_TRUE(CitySave::apply(s.text, fresh).ok);
    EXPECT_EQ(CitySave::to_text(fresh, nullptr, {}, POWER_SAVED_AT), s.text);
    // A new city's section is the empty one the migrations give older saves,
    // and a new city's powered set is its own.
    const Json migrated = SaveMigrations::v8_to_v9(Json{{"sections", Json::object()}});
    EXPECT_EQ(City().power.to_dict(), migrated["sections"]["power"]);
    // Clearing must drop the powered set along with the plants, or a new city would inherit power
    // for a building with the same id.
    other.clear();
    EXPECT_FALSE(other.power.powered(s.house));
    EXPECT_TRUE(other.power.grids().empty());
    EXPECT_EQ(other.power.next_id, 1);
}

// The cases are applied to the very city that made the save, one after another. A refusal that
// left anything behind would show in the next comparison.
TEST(CityPowerSave, EveryDamagedSectionIsRefusedAndChangesNothing) {
    SavedPower s;
    struct Case {
        const char* what;
        void (*edit)(Json&);
    };
    const Case cases[] = {
        {"layout 2", [](Json& d) { d["layout"] = 2; }},
        {"no layout", [](Json& d) { d.erase("layout"); }},
        {"no next id", [](Json& d) { d.erase("next_id"); }},
        {"a next id of text", [](Json& d) { d["next_id"] = "5"; }},
        {"a next id of a half", [](Json& d) { d["next_id"] = 4.5; }},
        {"plants not a list", [](Json& d) { d["plants"] = Json::object(); }},
        {"lines not a list", [](Json& d) { d["lines"] = 3; }},
        {"a plant row of five", [](Json& d) { d["plants"][0].erase(5); }},
        {"a plant row that is no list", [](Json& d) { d["plants"][0] = "coal"; }},
        {"a plant kind that is no text", [](Json& d) { d["plants"][0][1] = 3; }},
        {"a plant position of a half", [](Json& d) { d["plants"][0][2] = 0.5; }},
        {"a plant id of 0", [](Json& d) { d["plants"][0][0] = 0; }},
        {"a line row of six", [](Json& d) { d["lines"][0].push_back(1); }},
        {"a line end of text", [](Json& d) { d["lines"][0][3] = "1"; }},
        {"a line id below 1", [](Json& d) { d["lines"][0][0] = -4; }},
    };
    const std::string before = s.city.power.to_dict().dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json file = Json::parse(s.text);
        // The damage goes into the parsed file and not into the text, so the rest of the save
        // stays good and the refusal can come from this section alone.
        c.edit(file["sections"]["power"]);
        const CitySave::LoadResult r = CitySave::apply(file.dump(), s.city);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "The save's power plants are damaged.");
        EXPECT_EQ(s.city.power.to_dict().dump(), before);
        // The answers of the last solve must survive as well as the rows, so a refused load cannot
        // turn the lights off.
        EXPECT_TRUE(s.city.power.powered(s.house));
    }
    // A whole-valued real is whole; absent lists are empty.
    Json file = Json::parse(s.text);
    // 9.0 is taken as 9, while the 4.5 among the cases above is refused: what counts is the value
    // and not how the number is written.
    file["sections"]["power"]["next_id"] = 9.0;
    file["sections"]["power"].erase("lines");
    ASSERT_TRUE(CitySave::apply(file.dump(), s.city).ok);
    EXPECT_EQ(s.city.power.next_id, 9);
    EXPECT_TRUE(s.city.power.line_ids.empty());
    // A plant of a kind the data no longer has is left out with a warning,
    // and the rest of the city loads; the next id stays above it.
    file = Json::parse(s.text);
    file["sections"]["power"]["plants"][1][1] = "fusion";
    // The file claims 1 as the next id although the line has id 4. The loader raises it to 5, so a
    // new plant cannot share an id with something that stands.
    file["sections"]["power"]["next_id"] = 1;
    engine::LogCapture log;
    ASSERT_TRUE(CitySave::apply(file.dump(), s.city).ok);
    EXPECT_EQ(s.city.power.plant_ids, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(s.city.power.next_id, 5);
    // The save names the kind without its prefix, and the warning gives the full id.
    EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, "power.fusion"));
}

TEST(CityPowerSave, UndoRestoresThePlantsAndLines) {
    SavedPower s;
    // The snapshot is taken before both edits. The restore has to take back an added line and
    // bring back a removed plant in one step.
    const std::any before = s.city.power.snapshot();
    (void)s.city.power.add_line({0.0, 50.0}, {0.0, 90.0});
    EXPECT_TRUE(s.city.power.remove_at(s.city, {-60.3, 29.7}, 1.0).ok);
    s.city.power.restore(before);
    EXPECT_EQ(s.city.power.to_dict().dump(), std::any_cast<Json>(before).dump());
    // The restored rows no longer match the last solve, so the store must ask for a new one.
    EXPECT_TRUE(s.city.power.dirty());
    // A snapshot that holds nothing stands for a store with nothing in it, and the id counter
    // starts again at 1.
    s.city.power.restore(std::any{});
    EXPECT_TRUE(s.city.power.plant_ids.empty());
    EXPECT_EQ(s.city.power.next_id, 1);
}

}  // namespace
}  // namespace quarrow
