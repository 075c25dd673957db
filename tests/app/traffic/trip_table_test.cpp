#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "app/city/city.hpp"
#include "app/traffic/city_walk.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {
namespace {

using knotwork::CityNetwork;
using knotwork::NodeId;
using TripRow = TrafficDemand::TripRow;
constexpr knotwork::VehicleClass CAR = CityNetwork::VEHICLE_CAR;

// A straight two-lane road along the x axis from x0 to x1; answers its end
// nodes (west, east).
std::array<NodeId, 2> road(CityNetwork& net, double x0, double x1, double y = 0.0,
                                 std::uint32_t access = CityNetwork::ACCESS_ROAD) {
    const std::array<glm::dvec3, 2> pts{glm::dvec3{x0, y, 0.0}, glm::dvec3{x1, y, 0.0}};
    const CityNetwork::EditResult r = net.add_road(pts, 1, 1, 0, access);
    EXPECT_TRUE(r.ok) << r.error;
    const auto s = net.get_segment(r.segments.front());
    return {s->a, s->b};
}

// One household row a commute: home building, job building, people.
struct Household {
    std::int64_t home, job;
    std::int32_t count;
};

TrafficDemand::Parts parts_of(const std::vector<Household>& rows,
                              const std::vector<std::pair<std::int64_t, NodeId>>& nodes,
                              NodeId edge = NodeId::none()) {
    TrafficDemand::Parts p;
    for (const Household& h : rows) {
        p.commute.home.emplace_back(h.home);
        p.commute.job.emplace_back(h.job);
        p.commute.count.push_back(h.count);
    }
    for (const auto& [building, node] : nodes) {
        if (BuildingId(building) == CityHouseholds::OUTSIDE) {
            p.commute.outside = node;
            continue;
        }
        p.commute.ids.emplace_back(building);
        p.commute.nodes.push_back(node);
    }
    p.edge = edge;
    return p;
}

void expect_row(const TripRow& r, NodeId o, NodeId d, double per, knotwork::VehicleClass vehicle = CAR) {
    EXPECT_EQ(r.origin, o);
    EXPECT_EQ(r.destination, d);
    EXPECT_DOUBLE_EQ(r.per_hour, per);
    EXPECT_EQ(r.vehicle, vehicle);
}

TEST(TrafficDemandCommutes, RowsWithoutATripAreSkippedAndSharedNodesAdd) {
    // Buildings 1 and 2 share node 10; 3 sits at node 20, 4 at 30, 5 has no node.
    const TrafficDemand::Parts p = parts_of(
        {
            {1, 3, 4},   // 10 -> 20
            {2, 3, 6},   // same access node as the first: adds in
            {1, 0, 9},   // no job
            {5, 3, 7},   // home without a node
            {1, 5, 8},   // job without a node
            {1, 2, 5},   // job at the home's own node
            {2, 4, 2},   // 10 -> 30, after 20 in the order first named
            {3, 1, 1},   // 20 -> 10
            {9, 3, 3},   // a home the map does not know
        },
        {{1, NodeId(10)}, {2, NodeId(10)}, {3, NodeId(20)}, {4, NodeId(30)}, {5, NodeId(0)}});
    const TrafficDemand::CommuteTable t = TrafficDemand::commutes_from(p.commute);
    ASSERT_EQ(t.size(), 2u);
    ASSERT_EQ(t.at(NodeId(10)).size(), 2u);
    EXPECT_EQ(t.at(NodeId(10))[0].destination, NodeId(20));
    EXPECT_EQ(t.at(NodeId(10))[0].commuters, 10);
    EXPECT_EQ(t.at(NodeId(10))[1].destination, NodeId(30));
    EXPECT_EQ(t.at(NodeId(10))[1].commuters, 2);
    ASSERT_EQ(t.at(NodeId(20)).size(), 1u);
    EXPECT_EQ(t.at(NodeId(20))[0].destination, NodeId(10));
    EXPECT_EQ(t.at(NodeId(20))[0].commuters, 1);
}

TEST(TrafficDemandTable, OneFarCommuteComesFirstWithItsReturnRow) {
    CityNetwork net;
    const auto [o, d] = road(net, 0.0, 800.0);  // beyond walking
    ASSERT_LT(o, d);
    TrafficDemand::Parts p = parts_of({{1, 2, 10}}, {{1, o}, {2, d}});
    p.rest = {{d, o, 2.5, CityNetwork::VEHICLE_GOODS}, {o, d, 1.0, CityNetwork::VEHICLE_SERVICE}};
    CityWalk walk;
    walk.walkers = 99.0;
    const std::vector<TripRow> rows = TrafficDemand::with_walking(p, walk, net);
    ASSERT_EQ(rows.size(), 4u);
    expect_row(rows[0], o, d, 30.0);
    expect_row(rows[1], d, o, 15.0);
    expect_row(rows[2], d, o, 2.5, CityNetwork::VEHICLE_GOODS);
    expect_row(rows[3], o, d, 1.0, CityNetwork::VEHICLE_SERVICE);
    EXPECT_EQ(walk.walkers, 0.0);
    EXPECT_FALSE(walk.transit.has_value());  // no bus line runs
    EXPECT_DOUBLE_EQ(TrafficDemand::total(rows), 48.5);
}

TEST(TrafficDemandTable, OriginsThenDestinationsAscending) {
    CityNetwork net;
    const auto [a, b] = road(net, 0.0, 900.0);
    const auto [c, e] = road(net, 0.0, 900.0, 1200.0);
    // Rows name the pairs out of order; the table sorts them.
    const TrafficDemand::Parts p = parts_of({{4, 1, 1}, {1, 3, 1}, {1, 2, 2}}, {{1, a}, {2, b}, {3, c}, {4, e}});
    CityWalk walk;
    const std::vector<TripRow> rows = TrafficDemand::with_walking(p, walk, net);
    ASSERT_EQ(rows.size(), 6u);
    expect_row(rows[0], a, b, 6.0);
    expect_row(rows[1], b, a, 3.0);
    expect_row(rows[2], a, c, 3.0);
    expect_row(rows[3], c, a, 1.5);
    expect_row(rows[4], e, a, 3.0);
    expect_row(rows[5], a, e, 1.5);
}

TEST(TrafficDemandTable, AQuarterWalksAt250MetresButNeverToTheOutside) {
    CityNetwork net;
    const auto [o, d] = road(net, 0.0, 250.0);
    struct Case {
        const char* what;
        NodeId edge;
        double walkers, per;
    };
    for (const Case& c : {Case{"inside", NodeId::none(), 2.0, 18.0}, Case{"to the outside node", d, 0.0, 24.0}}) {
        SCOPED_TRACE(c.what);
        CityWalk walk;
        const std::vector<TripRow> rows = TrafficDemand::with_walking(parts_of({{1, 2, 8}}, {{1, o}, {2, d}}, c.edge), walk, net);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_DOUBLE_EQ(walk.walkers, c.walkers);
        expect_row(rows[0], o, d, c.per);
        expect_row(rows[1], d, o, c.per * TrafficDemand::RETURN_SHARE);
    }
}

TEST(TrafficDemandTable, TheCarRateNeverGoesNegative) {
    // A corrupt household count must not turn into negative traffic.
    CityNetwork net;
    const auto [o, d] = road(net, 0.0, 800.0);
    CityWalk walk;
    const std::vector<TripRow> rows = TrafficDemand::with_walking(parts_of({{1, 2, -5}}, {{1, o}, {2, d}}), walk, net);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].per_hour, 0.0);
    EXPECT_EQ(rows[1].per_hour, 0.0);
}

TEST(CityWalkTest, DistancesShareAndTheCache) {
    CityNetwork net;
    const auto [a, b] = road(net, 0.0, 250.0);
    const auto [c, far] = road(net, 250.0, 900.0);  // joins b: c == b
    EXPECT_EQ(c, b);
    CityWalk walk;
    EXPECT_EQ(walk.distance_on(net, a, a), 0.0);
    EXPECT_DOUBLE_EQ(walk.distance_on(net, a, b), 250.0);
    EXPECT_DOUBLE_EQ(walk.distance_on(net, b, a), 250.0);  // one entry per unordered pair
    EXPECT_EQ(walk.cached(), 1u);
    EXPECT_DOUBLE_EQ(walk.share_on(net, a, b), 0.25);
    // 900 m in a straight line: no route is asked, but the answer is kept.
    EXPECT_EQ(walk.distance_on(net, a, far), -1.0);
    EXPECT_EQ(walk.share_on(net, a, far), 0.0);
    EXPECT_EQ(walk.cached(), 2u);
    // An unknown node stands at the origin, where a is: within reach, no route.
    EXPECT_EQ(walk.distance_on(net, a, NodeId(987654)), -1.0);
    EXPECT_DOUBLE_EQ(CityWalk::car_estimate_on(net, a, b), 250.0 * CityWalk::CAR_DETOUR);
    walk.clear();
    EXPECT_EQ(walk.cached(), 0u);
}

TEST(TrafficDemandTable, RunningLinesAddTheirBusesAndTakeTheirRidersOffTheCars) {
    // A street of 4 km with a node every 250 m; line 7 stops every 1000 m,
    // line 8 names a stop the graph lacks and has no plan.
    CityNetwork net;
    std::vector<NodeId> nodes;
    for (int i = 0; i < 16; ++i) {
        const auto ends = road(net, 250.0 * i, 250.0 * (i + 1));
        if (i == 0) nodes.push_back(ends[0]);
        nodes.push_back(ends[1]);
    }
    const NodeId o = nodes[4], d = nodes[12];  // at two of line 7's stops
    TrafficDemand::Parts p = parts_of({{1, 2, 100}}, {{1, o}, {2, d}});
    p.rest = {{d, o, 2.5, CityNetwork::VEHICLE_GOODS}};
    p.lines = {{7, {nodes[0], nodes[4], nodes[8], nodes[12], nodes[16]}, 6}, {8, {nodes[0], NodeId(987654)}, 4}};
    CityWalk walk;
    const std::vector<TripRow> rows = TrafficDemand::with_walking(p, walk, net);

    ASSERT_TRUE(walk.transit.has_value());
    const knotwork::CityTransit::Choice& choice = *walk.transit;
    EXPECT_EQ(choice.lines, (std::vector<std::int64_t>{7, 8}));
    ASSERT_EQ(choice.plans.size(), 2u);
    EXPECT_TRUE(choice.plans[0].ok);
    EXPECT_FALSE(choice.plans[1].ok);
    EXPECT_GT(choice.line_capacity[0], 0.0);
    EXPECT_EQ(choice.line_capacity[1], 0.0);
    ASSERT_EQ(choice.riders.count({o, d}), 1u);
    const double riding = choice.riders.at({o, d});
    EXPECT_GT(riding, 0.0);
    EXPECT_LT(riding, 100.0);
    EXPECT_DOUBLE_EQ(choice.total, riding);
    EXPECT_DOUBLE_EQ(choice.line_load[0], riding);
    EXPECT_DOUBLE_EQ(choice.boardings.at(o), riding);

    // Cars, then the one round of line 7's buses, then the rest.
    ASSERT_EQ(rows.size(), 4u);
    expect_row(rows[0], o, d, (100.0 - riding) * 3.0);
    expect_row(rows[1], d, o, (100.0 - riding) * 1.5);
    expect_row(rows[2], nodes[0], nodes[0], 6 * 3600.0 / choice.plans[0].seconds, CityNetwork::VEHICLE_BUS);
    EXPECT_EQ(rows[2].path.size(), 32u);
    expect_row(rows[3], d, o, 2.5, CityNetwork::VEHICLE_GOODS);
    EXPECT_TRUE(rows[0].path.empty());

    // The city's walk answers the bus lines' last choice; no lines, no choice.
    EXPECT_EQ(walk.last_choice(City{}), &*walk.transit);
    p.lines.clear();
    (void)TrafficDemand::with_walking(p, walk, net);
    EXPECT_FALSE(walk.transit.has_value());
    EXPECT_EQ(walk.last_choice(City{}), nullptr);
}

TEST(CityWalkTest, ARoadWithoutFootwaysIsNoWalk) {
    // The only way between the nodes forbids walking: a route would have to
    // drive, so the pair is out of walking reach and nobody walks.
    CityNetwork net;
    const auto [o, d] = road(net, 0.0, 200.0, 0.0, CityNetwork::ACCESS_VEHICLES);
    CityWalk walk;
    EXPECT_EQ(walk.distance_on(net, o, d), -1.0);
    const std::vector<TripRow> rows = TrafficDemand::with_walking(parts_of({{1, 2, 10}}, {{1, o}, {2, d}}), walk, net);
    EXPECT_EQ(walk.walkers, 0.0);
    expect_row(rows[0], o, d, 30.0);
}

TEST(CityWalkTest, TheCitysWalkForgetsOnRoadChanges) {
    City city;
    const auto r = city.add_road(std::vector<glm::dvec2>{{0.0, 0.0}, {200.0, 0.0}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_DOUBLE_EQ(city.walk.distance(city, r.nodes.front(), r.nodes.back()), 200.0);
    EXPECT_EQ(city.walk.cached(), 1u);
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{0.0, 100.0}, {200.0, 100.0}}).ok);
    EXPECT_EQ(city.walk.cached(), 0u);
}

TEST(CityWalkTest, DistancesAreTheWalkingRoutesOfTheRoadGraph) {
    // A small town as the game lays it: a grid of streets 120 m apart, a
    // footpath across a block, a road without footways and a far street.
    City city;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{0.0, 120.0 * i}, {360.0, 120.0 * i}}).ok);
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{120.0 * i, 0.0}, {120.0 * i, 360.0}}).ok);
    }
    ASSERT_TRUE(city.network.add_footpath(std::vector<glm::dvec3>{{0.0, 0.0, 0.0}, {120.0, 120.0, 0.0}}).ok);
    ASSERT_TRUE(city.network
                    .add_road(std::vector<glm::dvec3>{{360.0, 0.0, 0.0}, {480.0, 60.0, 0.0}}, 1, 1, 0,
                              CityNetwork::ACCESS_VEHICLES)
                    .ok);
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{360.0, 360.0}, {900.0, 360.0}}).ok);
    const std::vector<NodeId> ids = city.network.get_node_ids();
    ASSERT_GT(ids.size(), 16u);
    for (const NodeId a : ids) {
        for (const NodeId b : ids) {
            if (a == b) continue;
            CityNetwork::RouteQuery q;
            q.origin = a;
            q.destination = b;
            q.max_walk = CityWalk::MAX_WALK;
            q.board_at = std::vector<NodeId>{CityWalk::NO_BOARD};
            const CityNetwork::Route r = city.network.find_route(q);
            const glm::dvec3 pa = city.network.get_node(a)->position;
            const glm::dvec3 pb = city.network.get_node(b)->position;
            const bool near = glm::distance(glm::dvec2(pa), glm::dvec2(pb)) <= CityWalk::MAX_WALK;
            const double want = near && r.found && r.legs.size() == 1 && r.legs[0].kind == CityNetwork::LEG_WALK ? r.length : -1.0;
            EXPECT_EQ(city.walk.distance(city, a, b), want) << a.value() << " -> " << b.value();
        }
    }
}

// A city with one road, homes at its west end and jobs at its east end.
TEST(TrafficDemandCity, PartsCopyTheHouseholdsAndBuildUsesTheCitysWalk) {
    City city;
    const auto r = city.add_road(std::vector<glm::dvec2>{{-400.0, 0.0}, {400.0, 0.0}});
    ASSERT_TRUE(r.ok) << r.error;
    const BuildingId home = city.buildings.add({.centre = {-390.0, 12.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::RESIDENTIAL, .style = 0, .homes = 4, .jobs = 0});
    const BuildingId work = city.buildings.add({.centre = {390.0, 12.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::COMMERCIAL, .style = 0, .homes = 0, .jobs = 40});
    city.buildings_changed.emit();
    city.households.ensure();
    city.households.arrive(home, 4);
    city.households.match_all();
    const TrafficDemand::Parts p = TrafficDemand::parts(city);
    EXPECT_EQ(p.commute.home, city.households.home);
    EXPECT_EQ(p.commute.job, city.households.job);
    EXPECT_EQ(p.commute.count, city.households.count);
    const NodeId o = city.building_node(home);
    const NodeId d = city.building_node(work);
    const auto nodes = p.commute.index();
    EXPECT_EQ(nodes.at(home), o);
    EXPECT_EQ(nodes.at(work), d);
    EXPECT_EQ(p.edge, NodeId(0));
    EXPECT_TRUE(p.rest.empty());

    std::int64_t workers = 0;
    for (std::size_t i = 0; i < city.households.row_count(); ++i) {
        if (city.households.job[i] == work) workers += city.households.count[i];
    }
    ASSERT_GT(workers, 0);
    const std::vector<TripRow> rows = TrafficDemand::build(city);
    ASSERT_EQ(rows.size(), 2u);
    expect_row(rows[0], o, d, 3.0 * static_cast<double>(workers));
    EXPECT_EQ(city.walk.walkers, 0.0);  // 780 m apart
}

TEST(TrafficDemandCity, LoadsSumCapacityAtEachBuildingsNode) {
    City city;
    EXPECT_TRUE(TrafficDemand::loads(city).homes.empty());
    const auto r = city.add_road(std::vector<glm::dvec2>{{-400.0, 0.0}, {400.0, 0.0}});
    ASSERT_TRUE(r.ok) << r.error;
    const auto add = [&city](double x, double y, std::int32_t homes, std::int32_t jobs) {
        return city.buildings.add({.centre = {x, y}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::RESIDENTIAL, .style = 0, .homes = homes, .jobs = jobs});
    };
    const BuildingId west = add(-390.0, 12.0, 4, 0);
    add(-380.0, -12.0, 6, 2);   // the same node: adds in
    add(-300.0, 12.0, 0, 0);    // neither homes nor jobs
    add(390.0, 500.0, 0, 30);   // out of reach: the nearest node of all
    const NodeId w = city.building_node(west);
    const auto ends = city.segment_ends(r.segments.front());
    const NodeId e = ends[0] == w ? ends[1] : ends[0];
    const TrafficDemand::Loads loads = TrafficDemand::loads(city);
    EXPECT_EQ(loads.homes, (std::map<NodeId, std::int64_t>{{w, 10}}));
    EXPECT_EQ(loads.jobs, (std::map<NodeId, std::int64_t>{{w, 2}, {e, 30}}));
}

}  // namespace
}  // namespace quarrow
