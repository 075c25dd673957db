#pragma once
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace knotwork {

// An arc-length polyline over a plan line: its length and the pose (point and
// unit direction of travel) at any arc length from the first point.
class TrafficPolyline {
public:
    TrafficPolyline() = default;
    explicit TrafficPolyline(std::span<const glm::dvec2> line);

    // Length in metres.
    double length() const { return length_; }
    // (x, y, dir_x, dir_y) at arc length s, clamped to 0..length(). The
    // direction is that of the piece holding s (zero-length pieces skipped); a
    // line of fewer than two distinct points faces +x.
    glm::dvec4 pose_at(double s) const;

    const std::vector<glm::dvec2>& points() const { return points_; }
    // Arc length at each point (first 0, last length()).
    const std::vector<double>& distances() const { return along_; }

private:
    std::vector<glm::dvec2> points_;
    std::vector<double> along_;
    double length_ = 0.0;
};

}  // namespace knotwork
