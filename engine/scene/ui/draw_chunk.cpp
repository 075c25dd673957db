/*
 * Replays a control's recorded drawing into a DrawList, command by command, and leaves the stored
 * chunk as it is, so it can be emitted again at another place or tint.
 */
#include "engine/scene/ui/draw_chunk.hpp"

#include <span>

namespace engine::ui {

void DrawChunk::clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
}

void DrawChunk::emit(DrawList& out, glm::vec2 offset, const Color& modulate, const std::optional<Rect2>& clip,
                     std::vector<Vertex2D>& scratch, float scale) const {
    const bool tinted = !(modulate == Color());
    // Colours are premultiplied: the tint is too.
    const glm::vec4 m(modulate.r * modulate.a, modulate.g * modulate.a, modulate.b * modulate.a, modulate.a);
    if (modulate.a <= 0.0f) return;
    for (const Command& c : commands) {
        if (c.index_count == 0) continue;
        std::optional<Rect2> cut = clip;
        if (c.clip) {
            // offset is added after scaling and is not scaled itself: with scale 2 and offset 100,
            // a clip at 10 starts at 120.
            Rect2 own(c.clip->position * scale + offset, c.clip->size * scale);
            cut = cut ? cut->intersection(own) : own;
        }
        if (cut && !cut->has_area()) continue;
        // Works on a copy of the command's vertices; the indices stay right because they count
        // from the start of this slice.
        scratch.assign(vertices.begin() + c.first_vertex, vertices.begin() + c.first_vertex + c.vertex_count);
        for (Vertex2D& v : scratch) {
            v.position = v.position * scale + offset;
            if (tinted) v.color *= m;
        }
        out.set_texture(c.texture);
        out.set_clip(cut);
        out.add(scratch, std::span<const std::uint32_t>(indices.data() + c.first_index, c.index_count));
    }
}

}  // namespace engine::ui
