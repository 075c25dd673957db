#pragma once
#include <glm/vec2.hpp>

namespace quarrow {

// An axis-aligned rectangle on the plan, in metres. A rectangle without area
// (the default one) is empty; listeners of zone changes read an empty one as
// "everything may have changed".
struct PlanRect {
    glm::dvec2 min{0.0};
    glm::dvec2 max{0.0};

    bool empty() const { return !(max.x > min.x && max.y > min.y); }

    bool operator==(const PlanRect&) const = default;
};

}  // namespace quarrow
