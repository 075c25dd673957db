#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

#include "knotwork/cell_key.hpp"

#include "app/city/kinds/plan_rect.hpp"

namespace quarrow {

// Bounding boxes on the plan as the city's building checks and access-node
// cache work them out, with the 64 m cells they are filed by.
namespace plan_boxes {

inline constexpr double CELL = 64.0;

inline glm::dvec2 dv(glm::vec2 v) { return {v.x, v.y}; }

inline PlanRect grown(const PlanRect& r, double by) { return {r.min - glm::dvec2{by}, r.max + glm::dvec2{by}}; }

inline bool holds(const PlanRect& r, glm::dvec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// The bounds of nothing: grows to the first point added.
inline PlanRect no_bounds() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {glm::dvec2{inf}, glm::dvec2{-inf}};
}

inline void extend(PlanRect& r, glm::dvec2 p) {
    r.min = glm::min(r.min, p);
    r.max = glm::max(r.max, p);
}

inline PlanRect line_bounds(const std::vector<glm::dvec2>& line) {
    PlanRect r = no_bounds();
    for (const glm::dvec2& p : line) extend(r, p);
    return r;
}

// The key of the 64 m cell under p.
inline std::int64_t cell_of(glm::dvec2 p) {
    return knotwork::cell_key(knotwork::cell_index(p.x, CELL), knotwork::cell_index(p.y, CELL));
}

}  // namespace plan_boxes
}  // namespace quarrow
