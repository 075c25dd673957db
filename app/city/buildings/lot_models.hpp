#pragma once
#include <array>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_span.hpp"
#include "engine/scene/mesh.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The catalogue of lot meshes: the furnished plot around a building, one
// mesh per model key and graphics level, shared by every building of the key.
// There are none at LOW. It also finds the plot a building grew on.
//
// Lot space: the 14 x 18 m plot as the unit square, x -0.5..0.5 along the
// plot's frontage axis, y -0.5..0.5 over its depth with +y toward the road;
// heights in metres. Static only; main thread only.
class LotModels {
public:
    using Quality = BuildingModels::Quality;

    // The height of the lot's ground; door paths lie GROUND_H + 0.03 up.
    static constexpr float GROUND_H = 0.08f;

    using Span = LotSpan;

    // Front setbacks in metres from the plot's front edge to the building's
    // front face, by zone (NONE, residential, commercial, industrial) and
    // density: the setbacks growth places new buildings with.
    static constexpr std::array<std::array<double, 3>, 4> YARD{{
        {0.0, 0.0, 0.0},
        {2.5, 2.0, 1.5},
        {1.0, 1.0, 1.0},
        {1.0, 1.0, 1.0},
    }};

    static constexpr std::array<std::array<Span, 3>, 4> SPAN{{
        {Span{}, Span{}, Span{}},
        {Span{0.358f, 0.362f, -0.195f}, Span{0.393f, 0.389f, -0.278f}, Span{0.411f, 0.417f, -0.306f}},
        {Span{0.429f, 0.445f, -0.278f}, Span{0.429f, 0.445f, -0.278f}, Span{0.429f, 0.445f, -0.278f}},
        {Span{0.447f, 0.445f, -0.417f}, Span{0.447f, 0.445f, -0.417f}, Span{0.447f, 0.445f, -0.417f}},
    }};

    // The setback and span of a zone and density, both clamped into their tables.
    static double yard(int zone, int density);
    static const Span& span(int zone, int density);

    // The lot mesh of key k at level q, made with its level on first use; null
    // at LOW, for a key whose drawer drew nothing and for a key out of range.
    static std::shared_ptr<const engine::Mesh> lot(int k, Quality q);
    static std::shared_ptr<const engine::Mesh> lot(int k) { return lot(k, BuildingModels::quality()); }
    // Draws the lot of key k into an empty buffer by its zone's drawer;
    // nothing at LOW or for a key out of range.
    static void draw(int k, knotwork::TrafficMeshBuffer& buffer, Quality q = BuildingModels::quality());

    // The lot meshes of one level by key (null: no lot), as the first request
    // for a level makes them; built anew, outside the cache.
    using LevelLots = std::vector<std::shared_ptr<const engine::Mesh>>;
    static LevelLots make_level(Quality q);

    // The centre of the plot under a building with centre c, unit front f
    // (toward the road) and footprint sz (frontage, depth) in metres: growth
    // puts a building's centre at plot centre + f x (9 - yard - depth / 2).
    static glm::dvec2 plot_centre(glm::dvec2 c, glm::dvec2 f, glm::dvec2 sz, int zone, int density);
};

}  // namespace quarrow
