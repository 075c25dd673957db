#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "knotwork/assignment_network.hpp"
#include "knotwork/link_search.hpp"
#include "knotwork/path_assignment.hpp"

namespace knotwork {

class ParallelRunner;

// One solve of a PathAssignment (which describes the method): the loading,
// the search passes, the moves of the pairs' flows and the measures of the
// costs, on the pairs and the search objects that the assignment keeps
// between solves. The run holds the flows and costs of its elements (links,
// then turns) until it goes.
class AssignmentRun {
public:
    struct Route {
        std::vector<int32_t> elements;
        double flow = 0.0;
        double cost = 0.0;
        // Numbered as routes come (within a run). Near equilibrium, the
        // last move of its flow: towards which route, the two routes' cost
        // difference before it and the flow moved (0: none to go by).
        uint32_t serial = 0;
        uint32_t toward = 0;
        double moved_gap = 0.0;
        double moved = 0.0;
    };

    struct Pair {
        int32_t origin = 0;
        int32_t destination = 0;
        int32_t cls = 0;
        int32_t group = 0;
        double demand = 0.0;
        std::vector<Route> routes;
    };

    // `pairs` in their fixed order (by origin, class group, destination,
    // class), with the routes they start from (none: cold); `fixed` the
    // volume of the rows on fixed paths per element (empty: none).
    AssignmentRun(const AssignmentNetwork& net, const PathAssignment::Options& options, std::vector<Pair>& pairs,
                  const LinkSearch::Graph& graph, ParallelRunner& runner, std::vector<LinkSearch>& searches,
                  std::vector<double> fixed, std::chrono::steady_clock::time_point start);

    // Loads the pairs (those without routes) and solves to the options'
    // target, gap or budget; sets the report's gap, converged and
    // iterations (and reads its warm).
    void run(PathAssignment::Report& report);

    // After run, per element: volumes (pce an hour) and costs; per turn:
    // capacities and the flows of the other movements on its lanes.
    const std::vector<double>& element_volume() const { return volume; }
    const std::vector<double>& element_cost() const { return cost; }
    const std::vector<double>& turn_capacity() const { return capacity; }
    const std::vector<double>& turn_shared() const { return shared; }
    // Whether the last search found a route for the pair.
    bool reached(size_t pair) const { return best_cost[pair] != LinkSearch::INF; }

private:
    // Searches: one per run of pairs with the same origin and class group.
    struct Source {
        int32_t origin, mask;
        size_t begin, end;
        std::vector<int32_t> targets;
    };
    // The elements that one of a move's two routes takes alone, in route
    // order: the dearer route's (+1) first, then the cheapest's (-1).
    struct Alone {
        int32_t element;
        int32_t side;
    };

    double elapsed_ms() const;
    size_t links() const { return net.link_count(); }

    // Measures.
    void update(size_t e);
    void measure();
    double lane_sharing(size_t t) const;
    double conflicting(size_t t, const std::vector<double>& flow) const;
    double passing_flow(size_t t, bool at_capacity) const;
    template <class Fn>
    void each(size_t n, const Fn& fn) const;
    void junctions(bool damped);
    void refresh(size_t e);
    void refresh_all();
    static double route_cost(const Route& r, const std::vector<double>& costs);
    double current_route_cost(const Route& r);

    // Moves.
    void add_volume(int32_t e, double change);
    void load(const Route& r, double pce, double delta);
    void load_volume(const Route& r, double pce, double delta);
    void index_shares();
    int side(int32_t e, uint32_t sb, uint32_t so) const;
    double move_slope(uint32_t sb, uint32_t so) const;
    double step(const Route& r, const Route& b, double gap, double newton) const;
    void add_route(Pair& p, const std::vector<int32_t>& elements, double flow);
    void equilibrate(Pair& p);
    void renew(size_t k);
    void sweep_pairs();

    // Searches.
    void copy_costs(std::vector<double>& into);
    void snapshot();
    void search_source(size_t i, const std::vector<double>& costs, bool sums, int worker);
    void search_range(size_t first, size_t last, bool sums = false, const std::function<void(size_t)>& then = nullptr);
    void search_blocks(size_t size, bool sums, const std::function<void(size_t)>& then);
    void search_all() { search_range(0, sources.size()); }
    double searched_gap() const;
    template <class Fn>
    void pairs_of(size_t s, const Fn& fn) {
        for (size_t k = sources[s].begin; k < sources[s].end; ++k) fn(k);
    }
    void blocks(const std::function<void(size_t, size_t)>& each_block);

    // Passes.
    void load_by_blocks();
    void load_in_slices(int slices, const std::vector<uint8_t>& fresh);
    void settle_carried();
    // One measured pass (the gap of the current flows, then new routes and
    // sweeps); false when it ends the solve.
    bool measured_pass(PathAssignment::Report& report);
    void block_passes();
    // Whether the measured gaps have stopped falling (Options::stall_passes).
    bool stalled() const;

    const AssignmentNetwork& net;
    const PathAssignment::Options& options;
    std::vector<Pair>& pairs;
    const LinkSearch::Graph& graph;
    ParallelRunner& runner;
    std::vector<LinkSearch>& searches;
    const std::chrono::steady_clock::time_point start;
    std::vector<Source> sources;
    // Origins per block with junction delays (0: no blocks).
    size_t block = 0;

    // Per element.
    std::vector<double> volume, cost, slope;
    // The costs that the searches read while moves change `cost`.
    std::vector<double> search_cost;
    // Per element: its cost and slope wait for an update (a move changed the
    // flow on its lanes, not its own); the list holds each such element once.
    std::vector<uint8_t> stale;
    std::vector<int32_t> stale_list;
    // The volume of the rows on fixed paths, under every route's (empty: none).
    std::vector<double> fixed;
    // Scratch of `measure`: the volumes of each part of the pairs.
    static constexpr size_t MEASURE_PARTS = 8;
    std::vector<double> part_volume;
    std::vector<uint32_t> stamp_best, stamp_other;
    uint32_t stamp = 0;
    std::vector<Alone> alone;
    // Per turn, fixed for one iteration.
    std::vector<double> capacity, shared;
    // Per turn, scratch: the flow that passes it (JunctionDelay::throughput),
    // first with its link's capacity alone, then with its own too.
    std::vector<double> reaching, passing;
    // The conflicting flows used so far (averaged over the iterations, so
    // that interacting junctions settle instead of swinging).
    std::vector<double> conflicting_used;
    int rounds = 0;
    // Per turn: the turns whose lane-sharing flow it is part of, with the
    // weight of its volume there (the share table read the other way), so
    // that a move updates the lanes' other movements at once.
    std::vector<int32_t> shared_by_begin, shared_by_turn;
    std::vector<double> shared_by_weight;

    // Per pair: the cheapest route of the last search pass.
    std::vector<double> best_cost;
    std::vector<std::vector<int32_t>> best_route;
    // Per source: the sums of the last searches for the gap.
    std::vector<double> source_total, source_lowest;
    bool snapshot_taken = false;
    // The two copies of the costs that the blocks of a pass search under.
    std::vector<double> block_cost[2];
    std::atomic<size_t> released{0};  // the blocks whose costs are taken
    // The routes numbered so far, and whether the moves now go by the
    // slope their last moves showed (see `step`).
    uint32_t serials = 0;
    bool secant = false;
    // The order of the sweeps over the pairs.
    std::vector<size_t> sweep_order;

    // The passes so far (the loading slices included), whether the passes
    // still go by blocks, the gaps before a pass as far as known, and how
    // long the last pass took.
    int iteration = 0;
    bool early = true;
    double last_gap = 1.0;
    double gap_before = 0.0;
    double last_pass_ms = 0.0;
    // The gaps of the measured passes, in order.
    std::vector<double> measured;
};

}  // namespace knotwork
