// Deaths and deathcare: the death draws, the households a death frees, the
// dead kept at home and their collection, and the save section "health".
#include "app/services/city_health.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_migrations.hpp"
#include "app/services/service_health.hpp"
#include "support/damaged_sections.hpp"
#include "engine/core/rng.hpp"
#include "tests/app/services/street_town.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;
constexpr std::int64_t HEALTH_SAVED_AT = 4321;
const std::string DEATH_COLUMN = std::string(CityServices::PROBLEM) + std::string(ServiceHealth::DEATH);

// The street town with its health model, the death column set by hand.
struct Ward : Town {
    CityHealth& health = city.health;
    void unlock(std::string_view key) {
        ASSERT_TRUE(city.progression.mark_reached(city.progression.unlocked_by(key)->id)) << key;
    }
    // Every row's death value set to v (rows that moved in meanwhile too), then one health step.
    void step_at(std::uint8_t v) {
        city.households.ensure();
        std::vector<std::uint8_t>& column = city.households.add_field(DEATH_COLUMN);
        std::fill(column.begin(), column.end(), v);
        ++city.tick_count;
        health.step(city);
    }
};

TEST(CityHealthDeaths, TheChanceOfARowATick) {
    struct Case {
        std::int64_t persons, value, cycle;
        double e;
    };
    const Case cases[] = {
        {3, 255, 1, 0.00125},  // a tenth of 3 persons a month of 240 ticks
        {3, 255, 4, 0.005},    // a row seen every 4th tick dies 4 times as fast when seen
        {2400, 255, 1, 1.0},
        {3, 51, 1, 0.00025},
        {3, 0, 1, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CityHealth::death_chance(c.persons, c.value, c.cycle), c.e)
            << c.persons << " x " << c.value << " cycle " << c.cycle;
    }
}

TEST(CityHealthDeaths, DeathsFreeAHouseholdForEveryTwo) {
    struct Case {
        std::int64_t deaths, least, most;
        double mean;
    };
    const Case cases[] = {{1, 0, 1, 0.5}, {2, 1, 1, 1.0}, {3, 1, 2, 1.5}, {4, 2, 2, 2.0}};
    for (const Case& c : cases) {
        engine::Rng rng = engine::Rng::from_values({c.deaths, "freed"});
        std::int64_t sum = 0;
        std::int64_t lo = 99, hi = -1;
        constexpr int DRAWS = 2000;
        for (int i = 0; i < DRAWS; ++i) {
            const std::int64_t f = CityHealth::freed(c.deaths, rng);
            sum += f;
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
        EXPECT_EQ(lo, c.least) << c.deaths;
        EXPECT_EQ(hi, c.most) << c.deaths;
        EXPECT_NEAR(static_cast<double>(sum) / DRAWS, c.mean, 0.05) << c.deaths;
    }
}

// A town of 400 homes at death value 255 loses about a tenth of its people
// a month; the homes refill, and before cemeteries no dead are kept.
TEST(CityHealthDeaths, ATenthOfTheTownAMonthAtTheWorstAndNoDeadBeforeCemeteries) {
    Ward w;
    (void)w.build({-60.0, 20.0}, City::RESIDENTIAL, 400, 0);
    w.city.households.ensure();
    const std::int64_t people = w.city.population();
    ASSERT_GT(people, 600);
    ASSERT_LT(static_cast<std::int64_t>(w.city.households.row_count()), CityHealth::SLICE);
    for (int t = 0; t < CityBudget::MONTH_TICKS; ++t) w.step_at(255);
    EXPECT_GT(w.health.deaths, people * 7 / 100);
    EXPECT_LT(w.health.deaths, people * 13 / 100);
    EXPECT_TRUE(w.health.dead.empty());
    EXPECT_EQ(w.health.uncollected(), 0);
    // Nobody dies at death value 0, and no draw is made for it.
    const std::int64_t before = w.health.deaths;
    for (int t = 0; t < 50; ++t) w.step_at(0);
    EXPECT_EQ(w.health.deaths, before);
    EXPECT_EQ(w.health.last_deaths, 0);
    EXPECT_EQ(w.city.households.audit(), "");
}

// A building of 2 homes keeps at most 8 dead; its dead level is full from 2 on.
TEST(CityHealthDead, TwoHomesKeepAtMostEightDeadAndTheLevelFollows) {
    Ward w;
    w.unlock(CityHealth::DEATHCARE_KEY);
    const BuildingId pair = w.build({-60.0, 20.0}, City::RESIDENTIAL, 2, 0);
    struct Case {
        std::int64_t dead, level;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 127}, Case{2, 255}, Case{8, 255}}) {
        w.health.dead.clear();
        if (c.dead > 0) w.health.dead[pair] = c.dead;
        EXPECT_EQ(w.health.dead_level(w.city, pair), c.level) << c.dead;
    }
    w.health.dead.clear();
    std::int64_t most = 0;
    for (int t = 0; t < 40000 && most < 8; ++t) {
        w.step_at(255);
        const auto it = w.health.dead.find(pair);
        if (it != w.health.dead.end()) most = std::max(most, it->second);
    }
    EXPECT_EQ(most, 8);
    for (int t = 0; t < 2000; ++t) w.step_at(255);
    EXPECT_EQ(w.health.dead.at(pair), 8);
    EXPECT_LE(w.health.dead.at(w.home), 8 * CityHealth::DEAD_CAP);
    // The problem "dead" reads it for every row of the home.
    w.city.services.step_cohorts(w.city);
    const std::vector<std::int64_t> rows = w.city.households.rows_of(pair);
    ASSERT_FALSE(rows.empty());
    for (const std::int64_t r : rows) {
        EXPECT_EQ(w.city.households.field("problem.dead")[static_cast<std::size_t>(r)], 255);
    }
}

// The nearest facility takes what it has room for, the next one the rest,
// and what none has room for waits for the building's next turn.
TEST(CityHealthCollection, NearestFirstThenTheNextAndTheRestWaits) {
    Ward w;
    w.unlock(CityHealth::DEATHCARE_KEY);
    w.unlock("deathcare.crematorium");
    w.place("service.crematorium", -150.0);  // store 60, burn 2, collect 4
    w.place("service.cemetery", 150.0);      // store 1200, burn 0, collect 2
    const std::int64_t crematorium = w.city.services.ids[0];
    const std::int64_t cemetery = w.city.services.ids[1];
    w.health.dead[w.home] = 7;
    struct Turn {
        std::int64_t left, crematorium, cemetery, collected;
    };
    // The crematorium burns 2 of what it holds before it takes more.
    const Turn turns[] = {{1, 4, 2, 6}, {0, 3, 2, 1}, {0, 1, 2, 0}, {0, 0, 2, 0}};
    for (const Turn& t : turns) {
        ++w.city.tick_count;
        w.health.step_collection(w.city);
        const auto left = w.health.dead.find(w.home);
        EXPECT_EQ(left == w.health.dead.end() ? 0 : left->second, t.left);
        const auto held = [&w](std::int64_t id) {
            const auto it = w.health.held.find(id);
            return it == w.health.held.end() ? 0 : it->second;
        };
        EXPECT_EQ(held(crematorium), t.crematorium);
        EXPECT_EQ(held(cemetery), t.cemetery);
        EXPECT_EQ(w.health.collected, t.collected);
    }
    EXPECT_DOUBLE_EQ(w.health.fill(w.city, cemetery), 2.0 / 1200.0);
    EXPECT_DOUBLE_EQ(w.health.fill(w.city, 999), 1.0);
    EXPECT_EQ(w.health.dead_level(w.city, w.home), 0);
}

// Vanished homes lose their dead at the start of a pass, also when the data
// has no deathcare; before cemeteries every step forgets all dead.
TEST(CityHealthCollection, VanishedHomesAreForgottenEvenWithoutDeathcare) {
    Ward w;
    w.city.services.set_data(CityServices::empty_data());
    w.unlock(CityHealth::DEATHCARE_KEY);
    w.health.dead[w.home] = 2;
    w.health.dead[BuildingId(9999)] = 3;
    w.health.held[77] = 5;
    w.city.tick_count = 0;
    w.health.step_collection(w.city);
    EXPECT_EQ(w.health.dead.size(), 1u);
    EXPECT_EQ(w.health.dead.at(w.home), 2);
    EXPECT_TRUE(w.health.held.empty());
    EXPECT_EQ(w.health.to_dict(), ([&] {
                  CityHealth only;
                  only.dead[w.home] = 2;
                  return only.to_dict();
              })());

    Ward before;
    before.health.dead[before.home] = 2;
    before.health.step_collection(before.city);
    EXPECT_TRUE(before.health.dead.empty());
}

// The deaths run on the game's clock: a grown town loses people to them.
TEST(CityHealthDeaths, TheClockRunsTheDeaths) {
    Ward w;
    CitySim sim{w.city, [] { return std::int64_t{0}; }};
    for (int t = 0; t < 2000; ++t) sim.tick();
    EXPECT_GT(w.health.deaths, 0);
}

struct HealthSaved {
    City city;
    std::string text;
    HealthSaved() {
        City::load_data_files();
        EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
        city.health.deaths = 41;
        city.health.dead[BuildingId(3)] = 2;
        city.health.dead[BuildingId(12)] = 4;
        city.health.held[1] = 9;
        text = CitySave::to_text(city, nullptr, {}, HEALTH_SAVED_AT);
    }
};

TEST(CityHealthSave, TheSectionRoundTripsByteForByte) {
    HealthSaved s;
    City other;
    const CitySave::LoadResult r = CitySave::apply(s.text, other);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(other.health.deaths, 41);
    EXPECT_EQ(other.health.dead.at(BuildingId(12)), 4);
    EXPECT_EQ(other.health.held.at(1), 9);
    EXPECT_EQ(CitySave::to_text(other, nullptr, {}, HEALTH_SAVED_AT), s.text);
    // A new city's section is the empty one the migrations give older saves.
    const Json migrated = SaveMigrations::v11_to_v12(Json{{"sections", Json::object()}});
    EXPECT_EQ(City().health.to_dict(), migrated["sections"]["health"]);
    // A save without the section empties the model.
    Json file = Json::parse(s.text);
    file["sections"].erase("health");
    ASSERT_TRUE(CitySave::apply(file.dump(), other).ok);
    EXPECT_EQ(other.health.deaths, 0);
    EXPECT_TRUE(other.health.dead.empty());
}

TEST(CityHealthSave, EveryDamagedSectionIsRefusedAndChangesNothing) {
    HealthSaved s;
    City live;
    live.health.deaths = 5;
    live.health.dead[BuildingId(8)] = 1;
    testing::expect_each_damage_refused(
        s.text, "health",
        {
            {"not an object", [](Json& d) { d = Json::array(); }},
            {"layout 2", [](Json& d) { d["layout"] = 2; }},
            {"no layout", [](Json& d) { d.erase("layout"); }},
            {"deaths below 0", [](Json& d) { d["deaths"] = -1; }},
            {"deaths not a number", [](Json& d) { d["deaths"] = "many"; }},
            {"no deaths", [](Json& d) { d.erase("deaths"); }},
            {"dead that do not unpack", [](Json& d) { d["dead"] = "x"; }},
            {"no held", [](Json& d) { d.erase("held"); }},
            {"an odd column", [](Json& d) { d["dead"] = Json::array({3, 2, 5}); }},
            {"a first id of 0", [](Json& d) { d["dead"] = Json::array({0, 2}); }},
            {"ids 3 then 3", [](Json& d) { d["dead"] = Json::array({3, 2, 3, 1}); }},
            {"ids falling", [](Json& d) { d["held"] = Json::array({4, 2, 3, 1}); }},
            {"a count of 0", [](Json& d) { d["held"] = Json::array({1, 0}); }},
        },
        CityHealth::DAMAGED,
        [&](const std::string& text) {
            const CitySave::LoadResult r = CitySave::apply(text, live);
            return r.ok ? std::string() : r.error;
        },
        [&] { return live.health.to_dict().dump(); });
}

}  // namespace
}  // namespace quarrow
