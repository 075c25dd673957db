/*
 * Finds equilibrium link and turn volumes for a fixed demand by repeated all-or-nothing loading.
 * Demand is first grouped by origin; then each round prices the links at the current volumes,
 * searches the cheapest routes from the origins in parallel, measures the gap and moves the
 * volumes part of the way to a new target. Volumes, searches and the runner belong to the object,
 * so two solves must not run on it at once.
 */
#include "bench/frank_wolfe/conjugate_frank_wolfe.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "knotwork/link_search.hpp"
#include "knotwork/parallel_runner.hpp"

namespace quarrow::bench {

using knotwork::AssignmentNetwork;
using knotwork::LinkSearch;

namespace {

// Largest share of the previous target in the mix, so that the method never
// stalls on an old direction.
constexpr double MIX_LIMIT = 0.99;
constexpr int LINE_STEPS = 40;

}  // namespace

struct ConjugateFrankWolfe::Work {
    explicit Work(int threads) : runner(threads) {}
    knotwork::ParallelRunner runner;
    std::vector<LinkSearch> searches;
};

// One search per worker, sized by the runner's own thread count because the worker index picks the
// search.
ConjugateFrankWolfe::ConjugateFrankWolfe(int threads) : work_(std::make_unique<Work>(threads)) {
    work_->searches.resize(static_cast<size_t>(work_->runner.threads()));
}
// Defined here, where Work is complete, as the unique_ptr's deleter needs.
ConjugateFrankWolfe::~ConjugateFrankWolfe() = default;

ConjugateFrankWolfe::Report ConjugateFrankWolfe::solve(const AssignmentNetwork& net, double target_gap,
                                                       double budget_ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Report report;
    const size_t links = net.link_count();
    // Links come first in the element arrays, turns after them.
    const size_t elements = links + net.turn_count();
    LinkSearch::Arrays arrays;
    arrays.build(net);
    const LinkSearch::Graph graph = arrays.view(net);

    // Demand by origin (rates in pce an hour).
    std::map<int32_t, std::vector<std::pair<int32_t, double>>> by_origin;
    for (size_t r = 0; r < net.od_origin.size(); ++r) {
        if (net.od_rate[r] > 0.0 && net.od_origin[r] != net.od_destination[r]) {
            by_origin[net.od_origin[r]].emplace_back(net.od_destination[r], net.od_rate[r] * net.pce[net.od_class[r]]);
        }
    }
    // The unit of parallel work: a worker writes load and lowest of its own origin only, so no
    // locks are needed.
    struct Origin {
        int32_t node;
        std::vector<std::pair<int32_t, double>> rows;
        std::vector<int32_t> targets;
        std::vector<double> load;  // its all-or-nothing volumes
        double lowest = 0.0;
    };
    std::vector<Origin> origins;
    for (auto& [o, rows] : by_origin) {
        Origin origin{o, std::move(rows), {}, {}, 0.0};
        for (const auto& [d, rate] : origin.rows) origin.targets.push_back(d);
        origins.push_back(std::move(origin));
    }

    // Turn entries of cost stay zero, since costs_at writes links only.
    std::vector<double> cost(elements, 0.0), slope(elements, 0.0), target(elements), previous(elements);
    volume_.assign(elements, 0.0);
    const auto costs_at = [&](const std::vector<double>& v) {
        for (size_t l = 0; l < links; ++l) {
            const AssignmentNetwork::LinkCost c = net.link_cost(l, v[l]);
            cost[l] = c.time;
            slope[l] = c.slope;
        }
    };
    // All-or-nothing at the current costs into `target`; answers the total
    // cheapest time.
    const auto all_or_nothing = [&] {
        work_->runner.run(origins.size(), [&](size_t i, int worker) {
            Origin& o = origins[i];
            LinkSearch& search = work_->searches[static_cast<size_t>(worker)];
            search.run(graph, cost, o.node, ~0u, o.targets);
            o.load.assign(elements, 0.0);
            o.lowest = 0.0;
            std::vector<int32_t> route;
            for (const auto& [d, rate] : o.rows) {
                const double c = search.cost_to(d);
                // An unreachable destination adds to neither load nor lowest, so both sides of the
                // gap cover the same demand.
                if (c == LinkSearch::INF) continue;
                o.lowest += rate * c;
                search.route_to(d, route);
                for (const int32_t e : route) o.load[static_cast<size_t>(e)] += rate;
            }
        });
        // Summed after the run in origin order, so rounding does not depend on which worker took
        // which origin.
        std::fill(target.begin(), target.end(), 0.0);
        double lowest = 0.0;
        for (const Origin& o : origins) {
            for (size_t e = 0; e < elements; ++e) target[e] += o.load[e];
            lowest += o.lowest;
        }
        return lowest;
    };

    // Costs at zero volume give the first loading, which becomes the starting point.
    costs_at(volume_);
    all_or_nothing();
    volume_ = target;
    bool have_previous = false;
    for (;;) {
        costs_at(volume_);
        const double lowest = all_or_nothing();
        double total = 0.0;
        for (size_t l = 0; l < links; ++l) total += volume_[l] * cost[l];
        // With total 200 and lowest 190 the gap is 0.05; without any load it is 0.
        report.gap = total > 0.0 ? (total - lowest) / total : 0.0;
        report.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (report.gap <= target_gap) {
            report.converged = true;
            break;
        }
        // Tested once a round and after the gap, so a solve may overrun its budget, and one that
        // reaches the target late still counts as converged.
        if (report.milliseconds >= budget_ms) break;
        ++report.iterations;
        // Conjugate mix of the new target with the previous one.
        if (have_previous) {
            double num = 0.0, den = 0.0;
            for (size_t l = 0; l < links; ++l) {
                const double d_old = previous[l] - volume_[l];
                num += d_old * slope[l] * (target[l] - volume_[l]);
                den += d_old * slope[l] * (target[l] - previous[l]);
            }
            // Solves for the share that makes the slope-weighted product of old and new directions
            // zero: num 2 and den 8 give 0.25 of the previous target. A zero den or negative share
            // falls back to the plain target.
            double mix = den != 0.0 ? num / den : 0.0;
            mix = std::clamp(mix, 0.0, MIX_LIMIT);
            for (size_t e = 0; e < elements; ++e) target[e] = mix * previous[e] + (1.0 - mix) * target[e];
        }
        // Bisection on the derivative of the objective along the direction.
        double lo = 0.0, hi = 1.0;
        // Relies on link times not falling with volume: a positive derivative puts the minimum
        // before mid. Forty halvings leave a bracket of 2^-40.
        for (int k = 0; k < LINE_STEPS; ++k) {
            const double mid = 0.5 * (lo + hi);
            double derivative = 0.0;
            for (size_t l = 0; l < links; ++l) {
                const double d = target[l] - volume_[l];
                const double v = volume_[l] + mid * d;
                derivative += d * net.link_cost(l, v).time;
            }
            (derivative > 0.0 ? hi : lo) = mid;
        }
        const double step = 0.5 * (lo + hi);
        // Turns take the same step as links, so both describe the same routes.
        for (size_t e = 0; e < elements; ++e) volume_[e] += step * (target[e] - volume_[e]);
        // Keeps the mixed target, not the raw loading, as the next round's old direction.
        previous = target;
        have_previous = true;
    }
    return report;
}

}  // namespace quarrow::bench
