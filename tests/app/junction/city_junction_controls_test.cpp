/*
 * Builds small road layouts and checks how a junction's control is chosen, priced, stored and kept
 * in step with the road graph. Decisions come in through the setters, a redesign or a save
 * section, and refresh writes the resulting control and stop flag to the graph. Removing or
 * upgrading a road drops the parts of a rule that no longer fit, and a node left with two roads
 * loses everything. What remains goes out as a save section or as rules for the traffic model, so
 * the reader has to be as strict as that model.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_snapshot.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/core/log_capture.hpp"
#include "junction_fixtures.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {
namespace {

using namespace junction_fixtures;
using Controls = CityJunctionControls;
using Network = knotwork::CityNetwork;

// Two small roads crossing at the origin.
struct AtACrossing : ::testing::Test {
    // The city has to be declared first: members are built in the order of declaration, x lays its
    // roads in the city and controls refers to a part of it.
    City city;
    const Crossing x{city};
    Controls& controls = city.junction_controls;
};

// ---------------------------------------------------------------- kinds

TEST(JunctionKinds, MapToTheGraphsControlCodesAndBack) {
    struct Case {
        Kind kind;
        knotwork::NodeControl control;
    };
    // Give way and stop share one graph code, so the code alone can't be turned back into a kind.
    // AUTO has no row because it stands for whichever kind the roads call for.
    const std::vector<Case> cases{
        {Controls::NONE, Network::CONTROL_NONE},           {Controls::GIVE_WAY, Network::CONTROL_PRIORITY},
        {Controls::STOP, Network::CONTROL_PRIORITY},       {Controls::SIGNALS, Network::CONTROL_SIGNALS},
        {Controls::ROUNDABOUT, Network::CONTROL_ROUNDABOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(index(c.kind));
        EXPECT_EQ(Controls::control_of(c.kind), c.control);
        // The second argument is the stop flag: with the priority code, false reads as GIVE_WAY
        // and true as STOP.
        EXPECT_EQ(Controls::kind_from_control(c.control, c.kind == Controls::STOP), c.kind);
    }
    // A Kind can hold a number outside the named ones. Such a number gives no control and an empty
    // name, while AUTO gives no control either but does have a name.
    for (const int odd : {index(Controls::AUTO), -1, 6, INT_MAX}) {
        EXPECT_EQ(Controls::control_of(Kind{odd}), Network::CONTROL_NONE) << odd;
        EXPECT_EQ(Controls::name_of(Kind{odd}), odd == index(Controls::AUTO) ? "Auto" : "") << odd;
    }
    // The stop flag can't make a stop out of a node without control, and an unknown code such as
    // 17 reads as NONE.
    EXPECT_EQ(Controls::kind_from_control(Network::CONTROL_NONE, true), Controls::NONE);
    EXPECT_EQ(Controls::kind_from_control(knotwork::NodeControl{17}, false), Controls::NONE);
    EXPECT_EQ(Controls::name_of(Controls::GIVE_WAY), "Give way");
}

TEST(JunctionKinds, TheAutomaticKindFollowsTheRoadsThatMeet) {
    struct Case {
        const char* east_west;
        const char* north_south;
        Kind want;
    };
    // What counts is how many of the four arms are big: road4 across road2 has two and gives way,
    // road4 across road4 has four and gets signals. One ordinary road is enough to end free flow:
    // highway across motorway is NONE, highway across road2 is GIVE_WAY.
    const std::vector<Case> cases{
        {"road2", "road2", Controls::GIVE_WAY},   // small roads give way
        {"road4", "road2", Controls::GIVE_WAY},   // two big arms only
        {"road4", "road4", Controls::SIGNALS},    // four big arms
        {"road6", "oneway2", Controls::GIVE_WAY},
        {"highway", "road2", Controls::GIVE_WAY},  // the unbuildable arms count as big
        {"highway", "road4", Controls::SIGNALS},
        {"motorway", "ramp", Controls::NONE},     // free flow
        {"highway", "motorway", Controls::NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.east_west) + " x " + c.north_south);
        City city;
        const Crossing x(city, c.east_west, c.north_south);
        ASSERT_EQ(city.node_segments(x.node).size(), 4u);
        // With no choice made for the node, the kind in force is the automatic one, so both calls
        // agree.
        EXPECT_EQ(city.junction_controls.auto_kind(x.node), c.want);
        EXPECT_EQ(city.junction_controls.effective(x.node), c.want);
        // The re-index of the new road wrote it into the graph.
        EXPECT_EQ(x.graph_control(), Controls::control_of(c.want));
    }
}

TEST(JunctionKinds, OnlyANodeOfThreeRoadsOrMoreTakesAControl) {
    City city;
    Controls& controls = city.junction_controls;
    // The stem laid from the origin later splits this road there, which gives the tee its three
    // roads: the west half, the east half and the stem. The bend only joins two road ends and
    // stays at two.
    road(city, {-100, 0}, {100, 0});
    road(city, {100, 0}, {100, 100});  // a bend: two roads
    const knotwork::NodeId bend = node_at(city, {100, 0});
    road(city, {0, 0}, {0, 100});      // a T: three roads
    const knotwork::NodeId tee = node_at(city, {0, 0});

    EXPECT_EQ(controls.why_not(tee), "");
    EXPECT_EQ(controls.why_not(bend), Controls::TOO_FEW_ROADS);
    EXPECT_EQ(controls.why_not(node_at(city, {100, 100})), Controls::TOO_FEW_ROADS);
    EXPECT_EQ(controls.why_not(knotwork::NodeId(987654)), Controls::NO_JUNCTION);
    EXPECT_EQ(Controls{}.why_not(tee), Controls::NO_JUNCTION);  // no city

    EXPECT_EQ(controls.auto_kind(bend), Controls::NONE);
    EXPECT_EQ(controls.auto_kind(tee), Controls::GIVE_WAY);
    // AUTO is refused as well, although it would store nothing: the node is checked whichever kind
    // is asked for.
    for (const Kind kind : {Controls::AUTO, Controls::STOP}) {
        EXPECT_FALSE(controls.set_kind(bend, kind));
        EXPECT_FALSE(controls.set_kind(knotwork::NodeId(987654), kind));
    }
    // The tee does take a control, so these two refusals come from the kind's number alone.
    EXPECT_FALSE(controls.set_kind(tee, Kind{6}));
    EXPECT_FALSE(controls.set_kind(tee, Kind{-1}));
    // A refused call leaves no entry behind, neither for the bend nor for the tee.
    EXPECT_TRUE(controls.choices().empty());
}

// ---------------------------------------------------------------- costs and choices

TEST_F(AtACrossing, APriceIsPaidOnlyForAChangeOfTheKindInForce) {
    // Prices are measured against the kind in force, not against the stored choice. The crossing
    // gives way by itself, so both GIVE_WAY and AUTO cost 0 here although nothing has been chosen
    // yet.
    ASSERT_EQ(controls.effective(x.node), Controls::GIVE_WAY);
    EXPECT_EQ(controls.cost(x.node, Controls::GIVE_WAY), 0);
    EXPECT_EQ(controls.cost(x.node, Controls::AUTO), 0);
    EXPECT_EQ(controls.cost(x.node, Controls::STOP), 300);
    EXPECT_EQ(controls.cost(x.node, Controls::SIGNALS), 3000);
    EXPECT_EQ(controls.cost(x.node, Controls::ROUNDABOUT), 6000);
    EXPECT_EQ(controls.cost(x.node, Controls::NONE), 0);
    // An unknown kind costs 0 rather than failing, so a price of 0 doesn't mean that set_kind will
    // accept the kind.
    for (const int odd : {-1, 6, 1000, INT_MIN}) EXPECT_EQ(controls.cost(x.node, Kind{odd}), 0) << odd;

    ASSERT_TRUE(controls.set_kind(x.node, Controls::STOP));
    EXPECT_EQ(controls.kind_of(x.node), Controls::STOP);
    EXPECT_EQ(controls.cost(x.node, Controls::STOP), 0);
    // Back to automatic: the automatic kind's price.
    EXPECT_EQ(controls.cost(x.node, Controls::AUTO), 200);
    // AUTO is stored by erasing the node's entry, which is why choices() ends up empty instead of
    // holding an AUTO row.
    ASSERT_TRUE(controls.set_kind(x.node, Controls::AUTO));
    EXPECT_EQ(controls.kind_of(x.node), Controls::AUTO);
    EXPECT_TRUE(controls.choices().empty());
}

TEST(JunctionCosts, AChangeOfTheGraphsControlDropsThePhasesOnly) {
    struct Case {
        const char* from;
        Kind to;
        bool phases_stay;
    };
    // Compare the graph codes, not the kinds. Give way to stop keeps the priority code and so the
    // phases; signals to AUTO turns into give way at this crossing, which is another code, and the
    // phases go. AUTO to GIVE_WAY changes nothing in force.
    const std::vector<Case> cases{
        {"signals", Controls::ROUNDABOUT, false}, {"signals", Controls::AUTO, false},
        {"stop", Controls::SIGNALS, false},       {"give_way", Controls::STOP, true},
        {"auto", Controls::GIVE_WAY, true},       {"auto", Controls::STOP, true},
        {"roundabout", Controls::ROUNDABOUT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + std::string(Controls::name_of(c.to)));
        City city;
        const Crossing x(city);
        // Arrows are keyed by the segment id written as text, since JSON keys are strings, while
        // moves and the major road hold the ids as numbers.
        const Json rule{{"arrows", {{std::to_string(x.east.value()), {"L"}}}},
                        {"phases", Json::array({{{"moves", Json::array({move(x.east, x.west)})}, {"green", 30}}})},
                        {"major", {x.east.value(), x.west.value()}}};
        load_node(city.junction_controls, x.node, c.from, rule);
        ASSERT_TRUE(city.junction_controls.set_kind(x.node, c.to));
        const Controls::Rule* r = city.junction_controls.rule(x.node);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->phases.size(), c.phases_stay ? 1u : 0u);
        // Arrows and the major road outlive the change in each row, also where the phases are
        // dropped.
        EXPECT_EQ(r->arrows.size(), 1u);
        EXPECT_EQ(r->major, (std::vector<std::int64_t>{x.east.value(), x.west.value()}));
    }
}

// ---------------------------------------------------------------- lane arrows

TEST(LaneArrows, OneTextOfLSROrItsPartsPerEnteringLane) {
    struct Case {
        Arrows arrows;
        bool ok;
    };
    // A road4 arm brings two lanes into the node, so the list needs exactly two texts. Each text
    // has one to three of the capital letters L, S and R: "SSS" passes despite the repeats, "LSRL"
    // fails on its length and "l" on its case.
    const std::vector<Case> cases{
        {{"RL", "LL"}, true},   {{"LSR", "SSS"}, true}, {{"R", "LRS"}, true},
        {{"LSRL", "L"}, false}, {{"L"}, false},         {{"L", "S", "R"}, false},
        {{"", "L"}, false},     {{"LX", "S"}, false},   {{"l", "S"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arrows));
        City city;
        const Crossing x(city, "road4", "road4");
        Controls& controls = city.junction_controls;
        ASSERT_EQ(controls.lanes_in(x.node, x.east), 2);
        EXPECT_EQ(controls.set_lane_arrows(x.node, x.east, c.arrows), c.ok);
        // Accepted texts come back as given, so "RL" isn't sorted into another order. A refused
        // list stores nothing, not even its good texts.
        EXPECT_EQ(controls.lane_arrows(x.node, x.east), c.ok ? c.arrows : Arrows{});
        EXPECT_EQ(controls.rules().size(), c.ok ? 1u : 0u);
    }
}

TEST_F(AtACrossing, AnEmptyListClearsTheArmAndAnEmptyRuleGoes) {
    // A small road has one lane into the node, so one text is a full list.
    ASSERT_TRUE(controls.set_lane_arrows(x.node, x.east, Arrows{"L"}));
    ASSERT_TRUE(controls.set_lane_arrows(x.node, x.west, Arrows{"SR"}));
    // An empty list is a request to clear the arm and succeeds; it isn't checked against the
    // number of lanes.
    ASSERT_TRUE(controls.set_lane_arrows(x.node, x.east, Arrows{}));
    EXPECT_EQ(controls.lane_arrows(x.node, x.east), Arrows{});
    EXPECT_EQ(controls.lane_arrows(x.node, x.west), Arrows{"SR"});
    ASSERT_TRUE(controls.set_lane_arrows(x.node, x.west, Arrows{}));
    // Clearing the last arm removes the whole rule, so rule() answers null instead of an empty
    // rule. Callers have to test for null before reading it.
    EXPECT_EQ(controls.rule(x.node), nullptr);
    EXPECT_TRUE(controls.rules().empty());
}

TEST(LaneArrows, TheArmMustMeetAJunction) {
    City city;
    const Crossing x(city);
    // This road stands apart from the crossing, so its segment exists but doesn't meet x.node.
    road(city, {300, 0}, {400, 0});
    const knotwork::SegmentId elsewhere = city.node_segments(node_at(city, {300, 0})).at(0);
    // The outer end of the east arm: x.east does meet this node, but too few roads do for it to
    // take arrows.
    const knotwork::NodeId end = node_at(city, {100, 0});
    Controls& controls = city.junction_controls;
    EXPECT_FALSE(controls.set_lane_arrows(x.node, elsewhere, Arrows{"L"}));
    EXPECT_FALSE(controls.set_lane_arrows(end, x.east, Arrows{"L"}));
    EXPECT_FALSE(controls.set_lane_arrows(knotwork::NodeId(424242), x.east, Arrows{"L"}));
    EXPECT_FALSE(Controls{}.set_lane_arrows(x.node, x.east, Arrows{"L"}));
    EXPECT_TRUE(controls.rules().empty());
}

TEST(LaneArrows, OnlyTheLanesRunningIntoTheNodeCount) {
    City city;
    const Crossing x(city, "oneway2", "road2");  // the one-way road runs west to east
    Controls& controls = city.junction_controls;
    // Traffic enters by the west arm and leaves by the east one, so the same road counts two lanes
    // on one side and none on the other. An unknown segment also counts as none.
    EXPECT_EQ(controls.lanes_in(x.node, x.west), 2);
    EXPECT_EQ(controls.lanes_in(x.node, x.east), 0);
    EXPECT_EQ(controls.lanes_in(x.node, x.north), 1);
    EXPECT_EQ(controls.lanes_in(x.node, knotwork::SegmentId(424242)), 0);
    // With no entering lane, one text is one too many. The empty list still succeeds, as clearing
    // doesn't depend on lanes.
    EXPECT_FALSE(controls.set_lane_arrows(x.node, x.east, Arrows{"L"}));
    EXPECT_TRUE(controls.set_lane_arrows(x.node, x.east, Arrows{}));
    EXPECT_TRUE(controls.set_lane_arrows(x.node, x.west, Arrows{"L", "SR"}));
}

// ---------------------------------------------------------------- refresh and release

TEST(JunctionRefresh, PhasesGoWhenAnyMoveTouchesARemovedArm) {
    struct Case {
        const char* label;
        int from;  // arms by index: 0 west, 1 east, 2 north, 3 south (removed)
        int to;
        bool phases_stay;
    };
    // Each row pairs a sound move, west to east, with a second one. If the second starts or ends
    // at the south arm, the phase is lost along with its sound move.
    const std::vector<Case> cases{
        {"into the removed arm", 0, 3, false},
        {"out of the removed arm", 3, 0, false},
        {"between the arms left", 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        City city;
        const Crossing x(city);
        // The order has to match the indices used in the rows above, or a row would test another
        // arm than its label says.
        const knotwork::SegmentId arms[] = {x.west, x.east, x.north, x.south};
        const Json phases = Json::array({{{"moves", Json::array({move(x.west, x.east), move(arms[c.from], arms[c.to])})},
                                          {"green", 20}}});
        load_node(city.junction_controls, x.node, "signals",
                  Json{{"arrows", {{std::to_string(x.west.value()), {"L"}}, {std::to_string(x.south.value()), {"S"}}}},
                       {"phases", phases},
                       {"major", {x.west.value(), x.east.value()}}});
        // Removing the road is enough to bring the decisions up to date; the test never calls
        // refresh itself.
        ASSERT_TRUE(city.remove_segment(knotwork::SegmentId(x.south)).ok);
        ASSERT_EQ(city.node_segments(x.node).size(), 3u);
        const Controls::Rule* r = city.junction_controls.rule(x.node);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->phases.size(), c.phases_stay ? 1u : 0u);
        // Arrows are dropped arm by arm, unlike phases: the entry of the south arm goes and that
        // of the west arm stays.
        EXPECT_EQ(r->arrows.size(), 1u);
        EXPECT_EQ(r->arrows.count(x.west.value()), 1u);
        EXPECT_EQ(r->major, (std::vector<std::int64_t>{x.west.value(), x.east.value()}));
        // Three roads still make a junction, so the choice of signals holds in the decisions and
        // in the graph, even where the phases are gone.
        EXPECT_EQ(city.junction_controls.kind_of(x.node), Controls::SIGNALS);
        EXPECT_EQ(x.graph_control(), Network::CONTROL_SIGNALS);
    }
}

TEST(JunctionRefresh, AMajorRoadLosingAnArmGoesWhole) {
    City city;
    const Crossing x(city);
    // The major road is the only part of this rule. Once south is removed, north alone can't be a
    // major road, so the pair is dropped rather than trimmed, and the rule, now empty, disappears
    // with it.
    load_node(city.junction_controls, x.node, "auto", Json{{"major", {x.north.value(), x.south.value()}}});
    ASSERT_TRUE(city.remove_segment(knotwork::SegmentId(x.south)).ok);
    EXPECT_EQ(city.junction_controls.rule(x.node), nullptr);
}

TEST_F(AtACrossing, AnArmWhoseLaneCountChangedLosesItsArrows) {
    ASSERT_TRUE(controls.set_lane_arrows(x.node, x.east, Arrows{"L"}));
    ASSERT_TRUE(controls.set_lane_arrows(x.node, x.west, Arrows{"R"}));
    // The upgrade raises the lanes entering from the east from one to two, so the stored single
    // text no longer fits. The west arm keeps its one lane and its arrows.
    ASSERT_TRUE(city.upgrade_segment(knotwork::SegmentId(x.east), "road4").ok);
    EXPECT_EQ(controls.lane_arrows(x.node, x.east), Arrows{});
    EXPECT_EQ(controls.lane_arrows(x.node, x.west), Arrows{"R"});
}

TEST(JunctionRefresh, ANodeLeftWithTwoRoadsForgetsItsControl) {
    City city;
    road(city, {-100, 0}, {100, 0});
    road(city, {0, 0}, {0, 100});
    const knotwork::NodeId tee = node_at(city, {0, 0});
    Controls& controls = city.junction_controls;
    ASSERT_TRUE(controls.set_kind(tee, Controls::STOP));
    // Whichever arm comes first, it is a small road with one entering lane, so a single text fits.
    ASSERT_TRUE(controls.set_lane_arrows(tee, city.node_segments(tee).at(0), Arrows{"LS"}));
    // set_kind only records the choice; this call carries it to the graph, and its true result
    // says that something was written. A stop needs two things there, the priority code and the
    // stop flag.
    EXPECT_TRUE(controls.refresh());
    const auto before = city.network.get_node(tee);
    EXPECT_EQ(before->control, Network::CONTROL_PRIORITY);
    EXPECT_EQ(before->flags & Network::NODE_STOP, Network::NODE_STOP);
    EXPECT_FALSE(controls.refresh());  // nothing left to write

    // The tee falls from three roads to two, so the choice, the rule, the graph's control and the
    // stop flag all have to go. A flag left behind would outlive the control it belongs to.
    ASSERT_TRUE(city.remove_segment(arm(city, tee, {0, 100})).ok);
    ASSERT_EQ(city.node_segments(tee).size(), 2u);
    EXPECT_EQ(controls.kind_of(tee), Controls::AUTO);
    EXPECT_EQ(controls.rule(tee), nullptr);
    const auto after = city.network.get_node(tee);
    EXPECT_EQ(after->control, Network::CONTROL_NONE);
    EXPECT_EQ(after->flags & Network::NODE_STOP, 0);
}

TEST_F(AtACrossing, DecisionsOfNodesThatAreGoneAreForgotten) {
    // refresh can be given a list of nodes or null for no list, and both ways have to find the
    // missing node. The decision is loaded inside the loop because the first pass has already
    // removed it.
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        load_node(controls, knotwork::NodeId(424242), "stop", Json{{"major", {1, 2}}});
        const std::vector<knotwork::NodeId> only{knotwork::NodeId(424242)};
        // The result is false although a decision was dropped: it reports writes to the graph, not
        // changes to the decisions.
        EXPECT_FALSE(controls.refresh(listed ? &only : nullptr));
        EXPECT_TRUE(controls.choices().empty());
        EXPECT_TRUE(controls.rules().empty());
    }
}

TEST(JunctionRelease, AThreeRoadNodeLetsGoOfItsControlUntilTheRemovalIsRefused) {
    City city;
    road(city, {-100, 0}, {100, 0});
    road(city, {0, 0}, {0, 100});
    const knotwork::NodeId tee = node_at(city, {0, 0});
    const knotwork::SegmentId stem = arm(city, tee, {0, 100});
    Controls& controls = city.junction_controls;
    for (const Kind kind : {Controls::SIGNALS, Controls::STOP}) {
        SCOPED_TRACE(Controls::name_of(kind));
        ASSERT_TRUE(controls.set_kind(tee, kind));
        // The control has to be in the graph before the release is tried, and set_kind alone
        // doesn't put it there.
        controls.refresh();
        // A bit of the node's flags that is not the stop flag stays.
        const auto set = city.network.get_node(tee);
        // Bit 4 stands for flags this class doesn't own. Release and restore may change the stop
        // bit only, so a stop node goes from 4 | NODE_STOP to 4 and back.
        ASSERT_TRUE(city.network.set_node_control(tee, set->control, set->flags | 4));

        // This comes before the removal itself. The tee would drop to two roads, so its control is
        // taken out of the graph, but the recorded kind stays, which is what makes the step
        // reversible.
        controls.removing_segment(city, stem);
        EXPECT_EQ(city.network.get_node(tee)->control, Network::CONTROL_NONE);
        EXPECT_EQ(city.network.get_node(tee)->flags, 4);
        EXPECT_EQ(controls.kind_of(tee), kind);

        // The control and the stop flag are written again from the recorded kind, as the road
        // stays after all.
        controls.removal_refused(city);
        EXPECT_EQ(city.network.get_node(tee)->control, Controls::control_of(kind));
        EXPECT_EQ(city.network.get_node(tee)->flags, kind == Controls::STOP ? 4 | Network::NODE_STOP : 4);
    }
}

TEST_F(AtACrossing, NodesOfFourRoadsKeepTheirControl) {
    ASSERT_TRUE(controls.set_kind(x.node, Controls::SIGNALS));
    controls.refresh();
    // Losing one of four roads leaves three, still enough for a control, so release changes
    // nothing. An unknown node is passed over without failing.
    controls.release(x.node);
    controls.release(knotwork::NodeId(424242));
    EXPECT_EQ(x.graph_control(), Network::CONTROL_SIGNALS);
}

// ---------------------------------------------------------------- redesigns

TEST(JunctionDesign, TheDesignedControlBecomesTheChoice) {
    struct Case {
        knotwork::NodeControl designed;  // the control the designer left in the graph
        const char* before;
        Kind want;
    };
    // The priority code doesn't say which kind was meant: an earlier stop stays a stop, and other
    // earlier kinds become GIVE_WAY. CONTROL_NONE counts as no decision and leaves the earlier
    // choice as it was.
    const std::vector<Case> cases{
        {Network::CONTROL_PRIORITY, "auto", Controls::GIVE_WAY},
        {Network::CONTROL_PRIORITY, "stop", Controls::STOP},
        {Network::CONTROL_PRIORITY, "signals", Controls::GIVE_WAY},
        {Network::CONTROL_SIGNALS, "give_way", Controls::SIGNALS},
        {Network::CONTROL_ROUNDABOUT, "stop", Controls::ROUNDABOUT},
        {Network::CONTROL_NONE, "signals", Controls::SIGNALS},
        {Network::CONTROL_NONE, "auto", Controls::AUTO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + std::to_string(knotwork::index(c.designed)));
        City city;
        const Crossing x(city);
        load_node(city.junction_controls, x.node, c.before, nullptr);
        // from_design reads the control from the graph, so it has to be set first. The flags are
        // 0, which shows that the stop row keeps its kind from the earlier choice and not from the
        // stop flag.
        ASSERT_TRUE(city.network.set_node_control(x.node, c.designed, 0));
        // A design that isn't ok brings no rule, but the graph's control is still taken as the
        // choice.
        city.junction_controls.from_design(x.node, Json{{"ok", false}});
        EXPECT_EQ(city.junction_controls.kind_of(x.node), c.want);
    }
}

TEST_F(AtACrossing, TheDesignersRuleIsCleanedOrDropped) {
    const std::string east = std::to_string(x.east.value());
    const std::string west = std::to_string(x.west.value());
    // Leading zeros, whole reals, empty parts: cleaned as the save reader cleans.
    const Json designed = Json::parse(R"({"ok": true, "rule": {"arrows": {"0)" + east + R"(": ["LS"], ")" + west +
                                      R"(": []}, "phases": [{"moves": [[)" + east + ".0, " + west +
                                      R"(]]}], "major": []}})");
    controls.from_design(x.node, designed);
    // The key with a leading zero becomes the plain id, the real number becomes a whole one, a
    // missing green reads as 0, and the empty west list and empty major road vanish.
    Controls::Rule want;
    want.arrows[x.east.value()] = {"LS"};
    want.phases.push_back(Controls::Phase{{std::array<std::int64_t, 2>{x.east.value(), x.west.value()}}, 0});
    ASSERT_NE(controls.rule(x.node), nullptr);
    EXPECT_EQ(*controls.rule(x.node), want);

    for (const Json& refused : {Json{{"ok", false}, {"rule", designed["rule"]}}, Json{{"ok", true}},
                                Json{{"ok", true}, {"rule", Json::object()}},
                                Json::parse(R"({"ok": true, "rule": {"phases": [{"moves": [[1, 2, 3]]}]}})")}) {
        SCOPED_TRACE(refused.dump());
        // The good rule is put back before each bad design, so the null afterwards proves that a
        // refused or empty design erases the rule in place instead of keeping it.
        controls.from_design(x.node, designed);
        controls.from_design(x.node, refused);
        EXPECT_EQ(controls.rule(x.node), nullptr);
    }
    // A node that isn't in the city gets no rule, even from a sound design.
    controls.from_design(knotwork::NodeId(424242), designed);
    EXPECT_EQ(controls.rule(knotwork::NodeId(424242)), nullptr);
}

// ---------------------------------------------------------------- traffic rules and the save section

TEST(JunctionSave, RowsByAscendingNodeWithTheirRules) {
    const Json section = Json::parse(R"({"layout": 1, "nodes": [
        {"node": 12.0, "kind": "stop"},
        {"node": 3, "kind": "auto", "rule": {"arrows": {"07": ["L", "SR"], "8": []},
                                             "phases": [{"moves": [[7.0, 9]]}, {"moves": [], "green": 40}],
                                             "major": []}},
        {"node": 5, "kind": "auto", "rule": {"major": []}},
        {"node": 9, "kind": "roundabout", "rule": {"major": [7, 9]}}]})");
    // Reading gives a separate set of decisions, or null for a damaged section, and needs no city.
    // So nodes such as 12 are taken without checking that they exist.
    const std::unique_ptr<Controls> loaded = Controls::from_dict(section);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->kind_of(knotwork::NodeId(12)), Controls::STOP);
    EXPECT_EQ(loaded->kind_of(knotwork::NodeId(3)), Controls::AUTO);
    EXPECT_EQ(loaded->kind_of(knotwork::NodeId(9)), Controls::ROUNDABOUT);
    EXPECT_EQ(loaded->rule(knotwork::NodeId(5)), nullptr);  // an empty rule is no rule

    // Rows come out by node, 3, 9, 12, whatever order they were read in. Node 5 is gone, since
    // AUTO with an empty rule says nothing. A phase without moves is kept, and a missing green is
    // written as 0.
    const Json want = Json::parse(R"({"layout": 1, "nodes": [
        {"node": 3, "kind": "auto", "rule": {"arrows": {"7": ["L", "SR"]},
                                             "phases": [{"moves": [[7, 9]], "green": 0}, {"moves": [], "green": 40}]}},
        {"node": 9, "kind": "roundabout", "rule": {"major": [7, 9]}},
        {"node": 12, "kind": "stop"}]})");
    EXPECT_EQ(loaded->to_dict(), want);
    // The cleaned form is stable: reading it and writing it again gives the same section.
    EXPECT_EQ(Controls::from_dict(want)->to_dict(), want);

    const std::map<knotwork::NodeId, Json> rules = loaded->traffic_rules();
    // Node 12 has a kind but no rule, so traffic gets two entries and not three.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules.at(knotwork::NodeId(3)), want["nodes"][0]["rule"]);
    EXPECT_EQ(rules.at(knotwork::NodeId(9)), Json::parse(R"({"major": [7, 9]})"));
}

TEST(JunctionSave, ADamagedSectionIsRefusedWhole) {
    // The section's rows (or the whole section for a text that is not a
    // list), and the member the log then names.
    struct Case {
        const char* rows;
        const char* member;
    };
    // One bad part refuses the whole section, also when earlier rows are sound. Rows are counted
    // from 1 in the log. Repeats are found after the numbers are read, so 12 and 12.0 are one
    // node, and "4" and "04" one segment.
    const std::vector<Case> damaged{
        {R"({"nodes": {}})", "\"nodes\""},
        {R"([5])", "row 1: not a map"},
        {R"([{"kind": "stop"}])", "\"node\""},
        {R"([{"node": "12", "kind": "stop"}])", "\"node\""},
        {R"([{"node": 0, "kind": "stop"}])", "\"node\""},
        {R"([{"node": -4, "kind": "stop"}])", "\"node\""},
        {R"([{"node": 1.5, "kind": "stop"}])", "\"node\""},
        {R"([{"node": 12, "kind": "stop"}, {"node": 12.0, "kind": "none"}])", "row 2: node 12 appears twice"},
        {R"([{"node": 12, "kind": "Stop"}])", "\"kind\""},
        {R"([{"node": 12}])", "\"kind\""},
        {R"([{"node": 12, "kind": 3}])", "\"kind\""},
        {R"([{"node": 1, "kind": "stop"}, {"node": 12, "kind": "ston"}])", "row 2: \"kind\""},
        {R"([{"node": 12, "kind": "stop", "rule": []}])", "\"rule\": not a map"},
        {R"([{"node": 12, "kind": "stop", "rule": {"phases": [{"moves": [[1, 2, 3]]}]}}])", "move"},
        {R"([{"node": 12, "kind": "stop", "rule": {"phases": {"moves": []}}}])", "\"phases\""},
        {R"([{"node": 12, "kind": "stop", "rule": {"phases": [{"moves": [], "green": -5}]}}])", "\"green\""},
        {R"([{"node": 12, "kind": "stop", "rule": {"phases": [{"moves": [], "green": 2.5}]}}])", "\"green\""},
        {R"([{"node": 12, "kind": "stop", "rule": {"arrows": {"x": ["L"]}}}])", "key \"x\""},
        {R"([{"node": 12, "kind": "stop", "rule": {"arrows": {"-4": ["L"]}}}])", "key \"-4\""},
        {R"([{"node": 12, "kind": "stop", "rule": {"arrows": {"+4": ["L"]}}}])", "key \"+4\""},
        {R"([{"node": 12, "kind": "stop", "rule": {"arrows": {"4": ["L"], "04": ["R"]}}}])", "segment 4 twice"},
        {R"([{"node": 12, "kind": "stop", "rule": {"arrows": {"7": [5]}}}])", "\"arrows\" entry"},
        {R"([{"node": 12, "kind": "stop", "rule": {"arrows": {"7": ["LX"]}}}])", "\"arrows\" entry"},
        {R"([{"node": 12, "kind": "stop", "rule": {"arrows": {"7": [""]}}}])", "\"arrows\" entry"},
        {R"([{"node": 12, "kind": "stop", "rule": {"arrows": {"7": ["LSRL"]}}}])", "\"arrows\" entry"},
        {R"([{"node": 12, "kind": "stop", "rule": {"arrows": {"7": ["l"]}}}])", "\"arrows\" entry"},
        {R"([{"node": 12, "kind": "stop", "rule": {"major": [1.5]}}])", "\"major\""},
    };
    for (const Case& c : damaged) {
        const Json rows = Json::parse(c.rows);
        // A text that isn't a list carries its own "nodes" value, here a map, which is moved into
        // a section with a valid layout so that only that value is at fault.
        const Json section = rows.is_array() ? Json{{"layout", 1}, {"nodes", rows}} : Json{{"layout", 1}, {"nodes", rows["nodes"]}};
        // A fresh capture for each row, so a warning from an earlier row can't satisfy the checks
        // below.
        engine::LogCapture log;
        EXPECT_EQ(Controls::from_dict(section), nullptr) << c.rows;
        EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, Controls::DAMAGED)) << c.rows;
        EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, c.member)) << c.rows << " " << c.member;
    }
    // The section itself, and its layout number.
    for (const char* text : {R"([])", R"(5)", R"({})", R"({"nodes": []})", R"({"layout": 2, "nodes": []})",
                             R"({"layout": "any", "nodes": []})", R"({"layout": 1.5, "nodes": []})"}) {
        engine::LogCapture log;
        EXPECT_EQ(Controls::from_dict(Json::parse(text)), nullptr) << text;
    }
    // A whole real such as 1.0 passes as the layout number, just as it does for node ids, while
    // 1.5 is refused above.
    EXPECT_NE(Controls::from_dict(Json::parse(R"({"layout": 1.0, "nodes": []})")), nullptr);
    // Repeats and any order of the letters are arrows; one arm spelled "07" is arm 7.
    EXPECT_NE(Controls::from_dict(Json::parse(R"({"layout": 1, "nodes": [{"node": 12, "kind": "auto",
        "rule": {"arrows": {"07": ["RL", "LL", "SRL"]}, "phases": [{"moves": [], "green": 0}]}}]})")),
              nullptr);
}

// The rule of a crossing with one spoiled part, as the traffic model sees it.
struct Spoiled {
    const char* what;
    // Changes the rule in place, so it has to be handed a copy of the good one.
    std::function<void(Json&)> spoil;
};

TEST_F(AtACrossing, ALoadedSetIsOneTheTrafficModelTakes) {
    CityFlows flows(city);  // as the main scene owns it
    const int lanes = controls.lanes_in(x.node, x.east);
    ASSERT_GT(lanes, 0);
    const std::string east = std::to_string(x.east.value());
    // Json::array_t is a vector, so this makes one "LS" for each entering lane, and the list keeps
    // the right length if the road's lanes change.
    const Json good{{"arrows", {{east, Json(Json::array_t(static_cast<std::size_t>(lanes), "LS"))}}},
                    {"phases", Json::array({Json{{"moves", Json::array({move(x.east, x.west)})}, {"green", 30}}})},
                    {"major", Json::array({x.east.value(), x.west.value()})}};
    const auto section = [&](const Json& rule) {
        return Json{{"layout", 1}, {"nodes", Json::array({Json{{"node", x.node.value()}, {"kind", "signals"}, {"rule", rule}}})}};
    };
    // Traffic with the city's segment limits, as the flows give them.
    const auto traffic_takes = [&](const Json& rule) {
        // A new model for each call, so that a refused rule leaves nothing behind for the next
        // one.
        knotwork::CityTraffic traffic;
        const std::vector<knotwork::SegmentId>& ids = city.segment_ids();
        // Speeds and capacities belong to the ids by position, so one loop over the ids fills
        // both.
        std::vector<double> speeds, capacities;
        for (const knotwork::SegmentId id : ids) {
            speeds.push_back(city.segment_type(id).speed);
            capacities.push_back(city.segment_type(id).lane_capacity);
        }
        EXPECT_TRUE(traffic.set_segment_limits(ids, speeds, capacities));
        return traffic.set_node_rules(Json{{std::to_string(x.node.value()), rule}});
    };
    // The unspoiled rule has to pass first; otherwise the refusals below could have another cause
    // than the spoiled part.
    ASSERT_TRUE(traffic_takes(good));

    // A set the traffic model refuses would cost every junction its rules
    // (the flows clear them all): the reader refuses it, and a restore of it
    // fails and changes nothing.
    ASSERT_TRUE(city.set_junction_control(x.node, Controls::STOP).ok);
    const Json before = controls.to_dict();
    const std::string network_before = city.network.to_json();
    const std::vector<Spoiled> spoiled{
        {"an unknown arrow letter", [&](Json& r) { r["arrows"][east][0] = "LX"; }},
        {"an empty arrow", [&](Json& r) { r["arrows"][east][0] = ""; }},
        {"a negative green", [&](Json& r) { r["phases"][0]["green"] = -5; }},
        {"a signed arm", [&](Json& r) { r["arrows"]["-" + east] = r["arrows"][east]; }},
    };
    for (const Spoiled& s : spoiled) {
        SCOPED_TRACE(s.what);
        Json rule = good;
        s.spoil(rule);
        // Both sides are asked about the same rule: whatever traffic refuses here, the reader has
        // to refuse too.
        EXPECT_FALSE(traffic_takes(rule));
        engine::LogCapture log;
        EXPECT_EQ(Controls::from_dict(section(rule)), nullptr);
        // The snapshot is of the city as it stands with only the junction section exchanged, so a
        // failed restore can only come from that section.
        CitySnapshot snap = city.snapshot();
        snap.junction_controls = section(rule);
        EXPECT_FALSE(city.restore(snap));
        EXPECT_EQ(city.restore_error(), Controls::DAMAGED);
        // The decisions and the network are compared in full, since a restore that fails halfway
        // would leave the two out of step.
        EXPECT_EQ(controls.to_dict(), before);
        EXPECT_EQ(city.network.to_json(), network_before);
    }

    // The sound set loads, and the flows hand it to traffic without a refusal.
    CitySnapshot snap = city.snapshot();
    snap.junction_controls = section(good);
    ASSERT_TRUE(city.restore(snap)) << city.restore_error();
    EXPECT_EQ(controls.kind_of(x.node), Controls::SIGNALS);
    // A sound rule passes through loading unchanged, so traffic receives exactly what was saved.
    EXPECT_EQ(controls.traffic_rules().at(x.node), good);
    // The capture starts after the restore, so it counts only the errors logged while set_limits
    // runs.
    engine::LogCapture log;
    flows.set_limits();
    EXPECT_EQ(log.count(engine::Log::Level::ERROR), 0u);
}

TEST_F(AtACrossing, LoadingReplacesTheDecisionsAndKeepsTheCity) {
    ASSERT_TRUE(controls.set_kind(x.node, Controls::STOP));
    const Json before = controls.to_dict();
    ASSERT_TRUE(controls.set_lane_arrows(x.node, x.east, Arrows{"L"}));
    EXPECT_NE(controls.to_dict(), before);  // the section shares nothing with the live rules
    // Loading replaces and doesn't merge: the arrows set after the section was written are gone
    // again.
    controls.load_from(*Controls::from_dict(before));
    EXPECT_EQ(controls.to_dict(), before);
    // The loaded set was read without a city, so load_from has to keep the pointer already held.
    // Without a city, why_not answers NO_JUNCTION and the setters refuse.
    EXPECT_EQ(controls.city, &city);
    controls.clear();
    EXPECT_TRUE(controls.choices().empty());
}

}  // namespace
}  // namespace quarrow
