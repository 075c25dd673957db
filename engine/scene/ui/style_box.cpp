/*
 * Builds style boxes and paints them as shadow, then fill, then border. Content margins affect
 * only layout, while drawing works on the rectangle grown by expand_margin. invisible() repeats
 * the tests draw makes for each layer, so a change to one must be made in the other.
 */
#include "engine/scene/ui/style_box.hpp"

#include <algorithm>

#include <glm/common.hpp>

namespace engine::ui {

std::shared_ptr<StyleBox> StyleBox::flat(const Color& color, float radius, float pad, float side_pad) {
    auto box = std::make_shared<StyleBox>();
    box->bg_color = color;
    box->corner_radius = Corners(radius);
    box->content_margin = Sides(pad);
    if (side_pad >= 0.0f) {
        box->content_margin.left = side_pad;
        box->content_margin.right = side_pad;
    }
    return box;
}

std::shared_ptr<StyleBox> StyleBox::empty(const Sides& margins) {
    auto box = std::make_shared<StyleBox>();
    box->content_margin = margins;
    box->draw_center = false;
    return box;
}

Rect2 StyleBox::content_rect(const Rect2& r) const {
    const glm::vec2 pos = r.position + content_margin.begin();
    // Margins wider than the rectangle leave a size of 0, never a negative one.
    return Rect2(pos, glm::max(r.size - content_margin.total(), glm::vec2(0.0f)));
}

bool StyleBox::invisible() const {
    const bool center = draw_center && bg_color.a > 0.0f;
    const bool border = border_color.a > 0.0f && (border_width.left > 0.0f || border_width.top > 0.0f ||
                                                  border_width.right > 0.0f || border_width.bottom > 0.0f);
    // A shadow with neither size nor offset would cover just the box's own rectangle, so it counts
    // as nothing.
    const bool shadow = shadow_color.a > 0.0f && (shadow_size > 0.0f || shadow_offset != glm::vec2(0.0f));
    return !center && !border && !shadow;
}

void StyleBox::draw(Canvas& canvas, const Rect2& r) const {
    // A margin of 4 on every side turns 100 x 40 at (10, 10) into 108 x 48 at (6, 6).
    const Rect2 outer(r.position - expand_margin.begin(), r.size + expand_margin.total());
    if (!outer.has_area() || invisible()) return;
    // Cut once here, so the shadow, fill and border all follow the same corners.
    const Corners radii = corner_radius.clamped(outer.size);

    if (shadow_color.a > 0.0f && (shadow_size > 0.0f || shadow_offset != glm::vec2(0.0f))) {
        canvas.rounded_shadow(Rect2(outer.position + shadow_offset, outer.size), radii, shadow_size, shadow_color);
    }

    const Sides& bw = border_width;
    const bool has_border = border_color.a > 0.0f && (bw.left > 0.0f || bw.top > 0.0f || bw.right > 0.0f ||
                                                      bw.bottom > 0.0f);
    const Rect2 inner(outer.position + bw.begin(), glm::max(outer.size - bw.total(), glm::vec2(0.0f)));
    // Each inner corner loses the thicker of its two adjoining sides: radius 12 with left 2 and
    // top 5 leaves 7. A border thicker than the radius gives a square inner corner.
    const Corners inner_radii(std::max(0.0f, radii.top_left - std::max(bw.left, bw.top)),
                              std::max(0.0f, radii.top_right - std::max(bw.right, bw.top)),
                              std::max(0.0f, radii.bottom_right - std::max(bw.right, bw.bottom)),
                              std::max(0.0f, radii.bottom_left - std::max(bw.left, bw.bottom)));
    // The border lies over the filled box, so no seam opens between them.
    if (draw_center && bg_color.a > 0.0f) canvas.rounded_rect(outer, radii, bg_color, anti_aliased);
    if (has_border) canvas.rounded_border(outer, radii, inner, inner_radii, border_color, anti_aliased);
}

}  // namespace engine::ui
