// The traffic assignment's search (labels on links, turns with their own
// costs) on street grids, against Boost.Graph's compressed-row Dijkstra on
// the grid's line graph: the same problem, the cheapest cost from an origin
// node to every node, with every turn but the U-turns allowed.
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

const Case& grid_case(int n) {
    static std::map<int, std::unique_ptr<Case>> cases;
    auto it = cases.find(n);
    if (it != cases.end()) return *it->second;
    auto c = std::make_unique<Case>();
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
    return *cases.emplace(n, std::move(c)).first->second;
}

// Boost's search from origin k, then the cheapest link end into each node.
void boost_search(const Case& c, size_t k, std::vector<double>& dist, std::vector<size_t>& pred,
                  std::vector<double>& node_cost) {
    const BoostGraph& bg = *c.boost_graph;
    boost::dijkstra_shortest_paths_no_color_map(
        bg, c.net.link_count() + k,
        boost::predecessor_map(boost::make_iterator_property_map(pred.begin(), boost::get(boost::vertex_index, bg)))
            .distance_map(boost::make_iterator_property_map(dist.begin(), boost::get(boost::vertex_index, bg)))
            .weight_map(boost::make_iterator_property_map(c.boost_weight.begin(), boost::get(boost::edge_index, bg))));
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

void BM_LinkSearchWithTurns(benchmark::State& state) {
    const Case& c = grid_case(static_cast<int>(state.range(0)));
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

void BM_BoostDijkstraLineGraph(benchmark::State& state) {
    const Case& c = grid_case(static_cast<int>(state.range(0)));
    std::vector<double> dist(num_vertices(*c.boost_graph)), node_cost(static_cast<size_t>(c.net.node_count));
    std::vector<size_t> pred(dist.size());
    size_t i = 0;
    for (auto _ : state) {
        boost_search(c, i++ % c.origins.size(), dist, pred, node_cost);
        benchmark::DoNotOptimize(node_cost.data());
    }
    state.counters["links"] = static_cast<double>(c.net.link_count());
}

BENCHMARK(BM_LinkSearchWithTurns)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostDijkstraLineGraph)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
