// Transit planning on a large city: a 100 x 100 street grid 90 m apart
// (10,000 nodes, about 9 km across) whose 50,000 commuters (a city of about
// 100,000 people) go between 5,000 homes and 10 workplaces each, served by
// two bus lines of 6 buses, one across the grid from west to east and one
// from south to north, with a stop at every fifth junction.
//
// Measured: planning both lines (each trip-table build plans every running
// line), and the mode choice of all commuters, with the walking distances
// cached as the worker's cache keeps them while the roads stay the same, and
// with an empty cache (the first build after a road change). Target: the
// choice well inside the traffic worker's 250 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/geometric.hpp>

#include "bench/grids/street_grid.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_transit.hpp"

namespace {

using knotwork::CityNetwork;
using knotwork::CityTransit;
using knotwork::NodeId;

constexpr int N = 100;
constexpr double SPACING = 90.0;
constexpr int HOMES = 5000;
constexpr int JOBS_EACH = 10;

struct TransitCity {
    CityNetwork net = bench::street_grid(N, SPACING);
    std::vector<NodeId> ids = net.get_node_ids();
    CityTransit::Commuters left;
    std::vector<std::vector<NodeId>> stops;

    // The node at grid column i, row j.
    NodeId at(int i, int j) const {
        const auto want = glm::dvec2(i * SPACING, j * SPACING);
        for (const NodeId id : ids) {
            const auto n = net.get_node(id);
            if (glm::distance(glm::dvec2(n->position), want) < 1e-3) return id;
        }
        return NodeId::none();
    }

    TransitCity() {
        uint64_t state = 12345;
        const auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return state >> 33;
        };
        for (int h = 0; h < HOMES; ++h) {
            const NodeId home = ids[size_t(h) * 2];
            for (int k = 0; k < JOBS_EACH; ++k) {
                const NodeId job = ids[next() % ids.size()];
                if (job != home) left[home][job] += 1.0;
            }
        }
        std::vector<NodeId> east, north;
        for (int i = 0; i < N; i += 5) east.push_back(at(i, N / 2));
        for (int j = 0; j < N; j += 5) north.push_back(at(N / 2 + 2, j));
        stops = {east, north};
    }

    std::vector<CityTransit::Line> lines() const {
        std::vector<CityTransit::Line> out;
        for (size_t l = 0; l < stops.size(); ++l) {
            out.push_back({int64_t(l + 1), stops[l], CityTransit::plan_line(net, stops[l]), 6});
        }
        return out;
    }
};

const TransitCity& city() {
    static const TransitCity c;
    return c;
}

// Walking metres as the trip table asks them: a walking route of one leg
// within 500 m, asked only for nodes within 500 m in a straight line, and
// kept per unordered pair.
class Walks {
public:
    explicit Walks(const CityNetwork& net) : net_(net) {}
    double operator()(NodeId a, NodeId b) {
        if (a == b) return 0.0;
        const auto key = a < b ? std::pair(a, b) : std::pair(b, a);
        const auto [it, fresh] = cache_.try_emplace(key, -1.0);
        if (!fresh) return it->second;
        const auto na = net_.get_node(a), nb = net_.get_node(b);
        if (!na || !nb || glm::distance(glm::dvec2(na->position), glm::dvec2(nb->position)) > 500.0) return -1.0;
        CityNetwork::RouteQuery q;
        q.origin = a;
        q.destination = b;
        q.max_walk = 500.0;
        q.board_at = std::vector<knotwork::NodeId>{knotwork::NodeId(4294967295)};
        const CityNetwork::Route r = net_.find_route(q);
        if (r.found && r.legs.size() == 1 && r.legs[0].kind == CityNetwork::LEG_WALK) it->second = r.length;
        return it->second;
    }
    void clear() { cache_.clear(); }

private:
    const CityNetwork& net_;
    absl::flat_hash_map<std::pair<NodeId, NodeId>, double> cache_;
};

CityTransit::Distance car_of(const CityNetwork& net) {
    return [&net](NodeId a, NodeId b) {
        return 1.3 * glm::distance(glm::dvec2(net.get_node(a)->position), glm::dvec2(net.get_node(b)->position));
    };
}

void BM_PlanLine(benchmark::State& state) {
    const TransitCity& c = city();
    for (auto _ : state) {
        for (const auto& s : c.stops) benchmark::DoNotOptimize(CityTransit::plan_line(c.net, s));
    }
    state.counters["stops"] = double(c.stops[0].size() + c.stops[1].size());
}
BENCHMARK(BM_PlanLine)->Unit(benchmark::kMillisecond);

void choose(benchmark::State& state, bool cold) {
    const TransitCity& c = city();
    const std::vector<CityTransit::Line> lines = c.lines();
    Walks walks(c.net);
    const CityTransit::Distance walk = [&walks](NodeId a, NodeId b) { return walks(a, b); };
    const CityTransit::Distance car = car_of(c.net);
    CityTransit::Choice last;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            walks.clear();
            state.ResumeTiming();
        }
        last = CityTransit::choose(c.net, c.left, lines, walk, car, 3.0, NodeId::none());
        benchmark::DoNotOptimize(last);
    }
    state.counters["pairs"] = double(HOMES * JOBS_EACH);
    state.counters["riders"] = last.total;
}

void BM_ChooseWarmWalks(benchmark::State& state) { choose(state, false); }
void BM_ChooseColdWalks(benchmark::State& state) { choose(state, true); }
BENCHMARK(BM_ChooseWarmWalks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseColdWalks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
