/*
 * Turns the indexed triangles of a DrawList into an eight-bit image on the CPU. Commands are drawn
 * in list order, so later triangles cover earlier ones; each covered pixel is blended into a
 * buffer of floats, which is rounded to bytes once at the end. Textured commands get their colour
 * through a nearest-texel lookup. Nothing is kept between calls, so the same list gives the same
 * image.
 */
#pragma once
// A small software rasteriser for tests: draws a DrawList into an image by
// sampling every pixel centre, so shapes can be checked without a GPU.
#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/draw_list.hpp"
#include "engine/scene/image.hpp"

namespace engine::ui::testing {

// Picks the one texel that holds uv, without filtering. Clamping handles the far edge: uv.x = 1
// gives t.width(), one past the last column, and becomes t.width() - 1. Texels are read as four
// bytes each, row after row.
inline glm::vec4 sample(const Texture& t, glm::vec2 uv) {
    const int x = std::clamp(static_cast<int>(uv.x * static_cast<float>(t.width())), 0, t.width() - 1);
    const int y = std::clamp(static_cast<int>(uv.y * static_cast<float>(t.height())), 0, t.height() - 1);
    const auto px = t.pixels();
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width()) + static_cast<std::size_t>(x)) * 4u;
    return glm::vec4(px[i], px[i + 1], px[i + 2], px[i + 3]) / 255.0f;
}

// Premultiplied colours are blended in sRGB space over an opaque background.
inline Image rasterize(const DrawList& list, int w, int h, glm::vec4 background = {0, 0, 0, 1}) {
    std::vector<glm::vec4> buf(static_cast<std::size_t>(w * h), background);
    const auto verts = list.vertices();
    const auto idx = list.indices();
    for (const DrawCommand& cmd : list.commands()) {
        // Adding 3 before comparing leaves out an incomplete triangle at the end: with 7 indices
        // two triangles are drawn and the last index is ignored.
        for (std::uint32_t k = cmd.first_index; k + 3 <= cmd.first_index + cmd.index_count; k += 3) {
            const Vertex2D& a = verts[idx[k]];
            const Vertex2D& b = verts[idx[k + 1]];
            const Vertex2D& c = verts[idx[k + 2]];
            // This is twice the signed area, and its sign depends on the winding. Dividing the
            // weights by it cancels the sign, so triangles of either winding are drawn.
            const float area = (b.position.x - a.position.x) * (c.position.y - a.position.y) -
                               (c.position.x - a.position.x) * (b.position.y - a.position.y);
            // A triangle without area covers nothing, and would make the weights below divide by
            // zero.
            if (std::abs(area) < 1e-9f) continue;
            int x0 = static_cast<int>(std::floor(std::min({a.position.x, b.position.x, c.position.x})));
            int x1 = static_cast<int>(std::ceil(std::max({a.position.x, b.position.x, c.position.x})));
            int y0 = static_cast<int>(std::floor(std::min({a.position.y, b.position.y, c.position.y})));
            int y1 = static_cast<int>(std::ceil(std::max({a.position.y, b.position.y, c.position.y})));
            // The clip is widened to whole pixels: one from 10.4 to 20.2 lets pixels 10 to 20
            // through, as the upper bound is exclusive.
            if (cmd.clip) {
                x0 = std::max(x0, static_cast<int>(std::floor(cmd.clip->position.x)));
                y0 = std::max(y0, static_cast<int>(std::floor(cmd.clip->position.y)));
                x1 = std::min(x1, static_cast<int>(std::ceil(cmd.clip->end().x)));
                y1 = std::min(y1, static_cast<int>(std::ceil(cmd.clip->end().y)));
            }
            // Keeps the buffer index in range; a triangle wholly outside the image ends up with
            // empty loops.
            x0 = std::max(x0, 0);
            y0 = std::max(y0, 0);
            x1 = std::min(x1, w);
            y1 = std::min(y1, h);
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    // Slightly off the centre, so a pixel on an edge shared by two
                    // triangles is drawn by one of them only.
                    const glm::vec2 p(static_cast<float>(x) + 0.5013f, static_cast<float>(y) + 0.5007f);
                    const float w0 = ((b.position.x - p.x) * (c.position.y - p.y) - (c.position.x - p.x) * (b.position.y - p.y)) / area;
                    const float w1 = ((c.position.x - p.x) * (a.position.y - p.y) - (a.position.x - p.x) * (c.position.y - p.y)) / area;
                    const float w2 = 1.0f - w0 - w1;
                    // A negative weight means that the point lies beyond the edge opposite that
                    // corner.
                    if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
                    glm::vec4 col = a.color * w0 + b.color * w1 + c.color * w2;
                    if (cmd.texture) {
                        glm::vec4 t = sample(*cmd.texture, a.uv * w0 + b.uv * w1 + c.uv * w2);
                        // Blending expects colour already multiplied by alpha, so a straight-alpha
                        // texel is converted first.
                        if (!cmd.texture->premultiplied) t = glm::vec4(glm::vec3(t) * t.a, t.a);
                        col *= t;
                    }
                    glm::vec4& dst = buf[static_cast<std::size_t>(y * w + x)];
                    // Source-over blending: half-transparent red, stored as (0.5, 0, 0, 0.5), over
                    // white gives (1, 0.5, 0.5). The result stays opaque.
                    dst = glm::vec4(glm::vec3(col) + glm::vec3(dst) * (1.0f - col.a), 1.0f);
                }
            }
        }
    }
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Conversion to bytes cuts off the fraction, so adding 0.5 rounds to nearest: 0.5
            // becomes 128, and 1.0 becomes 255.5 and then 255. Clamping first keeps sums above 1
            // from wrapping.
            const glm::vec4 c = glm::clamp(buf[static_cast<std::size_t>(y * w + x)], 0.0f, 1.0f) * 255.0f + 0.5f;
            img.set(x, y, glm::u8vec4(c));
        }
    }
    return img;
}

}  // namespace engine::ui::testing
