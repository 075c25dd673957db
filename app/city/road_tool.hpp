#pragma once
#include <array>
#include <vector>

#include <glm/vec2.hpp>

namespace quarrow {

// The map's editing tool. For now it holds the curve maths that both the
// tool's preview and the city's curve edit use; the editing state joins it
// with the tool itself.
//
// Plan metres with +y north.
class RoadTool {
public:
    // Lowest and highest number of pieces a drawn curve is laid with.
    static constexpr int CURVE_STEPS_MIN = 4;
    static constexpr int CURVE_STEPS_MAX = 24;
    // Plan metres of curve per piece.
    static constexpr double CURVE_STEP = 6.0;

    // The two control points of the cubic Bezier curve that traces the
    // quadratic curve from a to b bent toward c.
    static std::array<glm::dvec2, 2> quad_to_cubic(glm::dvec2 a, glm::dvec2 c, glm::dvec2 b);
    // How many pieces a curve from a over c to b is laid with: one every 6 m
    // of its control polygon, 4 to 24.
    static int curve_steps(glm::dvec2 a, glm::dvec2 c, glm::dvec2 b);
    // steps + 1 points of the cubic Bezier curve (a, c0, c1, b) at t = i / steps,
    // the first exactly a and the last exactly b. Fewer than one step counts as one.
    static std::vector<glm::dvec2> sample_cubic(glm::dvec2 a, glm::dvec2 c0, glm::dvec2 c1, glm::dvec2 b,
                                                int steps);
};

}  // namespace quarrow
