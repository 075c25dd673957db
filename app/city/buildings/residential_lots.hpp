#pragma once

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The gardens of the residential lots: six fixed layouts for each density
// (houses, terraces, flats), eighteen in all, drawn in lot space from plans
// written in garden metres (x -7..7 across the frontage, y -9 at the back to
// 9 at the street). HIGH adds detail to the same layout; below HIGH the
// MEDIUM form is drawn. Stateless: the same key and level always give the
// same triangles.
class ResidentialLots {
public:
    // Plot size in metres; round parts take the radius r / ROUND in lot units.
    static constexpr float W = 14.0f;
    static constexpr float D = 18.0f;
    static constexpr float ROUND = 16.0f;
    // Flat pieces lie on levels STEP apart above the lawn at LotModels::GROUND_H.
    static constexpr float STEP = 0.02f;

    // Draws the garden of density (0 houses, 1 terraces, any other flats) and
    // variant (0..4, any other the sixth) at level q into the buffer. The
    // layouts are fixed: span is not read.
    static void draw(int density, int variant, BuildingModels::Quality q, const LotModels::Span& span,
                     knotwork::TrafficMeshBuffer& buffer);
};

}  // namespace quarrow
