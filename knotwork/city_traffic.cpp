/*
 * Builds a routable graph of links and turns from the city's segments, nodes and junction rules,
 * loads the trip rows onto it, runs the path solver and stores the outcome as one shared
 * assignment. Limits and node rules set beforehand are only read by the next assign, so changing
 * them does not alter current results. assign publishes a finished AssignedTraffic through
 * assigned_ and then points the vehicle simulation at it; the flow, turn and node queries read
 * that same object and return empty results while it is null. Between runs the solver keeps its
 * routes, and carry_routes renumbers them when the network has changed. Region, stepping and
 * vehicle state calls go straight to the vehicle simulation.
 */
#include "knotwork/city_traffic.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <absl/container/flat_hash_map.h>

#include "knotwork/assigned_traffic.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/junction_moves.hpp"
#include "knotwork/traffic_vehicles.hpp"

namespace knotwork {

namespace {

using json = nlohmann::ordered_json;
using Kind = AssignmentNetwork::TurnKind;

// NaN fails the finite test, so a caller needs no separate check for it.
bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

// One road end at a node, with the links that arrive and leave by it.
struct Arm {
    // Passed by value to JunctionMoves::build; the two links stay here, and -1 means there is no
    // link that way, as on a one-way road.
    JunctionMoves::Arm moves;
    int32_t in_link = -1;
    int32_t out_link = -1;
};

// Folds v into a running hash. The result depends on the order of the values, so equal hashes need
// the same values fed in the same order.
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0x100000001b3ull;
}

// A turn by its (from link, to link).
uint64_t turn_key(int32_t from, int32_t to) {
    // Each index goes through uint32_t first, so a negative one cannot sign-extend over the other
    // half. From 1 to 2 gives 0x0000000100000002.
    return (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | static_cast<uint32_t>(to);
}

uint64_t bits(double v) {
    uint64_t b;
    // Copies the raw bytes, as a pointer cast would break aliasing rules. Hashing bits means any
    // change in the value shows, even the sign of a zero.
    std::memcpy(&b, &v, sizeof b);
    return b;
}

int level_of(double ratio) {
    int level = 0;
    for (const double r : CityTraffic::LEVEL_RATIOS) {
        // Counts the thresholds reached, and a ratio equal to a threshold counts as reached. With
        // thresholds 0.5 and 0.8, for example, a ratio of 0.8 gives level 2 and 0.6 gives level 1.
        if (ratio >= r) ++level;
    }
    return level;
}

std::optional<int64_t> whole(const json& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Accepts a float such as 12.0 but not 12.5. The bound lies just under 2^53, about
        // 9.007e15, so a double within it holds its whole number exactly and the cast cannot
        // overflow.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15) return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

std::optional<int64_t> id_text(const std::string& s) {
    // Eighteen digits stay below 10^18, which fits int64_t, so the loop needs no overflow check.
    // Signs and spaces are refused by the digit test, while leading zeros pass: "007" reads as 7.
    if (s.empty() || s.size() > 18) return std::nullopt;
    int64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

CityTraffic::CityTraffic() : vehicles_(std::make_unique<TrafficVehicles>()) {}
// Defined where TrafficVehicles is a complete type, which the unique_ptr needs to delete it.
CityTraffic::~CityTraffic() = default;

// Returns false so that a check can record its message and leave in one statement. Success does
// not clear the text, so it is only meaningful right after a failed call.
bool CityTraffic::fail(std::string error) {
    last_error_ = std::move(error);
    return false;
}

void CityTraffic::reset(uint64_t seed) {
    seed_ = seed;
    // The current assignment is kept and passed on again; a reset restarts the vehicles, not the
    // solved flows.
    vehicles_->reset(seed, assigned_);
}

bool CityTraffic::set_segment_limits(std::span<const SegmentId> ids, std::span<const double> speeds,
                                     std::span<const double> capacities) {
    if (ids.size() != speeds.size() || ids.size() != capacities.size()) {
        return fail("segment limits: the id, speed and capacity lists differ in length");
    }
    // Filled aside and swapped in at the end, so a bad entry leaves the previous limits whole. The
    // new map replaces the old one rather than merging with it, and empty lists therefore remove
    // all limits.
    std::map<SegmentId, Limits> limits;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!finite_positive(speeds[i]) || !finite_positive(capacities[i])) {
            return fail("segment limits: segment " + std::to_string(ids[i].value()) +
                        " has a speed or lane capacity that is not a finite positive number");
        }
        // A segment listed twice keeps its last pair of values.
        limits[ids[i]] = {speeds[i], capacities[i]};
    }
    limits_ = std::move(limits);
    return true;
}

// Parses everything into a local map and commits only when all nodes pass, so one bad entry leaves
// the old rules in force. Each failure names the node, and the accepted map replaces the earlier
// rules completely.
bool CityTraffic::set_node_rules(const json& rules) {
    if (!rules.is_object()) return fail("node rules: not a map of node ids to rules");
    std::map<NodeId, JunctionMoves::Rule> parsed;
    for (const auto& [key, value] : rules.items()) {
        const std::optional<int64_t> node = id_text(key);
        const std::string where = "node rules of node " + key + ": ";
        // Ids start at 1 here: "0" parses as a number but is refused along with text that is not
        // all digits.
        if (!node || *node <= 0) return fail("node rules: \"" + key + "\" is not a node id");
        if (!value.is_object()) return fail(where + "not a map");
        JunctionMoves::Rule rule;
        // Gathers each segment the rule mentions, whichever section it came from, for the single
        // existence check at the end.
        std::vector<SegmentId> named;
        if (const auto it = value.find("arrows"); it != value.end()) {
            if (!it->is_object()) return fail(where + "\"arrows\" is not a map");
            for (const auto& [seg_text, lanes] : it->items()) {
                const std::optional<int64_t> seg = id_text(seg_text);
                if (!seg || !lanes.is_array()) return fail(where + "bad \"arrows\" entry \"" + seg_text + "\"");
                std::vector<std::string> list;
                for (const json& lane : lanes) {
                    const std::string text = lane.is_string() ? lane.get<std::string>() : std::string();
                    // Anything that is not a string became empty text above and fails here too.
                    // "LS" passes; "LSRL" is too long and "X" has a wrong letter. Repeated letters
                    // are not refused.
                    const bool good = !text.empty() && text.size() <= 3 &&
                                      text.find_first_not_of("LSR") == std::string::npos;
                    if (!good) return fail(where + "a lane arrow is not 1 to 3 of the letters L, S and R");
                    list.push_back(text);
                }
                rule.arrows[SegmentId(*seg)] = std::move(list);
                named.push_back(SegmentId(*seg));
            }
        }
        if (const auto it = value.find("phases"); it != value.end()) {
            if (!it->is_array()) return fail(where + "\"phases\" is not a list");
            for (const json& p : *it) {
                if (!p.is_object()) return fail(where + "a phase is not a map");
                JunctionMoves::Phase phase;
                const auto moves = p.find("moves");
                // A phase without "moves" is still kept with an empty list, so the phases retain
                // their order and count.
                if (moves != p.end()) {
                    if (!moves->is_array()) return fail(where + "a phase's \"moves\" is not a list");
                    for (const json& m : *moves) {
                        // The size test must come before m[0] and m[1] are read; the short circuit
                        // protects those accesses. Passing it also means the whole() calls below
                        // hold a value when dereferenced.
                        if (!m.is_array() || m.size() != 2 || !whole(m[0]) || !whole(m[1])) {
                            return fail(where + "a phase move is not a pair of segment ids");
                        }
                        phase.moves.emplace_back(SegmentId(*whole(m[0])), SegmentId(*whole(m[1])));
                        named.push_back(phase.moves.back().first);
                        named.push_back(phase.moves.back().second);
                    }
                }
                // An absent "green" leaves the default of Phase, while an explicit 0 is accepted
                // as given.
                if (const auto g = p.find("green"); g != p.end()) {
                    if (!g->is_number() || !std::isfinite(g->get<double>()) || g->get<double>() < 0.0) {
                        return fail(where + "a phase's \"green\" is not a number of seconds");
                    }
                    phase.green = g->get<double>();
                }
                rule.phases.push_back(std::move(phase));
            }
        }
        if (const auto it = value.find("major"); it != value.end()) {
            if (!it->is_array()) return fail(where + "\"major\" is not a list");
            for (const json& s : *it) {
                if (!whole(s)) return fail(where + "\"major\" holds something other than segment ids");
                rule.major.emplace_back(*whole(s));
                named.push_back(rule.major.back());
            }
        }
        // Known segments are taken from the limits, so set the limits first if names are to be
        // checked. With no limits set, the rules are accepted without this check, and later
        // changes to the limits do not recheck them.
        if (!limits_.empty()) {
            for (const SegmentId s : named) {
                if (!limits_.count(s)) {
                    return fail(where + "names segment " + std::to_string(s.value()) + ", which is missing");
                }
            }
        }
        // Keys that parse to the same number, such as "7" and "07", share one entry, and the later
        // one wins.
        parsed[NodeId(*node)] = std::move(rule);
    }
    rules_ = std::move(parsed);
    return true;
}

void CityTraffic::clear_node_rules() { rules_.clear(); }

// Works in stages whose order matters: links, then turns, then demand that refers to both, then
// the solve and the copying of results. On a solver error it returns before assigned_ is touched,
// so queries and vehicles go on using the previous assignment.
CityTraffic::AssignResult CityTraffic::assign(const CityNetwork& network, std::span<const TripRow> rows) {
    AssignResult result;
    // A new object for each run: holders of the old shared pointer keep a consistent result while
    // this one is filled in.
    auto data = std::make_shared<AssignedTraffic>();
    AssignedTraffic& out = *data;
    AssignmentNetwork net;
    // One factor per vehicle class; the length of this list sets the class count used for all
    // per-class indexing below.
    net.pce.assign(std::begin(PCE), std::end(PCE));
    out.classes = net.pce.size();

    const std::vector<NodeId> nodes = network.get_node_ids();
    const std::vector<int64_t> node_ids = id_values(nodes);
    absl::flat_hash_map<NodeId, int32_t> node_index;
    node_index.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) node_index[nodes[i]] = static_cast<int32_t>(i);
    net.node_count = static_cast<int32_t>(node_ids.size());

    // Links: one per direction of a segment that has lanes that way.
    const std::vector<SegmentId> segment_ids = network.get_segment_ids();
    out.segments.reserve(segment_ids.size());
    absl::flat_hash_map<SegmentId, int32_t> segment_index;
    for (const SegmentId id : segment_ids) {
        const std::optional<CityNetwork::SegmentInfo> s = network.get_segment(id);
        if (!s) continue;
        // A segment closed to vehicles keeps zero lanes both ways and is dropped below, so it gets
        // no links and a fixed path over it cannot be followed.
        const uint32_t access = s->access & CityNetwork::ACCESS_VEHICLES;
        int lanes[2] = {0, 0};
        if (access != 0) {
            for (const CityNetwork::Lane& lane : s->lanes) ++lanes[lane.forward ? 0 : 1];
        }
        if (lanes[0] == 0 && lanes[1] == 0) continue;
        const auto lim = limits_.find(id);
        const Limits limits = lim != limits_.end() ? lim->second : Limits{};
        AssignedTraffic::Segment seg;
        seg.id = id;
        seg.a = s->a;
        seg.b = s->b;
        seg.length = s->length;
        seg.points = s->points;
        // Taken before the push_back below, so it equals the position this segment is about to
        // get. Skipped segments leave no gap, so this is not the index in segment_ids.
        const int32_t si = static_cast<int32_t>(out.segments.size());
        for (int d = 0; d < 2; ++d) {
            seg.lanes[d] = lanes[d];
            if (lanes[d] == 0) continue;
            // Direction 0 runs from a to b and direction 1 from b to a. Everything indexed by d in
            // this file follows that convention.
            const int32_t from = node_index.at(d == 0 ? seg.a : seg.b);
            const int32_t to = node_index.at(d == 0 ? seg.b : seg.a);
            const double cap = lanes[d] * limits.lane_capacity;
            // The length is raised to at least 0.1 so that a very short segment still has a travel
            // time above zero. Capacity grows with the lanes: 2 lanes at a lane capacity of 1500
            // give 3000.
            seg.link[d] = net.add_link(from, to, std::max(s->length, 0.1) / limits.speed, cap, access);
            AssignedTraffic::Link link;
            link.segment = si;
            link.direction = d;
            link.capacity = cap;
            // Must stay paired with add_link above, because the solver's link numbers are later
            // used directly as positions in out.links.
            out.links.push_back(std::move(link));
        }
        segment_index[id] = si;
        out.segments.push_back(std::move(seg));
    }

    // Movements at every node that links reach.
    std::vector<std::vector<std::pair<int32_t, double>>> conflicts;
    std::vector<std::vector<std::pair<int32_t, double>>> shares;
    // Kept until after the solve, when the arms lead from a move to its links and turn_index leads
    // to its flows and delays.
    struct Built {
        NodeId node;
        NodeControl control;
        double cycle;
        std::vector<Arm> arms;
        std::vector<JunctionMoves::Move> moves;
    };
    std::vector<Built> built;
    for (const NodeId node : nodes) {
        std::vector<Arm> arms;
        std::vector<SegmentId> seen;
        for (const CityNetwork::ControlArm& ca : network.get_control_arms(node)) {
            const SegmentId arm_segment = ca.segment;
            const auto it = segment_index.find(arm_segment);
            if (it == segment_index.end()) continue;
            const AssignedTraffic::Segment& seg = out.segments[it->second];
            // The a end, unless the node is only its b end (a loop lists both).
            const bool repeat = std::find(seen.begin(), seen.end(), arm_segment) != seen.end();
            // For a loop with a == b, the first listing takes the a end and the second the b end.
            // Without the repeat test both arms would be the a end and get the same links.
            const bool at_a = seg.a == node && !(repeat && seg.b == node);
            seen.push_back(arm_segment);
            Arm arm;
            arm.moves.segment = arm_segment;
            arm.moves.in = ca.in;
            arm.moves.lanes = seg.lanes[0] + seg.lanes[1];
            arm.moves.direction = ca.direction;
            // Arriving at the a end means driving b to a, which is link 1, and leaving by it is
            // link 0. At the b end the two are swapped.
            arm.in_link = seg.link[at_a ? 1 : 0];
            arm.out_link = seg.link[at_a ? 0 : 1];
            arm.moves.enters = arm.in_link >= 0;
            arm.moves.leaves = arm.out_link >= 0;
            arms.push_back(arm);
        }
        if (arms.empty()) continue;
        const std::optional<CityNetwork::NodeInfo> info = network.get_node(node);
        NodeControl control = CityNetwork::CONTROL_NONE;
        bool stop = false;
        // With fewer than three arms, or with junction controls switched off, the node keeps no
        // control and no stop. A node rule is still handed to build in that case.
        if (junction_controls_ && arms.size() >= 3 && info) {
            control = info->control;
            stop = (info->flags & CityNetwork::NODE_STOP) != 0;
        }
        const auto rit = rules_.find(node);
        const JunctionMoves::Rule* rule = rit != rules_.end() ? &rit->second : nullptr;
        std::vector<JunctionMoves::Arm> move_arms;
        move_arms.reserve(arms.size());
        // Keeps the order of arms, because the from and to of the resulting moves are used as
        // positions in both lists.
        for (const Arm& arm : arms) move_arms.push_back(arm.moves);
        JunctionMoves::Plan plan = JunctionMoves::build(move_arms, control, stop, rule);
        std::vector<JunctionMoves::Move>& moves = plan.moves;

        // Turns into the network, with their conflicts and shared lanes.
        for (JunctionMoves::Move& m : moves) {
            m.turn_index = net.add_turn(arms[m.from].in_link, arms[m.to].out_link, m.allowed, m.model);
        }
        // The lists grow with the turn count and keep what earlier nodes stored, so entry t always
        // belongs to turn t.
        conflicts.resize(net.turn_count());
        shares.resize(net.turn_count());
        for (const JunctionMoves::Move& m : moves) {
            // Here q is a position within this node's moves; it is translated to a turn number
            // that is valid across the whole network.
            for (const auto& [q, w] : m.conflicts) conflicts[m.turn_index].emplace_back(moves[q].turn_index, w);
            for (const auto& [q, w] : m.shares) shares[m.turn_index].emplace_back(moves[q].turn_index, w);
        }
        built.push_back({node, control, plan.cycle, std::move(arms), std::move(moves)});
    }
    net.set_conflicts(conflicts);
    net.set_shares(shares);

    // Demand. A fixed path becomes its links and the allowed turns between them.
    absl::flat_hash_map<uint64_t, int32_t> turn_of;
    std::vector<int32_t> path;
    for (const TripRow& row : rows) {
        const auto o = node_index.find(row.origin);
        const auto d = node_index.find(row.destination);
        const bool known = o != node_index.end() && d != node_index.end();
        const int cls = index(row.vehicle) < static_cast<int>(net.class_count()) ? index(row.vehicle) : -1;
        if (row.path.empty() || !known) {
            // If either end is unknown, both are passed as -1. The row is still added rather than
            // skipped, as is one whose class is out of range and becomes -1.
            net.add_demand(known ? o->second : -1, known ? d->second : -1, cls, row.per_hour);
            continue;
        }
        // Built when the first row with a fixed path needs it, so demand without paths never pays
        // for it. Only allowed turns go in.
        if (turn_of.empty()) {
            for (size_t t = 0; t < net.turn_count(); ++t) {
                if (net.turn_allowed[t]) turn_of.emplace(turn_key(net.turn_from[t], net.turn_to[t]), static_cast<int32_t>(t));
            }
        }
        path.clear();
        NodeId at = row.origin;
        int32_t last = -1;
        for (const SegmentId id : row.path) {
            const auto si = segment_index.find(id);
            int32_t link = -1;
            if (si != segment_index.end()) {
                const AssignedTraffic::Segment& seg = out.segments[si->second];
                // Orients the segment by the node reached so far; one that does not touch that
                // node gives -1 and breaks the path. On a loop both ends match, and the a end
                // wins, so it is driven forward.
                const int dir = seg.a == at ? 0 : seg.b == at ? 1 : -1;
                if (dir >= 0) {
                    link = seg.link[dir];
                    at = dir == 0 ? seg.b : seg.a;
                }
            }
            if (link < 0) {
                // Forces the destination check below to fail, even if the walk broke off while
                // standing at the destination.
                at = NodeId::none();
                break;
            }
            if (last >= 0) {
                const auto t = turn_of.find(turn_key(last, link));
                // Path elements number the links first and the turns after them. With 10 links,
                // going from link 4 to link 7 by turn 3 gives 4, 13, 7. A pair of links without an
                // allowed turn adds no turn element, and the walk goes on.
                if (t != turn_of.end()) path.push_back(static_cast<int32_t>(net.link_count()) + t->second);
            }
            path.push_back(link);
            last = link;
        }
        if (at != row.destination) {
            net.add_demand(-1, -1, cls, row.per_hour);  // unrouted
            continue;
        }
        net.add_fixed_demand(o->second, d->second, cls, row.per_hour, path);
    }

    // Must run before the solve, while the solver still holds routes in the numbering of the
    // previous network.
    carry_routes(node_ids, out, net);
    const PathAssignment::Report report = solver_.solve(net, options_);
    if (!report.error.empty()) {
        solver_.clear();
        // carry_routes has already recorded this network as solved. Emptying the nodes makes the
        // next run skip the mapping, which would otherwise be applied to a solver with no routes.
        solved_nodes_.clear();
        result.error = "traffic assignment: " + report.error;
        last_error_ = result.error;
        return result;
    }
    result.ok = true;
    result.routed = static_cast<int64_t>(report.routed_rows);
    result.unrouted = static_cast<int64_t>(report.unrouted_rows);
    result.gap = report.gap;
    result.iterations = report.iterations;
    result.milliseconds = report.milliseconds;
    result.warm = report.warm;
    result.stalled = report.stalled;

    // Results.
    const size_t classes = out.classes;
    const size_t links = net.link_count();
    const std::vector<double>& class_flow = solver_.class_flow();
    for (size_t l = 0; l < links; ++l) {
        AssignedTraffic::Link& link = out.links[l];
        link.volume = solver_.link_volume()[l];
        link.time = solver_.link_time()[l];
        // class_flow is one flat array with a block of classes per element, links before turns.
        // With 4 classes, link 2 owns entries 8 to 11.
        link.by_class.assign(class_flow.begin() + static_cast<std::ptrdiff_t>(l * classes),
                             class_flow.begin() + static_cast<std::ptrdiff_t>((l + 1) * classes));
        for (const double f : link.by_class) link.flow += f;
    }
    out.junctions.reserve(built.size());
    for (Built& b : built) {
        AssignedTraffic::Junction j;
        j.node = b.node;
        j.control = b.control;
        j.cycle = b.cycle;
        for (const JunctionMoves::Move& m : b.moves) {
            AssignedTraffic::Movement mv;
            mv.from_link = b.arms[m.from].in_link;
            mv.to_link = b.arms[m.to].out_link;
            mv.from_segment = b.arms[m.from].moves.segment;
            mv.to_segment = b.arms[m.to].moves.segment;
            mv.letter = m.letter;
            mv.allowed = m.allowed;
            mv.stop = m.stop;
            const size_t t = static_cast<size_t>(m.turn_index);
            const size_t e = links + t;
            for (size_t c = 0; c < classes; ++c) mv.flow += class_flow[e * classes + c];
            mv.delay = solver_.turn_delay()[t];
            // A free turn keeps the defaults of Movement for capacity and ratio. For the other
            // kinds, the volume of turns sharing lanes counts towards the ratio as well.
            if (m.model.kind != Kind::FREE) {
                mv.capacity = solver_.turn_capacity()[t];
                mv.ratio = (solver_.turn_volume()[t] + solver_.turn_shared()[t]) / mv.capacity;
            }
            mv.green_start = m.green_start;
            mv.green = m.model.kind == Kind::SIGNAL ? m.model.green : 0.0;
            if (m.allowed) {
                // Both sizes are read before the matching push_back calls, so they are the
                // positions this junction and movement will have. Moving either push_back above
                // this would make the pair point one too far.
                out.links[mv.from_link].next.emplace_back(static_cast<int32_t>(out.junctions.size()),
                                                          static_cast<int32_t>(j.movements.size()));
            }
            j.movements.push_back(mv);
        }
        out.junctions.push_back(std::move(j));
    }
    uint64_t h = 0xcbf29ce484222325ull;
    for (const AssignedTraffic::Segment& s : out.segments) {
        h = mix(h, static_cast<uint64_t>(s.id.value()));
        // A direction without a link feeds in a fixed value instead of a flow, so both directions
        // always take part in the hash.
        for (const int32_t l : s.link) h = mix(h, l >= 0 ? bits(out.links[l].flow) : 0x5bd1e995ull);
    }
    // Zero is reserved for get_flow_hash to report that there is no assignment, so a real hash of
    // 0 becomes 1.
    out.flow_hash = h == 0 ? 1 : h;

    // The result is complete from here on and is shared as const. The vehicles are retargeted
    // after the swap so that they and the queries use the same object.
    assigned_ = std::move(data);
    vehicles_->retarget(assigned_);
    return result;
}

// Compares the new network with the last one by stable keys and, if they differ, gives the solver
// tables from old to new numbers. It then records the new keys for the next call.
void CityTraffic::carry_routes(const std::vector<int64_t>& node_ids, const AssignedTraffic& out,
                               const AssignmentNetwork& net) {
    std::vector<int64_t> link_keys(out.links.size());
    for (size_t l = 0; l < out.links.size(); ++l) {
        // Identifies a link by segment and direction, independent of its position: segment 21
        // gives 42 forward and 43 backward.
        link_keys[l] = out.segments[out.links[l].segment].id.value() * 2 + out.links[l].direction;
    }
    std::vector<std::pair<int32_t, int32_t>> turn_keys(net.turn_count());
    for (size_t t = 0; t < net.turn_count(); ++t) turn_keys[t] = {net.turn_from[t], net.turn_to[t]};
    // Turn keys are pairs of link numbers, so they can only be compared together with equal link
    // keys. When all three match, the numbering is unchanged and the solver's routes fit as they
    // are.
    const bool same = solved_nodes_ == node_ids && solved_links_ == link_keys && solved_turns_ == turn_keys;
    if (!solved_nodes_.empty() && !same) {
        absl::flat_hash_map<int64_t, int32_t> node_index, link_index;
        for (size_t i = 0; i < node_ids.size(); ++i) node_index[node_ids[i]] = static_cast<int32_t>(i);
        for (size_t l = 0; l < link_keys.size(); ++l) link_index[link_keys[l]] = static_cast<int32_t>(l);
        absl::flat_hash_map<uint64_t, int32_t> turn_index;
        for (size_t t = 0; t < turn_keys.size(); ++t) {
            turn_index[turn_key(turn_keys[t].first, turn_keys[t].second)] = static_cast<int32_t>(t);
        }
        const auto find = [](const auto& map, auto key) {
            const auto it = map.find(key);
            return it != map.end() ? it->second : -1;
        };
        std::vector<int32_t> node_map(solved_nodes_.size());
        for (size_t i = 0; i < solved_nodes_.size(); ++i) node_map[i] = find(node_index, solved_nodes_[i]);
        const size_t old_links = solved_links_.size();
        const int32_t new_links = static_cast<int32_t>(link_keys.size());
        // Starts at -1 for anything that no longer exists. Old links fill the front and old turns
        // follow, the same layout as path elements.
        std::vector<int32_t> element_map(old_links + solved_turns_.size(), -1);
        for (size_t l = 0; l < old_links; ++l) element_map[l] = find(link_index, solved_links_[l]);
        // Needs the link part of element_map filled first. Say there were 10 old links and now 12,
        // and old turn 2 went from link 3 to 5, now numbered 4 and 6. If turn (4, 6) is new turn
        // 1, entry 12 becomes 13.
        for (size_t t = 0; t < solved_turns_.size(); ++t) {
            const int32_t from = element_map[static_cast<size_t>(solved_turns_[t].first)];
            const int32_t to = element_map[static_cast<size_t>(solved_turns_[t].second)];
            if (from < 0 || to < 0) continue;
            const int32_t nt = find(turn_index, turn_key(from, to));
            if (nt >= 0) element_map[old_links + t] = new_links + nt;
        }
        solver_.carry_over(node_map, element_map);
    }
    solved_nodes_ = node_ids;
    solved_links_ = std::move(link_keys);
    solved_turns_ = std::move(turn_keys);
}

bool CityTraffic::take_assignment(const CityTraffic& other) {
    // Taking from itself changes nothing and succeeds only if there is an assignment.
    if (&other == this) return is_assigned() || fail("take_assignment: there is no assignment to take");
    if (!other.assigned_) return fail("take_assignment: the other traffic object has no assignment");
    // Shares the object instead of copying its contents. The solver and its recorded keys are
    // untouched, so the next assign here still starts from this object's own last solve.
    assigned_ = other.assigned_;
    vehicles_->retarget(assigned_);
    return true;
}

bool CityTraffic::take_assignment(const CityTraffic& other, std::shared_ptr<const void>& replaced) {
    std::shared_ptr<const AssignedTraffic> before = assigned_;
    if (!take_assignment(other)) return false;
    // Gives the caller the old reference, so the old assignment is not freed inside this call and
    // the caller chooses when to let it go. If nothing changed or the call failed, replaced is
    // left as it was; if there was no earlier assignment, it becomes null.
    if (before != assigned_) replaced = std::move(before);
    return true;
}

// Returns parallel columns: position i in each one belongs to segments[i]. A direction without a
// link still gets an entry, with zero flow, speed and level, to keep them aligned.
CityTraffic::Flows CityTraffic::get_flows() const {
    Flows f;
    if (!assigned_) return f;
    const std::size_t n = assigned_->segments.size();
    for (auto* column : {&f.forward, &f.backward, &f.forward_speed, &f.backward_speed}) column->reserve(n);
    f.segments.reserve(n);
    f.forward_level.reserve(n);
    f.backward_level.reserve(n);
    for (const AssignedTraffic::Segment& s : assigned_->segments) {
        f.segments.push_back(s.id);
        double flow[2] = {0.0, 0.0}, speed[2] = {0.0, 0.0};
        int level[2] = {0, 0};
        for (int d = 0; d < 2; ++d) {
            if (s.link[d] < 0) continue;
            const AssignedTraffic::Link& l = assigned_->links[s.link[d]];
            flow[d] = l.flow;
            level[d] = level_of(l.volume / l.capacity);
            // Uses the same minimum length as assign when it set the travel time. Without it, a
            // segment shorter than 0.1 would show a speed below the one its time was computed
            // from.
            speed[d] = l.time > 0.0 ? std::max(s.length, 0.1) / l.time : 0.0;
        }
        f.forward.push_back(flow[0]);
        f.backward.push_back(flow[1]);
        f.forward_level.push_back(level[0]);
        f.backward_level.push_back(level[1]);
        f.forward_speed.push_back(speed[0]);
        f.backward_speed.push_back(speed[1]);
    }
    return f;
}

uint64_t CityTraffic::get_flow_hash() const { return assigned_ ? assigned_->flow_hash : 0; }

std::optional<CityTraffic::SegmentFlow> CityTraffic::get_segment_flow(SegmentId segment) const {
    if (!assigned_) return std::nullopt;
    const AssignedTraffic::Segment* s = assigned_->segment(segment);
    if (!s) return std::nullopt;
    SegmentFlow f;
    for (int d = 0; d < 2; ++d) {
        DirectionFlow& df = d == 0 ? f.forward : f.backward;
        // Sized before the link test, so a direction without a link still has one zero per class
        // and both directions can be indexed alike.
        df.by_class.assign(assigned_->classes, 0.0);
        if (s->link[d] < 0) continue;
        const AssignedTraffic::Link& l = assigned_->links[s->link[d]];
        df.flow = l.flow;
        df.time = l.time;
        // The ratio uses the solver's volume, not the plain sum of vehicles reported as flow.
        df.ratio = l.volume / l.capacity;
        df.by_class = l.by_class;
    }
    return f;
}

std::vector<CityTraffic::TurnFlow> CityTraffic::get_turns(NodeId node) const {
    std::vector<TurnFlow> turns;
    const AssignedTraffic::Junction* j = assigned_ ? assigned_->junction(node) : nullptr;
    if (!j) return turns;
    for (const AssignedTraffic::Movement& m : j->movements) {
        // Banned movements and those without traffic are left out, so an empty list can mean a
        // quiet node as well as an unknown one.
        if (m.allowed && m.flow > 0.0) turns.push_back({m.from_segment, m.to_segment, m.flow});
    }
    return turns;
}

std::optional<CityTraffic::NodeLoad> CityTraffic::get_node_load(NodeId node) const {
    const AssignedTraffic::Junction* j = assigned_ ? assigned_->junction(node) : nullptr;
    if (!j) return std::nullopt;
    NodeLoad load;
    load.control = j->control;
    load.cycle = j->cycle;
    double weighted = 0.0;
    for (const AssignedTraffic::Movement& m : j->movements) {
        Movement mv;
        mv.allowed = m.allowed;
        mv.flow = m.flow;
        // A banned movement reports no delay and so adds nothing to the weighted sum, though its
        // flow would still count in the total.
        mv.delay = m.allowed ? m.delay : 0.0;
        mv.from_segment = m.from_segment;
        mv.to_segment = m.to_segment;
        mv.turn_char = m.letter;
        mv.ratio = m.ratio;
        mv.capacity = m.capacity;
        load.flow += m.flow;
        weighted += m.flow * mv.delay;
        load.movements.push_back(mv);
    }
    // The mean is weighted by flow: 300 vehicles at delay 10 and 100 at delay 30 give 6000 / 400 =
    // 15. The test avoids dividing by zero at a node without traffic.
    load.delay = load.flow > 0.0 ? weighted / load.flow : 0.0;
    return load;
}

std::vector<SegmentId> CityTraffic::get_region() const { return vehicles_->region(); }
void CityTraffic::set_region_segments(std::span<const SegmentId> segments) { vehicles_->set_region(segments); }
void CityTraffic::clear_region() { vehicles_->set_region({}); }
int CityTraffic::advance(double seconds) { return vehicles_->advance(seconds); }

CityTraffic::VehicleState CityTraffic::get_vehicle_state() const {
    VehicleState s;
    // Fills all columns in one call, so they describe the same moment of the simulation.
    vehicles_->state(s.ids, s.positions, s.previous_positions, s.kinds, s.headings, s.previous_headings);
    return s;
}

double CityTraffic::get_interpolation() const { return vehicles_->interpolation(); }

}  // namespace knotwork
