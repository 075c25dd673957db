#include "knotwork/city_network.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace knotwork {
namespace {

using json = nlohmann::ordered_json;
using Net = CityNetwork;
using P = glm::dvec3;

std::vector<P> line(std::initializer_list<P> points) { return points; }

Net::EditResult road(Net& net, std::initializer_list<P> points, int fwd = 1, int bwd = 1, int64_t flags = 0) {
    return net.add_road(line(points), fwd, bwd, flags);
}

size_t segments_at(const Net& net, NodeId node) { return net.get_node(node)->segments.size(); }

// The node at a plan point, none when none lies within 1 mm.
NodeId node_at(const Net& net, double x, double y) {
    for (const NodeId id : net.get_node_ids()) {
        const auto n = net.get_node(id);
        if (std::hypot(n->position.x - x, n->position.y - y) < 1e-3) return id;
    }
    return NodeId::none();
}

Net::Route drive(const Net& net, NodeId from, NodeId to, knotwork::VehicleClass vehicle = Net::VEHICLE_CAR) {
    Net::RouteQuery q;
    q.origin = from;
    q.destination = to;
    q.vehicle = vehicle;
    return net.find_route(q);
}

TEST(CityNetwork, StraightRoadKeepsItsPointsLanesAndFlags) {
    Net net;
    const int64_t flags = (int64_t{7} << 8) | 4 | (int64_t{1} << 40);
    const auto r = road(net, {{0, 0, 0}, {50, 0, 1}, {100, 0, 2}}, 2, 1, flags);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(net.get_segment_ids().size(), 1u);
    const auto s = net.get_segment(r.segments.front());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->points.size(), 3u);
    EXPECT_EQ(s->points[1], P(50, 0, 1));
    EXPECT_EQ(s->flags, flags);
    ASSERT_EQ(s->lanes.size(), 3u);
    EXPECT_EQ(std::count_if(s->lanes.begin(), s->lanes.end(), [](const Net::Lane& l) { return l.forward; }), 2);
    EXPECT_NEAR(s->length, 2.0 * std::hypot(50.0, 1.0), 1e-9);
    EXPECT_EQ(net.get_node(s->a)->position, P(0, 0, 0));
    EXPECT_EQ(net.get_node(s->b)->position, P(100, 0, 2));
    EXPECT_FALSE(net.get_node(NodeId(999)));
    EXPECT_FALSE(net.get_segment(SegmentId(999)));
}

TEST(CityNetwork, EndJoinsANodeWithinTheSnapDistance) {
    Net net;
    ASSERT_TRUE(road(net, {{0, 0, 0}, {100, 0, 0}}).ok);
    // 0.4 m from the end node: joins it; the new road starts exactly there.
    const auto r = road(net, {{100.4, 0.2, 0}, {100, 80, 0}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(net.get_node_ids().size(), 3u);
    const NodeId joint = node_at(net, 100, 0);
    ASSERT_FALSE(joint.is_none());
    EXPECT_EQ(segments_at(net, joint), 2u);
    EXPECT_EQ(net.get_segment(r.segments.front())->points.front(), P(100, 0, 0));
    // 1.0 m away is beyond the snap distance: a node of its own.
    ASSERT_TRUE(road(net, {{0, 1.0, 0}, {-50, 60, 0}}).ok);
    EXPECT_EQ(net.get_node_ids().size(), 5u);
    // A node 5 m higher is not joined either (one passes over the other).
    ASSERT_TRUE(road(net, {{100, 80, 5}, {160, 80, 5}}).ok);
    EXPECT_EQ(segments_at(net, node_at(net, 100, 80)), 1u);
}

TEST(CityNetwork, EndOnASegmentSplitsIt) {
    Net net;
    const auto first = road(net, {{0, 0, 0}, {100, 0, 0}});
    const SegmentId old_id = first.segments.front();
    net.take_changes();
    const auto r = road(net, {{40, 60, 0}, {40, 0.3, 0}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(net.get_segment_ids().size(), 3u);
    const NodeId t = node_at(net, 40, 0);
    ASSERT_FALSE(t.is_none());
    EXPECT_EQ(segments_at(net, t), 3u);
    // The split segment keeps its id for the part from its a end.
    const auto kept = net.get_segment(old_id);
    EXPECT_EQ(kept->b, t);
    EXPECT_NEAR(kept->length, 40.0, 1e-9);
    const auto changes = net.take_changes();
    EXPECT_FALSE(changes.all);
    EXPECT_NE(std::find(changes.segments.begin(), changes.segments.end(), old_id), changes.segments.end());
    EXPECT_EQ(changes.segments.size(), 3u);  // the old one, its second part, the new road
    EXPECT_NE(std::find(changes.nodes.begin(), changes.nodes.end(), t), changes.nodes.end());
}

TEST(CityNetwork, CrossingRoadsMeetInAJunctionUnlessOnePassesOver) {
    Net net;
    ASSERT_TRUE(road(net, {{-100, 0, 0}, {100, 0, 0}}).ok);
    ASSERT_TRUE(road(net, {{0, -100, 0}, {0, 100, 0}}).ok);
    EXPECT_EQ(net.get_segment_ids().size(), 4u);
    const NodeId x = node_at(net, 0, 0);
    ASSERT_FALSE(x.is_none());
    EXPECT_EQ(segments_at(net, x), 4u);

    // A bridge 7 m up crosses without meeting.
    ASSERT_TRUE(road(net, {{50, -100, 7}, {50, 100, 7}}).ok);
    EXPECT_EQ(net.get_segment_ids().size(), 5u);
    EXPECT_EQ(node_at(net, 50, 0), NodeId::none());

    // A road through an existing node joins it.
    ASSERT_TRUE(road(net, {{-60, -60, 0}, {60, 60, 0}}).ok);
    EXPECT_EQ(segments_at(net, x), 6u);
}

// Pairs of segments whose plan lines cross at heights within PASS_HEIGHT
// where they share no end node (within a snap distance of the crossing).
std::vector<std::pair<SegmentId, SegmentId>> unjoined_crossings(const Net& net) {
    std::vector<std::pair<SegmentId, SegmentId>> out;
    const std::vector<SegmentId> ids = net.get_segment_ids();
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto s = net.get_segment(ids[i]);
        for (size_t j = i + 1; j < ids.size(); ++j) {
            const auto o = net.get_segment(ids[j]);
            bool unjoined = false;
            for (size_t a = 1; a < s->points.size(); ++a) {
                for (size_t b = 1; b < o->points.size(); ++b) {
                    const P p0 = s->points[a - 1], p1 = s->points[a], q0 = o->points[b - 1], q1 = o->points[b];
                    const double dx = p1.x - p0.x, dy = p1.y - p0.y, ex = q1.x - q0.x, ey = q1.y - q0.y;
                    const double denom = dx * ey - dy * ex;
                    if (std::abs(denom) < 1e-12) continue;
                    const double wx = q0.x - p0.x, wy = q0.y - p0.y;
                    const double t = (wx * ey - wy * ex) / denom;
                    const double u = (wx * dy - wy * dx) / denom;
                    if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0) continue;
                    const double gap = std::abs(p0.z + (p1.z - p0.z) * t - (q0.z + (q1.z - q0.z) * u));
                    if (gap >= Net::PASS_HEIGHT) continue;
                    bool shared = false;
                    for (const NodeId n : {s->a, s->b}) {
                        const P at = net.get_node(n)->position;
                        shared = shared || ((n == o->a || n == o->b) &&
                                            std::hypot(at.x - (p0.x + dx * t), at.y - (p0.y + dy * t)) <= net.snap_distance());
                    }
                    unjoined = unjoined || !shared;
                }
            }
            if (unjoined) out.emplace_back(ids[i], ids[j]);
        }
    }
    return out;
}

// Wherever a new road crosses another at heights within PASS_HEIGHT it meets
// it in a junction, as the city's edits have it; where the graph cannot put
// one there (two roads crossed closer together than the snap distance), the
// road is refused and nothing changes. Heights are those stored: a crossing
// that the graph joins takes the other road's height there.
TEST(CityNetwork, ACrossingWithinThePassHeightIsAJunctionOrRefused) {
    struct Case {
        const char* name;
        std::vector<std::vector<P>> existing;
        std::vector<P> road;
        const char* error;  // empty: built
    };
    const Case cases[] = {
        {"one road crossed", {{{0, -50, 0}, {0, 50, 0}}}, {{-50, 0, 2}, {50, 0, 2}}, ""},
        {"a road passed over", {{{0, -50, 0}, {0, 50, 0}}}, {{-50, 0, 4}, {50, 0, 4}}, ""},
        // A road 3 m up that comes within 0.4 m of a ground road (and bends
        // away before its ends could join it): crossed where the two lie
        // closer than the snap distance, the ground road is met, and the
        // raised one would be crossed 3 m under without a junction.
        {"a raised road beside a ground road",
         {{{0, -50, 0}, {0, 50, 0}}, {{6, -40, 3}, {0.4, -2, 3}, {0.4, 2, 3}, {6, 40, 3}}},
         {{-50, 0, 1.5}, {50, 0, 1.5}}, "the road crosses a road where it cannot meet it"},
        {"the same from the other side",
         {{{0, -50, 0}, {0, 50, 0}}, {{6, -40, 3}, {0.4, -2, 3}, {0.4, 2, 3}, {6, 40, 3}}},
         {{50, 0, 1.5}, {-50, 0, 1.5}}, "the road crosses a road where it cannot meet it"},
        // 0.4 m apart but 6 m above the ground road: passed clear.
        {"a bridge beside a ground road",
         {{{0, -50, 0}, {0, 50, 0}}, {{6, -40, 6}, {0.4, -2, 6}, {0.4, 2, 6}, {6, 40, 6}}},
         {{-50, 0, 1.5}, {50, 0, 1.5}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Net net;
        for (const std::vector<P>& e : c.existing) ASSERT_TRUE(net.add_road(e, 1, 1).ok);
        ASSERT_TRUE(unjoined_crossings(net).empty());
        (void)net.take_changes();
        const std::string before = net.to_json();
        const auto r = net.add_road(c.road, 1, 1);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.ok, std::string(c.error).empty());
        EXPECT_TRUE(unjoined_crossings(net).empty());
        if (!r.ok) {
            EXPECT_EQ(net.to_json(), before);
            const auto changes = net.take_changes();
            EXPECT_TRUE(changes.segments.empty() && changes.nodes.empty());
        }
    }
}

TEST(CityNetwork, RoadCrossingOneSegmentTwiceOrAtItsBend) {
    Net net;
    // A U-shaped road, crossed twice by one straight road.
    const auto u = road(net, {{0, 100, 0}, {0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    ASSERT_TRUE(u.ok);
    ASSERT_TRUE(road(net, {{-50, 50, 0}, {150, 50, 0}}).ok);
    const NodeId left = node_at(net, 0, 50);
    const NodeId right = node_at(net, 100, 50);
    ASSERT_FALSE(left.is_none());
    ASSERT_FALSE(right.is_none());
    EXPECT_EQ(segments_at(net, left), 4u);
    EXPECT_EQ(segments_at(net, right), 4u);
    EXPECT_EQ(net.get_segment_ids().size(), 6u);  // the U in three, the new road in three
    // The middle of the U keeps its bend points.
    bool found = false;
    for (const SegmentId id : net.get_segment_ids()) {
        const auto s = net.get_segment(id);
        if (std::set<NodeId>{s->a, s->b} == std::set<NodeId>{left, right} && s->points.size() == 4) found = true;
    }
    EXPECT_TRUE(found);
    // A road through the bend point of another meets it there.
    Net bend;
    (void)road(bend, {{0, 0, 0}, {50, 50, 0}, {100, 0, 0}});
    ASSERT_TRUE(road(bend, {{50, 100, 0}, {50, -100, 0}}).ok);
    const NodeId at = node_at(bend, 50, 50);
    ASSERT_FALSE(at.is_none());
    EXPECT_EQ(segments_at(bend, at), 4u);
    for (const SegmentId id : bend.get_segment_ids()) {
        const auto seg = bend.get_segment(id);
        for (const auto& p : seg->points) EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_GT(seg->length, 1.0);
    }
}

TEST(CityNetwork, VeryLongRoadsStillMeet) {
    Net net;
    // Far longer than the search cells are meant for: still found and split.
    ASSERT_TRUE(road(net, {{-900000, 10, 0}, {900000, 10, 0}}).ok);
    ASSERT_TRUE(road(net, {{123456, -50, 0}, {123456, 60, 0}}).ok);
    EXPECT_EQ(segments_at(net, node_at(net, 123456, 10)), 4u);
    ASSERT_TRUE(road(net, {{-800000, -900000, 0}, {-800000, 900000, 0}}).ok);
    EXPECT_EQ(segments_at(net, node_at(net, -800000, 10)), 4u);
    EXPECT_EQ(net.get_segment_ids().size(), 7u);
    Net loaded;
    ASSERT_TRUE(loaded.load_json(net.to_json()));
    ASSERT_TRUE(road(loaded, {{0, -100, 0}, {0, 100, 0}}).ok);
    EXPECT_EQ(segments_at(loaded, node_at(loaded, 0, 10)), 4u);
}

TEST(CityNetwork, GridOfCrossingLinesMakesEveryJunction) {
    Net net;
    const int n = 5;
    for (int j = 0; j < n; ++j) ASSERT_TRUE(road(net, {{0, j * 50.0, 0}, {200, j * 50.0, 0}}).ok);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(road(net, {{i * 50.0, 0, 0}, {i * 50.0, 200, 0}}).ok);
    EXPECT_EQ(net.get_node_ids().size(), size_t(n * n));
    EXPECT_EQ(net.get_segment_ids().size(), size_t(2 * n * (n - 1)));
    EXPECT_EQ(segments_at(net, node_at(net, 100, 100)), 4u);
    EXPECT_EQ(segments_at(net, node_at(net, 0, 0)), 2u);
}

TEST(CityNetwork, RemovalDropsOrphanNodesAndKeepsJunctions) {
    Net net;
    ASSERT_TRUE(road(net, {{0, 0, 0}, {100, 0, 0}}).ok);
    const auto branch = road(net, {{100, 0, 0}, {100, 100, 0}});
    const NodeId joint = node_at(net, 100, 0);
    const NodeId far = node_at(net, 100, 100);
    net.take_changes();
    const auto r = net.remove_segment(branch.segments.front());
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(net.has_node(far));
    EXPECT_TRUE(net.has_node(joint));
    EXPECT_EQ(segments_at(net, joint), 1u);
    const auto changes = net.take_changes();
    EXPECT_EQ(changes.segments, std::vector<SegmentId>{branch.segments.front()});
    EXPECT_EQ(changes.nodes.size(), 2u);

    const auto again = net.remove_segment(branch.segments.front());
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "no such road");
    EXPECT_TRUE(net.take_changes().segments.empty());
    // Ids are never reused.
    const auto next = road(net, {{0, 50, 0}, {50, 50, 0}});
    EXPECT_GT(next.segments.front(), branch.segments.front());
}

TEST(CityNetwork, RefusedEditsChangeNothing) {
    Net net;
    ASSERT_TRUE(road(net, {{0, 0, 0}, {100, 0, 0}}).ok);
    net.take_changes();
    const std::string before = net.to_json();
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::function<Net::EditResult(Net&)> edit;
        const char* error;
    };
    const Case cases[] = {
        {"one point", [](Net& n) { return n.add_road(line({{0, 0, 0}}), 1, 1); }, "a road needs at least two points"},
        {"no lanes", [](Net& n) { return n.add_road(line({{0, 5, 0}, {9, 50, 0}}), 0, 0); }, "a road needs a lane"},
        {"negative lanes", [](Net& n) { return n.add_road(line({{0, 5, 0}, {9, 50, 0}}), 2, -1); },
         "a road needs a lane"},
        {"too many lanes", [](Net& n) { return n.add_road(line({{0, 5, 0}, {9, 50, 0}}), 20, 20); }, "too many lanes"},
        {"not a number", [nan](Net& n) { return n.add_road(line({{0, 5, 0}, {nan, 50, 0}}), 1, 1); },
         "a road point lies outside the map"},
        {"far away", [](Net& n) { return n.add_road(line({{0, 5, 0}, {1e9, 50, 0}}), 1, 1); },
         "a road point lies outside the map"},
        {"one spot", [](Net& n) { return n.add_road(line({{5, 5, 0}, {5, 5, 3}}), 1, 1); }, "the road is too short"},
        {"between one node", [](Net& n) { return n.add_road(line({{0, 0, 0}, {0.3, 0.3, 0}}), 1, 1); },
         "the road is too short"},
        {"already there", [](Net& n) { return n.add_road(line({{0, 0, 0}, {100, 0, 0}}), 1, 1); },
         "that road is already there"},
        {"curve steps", [](Net& n) { return n.add_curve({.a = {0, 0, 0}, .c0 = {1, 1, 0}, .c1 = {2, 2, 0}, .b = {3, 9, 0}, .steps = 0}); },
         "a curve needs 1 to 1024 steps"},
    };
    for (const Case& c : cases) {
        const auto r = c.edit(net);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_TRUE(r.segments.empty()) << c.name;
        EXPECT_EQ(net.to_json(), before) << c.name;
        const auto changes = net.take_changes();
        EXPECT_TRUE(changes.segments.empty() && changes.nodes.empty()) << c.name;
    }
    // The refused road did not use up ids either.
    const auto next = road(net, {{0, 50, 0}, {50, 50, 0}});
    EXPECT_EQ(next.segments, std::vector<SegmentId>{SegmentId(2)});
}

TEST(CityNetwork, CurveAndFootpath) {
    Net net;
    const auto c = net.add_curve({.a = {0, 0, 0}, .c0 = {50, 0, 0}, .c1 = {100, 50, 0}, .b = {100, 100, 0}, .steps = 8, .flags = 3});
    ASSERT_TRUE(c.ok) << c.error;
    const auto s = net.get_segment(c.segments.front());
    EXPECT_EQ(s->points.size(), 9u);
    EXPECT_EQ(s->points.front(), P(0, 0, 0));
    EXPECT_EQ(s->points.back(), P(100, 100, 0));
    EXPECT_EQ(s->flags, 3);
    const auto f = net.add_footpath(line({{0, 0, 0}, {-40, 0, 0}}), 0x504);
    ASSERT_TRUE(f.ok);
    const auto fp = net.get_segment(f.segments.front());
    EXPECT_EQ(fp->lanes.size(), 2u);
    EXPECT_EQ(fp->access, Net::ACCESS_FOOTPATH);
    EXPECT_EQ(fp->flags, 0x504);
}

TEST(CityNetwork, RoutesByVehicleClass) {
    Net net;
    // A two-way main road 0 -> 300, a one-way short cut above it, a footpath.
    (void)road(net, {{0, 0, 0}, {100, 0, 0}});
    (void)road(net, {{100, 0, 0}, {200, 0, 0}});
    (void)road(net, {{200, 0, 0}, {300, 0, 0}});
    (void)road(net, {{0, 0, 0}, {0, 100, 0}});
    (void)road(net, {{0, 100, 0}, {300, 100, 0}}, 1, 0);  // one-way east
    (void)road(net, {{300, 100, 0}, {300, 0, 0}});
    (void)net.add_footpath(line({{100, 0, 0}, {100, -60, 0}, {200, -60, 0}, {200, 0, 0}}));
    const NodeId a = node_at(net, 0, 0);
    const NodeId b = node_at(net, 300, 0);
    const NodeId p1 = node_at(net, 100, 0);
    const NodeId p2 = node_at(net, 200, 0);

    const auto east = drive(net, a, b);
    ASSERT_TRUE(east.found);
    ASSERT_EQ(east.legs.size(), 1u);
    EXPECT_EQ(east.legs[0].kind, Net::LEG_DRIVE);
    EXPECT_NEAR(east.length, 300.0, 1e-9);
    EXPECT_EQ(east.legs[0].nodes.size(), east.legs[0].segments.size() + 1);
    EXPECT_EQ(east.legs[0].nodes.front(), a);
    EXPECT_EQ(east.legs[0].nodes.back(), b);
    for (const int f : east.legs[0].forward) EXPECT_EQ(f, 1);

    // Every class drives the roads; none drives the footpath.
    for (int v = 0; v < Net::VEHICLE_COUNT; ++v) {
        const auto r = drive(net, p1, p2, static_cast<knotwork::VehicleClass>(v));
        ASSERT_TRUE(r.found) << v;
        EXPECT_NEAR(r.length, 100.0, 1e-9) << v;
    }
    // The one-way road is driven east only: west the route is the main road.
    const NodeId top_left = node_at(net, 0, 100);
    const NodeId top_right = node_at(net, 300, 100);
    EXPECT_NEAR(drive(net, top_left, top_right).length, 300.0, 1e-9);
    const auto west = drive(net, top_right, top_left);
    ASSERT_TRUE(west.found);
    EXPECT_NEAR(west.length, 100.0 + 300.0 + 100.0, 1e-9);
    // Down the east side as drawn, back along the main road, up the west side.
    EXPECT_EQ(west.legs[0].forward, (std::vector<int>{1, 0, 0, 0, 1}));

    // On foot the footpath is walked (220 m against 100 m of road: the road wins),
    // but with the road gone only the footpath is left, and no car uses it.
    Net walk_only = net;
    for (const SegmentId sid : net.get_segment_ids()) {
        const auto s = net.get_segment(sid);
        if (((s->a == p1 && s->b == p2) || (s->a == p2 && s->b == p1)) && s->access == Net::ACCESS_ROAD) {
            ASSERT_TRUE(walk_only.remove_segment(sid).ok);
        }
    }
    Net::RouteQuery q;
    q.origin = p1;
    q.destination = p2;
    q.max_walk = 500.0;
    q.board_at = std::vector<NodeId>{NodeId(4294967295)};
    const auto on_foot = walk_only.find_route(q);
    ASSERT_TRUE(on_foot.found);
    ASSERT_EQ(on_foot.legs.size(), 1u);
    EXPECT_EQ(on_foot.legs[0].kind, Net::LEG_WALK);
    EXPECT_NEAR(on_foot.length, 220.0, 1e-9);
    const auto by_car = drive(walk_only, p1, p2);
    ASSERT_TRUE(by_car.found);
    EXPECT_NEAR(by_car.length, 100.0 + 100.0 + 300.0 + 100.0 + 100.0, 1e-9);
    // Walking ignores one-way lanes.
    q.origin = top_right;
    q.destination = top_left;
    EXPECT_NEAR(net.find_route(q).length, 300.0, 1e-9);
}

TEST(CityNetwork, WalkingQueryWithinReachOrBoarding) {
    Net net;
    (void)road(net, {{0, 0, 0}, {400, 0, 0}});
    (void)road(net, {{400, 0, 0}, {800, 0, 0}});
    (void)road(net, {{800, 0, 0}, {800, 300, 0}}, 1, 0);
    const NodeId a = node_at(net, 0, 0);
    const NodeId m = node_at(net, 400, 0);
    const NodeId b = node_at(net, 800, 0);
    const NodeId c = node_at(net, 800, 300);
    Net::RouteQuery q;
    q.origin = a;
    q.destination = b;
    q.max_walk = 500.0;
    q.board_at = std::vector<NodeId>{NodeId(4294967295)};
    EXPECT_FALSE(net.find_route(q).found);  // 800 m is beyond the walk, and nothing may be boarded

    q.board_at = std::vector<NodeId>{m};
    const auto ride = net.find_route(q);
    ASSERT_TRUE(ride.found);
    ASSERT_EQ(ride.legs.size(), 2u);
    EXPECT_EQ(ride.legs[0].kind, Net::LEG_WALK);
    EXPECT_EQ(ride.legs[0].nodes.back(), m);
    EXPECT_EQ(ride.legs[1].kind, Net::LEG_DRIVE);
    EXPECT_EQ(ride.legs[1].nodes.front(), m);
    EXPECT_NEAR(ride.length, 800.0, 1e-9);

    // Boarding at the origin itself needs no walk.
    q.board_at = std::vector<NodeId>{a};
    const auto direct = net.find_route(q);
    ASSERT_TRUE(direct.found);
    ASSERT_EQ(direct.legs.size(), 1u);
    EXPECT_EQ(direct.legs[0].kind, Net::LEG_DRIVE);

    // Same node, unknown nodes, unknown class.
    EXPECT_TRUE(drive(net, a, a).found);
    EXPECT_TRUE(drive(net, a, a).legs.empty());
    EXPECT_FALSE(drive(net, a, NodeId(12345)).found);
    EXPECT_FALSE(drive(net, a, b, knotwork::VehicleClass{Net::VEHICLE_COUNT}).found);
    EXPECT_FALSE(drive(net, c, b).found);  // against the one-way
    q.origin = c;
    q.destination = b;
    q.board_at.reset();
    EXPECT_TRUE(net.find_route(q).found);  // 300 m on foot
}

TEST(CityNetwork, WalkingLimitOfInfinityHasNoLimit) {
    Net net;
    ASSERT_TRUE(net.add_footpath(line({{0, 0, 0}, {300, 0, 0}})).ok);
    Net::RouteQuery q;
    q.origin = node_at(net, 0, 0);
    q.destination = node_at(net, 300, 0);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double max_walk;
        bool found;
    } cases[] = {{inf, true}, {300.0, true}, {299.0, false}, {0.0, false}, {-inf, false}, {std::nan(""), false}};
    for (const auto& c : cases) {
        q.max_walk = c.max_walk;
        const auto r = net.find_route(q);
        EXPECT_EQ(r.found, c.found) << c.max_walk;
        if (r.found) {
            ASSERT_EQ(r.legs.size(), 1u);
            EXPECT_EQ(r.legs[0].kind, Net::LEG_WALK);
            EXPECT_NEAR(r.length, 300.0, 1e-9);
        }
    }
}

TEST(CityNetwork, RoadMeetingItselfGetsAJunction) {
    // Out east, up, back west and down across its own first piece at (50, 0).
    const auto figure = [](double z) { return line({{0, 0, 0}, {100, 0, 0}, {100, 50, z}, {50, 50, z}, {50, -50, z}}); };
    {
        Net net;
        const auto r = net.add_road(figure(0.0), 1, 1);
        ASSERT_TRUE(r.ok) << r.error;
        const NodeId x = node_at(net, 50, 0);
        ASSERT_FALSE(x.is_none());
        EXPECT_EQ(r.segments.size(), 3u);  // in, the loop, out
        EXPECT_EQ(segments_at(net, x), 3u);
        // Straight through the junction rather than round the loop.
        EXPECT_NEAR(drive(net, node_at(net, 0, 0), node_at(net, 50, -50)).length, 100.0, 1e-9);
        Net copy;
        ASSERT_TRUE(copy.load_json(net.to_json())) << copy.get_last_error();
    }
    {
        // Raised where it comes back over: it passes over itself.
        Net net;
        const auto r = net.add_road(figure(Net::PASS_HEIGHT + 1.0), 1, 1);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.segments.size(), 1u);
        EXPECT_EQ(node_at(net, 50, 0), NodeId::none());
    }
    {
        // Ending on its own first piece: the end is a junction there.
        Net net;
        const auto r = net.add_road(line({{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {50, 50, 0}, {50, 0.2, 0}}), 1, 1);
        ASSERT_TRUE(r.ok) << r.error;
        const NodeId x = node_at(net, 50, 0);
        ASSERT_FALSE(x.is_none());
        EXPECT_EQ(r.segments.size(), 2u);
        EXPECT_EQ(segments_at(net, x), 2u);
        EXPECT_EQ(net.node_count(), 2u);
    }
}

TEST(CityNetwork, AccessMasksFollowOneRuleInEditsAndLoads) {
    const struct {
        uint32_t access;
        bool valid;
    } cases[] = {{Net::ACCESS_ROAD, true},  {Net::ACCESS_FOOTPATH, true}, {0, true},
                 {Net::ACCESS_BITS, true},  {1u << 10, false},            {0x80000000u, false}};
    for (const auto& c : cases) {
        Net net;
        const auto a = net.add_road(line({{0, 0, 0}, {100, 0, 0}}), 1, 1, 0, c.access);
        const auto f = net.add_footpath(line({{0, 20, 0}, {100, 20, 0}}), 0, c.access);
        const auto k = net.add_curve({.a = {0, 40, 0}, .c0 = {30, 60, 0}, .c1 = {60, 60, 0}, .b = {100, 40, 0}, .steps = 8, .access = c.access});
        for (const auto* r : {&a, &f, &k}) {
            EXPECT_EQ(r->ok, c.valid) << c.access;
            EXPECT_EQ(r->error, c.valid ? "" : "a road has an unknown access");
        }
        // Whatever an edit accepts, a load of the saved graph accepts too.
        Net loaded;
        EXPECT_TRUE(loaded.load_json(net.to_json())) << c.access << ": " << loaded.get_last_error();
        EXPECT_EQ(loaded.to_json(), net.to_json());
        // And what a load refuses, an edit refuses.
        Net one;
        (void)one.add_road(line({{0, 0, 0}, {100, 0, 0}}), 1, 1);
        json d = one.to_dict();
        d["segments"][0]["access"] = c.access;
        EXPECT_EQ(loaded.load_dict(d), c.valid) << c.access;
    }
}

TEST(CityNetwork, StopChecks) {
    Net net;
    (void)road(net, {{0, 0, 0}, {100, 0, 0}});
    (void)net.add_footpath(line({{0, 0, 0}, {0, -50, 0}}));
    (void)net.add_road(line({{300, 0, 0}, {400, 0, 0}}), 2, 2, 0, Net::ACCESS_VEHICLES);
    (void)net.add_road(line({{300, 100, 0}, {400, 100, 0}}), 2, 2, 0, Net::ACCESS_VEHICLES | Net::ACCESS_WALK);
    const uint32_t bus = knotwork::vehicle_bit(Net::VEHICLE_BUS);
    struct Case {
        NodeId node;
        bool ok;
        const char* reason;
    };
    const Case cases[] = {
        {node_at(net, 0, 0), true, ""},        {node_at(net, 100, 0), true, ""},
        {node_at(net, 0, -50), false, "serves"}, {node_at(net, 300, 0), false, "walk"},
        {node_at(net, 300, 100), false, "crossing"}, {NodeId(999), false, "node"},
    };
    for (const Case& c : cases) {
        const auto r = net.check_stop(c.node, bus);
        EXPECT_EQ(r.ok, c.ok) << c.node;
        EXPECT_EQ(r.reason, c.reason) << c.node;
    }
}

TEST(CityNetwork, ControlArmsAndNodeControls) {
    Net net;
    (void)road(net, {{0, 0, 0}, {100, 0, 0}}, 2, 1);    // east arm, a end at the centre
    (void)road(net, {{0, 100, 0}, {0, 0, 0}}, 1, 0);    // one-way from the north into the centre
    (void)road(net, {{-100, 0, 0}, {0, 0, 0}});         // west arm
    (void)net.add_footpath(line({{0, 0, 0}, {0, -100, 0}}));
    const NodeId c = node_at(net, 0, 0);
    const auto arms = net.get_control_arms(c);
    ASSERT_EQ(arms.size(), 4u);
    // East (0), north (pi/2), west (pi), south (3pi/2).
    EXPECT_NEAR(arms[0].direction.x, 1.0, 1e-12);
    EXPECT_EQ(arms[0].in, 1);
    EXPECT_EQ(arms[0].out, 2);
    EXPECT_NEAR(arms[1].direction.y, 1.0, 1e-12);
    EXPECT_EQ(arms[1].in, 1);
    EXPECT_EQ(arms[1].out, 0);
    EXPECT_NEAR(arms[2].direction.x, -1.0, 1e-12);
    EXPECT_EQ(arms[3].in, 0);  // walkers only
    EXPECT_EQ(arms[3].out, 0);
    EXPECT_TRUE(net.get_control_arms(NodeId(999)).empty());

    net.take_changes();
    EXPECT_TRUE(net.set_node_control(c, Net::CONTROL_PRIORITY, Net::NODE_STOP | 64));
    EXPECT_EQ(net.get_node(c)->control, Net::CONTROL_PRIORITY);
    EXPECT_EQ(net.get_node(c)->flags, Net::NODE_STOP | 64);
    EXPECT_EQ(net.take_changes().nodes, std::vector<NodeId>{c});
    EXPECT_FALSE(net.set_node_control(c, knotwork::NodeControl{9}, 0));
    EXPECT_FALSE(net.set_node_control(NodeId(999), Net::CONTROL_NONE, 0));
    EXPECT_TRUE(net.take_changes().nodes.empty());
}

json all_reals(const json& v) {
    if (v.is_number_integer()) return json(double(v.get<int64_t>()));
    if (v.is_array() || v.is_object()) {
        json out = v;
        for (auto it = out.begin(); it != out.end(); ++it) *it = all_reals(*it);
        return out;
    }
    return v;
}

Net sample() {
    Net net;
    (void)road(net, {{-100, 0, 0}, {100, 0, 0}}, 2, 2, 0x0304);
    (void)road(net, {{0, -100, 0.5}, {0, 100, 0.25}}, 1, 0, -7);
    (void)net.add_footpath(line({{100, 0, 0}, {130, 40.125, 1.5}}));
    (void)net.add_curve({.a = {-100, 0, 0}, .c0 = {-150, 0, 0}, .c1 = {-150, 50, 0}, .b = {-100, 80, 0}, .steps = 4});
    net.set_node_control(NodeId(3), Net::CONTROL_SIGNALS, 8);
    return net;
}

TEST(CityNetwork, EqualGraphsGiveEqualText) {
    const Net a = sample();
    const std::string text = a.to_json();
    EXPECT_EQ(sample().to_json(), text);  // the same edits

    Net b;
    (void)road(b, {{5, 5, 0}, {9, 9, 0}});
    ASSERT_TRUE(b.load_dict(a.to_dict()));
    EXPECT_EQ(b.to_json(), text);

    // Straight from the text, and from text with every number a real.
    Net t;
    ASSERT_TRUE(t.load_json(text)) << t.get_last_error();
    EXPECT_EQ(t.to_json(), text);
    ASSERT_TRUE(t.load_json(all_reals(json::parse(text)).dump()));
    EXPECT_EQ(t.to_json(), text);
    EXPECT_EQ(a.to_dict(), json::parse(text));

    // A reader that gives every number back as a real.
    Net c;
    ASSERT_TRUE(c.load_dict(all_reals(json::parse(text))));
    EXPECT_EQ(c.to_json(), text);

    // A copy is equal and independent.
    Net d = a;
    EXPECT_EQ(d.to_json(), text);
    (void)road(d, {{300, 300, 0}, {400, 300, 0}});
    EXPECT_NE(d.to_json(), text);
    EXPECT_EQ(a.to_json(), text);

    // An edit and its undo by reload give the graph back.
    Net e = a;
    const json before = e.to_dict();
    (void)road(e, {{50, -50, 0}, {50, 50, 0}});
    ASSERT_TRUE(e.load_dict(before));
    EXPECT_EQ(e.to_json(), text);

    // Segments at a node come out in id order whatever order the file lists them.
    json shuffled = a.to_dict();
    std::reverse(shuffled["segments"].begin(), shuffled["segments"].end());
    std::reverse(shuffled["nodes"].begin(), shuffled["nodes"].end());
    Net f;
    ASSERT_TRUE(f.load_dict(shuffled));
    EXPECT_EQ(f.to_json(), text);
    for (const NodeId id : f.get_node_ids()) EXPECT_EQ(f.get_node(id)->segments, a.get_node(id)->segments);

    // Keys the graph does not know are passed over, however deep.
    json extra = a.to_dict();
    const json deep = json::parse(R"({"deep": [1, {"x": [2, "via"]}, null], "nodes": 3})");
    extra["extra"] = deep;
    extra["nodes"][0]["note"] = deep;
    extra["segments"][0]["note"] = deep;
    extra["segments"][0]["lanes"][0]["width"] = deep;
    Net g;
    ASSERT_TRUE(g.load_dict(extra)) << g.get_last_error();
    EXPECT_EQ(g.to_json(), text);
    ASSERT_TRUE(g.load_json(extra.dump())) << g.get_last_error();
    EXPECT_EQ(g.to_json(), text);

    // Routing and reads on a loaded graph answer as on the original.
    EXPECT_EQ(drive(f, NodeId(1), NodeId(2)).length, drive(a, NodeId(1), NodeId(2)).length);
}

TEST(CityNetwork, LoadKeepsIdsExactlyAndRefusesFractions) {
    Net net;
    json d = sample().to_dict();
    const int64_t big = (int64_t{1} << 46) + 3;
    d["segments"][0]["id"] = double(big);
    d["next_segment"] = big + 1;
    ASSERT_TRUE(net.load_dict(d)) << net.get_last_error();
    EXPECT_TRUE(net.has_segment(SegmentId(big)));
    const auto r = road(net, {{500, 500, 0}, {600, 500, 0}});
    EXPECT_EQ(r.segments.front(), SegmentId(big + 1));
    const auto changes = net.take_changes();
    EXPECT_TRUE(changes.all);
}

// The first segment row with points between its ends.
json& curved(json& d) {
    for (json& row : d["segments"]) {
        if (!row["via"].empty()) return row;
    }
    return d["segments"][0];
}

TEST(CityNetwork, LoadRecordsWhatDiffers) {
    Net net = sample();
    net.take_changes();
    // Reversing one segment's lanes in the saved form, as a type change does.
    json d = net.to_dict();
    json& row = d["segments"][1];
    const SegmentId id{row["id"].get<int64_t>()};
    json lanes = json::array();
    for (auto it = row["lanes"].rbegin(); it != row["lanes"].rend(); ++it) {
        lanes.push_back({{"dir", (*it)["dir"] == "forward" ? "backward" : "forward"}});
    }
    row["lanes"] = lanes;
    row["flags"] = 0x0600;
    ASSERT_TRUE(net.load_dict(d)) << net.get_last_error();
    EXPECT_EQ(net.get_segment(id)->flags, 0x0600);
    const auto changes = net.take_changes();
    EXPECT_FALSE(changes.all);
    EXPECT_EQ(changes.segments, std::vector<SegmentId>{id});
    const auto seg = net.get_segment(id);
    EXPECT_EQ(changes.nodes, (std::vector<NodeId>{seg->a, seg->b}));

    // The same graph again changes nothing.
    ASSERT_TRUE(net.load_json(net.to_json()));
    const auto none = net.take_changes();
    EXPECT_FALSE(none.all);
    EXPECT_TRUE(none.segments.empty() && none.nodes.empty());

    // An edit undone by a load keeps the edit's ids in the record.
    const json before = net.to_dict();
    const auto added = road(net, {{500, 500, 0}, {600, 500, 0}});
    ASSERT_TRUE(net.load_dict(before));
    const auto undone = net.take_changes();
    EXPECT_FALSE(undone.all);
    EXPECT_EQ(undone.segments, added.segments);
    EXPECT_EQ(undone.nodes.size(), 2u);
    EXPECT_FALSE(net.has_segment(added.segments.front()));

    // A graph loaded over a different one says all.
    Net other;
    (void)road(other, {{0, 0, 0}, {10, 0, 0}});
    other.take_changes();
    ASSERT_TRUE(other.load_dict(before));
    EXPECT_TRUE(other.take_changes().all);
}

TEST(CityNetwork, TypedLaneEditRecordsAsAReloadWould) {
    // Every segment of the sample in turn gets other lanes and flags, once in
    // place and once by rewriting its row and reloading: the same graph and
    // the same change record.
    const Net start = sample();
    for (const SegmentId id : start.get_segment_ids()) {
        for (const auto& lanes : {Net::make_lanes(0, 2), Net::make_lanes(3, 1), Net::make_lanes(0, 0)}) {
            Net typed = start;
            Net reloaded = start;
            typed.take_changes();
            reloaded.take_changes();
            const int64_t flags = (int64_t{5} << 8) | id.value();
            const auto r = typed.set_segment_lanes(id, lanes, flags);
            ASSERT_TRUE(r.ok) << r.error;
            json d = reloaded.to_dict();
            for (json& row : d["segments"]) {
                if (row["id"] != id.value()) continue;
                row["lanes"] = Net::lane_rows(lanes);
                row["flags"] = flags;
            }
            ASSERT_TRUE(reloaded.load_dict(d)) << reloaded.get_last_error();
            EXPECT_EQ(typed.to_json(), reloaded.to_json()) << id;
            const auto want = reloaded.take_changes();
            const auto got = typed.take_changes();
            ASSERT_FALSE(want.all);
            EXPECT_EQ(got.segments, want.segments) << id;
            EXPECT_EQ(got.nodes, want.nodes) << id;
            // Setting the same again records nothing.
            ASSERT_TRUE(typed.set_segment_lanes(id, lanes, flags).ok);
            const auto none = typed.take_changes();
            EXPECT_TRUE(none.segments.empty() && none.nodes.empty());
        }
    }
}

TEST(CityNetwork, TypedLaneEditRoutesAndRefusals) {
    Net net;
    const auto r = road(net, {{0, 0, 0}, {100, 0, 0}});
    ASSERT_TRUE(r.ok);
    const SegmentId id = r.segments.front();
    const auto s = net.get_segment(id);
    ASSERT_TRUE(drive(net, s->b, s->a).found);
    // One way from a to b now: the way back is gone from routing too.
    ASSERT_TRUE(net.set_segment_lanes(id, Net::make_lanes(2, 0), 9).ok);
    EXPECT_FALSE(drive(net, s->b, s->a).found);
    EXPECT_TRUE(drive(net, s->a, s->b).found);
    net.take_changes();
    const std::string before = net.to_json();
    const auto unknown = net.set_segment_lanes(SegmentId(id.value() + 1), Net::make_lanes(1, 1), 0);
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error, "no such road");
    const auto many = net.set_segment_lanes(id, Net::make_lanes(Net::MAX_LANES, 1), 0);
    EXPECT_FALSE(many.ok);
    EXPECT_EQ(many.error, "too many lanes");
    EXPECT_EQ(net.to_json(), before);
    const auto changes = net.take_changes();
    EXPECT_TRUE(changes.segments.empty() && changes.nodes.empty());
}

TEST(CityNetwork, DamagedInputLeavesTheGraphAsItWas) {
    const json good = sample().to_dict();
    struct Case {
        const char* name;
        std::function<void(json&)> damage;
    };
    const Case cases[] = {
        {"not an object", [](json& d) { d = json::array(); }},
        {"empty", [](json& d) { d = json::object(); }},
        {"wrong format", [](json& d) { d["format"] = "other"; }},
        {"no version", [](json& d) { d.erase("version"); }},
        {"future version", [](json& d) { d["version"] = 2; }},
        {"no nodes", [](json& d) { d.erase("nodes"); }},
        {"segments not a list", [](json& d) { d["segments"] = json::object(); }},
        {"node not an object", [](json& d) { d["nodes"][0] = 5; }},
        {"node id fraction", [](json& d) { d["nodes"][0]["id"] = 1.5; }},
        {"node id zero", [](json& d) { d["nodes"][0]["id"] = 0; }},
        {"node id too big", [](json& d) { d["nodes"][0]["id"] = int64_t{1} << 50; }},
        {"node id text", [](json& d) { d["nodes"][0]["id"] = "1"; }},
        {"duplicate node", [](json& d) { d["nodes"].push_back(d["nodes"][0]); }},
        {"node without x", [](json& d) { d["nodes"][1].erase("x"); }},
        {"node far away", [](json& d) { d["nodes"][1]["y"] = 1e30; }},
        {"unknown control", [](json& d) { d["nodes"][1]["control"] = 7; }},
        {"flags fraction", [](json& d) { d["nodes"][1]["flags"] = 0.5; }},
        {"duplicate segment", [](json& d) { d["segments"].push_back(d["segments"][0]); }},
        {"missing end node", [](json& d) { d["segments"][0]["b"] = 999; }},
        {"no via list", [](json& d) { d["segments"][0].erase("via"); }},
        {"via not a list", [](json& d) { d["segments"][0]["via"] = 3; }},
        {"odd via list", [](json& d) { curved(d)["via"].erase(0); }},
        {"via not a number", [](json& d) { curved(d)["via"][1] = "x"; }},
        {"via far away", [](json& d) { curved(d)["via"][2] = 1e12; }},
        {"lanes not a list", [](json& d) { d["segments"][0]["lanes"] = 2; }},
        {"lane direction", [](json& d) { d["segments"][0]["lanes"][0]["dir"] = "up"; }},
        {"lane without direction", [](json& d) { d["segments"][0]["lanes"][0] = json::object(); }},
        {"segment flags text", [](json& d) { d["segments"][1]["flags"] = "7"; }},
        {"access beyond its bits", [](json& d) { d["segments"][1]["access"] = 4096; }},
        {"next node below ids", [](json& d) { d["next_node"] = 2; }},
        {"next segment fraction", [](json& d) { d["next_segment"] = 99.5; }},
    };
    // Each damage is refused both as a parsed value and as text.
    for (const Case& c : cases) {
        json bad = good;
        c.damage(bad);
        for (const bool text : {false, true}) {
            Net net = sample();
            net.take_changes();
            const std::string before = net.to_json();
            EXPECT_FALSE(text ? net.load_json(bad.dump()) : net.load_dict(bad)) << c.name << text;
            EXPECT_FALSE(net.get_last_error().empty()) << c.name << text;
            EXPECT_EQ(net.to_json(), before) << c.name << text;
            EXPECT_FALSE(net.take_changes().all) << c.name << text;
            // The graph still works after a refused load.
            EXPECT_TRUE(road(net, {{700, 700, 0}, {800, 700, 0}}).ok) << c.name << text;
        }
    }
    // Text that is no JSON at all.
    const std::string good_text = good.dump();
    for (const std::string& bad : {std::string(), std::string("{"), good_text.substr(0, good_text.size() / 2),
                                   good_text + "x", std::string("null"), std::string("[1,2]")}) {
        Net net = sample();
        const std::string before = net.to_json();
        EXPECT_FALSE(net.load_json(bad)) << bad.size();
        EXPECT_FALSE(net.get_last_error().empty());
        EXPECT_EQ(net.to_json(), before);
    }
}

TEST(CityNetwork, ClearEmptiesAndReportsAll) {
    Net net = sample();
    net.take_changes();
    net.clear();
    EXPECT_TRUE(net.get_node_ids().empty());
    EXPECT_TRUE(net.get_segment_ids().empty());
    EXPECT_TRUE(net.take_changes().all);
    EXPECT_FALSE(net.take_changes().all);
    EXPECT_EQ(road(net, {{0, 0, 0}, {10, 0, 0}}).segments, std::vector<SegmentId>{SegmentId(1)});
}

}  // namespace
}  // namespace knotwork
