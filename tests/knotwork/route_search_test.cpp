/*
 * Checks route searches against slower or independent answers. Trees from shortest_tree are held
 * against a plain relaxation and against find_route, walking searches that stop at a node or are
 * guided to one against a search of the whole reach, and walk_length against the walking leg of
 * find_route. Eight threads then route on one network and must repeat the answers of a single
 * thread. The last test edits random networks step by step, updates kept costs from the changed
 * links and compares them with a fresh search. Random choices come from fixed seeds, so a failure
 * can be repeated.
 */
#include "knotwork/route_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <pcg_random.hpp>

#include "knotwork/city_network.hpp"

namespace knotwork {
namespace {

using Net = CityNetwork;
using P = glm::dvec3;

constexpr double INF = std::numeric_limits<double>::infinity();

// A small town: a 6 x 6 grid of two-way streets 40 m apart, one street made
// one-way by a parallel one-way road, a footpath and a bus-only lane.
Net town() {
    Net net;
    // Streets at 0, 40 and so on up to 200 in both directions cross at 36 points. The road added
    // at y = -30 touches none of them, so the searches also meet nodes they cannot reach.
    for (int j = 0; j < 6; ++j) {
        (void)net.add_road(std::vector<P>{{0, j * 40.0, 0}, {200, j * 40.0, 0}}, 1, 1);
        (void)net.add_road(std::vector<P>{{j * 40.0, 0, 0}, {j * 40.0, 200, 0}}, 1, 1);
    }
    (void)net.add_road(std::vector<P>{{0, -30, 0}, {200, -30, 0}}, 1, 0);
    (void)net.add_footpath(std::vector<P>{{200, 200, 0}, {260, 260, 0}});
    (void)net.add_road(std::vector<P>{{200, 0, 0}, {260, -40, 0}}, 1, 1, 0, knotwork::vehicle_bit(Net::VEHICLE_BUS));
    net.take_changes();
    return net;
}

// Streets at odd angles and spacings, and curves across them: lengths whose
// sums round, and ties that are ties only to within rounding.
Net curvy() {
    Net net;
    const double c = std::cos(0.3);
    const double s = std::sin(0.3);
    // Turns by 0.3 radians and then shifts, so coordinates and lengths are not round numbers: the
    // grid's first corner lands on (3.7, -1.3).
    const auto at = [&](double x, double y) { return P{c * x - s * y + 3.7, s * x + c * y - 1.3, 0.0}; };
    for (int j = 0; j < 6; ++j) {
        (void)net.add_road(std::vector<P>{at(0, j * 37.3), at(186.5, j * 37.3)}, 1, 1);
        (void)net.add_road(std::vector<P>{at(j * 37.3, 0), at(j * 37.3, 186.5)}, 1, 1);
    }
    Net::Curve arc;
    arc.a = at(-20.0, 10.0);
    arc.c0 = at(60.0, 250.0);
    arc.c1 = at(150.0, -60.0);
    arc.b = at(210.0, 170.0);
    arc.steps = 24;
    (void)net.add_curve(arc);
    // The same record is filled again for the second curve; its 24 steps stay in force.
    arc.a = at(93.25, -30.0);
    arc.c0 = at(-40.0, 90.0);
    arc.c1 = at(230.0, 100.0);
    arc.b = at(93.25, 220.0);
    (void)net.add_curve(arc);
    net.take_changes();
    return net;
}

// Plain relaxation over every link until nothing changes.
std::vector<double> bellman_ford(const RouteGraph& g, int32_t origin, const std::vector<double>& costs) {
    // Indexed by the graph's dense node number, not by node id.
    std::vector<double> dist(size_t(g.node_count()), INF);
    dist[size_t(origin)] = 0.0;
    // Each pass goes over all links, and the loop ends after a pass that improves nothing, which
    // relies on costs that are not negative. INF needs no special case: INF plus a cost is not
    // below INF, so a closed link or a tail not reached yet changes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t k = 0; k < g.link_count(); ++k) {
            const double d = dist[size_t(g.link_tail(k))] + costs[size_t(k)];
            if (d < dist[size_t(g.link_head(k))]) {
                dist[size_t(g.link_head(k))] = d;
                changed = true;
            }
        }
    }
    return dist;
}

TEST(RouteSearch, ShortestTreeMatchesAPlainRelaxation) {
    const Net net = town();
    const auto graph = net.route_graph();
    const RouteGraph& g = *graph;
    // More than the 36 crossings, as the ends of the extra roads are nodes too.
    ASSERT_GT(g.node_count(), 36);
    pcg32 rng(3u);
    // Per-link costs as a loaded network has them; some links closed.
    std::vector<double> costs = g.costs_for(knotwork::vehicle_bit(Net::VEHICLE_CAR));
    for (double& c : costs) {
        // One draw in 16 closes the link; the others scale its cost by a factor from 1 to just
        // below 2. A cost that is INF already stays INF.
        c = (rng() & 15u) == 0 ? INF : c * (1.0 + std::ldexp(double(rng()), -32));
    }
    // One object serves all origins, so results left over from an earlier tree would show up as
    // errors.
    RouteSearch search;
    for (int32_t origin = 0; origin < g.node_count(); origin += 5) {
        search.shortest_tree(g, origin, costs);
        const std::vector<double> want = bellman_ford(g, origin, costs);
        for (int32_t v = 0; v < g.node_count(); ++v) {
            const double d = search.distances()[size_t(v)];
            const int32_t k = search.predecessors()[size_t(v)];
            if (want[size_t(v)] == INF) {
                EXPECT_EQ(d, INF) << origin << " -> " << v;
                EXPECT_EQ(k, -1);
                continue;
            }
            // Compared with a tolerance, since paths of equal length can be summed in different
            // orders and round differently.
            EXPECT_NEAR(d, want[size_t(v)], 1e-9) << origin << " -> " << v;
            // The origin has no link before it, so it shares the -1 with unreached nodes; its
            // distance of 0 tells it apart.
            if (v == origin) {
                EXPECT_EQ(k, -1);
                continue;
            }
            // The predecessor link ends here and completes a shortest path.
            ASSERT_GE(k, 0);
            EXPECT_EQ(g.link_head(k), v);
            EXPECT_NEAR(search.distances()[size_t(g.link_tail(k))] + costs[size_t(k)], d, 1e-9);
        }
    }
}

TEST(RouteSearch, ShortestTreeEdgeCases) {
    const Net net = town();
    const auto g = net.route_graph();
    const std::vector<double> lengths(g->lengths().begin(), g->lengths().end());
    RouteSearch search;
    // Just below and just above the valid indices. The result must still hold one entry per node.
    for (const int32_t origin : {-1, g->node_count()}) {
        search.shortest_tree(*g, origin, lengths);
        ASSERT_EQ(search.distances().size(), size_t(g->node_count()));
        for (const double d : search.distances()) EXPECT_EQ(d, INF);
    }
    // Too few costs reach nothing either; an empty graph has no nodes.
    search.shortest_tree(*g, 0, std::vector<double>(3, 1.0));
    // Node 0 is the origin itself, and even that does not count as reached.
    EXPECT_EQ(search.distances()[0], INF);
    // The temporary network and its graph live until the call returns.
    search.shortest_tree(*Net().route_graph(), 0, {});
    EXPECT_TRUE(search.distances().empty());
}

TEST(RouteSearch, LengthCostsGiveFindRouteLengths) {
    const Net net = town();
    const auto g = net.route_graph();
    // The town has a road for buses alone, so the two vehicles can reach different nodes.
    for (const knotwork::VehicleClass vehicle : {Net::VEHICLE_CAR, Net::VEHICLE_BUS}) {
        const std::vector<double> costs = g->costs_for(knotwork::vehicle_bit(vehicle));
        RouteSearch search;
        for (int32_t origin = 0; origin < g->node_count(); origin += 7) {
            search.shortest_tree(*g, origin, costs);
            for (int32_t v = 0; v < g->node_count(); ++v) {
                Net::RouteQuery q;
                q.origin = g->node_id(origin);
                q.destination = g->node_id(v);
                q.vehicle = vehicle;
                const Net::Route r = net.find_route(q);
                const double d = search.distances()[size_t(v)];
                // This includes v == origin, where the distance 0 demands that a route is found.
                ASSERT_EQ(r.found, d < INF) << origin << " -> " << v;
                if (r.found) {
                    EXPECT_NEAR(r.length, d, 1e-9);
                }
            }
        }
    }
}

// Plain relaxation on foot within a limit: the metres to every node, INF
// beyond the limit or out of reach.
std::vector<double> walk_relaxation(const RouteGraph& g, int32_t origin, double limit) {
    std::vector<double> costs = g.costs_for(RouteGraph::WALKER);
    std::vector<double> dist = bellman_ford(g, origin, costs);
    // Cutting off after the full relaxation equals stopping at the limit during it: costs are not
    // negative, so the way to a node within the limit stays within it. A node exactly at the limit
    // is kept, which leaves the origin at limit 0.
    for (double& d : dist) d = d <= limit ? d : INF;
    return dist;
}

TEST(RouteSearch, SettleAndReachStopAtTheirNodeWithTheWholeSearchsCost) {
    for (const Net& net : {town(), curvy()}) {
        const auto graph = net.route_graph();
        const RouteGraph& g = *graph;
        // Three objects, because whole must keep its result for one origin while the other two
        // search anew for each node.
        RouteSearch whole;
        RouteSearch stopped;
        RouteSearch guided;
        // In the town, 0 admits just the origin and its zero cost, 90 covers two blocks of 40 m
        // but not three, and INF sets no bound.
        for (const double limit : {0.0, 90.0, 500.0, INF}) {
            for (int32_t origin = 0; origin < g.node_count(); origin += 6) {
                // A source is a node together with the cost it starts from.
                const std::pair<int32_t, double> source[] = {{origin, 0.0}};
                // Target -1 names no node, so the search settles all it can within the limit and
                // returns true.
                EXPECT_TRUE(whole.settle(g, source, -1, RouteGraph::WALKER, limit));
                const std::vector<double> want = walk_relaxation(g, origin, limit);
                for (int32_t v = 0; v < g.node_count(); ++v) {
                    ASSERT_EQ(whole.reached(v), want[size_t(v)] < INF) << origin << " -> " << v << " within " << limit;
                    if (whole.reached(v)) {
                        // A tolerance here but equality below: the relaxation may have summed a
                        // tied path, whereas the three searches must agree to the bit.
                        EXPECT_NEAR(whole.cost(v), want[size_t(v)], 1e-9);
                    }
                    // Stopped there, or guided there: the same answer, to the
                    // bit; stopped, the same links too.
                    ASSERT_EQ(stopped.settle(g, source, v, RouteGraph::WALKER, limit), whole.reached(v));
                    ASSERT_EQ(guided.reach(g, source, v, RouteGraph::WALKER, limit), whole.reached(v))
                        << origin << " -> " << v << " within " << limit;
                    EXPECT_EQ(stopped.reached(v), whole.reached(v));
                    if (!whole.reached(v)) continue;
                    EXPECT_EQ(stopped.cost(v), whole.cost(v));
                    EXPECT_EQ(guided.cost(v), whole.cost(v)) << origin << " -> " << v << " within " << limit;
                    // Paths are compared for the stopped search alone. The guided one has to match
                    // in cost, not in its choice among tied paths.
                    EXPECT_EQ(stopped.path_to(g, v), whole.path_to(g, v));
                }
            }
        }
    }
}

TEST(RouteSearch, WalkLengthIsTheWalkingLegOfFindRoute) {
    for (const Net& net : {town(), curvy()}) {
        const std::vector<NodeId> ids = net.get_node_ids();
        // Comparisons with NaN are false, so this limit shows whether both calls treat it alike.
        for (const double limit : {0.0, 90.0, 500.0, INF, std::numeric_limits<double>::quiet_NaN()}) {
            for (size_t i = 0; i < ids.size(); i += 4) {
                for (size_t j = 0; j < ids.size(); j += 3) {
                    if (i == j) continue;
                    Net::RouteQuery q;
                    q.origin = ids[i];
                    q.destination = ids[j];
                    q.max_walk = limit;
                    q.board_at = std::vector<NodeId>{};  // boarding nothing
                    const Net::Route r = net.find_route(q);
                    const std::optional<double> walked = net.walk_length(ids[i], ids[j], limit);
                    // walk_length must give a value exactly when the route is found and consists
                    // of a single walking leg.
                    const bool on_foot = r.found && r.legs.size() == 1 && r.legs[0].kind == Net::LEG_WALK;
                    ASSERT_EQ(walked.has_value(), on_foot) << i << " -> " << j << " within " << limit;
                    if (on_foot) {
                        EXPECT_EQ(*walked, r.length);
                    }
                }
            }
        }
        // An unknown id at either end gives no length, even without a limit.
        EXPECT_FALSE(net.walk_length(ids[0], NodeId(987654), INF));
        EXPECT_FALSE(net.walk_length(NodeId(987654), ids[0], INF));
    }
}

// Every route and tree one thread gets, from a fixed list of queries.
struct Answers {
    std::vector<Net::Route> routes;
    std::vector<std::vector<double>> distances;
    std::vector<std::vector<int32_t>> predecessors;
};

bool same_route(const Net::Route& x, const Net::Route& y) {
    // Lengths are compared exactly. The number of legs comes first, since the loop below indexes
    // both lists with one counter.
    if (x.found != y.found || x.length != y.length || x.legs.size() != y.legs.size()) return false;
    for (size_t i = 0; i < x.legs.size(); ++i) {
        const Net::RouteLeg& a = x.legs[i];
        const Net::RouteLeg& b = y.legs[i];
        if (a.kind != b.kind || a.segments != b.segments || a.forward != b.forward || a.nodes != b.nodes) return false;
    }
    return true;
}

TEST(RouteSearch, ThreadsRoutingOneGraphGetOneThreadsAnswers) {
    const Net net = town();
    const std::vector<int64_t> ids = id_values(net.get_node_ids());
    std::vector<Net::RouteQuery> queries;
    for (size_t i = 0; i < ids.size(); i += 3) {
        for (size_t j = 1; j < ids.size(); j += 11) {
            Net::RouteQuery q;
            q.origin = knotwork::NodeId(ids[i]);
            q.destination = knotwork::NodeId(ids[j]);
            // Worked through: i = 0, j = 12 is a car with no limit on walking; i = 3, j = 12 is a
            // bus with 90 m. Where i + j is not a multiple of 3, max_walk keeps its default.
            q.vehicle = int((i + j) % 2) == 0 ? Net::VEHICLE_CAR : Net::VEHICLE_BUS;
            if ((i + j) % 3 == 0) q.max_walk = (i % 2) != 0 ? 90.0 : INF;
            queries.push_back(q);
        }
    }
    // Runs once alone and once in each thread. The search object and the costs are local to the
    // call, so the threads share just the network with its graph and the query list, which they
    // only read.
    const auto answer = [&](const Net& on) {
        Answers a;
        RouteSearch search;
        const auto g = on.route_graph();
        const std::vector<double> costs = g->costs_for(knotwork::vehicle_bit(Net::VEHICLE_CAR));
        for (const Net::RouteQuery& q : queries) a.routes.push_back(on.find_route(q));
        for (int32_t origin = 0; origin < g->node_count(); origin += 4) {
            search.shortest_tree(*g, origin, costs);
            a.distances.emplace_back(search.distances().begin(), search.distances().end());
            a.predecessors.emplace_back(search.predecessors().begin(), search.predecessors().end());
        }
        return a;
    };
    // Uses net and not shared, whose graph must still be unbuilt when the threads start.
    const Answers alone = answer(net);
    // A fresh copy has no routing graph yet: the threads race to build it.
    for (int round = 0; round < 2; ++round) {
        Net shared = town();
        constexpr int THREADS = 8;
        // Sized before the first thread starts: each thread assigns its own element, and the
        // vector does not grow while they run.
        std::vector<Answers> got(THREADS);
        std::vector<std::thread> threads;
        // t is captured by value, because the loop changes it while earlier threads are still
        // running.
        for (int t = 0; t < THREADS; ++t) threads.emplace_back([&, t] { got[size_t(t)] = answer(shared); });
        // got may be read only after all threads have been joined.
        for (std::thread& t : threads) t.join();
        for (int t = 0; t < THREADS; ++t) {
            ASSERT_EQ(got[size_t(t)].routes.size(), alone.routes.size());
            for (size_t i = 0; i < alone.routes.size(); ++i) {
                EXPECT_TRUE(same_route(got[size_t(t)].routes[i], alone.routes[i])) << "thread " << t << " query " << i;
            }
            EXPECT_EQ(got[size_t(t)].distances, alone.distances) << "thread " << t;
            // Requires the same choice among tied paths as well, not just equal distances.
            EXPECT_EQ(got[size_t(t)].predecessors, alone.predecessors) << "thread " << t;
        }
    }
}

}  // namespace
}  // namespace knotwork

namespace knotwork {
namespace {

// A road graph as plain tables, by id, to edit at will and build anew.
struct Tables {
    struct Segment {
        int64_t a = 0;
        int64_t b = 0;
        // Bit masks of who may travel from a to b and, in the next field, from b to a; 0 closes
        // that direction.
        uint32_t forward = 0;
        uint32_t backward = 0;
        double length = 0.0;
    };
    // An ordered map, so build writes the ids out in ascending order, which its binary search
    // depends on.
    std::map<int64_t, glm::dvec2> nodes;
    std::map<int64_t, Segment> segments;

    std::shared_ptr<const RouteGraph> build() const {
        std::vector<int64_t> ids;
        std::vector<glm::dvec2> at;
        for (const auto& [id, p] : nodes) {
            ids.push_back(id);
            at.push_back(p);
        }
        // Gives the position of an id in the sorted list, which serves as its index in the graph.
        // The id must be in nodes: for a missing one lower_bound yields the place of the next
        // larger id, and the segment would end at the wrong node.
        const auto dense = [&ids](int64_t id) {
            return int32_t(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
        };
        std::vector<RouteGraph::SegmentInput> rows;
        for (const auto& [id, s] : segments) rows.push_back({id, dense(s.a), dense(s.b), s.forward, s.backward, s.length});
        // The rows must be complete before this line, because dense reads ids by reference and ids
        // is moved away here.
        return std::make_shared<const RouteGraph>(std::move(ids), std::move(at), rows);
    }
};

using Costs = absl::flat_hash_map<int64_t, double>;
using Settled = std::vector<std::pair<double, int64_t>>;

// What a fresh settle gives: (cost, node id) in its order.
Settled fresh_settle(const RouteGraph& g, int64_t origin, uint32_t who, double limit) {
    RouteSearch search;
    // The id is looked up in the graph at hand, since the index of a node can differ from one
    // graph to the next.
    const std::pair<int32_t, double> source[] = {{g.index_of(NodeId(origin)), 0.0}};
    EXPECT_TRUE(search.settle(g, source, -1, who, limit));
    Settled out;
    for (const int32_t v : search.settled()) out.emplace_back(search.cost(v), g.node_id(v).value());
    return out;
}

TEST(RouteSearch, FollowingTheChangedLinksGivesWhatAFreshSettleGives) {
    // Random networks: a jittered grid (some of its lengths whole metres,
    // so that equal sums are common) with diagonals, then random edits:
    // links made, segments split (sometimes on an id used before), taken
    // away, turned one-way or round, lengthened, and undone. Kept costs
    // followed through each change equal a fresh settle to the bit.
    const uint32_t CAR = 1u << 1;
    const uint32_t BUS = 1u << 2;
    // 40 seeds, 60 steps and 4 kept searches make 9600 comparisons with a fresh settle.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        pcg32 rng(seed);
        // A 32-bit draw times 2 to the power of -32 lies in [0, 1) and is then stretched over lo
        // to hi.
        const auto real = [&rng](double lo, double hi) { return lo + (hi - lo) * std::ldexp(double(rng()), -32); };
        Tables t;
        // Gives 4 to 9 nodes a side.
        const int side = 4 + int(rng(6));
        const bool whole = rng(2) == 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) t.nodes[y * side + x + 1] = {x * 50.0 + real(-8, 8), y * 50.0 + real(-8, 8)};
        }
        int64_t next_segment = 1;
        // The grid uses ids from 1 to side * side, so with 4 a side the first new node is 17.
        int64_t next_node = side * side + 1;
        const auto length_of = [&](int64_t a, int64_t b) {
            const double d = glm::distance(t.nodes[a], t.nodes[b]);
            // Sums of whole metres are exact, so equal paths really tie. In the other mode a link
            // is up to 20 percent longer than the straight line.
            return whole ? std::ceil(d) : d * real(1.0, 1.2);
        };
        const auto join = [&](int64_t a, int64_t b, uint32_t fwd, uint32_t bwd) {
            // The floor of 0.5 keeps a new length above zero when both ends coincide, as when a
            // node is joined to itself.
            t.segments[next_segment++] = {a, b, fwd, bwd, std::max(0.5, length_of(a, b))};
        };
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const int64_t v = y * side + x + 1;
                if (x + 1 < side) join(v, v + 1, CAR | BUS, CAR | BUS);
                // About one in five of these streets is closed to cars in one direction; about one
                // cell in four gets a diagonal for cars alone.
                if (y + 1 < side) join(v, v + side, CAR | BUS, rng(5) == 0 ? BUS : CAR | BUS);
                if (x + 1 < side && y + 1 < side && rng(4) == 0) join(v, v + side + 1, CAR, CAR);
            }
        }
        struct Kept {
            int64_t origin;
            uint32_t who;
            double limit;
            // Keyed by node id and not by index, because indices shift when nodes come and go.
            Costs costs;
        };
        std::vector<Kept> kept;
        std::shared_ptr<const RouteGraph> graph = t.build();
        for (int i = 0; i < 4; ++i) {
            const int64_t origin = 1 + int64_t(rng(uint32_t(side * side)));
            // Cars and buses take turns, and the fourth search has no limit.
            Kept k{origin, i % 2 == 0 ? CAR : BUS, i == 3 ? INF : real(60.0, 260.0), {}};
            for (const auto& [d, id] : fresh_settle(*graph, origin, k.who, k.limit)) k.costs[id] = d;
            kept.push_back(std::move(k));
        }
        // Whole copies of the tables, the latest at the back. An undo does not turn back the id
        // counters, so the id of an undone node lies free.
        std::vector<Tables> history;
        std::vector<RouteGraph::Link> gone;
        std::vector<RouteGraph::Link> made;
        RouteSearch search;
        for (int step = 0; step < 60; ++step) {
            std::vector<int64_t> segment_ids;
            for (const auto& entry : t.segments) segment_ids.push_back(entry.first);
            // 0 stands for no segment left, as segment ids start at 1.
            const int64_t some = segment_ids.empty() ? 0 : segment_ids[rng(uint32_t(segment_ids.size()))];
            const uint32_t op = rng(7);
            // With nothing to undo, op 6 goes on to the last branch below and shares it with op 5.
            if (op == 6 && !history.empty()) {  // undo
                t = history.back();
                history.pop_back();
            } else {
                history.push_back(t);
                // The second condition lets the branches below rely on some naming an existing
                // segment.
                if (op == 0 || some == 0) {  // a link between two nodes, maybe one new
                    std::vector<int64_t> node_ids;
                    for (const auto& entry : t.nodes) node_ids.push_back(entry.first);
                    const int64_t a = node_ids[rng(uint32_t(node_ids.size()))];
                    int64_t b = node_ids[rng(uint32_t(node_ids.size()))];
                    // A new node comes in for about a third of the draws, and also in place of a
                    // link from a node to itself.
                    if (b == a || rng(3) == 0) {
                        b = next_node++;
                        t.nodes[b] = t.nodes[a] + glm::dvec2{real(-40, 40), real(-40, 40)};
                    }
                    join(a, b, rng(3) == 0 ? CAR : CAR | BUS, rng(3) == 0 ? 0 : CAR | BUS);
                } else if (op == 1) {  // a split, on a new id or on the last one handed out
                    // A copy, because the erase on the next line would leave a reference dangling.
                    Tables::Segment s = t.segments[some];
                    t.segments.erase(some);
                    // The last id handed out is free when its node was undone or erased. Using it
                    // again puts a known id in a new place, so a cost kept under that id has to be
                    // corrected.
                    const int64_t m = rng(3) == 0 && !t.nodes.contains(next_node - 1) ? next_node - 1 : next_node++;
                    const double f = rng(2) == 0 ? 0.5 : real(0.1, 0.9);
                    t.nodes[m] = glm::mix(t.nodes[s.a], t.nodes[s.b], f);
                    // The two parts share the length by f: 100 at f = 0.25 becomes 25 and 75.
                    t.segments[next_segment++] = {s.a, m, s.forward, s.backward, s.length * f};
                    t.segments[next_segment++] = {m, s.b, s.forward, s.backward, s.length * (1.0 - f)};
                } else if (op == 2) {  // taken away, with its ends left alone
                    const Tables::Segment s = t.segments[some];
                    t.segments.erase(some);
                    for (const int64_t end : {s.a, s.b}) {
                        // A node that another segment still uses has to stay, as build could not
                        // find its index otherwise. An unused one goes in about half the cases, so
                        // nodes without links occur too.
                        const bool used = std::any_of(t.segments.begin(), t.segments.end(), [end](const auto& e) {
                            return e.second.a == end || e.second.b == end;
                        });
                        if (!used && rng(2) == 0) t.nodes.erase(end);
                    }
                } else if (op == 3) {  // one-way, or turned round
                    Tables::Segment& s = t.segments[some];
                    if (rng(2) == 0) {
                        std::swap(s.forward, s.backward);
                    } else {
                        // After an earlier swap forward may be 0 already, and then the segment is
                        // closed both ways.
                        s.backward = 0;
                    }
                } else if (op == 4) {  // made longer or shorter
                    t.segments[some].length *= real(0.7, 1.5);
                } else {  // several at once
                    for (int i = 0; i < 3 && !segment_ids.empty(); ++i) {
                        // The same id can be drawn twice; erasing a key that is gone does nothing.
                        t.segments.erase(segment_ids[rng(uint32_t(segment_ids.size()))]);
                    }
                    // The draw can be node 1 itself, which makes a loop. An end may have been
                    // erased in an earlier step; length_of looks nodes up with [], which puts a
                    // missing one back.
                    join(1, 1 + int64_t(rng(uint32_t(side * side))), CAR | BUS, CAR | BUS);
                }
            }
            // The origins stay: a node whose segments are all gone still stands.
            for (const Kept& k : kept) t.nodes.try_emplace(k.origin, glm::dvec2{0.0});
            const std::shared_ptr<const RouteGraph> now = t.build();
            // Compares the two graphs and gives the links that differ, which follow takes instead
            // of the old graph.
            RouteGraph::changed_links(*graph, *now, gone, made);
            for (Kept& k : kept) {
                // The costs passed in must belong to the graph before the change, while the index
                // of the origin must come from the new one.
                ASSERT_TRUE(search.follow(*now, now->index_of(NodeId(k.origin)), gone, made, k.who, k.limit, k.costs))
                    << "seed " << seed << " step " << step;
                Settled changed;
                for (const int32_t v : search.settled()) changed.emplace_back(search.cost(v), now->node_id(v).value());
                EXPECT_TRUE(std::is_sorted(changed.begin(), changed.end())) << "seed " << seed << " step " << step;
                // Erased first and written second, so a node in both lists would end up with its
                // new cost. Nodes in neither list keep the cost they had.
                for (const int64_t id : search.unsettled()) k.costs.erase(id);
                for (const auto& [d, id] : changed) k.costs[id] = d;
                Settled got;
                for (const auto& [id, d] : k.costs) got.emplace_back(d, id);
                // The hash map has no order of its own; sorting by cost and then id gives the
                // order in which a fresh settle lists its nodes.
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, fresh_settle(*now, k.origin, k.who, k.limit)) << "seed " << seed << " step " << step;
            }
            // The kept costs now belong to this graph, so the next step has to be compared with
            // it.
            graph = now;
        }
    }
}

}  // namespace
}  // namespace knotwork
