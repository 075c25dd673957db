#pragma once
#include <memory>
#include <vector>

#include "engine/scene/directional_light.hpp"
#include "engine/scene/environment.hpp"
#include "engine/scene/material.hpp"
#include "knotwork/render/color.hpp"

namespace knotwork {

// Shared materials, colours, lights and environment of the road drawings.
struct TrafficPalette {
    // Pavements and footpaths.
    static constexpr Color PAVE = hex(0xb9b5ab);
    // Carriageways and junction discs.
    static constexpr Color ASPHALT = hex(0x505459);
    // Lane markings and arrows.
    static constexpr Color MARK = hex(0xf1efe6);
    // The flat map's ground.
    static constexpr Color GROUND = hex(0x86a862);
    // Bridge deck sides.
    static constexpr Color ISLAND = hex(0xa7a298);
    // Piers.
    static constexpr Color TRUNK = hex(0x8d887e);
    // Parapets.
    static constexpr Color BUILDING = hex(0xcfc9bc);
    // Tunnel portals.
    static constexpr Color LOT = hex(0x7b776e);
    // The dark wall inside a tunnel mouth.
    static constexpr Color LAMP_BACK = hex(0x1d1e21);

    // Light names the graphics settings look for.
    static constexpr const char* SUN = "Sun";
    static constexpr const char* SKY_FILL = "SkyFill";

    // A new opaque, lit vertex-colour material (back faces culled).
    static engine::Material lit();
    // A new translucent vertex-colour material: opacity vertex alpha x alpha;
    // surfaces of a higher order draw over those of a lower one.
    static engine::Material see_through(float alpha, int order);
    // Whether vehicles of that kind carry siren lamps.
    static bool is_emergency(int kind);
    // New directional lights: element 0 the sun ("Sun", casting the shadow),
    // then a shadowless fill from the sky ("SkyFill").
    static std::vector<std::unique_ptr<engine::DirectionalLight>> lights();
    // A new environment with ambient light and depth fog switched on.
    static std::shared_ptr<engine::Environment> environment();
};

}  // namespace knotwork
