#pragma once
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

#include "knotwork/id.hpp"

namespace quarrow {

// The id of a facility within its store: each store counts its own from 1;
// 0 is none.
using FacilityId = knotwork::Id<struct FacilityTag>;

// A kind of facility the player may place, as its store lists it and the
// toolbar, the road tool and the placement preview read it. A building kind
// has a cost, a size and a height; a line kind (a pipe, a power line) is
// drawn from point to point and priced by the metre.
struct FacilityKind {
    std::string name{};        // shown to the player
    std::string short_name{};  // the toolbar chip's text; the name when empty
    std::string unlock{};      // unlock key; empty = open from the start
    bool line = false;         // drawn as a line from point to point
    // The store's prefix, a dot and the kind's own name ("service.clinic");
    // unique over all stores.
    std::string id{};
    std::int64_t cost = 0;     // whole dollars (building kinds)
    double cost_per_m = 0.0;   // dollars a metre (line kinds)
    glm::dvec2 size{0.0};      // frontage along the road, depth; metres
    double height = 0.0;       // metres
    std::uint32_t color = 0;   // 0xRRGGBB, in the views
};

}  // namespace quarrow
