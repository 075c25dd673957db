/*
 * Answers nearest-point, direction, length and height questions about polylines and samples Bezier
 * curves, all in functions that keep no state. closest_on_piece projects a point onto one segment,
 * and the polyline queries scan it along the line: the 2D ones through nearest_plan_piece, the 3D
 * one in nearest_piece on flattened points. Lengths are running sums, kept per point by along_of
 * or returned as one total.
 */
#include "knotwork/plan_geometry.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace knotwork {

double heading(glm::dvec2 from, glm::dvec2 to) { return std::atan2(to.y - from.y, to.x - from.x); }

PiecePoint closest_on_piece(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p) {
    const glm::dvec2 d = b - a;
    const double len2 = glm::dot(d, d);
    if (len2 < 1e-24) return {a, 0.0};
    // The projection can run past the ends: with a (0, 0), b (10, 0) and p (13, 4) it is 130 / 100
    // = 1.3, which the clamp below turns into 1, so b is the nearest point.
    double t = glm::dot(p - a, d) / len2;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return {a + d * t, t};
}

namespace {

// Index of the piece nearest to p (the earlier on equal distance) and its
// nearest point; the line has at least two points.
size_t nearest_plan_piece(std::span<const glm::dvec2> line, glm::dvec2 p, glm::dvec2& best_point) {
    size_t best = 0;
    double best_d2 = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const glm::dvec2 q = closest_on_piece(line[i], line[i + 1], p).point;
        const glm::dvec2 v = q - p;
        const double d2 = glm::dot(v, v);
        // Strictly smaller keeps the earlier piece on a tie. If no distance compares smaller, as
        // with a NaN p, best_point stays as it came in, so the callers set it to line[0] first.
        if (d2 < best_d2) {
            best_d2 = d2;
            best = i;
            best_point = q;
        }
    }
    return best;
}

glm::dvec2 in_plan(const glm::dvec2& p) { return p; }
glm::dvec2 in_plan(const glm::dvec3& p) { return {p.x, p.y}; }

template <typename P>
std::vector<double> along_of(std::span<const P> line) {
    // The in_plan overloads let one template serve 2D and 3D lines. The points (0, 0), (3, 4), (3,
    // 10) give 0, 5, 11.
    std::vector<double> along(line.size(), 0.0);
    for (size_t i = 1; i < line.size(); ++i) along[i] = along[i - 1] + glm::distance(in_plan(line[i - 1]), in_plan(line[i]));
    return along;
}

}  // namespace

glm::dvec2 closest_on_line(std::span<const glm::dvec2> line, glm::dvec2 p) {
    if (line.empty()) {
        const double inf = std::numeric_limits<double>::infinity();
        return {inf, inf};
    }
    if (line.size() == 1) return line[0];
    glm::dvec2 q = line[0];
    nearest_plan_piece(line, p, q);
    return q;
}

double distance_to_piece(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p) {
    return glm::distance(p, closest_on_piece(a, b, p).point);
}

double heading_on_line(std::span<const glm::dvec2> line, glm::dvec2 p) {
    if (line.size() < 2) return 0.0;
    glm::dvec2 q = line[0];
    const size_t i = nearest_plan_piece(line, p, q);
    return heading(line[i], line[i + 1]);
}

double distance_to_line(std::span<const glm::dvec2> line, glm::dvec2 p) {
    if (line.empty()) return std::numeric_limits<double>::infinity();
    return glm::distance(closest_on_line(line, p), p);
}

NearestPiece nearest_piece(std::span<const glm::dvec3> line, glm::dvec2 p) {
    NearestPiece best;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const PiecePoint q = closest_on_piece(in_plan(line[i]), in_plan(line[i + 1]), p);
        const double d = glm::distance(q.point, p);
        if (d < best.distance) {
            best.distance = d;
            best.piece = i;
            best.on = q;
        }
    }
    return best;
}

double height_on_piece(const glm::dvec3& a, const glm::dvec3& b, glm::dvec2 q) {
    const double len = glm::distance(in_plan(a), in_plan(b));
    // The distance has no sign and t is not clamped, so q should lie on the piece for a height
    // between the two ends. With heights 2 and 6, a plan length of 8 and q 2 from a, t is 0.25 and
    // the height 3.
    const double t = len < 1e-6 ? 0.0 : glm::distance(q, in_plan(a)) / len;
    return a.z + (b.z - a.z) * t;
}

std::vector<double> plan_along(std::span<const glm::dvec2> line) { return along_of(line); }

std::vector<double> plan_along(std::span<const glm::dvec3> line) { return along_of(line); }

double plan_length(std::span<const glm::dvec2> line) {
    double total = 0.0;
    for (size_t i = 1; i < line.size(); ++i) total += glm::distance(line[i - 1], line[i]);
    return total;
}

double line_length(std::span<const glm::dvec3> line) {
    double total = 0.0;
    for (size_t i = 1; i < line.size(); ++i) total += glm::distance(line[i - 1], line[i]);
    return total;
}

std::array<glm::dvec2, 2> quad_to_cubic(glm::dvec2 a, glm::dvec2 c, glm::dvec2 b) {
    // Each control point lies two thirds of the way from its end to c: a (0, 0), c (3, 3), b (6,
    // 0) give (2, 2) and (4, 2).
    return {a + (c - a) * (2.0 / 3.0), b + (c - b) * (2.0 / 3.0)};
}

std::vector<glm::dvec2> sample_cubic(glm::dvec2 a, glm::dvec2 c0, glm::dvec2 c1, glm::dvec2 b, int steps) {
    // Zero steps would divide by zero below.
    steps = std::max(steps, 1);
    std::vector<glm::dvec2> out;
    out.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double u = 1.0 - t;
        out.push_back(a * (u * u * u) + c0 * (3.0 * u * u * t) + c1 * (3.0 * u * t * t) + b * (t * t * t));
    }
    out.front() = a;
    out.back() = b;
    return out;
}

}  // namespace knotwork
