/*
 * Dresses the interface's buttons, labels and dividers by writing theme overrides on each control,
 * with colours and radii taken from UiTokens. Most button styles follow one path: setup() sets the
 * text, icon, font and inks, then looks() gives each state its background and margins. Calls that
 * adjust a finished button, such as tighten(), have to come after the styling, which would
 * otherwise write over them. The rest are small helpers for visibility, fading and turning numbers
 * into text.
 */
#include "app/ui/ui_kit.hpp"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <functional>

#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_scroll_row.hpp"
#include "app/ui/ui_tool_button.hpp"
#include "engine/scene/ui/box_container.hpp"

namespace quarrow {

using engine::ui::Button;
using UiColor = engine::ui::Color;
using engine::ui::Sides;

namespace {

// looks() pairs these with its colours by position, so the order here and there must change
// together.
constexpr std::array<const char*, 5> STATES = {"normal", "hover", "pressed", "hover_pressed", "disabled"};
// Includes "focus", which looks() never sets, so that tighten() also reaches a focus box set
// elsewhere.
constexpr std::array<const char*, 6> BOX_STATES = {"normal", "hover", "pressed", "hover_pressed", "disabled",
                                                   "focus"};

}  // namespace

// The names follow one pattern except for the normal state, which is "font_color" for text but
// "icon_normal_color" for icons. Both pressed states use the on-accent ink because looks() fills
// them with the accent colour. The setter is a parameter, so the same 12 colours can go to any
// target.
void UiKit::ink_colors(const std::function<void(const std::string&, const UiColor&)>& set) {
    for (const char* kind : {"font", "icon"}) {
        const std::string k(kind);
        const std::string normal = k == "font" ? "font_color" : "icon_normal_color";
        set(normal, UiTokens::INK);
        set(k + "_hover_color", UiTokens::INK);
        set(k + "_focus_color", UiTokens::INK);
        set(k + "_pressed_color", UiTokens::INK_ON_ACCENT);
        set(k + "_hover_pressed_color", UiTokens::INK_ON_ACCENT);
        set(k + "_disabled_color", UiTokens::INK_DISABLED);
    }
}

// An empty icon name leaves the button's present icon alone, which matters when a button is styled
// a second time.
void UiKit::setup(Button& b, const std::string& text, std::string_view icon_name, int icon_size, int font_size) {
    b.set_text(text);
    if (!icon_name.empty()) b.set_icon(UiIcons::icon(icon_name, icon_size));
    b.set_focus_mode(engine::ui::FocusMode::None);
    b.add_theme_font_size_override("font_size", font_size);
    ink_colors([&b](const std::string& name, const UiColor& c) { b.add_theme_color_override(name, c); });
}

// Disabled shares the normal background, so a disabled button differs only in its ink. Every state
// gets a box of its own, and equal margins keep the content from moving when the state changes.
void UiKit::looks(Button& b, const UiColor& normal, const UiColor& hover, float radius, const Sides& margins) {
    const std::array<UiColor, 5> colors = {normal, hover, UiTokens::ACCENT, UiTokens::ACCENT.lightened(0.1f), normal};
    for (std::size_t i = 0; i < STATES.size(); ++i) {
        auto box = UiTokens::box(colors[i], radius, 0.0f);
        box->content_margin = margins;
        b.add_theme_stylebox_override(STATES[i], box);
    }
}

// Does not go through setup(): text and icon are handed to the UiToolButton constructor, and only
// the toggle, focus and backgrounds are set here.
std::unique_ptr<UiToolButton> UiKit::tool_button(const std::string& text, std::string_view icon_name,
                                                 glm::vec2 size) {
    auto b = std::make_unique<UiToolButton>(text, icon_name, size);
    b->set_toggle_mode(true);
    b->set_focus_mode(engine::ui::FocusMode::None);
    looks(*b, UiColor::transparent(), UiTokens::CHIP, UiTokens::R_PANEL, Sides(2.0f, 4.0f, 2.0f, 4.0f));
    return b;
}

std::unique_ptr<Button> UiKit::chip(const std::string& text, std::string_view icon_name) {
    auto b = std::make_unique<Button>();
    chip(*b, text, icon_name);
    return b;
}

Button& UiKit::chip(Button& b, const std::string& text, std::string_view icon_name) {
    setup(b, text, icon_name, CHIP_ICON, UiTokens::BODY);
    b.set_toggle_mode(true);
    b.set_custom_minimum_size(glm::vec2(TOUCH, TOUCH));
    b.add_theme_constant_override("icon_max_width", static_cast<float>(CHIP_ICON));
    b.add_theme_constant_override("h_separation", 6.0f);
    Sides margins(4.0f);
    // Without text the icon is centred in even margins. With text the right side is 2 wider than
    // the left: 10 and 12 beside an icon, 12 and 14 for text alone.
    if (text.empty()) {
        b.set_icon_alignment(Button::IconAlign::Center);
    } else {
        const float s = icon_name.empty() ? 12.0f : 10.0f;
        margins = Sides(s, 4.0f, s + 2.0f, 4.0f);
    }
    looks(b, UiTokens::CHIP, UiTokens::CHIP_PRESSED, UiTokens::R_CHIP, margins);
    return b;
}

// The minimum width is 0, so the row claims no more than its content needs and the container
// decides how wide it gets.
Button& UiKit::menu_row(Button& b, const std::string& text, std::string_view icon_name) {
    setup(b, text, icon_name, 22, 15);
    b.set_custom_minimum_size(glm::vec2(0.0f, TOUCH));
    b.set_alignment(engine::ui::HAlign::Left);
    b.add_theme_constant_override("icon_max_width", 22.0f);
    b.add_theme_constant_override("h_separation", 12.0f);
    looks(b, UiColor::transparent(), UiTokens::CHIP, UiTokens::R_CHIP, Sides(12.0f, 4.0f, 12.0f, 4.0f));
    return b;
}

// The button has no text, so the tooltip is the only place that says in words what it does.
Button& UiKit::round_button(Button& b, const std::string& tip, std::string_view icon_name) {
    setup(b, "", icon_name, 24, UiTokens::BODY);
    b.set_icon_alignment(Button::IconAlign::Center);
    b.add_theme_constant_override("icon_max_width", 24.0f);
    b.set_tooltip_text(tip);
    b.set_custom_minimum_size(glm::vec2(TOUCH, TOUCH));
    looks(b, UiTokens::PANEL, UiTokens::RAISED, UiTokens::R_ROUND, Sides(12.0f));
    return b;
}

std::shared_ptr<engine::ui::StyleBox> UiKit::panel_box(float radius, float pad) { return UiTokens::panel(radius, pad); }

std::unique_ptr<UiScrollRow> UiKit::scroll_row(float gap) { return std::make_unique<UiScrollRow>(gap); }

engine::ui::HBoxContainer* UiKit::row_box(UiScrollRow& scroll) { return scroll.row(); }

// Accepts null, and leaves a control alone that is already in the wanted state, so it can be
// called on every update.
void UiKit::set_shown(engine::ui::Control* c, bool on) {
    if (c != nullptr && c->visible() != on) c->set_visible(on);
}

// Changes only boxes that the button already has, so it must follow chip() or looks(); styling the
// button again brings the wide margins back. A chip with icon and text goes from margins of 10 and
// 12 to 6 and 8 and its inner gap from 6 to 4, 10 pixels narrower in all.
void UiKit::tighten(Button& b) {
    b.add_theme_constant_override("h_separation", 4.0f);
    for (const char* state : BOX_STATES) {
        if (!b.has_theme_stylebox_override(state)) continue;
        auto old = b.theme_stylebox_override(state);
        if (!old) continue;
        // The box is shared by pointer, so it is copied first; editing it in place would alter
        // every other holder of the same box.
        auto box = old->copy();
        box->content_margin.left = 6.0f;
        box->content_margin.right = 8.0f;
        b.add_theme_stylebox_override(state, box);
    }
}

std::unique_ptr<engine::ui::ColorRect> UiKit::divider() {
    auto bar = std::make_unique<engine::ui::ColorRect>("Divider", UiTokens::HAIRLINE);
    bar->set_custom_minimum_size(glm::vec2(1.0f, 28.0f));
    bar->set_size_flags_vertical(engine::ui::SizeFlags::ShrinkCenter);
    bar->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    return bar;
}

std::unique_ptr<engine::ui::Label> UiKit::label(const std::string& text, int size, float alpha) {
    auto l = std::make_unique<engine::ui::Label>(text);
    l->add_theme_font_size_override("font_size", size);
    l->add_theme_color_override("font_color", UiTokens::INK.with_alpha(alpha));
    l->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    return l;
}

engine::ui::Label* UiKit::add_label(engine::ui::Control& parent, const std::string& name, int size,
                                    const engine::ui::Color& ink, const std::string& text) {
    auto* l = parent.add<engine::ui::Label>(text, name);
    l->add_theme_font_size_override("font_size", size);
    l->add_theme_color_override("font_color", ink);
    l->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    return l;
}

// The text doubles as the control's name. `pressed` is read only during the call and changes more
// than one state: with it, disabled becomes a darker `back` and hover_pressed a darker `pressed`;
// without it, disabled looks like normal and hover_pressed like pressed. The ink for the disabled
// state is left to the theme.
Button* UiKit::card_button(engine::ui::Control& parent, const std::string& text, const engine::ui::Color& back,
                           const engine::ui::Color& ink, float height, const engine::ui::Color* pressed) {
    auto* b = parent.add<Button>(text, text);
    b->set_focus_mode(engine::ui::FocusMode::None);
    b->add_theme_font_size_override("font_size", 14);
    b->set_custom_minimum_size(glm::vec2(0.0f, height));
    for (const char* state : {"font_color", "font_hover_color", "font_pressed_color", "font_hover_pressed_color",
                              "font_focus_color"}) {
        b->add_theme_color_override(state, ink);
    }
    const auto box = [](const engine::ui::Color& c) { return UiTokens::box(c, UiTokens::R_CHIP, 10.0f); };
    const engine::ui::Color down = pressed ? *pressed : back.darkened(0.1f);
    b->add_theme_stylebox_override("normal", box(back));
    b->add_theme_stylebox_override("disabled", box(pressed ? back.darkened(0.3f) : back));
    b->add_theme_stylebox_override("hover", box(back.lightened(0.1f)));
    b->add_theme_stylebox_override("pressed", box(down));
    b->add_theme_stylebox_override("hover_pressed", box(pressed ? down.darkened(0.1f) : down));
    return b;
}

// Formats twice: the first pass only measures, the second writes. The first uses up `args`, hence
// the copy for the second. An encoding error or an empty result gives "". Arguments must match the
// format as in printf, so a std::string has to be passed as c_str().
std::string UiKit::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0u, '\0');
    // vsnprintf counts the terminator in its limit, so size() + 1 is needed to keep the last
    // character; the extra zero lands on the string's own terminator.
    if (n > 0) (void)std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

// Writes from the end of the buffer towards the front, as the digits come out lowest first. The
// longest result has 19 digits, 6 commas and a minus, 26 characters, which fits in 32. The loop
// runs at least once, so 0 gives "0".
std::string UiKit::thousands(std::int64_t n) {
    // The magnitude as unsigned, so that the most negative number has one too.
    const bool negative = n < 0;
    std::uint64_t m = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    char buf[32];
    int at = static_cast<int>(sizeof(buf));
    int digits = 0;
    do {
        // The comma goes in just before a further digit follows a full group of three: 1234 writes
        // 4, 3, 2, then the comma, then 1, while 123 stops without one.
        if (digits > 0 && digits % 3 == 0) buf[--at] = ',';
        buf[--at] = static_cast<char>('0' + static_cast<int>(m % 10u));
        m /= 10u;
        ++digits;
    } while (m != 0u);
    if (negative) buf[--at] = '-';
    return std::string(buf + at, buf + sizeof(buf));
}

// Changes the opacity and nothing else; the item still takes input, so the caller decides what a
// tap on a locked item does.
void UiKit::set_locked(engine::ui::Control& item, bool is_locked) { item.set_opacity(is_locked ? FADED : 1.0f); }

}  // namespace quarrow
