/*
 * Holds the tables of a traffic assignment as parallel arrays, where one index names the same
 * link, turn or demand row in each array of its kind. The add methods append without testing their
 * arguments, and set_conflicts() and set_shares() pack lists per turn into flat arrays. check()
 * then tests the whole and answers with the first problem found, or an empty text. link_cost()
 * does no such tests itself: it indexes and divides by capacity directly, so check() belongs
 * between building and costing.
 */
#include "knotwork/assignment_network.hpp"

#include <algorithm>
#include <cmath>

#include "knotwork/junction_delay.hpp"

namespace knotwork {

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0.0; }
bool at_least_0(double v) { return std::isfinite(v) && v >= 0.0; }

// The volume ratio below which the slope of a link of power under 1 is
// taken at this ratio (it rises without bound towards 0).
constexpr double LOW_RATIO = 1e-6;

// log(1 + e^x), without overflow.
double log1p_exp(double x) { return x > 0.0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x)); }

// The entries of turn t run from begin[t] up to, not including, begin[t + 1]. With four turns, the
// lists {1}, {}, {0, 3} give begin = 0, 1, 1, 3, 3: a turn past the end of lists gets an empty
// range, and lists beyond the last turn are ignored.
void fill_csr(size_t turns, const std::vector<std::vector<std::pair<int32_t, double>>>& lists,
              std::vector<int32_t>& begin, std::vector<int32_t>& index, std::vector<double>& weight) {
    begin.assign(turns + 1, 0);
    index.clear();
    weight.clear();
    for (size_t t = 0; t < turns; ++t) {
        if (t < lists.size()) {
            for (const auto& [i, w] : lists[t]) {
                index.push_back(i);
                weight.push_back(w);
            }
        }
        begin[t + 1] = static_cast<int32_t>(index.size());
    }
}

std::string check_csr(const char* what, size_t turns, const std::vector<int32_t>& begin,
                      const std::vector<int32_t>& index, const std::vector<double>& weight) {
    // A table that was never set is valid and means that no turn has entries.
    if (begin.empty() && index.empty()) return {};
    if (begin.size() != turns + 1 || begin.front() != 0 || static_cast<size_t>(begin.back()) != index.size() ||
        weight.size() != index.size()) {
        return std::string(what) + " table does not fit the turns";
    }
    // Offsets that start at 0, end at the index size and never fall keep every turn's range inside
    // the arrays.
    for (size_t t = 0; t < turns; ++t) {
        if (begin[t + 1] < begin[t]) return std::string(what) + " table is not in order";
    }
    for (size_t i = 0; i < index.size(); ++i) {
        if (index[i] < 0 || static_cast<size_t>(index[i]) >= turns || !std::isfinite(weight[i]) || weight[i] < 0.0) {
            return std::string(what) + " table names a missing turn or a bad weight";
        }
    }
    return {};
}

}  // namespace

// Links start with the usual BPR parameters, 0.15 and power 4. fixed_cost isn't extended here, so
// once it is in use it must be brought to the new link count, or check() refuses the network.
int32_t AssignmentNetwork::add_link(int32_t from, int32_t to, double time, double cap, uint32_t classes) {
    tail.push_back(from);
    head.push_back(to);
    free_time.push_back(time);
    capacity.push_back(cap);
    alpha.push_back(0.15);
    beta.push_back(4.0);
    access.push_back(classes);
    return static_cast<int32_t>(tail.size() - 1);
}

int32_t AssignmentNetwork::add_turn(int32_t from_link, int32_t to_link, bool allowed, const TurnModel& model) {
    turn_from.push_back(from_link);
    turn_to.push_back(to_link);
    turn_allowed.push_back(allowed ? 1 : 0);
    turn_model.push_back(model);
    return static_cast<int32_t>(turn_from.size() - 1);
}

int32_t AssignmentNetwork::add_turn(int32_t from_link, int32_t to_link, bool allowed) {
    return add_turn(from_link, to_link, allowed, TurnModel{});
}

void AssignmentNetwork::add_demand(int32_t origin, int32_t destination, int32_t cls, double rate) {
    od_origin.push_back(origin);
    od_destination.push_back(destination);
    od_class.push_back(cls);
    od_rate.push_back(rate);
    // Once a path table exists, every new row needs its closing offset, even a row without a path.
    if (!od_path_begin.empty()) od_path_begin.push_back(static_cast<int32_t>(od_path.size()));
}

void AssignmentNetwork::add_fixed_demand(int32_t origin, int32_t destination, int32_t cls, double rate,
                                         std::span<const int32_t> path) {
    // The first fixed row creates the table and gives all earlier rows empty paths. After two
    // plain rows, a path of three links turns the offsets 0, 0, 0 into 0, 0, 0, 3, so row 2 owns
    // entries 0 to 2. The path must be stored before add_demand(), which records the end of
    // od_path as the row's closing offset.
    if (od_path_begin.empty()) od_path_begin.assign(od_origin.size() + 1, 0);
    od_path.insert(od_path.end(), path.begin(), path.end());
    add_demand(origin, destination, cls, rate);
}

AssignmentNetwork::LinkCost AssignmentNetwork::link_cost(size_t l, double volume) const {
    const double extra = fixed_cost.empty() ? 0.0 : fixed_cost[l];
    const double t0 = free_time[l];
    const double a = alpha[l];
    const double b = beta[l];
    // With power 0 the ratio term is 1 at any volume, so the time is a constant t0 * (1 + a) and
    // the slope is 0.
    if (!flow_dependent(l)) return {t0 * (1.0 + (b == 0.0 ? a : 0.0)) + extra, 0.0};
    if (b >= 1.0) {
        const JunctionDelay::Cost c = JunctionDelay::bpr(t0, a, b, capacity[l], volume);
        return {fixed_cost.empty() ? c.time : c.time + extra, c.slope};
    }
    // A negative volume counts as 0, since a negative base with a fractional power gives NaN.
    const double x = std::max(volume, 0.0) / capacity[l];
    // The time uses the real ratio and only the slope uses the floor. At volume 0 with power 0.5
    // the time is t0 plus the fixed cost, while the slope takes 1e-6 to the power -0.5, which is
    // 1000, instead of infinity.
    return {t0 * (1.0 + a * std::pow(x, b)) + extra,
            t0 * a * b * std::pow(std::max(x, LOW_RATIO), b - 1.0) / capacity[l]};
}

std::string AssignmentNetwork::link_name(size_t l) const {
    return "link " + std::to_string(l) + " (node " + std::to_string(tail[l]) + " to node " + std::to_string(head[l]) + ")";
}

std::span<const int32_t> AssignmentNetwork::path_of(size_t row) const {
    // This covers a missing table as well as a row past its end; an empty span means the row has
    // no fixed path. The span returned points into od_path, so adding another fixed path can
    // invalidate it.
    if (row + 1 >= od_path_begin.size()) return {};
    const auto begin = static_cast<size_t>(od_path_begin[row]);
    const auto end = static_cast<size_t>(od_path_begin[row + 1]);
    // A negative offset turns into a huge size_t in the casts above and is caught here too.
    if (begin >= end || end > od_path.size()) return {};
    return std::span<const int32_t>(od_path).subspan(begin, end - begin);
}

void AssignmentNetwork::set_conflicts(const std::vector<std::vector<std::pair<int32_t, double>>>& lists) {
    fill_csr(turn_count(), lists, conflict_begin, conflict_turn, conflict_weight);
}

void AssignmentNetwork::set_shares(const std::vector<std::vector<std::pair<int32_t, double>>>& lists) {
    fill_csr(turn_count(), lists, share_begin, share_turn, share_weight);
}

// The order of the tests matters: array lengths are compared before the loops index them, and
// links are tested before the turns that refer to them.
std::string AssignmentNetwork::check() const {
    if (node_count < 0) return "negative node count";
    if (!no_through.empty() && no_through.size() != static_cast<size_t>(node_count)) {
        return "no-through flags do not fit the nodes";
    }
    const size_t links = link_count();
    if (head.size() != links || free_time.size() != links || capacity.size() != links || alpha.size() != links ||
        beta.size() != links || access.size() != links) {
        return "link arrays differ in length";
    }
    if (!fixed_cost.empty() && fixed_cost.size() != links) return "fixed link costs do not fit the links";
    // The whole demand, in pce an hour (at least 1): no link carries more.
    double demand = 0.0;
    // The demand arrays haven't been compared yet at this point, so the loop stops at the shorter
    // one and passes over rows with an unknown class or an unusable rate.
    for (size_t r = 0; r < od_rate.size() && r < od_class.size(); ++r) {
        const int32_t c = od_class[r];
        if (c >= 0 && static_cast<size_t>(c) < pce.size() && std::isfinite(od_rate[r]) && od_rate[r] > 0.0) {
            demand += od_rate[r] * pce[static_cast<size_t>(c)];
        }
    }
    const double log_volume = std::log(std::max(demand, 1.0));
    const double log_max = std::log(MAX_COST);
    for (size_t l = 0; l < links; ++l) {
        // A lambda, so that the text is built only for a link that fails.
        const auto name = [&] { return link_name(l); };
        if (tail[l] < 0 || tail[l] >= node_count || head[l] < 0 || head[l] >= node_count) {
            return "link " + std::to_string(l) + " names a missing node";
        }
        if (!at_least_0(free_time[l])) return name() + " has a negative or non-finite free-flow time";
        if (!at_least_0(capacity[l])) return name() + " has a negative or non-finite capacity";
        if (!at_least_0(alpha[l]) || !at_least_0(beta[l])) {
            return name() + " has a negative or non-finite delay parameter (b or power)";
        }
        if (!fixed_cost.empty() && !at_least_0(fixed_cost[l])) return name() + " has a negative or non-finite fixed cost";
        // Zero capacity is allowed only where the time doesn't depend on flow; past this line the
        // logs and divisions by capacity of flow-dependent links are sound.
        if (flow_dependent(l) && capacity[l] <= 0.0) return name() + " has no capacity but a time that rises with flow";
        // The cost and the slope with the whole demand on the link, in logs.
        double log_time = std::log(free_time[l]);
        // Minus infinity is the log of a zero slope, so a constant link is judged by its time
        // alone.
        double log_slope = -HUGE_VAL;
        if (flow_dependent(l)) {
            const double b = beta[l];
            const double log_ratio = log_volume - std::log(capacity[l]);
            // This is the log of 1 + a * x^b, taken without forming the power, which could
            // overflow. With a = 0.15, b = 4 and a ratio of 10 it is log(1 + 1500).
            log_time += log1p_exp(std::log(alpha[l]) + b * log_ratio);
            // From power 1 up the slope is largest at full volume; below 1 it falls as volume
            // grows, so its largest value is at the floor ratio.
            const double slope_ratio = b >= 1.0 ? log_ratio : std::log(LOW_RATIO);
            log_slope = std::log(free_time[l] * alpha[l] * b) + (b - 1.0) * slope_ratio - std::log(capacity[l]);
        } else if (beta[l] == 0.0) {
            log_time += std::log1p(alpha[l]);
        }
        // The log of a sum is at most the log of the larger part plus log 2: for 30 and 20 the
        // bound is 60, above the true 50.
        if (!fixed_cost.empty() && fixed_cost[l] > 0.0) log_time = std::max(log_time, std::log(fixed_cost[l])) + std::log(2.0);
        // Adding log_volume multiplies by the whole demand, so the limit holds for the total over
        // all vehicles and not just for one.
        if (log_volume + std::max(log_time, log_slope) > log_max) {
            return name() + ": its cost with the whole demand on it would be beyond any sum (capacity, b or power too extreme)";
        }
    }
    const size_t turns = turn_count();
    if (turn_to.size() != turns || turn_allowed.size() != turns || turn_model.size() != turns) {
        return "turn arrays differ in length";
    }
    for (size_t t = 0; t < turns; ++t) {
        const int32_t a = turn_from[t];
        const int32_t b = turn_to[t];
        // The range tests come first because head[a] and tail[b] may be read only for links that
        // exist.
        if (a < 0 || static_cast<size_t>(a) >= links || b < 0 || static_cast<size_t>(b) >= links || head[a] != tail[b]) {
            return "turn " + std::to_string(t) + " does not join two links at a node";
        }
        const TurnModel& m = turn_model[t];
        if (!positive(m.lanes) || !std::isfinite(m.extra_delay) || m.extra_delay < 0.0) {
            return "turn " + std::to_string(t) + " has bad lanes or delay";
        }
        // Timing fields matter only for signal turns and gaps only for give-way turns; other kinds
        // may leave them unset. A green as long as the cycle is accepted.
        if (m.kind == TurnKind::SIGNAL &&
            (!positive(m.saturation) || !positive(m.green) || !positive(m.cycle) || m.green > m.cycle)) {
            return "turn " + std::to_string(t) + " has a bad signal timing";
        }
        if (m.kind == TurnKind::GIVE_WAY && (!positive(m.critical_gap) || !positive(m.follow_up))) {
            return "turn " + std::to_string(t) + " has bad gaps";
        }
    }
    if (std::string e = check_csr("conflict", turns, conflict_begin, conflict_turn, conflict_weight); !e.empty()) {
        return e;
    }
    if (std::string e = check_csr("share", turns, share_begin, share_turn, share_weight); !e.empty()) return e;
    for (const double p : pce) {
        if (!positive(p)) return "a class has a bad pce";
    }
    const size_t rows = od_origin.size();
    if (od_destination.size() != rows || od_class.size() != rows || od_rate.size() != rows) {
        return "demand arrays differ in length";
    }
    // Fixed paths are optional, but once either array has content there must be one offset more
    // than there are demand rows.
    if (!od_path_begin.empty() || !od_path.empty()) {
        if (od_path_begin.size() != rows + 1 || od_path_begin.front() != 0 ||
            static_cast<size_t>(od_path_begin.back()) != od_path.size()) {
            return "fixed path table does not fit the demand rows";
        }
        for (size_t r = 0; r < rows; ++r) {
            if (od_path_begin[r + 1] < od_path_begin[r]) return "fixed path table is not in order";
        }
    }
    return {};
}

}  // namespace knotwork
