#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/utility_kinds.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/material.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/texture.hpp"
#include "engine/scene/transform3d.hpp"
#include "knotwork/render/color.hpp"

namespace quarrow {

class City;

// The round badges over buildings that have lacked a utility for a while
// (decline's lacking ticks and the utilities each lacked at its last visit):
// amber at first, red once decline warns about them. Each shows the icon of
// the first lacking utility in the order power, water, sewage, garbage. The
// badges face the camera, keep a readable size at any distance and draw over
// everything; the instance colour's alpha carries the icon cell to the
// shader. Also the notice texts of the four problems. Static only; main
// thread only.
struct CityProblemIcons {
    using Color = knotwork::Color;
    static constexpr int CELLS = 4;
    // The utility of each cell, in priority order.
    static constexpr std::array<Utility, CELLS> ORDER = UTILITIES;
    static constexpr std::array<std::string_view, CELLS> ICONS{"power", "water", "sewage", "waste"};
    static constexpr std::int64_t SHOW_TICKS = 40;
    static constexpr std::size_t MAX_ICONS = 600;
    static constexpr std::int64_t WARN_GAP = 240;  // ticks between two notices of one problem
    static constexpr Color AMBER = knotwork::hex(0xe39a2d);
    static constexpr Color RED = knotwork::hex(0xd9473b);
    static constexpr double LIFT = 4.0;  // m over the roof
    static constexpr float CELLS_CODE = 8.0f;
    // The icon fills this share of the badge.
    static constexpr float ICON_SHARE = 0.62f;
    // Badges grow with distance up to this many metres across.
    static constexpr float MAX_SIZE = 80.0f;

    struct Problem {
        BuildingId building;
        int cell = 0;
        bool warned = false;
        bool operator==(const Problem&) const = default;
    };
    struct Instance {
        engine::Transform3D transform;
        Color colour;
    };
    struct Warning {
        std::string_view title;
        std::string_view text;
    };

    // The first cell whose utility is among the lacking ones, or -1.
    static int icon_for(UtilitySet lacks);
    // The buildings to badge in decline's order (ascending ids), at most
    // MAX_ICONS.
    static std::vector<Problem> problems(const City& city);
    static std::vector<Instance> instances(const City& city);
    static void fill(engine::InstancedMesh& mm, const City& city);

    // A new instanced mesh (transforms and colours) of the badge quad.
    static std::unique_ptr<engine::InstancedMesh> multimesh();
    static std::shared_ptr<const engine::Mesh> badge_model();
    static engine::Material material();
    // The four icons side by side, each in a square cell, white on clear.
    static std::shared_ptr<const engine::Texture> atlas();
    static int cell_px();
    static Color colour(int cell, bool warned);
    static Warning warning(int cell);
};

}  // namespace quarrow
