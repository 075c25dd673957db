/*
 * Taps a RoadTool in its upgrade, place, junction, roundabout and line modes and checks what the
 * tap leaves behind: the returned EditResult, the city's money, the undo count and the messages.
 * The tables of refusals pin the order of the checks, since a row's expected text shows which one
 * wins. Tables that need a clean city build a FreshTool per row; the others share the ToolTest
 * fixture and clear its messages between rows. Roads laid straight on the city stay out of the
 * history, so undo counts start at 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/city/hooks/city_garage_hook.hpp"
#include "app/city/tool/road_tool.hpp"
#include "tests/app/city/tool/road_tool_fixtures.hpp"
#include "tests/app/junction/junction_fixtures.hpp"

namespace quarrow {
namespace {

using road_tool_fixtures::AllLocked;
using road_tool_fixtures::ToolTest;
using Kind = CityJunctionControls::Kind;

// Opens only the keys it is given.
struct OnlyOpen : CityUnlocksHook {
    explicit OnlyOpen(std::vector<std::string> keys) : keys(std::move(keys)) {}
    bool is_unlocked(std::string_view key) const override {
        for (const std::string& k : keys) {
            if (k == key) return true;
        }
        return false;
    }
    std::vector<std::string> keys;
};

// A city of its own for each case of a table, with what its tool said.
struct FreshTool {
    // The lambda keeps this, so a FreshTool must stay where it was made: after a copy or move,
    // messages would still go to the old object.
    FreshTool() {
        heard = tool.message.connect_scoped([this](const std::string& m) { said.push_back(m); });
    }
    // Declaration order matters: history and tool are constructed from city. Destruction runs
    // backwards, so heard goes before the tool it listens to and the said it writes to.
    City city;
    CityHistory history{city};
    RoadTool tool{city, history};
    std::vector<std::string> said;
    engine::ScopedConnection heard;
};

// ---------------------------------------------------------------- upgrade

TEST(RoadToolUpgrade, ChecksTheUnlocksThenTheMoneyThenTheRoad) {
    const AllLocked none;
    // Opens upgrading but no road type, so the type check is the first one left to refuse.
    const OnlyOpen upgrade_only({std::string(RoadTool::UPGRADE_KEY)});
    const CityUnlocksHook& all = CityUnlocksHook::neutral();
    // A row gets past the checks before the one it names. The 100 m road needs 100 x 8 = 800 more
    // for road4, so 799 falls one short and 800 leaves exactly 0. road2 over road2 has no price
    // difference, so 0 is enough there and the city's own refusal is reached.
    struct Case {
        const char* what;
        const CityUnlocksHook* unlocks;
        const char* type;
        std::int64_t money;
        const char* error;  // "" for a success
    };
    // A 100 m two-lane road; four lanes cost 8 more a metre.
    const Case cases[] = {
        {"the upgrade first, whatever the money", &none, "road4", 100000, "upgrading roads is not unlocked yet"},
        {"then the type", &upgrade_only, "road4", 100000, "Four-lane road is not unlocked yet"},
        {"a type nobody has goes by its id", &all, "road9", 100000, "road9 is not unlocked yet"},
        {"then the money", &all, "road4", 799, "not enough money"},
        {"then the city's own checks", &all, "road2", 0, "already a Two-lane road"},
        {"paid to the dollar", &all, "road4", 800, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshTool fresh;
        City& city = fresh.city;
        RoadTool& tool = fresh.tool;
        const std::vector<std::string>& said = fresh.said;
        const std::vector<glm::dvec2> line{{-50.0, 0.0}, {50.0, 0.0}};
        ASSERT_TRUE(city.add_road(line, "road2").ok);
        tool.set_unlocks(c.unlocks);
        // Written to the field directly, since set_road_type would refuse a locked type and the
        // tap would never get to check it.
        tool.road_type = c.type;
        tool.set_mode(RoadTool::UPGRADE);
        city.money = c.money;

        const std::optional<EditResult> r = tool.tap({0.0, 2.0});
        ASSERT_TRUE(r.has_value());
        const knotwork::SegmentId seg = city.segment_ids().front();
        if (*c.error == '\0') {
            EXPECT_TRUE(r->ok) << r->error;
            EXPECT_EQ(r->cost, 800);
            EXPECT_EQ(city.money, 0);
            EXPECT_EQ(city.segment_type(seg).id, "road4");
            EXPECT_EQ(fresh.history.undo_count(), 1u);
            EXPECT_TRUE(said.empty());
        } else {
            EXPECT_FALSE(r->ok);
            EXPECT_EQ(r->error, c.error);
            EXPECT_EQ(city.money, c.money);
            EXPECT_EQ(city.segment_type(seg).id, "road2");
            EXPECT_EQ(fresh.history.undo_count(), 0u);
            EXPECT_EQ(said, std::vector<std::string>{std::string("Can't build here: ") + c.error});
        }
    }
}

// Going down to a cheaper type pays nothing back: cost and money both stay 0. Undo still has to
// bring road4 back, so even a free change needs its own history step.
TEST_F(ToolTest, AnUpgradeToACheaperTypeCostsNothingAndIsStillAnUndoStep) {
    const knotwork::SegmentId seg = road({{-50.0, 0.0}, {50.0, 0.0}}, "road4");
    city.money = 0;
    tool.set_mode(RoadTool::UPGRADE);
    tool.road_type = "road2";
    const std::optional<EditResult> r = tool.tap({0.0, 5.0});
    ASSERT_TRUE(r && r->ok) << (r ? r->error : "no result");
    EXPECT_EQ(r->cost, 0);
    EXPECT_EQ(city.money, 0);
    EXPECT_EQ(city.segment_type(seg).id, "road2");
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(built.empty());
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.segment_type(seg).id, "road4");

    // A tap beside every road runs nothing.
    EXPECT_FALSE(tool.tap({0.0, 300.0}).has_value());
    EXPECT_TRUE(messages.empty());
}

// ---------------------------------------------------------------- facilities

TEST_F(ToolTest, APlacedFacilityIsPaidSaysNothingAndItsSpotReadsTaken) {
    // The store must be registered before set_place_kind, which turns down a kind it does not
    // know.
    city.utilities.add_store("water", pumps);
    city.money = 1000;
    ASSERT_TRUE(tool.set_place_kind("water.pump"));
    const std::optional<EditResult> r = tool.tap({0.0, 50.0});
    ASSERT_TRUE(r && r->ok) << (r ? r->error : "no result");
    // Lots::place reports a cost of 0, so the 500 comes from the kind's listed cost, charged
    // outside the store.
    EXPECT_EQ(r->cost, 500);
    EXPECT_EQ(city.money, 500);
    EXPECT_EQ(pumps.lots.size(), 1u);
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(tool.place_why, "the spot is taken");
    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(pumps.lots.empty());
    EXPECT_EQ(city.money, 1000);
}

TEST_F(ToolTest, AFacilityIsRefusedForItsLockThenTheMoneyThenTheStore) {
    city.utilities.add_store("water", pumps);
    city.utilities.add_store("power", plants);
    // Put straight into the store, so it costs nothing and makes no undo step; it is what blocks
    // the third row.
    pumps.lots = {{0.0, 0.0}};
    // With an empty list this hook locks each key it is asked about. The pump still gets as far as
    // the money, since its kind in the fixture sets no unlock.
    const OnlyOpen water_only({});
    struct Case {
        const char* kind;
        glm::dvec2 at;
        std::int64_t money;
        const char* said;  // "" for nothing said and nothing run
    };
    // The coal plant has money enough, so the lock is what stops it. 499 is one short of the
    // pump's 500. (5, 0) lies 5 m from the lot at the origin, within the 10 m limit. The last two
    // rows name no offered kind, so the tap returns no result and stays quiet.
    const Case cases[] = {
        {"power.coal", {200.0, 0.0}, 100000, "Can't build here: Coal plant is not unlocked yet"},
        {"water.pump", {200.0, 0.0}, 499, "Can't build here: not enough money"},
        {"water.pump", {5.0, 0.0}, 100000, "Can't build here: the spot is taken"},
        {"", {200.0, 0.0}, 100000, ""},
        {"service.zoo", {200.0, 0.0}, 100000, ""},
    };
    tool.set_unlocks(&water_only);
    tool.set_mode(RoadTool::PLACE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        tool.place_kind = c.kind;  // as a load or a lock after the choice can leave it
        city.money = c.money;
        messages.clear();
        const std::optional<EditResult> r = tool.tap(c.at);
        EXPECT_EQ(r.has_value(), *c.said != '\0');
        EXPECT_EQ(messages, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        EXPECT_EQ(city.money, c.money);
        EXPECT_EQ(history.undo_count(), 0u);
        EXPECT_EQ(pumps.lots.size() + plants.lots.size(), 1u);
    }
}

// ---------------------------------------------------------------- junctions

TEST_F(ToolTest, AJunctionTapReportsTheNodeOrAsksForOne) {
    const junction_fixtures::Crossing x(city);
    std::vector<knotwork::NodeId> tapped;
    const engine::ScopedConnection heard =
        tool.junction_tapped.connect_scoped([&](knotwork::NodeId n) { tapped.push_back(n); });
    tool.set_mode(RoadTool::JUNCTION);
    // Even a hit returns no result, because choosing a junction edits nothing; the node goes out
    // through junction_tapped instead.
    EXPECT_FALSE(tool.tap({3.0, 2.0}).has_value());
    EXPECT_EQ(tapped, std::vector<knotwork::NodeId>{x.node});
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(tool.tap({50.0, 300.0}).has_value());
    EXPECT_EQ(tapped.size(), 1u);
    EXPECT_EQ(messages, std::vector<std::string>{"Tap a junction"});
    EXPECT_EQ(history.undo_count(), 0u);
}

TEST(RoadToolRoundabout, ATapOnARoundaboutRemovesItAtTheAutomaticKindsPrice) {
    struct Case {
        const char* east_west;
        const char* north_south;
        Kind automatic;
    };
    const Case cases[] = {
        {"road2", "road2", Kind::GIVE_WAY},
        {"road4", "road4", Kind::SIGNALS},
        {"motorway", "ramp", Kind::NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.east_west) + " x " + c.north_south);
        FreshTool fresh;
        City& city = fresh.city;
        RoadTool& tool = fresh.tool;
        const std::vector<std::string>& said = fresh.said;
        const junction_fixtures::Crossing x(city, c.east_west, c.north_south);
        // Guards the table itself: the removal price checked below depends on the crossing getting
        // this kind.
        ASSERT_EQ(city.junction_controls.auto_kind(x.node), c.automatic);
        tool.set_mode(RoadTool::ROUNDABOUT);
        city.money = 10000;

        std::optional<EditResult> r = tool.tap({2.0, -3.0});
        ASSERT_TRUE(r && r->ok) << (r ? r->error : "no result");
        EXPECT_EQ(r->cost, 6000);
        EXPECT_EQ(city.money, 4000);
        EXPECT_EQ(city.junction_controls.kind_of(x.node), Kind::ROUNDABOUT);
        EXPECT_EQ(said.back(), "Roundabout built for $6000");

        const std::int64_t price = CityJunctionControls::COST[slot(c.automatic)];
        // The same tap now works the other way, since the node holds a roundabout. Removal is
        // charged at the automatic kind's price, taken from the 10000 - 6000 = 4000 that is left.
        r = tool.tap({2.0, -3.0});
        ASSERT_TRUE(r && r->ok) << (r ? r->error : "no result");
        EXPECT_EQ(r->cost, price);
        EXPECT_EQ(city.money, 4000 - price);
        // kind_of gives the stored choice, which is back to AUTO, while effective gives the kind
        // that AUTO works out to at this node.
        EXPECT_EQ(city.junction_controls.kind_of(x.node), Kind::AUTO);
        EXPECT_EQ(city.junction_controls.effective(x.node), c.automatic);
        EXPECT_EQ(said.back(), "Roundabout removed");
        EXPECT_EQ(fresh.history.undo_count(), 2u);
    }
}

TEST_F(ToolTest, ARoundaboutIsRefusedWithTheControlsReason) {
    const junction_fixtures::Crossing x(city);
    road({{100.0, 0.0}, {100.0, 100.0}});  // a bend of two roads at (100, 0)
    tool.set_mode(RoadTool::ROUNDABOUT);
    struct Case {
        glm::dvec2 at;
        std::int64_t money;
        const char* said;
    };
    // The bend is refused with plenty of money, so the reason is its two roads. 5999 is one below
    // the price of 6000. The last tap is far from a node and gets the general prompt, without the
    // prefix.
    const Case cases[] = {
        {{100.0, 0.0}, 100000, "Can't build a roundabout: only an intersection of 3 or more roads takes a control"},
        {{0.0, 0.0}, 5999, "Can't build a roundabout: not enough money"},
        {{50.0, 300.0}, 100000, "Tap a junction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        city.money = c.money;
        messages.clear();
        (void)tool.tap(c.at);
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        EXPECT_EQ(city.money, c.money);
        EXPECT_EQ(history.undo_count(), 0u);
        EXPECT_TRUE(city.junction_controls.choices().empty());
    }
}

// ---------------------------------------------------------------- bus stops

// Any building counts as a bus garage.
struct AnyGarage : CityGarageHook {
    bool is_garage(const City&, std::int64_t building) const override { return building > 0; }
};

TEST_F(ToolTest, StopsJoinTheLineInOrderOutsideTheHistory) {
    const AnyGarage garages;
    // Set before add_line, so that building 1 passes as a garage when the line is created.
    city.lines.set_garages(&garages);
    const junction_fixtures::Crossing x(city);
    road({{300.0, 0.0}, {300.0, 100.0}}, "footpath");
    const std::int64_t id = city.lines.add_line(city, 1);
    ASSERT_NE(id, 0);
    tool.set_mode(RoadTool::LINE);

    struct Case {
        std::int64_t line;
        glm::dvec2 at;
        const char* said;
        const char* error;  // "" for an added stop
    };
    // The rows build on each other and must keep their order. (0, 0) becomes stop 1; (1, 1) finds
    // the same node and is refused as a repeat; (100, 0) becomes stop 2; then (0, 0) is accepted
    // as stop 3, because just the last stop is compared. The line is checked before the node, as
    // the first row shows: it would fail both.
    const Case cases[] = {
        {0, {50.0, -500.0}, "Pick a line first, or tap New line", "line"},  // no line, even far from a node
        {id + 1, {0.0, 0.0}, "Pick a line first, or tap New line", "line"},  // a line that is gone
        {id, {50.0, -500.0}, "Tap a road junction or road end", "node"},
        {id, {0.0, 0.0}, "Stop 1 added", ""},
        {id, {1.0, 1.0}, "That is already the last stop", "repeat"},
        {id, {100.0, 0.0}, "Stop 2 added", ""},
        {id, {0.0, 0.0}, "Stop 3 added", ""},  // again, after another stop
        {id, {300.0, 100.0}, "Buses can't stop there", "serves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        tool.line_id = c.line;
        messages.clear();
        const std::optional<EditResult> r = tool.tap(c.at);
        // Here a refusal, even for a tap on empty ground, comes back as a result with an error
        // code, unlike the empty answer in junction mode.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->ok, *c.error == '\0');
        EXPECT_EQ(r->error, c.error);
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
    }
    EXPECT_EQ(city.lines.get_line(id)->stops.size(), 3u);
    EXPECT_EQ(history.undo_count(), 0u);
    // stop_text turns an error code into words for the player; a code it does not know comes back
    // unchanged.
    EXPECT_EQ(RoadTool::stop_text("walk"), "People can't walk to a stop there");
    EXPECT_EQ(RoadTool::stop_text("crossing"), "People can't cross the road there");
    EXPECT_EQ(RoadTool::stop_text("gone fishing"), "gone fishing");
}

}  // namespace
}  // namespace quarrow
