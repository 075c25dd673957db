#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "knotwork/assignment_network.hpp"
#include "knotwork/link_search.hpp"

namespace knotwork {

class ParallelRunner;

// Multiclass user equilibrium (Wardrop) with shared capacity, solved by path-
// based gradient projection.
//
// Each demand pair of a class keeps the routes it uses with their flows. An
// iteration (1) measures the costs of the current flows, junction delays
// included, (2) finds every pair's cheapest route with one search per origin
// and class group, in parallel, (3) adds new routes to the pairs' sets and
// (4) sweeps the pairs in a fixed order, each moving flow from its dearer
// routes to its cheapest by a projected Newton step, updating the costs of
// the elements it touched at once (and those of the movements sharing their
// lanes when they are next read); a few more sweeps over the kept routes
// follow without new searches.
// Junction capacities that depend on the flows a movement yields to (what
// those movements pass, at most their links' and their own capacities) are
// fixed at step (1) of each iteration (damped); the flows of the movements
// sharing its lanes are always the current ones. The relative gap is measured at step
// (1), so the reported gap is the one of the flows handed back.
//
// With junction delays, the first loading and the first iterations go by
// blocks of origins: each block searches under the costs that the moves of
// the blocks before it left, until the gap those searches see is near the
// target; the iterations after that are as above.
//
// Rows on fixed paths (AssignmentNetwork::od_path) are no pairs: their
// volumes lie under every route's at every step and are never moved, and they
// count in neither side of the gap.
//
// The result does not depend on the number of threads: the searches are
// independent, blocks have a fixed size and everything that sums runs in one
// fixed order. In the block passes, and in the iterations whose gap is
// expected well above the target, an origin's pairs take their new routes as
// soon as its search is done, while the later searches still run on a copy
// of the costs: the same moves in the same order as after all searches.
//
// A cold solve first loads the demand on the cheapest routes under the costs
// of the empty network (in slices if asked; by blocks with junction delays),
// so that the first junction capacities come from loaded flows. A later solve
// on an object whose network has the same links and turns, and warm start on,
// starts from the previous routes, their flows scaled to the new demand of
// each pair, and sweeps them a few times before its first search (after a
// small change of demand that often meets the target without a search pass).
class PathAssignment {
public:
    struct Options {
        double target_gap = 1e-4;
        double time_budget_ms = 1e12;
        int max_iterations = 100000;
        int threads = 0;          // 0: ParallelRunner::machine_threads()
        bool warm_start = true;
        int inner_sweeps = 2;     // sweeps over kept routes after each search pass
        int warm_sweeps = 2;      // sweeps over the carried routes before the first search
        int load_slices = 1;      // slices of the first loading (1: all-or-nothing)
        // With junction delays: origins per block of the first loading and
        // of the early passes (0: no blocks), and the gap, as a multiple of
        // the target, down to which the passes go by blocks (a pass by
        // blocks costs about two plain passes, waiting for each block's
        // searches; below a few per cent it no longer does the work of two).
        int block_origins = 16;
        double block_until = 50.0;
        // A solve that has stalled stops: once the best gap of the last
        // stall_passes measured passes is not below stall_factor times the
        // best before them, at the first pass whose gap is within twice the
        // best, one more pass measures the gap of the flows handed back (0:
        // never; decided by the gaps alone, so the result stays the same on
        // every machine and thread count).
        int stall_passes = 0;
        double stall_factor = 0.7;
    };

    struct Report {
        bool warm = false;        // started from the previous solution
        bool converged = false;   // reached the target gap
        bool stalled = false;     // stopped by stall_passes
        double gap = 0.0;         // relative gap of the final flows
        int iterations = 0;       // search passes (the loading slices included)
        double milliseconds = 0.0;
        size_t routed_rows = 0;   // rows assigned or that carry nothing
        size_t unrouted_rows = 0; // rows with bad fields or no route
        double routed_rate = 0.0;
        double unrouted_rate = 0.0;
        std::string error;        // the network's fault, when it has one (nothing assigned)
    };

    PathAssignment();
    ~PathAssignment();
    PathAssignment(PathAssignment&&) noexcept;
    PathAssignment& operator=(PathAssignment&&) noexcept;

    Report solve(const AssignmentNetwork& network, const Options& options);
    // Forgets the solution (the next solve starts cold).
    void clear();
    // Keeps the solution for a network of another shape (after an edit of the
    // roads): node_map and element_map give the new index of each old node and
    // element (links, then turns; -1 for gone). The next solve starts from
    // the routes whose elements all still exist and still join up there, and
    // the others start afresh.
    void carry_over(std::span<const int32_t> node_map, std::span<const int32_t> element_map);

    // After solve, per link and turn: volumes in pce an hour, times, and the
    // turns' capacities; per element and class, flows in vehicles an hour
    // (element e, class c at e * class_count + c; turns after the links).
    const std::vector<double>& link_volume() const { return link_volume_; }
    const std::vector<double>& link_time() const { return link_time_; }
    const std::vector<double>& turn_volume() const { return turn_volume_; }
    const std::vector<double>& turn_delay() const { return turn_delay_; }
    const std::vector<double>& turn_capacity() const { return turn_capacity_; }
    // The flow of the other movements on each turn's lanes (pce an hour).
    const std::vector<double>& turn_shared() const { return turn_shared_; }
    const std::vector<double>& class_flow() const { return class_flow_; }
    // Per demand row: whether it was routed (see Report).
    const std::vector<uint8_t>& row_routed() const { return row_routed_; }

    // The gap of a link volume vector on a network without turns, for checks:
    // (sum v t(v) - sum d pi) / sum v t(v).
    static double relative_gap(const AssignmentNetwork& network, const std::vector<double>& link_volume);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::vector<double> link_volume_, link_time_, turn_volume_, turn_delay_, turn_capacity_, turn_shared_;
    std::vector<double> class_flow_;
    std::vector<uint8_t> row_routed_;
};

}  // namespace knotwork
