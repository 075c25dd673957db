/*
 * Carries arriving households by van: sending one fixes its travel ticks, each step moves the vans
 * on, and a finished van hands its households to the city. The van list is the truth. The per-home
 * tally of households on the way must change together with it, while routes are a cache that can
 * be dropped and worked out again from the home. Loading goes through from_dict, which checks the
 * numbers alone, then load_from, which needs a city whose buildings are already in place.
 */
#include "app/city/city_move_ins.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_reindex_run.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {
namespace {

using Points = std::vector<glm::dvec3>;

double plan_distance(const glm::dvec3& a, const glm::dvec3& b) { return glm::distance(glm::dvec2(a), glm::dvec2(b)); }

// The run up to the point nearest the door (in plan), that point included.
Points cut_at(const Points& run, glm::dvec2 door) {
    // There is no stretch to cut below two points, and an empty run would be indexed out of range
    // further down.
    if (run.size() < 2) return run;
    std::size_t best_i = 1;
    double best_t = 0.0;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < run.size(); ++i) {
        const glm::dvec2 a(run[i - 1]);
        const glm::dvec2 ab = glm::dvec2(run[i]) - a;
        // The floor on the divisor keeps two coincident points from dividing by zero. From (0,0)
        // to (10,0) with the door at (4,3), t is 40/100 = 0.4, the nearest point (4,0) and d is 9.
        const double t = std::clamp(glm::dot(door - a, ab) / std::max(glm::dot(ab, ab), 0.0001), 0.0, 1.0);
        const glm::dvec2 q = a + ab * t;
        const double d = glm::dot(door - q, door - q);
        // Strictly less, so on a tie the earlier stretch wins and the run is cut shorter.
        if (d < best_d) {
            best_d = d;
            best_i = i;
            best_t = t;
        }
    }
    Points out(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(best_i));
    // Interpolated in 3D, so the cut point takes its height from the run and not from the door.
    out.push_back(run[best_i - 1] + (run[best_i] - run[best_i - 1]) * best_t);
    return out;
}

}  // namespace

CityMoveIns::CityMoveIns() = default;
CityMoveIns::~CityMoveIns() = default;

std::int64_t CityMoveIns::coming_to(BuildingId id) const {
    const auto it = coming_.find(id);
    return it == coming_.end() ? 0 : it->second;
}

std::int64_t CityMoveIns::coming() const {
    std::int64_t n = 0;
    for (const auto& [id, h] : coming_) n += h;
    return n;
}

int CityMoveIns::room() const {
    if (wait_ > 0) return 0;
    // The inner max matters after a load, since from_dict sets no limit on the number of vans:
    // with 45 of them this answers 0, not -5.
    return std::min(DISPATCH_PER_TICK, std::max(0, MAX_VANS - count()));
}

// For 110 m the drive is 110 / 11 / 0.25 = 40 ticks and the total 136. The cap of 1e9 comes before
// the cast, so a huge length cannot overflow it and the total stays below the 32-bit bound
// from_dict enforces. Length 0 gives 97, which leaves one tick of driving.
std::int64_t CityMoveIns::ticks_for(double length) {
    const double drive = std::ceil(std::max(0.0, length) / VAN_SPEED / TICK);
    const auto ticks = static_cast<std::int64_t>(std::min(drive, 1.0e9)) + UNLOAD_TICKS;
    return std::max(ticks, UNLOAD_TICKS + 1);
}

// Does not ask room() itself. The route is worked out once, for the ticks as well as the cache; a
// later road change alters the path but not the total.
std::int64_t CityMoveIns::send(City& city, BuildingId id, std::int64_t households) {
    Route r = compute_route(city, id);
    const Van van{next_id, id, households, 0, ticks_for(r.length)};
    cache_[van.id] = std::move(r);
    vans.push_back(van);
    // Ids rise strictly in the order of vans; from_dict refuses a save where they do not.
    ++next_id;
    coming_[id] += households;
    wait_ = DISPATCH_EVERY;
    changed.emit();
    return van.id;
}

// Does not emit changed; step does that once for all the vans that left.
void CityMoveIns::drop(std::size_t i) {
    const Van& v = vans[i];
    const auto it = coming_.find(v.home);
    if (it != coming_.end()) {
        it->second -= v.households;
        // Erased at zero so that coming_to finds nothing. With vans of 3 and 2 for one home,
        // dropping the first leaves 2.
        if (it->second <= 0) coming_.erase(it);
    }
    cache_.erase(v.id);
    // Comes last because v refers into vans and is no longer valid after the erase.
    vans.erase(vans.begin() + static_cast<std::ptrdiff_t>(i));
}

std::int64_t CityMoveIns::step(City& city) {
    // Counts down even with no van on the road. A send sets 4, so room() opens again after four
    // steps.
    wait_ = std::max(0, wait_ - 1);
    if (vans.empty()) return 0;
    bool left = false;
    std::vector<Van> arrived;
    for (std::size_t i = 0; i < vans.size();) {
        // Tested before the tick is counted, so a van due now does not deliver to a home that is
        // gone; its households leave the tally without moving in.
        if (city.homes(vans[i].home) <= 0) {
            drop(i);
            left = true;
            continue;
        }
        if (++vans[i].elapsed >= vans[i].total) {
            // Copied before drop destroys the element. The index stays put, as the next van slides
            // into slot i.
            arrived.push_back(vans[i]);
            drop(i);
            left = true;
            continue;
        }
        ++i;
    }
    std::int64_t moved = 0;
    // Runs after the loop, when vans and coming_ no longer count these households. The population
    // is read on both sides of arrive to get the people who came with them.
    for (const Van& v : arrived) {
        const std::int64_t before = city.households.population();
        const std::int64_t in = city.households.arrive(v.home, v.households);
        city.outside.record_arrivals(in, city.households.population() - before);
        moved += in;
    }
    if (left) changed.emit();
    return moved;
}

// The reference points into a flat_hash_map, so it holds only until cache_ next changes; copy the
// route to keep it longer.
const CityMoveIns::Route& CityMoveIns::route(City& city, const Van& van) {
    const auto it = cache_.find(van.id);
    if (it != cache_.end()) return it->second;
    return cache_[van.id] = compute_route(city, van.home);
}

CityMoveIns::Route CityMoveIns::compute_route(City& city, BuildingId id) {
    Route out;
    const std::int32_t row = city.buildings.row(id);
    if (row < 0) return out;
    const auto k = static_cast<std::size_t>(row);
    const glm::dvec2 centre(city.buildings.centre[k]);
    // Half the depth along the front direction: centre (100,50), front (0,1) and a depth of 10 put
    // the door at (100,55).
    out.door = centre + glm::dvec2(city.buildings.front[k]) * (static_cast<double>(city.buildings.size[k].y) / 2.0);
    const knotwork::NodeId from = city.outside_node();
    const knotwork::NodeId to = city.building_node(id);
    const knotwork::SegmentId road = TrafficDemand::road_segment(city, centre);

    std::vector<Points> runs;
    knotwork::SegmentId last;
    if (from && to) {
        knotwork::CityNetwork::RouteQuery q;
        q.origin = from;
        q.destination = to;
        q.vehicle = knotwork::CityNetwork::VEHICLE_CAR;
        const knotwork::CityNetwork::Route found = city.network.find_route(q);
        if (found.found) {
            for (const auto& leg : found.legs) {
                for (std::size_t i = 0; i < leg.segments.size(); ++i) {
                    Points pts = city.segment_points(leg.segments[i]);
                    // A 0 in forward means the segment is driven against its stored direction, so
                    // its points are turned to keep the polyline continuous.
                    if (i < leg.forward.size() && leg.forward[i] == 0) std::reverse(pts.begin(), pts.end());
                    runs.push_back(std::move(pts));
                    last = leg.segments[i];
                }
            }
        }
    }
    // The width is set in this branch alone, so a width of 0 below means the route has not been
    // brought along the home's road.
    if (road && !runs.empty()) {
        out.width = city.segment_width(road);
        if (last == road) {
            runs.back() = cut_at(runs.back(), out.door);
        } else {
            Points pts = city.segment_points(road);
            if (!pts.empty()) {
                const glm::dvec2 dest = city.node_position(to);
                // Turns the road so that it starts at the end nearer the destination node, where
                // the route so far stops.
                if (glm::distance(glm::dvec2(pts.back()), dest) < glm::distance(glm::dvec2(pts.front()), dest)) {
                    std::reverse(pts.begin(), pts.end());
                }
            }
            runs.push_back(cut_at(pts, out.door));
        }
    }
    for (const Points& run : runs) {
        for (const glm::dvec3& p : run) {
            // Neighbouring runs share their joint; points within 1 cm of the last one are skipped.
            if (!out.points.empty() && glm::distance(out.points.back(), p) <= 0.01) continue;
            out.points.push_back(p);
        }
    }
    if (out.width == 0.0) {
        const glm::dvec3 end(out.door, city.terrain.height_at(out.door.x, out.door.y));
        if (out.points.empty()) {
            glm::dvec3 o = end;
            if (from) {
                const glm::dvec2 q = city.node_position(from);
                o = glm::dvec3(q, city.terrain.height_at(q.x, q.y));
            }
            // No road route: a straight line at DETOUR times its length, so 1000 m counts as 1400.
            // Without an outside node both points are the door and the length is 0.
            out.points = {o, end};
            out.length = glm::distance(glm::dvec2(o), out.door) * DETOUR;
            return out;
        }
        out.points.push_back(end);
    }
    for (std::size_t i = 1; i < out.points.size(); ++i) out.length += plan_distance(out.points[i - 1], out.points[i]);
    return out;
}

double CityMoveIns::driven(const Van& van, double alpha) {
    // A total of 136 has 40 ticks of drive, so elapsed 20 with alpha 0.5 gives 20.5 / 40 = 0.5125.
    // The floor of 1 covers loaded vans whose total does not exceed UNLOAD_TICKS.
    const double drive = std::max<double>(1.0, static_cast<double>(van.total - UNLOAD_TICKS));
    return std::clamp((static_cast<double>(van.elapsed) + alpha) / drive, 0.0, 1.0);
}

void CityMoveIns::clear() {
    vans.clear();
    next_id = 1;
    coming_.clear();
    cache_.clear();
    wait_ = 0;
    changed.emit();
}

// Routes are worked out again when next asked for; the vans keep their elapsed and total ticks.
void CityMoveIns::reindex(City&, CityReindexRun&) { roads_changed(); }

void CityMoveIns::clear(City&) { clear(); }

// ---------------------------------------------------------------- save

nlohmann::ordered_json CityMoveIns::to_dict() const {
    std::vector<std::int64_t> flat;
    flat.reserve(vans.size() * 5);
    // Five numbers a van, in the order from_dict reads them back.
    for (const Van& v : vans) flat.insert(flat.end(), {v.id, v.home.value(), v.households, v.elapsed, v.total});
    nlohmann::ordered_json d = nlohmann::ordered_json::object();
    d["layout"] = LAYOUT;
    d["next_id"] = next_id;
    // A value that does not survive the cast, such as 2147483648, turns the whole list plain,
    // since all the numbers share one column.
    const bool narrow = std::all_of(flat.begin(), flat.end(), [](std::int64_t v) { return v == static_cast<std::int32_t>(v); });
    d["vans"] = narrow ? SaveChunks::pack(std::span<const std::int64_t>(flat), "i32") : nlohmann::ordered_json(flat);
    return d;
}

namespace {

// The saved vans' numbers: a plain list keeps 64-bit values, a packed
// column holds 32-bit ones.
std::optional<std::vector<std::int64_t>> van_numbers(const nlohmann::ordered_json& v) {
    if (!v.is_array()) {
        const auto column = SaveChunks::unpack_i32(v);
        if (!column) return std::nullopt;
        return std::vector<std::int64_t>(column->begin(), column->end());
    }
    std::vector<std::int64_t> out;
    out.reserve(v.size());
    for (const nlohmann::ordered_json& e : v) {
        const auto n = engine::whole_number(e);
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

}  // namespace

std::unique_ptr<CityMoveIns> CityMoveIns::from_dict(const nlohmann::ordered_json& d) {
    const nlohmann::ordered_json* layout = engine::find_member(d, "layout");
    // A missing layout reads as 0 and is refused.
    if ((layout ? engine::whole_number(*layout).value_or(0) : 0) != LAYOUT) return nullptr;
    const nlohmann::ordered_json* packed = engine::find_member(d, "vans");
    const auto column = packed ? van_numbers(*packed) : std::nullopt;
    if (!column) return nullptr;
    // Without a saved next id this stays 1, and then any van is refused below, because its id must
    // lie under next.
    std::int64_t next = 1;
    if (const nlohmann::ordered_json* n = engine::find_member(d, "next_id")) {
        const auto v = engine::whole_number(*n, 1, MAX_NEXT_ID);
        if (!v) return nullptr;
        next = *v;
    }
    if (column->size() % 5 != 0) return nullptr;
    auto out = std::make_unique<CityMoveIns>();
    out->next_id = next;
    // Homes, households and ticks as a packed column bounds them, whichever
    // form the vans came in.
    constexpr std::int64_t TOP = std::numeric_limits<std::int32_t>::max();
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < column->size(); i += 5) {
        const Van v{(*column)[i], BuildingId((*column)[i + 1]), (*column)[i + 2], (*column)[i + 3], (*column)[i + 4]};
        // Ids must rise from 1 and stay under next, and a van must still have ticks to go.
        if (v.id <= previous || v.id >= next || v.home.value() <= 0 || v.home.value() > TOP || v.households <= 0 ||
            v.households > TOP || v.elapsed < 0 || v.total <= v.elapsed || v.total > TOP) {
            return nullptr;
        }
        previous = v.id;
        out->vans.push_back(v);
    }
    // coming_ is still empty here; load_from builds it.
    return out;
}

// other must be a different object, as vans is emptied before other.vans is read.
void CityMoveIns::load_from(const CityMoveIns& other, const City& city) {
    next_id = other.next_id;
    vans.clear();
    coming_.clear();
    cache_.clear();
    for (const Van& v : other.vans) {
        if (city.homes(v.home) <= 0) continue;
        vans.push_back(v);
        coming_[v.home] += v.households;
    }
    changed.emit();
}

}  // namespace quarrow
