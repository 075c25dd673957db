#pragma once
#include <cstddef>

#include "engine/scene/mesh_instance.hpp"

namespace quarrow {

class City;

// The outlines of the land tiles for sale, drawn on the map LIFT metres above
// the ground while the main scene is in land mode. Each tile edge is laid in
// 40-metre pieces that follow the ground, each a flat ribbon LINE_W wide; the
// material is unshaded, takes its colour from the vertices and ignores depth,
// so the outlines show over hills and buildings. Hidden at first; rebuilt
// only by refresh. Main thread only.
class LandOverlay : public engine::MeshInstance {
public:
    static constexpr double LIFT = 3.0;
    static constexpr double LINE_W = 6.0;
    // How far inside the map's edge the ground is read.
    static constexpr double EDGE_IN = 0.1;
    static constexpr int DRAW_ORDER = 50;

    LandOverlay();

    // Outlines the tiles for sale (accent when one may be bought now, else the
    // secondary ink); answers how many. A flat map has none: nothing drawn.
    int refresh(const City& city);
    // Pieces in the current mesh.
    std::size_t piece_count() const;
    // The outlines' look: unlit, over everything, both faces.
    static engine::Material material();

protected:
    void ready() override;
};

}  // namespace quarrow
