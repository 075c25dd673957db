// Fires: putting out by cover and the three outcomes, scorch marks, ruins
// and their repair, rebuild or clearing, ignition with its unlock, cap and
// gap, the clock's step, the building states and the save section "fire".
#include "app/services/service_fire.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/economy/city_demand.hpp"
#include "engine/core/log_capture.hpp"
#include "tests/app/services/street_town.hpp"

namespace quarrow {
namespace {

using FireOutcome = ServiceFire::Outcome;
using Json = nlohmann::ordered_json;

struct FireEnded {
    BuildingId id;
    FireOutcome outcome;
    BuildingId ruin;
};

// The street town with its fires watched, and the fire cover fixed when asked.
struct Blaze : Town {
    ServiceFire& fire = city.fire;
    std::vector<BuildingId> started;
    std::vector<FireEnded> ended;
    int changes = 0;
    engine::ScopedConnection a = fire.fire_started.connect_scoped([this](BuildingId id) { started.push_back(id); });
    engine::ScopedConnection b = fire.fire_ended.connect_scoped(
        [this](BuildingId id, FireOutcome o, BuildingId ruin) { ended.push_back({id, o, ruin}); });
    engine::ScopedConnection c = fire.changed.connect_scoped([this] { ++changes; });

    void fix_cover(std::int32_t cover) {
        fire.cover = [cover](City&, BuildingId) { return cover; };
    }
    void unlock() { ASSERT_TRUE(city.progression.mark_reached(city.progression.unlocked_by(ServiceFire::UNLOCK)->id)); }
    // One step of the fires alone, with the clock's tick count moving on.
    void step() {
        ++city.tick_count;
        fire.step(city);
    }
    // Steps until a fire ends (at most limit); the steps taken.
    int steps_until_ended(int limit = 400) {
        const std::size_t had = ended.size();
        int n = 0;
        while (ended.size() == had && n < limit) {
            step();
            ++n;
        }
        return n;
    }
    // Burns a building out at a fixed cover; its ruin.
    BuildingId ruin_of(BuildingId id, std::int32_t cover) {
        fix_cover(cover);
        EXPECT_TRUE(fire.start_fire(city, id));
        (void)steps_until_ended();
        return ended.empty() ? BuildingId::none() : ended.back().ruin;
    }
    int level(BuildingId id) const { return city.buildings.level[static_cast<std::size_t>(city.buildings.row(id))]; }
    double height(BuildingId id) const { return city.buildings.height[static_cast<std::size_t>(city.buildings.row(id))]; }
};

TEST(ServiceFire, RiskAndPutOutFigures) {
    struct Case {
        const char* name;
        std::int64_t got, want;
    };
    const Case cases[] = {
        {"plain home", ServiceFire::risk_of(City::RESIDENTIAL, City::LOW, 1, 0), 18},
        {"level-3 dense industry", ServiceFire::risk_of(City::INDUSTRIAL, City::HIGH, 3, 0), 96},
        {"level-3 dense industry, full cover", ServiceFire::risk_of(City::INDUSTRIAL, City::HIGH, 3, 255), 38},
        {"out at full cover", ServiceFire::out_ticks(255), 16},
        {"out at 105", ServiceFire::out_ticks(105), 39},
        {"out at 104", ServiceFire::out_ticks(104), 40},
        {"out at 34", ServiceFire::out_ticks(34), 120},
        {"out at 33", ServiceFire::out_ticks(33), 124},
        {"never out without cover", ServiceFire::out_ticks(0), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// A fire started in a step first counts in the next, so the put-out test
// meets out_ticks in that many steps; the put-out test comes before the
// burn-down test at 120.
TEST(ServiceFire, TheCoverDecidesHowAFireEnds) {
    struct Case {
        std::int32_t cover;
        int steps;
        FireOutcome outcome;
    };
    const Case cases[] = {
        {255, 16, FireOutcome::SAVED},    {105, 39, FireOutcome::SAVED},      {104, 40, FireOutcome::DAMAGED},
        {34, 120, FireOutcome::DAMAGED},  {33, 120, FireOutcome::DESTROYED},  {0, 120, FireOutcome::DESTROYED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cover);
        Blaze t;
        t.fix_cover(c.cover);
        ASSERT_TRUE(t.fire.start_fire(t.city, t.home));
        EXPECT_TRUE(t.city.building_status().is_burning(t.home));
        EXPECT_EQ(t.city.building_status().burning(), std::vector{t.home});
        EXPECT_EQ(t.started, std::vector{t.home});
        EXPECT_EQ(t.steps_until_ended(), c.steps);
        ASSERT_EQ(t.ended.size(), 1u);
        EXPECT_EQ(t.ended[0].id, t.home);
        EXPECT_EQ(t.ended[0].outcome, c.outcome);
        EXPECT_FALSE(t.fire.is_burning(t.home));
        const auto& totals = t.fire.totals;
        EXPECT_EQ(totals[ServiceFire::STARTED], 1);
        if (c.outcome == FireOutcome::SAVED) {
            EXPECT_EQ(t.ended[0].ruin, BuildingId::none());
            EXPECT_TRUE(t.city.building_status().is_scorched(t.home));
            EXPECT_EQ(t.fire.scorched.at(t.home), ServiceFire::SCORCH_TICKS);
            EXPECT_EQ(t.city.homes(t.home), 8);
            EXPECT_EQ(totals[ServiceFire::SAVED_TOTAL], 1);
            continue;
        }
        // The ruin: a new id, the same box, zone and level, no homes or jobs
        // and 0.3 of the height; what it held is remembered.
        const BuildingId ruin = t.ended[0].ruin;
        ASSERT_TRUE(ruin);
        EXPECT_NE(ruin, t.home);
        EXPECT_LT(t.city.buildings.row(t.home), 0);
        EXPECT_TRUE(t.city.building_status().is_ruin(ruin));
        EXPECT_EQ(t.city.homes(ruin), 0);
        EXPECT_EQ(t.city.jobs(ruin), 0);
        EXPECT_EQ(t.city.building_zone(ruin), City::RESIDENTIAL);
        EXPECT_EQ(t.level(ruin), 1);
        EXPECT_NEAR(t.height(ruin), 0.3 * 6.0, 1e-5);
        const ServiceFire::Ruin& r = t.fire.ruins.at(ruin);
        EXPECT_EQ(r.homes, 8);
        EXPECT_EQ(r.jobs, 0);
        EXPECT_EQ(r.height, CitySave::fx(6.0));
        EXPECT_EQ(r.ticks, 1);  // ruins are walked after the fires
        EXPECT_EQ(r.destroyed, c.outcome == FireOutcome::DESTROYED);
        EXPECT_EQ(totals[c.outcome == FireOutcome::DAMAGED ? ServiceFire::DAMAGED_TOTAL : ServiceFire::DESTROYED_TOTAL], 1);
        // A ruin never catches fire.
        EXPECT_FALSE(t.fire.start_fire(t.city, ruin));
    }
}

TEST(ServiceFire, ScorchMarksFadeAndGoWithANewFire) {
    Blaze t;
    t.fix_cover(255);
    ASSERT_TRUE(t.fire.start_fire(t.city, t.home));
    ASSERT_EQ(t.steps_until_ended(), 16);
    for (int i = 0; i < 239; ++i) t.step();
    EXPECT_EQ(t.fire.scorched.at(t.home), 1);
    t.step();
    EXPECT_FALSE(t.fire.is_scorched(t.home));
    // A mark goes when the building catches fire again.
    ASSERT_TRUE(t.fire.start_fire(t.city, t.home));
    (void)t.steps_until_ended();
    ASSERT_TRUE(t.fire.is_scorched(t.home));
    ASSERT_TRUE(t.fire.start_fire(t.city, t.home));
    EXPECT_FALSE(t.fire.is_scorched(t.home));
    EXPECT_TRUE(t.fire.is_burning(t.home));
}

// A damaged building is back 239 steps after the step its fire was put
// out; a destroyed one is due 479 steps after its ruin was made, rebuilt
// while its zone is in demand and cleared when not.
TEST(ServiceFire, RuinsAreRepairedRebuiltOrCleared) {
    struct Case {
        const char* name;
        std::int32_t cover;
        bool shop;  // the shop's zone has no demand in the street town
        int steps;
        bool back;
    };
    const Case cases[] = {
        {"damaged home", 104, false, 239, true},
        {"destroyed home", 0, false, 479, true},
        {"damaged shop", 104, true, 239, true},
        {"destroyed shop", 0, true, 479, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blaze t;
        // More shop jobs than the town's people want: no demand for shops.
        (void)t.build({0.0, 20.0}, City::COMMERCIAL, 0, 200);
        const BuildingId id = c.shop ? t.shop : t.home;
        const std::int32_t homes = t.city.homes(id), jobs = t.city.jobs(id);
        const BuildingId ruin = t.ruin_of(id, c.cover);
        ASSERT_TRUE(ruin);
        const CityDemand::Wants wants = CityDemand::wants(t.city);
        ASSERT_LE(wants[slot(City::COMMERCIAL)], 0);
        ASSERT_GT(wants[slot(City::RESIDENTIAL)], 0);
        for (int i = 0; i < c.steps - 1; ++i) t.step();
        ASSERT_TRUE(t.fire.is_ruin(ruin));
        const std::size_t buildings = t.city.building_count();
        t.step();
        EXPECT_FALSE(t.fire.is_ruin(ruin));
        EXPECT_LT(t.city.buildings.row(ruin), 0);
        if (!c.back) {
            EXPECT_EQ(t.city.building_count(), buildings - 1);
            EXPECT_EQ(t.fire.totals[ServiceFire::CLEARED], 1);
            continue;
        }
        ASSERT_EQ(t.city.building_count(), buildings);
        const BuildingId back = t.city.buildings.ids.back();
        EXPECT_GT(back, ruin);
        EXPECT_EQ(t.city.homes(back), homes);
        EXPECT_EQ(t.city.jobs(back), jobs);
        EXPECT_NEAR(t.height(back), 6.0, 1e-4);
        EXPECT_EQ(t.fire.totals[ServiceFire::REBUILT], 1);
    }
}

// Burning buildings, ruins and marks whose building went are forgotten at
// the next step without an ending of their own.
TEST(ServiceFire, VanishedBuildingsAreForgotten) {
    Blaze t;
    const BuildingId ruin = t.ruin_of(t.shop, 104);
    ASSERT_TRUE(ruin);
    t.fix_cover(0);
    ASSERT_TRUE(t.fire.start_fire(t.city, t.home));
    t.ended.clear();
    ASSERT_TRUE(t.city.remove_building(t.home));
    ASSERT_TRUE(t.city.remove_building(ruin));
    const int changes = t.changes;
    t.step();
    EXPECT_TRUE(t.fire.burning.empty());
    EXPECT_TRUE(t.fire.ruins.empty());
    EXPECT_TRUE(t.ended.empty());
    EXPECT_EQ(t.changes, changes + 1);
    // A quiet step emits nothing.
    t.step();
    EXPECT_EQ(t.changes, changes + 1);
}

TEST(ServiceFire, StartFireRefusals) {
    Blaze t;
    const BuildingId empty = t.build({0.0, 20.0}, City::COMMERCIAL, 0, 0);
    ASSERT_TRUE(t.fire.start_fire(t.city, t.home));
    const struct {
        const char* name;
        BuildingId id;
    } refused[] = {{"no such building", BuildingId(999)}, {"already burning", t.home}, {"no homes or jobs", empty}};
    for (const auto& c : refused) EXPECT_FALSE(t.fire.start_fire(t.city, c.id)) << c.name;
    EXPECT_EQ(t.fire.totals[ServiceFire::STARTED], 1);
    EXPECT_EQ(t.started.size(), 1u);
}

// No draws before the unlock, with three fires burning, or within the gap
// of the last start; an ignition at tick 0 keeps its gap too.
TEST(ServiceFire, IgnitionWaitsForTheUnlockTheCapAndTheGap) {
    Blaze t;
    t.step();
    EXPECT_EQ(t.fire.tried(), 0);
    t.unlock();
    ASSERT_FALSE(HasFatalFailure());
    const auto n = static_cast<std::int64_t>(t.city.building_count());
    t.step();
    EXPECT_EQ(t.fire.tried(), n);

    Blaze g;
    g.unlock();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(g.city.tick_count, 0);
    g.fix_cover(255);
    ASSERT_TRUE(g.fire.start_fire(g.city, g.home));
    EXPECT_EQ(g.fire.last_start, 1);
    while (g.city.tick_count < 120) g.step();
    EXPECT_EQ(g.fire.tried(), 0);
    g.step();  // tick 121: the gap is over
    EXPECT_EQ(g.fire.tried(), static_cast<std::int64_t>(g.city.building_count()));

    Blaze cap;
    cap.unlock();
    ASSERT_FALSE(HasFatalFailure());
    cap.fix_cover(0);
    const BuildingId third = cap.build({0.0, 20.0}, City::COMMERCIAL, 0, 40);
    for (const BuildingId id : {cap.home, cap.shop, third}) ASSERT_TRUE(cap.fire.start_fire(cap.city, id));
    cap.city.tick_count = 1000;
    for (int i = 0; i < 100; ++i) cap.step();
    EXPECT_EQ(cap.fire.tried(), 0);
    EXPECT_EQ(cap.fire.burning.size(), 3u);
}

// A street of dense industry, unlocked and without fire stations: fires
// start at about the rate of the risk, never more than three at once and
// never closer than the gap; the same seed gives the same fires.
TEST(ServiceFire, FiresStartAtTheRateOfTheRisk) {
    const auto run = [](std::int64_t seed) {
        Blaze t;
        t.city.growth_seed = seed;
        EXPECT_TRUE(t.city.add_road(std::vector<glm::dvec2>{{-900.0, 300.0}, {900.0, 300.0}}).ok);
        std::vector<std::int32_t> plots;
        for (std::size_t p = 0; p < t.city.plots->count(); ++p) {
            if (t.city.plot_building(static_cast<std::int32_t>(p)).is_none()) plots.push_back(static_cast<std::int32_t>(p));
        }
        (void)t.city.paint_zone(plots, City::INDUSTRIAL, City::HIGH);
        City::BuildingOrder order;
        order.jobs = 20;
        for (const std::int32_t p : plots) (void)t.city.add_building(p, order);
        t.unlock();
        std::vector<std::int64_t> starts;
        double expected = 0.0;
        std::size_t most = 0;
        (void)t.fire.fire_started.connect([&](BuildingId) { starts.push_back(t.city.tick_count); });
        for (int i = 0; i < 20000; ++i) {
            if (t.fire.burning.empty() && (t.fire.last_start == 0 || t.city.tick_count + 1 - t.fire.last_start >= 120)) {
                for (std::size_t r = 0; r < t.city.building_count(); ++r) {
                    if (t.city.buildings.jobs[r] > 0) expected += ServiceFire::risk(t.city, static_cast<std::int32_t>(r), 0);
                }
            }
            t.step();
            most = std::max(most, t.fire.burning.size());
        }
        expected /= 255.0 * 50000.0;
        EXPECT_GT(t.city.building_count(), 150u);
        EXPECT_LE(most, 3u);
        for (std::size_t k = 1; k < starts.size(); ++k) EXPECT_GE(starts[k] - starts[k - 1], 120);
        EXPECT_GT(static_cast<double>(starts.size()), expected / 2.0);
        EXPECT_LT(static_cast<double>(starts.size()), expected * 2.0);
        return starts;
    };
    const std::vector<std::int64_t> first = run(7);
    EXPECT_GE(first.size(), 5u);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8), first);
}

// The city and the clock as the game builds them: the clock steps the fires
// and a fire station next to the home puts its fire out early.
TEST(ServiceFire, TheGamesClockStepsTheFires) {
    Blaze t;
    CitySim sim(t.city);
    t.unlock();
    ASSERT_FALSE(HasFatalFailure());
    t.place("service.fire_station", -150.0);
    const std::int32_t cover = ServiceFire::cover_of(t.city, t.home);
    ASSERT_GE(cover, 105);
    ASSERT_TRUE(t.fire.start_fire(t.city, t.home));
    const std::int64_t from = t.city.tick_count;
    while (t.ended.empty() && t.city.tick_count < from + 200) sim.tick();
    ASSERT_EQ(t.ended.size(), 1u);
    EXPECT_EQ(t.ended[0].outcome, FireOutcome::SAVED);
    EXPECT_EQ(t.city.tick_count - from, ServiceFire::out_ticks(cover));
    EXPECT_TRUE(t.city.building_status().is_scorched(t.home));
}

// ---------------------------------------------------------------- the save section

// A town with a fire, a ruin and a mark, and the shape the section has then.
struct FireSaved : Blaze {
    BuildingId third = build({0.0, 20.0}, City::COMMERCIAL, 0, 40);
    FireSaved() {
        (void)ruin_of(shop, 104);
        fix_cover(255);
        EXPECT_TRUE(fire.start_fire(city, home));
        (void)steps_until_ended();
        EXPECT_TRUE(fire.start_fire(city, third));
        step();
        fire.cover = nullptr;
    }
};

TEST(ServiceFireSave, TheSectionRoundTripsByteForByte) {
    FireSaved t;
    const Json d = t.fire.to_dict();
    EXPECT_EQ(d["last_start"], t.fire.last_start);
    EXPECT_EQ(d["totals"], Json::array({3, 1, 1, 0, 0, 0}));
    const auto read = ServiceFire::from_dict(Json::parse(d.dump()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->to_dict().dump(), d.dump());
    EXPECT_EQ(read->burning, t.fire.burning);
    EXPECT_EQ(read->ruins, t.fire.ruins);
    EXPECT_EQ(read->scorched, t.fire.scorched);

    // Through the save file, into a city that had other fires.
    Blaze other;
    ASSERT_TRUE(other.fire.start_fire(other.city, other.shop));
    const int changes = other.changes;
    ASSERT_TRUE(CitySave::apply(CitySave::to_text(t.city), other.city).ok);
    EXPECT_EQ(other.fire.to_dict().dump(), d.dump());
    EXPECT_EQ(other.changes, changes + 1);
    // A save without the section empties the fires.
    Json j = Json::parse(CitySave::to_text(t.city));
    j["sections"].erase("fire");
    ASSERT_TRUE(CitySave::apply(j.dump(), other.city).ok);
    EXPECT_TRUE(other.fire.burning.empty());
    EXPECT_TRUE(other.fire.ruins.empty());
    EXPECT_EQ(other.fire.last_start, 0);
}

TEST(ServiceFireSave, ADamagedSectionIsRefusedAndChangesNothing) {
    FireSaved t;
    const Json sound = t.fire.to_dict();
    const auto i32 = [](std::vector<std::int64_t> v) { return SaveChunks::pack(std::span<const std::int64_t>(v), "i32"); };
    struct Case {
        const char* name;
        void (*edit)(Json&, const decltype(i32)&);
    };
    const Case cases[] = {
        {"layout 2", [](Json& d, const auto&) { d["layout"] = 2; }},
        {"no layout", [](Json& d, const auto&) { d.erase("layout"); }},
        {"a column that does not unpack", [](Json& d, const auto&) { d["burning"] = "x"; }},
        {"a column missing", [](Json& d, const auto&) { d.erase("scorched_ids"); }},
        {"burning longer than its ids", [](Json& d, const auto& p) { d["burning"] = p({1, 2, 3}); }},
        {"scorched longer than its ids", [](Json& d, const auto& p) { d["scorched"] = p({5, 5}); }},
        {"ruins not five a ruin", [](Json& d, const auto& p) { d["ruins"] = p({1, 2, 3, 4}); }},
        {"totals of five", [](Json& d, const auto&) { d["totals"] = Json::array({0, 0, 0, 0, 0}); }},
        {"totals a number", [](Json& d, const auto&) { d["totals"] = 3; }},
        {"no last start", [](Json& d, const auto&) { d.erase("last_start"); }},
        {"last start a text", [](Json& d, const auto&) { d["last_start"] = "1"; }},
        {"last start below 0", [](Json& d, const auto&) { d["last_start"] = -1; }},
        {"ids not ascending", [](Json& d, const auto& p) { d["ruin_ids"] = p({5}); d["ruins"] = p({1, 1, 1, 1, 1});
                                                             d["burning_ids"] = p({3, 3}); d["burning"] = p({1, 1}); }},
        {"an id of 0", [](Json& d, const auto& p) { d["scorched_ids"] = p({0}); }},
        {"a burning tick below 0", [](Json& d, const auto& p) { d["burning"] = p({-1}); }},
        {"a scorch of 0", [](Json& d, const auto& p) { d["scorched"] = p({0}); }},
        {"a ruin number below 0", [](Json& d, const auto& p) { d["ruins"] = p({8, 0, -1, 3, 0}); }},
        {"a destroyed flag of 2", [](Json& d, const auto& p) { d["ruins"] = p({8, 0, 1000, 3, 2}); }},
        {"a total below 0", [](Json& d, const auto&) { d["totals"][2] = -1; }},
        {"a total a text", [](Json& d, const auto&) { d["totals"][0] = "1"; }},
        {"not an object", [](Json& d, const auto&) { d = Json::array(); }},
    };
    ASSERT_EQ(sound["burning_ids"], i32({static_cast<std::int64_t>(t.third.value())}));
    ASSERT_EQ(SaveChunks::unpack_i32(sound["scorched_ids"])->size(), 1u);
    ASSERT_EQ(SaveChunks::unpack_i32(sound["ruin_ids"])->size(), 1u);
    Json save = Json::parse(CitySave::to_text(t.city));
    Blaze live;
    ASSERT_TRUE(live.fire.start_fire(live.city, live.home));
    const std::string before = live.fire.to_dict().dump();
    engine::LogCapture log;
    for (const Case& c : cases) {
        Json d = sound;
        c.edit(d, i32);
        EXPECT_EQ(ServiceFire::from_dict(d), nullptr) << c.name;
        Json j = save;
        j["sections"]["fire"] = d;
        const CitySave::LoadResult r = CitySave::apply(j.dump(), live.city);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, ServiceFire::DAMAGED_TEXT) << c.name;
        EXPECT_EQ(live.fire.to_dict().dump(), before) << c.name;
    }
    // Totals are taken as whole numbers.
    Json d = sound;
    d["totals"] = Json::array({2.9, 0, 0, 0, 0, 1e3});
    const auto read = ServiceFire::from_dict(d);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->totals[ServiceFire::STARTED], 2);
    EXPECT_EQ(read->totals[ServiceFire::CLEARED], 1000);
}

}  // namespace
}  // namespace quarrow
