#pragma once
#include <compare>
#include <cstdint>

#include "engine/scene/material.hpp"

namespace engine {

// How a surface's vertices reach the program: with texture coordinates or
// without, drawn once or instanced (with or without a colour per instance).
struct VertexLayout {
    bool uv = false;
    bool instanced = false;
    bool instance_colors = false;

    auto operator<=>(const VertexLayout&) const = default;
};

// What a draw asks of the graphics driver beyond its data: the program (the
// shader and the pass), the render state, the vertex layout and the kind of
// texture each sampler reads. Drivers build machine code for a combination
// on the first draw that meets it, which can take a frame or more; a scene
// declares the kinds it will draw later (SceneTree::prepare_draw) so that the
// backend meets them before they are needed.
struct DrawKind {
    enum class Pass : std::uint8_t { Color, Depth };

    std::uint64_t shader = 0;  // Shader::id(), 0 for the built-in shader
    Pass pass = Pass::Color;
    std::uint32_t state = 0;     // culling, depth test and writes, blending (colour pass only)
    std::uint32_t layout = 0;    // VertexLayout's flags
    std::uint64_t samplers = 0;  // the albedo texture (colour pass) and the shader's own, 8 bits each

    auto operator<=>(const DrawKind&) const = default;

    // The kind of a surface with that material and layout in that pass.
    static DrawKind of(const Material& material, VertexLayout layout, Pass pass);
};

}  // namespace engine
