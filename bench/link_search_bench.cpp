// The traffic assignment's search (labels on links, turns with their own
// costs) on street grids, against Boost.Graph's compressed-row Dijkstra on
// the grid's line graph: the same problem, the cheapest cost from an origin
// node to every node, with every turn but the U-turns allowed. And the same
// search on a network without turns (as the test collection's networks
// are; it labels nodes), against Boost on the grid's own graph.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths_no_color_map.hpp>
#include <pcg_random.hpp>

#include "knotwork/assignment_network.hpp"
#include "knotwork/link_search.hpp"
#include "tests/support/tntp/grid_network.hpp"

namespace {

using knotwork::AssignmentNetwork;
using knotwork::LinkSearch;
using BoostGraph = boost::compressed_sparse_row_graph<boost::directedS>;

constexpr int ORIGINS = 16;

// An n x n grid of two-way links with every turn but the U-turns, link costs
// of 10 to 30 s and turn costs of 0 to 10 s (pseudo-random, as a loaded
// network has), origins spread over it; and the line graph for Boost: one
// vertex per link, then one per origin (an edge to each link leaving it),
// an edge per turn weighing the turn and the link it enters.
struct Case {
    AssignmentNetwork net;
    LinkSearch::Arrays arrays;
    LinkSearch::Graph graph;
    std::vector<double> costs;  // links, then turns
    std::vector<int32_t> origins;
    std::vector<int32_t> all_nodes;
    std::unique_ptr<BoostGraph> boost_graph;
    std::vector<double> boost_weight;
};

void build_turns(Case* c, int n) {
    c->net = quarrow::testing::GridNetwork::two_way(n, n, 1.0, 1.0, 900.0);
    AssignmentNetwork& net = c->net;
    std::vector<std::vector<int32_t>> out(static_cast<size_t>(net.node_count));
    for (size_t l = 0; l < net.link_count(); ++l) out[static_cast<size_t>(net.tail[l])].push_back(static_cast<int32_t>(l));
    for (size_t a = 0; a < net.link_count(); ++a) {
        for (const int32_t b : out[static_cast<size_t>(net.head[a])]) {
            if (net.head[b] != net.tail[a]) net.add_turn(static_cast<int32_t>(a), b, true);
        }
    }
    pcg32 rng(11u);
    const auto unit = [&] { return std::ldexp(static_cast<double>(rng()), -32); };
    c->costs.resize(net.link_count() + net.turn_count());
    for (size_t l = 0; l < net.link_count(); ++l) c->costs[l] = 10.0 + 20.0 * unit();
    for (size_t t = 0; t < net.turn_count(); ++t) c->costs[net.link_count() + t] = 10.0 * unit();
    for (int i = 0; i < ORIGINS; ++i) {
        c->origins.push_back(static_cast<int32_t>((static_cast<uint64_t>(rng()) * static_cast<uint64_t>(net.node_count)) >> 32));
    }
    for (int32_t v = 0; v < net.node_count; ++v) c->all_nodes.push_back(v);
    c->arrays.build(net);
    c->graph = c->arrays.view(net);

    // The line graph, edges in rows by source vertex (turns sorted by their first link).
    const size_t links = net.link_count();
    std::vector<std::pair<size_t, size_t>> edges;
    std::vector<size_t> order(net.turn_count());
    for (size_t t = 0; t < order.size(); ++t) order[t] = t;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return net.turn_from[a] < net.turn_from[b]; });
    for (const size_t t : order) {
        edges.emplace_back(static_cast<size_t>(net.turn_from[t]), static_cast<size_t>(net.turn_to[t]));
        c->boost_weight.push_back(c->costs[links + t] + c->costs[static_cast<size_t>(net.turn_to[t])]);
    }
    for (size_t k = 0; k < c->origins.size(); ++k) {
        for (const int32_t l : out[static_cast<size_t>(c->origins[k])]) {
            edges.emplace_back(links + k, static_cast<size_t>(l));
            c->boost_weight.push_back(c->costs[static_cast<size_t>(l)]);
        }
    }
    c->boost_graph =
        std::make_unique<BoostGraph>(boost::edges_are_sorted, edges.begin(), edges.end(), links + c->origins.size());
}

// The grid without turns, the same link costs and origins, and its own graph
// for Boost (one vertex per node, one edge per link, in rows by tail).
void build_plain(Case* c, const Case& turns, int n) {
    c->net = quarrow::testing::GridNetwork::two_way(n, n, 1.0, 1.0, 900.0);
    const AssignmentNetwork& net = c->net;
    c->costs.assign(turns.costs.begin(), turns.costs.begin() + static_cast<std::ptrdiff_t>(net.link_count()));
    c->origins = turns.origins;
    c->all_nodes = turns.all_nodes;
    c->arrays.build(net);
    c->graph = c->arrays.view(net);
    std::vector<std::pair<size_t, size_t>> edges;
    for (size_t v = 0; v < static_cast<size_t>(net.node_count); ++v) {
        for (int32_t i = c->arrays.out_begin[v]; i < c->arrays.out_begin[v + 1]; ++i) {
            const auto l = static_cast<size_t>(c->arrays.out_link[static_cast<size_t>(i)]);
            edges.emplace_back(v, static_cast<size_t>(net.head[l]));
            c->boost_weight.push_back(c->costs[l]);
        }
    }
    c->boost_graph = std::make_unique<BoostGraph>(boost::edges_are_sorted, edges.begin(), edges.end(),
                                                  static_cast<size_t>(net.node_count));
}

// The n x n grid with its turns, or without (`turns` false), built once.
const Case& grid_case(int n, bool turns = true) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Case>> cases;
    auto it = cases.find({n, turns});
    if (it != cases.end()) return *it->second;
    auto c = std::make_unique<Case>();
    if (turns) build_turns(c.get(), n);
    else build_plain(c.get(), grid_case(n), n);
    return *cases.emplace(std::pair{n, turns}, std::move(c)).first->second;
}

// Boost's search from origin k; then, on the line graph, the cheapest link
// end into each node (its own graph gives them at once).
void boost_search(const Case& c, size_t k, std::vector<double>& dist, std::vector<size_t>& pred,
                  std::vector<double>& node_cost) {
    const BoostGraph& bg = *c.boost_graph;
    const size_t from = c.graph.turns ? c.net.link_count() + k : static_cast<size_t>(c.origins[k]);
    boost::dijkstra_shortest_paths_no_color_map(
        bg, from,
        boost::predecessor_map(boost::make_iterator_property_map(pred.begin(), boost::get(boost::vertex_index, bg)))
            .distance_map(boost::make_iterator_property_map(dist.begin(), boost::get(boost::vertex_index, bg)))
            .weight_map(boost::make_iterator_property_map(c.boost_weight.begin(), boost::get(boost::edge_index, bg))));
    if (!c.graph.turns) {
        std::copy(dist.begin(), dist.end(), node_cost.begin());
        return;
    }
    std::fill(node_cost.begin(), node_cost.end(), std::numeric_limits<double>::infinity());
    for (size_t l = 0; l < c.net.link_count(); ++l) {
        double& at = node_cost[static_cast<size_t>(c.net.head[l])];
        at = std::min(at, dist[l]);
    }
    node_cost[static_cast<size_t>(c.origins[k])] = 0.0;
}

// Whether the two searches agree on the cost to every node from every origin.
bool agree(const Case& c) {
    LinkSearch search;
    std::vector<double> dist(num_vertices(*c.boost_graph)), node_cost(static_cast<size_t>(c.net.node_count));
    std::vector<size_t> pred(dist.size());
    for (size_t k = 0; k < c.origins.size(); ++k) {
        search.run(c.graph, c.costs, c.origins[k], ~0u, c.all_nodes);
        boost_search(c, k, dist, pred, node_cost);
        for (int32_t v = 0; v < c.net.node_count; ++v) {
            const double a = search.cost_to(v);
            const double b = node_cost[static_cast<size_t>(v)];
            if (std::abs(a - b) > 1e-9 * std::max(1.0, b)) return false;
        }
    }
    return true;
}

void time_ours(benchmark::State& state, bool turns) {
    const Case& c = grid_case(static_cast<int>(state.range(0)), turns);
    if (!agree(c)) {
        state.SkipWithError("the searches disagree on costs");
        return;
    }
    LinkSearch search;
    size_t i = 0;
    for (auto _ : state) {
        search.run(c.graph, c.costs, c.origins[i++ % c.origins.size()], ~0u, c.all_nodes);
        benchmark::DoNotOptimize(search.cost_to(0));
    }
    state.counters["links"] = static_cast<double>(c.net.link_count());
}

void time_boost(benchmark::State& state, bool turns) {
    const Case& c = grid_case(static_cast<int>(state.range(0)), turns);
    std::vector<double> dist(num_vertices(*c.boost_graph)), node_cost(static_cast<size_t>(c.net.node_count));
    std::vector<size_t> pred(dist.size());
    size_t i = 0;
    for (auto _ : state) {
        boost_search(c, i++ % c.origins.size(), dist, pred, node_cost);
        benchmark::DoNotOptimize(node_cost.data());
    }
    state.counters["links"] = static_cast<double>(c.net.link_count());
}

void BM_LinkSearchWithTurns(benchmark::State& state) { time_ours(state, true); }
void BM_BoostDijkstraLineGraph(benchmark::State& state) { time_boost(state, true); }
void BM_LinkSearchWithoutTurns(benchmark::State& state) { time_ours(state, false); }
void BM_BoostDijkstraGrid(benchmark::State& state) { time_boost(state, false); }

BENCHMARK(BM_LinkSearchWithTurns)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostDijkstraLineGraph)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkSearchWithoutTurns)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostDijkstraGrid)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
