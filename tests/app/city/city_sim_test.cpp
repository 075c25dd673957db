#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/hooks/city_budget_hook.hpp"
#include "app/city/hooks/city_goods_hook.hpp"
#include "app/city/hooks/city_parking_hook.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "tests/app/utilities/source_store.hpp"
#include "households_fixtures.hpp"

namespace quarrow {
namespace {

// A clock that moves on by a fixed step every time it is read, so that every
// phase seems to take that long.
struct SteppedClock {
    std::int64_t usec = 0;
    std::int64_t step = 0;
    CitySim::MicroClock fn() {
        return [this] {
            const std::int64_t t = usec;
            usec += step;
            return t;
        };
    }
};

struct FixedNet : CityBudgetHook {
    double per_tick = 0.0;
    int months = 0;
    std::vector<std::int64_t> month_ticks;
    double collect_lines(City&) override { return per_tick; }
    double net(const City&) const override { return per_tick; }
    void end_month(City& c) override { month_ticks.push_back(c.tick_count); }
};

struct SimFixture : ::testing::Test {
    City city;
    SteppedClock clock;
    CitySim sim{city, clock.fn()};
};

TEST_F(SimFixture, NetIncomePaysWholeDollarsAndCarriesTheFraction) {
    FixedNet net;
    net.per_tick = 2.75;
    sim.budget = &net;
    const std::int64_t start = city.money;
    std::vector<std::int64_t> paid;
    std::vector<double> carries;
    for (int i = 0; i < 5; ++i) {
        const std::int64_t before = city.money;
        sim.collect();
        paid.push_back(city.money - before);
        carries.push_back(sim.settle().carry);
    }
    EXPECT_EQ(paid, (std::vector<std::int64_t>{2, 3, 3, 3, 2}));
    EXPECT_EQ(carries, (std::vector<double>{0.75, 0.5, 0.25, 0.0, 0.75}));
    EXPECT_EQ(city.money - start, 13);
    EXPECT_DOUBLE_EQ(sim.last_income, 2.75);
    EXPECT_DOUBLE_EQ(sim.income(), 2.75);

    // A loss of a quarter with no carry takes a dollar and leaves three quarters.
    sim.reset();
    net.per_tick = -0.25;
    const std::int64_t before = city.money;
    sim.collect();
    EXPECT_EQ(city.money - before, -1);
    EXPECT_DOUBLE_EQ(sim.settle().carry, 0.75);
}

TEST_F(SimFixture, ResetKeepsTheCarryWithinADollar) {
    struct Case {
        double given;
        double kept;
    };
    for (const Case c : {Case{0.5, 0.5}, Case{0.0, 0.0}, Case{1.0, 0.0}, Case{2.25, 0.25}, Case{-0.25, 0.75},
                         Case{-1e-300, 0.0}, Case{std::nan(""), 0.0}, Case{INFINITY, 0.0}, Case{-INFINITY, 0.0}}) {
        sim.reset(c.given);
        const double kept = sim.settle().carry;
        EXPECT_GE(kept, 0.0) << c.given;
        EXPECT_LT(kept, 1.0) << c.given;
        EXPECT_DOUBLE_EQ(kept, c.kept) << c.given;
    }
}

TEST_F(SimFixture, PausedFramesDoNothing) {
    sim.set_speed(0);
    EXPECT_TRUE(sim.paused());
    EXPECT_EQ(sim.run_frame(10.0), 0);
    EXPECT_EQ(sim.accumulator(), 0.0);
    EXPECT_EQ(sim.advance(10.0), 0);
    EXPECT_EQ(city.tick_count, 0);
    // tick and finish_tick still run when called.
    sim.tick();
    EXPECT_EQ(city.tick_count, 1);
}

TEST_F(SimFixture, ALongFrameRunsAtMostFourTicksASpeedUnbudgeted) {
    struct Case {
        int speed;
        int ticks;
    };
    for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}}) {
        city.tick_count = 0;
        sim.reset();
        sim.set_speed(c.speed);
        EXPECT_EQ(sim.run_frame(10.0, 0.0), c.ticks) << c.speed;
        EXPECT_EQ(city.tick_count, c.ticks);
        EXPECT_FALSE(sim.ticking());
        EXPECT_DOUBLE_EQ(sim.accumulator(), CitySim::STEP);
    }
    sim.reset();
    sim.set_speed(1);
    EXPECT_EQ(sim.advance(10.0), 4);
    EXPECT_DOUBLE_EQ(sim.accumulator(), CitySim::STEP);
}

TEST_F(SimFixture, AnOnTimeTickRunsAsFarAsTheBudgetAllowsAndTheRestNextFrame) {
    // Every phase takes 1 ms by the stepped clock (read twice a phase and once
    // before each budget test); the estimates start at 1 ms.
    clock.step = 500;
    // delta x speed exactly one step: each frame starts a tick with nothing owed.
    EXPECT_EQ(sim.run_frame(CitySim::STEP, 4.0), 0);
    EXPECT_TRUE(sim.ticking());
    const int held = sim.phase();
    EXPECT_GT(held, 0);
    EXPECT_LT(held, CitySim::PHASES);
    EXPECT_EQ(city.tick_count, 1);
    // Next frame a whole step is owed again: the held tick finishes without a
    // budget, then the next one starts on time; the frame's budget is spent,
    // so it waits at its first phase.
    EXPECT_EQ(sim.run_frame(CitySim::STEP, 4.0), 1);
    EXPECT_TRUE(sim.ticking());
    EXPECT_EQ(sim.phase(), 0);
    EXPECT_EQ(city.tick_count, 1);
    EXPECT_EQ(sim.run_frame(CitySim::STEP, 4.0), 1);
    EXPECT_EQ(city.tick_count, 2);
}

TEST_F(SimFixture, TheFirstPhaseOfAFreshTickRunsUnlessNothingIsOwed) {
    // A budget of 0 ms still runs phases while the tick is behind.
    sim.set_speed(1);
    EXPECT_EQ(sim.run_frame(0.3, 0.0), 0);
    EXPECT_TRUE(sim.ticking());
    // 0.05 s owed, a fifth of a step: the tick runs while the estimated share
    // done is below a fifth (phases of 0.8 ms after the first measurements).
    EXPECT_EQ(sim.phase(), 4);
    EXPECT_EQ(city.tick_count, 1);

    // After a reset, a frame below one step runs no phase.
    sim.reset();
    EXPECT_FALSE(sim.ticking());
    EXPECT_EQ(sim.run_frame(0.2, 0.0), 0);
    EXPECT_FALSE(sim.ticking());
    EXPECT_EQ(city.tick_count, 1);
}

TEST_F(SimFixture, EstimatesLearnOneFifthOfEachMeasurement) {
    clock.step = 1000;  // read twice around a phase: 1 ms a phase
    sim.tick();
    for (double e : sim.phase_estimates()) EXPECT_DOUBLE_EQ(e, 1.0);
    clock.step = 3000;
    sim.tick();
    for (double e : sim.phase_estimates()) EXPECT_DOUBLE_EQ(e, 1.4);
}

TEST_F(SimFixture, MonthEndsFallOnMultiplesOf240EvenWhenASaveIsTakenMidTick) {
    FixedNet net;
    sim.budget = &net;
    clock.step = 500;
    for (int i = 0; i < 239; ++i) sim.tick();
    // A frame with nothing owed holds tick 240 back after its first phases...
    EXPECT_EQ(sim.run_frame(CitySim::STEP, 2.0), 0);
    ASSERT_TRUE(sim.ticking());
    EXPECT_EQ(city.tick_count, 240);
    EXPECT_TRUE(net.month_ticks.empty());
    // ...and taking what a save needs runs its month end first.
    const CitySim::Settled s = sim.settle();
    EXPECT_EQ(s.tick_count, 240);
    EXPECT_FALSE(sim.ticking());
    EXPECT_EQ(net.month_ticks, (std::vector<std::int64_t>{240}));
    for (int i = 0; i < 240; ++i) sim.tick();
    EXPECT_EQ(net.month_ticks, (std::vector<std::int64_t>{240, 480}));
}

TEST_F(SimFixture, SpeedIsClampedAndSignalledOnChange) {
    std::vector<int> seen;
    sim.speed_changed.connect([&](int s) { seen.push_back(s); });
    for (int s : {2, 2, 9, -4, 1}) sim.set_speed(s);
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 0, 1}));
}

TEST_F(SimFixture, TickAlphaIsTheOwedShareOfAStep) {
    sim.run_frame(0.1, 100.0);
    EXPECT_DOUBLE_EQ(sim.tick_alpha(), 0.4);
    sim.reset();
    EXPECT_DOUBLE_EQ(sim.tick_alpha(), 0.0);
}

TEST_F(SimFixture, CommerceServiceIsTheSmallerOfGoodsAndParkingForShopsOnly) {
    struct Goods : CityGoodsHook {
        double supply = 1.0;
        double supply_at(knotwork::NodeId) const override { return supply; }
    } g;
    struct Parking : CityParkingHook {
        double ratio = 1.0;
        double ratio_at(knotwork::NodeId) const override { return ratio; }
    } p;
    sim.goods = &g;
    sim.parking = &p;
    city.buildings.add({.centre = {0, 0}, .front = {0, 1}, .size = {10, 10}, .height = 6, .zone = City::COMMERCIAL, .jobs = 5});
    city.buildings.add({.centre = {50, 0}, .front = {0, 1}, .size = {10, 10}, .height = 6, .zone = City::RESIDENTIAL, .homes = 4});
    struct Case {
        double supply, ratio, shop, home;
    };
    for (const Case c : {Case{1.0, 1.0, 1.0, 1.0}, Case{0.5, 1.0, 0.5, 1.0}, Case{1.0, 0.25, 0.25, 1.0},
                         Case{0.3, 0.6, 0.3, 1.0}}) {
        g.supply = c.supply;
        p.ratio = c.ratio;
        EXPECT_DOUBLE_EQ(sim.commerce_service(city, 0), c.shop);
        EXPECT_DOUBLE_EQ(sim.commerce_service(city, 1), c.home);
    }
}

TEST_F(SimFixture, RoadAndBuildingChangesMarkTheFieldSourcesDirty) {
    sim.tick();
    EXPECT_FALSE(sim.sources_dirty());
    city.buildings_changed.emit();
    EXPECT_TRUE(sim.sources_dirty());
    sim.tick();
    city.changed.emit();
    EXPECT_TRUE(sim.sources_dirty());
    sim.tick();
    city.utilities.facilities_changed.emit();
    EXPECT_TRUE(sim.sources_dirty());
    sim.tick();
    sim.reset();
    EXPECT_TRUE(sim.sources_dirty());
}

// The clock rebuilds a field's sources on its own turn only, after a mark
// made them stale: ticks 1, 2, 3 ... step air pollution, noise, land value,
// water pollution, ground pollution, air pollution, noise, land value.
TEST_F(SimFixture, EachFieldsSourcesAreRebuiltOnItsOwnTurnWhenStale) {
    const auto sum = [&](const char* name) {
        std::int64_t s = 0;
        for (const std::int32_t v : city.fields.sources(city.fields.index(name))) s += v;
        return s;
    };
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-50.0, 0.0}, {50.0, 0.0}}).ok);
    sim.reset();
    std::vector<std::int64_t> noise, land;
    for (int t = 1; t <= 8; ++t) {
        sim.tick();
        ASSERT_EQ(city.tick_count, t);
        noise.push_back(sum("noise"));
        land.push_back(sum("land_value"));
        if (t == 3) {
            ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-50.0, 200.0}, {50.0, 200.0}}).ok);
        }
    }
    // 100 m of road: 40 of noise and 8 of land value a metre.
    EXPECT_EQ(noise, (std::vector<std::int64_t>{0, 4000, 4000, 4000, 4000, 4000, 8000, 8000}));
    EXPECT_EQ(land, (std::vector<std::int64_t>{0, 0, 800, 800, 800, 800, 800, 1600}));
}

// A store that feeds the four fields at one point by an amount a test may
// change without a word.
struct QuietStore : testing::SourceStore {
    static constexpr glm::dvec2 AT{-400.0, 400.0};
    void set(std::int64_t amount) {
        feeds.clear();
        for (const char* name : {"ground_pollution", "air_pollution", "noise", "land_value"}) feeds.push_back({name, AT, amount});
    }
};

// Each mark rebuilds, on their turns, the fields whose inputs it moved and
// no other: the services' levels land value alone, a home none, a works
// the pollution and the noise, a shop land value, a change of roads all.
TEST(FieldSourceMarks, EachMarkRebuildsTheFieldsWhoseInputsItMoved) {
    enum Mark { LEVELS, HOME, WORKS, SHOP, ROADS };
    struct Case {
        Mark mark;
        std::vector<std::string> rebuilt;
    };
    const std::vector<Case> cases{{LEVELS, {"land_value"}},
                                  {HOME, {}},
                                  {WORKS, {"ground_pollution", "air_pollution", "noise"}},
                                  {SHOP, {"land_value"}},
                                  {ROADS, {"ground_pollution", "air_pollution", "noise", "land_value"}}};
    for (const Case& c : cases) {
        QuietStore store;
        store.set(100);
        City city;
        city.utilities.add_store("quiet", store);
        CitySim sim(city, [] { return std::int64_t{0}; });
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-50.0, 0.0}, {50.0, 0.0}}).ok);
        sim.reset();
        for (int t = 0; t < 5; ++t) sim.tick();
        store.set(300);
        const auto building = [&city](City::Zone zone, std::int32_t homes, std::int32_t jobs) {
            (void)city.buildings.add({.centre = {200.0, 120.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0},
                                      .height = 6.0, .zone = zone, .homes = homes, .jobs = jobs});
            city.buildings_changed.emit();
        };
        switch (c.mark) {
            case LEVELS: city.services.sources_dirty = true; break;
            case HOME: building(City::RESIDENTIAL, 4, 0); break;
            case WORKS: building(City::INDUSTRIAL, 0, 40); break;
            case SHOP: building(City::COMMERCIAL, 0, 10); break;
            case ROADS: city.changed.emit(); break;
        }
        for (int t = 0; t < 5; ++t) sim.tick();
        for (const char* name : {"ground_pollution", "air_pollution", "noise", "land_value"}) {
            const int i = city.fields.index(name);
            const bool again = std::find(c.rebuilt.begin(), c.rebuilt.end(), name) != c.rebuilt.end();
            EXPECT_EQ(city.fields.sources(i)[static_cast<std::size_t>(CityFields::at(CityFields::cell_of(QuietStore::AT)))],
                      again ? 300 : 100)
                << name << " after mark " << c.mark;
        }
    }
}

using households_fixtures::StreetCity;

// The households re-sync lazily; a save between ticks writes them as every
// query sees them, not as they were at the last re-sync.
TEST_F(StreetCity, ASaveWritesTheHouseholdsAsTheQueriesSeeThem) {
    CitySim sim(city);
    sim.tick();
    const BuildingId shop = households_fixtures::place(city, 100.0, 0, 20, City::COMMERCIAL);
    EXPECT_TRUE(city.households.to_dict()["job_ids"].empty());  // not re-synced yet
    const auto saved = nlohmann::ordered_json::parse(CitySave::to_text(city, &sim));
    EXPECT_EQ(saved["sections"]["households"]["job_ids"], nlohmann::ordered_json::array({shop.value()}));
    EXPECT_EQ(city.households.workers(shop), (std::pair<std::int64_t, std::int64_t>{0, 20}));
}

}  // namespace
}  // namespace quarrow
