#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/economy/city_demand.hpp"
#include "app/stats/city_stats.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;

// Sample k holds k + i in series i.
void fill(CityStats& s, int samples) {
    for (int k = 1; k <= samples; ++k) {
        std::vector<std::int32_t> v;
        for (int i = 0; i < 12; ++i) v.push_back(k + i);
        s.push(v, static_cast<std::int64_t>(k) * CityStats::EVERY);
    }
}

TEST(CityStats, ANewHistoryIsEmpty) {
    CityStats s;
    EXPECT_TRUE(s.is_empty());
    for (std::string_view name : CityStats::SERIES) {
        EXPECT_TRUE(s.values(name).empty());
        EXPECT_EQ(s.latest(name), 0);
    }
    EXPECT_EQ(CityStats::index("congestion"), 11);
    EXPECT_EQ(CityStats::index("nothing"), -1);
    EXPECT_TRUE(s.values("nothing").empty());
}

TEST(CityStats, The481stSampleOverwritesTheOldest) {
    CityStats s;
    fill(s, 481);
    EXPECT_EQ(s.count(), 480);
    const std::vector<std::int32_t> pop = s.values("population");
    ASSERT_EQ(pop.size(), 480u);
    EXPECT_EQ(pop.front(), 2);
    EXPECT_EQ(pop.back(), 481);
    EXPECT_EQ(s.latest("treasury"), 481 + 3);
    EXPECT_EQ(s.tick_of(s.count() - 1), s.last_tick);
    EXPECT_EQ(s.tick_of(0), s.last_tick - 28740);
    // Short rows leave zeros.
    s.push({7}, 0);
    EXPECT_EQ(s.latest("population"), 7);
    EXPECT_EQ(s.latest("households"), 0);
    s.clear();
    EXPECT_TRUE(s.is_empty());
    EXPECT_EQ(s.last_tick, 0);
}

TEST(CityStats, TheClockSamplesEverySixtyTicks) {
    City city;
    city.buildings.add({.centre = {0.0, 12.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::INDUSTRIAL, .style = 0, .homes = 0, .jobs = 100});
    city.buildings_changed.emit();
    ASSERT_TRUE(city.budget.take_loan(city, 0).ok);
    CitySim sim(city);
    for (int i = 0; i < 119; ++i) sim.tick();
    EXPECT_EQ(city.stats.count(), 1);
    EXPECT_EQ(city.stats.last_tick, 60);
    sim.tick();
    EXPECT_EQ(city.stats.count(), 2);
    EXPECT_EQ(city.stats.last_tick, 120);
    EXPECT_EQ(city.stats.latest("treasury"), city.money);
    EXPECT_EQ(city.stats.latest("income"), 100 * 6 * 240 / 100);  // 6 dollars a tick
    EXPECT_EQ(city.stats.latest("expenses"), CityBudget::payment(25000, 500, 24));
    // No outside connection, no traffic assignment.
    for (const char* zero : {"imports", "exports", "congestion"}) {
        EXPECT_EQ(city.stats.latest(zero), 0) << zero;
    }
    // The industry's jobs want homes, its goods want shops, and no more industry.
    EXPECT_EQ(city.stats.latest("demand_r"), 1000);
    EXPECT_EQ(city.stats.latest("demand_c"), 1000);
    EXPECT_EQ(city.stats.latest("demand_i"), -1000);
    city.clear();
    EXPECT_TRUE(city.stats.is_empty());
}

// The bars are the demand's, with the taxes of the city's own budget.
TEST(CityStats, DemandSeriesAreTheDemandBarsAtTheCitysTaxes) {
    City city;
    city.budget.set_tax(City::COMMERCIAL, 25);
    city.budget.set_tax(City::INDUSTRIAL, 0);
    const CityStats::Values v = CityStats::measure(city);
    const CityDemand::Reals bars = CityDemand::bars(city);
    // -11 shops wanted at a tax of 25 (-10.8 rounded) and 10 more industry
    // jobs at a tax of 0 (10 x 0.03 x 33), each over a bar of 20.
    EXPECT_FLOAT_EQ(bars[quarrow::slot(City::COMMERCIAL)], -0.55F);
    EXPECT_FLOAT_EQ(bars[quarrow::slot(City::INDUSTRIAL)], 0.5F);
    EXPECT_EQ(v[6], 1000);
    EXPECT_EQ(v[7], -550);
    EXPECT_EQ(v[8], 500);
}

// The commercial series counts the shop jobs lost to parking, as growth
// does: a 10-job shop of medium density on a street without kerb parking
// loses 6.5 of them, so 12 shop jobs too many (-0.600), not 10 (-0.500).
TEST(CityStats, TheCommercialSeriesCountsTheShopJobsLostToParking) {
    City city;
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-50.0, 0.0}, {50.0, 0.0}}, "road6").ok);
    city.buildings.add({.centre = {0.0, 20.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::COMMERCIAL, .style = 0, .homes = 0, .jobs = 10, .density = City::MEDIUM});
    city.buildings_changed.emit();
    const CitySim sim(city, [] { return std::int64_t{0}; });
    EXPECT_EQ(sim.demand()[quarrow::slot(City::COMMERCIAL)], -12);
    EXPECT_EQ(CityStats::measure(city)[7], -600);
}

TEST(CityStats, TreasuryIsHeldWithin32Bits) {
    City city;
    city.money = std::int64_t{1} << 40;
    EXPECT_EQ(CityStats::measure(city)[3], 2147483647);
    city.money = -(std::int64_t{1} << 40);
    EXPECT_EQ(CityStats::measure(city)[3], -2147483647 - 1);
}

TEST(CityStatsSave, SamplesRoundTripOldestFirst) {
    CityStats s;
    fill(s, 500);
    const Json d = Json::parse(s.to_dict().dump());
    EXPECT_EQ(d["count"], 480);
    EXPECT_EQ(d["last"], 500 * 60);
    const auto back = CityStats::from_dict(d);
    ASSERT_TRUE(back);
    CityStats live;
    live.load_from(*back);
    for (std::string_view name : CityStats::SERIES) EXPECT_EQ(live.values(name), s.values(name)) << name;
    EXPECT_EQ(live.last_tick, s.last_tick);
    EXPECT_EQ(CityStats().to_dict()["series"], Json::object());
}

TEST(CityStatsSave, OddButSoundSectionsLoad) {
    // 500 saved samples keep the newest 480.
    std::vector<std::int32_t> five_hundred;
    for (int k = 1; k <= 500; ++k) five_hundred.push_back(k);
    Json d{{"layout", 1}, {"every", 60}, {"count", 500}, {"last", 30000},
           {"series", {{"population", SaveChunks::pack(std::span<const std::int32_t>(five_hundred), "i32")}}}};
    auto s = CityStats::from_dict(d);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->count(), 480);
    EXPECT_EQ(s->values("population").front(), 21);
    // A series missing from the save reads as zeros.
    EXPECT_EQ(s->values("congestion"), std::vector<std::int32_t>(480, 0));
    EXPECT_EQ(s->last_tick, 30000);
    // Another sampling interval drops the samples.
    d["every"] = 30;
    s = CityStats::from_dict(d);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->is_empty());
    // A huge count without series takes no more than the cap.
    const auto huge = CityStats::from_dict(
        Json{{"layout", 1}, {"every", 60}, {"count", 4.0e15}, {"last", 60}, {"series", Json::object()}});
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->count(), 480);
    EXPECT_EQ(huge->latest("population"), 0);
}

TEST(CityStatsSave, DamagedSectionsAreRefused) {
    const Json good{{"layout", 1}, {"every", 60}, {"count", 2}, {"last", 120},
                    {"series", {{"population", {3, 4}}}}};
    ASSERT_TRUE(CityStats::from_dict(good));
    const std::vector<std::pair<std::string, Json>> changes{
        {"layout", 2},          {"layout", 1.5},  {"every", "60"},        {"every", 60.5},
        {"count", -1},          {"count", 2.5},   {"last", Json()},       {"series", Json::array()},
        // The sample ticks are counted back from "last", a tick count.
        {"last", -1},           {"last", std::numeric_limits<std::int64_t>::min()},
        {"series", {{"population", {3}}}},        {"series", {{"households", {3, 4.5}}}},
        {"series", {{"population", "blob"}}},     {"series", {{"population", {{"blob", "u8"}}}}},
    };
    for (const auto& [key, value] : changes) {
        Json d = good;
        d[key] = value;
        EXPECT_FALSE(CityStats::from_dict(d)) << key << " " << value.dump();
    }
    for (const char* key : {"layout", "every", "count", "last", "series"}) {
        Json d = good;
        d.erase(key);
        EXPECT_FALSE(CityStats::from_dict(d)) << key;
    }
    EXPECT_EQ(CityStats::DAMAGED, "The save's statistics are damaged.");
}

}  // namespace
}  // namespace quarrow

namespace quarrow {
namespace {

TEST(CityStatsCongestion, TheBusyShareOfTheRoadLength) {
    City city;
    const std::vector<glm::dvec2> street{{-300.0, 0.0}, {300.0, 0.0}};
    const std::vector<glm::dvec2> lane{{300.0, 0.0}, {300.0, 300.0}};
    ASSERT_TRUE(city.add_road(street).ok);
    ASSERT_TRUE(city.add_road(lane).ok);
    EXPECT_EQ(CityStats::congestion(city), 0);  // no assignment yet
    const std::vector<knotwork::NodeId> west = city.nodes_near({-300.0, 0.0}, 1.0);
    const std::vector<knotwork::NodeId> corner = city.nodes_near({300.0, 0.0}, 1.0);
    ASSERT_FALSE(west.empty());
    ASSERT_FALSE(corner.empty());
    auto traffic = std::make_shared<knotwork::CityTraffic>();
    const knotwork::CityTraffic::TripRow rows[] = {{west[0], corner[0], 20000.0, knotwork::VehicleClass::CAR}};
    ASSERT_TRUE(traffic->assign(city.network, rows).ok);
    city.traffic = traffic;
    // The long street is jammed, the side street idle: 600 of 900 metres.
    EXPECT_EQ(CityStats::congestion(city), 6667);
}

}  // namespace
}  // namespace quarrow
