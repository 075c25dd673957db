/*
 * Drives vehicles along the links of a chosen set of segments in fixed sub-steps, following the
 * flows and movements of a shared assignment. A change of region or assignment first rebuilds the
 * per-link data, then vehicles are kept, dropped or added to match; advance cuts elapsed time into
 * sub-steps, and state hands out the outcome. Vehicles hold indexes into the assignment and reach
 * their link's data through region_slot_, so the rebuild must come before a vehicle is spawned,
 * placed or moved. One generator serves every random choice, so changing the order or number of
 * draws changes the whole run.
 */
#include "knotwork/traffic_vehicles.hpp"

#include <algorithm>
#include <cmath>

#include <absl/container/flat_hash_map.h>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "knotwork/assigned_traffic.hpp"

namespace knotwork {

// One direction of a region segment, with geometry and rates worked out in advance so that a
// sub-step need not derive them again. Rebuilding discards these records, including the arrivals
// owed so far.
struct TrafficVehicles::RegionLink {
    int32_t link = -1;
    int lanes = 1;
    double length = 0.0;
    double speed = 1.0;             // m/s, the assigned congested speed
    double inflow = 0.0;            // vehicles an hour entering from outside the region
    double arrivals = 0.0;          // vehicles owed to the inflow so far
    double next_arrival = 1.0;      // arrivals at which the next vehicle enters
    std::vector<glm::dvec3> points; // in travel order
    std::vector<double> at;         // distance of each point from the start
    std::vector<double> kind_share; // cumulative class shares
};

TrafficVehicles::TrafficVehicles() : rng_(0) {}
TrafficVehicles::~TrafficVehicles() = default;

// The generator is seeded before rebuild_links because that already draws the first arrival
// thresholds. With a null assignment there are no links, so nothing is filled.
void TrafficVehicles::reset(uint64_t seed, std::shared_ptr<const AssignedTraffic> assigned) {
    rng_ = engine::Rng::from_values({static_cast<int64_t>(seed), "vehicles"});
    vehicles_.clear();
    next_id_ = 1;
    clock_ = 0.0;
    carry_ = 0.0;
    assigned_ = std::move(assigned);
    rebuild_links();
    for (const RegionLink& l : links_) fill(l.link);
}

// Carries vehicles over by segment and direction, since link indexes belong to one assignment.
// Links that newly appear are not filled here; they gain vehicles through arrivals and turns.
void TrafficVehicles::retarget(std::shared_ptr<const AssignedTraffic> assigned) {
    // Remember where each vehicle is by segment id and direction.
    struct Where {
        SegmentId segment;
        int direction;
    };
    // Must be gathered while assigned_ is still the old assignment, the one the vehicles' link
    // indexes refer to.
    std::vector<Where> where;
    where.reserve(vehicles_.size());
    for (const Vehicle& v : vehicles_) {
        const AssignedTraffic::Link& l = assigned_->links[v.link];
        where.push_back({assigned_->segments[l.segment].id, l.direction});
    }
    assigned_ = std::move(assigned);
    rebuild_links();
    std::vector<Vehicle> kept;
    for (size_t i = 0; i < vehicles_.size(); ++i) {
        const AssignedTraffic::Segment* s = assigned_->segment(where[i].segment);
        const int32_t link = s ? s->link[where[i].direction] : -1;
        // The segment, this direction of it or its place in the region is gone, so the vehicle is
        // dropped.
        if (link < 0 || region_slot_[link] < 0) continue;
        Vehicle v = vehicles_[i];
        const RegionLink& rl = links_[region_slot_[link]];
        v.link = link;
        // The link may now have fewer lanes or be shorter; both values are pulled back into range
        // before they are used as a lane and a distance.
        v.lane = std::min(v.lane, rl.lanes - 1);
        v.along = std::min(v.along, rl.length);
        // The old junction and movement indexes mean nothing in the new assignment, so the turn is
        // drawn again.
        choose_next(v);
        kept.push_back(v);
    }
    vehicles_ = std::move(kept);
}

void TrafficVehicles::set_region(std::span<const SegmentId> segments) {
    std::vector<SegmentId> ids(segments.begin(), segments.end());
    std::sort(ids.begin(), ids.end());
    // A repeated segment would otherwise get two records for one link, with region_slot_ pointing
    // at the later one.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // The slots before the change tell which links were already in the region. The assignment
    // stays the same, so link indexes can be compared across the rebuild.
    const std::vector<int32_t> before(region_slot_);
    region_ = std::move(ids);
    rebuild_links();
    // Vehicles outside the new region go before anything else looks up their slot, as a slot of -1
    // cannot index links_.
    std::erase_if(vehicles_, [&](const Vehicle& v) { return region_slot_[v.link] < 0; });
    for (const RegionLink& l : links_) {
        const bool known = static_cast<size_t>(l.link) < before.size() && before[l.link] >= 0;
        if (!known) fill(l.link);
    }
}

void TrafficVehicles::rebuild_links() {
    links_.clear();
    region_slot_.assign(assigned_ ? assigned_->links.size() : 0, -1);
    if (!assigned_) return;
    for (const SegmentId id : region_) {
        const AssignedTraffic::Segment* s = assigned_->segment(id);
        if (!s) continue;
        for (int d = 0; d < 2; ++d) {
            if (s->link[d] < 0) continue;
            const AssignedTraffic::Link& link = assigned_->links[s->link[d]];
            RegionLink rl;
            rl.link = s->link[d];
            rl.lanes = std::max(1, s->lanes[d]);
            rl.points = s->points;
            // Segment points are stored in the order of direction 0; direction 1 travels them
            // backwards.
            if (d == 1) std::reverse(rl.points.begin(), rl.points.end());
            rl.at.assign(rl.points.size(), 0.0);
            for (size_t k = 1; k < rl.points.size(); ++k) {
                // Distances are measured in plan, leaving height out, so a slope does not lengthen
                // the link.
                rl.at[k] = rl.at[k - 1] + glm::distance(glm::dvec2(rl.points[k]), glm::dvec2(rl.points[k - 1]));
            }
            rl.length = rl.points.empty() ? 0.0 : rl.at.back();
            // Length over travel time: 500 m in 50 s gives 10 m/s. The floor of 1 m/s keeps
            // traffic moving on a jammed link or one without a time.
            rl.speed = link.time > 0.0 ? std::max(1.0, std::max(s->length, 0.1) / link.time) : 1.0;
            double total = 0.0;
            for (const double f : link.by_class) {
                total += f;
                rl.kind_share.push_back(total);
            }
            // Running sums become cumulative shares: flows 60, 30 and 10 give 0.6, 0.9 and 1.0.
            // Without flow every share is 1, so a draw below 1 picks kind 0.
            for (double& share : rl.kind_share) share = total > 0.0 ? share / total : 1.0;
            region_slot_[rl.link] = static_cast<int32_t>(links_.size());
            links_.push_back(std::move(rl));
        }
    }
    // Inflow from outside: the link's flow less what the region's links feed it.
    std::vector<double> fed(links_.size(), 0.0);
    // Only movements from region links into region links count as fed. A link with flow 600 that
    // is fed 450 from inside keeps an inflow of 150 an hour.
    for (const RegionLink& rl : links_) {
        for (const auto& [j, m] : assigned_->links[rl.link].next) {
            const AssignedTraffic::Movement& mv = assigned_->junctions[j].movements[m];
            if (region_slot_[mv.to_link] >= 0) fed[region_slot_[mv.to_link]] += mv.flow;
        }
    }
    for (size_t i = 0; i < links_.size(); ++i) {
        links_[i].inflow = std::max(0.0, assigned_->links[links_[i].link].flow - fed[i]);
        // A threshold spread around 1 makes entries irregular while keeping the average rate, and
        // stops links from releasing vehicles in step with each other.
        links_[i].next_arrival = 0.5 + rng_.real();
    }
}

// The link must be in the region. The kind is drawn before the movement.
void TrafficVehicles::spawn(int32_t link, int lane, double along) {
    const RegionLink& rl = links_[region_slot_[link]];
    Vehicle v;
    v.id = next_id_++;
    v.link = link;
    v.lane = lane;
    v.along = along;
    v.speed = rl.speed;
    const double pick = rng_.real();
    // Stops at the first cumulative share above the draw: with 0.6, 0.9 and 1.0 a draw of 0.7
    // gives kind 1. The last class takes what rounding leaves over.
    v.kind = 0;
    while (v.kind + 1u < rl.kind_share.size() && pick >= rl.kind_share[v.kind]) ++v.kind;
    choose_next(v);
    place(v);
    // Starting with equal poses keeps interpolation from sweeping a new vehicle in from the
    // origin.
    v.previous = v.position;
    v.previous_heading = v.heading;
    vehicles_.push_back(v);
}

// Takes no account of vehicles already on the link, so it is called for links that have none.
void TrafficVehicles::fill(int32_t link) {
    const RegionLink& rl = links_[region_slot_[link]];
    const AssignedTraffic::Link& l = assigned_->links[link];
    // 720 vehicles an hour over a 50 s link means 10 on it at once.
    const double expected = l.flow * l.time / 3600.0;
    const double spacing = LENGTH + STANDSTILL_GAP;
    const int room = static_cast<int>(rl.length / spacing) * rl.lanes;
    // Adding a draw before rounding down keeps the fraction on average: 2.3 becomes 3 for draws of
    // 0.7 and above, otherwise 2. The count is capped at what fits bumper to gap.
    const int n = std::min(room, static_cast<int>(std::floor(expected + rng_.real())));
    if (n <= 0) return;
    // Evenly over the lanes and the length, shifted by one draw.
    const double offset = rng_.real();
    const int per_lane = (n + rl.lanes - 1) / rl.lanes;
    // Five vehicles on two lanes make three rows; on 90 m the rows are 30 m apart, and an offset
    // of 0.5 puts them at 15, 45 and 75 m. The cap on n keeps the rows at least one spacing apart.
    const double gap = rl.length / per_lane;
    for (int i = 0; i < n; ++i) spawn(link, i % rl.lanes, (i / rl.lanes + offset) * gap);
}

// Reads v.link, so the link must be set first. Without a following movement both indexes stay -1
// and the vehicle leaves at the link's end.
void TrafficVehicles::choose_next(Vehicle& v) {
    v.junction = -1;
    v.movement = -1;
    const std::vector<std::pair<int32_t, int32_t>>& next = assigned_->links[v.link].next;
    if (next.empty()) return;
    double total = 0.0;
    for (const auto& [j, m] : next) total += assigned_->junctions[j].movements[m].flow;
    // Draws in proportion to flow: with flows 30 and 10 a draw of 0.8 gives 32, which passes the
    // first and lands in the second. If no movement has flow, each is equally likely.
    double pick = rng_.real() * (total > 0.0 ? total : static_cast<double>(next.size()));
    for (const auto& [j, m] : next) {
        pick -= total > 0.0 ? assigned_->junctions[j].movements[m].flow : 1.0;
        if (pick < 0.0) {
            v.junction = j;
            v.movement = m;
            break;
        }
    }
    // Rounding can leave pick at zero or just above after the last subtraction; the last movement
    // then takes it.
    if (v.movement < 0) {
        v.junction = next.back().first;
        v.movement = next.back().second;
    }
}

void TrafficVehicles::place(Vehicle& v) const {
    const RegionLink& rl = links_[region_slot_[v.link]];
    if (rl.points.size() < 2) {
        v.position = rl.points.empty() ? glm::dvec3(0.0) : rl.points.front();
        return;
    }
    const double s = std::clamp(v.along, 0.0, rl.length);
    // Finds the first point beyond s; the clamp keeps a piece on both sides, so s at the very end
    // uses the last piece.
    size_t k = static_cast<size_t>(std::upper_bound(rl.at.begin(), rl.at.end(), s) - rl.at.begin());
    k = std::clamp<size_t>(k, 1, rl.points.size() - 1);
    const double piece = rl.at[k] - rl.at[k - 1];
    const double t = piece > 0.0 ? (s - rl.at[k - 1]) / piece : 0.0;
    const glm::dvec3 p = rl.points[k - 1] + (rl.points[k] - rl.points[k - 1]) * t;
    glm::dvec2 dir = glm::dvec2(rl.points[k]) - glm::dvec2(rl.points[k - 1]);
    const double len = glm::length(dir);
    dir = len > 0.0 ? dir / len : glm::dvec2(1.0, 0.0);
    // The travel direction turned clockwise: heading along +x, right is -y. Lane 0 is centred 1.75
    // m to the right of the line, lane 1 at 5.25 m.
    const glm::dvec2 right{dir.y, -dir.x};
    const double offset = (v.lane + 0.5) * LANE_WIDTH;
    v.position = {p.x + right.x * offset, p.y + right.y * offset, p.z};
    v.heading = static_cast<float>(std::atan2(dir.y, dir.x));
}

bool TrafficVehicles::may_go(const Vehicle& v) const {
    if (v.movement < 0) return true;
    const AssignedTraffic::Junction& j = assigned_->junctions[v.junction];
    const AssignedTraffic::Movement& m = j.movements[v.movement];
    if (j.cycle > 0.0 && m.green > 0.0) {
        const double t = std::fmod(clock_, j.cycle);
        // Time since this green began, wrapped over the cycle. With a cycle of 60, green from 50
        // for 20 and the clock at 65, t is 5 and into is 15, so the vehicle may go.
        const double into = std::fmod(t - m.green_start + j.cycle, j.cycle);
        if (into >= m.green) return false;
    }
    if (m.stop && v.halted < STOP_WAIT) return false;
    return true;
}

void TrafficVehicles::step() {
    clock_ += STEP;
    // Vehicles by lane, front first.
    std::vector<size_t> order(vehicles_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The vehicle ahead in a lane has thus moved before the one behind measures its gap. Ties fall
    // to the id so that the order is the same in each run.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Vehicle& x = vehicles_[a];
        const Vehicle& y = vehicles_[b];
        if (x.link != y.link) return x.link < y.link;
        if (x.lane != y.lane) return x.lane < y.lane;
        if (x.along != y.along) return x.along > y.along;
        return x.id < y.id;
    });
    // Leavers are marked and removed after the loop, since erasing them here would shift the
    // indexes held in order.
    std::vector<uint8_t> gone(vehicles_.size(), 0);
    // The rearmost vehicle of each lane, for room to move onto it.
    absl::flat_hash_map<int64_t, double> rearmost;
    // Link 3, lane 2 gives 194; keys stay distinct for lane numbers below 64.
    auto lane_key = [](int32_t link, int lane) { return static_cast<int64_t>(link) * 64 + lane; };
    for (const Vehicle& o : vehicles_) {
        auto [it, fresh] = rearmost.try_emplace(lane_key(o.link, o.lane), o.along);
        if (!fresh) it->second = std::min(it->second, o.along);
    }
    auto room_at_start = [&](int32_t link, int lane) {
        const auto it = rearmost.find(lane_key(link, lane));
        return it == rearmost.end() || it->second >= LENGTH + STANDSTILL_GAP;
    };
    for (size_t n = 0; n < order.size(); ++n) {
        Vehicle& v = vehicles_[order[n]];
        v.previous = v.position;
        v.previous_heading = v.heading;
        const RegionLink& rl = links_[region_slot_[v.link]];
        double limit = rl.speed;
        const bool has_leader = n > 0 && vehicles_[order[n - 1]].link == v.link && vehicles_[order[n - 1]].lane == v.lane &&
                                !gone[order[n - 1]];
        if (has_leader) {
            // Free distance beyond one vehicle and the standstill gap: 18.5 m between positions
            // leaves 12 m, which allows 10 m/s.
            const double gap = vehicles_[order[n - 1]].along - v.along - LENGTH - STANDSTILL_GAP;
            limit = std::min(limit, gap > 0.3 ? gap / TIME_GAP : 0.0);
        }
        const bool go = may_go(v);
        if (!go) {
            // Aims half a metre short of the link's end, slowing as the distance shrinks, so that
            // a held vehicle comes to rest before the line.
            const double to_line = rl.length - v.along - 0.5;
            limit = std::min(limit, to_line > 0.3 ? to_line / TIME_GAP : 0.0);
        }
        // Gaining speed is limited to 0.2 m/s a sub-step, while slowing to the limit is immediate.
        v.speed = std::min(limit, v.speed + ACCELERATION * STEP);
        v.along += v.speed * STEP;
        // Waiting counts only near the link's end and starts again from zero once the vehicle
        // moves, so standing in a queue further back does not serve a stop sign.
        v.halted = v.speed < 0.1 && rl.length - v.along < 3.0 ? v.halted + STEP : 0.0;
        if (v.along >= rl.length) {
            const AssignedTraffic::Movement* m =
                v.movement >= 0 ? &assigned_->junctions[v.junction].movements[v.movement] : nullptr;
            if (go && (!m || region_slot_[m->to_link] < 0)) {
                gone[order[n]] = 1;
                continue;
            }
            const int32_t to_link = m ? m->to_link : v.link;
            const int to_slot = region_slot_[to_link];
            const int lane = to_slot >= 0 ? std::min(v.lane, links_[to_slot].lanes - 1) : v.lane;
            if (!go || to_slot < 0 || !room_at_start(to_link, lane)) {
                // Held at the end with no speed, the vehicle tries again in the next sub-step.
                v.along = rl.length;
                v.speed = 0.0;
            } else {
                // The overshoot carries over: reaching 100.7 m on a 100 m link puts it 0.7 m into
                // the next.
                v.along = std::min(v.along - rl.length, links_[to_slot].length);
                v.link = to_link;
                v.lane = lane;
                v.halted = 0.0;
                choose_next(v);
                // Lowers the lane's rearmost position at once, so another vehicle cannot enter the
                // same spot in this sub-step.
                double& rear = rearmost.try_emplace(lane_key(v.link, v.lane), v.along).first->second;
                rear = std::min(rear, v.along);
            }
        }
        place(v);
    }
    std::vector<Vehicle> kept;
    kept.reserve(vehicles_.size());
    for (size_t i = 0; i < vehicles_.size(); ++i) {
        if (!gone[i]) kept.push_back(vehicles_[i]);
    }
    vehicles_ = std::move(kept);
    // Arrivals at the region's edges.
    for (RegionLink& rl : links_) {
        // An inflow of 360 an hour adds 0.01 a sub-step, about one vehicle every 10 s.
        rl.arrivals += rl.inflow * STEP / 3600.0;
        if (rl.arrivals < rl.next_arrival) continue;
        const int lane = static_cast<int>(rng_.below(static_cast<uint64_t>(rl.lanes)));
        // What is owed stays owed when the lane start is occupied, and a later sub-step tries
        // again with a fresh lane draw.
        if (!room_at_start(rl.link, lane)) continue;
        rl.arrivals -= rl.next_arrival;
        rl.next_arrival = 0.5 + rng_.real();
        spawn(rl.link, lane, 0.0);
        rearmost[lane_key(rl.link, lane)] = 0.0;
    }
}

int TrafficVehicles::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0 || !assigned_ || links_.empty()) {
        return static_cast<int>(vehicles_.size());
    }
    carry_ += seconds;
    int steps = 0;
    // Caps the work of one call: 5 s of elapsed time runs 20 sub-steps, or 2 s of traffic.
    while (carry_ >= STEP && steps < MAX_STEPS) {
        step();
        carry_ -= STEP;
        ++steps;
    }
    // Drops the whole sub-steps the cap left over but keeps the fraction, so interpolation() stays
    // below 1 and no backlog builds up.
    if (carry_ >= STEP) carry_ = std::fmod(carry_, STEP);
    return static_cast<int>(vehicles_.size());
}

// Appends to the six lists without clearing them; entries added for one vehicle share a position
// if the lists start equally long.
void TrafficVehicles::state(std::vector<int64_t>& ids, std::vector<glm::dvec3>& positions,
                            std::vector<glm::dvec3>& previous, std::vector<uint8_t>& kinds,
                            std::vector<float>& headings, std::vector<float>& previous_headings) const {
    for (const Vehicle& v : vehicles_) {
        ids.push_back(v.id);
        positions.push_back(v.position);
        previous.push_back(v.previous);
        kinds.push_back(v.kind);
        headings.push_back(v.heading);
        previous_headings.push_back(v.previous_heading);
    }
}

}  // namespace knotwork
