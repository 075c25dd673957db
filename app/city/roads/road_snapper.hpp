#pragma once
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "knotwork/id.hpp"

namespace quarrow {

class City;

// Where a pointer lands while the player draws a road: on a road node, on a
// point of a road, on an angle guide around the previous point, or where the
// finger is. It also holds the plan polyline operations the city model uses.
//
// Plan metres with +y north; directions are radians from +x toward +y.
struct RoadSnapper {
    enum Kind : int { FREE = 0, NODE = 1, SEGMENT = 2, ANGLE = 3 };

    struct Snap {
        glm::dvec2 point{0.0};
        int kind = FREE;
        knotwork::NodeId node;        // the node of a NODE snap
        knotwork::SegmentId segment;  // the segment of a SEGMENT snap

        Snap() = default;
        explicit Snap(glm::dvec2 p, int k = FREE) : point(p), kind(k) {}
    };

    // The angle guides: every 15 degrees, and a guide counts within 4 degrees.
    static constexpr double ANGLE_STEP = std::numbers::pi / 12.0;
    static constexpr double ANGLE_TOLERANCE = 4.0 * std::numbers::pi / 180.0;

    // Where p lands within radius metres. With from (the previous draft point)
    // the angle guides around it apply, also those along the given headings.
    static Snap snap(const City& city, glm::dvec2 p, double radius, std::optional<glm::dvec2> from = std::nullopt,
                     std::span<const double> headings = {});
    // The guide angle that angle snaps to (not wrapped), or NaN when no guide
    // lies within ANGLE_TOLERANCE. On equal difference the later candidate
    // wins, so a heading guide wins over the 15-degree grid.
    static double snap_angle(double angle, std::span<const double> headings = {});
    // The directions of the roads at a snap: a node's headings, or both ways
    // along the nearest piece of a snapped segment; empty otherwise.
    static std::vector<double> headings_at(const City& city, const Snap& s);

    // The plan polyline operations (see knotwork/plan_geometry.hpp).
    static glm::dvec2 closest_on_line(std::span<const glm::dvec2> line, glm::dvec2 p);
    static double heading_on_line(std::span<const glm::dvec2> line, glm::dvec2 p);
    static double distance_to_line(std::span<const glm::dvec2> line, glm::dvec2 p);

    // An angle wrapped into -pi..pi.
    static double wrap_angle(double a);
};

}  // namespace quarrow
