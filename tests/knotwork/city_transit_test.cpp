/*
 * Checks how bus lines are planned, turned into traffic and chosen by commuters, on a small street
 * network where the expected numbers can be worked out by hand. The stops first become a looping
 * plan, the plan becomes a fixed-path row for the traffic assignment, and the choice step then
 * splits commuters between bus and car from walking and driving distances. Those distances are
 * passed in as callbacks, so a test can make the car slower or the walk shorter without touching
 * the network. A plan has to exist before a line can carry anyone, and an assignment has to have
 * run before its speeds can slow the buses.
 */
#include "knotwork/city_transit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/city_network.hpp"

namespace knotwork {
namespace {

using Net = CityNetwork;
using P = glm::dvec3;

// A straight two-way street along +x from 0 to 4000 m with a node every
// 250 m, and the stops of one line every 1000 m.
struct Corridor {
    static constexpr double STEP = 250.0;
    // Seventeen nodes need sixteen roads: 16 * 250 m = 4000 m.
    static constexpr int NODES = 17;
    Net net;
    std::vector<NodeId> nodes;  // west to east
    Corridor() {
        for (int i = 0; i + 1 < NODES; ++i) {
            const std::vector<P> line{{i * STEP, 0, 0}, {(i + 1) * STEP, 0, 0}};
            // EXPECT and not ASSERT, since a fatal assertion returns from its function and can't
            // be used in a constructor.
            EXPECT_TRUE(net.add_road(line, 1, 1).ok);
        }
        nodes = net.get_node_ids();
        // The tests index nodes by position, so nodes[i] must lie at i * 250 m whatever order the
        // network lists its ids in.
        std::sort(nodes.begin(), nodes.end(), [this](NodeId a, NodeId b) { return x(a) < x(b); });
    }
    double x(NodeId node) const { return net.get_node(node)->position.x; }
    // Every fourth node, 4 * 250 m = 1000 m apart. Other nodes are then 250 m or 500 m from the
    // nearest stop.
    std::vector<NodeId> stops() const { return {nodes[0], nodes[4], nodes[8], nodes[12], nodes[16]}; }
    CityTransit::Line line(int buses = 6, int64_t id = 1) const {
        CityTransit::Line l;
        l.id = id;
        l.stops = stops();
        // Planned against the network as it stands at this call.
        l.plan = CityTransit::plan_line(net, l.stops);
        l.buses = buses;
        return l;
    }
    // On foot along the street, up to 500 m.
    CityTransit::Distance walk() const {
        // The callback holds a pointer to this Corridor, so it must not outlive it. A negative
        // result means out of reach on foot; exactly 500 m still counts as reachable.
        return [this](NodeId a, NodeId b) {
            const double d = std::abs(x(a) - x(b));
            return d <= 500.0 ? d : -1.0;
        };
    }
    // The car's metres, stretched by `detour` (a congested street is slow).
    CityTransit::Distance car(double detour) const {
        return [this, detour](NodeId a, NodeId b) { return detour * std::abs(x(a) - x(b)); };
    }
};

TEST(CityTransitPlan, LoopsThroughTheStopsAndBackToTheFirst) {
    Corridor c;
    const CityTransit::LinePlan plan = CityTransit::plan_line(c.net, std::vector<NodeId>{c.nodes[0], c.nodes[8]});
    ASSERT_TRUE(plan.ok) << plan.error;
    ASSERT_EQ(plan.hops.size(), 2u);
    EXPECT_EQ(plan.hops[0].from, c.nodes[0]);
    EXPECT_EQ(plan.hops[0].to, c.nodes[8]);
    EXPECT_EQ(plan.hops[1].from, c.nodes[8]);
    EXPECT_EQ(plan.hops[1].to, c.nodes[0]);
    // Two stops 2000 m apart give two hops, out and back, each over 2000 / 250 = 8 segments and so
    // 9 nodes, both ends included.
    for (const CityTransit::Hop& hop : plan.hops) {
        EXPECT_TRUE(hop.found);
        EXPECT_EQ(hop.segments.size(), 8u);
        EXPECT_EQ(hop.nodes.size(), 9u);
        EXPECT_EQ(hop.nodes.front(), hop.from);
        EXPECT_EQ(hop.nodes.back(), hop.to);
        EXPECT_NEAR(hop.length, 2000.0, 1e-6);
    }
    EXPECT_NEAR(plan.length, 4000.0, 1e-6);
    // Driving time for the whole loop plus one dwell per hop.
    EXPECT_NEAR(plan.seconds, 4000.0 / CityTransit::BUS_SPEED + 2 * CityTransit::DWELL, 1e-6);
}

TEST(CityTransitPlan, RefusesTooFewStopsAndStopsBusesCannotReach) {
    Corridor c;
    // A footpath spur: its far end is no place a bus can drive to.
    const std::vector<P> path{{0, 0, 0}, {0, 300, 0}};
    ASSERT_TRUE(c.net.add_footpath(path).ok);
    const NodeId spur = c.net.get_node_ids().back();
    // Guards the assumption that the newest node comes last in the list; otherwise the spur case
    // below would test some other node.
    ASSERT_NEAR(c.net.get_node(spur)->position.y, 300.0, 1e-9);
    struct Case {
        std::vector<NodeId> stops;
        bool ok;
    };
    // In order: no stops, a single stop, a stop only reachable on foot, an id the network doesn't
    // have, and a good pair.
    const std::vector<Case> cases{
        {{}, false},
        {{c.nodes[3]}, false},
        {{c.nodes[3], spur}, false},
        {{c.nodes[3], NodeId(999999)}, false},
        {{c.nodes[3], c.nodes[5]}, true},
    };
    for (const Case& k : cases) {
        const CityTransit::LinePlan plan = CityTransit::plan_line(c.net, k.stops);
        EXPECT_EQ(plan.ok, k.ok) << k.stops.size() << " stops";
        EXPECT_EQ(plan.error.empty(), k.ok) << plan.error;
        // A refused plan must put no buses on the road, and an accepted one must.
        EXPECT_TRUE(CityTransit::bus_rows(plan, 6).empty() != k.ok);
    }
}

TEST(CityTransitPlan, ALineMayComeBackToAnEarlierStop) {
    Corridor c;
    // Out to the east end and back, the loop closing on its first stop.
    const std::vector<NodeId> stops{c.nodes[0], c.nodes[16], c.nodes[0]};
    const CityTransit::LinePlan plan = CityTransit::plan_line(c.net, stops);
    ASSERT_TRUE(plan.ok) << plan.error;
    // Three stops give three hops; the last runs from nodes[0] to itself.
    ASSERT_EQ(plan.hops.size(), 3u);
    EXPECT_TRUE(plan.hops[2].found);
    EXPECT_TRUE(plan.hops[2].segments.empty());
    EXPECT_NEAR(plan.length, 8000.0, 1e-6);
    // The empty hop back to the first stop adds nothing to the buses' path.
    const auto rows = CityTransit::bus_rows(plan, 4);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path.size(), 32u);
    // Nobody rides from a stop to the same node.
    CityTransit::Commuters left;
    left[c.nodes[1]][c.nodes[15]] = 10.0;
    // At 250 m and 0 m, both ends have only the stop at nodes[0] within 500 m, although the line
    // calls there twice.
    left[c.nodes[1]][c.nodes[0]] = 10.0;
    const std::vector<CityTransit::Line> lines{{3, stops, plan, 4}};
    const auto choice = CityTransit::choose(c.net, left, lines, c.walk(), c.car(5.0), 3.0, NodeId::none());
    EXPECT_GT(choice.riders.count({c.nodes[1], c.nodes[15]}), 0u);
    EXPECT_EQ(choice.riders.count({c.nodes[1], c.nodes[0]}), 0u);
    // No commuter here starts within a walk of the east end.
    EXPECT_EQ(choice.boardings.count(c.nodes[16]), 0u);
}

TEST(CityTransitPlan, BusRowsDriveThePlanAsAFixedPath) {
    Corridor c;
    const CityTransit::Line line = c.line();
    const auto rows = CityTransit::bus_rows(line.plan, 6);
    // One round from the first stop back to it, over the plan's segments in order.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].origin, c.nodes[0]);
    EXPECT_EQ(rows[0].destination, c.nodes[0]);
    EXPECT_EQ(rows[0].vehicle, Net::VEHICLE_BUS);
    // Six buses sharing a round of plan.seconds pass a given point 6 * 3600 / seconds times an
    // hour.
    EXPECT_DOUBLE_EQ(rows[0].per_hour, 6 * 3600.0 / line.plan.seconds);
    std::vector<SegmentId> driven;
    for (const CityTransit::Hop& hop : line.plan.hops) driven.insert(driven.end(), hop.segments.begin(), hop.segments.end());
    EXPECT_EQ(driven.size(), 32u);  // 16 segments east, 16 back west
    EXPECT_EQ(rows[0].path, driven);
    // The assignment loads the buses on every segment both ways, once a round.
    CityTraffic traffic;
    const CityTraffic::AssignResult r = traffic.assign(c.net, rows);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.routed, 1);
    const CityTraffic::Flows flows = traffic.get_flows();
    ASSERT_EQ(flows.segments.size(), 16u);
    for (size_t i = 0; i < flows.segments.size(); ++i) {
        EXPECT_DOUBLE_EQ(flows.forward[i], rows[0].per_hour);
        EXPECT_DOUBLE_EQ(flows.backward[i], rows[0].per_hour);
    }
    // The number of buses is held within its bounds.
    struct Case {
        int asked, used;
    };
    for (const Case& k : {Case{0, CityTransit::MIN_BUSES}, Case{-3, CityTransit::MIN_BUSES},
                          Case{1000, CityTransit::MAX_BUSES}}) {
        EXPECT_DOUBLE_EQ(CityTransit::bus_rows(line.plan, k.asked)[0].per_hour, k.used * 3600.0 / line.plan.seconds);
    }
}

// Commuters from near the first stop to near the other stops.
CityTransit::Commuters along(const Corridor& c, double people) {
    CityTransit::Commuters left;
    for (const int to : {5, 9, 13, 15}) left[c.nodes[1]][c.nodes[to]] = people;
    // The stop at nodes[16] is the only one in reach of nodes[15], so this ride uses the closing
    // hop back to the first stop.
    left[c.nodes[15]][c.nodes[2]] = people;  // rides round the loop
    return left;
}

TEST(CityTransitChoice, ABusGainsRidersAsTheCarsTimeGrows) {
    Corridor c;
    const std::vector<CityTransit::Line> lines{c.line()};
    const CityTransit::Commuters left = along(c, 100.0);
    double last = -1.0;
    std::map<std::pair<NodeId, NodeId>, double> last_riders;
    for (const double detour : {1.0, 1.5, 2.5, 4.0, 8.0}) {
        const auto choice = CityTransit::choose(c.net, left, lines, c.walk(), c.car(detour), 3.0, NodeId::none());
        EXPECT_GT(choice.total, last) << "detour " << detour;
        for (const auto& [pair, people] : choice.riders) {
            EXPECT_GT(people, 0.0);
            // at() throws for a pair that was never among the commuters, so invented riders fail
            // here too.
            EXPECT_LE(people, left.at(pair.first).at(pair.second));
            // Indexing adds a zero for a pair not seen before, which makes the first round compare
            // against nothing.
            EXPECT_GE(people, last_riders[pair]);
        }
        last = choice.total;
        last_riders = choice.riders;
    }
    EXPECT_EQ(last_riders.size(), 5u);
}

TEST(CityTransitChoice, RidersNeverExceedTheLinesCapacity) {
    Corridor c;
    for (const int buses : {CityTransit::MIN_BUSES, 6, CityTransit::MAX_BUSES}) {
        const std::vector<CityTransit::Line> lines{c.line(buses)};
        for (const double people : {1.0, 1e3, 1e6}) {
            const auto choice = CityTransit::choose(c.net, along(c, people), lines, c.walk(), c.car(8.0), 3.0, NodeId::none());
            ASSERT_EQ(choice.line_capacity.size(), 1u);
            const double cap = choice.line_capacity[0];
            // Places passing per hour, divided by the trip rate of 3.0 handed to choose: 300
            // places an hour would leave room for 100 commuters.
            EXPECT_NEAR(cap, buses * CityTransit::BUS_PLACES * 3600.0 / lines[0].plan.seconds / 3.0, 1e-9);
            EXPECT_LE(choice.line_load[0], cap);
            EXPECT_LE(choice.total, cap);
            double summed = 0.0, boarded = 0.0;
            for (const auto& [pair, riders] : choice.riders) summed += riders;
            for (const auto& [stop, riders] : choice.boardings) boarded += riders;
            EXPECT_NEAR(summed, choice.total, 1e-9 * (1 + summed));
            // Each rider is counted at one boarding stop, so boardings and pairs add up to the
            // same total.
            EXPECT_NEAR(boarded, choice.total, 1e-9 * (1 + summed));
            // Five pairs of a million swamp the line, so the load must reach the limit as well as
            // stay under it.
            if (people >= 1e6) {
                EXPECT_NEAR(choice.line_load[0], cap, 1e-6 * cap);
            }
        }
    }
}

TEST(CityTransitChoice, PairsWithoutAStopOnFootOrAtTheEdgeHaveNoRiders) {
    Corridor c;
    const std::vector<CityTransit::Line> lines{c.line()};
    CityTransit::Commuters left;
    // Node 2 lies 500 m from stops 0 and 4; shrink the walk so no stop is in reach.
    const CityTransit::Distance short_walk = [&c](NodeId a, NodeId b) {
        const double d = std::abs(c.x(a) - c.x(b));
        return d <= 400.0 ? d : -1.0;
    };
    left[c.nodes[2]][c.nodes[9]] = 50.0;   // the origin reaches no stop
    left[c.nodes[9]][c.nodes[2]] = 50.0;   // the destination reaches none
    left[c.nodes[3]][c.nodes[5]] = 50.0;   // both only reach the same stop
    // Node 13 is 250 m from the stop at node 12, so only its role as the outside node, the last
    // argument below, rules these two pairs out.
    left[c.nodes[13]][c.nodes[5]] = 50.0;  // from the outside node
    left[c.nodes[5]][c.nodes[13]] = 50.0;  // to it
    const auto choice = CityTransit::choose(c.net, left, lines, short_walk, c.car(8.0), 3.0, c.nodes[13]);
    // Pairs without riders are left out of the map, not stored as zeros.
    EXPECT_TRUE(choice.riders.empty());
    EXPECT_EQ(choice.total, 0.0);
    EXPECT_TRUE(choice.boardings.empty());
    ASSERT_EQ(choice.line_load.size(), 1u);
    EXPECT_EQ(choice.line_load[0], 0.0);
}

TEST(CityTransitChoice, ListsFollowTheLinesAndIdsPairThem) {
    Corridor c;
    CityTransit::Line broken;
    broken.id = 7;
    broken.stops = {c.nodes[3]};
    broken.plan = CityTransit::plan_line(c.net, broken.stops);
    // The unusable line comes first, so an id can't be mistaken for its position: id 4 sits at
    // index 1.
    const std::vector<CityTransit::Line> lines{broken, c.line(6, 4)};
    const auto choice = CityTransit::choose(c.net, along(c, 100.0), lines, c.walk(), c.car(3.0), 3.0, NodeId::none());
    EXPECT_EQ(choice.lines, (std::vector<int64_t>{7, 4}));
    ASSERT_EQ(choice.plans.size(), 2u);
    EXPECT_FALSE(choice.plans[0].ok);
    EXPECT_TRUE(choice.plans[1].ok);
    EXPECT_EQ(choice.position(4), 1);
    EXPECT_EQ(choice.position(5), -1);
    EXPECT_EQ(choice.line_capacity[0], 0.0);  // a line without a plan carries nobody
    EXPECT_EQ(choice.line_load[0], 0.0);
    EXPECT_GT(choice.line_load[1], 0.0);
    EXPECT_DOUBLE_EQ(choice.line_load[1], choice.total);
    // The same input gives the same answer.
    const auto again = CityTransit::choose(c.net, along(c, 100.0), lines, c.walk(), c.car(3.0), 3.0, NodeId::none());
    // Exact comparison of doubles, so the result may not depend on any varying order of summation.
    EXPECT_EQ(again.riders, choice.riders);
    EXPECT_EQ(again.boardings, choice.boardings);
    // Without a sensible trip rate the lines have no room.
    const auto none = CityTransit::choose(c.net, along(c, 100.0), lines, c.walk(), c.car(3.0), 0.0, NodeId::none());
    EXPECT_EQ(none.total, 0.0);
}

TEST(CityTransitChoice, AssignedSpeedsSlowTheBuses) {
    Corridor c;
    const std::vector<CityTransit::Line> lines{c.line()};
    const CityTransit::Commuters left = along(c, 100.0);
    CityTraffic traffic;
    // Cars load both directions because the bus loop drives the street both ways.
    const std::vector<CityTraffic::TripRow> jam{{c.nodes[0], c.nodes[16], 4000.0, Net::VEHICLE_CAR},
                                                {c.nodes[16], c.nodes[0], 4000.0, Net::VEHICLE_CAR}};
    ASSERT_TRUE(traffic.assign(c.net, jam).ok);
    const auto free = CityTransit::choose(c.net, left, lines, c.walk(), c.car(2.0), 3.0, NodeId::none());
    // The optional last argument supplies the assigned speeds; the call above leaves it out.
    const auto jammed = CityTransit::choose(c.net, left, lines, c.walk(), c.car(2.0), 3.0, NodeId::none(), &traffic);
    // Slower rounds carry fewer people.
    EXPECT_LT(jammed.line_capacity[0], free.line_capacity[0]);
    EXPECT_GT(jammed.total, 0.0);
}

TEST(CityTransitChoice, BusShareIsALogitOfTheCostDifference) {
    EXPECT_DOUBLE_EQ(CityTransit::bus_share(600.0, 600.0), 0.5);
    // The bus cost comes first and 300 is the scale: (600 - 300) / 300 = 1, giving 1 / (1 + e),
    // about 0.27.
    EXPECT_NEAR(CityTransit::bus_share(600.0, 300.0), 1.0 / (1.0 + std::exp(1.0)), 1e-12);
    EXPECT_NEAR(CityTransit::bus_share(300.0, 600.0) + CityTransit::bus_share(600.0, 300.0), 1.0, 1e-12);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(CityTransit::bus_share(inf, 600.0), 0.0);
    EXPECT_EQ(CityTransit::bus_share(600.0, inf), 1.0);
    // Infinity minus infinity is NaN, so an unreachable bus has to settle the answer before any
    // subtraction.
    EXPECT_EQ(CityTransit::bus_share(inf, inf), 0.0);
    // The exponent is about 3.3 million, far past what exp can hold in a double; the share must
    // still come out as exactly zero.
    EXPECT_EQ(CityTransit::bus_share(1e9, 0.0), 0.0);
}

}  // namespace
}  // namespace knotwork
