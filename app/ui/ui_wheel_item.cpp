/*
 * Paints a round toggle by hand: a shadow, the disc, an icon or else a colour dot, then the label
 * lines. The constructor wraps the label and lays its lines out once, and no setter changes the
 * text later, so draw just walks the finished layouts.
 */
#include "app/ui/ui_wheel_item.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/style_box.hpp"

namespace quarrow {

using UiColor = engine::ui::Color;

UiWheelItem::UiWheelItem(std::string label, std::string_view icon_name, UiColor dot)
    : Button({}, "WheelItem"), label_(std::move(label)), dot_(dot) {
    set_tooltip_text(label_);
    if (!icon_name.empty()) glyph_ = UiIcons::icon(icon_name, ICON);
    set_toggle_mode(true);
    set_focus_mode(engine::ui::FocusMode::None);
    // The theme's boxes are emptied for these states because draw paints the whole look itself; a
    // state left out could show a frame behind the disc.
    for (const char* state : {"normal", "hover", "pressed", "hover_pressed", "disabled", "focus"}) {
        add_theme_stylebox_override(state, engine::ui::StyleBox::empty());
    }
    const auto font = UiTokens::font();
    lines_ = wrap_label(label_, *font, FONT_SIZE, LINE_W);
    engine::ui::TextStyle style;
    style.size = FONT_SIZE;
    for (const auto& line : lines_) layouts_.emplace_back(font, line, style);
}

void UiWheelItem::set_dot(const UiColor& c) {
    dot_ = c;
    queue_redraw();
}

std::vector<std::string> UiWheelItem::wrap_label(const std::string& text, const engine::ui::Font& font, int size,
                                                 float max_w) {
    if (font.width(text, static_cast<float>(size)) <= max_w || text.find(' ') == std::string::npos) {
        return {text};
    }
    // Distances to the middle are counted in characters, doubled to stay whole.
    std::vector<std::size_t> starts;  // byte offset of every character
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        // next_utf8 moves i past a whole character, so a two-byte letter counts once when the
        // middle is sought.
        engine::ui::next_utf8(text, i);
    }
    const long n = static_cast<long>(starts.size());
    std::size_t best = std::string::npos;
    long best_d = 0;
    for (long k = 0; k < n; ++k) {
        if (text[starts[static_cast<std::size_t>(k)]] != ' ') continue;
        // Character k has its middle at k + 0.5 and the text at n / 2; doubled, the gap is |2k + 1
        // - n|. In "Land value map" n is 14 and the spaces at 4 and 10 give 5 and 7, so it splits
        // into "Land" and "value map".
        const long d = std::labs(2 * k + 1 - n);
        if (best == std::string::npos || d < best_d) {
            best = starts[static_cast<std::size_t>(k)];
            best_d = d;
        }
    }
    // The space itself, one byte long, is dropped. The halves are not measured again, so either
    // may still be wider than max_w.
    return {text.substr(0, best), text.substr(best + 1)};
}

glm::vec2 UiWheelItem::compute_minimum_size() const {
    const float line_h = UiTokens::font()->height(static_cast<float>(FONT_SIZE));
    // Room for two lines is asked for even when the label has one, so the size does not depend on
    // the text.
    return glm::vec2(WIDTH, DISC + GAP + 2.0f * line_h);
}

void UiWheelItem::draw(engine::ui::Canvas& canvas) {
    const bool on = is_pressed();
    const glm::vec2 centre(size().x / 2.0f, DISC / 2.0f);
    const float r = DISC / 2.0f;
    canvas.disc(centre + glm::vec2(0.0f, 2.0f), r, UiColor::black(0.3f));
    canvas.disc(centre, r, on ? UiTokens::ACCENT : UiTokens::RAISED);
    if (is_hovered() && !on) canvas.disc(centre, r, UiTokens::CHIP);
    if (glyph_) {
        const float s = static_cast<float>(ICON);
        canvas.sprite(*glyph_, engine::Rect2(centre - glm::vec2(s / 2.0f), glm::vec2(s)),
                      on ? UiTokens::INK_ON_ACCENT : UiTokens::INK);
    } else if (dot_.a > 0.0f) {
        if (on) canvas.disc(centre, 11.0f, UiTokens::INK_ON_ACCENT);
        // The dot's alpha merely tells whether there is a dot; it is painted opaque.
        canvas.disc(centre, 8.0f, dot_.with_alpha(1.0f));
    }
    const auto font = UiTokens::font();
    const float fs = static_cast<float>(FONT_SIZE);
    const float line_h = font->height(fs);
    const UiColor ink = on ? UiTokens::ACCENT : UiTokens::INK;
    const UiColor outline = UiTokens::PANEL_SOLID.with_alpha(0.9f);
    float top = DISC + GAP;
    for (const auto& layout : layouts_) {
        const glm::vec2 pos(std::floor((size().x - layout.size().x) / 2.0f), top);
        canvas.text(layout, pos, ink, 2.0f, outline);  // a 4-pixel outline: 2 each side
        top += line_h;
    }
}

}  // namespace quarrow
