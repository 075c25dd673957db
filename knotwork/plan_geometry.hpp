#pragma once
#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace knotwork {

// Plain plan geometry on polylines (metres, +y north; directions in radians
// from +x toward +y). A 3D line is measured in plan: its heights only ride
// along.

// The z of a plan cross product (positive when b turns left of a).
inline double cross(glm::dvec2 a, glm::dvec2 b) { return a.x * b.y - a.y * b.x; }

// d turned a quarter left (toward +y from +x).
inline glm::dvec2 left_of(glm::dvec2 d) { return {-d.y, d.x}; }

// The direction from one plan point to another.
double heading(glm::dvec2 from, glm::dvec2 to);

// The nearest point to p of the piece a..b and its fraction along it (0 for a
// piece shorter than 1e-12 m).
struct PiecePoint {
    glm::dvec2 point{0.0};
    double t = 0.0;
};
PiecePoint closest_on_piece(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p);

// The distance from p to closest_on_piece(a, b, p).
double distance_to_piece(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p);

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

// The piece of a 3D line nearest to a plan point, by plan distance: the first
// piece with a strictly smaller distance wins. A line of fewer than two points
// gives an infinite distance and piece 0.
struct NearestPiece {
    double distance = std::numeric_limits<double>::infinity();
    std::size_t piece = 0;
    PiecePoint on;  // on that piece, in plan
};
NearestPiece nearest_piece(std::span<const glm::dvec3> line, glm::dvec2 p);

// The height at plan point q of the piece a..b, by q's plan distance from a
// over the piece's plan length (a's height on a piece shorter than 1e-6 m).
double height_on_piece(const glm::dvec3& a, const glm::dvec3& b, glm::dvec2 q);

// The plan distance along the line at each of its points (the first 0, the
// last the line's plan length).
std::vector<double> plan_along(std::span<const glm::dvec2> line);
std::vector<double> plan_along(std::span<const glm::dvec3> line);

// The sum of the plan lengths of the pieces.
double plan_length(std::span<const glm::dvec2> line);

// The sum of the 3D lengths of the pieces (rises and falls included).
double line_length(std::span<const glm::dvec3> line);

// The two control points of the cubic Bezier curve that traces the quadratic
// curve from a to b bent toward c.
std::array<glm::dvec2, 2> quad_to_cubic(glm::dvec2 a, glm::dvec2 c, glm::dvec2 b);

// steps + 1 points of the cubic Bezier curve (a, c0, c1, b) at t = i / steps,
// the first exactly a and the last exactly b. Fewer than one step counts as one.
std::vector<glm::dvec2> sample_cubic(glm::dvec2 a, glm::dvec2 c0, glm::dvec2 c1, glm::dvec2 b, int steps);

}  // namespace knotwork
