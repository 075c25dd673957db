#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/gl/render_stats.hpp"
#include "engine/scene/image.hpp"

namespace engine {

class SceneTree;

// The OpenGL 3.3 core / GLES 3.0 backend: draws a scene tree's 3D scene (a
// shadow pass, then opaque surfaces, then translucent ones by order) into
// its own framebuffer, then the 2D overlay, and presents or reads it back.
// Vertex buffers are uploaded once per mesh geometry version and instance
// buffers only when their version changes.
//
// Every call needs the GL context that was current at create().
class GlRenderer {
public:
    struct [[nodiscard]] Result {
        std::unique_ptr<GlRenderer> renderer;
        std::string error;
    };
    // gles: whether the current context is GLES (shaders then use "#version 300 es").
    static Result create(bool gles);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Draws the tree at its viewport size (pixels).
    void render(const SceneTree& tree);
    // Copies the last frame onto the window's own framebuffer (0).
    void present(glm::ivec2 window_size);
    // The last frame, rows top to bottom.
    Image read_pixels() const;

    // Called at the end of render with the final framebuffer bound, the
    // viewport covering it and depth test, culling, blending and scissor off.
    void set_overlay(std::function<void(glm::ivec2 framebuffer_size)> overlay);

    const RenderStats& stats() const;
    // Shader build failures so far (the surfaces then use the built-in shader).
    const std::vector<std::string>& shader_errors() const;
    bool is_gles() const;

    struct Impl;

private:
    explicit GlRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
