/*
 * Draws three upright gauges for zones 1 to 3, filled upward from a middle line for positive
 * values and downward, fainter, for negative ones. set_values keeps the numbers and queues a
 * redraw only when one has moved enough. draw then reads them and takes its geometry from the
 * current size through track and zero_line.
 */
#include "app/ui/demand_bars.hpp"

#include <algorithm>
#include <cmath>

#include "app/ui/ui_tokens.hpp"

namespace quarrow {

using engine::Rect2;

DemandBars::DemandBars() : Control("DemandBars") {
    set_mouse_filter(engine::ui::MouseFilter::Ignore);
    set_tooltip_text(TIP);
}

void DemandBars::set_draw_panel(bool on) {
    if (draw_panel_ == on) return;
    draw_panel_ = on;
    update_minimum_size();
    queue_redraw();
}

void DemandBars::set_values(const Values& bars) {
    // Compared with the stored values, not the last ones passed in, so drift in steps below EPS
    // still adds up to a redraw.
    bool moved = false;
    for (int z = 1; z <= 3; ++z) {
        if (std::abs(bars[z] - values_[z]) > EPS) moved = true;
    }
    if (!moved) return;
    values_ = bars;
    values_[0] = 0.0f;
    queue_redraw();
}

glm::vec2 DemandBars::compute_minimum_size() const {
    // Bare inside the top strip, the strip gives the size.
    return draw_panel_ ? glm::vec2(BLOCK_W + 12.0f, 46.0f) : glm::vec2(0.0f);
}

float DemandBars::zero_line() const {
    const float h = size().y - LETTER_H - 8.0f;
    return 4.0f + h / 2.0f;
}

Rect2 DemandBars::track(int zone) const {
    const float left = std::floor((size().x - BLOCK_W) / 2.0f);
    // Stops at 0 when the control is too short for the letters and margins; the fills then vanish
    // too.
    const float h = std::max(size().y - LETTER_H - 8.0f, 0.0f);
    return Rect2(left + static_cast<float>(zone - 1) * (GAUGE_W + GAP), 4.0f, GAUGE_W, h);
}

void DemandBars::draw(engine::ui::Canvas& canvas) {
    ++draws_;
    if (draw_panel_) {
        canvas.rounded_rect(Rect2(glm::vec2(0.0f), size()), engine::ui::Corners(UiTokens::R_CHIP), UiTokens::PANEL);
    }
    const auto font = UiTokens::font();
    const float mid = zero_line();
    const int caption = UiTokens::CAPTION;
    for (int z = 1; z <= 3; ++z) {
        const Rect2 t = track(z);
        const float x = t.position.x;
        canvas.rect(t, UiTokens::CHIP_PRESSED);
        const float v = std::clamp(values_[z], -1.0f, 1.0f);
        // Each sign gets half the track: at a height of 24, -0.5 fills 6 downward from the middle.
        const float fill = std::abs(v) * t.size.y / 2.0f;
        const auto col = UiTokens::ZONES[static_cast<std::size_t>(z)];
        if (fill > 0.0f) {
            if (v >= 0.0f) {
                canvas.rect(Rect2(x, mid - fill, GAUGE_W, fill), col);
            } else {
                canvas.rect(Rect2(x, mid, GAUGE_W, fill), col.with_alpha(0.45f));
            }
        }
        // Drawn after the fill so the zero mark stays visible over it.
        canvas.rect(Rect2(x - 2.0f, std::floor(mid), GAUGE_W + 4.0f, 1.0f), UiTokens::INK_2);
        const std::string_view letter = LETTERS[static_cast<std::size_t>(z)];
        const float w = font->width(letter, static_cast<float>(caption));
        canvas.string(font, glm::vec2(x - 2.0f + (GAUGE_W + 4.0f - w) / 2.0f, size().y - 3.0f), letter, caption,
                      UiTokens::INK_2);
    }
}

}  // namespace quarrow
