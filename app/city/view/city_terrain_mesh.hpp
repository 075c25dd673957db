#pragma once
#include <array>

#include <glm/vec3.hpp>

#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

class CityTerrain;

// Static builders that turn a hilly terrain into mesh buffers: the ground of
// each land tile with its skirts, the water of each tile, the edge of the
// owned land and the translucent overlay of one resource layer. `drape` lays
// any buffer drawn at its layer height onto the ground; every builder that
// draws on the ground uses it once at the end. A flat map needs none of the
// builders, and `drape` leaves its buffers as they are. Main thread only.
struct CityTerrainMesh {
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;

    static constexpr double WATER_H = 0.05;      // water surface above the water level, m
    static constexpr double SKIRT = 6.0;         // depth of a tile's skirts, m
    static constexpr double DRAPE_LIFT = 0.25;   // m
    static constexpr double OVERLAY_H = 0.4;     // resource overlay above the ground, m
    static constexpr double OVERLAY_ALPHA = 0.7;
    static constexpr double BORDER_WIDTH = 3.0;  // m
    static constexpr double BORDER_PIECE = 20.0;  // longest piece of the border band, m
    // Blocks of the overlay whose richest cell is below this are left out.
    static constexpr int OVERLAY_MIN = 16;
    static constexpr Color BORDER = knotwork::hex(0x0f8f86);
    // By resource layer: fertile land, ore, oil, forest (the legend's colours).
    static constexpr std::array<Color, 4> LAYER_COLOURS{knotwork::hex(0x6fae4f), knotwork::hex(0x8b6db3),
                                                        knotwork::hex(0x2f3540), knotwork::hex(0x2f7d4f)};

    // Samples between drawn vertices: every sample on owned land, every
    // second one elsewhere.
    static int step_for(const CityTerrain& t, int tx, int ty);

    // The ground of tile (tx, ty) drawn every step samples, with its skirts.
    // Empty for a tile outside the grid or a step that does not divide the
    // tile's 50 cells.
    static Buffer tile(const CityTerrain& t, int tx, int ty, int step);
    // The unit world normal at sample (i, j) from the heights step samples
    // away on each side (fewer at the map's edge).
    static glm::dvec3 vertex_normal(const CityTerrain& t, int i, int j, int step);
    // The skirt colour of a tile: grass in shadow, greyed on land not owned.
    static Color skirt_colour(bool owned);
    // The water cells of tile (tx, ty) at WATER_H; the vertex colours carry
    // the depth and ownership for the water material.
    static Buffer water(const CityTerrain& t, int tx, int ty);
    // The height of the ground as drawn on land not owned, every second
    // sample, at plan point (x, y); 0 on a flat map.
    static double coarse_height_at(const CityTerrain& t, double x, double y);
    // The edge of the owned land as a band, already draped: DRAPE_LIFT +
    // 0.1 above the higher of the ground and its half-resolution drawing.
    static Buffer border(const CityTerrain& t);
    // Resource layer `layer` over the whole map, OVERLAY_H above the ground;
    // empty for a layer that does not exist.
    static Buffer overlay(const CityTerrain& t, int layer);
    // Adds to the height of every vertex the ground height under it plus
    // lift; nothing without a terrain or on a flat one.
    static void drape(Buffer& b, const CityTerrain* t, double lift = DRAPE_LIFT);
};

}  // namespace quarrow
