/*
 * Lists the movements between the arms of a junction and works out their capacity, delay and load
 * from given flows. build makes the whole list first, then sets models and conflicts by control,
 * and last the lanes shared at the entry. Conflicts and shares point to other moves by position in
 * the plan, so the list must not be reordered, and measure expects its volumes in the same order.
 * measure leaves the plan as it is, so one plan serves many sets of flows.
 */
#include "knotwork/junction_moves.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/junction_delay.hpp"

namespace knotwork {

namespace {

using Kind = AssignmentNetwork::TurnKind;

// Gap acceptance (critical gap, follow-up time, s) by rank of movement.
constexpr double MAJOR_LEFT_GAP[2] = {4.1, 2.2};
// U-turns from a minor arm take these values too.
constexpr double MINOR_LEFT_GAP[2] = {7.1, 3.5};
constexpr double MINOR_STRAIGHT_GAP[2] = {6.5, 4.0};
constexpr double MINOR_RIGHT_GAP[2] = {6.2, 3.3};

}  // namespace

// With four arms only their order counts, not their angles: from the south arm the next one
// counter-clockwise is east, a right turn. Other counts go by the angle between the two headings.
char JunctionMoves::turn_letter(std::span<const Arm> arms, int from, int to) {
    if (from == to) return 'U';
    if (arms.size() == 4) {
        // The arms run counter-clockwise: one step back is one step clockwise.
        static constexpr char BY_STEP[4] = {'U', 'R', 'S', 'L'};
        return BY_STEP[(to - from + 4) % 4];
    }
    // Directions point away from the junction, so the entering heading is the reverse of its
    // arm's. Heading (0, 1) and leaving by (-1, 0) gives +90 degrees, a left turn.
    const glm::dvec2 h_in = -arms[static_cast<size_t>(from)].direction;
    const glm::dvec2 h_out = arms[static_cast<size_t>(to)].direction;
    const double angle = std::atan2(h_in.x * h_out.y - h_in.y * h_out.x, h_in.x * h_out.x + h_in.y * h_out.y);
    if (std::abs(angle) <= 0.25 * std::numbers::pi) return 'S';
    return angle > 0.0 ? 'L' : 'R';
}

// Moves that are not allowed stay in the list with `allowed` false, and other moves neither yield
// to them nor share lanes with them. Four arms, and the arms of a roundabout, must come in
// counter-clockwise order.
JunctionMoves::Plan JunctionMoves::build(std::span<const Arm> arms, NodeControl control, bool stop, const Rule* rule) {
    Plan plan;
    std::vector<Move>& moves = plan.moves;
    const int n = static_cast<int>(arms.size());
    for (int i = 0; i < n; ++i) {
        if (!arms[i].enters) continue;
        std::vector<std::string> arrows;
        if (rule) {
            const auto a = rule->arrows.find(arms[i].segment);
            // Arrows that do not match the lane count are dropped, and then every lane serves
            // every turn.
            if (a != rule->arrows.end() && static_cast<int>(a->second.size()) == arms[i].in) arrows = a->second;
        }
        for (int j = 0; j < n; ++j) {
            if (!arms[j].leaves) continue;
            Move m;
            m.from = i;
            m.to = j;
            m.letter = turn_letter(arms, i, j);
            if (m.letter == 'U') m.allowed = n == 1 || control == CityNetwork::CONTROL_ROUNDABOUT;
            // A U-turn is made from the lanes marked for turning left.
            const char need = m.letter == 'U' ? 'L' : m.letter;
            // At least one lane is tried even when the arm counts none; `arrows` is then empty, so
            // it is not indexed.
            for (int lane = 0; lane < std::max(arms[i].in, 1); ++lane) {
                if (arrows.empty() || arrows[lane].find(need) != std::string::npos) m.lanes.push_back(lane);
            }
            if (m.lanes.empty()) m.allowed = false;
            m.model.lanes = static_cast<double>(std::max<size_t>(m.lanes.size(), 1));
            moves.push_back(std::move(m));
        }
    }

    if (control == CityNetwork::CONTROL_PRIORITY) {
        std::vector<char> major(n, 0);
        if (rule && !rule->major.empty()) {
            for (int i = 0; i < n; ++i) {
                major[i] = std::count(rule->major.begin(), rule->major.end(), arms[i].segment) > 0;
            }
        } else {
            // The widest pair of arms, the straighter on equal widths.
            int best_a = 0, best_b = 1;
            double best = -1e9;
            for (int a = 0; a < n; ++a) {
                for (int b = a + 1; b < n; ++b) {
                    // Ten points a lane outweigh the dot product, which stays within -1 .. 1 for
                    // unit directions. Two opposite arms of two lanes score 41, the same arms at a
                    // right angle 40.
                    const double score =
                        (arms[a].lanes + arms[b].lanes) * 10.0 - glm::dot(arms[a].direction, arms[b].direction);
                    // The margin keeps the first pair found when scores differ only by rounding.
                    if (score > best + 1e-9) {
                        best = score;
                        best_a = a;
                        best_b = b;
                    }
                }
            }
            // With a single arm no pair is scored and best_b stays 1, outside the array, so there
            // is no major road.
            if (best_b < n) major[best_a] = major[best_b] = 1;
        }
        for (int i = 0; i < n; ++i) {
            if (major[i]) plan.major.push_back(i);
        }
        for (size_t k = 0; k < moves.size(); ++k) {
            Move& m = moves[k];
            const double* gaps = nullptr;
            if (major[m.from]) {
                // Major moves going straight or right get no gaps and so yield to nothing.
                if (m.letter == 'L' || m.letter == 'U') gaps = MAJOR_LEFT_GAP;
            } else {
                gaps = m.letter == 'S' ? MINOR_STRAIGHT_GAP : m.letter == 'R' ? MINOR_RIGHT_GAP : MINOR_LEFT_GAP;
                m.stop = stop;
                if (stop) m.model.extra_delay = CityTraffic::STOP_DELAY;
            }
            if (!gaps) continue;
            m.model.kind = Kind::GIVE_WAY;
            m.model.critical_gap = gaps[0];
            m.model.follow_up = gaps[1];
            for (size_t q = 0; q < moves.size(); ++q) {
                const Move& o = moves[q];
                // Only allowed moves from the other major arms count; minor arms do not yield to
                // each other. At a crossroads with opposite major arms and all turns but U-turns
                // allowed, a major left has two conflicts, a minor right one, and a minor left or
                // straight six.
                if (q == k || !major[o.from] || o.from == m.from || !o.allowed) continue;
                bool yields;
                if (major[m.from]) {
                    yields = o.letter == 'S' || o.letter == 'R';  // the opposing major flow
                } else if (m.letter == 'R') {
                    yields = o.to == m.to;  // the major flow it merges into
                } else {
                    yields = true;
                }
                if (yields) m.conflicts.emplace_back(static_cast<int>(q), 1.0);
            }
        }
    } else if (control == CityNetwork::CONTROL_SIGNALS) {
        bool planned = false;
        double cycle = 0.0;
        if (rule && !rule->phases.empty()) {
            double start = 0.0;
            // A move may be green in several phases: its greens add up, while its start is that of
            // the first. -1 marks a move not yet served.
            std::vector<double> green(moves.size(), 0.0);
            std::vector<double> first(moves.size(), -1.0);
            for (const Phase& p : rule->phases) {
                for (size_t k = 0; k < moves.size(); ++k) {
                    const std::pair key{arms[moves[k].from].segment, arms[moves[k].to].segment};
                    if (p.green > 0.0 && std::find(p.moves.begin(), p.moves.end(), key) != p.moves.end()) {
                        green[k] += p.green;
                        if (first[k] < 0.0) first[k] = start;
                        planned = true;
                    }
                }
                // Lost time follows each phase, also one that serves no move here. Phases of 30
                // and 20 s make a cycle of 50 s plus twice the lost time.
                start += p.green + CityTraffic::LOST_TIME;
            }
            if (planned) {
                cycle = start;
                for (size_t k = 0; k < moves.size(); ++k) {
                    if (green[k] <= 0.0) {
                        moves[k].allowed = false;
                        continue;
                    }
                    moves[k].model.green = std::min(green[k], cycle);
                    moves[k].green_start = first[k];
                }
            }
        }
        // Also taken when the rule has phases but none gives green to a move listed here.
        if (!planned) {
            // Two phases: the arms along the first arm's axis, then the others.
            std::vector<int> group(n, 0);
            int groups = 1;
            for (int i = 1; i < n; ++i) {
                // 0.7071 is the cosine of 45 degrees. The absolute value puts opposite arms in one
                // group; arms further than that off the first arm's axis form the second.
                if (std::abs(glm::dot(arms[i].direction, arms[0].direction)) < 0.70710678) {
                    group[i] = 1;
                    groups = 2;
                }
            }
            cycle = groups * (CityTraffic::DEFAULT_GREEN + CityTraffic::LOST_TIME);
            for (Move& m : moves) {
                m.model.green = CityTraffic::DEFAULT_GREEN;
                m.green_start = group[m.from] * (CityTraffic::DEFAULT_GREEN + CityTraffic::LOST_TIME);
            }
        }
        for (Move& m : moves) {
            m.model.kind = Kind::SIGNAL;
            m.model.saturation = CityTraffic::SATURATION_FLOW;
            m.model.cycle = cycle;
            if (m.model.green <= 0.0) m.model.green = 1.0;  // never used: not allowed
        }
        plan.cycle = cycle;
    } else if (control == CityNetwork::CONTROL_ROUNDABOUT) {
        for (size_t k = 0; k < moves.size(); ++k) {
            Move& m = moves[k];
            m.model.kind = Kind::ROUNDABOUT;
            for (size_t q = 0; q < moves.size(); ++q) {
                const Move& o = moves[q];
                if (o.from == m.from || !o.allowed) continue;
                // o circulates counter-clockwise from its entry to its exit
                // (all the way round for a U-turn), past the entries between.
                const int passed = (m.from - o.from + n) % n;
                const int span = o.to == o.from ? n : (o.to - o.from + n) % n;
                // With four arms, a move from 0 to 3 has span 3 and passes the entries of 1 and 2,
                // but not of 3, where it leaves.
                if (passed > 0 && passed < span) m.conflicts.emplace_back(static_cast<int>(q), 1.0);
            }
        }
    }

    // Lanes shared at the entry.
    for (size_t k = 0; k < moves.size(); ++k) {
        Move& m = moves[k];
        if (m.model.kind == Kind::FREE) continue;
        for (size_t q = 0; q < moves.size(); ++q) {
            const Move& o = moves[q];
            if (q == k || o.from != m.from || !o.allowed || o.lanes.empty()) continue;
            size_t common = 0;
            for (const int lane : o.lanes) common += std::count(m.lanes.begin(), m.lanes.end(), lane);
            if (common > 0) {
                // The weight is the part of o's lanes that m also uses, taking o's flow as spread
                // evenly over them. If o uses lanes 0 and 1 and m only lane 1, half of o's flow
                // counts for m; the other way round, all of m's counts for o.
                m.shares.emplace_back(static_cast<int>(q), static_cast<double>(common) / static_cast<double>(o.lanes.size()));
            }
        }
    }
    return plan;
}

// Works in three passes, so that traffic held in a queue does not block the moves that yield to
// it: what the entering links let through, what then passes the junction, and last the results.
// Each pass reads the previous one's flows of other moves, so the loops cannot be merged.
// link_capacity has one entry per arm, volume one per move.
JunctionMoves::Measure JunctionMoves::measure(const Plan& plan, std::span<const double> volume,
                                              std::span<const double> link_capacity) {
    const size_t n = plan.moves.size();
    Measure out;
    out.capacity.assign(n, 0.0);
    out.delay.assign(n, 0.0);
    out.ratio.assign(n, 0.0);
    std::vector<double> arriving(link_capacity.size(), 0.0);
    for (size_t k = 0; k < n; ++k) arriving[static_cast<size_t>(plan.moves[k].from)] += volume[k];
    std::vector<double> shared(n, 0.0), reach(n, 1.0), reaching(n, 0.0), passing(n, 0.0);
    const auto conflicting = [&](const Move& m, const std::vector<double>& flow) {
        double sum = 0.0;
        for (const auto& [q, w] : m.conflicts) sum += w * flow[static_cast<size_t>(q)];
        return sum;
    };
    for (size_t k = 0; k < n; ++k) {
        const Move& m = plan.moves[k];
        for (const auto& [q, w] : m.shares) shared[k] += w * volume[static_cast<size_t>(q)];
        const size_t arm = static_cast<size_t>(m.from);
        const double on_link = arriving[arm];
        // The fraction of the arm's flow that its link lets through: 2000 arriving at a capacity
        // of 1000 gives 0.5. No flow gives 1, avoiding 0 / 0.
        reach[k] = on_link > 0.0 ? JunctionDelay::throughput(on_link, link_capacity[arm]) / on_link : 1.0;
        reaching[k] = reach[k] * volume[k];
    }
    for (size_t k = 0; k < n; ++k) {
        const Move& m = plan.moves[k];
        const double cap = JunctionDelay::capacity(m.model, conflicting(m, reaching));
        double r = reach[k];
        const double lanes = r * (volume[k] + shared[k]);
        // Own and shared flow are cut alike: 800 on lanes with a capacity of 400 halves r.
        if (lanes > 0.0) r *= JunctionDelay::throughput(lanes, cap) / lanes;
        passing[k] = r * volume[k];
    }
    for (size_t k = 0; k < n; ++k) {
        const Move& m = plan.moves[k];
        // These moves keep zeros in all three results, the capacity included.
        if (m.model.kind == Kind::FREE && m.model.extra_delay == 0.0) continue;
        out.capacity[k] = JunctionDelay::capacity(m.model, conflicting(m, passing));
        // The delay and the ratio take the full demand, not the part that passes, so they go on
        // rising above capacity.
        out.delay[k] = JunctionDelay::delay(m.model, out.capacity[k], volume[k] + shared[k]).time;
        out.ratio[k] = (volume[k] + shared[k]) / out.capacity[k];
    }
    return out;
}

}  // namespace knotwork
