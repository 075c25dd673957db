// Seeded random sequences of road edits, building changes, migrations and
// ticks: after every step the households' kept totals must equal a full
// recount, and the same seed must give the same people and vans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "engine/core/rng.hpp"
#include "engine/core/stable_hash.hpp"
#include "households_fixtures.hpp"

namespace quarrow {
namespace {

using namespace households_fixtures;

struct Sequence {
    City city;
    CitySim sim{city, [] { return std::int64_t{0}; }};
    engine::Rng rng;
    std::string failure;
    std::int64_t peak = 0;  // the most people seen after a step
    // Also the building edits other models make: fires' ruins and rebuilds,
    // batches of removals, sites finished, levels gained.
    bool edits = false;

    Sequence(std::uint64_t seed, bool outside) : rng(seed) {
        city.growth_seed = static_cast<std::int64_t>(seed);
        for (double y : {0.0, 150.0, -150.0}) (void)city.add_road(std::vector<glm::dvec2>{{-600.0, y}, {600.0, y}});
        for (double x : {-300.0, 0.0, 300.0}) (void)city.add_road(std::vector<glm::dvec2>{{x, -300.0}, {x, 300.0}});
        if (outside) {
            // The stub's inner end joined to the nearest end of the grid.
            (void)city.add_outside_connection();
            const glm::dvec2 inner = CityOutside::route(city.terrain, city.growth_seed)[1];
            const glm::dvec2 end = inner.x == 0.0 ? glm::dvec2{0.0, inner.y < 0 ? -300.0 : 300.0}
                                                  : glm::dvec2{inner.x < 0 ? -600.0 : 600.0, 0.0};
            (void)city.add_road(std::vector<glm::dvec2>{inner, end});
        }
    }

    double coord() { return static_cast<double>(rng.range(-600, 600)); }

    BuildingId any_building() {
        return city.building_count() == 0 ? BuildingId::none() : city.building_ids()[rng.below(city.building_count())];
    }

    void step(int n) {
        switch (rng.range(0, edits ? 13 : 9)) {
            case 0: {  // a road
                const glm::dvec2 a{coord(), coord()};
                const glm::dvec2 b = a + glm::dvec2{static_cast<double>(rng.range(-300, 300)),
                                                    static_cast<double>(rng.range(-300, 300))};
                (void)city.add_road(std::vector<glm::dvec2>{a, b});
                break;
            }
            case 1: {  // a road removed
                const auto& ids = city.segment_ids();
                if (!ids.empty()) (void)city.remove_segment(knotwork::SegmentId(ids[rng.below(ids.size())]));
                break;
            }
            case 2:
            case 3: {  // a building
                const auto zone = static_cast<City::Zone>(rng.range(1, 3));
                const auto homes = zone == City::RESIDENTIAL ? static_cast<std::int32_t>(rng.range(1, 12)) : 0;
                const auto jobs = zone == City::RESIDENTIAL ? 0 : static_cast<std::int32_t>(rng.range(1, 80));
                grow(city, {coord(), coord()}, homes, jobs, zone);
                break;
            }
            case 4: {  // a building removed or grown in place
                if (city.building_count() == 0) break;
                const BuildingId id = city.building_ids()[rng.below(city.building_count())];
                if (rng.range(0, 1) == 0) {
                    city.remove_building(id);
                } else {
                    city.level_up(id);
                }
                break;
            }
            case 5: {  // deaths and departures
                CityHouseholds& h = city.households;
                h.ensure();
                if (h.row_count() == 0) break;
                std::vector<std::pair<std::int64_t, std::int64_t>> deaths;
                for (int i = 0; i < 3; ++i) {
                    deaths.emplace_back(static_cast<std::int64_t>(rng.below(h.row_count())), rng.range(1, 3));
                }
                const CityHouseholds::Removed out = h.remove_people(deaths);
                for (BuildingId home : out.empty) h.vacate(home, 0, true);
                if (!out.by_home.empty()) h.vacate(out.by_home.front().first, 1);
                break;
            }
            case 6: {  // an education
                CityHouseholds& h = city.households;
                h.ensure();
                if (h.row_count() > 0) h.educate(rng.below(h.row_count()), static_cast<int>(rng.range(0, 3)));
                break;
            }
            case 10: {  // a ruin, as a fire leaves it, or a building put up again in its place
                const BuildingId id = any_building();
                if (!id) break;
                const BuildingId fresh = rng.range(0, 1) == 0
                                             ? city.replace_building(id, 0, 0)
                                             : city.replace_building(id, static_cast<std::int32_t>(rng.range(0, 12)),
                                                                     static_cast<std::int32_t>(rng.range(0, 40)));
                const std::int32_t r = city.buildings.row(fresh);
                if (r >= 0) city.buildings.set_capacity(r, {.level = 1, .homes = 0, .jobs = 0, .height = 1.0});
                break;
            }
            case 11: {  // several buildings at once
                std::vector<BuildingId> ids;
                for (int i = 0; i < 4; ++i) ids.push_back(any_building());
                city.remove_buildings(ids);
                break;
            }
            case 12: {  // a building site finished
                const auto zone = static_cast<City::Zone>(rng.range(1, 3));
                const BuildingId id = grow(city, {coord(), coord()}, 0, 0, zone);
                if (id) city.finish_site(id, zone == City::RESIDENTIAL ? static_cast<std::int32_t>(rng.range(1, 12)) : 0,
                                         zone == City::RESIDENTIAL ? 0 : static_cast<std::int32_t>(rng.range(1, 80)));
                break;
            }
            case 13: {  // moving out
                const std::vector<BuildingId> homes = city.households.home_ids();
                if (!homes.empty()) city.households.vacate(homes[rng.below(homes.size())], rng.range(1, 4), rng.range(0, 3) == 0);
                break;
            }
            default: {  // ticks
                const int ticks = static_cast<int>(rng.range(1, 80));
                for (int i = 0; i < ticks; ++i) sim.tick();
                break;
            }
        }
        peak = std::max(peak, city.households.population());
        const std::string audit = city.households.audit();
        if (!audit.empty() && failure.empty()) failure = "step " + std::to_string(n) + ": " + audit;
    }

    std::uint64_t hash() {
        const CityHouseholds& h = city.households;
        engine::StableHasher s;
        s.add(static_cast<std::int64_t>(h.row_count()));
        for (std::size_t r = 0; r < h.row_count(); ++r) {
            s.add(h.home[r].value()).add(h.age[r]).add(h.edu[r]).add(h.wealth[r]).add(h.emp[r]).add(h.job[r].value());
            s.add(h.job_edu[r]).add(h.count[r]);
        }
        for (const CityMoveIns::Van& v : city.move_ins.vans) s.add(v.id).add(v.home.value()).add(v.households).add(v.elapsed).add(v.total);
        return s.digest();
    }
};

TEST(HouseholdsSequence, KeptTotalsEqualAFullRecountAfterEveryStep) {
    for (const bool outside : {false, true}) {
        std::int64_t peak = 0;
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            Sequence s(seed, outside);
            for (int n = 0; n < 160 && s.failure.empty(); ++n) s.step(n);
            EXPECT_EQ(s.failure, "") << "seed " << seed << (outside ? " with" : " without") << " the outside";
            // The sequence did move people: vans came, homes were lived in.
            if (outside) {
                EXPECT_GT(s.city.move_ins.next_id, 1) << seed;
            }
            peak = std::max(peak, s.peak);
        }
        // Vans take hundreds of ticks, and growth now fills freed plots with
        // building sites, so one sequence may see every van cut short; the
        // seeds together must have housed people.
        EXPECT_GT(peak, 0) << (outside ? "with" : "without") << " the outside";
    }
}

// What two cities' households hold that could differ: "" when nothing does.
std::string differences(City& a, City& b) {
    CityHouseholds& x = a.households;
    CityHouseholds& y = b.households;
    std::string out;
    const auto check = [&](bool same, const char* what) {
        if (!same) out += std::string(what) + "; ";
    };
    check(saved(x) == saved(y), "the rows");
    check(x.job_ids == y.job_ids && x.slots == y.slots && x.filled == y.filled, "the sites");
    check(x.population() == y.population() && x.workforce() == y.workforce() && x.employed() == y.employed(),
          "the totals");
    check(x.free_homes() == y.free_homes() && x.home_ids() == y.home_ids(), "the homes");
    check(x.free_slots() == y.free_slots() && x.workforce_by_edu() == y.workforce_by_edu(), "the free slots");
    for (const BuildingId id : x.home_ids()) check(x.households_in(id) == y.households_in(id), "a home's households");
    check(a.move_ins.to_dict() == b.move_ins.to_dict(), "the vans");
    const std::string audit = x.audit();
    check(audit.empty(), audit.c_str());
    return out;
}

// The re-sync that looks only at the buildings edited since the last one
// keeps the households as one that looks at every building and recounts.
TEST(HouseholdsSequence, FollowingTheEditsKeepsWhatAFullResyncGives) {
    struct Case {
        std::uint64_t seed;
        bool outside;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{5, true}, Case{8, false}, Case{13, true}}) {
        Sequence kept(c.seed, c.outside);
        Sequence full(c.seed, c.outside);
        kept.edits = full.edits = true;
        full.city.households.follow_edits(false);
        std::string failure;
        for (int n = 0; n < 200 && failure.empty(); ++n) {
            kept.step(n);
            full.step(n);
            const std::string d = differences(kept.city, full.city);
            if (!d.empty()) failure = "step " + std::to_string(n) + ": " + d;
        }
        EXPECT_EQ(failure, "") << "seed " << c.seed;
        EXPECT_EQ(kept.hash(), full.hash()) << "seed " << c.seed;
        EXPECT_GT(kept.peak, 0) << "seed " << c.seed;
    }
}

// The rows as plain columns, the byte columns of other models included.
struct Rows {
    std::vector<BuildingId> home, job;
    std::vector<std::vector<std::uint8_t>> bytes;  // age, edu, wealth, emp, job_edu, then the fields
    std::vector<std::int32_t> count;
    bool operator==(const Rows&) const = default;
};

Rows rows_of(const CityHouseholds& h) {
    Rows t{h.home, h.job, {h.age, h.edu, h.wealth, h.emp, h.job_edu}, h.count};
    for (const CityHouseholds::Field& f : h.fields) t.bytes.push_back(f.values);
    return t;
}

// Removal as it was first written: every death taken off its row, then each
// emptied row erased from every column on its own, from the back, and the
// homes left empty found by a look at every row left.
CityHouseholds::Removed removed_one_at_a_time(Rows& t, std::span<const std::pair<std::int64_t, std::int64_t>> deaths) {
    CityHouseholds::Removed out;
    std::vector<std::size_t> emptied;
    for (const auto& [row, persons] : deaths) {
        if (row < 0 || row >= std::ssize(t.count)) continue;
        const auto r = static_cast<std::size_t>(row);
        const std::int64_t n = std::min<std::int64_t>(persons, t.count[r]);
        if (n <= 0) continue;
        t.count[r] -= static_cast<std::int32_t>(n);
        const auto at = std::find_if(out.by_home.begin(), out.by_home.end(), [&](const auto& e) { return e.first == t.home[r]; });
        if (at == out.by_home.end()) {
            out.by_home.emplace_back(t.home[r], n);
        } else {
            at->second += n;
        }
        if (t.count[r] == 0) emptied.push_back(r);
    }
    std::set<BuildingId> hit;
    for (const std::size_t r : emptied) hit.insert(t.home[r]);
    std::sort(emptied.begin(), emptied.end());
    emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
    for (auto r = emptied.rbegin(); r != emptied.rend(); ++r) {
        const auto at = static_cast<std::ptrdiff_t>(*r);
        t.home.erase(t.home.begin() + at);
        t.job.erase(t.job.begin() + at);
        t.count.erase(t.count.begin() + at);
        for (std::vector<std::uint8_t>& b : t.bytes) b.erase(b.begin() + at);
    }
    for (const BuildingId id : hit) {
        if (std::find(t.home.begin(), t.home.end(), id) == t.home.end()) out.empty.push_back(id);
    }
    return out;
}

// Random batches of deaths between random edits, moves and ticks: rows hit
// once or twice, persons beyond a row's count, rows out of range, and whole
// homes dying, also homes whose rows lie apart (split off at the table's end
// by the job matching).
TEST(HouseholdsSequence, RemovingPeopleLeavesWhatRemovingRowsOneAtATimeLeaves) {
    std::int64_t emptied_homes = 0;
    std::int64_t batches = 0;
    for (const std::uint64_t seed : {2u, 7u, 9u}) {
        Sequence s(seed, seed != 7);
        s.edits = true;
        for (int n = 0; n < 150; ++n) {
            s.step(n);
            CityHouseholds& h = s.city.households;
            h.ensure();
            const auto rows = static_cast<std::int64_t>(h.row_count());
            if (rows == 0) continue;
            std::vector<std::pair<std::int64_t, std::int64_t>> deaths;
            const auto any_row = [&] { return static_cast<std::int64_t>(s.rng.below(h.row_count())); };
            for (std::int64_t k = s.rng.range(0, 12); k > 0; --k) deaths.emplace_back(any_row(), s.rng.range(0, 4));
            if (s.rng.range(0, 1) == 0) {  // a whole home
                const BuildingId id = h.home[static_cast<std::size_t>(any_row())];
                for (std::int64_t r = 0; r < rows; ++r) {
                    if (h.home[static_cast<std::size_t>(r)] == id) deaths.emplace_back(r, h.count[static_cast<std::size_t>(r)]);
                }
            }
            deaths.emplace_back(rows, 1);
            deaths.emplace_back(-1, 1);
            if (!deaths.empty() && s.rng.range(0, 2) == 0) deaths.push_back(deaths.front());
            Rows want = rows_of(h);
            const CityHouseholds::Removed expected = removed_one_at_a_time(want, deaths);
            const std::int64_t people = h.population() -
                std::accumulate(expected.by_home.begin(), expected.by_home.end(), std::int64_t{0},
                                [](std::int64_t sum, const auto& e) { return sum + e.second; });
            const CityHouseholds::Removed got = h.remove_people(deaths);
            ASSERT_EQ(got.by_home, expected.by_home) << "seed " << seed << " step " << n;
            ASSERT_EQ(got.empty, expected.empty) << "seed " << seed << " step " << n;
            ASSERT_TRUE(rows_of(h) == want) << "seed " << seed << " step " << n;
            ASSERT_EQ(h.population(), people) << "seed " << seed << " step " << n;
            ASSERT_EQ(h.audit(), "") << "seed " << seed << " step " << n;
            for (const BuildingId home : got.empty) h.vacate(home, 0, true);
            emptied_homes += std::ssize(got.empty);
            ++batches;
        }
    }
    // The batches did empty homes and rows.
    EXPECT_GT(emptied_homes, 10);
    EXPECT_GT(batches, 100);
}

TEST(HouseholdsSequence, TheSameSeedAndEditsGiveTheSamePeopleAndVans) {
    for (std::uint64_t seed : {3u, 11u}) {
        Sequence a(seed, true);
        Sequence b(seed, true);
        for (int n = 0; n < 150; ++n) {
            a.step(n);
            b.step(n);
        }
        EXPECT_EQ(a.hash(), b.hash()) << seed;
        EXPECT_EQ(saved(a.city.households), saved(b.city.households));
        EXPECT_EQ(a.city.move_ins.to_dict(), b.city.move_ins.to_dict());
    }
    Sequence c(3, true);
    Sequence d(4, true);
    for (int n = 0; n < 150; ++n) {
        c.step(n);
        d.step(n);
    }
    EXPECT_NE(c.hash(), d.hash());
}

}  // namespace
}  // namespace quarrow
