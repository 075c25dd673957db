/*
 * Exercises the milestone rules from data to save: a JSON document is validated, its milestones
 * open keys, pay money and allow land, and the reached ids are written out and read back. Small
 * builders make the documents, which go into a CityProgression standing alone or inside a City.
 * Milestones are then reached by hand through mark_reached, by check() against the population, or
 * by a CitySim tick. Milestone data and reached ids are separate state: clear() drops the ids and
 * keeps the data, while set_data() replaces the data and keeps ids it still names.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/progression/city_progression.hpp"
#include "engine/core/log_capture.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;
using Tile = CityProgression::Tile;

// The number fields are Json rather than int, so a test can put in a text, a fraction or a value
// such as 1e15 and see how the check treats it.
Json milestone(const std::string& id, Json population, Json reward = 100, Json tiles = 0,
               std::vector<std::string> unlocks = {}) {
    return Json{{"id", id},          {"name", "The " + id}, {"population", population},
                {"reward", reward},  {"tiles", tiles},      {"unlocks", unlocks}};
}

// Without a price argument the first tile costs 100 and each later one 50 more, which the land
// tests rely on for their 100, 150 and 200.
Json data(Json milestones, std::vector<std::string> starts = {}, Json price = Json{{"base", 100}, {"step", 50}}) {
    return Json{{"format", "tollmere.quarrow.milestones"}, {"version", 1}, {"start_unlocks", starts},
                {"tile_price", price},                     {"milestones", std::move(milestones)}};
}

// Three milestones: a at 10 people (no land), b at 20 (2 tiles), c at 30 (1 tile).
Json three() {
    // "tool.road" stands both in milestone a and in the start unlocks on purpose, so that a test
    // can show which of the two wins. The rewards add up to 7000 and the tiles to 3.
    return data(Json::array({milestone("a", 10, 1000, 0, {"road.one_way", "tool.road"}),
                             milestone("b", 20, 2000, 2, {"road.four_lane"}), milestone("c", 30, 4000, 1)}),
                {"tool.road"});
}

// Homes for the city's people: without an outside connection they fill at once.
void populate(City& city, std::int32_t homes) {
    // The building is added straight to the store, past the city's own building rules, so the
    // signal has to be sent by hand for listeners to learn of it.
    city.buildings.add({.centre = {0.0, 12.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::RESIDENTIAL, .style = 0, .homes = homes, .jobs = 0});
    city.buildings_changed.emit();
}

// Each case spoils one thing in a document that otherwise passes, so the reason returned can come
// from that fault alone. The unspoiled document is checked first to prove that base sound.
TEST(CityProgressionData, ChecksNameTheFirstFault) {
    EXPECT_EQ(CityProgression::check_data(three()), "");
    struct Case {
        const char* what;
        Json d;
        std::string reason;
    };
    Json wrong_format = three();
    wrong_format["format"] = "other";
    Json version_two = three();
    version_two["version"] = 2;
    Json no_version = three();
    no_version.erase("version");
    Json no_list = three();
    // An object where a list belongs counts as a missing list, and so does the reverse below,
    // where tile_price becomes an array.
    no_list["start_unlocks"] = Json::object();
    Json price_list = three();
    price_list["tile_price"] = Json::array();
    Json negative_base = three();
    negative_base["tile_price"]["base"] = -5;
    Json negative_step = three();
    // A fraction between -1 and 0 must be judged before any cut to a whole number: -0.5 cut to an
    // integer is 0 and would pass.
    negative_step["tile_price"]["step"] = -0.5;
    Json no_unlocks = data(Json::array({milestone("a", 10)}));
    no_unlocks["milestones"][0].erase("unlocks");
    Json numeric_id = data(Json::array({milestone("a", 10)}));
    numeric_id["milestones"][0]["id"] = 5;
    // The reason names the milestone at fault by its id once that id can be read. Populations must
    // rise strictly from above 0: 10 then 10 blames the second, b, and a lone first milestone at 0
    // is refused too.
    const std::vector<Case> cases{
        {"format", wrong_format, "unknown format"},
        {"version", version_two, "unknown format"},
        {"no version", no_version, "unknown format"},
        {"start unlocks", no_list, "missing lists"},
        {"tile price", price_list, "missing lists"},
        {"not a map", data(Json::array({1})), "bad milestone"},
        {"no unlocks", no_unlocks, "bad milestone"},
        {"numeric id", numeric_id, "bad milestone"},
        {"text population", data(Json::array({milestone("a", "10")})), "bad population in a"},
        {"negative reward", data(Json::array({milestone("a", 10, -1)})), "bad reward in a"},
        {"negative tiles", data(Json::array({milestone("a", 10, 1, -2)})), "bad tiles in a"},
        {"duplicate", data(Json::array({milestone("a", 10), milestone("a", 20)})), "duplicate id a"},
        {"same population", data(Json::array({milestone("a", 10), milestone("b", 10)})), "populations must rise (b)"},
        {"first at zero", data(Json::array({milestone("a", 0)})), "populations must rise (a)"},
        {"negative tile base", negative_base, "bad base in tile_price"},
        {"negative tile step", negative_step, "bad step in tile_price"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CityProgression::check_data(c.d), c.reason) << c.what;
    }
}

// A refused file must not stop the game: parse_data logs the fault and still returns a value that
// a CityProgression can be built from.
TEST(CityProgressionData, ADamagedFileIsLoggedAndEverythingOpens) {
    engine::LogCapture log;
    // The text is well-formed JSON, but its root is an array, and that gets the same "not JSON"
    // message as text that does not parse.
    const Json bad = CityProgression::parse_data("[1, 2]", "data/milestones.json");
    EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "data/milestones.json is damaged: not JSON"));
    const Json negative = CityProgression::parse_data(R"({"format": "tollmere.quarrow.milestones", "version": 1,
        "start_unlocks": [], "milestones": [], "tile_price": {"base": -100, "step": 0}})",
                                                      "m.json");
    EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "m.json is damaged: bad base in tile_price"));
    for (const Json& d : {bad, negative}) {
        CityProgression p(d);
        EXPECT_TRUE(p.milestones.empty());
        // Nothing is locked here because no milestone names the key; a key is held back only while
        // a milestone that unlocks it has not been reached.
        EXPECT_TRUE(p.is_unlocked("road.highway"));
        // The refused base of -100 must not reach the price, or buying land would pay the city.
        EXPECT_EQ(p.tile_base, 0);
    }
}

// `count` milestones at populations 1, 2, ..., each paying `reward` and allowing `tiles`.
Json many(int count, Json reward, Json tiles) {
    // Populations start at 1 and rise by 1, so the list passes the rising rule at any length and
    // only the reward or tiles can be at fault.
    Json list = Json::array();
    for (int i = 0; i < count; ++i) list.push_back(milestone("m" + std::to_string(i), i + 1, reward, tiles));
    return data(std::move(list));
}

// Covers faults that pass a look at single values: versions that become whole only when cut, and
// amounts whose running sum grows too large. The sum may reach 1e15 but not pass it, so with 1e15
// each m0 still fits and m1, bringing it to 2e15, is the one named.
TEST(CityProgressionData, BadFilesAreRefusedWithTheirExactMessages) {
    Json fraction = three();
    fraction["version"] = 1.9;
    Json below_one = three();
    below_one["version"] = 0.5;
    const struct {
        const char* what;
        Json d;
        const char* message;
    } cases[] = {
        {"a version cut to 1", fraction, "m.json is damaged: unknown format"},
        {"a version cut to 0", below_one, "m.json is damaged: unknown format"},
        // Each number is within bounds; their sum is not.
        {"tiles beyond any sum", many(10000, 0, 1e15), "m.json is damaged: bad tiles in m1"},
        {"rewards beyond any sum", many(10000, 1e15, 0), "m.json is damaged: bad reward in m1"},
    };
    for (const auto& c : cases) {
        engine::LogCapture log;
        const Json read = CityProgression::parse_data(c.d.dump(), "m.json");
        // One fault gives exactly one log entry. This has to be an ASSERT, as the next lines read
        // entry 0.
        ASSERT_EQ(log.entries().size(), 1u) << c.what;
        EXPECT_EQ(log.entries()[0].level, engine::Log::Level::ERROR) << c.what;
        EXPECT_EQ(log.entries()[0].text, c.message) << c.what;
        // The game runs on with no milestones: nothing to reach, nothing locked, no land.
        City city;
        // Generated land is needed for the tile check at the end: on a flat map it would answer
        // that the map has no land to buy, whatever the milestones say.
        city.set_terrain(CityTerrain::generate(7));
        city.progression.set_data(read);
        // Forty homes hold enough people to pass the low populations in the lists above, so a
        // milestone wrongly kept would be reached by the tick.
        populate(city, 40);
        const std::int64_t money = city.money;
        CitySim sim(city);
        sim.tick();
        EXPECT_EQ(city.progression.reached_count(), 0u) << c.what;
        // Not an equality, since the tick may bring in other income; what must not happen is a
        // loss.
        EXPECT_GE(city.money, money) << c.what;
        EXPECT_EQ(city.progression.tiles_allowed(), 0) << c.what;
        EXPECT_TRUE(city.progression.is_unlocked("road.highway")) << c.what;
        EXPECT_EQ(city.progression.tile_check(city.terrain, money, {2, 1}).reason, "The city can buy no more land")
            << c.what;
    }
    // A whole version written as a real, and sums up to the bound, are fine.
    Json whole_real = three();
    whole_real["version"] = 1.0;
    for (const Json& d : {whole_real, many(10, 1e14, 1e14), many(2, 5e14, 5e14)}) {
        engine::LogCapture log;
        // A valid document comes back unchanged, with the real 1.0 still a real. Ten times 1e14
        // and twice 5e14 both land exactly on the bound of 1e15.
        EXPECT_EQ(CityProgression::parse_data(d.dump(), "m.json"), d);
        EXPECT_EQ(log.entries().size(), 0u);
    }
    CityProgression sums(many(10, 1e14, 1e14));
    for (const auto& m : sums.milestones) sums.mark_reached(m.id);
    // The total must be exact to the last tile, with no rounding or overflow at the bound.
    EXPECT_EQ(sums.tiles_allowed(), 1000000000000000);
}

TEST(CityProgressionData, TheShippedFileIsValidAndOpensTheBasicsFromTheStart) {
    const Json& d = CityProgression::default_data();
    EXPECT_EQ(CityProgression::check_data(d), "");
    CityProgression p;
    ASSERT_FALSE(p.milestones.empty());
    City city;
    // Nothing has been reached yet, so these keys must be open either as start unlocks or because
    // no milestone names them.
    for (const char* key : {"tool.road", "tool.zone", "tool.bulldoze", "zone.low", "road.two_lane"}) {
        EXPECT_TRUE(p.is_unlocked(key)) << key;
    }
    EXPECT_TRUE(city.is_road_type_unlocked(RoadTypes::default_id()));
    // Every key the milestones name has its label.
    for (const auto& m : p.milestones) {
        // label() hands back the key itself when it has no text for it, so a result that differs
        // from the key proves that a label exists.
        for (const std::string& key : m.unlocks) EXPECT_NE(CityProgression::label(key), key) << key;
    }
}

TEST(CityProgressionUnlocks, StartUnlocksWinAndUnknownKeysAreOpen) {
    CityProgression p(three());
    EXPECT_TRUE(p.is_unlocked("tool.road"));
    // A start unlock beats the milestone that also names the key: a is not reported as its source,
    // though it lists "tool.road".
    EXPECT_EQ(p.unlocked_by("tool.road"), nullptr);
    EXPECT_FALSE(p.is_unlocked("road.one_way"));
    ASSERT_NE(p.unlocked_by("road.four_lane"), nullptr);
    EXPECT_EQ(p.unlocked_by("road.four_lane")->id, "b");
    EXPECT_TRUE(p.is_unlocked("anything.else"));
    EXPECT_TRUE(p.is_unlocked(""));
    // An id that the data does not hold is turned down and leaves nothing marked.
    EXPECT_FALSE(p.mark_reached("zzz"));
    EXPECT_TRUE(p.mark_reached("a"));
    EXPECT_TRUE(p.is_unlocked("road.one_way"));
    EXPECT_EQ(CityProgression::label("road.grade"), "Bridges and tunnels");
    EXPECT_EQ(CityProgression::label("tool.services"), "tool.services");
}

// A kept answer, and the city's power check that keeps one, follow every
// change of the milestones or of what is reached, also on another instance.
TEST(CityProgressionUnlocks, KeptAnswersFollowEveryChange) {
    City city;
    CityProgression& p = city.progression;
    const std::string key(CityPower::REQUIRED_KEY);
    // The 12 homes added below bring the population past 10 but nowhere near 1000000, so check()
    // reaches a and never b. The rewards are 0.
    const Json powered = data(Json::array({milestone("a", 10, 0, 0, {key}), milestone("b", 1000000, 0)}));
    p.set_data(powered);
    populate(city, 12);
    const BuildingId home = city.buildings.ids[0];
    // This instance has a reached throughout, so its answer stays true while that of p changes.
    CityProgression other(powered);
    ASSERT_TRUE(other.mark_reached("a"));
    // One memo serves all the steps; a fresh one for each step could not show a stale answer.
    CityProgression::Memo memo;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool unlocked;
    };
    // The steps build on each other, so their order matters. After "loaded with it" a stays
    // reached through both changes of data, which is why naming the key again still gives true;
    // only the last clear() locks it.
    const std::vector<Step> steps{
        {"start", [] {}, false},
        {"reached by hand", [&] { p.mark_reached("a"); }, true},
        {"cleared", [&] { p.clear(); }, false},
        {"reached by the population", [&] { (void)p.check(city); }, true},
        {"loaded without it", [&] { p.load_from(*CityProgression::from_dict(Json{{"layout", 1}, {"reached", Json::array()}})); }, false},
        {"loaded with it", [&] { p.load_from(other); }, true},
        {"data that names the key nowhere", [&] { p.set_data(data(Json::array({milestone("a", 10)}))); }, true},
        {"data that names it again", [&] { p.set_data(powered); }, true},
        {"cleared again", [&] { p.clear(); }, false},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(p.is_unlocked(key), step.unlocked) << step.what;
        EXPECT_EQ(memo.get(p, key), step.unlocked) << step.what;
        // The home has no power supply, so it lacks power as soon as the key is open. While the
        // key is locked, power is not yet asked for and nothing is lacking.
        EXPECT_EQ(city.utilities.lacks(city, home, Utility::POWER), step.unlocked) << step.what;
        // The same memo asked about another instance answers for that one.
        EXPECT_TRUE(memo.get(other, key)) << step.what;
        // Asking about p again right after the other instance shows that the memo ties its answer
        // to the instance and does not just repeat the last one.
        EXPECT_EQ(memo.get(p, key), step.unlocked) << step.what;
    }
}

TEST(CityProgressionUnlocks, RoadTypesFollowTheirKeys) {
    City city;
    city.progression.set_data(data(Json::array({milestone("a", 10, 0, 0, {"road.one_way"})})));
    EXPECT_TRUE(city.is_road_type_unlocked(RoadTypes::default_id()));  // no milestone names its key
    std::string one_way;
    // The type is looked up by its unlock key, so the test does not depend on the id the road
    // table gives it.
    for (const auto* t : RoadTypes::all()) {
        if (t->unlock == "road.one_way") one_way = t->id;
    }
    ASSERT_FALSE(one_way.empty());
    EXPECT_FALSE(city.is_road_type_unlocked(one_way));
    city.progression.mark_reached("a");
    EXPECT_TRUE(city.is_road_type_unlocked(one_way));
    // An unknown road type is locked, the opposite of an unknown key, which is open.
    EXPECT_FALSE(city.is_road_type_unlocked("no_such_type"));
    for (const auto* t : RoadTypes::all()) {
        if (!t->buildable) {
            // A type that cannot be built stays locked even when no milestone holds back its key.
            EXPECT_FALSE(city.is_road_type_unlocked(t->id)) << t->id;
        }
    }
}

TEST(CityProgressionMilestones, AJumpPastThreePaysThreeRewardsAndSignalsOnce) {
    City city;
    city.progression.set_data(three());
    int changed = 0;
    std::vector<std::int32_t> reached;
    city.progression.changed.connect([&] { ++changed; });
    city.progression.milestone_reached.connect([&](std::int32_t i) {
        // The listener runs once per milestone, yet the count is already 1 at the first call and
        // still 1 at the third: `changed` is sent once for the whole jump, ahead of the single
        // signals.
        EXPECT_EQ(changed, 1);  // after `changed`
        reached.push_back(i);
    });
    populate(city, 40);
    ASSERT_GE(city.population(), 30);
    const std::int64_t before = city.money;
    EXPECT_EQ(city.progression.check(city), (std::vector<std::int32_t>{0, 1, 2}));
    // All three rewards are paid in one check: 1000 + 2000 + 4000.
    EXPECT_EQ(city.money, before + 7000);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(reached, (std::vector<std::int32_t>{0, 1, 2}));
    // Milestones already reached are not paid or signalled again, so a repeated check with the
    // same people does nothing.
    EXPECT_TRUE(city.progression.check(city).empty());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(city.progression.next_milestone(), nullptr);
    EXPECT_EQ(city.progression.tiles_allowed(), 3);
    // A new game forgets them.
    city.clear();
    EXPECT_EQ(city.progression.reached_count(), 0u);
    // Only the reached ids are gone: the three milestones set above are still loaded, so a is next
    // once more.
    EXPECT_EQ(city.progression.next_milestone()->id, "a");
}

// Here check() is not called by the test; a single tick of the simulation has to get there.
// Milestone b lies far beyond 12 homes and must stay open as the next one.
TEST(CityProgressionMilestones, TheClockChecksAfterCollecting) {
    City city;
    city.progression.set_data(data(Json::array({milestone("a", 5, 500), milestone("b", 1000000, 1)})));
    populate(city, 12);
    CitySim sim(city);
    sim.tick();
    EXPECT_EQ(city.progression.reached_ids(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(city.progression.next_milestone()->id, "b");
}

// A city on generated land, where it owns tile {2, 2} from the start. With nothing reached yet it
// may buy no tiles, so each test marks the milestones it needs.
struct Land : ::testing::Test {
    City city;
    void SetUp() override {
        city.set_terrain(CityTerrain::generate(7));
        city.progression.set_data(three());
    }
};

TEST_F(Land, TilesNextToTheCityAreForSale) {
    // The four tiles that share an edge with {2, 2}, row by row; the diagonal ones are not for
    // sale.
    EXPECT_EQ(CityProgression::tiles_for_sale(city.terrain), (std::vector<Tile>{{2, 1}, {1, 2}, {3, 2}, {2, 3}}));
    // The tile owned from the start does not count as bought, so it neither raises the price nor
    // uses up the allowance.
    EXPECT_EQ(CityProgression::tiles_bought(city.terrain), 0);
    // Tiles being for sale is not enough: no milestone has been reached, so the allowance is 0.
    EXPECT_FALSE(city.progression.tile_available(city.terrain));
    const CityTerrain flat;
    EXPECT_TRUE(CityProgression::tiles_for_sale(flat).empty());
}

TEST_F(Land, ChecksInOrderAndPricesRise) {
    // Terrain and money are read at each call, so the same lambda follows the changes made further
    // down.
    const auto reason = [&](Tile t) { return city.progression.tile_check(city.terrain, city.money, t).reason; };
    EXPECT_EQ(reason({5, 2}), "That is off the map");
    EXPECT_EQ(reason({-1, 2}), "That is off the map");
    EXPECT_EQ(reason({2, 2}), "The city owns this land");
    // The place of the tile is judged before the allowance: no tiles are allowed yet, but the
    // answer is about the missing border with the city.
    EXPECT_EQ(reason({1, 1}), "Buy the land next to the city first");
    // Milestone a allows no tiles: the reason names b.
    city.progression.mark_reached("a");
    // Milestone a is reached but gives 0 tiles, so the message looks past it to the next one that
    // gives land.
    EXPECT_EQ(reason({2, 1}), "Reach The b (pop 20) to buy more land");
    city.progression.mark_reached("b");
    city.money = 99;
    // One short of the price of 100, and the allowance is no longer in the way.
    EXPECT_EQ(reason({2, 1}), "Not enough money");
    city.money = 10000;
    int changed = 0;
    int terrain = 0;
    city.changed.connect([&] { ++changed; });
    city.terrain_changed.connect([&] { ++terrain; });
    const auto first = city.buy_tile({2, 1});
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.price, 100);
    EXPECT_EQ(city.money, 9900);
    EXPECT_TRUE(city.terrain.is_tile_active(2, 1));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(terrain, 1);
    // {1, 1} was refused above and borders the city only through {2, 1}. The price is the base
    // plus one step for each tile bought: 100 + 1 x 50.
    EXPECT_EQ(city.buy_tile({1, 1}).price, 150);  // now next to the city
    EXPECT_EQ(city.money, 9750);
    const auto refused = city.buy_tile({3, 2});
    // Both tiles of milestone b are used up. A refused purchase takes no money and leaves the tile
    // inactive.
    EXPECT_EQ(refused.reason, "Reach The c (pop 30) to buy more land");
    EXPECT_EQ(city.money, 9750);
    EXPECT_FALSE(city.terrain.is_tile_active(3, 2));
    city.progression.mark_reached("c");
    // Two tiles bought before this one: 100 + 2 x 50.
    EXPECT_EQ(city.buy_tile({3, 2}).price, 200);
    // With 3 of 3 tiles bought and no milestone left that gives more, the message no longer names
    // one to reach.
    EXPECT_EQ(reason({2, 3}), "The city can buy no more land");
}

TEST(CityProgressionLand, AFlatMapHasNoLandToBuy) {
    City city;
    const auto c = city.buy_tile({2, 1});
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.reason, "This map has no land to buy");
}

TEST(CityProgressionSave, ReachedIdsRoundTripAndDamageIsRefused) {
    CityProgression p;
    ASSERT_GE(p.milestones.size(), 2u);
    const std::string first = p.milestones[0].id;
    // Marked in reverse on purpose: the saved list follows the order of the milestones, not the
    // order in which they were reached.
    p.mark_reached(p.milestones[1].id);
    p.mark_reached(first);
    const Json d = p.to_dict();
    EXPECT_EQ(d, (Json{{"layout", 1}, {"reached", {first, p.milestones[1].id}}}));
    // Going through text and back checks what a save file would hold, not just the Json in memory.
    const auto loaded = CityProgression::from_dict(Json::parse(d.dump()));
    ASSERT_TRUE(loaded);
    CityProgression live;
    int changed = 0;
    live.changed.connect([&] { ++changed; });
    live.load_from(*loaded);
    EXPECT_EQ(live.reached_ids(), p.reached_ids());
    EXPECT_EQ(changed, 1);

    // An id the data does not know is dropped and the rest is kept, so the save still loads. An
    // entry that is not text, as in the cases below, spoils the whole section.
    const auto some = CityProgression::from_dict(Json{{"layout", 1}, {"reached", {first, "no such milestone"}}});
    ASSERT_TRUE(some);
    EXPECT_EQ(some->reached_ids(), (std::vector<std::string>{first}));
    for (const Json& bad : {Json{{"reached", Json::array()}}, Json{{"layout", 2}, {"reached", Json::array()}},
                            Json{{"layout", 1}, {"reached", Json::object()}}, Json{{"layout", 1}, {"reached", {first, 3}}},
                            Json{{"layout", "1"}, {"reached", Json::array()}}, Json::array()}) {
        // The layout must be present and be the number 1, so the text "1" is refused, and
        // `reached` must be a list of texts.
        EXPECT_FALSE(CityProgression::from_dict(bad)) << bad.dump();
    }
    EXPECT_EQ(CityProgression::DAMAGED, "The save's progression is damaged.");
}

}  // namespace
}  // namespace quarrow
