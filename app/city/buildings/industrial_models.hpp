#pragma once
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The 18 procedural models of industrial buildings, six for each density:
// workshops and sheds (LOW), halls (MEDIUM) and plants (HIGH), drawn in the
// unit footprint at a quality tier (0 LOW, 1 MEDIUM, 2 HIGH). The body takes
// what stretches with the building's height (walls, doors, windows, yard
// stock, tanks, cooling towers), the cap what keeps its size in metres above
// the wall top (roofs, roof plant, chimneys, stacks, silos, masts). Colours go
// in ungraded. Stateless: the same arguments always add the same triangles in
// the same order.
class IndustrialModels {
public:
    using Buffer = knotwork::TrafficMeshBuffer;

    // Clamps q, density and v to their ranges and draws model density x 6 + v.
    static void draw(int density, int v, int q, Buffer& body, Buffer& cap);
};

}  // namespace quarrow
