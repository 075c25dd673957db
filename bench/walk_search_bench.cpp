// The walking search on street grids against Boost.Graph's compressed-row
// Dijkstra on the same links (those people may walk) and lengths:
//
// - the distance the trip table asks for (CityWalk::distance_on, its cache
//   emptied as after a road change): two nodes at most MAX_WALK apart in a
//   straight line, the metres on foot between them within MAX_WALK. Boost
//   searches the same bounded area (its "infinity" just past MAX_WALK, only
//   the labels it touched put back), and once more stopping at the target
//   (its visitor throws there, the library's own way to end a search);
// - every node's walking distance from one node, without a limit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths_no_color_map.hpp>
#include <pcg_random.hpp>

#include "app/traffic/city_walk.hpp"
#include "bench/grids/street_grid.hpp"
#include "knotwork/route_graph.hpp"
#include "knotwork/route_search.hpp"

namespace {

using knotwork::RouteGraph;
using knotwork::RouteSearch;
using quarrow::CityWalk;
using BoostGraph = boost::compressed_sparse_row_graph<boost::directedS>;

constexpr double SPACING = 50.0;
constexpr int PAIRS = 4096;
constexpr int ORIGINS = 16;
constexpr double INF = std::numeric_limits<double>::infinity();

struct Case {
    knotwork::CityNetwork net;
    std::shared_ptr<const RouteGraph> graph;
    std::vector<std::pair<int32_t, int32_t>> pairs;  // dense indices, within MAX_WALK in a straight line
    std::vector<int32_t> origins;
    std::unique_ptr<BoostGraph> boost_graph;
    std::vector<double> boost_length;
};

const Case& grid_case(int n) {
    static std::map<int, std::unique_ptr<Case>> cases;
    auto it = cases.find(n);
    if (it != cases.end()) return *it->second;
    auto c = std::make_unique<Case>();
    c->net = bench::street_grid(n, SPACING);
    c->graph = c->net.route_graph();
    const RouteGraph& g = *c->graph;
    pcg32 rng(5u);
    const auto below = [&](int32_t k) { return int32_t((uint64_t(rng()) * uint64_t(k)) >> 32); };
    // The node at each crossing of the grid.
    std::vector<int32_t> at_crossing(size_t(n) * size_t(n), -1);
    for (int32_t v = 0; v < g.node_count(); ++v) {
        const int i = int(std::lround(g.position(v).x / SPACING));
        const int j = int(std::lround(g.position(v).y / SPACING));
        at_crossing[size_t(j) * size_t(n) + size_t(i)] = v;
    }
    const int reach = int(CityWalk::MAX_WALK / SPACING);
    while (c->pairs.size() < size_t(PAIRS)) {
        const int i = below(n);
        const int j = below(n);
        const int di = below(2 * reach + 1) - reach;
        const int dj = below(2 * reach + 1) - reach;
        if ((di == 0 && dj == 0) || std::hypot(di, dj) * SPACING > CityWalk::MAX_WALK) continue;
        if (i + di < 0 || j + dj < 0 || i + di >= n || j + dj >= n) continue;
        c->pairs.emplace_back(at_crossing[size_t(j) * size_t(n) + size_t(i)],
                              at_crossing[size_t(j + dj) * size_t(n) + size_t(i + di)]);
    }
    for (int k = 0; k < ORIGINS; ++k) c->origins.push_back(below(g.node_count()));
    // The walkable links, already in rows by tail node.
    std::vector<std::pair<size_t, size_t>> edges;
    for (int32_t k = 0; k < g.link_count(); ++k) {
        if ((g.link_allow(k) & RouteGraph::WALKER) == 0) continue;
        edges.emplace_back(size_t(g.link_tail(k)), size_t(g.link_head(k)));
        c->boost_length.push_back(g.link_length(k));
    }
    c->boost_graph = std::make_unique<BoostGraph>(boost::edges_are_sorted, edges.begin(), edges.end(), size_t(g.node_count()));
    return *cases.emplace(n, std::move(c)).first->second;
}

// Boost's search of the walking area around a, its labels put back after.
struct Found {};
struct BoostWalk {
    const Case& c;
    double bound = std::nextafter(CityWalk::MAX_WALK, INF);
    std::vector<double> dist;
    std::vector<size_t> pred;
    std::vector<size_t> touched;

    explicit BoostWalk(const Case& on) : c(on), dist(num_vertices(*on.boost_graph), bound), pred(dist.size()) {
        for (size_t v = 0; v < pred.size(); ++v) pred[v] = v;
    }

    struct Visitor : boost::default_dijkstra_visitor {
        std::vector<size_t>* touched;
        size_t target;
        void discover_vertex(size_t v, const BoostGraph&) const { touched->push_back(v); }
        void examine_vertex(size_t v, const BoostGraph&) const {
            if (v == target) throw Found{};
        }
    };

    // Metres from a to b on foot within MAX_WALK, -1 beyond; `stop` ends
    // the search at b.
    double distance(int32_t a, int32_t b, bool stop) {
        const BoostGraph& bg = *c.boost_graph;
        Visitor vis;
        vis.touched = &touched;
        vis.target = stop ? size_t(b) : std::numeric_limits<size_t>::max();
        dist[size_t(a)] = 0.0;
        touched.push_back(size_t(a));
        try {
            boost::dijkstra_shortest_paths_no_color_map_no_init(
                bg, size_t(a), boost::make_iterator_property_map(pred.begin(), boost::get(boost::vertex_index, bg)),
                boost::make_iterator_property_map(dist.begin(), boost::get(boost::vertex_index, bg)),
                boost::make_iterator_property_map(c.boost_length.begin(), boost::get(boost::edge_index, bg)),
                boost::get(boost::vertex_index, bg), std::less<double>(), std::plus<double>(), bound, 0.0, vis);
        } catch (const Found&) {
        }
        const double d = dist[size_t(b)] <= CityWalk::MAX_WALK ? dist[size_t(b)] : -1.0;
        for (const size_t v : touched) {
            dist[v] = bound;
            pred[v] = v;
        }
        touched.clear();
        return d;
    }
};

// Whether the walk and Boost agree on every pair.
bool agree(const Case& c) {
    CityWalk walk;
    BoostWalk boost_walk(c);
    for (const auto& [a, b] : c.pairs) {
        const double ours = walk.distance_on(c.net, c.graph->node_id(a), c.graph->node_id(b));
        for (const bool stop : {false, true}) {
            if (std::abs(ours - boost_walk.distance(a, b, stop)) > 1e-9) return false;
        }
    }
    return true;
}

void BM_CityWalkDistance(benchmark::State& state) {
    const Case& c = grid_case(int(state.range(0)));
    if (!agree(c)) {
        state.SkipWithError("the walk and Boost disagree on distances");
        return;
    }
    CityWalk walk;
    size_t i = 0;
    for (auto _ : state) {
        const auto& [a, b] = c.pairs[i++ % c.pairs.size()];
        walk.clear();
        benchmark::DoNotOptimize(walk.distance_on(c.net, c.graph->node_id(a), c.graph->node_id(b)));
    }
}

void boost_distance(benchmark::State& state, bool stop) {
    const Case& c = grid_case(int(state.range(0)));
    BoostWalk boost_walk(c);
    size_t i = 0;
    for (auto _ : state) {
        const auto& [a, b] = c.pairs[i++ % c.pairs.size()];
        benchmark::DoNotOptimize(boost_walk.distance(a, b, stop));
    }
}
void BM_BoostWalkDistance(benchmark::State& state) { boost_distance(state, false); }
void BM_BoostWalkDistanceStopAtTarget(benchmark::State& state) { boost_distance(state, true); }

void BM_WalkOneToAll(benchmark::State& state) {
    const Case& c = grid_case(int(state.range(0)));
    RouteSearch search;
    size_t i = 0;
    for (auto _ : state) {
        const std::pair<int32_t, double> source[] = {{c.origins[i++ % c.origins.size()], 0.0}};
        search.search(*c.graph, source, -1, RouteGraph::WALKER, INF);
        benchmark::DoNotOptimize(search.cost(0));
    }
}

void BM_BoostWalkOneToAll(benchmark::State& state) {
    const Case& c = grid_case(int(state.range(0)));
    const BoostGraph& bg = *c.boost_graph;
    std::vector<double> dist(num_vertices(bg));
    std::vector<size_t> pred(dist.size());
    size_t i = 0;
    for (auto _ : state) {
        boost::dijkstra_shortest_paths_no_color_map(
            bg, size_t(c.origins[i++ % c.origins.size()]),
            boost::predecessor_map(boost::make_iterator_property_map(pred.begin(), boost::get(boost::vertex_index, bg)))
                .distance_map(boost::make_iterator_property_map(dist.begin(), boost::get(boost::vertex_index, bg)))
                .weight_map(boost::make_iterator_property_map(c.boost_length.begin(), boost::get(boost::edge_index, bg))));
        benchmark::DoNotOptimize(dist.data());
    }
}

BENCHMARK(BM_CityWalkDistance)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostWalkDistance)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostWalkDistanceStopAtTarget)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkOneToAll)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostWalkOneToAll)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
