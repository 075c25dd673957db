#pragma once
#include <span>

#include <glm/vec2.hpp>

namespace knotwork {

// Plain plan geometry on polylines (metres, +y north; directions in radians
// from +x toward +y).

// The nearest point of the polyline to p over all its pieces, the earlier
// piece on equal distance; a one-point line gives that point; an empty line
// gives the point at infinity.
glm::dvec2 closest_on_line(std::span<const glm::dvec2> line, glm::dvec2 p);

// The direction (from a piece's first point to its second) of the piece
// nearest to p, the earlier piece on equal distance; 0.0 for a line of fewer
// than two points.
double heading_on_line(std::span<const glm::dvec2> line, glm::dvec2 p);

// The distance from p to closest_on_line(line, p); infinite for an empty line.
double distance_to_line(std::span<const glm::dvec2> line, glm::dvec2 p);

// The nearest point to p of the piece a..b and its fraction along it (0 for a
// piece shorter than 1e-12 m).
struct PiecePoint {
    glm::dvec2 point{0.0};
    double t = 0.0;
};
PiecePoint closest_on_piece(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p);

}  // namespace knotwork
