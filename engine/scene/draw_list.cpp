/*
 * Collects vertices, indices and commands in three parallel stores, where the commands cover the
 * index list in consecutive runs without gaps. The add_ helpers all end in add(), which checks the
 * input, picks the command through current_command() and shifts the indices. Setting a texture or
 * clip only changes state; a new command starts when the next triangles arrive.
 */
#include "engine/scene/draw_list.hpp"

namespace engine {

void DrawList::clear() {
    vertices_.clear();
    indices_.clear();
    commands_.clear();
    texture_.reset();
    clip_.reset();
    ++version_;
}

void DrawList::set_texture(std::shared_ptr<const Texture> texture) { texture_ = std::move(texture); }

void DrawList::set_clip(std::optional<Rect2> clip) { clip_ = clip; }

DrawCommand& DrawList::current_command() {
    const auto end = static_cast<std::uint32_t>(indices_.size());
    // Only the last command can grow, since reusing an earlier one with the same texture would
    // change the drawing order and break its index run.
    if (commands_.empty() || commands_.back().texture != texture_ || commands_.back().clip != clip_) {
        DrawCommand c;
        c.texture = texture_;
        c.clip = clip_;
        c.first_index = end;
        commands_.push_back(std::move(c));
    }
    return commands_.back();
}

bool DrawList::add(std::span<const Vertex2D> vertices, std::span<const std::uint32_t> indices) {
    for (std::uint32_t i : indices) {
        if (i >= vertices.size()) return false;
    }
    // All checks come before the first change, so refused input leaves the list as it was. An
    // empty index list succeeds without creating an empty command.
    if (indices.size() % 3 != 0) return false;
    if (indices.empty()) return true;
    // Must run before the indices are appended, because a new command takes the present index
    // count as its first_index.
    DrawCommand& cmd = current_command();
    const auto base = static_cast<std::uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    // With 4 vertices already stored, a quad's 0 1 2 0 2 3 becomes 4 5 6 4 6 7.
    for (std::uint32_t i : indices) indices_.push_back(base + i);
    cmd.index_count += static_cast<std::uint32_t>(indices.size());
    ++version_;
    return true;
}

void DrawList::add_triangle(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c) {
    const Vertex2D v[3] = {a, b, c};
    const std::uint32_t idx[3] = {0, 1, 2};
    add(v, idx);
}

void DrawList::add_quad(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c, const Vertex2D& d) {
    const Vertex2D v[4] = {a, b, c, d};
    const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    add(v, idx);
}

void DrawList::add_rect(const Rect2& r, const glm::vec4& color, glm::vec2 uv0, glm::vec2 uv1) {
    const glm::vec2 p0 = r.position;
    const glm::vec2 p1 = r.end();
    add_quad({p0, uv0, color}, {{p1.x, p0.y}, {uv1.x, uv0.y}, color}, {p1, uv1, color},
             {{p0.x, p1.y}, {uv0.x, uv1.y}, color});
}

void DrawList::append(const DrawList& other) {
    if (&other == this || other.indices_.empty()) return;
    const auto base_vertex = static_cast<std::uint32_t>(vertices_.size());
    const auto base_index = static_cast<std::uint32_t>(indices_.size());
    vertices_.insert(vertices_.end(), other.vertices_.begin(), other.vertices_.end());
    for (std::uint32_t i : other.indices_) indices_.push_back(base_vertex + i);
    // Commands are copied unmerged, even when the first matches this list's last. Only first_index
    // moves, as the vertex shift is already in the indices.
    for (const DrawCommand& c : other.commands_) {
        DrawCommand copy = c;
        copy.first_index += base_index;
        commands_.push_back(std::move(copy));
    }
    ++version_;
}

}  // namespace engine
