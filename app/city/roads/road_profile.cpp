#include "app/city/roads/road_profile.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/roads/road_layout.hpp"
#include "knotwork/plan_geometry.hpp"

namespace quarrow {
namespace {

bool at_grade(const CityTerrain& terrain, const glm::dvec3& p) {
    return std::abs(p.z - terrain.height_at(p.x, p.y)) <= RoadProfile::GRADE_CLEAR;
}

}  // namespace

const RoadTypes::RoadType* RoadProfile::find_type(std::string_view type_id) {
    return type_id.empty() ? &RoadTypes::default_type() : RoadTypes::get_type(type_id);
}

double RoadProfile::road_width(std::string_view type_id) {
    const RoadTypes::RoadType* type = find_type(type_id);
    return type ? type->full_width() : DEFAULT_WIDTH;
}

double RoadProfile::road_cost(std::span<const glm::dvec2> points, std::string_view type_id) {
    const RoadTypes::RoadType* type = find_type(type_id);
    return knotwork::plan_length(points) * (type ? type->cost : RoadProfile::ROAD_COST_PER_M);
}

double RoadProfile::priced_length(const GradeLengths& grade) {
    return grade[0] + grade[1] * RoadTypes::grade_cost(true) + grade[2] * RoadTypes::grade_cost(false);
}

std::int64_t RoadProfile::upgrade_price(double current_cost, double new_cost, double priced_length) {
    // The small allowance keeps a product such as 400.00000001 at 400.
    const double price = std::ceil(std::max(0.0, new_cost - current_cost) * priced_length - 0.0001);
    if (!(price > 0.0)) return 0;  // also NaN
    if (price >= 9.0e18) return INT64_MAX;
    return static_cast<std::int64_t>(price);
}

std::optional<double> RoadProfile::joined_height(const City& city, glm::dvec2 p, double want) {
    const double ground = city.terrain.height_at(p);
    const double reach = city.network.snap_distance() + 0.01;
    std::optional<double> best;
    // A node within reach is what the graph joins first.
    for (const knotwork::NodeId node : city.nodes_near(p, reach)) {
        const double z = city.node_height(node) - ground;
        if (!best || std::abs(z - want) < std::abs(*best - want)) best = z;
    }
    if (best) return best;
    for (const knotwork::SegmentId seg : city.segments_near(p, reach)) {
        const std::vector<glm::dvec3>& pts = city.segment_points(seg);
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const glm::dvec2 q = knotwork::closest_on_piece(glm::dvec2{pts[i - 1]}, glm::dvec2{pts[i]}, p).point;
            if (glm::distance(q, p) > reach) continue;
            const double z = knotwork::height_on_piece(pts[i - 1], pts[i], q) - ground;
            if (!best || std::abs(z - want) < std::abs(*best - want)) best = z;
        }
    }
    return best;
}

double RoadProfile::end_height(const City& city, glm::dvec2 p, double want) {
    return joined_height(city, p, want).value_or(want);
}

namespace {

// A profile before the crossings it joins are planned, and whether its ends
// join something (their heights then stay).
struct Base {
    std::vector<glm::dvec3> points;
    bool joined_start = false;
    bool joined_end = false;
};

Base base_profile(const City& city, std::span<const glm::dvec2> points, RoadLevel level) {
    if (points.size() < 2) return {city.lift(points), false, false};
    const double rise = RoadTypes::level_height(level);
    const std::optional<double> j0 = RoadProfile::joined_height(city, points.front(), rise);
    const std::optional<double> j1 = RoadProfile::joined_height(city, points.back(), rise);
    const double d0 = j0.value_or(rise);
    const double d1 = j1.value_or(rise);
    if (level == RoadLevel::GROUND && std::abs(d0) <= RoadProfile::GRADE_CLEAR && std::abs(d1) <= RoadProfile::GRADE_CLEAR) {
        return {city.lift(points), j0.has_value(), j1.has_value()};
    }

    const CityTerrain& terrain = city.terrain;
    const std::vector<glm::dvec2> line = CityTerrain::densify(points, RoadProfile::GRADE_STEP);
    const std::size_t n = line.size();
    const std::vector<double> along = knotwork::plan_along(line);
    std::vector<double> ground(n);
    std::vector<double> want(n);
    for (std::size_t i = 0; i < n; ++i) {
        ground[i] = terrain.height_at(line[i]);
        want[i] = (level > RoadLevel::GROUND ? terrain.surface_at(line[i].x, line[i].y) : ground[i]) + rise;
    }
    const double total = along[n - 1];

    if (level != RoadLevel::GROUND) {
        // A deck never drops faster than the span grade below a neighbour, so
        // it spans dips; a tunnel never climbs faster, so it stays under humps.
        auto hold = [&](std::size_t i, std::size_t j) {
            const double lim = RoadProfile::SPAN_GRADE * std::abs(along[i] - along[j]);
            want[i] = level > RoadLevel::GROUND ? std::max(want[i], want[j] - lim) : std::min(want[i], want[j] + lim);
        };
        for (std::size_t i = 1; i < n; ++i) hold(i, i - 1);
        for (std::size_t i = n - 1; i-- > 0;) hold(i, i + 1);
    }

    // Ramps at the steepest grade from each end's gap to what it joins.
    const double e0 = j0 ? ground[0] + d0 - want[0] : 0.0;
    const double e1 = j1 ? ground[n - 1] + d1 - want[n - 1] : 0.0;
    const double r0 = std::abs(e0) / RoadProfile::MAX_GRADE;
    const double r1 = std::abs(e1) / RoadProfile::MAX_GRADE;
    std::vector<glm::dvec3> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double h = want[i];
        if (r0 > 0.0) h += e0 * std::max(0.0, 1.0 - along[i] / r0);
        if (r1 > 0.0) h += e1 * std::max(0.0, 1.0 - (total - along[i]) / r1);
        out.emplace_back(line[i].x, line[i].y, h);
    }
    return {std::move(out), j0.has_value(), j1.has_value()};
}

// A crossing the road joins: metres along it and the height it takes there.
struct Pin {
    double at = 0.0;
    double z = 0.0;
};

// Heights this close count as the same: the graph's junction then moves the
// road by no more than this.
constexpr double SAME_HEIGHT = 1e-6;
// Stations this close to a crossing are the crossing.
constexpr double NEAR_PIN = 0.01;
// A road whose joins keep finding new crossings is refused after this many rounds.
constexpr int PIN_ROUNDS = 8;

// The point of a profile at metres along it.
glm::dvec3 point_at(std::span<const glm::dvec3> p3, const std::vector<double>& along, double at) {
    const auto hi = std::upper_bound(along.begin(), along.end(), at) - along.begin();
    const std::size_t j = std::clamp<std::size_t>(static_cast<std::size_t>(hi), 1, p3.size() - 1);
    const double len = along[j] - along[j - 1];
    const double t = len > 0.0 ? std::clamp((at - along[j - 1]) / len, 0.0, 1.0) : 0.0;
    return p3[j - 1] + (p3[j] - p3[j - 1]) * t;
}

// The base profile with every pin as a point at its height and ramps at
// MAX_GRADE to it: below a pin lower than the base the road is held to the
// pin's downward cone, then above a pin higher than the base to its upward
// one. Where the pins agree within that grade, each pin is met exactly, and no
// piece is steeper than the base's steepest or the ramp grade.
std::vector<glm::dvec3> pinned(const std::vector<glm::dvec3>& base, const std::vector<double>& along,
                               const std::vector<Pin>& pins) {
    const double total = along.back();
    std::vector<std::size_t> below;
    std::vector<std::size_t> above;
    std::vector<double> stations;
    for (std::size_t k = 0; k < pins.size(); ++k) {
        const double gap = pins[k].z - point_at(base, along, pins[k].at).z;
        (gap < 0.0 ? below : above).push_back(k);
        const double foot = std::abs(gap) / RoadProfile::MAX_GRADE;
        for (const double s : {pins[k].at - foot, pins[k].at + foot}) {
            if (s > 0.0 && s < total) stations.push_back(s);
        }
    }
    stations.insert(stations.end(), along.begin(), along.end());
    std::sort(stations.begin(), stations.end());
    // Every GRADE_STEP at most, so that the ramps keep their shape.
    std::vector<double> dense;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (i > 0) {
            const double gap = stations[i] - stations[i - 1];
            const int parts = static_cast<int>(std::ceil(gap / RoadProfile::GRADE_STEP - 1e-9));
            for (int p = 1; p < parts; ++p) dense.push_back(stations[i - 1] + gap * p / parts);
        }
        dense.push_back(stations[i]);
    }
    std::vector<double> at;
    for (double s : dense) {
        const bool by_pin = std::any_of(pins.begin(), pins.end(), [&](const Pin& p) { return std::abs(p.at - s) < NEAR_PIN; });
        if (!by_pin && (at.empty() || s - at.back() > NEAR_PIN)) at.push_back(s);
    }
    for (const Pin& p : pins) at.push_back(p.at);
    std::sort(at.begin(), at.end());

    std::vector<glm::dvec3> out;
    out.reserve(at.size());
    for (double s : at) {
        glm::dvec3 q = point_at(base, along, s);
        for (std::size_t k : below) {
            const Pin& p = pins[k];
            q.z = std::min(q.z, p.z + RoadProfile::MAX_GRADE * std::abs(s - p.at));
        }
        for (std::size_t k : above) {
            const Pin& p = pins[k];
            q.z = std::max(q.z, p.z - RoadProfile::MAX_GRADE * std::abs(s - p.at));
        }
        out.push_back(q);
    }
    return out;
}

// Whether a pinned profile meets every pin and keeps the heights of its joined ends.
bool meets_pins(const Base& base, const std::vector<glm::dvec3>& p3, const std::vector<Pin>& pins) {
    const std::vector<double> along = knotwork::plan_along(p3);
    for (const Pin& p : pins) {
        if (std::abs(point_at(p3, along, p.at).z - p.z) > SAME_HEIGHT) return false;
    }
    if (base.joined_start && std::abs(p3.front().z - base.points.front().z) > SAME_HEIGHT) return false;
    if (base.joined_end && std::abs(p3.back().z - base.points.back().z) > SAME_HEIGHT) return false;
    return true;
}

struct Planned {
    std::vector<glm::dvec3> points;
    std::vector<double> joins;
    std::string error;
};

// The base profile with the crossings it joins planned in: every crossing
// within the meeting height becomes a pin at the other road's height, until
// no crossing is left that the graph would join at another height than the
// profile's.
Planned planned_profile(const City& city, std::span<const glm::dvec2> points, RoadLevel level) {
    Base base = base_profile(city, points, level);
    Planned out;
    out.points = base.points;
    if (base.points.size() < 2) return out;
    const std::vector<double> along = knotwork::plan_along(base.points);
    const double reach = city.network.snap_distance();
    std::vector<Pin> pins;
    for (int round = 0;; ++round) {
        bool added = false;
        for (const RoadLayout::Crossing& c : RoadLayout::crossings(city, out.points)) {
            if (!c.meets()) continue;
            const bool pinned_here = std::any_of(pins.begin(), pins.end(), [&](const Pin& p) { return std::abs(p.at - c.at) < reach; });
            if (pinned_here) continue;
            out.joins.push_back(c.at);
            if (std::abs(c.other - c.height) <= SAME_HEIGHT) continue;
            pins.push_back({c.at, c.other});
            added = true;
        }
        if (!added) break;
        if (round == PIN_ROUNDS) {
            out.error = RoadProfile::CROSSINGS_TOO_STEEP;
            break;
        }
        out.points = pinned(base.points, along, pins);
        if (!meets_pins(base, out.points, pins)) {
            out.error = RoadProfile::CROSSINGS_TOO_STEEP;
            break;
        }
    }
    std::sort(out.joins.begin(), out.joins.end());
    return out;
}

}  // namespace

std::vector<glm::dvec3> RoadProfile::profile(const City& city, std::span<const glm::dvec2> points, RoadLevel level) {
    return planned_profile(city, points, level).points;
}

RoadPlan RoadProfile::plan(const City& city, std::span<const glm::dvec2> points, std::string_view type_id, RoadLevel level) {
    RoadPlan out;
    out.type = find_type(type_id);
    out.level = level;
    Planned planned = planned_profile(city, points, level);
    out.points = std::move(planned.points);
    out.joins = std::move(planned.joins);
    out.grade = city.grade_lengths(out.points);
    out.price = (out.type ? out.type->cost : RoadProfile::ROAD_COST_PER_M) * priced_length(out.grade);
    if (out.type == nullptr) {
        out.error = "unknown road type";
    } else if (level < RoadTypes::LEVEL_MIN || level > RoadTypes::LEVEL_MAX) {
        out.error = "unknown road level";
    } else if (!planned.error.empty()) {
        out.error = std::move(planned.error);
    } else {
        out.error = check_road(city, out.points, out.type->full_width());
    }
    return out;
}

std::string RoadProfile::check_road(const City& city, std::span<const glm::dvec3> p3, double width) {
    const CityTerrain& terrain = city.terrain;
    if (terrain.flat() || p3.size() < 2) return {};
    std::vector<glm::dvec2> run;
    for (std::size_t i = 0; i < p3.size(); ++i) {
        const glm::dvec3& p = p3[i];
        if (!terrain.is_active(p.x, p.y)) return "outside the city's land";
        const bool grade = at_grade(terrain, p);
        if (grade) run.emplace_back(p.x, p.y);
        if (!grade || i + 1 == p3.size()) {
            std::string why;
            if (run.size() >= 2) {
                why = terrain.check_line(run, width);
            } else if (run.size() == 1) {
                why = terrain.blocked_at(run.front());
            }
            if (!why.empty()) return why;
            run.clear();
        }
    }
    return {};
}

std::vector<std::uint8_t> RoadProfile::bad_pieces(const City& city, std::span<const glm::dvec3> p3, double width) {
    std::vector<std::uint8_t> out;
    if (p3.size() < 2) return out;
    out.reserve(p3.size() - 1);
    for (std::size_t i = 0; i + 1 < p3.size(); ++i) {
        out.push_back(check_road(city, p3.subspan(i, 2), width).empty() ? 0 : 1);
    }
    return out;
}

double RoadProfile::road_price(const City& city, std::span<const glm::dvec2> points, std::string_view type_id,
                               RoadLevel level) {
    return plan(city, points, type_id, level).price;
}

}  // namespace quarrow
