#include "knotwork/assignment_network.hpp"

#include <cmath>

namespace knotwork {

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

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
    if (begin.empty() && index.empty()) return {};
    if (begin.size() != turns + 1 || begin.front() != 0 || static_cast<size_t>(begin.back()) != index.size() ||
        weight.size() != index.size()) {
        return std::string(what) + " table does not fit the turns";
    }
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
    if (!od_path_begin.empty()) od_path_begin.push_back(static_cast<int32_t>(od_path.size()));
}

void AssignmentNetwork::add_fixed_demand(int32_t origin, int32_t destination, int32_t cls, double rate,
                                         std::span<const int32_t> path) {
    if (od_path_begin.empty()) od_path_begin.assign(od_origin.size() + 1, 0);
    od_path.insert(od_path.end(), path.begin(), path.end());
    add_demand(origin, destination, cls, rate);
}

std::span<const int32_t> AssignmentNetwork::path_of(size_t row) const {
    if (row + 1 >= od_path_begin.size()) return {};
    const auto begin = static_cast<size_t>(od_path_begin[row]);
    const auto end = static_cast<size_t>(od_path_begin[row + 1]);
    if (begin >= end || end > od_path.size()) return {};
    return std::span<const int32_t>(od_path).subspan(begin, end - begin);
}

void AssignmentNetwork::set_conflicts(const std::vector<std::vector<std::pair<int32_t, double>>>& lists) {
    fill_csr(turn_count(), lists, conflict_begin, conflict_turn, conflict_weight);
}

void AssignmentNetwork::set_shares(const std::vector<std::vector<std::pair<int32_t, double>>>& lists) {
    fill_csr(turn_count(), lists, share_begin, share_turn, share_weight);
}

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
    for (size_t l = 0; l < links; ++l) {
        if (tail[l] < 0 || tail[l] >= node_count || head[l] < 0 || head[l] >= node_count) {
            return "link " + std::to_string(l) + " names a missing node";
        }
        if (!positive(free_time[l]) || !positive(capacity[l]) || !std::isfinite(alpha[l]) || alpha[l] < 0.0 ||
            !std::isfinite(beta[l]) || beta[l] < 1.0) {
            return "link " + std::to_string(l) + " has a bad time, capacity or delay parameter";
        }
    }
    const size_t turns = turn_count();
    if (turn_to.size() != turns || turn_allowed.size() != turns || turn_model.size() != turns) {
        return "turn arrays differ in length";
    }
    for (size_t t = 0; t < turns; ++t) {
        const int32_t a = turn_from[t];
        const int32_t b = turn_to[t];
        if (a < 0 || static_cast<size_t>(a) >= links || b < 0 || static_cast<size_t>(b) >= links || head[a] != tail[b]) {
            return "turn " + std::to_string(t) + " does not join two links at a node";
        }
        const TurnModel& m = turn_model[t];
        if (!positive(m.lanes) || !std::isfinite(m.extra_delay) || m.extra_delay < 0.0) {
            return "turn " + std::to_string(t) + " has bad lanes or delay";
        }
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
