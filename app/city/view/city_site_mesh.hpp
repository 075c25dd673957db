#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <glm/vec2.hpp>

#include "app/city/kinds/building_id.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/transform3d.hpp"
#include "knotwork/render/color.hpp"

namespace quarrow {

class City;

// The buildings still under construction: a dirt pad, a concrete slab that
// rises through the foundation share of the build, then a pale shell that
// grows to the building's full height inside a scaffold, and for tall
// buildings a tower crane whose jib swings slowly over the site. The
// building instances leave these rows out; this draws them instead, as
// three instanced meshes (coloured boxes, scaffolds, cranes) placed with
// `CityBuildingMesh::transform`. Static only; main thread only.
struct CitySiteMesh {
    using Color = knotwork::Color;
    // The base height of each site by building id, kept by the caller
    // across frames and cleared when no site is open or the terrain changes.
    using Bases = std::unordered_map<BuildingId, double>;

    static constexpr Color DIRT = knotwork::hex(0x8c7356);
    static constexpr Color SLAB = knotwork::hex(0x9d9a93);
    static constexpr Color SHELL = knotwork::hex(0xcbc7bf);
    static constexpr Color SCAFFOLD = knotwork::hex(0xc88b3e);  // planks
    static constexpr Color POLE = knotwork::hex(0x8a8f94);      // scaffold poles
    static constexpr Color CRANE = knotwork::hex(0xe3b229);
    static constexpr Color CRANE_DARK = knotwork::hex(0x5b5f63);

    static constexpr double DIRT_MARGIN = 1.2;     // dirt beyond the footprint on every side, m
    static constexpr double DIRT_HEIGHT = 0.1;     // m
    static constexpr double DIRT_SINK = 0.02;      // the pad's bottom below the base, m
    static constexpr double SLAB_HEIGHT = 0.7;     // m
    static constexpr double SLAB_MIN = 0.01;       // a thinner slab is not drawn, m
    static constexpr double SHELL_SHARE = 0.97;    // of the footprint
    static constexpr double SCAFFOLD_OUT = 0.6;    // beyond the footprint on every side, m
    static constexpr double SCAFFOLD_ABOVE = 1.6;  // scaffold top above the shell top, m
    static constexpr double CRANE_FROM = 9.0;      // least final height with a crane, m
    static constexpr double CRANE_ABOVE = 8.0;     // crane top above the final height, m
    static constexpr double CRANE_REACH = 0.6;     // horizontal scale per metre of crane height
    static constexpr double CRANE_SIDE = 1.5;      // the foot outside the side wall, m
    static constexpr double CRANE_BACK = 1.0;      // the foot forward of the back wall, m
    static constexpr double SWING = 0.6;           // rad
    static constexpr double SWING_SPEED = 0.12;    // rad of phase per second
    static constexpr int PHASE_CYCLE = 97;         // ids this far apart swing in step
    static constexpr double PHASE_STEP = 0.71;     // rad of phase per id within the cycle

    // The heights of a site's slab and shell (0 for none), m.
    struct Stage {
        double slab = 0.0;
        double shell = 0.0;
    };

    // The unit box (plan -0.5..0.5, height 0..1), white for the instance colour to tint.
    static std::shared_ptr<const engine::Mesh> box_model();
    // The unit scaffold: poles at the corners and mid-sides, four plank rings.
    static std::shared_ptr<const engine::Mesh> scaffold_model();
    // The unit crane, its jib along +x; height 1 is the crane's height.
    static std::shared_ptr<const engine::Mesh> crane_model();
    // A new instanced mesh of mesh with 3D transforms and, when asked, a colour per instance.
    static std::unique_ptr<engine::InstancedMesh> multimesh(std::shared_ptr<const engine::Mesh> mesh, bool colours);

    // The slab and shell at a progress 0..1 of a building of final height h.
    static Stage stage(double progress, double height);
    // Where the crane of a site stands and how it turns at the clock (s).
    static engine::Transform3D crane_transform(glm::dvec2 c, glm::dvec2 f, glm::dvec2 sz, double height, double base,
                                               BuildingId id, double clock);
    // Rewrites the three instance sets from the city's open sites, in
    // ascending id order; sites whose building went are skipped.
    static void fill(engine::InstancedMesh& boxes, engine::InstancedMesh& scaffolds, engine::InstancedMesh& cranes,
                     const City& city, double clock, Bases& bases);
};

}  // namespace quarrow
