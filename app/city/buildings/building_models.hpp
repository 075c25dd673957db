#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/mesh.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The catalogue of the 54 procedural building models. A grown building is
// drawn as an instance of the model of its key, chosen by its zone, density
// and a variant hashed from its id and style; its size only scales the
// instance. For each graphics level the catalogue keeps one body mesh (walls
// and what is fixed to them, heights as fractions of the building's height)
// and at most one cap mesh (roofs and rooftop items, metres above the wall
// top) per key, all made on the first request for that level, graded, and
// kept for the rest of the run.
//
// Model space: plan x and y from -0.5 to 0.5, +y toward the street (y = 0.5
// is the front face of a full-depth model), +x along CityPlots::axis of the
// front; a plan point (x, y) at height h is the world point (x, h, -y).
//
// Keys: k = ((zone - 1) x 3 + density) x 6 + variant; 0-17 residential,
// 18-35 commercial, 36-53 industrial, each zone LOW, MEDIUM and HIGH in
// variant order. Static only; main thread only (a level's first request
// draws all its models, and the drawers are not reentrant).
class BuildingModels {
public:
    enum Quality : int { LOW = 0, MEDIUM = 1, HIGH = 2 };
    static constexpr int QUALITIES = 3;
    static constexpr int VARIANTS = 6;
    static constexpr int KEYS = 3 * 3 * VARIANTS;
    // The share of colour that the grade keeps.
    static constexpr float SATURATION = 0.72f;

    // The app's one graphics level (MEDIUM until set); the default of every
    // request here and of the lot meshes. Setting it rebuilds nothing.
    static Quality quality();
    static void set_quality(Quality q);
    // Any whole number as a level: clamped to LOW..HIGH.
    static Quality quality_of(int level);

    // The key of a building of zone 1..3, density (clamped to 0..2), style and
    // id; nothing for a zone that draws no building (NONE or out of range).
    static std::optional<int> key(int zone, int density, int style, std::int64_t id);
    // 0..5 from the building's style and id, in 32-bit wrap-around arithmetic.
    static int variant(int style, std::int64_t id);
    static bool valid_key(int k) { return k >= 0 && k < KEYS; }
    static int zone_of(int k) { return k / 18 + 1; }
    static int density_of(int k) { return (k / 6) % 3; }
    static int variant_of(int k) { return k % 6; }

    // Where the key's doors (or the canopies over them) stand, in model plan
    // space, in the order van crews number them; empty for a key out of range.
    static std::span<const glm::vec2> doors(int k);

    // The body mesh of key k at level q, made with its level on first use;
    // null only for a key out of range.
    static std::shared_ptr<const engine::Mesh> body(int k, Quality q);
    static std::shared_ptr<const engine::Mesh> body(int k) { return body(k, quality()); }
    // The cap mesh, or null when the model puts nothing into its cap at q
    // (or the key is out of range).
    static std::shared_ptr<const engine::Mesh> cap(int k, Quality q);
    static std::shared_ptr<const engine::Mesh> cap(int k) { return cap(k, quality()); }

    // Greys every vertex colour toward its Rec. 709 luma, keeping SATURATION
    // of the colour (the stored sRGB values, not linearised; alpha kept).
    static void grade(knotwork::TrafficMeshBuffer& buffer);
    // Draws model k into two empty buffers (body and cap) by its zone's
    // drawer, without grading or committing; nothing for a key out of range.
    static void draw(int k, knotwork::TrafficMeshBuffer& body, knotwork::TrafficMeshBuffer& cap,
                     Quality q = quality());
    // How many levels have their meshes made (for tests of the cache).
    static int levels_made();

    // The meshes of one level by key: what the first request for a level
    // builds (every key drawn, graded and committed with a lit map material).
    struct LevelMeshes {
        std::vector<std::shared_ptr<const engine::Mesh>> bodies;
        std::vector<std::shared_ptr<const engine::Mesh>> caps;  // null: nothing in the cap
    };
    // Builds them anew, outside the cache.
    static LevelMeshes make_level(Quality q);
};

}  // namespace quarrow
