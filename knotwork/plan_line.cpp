/*
 * Finds the nearest point, the heading there and the distance for a plan polyline. All three
 * queries rest on closest_on_piece, which nearest_piece runs over each segment in turn; lines too
 * short to have a segment are answered before that scan.
 */
#include "knotwork/plan_line.hpp"

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace knotwork {

PiecePoint closest_on_piece(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p) {
    const glm::dvec2 d = b - a;
    const double len2 = glm::dot(d, d);
    if (len2 < 1e-24) return {a, 0.0};
    // Dividing by the squared length gives a fraction of the piece without a square root: for a
    // (0, 0), b (4, 0), p (1, 3) it is 4 / 16 = 0.25.
    double t = glm::dot(p - a, d) / len2;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return {a + d * t, t};
}

namespace {

// Index of the piece nearest to p (the earlier on equal distance) and its
// nearest point; the line has at least two points.
size_t nearest_piece(std::span<const glm::dvec2> line, glm::dvec2 p, glm::dvec2& best_point) {
    size_t best = 0;
    double best_d2 = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const glm::dvec2 q = closest_on_piece(line[i], line[i + 1], p).point;
        const glm::dvec2 v = q - p;
        const double d2 = glm::dot(v, v);
        // Comparing squared distances picks the same piece as comparing distances.
        if (d2 < best_d2) {
            best_d2 = d2;
            best = i;
            best_point = q;
        }
    }
    return best;
}

}  // namespace

glm::dvec2 closest_on_line(std::span<const glm::dvec2> line, glm::dvec2 p) {
    if (line.empty()) {
        const double inf = std::numeric_limits<double>::infinity();
        return {inf, inf};
    }
    if (line.size() == 1) return line[0];
    glm::dvec2 q = line[0];
    nearest_piece(line, p, q);
    return q;
}

double heading_on_line(std::span<const glm::dvec2> line, glm::dvec2 p) {
    if (line.size() < 2) return 0.0;
    glm::dvec2 q = line[0];
    // With two points or more, i is at most size - 2, so line[i + 1] exists.
    const size_t i = nearest_piece(line, p, q);
    const glm::dvec2 d = line[i + 1] - line[i];
    return std::atan2(d.y, d.x);
}

double distance_to_line(std::span<const glm::dvec2> line, glm::dvec2 p) {
    if (line.empty()) return std::numeric_limits<double>::infinity();
    return glm::distance(closest_on_line(line, p), p);
}

}  // namespace knotwork
