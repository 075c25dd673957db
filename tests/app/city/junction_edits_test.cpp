/*
 * Changes the control and the lane arrows of one T junction through City and follows the result in
 * three places: the choice kept in junction_controls, the control and stop flag on the graph's
 * node, and the city's money. Handlers for three city signals append a word each to a log, so
 * comparing it exactly shows which were emitted and in what order, and that a refusal emits none.
 * Edits that a test wants to undo go through history.run; the others call the city directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "engine/core/log_capture.hpp"
#include "knotwork/city_network.hpp"
#include "road_fixtures.hpp"

namespace quarrow {
namespace {

using namespace road_fixtures;
using Controls = CityJunctionControls;
using Network = knotwork::CityNetwork;
using Arrows = std::vector<std::string>;

// A T junction of small roads at the origin, its stem running north, and the
// signals the edits emit.
struct JunctionEdits : ::testing::Test {
    JunctionEdits() {
        road(city, Line{{-100, 0}, {100, 0}});
        road(city, Line{{0, 0}, {0, 100}});
        tee = city.nodes_near({0, 0}, 1.0).at(0).value();
        const knotwork::NodeId top = city.nodes_near({0, 100}, 1.0).at(0);
        // The stem is looked up from its far end, where it is the road that ends there; at the tee
        // three segments meet and the first could be another one.
        stem = city.node_segments(top).at(0).value();
        // Connected after the roads are laid, so laying them leaves nothing in the log.
        city.controls_changed.connect([this] { log += "controls "; });
        city.economy_changed.connect([this] { log += "economy "; });
        city.changed.connect([this] { log += "changed "; });
    }
    // Reads the graph, not the player's choice: under AUTO the choice says nothing, yet the tee's
    // node carries CONTROL_PRIORITY.
    knotwork::NodeControl control() const { return city.network.get_node(knotwork::NodeId(tee))->control; }
    // STOP has no control value of its own in the graph. It is CONTROL_PRIORITY with this flag
    // set, so a test needs both readers to tell it from GIVE_WAY.
    bool stop() const { return (city.network.get_node(knotwork::NodeId(tee))->flags & Network::NODE_STOP) != 0; }

    City city;
    CityHistory history{city};
    // Plain numbers, so that the case tables can mix them with ids that name no junction.
    std::int64_t tee = 0;
    std::int64_t stem = 0;
    std::string log;
};

TEST_F(JunctionEdits, AControlIsRefusedWithTheWordsOfItsReason) {
    const std::int64_t end = city.nodes_near({100, 0}, 1.0).at(0).value();
    struct Case {
        std::int64_t node;
        Controls::Kind kind;
        std::int64_t money;
        std::string error;
        std::int64_t cost;
    };
    // The first five cases have 70000, more than the dearest price listed, so money cannot be what
    // refuses them. The last two are one short: 299 against 300 and 5999 against 6000, and they
    // still report the price. Choosing AUTO again is also not ok, but its error is empty.
    const std::vector<Case> cases{
        {424242, Controls::STOP, 70000, "no such junction", 0},
        {end, Controls::STOP, 70000, "only an intersection of 3 or more roads takes a control", 0},
        {tee, Controls::Kind{6}, 70000, "unknown control", 0},
        {tee, Controls::Kind{-1}, 70000, "unknown control", 0},
        {tee, Controls::AUTO, 70000, "", 0},  // already the choice: nothing to say
        {tee, Controls::STOP, 299, "not enough money", 300},
        {tee, Controls::ROUNDABOUT, 5999, "not enough money", 6000},
    };
    for (const Case& c : cases) {
        // The two unknown kinds share one error text, so the kind's number tells them apart in a
        // failure.
        SCOPED_TRACE(c.error + " " + std::to_string(index(c.kind)));
        city.money = c.money;
        log.clear();
        const quarrow::EditResult r = city.set_junction_control(knotwork::NodeId(c.node), c.kind);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.cost, c.cost);
        EXPECT_EQ(city.money, c.money);
        EXPECT_EQ(log, "");
        // A refused choice must not leave a record behind, which also keeps the tee in its
        // starting state for the next case.
        EXPECT_TRUE(city.junction_controls.choices().empty());
        EXPECT_EQ(control(), Network::CONTROL_PRIORITY);
    }
}

TEST_F(JunctionEdits, AChosenControlIsPaidAndWrittenIntoTheGraph) {
    // Exactly the price of STOP, so the paid edit below ends at 0 and shows that having just
    // enough is accepted.
    city.money = 300;
    // The control in force stays: free, and no money changes hands.
    const quarrow::EditResult same = city.set_junction_control(knotwork::NodeId(tee), Controls::GIVE_WAY);
    EXPECT_TRUE(same.ok) << same.error;
    EXPECT_EQ(same.cost, 0);
    EXPECT_EQ(log, "controls ");
    EXPECT_EQ(city.junction_controls.kind_of(knotwork::NodeId(tee)), Controls::GIVE_WAY);
    // The first GIVE_WAY changed the choice from AUTO although the road already worked that way.
    // Now the choice itself is the same, so the edit is not ok and has no error to show.
    const quarrow::EditResult again = city.set_junction_control(knotwork::NodeId(tee), Controls::GIVE_WAY);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "");

    log.clear();
    const quarrow::EditResult r = city.set_junction_control(knotwork::NodeId(tee), Controls::STOP);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.cost, 300);
    EXPECT_EQ(city.money, 0);
    // The payment is announced before the control.
    EXPECT_EQ(log, "economy controls ");
    EXPECT_EQ(control(), Network::CONTROL_PRIORITY);
    EXPECT_TRUE(stop());
}

TEST_F(JunctionEdits, UndoingAControlGivesItsPriceBack) {
    ASSERT_TRUE(history.run([&] { return city.set_junction_control(knotwork::NodeId(tee), Controls::SIGNALS); }).ok);
    EXPECT_EQ(city.money, City::START_MONEY - 3000);
    EXPECT_EQ(control(), Network::CONTROL_SIGNALS);
    // One undo covers the money, the stored choice and the graph's node together.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.money, City::START_MONEY);
    EXPECT_EQ(city.junction_controls.kind_of(knotwork::NodeId(tee)), Controls::AUTO);
    EXPECT_EQ(control(), Network::CONTROL_PRIORITY);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(city.junction_controls.kind_of(knotwork::NodeId(tee)), Controls::SIGNALS);
    EXPECT_EQ(control(), Network::CONTROL_SIGNALS);
}

TEST_F(JunctionEdits, LaneArrowsAreFreeAndUndone) {
    // Refused before anything is stored, so the log is still empty when the two valid edits start.
    const quarrow::EditResult bad = city.set_lane_arrows(knotwork::NodeId(tee), knotwork::SegmentId(stem), Arrows{"LSRL"});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "those lane arrows do not fit the road");
    EXPECT_EQ(log, "");

    ASSERT_TRUE(history.run([&] { return city.set_lane_arrows(knotwork::NodeId(tee), knotwork::SegmentId(stem), Arrows{"LS"}); }).ok);
    ASSERT_TRUE(history.run([&] { return city.set_lane_arrows(knotwork::NodeId(tee), knotwork::SegmentId(stem), Arrows{"R"}); }).ok);
    EXPECT_EQ(log, "controls controls ");
    EXPECT_EQ(city.money, City::START_MONEY);
    // Each edit is its own step: the first undo goes from R to LS, the second from LS to no
    // arrows.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.junction_controls.lane_arrows(knotwork::NodeId(tee), knotwork::SegmentId(stem)), Arrows{"LS"});
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.junction_controls.lane_arrows(knotwork::NodeId(tee), knotwork::SegmentId(stem)), Arrows{});
}

TEST_F(JunctionEdits, RemovingARoadOfAThreeRoadJunctionLeavesNoControl) {
    ASSERT_TRUE(city.set_junction_control(knotwork::NodeId(tee), Controls::SIGNALS).ok);
    ASSERT_TRUE(city.set_lane_arrows(knotwork::NodeId(tee), knotwork::SegmentId(stem), Arrows{"L"}).ok);
    ASSERT_TRUE(city.remove_segment(knotwork::SegmentId(stem)).ok);
    // Without the stem two roads meet here, fewer than the three a control needs. The node itself
    // remains, so its control can still be read.
    EXPECT_EQ(control(), Network::CONTROL_NONE);
    EXPECT_EQ(city.junction_controls.kind_of(knotwork::NodeId(tee)), Controls::AUTO);
    EXPECT_EQ(city.junction_controls.rule(knotwork::NodeId(tee)), nullptr);
    // Nothing may linger in the form that gets written out, neither the choice nor the arrows of
    // the removed road.
    EXPECT_EQ(city.junction_controls.to_dict()["nodes"], CityJunctionControls::Json::array());
}

TEST_F(JunctionEdits, ARestoreBringsTheControlsBackAndFailsOnDamagedOnes) {
    ASSERT_TRUE(city.set_junction_control(knotwork::NodeId(tee), Controls::ROUNDABOUT).ok);
    const CitySnapshot roundabout = city.snapshot();
    ASSERT_TRUE(history.run([&] { return city.set_junction_control(knotwork::NodeId(tee), Controls::STOP); }).ok);

    // Damaged controls fail the whole restore: the other city's roads and
    // money stay out too.
    CitySnapshot damaged = roundabout;
    // Differs from the city's real balance, so a restore that took the money before failing on the
    // controls would show.
    damaged.money = CityJunctionControls::Json(5);
    // The text parses as JSON, so it is restore that has to reject its contents.
    damaged.junction_controls =
        CityJunctionControls::Json::parse(R"({"layout": 1, "nodes": [{"node": 0, "kind": "stop"}]})");
    // Laid outside the history and after the snapshot was taken, so the roads differ from the
    // snapshot's and a partly applied restore would be noticed.
    road(city, Line{{0, 0}, {0, -100}});
    const std::string roads = city.network.to_json();
    const std::int64_t money = city.money;
    log.clear();
    {
        // The braces end the capture right after the one restore that is meant to fail.
        engine::LogCapture quiet;
        EXPECT_FALSE(city.restore(damaged));
    }
    EXPECT_EQ(city.restore_error(), CityJunctionControls::DAMAGED);
    EXPECT_EQ(city.junction_controls.kind_of(knotwork::NodeId(tee)), Controls::STOP);
    EXPECT_EQ(city.network.to_json(), roads);
    EXPECT_EQ(city.money, money);
    EXPECT_EQ(log, "");
    // Undo still takes its own snapshot back.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.junction_controls.kind_of(knotwork::NodeId(tee)), Controls::ROUNDABOUT);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(city.junction_controls.kind_of(knotwork::NodeId(tee)), Controls::STOP);
    CitySnapshot absent = city.snapshot();
    // Absent controls are not damaged ones: the restore succeeds, and the choice does not fall
    // back to AUTO.
    absent.junction_controls.reset();
    ASSERT_TRUE(city.restore(absent));
    EXPECT_EQ(city.junction_controls.kind_of(knotwork::NodeId(tee)), Controls::STOP);

    ASSERT_TRUE(city.restore(roundabout));
    EXPECT_EQ(city.junction_controls.kind_of(knotwork::NodeId(tee)), Controls::ROUNDABOUT);
    EXPECT_EQ(control(), Network::CONTROL_ROUNDABOUT);
    // The roundabout replaces a STOP, so the restore also has to clear the stop flag on the node.
    EXPECT_FALSE(stop());
}

TEST_F(JunctionEdits, ANewCityForgetsEveryControl) {
    ASSERT_TRUE(city.set_junction_control(knotwork::NodeId(tee), Controls::STOP).ok);
    ASSERT_TRUE(city.set_lane_arrows(knotwork::NodeId(tee), knotwork::SegmentId(stem), Arrows{"L"}).ok);
    city.clear();
    EXPECT_TRUE(city.junction_controls.choices().empty());
    EXPECT_TRUE(city.junction_controls.rules().empty());
    // Clearing drops the choices and rules but must leave the controls tied to this city.
    EXPECT_EQ(city.junction_controls.city, &city);
}

}  // namespace
}  // namespace quarrow
