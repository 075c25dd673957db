#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/draw_list.hpp"

namespace engine {

class GlRenderer;
class SceneTree;
class Texture;

// Draws the interface's 2D lists over the frame: premultiplied sRGB colours
// blended by source + destination x (1 - source alpha), one draw call per
// command, clip rectangles as scissors. A list's vertices are uploaded
// again only when its version changes, a texture only when its own does;
// straight-alpha textures are premultiplied on upload.
//
// Every call needs the GL context that was current when it was made.
class GlCanvas {
public:
    struct [[nodiscard]] Result {
        std::unique_ptr<GlCanvas> canvas;
        std::string error;
    };
    static Result create(bool gles);
    ~GlCanvas();
    GlCanvas(const GlCanvas&) = delete;
    GlCanvas& operator=(const GlCanvas&) = delete;

    // Draws one list onto the bound framebuffer of that size (pixels).
    void draw(const DrawList& list, glm::ivec2 framebuffer_size);
    // Draws every canvas layer of the tree, in order; call once a frame.
    void draw_layers(const SceneTree& tree, glm::ivec2 framebuffer_size);
    // Makes the renderer draw the tree's canvas layers at the end of each frame.
    static void install(GlRenderer& renderer, GlCanvas& canvas, const SceneTree& tree);

    // Draw calls and uploads of the last draw_layers (or draws since it).
    std::uint32_t draw_calls() const { return draw_calls_; }
    std::uint32_t list_uploads() const { return list_uploads_; }
    std::uint32_t texture_uploads() const;

    struct Impl;

private:
    explicit GlCanvas(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::uint32_t draw_calls_ = 0;
    std::uint32_t list_uploads_ = 0;
};

}  // namespace engine
