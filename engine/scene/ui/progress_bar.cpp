/*
 * Keeps a value inside a range and paints it as a background box, a fill box over the left share
 * and a centred percentage. The setters store the new state and ask for a redraw; draw later turns
 * it into pixels through ratio(). No signal tells listeners of a change.
 */
#include "engine/scene/ui/progress_bar.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/ui/text_layout.hpp"

namespace engine::ui {

ProgressBar::ProgressBar(std::string name) : Control(std::move(name)) { set_mouse_filter(MouseFilter::Ignore); }

void ProgressBar::set_value(float v) {
    // NaN has to stop here, because std::clamp would let it through into ratio() and the drawn
    // width.
    if (!std::isfinite(v)) return;
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    value_ = v;
    queue_redraw();
}

void ProgressBar::set_range(float min_value, float max_value) {
    if (!std::isfinite(min_value) || !std::isfinite(max_value) || max_value < min_value) return;
    min_ = min_value;
    max_ = max_value;
    value_ = std::clamp(value_, min_, max_);
    queue_redraw();
}

// An empty range answers 0 instead of dividing by zero. With a range of 20..60, a value of 30
// gives 10 / 40 = 0.25.
float ProgressBar::ratio() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }

glm::vec2 ProgressBar::compute_minimum_size() const {
    glm::vec2 m(0.0f);
    if (auto b = theme_stylebox("background")) m = b->minimum_size();
    if (show_percentage) {
        m.y = std::max(m.y, std::ceil(theme_font()->height(static_cast<float>(theme_font_size()))));
    }
    return m;
}

void ProgressBar::draw(Canvas& canvas) {
    const Rect2 all({0.0f, 0.0f}, size());
    if (auto b = theme_stylebox("background")) canvas.style_box(*b, all);
    // The fill ends on a whole pixel, so a share below half a pixel draws none.
    const float w = std::round(all.size.x * ratio());
    if (w > 0.0f) {
        if (auto f = theme_stylebox("fill")) canvas.style_box(*f, Rect2(0.0f, 0.0f, w, all.size.y));
    }
    if (!show_percentage) return;
    TextStyle style;
    style.size = theme_font_size();
    style.width = all.size.x;
    style.align = HAlign::Center;
    const TextLayout tl(theme_font(), std::to_string(static_cast<int>(std::lround(ratio() * 100.0f))) + "%", style);
    canvas.text(tl, glm::vec2(0.0f, std::floor((all.size.y - tl.size().y) * 0.5f)), theme_color("font_color"));
}

}  // namespace engine::ui
