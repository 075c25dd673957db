/*
 * Exercises the path of a junction through JunctionRedesign: check decides whether it may be
 * edited, bundle exports its layout, demand, seed and budget as JSON, and accept builds an edited
 * layout back into the city. Each case lays a small road network in its own City, with a
 * CityHistory that counts undo steps. Demand comes from traffic set on the city, from a CityFlows
 * attached through the flows pointer, or from fixed placeholder figures. The JunctionRedesign is
 * often made before the roads, so it has to read the city at the time of each call.
 */
#include "app/junction/junction_redesign.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/core/worker_pool.hpp"
#include "junction_fixtures.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {
namespace {

using namespace junction_fixtures;
using Net = knotwork::CityNetwork;
using Row = knotwork::CityTraffic::TripRow;

// The far end node of an arm of the crossing.
knotwork::NodeId far_end(const City& city, knotwork::NodeId node, knotwork::SegmentId arm) {
    // The ends come in no order relative to the node, so both are looked at. The node must be one
    // of them: for any other node the first end is returned.
    const std::vector<knotwork::NodeId> ends = city.segment_ends(arm);
    return ends.at(0) == node ? ends.at(1) : ends.at(0);
}

TEST(JunctionRedesign, TheCheckIsWordedForThePlayer) {
    City city;
    CityHistory history(city);
    JunctionRedesign r(city, history);
    Crossing x(city);
    EXPECT_TRUE(r.check(x.node).ok);
    EXPECT_EQ(r.check(x.node).text, "");
    // Joins the end of the east arm, so the node at (100, 0) now has two arms and gives the "arms"
    // case below, while the crossing keeps its four.
    road(city, {100.0, 0.0}, {100.0, 100.0});
    struct Case {
        knotwork::NodeId node;
        const char* reason;
        const char* text;
    };
    const std::vector<Case> cases{
        {node_at(city, {100.0, 0.0}), "arms", "Only crossroads with four roads can be redesigned for now."},
        {knotwork::NodeId(987654), "node", "There is no junction here."},
    };
    // A refused junction must also give an empty bundle and leave an error behind, so a caller
    // that skips the check still learns of the refusal.
    for (const Case& c : cases) {
        const JunctionRedesign::Check k = r.check(c.node);
        EXPECT_FALSE(k.ok) << c.reason;
        EXPECT_EQ(k.reason, c.reason);
        EXPECT_EQ(k.text, c.text);
        EXPECT_TRUE(r.bundle(c.node).empty());
        EXPECT_FALSE(r.junction.get_last_error().empty());
    }
    City ramps;
    CityHistory ramps_history(ramps);
    JunctionRedesign rr(ramps, ramps_history);
    Crossing rx(ramps, "", "ramp");
    EXPECT_EQ(rr.check(rx.node).text, "A highway ramp meets here: merges and diverges are built for you, not redesigned.");
    // These wordings are looked up directly, without building a junction for each. "loop" has no
    // sentence of its own and shows the fallback, which puts the bare word in brackets.
    for (const auto& [word, text] : std::vector<std::pair<const char*, const char*>>{
             {"grade", "A road here climbs onto a bridge or into a tunnel: grade-separated junctions are built with the "
                       "road tool's height control, not redesigned."},
             {"lanes", "Too many lanes: the editor takes at most 3 each way."},
             {"loop", "This junction cannot be redesigned (loop)."}}) {
        EXPECT_EQ(JunctionRedesign::reason_text(word), text);
    }
}

TEST(JunctionRedesign, WithoutTrafficTheBundleHoldsPlaceholderDemand) {
    City city;
    CityHistory history(city);
    JunctionRedesign r(city, history);
    Crossing x(city);
    const Json b = r.bundle(x.node);
    ASSERT_FALSE(b.empty()) << r.junction.get_last_error();
    EXPECT_EQ(b["meta"]["demand"], "placeholder");
    EXPECT_EQ(b["meta"]["app"], "quarrow");
    EXPECT_EQ(b["meta"]["city_junction"]["node"], x.node.value());
    EXPECT_EQ(b["name"], "Junction " + std::to_string(x.node.value()));
    EXPECT_EQ(b["budget"], city.money);
    EXPECT_EQ(b["seed"], r.seed_for(x.node));
    // Without traffic every arm gets the same rate and turn shares that add up to 1 (0.25 + 0.5 +
    // 0.25). The vehicle mix is left out rather than filled with zeros.
    ASSERT_EQ(b["demand"].size(), 4u);
    for (const char* arm : {"N", "E", "S", "W"}) {
        EXPECT_EQ(b["demand"][arm]["rate"], 240) << arm;
        EXPECT_EQ(b["demand"][arm]["turns"], Json({{"L", 0.25}, {"S", 0.5}, {"R", 0.25}})) << arm;
        EXPECT_FALSE(b["demand"][arm].contains("mix"));
    }
}

TEST(JunctionRedesign, TheSeedFollowsTheNodeAndTheRoads) {
    City city;
    CityHistory history(city);
    JunctionRedesign r(city, history);
    Crossing x(city);
    const std::int64_t seed = r.seed_for(x.node);
    EXPECT_EQ(r.seed_for(x.node), seed);
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 0x7FFFFFFF);
    // Same roads, different node: the node alone is enough to change the seed.
    EXPECT_NE(r.seed_for(far_end(city, x.node, x.east)), seed);
    // This road touches only the far end of the east arm, not the crossing itself, yet the seed of
    // the crossing must change with it.
    road(city, {100.0, 0.0}, {100.0, 100.0});
    EXPECT_NE(r.seed_for(x.node), seed);
}

TEST(JunctionRedesign, DemandFromFlowsLettersTurnsByTheArmsAndMixesVehicles) {
    City city;
    CityHistory history(city);
    JunctionRedesign r(city, history);
    Crossing x(city);
    // Trips run between the outer ends of the arms, so each one has to cross the junction and
    // shows up there as a turn.
    const auto end = [&](knotwork::SegmentId s) { return far_end(city, x.node, s); };
    auto t = std::make_shared<knotwork::CityTraffic>();
    // From the west to the north (a left turn), to the east and to the south;
    // from the north to the south; the east arm carries lorries and buses only.
    const std::vector<Row> rows{{end(x.west), end(x.north), 100.0, Net::VEHICLE_CAR},
                                {end(x.west), end(x.east), 300.0, Net::VEHICLE_CAR},
                                {end(x.west), end(x.south), 100.0, Net::VEHICLE_CAR},
                                {end(x.north), end(x.south), 80.0, Net::VEHICLE_CAR},
                                {end(x.east), end(x.west), 30.0, Net::VEHICLE_LORRY},
                                {end(x.east), end(x.west), 10.0, Net::VEHICLE_BUS}};
    // The assignment has to succeed before the traffic is handed to the city, since the bundle
    // takes its turn counts from it.
    ASSERT_TRUE(t->assign(city.network, rows).ok);
    city.traffic = t;
    const Json b = r.bundle(x.node);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b["meta"]["demand"], "flows");
    // Letters are seen from the driver entering: coming from the west and heading east, north is
    // left and south is right. The rate is 100 + 300 + 100 = 500, so the shares are 100/500 = 0.2,
    // 300/500 = 0.6 and 0.2.
    const Json& west = b["demand"]["W"];
    EXPECT_EQ(west["rate"], 500.0);
    EXPECT_NEAR(west["turns"]["L"].get<double>(), 0.2, 1e-9);  // to the north
    EXPECT_NEAR(west["turns"]["S"].get<double>(), 0.6, 1e-9);
    EXPECT_NEAR(west["turns"]["R"].get<double>(), 0.2, 1e-9);  // to the south
    EXPECT_EQ(west["mix"], Json({{"car", 1.0}, {"lorry", 0.0}, {"bus", 0.0}}));
    EXPECT_NEAR(b["demand"]["N"]["turns"]["S"].get<double>(), 1.0, 1e-9);
    // 30 lorries and 10 buses make 40 vehicles, so the mix is 30/40 = 0.75 and 10/40 = 0.25, with
    // cars present as 0.
    const Json& east = b["demand"]["E"];
    EXPECT_EQ(east["mix"]["car"], 0.0);
    EXPECT_NEAR(east["mix"]["lorry"].get<double>(), 0.75, 1e-9);
    EXPECT_NEAR(east["mix"]["bus"].get<double>(), 0.25, 1e-9);
    EXPECT_FALSE(b["demand"].contains("S"));  // no flow enters from the south
}

TEST(JunctionRedesign, AcceptBuildsOneStepOrNothingWhenCancelled) {
    City city;
    CityHistory history(city);
    JunctionRedesign r(city, history);
    Crossing x(city);
    const Json b = r.bundle(x.node);
    Json layout = b["layout"];
    layout["control"] = "signals";
    // Read before both calls, so the later check for exactly 3000 less also catches money taken by
    // the cancelled one.
    const std::int64_t money = city.money;
    const JunctionRedesign::Accepted no = r.accept(b, layout, false);
    EXPECT_FALSE(no.ok);
    EXPECT_EQ(no.reason, "cancelled");
    EXPECT_FALSE(no.changed);
    EXPECT_EQ(no.cost, 0);
    EXPECT_EQ(history.undo_count(), 0u);
    // Uses the same bundle again, which works only if the cancelled call left the junction as it
    // was.
    const JunctionRedesign::Accepted yes = r.accept(b, layout);
    ASSERT_TRUE(yes.ok) << yes.error;
    EXPECT_TRUE(yes.changed);
    EXPECT_EQ(yes.cost, 3000);
    EXPECT_EQ(city.money, money - 3000);
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_EQ(city.junction_controls.kind_of(x.node), Kind::SIGNALS);
    // Exporting again must return the accepted layout unchanged, so nothing is lost between the
    // editor's form and the city's.
    EXPECT_EQ(r.bundle(x.node)["layout"], layout);
}

TEST(JunctionRedesign, FlowsAreMadeReadyWithoutWaitingAndGiveTheSameBundle) {
    // The Crossing may go out of scope here, as it holds only ids and a reference to the city.
    // Both cities are built by the same steps, so the node id from the first also names the
    // crossing in the second.
    const auto make = [](City& city) { Crossing x(city); return x.node; };
    City waited;
    CityHistory waited_history(waited);
    const knotwork::NodeId node = make(waited);
    CityFlows waited_flows(waited);
    JunctionRedesign a(waited, waited_history);
    a.flows = &waited_flows;
    const Json blocking = a.bundle(node);

    City city;
    CityHistory history(city);
    make(city);
    // Declared before the flows that use it, so it is destroyed after them.
    engine::WorkerPool pool(1);
    CityFlows flows(city, &pool);
    flows.threaded = true;
    JunctionRedesign r(city, history);
    r.flows = &flows;
    EXPECT_FALSE(r.flows_ready());  // a job started, nothing waited for
    EXPECT_TRUE(flows.assigning());
    pool.wait_all();
    EXPECT_TRUE(r.flows_ready());
    EXPECT_FALSE(flows.assigning());
    // Taken once the flows are ready and before the bundle, so an equal count afterwards shows
    // that the finished assignment was reused.
    const std::int64_t assigns = flows.assigns;
    EXPECT_EQ(r.bundle(node), blocking);
    EXPECT_EQ(flows.assigns, assigns);  // the bundle ran no assignment of its own
}

}  // namespace
}  // namespace quarrow
