/*
 * Makes the style boxes, fonts, switch pictures and theme that give the interface its look. Fonts,
 * switch sprites and the theme are built on first use and then shared, while box, panel and sheet
 * return a new box on every call that the caller may adjust. The first call of theme() loads both
 * faces, draws the four switch looks and hands everything to build_theme; apply then sets that one
 * theme on a root control.
 */
#include "app/ui/ui_tokens.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include <glm/geometric.hpp>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/scene/texture.hpp"
#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/theme.hpp"
#include "app/ui/ui_kit.hpp"

namespace quarrow {

using UiColor = engine::ui::Color;
using engine::ui::Font;
using engine::ui::FontFeature;
using engine::ui::Sprite;
using engine::ui::StyleBox;

namespace {

constexpr int SWITCH_W = 44;
constexpr int SWITCH_H = 24;

void add_shadow(StyleBox& box) {
    box.shadow_color = UiColor::black(0.25f);
    box.shadow_size = 6.0f;
    box.shadow_offset = glm::vec2(0.0f, 2.0f);
}

// Clamps before scaling, so values outside 0 to 1 cannot wrap around in the byte; 0.5 becomes 128.
std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

std::shared_ptr<StyleBox> UiTokens::box(const UiColor& col, float radius, float pad, float side_pad) {
    auto b = StyleBox::flat(col, radius, pad, side_pad);
    b->anti_aliased = true;
    return b;
}

std::shared_ptr<StyleBox> UiTokens::panel(float radius, float pad) {
    auto b = box(PANEL, radius, pad);
    add_shadow(*b);
    return b;
}

std::shared_ptr<StyleBox> UiTokens::sheet(float radius, float pad) {
    auto b = box(PANEL_SOLID, radius, pad);
    add_shadow(*b);
    return b;
}

// Negative zero and NaN fail both comparisons and get the neutral colour too.
UiColor UiTokens::signed_color(double v) {
    if (v > 0.0) return POSITIVE;
    if (v < 0.0) return NEGATIVE;
    return INK_2;
}

// Both outcomes carry the tabular figures feature, so columns of digits line up even in the
// fallback font.
std::shared_ptr<const Font> UiTokens::load_font(const std::string& relative_path) {
    const std::vector<FontFeature> tnum{{"tnum", 1}};
    const std::filesystem::path path = engine::Resources::path(relative_path);
    std::string error;
    if (auto f = Font::load(path, tnum, &error)) return f;
    engine::Log::warning("UiTokens: font %s missing, using the engine font", path.string().c_str());
    return Font::fallback()->with_features(tnum);
}

// The result of the first call is kept for the whole run, even if it is the fallback. A missing
// file is therefore warned about once here, and adding it later has no effect until a restart.
std::shared_ptr<const Font> UiTokens::font() {
    static const std::shared_ptr<const Font> f = load_font(FONT_REGULAR);
    return f;
}

std::shared_ptr<const Font> UiTokens::bold() {
    static const std::shared_ptr<const Font> f = load_font(FONT_BOLD);
    return f;
}

// Draws the switch pixel by pixel from distances: each shape's coverage falls from 1 to 0 across
// one pixel at its edge, which smooths the outline without a larger picture to scale down.
engine::Image UiTokens::switch_image(bool on, bool disabled) {
    engine::Image img(SWITCH_W, SWITCH_H);
    const float r = 12.0f;
    const UiColor track = on ? ACCENT : SWITCH_OFF;
    const UiColor knob = INK;
    const glm::vec2 k = on ? glm::vec2(static_cast<float>(SWITCH_W) - r, r) : glm::vec2(r, r);
    const float alpha_scale = disabled ? 0.5f : 1.0f;
    for (int y = 0; y < SWITCH_H; ++y) {
        for (int x = 0; x < SWITCH_W; ++x) {
            const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // The nearest point on the track's middle line, which runs from x 12 to 32. Distance
            // to it makes a bar with round ends: pixel (22, 0) is 11.5 away and fully covered,
            // while the corner pixel (0, 0) is about 16.3 away and stays empty.
            const glm::vec2 q(std::clamp(p.x, r, static_cast<float>(SWITCH_W) - r), r);
            const float track_cov = std::clamp(r - glm::length(p - q) + 0.5f, 0.0f, 1.0f);
            // The knob's radius is 9, which leaves a 3-pixel rim of track around it.
            const float knob_cov = std::clamp(r - 3.0f - glm::length(p - k) + 0.5f, 0.0f, 1.0f);
            // The knob over the track, straight alpha.
            const float at = track.a * track_cov;
            const float ak = knob.a * knob_cov;
            // The track counts only where the knob leaves it visible. On an opaque track, a knob
            // coverage of 0.5 gives a total of 1 and equal weights of 0.5.
            const float a = ak + at * (1.0f - ak);
            UiColor c = UiColor::transparent();
            // Outside both shapes the total is 0, and dividing by it would give NaN colours.
            if (a > 0.0f) {
                const float wt = at * (1.0f - ak) / a;
                const float wk = ak / a;
                c = UiColor(knob.r * wk + track.r * wt, knob.g * wk + track.g * wt, knob.b * wk + track.b * wt, a);
            }
            // Disabling scales the alpha alone, so the colours stay the same and the panel shows
            // through.
            img.set(x, y, {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a * alpha_scale)});
        }
    }
    return img;
}

std::shared_ptr<const Sprite> UiTokens::switch_icon(bool on, bool disabled) {
    static std::shared_ptr<const Sprite> made[2][2];
    // One slot per look, filled when first asked for; the reference lets the new sprite land in
    // the cache itself.
    auto& slot = made[on ? 1 : 0][disabled ? 1 : 0];
    if (!slot) slot = Sprite::from_image(switch_image(on, disabled));
    return slot;
}

// The regular face becomes the default for all text, while the semibold one is used just for
// window titles. Each call makes a separate theme, so changes to one do not reach the theme()
// cache.
std::shared_ptr<engine::ui::Theme> UiTokens::build_theme(std::shared_ptr<const Font> regular,
                                                        std::shared_ptr<const Font> semibold) {
    auto t = std::make_shared<engine::ui::Theme>();
    t->default_font = regular;
    t->default_font_size = BODY;

    t->set_color("Label", "font_color", INK);
    t->set_color("Label", "font_outline_color", PANEL_SOLID);
    t->set_stylebox("Panel", "panel", panel());
    t->set_stylebox("PanelContainer", "panel", panel());

    // These types share the ink colours, but the boxes set below are for Button and CheckButton.
    for (const char* type : {"Button", "CheckBox", "CheckButton", "OptionButton", "MenuButton"}) {
        UiKit::ink_colors([&t, type](const std::string& name, const UiColor& c) { t->set_color(type, name, c); });
    }
    t->set_stylebox("Button", "normal", box(CHIP, R_CHIP, 6.0f, 12.0f));
    t->set_stylebox("Button", "hover", box(CHIP_PRESSED, R_CHIP, 6.0f, 12.0f));
    t->set_stylebox("Button", "pressed", box(ACCENT, R_CHIP, 6.0f, 12.0f));
    t->set_stylebox("Button", "hover_pressed", box(ACCENT.lightened(0.1f), R_CHIP, 6.0f, 12.0f));
    auto disabled = box(UiColor::white(0.04f), R_CHIP, 6.0f, 12.0f);
    disabled->border_color = HAIRLINE;
    disabled->set_border_width_all(1.0f);
    t->set_stylebox("Button", "disabled", disabled);
    t->set_stylebox("Button", "focus", box(UiColor::transparent(), R_CHIP, 6.0f, 12.0f));

    // A switch is the switch picture on a bare row: it takes none of the
    // push buttons' boxes, only their margins, so an "on" switch keeps its
    // accent track on the panel.
    auto bare = box(UiColor::transparent(), R_CHIP, 6.0f, 12.0f);
    // One box serves all six states, so changing it for one state would change the others. Its
    // margins equal Button's, 6 and 12.
    for (const char* state : {"normal", "hover", "pressed", "hover_pressed", "disabled", "focus"}) {
        t->set_stylebox("CheckButton", state, bare);
    }
    t->set_icon("CheckButton", "checked", switch_icon(true));
    t->set_icon("CheckButton", "unchecked", switch_icon(false));
    t->set_icon("CheckButton", "checked_disabled", switch_icon(true, true));
    t->set_icon("CheckButton", "unchecked_disabled", switch_icon(false, true));

    t->set_stylebox("AcceptDialog", "panel", box(RAISED, R_PANEL, 12.0f));
    auto border = box(RAISED, R_PANEL, 12.0f);
    // The border is drawn 28 pixels higher than its rectangle. It is a separate box from the
    // dialog panel above, which must not grow with it.
    border->expand_margin.top = 28.0f;
    t->set_stylebox("Window", "embedded_border", border);
    t->set_stylebox("Window", "embedded_unfocused_border", border);
    t->set_color("Window", "title_color", INK);
    t->set_font("Window", "title_font", semibold);

    t->set_color("LineEdit", "font_color", INK);
    t->set_stylebox("LineEdit", "normal", box(CHIP, R_CHIP, 6.0f, 10.0f));
    t->set_stylebox("LineEdit", "focus", box(CHIP_PRESSED, R_CHIP, 6.0f, 10.0f));

    // Slider and progress bar share this box, so an edit to it shows in both.
    auto track = box(CHIP, 3.0f, 0.0f);
    t->set_stylebox("HSlider", "slider", track);
    t->set_stylebox("HSlider", "grabber_area", box(ACCENT, 3.0f, 0.0f));
    t->set_stylebox("HSlider", "grabber_area_highlight", box(ACCENT.lightened(0.1f), 3.0f, 0.0f));
    t->set_stylebox("ProgressBar", "background", track);
    t->set_stylebox("ProgressBar", "fill", box(ACCENT, 3.0f, 0.0f));
    t->set_color("ProgressBar", "font_color", INK);
    t->set_color("RichTextLabel", "default_color", INK);
    t->set_color("TextView", "font_color", INK);
    t->set_stylebox("HSeparator", "separator", box(HAIRLINE, 0.0f, 0.0f));
    return t;
}

std::shared_ptr<engine::ui::Theme> UiTokens::theme() {
    static const std::shared_ptr<engine::ui::Theme> t = build_theme(font(), bold());
    return t;
}

// The cast gives null for a null root as well, so that is ignored like a node that is no control.
// Roots share one theme object, and a change to it reaches each of them.
void UiTokens::apply(engine::Node* root) {
    if (auto* c = dynamic_cast<engine::ui::Control*>(root)) c->set_theme(theme());
}

}  // namespace quarrow
