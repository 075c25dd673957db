#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/draw_list.hpp"
#include "engine/scene/rect2.hpp"
#include "engine/scene/texture.hpp"
#include "engine/scene/ui/color.hpp"

namespace engine::ui {

// What one control drew, in its own coordinates, kept until it draws again;
// a canvas layer puts the chunks of all its controls together into its
// DrawList, moved to their places and tinted by their inherited opacity.
struct DrawChunk {
    struct Command {
        std::shared_ptr<const Texture> texture;
        std::optional<Rect2> clip;  // in the chunk's coordinates
        std::uint32_t first_vertex = 0;
        std::uint32_t vertex_count = 0;
        std::uint32_t first_index = 0;  // indices count from the command's first vertex
        std::uint32_t index_count = 0;
    };

    std::vector<Vertex2D> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<Command> commands;

    void clear();
    bool empty() const { return indices.empty(); }

    // Appends the chunk to out, moved by offset, its (premultiplied) colours
    // multiplied by modulate (straight alpha), its clips moved too and cut to clip (window pixels). scratch
    // is reused between calls to spare allocations.
    void emit(DrawList& out, glm::vec2 offset, const Color& modulate, const std::optional<Rect2>& clip,
              std::vector<Vertex2D>& scratch, float scale = 1.0f) const;
};

}  // namespace engine::ui
