#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/rect2.hpp"
#include "engine/scene/texture.hpp"

namespace engine {

// One corner of a 2D triangle: window pixels (top-left origin), texture
// coordinates and an sRGB colour with premultiplied alpha (red, green and
// blue already multiplied by alpha) that multiplies the texture's
// premultiplied colour (no texture: white). One blend mode then serves
// edges, tints and fades: source + destination x (1 - source alpha).
struct Vertex2D {
    glm::vec2 position{0.0f};
    glm::vec2 uv{0.0f};
    glm::vec4 color{1.0f};
};

// A run of indexed triangles drawn with one texture and one clip rectangle.
struct DrawCommand {
    std::shared_ptr<const Texture> texture;  // null: plain colour
    std::optional<Rect2> clip;               // pixels; none: the whole window
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
};

// A CPU list of 2D triangles that the interface fills and the backend draws
// over the 3D scene in order, blended in sRGB space. Triangles added while a
// texture and clip are set join one command until either changes.
class DrawList {
public:
    void clear();
    bool empty() const { return indices_.empty(); }

    void set_texture(std::shared_ptr<const Texture> texture);
    void set_clip(std::optional<Rect2> clip);
    const std::shared_ptr<const Texture>& texture() const { return texture_; }
    const std::optional<Rect2>& clip() const { return clip_; }

    // Appends vertices and triangles (indices relative to the first of these
    // vertices). Indices past the given vertices are refused (false, nothing added).
    bool add(std::span<const Vertex2D> vertices, std::span<const std::uint32_t> indices);
    void add_triangle(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c);
    // A quad of corners in order (two triangles a b c, a c d).
    void add_quad(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c, const Vertex2D& d);
    // An axis-aligned rectangle, uv 0..1 over it unless given.
    void add_rect(const Rect2& rect, const glm::vec4& color, glm::vec2 uv0 = {0.0f, 0.0f},
                  glm::vec2 uv1 = {1.0f, 1.0f});
    // Everything of other after this list's own (textures and clips kept).
    void append(const DrawList& other);

    std::span<const Vertex2D> vertices() const { return vertices_; }
    std::span<const std::uint32_t> indices() const { return indices_; }
    std::span<const DrawCommand> commands() const { return commands_; }
    // Bumped by every change, so the backend uploads a list only when it changed.
    std::uint64_t version() const { return version_; }

private:
    DrawCommand& current_command();

    std::vector<Vertex2D> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<DrawCommand> commands_;
    std::shared_ptr<const Texture> texture_;
    std::optional<Rect2> clip_;
    std::uint64_t version_ = 1;
};

}  // namespace engine
