#include "knotwork/traffic_polyline.hpp"

#include <algorithm>
#include <cmath>

#include "knotwork/plan_geometry.hpp"

namespace knotwork {

TrafficPolyline::TrafficPolyline(std::span<const glm::dvec2> line)
    : points_(line.begin(), line.end()), along_(plan_along(line)), length_(along_.empty() ? 0.0 : along_.back()) {}

glm::dvec4 TrafficPolyline::pose_at(double s) const {
    if (points_.empty()) return {0.0, 0.0, 1.0, 0.0};
    if (points_.size() < 2) return {points_[0].x, points_[0].y, 1.0, 0.0};
    if (!(s > 0.0)) s = 0.0;  // also catches NaN
    if (s > length_) s = length_;
    // First piece whose end lies at or beyond s and that has a length.
    const auto it = std::lower_bound(along_.begin() + 1, along_.end(), s);
    size_t i = it == along_.end() ? along_.size() - 1 : size_t(it - along_.begin());
    while (i < along_.size() && along_[i] - along_[i - 1] <= 0.0) ++i;
    if (i >= along_.size()) {
        // No piece with a length at or after s: use the last one before it.
        i = along_.size() - 1;
        while (i > 0 && along_[i] - along_[i - 1] <= 0.0) --i;
        if (i == 0) return {points_[0].x, points_[0].y, 1.0, 0.0};
    }
    const glm::dvec2 a = points_[i - 1];
    const glm::dvec2 b = points_[i];
    const double piece = along_[i] - along_[i - 1];
    const glm::dvec2 dir = (b - a) / piece;
    const double t = std::clamp((s - along_[i - 1]) / piece, 0.0, 1.0);
    const glm::dvec2 q = a + (b - a) * t;
    return {q.x, q.y, dir.x, dir.y};
}

}  // namespace knotwork
