#pragma once
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <glm/vec2.hpp>

#include "engine/scene/rect2.hpp"
#include "engine/scene/texture.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/draw_chunk.hpp"
#include "engine/scene/ui/sprite.hpp"
#include "engine/scene/ui/text_layout.hpp"

namespace engine::ui {

// Radii of the four corners of a rounded rectangle.
struct Corners {
    float top_left = 0.0f;
    float top_right = 0.0f;
    float bottom_right = 0.0f;
    float bottom_left = 0.0f;

    constexpr Corners() = default;
    constexpr explicit Corners(float all) : top_left(all), top_right(all), bottom_right(all), bottom_left(all) {}
    constexpr Corners(float tl, float tr, float br, float bl)
        : top_left(tl), top_right(tr), bottom_right(br), bottom_left(bl) {}
    // Each radius cut to half the shorter side of size (999 makes a capsule)
    // and to 0 from below.
    Corners clamped(glm::vec2 size) const;
    bool operator==(const Corners&) const = default;
};

class StyleBox;

// Draws shapes, pictures and text into a DrawChunk, in the drawing
// control's own pixels. Edges are anti-aliased over aa_width pixels unless
// asked otherwise. Plain shapes sample the white patch of the glyph atlas so
// that shapes and text batch into one draw call.
class Canvas {
public:
    explicit Canvas(DrawChunk& out, float raster_scale = 1.0f);

    // Later drawing is cut to rect (none: not cut).
    void set_clip(std::optional<Rect2> rect);
    // Glyphs are drawn at the font size times this (window pixels per unit).
    float raster_scale() const { return raster_scale_; }
    float aa_width = 1.0f;

    void rect(const Rect2& r, const Color& c);
    void rect_outline(const Rect2& r, const Color& c, float width = 1.0f);
    // A rectangle whose colour runs from `from` to `to` left to right (or top to bottom).
    void gradient_rect(const Rect2& r, const Color& from, const Color& to, bool horizontal = true);
    void rounded_rect(const Rect2& r, const Corners& radii, const Color& c, bool aa = true);
    // The band between a rounded rectangle and one inside it (a border).
    void rounded_border(const Rect2& outer, const Corners& outer_radii, const Rect2& inner,
                        const Corners& inner_radii, const Color& c, bool aa = true);
    // A soft shadow: the rounded rectangle in c, fading out over size pixels around it.
    void rounded_shadow(const Rect2& r, const Corners& radii, float size, const Color& c);
    void style_box(const StyleBox& box, const Rect2& r);

    void disc(glm::vec2 center, float radius, const Color& c, bool aa = true);
    // The band between two circles.
    void ring(glm::vec2 center, float inner_radius, float outer_radius, const Color& c, bool aa = true);
    // An arc of a circle from angle a0 to a1 (radians, clockwise on screen from +x), stroked.
    void arc(glm::vec2 center, float radius, float a0, float a1, float width, const Color& c, bool aa = true);
    void polyline(std::span<const glm::vec2> points, const Color& c, float width = 1.0f, bool closed = false,
                  bool aa = true);
    // A convex polygon in one colour.
    void polygon(std::span<const glm::vec2> points, const Color& c, bool aa = true);
    // A fan of triangles around points[0], one colour per point, not anti-aliased.
    void fan(std::span<const glm::vec2> points, std::span<const Color> colors);

    // A texture stretched over r, multiplied by tint; uv0..uv1 is the part shown.
    void texture(const std::shared_ptr<const Texture>& tex, const Rect2& r, const Color& tint = Color(),
                 glm::vec2 uv0 = {0.0f, 0.0f}, glm::vec2 uv1 = {1.0f, 1.0f});
    void sprite(const Sprite& s, const Rect2& r, const Color& tint = Color());
    void sprite(const Sprite& s, glm::vec2 top_left, const Color& tint = Color());

    // Laid-out text with its top left at pos. An outline (radius in pixels)
    // is drawn under the glyphs when outline_size > 0.
    void text(const TextLayout& layout, glm::vec2 pos, const Color& c, float outline_size = 0.0f,
              const Color& outline_color = Color::black());
    // Only lines first .. first + count - 1 of the layout (long texts that
    // scroll draw what shows).
    void text_lines(const TextLayout& layout, glm::vec2 pos, const Color& c, std::size_t first, std::size_t count);
    // One line of text with its baseline starting at baseline_pos.
    void string(const std::shared_ptr<const Font>& font, glm::vec2 baseline_pos, std::string_view text, int size,
                const Color& c);

private:
    struct Point {
        glm::vec2 p;
        glm::vec2 n;  // outward; longer than 1 at sharp corners (a miter)
    };
    void use(const std::shared_ptr<const Texture>& tex);
    std::uint32_t vertex(glm::vec2 p, const Color& c, glm::vec2 uv);
    std::uint32_t vertex(glm::vec2 p, const Color& c) { return vertex(p, c, white_uv_); }
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    void fill_contour(std::span<const Point> contour, const Color& c, bool aa);
    void strip(std::span<const Point> contour, float in, float out, const Color& c_in, const Color& c_out,
               bool closed);
    void glyphs(const TextLayout& layout, glm::vec2 pos, const Color& c, float outline_size, const Color& outline_color,
                std::size_t from, std::size_t to);
    static void rounded_contour(const Rect2& r, const Corners& radii, int detail, std::vector<Point>& out);
    static int corner_detail(const Corners& radii);

    DrawChunk& out_;
    float raster_scale_;
    std::optional<Rect2> clip_;
    std::shared_ptr<const Texture> white_;
    glm::vec2 white_uv_;
    std::vector<Point> scratch_a_;
    std::vector<Point> scratch_b_;
};

}  // namespace engine::ui
