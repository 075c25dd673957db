/*
 * Builds small road networks, assigns hourly trips to them with CityTraffic and checks the
 * resulting flows, junction loads, route choice and live vehicles against numbers worked out by
 * hand or against a second run. The usual path is to draw roads, look up node and segment ids by
 * position, set controls or rules, call assign, then read flows or node loads. Settings and rules
 * are given before the assign whose result is checked, and live vehicles need an assignment and
 * then a region. The helpers and the fixtures Cross, Tee and Grid spare the tests from depending
 * on how the network numbers its ids.
 */
#include "knotwork/city_traffic.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/city_network.hpp"

namespace knotwork {
namespace {

using json = nlohmann::ordered_json;
using Net = CityNetwork;
using Row = CityTraffic::TripRow;
using P = glm::dvec3;

// Ids are found by position because roads are split where they meet and the tests can't foresee
// the numbering. The 1 mm tolerance absorbs rounding in a computed crossing point. Height is
// ignored, and a miss gives none(), which a later lookup would trip over.
NodeId traffic_node_at(const Net& net, double x, double y) {
    for (const NodeId id : net.get_node_ids()) {
        const auto n = net.get_node(id);
        if (std::hypot(n->position.x - x, n->position.y - y) < 1e-3) return id;
    }
    return NodeId::none();
}

// The segment joining two nodes, none when none.
SegmentId segment_between(const Net& net, NodeId a, NodeId b) {
    for (const SegmentId id : net.get_segment_ids()) {
        // Which end is a and which is b depends on how the road was drawn and split, so both
        // orders count as a match. Tests that care about direction must ask the segment itself.
        const auto s = net.get_segment(id);
        if ((s->a == a && s->b == b) || (s->a == b && s->b == a)) return id;
    }
    return SegmentId::none();
}

// A failed ASSERT leaves only the function it stands in, so after a refused road the calling test
// still runs on, already marked as failed. The macro also needs a void function, which is why
// constructors such as Cross() go through this helper.
void road(Net& net, P a, P b, int fwd = 1, int bwd = 1) {
    const std::vector<P> line{a, b};
    ASSERT_TRUE(net.add_road(line, fwd, bwd).ok);
}

// Movements are directed, so (from, to) and (to, from) are different entries. The result points
// into the load passed in, which has to outlive its use, and it is null when the pair isn't
// listed.
const CityTraffic::Movement* movement(const CityTraffic::NodeLoad& load, SegmentId from, SegmentId to) {
    for (const auto& m : load.movements) {
        if (m.from_segment == from && m.to_segment == to) return &m;
    }
    return nullptr;
}

// A crossroads at the origin with arms of 300 m to the four compass points.
struct Cross {
    // The two roads are drawn right through the origin, and the fixture relies on the network
    // splitting them there into a centre node and four arms. If it didn't, centre would be none
    // and the segment lookups would fail with it.
    Net net;
    NodeId centre, n, e, s, w;  // nodes
    SegmentId sn, se, ss, sw;   // arm segments
    Cross() {
        road(net, {-300, 0, 0}, {300, 0, 0});
        road(net, {0, -300, 0}, {0, 300, 0});
        centre = traffic_node_at(net, 0, 0);
        n = traffic_node_at(net, 0, 300);
        e = traffic_node_at(net, 300, 0);
        s = traffic_node_at(net, 0, -300);
        w = traffic_node_at(net, -300, 0);
        sn = segment_between(net, centre, n);
        se = segment_between(net, centre, e);
        ss = segment_between(net, centre, s);
        sw = segment_between(net, centre, w);
    }
    void control(knotwork::NodeControl kind, int64_t flags = 0) { ASSERT_TRUE(net.set_node_control(centre, kind, flags)); }
};

TEST(CityTrafficTest, OneRoadCarriesItsTripsOneWay) {
    Net net;
    road(net, {0, 0, 0}, {500, 0, 0});
    const NodeId a = traffic_node_at(net, 0, 0), b = traffic_node_at(net, 500, 0);
    const SegmentId seg = segment_between(net, a, b);
    CityTraffic t;
    // Before the first assign the hash is 0, and the check further down that a loaded network
    // hashes to something else lets 0 stand for "no flows yet".
    EXPECT_FALSE(t.is_assigned());
    EXPECT_EQ(t.get_flow_hash(), 0u);
    const std::vector<Row> rows{{a, b, 300.0, Net::VEHICLE_CAR}, {a, b, 100.0, Net::VEHICLE_LORRY}};
    const auto r = t.assign(net, rows);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.routed, 2);
    EXPECT_EQ(r.unrouted, 0);
    const auto flows = t.get_flows();
    ASSERT_EQ(flows.segments, std::vector<SegmentId>{seg});
    // The arrays in flows run parallel, so index 0 is the one segment in each of them. Flows count
    // vehicles, here 300 + 100 = 400, while the ratio below weighs them as 300 + 100 * 2.5 = 550.
    EXPECT_DOUBLE_EQ(flows.forward[0], 400.0);
    EXPECT_DOUBLE_EQ(flows.backward[0], 0.0);
    // 300 cars and 100 lorries of 2.5 pce on 900 an hour: ratio 0.61, level 1.
    const auto f = t.get_segment_flow(seg);
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->forward.ratio, 550.0 / 900.0, 1e-12);
    EXPECT_EQ(flows.forward_level[0], 1);
    EXPECT_DOUBLE_EQ(f->forward.by_class[knotwork::slot(Net::VEHICLE_CAR)], 300.0);
    EXPECT_DOUBLE_EQ(f->forward.by_class[knotwork::slot(Net::VEHICLE_LORRY)], 100.0);
    const double t0 = 500.0 / CityTraffic::DEFAULT_SPEED;
    // Travel time grows with the fourth power of the ratio. Here 0.611 to the fourth is about
    // 0.139, and 0.15 of that makes the trip some 2.1 % longer than at free speed.
    EXPECT_NEAR(f->forward.time, t0 * (1.0 + 0.15 * std::pow(550.0 / 900.0, 4)), 1e-9);
    EXPECT_NEAR(flows.forward_speed[0], 500.0 / f->forward.time, 1e-9);
    // The empty direction may still report a travel time, so the expected speed is derived from
    // it. The test for a positive time keeps the expectation from dividing by zero.
    EXPECT_DOUBLE_EQ(flows.backward_speed[0], 0.0 + (f->backward.time > 0 ? 500.0 / f->backward.time : 0.0));
    EXPECT_FALSE(t.get_segment_flow(SegmentId(seg.value() + 100)));
    // The hash follows the flows.
    const uint64_t h = t.get_flow_hash();
    EXPECT_NE(h, 0u);
    // Repeating the same rows on an object that already holds an assignment must give the same
    // hash, so nothing kept from the earlier run may shift the result.
    EXPECT_TRUE(t.assign(net, rows).ok) << t.get_last_error();
    EXPECT_EQ(t.get_flow_hash(), h);
    const std::vector<Row> more{{a, b, 301.0, Net::VEHICLE_CAR}};
    EXPECT_TRUE(t.assign(net, more).ok) << t.get_last_error();
    EXPECT_NE(t.get_flow_hash(), h);
}

TEST(CityTrafficTest, BadRowsAreUnroutedAndRateZeroOrBusLoopsLoadNothing) {
    Net net;
    road(net, {0, 0, 0}, {500, 0, 0});
    const NodeId a = traffic_node_at(net, 0, 0), b = traffic_node_at(net, 500, 0);
    CityTraffic t;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One bad row must not fail the whole run. Six rows are unrouted: two with an unknown node,
    // three with a rate that is negative, NaN or infinite, and one with an unknown vehicle class.
    // Three count as routed: the 100 cars, the zero rate and the bus going from a node to itself,
    // but the last two add no flow, so the segment carries exactly 100.
    const std::vector<Row> rows{{a, b, 100.0, Net::VEHICLE_CAR},  {a, NodeId(999), 100.0, Net::VEHICLE_CAR}, {NodeId(999), b, 100.0, Net::VEHICLE_CAR},
                                {a, b, -1.0, Net::VEHICLE_CAR},   {a, b, nan, Net::VEHICLE_CAR},     {a, b, inf, Net::VEHICLE_CAR},
                                {a, b, 0.0, Net::VEHICLE_CAR},    {a, a, 50.0, Net::VEHICLE_BUS}, {a, b, 10.0, knotwork::VehicleClass{17}}};
    const auto r = t.assign(net, rows);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.routed, 3);
    EXPECT_EQ(r.unrouted, 6);
    EXPECT_DOUBLE_EQ(t.get_flows().forward[0], 100.0);
}

TEST(CityTrafficTest, RowsOnAPathKeepToItThroughTheJunctions) {
    // From the west arm to the south arm the short way turns left at the
    // centre; the buses' path goes on east and round by a road to the south.
    Cross c;
    // These two roads make the detour: from the east end down to (300, -300), then back west to
    // the end of the south arm. Without them the bus path below would not exist.
    road(c.net, {300, 0, 0}, {300, -300, 0});
    road(c.net, {300, -300, 0}, {0, -300, 0});
    c.control(Net::CONTROL_SIGNALS);
    const SegmentId east_south = segment_between(c.net, c.e, traffic_node_at(c.net, 300, -300));
    const SegmentId south_back = segment_between(c.net, traffic_node_at(c.net, 300, -300), c.s);
    ASSERT_NE(east_south, SegmentId::none());
    ASSERT_NE(south_back, SegmentId::none());
    CityTraffic t;
    t.set_junction_controls(true);
    // The fifth field is a fixed path, listed segment by segment from origin to destination. A row
    // whose path is broken counts as unrouted even where a free route exists: the third row's two
    // segments share no node, and the fourth ends at (300, -300) instead of at the north end.
    const std::vector<Row> rows{
        {c.w, c.s, 40.0, Net::VEHICLE_BUS, {c.sw, c.se, east_south, south_back}},
        {c.w, c.s, 200.0, Net::VEHICLE_CAR},
        {c.w, c.s, 10.0, Net::VEHICLE_BUS, {c.sw, east_south}},          // does not join up
        {c.w, c.n, 10.0, Net::VEHICLE_BUS, {c.sw, c.se, east_south}},    // ends elsewhere
        {c.w, c.s, 10.0, Net::VEHICLE_BUS, {c.sw, SegmentId(987654)}},              // a segment the graph lacks
    };
    const auto r = t.assign(c.net, rows);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.routed, 2);
    EXPECT_EQ(r.unrouted, 3);
    const auto bus_on = [&](SegmentId seg, bool forward) {
        const auto f = t.get_segment_flow(seg);
        return (forward ? f->forward : f->backward).by_class[knotwork::slot(Net::VEHICLE_BUS)];
    };
    // Forward means from a to b, so leaving a node is the forward direction when that node is the
    // segment's a. This lets the checks below follow the bus without knowing how the network
    // oriented its segments.
    const auto forward_from = [&](SegmentId seg, NodeId node) { return c.net.get_segment(seg)->a == node; };
    EXPECT_DOUBLE_EQ(bus_on(c.sw, forward_from(c.sw, c.w)), 40.0);
    EXPECT_DOUBLE_EQ(bus_on(c.se, forward_from(c.se, c.centre)), 40.0);
    EXPECT_DOUBLE_EQ(bus_on(east_south, forward_from(east_south, c.e)), 40.0);
    EXPECT_DOUBLE_EQ(bus_on(c.ss, true) + bus_on(c.ss, false), 0.0);
    // The buses go straight through the signals; the cars turn left there.
    const auto load = t.get_node_load(c.centre);
    ASSERT_TRUE(load);
    // Exactly 40 shows two things: the buses kept to their path, and none of the 200 cars, which
    // are free to choose, went straight on with them.
    EXPECT_NEAR(movement(*load, c.sw, c.se)->flow, 40.0, 1e-9);
    EXPECT_GT(movement(*load, c.sw, c.ss)->flow, 0.0);
    // Paths load the same on any number of threads.
    CityTraffic one;
    one.set_junction_controls(true);
    one.set_threads(1);
    // Hashes are compared instead of near flows, so a difference from the default thread count
    // can't hide inside a tolerance.
    ASSERT_TRUE(one.assign(c.net, rows).ok);
    EXPECT_EQ(one.get_flow_hash(), t.get_flow_hash());
}

TEST(CityTrafficTest, RefusedLimitsAndRulesChangeNothing) {
    Cross x;
    CityTraffic t;
    const std::vector<SegmentId> ids{x.sn, x.se, x.ss, x.sw};
    const std::vector<double> speeds{10, 10, 10, 10}, caps{600, 600, 600, 600};
    ASSERT_TRUE(t.set_segment_limits(ids, speeds, caps));
    for (const double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // The bad value sits second in the list, after a valid entry, so a check made while
        // storing would already have changed something. It is tried once as a speed and once as a
        // capacity.
        const std::vector<double> worse{10, bad, 10, 10};
        EXPECT_FALSE(t.set_segment_limits(ids, worse, caps));
        EXPECT_FALSE(t.get_last_error().empty());
        EXPECT_FALSE(t.set_segment_limits(ids, speeds, worse));
    }
    EXPECT_FALSE(t.set_segment_limits(ids, std::vector<double>{10}, caps));
    // The first limits still hold: 600 a lane.
    const std::vector<Row> rows{{x.w, x.e, 300.0, Net::VEHICLE_CAR}};
    EXPECT_TRUE(t.assign(x.net, rows).ok) << t.get_last_error();
    // 300 cars on 600 an hour give 0.5, whereas the default of 900 an hour would give 0.33. Adding
    // both directions avoids asking which way the segment runs, since the unused one contributes
    // 0.
    EXPECT_NEAR(t.get_segment_flow(x.sw)->forward.ratio + t.get_segment_flow(x.sw)->backward.ratio, 0.5, 1e-12);

    const json good = {{std::to_string(x.centre.value()), {{"major", {x.sw, x.se}}}}};
    EXPECT_TRUE(t.set_node_rules(good));
    // The cases are a major arm that is no segment here, a node key that isn't a number, an arrow
    // string with an X in it, a phase move that isn't a from-to pair, and a top level that isn't
    // an object. Each must be refused with an error text.
    for (const json& bad : {json{{std::to_string(x.centre.value()), {{"major", {x.sw, 12345}}}}},
                            json{{"abc", json::object()}},
                            json{{std::to_string(x.centre.value()), {{"arrows", {{std::to_string(x.sw.value()), {"LX"}}}}}}},
                            json{{std::to_string(x.centre.value()), {{"phases", {{{"moves", {{x.sw}}}, {"green", 10}}}}}}},
                            json::array()}) {
        EXPECT_FALSE(t.set_node_rules(bad)) << bad.dump();
        EXPECT_FALSE(t.get_last_error().empty());
    }
}

TEST(CityTrafficTest, SignalCapacityFollowsItsPhaseGreens) {
    Cross x;
    x.control(Net::CONTROL_SIGNALS);
    CityTraffic t;
    t.set_junction_controls(true);
    // East-west straight on gets 40 s, everything else 20 s.
    const json rules = {{std::to_string(x.centre.value()),
                         {{"phases",
                           {{{"moves", {{x.sw, x.se}, {x.se, x.sw}}}, {"green", 40}},
                            {{"moves", {{x.sn, x.ss}, {x.ss, x.sn}, {x.sw, x.sn}, {x.se, x.ss}}}, {"green", 20}}}}}}};
    ASSERT_TRUE(t.set_node_rules(rules)) << t.get_last_error();
    const std::vector<Row> rows{{x.w, x.e, 200.0, Net::VEHICLE_CAR}, {x.s, x.n, 200.0, Net::VEHICLE_CAR}};
    ASSERT_TRUE(t.assign(x.net, rows).ok);
    const auto load = t.get_node_load(x.centre);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->control, Net::CONTROL_SIGNALS);
    // Each phase adds one LOST_TIME to the cycle, so two phases add two. Greens are then measured
    // against this longer cycle, and the capacity shares of the two phases add up to less than
    // one.
    EXPECT_DOUBLE_EQ(load->cycle, 40 + 20 + 2 * CityTraffic::LOST_TIME);
    const auto* ew = movement(*load, x.sw, x.se);
    const auto* sn = movement(*load, x.ss, x.sn);
    const auto* wn = movement(*load, x.sw, x.sn);
    const auto* ns = movement(*load, x.sn, x.ss);
    ASSERT_TRUE(ew && sn && wn && ns);
    EXPECT_NEAR(ew->capacity, CityTraffic::SATURATION_FLOW * 40.0 / load->cycle, 1e-9);
    EXPECT_NEAR(sn->capacity, CityTraffic::SATURATION_FLOW * 20.0 / load->cycle, 1e-9);
    EXPECT_EQ(ew->turn_char, 'S');
    // Turn letters are seen by the driver: someone coming in from the west heads east, so north is
    // L and south is R.
    EXPECT_EQ(wn->turn_char, 'L');
    EXPECT_TRUE(wn->allowed);
    // A movement in no phase never gets green.
    const auto* wsouth = movement(*load, x.sw, x.ss);
    ASSERT_TRUE(wsouth);
    EXPECT_EQ(wsouth->turn_char, 'R');
    EXPECT_FALSE(wsouth->allowed);
    // Both roads carry 200 cars, so the longer delay comes from the shorter green alone: 20 s
    // against 40 s in the same cycle.
    EXPECT_GT(sn->delay, ew->delay);
    EXPECT_NEAR(load->flow, 400.0, 1e-9);
}

// A T: the main road west-east, a minor arm to the south.
struct Tee {
    // The second road ends on the first instead of crossing it, so the fixture relies on that end
    // splitting the main road. The centre then has three arms.
    Net net;
    NodeId centre, w, e, s;
    SegmentId sw, se, ss;
    Tee() {
        road(net, {-300, 0, 0}, {300, 0, 0});
        road(net, {0, -300, 0}, {0, 0, 0});
        centre = traffic_node_at(net, 0, 0);
        w = traffic_node_at(net, -300, 0);
        e = traffic_node_at(net, 300, 0);
        s = traffic_node_at(net, 0, -300);
        sw = segment_between(net, centre, w);
        se = segment_between(net, centre, e);
        ss = segment_between(net, centre, s);
    }
};

TEST(CityTrafficTest, MinorDelayGrowsWithTheMajorFlowAndAStopAddsItsDelay) {
    // Starting below zero lets the first pass succeed with any delay of zero or more. Each later
    // pass has to beat the one before it.
    double last = -1.0;
    double give_way_delay = 0.0;
    for (const double major : {0.0, 200.0, 500.0, 900.0}) {
        // Network and traffic are built anew in each pass, so the delays depend on the major flow
        // alone and no routes carry over from a lighter load.
        Tee x;
        ASSERT_TRUE(x.net.set_node_control(x.centre, Net::CONTROL_PRIORITY, 0));
        CityTraffic t;
        t.set_junction_controls(true);
        const std::vector<Row> rows{{x.w, x.e, major, Net::VEHICLE_CAR}, {x.e, x.w, major, Net::VEHICLE_CAR}, {x.s, x.e, 50.0, Net::VEHICLE_CAR}};
        ASSERT_TRUE(t.assign(x.net, rows).ok);
        const auto load = t.get_node_load(x.centre);
        const auto* minor = movement(*load, x.ss, x.se);
        const auto* through = movement(*load, x.sw, x.se);
        ASSERT_TRUE(minor && through);
        EXPECT_GT(minor->delay, last) << major;
        // No major arms are named in any rules here, yet the straight road must come out as the
        // major one: its through traffic waits for nobody, however heavy it is.
        EXPECT_EQ(through->delay, 0.0);
        last = minor->delay;
        if (major == 500.0) give_way_delay = minor->delay;
    }
    Tee x;
    ASSERT_TRUE(x.net.set_node_control(x.centre, Net::CONTROL_PRIORITY, Net::NODE_STOP));
    CityTraffic t;
    t.set_junction_controls(true);
    const std::vector<Row> rows{{x.w, x.e, 500.0, Net::VEHICLE_CAR}, {x.e, x.w, 500.0, Net::VEHICLE_CAR}, {x.s, x.e, 50.0, Net::VEHICLE_CAR}};
    EXPECT_TRUE(t.assign(x.net, rows).ok) << t.get_last_error();
    // The same 500 cars each way as in the loop's third pass, so the stop sign is the only
    // difference and its fixed delay can be read off directly.
    EXPECT_NEAR(movement(*t.get_node_load(x.centre), x.ss, x.se)->delay, give_way_delay + CityTraffic::STOP_DELAY,
                1e-6);
    // Switched off, junctions cost nothing.
    t.set_junction_controls(false);
    EXPECT_TRUE(t.assign(x.net, rows).ok) << t.get_last_error();
    EXPECT_EQ(movement(*t.get_node_load(x.centre), x.ss, x.se)->delay, 0.0);
}

TEST(CityTrafficTest, AMovementTheArrowsForbidCarriesNothing) {
    // West to north turns left at the centre, or goes round by the east.
    Cross x;
    // The detour is 1200 m against 600 m through the centre, so without a rule all 100 cars take
    // the left turn. It keeps the trip possible once that turn is forbidden.
    road(x.net, {300, 0, 0}, {300, 300, 0});
    road(x.net, {300, 300, 0}, {0, 300, 0});
    const NodeId w = traffic_node_at(x.net, -300, 0);
    const NodeId n = traffic_node_at(x.net, 0, 300);
    CityTraffic t;
    const std::vector<Row> rows{{w, n, 100.0, Net::VEHICLE_CAR}};
    EXPECT_TRUE(t.assign(x.net, rows).ok) << t.get_last_error();
    EXPECT_NEAR(movement(*t.get_node_load(x.centre), x.sw, x.sn)->flow, 100.0, 1e-9);
    // The west arm has one lane towards the centre, and its arrows now permit straight on and
    // right. The same object is then assigned again, so a route through the left turn found in the
    // first run must not come back.
    ASSERT_TRUE(t.set_node_rules({{std::to_string(x.centre.value()), {{"arrows", {{std::to_string(x.sw.value()), {"SR"}}}}}}}));
    EXPECT_EQ(t.assign(x.net, rows).unrouted, 0);
    const auto load = t.get_node_load(x.centre);
    const auto* left = movement(*load, x.sw, x.sn);
    ASSERT_TRUE(left);
    // A forbidden movement stays in the node load, marked as not allowed and with no flow, while
    // get_turns() leaves it out.
    EXPECT_FALSE(left->allowed);
    EXPECT_EQ(left->flow, 0.0);
    // Another way round (by the east, or turning at the southern dead end).
    EXPECT_NEAR(movement(*load, x.sw, x.se)->flow + movement(*load, x.sw, x.ss)->flow, 100.0, 1e-9);
    for (const auto& turn : t.get_turns(x.centre)) EXPECT_FALSE(turn.from_segment == x.sw && turn.to_segment == x.sn);
}

TEST(CityTrafficTest, RoundaboutEntryCapacityFallsWithTheCirculatingFlow) {
    double last = 1e9;
    for (const double circulating : {0.0, 300.0, 700.0}) {
        Cross x;
        x.control(Net::CONTROL_ROUNDABOUT);
        CityTraffic t;
        t.set_junction_controls(true);
        // North to west passes in front of the east entry? No: counter-clockwise
        // from the south to the north passes the east entry.
        const std::vector<Row> rows{{x.s, x.n, circulating, Net::VEHICLE_CAR}, {x.e, x.w, 100.0, Net::VEHICLE_CAR}};
        ASSERT_TRUE(t.assign(x.net, rows).ok);
        const auto load = t.get_node_load(x.centre);
        const auto* entry = movement(*load, x.se, x.sw);
        ASSERT_TRUE(entry);
        EXPECT_LT(entry->capacity, last) << circulating;
        // The entry's capacity falls exponentially with the flow passing in front of it: 1130 an
        // hour at none, about 837 at 300 and about 561 at 700. The entry's own 100 cars play no
        // part in it.
        EXPECT_NEAR(entry->capacity, 1130.0 * std::exp(-1e-3 * circulating), 1e-6);
        last = entry->capacity;
    }
}

TEST(CityTrafficTest, RoutesShiftAwayFromAJunctionAsItsDelayRises) {
    // Two equal ways from west to east: straight through a crossroads, or
    // round by a parallel road to the south.
    auto share_through = [](knotwork::NodeControl kind, int64_t flags, bool controls) {
        Net net;
        // Straight through is 1200 m, the way round by y = -200 is 1600 m. The cross street stops
        // at y = -100, short of the parallel road, so its 500 cars each way must pass the junction
        // and can't escape to the detour.
        road(net, {-600, 0, 0}, {600, 0, 0});
        road(net, {0, -100, 0}, {0, 300, 0});
        road(net, {-600, 0, 0}, {-600, -200, 0});
        road(net, {-600, -200, 0}, {600, -200, 0});
        road(net, {600, -200, 0}, {600, 0, 0});
        const NodeId c = traffic_node_at(net, 0, 0);
        EXPECT_TRUE(net.set_node_control(c, kind, flags));
        const NodeId w = traffic_node_at(net, -600, 0), e = traffic_node_at(net, 600, 0);
        const NodeId s = traffic_node_at(net, 0, -100), n = traffic_node_at(net, 0, 300);
        CityTraffic t;
        t.set_junction_controls(controls);
        const std::vector<Row> rows{{w, e, 900.0, Net::VEHICLE_CAR}, {s, n, 500.0, Net::VEHICLE_CAR}, {n, s, 500.0, Net::VEHICLE_CAR}};
        EXPECT_TRUE(t.assign(net, rows).ok) << t.get_last_error();
        const auto load = t.get_node_load(c);
        double through = 0.0;
        for (const auto& m : load->movements) {
            // Straight on into the east arm picks out the west to east trips. The opposite
            // direction and the cross street end in other segments.
            if (m.turn_char == 'S' && (m.to_segment == segment_between(net, c, e))) through += m.flow;
        }
        return through / 900.0;
    };
    const double free = share_through(Net::CONTROL_PRIORITY, 0, false);
    const double give_way = share_through(Net::CONTROL_PRIORITY, 0, true);
    const double signals = share_through(Net::CONTROL_SIGNALS, 0, true);
    // With junctions costing nothing, 900 cars on 900 an hour take 15 % longer, like 1380 m of
    // empty road. That is still less than 1600 m, so practically nobody leaves the direct way.
    EXPECT_GT(free, 0.99);
    EXPECT_LT(signals, free);
    EXPECT_GT(give_way, 0.0);
    // Equality is permitted because traffic on a major road has no delay, and then giving way
    // would move no one off the direct route.
    EXPECT_LE(give_way, free);
}

TEST(CityTrafficTest, TakingAnAssignmentSharesItsFlows) {
    Net net;
    road(net, {0, 0, 0}, {500, 0, 0});
    const NodeId a = traffic_node_at(net, 0, 0), b = traffic_node_at(net, 500, 0);
    CityTraffic job, main;
    // There is nothing to take from an object that was never assigned, so the call must fail and
    // say why. Later, main gets its flows without ever being shown the network.
    EXPECT_FALSE(main.take_assignment(job));
    EXPECT_FALSE(main.get_last_error().empty());
    const std::vector<Row> rows{{a, b, 300.0, Net::VEHICLE_CAR}};
    EXPECT_TRUE(job.assign(net, rows).ok) << job.get_last_error();
    ASSERT_TRUE(main.take_assignment(job));
    EXPECT_TRUE(main.is_assigned());
    EXPECT_EQ(main.get_flow_hash(), job.get_flow_hash());
    EXPECT_EQ(main.get_flows().forward, job.get_flows().forward);
}

// The replaced assignment is handed out, to be freed elsewhere, and holds
// the flows the object had; none before the first, none on a failure.
TEST(CityTrafficTest, TakingAnAssignmentHandsOutTheOneItReplaces) {
    Net net;
    road(net, {0, 0, 0}, {500, 0, 0});
    const NodeId a = traffic_node_at(net, 0, 0), b = traffic_node_at(net, 500, 0);
    CityTraffic job, main, empty;
    // A shared_ptr to const void hides the type of the assignment but still runs the right
    // deleter, so the caller can decide when and where the memory is released.
    std::shared_ptr<const void> replaced;
    EXPECT_FALSE(main.take_assignment(empty, replaced));
    EXPECT_EQ(replaced, nullptr);
    ASSERT_TRUE(job.assign(net, std::vector<Row>{{a, b, 300.0, Net::VEHICLE_CAR}}).ok) << job.get_last_error();
    ASSERT_TRUE(main.take_assignment(job, replaced));
    EXPECT_EQ(replaced, nullptr);  // nothing was there before
    const std::uint64_t first = main.get_flow_hash();
    // This second run also makes job let go of its first assignment, which main still shares.
    // Without it, job would be another holder and the use count of 1 below could not hold.
    ASSERT_TRUE(job.assign(net, std::vector<Row>{{a, b, 900.0, Net::VEHICLE_CAR}}).ok) << job.get_last_error();
    ASSERT_TRUE(main.take_assignment(job, replaced));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced.use_count(), 1);  // the last holder: freed where the caller lets it go
    EXPECT_NE(main.get_flow_hash(), first);
    EXPECT_EQ(main.get_flow_hash(), job.get_flow_hash());
    std::shared_ptr<const void> again;
    // A failed take must leave both sides as they were: nothing is handed out, and main keeps the
    // flows of the second run.
    EXPECT_FALSE(main.take_assignment(empty, again));
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(main.get_flow_hash(), job.get_flow_hash());
}

// A street grid with commutes between its corners and middle.
struct Grid {
    Net net;
    std::vector<Row> rows;
    explicit Grid(int size) {
        // Streets lie 100 m apart, so far is the length of a side. The size must be at least 2,
        // since with 1 the roads would have no length.
        const double far = (size - 1) * 100.0;
        for (int j = 0; j < size; ++j) road(net, {0, j * 100.0, 0}, {far, j * 100.0, 0});
        for (int i = 0; i < size; ++i) road(net, {i * 100.0, 0, 0}, {i * 100.0, far, 0});
        const std::vector<NodeId> nodes = net.get_node_ids();
        // Steps of 3 and 5 through the node list spread the trips over the grid without
        // randomness. A grid of 8 has 64 nodes and gives 22 * 13 pairs less 4 equal ones, 282
        // rows. Rates run from 20 to 32, for instance 21 for i = 3 and j = 6, since 27 % 13 is 1.
        for (size_t i = 0; i < nodes.size(); i += 3) {
            for (size_t j = 1; j < nodes.size(); j += 5) {
                if (i != j) rows.push_back({nodes[i], nodes[j], 20.0 + static_cast<double>((i * 7 + j) % 13), Net::VEHICLE_CAR});
            }
        }
        for (const NodeId id : nodes) {
            // Only inner crossings have four arms. Corners and edge nodes have two or three and
            // keep the control the network gave them.
            if (net.get_node(id)->segments.size() == 4) net.set_node_control(id, Net::CONTROL_SIGNALS, 0);
        }
    }
};

TEST(CityTrafficTest, SameFlowsOnAnyNumberOfThreads) {
    Grid g(8);
    std::vector<uint64_t> hashes;
    for (const int threads : {1, 2, 0}) {
        CityTraffic t;
        t.set_junction_controls(true);
        t.set_threads(threads);
        t.set_target_gap(1e-5);
        const auto r = t.assign(g.net, g.rows);
        // A failure returns here, so all three hashes exist when they are compared below. Sums of
        // doubles depend on their order, so flows merged as the threads happen to finish could
        // break this equality.
        ASSERT_TRUE(r.ok);
        hashes.push_back(t.get_flow_hash());
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
}

TEST(CityTrafficTest, JunctionDelaysConvergeAndWarmStartHelps) {
    Grid g(8);
    CityTraffic t;
    t.set_junction_controls(true);
    t.set_target_gap(1e-4);
    const auto cold = t.assign(g.net, g.rows);
    ASSERT_TRUE(cold.ok);
    EXPECT_LE(cold.gap, 1e-4);
    EXPECT_FALSE(cold.warm);
    // Six of the 282 rows grow by half, the first from 21 to 31.5. The change is small enough for
    // the earlier routes to be a good start, which is what the lower iteration count relies on.
    for (size_t i = 0; i < g.rows.size(); i += 50) g.rows[i].per_hour *= 1.5;
    const auto warm = t.assign(g.net, g.rows);
    EXPECT_TRUE(warm.warm);
    EXPECT_LE(warm.gap, 1e-4);
    EXPECT_LT(warm.iterations, cold.iterations);
}

TEST(CityTrafficTest, WarmStartOutlivesARoadEdit) {
    Grid g(8);
    CityTraffic t;
    t.set_junction_controls(true);
    t.set_target_gap(1e-5);
    ASSERT_TRUE(t.assign(g.net, g.rows).ok);
    // Take out a street in the middle, and with it every route that used it.
    const SegmentId gone = segment_between(g.net, traffic_node_at(g.net, 300, 300), traffic_node_at(g.net, 400, 300));
    ASSERT_NE(gone, SegmentId::none());
    ASSERT_TRUE(g.net.remove_segment(gone).ok);
    // The rows are the same as before the edit, but routes kept over the removed street can't be
    // used any more. The run must still count as warm and reach the same tight gap.
    const auto warm = t.assign(g.net, g.rows);
    ASSERT_TRUE(warm.ok);
    EXPECT_TRUE(warm.warm);
    EXPECT_LE(warm.gap, 1e-5);
    EXPECT_FALSE(t.get_segment_flow(gone).has_value());

    CityTraffic fresh;
    fresh.set_junction_controls(true);
    fresh.set_target_gap(1e-5);
    const auto cold = fresh.assign(g.net, g.rows);
    ASSERT_TRUE(cold.ok);
    EXPECT_FALSE(cold.warm);
    EXPECT_LT(warm.iterations, cold.iterations);
    // Compared with a cold run instead of with zero, so the warm run may neither lose trips nor
    // keep ones that the changed network can't serve.
    EXPECT_EQ(warm.unrouted, cold.unrouted);
}

TEST(CityTrafficTest, LiveVehiclesFollowTheFlowsDeterministically) {
    Grid g(6);
    auto run = [&](uint64_t seed) {
        CityTraffic t;
        t.reset(seed);
        t.set_junction_controls(true);
        EXPECT_TRUE(t.assign(g.net, g.rows).ok) << t.get_last_error();
        const std::vector<SegmentId> region = g.net.get_segment_ids();
        t.set_region_segments(region);
        EXPECT_EQ(t.get_region(), region);
        double expected = 0.0;
        for (const SegmentId id : region) {
            const auto f = t.get_segment_flow(id);
            // The number of vehicles on a stretch is its flow times the time spent there. Flow is
            // per hour and time in seconds, hence the 3600: 360 an hour taking 10 s make one
            // vehicle.
            expected += f->forward.flow * f->forward.time / 3600.0 + f->backward.flow * f->backward.time / 3600.0;
        }
        const int start = static_cast<int>(t.get_vehicle_state().ids.size());
        // Whole vehicles can't match a fractional sum, so a fifth of the expectation plus three is
        // allowed either way.
        EXPECT_NEAR(start, expected, 0.2 * expected + 3);
        for (int i = 0; i < 600; ++i) t.advance(1.0 / 30.0);
        const auto state = t.get_vehicle_state();
        EXPECT_GT(state.ids.size(), 0u);
        EXPECT_EQ(state.positions.size(), state.ids.size());
        EXPECT_GE(t.get_interpolation(), 0.0);
        EXPECT_LT(t.get_interpolation(), 1.0);
        return state;
    };
    // Both runs build their own CityTraffic, so equal ids, positions and kinds after 20 simulated
    // seconds must come from the seed and the flows, not from shared state.
    const auto a = run(7);
    const auto b = run(7);
    EXPECT_EQ(a.ids, b.ids);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.kinds, b.kinds);
    const auto c = run(8);
    EXPECT_NE(a.positions, c.positions);
}

TEST(CityTrafficTest, VehiclesWaitAtRedAndLeaveAtTheRegionsEdge) {
    Cross x;
    x.control(Net::CONTROL_SIGNALS);
    CityTraffic t;
    t.reset(3);
    t.set_junction_controls(true);
    const std::vector<Row> rows{{x.w, x.e, 600.0, Net::VEHICLE_CAR}};
    EXPECT_TRUE(t.assign(x.net, rows).ok) << t.get_last_error();
    const std::vector<SegmentId> west{x.sw};
    t.set_region_segments(west);
    // Over a few cycles some vehicles stand at the line (red) and some leave.
    int stood = 0;
    int64_t max_id = 0;
    std::vector<int64_t> seen;
    // 300 simulated seconds in steps of 0.1 s. At 600 cars an hour about 50 arrive in that time,
    // enough to catch both waiting and leaving.
    for (int i = 0; i < 3000; ++i) {
        t.advance(0.1);
        const auto s = t.get_vehicle_state();
        for (size_t k = 0; k < s.ids.size(); ++k) {
            max_id = std::max(max_id, s.ids[k]);
            // Standing means exactly the same position as in the step before, within 8 m of the
            // centre where the stop line lies. Vehicles held up farther back don't count.
            if (std::abs(s.positions[k].x) < 8.0 && s.positions[k] == s.previous_positions[k]) ++stood;
            EXPECT_LE(s.positions[k].x, 1.0);  // never past the centre: it is the region's edge
        }
    }
    EXPECT_GT(stood, 0);
    // Ids are taken to rise as vehicles appear. Had none left, the vehicles present would be as
    // many as the ids handed out, so a count below the highest id shows that some are gone.
    EXPECT_LT(static_cast<int64_t>(t.get_vehicle_state().ids.size()), max_id);
    t.clear_region();
    EXPECT_TRUE(t.get_region().empty());
    EXPECT_EQ(t.advance(1.0), 0);
}

}  // namespace
}  // namespace knotwork
