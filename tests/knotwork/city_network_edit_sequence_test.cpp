// Long random edit sequences on the road graph, checked against the graph's
// own invariants after every step.
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <pcg_random.hpp>

#include "knotwork/city_network.hpp"

namespace knotwork {
namespace {

using Net = CityNetwork;
using P = glm::dvec3;

// Every segment ends at its nodes; node lists and segment ends agree; no node
// is left without segments; ids are ascending and unique.
void check_invariants(const Net& net, const std::string& where) {
    const std::vector<int64_t> nodes = id_values(net.get_node_ids());
    const std::vector<int64_t> segments = id_values(net.get_segment_ids());
    ASSERT_TRUE(std::is_sorted(nodes.begin(), nodes.end())) << where;
    ASSERT_TRUE(std::is_sorted(segments.begin(), segments.end())) << where;
    std::set<std::pair<int64_t, int64_t>> from_segments;
    for (const int64_t id : segments) {
        const auto s = net.get_segment(knotwork::SegmentId(id));
        ASSERT_TRUE(s) << where;
        ASSERT_GE(s->points.size(), 2u) << where;
        const auto a = net.get_node(s->a);
        const auto b = net.get_node(s->b);
        ASSERT_TRUE(a && b) << where << " segment " << id;
        EXPECT_EQ(s->points.front(), a->position) << where << " segment " << id;
        EXPECT_EQ(s->points.back(), b->position) << where << " segment " << id;
        double length = 0.0;
        for (size_t i = 1; i < s->points.size(); ++i) {
            ASSERT_TRUE(std::isfinite(s->points[i].x) && std::isfinite(s->points[i].y)) << where;
            length += glm::distance(s->points[i - 1], s->points[i]);
        }
        EXPECT_NEAR(s->length, length, 1e-6) << where;
        EXPECT_GT(s->length, 0.0) << where << " segment " << id;
        from_segments.insert({s->a.value(), id});
        from_segments.insert({s->b.value(), id});
    }
    std::set<std::pair<int64_t, int64_t>> from_nodes;
    for (const int64_t id : nodes) {
        const auto n = net.get_node(knotwork::NodeId(id));
        EXPECT_FALSE(n->segments.empty()) << where << " node " << id;
        EXPECT_TRUE(std::is_sorted(n->segments.begin(), n->segments.end())) << where;
        for (const int64_t s : id_values(n->segments)) from_nodes.insert({id, s});
    }
    EXPECT_EQ(from_nodes, from_segments) << where;
}

// Random edits near a spot that moves over the map every 20 steps: roads
// (some raised), footpaths, curves and removals.
struct RandomEdits {
    pcg32 rng;
    glm::dvec2 spot{0.0};
    explicit RandomEdits(uint64_t seed) : rng(seed) {}

    // Whole numbers and reals of our own, the same on every platform.
    uint32_t below(uint32_t n) { return uint32_t((uint64_t(rng()) * n) >> 32); }
    // Points near the spot, on a 10 m raster with some 0.3 m off it (within
    // the snap distance of raster points).
    P near() {
        return P(spot.x + double(below(9)) * 10.0 - 40.0 + (below(4) == 0 ? 0.3 : 0.0),
                 spot.y + double(below(9)) * 10.0 - 40.0, 0.0);
    }
    // One edit; none (not ok, no error) when there is nothing to remove.
    Net::EditResult edit(Net& net, int step) {
        if (step % 20 == 0) spot = {double(below(5)) * 100.0 - 200.0, double(below(5)) * 100.0 - 200.0};
        const uint32_t what = below(10);
        if (what < 5) {
            std::vector<P> points;
            const int n = 2 + int(below(3));
            const double z = below(5) == 0 ? 6.0 : 0.0;
            for (int i = 0; i < n; ++i) points.push_back(near() + P(0, 0, z));
            return net.add_road(points, 1 + int(below(2)), int(below(2)));
        }
        if (what < 6) return net.add_footpath(std::vector<P>{near(), near()});
        if (what < 7) return net.add_curve({.a = near(), .c0 = near(), .c1 = near(), .b = near(), .steps = 1 + int(below(12))});
        const std::vector<int64_t> ids = id_values(net.get_segment_ids());
        if (ids.empty()) return {};
        Net::EditResult r = net.remove_segment(knotwork::SegmentId(ids[below(uint32_t(ids.size()))]));
        EXPECT_TRUE(r.ok) << "step " << step << ": " << r.error;
        return r;
    }
};

TEST(CityNetworkEditSequence, RandomEditsKeepTheGraphWhole) {
    RandomEdits edits(20240611u);
    Net net;
    for (int step = 0; step < 300; ++step) {
        const std::string where = "step " + std::to_string(step);
        const std::string before_text = net.to_json();
        const Net::EditResult r = edits.edit(net, step);
        if (!r.ok && r.error.empty()) continue;
        if (::testing::Test::HasFatalFailure()) return;
        if (!r.ok) {
            EXPECT_EQ(net.to_json(), before_text) << where << ": " << r.error;
        }
        check_invariants(net, where);
        if (::testing::Test::HasFatalFailure()) return;

        // Text round trips through both loaders keep the graph exactly.
        if (step % 25 == 0) {
            const std::string text = net.to_json();
            Net copy;
            ASSERT_TRUE(copy.load_json(text)) << where << ": " << copy.get_last_error();
            EXPECT_EQ(copy.to_json(), text) << where;
            ASSERT_TRUE(copy.load_dict(net.to_dict())) << where << ": " << copy.get_last_error();
            EXPECT_EQ(copy.to_json(), text) << where;
        }
    }
    EXPECT_GT(net.segment_count(), 20u);
}

// A patch between the graphs before and after each edit turns either into
// the other exactly (text, stamp, and the spatial grid the next edit
// searches), recording the change a load of the other would; a patch of
// another graph is refused.
TEST(CityNetworkEditSequence, PatchesTurnEachGraphIntoTheOther) {
    RandomEdits edits(77u);
    Net net;
    const auto same_record = [](Net::Changes got, Net::Changes want, const std::string& where) {
        EXPECT_EQ(got.all, want.all) << where;
        EXPECT_EQ(got.segments, want.segments) << where;
        EXPECT_EQ(got.nodes, want.nodes) << where;
    };
    for (int step = 0; step < 200; ++step) {
        const std::string where = "step " + std::to_string(step);
        const Net before = net;
        const Net::EditResult r = edits.edit(net, step);
        if (!r.ok) continue;
        net.take_changes();
        const Net::Patch back = net.patch_to(before);
        ASSERT_FALSE(back.empty()) << where;

        const std::string after = net.to_json();
        const uint64_t after_stamp = net.stamp();

        // Back: the graph before, with its stamp and the record of a load.
        Net loaded = net;
        ASSERT_TRUE(net.apply(back)) << where;
        ASSERT_TRUE(loaded.load_json(before.to_json()));
        EXPECT_EQ(net.to_json(), before.to_json()) << where;
        EXPECT_EQ(net.stamp(), before.stamp()) << where;
        same_record(net.take_changes(), loaded.take_changes(), where);
        // Forth again by the reversed patch, which the graph's stamp now takes.
        ASSERT_TRUE(net.apply(back.reversed())) << where;
        EXPECT_EQ(net.to_json(), after) << where;
        EXPECT_EQ(net.stamp(), after_stamp) << where;
        net.take_changes();
        // Applied twice, the patch finds a graph of another stamp.
        Net twice = before;
        EXPECT_FALSE(twice.apply(back)) << where;
        EXPECT_FALSE(twice.get_last_error().empty());
        EXPECT_EQ(twice.to_json(), before.to_json()) << where;
        // The next edit finds the same roads to join on the patched graph (its
        // spatial grid kept through the patches) as on the graph read back.
        ASSERT_TRUE(loaded.load_json(after));
        RandomEdits twin = edits;
        (void)edits.edit(net, step + 1);
        (void)twin.edit(loaded, step + 1);
        ASSERT_EQ(net.to_json(), loaded.to_json()) << where;
        net.take_changes();
    }
    // A whole graph from nothing: many rows come at once, and the record says all.
    Net empty;
    empty.take_changes();
    Net::Patch all = empty.patch_to(net);
    EXPECT_EQ(all.segment_count(), net.segment_count());
    ASSERT_TRUE(empty.apply(all));
    EXPECT_EQ(empty.to_json(), net.to_json());
    EXPECT_TRUE(empty.take_changes().all);
    EXPECT_GT(net.segment_count(), 20u);
}

TEST(CityNetworkEditSequence, RoutesAgreeWithAPlainSearch) {
    // On a random graph of two-way roads, the route length from A* equals a
    // plain relaxation over all segments (Bellman-Ford) for every pair tried.
    pcg32 rng(7u);
    const auto below = [&](uint32_t n) { return uint32_t((uint64_t(rng()) * n) >> 32); };
    Net net;
    for (int i = 0; i < 60; ++i) {
        std::vector<P> points{{below(30) * 13.0, below(30) * 13.0, 0.0}, {below(30) * 13.0, below(30) * 13.0, 0.0}};
        (void)net.add_road(points, 1, 1);
    }
    const std::vector<NodeId> nodes = net.get_node_ids();
    ASSERT_GT(nodes.size(), 10u);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::tuple<NodeId, NodeId, double>> edges;
    for (const SegmentId sid : net.get_segment_ids()) {
        const auto s = net.get_segment(sid);
        edges.emplace_back(s->a, s->b, s->length);
    }
    for (int trial = 0; trial < 10; ++trial) {
        const NodeId from = nodes[below(uint32_t(nodes.size()))];
        std::map<NodeId, double> dist;
        for (const NodeId n : nodes) dist[n] = inf;
        dist[from] = 0.0;
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [a, b, length] : edges) {
                for (const auto& [u, v] : {std::pair{a, b}, std::pair{b, a}}) {
                    if (dist[u] + length < dist[v]) {
                        dist[v] = dist[u] + length;
                        changed = true;
                    }
                }
            }
        }
        for (const NodeId to : nodes) {
            Net::RouteQuery q;
            q.origin = from;
            q.destination = to;
            const auto r = net.find_route(q);
            ASSERT_EQ(r.found, dist[to] < inf) << from << " -> " << to;
            if (r.found) {
                EXPECT_NEAR(r.length, dist[to], 1e-6) << from << " -> " << to;
                // The leg is a connected walk from origin to destination.
                if (!r.legs.empty()) {
                    const auto& leg = r.legs[0];
                    EXPECT_EQ(leg.nodes.front(), from);
                    EXPECT_EQ(leg.nodes.back(), to);
                    for (size_t k = 0; k < leg.segments.size(); ++k) {
                        const auto s = net.get_segment(leg.segments[k]);
                        EXPECT_EQ(leg.forward[k] ? s->a : s->b, leg.nodes[k]);
                        EXPECT_EQ(leg.forward[k] ? s->b : s->a, leg.nodes[k + 1]);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace knotwork
