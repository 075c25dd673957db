/*
 * Drives the water and sewage store of a City through its networks, supply, placement rules,
 * upkeep, undo and save format. The supply tests lay a street, add pumps, outflows and pipes
 * straight to the store, and call recompute before reading what is served, because adding alone
 * does not update the results. The placement tests go through city.utilities instead, where land,
 * water and spacing are checked. Later tests let the clock, the history or the save reader do the
 * recomputing or restoring. Positions are in metres, and many cases sit just inside and just
 * outside a limit.
 */
#include "app/utilities/city_water.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/road_fixtures.hpp"
#include "app/city/save/city_save.hpp"
#include "engine/core/log_capture.hpp"

namespace quarrow {
namespace {

using Json = CityWater::Json;
using Kind = CityWater::Kind;
using ::testing::ElementsAre;

// Sets the water pollution of every cell of the chunk around p to a level
// (0..1 of the field's scale), as a loaded save would.
void pollute(City& city, glm::dvec2 p, double level) {
    // The ASSERT below leaves this helper only, not the test that called it; the test then runs on
    // with the field unpolluted and fails at its own checks.
    const int field = city.fields.index("water_pollution");
    ASSERT_GE(field, 0);
    // The level becomes a whole number of field units, rounded to nearest, so a level reads back
    // exactly only if level x scale is whole.
    const auto value = static_cast<std::uint32_t>(std::lround(level * city.fields.def(field).scale));
    CityFields::Decoded d;
    CityFields::Decoded::Entry& e = d.values[field];
    e.chunks.push_back(CityFields::chunk_of(CityFields::cell_of(p)));
    for (int k = 0; k < CityFields::CHUNK * CityFields::CHUNK; ++k) {
        // Two bytes a cell, low byte first, for CHUNK x CHUNK cells; one chunk entry is followed
        // by the bytes of just that chunk.
        e.bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
        e.bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    city.fields.load_decoded(d);
}

// The pollution put out at the cell under p, as the last recompute wrote it. This is the source,
// not the level that pollute() sets.
std::int32_t source_at(const City& city, glm::dvec2 p) {
    const int field = city.fields.index("water_pollution");
    return city.fields.sources(field)[static_cast<std::size_t>(CityFields::at(CityFields::cell_of(p)))];
}

// A two-lane street (7 m wide) along y = 0 from x = -200 to 200 on a flat
// map, and houses on its south side that need what the test asks.
struct WaterStreet {
    City city;
    std::vector<std::int32_t> south;  // free plots south of the street, west to east

    // Expectations here are EXPECT, since gtest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    WaterStreet() {
        EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-200.0, 0.0}, {200.0, 0.0}}).ok);
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(city.plots->count()); ++i) {
            if (city.plots->centre[static_cast<std::size_t>(i)].y < 0.0) south.push_back(i);
        }
        // The plots' own order is not relied on: sorting indices by x makes needing() fill the
        // street from its west end.
        std::sort(south.begin(), south.end(), [this](std::int32_t a, std::int32_t b) {
            return city.plots->centre[static_cast<std::size_t>(a)].x < city.plots->centre[static_cast<std::size_t>(b)].x;
        });
    }
    // A building needing `need` units (homes x 2 + jobs) on the next free plot.
    BuildingId needing(std::int64_t need) {
        // Each call takes a new plot, so one test can hold several buildings, and a test that
        // needs them in id order creates them in that order.
        EXPECT_LT(used, south.size());
        const std::int32_t plot = south[used++];
        const std::int32_t one[] = {plot};
        (void)city.paint_zone(one, City::RESIDENTIAL);
        City::BuildingOrder order;
        // Homes count 2 and jobs 1, so any need can be met exactly: 975 gives 487 homes and 1 job,
        // 974 + 1. The check further down compares this with the store's own formula.
        order.homes = static_cast<std::int32_t>(need / 2);
        order.jobs = static_cast<std::int32_t>(need % 2);
        const BuildingId id = city.add_building(plot, order);
        EXPECT_TRUE(id);
        EXPECT_EQ(CityWater::need(city.buildings, city.buildings.row(id)), need);
        return id;
    }
    std::uint8_t bits(BuildingId id) const { return city.water.served_bits(id); }
    // Index into south of the next plot to hand out; it only grows.
    std::size_t used = 0;
};

// ---------------------------------------------------------------- networks

TEST(CityWaterNetworks, PumpsAndPipesJoinWithinTheirReach) {
    // pump_joined and served are separate results: a pump can be joined to a pipe whose far end
    // reaches no street, and then the house stays dry.
    struct Case {
        const char* what;
        std::vector<glm::dvec2> pipes;  // two ends a pipe
        glm::dvec2 pump;
        bool pump_joined;
        bool served;
    };
    // Reach to a street is measured from the centre line, so half the 7 m width is added: 3.5 + 40
    // = 43.5 m for a pump, 3.5 + 6 = 9.5 m for a pipe end. Between two pipes there is no width to
    // add, so 5 m joins and 7 m does not. In the pipe cases the pump stands 30 m past a pipe's far
    // end, well within its own 40 m.
    const Case cases[] = {
        {"a pump 41 m from the centre line (41 <= 3.5 + 40)", {}, {0.0, 41.0}, true, true},
        {"a pump 43.5 m from it", {}, {0.0, 43.5}, true, true},
        {"a pump 44 m from it stands alone", {}, {0.0, 44.0}, false, false},
        {"a pipe end 9 m from the centre line (9 <= 3.5 + 6)", {{0.0, 9.0}, {0.0, 100.0}}, {0.0, 130.0}, true, true},
        {"a pipe end 10 m from it", {{0.0, 10.0}, {0.0, 100.0}}, {0.0, 130.0}, true, false},
        {"an end 5 m from the middle of another pipe",
         {{0.0, 9.0}, {0.0, 100.0}, {5.0, 60.0}, {200.0, 60.0}}, {230.0, 60.0}, true, true},
        {"an end 7 m from it", {{0.0, 9.0}, {0.0, 100.0}, {7.0, 60.0}, {200.0, 60.0}}, {230.0, 60.0}, true, false},
    };
    for (const Case& c : cases) {
        WaterStreet s;
        const BuildingId house = s.needing(10);
        // Points are read in pairs, and writing the bound as k + 1 < size also handles the empty
        // list. The store's add calls are used because placing through the utilities would refuse
        // a pump on this dry, flat map.
        for (std::size_t k = 0; k + 1 < c.pipes.size(); k += 2) s.city.water.add_pipe(c.pipes[k], c.pipes[k + 1]);
        s.city.water.add(Kind::PUMP, c.pump);
        s.city.water.recompute(s.city);
        EXPECT_EQ(s.city.water.joined(0), c.pump_joined) << c.what;
        // Equality, not a bit test: with no outflow in the city the sewage bit must stay clear
        // too.
        EXPECT_EQ(s.bits(house) == CityWater::HAS_WATER, c.served) << c.what;
        // Water wets the whole street network or none of it, so the count is either the city's
        // segment count or 0.
        EXPECT_EQ(s.city.water.wet_segments().size(), c.served ? s.city.segment_count() : 0u) << c.what;
        if (!c.pump_joined) {
            EXPECT_TRUE(s.city.water.served().empty()) << c.what;
        }
    }
}

TEST(CityWaterNetworks, ABuildingOnAnotherNetworkGoesWithout) {
    WaterStreet s;
    const BuildingId house = s.needing(10);
    // A second street far away with a plentiful pump beside it.
    ASSERT_TRUE(s.city.add_road(std::vector<glm::dvec2>{{-200.0, 500.0}, {200.0, 500.0}}).ok);
    // Both stand 30 m from the second street, within 43.5 m, so they are joined there while the
    // first street, 500 m away, gets nothing from them.
    s.city.water.add(Kind::PUMP, {0.0, 530.0});
    s.city.water.add(Kind::OUTFLOW, {50.0, 530.0});
    s.city.water.recompute(s.city);
    EXPECT_TRUE(s.city.water.joined(0));
    EXPECT_EQ(s.bits(house), 0);
    EXPECT_FALSE(s.city.water.served().contains(house));
    // A pipe between the streets brings both.
    s.city.water.add_pipe({0.0, 5.0}, {0.0, 495.0});
    // Each pipe end lies 5 m from a centre line, under the 9.5 m limit, so the two streets become
    // one network. The change shows only after this second recompute.
    s.city.water.recompute(s.city);
    EXPECT_EQ(s.bits(house), CityWater::HAS_WATER | CityWater::HAS_SEWAGE);
}

// ---------------------------------------------------------------- capacities

TEST(CityWaterSupply, APumpGivesLessAndDirtyWaterByThePollutionItDraws) {
    // units is the pump's whole output at that level, which lets the test fill it exactly and then
    // ask for one unit more.
    struct Case {
        double level;
        std::int64_t units;
        bool dirty;
    };
    // floor(1200 x (1 - 0.75 x level)); dirty from 0.15 on.
    for (const Case c : {Case{0.25, 975, true}, Case{1.0, 300, true}, Case{0.0, 1200, false}, Case{0.125, 1087, false}}) {
        // Traced: 0.25 gives 1200 x 0.8125 = 975; 1.0 gives 1200 x 0.25 = 300; 0.125 gives 1200 x
        // 0.90625 = 1087.5, cut to 1087. The last one tells a floor from a rounding.
        WaterStreet s;
        const BuildingId all = s.needing(c.units);
        const BuildingId one_more = s.needing(1);
        s.city.water.add(Kind::PUMP, {0.0, 30.0});
        // Pollution has to be in the field before the recompute, which is when the pump samples
        // it.
        pollute(s.city, {0.0, 30.0}, c.level);
        s.city.water.recompute(s.city);
        EXPECT_FLOAT_EQ(s.city.water.levels()[0], static_cast<float>(c.level)) << c.level;
        EXPECT_EQ(s.bits(all), CityWater::HAS_WATER) << c.level;
        EXPECT_EQ(s.bits(one_more), 0) << c.level;
        EXPECT_EQ(s.city.water.drinks_dirty(all), c.dirty) << c.level;
        // A building left without water is not marked dirty, even when the pump on its network
        // draws polluted water.
        EXPECT_FALSE(s.city.water.drinks_dirty(one_more)) << c.level;
    }
}

// Traced with a clean pump of 1200: 700 leaves 500, 600 does not fit and is skipped whole, 400
// fits and leaves 100. A building that cannot be served does not end the round for those after it.
TEST(CityWaterSupply, BuildingsAreServedInIdOrderWhileTheirNeedIsLeft) {
    WaterStreet s;
    const BuildingId five = s.needing(700);
    const BuildingId nine = s.needing(600);
    const BuildingId twelve = s.needing(400);
    const BuildingId nothing = s.needing(0);
    // Serving goes by id, so the result below means something only if the ids rise in the order of
    // creation.
    ASSERT_LT(five, nine);
    ASSERT_LT(nine, twelve);
    s.city.water.add(Kind::PUMP, {0.0, 30.0});
    s.city.water.recompute(s.city);
    EXPECT_EQ(s.bits(five), CityWater::HAS_WATER);
    EXPECT_EQ(s.bits(nine), 0);
    EXPECT_EQ(s.bits(twelve), CityWater::HAS_WATER);
    // 100 units are left, and a building that needs none gets water anyway.
    EXPECT_EQ(s.bits(nothing), CityWater::HAS_WATER);
    EXPECT_TRUE(s.city.water.dirty().empty());
}

// The sewage taken is spread evenly over the outflows joined to a network, so a second one halves
// the pollution at each place without lowering the total of 6400.
TEST(CityWaterSupply, OutflowsShareTheirNetworksPollution) {
    for (const int outflows : {1, 2}) {
        WaterStreet s;
        s.needing(500);
        s.needing(300);
        const glm::dvec2 at[] = {{-150.0, 30.0}, {150.0, 30.0}};
        for (int k = 0; k < outflows; ++k) s.city.water.add(Kind::OUTFLOW, at[k]);
        s.city.water.recompute(s.city);
        // 800 units taken: 800 x 8 at one outflow, half of it at each of two.
        for (int k = 0; k < outflows; ++k) EXPECT_EQ(source_at(s.city, at[k]), 6400 / outflows) << outflows;
        // Wet segments come from pumps; a network with outflows alone has none, although its
        // sewage is being taken.
        EXPECT_EQ(s.city.water.wet_segments().size(), 0u);
        // A new recompute writes the sources afresh.
        s.city.water.recompute(s.city);
        // Were the sources added to instead of replaced, this second run would double the value.
        EXPECT_EQ(source_at(s.city, at[0]), 6400 / outflows);
        s.city.water.clear();
        // With the outflows gone the recompute must also wipe the source they left, not merely
        // skip writing it.
        s.city.water.recompute(s.city);
        EXPECT_EQ(source_at(s.city, at[0]), 0);
    }
}

// tick_count is set by hand, so the store's own schedule is tested without running the clock.
// last_tick() holds the tick of the latest recompute.
TEST(CityWaterSupply, TheRecomputeFollowsItsCadence) {
    WaterStreet s;
    CityWater& w = s.city.water;
    s.city.tick_count = 3;
    w.tick(s.city);  // never computed: at once
    EXPECT_EQ(w.last_tick(), 3);
    EXPECT_FALSE(w.stale());
    w.mark_stale();
    // Being stale is not enough to recompute at once: the store marked at tick 3 waits through 4
    // to 7 and runs at 8.
    for (const std::int64_t t : {4, 5, 6, 7}) {
        s.city.tick_count = t;
        w.tick(s.city);
    }
    EXPECT_EQ(w.last_tick(), 3);
    s.city.tick_count = 8;
    w.tick(s.city);
    EXPECT_EQ(w.last_tick(), 8);
    // Unchanged, it still recomputes every 64 ticks.
    s.city.tick_count = 71;
    // 71 - 8 = 63 ticks, one short of the interval; at 72 it is 64 and the recompute runs with
    // nothing marked stale.
    w.tick(s.city);
    EXPECT_EQ(w.last_tick(), 8);
    s.city.tick_count = 72;
    w.tick(s.city);
    EXPECT_EQ(w.last_tick(), 72);
}

// ---------------------------------------------------------------- placing

// A hilly map 10 m high with a lake round (300, 300) inside the owned land
// and another round (1500, 0) outside it.
CityTerrain water_lakes() {
    // The height depends on the distance to the nearer lake centre: under 100 m it is -5,
    // otherwise 10. At (300, 215) the distance is 85, which is water; at (300, 175) it is 125,
    // which is land.
    return road_fixtures::shaped([](double x, double y) {
        const double near = std::min(std::hypot(x - 300.0, y - 300.0), std::hypot(x - 1500.0, y));
        return near < 100.0 ? -5.0 : 10.0;
    });
}

TEST(CityWaterPlacing, EveryRuleAndItsMessage) {
    City city;
    city.set_terrain(water_lakes());
    // This pump is what the spacing cases are measured from, so it must be placed first.
    ASSERT_TRUE(city.utilities.place(city, CityWater::PUMP, {300.0, 300.0}).ok);
    struct Case {
        const char* id;
        glm::dvec2 p;
        const char* why;
    };
    // Points are picked so that one rule decides. The outflow at (1500, 0) is on the outer lake,
    // so only ownership can refuse it. 19 m from the pump is too close and 20 m is accepted, so
    // the limit itself is allowed. A pipe may start on dry land.
    const Case cases[] = {
        {"water.pump", {0.0, 0.0}, "must be on water"},
        {"water.outflow", {1500.0, 0.0}, "not the city's land"},
        {"water.outflow", {319.0, 300.0}, "too close to another building"},
        {"water.outflow", {320.0, 300.0}, ""},
        {"water.tower", {300.0, 340.0}, "unknown building"},
        {"water.pipe", {0.0, 0.0}, ""},
        {"water.pipe", {1500.0, 0.0}, "not the city's land"},
    };
    for (const Case& c : cases) EXPECT_EQ(city.utilities.can_place(city, c.id, c.p), c.why) << c.id << " " << c.p.x;
    // can_place accepts a single point for a pipe because a drag has to start somewhere; place
    // still refuses it, as a pipe needs two ends.
    const FacilityStore::Placed pipe = city.utilities.place(city, CityWater::PIPE, {0.0, 0.0});
    EXPECT_FALSE(pipe.ok);
    EXPECT_EQ(pipe.error, "drag a pipe from one point to another");
    EXPECT_EQ(city.utilities.place(city, CityWater::OUTFLOW, {310.0, 300.0}).error, "too close to another building");
    const FacilityStore::Placed outflow = city.utilities.place(city, CityWater::OUTFLOW, {330.0, 300.0});
    ASSERT_TRUE(outflow.ok);
    // The refused attempts before this used up no id: the pump has 1 and the outflow gets 2.
    EXPECT_EQ(outflow.id.value(), 2);
    EXPECT_EQ(city.water.pos[1], glm::dvec2(330.0, 300.0));
    EXPECT_EQ(city.water.count(Kind::OUTFLOW), 1);
}

TEST(CityWaterPlacing, APipeLiesOnTheCitysLandAllAlong) {
    City city;
    city.set_terrain(water_lakes());
    // The tile north-east of the centre is owned too; the two touch only at a corner.
    city.terrain.set_active(3, 3);
    struct Case {
        const char* id;
        glm::dvec2 a;
        glm::dvec2 b;
        const char* why;
    };
    // The length limit includes 6 m itself. The line from (990, 900) to (1100, 1010) follows y = x
    // - 90 and so passes beside the shared corner, over land not owned; the one from (990, 990) to
    // (1010, 1010) goes along y = x.
    const Case cases[] = {
        {"water.pump", {0.0, 0.0}, {0.0, 50.0}, "unknown building"},
        {"water.pipe", {0.0, 0.0}, {0.0, 5.9}, "too short"},
        {"water.pipe", {900.0, 0.0}, {1100.0, 0.0}, "not the city's land"},
        // Both ends on owned land, the middle across the tile between them.
        {"water.pipe", {990.0, 900.0}, {1100.0, 1010.0}, "not the city's land"},
        {"water.pipe", {990.0, 990.0}, {1010.0, 1010.0}, ""},
        {"water.pipe", {0.0, 0.0}, {0.0, 6.0}, ""},
    };
    for (const Case& c : cases) {
        const FacilityStore::Placed r = city.utilities.place_line(city, c.id, c.a, c.b);
        EXPECT_EQ(r.ok, std::string(c.why).empty()) << c.a.x << " " << c.a.y;
        EXPECT_EQ(r.error, c.why) << c.a.x << " " << c.a.y;
    }
    EXPECT_EQ(city.water.pipe_count(), 2u);
    // Refused pipes add no length: 6 + 28.28 m from the two accepted ones.
    EXPECT_NEAR(city.water.pipe_length(), 6.0 + std::hypot(20.0, 20.0), 1e-9);
}

// The pick radius is a minimum for facilities but the real limit for pipes, which is why the calls
// below use different radii.
TEST(CityWaterPlacing, PickAndRemoveTakeTheNearest) {
    City city;
    city.set_terrain(water_lakes());
    ASSERT_TRUE(city.utilities.place(city, CityWater::PUMP, {300.0, 300.0}).ok);
    ASSERT_TRUE(city.utilities.place(city, CityWater::OUTFLOW, {330.0, 300.0}).ok);
    ASSERT_TRUE(city.utilities.place_line(city, CityWater::PIPE, {0.0, 0.0}, {0.0, 100.0}).ok);
    // Within 8 m of a pump whatever the radius; its footprint's square.
    const FacilityStore::Pick pump = city.utilities.pick_at(city, {307.0, 300.0}, 1.0);
    ASSERT_EQ(pump.quad.size(), 4u);
    // Corners 0 and 2 are opposite, so their x values differ by the full 12 m side.
    EXPECT_NEAR(std::abs(pump.quad[0].x - pump.quad[2].x), 12.0, 1e-9);
    EXPECT_TRUE(city.utilities.pick_at(city, {309.0, 320.0}, 1.0).empty());
    // 2 m from the pipe is within the radius of 3 and 4 m is not; no fixed reach is added for
    // pipes.
    const FacilityStore::Pick pipe = city.utilities.pick_at(city, {2.0, 50.0}, 3.0);
    EXPECT_THAT(pipe.line, ElementsAre(glm::dvec2(0.0, 0.0), glm::dvec2(0.0, 100.0)));
    EXPECT_TRUE(city.utilities.pick_at(city, {4.0, 50.0}, 3.0).empty());
    // The outflow is nearer than the pump.
    ASSERT_TRUE(city.utilities.remove_at(city, {323.0, 300.0}, 1.0).ok);
    // The point is 7 m from the outflow and 23 m from the pump.
    EXPECT_EQ(city.water.count(Kind::OUTFLOW), 0);
    EXPECT_EQ(city.water.count(Kind::PUMP), 1);
    const EditResult none = city.utilities.remove_at(city, {600.0, 600.0}, 1.0);
    EXPECT_FALSE(none.ok);
    // An empty error means there was nothing to remove, as opposed to a refusal with a reason,
    // which would stop the search through the stores.
    EXPECT_EQ(none.error, "");
    const std::vector<FacilityStore::Footprint> f = city.water.footprints();
    // The pipe is still in the store but has no footprint, so only the pump is listed.
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].size, glm::dvec2(12.0, 12.0));
    EXPECT_EQ(f[0].height, 6.0);
    EXPECT_EQ(f[0].color, 0x3f8fd2u);
}

// ---------------------------------------------------------------- the city's own

TEST(CityWaterInTheCity, TheCityBindsItAsTheFirstStoreWithItsChecksAndLines) {
    City city;
    EXPECT_EQ(city.utilities.store("water"), &city.water);
    const std::vector<FacilityKind> kinds = city.utilities.kinds();
    // An ASSERT, because the lines below index the first three kinds.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0].id, "water.pump");
    EXPECT_EQ(kinds[1].id, "water.outflow");
    EXPECT_EQ(kinds[2].id, "water.pipe");
    EXPECT_TRUE(kinds[2].line);
    EXPECT_EQ(kinds[2].cost_per_m, 3.0);
    EXPECT_EQ(kinds[1].unlock, "utility.sewage");
    const std::vector<std::string> lines = city.budget.expense_lines();
    const auto buses = std::find(lines.begin(), lines.end(), "buses");
    ASSERT_NE(buses, lines.end());
    // Guards the two reads after "buses": the line itself and two more must exist before end().
    ASSERT_GE(lines.end() - buses, 3);
    EXPECT_EQ(*(buses + 1), "water");
    EXPECT_EQ(*(buses + 2), "sewage");
    EXPECT_TRUE(city.utilities.registered(Utility::WATER));
    EXPECT_TRUE(city.utilities.registered(Utility::SEWAGE));
}

TEST(CityWaterInTheCity, UpkeepGoesOnTheBudgetLines) {
    City city;
    city.water.add(Kind::PUMP, {0.0, 0.0});
    city.water.add(Kind::PUMP, {100.0, 0.0});
    city.water.add(Kind::OUTFLOW, {200.0, 0.0});
    city.water.add_pipe({0.0, 0.0}, {0.0, 1000.0});
    // 2 x 1.5 for the pumps plus 1000 m x 0.0005 for the pipe makes 3.5. Pipes are charged to
    // water alone; the sewage line carries just the outflow.
    EXPECT_DOUBLE_EQ(city.water.water_upkeep(city), 2 * 1.5 + 1000.0 * 0.0005);
    EXPECT_DOUBLE_EQ(city.water.sewage_upkeep(city), 1.2);
}

// On a flat map nothing needs water; on a hilly one both are needed once
// unlocked, and the clock's own phase serves them.
TEST(CityWaterInTheCity, WhatABuildingLacksFollowsTheMapTheUnlocksAndTheClock) {
    City city;
    CitySim sim(city);
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-200.0, 0.0}, {200.0, 0.0}}).ok);
    const std::int32_t plot = city.plots->within({0.0, -10.0}, 30.0).front();
    const std::int32_t one[] = {plot};
    (void)city.paint_zone(one, City::RESIDENTIAL);
    City::BuildingOrder order;
    order.homes = 4;
    const BuildingId house = city.add_building(plot, order);
    ASSERT_TRUE(house);
    EXPECT_EQ(city.utilities.missing(city, house), UtilitySet{});
    EXPECT_EQ(city.utilities.place(city, CityWater::PUMP, {0.0, 30.0}).error, "must be on water");

    // The same street on a hilly map, before and after the unlocks.
    City hilly;
    CitySim clock(hilly);
    // The terrain is set before the road and the plots, so they are laid on the map the test is
    // about.
    hilly.set_terrain(water_lakes());
    ASSERT_TRUE(hilly.add_road(std::vector<glm::dvec2>{{100.0, 175.0}, {300.0, 175.0}}).ok);
    const std::int32_t lot = hilly.plots->within({200.0, 165.0}, 30.0).front();
    const std::int32_t lots[] = {lot};
    (void)hilly.paint_zone(lots, City::RESIDENTIAL);
    const BuildingId home = hilly.add_building(lot, order);
    ASSERT_TRUE(home);
    // The map is hilly now, yet nothing is lacking until the unlocks are reached.
    EXPECT_TRUE(hilly.utilities.works(hilly, home));
    ASSERT_TRUE(hilly.progression.mark_reached("hamlet"));
    EXPECT_EQ(hilly.utilities.missing(hilly, home), (UtilitySet{Utility::WATER, Utility::SEWAGE}));
    // A pump on the lake 40 m past the street's end, then the clock's tick.
    ASSERT_TRUE(hilly.utilities.place(hilly, CityWater::PUMP, {300.0, 215.0}).ok);
    // One tick is enough here because the store has not been computed yet, and a first recompute
    // does not wait.
    clock.tick();
    EXPECT_TRUE(hilly.water.joined(0));
    EXPECT_EQ(hilly.utilities.missing(hilly, home), UtilitySet{Utility::SEWAGE});
    // This point is about 93 m from the lake's centre, so on water, about 30 m from the pump and
    // 37 m from the street. The store has been computed by now, so the change waits for its next
    // turn and the clock is run until it is no longer stale.
    ASSERT_TRUE(hilly.utilities.place(hilly, CityWater::OUTFLOW, {270.0, 212.0}).ok);
    while (hilly.water.stale()) clock.tick();
    EXPECT_TRUE(hilly.utilities.works(hilly, home));
}

TEST(CityWaterInTheCity, UndoTakesBackAPumpAndItsService) {
    City city;
    city.set_terrain(water_lakes());
    CityHistory history(city);
    ASSERT_TRUE(history.run([&] { return city.utilities.place(city, CityWater::PUMP, {300.0, 300.0}); }).ok);
    ASSERT_TRUE(history.run([&] { return city.utilities.place_line(city, CityWater::PIPE, {0.0, 0.0}, {0.0, 50.0}); }).ok);
    // Clears the stale flag first, so that finding it set after the undo proves the undo set it.
    city.water.recompute(city);
    EXPECT_FALSE(city.water.stale());
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.water.pipe_count(), 0u);
    EXPECT_EQ(city.water.facility_count(), 1u);
    // The id counter goes back with the pipe, from 3 to 2, so a redo or a new placement gives out
    // the same id again.
    EXPECT_EQ(city.water.next_id, 2);
    EXPECT_TRUE(city.water.stale());
    // -1 stands for never computed, so the next tick recomputes at once and does not serve from
    // results of the undone state.
    EXPECT_EQ(city.water.last_tick(), -1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.water.facility_count(), 0u);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(city.water.pos, std::vector<glm::dvec2>{glm::dvec2(300.0, 300.0)});
    // Emptying the city empties the store.
    city.clear();
    EXPECT_EQ(city.water.facility_count(), 0u);
    EXPECT_EQ(city.water.next_id, 1);
}

// ---------------------------------------------------------------- the save

// A hilly city with a pump, a pipe and an outflow.
struct SavedWorks {
    // Placed in the order pump, pipe, outflow, the three get ids 1, 2 and 3 from one shared
    // counter. There is no street, which leaves the facilities unjoined.
    City city;
    SavedWorks() {
        city.set_terrain(water_lakes());
        EXPECT_TRUE(city.utilities.place(city, CityWater::PUMP, {300.25, 300.5}).ok);
        EXPECT_TRUE(city.utilities.place_line(city, CityWater::PIPE, {1.0 / 3.0, 0.0}, {0.0, 50.0}).ok);
        EXPECT_TRUE(city.utilities.place(city, CityWater::OUTFLOW, {330.0, 300.0}).ok);
    }
};

TEST(CityWaterSave, TheSectionRoundTripsByteForByte) {
    SavedWorks s;
    const Json d = s.city.water.to_dict();
    // Coordinates are stored as whole numbers of 1/65536 m: 300.25 x 65536 = 19677184, and 1/3
    // becomes 21845. Facility rows are id, kind, x, y; pipe rows are id and both ends.
    EXPECT_EQ(d.dump(), "{\"layout\":1,\"next_id\":4,\"facilities\":[[1,0,19677184,19693568],[3,1,21626880,19660800]],"
                        "\"pipes\":[[2,21845,0,0,3276800]],\"dirty\":[]}");
    const std::unique_ptr<CityWater> back = CityWater::from_dict(d);
    ASSERT_TRUE(back);
    // 1/3 is not kept exactly, but 21845 reads back to a value that writes 21845 again, so the
    // text is stable after the first save.
    EXPECT_EQ(back->to_dict().dump(), d.dump());
    // Dirty buildings come back ascending, and the file holds the section as written.
    const std::unique_ptr<CityWater> dirty =
        CityWater::from_dict(Json::parse(R"({"layout": 1, "next_id": 1.0, "dirty": [7, 3.0]})"));
    // Whole numbers written as 1.0 or 3.0 are accepted and written back as integers; the absent
    // lists come back as empty ones.
    ASSERT_TRUE(dirty);
    EXPECT_TRUE(dirty->drinks_dirty(BuildingId{3}));
    EXPECT_EQ(dirty->to_dict().dump(), R"({"layout":1,"next_id":1,"facilities":[],"pipes":[],"dirty":[3,7]})");

    const std::string text = CitySave::to_text(s.city);
    City loaded;
    const CitySave::LoadResult r = CitySave::apply(text, loaded);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(loaded.water.to_dict().dump(), d.dump());
    // The whole file comes back the same but for the time of saving.
    Json again = Json::parse(CitySave::to_text(loaded));
    Json first = Json::parse(text);
    // The meta section holds the time of saving, so it is dropped from both sides before the texts
    // are compared.
    again["sections"].erase("meta");
    first["sections"].erase("meta");
    EXPECT_EQ(again.dump(), first.dump());
    // The reader recomputed it at once: the pump and outflow are known alone.
    EXPECT_FALSE(loaded.water.stale());
    EXPECT_FALSE(loaded.water.joined(0));
}

TEST(CityWaterSave, EveryDamagedSectionIsRefusedAndTheCityStays) {
    // Each entry has a single fault in an otherwise sound section. With next_id 4 an id must be
    // from 1 to 3, so 4 and 0 both fail; facilities and pipes share their ids, so a pipe may not
    // reuse a facility's 2.
    const char* const cases[] = {
        R"({"next_id": 1})",
        R"({"layout": 2, "next_id": 1})",
        R"({"layout": 1})",
        R"({"layout": 1, "next_id": 1.5})",
        R"({"layout": 1, "next_id": 4, "facilities": {}})",
        R"({"layout": 1, "next_id": 4, "pipes": 3})",
        R"({"layout": 1, "next_id": 4, "dirty": "none"})",
        R"({"layout": 1, "next_id": 4, "facilities": [[4, 0, 0, 0]]})",
        R"({"layout": 1, "next_id": 4, "facilities": [[0, 0, 0, 0]]})",
        R"({"layout": 1, "next_id": 4, "facilities": [[1, 2, 0, 0]]})",
        R"({"layout": 1, "next_id": 4, "facilities": [[1, 0, 0]]})",
        R"({"layout": 1, "next_id": 4, "facilities": [[1, 0, 0.5, 0]]})",
        R"({"layout": 1, "next_id": 4, "facilities": [[1, 0, 0, 0], [1, 1, 0, 0]]})",
        R"({"layout": 1, "next_id": 4, "facilities": [[2, 0, 0, 0]], "pipes": [[2, 0, 0, 0, 0]]})",
        R"({"layout": 1, "next_id": 4, "pipes": [[1, 0, 0, 0]]})",
        R"({"layout": 1, "next_id": 4, "pipes": [[1, 0, 0, 0, "0"]]})",
        R"({"layout": 1, "next_id": 4, "dirty": [0]})",
        R"({"layout": 1, "next_id": 4, "dirty": [2.5]})",
    };
    // One city serves for the whole loop, so a load that changed it before failing would show up
    // in the comparison with before.
    SavedWorks s;
    const std::string text = CitySave::to_text(s.city);
    const std::string before = s.city.water.to_dict().dump();
    engine::LogCapture log;
    for (const char* section : cases) {
        EXPECT_FALSE(CityWater::from_dict(Json::parse(section))) << section;
        Json file = Json::parse(text);
        // Only the water section is replaced in a good file, so the refusal and its message can
        // come from nothing else.
        file["sections"]["water"] = Json::parse(section);
        const CitySave::LoadResult r = CitySave::apply(file.dump(), s.city);
        EXPECT_FALSE(r.ok) << section;
        EXPECT_EQ(r.error, "The save's water and sewage are damaged.") << section;
        EXPECT_EQ(s.city.water.to_dict().dump(), before) << section;
    }
    // Rows in any id order, and a missing list, are sound.
    EXPECT_TRUE(CityWater::from_dict(Json::parse(
        R"({"layout": 1, "next_id": 4, "facilities": [[3, 1, 0, 0], [1, 0, 0, 0]], "pipes": [[2, 0, 0, 0, 0]]})")));
    // A damaged snapshot empties the store.
    s.city.water.restore(Json::parse(cases[0]));
    // Restoring has no way to refuse as loading does: a section that cannot be read leaves an
    // empty store with its counter back at 1, not the old contents.
    EXPECT_EQ(s.city.water.facility_count(), 0u);
    EXPECT_EQ(s.city.water.next_id, 1);
}

}  // namespace
}  // namespace quarrow
