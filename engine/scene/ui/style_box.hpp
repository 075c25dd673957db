#pragma once
#include <memory>

#include <glm/vec2.hpp>

#include "engine/scene/rect2.hpp"
#include "engine/scene/ui/canvas.hpp"
#include "engine/scene/ui/color.hpp"

namespace engine::ui {

// Four widths, one per side.
struct Sides {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    constexpr Sides() = default;
    constexpr explicit Sides(float all) : left(all), top(all), right(all), bottom(all) {}
    constexpr Sides(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    glm::vec2 begin() const { return {left, top}; }
    glm::vec2 total() const { return {left + right, top + bottom}; }
    bool operator==(const Sides&) const = default;
};

// How a panel or button is drawn: an anti-aliased rounded rectangle with an
// optional border and soft shadow, and the margins its content keeps.
// Corner radii larger than half the shorter side are cut to it, so 999
// draws a capsule or a circle.
class StyleBox {
public:
    Color bg_color = Color::transparent();
    bool draw_center = true;
    Color border_color = Color::transparent();
    Sides border_width;
    Corners corner_radius;
    // The drawn rectangle reaches this far beyond the control's (content
    // margins are not changed by it).
    Sides expand_margin;
    Sides content_margin;
    Color shadow_color = Color::transparent();
    float shadow_size = 0.0f;
    glm::vec2 shadow_offset{0.0f};
    bool anti_aliased = true;

    // A flat box of one colour, one radius for every corner and content
    // margin pad on every side (side_pad on the left and right when >= 0).
    static std::shared_ptr<StyleBox> flat(const Color& color, float radius = 0.0f, float pad = 0.0f,
                                          float side_pad = -1.0f);
    // A box that draws nothing and keeps the margins.
    static std::shared_ptr<StyleBox> empty(const Sides& margins = Sides());
    std::shared_ptr<StyleBox> copy() const { return std::make_shared<StyleBox>(*this); }

    void set_corner_radius_all(float r) { corner_radius = Corners(r); }
    void set_border_width_all(float w) { border_width = Sides(w); }
    void set_content_margin_all(float m) { content_margin = Sides(m); }

    glm::vec2 minimum_size() const { return content_margin.total(); }
    glm::vec2 offset() const { return content_margin.begin(); }
    // The rectangle left to the content inside r.
    Rect2 content_rect(const Rect2& r) const;
    // Nothing would be drawn.
    bool invisible() const;

    void draw(Canvas& canvas, const Rect2& r) const;
};

}  // namespace engine::ui
