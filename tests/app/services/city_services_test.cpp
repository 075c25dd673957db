#include "app/services/city_services.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_migrations.hpp"
#include "app/city/save/save_sections.hpp"
#include "app/transit/city_lines.hpp"
#include "tests/app/city/growing_city.hpp"
#include "support/damaged_sections.hpp"
#include "engine/core/log_capture.hpp"

namespace quarrow {
namespace {

// Both saves of a round trip carry this time of saving: written a second
// apart with the clock's, they would differ in it.
constexpr std::int64_t SERVICES_SAVED_AT = 1234;

using Json = CityServices::Json;

// One service with two kinds: an ordinary clinic and one that serves nobody.
Json small_data() {
    return Json::parse(R"({
      "format": "tollmere.quarrow.services", "version": 1,
      "services": [{"id": "health", "name": "Health", "colors": ["ffffff", "ff8080", "800000"], "happy": 10}],
      "kinds": [
        {"id": "clinic", "name": "Clinic", "service": "health", "vehicle": "service", "size": [20, 16],
         "cost": 100, "upkeep": 1.5, "capacity": 100, "range": 1000, "height": 6},
        {"id": "shed", "name": "Shed", "service": "health", "vehicle": "car", "size": [20, 16],
         "cost": 100, "upkeep": 0.5, "capacity": 0, "range": 1000, "height": 6}
      ]})");
}

// A street 400 m long with a building of `homes` homes on it and the city's
// services given the small data.
struct Street {
    City city;
    BuildingId home;
    Street() {
        EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-200.0, 0.0}, {200.0, 0.0}}).ok);
        city.services.set_data(small_data());
        city.services.add_fields(city.fields);
        const std::int32_t plot = city.plots->within({0.0, 0.0}, 400.0).front();
        const std::int32_t one[] = {plot};
        (void)city.paint_zone(one, City::RESIDENTIAL);
        City::BuildingOrder order;
        order.homes = 101;
        home = city.add_building(plot, order);
        EXPECT_TRUE(home);
    }
    void set_homes(std::int32_t homes) {
        city.buildings.homes[static_cast<std::size_t>(city.buildings.row(home))] = homes;
    }
    // One whole load pass (the table holds one building: a tick each).
    void pass() {
        ++city.tick_count;
        city.services.step_load(city);
    }
};

TEST(CityServicesLoad, StrengthFollowsTheLoadWithItsDeadBand) {
    Street s;
    const std::int64_t clinic = s.city.services.add(0, {0.0, 20.0}, {0.0, -1.0});
    s.pass();
    s.pass();  // commits 101 against 100: 0.990 is within 1/64 of 1.0
    EXPECT_EQ(s.city.services.strength(clinic), 1.0);
    s.set_homes(102);
    s.pass();
    s.pass();  // commits 102: 0.980 is stored
    EXPECT_NEAR(s.city.services.strength(clinic), 100.0 / 102.0, 1e-12);
    const knotwork::NodeId node = s.city.building_node(s.home);
    // Asking for the serving list brings the levels up to date first; it
    // stands on its own line so that it runs before the levels are read.
    const double metres = s.city.services.serving(s.city, 0, node).front().first;
    EXPECT_EQ(s.city.services.node_coverage(0, node), std::lround(255.0 * 100.0 / 102.0 * (1.0 - 0.5 * metres / 1000.0)));
}

TEST(CityServicesLoad, CapacityZeroFallsToNothingUnderLoadAndBackToFull) {
    Street s;
    const std::int64_t shed = s.city.services.add(1, {0.0, 20.0}, {0.0, -1.0});
    const knotwork::NodeId node = s.city.building_node(s.home);
    s.pass();
    EXPECT_GT(s.city.services.node_coverage(0, node), 0);
    s.pass();
    EXPECT_EQ(s.city.services.strength(shed), 0.0);
    EXPECT_EQ(s.city.services.coverage(s.city, "health", s.home.value()), 0);
    s.set_homes(0);
    s.pass();
    s.pass();
    EXPECT_EQ(s.city.services.strength(shed), 1.0);
    EXPECT_GT(s.city.services.coverage(s.city, "health", s.home.value()), 0);
    EXPECT_EQ(s.city.services.coverage(s.city, "police", s.home.value()), 0);
    EXPECT_EQ(s.city.services.coverage(s.city, "health", 999), 0);
}

// New strengths redraw the coverage field of the service whose levels they
// moved, and no other: the clinic overloaded, its field shows the lower
// level; the post's field is left as it was drawn.
TEST(CityServicesLoad, ALoadThatMovesOneServicesLevelsRedrawsItsFieldAlone) {
    Street s;
    Json data = small_data();
    data["services"].push_back({{"id", "safety"}, {"name", "Safety"}, {"colors", {"ffffff", "8080ff", "000080"}}, {"happy", 5}});
    data["kinds"].push_back({{"id", "post"}, {"name", "Post"}, {"service", "safety"}, {"vehicle", "service"},
                             {"size", {20, 16}}, {"cost", 100}, {"upkeep", 1.0}, {"capacity", 100000}, {"range", 1000},
                             {"height", 6}});
    ASSERT_EQ(CityServices::check_data(data), "");
    s.city.services.set_data(data);
    s.city.services.add_fields(s.city.fields);
    (void)s.city.services.add(0, {0.0, 20.0}, {0.0, -1.0});
    (void)s.city.services.add(2, {100.0, 20.0}, {0.0, -1.0});
    s.pass();
    s.pass();
    const int health = s.city.fields.index("health");
    const int safety = s.city.fields.index("safety");
    ASSERT_GE(health, 0);
    ASSERT_GE(safety, 0);
    const glm::dvec2 at = s.city.node_position(s.city.building_node(s.home));
    const std::int32_t before = s.city.fields.value(health, at);
    ASSERT_GT(before, 0);
    ASSERT_GT(s.city.fields.value(safety, at), 0);
    std::vector<int> redrawn;
    const engine::ScopedConnection counted = s.city.fields.changed.connect_scoped([&](int i) { redrawn.push_back(i); });
    s.set_homes(400);
    s.pass();
    s.pass();
    (void)s.city.services.coverage(s.city, "health", s.home.value());
    EXPECT_EQ(redrawn, std::vector<int>{health});
    EXPECT_LT(s.city.fields.value(health, at), before);
}

// A facility of each of five services placed in a growing city's streets.
void place_five_services(City& city) {
    for (const auto& [kind, at] : std::array<std::pair<const char*, glm::dvec2>, 5>{
             {{"service.clinic", {-200.0, -218.0}},
              {"service.police_station", {-120.0, -218.0}},
              {"service.fire_station", {0.0, -218.0}},
              {"service.garden", {100.0, 12.0}},
              {"service.primary_school", {-200.0, 218.0}}}}) {
        ASSERT_TRUE(city.utilities.place(city, kind, at).ok) << kind;
    }
}

// The levels kept as loads come and go (worked out again only for the
// services a strength moved in) always equal the levels worked out afresh
// from every facility: a growing city whose facilities are too small for
// it, checked every 150 ticks.
TEST(CityServicesLoad, KeptLevelsEqualAFreshWorkOutWhileTheCityGrows) {
    GrowingCity g(20260101);
    City& city = g.city;
    CityServices& services = city.services;
    place_five_services(city);
    for (CityServices::Kind& k : services.defs) k.capacity = std::min<std::int64_t>(k.capacity, 40);
    const auto levels = [&] {
        std::vector<std::int32_t> out;
        for (const knotwork::NodeId node : city.node_ids()) {
            for (std::size_t s = 0; s < services.services.size(); ++s) {
                out.push_back(services.node_coverage(static_cast<std::int32_t>(s), node));
            }
        }
        return out;
    };
    std::int64_t weakened = 0;
    for (int round = 0; round < 20; ++round) {
        g.run(150);
        (void)services.serving(city, 0, knotwork::NodeId::none());
        const std::vector<std::int32_t> kept = levels();
        for (std::size_t r = 0; r < services.count(); ++r) weakened += services.strength(services.ids[r]) < 1.0 ? 1 : 0;
        services.mark_roads_changed();
        (void)services.serving(city, 0, knotwork::NodeId::none());
        ASSERT_EQ(kept, levels()) << "round " << round;
    }
    EXPECT_GT(weakened, 0);
}

// The serving lists, levels and coverage fields kept through road edits,
// undos and redos (each brought up to date only where a facility's reach
// or a level moved) equal what a load of the same city works out afresh
// from every facility: a growing city with facilities of five services,
// one to three edits (streets beside buildings, spurs off a street's
// middle, undos, redos) between looks, checked after each.
TEST(CityServicesRoads, KeptCoverageEqualsAFreshLoadThroughRoadEditsAndUndos) {
    GrowingCity g(20260102);
    City& city = g.city;
    CityServices& services = city.services;
    // Ranges short enough for the edits to move their edges, and room
    // enough that no facility weakens (a load starts every one at full).
    Json data = CityServices::default_data();
    for (std::size_t k = 0; k < data["kinds"].size(); ++k) {
        data["kinds"][k]["range"] = 150 + 50 * static_cast<int>(k % 4);
        data["kinds"][k]["capacity"] = 1'000'000'000;
    }
    services.set_data(data);
    services.add_fields(city.fields);
    place_five_services(city);
    CityHistory history(city);
    engine::Rng rng(45);
    g.run(300);
    for (int step = 0; step < 40; ++step) {
        edit_roads_at_random(city, history, rng);
        g.run(static_cast<int>(rng.range(0, 1)));
        (void)services.serving(city, 0, knotwork::NodeId::none());
        City other;
        CitySim sim(other);
        ASSERT_TRUE(CitySave::apply(CitySave::to_text(city), other, &sim).ok);
        other.services.set_data(data);
        other.services.add_fields(other.fields);
        ASSERT_EQ(other.node_ids(), city.node_ids()) << "step " << step;
        for (std::size_t s = 0; s < services.services.size(); ++s) {
            const auto service = static_cast<std::int32_t>(s);
            for (const knotwork::NodeId node : city.node_ids()) {
                ASSERT_EQ(services.serving(city, service, node), other.services.serving(other, service, node))
                    << "step " << step << ", service " << s << ", node " << node.value();
                ASSERT_EQ(services.node_coverage(service, node), other.services.node_coverage(service, node));
            }
            const int f = services.services[s].field;
            ASSERT_GE(f, 0);
            EXPECT_EQ(city.fields.sources(f), other.fields.sources(f)) << "step " << step << ", service " << s;
            EXPECT_EQ(city.fields.values(f), other.fields.values(f)) << "step " << step << ", service " << s;
            EXPECT_EQ(city.fields.source_flags(f), other.fields.source_flags(f)) << "step " << step << ", service " << s;
            EXPECT_EQ(city.fields.value_flags(f), other.fields.value_flags(f)) << "step " << step << ", service " << s;
        }
    }
    EXPECT_GT(history.undo_count() + history.redo_count(), 0U);
}

// The data's checks, each case one change to good data.
TEST(CityServicesData, EveryDamageIsNamed) {
    struct Case {
        const char* what;
        void (*edit)(Json&);
        const char* reason;
    };
    const Case cases[] = {
        {"good", [](Json&) {}, ""},
        {"a format of another kind", [](Json& d) { d["format"] = "x"; }, "unknown format"},
        {"256 kinds",
         [](Json& d) {
             Json kinds = Json::array();
             for (int i = 0; i < 256; ++i) {
                 Json k = d["kinds"][0];
                 k["id"] = "k" + std::to_string(i);
                 kinds.push_back(k);
             }
             d["kinds"] = kinds;
         },
         "bad services or kinds"},
        {"a service id with a dot", [](Json& d) { d["services"][0]["id"] = "a.b"; }, "bad service"},
        {"a service named as the noise field", [](Json& d) { d["services"][0]["id"] = "noise"; }, "bad service"},
        {"... the crime field", [](Json& d) { d["services"][0]["id"] = "crime"; }, "bad service"},
        {"... the garbage line", [](Json& d) { d["services"][0]["id"] = "garbage"; }, "bad service"},
        {"... the electricity field", [](Json& d) { d["services"][0]["id"] = "electricity"; }, "bad service"},
        {"... the land value field", [](Json& d) { d["services"][0]["id"] = "land_value"; }, "bad service"},
        {"... the road upkeep line", [](Json& d) { d["services"][0]["id"] = "roads"; }, "bad service"},
        {"two colours", [](Json& d) { d["services"][0]["colors"].erase(0); }, "bad service"},
        {"a colour that is no colour", [](Json& d) { d["services"][0]["colors"][1] = "red"; }, "bad service"},
        {"happy above 255", [](Json& d) { d["services"][0]["happy"] = 256; }, "bad happy in health"},
        {"negative land", [](Json& d) { d["services"][0]["land"] = -1; }, "bad land in health"},
        {"a kind of no service", [](Json& d) { d["kinds"][0]["service"] = "police"; }, "bad kind"},
        {"a kind by bicycle", [](Json& d) { d["kinds"][0]["vehicle"] = "bike"; }, "bad kind"},
        {"a size entry that is text", [](Json& d) { d["kinds"][0]["size"][1] = "16"; }, "bad kind"},
        {"a size of no frontage", [](Json& d) { d["kinds"][0]["size"][0] = 0; }, "bad kind"},
        {"a kind colour that is no colour", [](Json& d) { d["kinds"][0]["color"] = "#12345"; }, "bad kind"},
        {"no cost", [](Json& d) { d["kinds"][0].erase("cost"); }, "bad cost in clinic"},
        {"negative upkeep", [](Json& d) { d["kinds"][0]["upkeep"] = -1; }, "bad upkeep in clinic"},
        {"range 0", [](Json& d) { d["kinds"][0]["range"] = 0; }, "bad range in clinic"},
        {"noise as text", [](Json& d) { d["kinds"][0]["noise"] = "loud"; }, "bad noise in clinic"},
        {"negative noise", [](Json& d) { d["kinds"][0]["noise"] = -50; }, ""},
        {"65 trees", [](Json& d) { d["kinds"][0]["trees"] = 65; }, "bad trees in clinic"},
        {"negative burn", [](Json& d) { d["kinds"][0]["burn"] = -1; }, "bad burn in clinic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json d = small_data();
        c.edit(d);
        EXPECT_EQ(CityServices::check_data(d), c.reason);
        // Damaged data leaves no services and no kinds, never half of them.
        const CityServices model(d);
        EXPECT_EQ(model.defs.size(), std::string(c.reason).empty() ? 2u : 0u);
    }
    engine::LogCapture log;
    const Json read = CityServices::parse_data("[]", "data/services.json");
    EXPECT_EQ(read, CityServices::empty_data());
    EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "data/services.json is damaged: not JSON"));
}

// The shipped file holds every service and kind the rest of the game names,
// and the city as the game builds it draws, charges and registers them.
TEST(CityServicesData, TheGameBindsTheShippedServices) {
    City::load_data_files();
    EXPECT_EQ(CityServices::check_data(CityServices::default_data()), "");
    City city;
    for (const char* id : {"health", "deathcare", "police", "fire", "primary", "secondary", "university", "parks"}) {
        const std::int32_t s = city.services.service_index(id);
        ASSERT_GE(s, 0) << id;
        EXPECT_EQ(city.fields.def(city.services.services[static_cast<std::size_t>(s)].field).name, id);
        EXPECT_EQ(CityBudget::line_name(id), city.services.services[static_cast<std::size_t>(s)].label);
    }
    for (const char* unlock : {"health.clinic", "health.hospital", "transport.bus", "deathcare.cemetery",
                               "deathcare.crematorium", "police.station", "police.hq", "fire.station",
                               "education.primary", "education.secondary", "education.university",
                               "parks.garden", "parks.green", "parks.plaza"}) {
        bool found = false;
        for (const CityServices::Kind& k : city.services.defs) found = found || k.unlock == unlock;
        EXPECT_TRUE(found) << unlock;
    }
    ASSERT_EQ(city.utilities.store("service"), &city.services);

    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
    const std::int32_t clinic = city.services.kind_index("service.clinic");
    const std::int32_t garage = city.services.kind_index("bus_garage");
    ASSERT_GE(clinic, 0);
    ASSERT_GE(garage, 0);
    (void)city.services.add(clinic, {0.0, 25.0}, {0.0, -1.0});
    const std::int64_t depot = city.services.add(garage, {100.0, 25.0}, {0.0, -1.0});
    EXPECT_TRUE(CityLines::is_garage(city, depot));
    EXPECT_EQ(city.services.service_of("service.clinic"), "health");
    EXPECT_EQ(city.services.service_of("clinic"), "");
    EXPECT_EQ(city.services.service_ids(), (std::vector<std::int64_t>{depot - 1, depot}));
    EXPECT_FALSE(CityLines::is_garage(city, depot - 1));

    CitySim sim(city);
    for (int i = 0; i < 4; ++i) sim.tick();
    const int field = city.services.services[0].field;
    EXPECT_GT(city.fields.value(field, {-300.0, 0.0}), 0);
    double health = 0.0;
    for (const auto& [line, dollars] : city.budget.lines(city)) {
        if (line == "health") health = dollars;
    }
    EXPECT_EQ(health, city.services.defs[static_cast<std::size_t>(clinic)].upkeep);

    city.clear();
    EXPECT_EQ(city.services.count(), 0u);
    EXPECT_EQ(city.services.next_id, 1);
}

// Undo takes the store back to its snapshot: the facilities that stood then
// stand again (they were once dropped as ids already held), and no id is
// given twice.
TEST(CityServicesData, UndoKeepsTheFacilitiesOfTheSnapshot) {
    City::load_data_files();
    City city;
    CityHistory history(city);
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
    city.add_money(100000);
    ASSERT_TRUE(history.run([&] { return city.utilities.place(city, "service.clinic", {-100.0, 25.0}); }).ok);
    ASSERT_TRUE(history.run([&] { return city.utilities.place(city, "service.clinic", {100.0, 25.0}); }).ok);
    ASSERT_EQ(city.services.ids, (std::vector<std::int64_t>{1, 2}));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.services.ids, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(city.services.row(1), 0);
    EXPECT_EQ(city.services.next_id, 3);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(city.services.ids, (std::vector<std::int64_t>{1, 2}));
}

// The "services" save section: its round trip and every damage refused.
struct Saved {
    City city;
    std::string text;
    Saved() {
        City::load_data_files();
        EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
        (void)city.services.add(city.services.kind_index("clinic"), {0.3, 25.1}, {0.0, -1.0});
        (void)city.services.add(city.services.kind_index("garden"), {-80.0, -25.0}, {0.0, 1.0});
        (void)city.services.add(city.services.kind_index("clinic"), {90.0, -25.0}, {0.0, 1.0});
        (void)city.services.remove(1);
        text = CitySave::to_text(city, nullptr, {}, SERVICES_SAVED_AT);
    }
};

TEST(CityServicesSave, TheSectionRoundTripsByteForByte) {
    Saved s;
    City other;
    const CitySave::LoadResult r = CitySave::apply(s.text, other);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(other.services.ids, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(other.services.next_id, 4);
    EXPECT_EQ(other.services.to_dict().dump(), s.city.services.to_dict().dump());
    EXPECT_EQ(CitySave::to_text(other, nullptr, {}, SERVICES_SAVED_AT), s.text);
    // A new city's section is the empty one the migrations give older saves.
    const Json migrated = SaveMigrations::v9_to_v10(Json{{"sections", Json::object()}});
    EXPECT_EQ(City().services.to_dict(), migrated["sections"]["services"]);
}

TEST(CityServicesSave, EveryDamagedSectionIsRefusedAndChangesNothing) {
    Saved s;
    testing::expect_each_damage_refused(
        s.text, "services",
        {
            {"layout 2", [](Json& d) { d["layout"] = 2; }},
            {"no layout", [](Json& d) { d.erase("layout"); }},
            {"kinds not a list", [](Json& d) { d["kinds"] = "clinic"; }},
            {"no count", [](Json& d) { d.erase("count"); }},
            {"a count below 0", [](Json& d) { d["count"] = -1; }},
            {"ids that do not unpack", [](Json& d) { d["ids"] = "x"; }},
            {"ids not of count entries", [](Json& d) { d["count"] = 3; }},
            {"pos not of 4 x count", [](Json& d) { d["pos"] = Json::array({1, 2, 3, 4}); }},
            {"ids 3 then 3", [](Json& d) { d["ids"] = Json::array({3, 3}); }},
            {"a first id of 0", [](Json& d) { d["ids"] = Json::array({0, 3}); }},
            {"a kind index past the kinds", [](Json& d) { d["kind"] = Json::array({0, 9}); }},
        },
        "The save's city services are damaged.",
        [&](const std::string& text) {
            const CitySave::LoadResult r = CitySave::apply(text, s.city);
            return r.ok ? std::string() : r.error;
        },
        [&] { return s.city.services.to_dict().dump(); });
    // A kind the data no longer holds is left out; the next id stays above it.
    Json file = Json::parse(s.text);
    file["sections"]["services"]["kinds"][0] = "gone";
    ASSERT_TRUE(CitySave::apply(file.dump(), s.city).ok);
    EXPECT_EQ(s.city.services.count(), 1u);
    EXPECT_EQ(s.city.services.next_id, 4);
}

}  // namespace
}  // namespace quarrow
