/*
 * Checks how people and goods reach a city from outside: CityOutside supplies the road stub, the
 * trade rates and the running totals, and CityMoveIns sends vans that bring households to free
 * homes. The tests place buildings through the shared fixtures, then either call the pure helpers
 * directly or run the clock by hand with tick(). A van is sent, ages by ticks, and on arrival
 * hands its households to the home and adds them to the outside totals. Both classes are also
 * taken through to_dict, from_dict and load_from, where a damaged section must be refused and a
 * good one must come back equal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/save_chunks.hpp"
#include "households_fixtures.hpp"

namespace quarrow {
namespace {

using namespace households_fixtures;
using Van = CityMoveIns::Van;

TEST(CityOutside, ArrivalsGrowByOneForEverySixteenFreeHomes) {
    struct Case {
        std::int64_t free, sent;
    };
    // The values fit two households plus one for each full sixteen free homes, never more than are
    // free: 15 gives 2, 16 gives 3, 100 gives 2 + 6 = 8, and a single free home caps it at 1. A
    // negative count sends nobody.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{15, 2}, Case{16, 3}, Case{100, 8}, Case{-4, 0}}) {
        EXPECT_EQ(CityOutside::arrivals(c.free), c.sent) << c.free;
    }
}

TEST(CityOutside, AFlatMapPutsTheStubOnTheSeedsEdge) {
    const CityTerrain flat;
    const auto line = CityOutside::route(flat, 5);
    // The stub runs straight inwards for 300 m, from y = -999.5 to y = -699.5. The van route tests
    // below start from this same outer end.
    EXPECT_EQ(line[0], glm::dvec2(0.0, -999.5));
    EXPECT_EQ(line[1], glm::dvec2(0.0, -699.5));
    EXPECT_DOUBLE_EQ(CityOutside::width(), 18.0);
}

TEST_F(StreetCity, TradeImportsWhatIndustryDoesNotMake) {
    place(city, -100.0, 0, 30, City::INDUSTRIAL);
    place(city, 100.0, 0, 50, City::COMMERCIAL);
    // trade_rates() works the figures out without booking anything: 30 made against 50 wanted
    // leaves 20 to import and no surplus to export.
    const CityOutside::TradeRates r = CityOutside::trade_rates(city);
    EXPECT_EQ(r.made, 30);
    EXPECT_EQ(r.wanted, 50);
    EXPECT_EQ(r.imports, 20);
    EXPECT_EQ(r.exports, 0);
    // Trading twice tells the two kinds of field apart: last_import and last_used hold the latest
    // call alone (20 and 50), while imported adds up to 20 + 20 = 40.
    city.outside.trade(city);
    city.outside.trade(city);
    EXPECT_EQ(city.outside.last_import, 20);
    EXPECT_EQ(city.outside.last_used, 50);
    EXPECT_EQ(city.outside.imported, 40);
    EXPECT_EQ(city.outside.exported, 0);
}

TEST(CityOutside, TheSectionIsRefusedWhenDamaged) {
    CityOutside o;
    o.node = 17;
    o.households = 4;
    o.people = 11;
    o.imported = 300;
    o.exported = 2;
    const auto good = o.to_dict();
    const auto back = CityOutside::from_dict(good);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->to_dict(), good);
    EXPECT_EQ(CityOutside::DAMAGED, "The save's outside connection is damaged.");
    for (const char* key : {"node", "households", "people", "imported", "exported", "layout"}) {
        // A negative, a fraction, a number given as text and a null are each refused, so from_dict
        // neither rounds nor converts. Every try starts from a fresh copy of the good section, so
        // one key is wrong at a time.
        for (const nlohmann::ordered_json& bad : {nlohmann::ordered_json(-1), nlohmann::ordered_json(1.5),
                                                 nlohmann::ordered_json("7"), nlohmann::ordered_json(nullptr)}) {
            auto d = good;
            d[key] = bad;
            EXPECT_FALSE(CityOutside::from_dict(d)) << key << " " << bad.dump();
        }
        auto d = good;
        d.erase(key);
        EXPECT_FALSE(CityOutside::from_dict(d)) << key;
    }
    // Zero gets its own check because it is a whole number that is not negative, yet it cannot
    // stand as a node.
    auto zero = good;
    zero["node"] = 0;
    EXPECT_FALSE(CityOutside::from_dict(zero));
}

TEST(CityMoveIns, AVanDrivesAtElevenMetresASecondThenUnloads) {
    // At four ticks a second a van covers 11 / 4 = 2.75 m a tick, and unloading takes 96 ticks
    // more. Part ticks round up: 300 / 2.75 = 109.1 becomes 110, and 110 + 96 = 206. The drive
    // takes at least one tick, so 0 m gives 97, as does 2.75 m, while 2.76 m needs a second tick.
    EXPECT_EQ(CityMoveIns::ticks_for(300.0), 206);
    EXPECT_EQ(CityMoveIns::ticks_for(0.0), 97);
    EXPECT_EQ(CityMoveIns::ticks_for(2.75), 97);
    EXPECT_EQ(CityMoveIns::ticks_for(2.76), 98);
    // The fields are id, home, households, elapsed and total. Of the 206 ticks 110 are driving, so
    // 55 elapsed is half way.
    Van v{1, BuildingId(5), 2, 55, 206};
    EXPECT_DOUBLE_EQ(CityMoveIns::driven(v), 0.5);
    // The second argument adds part of a tick to the elapsed time, which places a van between two
    // ticks.
    EXPECT_DOUBLE_EQ(CityMoveIns::driven(v, 0.5), 55.5 / 110.0);
    // From tick 110 the van stands at the door unloading, so the driven share stays at 1 until the
    // total is reached.
    for (std::int64_t e : {110, 150, 205}) {
        v.elapsed = e;
        EXPECT_DOUBLE_EQ(CityMoveIns::driven(v), 1.0);
    }
}

struct MigrationCity : StreetCity {
    void SetUp() override {
        // The base set-up has to run first, since connect() works on the city it prepares.
        StreetCity::SetUp();
        connect();
    }
    // Runs the clock's phase-2 work for a tick.
    std::int64_t tick() {
        // The result counts the households that vans moved in during this step; what migrate()
        // does afterwards is not part of it.
        const std::int64_t in = city.move_ins.step(city);
        city.households.migrate();
        return in;
    }
};

TEST_F(MigrationCity, AVanCarriesMoreHouseholdsWhileManyHomesAreFree) {
    struct Case {
        std::int32_t homes;
        std::int64_t carried;
    };
    for (const Case c : {Case{1, 1}, Case{10, 2}, Case{40, 3}}) {
        // Vans leave four ticks apart, yet each case runs a single tick and expects a van.
        // Clearing therefore has to end the wait as well as empty the list.
        city.move_ins.clear();
        const BuildingId a = place(city, -300.0, c.homes, 0, City::RESIDENTIAL);
        tick();
        ASSERT_EQ(city.move_ins.count(), 1);
        EXPECT_EQ(city.move_ins.vans[0].households, c.carried) << c.homes;
        EXPECT_EQ(city.move_ins.coming_to(a), c.carried);
        // The home must go before the next case, or its free homes would add to the next count and
        // it would still be first by id.
        ASSERT_TRUE(city.remove_building(a));
    }
}

// The load follows the free homes of every open home, not only of the one
// the van goes to (the first by id).
TEST_F(MigrationCity, AVanCarriesByTheFreeHomesOfEveryOpenHome) {
    struct Case {
        std::vector<std::int32_t> homes;
        std::int64_t carried;
    };
    // Four and forty make 44 free homes and a load of 3, where the first home's own 4 would give
    // 2. The first home still caps the load: with 2 and 40 just 2 can move in there. In the last
    // case 3 + 6 + 3 + 4 = 16 just reaches the load of 3.
    for (const Case& c : {Case{{4, 40}, 3}, Case{{4, 4}, 2}, Case{{2, 40}, 2}, Case{{3, 6, 3, 4}, 3}}) {
        city.move_ins.clear();
        std::vector<BuildingId> ids;
        for (std::size_t i = 0; i < c.homes.size(); ++i) {
            ids.push_back(place(city, -300.0 + 60.0 * static_cast<double>(i), c.homes[i], 0, City::RESIDENTIAL));
        }
        tick();
        ASSERT_EQ(city.move_ins.count(), 1);
        EXPECT_EQ(city.move_ins.vans[0].home, ids.front()) << c.homes.size();
        EXPECT_EQ(city.move_ins.vans[0].households, c.carried) << c.homes.size() << " homes, " << c.homes.back();
        city.remove_buildings(ids);
    }
}

TEST_F(MigrationCity, VansLeaveEveryFourTicksAndAtMostFortyAreOnTheRoad) {
    place(city, -300.0, 200, 0, City::RESIDENTIAL);
    std::vector<int> counts;
    for (int t = 0; t < 9; ++t) {
        tick();
        counts.push_back(city.move_ins.count());
    }
    // Vans go out on ticks 1, 5 and 9, so the first leaves at once and the wait comes after it.
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 3}));
    while (city.move_ins.count() < CityMoveIns::MAX_VANS) city.move_ins.send(city, BuildingId(1), 1);
    // Eight more ticks take in two sending turns, 13 and 17, and neither may push the count past
    // the limit while free homes remain.
    for (int t = 0; t < 8; ++t) tick();
    EXPECT_EQ(city.move_ins.room(), 0);
}

TEST_F(MigrationCity, HomesOutOfReachOrWithoutUtilitiesGetNoVan) {
    BuildingId dark;
    // The check holds dark by reference and reads it when asked, so it can be registered before
    // the home has an id.
    city.utilities.register_check(CityUtilities::POWER, [&dark](const City&, BuildingId id) { return id != dark; });
    dark = place(city, -300.0, 2, 0, City::RESIDENTIAL);
    // A home on a road of its own, not joined to the street.
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-500.0, 300.0}, {500.0, 300.0}}).ok);
    place(city, 200.0, 2, 0, City::RESIDENTIAL, 312.0);
    for (int t = 0; t < 8; ++t) tick();
    EXPECT_EQ(city.move_ins.count(), 0);
    // The check refers to a local variable, so it must be gone before this test body ends; the
    // city belongs to the fixture and lives longer.
    city.utilities.unregister(CityUtilities::POWER);
}

TEST_F(MigrationCity, ArrivedVansMoveTheirHouseholdsInAndCountThem) {
    const BuildingId a = place(city, -300.0, 2, 0, City::RESIDENTIAL);
    tick();
    ASSERT_EQ(city.move_ins.count(), 1);
    const Van v = city.move_ins.vans[0];
    EXPECT_GE(v.total, 97);
    std::int64_t in = 0;
    int ticks = 1;
    // The limit of 1000 ticks turns a van that never arrives into a failed check instead of an
    // endless loop.
    while (city.move_ins.count() > 0 && ticks < 1000) {
        in += tick();
        ++ticks;
    }
    // The tick that sends the van does not age it, so a van of n ticks is gone after n + 1 calls.
    EXPECT_EQ(ticks, v.total + 1);
    EXPECT_EQ(in, 2);  // both free homes in one van
    EXPECT_EQ(city.households.households_in(a), 2);
    EXPECT_EQ(city.outside.households, 2);
    EXPECT_EQ(city.outside.people, city.households.population());
    EXPECT_EQ(city.households.audit(), "");
}

TEST_F(MigrationCity, AVanWhoseHomeGoesIsDroppedWithItsHouseholds) {
    const BuildingId a = place(city, -300.0, 2, 0, City::RESIDENTIAL);
    tick();
    ASSERT_EQ(city.move_ins.count(), 1);
    int signals = 0;
    // Connected after the van was sent, so that just the signals of the removal and the next tick
    // are counted: one for the dropped van.
    city.move_ins.changed.connect([&] { ++signals; });
    ASSERT_TRUE(city.remove_building(a));
    tick();
    EXPECT_EQ(city.move_ins.count(), 0);
    EXPECT_EQ(city.move_ins.coming(), 0);
    EXPECT_EQ(signals, 1);
}

TEST_F(MigrationCity, TheRouteFollowsTheRoadsAndEndsAtTheDoor) {
    const BuildingId a = place(city, -300.0, 2, 0, City::RESIDENTIAL);
    const CityMoveIns::Route r = CityMoveIns::compute_route(city, a);
    EXPECT_EQ(r.door, glm::dvec2(-300.0, 7.0));
    ASSERT_GE(r.points.size(), 2u);
    EXPECT_NEAR(r.points.front().x, 0.0, 1e-6);
    EXPECT_NEAR(r.points.front().y, -999.5, 1e-6);
    // Cut on the street at the point nearest the door.
    EXPECT_NEAR(r.points.back().x, -300.0, 1e-6);
    EXPECT_NEAR(r.points.back().y, 0.0, 1e-6);
    EXPECT_GT(r.width, 0.0);
    // The length follows the road, 999.5 m up to the street and 300 m along it, and leaves out the
    // last 7 m from the street to the door.
    EXPECT_NEAR(r.length, 999.5 + 300.0, 1e-6);
    // Points that nearly coincide would give a stretch with no usable direction, so neighbours
    // must lie more than 1 cm apart.
    for (std::size_t i = 1; i < r.points.size(); ++i) EXPECT_GT(glm::distance(r.points[i - 1], r.points[i]), 0.01);
    // An unknown building yields a route without points, which callers can test for.
    EXPECT_TRUE(CityMoveIns::compute_route(city, BuildingId(987654)).points.empty());
}

TEST_F(StreetCity, WithoutARoadTheVanDrivesStraightAndFarther) {
    ASSERT_TRUE(city.add_outside_connection().ok);  // not joined to the street
    const BuildingId a = place(city, -300.0, 2, 0, City::RESIDENTIAL);
    const CityMoveIns::Route r = CityMoveIns::compute_route(city, a);
    ASSERT_EQ(r.points.size(), 2u);
    // A width of 0 marks a route with no road under it.
    EXPECT_EQ(r.width, 0.0);
    const double straight = glm::distance(glm::dvec2(0.0, -999.5), glm::dvec2(-300.0, 7.0));
    // The straight line is about 1050.3 m and counts as 1470.4 m, more than the 1299.5 m by road,
    // so a missing link makes the move slower. Here the line ends at the door itself, not on the
    // street.
    EXPECT_NEAR(r.length, straight * 1.4, 1e-9);
}

TEST_F(MigrationCity, TheVansSectionRoundTripsAndRefusesDamage) {
    const auto a = static_cast<std::int32_t>(place(city, -300.0, 6, 0, City::RESIDENTIAL).value());
    const auto b = static_cast<std::int32_t>(place(city, -200.0, 6, 0, City::RESIDENTIAL).value());
    city.move_ins.send(city, BuildingId(a), 2);
    city.move_ins.send(city, BuildingId(b), 3);
    const auto good = city.move_ins.to_dict();
    auto back = CityMoveIns::from_dict(good);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->vans, city.move_ins.vans);
    EXPECT_EQ(back->next_id, 3);
    EXPECT_EQ(CityMoveIns::DAMAGED, "The save's moving vans are damaged.");

    using Json = nlohmann::ordered_json;
    // Swaps the packed column alone; next_id stays 3, which the case of an id at next_id relies
    // on.
    const auto with_vans = [&](const std::vector<std::int32_t>& v) {
        auto d = good;
        d["vans"] = SaveChunks::pack(std::span<const std::int32_t>(v), "i32");
        return d;
    };
    struct Case {
        const char* what;
        Json d;
    };
    // Each van is five numbers in a row: id, home, households, elapsed, total. The cases pin the
    // rules: a length that divides by five, distinct ids below next_id, a home and households
    // above 0, and elapsed from 0 up to but not including total.
    std::vector<Case> bad{
        {"nine numbers", with_vans({1, 1, 1, 0, 100, 2, 1, 1, 0})},
        {"a repeated id", with_vans({1, a, 1, 0, 100, 1, b, 1, 0, 100})},
        {"an id at next_id", with_vans({3, a, 1, 0, 100})},
        {"no home", with_vans({1, 0, 1, 0, 100})},
        {"no households", with_vans({1, a, 0, 0, 100})},
        {"negative elapsed", with_vans({1, a, 1, -1, 100})},
        {"done before it arrives", with_vans({1, a, 1, 100, 100})},
    };
    for (const char* key : {"layout", "next_id", "vans"}) {
        Case c{key, good};
        c.d[key] = "x";
        bad.push_back(c);
    }
    Case no_vans{"no vans", good};
    no_vans.d.erase("vans");
    bad.push_back(no_vans);
    Case low{"next_id 0", good};
    low.d["next_id"] = 0;
    bad.push_back(low);
    const std::vector<Van> live = city.move_ins.vans;
    for (const Case& c : bad) {
        EXPECT_FALSE(CityMoveIns::from_dict(c.d)) << c.what;
        EXPECT_EQ(city.move_ins.vans, live);
    }

    // Loading keeps the vans whose homes stand and forgets the others' households.
    ASSERT_TRUE(city.remove_building(BuildingId(a)));
    // The parsed section still holds both vans, since it was read before the removal. Loading
    // drops the one for the removed home with its 2 households, which leaves 3 coming, and next_id
    // stays 3 so that no id is given out twice.
    city.move_ins.load_from(*back, city);
    ASSERT_EQ(city.move_ins.count(), 1);
    EXPECT_EQ(city.move_ins.vans[0].home, BuildingId(b));
    EXPECT_EQ(city.move_ins.coming(), 3);
    EXPECT_EQ(city.move_ins.next_id, 3);
}

TEST_F(MigrationCity, LoadedCountersHaveRoomToCountOn) {
    using Json = nlohmann::ordered_json;
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // The outside connection's totals: at the bound they load and go on
    // counting; beyond it (up to the largest 64-bit value) they are damage.
    place(city, 100.0, 0, 30, City::COMMERCIAL);  // imports 30 a tick
    place(city, 200.0, 0, 10, City::INDUSTRIAL);
    const Json outside = city.outside.to_dict();
    for (const char* key : {"households", "people", "imported", "exported"}) {
        Json d = outside;
        for (const std::int64_t over : {CityOutside::MAX_TOTAL + 1, top}) {
            d[key] = over;
            EXPECT_FALSE(CityOutside::from_dict(d)) << key << " " << over;
        }
        d[key] = CityOutside::MAX_TOTAL;
        // Passing through text makes the number arrive as it would from a written save.
        const auto loaded = CityOutside::from_dict(Json::parse(d.dump()));
        ASSERT_TRUE(loaded) << key;
        city.outside.load_from(*loaded);
        city.outside.trade(city);
        city.outside.record_arrivals(2, 5);
        // At least, not more than, because exported does not grow here: the shops want more than
        // the industry makes.
        EXPECT_GE(city.outside.to_dict()[key].get<std::int64_t>(), CityOutside::MAX_TOTAL) << key;
    }

    // The vans' next id: a van sent from the bound gets it as its id.
    const BuildingId home = place(city, -300.0, 6, 0, City::RESIDENTIAL);
    Json d = city.move_ins.to_dict();
    for (const std::int64_t over : {CityMoveIns::MAX_NEXT_ID + 1, top}) {
        d["next_id"] = over;
        EXPECT_FALSE(CityMoveIns::from_dict(d)) << over;
    }
    d["next_id"] = CityMoveIns::MAX_NEXT_ID;
    const auto vans = CityMoveIns::from_dict(Json::parse(d.dump()));
    ASSERT_TRUE(vans);
    city.move_ins.load_from(*vans, city);
    EXPECT_EQ(city.move_ins.send(city, home, 1), CityMoveIns::MAX_NEXT_ID);
    EXPECT_EQ(city.move_ins.next_id, CityMoveIns::MAX_NEXT_ID + 1);
}

TEST_F(MigrationCity, VanIdsBeyond32BitsAreWrittenAsTheyAreHeld) {
    using Json = nlohmann::ordered_json;
    const BuildingId home = place(city, -300.0, 6, 0, City::RESIDENTIAL);
    // Vans whose numbers fit 32 bits stay a packed column.
    city.move_ins.send(city, home, 1);
    EXPECT_TRUE(SaveChunks::is_blob(city.move_ins.to_dict()["vans"]));

    // The next van gets 2147483647, the last id that fits 32 bits, and the one after it
    // 2147483648, which a packed i32 column cannot hold.
    city.move_ins.next_id = std::int64_t{std::numeric_limits<std::int32_t>::max()};
    const std::int64_t a = city.move_ins.send(city, home, 2);
    const std::int64_t b = city.move_ins.send(city, home, 3);
    EXPECT_EQ(b, a + 1);
    const Json saved = Json::parse(city.move_ins.to_dict().dump());
    const auto back = CityMoveIns::from_dict(saved);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->vans, city.move_ins.vans);
    EXPECT_EQ(back->next_id, city.move_ins.next_id);
    // The next save of the loaded vans is the same again.
    city.move_ins.load_from(*back, city);
    EXPECT_EQ(city.move_ins.to_dict(), saved);

    // In a plain list the other numbers keep the bounds a packed column gives them.
    const std::int64_t wide = std::int64_t{1} << 31;
    // These are the first van's home, households and total; position 0, the id, is the one that
    // may be wide. A total of 2^31 would still lie above elapsed, so the 32-bit bound is what
    // refuses it.
    for (const std::size_t at : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        Json d = saved;
        d["vans"][at] = wide;
        EXPECT_FALSE(CityMoveIns::from_dict(d)) << at;
    }
    Json d = saved;
    d["vans"][0] = 1.5;
    EXPECT_FALSE(CityMoveIns::from_dict(d));
}

TEST_F(StreetCity, WithoutAConnectionTheTickOnlyMatchesJobs) {
    const BuildingId home = place(city, -100.0, 2, 0, City::RESIDENTIAL);
    place(city, 100.0, 0, 20, City::INDUSTRIAL);
    CitySim sim(city);
    // With no outside connection the homes are already lived in before the first tick, whereas a
    // connected city waits for vans.
    EXPECT_EQ(city.households.households_in(home), 2);
    const std::int64_t workforce = city.households.workforce();
    sim.tick();
    // Two households may hold fewer or more workers than there are jobs, so the smaller of
    // workforce and 20 jobs is expected.
    EXPECT_EQ(city.households.employed(), std::min<std::int64_t>(workforce, 20));
    // The industry makes goods that nobody here wants, yet without a connection none are booked as
    // exported.
    EXPECT_EQ(city.outside.imported + city.outside.exported, 0);
    EXPECT_EQ(city.move_ins.count(), 0);
}

}  // namespace
}  // namespace quarrow
