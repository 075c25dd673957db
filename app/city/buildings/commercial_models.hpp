#pragma once
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The 18 procedural models of commercial buildings: six shops (density 0),
// six offices (density 1) and six towers (any other density), drawn in the
// unit footprint at a quality tier (0 LOW, 1 MEDIUM, 2 HIGH; values outside
// are taken as the nearest tier). The body takes the walls and everything
// fixed to them in fractions of the building's height, the cap the roof and
// rooftop items in metres above the wall top. Colours go in ungraded.
// Stateless: the same arguments always add the same triangles in the same order.
class CommercialModels {
public:
    using Buffer = knotwork::TrafficMeshBuffer;

    // Draws model (density, v) into the two buffers; a variant outside 0..4
    // draws variant 5.
    static void draw(int density, int v, int q, Buffer& body, Buffer& cap);

private:
    static void low(int v, int q, Buffer& body, Buffer& cap);
    static void medium(int v, int q, Buffer& body, Buffer& cap);
    static void high(int v, int q, Buffer& body, Buffer& cap);
};

}  // namespace quarrow
