/*
 * Turns a curve drawn with one bend point into the points a road is laid through: quad_to_cubic()
 * gives the control points and curve_steps() the step count that sample_cubic() takes.
 */
#include "app/city/road_tool.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace quarrow {

std::array<glm::dvec2, 2> RoadTool::quad_to_cubic(glm::dvec2 a, glm::dvec2 c, glm::dvec2 b) {
    // Each control point lies two thirds of the way to c: a (0,0), c (30,0), b (30,30) give (20,0)
    // and (30,10).
    return {a + (c - a) * (2.0 / 3.0), b + (c - b) * (2.0 / 3.0)};
}

int RoadTool::curve_steps(glm::dvec2 a, glm::dvec2 c, glm::dvec2 b) {
    const double polygon = glm::distance(a, c) + glm::distance(c, b);
    const double steps = std::ceil(polygon / CURVE_STEP);
    // Clamping comes before the cast, which NaN or a huge value would make undefined.
    if (!(steps >= CURVE_STEPS_MIN)) return CURVE_STEPS_MIN;  // also NaN
    if (steps > CURVE_STEPS_MAX) return CURVE_STEPS_MAX;
    return static_cast<int>(steps);
}

std::vector<glm::dvec2> RoadTool::sample_cubic(glm::dvec2 a, glm::dvec2 c0, glm::dvec2 c1, glm::dvec2 b,
                                               int steps) {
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

}  // namespace quarrow
