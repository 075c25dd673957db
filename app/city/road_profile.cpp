/*
 * Works out how high a drawn road runs, whether the land allows it and what it costs. profile()
 * turns plan points and a level into 3D points that meet the roads found by joined_height() at
 * either end. Points of that kind go to check_road() and bad_pieces(), which test the stretches
 * lying on the ground, while road_price() builds its own profile and weights the lengths by grade.
 * The functions keep nothing between calls and only read the city they are given.
 */
#include "app/city/road_profile.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "knotwork/plan_line.hpp"

namespace quarrow {
namespace {

double plan_length(std::span<const glm::dvec2> points) {
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) total += glm::distance(points[i - 1], points[i]);
    return total;
}

bool at_grade(const CityTerrain& terrain, const glm::dvec3& p) {
    return std::abs(p.z - terrain.height_at(p.x, p.y)) <= City::GRADE_CLEAR;
}

}  // namespace

// An empty id means the default type, but an unknown id can give null, so the callers here fall
// back on a fixed width or price.
const RoadTypes::RoadType* RoadProfile::find_type(std::string_view type_id) {
    return type_id.empty() ? &RoadTypes::default_type() : RoadTypes::get_type(type_id);
}

double RoadProfile::road_width(std::string_view type_id) {
    const RoadTypes::RoadType* type = find_type(type_id);
    return type ? type->full_width() : DEFAULT_WIDTH;
}

// Prices the plan length alone, whatever the height; road_price() is the one that counts decks and
// tunnels.
double RoadProfile::road_cost(std::span<const glm::dvec2> points, std::string_view type_id) {
    const RoadTypes::RoadType* type = find_type(type_id);
    return plan_length(points) * (type ? type->cost : City::ROAD_COST_PER_M);
}

// Metres at grade count once, the others by their cost factor: with factors of 2 and 3, lengths of
// 100, 10 and 10 m are priced as 150 m.
double RoadProfile::priced_length(const GradeLengths& grade) {
    return grade[0] + grade[1] * RoadTypes::grade_cost(true) + grade[2] * RoadTypes::grade_cost(false);
}

// Only the dearer part of a change is charged: from 40 to 60 a metre over 10.5 m costs 210, and a
// change to a cheaper type costs 0.
std::int64_t RoadProfile::upgrade_price(double current_cost, double new_cost, double priced_length) {
    // The small allowance keeps a product such as 400.00000001 at 400.
    const double price = std::ceil(std::max(0.0, new_cost - current_cost) * priced_length - 0.0001);
    if (!(price > 0.0)) return 0;  // also NaN
    // Casting a double beyond the 64-bit range is undefined, so huge prices stop here first.
    if (price >= 9.0e18) return INT64_MAX;
    return static_cast<std::int64_t>(price);
}

// Answers a height above the ground at p, not an absolute one, and nothing when no road is in
// reach. Where several roads cross over each other, the one closest to the wanted height wins, so
// a raised road joins the deck rather than the street below.
std::optional<double> RoadProfile::joined_height(const City& city, glm::dvec2 p, double want) {
    const double ground = city.terrain.height_at(p);
    const double reach = city.network.snap_distance() + 0.01;
    std::optional<double> best;
    // A node within reach is what the graph joins first.
    for (std::int64_t node : city.nodes_near(p, reach)) {
        const double z = city.node_height(node) - ground;
        if (!best || std::abs(z - want) < std::abs(*best - want)) best = z;
    }
    if (best) return best;
    for (std::int64_t seg : city.segments_near(p, reach)) {
        const std::vector<glm::dvec3>& pts = city.segment_points(seg);
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const glm::dvec2 a{pts[i - 1]};
            const glm::dvec2 b{pts[i]};
            const double len = glm::distance(a, b);
            const glm::dvec2 q = knotwork::closest_on_piece(a, b, p).point;
            // segments_near() may return roads farther away than asked, so each piece is measured
            // here.
            if (glm::distance(q, p) > reach) continue;
            const double t = len < 1e-6 ? 0.0 : glm::distance(q, a) / len;
            // Interpolates along the piece: from z 10 to 14 over 20 m, a point 5 m along lies at
            // 11, which is 3 above a ground of 8. A piece without length uses its first point,
            // which avoids dividing by zero.
            const double z = pts[i - 1].z + (pts[i].z - pts[i - 1].z) * t - ground;
            if (!best || std::abs(z - want) < std::abs(*best - want)) best = z;
        }
    }
    return best;
}

double RoadProfile::end_height(const City& city, glm::dvec2 p, double want) {
    return joined_height(city, p, want).value_or(want);
}

std::vector<glm::dvec3> RoadProfile::profile(const City& city, std::span<const glm::dvec2> points, int level) {
    if (points.size() < 2) return city.lift(points);
    const double rise = RoadTypes::level_height(level);
    const std::optional<double> j0 = joined_height(city, points.front(), rise);
    const std::optional<double> j1 = joined_height(city, points.back(), rise);
    const double d0 = j0.value_or(rise);
    const double d1 = j1.value_or(rise);
    // A ground road whose ends also join near the ground just follows the terrain and needs no
    // ramps.
    if (level == 0 && std::abs(d0) <= City::GRADE_CLEAR && std::abs(d1) <= City::GRADE_CLEAR) return city.lift(points);

    const CityTerrain& terrain = city.terrain;
    const std::vector<glm::dvec2> line = CityTerrain::densify(points, City::GRADE_STEP);
    const std::size_t n = line.size();
    std::vector<double> along(n, 0.0);
    std::vector<double> ground(n);
    std::vector<double> want(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) along[i] = along[i - 1] + glm::distance(line[i - 1], line[i]);
        ground[i] = terrain.height_at(line[i]);
        want[i] = (level > 0 ? terrain.surface_at(line[i].x, line[i].y) : ground[i]) + rise;
    }
    const double total = along[n - 1];

    if (level != 0) {
        // A deck never drops faster than the span grade below a neighbour, so
        // it spans dips; a tunnel never climbs faster, so it stays under humps.
        auto hold = [&](std::size_t i, std::size_t j) {
            const double lim = City::SPAN_GRADE * std::abs(along[i] - along[j]);
            want[i] = level > 0 ? std::max(want[i], want[j] - lim) : std::min(want[i], want[j] + lim);
        };
        // One pass each way limits every point against both neighbours. With 1 m allowed between
        // points, deck heights 10, 4, 10 become 10, 9, 10.
        for (std::size_t i = 1; i < n; ++i) hold(i, i - 1);
        for (std::size_t i = n - 1; i-- > 0;) hold(i, i + 1);
    }

    // Ramps at the steepest grade from each end's gap to what it joins.
    const double e0 = j0 ? ground[0] + d0 - want[0] : 0.0;
    // The gap is measured after the passes above, since they may have moved the end points. An end
    // that joins nothing has no gap and gets no ramp.
    const double e1 = j1 ? ground[n - 1] + d1 - want[n - 1] : 0.0;
    const double r0 = std::abs(e0) / City::MAX_GRADE;
    const double r1 = std::abs(e1) / City::MAX_GRADE;
    std::vector<glm::dvec3> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double h = want[i];
        // The correction is whole at the end and fades evenly to nothing at r0: a gap of 3 m at a
        // grade of 0.1 fades over 30 m, with 1.5 m left halfway.
        if (r0 > 0.0) h += e0 * std::max(0.0, 1.0 - along[i] / r0);
        if (r1 > 0.0) h += e1 * std::max(0.0, 1.0 - (total - along[i]) / r1);
        out.emplace_back(line[i].x, line[i].y, h);
    }
    return out;
}

// Answers the reason the road is refused, empty when it may be built. Every point must lie on the
// city's land, but only unbroken runs of points at grade are tested against the terrain, so decks
// and tunnels pass over or under what blocks the ground.
std::string RoadProfile::check_road(const City& city, std::span<const glm::dvec3> p3, double width) {
    const CityTerrain& terrain = city.terrain;
    if (terrain.flat() || p3.size() < 2) return {};
    std::vector<glm::dvec2> run;
    for (std::size_t i = 0; i < p3.size(); ++i) {
        const glm::dvec3& p = p3[i];
        if (!terrain.is_active(p.x, p.y)) return "outside the city's land";
        const bool grade = at_grade(terrain, p);
        if (grade) run.emplace_back(p.x, p.y);
        // A run ends at the first point off the ground or at the last point of the road. With
        // points 0 to 2 at grade, 3 and 4 raised and 5 at grade, the first three are checked as a
        // line and point 5 alone.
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

// One flag for each piece between neighbouring points, 1 where it is refused. Each piece is
// checked on its own, so one bad stretch doesn't mark the rest.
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
                               int level) {
    const RoadTypes::RoadType* type = find_type(type_id);
    const double per_metre = type ? type->cost : City::ROAD_COST_PER_M;
    const std::vector<glm::dvec3> p3 = profile(city, points, level);
    return per_metre * priced_length(city.grade_lengths(p3));
}

}  // namespace quarrow
