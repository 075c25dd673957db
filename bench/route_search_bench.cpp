// One-to-all shortest paths on street grids: the game's own search against
// Boost.Graph's compressed-row Dijkstra on the same links and costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths_no_color_map.hpp>
#include <pcg_random.hpp>

#include "knotwork/route_graph.hpp"
#include "knotwork/route_search.hpp"
#include "bench/grids/street_grid.hpp"

namespace {

using knotwork::RouteGraph;
using knotwork::RouteSearch;
using BoostGraph = boost::compressed_sparse_row_graph<boost::directedS>;

constexpr double SPACING = 50.0;
constexpr int ORIGINS = 16;

// A grid's routing graph, per-link costs (lengths scaled by a pseudo-random
// delay of up to 3x, as a loaded network has) and origins spread over it.
struct Case {
    std::shared_ptr<const RouteGraph> graph;
    std::vector<double> costs;
    std::vector<int32_t> origins;
    std::unique_ptr<BoostGraph> boost_graph;
};

const Case& grid_case(int n) {
    // Kept for the whole run, so both benchmarks at the same n get the same graph, costs and
    // origins. Later insertions into a std::map leave its elements in place, so references handed
    // out earlier stay valid.
    static std::map<int, Case> cases;
    auto it = cases.find(n);
    if (it != cases.end()) return it->second;
    Case c;
    c.graph = bench::street_grid(n, SPACING).route_graph();
    const RouteGraph& g = *c.graph;
    // The fixed seed makes the costs and origins repeat from run to run. Both come from this one
    // stream, so changing the number or order of draws changes the origins too.
    pcg32 rng(7u);
    c.costs.resize(size_t(g.link_count()));
    // ldexp scales the 32-bit draw into [0, 1), so the factor runs from 1 to just under 3: a draw
    // of 2^31 gives 0.5, and a length of 50 then costs 100.
    for (size_t k = 0; k < c.costs.size(); ++k) c.costs[k] = g.lengths()[k] * (1.0 + 2.0 * std::ldexp(double(rng()), -32));
    // The high half of the 64-bit product is a node index below node_count: a draw of 2^31 over
    // 10,000 nodes gives 5,000. An origin may come up twice.
    for (int i = 0; i < ORIGINS; ++i) c.origins.push_back(int32_t((uint64_t(rng()) * uint64_t(g.node_count())) >> 32));
    // The links are already in rows by tail node.
    std::vector<std::pair<size_t, size_t>> edges;
    edges.reserve(size_t(g.link_count()));
    // Edges go in by link number, so Boost's edge index k is link k and boost_tree can use costs
    // directly as its weight map.
    for (int32_t k = 0; k < g.link_count(); ++k) edges.emplace_back(size_t(g.link_tail(k)), size_t(g.link_head(k)));
    c.boost_graph = std::make_unique<BoostGraph>(boost::edges_are_sorted, edges.begin(), edges.end(), size_t(g.node_count()));
    return cases.emplace(n, std::move(c)).first->second;
}

void boost_tree(const Case& c, int32_t origin, std::vector<double>& dist, std::vector<size_t>& pred) {
    const BoostGraph& bg = *c.boost_graph;
    // Boost resets both maps at the start of each call, so callers can reuse dist and pred, which
    // must hold one entry per node.
    boost::dijkstra_shortest_paths_no_color_map(
        bg, size_t(origin),
        boost::predecessor_map(boost::make_iterator_property_map(pred.begin(), boost::get(boost::vertex_index, bg)))
            .distance_map(boost::make_iterator_property_map(dist.begin(), boost::get(boost::vertex_index, bg)))
            .weight_map(boost::make_iterator_property_map(c.costs.begin(), boost::get(boost::edge_index, bg))));
}

// Whether the two searches agree on every distance from every origin.
bool agree(const Case& c) {
    RouteSearch search;
    std::vector<double> dist(size_t(c.graph->node_count()));
    std::vector<size_t> pred(dist.size());
    for (const int32_t o : c.origins) {
        search.shortest_tree(*c.graph, o, c.costs);
        boost_tree(c, o, dist, pred);
        for (size_t v = 0; v < dist.size(); ++v) {
            // The tolerance is relative above a distance of 1 and absolute below it: at 5,000 it
            // allows 5e-6, room for sums rounded in a different order.
            if (std::abs(search.distances()[v] - dist[v]) > 1e-9 * std::max(1.0, dist[v])) return false;
        }
    }
    return true;
}

void BM_OneToAll(benchmark::State& state) {
    const Case& c = grid_case(int(state.range(0)));
    // Runs before the timing loop, so the check adds nothing to the figure.
    if (!agree(c)) {
        state.SkipWithError("the searches disagree on distances");
        return;
    }
    RouteSearch search;
    size_t i = 0;
    for (auto _ : state) {
        // Iterations take the origins in turn, wrapping after the last, so the time averages over
        // them.
        search.shortest_tree(*c.graph, c.origins[i++ % c.origins.size()], c.costs);
        benchmark::DoNotOptimize(search.distances().data());
    }
    state.counters["nodes"] = double(c.graph->node_count());
}

void BM_BoostDijkstra(benchmark::State& state) {
    const Case& c = grid_case(int(state.range(0)));
    // Allocated once outside the loop, so the timed part reuses the buffers.
    std::vector<double> dist(size_t(c.graph->node_count()));
    std::vector<size_t> pred(dist.size());
    size_t i = 0;
    for (auto _ : state) {
        boost_tree(c, c.origins[i++ % c.origins.size()], dist, pred);
        benchmark::DoNotOptimize(dist.data());
    }
    state.counters["nodes"] = double(c.graph->node_count());
}

BENCHMARK(BM_OneToAll)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostDijkstra)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
