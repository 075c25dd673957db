// A growing city run through the model's own clock twice, once bare and
// once with clinics, schools, police stations, a cemetery and fire stations
// placed: the services must show in the households' happiness, schooling,
// crime and deaths and in the buildings' levels; fires start in both towns,
// burn down and leave ruins that are rebuilt or cleared in the bare one and
// are put out in the served one; and a run must repeat itself exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/city/city.hpp"
#include "app/progression/city_progression.hpp"
#include "app/services/city_health.hpp"
#include "app/services/service_fire.hpp"
#include "app/services/service_police.hpp"
#include "engine/core/stable_hash.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

constexpr int RUN_TICKS = 12000;

// What a run ends with.
struct Outcome {
    std::int64_t people = 0;
    std::int64_t happiness = 0;   // the people-weighted mean of the column, 0..255
    double education = 0.0;       // the people-weighted mean education level of the rows
    std::int64_t schooling = 0;   // the mean unmet schooling need
    double level = 0.0;           // the mean level of the homes
    std::int64_t crime = 0;       // the mean crime of the rows
    std::int64_t death = 0;       // the mean death rate of the rows
    std::int64_t deaths = 0;      // deaths over the run
    std::array<std::int64_t, ServiceFire::TOTALS> fires{};  // the fires' totals
    std::uint64_t hash = 0;
};

// The game's milestones with crime, the dead and fires open from the start, and
// the utilities' keys moved to a milestone this run never reaches: the town
// grows as before its village milestone, needing no power, water or garbage
// service, while its households meet crime and keep their dead and its
// buildings catch fire.
CityProgression::Json open_services_data() {
    constexpr std::array<std::string_view, 3> OPEN{ServicePolice::KEY, CityHealth::DEATHCARE_KEY, ServiceFire::UNLOCK};
    constexpr std::array<std::string_view, 4> LATER{"utility.power", "utility.water", "utility.sewage",
                                                    "garbage.landfill"};
    CityProgression::Json d = CityProgression::default_data();
    CityProgression::Json later = CityProgression::Json::array();
    for (CityProgression::Json& m : d["milestones"]) {
        CityProgression::Json kept = CityProgression::Json::array();
        for (const CityProgression::Json& key : m["unlocks"]) {
            const std::string k = key.get<std::string>();
            if (std::find(LATER.begin(), LATER.end(), k) != LATER.end()) {
                later.push_back(k);
            } else if (std::find(OPEN.begin(), OPEN.end(), k) == OPEN.end()) {
                kept.push_back(k);
            }
        }
        m["unlocks"] = std::move(kept);
    }
    for (const std::string_view k : OPEN) d["start_unlocks"].push_back(k);
    d["milestones"].push_back({{"id", "never"}, {"name", "Never"}, {"population", 1000000000},
                               {"reward", 0}, {"tiles", 0}, {"unlocks", later}});
    EXPECT_EQ(CityProgression::check_data(d), "");
    return d;
}

Outcome grow(std::int64_t seed, bool services, int ticks = RUN_TICKS) {
    GrowingCity g(seed);
    City& city = g.city;
    static const CityProgression::Json data = open_services_data();
    city.progression.set_data(data);
    EXPECT_TRUE(city.progression.is_unlocked(ServicePolice::KEY));
    EXPECT_FALSE(city.progression.is_unlocked("utility.power"));
    if (services) {
        // Along the homes' streets to the west of the grid, on both sides.
        const std::array<std::pair<const char*, glm::dvec2>, 9> placed{{
            {"service.clinic", {-200.0, -218.0}},
            {"service.police_station", {-120.0, -218.0}},
            {"service.primary_school", {-200.0, 218.0}},
            {"service.secondary_school", {-100.0, 218.0}},
            {"service.police_station", {-200.0, 18.0}},
            {"service.clinic", {-120.0, 118.0}},
            {"service.cemetery", {-200.0, -118.0}},
            {"service.fire_station", {0.0, -18.0}},
            {"service.fire_station", {150.0, 18.0}},
        }};
        for (const auto& [kind, at] : placed) {
            const FacilityStore::Placed p = city.utilities.place(city, kind, at);
            EXPECT_TRUE(p.ok) << kind << " at " << at.x << ", " << at.y << ": " << p.error;
        }
    }
    g.run(ticks);
    Outcome o;
    CityHouseholds& h = city.households;
    h.ensure();
    o.people = city.population();
    std::int64_t edu = 0;
    for (std::size_t r = 0; r < h.row_count(); ++r) edu += std::int64_t{h.edu[r]} * h.count[r];
    o.education = o.people > 0 ? static_cast<double>(edu) / static_cast<double>(o.people) : 0.0;
    o.happiness = city.services.average(CityServices::HAPPINESS);
    o.schooling = city.services.average("problem.schooling");
    o.crime = city.services.average("problem.crime");
    o.death = city.services.average("problem.death");
    std::int64_t levels = 0, homes = 0;
    for (std::size_t r = 0; r < city.buildings.count(); ++r) {
        if (city.buildings.zone[r] != City::RESIDENTIAL) continue;
        levels += city.buildings.level[r];
        ++homes;
    }
    o.level = homes > 0 ? static_cast<double>(levels) / static_cast<double>(homes) : 0.0;
    o.deaths = city.health.deaths;
    o.fires = city.fire.totals;
    // The city's own state, then the deaths, the dead, the fires and the
    // households' problem columns.
    engine::StableHasher hasher;
    hasher.add(g.state_hash()).add(city.health.to_dict().dump()).add(city.fire.to_dict().dump());
    for (const CityHouseholds::Field& f : h.fields) {
        hasher.add(f.name);
        for (const std::uint8_t v : f.values) hasher.add(v);
    }
    o.hash = hasher.digest();
    return o;
}

TEST(GrowthRun, ServicesMakeTheTownHappierBetterSchooledSaferAndHealthier) {
    std::int64_t deaths[2] = {0, 0};
    std::int64_t people[2] = {0, 0};
    std::array<std::int64_t, ServiceFire::TOTALS> fires[2] = {};
    for (const std::int64_t seed : {7, 20270101}) {
        SCOPED_TRACE(seed);
        const Outcome bare = grow(seed, false);
        const Outcome served = grow(seed, true);
        ASSERT_GT(bare.people, 500);
        ASSERT_GT(served.people, 500);
        EXPECT_GT(served.happiness, bare.happiness + 60);
        EXPECT_GT(served.education, bare.education + 0.3);
        EXPECT_LT(served.schooling, bare.schooling / 2);
        EXPECT_GT(served.level, bare.level + 0.5);
        EXPECT_LT(served.crime, bare.crime / 2);
        EXPECT_LT(served.death, bare.death);
        EXPECT_NE(served.hash, bare.hash);
        deaths[0] += bare.deaths;
        deaths[1] += served.deaths;
        people[0] += bare.people;
        people[1] += served.people;
        for (std::size_t k = 0; k < ServiceFire::TOTALS; ++k) {
            fires[0][k] += bare.fires[k];
            fires[1][k] += served.fires[k];
        }
    }
    // Fires start in both towns (the draws of one town are few). Without
    // fire stations they burn down, and the ruins are rebuilt or cleared;
    // the stations put every fire out before it does harm.
    const auto& [bare, served] = fires;
    EXPECT_GE(bare[ServiceFire::STARTED], 3);
    EXPECT_GE(bare[ServiceFire::DESTROYED_TOTAL], bare[ServiceFire::STARTED] - 1);
    EXPECT_GE(bare[ServiceFire::REBUILT], 1);
    EXPECT_GE(bare[ServiceFire::REBUILT] + bare[ServiceFire::CLEARED], bare[ServiceFire::DESTROYED_TOTAL] - 1);
    EXPECT_GE(served[ServiceFire::STARTED], 2);
    EXPECT_EQ(served[ServiceFire::DESTROYED_TOTAL] + served[ServiceFire::DAMAGED_TOTAL], 0);
    EXPECT_GE(served[ServiceFire::SAVED_TOTAL], served[ServiceFire::STARTED] - 1);
    // Fewer deaths for their numbers, over both towns (the draws of one town are few).
    EXPECT_LT(static_cast<double>(deaths[1]) / static_cast<double>(people[1]),
              static_cast<double>(deaths[0]) / static_cast<double>(people[0]));
}

TEST(GrowthRun, TheSameSeedAndEditsGiveTheSameCity) {
    const Outcome a = grow(7, true, 3000);
    const Outcome b = grow(7, true, 3000);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.people, b.people);
    EXPECT_EQ(a.deaths, b.deaths);
    EXPECT_EQ(a.fires, b.fires);
}

}  // namespace
}  // namespace quarrow
