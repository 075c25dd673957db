/*
 * Tries the targets for a drawn point in a fixed order and stops at the first that fits: a node, a
 * segment, an angle guide, then the bare point. A segment hit close to one of its end nodes is
 * turned into a hit on that node. The result carries the id it hit, which headings_at turns into
 * directions that can serve as extra guides for a later snap. Nothing is stored between calls.
 */
#include "app/city/roads/road_snapper.hpp"

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/roads/road_layout.hpp"
#include "knotwork/plan_geometry.hpp"

namespace quarrow {

double RoadSnapper::wrap_angle(double a) {
    constexpr double two_pi = 2.0 * std::numbers::pi;
    // remainder takes off the nearest whole number of turns, so 3/2 pi comes out as -1/2 pi.
    a = std::remainder(a, two_pi);  // -pi..pi
    return a;
}

RoadSnapper::Snap RoadSnapper::snap(const City& city, glm::dvec2 p, double radius, std::optional<glm::dvec2> from,
                                    std::span<const double> headings) {
    const double half = city.map_half();
    p = City::clamp_to_map(p, half);

    // A node within the radius wins even when a segment lies nearer to p.
    if (const std::vector<knotwork::NodeId> nodes = city.nodes_near(p, radius); !nodes.empty()) {
        Snap s(city.node_position(nodes.front()), NODE);
        s.node = nodes.front();
        return s;
    }

    knotwork::SegmentId hit;
    glm::dvec2 hit_point{0.0};
    double best = radius;
    for (const knotwork::SegmentId seg : city.segments_near(p, radius)) {
        const glm::dvec2 q = closest_on_line(city.segment_line(seg), p);
        const double d = glm::distance(q, p);
        if (d <= best) {  // on equal distance the later id wins
            best = d;
            hit = seg;
            hit_point = q;
        }
    }
    if (hit) {
        // Close to an end, the point moves onto the end's node: the nearer end
        // when a short segment has both ends within their gaps.
        const double w = City::road_width();
        knotwork::NodeId end;
        double end_distance = std::numeric_limits<double>::infinity();
        for (const knotwork::NodeId n : city.segment_ends(hit)) {
            const double d = glm::distance(hit_point, city.node_position(n));
            if (d < RoadLayout::junction_gap(w, RoadLayout::node_width(city, n)) && d < end_distance) {
                end = n;
                end_distance = d;
            }
        }
        if (end) {
            Snap s(city.node_position(end), NODE);
            s.node = end;
            return s;
        }
        Snap s(hit_point, SEGMENT);
        s.segment = hit;
        return s;
    }

    // Within a centimetre of the previous point there is no steady direction to turn.
    if (from && glm::distance(p, *from) > 0.01) {
        const glm::dvec2 d = p - *from;
        const double target = snap_angle(std::atan2(d.y, d.x), headings);
        if (!std::isnan(target)) {
            // Turns the stroke about the previous point and keeps its length: 10 m drawn at 43
            // degrees becomes 10 m at 45.
            const glm::dvec2 turned = *from + glm::dvec2{std::cos(target), std::sin(target)} * glm::length(d);
            return Snap(City::clamp_to_map(turned, half), ANGLE);
        }
    }
    return Snap(p, FREE);
}

double RoadSnapper::snap_angle(double angle, std::span<const double> headings) {
    double best = std::numeric_limits<double>::quiet_NaN();
    double best_diff = ANGLE_TOLERANCE;
    auto offer = [&](double candidate) {
        // The difference is wrapped so that 179 and -179 degrees count as 2 apart, not 358.
        const double diff = std::abs(wrap_angle(candidate - angle));
        if (diff <= best_diff) {
            best_diff = diff;
            best = candidate;
        }
    };
    // The nearest grid angle is the only one worth offering: 50 degrees offers 45, which is 5 off
    // and fails, while a heading of 52 would still pass.
    offer(std::round(angle / ANGLE_STEP) * ANGLE_STEP);
    for (double h : headings) {
        // Quarter turns offer each heading straight on, back and square to both sides.
        for (int quarter = 0; quarter < 4; ++quarter) offer(h + quarter * (std::numbers::pi / 2.0));
    }
    return best;
}

std::vector<double> RoadSnapper::headings_at(const City& city, const Snap& s) {
    if (s.kind == NODE) return city.node_headings(s.node);
    if (s.kind == SEGMENT) {
        const double h = heading_on_line(city.segment_line(s.segment), s.point);
        return {h, h + std::numbers::pi};
    }
    return {};
}

glm::dvec2 RoadSnapper::closest_on_line(std::span<const glm::dvec2> line, glm::dvec2 p) {
    return knotwork::closest_on_line(line, p);
}

double RoadSnapper::heading_on_line(std::span<const glm::dvec2> line, glm::dvec2 p) {
    return knotwork::heading_on_line(line, p);
}

double RoadSnapper::distance_to_line(std::span<const glm::dvec2> line, glm::dvec2 p) {
    return knotwork::distance_to_line(line, p);
}

}  // namespace quarrow
