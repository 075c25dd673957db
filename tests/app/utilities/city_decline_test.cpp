/*
 * Drives the decline of buildings that lack a utility: a lack is counted in ticks, warns at 240
 * and at 480 turns the building into a shell, which later recovers or is pulled down. Most tests
 * go through a small town that owns a city, a set of dry building ids read by its water check, and
 * records of the two signals decline emits. A tick of that town advances the city's counter and
 * then steps decline, which visits one slice of the building rows, so a visit is worth as many
 * ticks as there are slices. Abandoning and recovering both replace the building under a new id,
 * so the tests find it again by its place or by the shell table. The later tests cover the save
 * section, its damaged forms, and the full game clock.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/city/building_info.hpp"
#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_migrations.hpp"
#include "app/utilities/city_decline.hpp"
#include "engine/core/rng.hpp"
#include "support/damaged_sections.hpp"
#include "tests/app/city/plots_fixtures.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;
using plots_fixtures::house_on;
using plots_fixtures::lay_road;
using Shell = CityDecline::Shell;

// A city of houses whose water the test turns on and off, building by
// building, and a clock of its own: each tick steps decline alone.
struct Town {
    City city;
    // Read by the water check at each visit, so a change here takes effect at a building's next
    // visit. Entries are ids: a shell needs its own, the old house's does not carry over.
    std::set<BuildingId> dry;
    std::vector<std::pair<BuildingId, UtilitySet>> warnings;
    // How often `changed` was emitted. It is connected after the houses are built, so building
    // them never counts.
    int changes = 0;

    // Streets 40 m apart with a house on every plot, until there are `houses`.
    explicit Town(std::size_t houses) {
        // Streets run from y = -900 to y = 860, 45 at most; the next would lie at 900, where the
        // loop fails the test and stops instead of running on without end.
        for (int street = 0; city.building_count() < houses; ++street) {
            const double y = -900.0 + 40.0 * street;
            EXPECT_LT(y, 900.0) << "no room for " << houses << " houses";
            if (y >= 900.0) break;
            // Plots are appended, so the ones from this count on are those to look at for the new
            // street.
            const std::size_t before = city.plots->count();
            lay_road(city, {{-900.0, y}, {900.0, y}});
            for (std::size_t p = before; p < city.plots->count() && city.building_count() < houses; ++p) {
                if (city.plot_building(static_cast<std::int32_t>(p))) continue;
                (void)house_on(city, static_cast<std::int32_t>(p));
            }
        }
        // The results of the single placements are dropped above, so this is what catches a plot
        // that refused its house.
        EXPECT_EQ(city.building_count(), houses);
        // The check and both signal handlers hold `this`: a Town must stay where it was built,
        // neither copied nor moved.
        city.utilities.register_check(Utility::WATER,
                                      [this](const City&, BuildingId id) { return !dry.contains(id); });
        (void)city.decline.warned.connect([this](BuildingId id, UtilitySet bits) { warnings.emplace_back(id, bits); });
        (void)city.decline.changed.connect([this] { ++changes; });
    }

    void tick() {
        // The counter goes up before the step because decline picks its slice from it: a new
        // town's first step runs as tick 1.
        ++city.tick_count;
        city.decline.step(city);
    }
    void ticks(int n) {
        for (int k = 0; k < n; ++k) tick();
    }
    // The id in row 0 at the time of the call. Tests take it before they abandon or remove
    // anything, since the house's id is gone afterwards.
    BuildingId first() const { return city.buildings.ids[0]; }
};

TEST(CityDecline, ALackOf239TicksNeverWarnsAndTheNextOneStartsFromNothing) {
    // One building makes a cycle of one, so each tick visits it and adds 1.
    Town town(1);
    const BuildingId house = town.first();
    town.dry.insert(house);
    town.ticks(239);
    EXPECT_EQ(town.city.decline.missing_for(house), 239);
    EXPECT_EQ(town.city.decline.missing_bits.at(house), UtilitySet{Utility::WATER});
    town.dry.clear();
    town.tick();
    // A single served visit drops both entries, the count and the bits, instead of lowering the
    // count.
    EXPECT_EQ(town.city.decline.missing_for(house), 0);
    EXPECT_FALSE(town.city.decline.missing_bits.contains(house));
    town.dry.insert(house);
    town.ticks(239);
    EXPECT_EQ(town.city.decline.missing_for(house), 239);
    EXPECT_TRUE(town.warnings.empty());
    // The 240th tick in a row warns, once.
    town.tick();
    ASSERT_EQ(town.warnings.size(), 1u);
    EXPECT_EQ(town.warnings[0], std::pair(house, UtilitySet{Utility::WATER}));
    // Ticks 241 to 250 still lack water, yet the warning belongs to reaching 240 and is not
    // repeated.
    town.ticks(10);
    EXPECT_EQ(town.warnings.size(), 1u);
}

TEST(CityDecline, WithACycleOfTwoTheWarningComesAt240AndAbandonmentAt480) {
    Town town(300);
    CityDecline& decline = town.city.decline;
    // Row 260 is in the second slice: visited on odd ticks, two ticks a visit.
    const BuildingId house = town.city.buildings.ids[260];
    // Homes and place are read now, while the house has a row; after abandonment only the shell
    // can be asked.
    const std::int32_t homes = town.city.homes(house);
    const glm::dvec2 place = town.city.buildings.centre[260];
    town.dry.insert(house);
    int visits = 0;
    // The bound of 1000 visits ends the loop if no warning ever comes, and the count below then
    // fails.
    while (town.warnings.empty() && visits < 1000) {
        town.tick();
        if (town.city.tick_count % 2 == 1) ++visits;
    }
    // 120 visits of two ticks each make 240.
    EXPECT_EQ(visits, 120);
    EXPECT_EQ(decline.missing_for(house), 240);
    EXPECT_EQ(town.warnings, (std::vector{std::pair(house, UtilitySet{Utility::WATER})}));
    // Abandoned at the visit that counts 480: a shell in its place with no homes.
    while (decline.abandoned_count() == 0 && visits < 1000) {
        // Checked before each tick, also the even ones that leave this row alone: at 120 visits it
        // is 240, at 239 visits 478, and the next visit reaches 480 and abandons the house.
        EXPECT_EQ(decline.missing_for(house), 240 + 2 * (visits - 120));
        town.tick();
        if (town.city.tick_count % 2 == 1) ++visits;
    }
    EXPECT_EQ(visits, 240);
    EXPECT_EQ(town.city.buildings.row(house), -1);
    const BuildingId shell = decline.abandoned.begin()->first;
    // The shell is a building of its own, added after the house, so its id is higher.
    EXPECT_GT(shell, house);
    // The fields are homes, jobs, ticks stood and ticks served in a row. The old homes are kept
    // here for a recovery while the standing shell itself has none.
    EXPECT_EQ(decline.abandoned.at(shell), (Shell{homes, 0, 0, 0}));
    EXPECT_EQ(town.city.homes(shell), 0);
    EXPECT_EQ(BuildingInfo::at(town.city, place), shell);
    // The timer belonged to the old id and goes with it; the shell starts without one.
    EXPECT_EQ(decline.missing_for(house), 0);
    EXPECT_FALSE(decline.missing_bits.contains(house));
    EXPECT_EQ(decline.total_abandoned, 1);
    EXPECT_EQ(town.changes, 1);
    EXPECT_EQ(town.warnings.size(), 1u);
}

// A shell by hand: the house abandoned at once, its utilities as the case says.
struct ShellCase {
    const char* what;
    // Written straight into the shell's record, so a case can start close to 960 without ticking
    // there.
    std::int64_t stood;  // when the story begins
    // Dry (true) or served (false) on each visit, in turn.
    std::vector<std::pair<int, bool>> visits;
    // At most one is true in a case; with both false the shell still stands at the end.
    bool recovered, demolished;
    std::int64_t served;  // at the end, when it still stands
};

TEST(CityDecline, ShellsRecoverAfter120ServedTicksInARowBeforeTheyArePulledDown) {
    // The last two cases fix which rule goes first. From 840, 120 served ticks reach 960 stood and
    // 120 served on the same visit, and the shell recovers. From 841, 119 served ticks reach 960
    // with one too few, and it is demolished.
    const ShellCase cases[] = {
        {"served 119 ticks", 0, {{119, false}}, false, false, 119},
        {"served 120 ticks", 0, {{120, false}}, true, false, 0},
        {"100 served, one dry, 100 served", 0, {{100, false}, {1, true}, {100, false}}, false, false, 100},
        {"100 served, one dry, 120 served", 0, {{100, false}, {1, true}, {120, false}}, true, false, 0},
        {"dry until it has stood 960", 0, {{959, true}}, false, false, 0},
        {"dry for 960", 0, {{960, true}}, false, true, 0},
        {"the 120th served tick is the 960th it stood", 840, {{120, false}}, true, false, 0},
        {"one short of recovery at 960", 841, {{119, false}}, false, true, 0},
    };
    for (const ShellCase& c : cases) {
        SCOPED_TRACE(c.what);
        Town town(1);
        CityDecline& decline = town.city.decline;
        const BuildingId house = town.first();
        const std::int32_t homes = town.city.homes(house);
        // Called directly, without any lack, so the story starts with a fresh shell and one change
        // already counted.
        const BuildingId shell = decline.abandon(town.city, house);
        ASSERT_TRUE(shell);
        decline.abandoned.at(shell).stood = c.stood;
        // The shell is the only building left, so row 0 is its row.
        const glm::dvec2 place = town.city.buildings.centre[0];
        for (const auto& [n, dry] : c.visits) {
            if (dry) {
                // It is the shell's id that goes dry, since the house's no longer names a
                // building.
                town.dry.insert(shell);
            } else {
                town.dry.clear();
            }
            town.ticks(n);
        }
        EXPECT_EQ(decline.total_recovered, c.recovered ? 1 : 0);
        EXPECT_EQ(decline.total_demolished, c.demolished ? 1 : 0);
        // One change from the abandonment, plus one if the shell recovered or was pulled down.
        EXPECT_EQ(town.changes, 1 + (c.recovered || c.demolished ? 1 : 0));
        if (c.recovered) {
            // A new building with the old capacity, found again by its place.
            EXPECT_EQ(decline.abandoned_count(), 0u);
            EXPECT_EQ(town.city.buildings.row(shell), -1);
            const BuildingId back = BuildingInfo::at(town.city, place);
            // Recovery does not bring the old id back: house, shell and recovered building have
            // three rising ids.
            EXPECT_GT(back, shell);
            EXPECT_EQ(town.city.homes(back), homes);
        } else if (c.demolished) {
            EXPECT_EQ(decline.abandoned_count(), 0u);
            EXPECT_EQ(town.city.building_count(), 0u);
        } else {
            ASSERT_TRUE(decline.is_abandoned(shell));
            EXPECT_EQ(decline.abandoned.at(shell).served, c.served);
            // Time stood adds up over dry and served visits alike, while a dry one sets the served
            // run back to 0: 100 + 1 + 100 visits give 201 stood but 100 served.
            EXPECT_EQ(decline.shell_ticks(shell), c.stood + [&] {
                std::int64_t sum = 0;
                for (const auto& v : c.visits) sum += v.first;
                return sum;
            }());
        }
    }
}

TEST(CityDecline, AbandonRecoverAndDemolishActOnlyOnWhatTheyMay) {
    Town town(2);
    CityDecline& decline = town.city.decline;
    // Both ids are taken before the first abandonment, as removing and adding buildings may move
    // the rows.
    const BuildingId a = town.city.buildings.ids[0], b = town.city.buildings.ids[1];
    // No shell: nothing done and nothing said.
    EXPECT_FALSE(decline.recover(town.city, a));
    EXPECT_FALSE(decline.demolish(town.city, a));
    // An id that no building has: refused like the others, with no signal.
    EXPECT_FALSE(decline.abandon(town.city, BuildingId(999)));
    EXPECT_EQ(town.changes, 0);
    EXPECT_EQ(town.city.building_count(), 2u);
    // A building that lacked something forgets its timer when abandoned.
    town.dry.insert(a);
    // Five ticks give `a` a running timer, so the 0 after the abandonment shows it was dropped.
    town.ticks(5);
    const BuildingId shell = decline.abandon(town.city, a);
    ASSERT_TRUE(shell);
    EXPECT_EQ(decline.missing_for(a), 0);
    EXPECT_FALSE(decline.abandon(town.city, shell));  // already a shell
    EXPECT_EQ(town.changes, 1);
    // A shell whose building went some other way: recovery and demolition
    // forget it and still say so, and count nothing.
    const BuildingId other = decline.abandon(town.city, b);
    // Removed through the city, not through decline, so decline's record of the shell outlives the
    // building.
    ASSERT_TRUE(town.city.remove_building(other));
    EXPECT_FALSE(decline.demolish(town.city, other));
    EXPECT_FALSE(decline.is_abandoned(other));
    EXPECT_EQ(decline.total_demolished, 0);
    // Two abandonments and the demolition that found no building: it returned false but did drop
    // the record, which listeners have to hear of.
    EXPECT_EQ(town.changes, 3);
    const BuildingId back = decline.recover(town.city, shell);
    EXPECT_TRUE(back);
    EXPECT_EQ(decline.total_recovered, 1);
    EXPECT_EQ(decline.total_abandoned, 2);
    // The fourth change is the recovery of the first shell, whose building was still there.
    EXPECT_EQ(town.changes, 4);
}

TEST(CityDecline, EmptyBuildingsArePassedOverAndVanishedOnesForgotten) {
    Town town(1);
    CityDecline& decline = town.city.decline;
    const BuildingId house = town.first();
    town.dry.insert(house);
    // A building site: no homes, no jobs yet.
    const std::int32_t plot[] = {1};
    (void)town.city.paint_zone(plot, City::RESIDENTIAL);
    const BuildingId site = town.city.add_site(1, plots_fixtures::house(), 50);
    ASSERT_TRUE(site);
    // The site is as dry as the house, so only its being empty can keep its timer at 0.
    town.dry.insert(site);
    town.ticks(3);
    EXPECT_EQ(decline.missing_for(house), 3);
    EXPECT_EQ(decline.missing_for(site), 0);
    // Entries of buildings that went are dropped at the start of a cycle.
    decline.abandoned[BuildingId(5000)] = Shell{4, 0, 10, 0};
    // Planted by hand under ids no building has, to stand for buildings that vanished between
    // cycles.
    decline.missing_ticks[BuildingId(5001)] = 7;
    decline.missing_bits[BuildingId(5001)] = {Utility::POWER};
    ASSERT_TRUE(town.city.remove_building(house));
    // With only the site left the cycle is one tick long, so this tick starts one and clears the
    // planted entries along with the removed house's own timer.
    town.tick();
    EXPECT_TRUE(decline.missing_ticks.empty());
    EXPECT_TRUE(decline.missing_bits.empty());
    EXPECT_TRUE(decline.abandoned.empty());
}

// Many buildings in three slices, their water going and coming at random:
// after every tick the timers and what each lacks equal a plain count over
// the slice's rows, also where a slice adds and drops entries side by side.
TEST(CityDecline, TimersFollowRandomLacksOverSeveralSlices) {
    // Two full slices and one of 90 rows, so the last slice also tests the end of the table.
    Town town(2 * static_cast<std::size_t>(CityDecline::SLICE) + 90);
    const CityBuildings& b = town.city.buildings;
    // The row count can be kept for the whole test: 60 ticks give a row 20 visits of 3 ticks, at
    // most 60, far below the 480 that would abandon a house and move rows.
    const auto n = static_cast<std::int64_t>(b.count());
    // Division rounded up, so the partial slice gets a tick of its own.
    const std::int64_t cycle = (n + CityDecline::SLICE - 1) / CityDecline::SLICE;
    ASSERT_EQ(cycle, 3);
    // The plain model to compare with: ticks lacked by id, with no entry for a building that was
    // served at its last visit.
    std::map<BuildingId, std::int64_t> ticks;
    // Seeded with a fixed value, so a failure at some tick comes back on the next run.
    engine::Rng rng = engine::Rng::from_values({"decline timers"});
    for (int t = 0; t < 60; ++t) {
        // Runs of dry and wet rows, and single ones among them.
        town.dry.clear();
        bool dry = false;
        for (std::size_t r = 0; r < b.count(); ++r) {
            if (rng.range(0, 3) == 0) dry = !dry;
            if (dry) town.dry.insert(b.ids[r]);
        }
        town.tick();
        // With a cycle of 3, tick 4 visits slice 1 and tick 5 slice 2. What a row's water does
        // between its visits leaves no trace.
        const std::int64_t start = (town.city.tick_count % cycle) * CityDecline::SLICE;
        for (std::int64_t r = start; r < std::min(start + CityDecline::SLICE, n); ++r) {
            const BuildingId id = b.ids[static_cast<std::size_t>(r)];
            if (town.dry.contains(id)) {
                // A visit stands for the whole cycle since the last one, hence 3 and not 1.
                ticks[id] += cycle;
            } else {
                ticks.erase(id);
            }
        }
        // Equal sizes together with each model entry being found below mean that decline holds no
        // entry too many.
        ASSERT_EQ(town.city.decline.missing_ticks.size(), ticks.size()) << "tick " << t;
        for (const auto& [id, k] : ticks) {
            ASSERT_EQ(town.city.decline.missing_for(id), k) << "tick " << t;
            const auto bits = town.city.decline.missing_bits.find(id);
            ASSERT_NE(bits, town.city.decline.missing_bits.end()) << "tick " << t;
            EXPECT_EQ(bits->second, UtilitySet{Utility::WATER});
        }
        ASSERT_EQ(town.city.decline.missing_bits.size(), ticks.size()) << "tick " << t;
    }
}

// A save's text without the second it was written in, which two saves a
// moment apart need not share.
std::string unstamped(std::string text) {
    // Only the digits of that one field become 0; any other difference between two texts still
    // shows.
    return std::regex_replace(text, std::regex("\"saved_unix\":[0-9]+"), "\"saved_unix\":0");
}

// A city with timers, shells and totals, saved.
struct Saved {
    Town town{3};
    std::string text;
    Saved() {
        CityDecline& decline = town.city.decline;
        // Left dry for 70 + 5 ticks, so its saved timer is 75, short of a warning.
        town.dry.insert(town.city.buildings.ids[1]);
        town.ticks(70);
        (void)decline.abandon(town.city, town.city.buildings.ids[0]);
        // The shell is not dry, so these ticks give it 5 stood and 5 served to save.
        town.ticks(5);
        // Set by hand, since no shell recovers or falls in 75 ticks; zeros would not show whether
        // the totals are read back.
        decline.total_recovered = 2;
        decline.total_demolished = 1;
        (void)town.city.population();
        text = CitySave::to_text(town.city);
    }
};

TEST(CityDeclineSave, TheSectionRoundTripsByteForByteAndTheBitsComeBackWithTheVisits) {
    Saved s;
    const CityDecline& saved = s.town.city.decline;
    ASSERT_EQ(saved.missing_ticks.size(), 1u);
    ASSERT_EQ(saved.abandoned.size(), 1u);
    // An empty town with its own water check and signal handlers, which stay in force across the
    // load.
    Town other(0);
    const CitySave::LoadResult r = CitySave::apply(s.text, other.city);
    ASSERT_TRUE(r.ok) << r.error;
    CityDecline& loaded = other.city.decline;
    EXPECT_EQ(loaded.missing_ticks, saved.missing_ticks);
    EXPECT_EQ(loaded.abandoned, saved.abandoned);
    EXPECT_EQ(loaded.total_abandoned, 1);
    EXPECT_EQ(loaded.total_recovered, 2);
    EXPECT_EQ(loaded.total_demolished, 1);
    // The bits are not part of the save: what a building lacks is found again at its next visit.
    EXPECT_TRUE(loaded.missing_bits.empty());
    // The load announces itself with one change, however many entries it brings.
    EXPECT_EQ(other.changes, 1);
    EXPECT_EQ(loaded.to_dict().dump(), saved.to_dict().dump());
    EXPECT_EQ(unstamped(CitySave::to_text(other.city)), unstamped(s.text));
    // The timers carry on from the saved counts.
    const BuildingId dry = saved.missing_ticks.begin()->first;
    // The dry set is the test's and not saved, so the lack has to be set again here or the next
    // visit would erase the loaded timer.
    other.dry.insert(dry);
    other.tick();
    EXPECT_EQ(loaded.missing_for(dry), saved.missing_for(dry) + 1);
    EXPECT_EQ(loaded.missing_bits.at(dry), UtilitySet{Utility::WATER});
    // A new city's section is the empty one the migrations give older saves.
    const Json migrated = SaveMigrations::v7_to_v8(Json{{"sections", Json::object()}});
    EXPECT_EQ(City().decline.to_dict(), migrated["sections"]["decline"]);
    // And a new city forgets it all.
    other.city.clear();
    EXPECT_TRUE(loaded.missing_ticks.empty());
    EXPECT_TRUE(loaded.abandoned.empty());
    EXPECT_EQ(loaded.total_recovered, 0);
}

TEST(CityDeclineSave, EveryDamagedSectionIsRefusedAndChangesNothing) {
    Saved s;
    // Each edit damages a good section in one way. The two callbacks at the end load the edited
    // text, returning the error, and dump the city's section, so that a refused load can be seen
    // to leave it as it was.
    testing::expect_each_damage_refused(
        s.text, "decline",
        {
            {"not an object", [](Json& d) { d = Json::array(); }},
            {"layout 2", [](Json& d) { d["layout"] = 2; }},
            {"no layout", [](Json& d) { d.erase("layout"); }},
            {"missing ids that do not unpack", [](Json& d) { d["missing_ids"] = "x"; }},
            {"no missing ticks", [](Json& d) { d.erase("missing_ticks"); }},
            {"shell ids of u8", [](Json& d) { d["abandoned_ids"] = Json{{"blob", "u8"}, {"count", 0}, {"chunk", 16384},
                                                                          {"codec", "raw"}, {"chunks", Json::array()}}; }},
            {"shells not a column", [](Json& d) { d["abandoned"] = Json::object(); }},
            {"ids and ticks of different lengths", [](Json& d) { d["missing_ticks"] = Json::array({5, 6}); }},
            {"three numbers for a shell", [](Json& d) { d["abandoned"] = Json::array({4, 0, 1}); }},
            {"totals not a list", [](Json& d) { d["totals"] = 3; }},
            {"two totals", [](Json& d) { d["totals"] = Json::array({1, 2}); }},
            {"a total that is no number", [](Json& d) { d["totals"] = Json::array({1, "2", 3}); }},
            {"a total below 0", [](Json& d) { d["totals"] = Json::array({1, -1, 3}); }},
            {"missing ids 3 then 3", [](Json& d) {
                 // The ticks grow to two along with the ids, so the lengths agree and only the
                 // repeated id can be the reason for the refusal.
                 d["missing_ids"] = Json::array({3, 3});
                 d["missing_ticks"] = Json::array({5, 6});
             }},
            {"a missing id of 0", [](Json& d) { d["missing_ids"] = Json::array({0}); }},
            {"lacking ticks of 0", [](Json& d) { d["missing_ticks"] = Json::array({0}); }},
            {"shell ids going down", [](Json& d) {
                 // Two shells take eight numbers, four each, so here too only the order of the ids
                 // is wrong.
                 d["abandoned_ids"] = Json::array({9, 4});
                 d["abandoned"] = Json::array({1, 0, 0, 0, 1, 0, 0, 0});
             }},
            {"a shell's stood ticks below 0", [](Json& d) { d["abandoned"] = Json::array({4, 0, -5, 0}); }},
            {"a shell's jobs below 0", [](Json& d) { d["abandoned"] = Json::array({4, -1, 5, 0}); }},
        },
        "The save's decline is damaged.",
        [&](const std::string& text) {
            // The reader is also asked directly: it returns null for the damaged section, apart
            // from what the load as a whole makes of it.
            EXPECT_EQ(CityDecline::from_dict(Json::parse(text)["sections"]["decline"]), nullptr);
            const CitySave::LoadResult r = CitySave::apply(text, s.town.city);
            return r.ok ? std::string() : r.error;
        },
        [&] { return s.town.city.decline.to_dict().dump(); });
    // What the reader lets by: no totals (three zeros) and reals cut toward zero.
    Json d = s.town.city.decline.to_dict();
    d.erase("totals");
    ASSERT_NE(CityDecline::from_dict(d), nullptr);
    EXPECT_EQ(CityDecline::from_dict(d)->total_abandoned, 0);
    // 2.9 is read as 2 and 1e3 as 1000: a real is accepted as a total, while text or a negative
    // number is not.
    d["totals"] = Json::array({2.9, 0.0, 1e3});
    const auto read = CityDecline::from_dict(d);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->total_abandoned, 2);
    EXPECT_EQ(read->total_demolished, 1000);
}

// The city and the clock as the game builds them: the clock steps decline.
TEST(CityDecline, TheGamesClockStepsDecline) {
    City city;
    CitySim sim(city);
    lay_road(city, {{-60.0, 0.0}, {60.0, 0.0}});
    const BuildingId house = house_on(city, 0);
    ASSERT_TRUE(house);
    // Power is denied to all buildings for good, so the lack runs from the first tick without a
    // gap.
    city.utilities.register_check(Utility::POWER, [](const City&, BuildingId) { return false; });
    std::vector<BuildingId> warned;
    (void)city.decline.warned.connect([&](BuildingId id, UtilitySet) { warned.push_back(id); });
    while (city.tick_count < 240) sim.tick();
    // One entry: the house was warned of once, and at tick 240 as in the town that steps decline
    // alone.
    EXPECT_EQ(warned, std::vector{house});
    EXPECT_EQ(city.building_status().missing_for(house), 240);
    while (city.tick_count < 480) sim.tick();
    // With one building a visit is one tick, so 480 ticks of the clock are just enough to abandon
    // it.
    ASSERT_EQ(city.decline.abandoned_count(), 1u);
    const BuildingId shell = city.decline.abandoned.begin()->first;
    EXPECT_TRUE(city.building_status().is_abandoned(shell));
    EXPECT_EQ(city.homes(shell), 0);
}

}  // namespace
}  // namespace quarrow
