#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/kinds/zone_kind.hpp"
#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "app/city/hooks/building_status_hook.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/transform3d.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

class City;

// Fills the city view's instanced meshes from the building table: one body,
// cap, lot and pair of shadow proxies per model key, the path from every
// door to the street and the flames on burning roofs; also draws the
// translucent overlay of zoned plots and the road tool's zoning preview.
// `transform` is the one way a model drawn in its unit square is put onto a
// footprint. Static only; main thread only.
struct CityBuildingMesh {
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;
    using Meshes = std::span<engine::InstancedMesh* const>;

    // By zone: none, residential, commercial, industrial.
    static constexpr std::array<Color, 4> ZONE_COLOURS{knotwork::hex(0xb8b2a7), knotwork::hex(0x6fb35f),
                                                       knotwork::hex(0x4e8fd0), knotwork::hex(0xd99a3a)};
    static constexpr int TINT_COUNT = 6;
    static constexpr std::array<std::array<std::uint32_t, TINT_COUNT>, 4> TINTS{{
        {0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff},
        {0xffffff, 0xfbf3e6, 0xf2f4f7, 0xf6eee8, 0xeef3ea, 0xfff7ec},
        {0xffffff, 0xf1f5f9, 0xf7f3ee, 0xeef4f2, 0xf5f1f7, 0xfbfbf6},
        {0xffffff, 0xf3efe7, 0xeef1f2, 0xf6f1e6, 0xeef0ea, 0xf9f6f0},
    }};
    static constexpr Color BURNING = knotwork::hex(0xe0703a);
    static constexpr Color RUIN = knotwork::hex(0x3a3431);
    static constexpr Color ABANDONED = knotwork::hex(0xa39b90);
    static constexpr Color SCORCHED = knotwork::hex(0x9a8a7c);
    static constexpr Color LOT_DERELICT = knotwork::hex(0xa59c8c);
    static constexpr Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr Color FLAME = knotwork::hex(0xf08a24);
    static constexpr Color FLAME_CORE = knotwork::hex(0xffd25a);
    static constexpr double FLAME_HEIGHT = 6.0;  // m

    static constexpr double PATH_WIDTH = 1.4;  // m
    // Door paths lie this far above the lot's base.
    static constexpr double PATH_H = static_cast<double>(LotModels::GROUND_H) + 0.03;
    static constexpr double DOOR_INSET = 0.1;  // paths start this far inside the facade, m
    static constexpr std::array<Color, 4> PATH_COLOURS{WHITE, knotwork::hex(0xd6d0c2), knotwork::hex(0xcdc7ba),
                                                       knotwork::hex(0xc4bfb4)};

    static constexpr double H_LOT = 0.06;    // zoned plots above the ground, m
    static constexpr double LOT_ALPHA = 0.32;
    static constexpr double LOT_DENSITY_ALPHA = 0.12;
    static constexpr double UNZONED_ALPHA = 0.16;
    static constexpr double LOT_INSET = 0.6;      // m toward the plot's centre
    static constexpr double PREVIEW_INSET = 0.3;  // m
    static constexpr double PREVIEW_ALPHA = 0.55;

    // The instance transform that puts a unit model onto the footprint with
    // centre c, unit front f (toward the street) and size sz (frontage,
    // depth), scaled h up from base.
    static engine::Transform3D transform(glm::dvec2 c, glm::dvec2 f, glm::dvec2 sz, double h, double base = 0.0);
    // The transform of one door path from plan point at, length metres along f.
    static engine::Transform3D path_transform(glm::dvec2 at, glm::dvec2 f, double length, double h);

    // The model key of row r; nothing for a row that draws no building.
    static std::optional<int> key(const City& city, std::size_t r);
    // Instance colours of row r's building and of its lot.
    static Color tint(const City& city, std::size_t r, const BuildingStatusHook& states = BuildingStatusHook::neutral());
    static Color lot_tint(const City& city, std::size_t r, const BuildingStatusHook& states = BuildingStatusHook::neutral());
    // Whether row r is drawn: it has a zone and no open construction site.
    // The states are neutral unless given: the view gives the city's own.
    static bool drawn(const City& city, std::size_t r, const BuildingStatusHook& states = BuildingStatusHook::neutral());
    // The lowest ground under a box (0 on a flat map).
    static double base_under(const City& city, glm::dvec2 c, glm::dvec2 f, glm::dvec2 sz);

    // Refills the instanced meshes, each list indexed by model key; a list
    // shorter than the keys (or empty) and null entries are skipped.
    static void fill(Meshes bodies, Meshes caps, const City& city, Meshes lots = {}, Meshes shadows = {},
                     Meshes cap_shadows = {}, const BuildingStatusHook& states = BuildingStatusHook::neutral());
    static void fill_paths(engine::InstancedMesh& mm, const City& city,
                           const BuildingStatusHook& states = BuildingStatusHook::neutral());
    static void fill_flames(engine::InstancedMesh& mm, const City& city,
                            const BuildingStatusHook& states = BuildingStatusHook::neutral());

    // New instanced meshes (transforms and colours) of key k's body or cap at
    // level q, of its lot, of the unit door path; the flames carry no colours.
    static std::unique_ptr<engine::InstancedMesh> multimesh(int k, bool cap = false,
                                                            BuildingModels::Quality q = BuildingModels::quality());
    static std::unique_ptr<engine::InstancedMesh> lot_multimesh(int k);
    static std::unique_ptr<engine::InstancedMesh> path_multimesh();
    static std::unique_ptr<engine::InstancedMesh> flame_multimesh();
    static std::shared_ptr<const engine::Mesh> path_model();
    static std::shared_ptr<const engine::Mesh> flame_model();

    // The zoned plots (every plot when all is true), draped.
    static Buffer lots(const City& city, bool all);
    // The zoning preview of the listed plot indexes in zone z at the road
    // tool's preview height, draped.
    static Buffer targets(const City& city, std::span<const std::int32_t> plots, Zone z);
};

}  // namespace quarrow
