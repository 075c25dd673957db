#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/color_rect.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/style_box.hpp"

namespace engine::ui {
class HBoxContainer;
}

namespace quarrow {

class UiScrollRow;
class UiToolButton;

// The interface kit: factories that give buttons, chips, menu rows, labels
// and dividers the app's look and touch sizes. Nothing here takes keyboard
// focus; every tappable thing is at least TOUCH pixels both ways.
struct UiKit {
    static constexpr float TOUCH = 48.0f;                      // smallest tappable size
    static constexpr glm::vec2 TOOL_SIZE{52.0f, 56.0f};        // default toolbar button
    static constexpr int ICON = 26;                            // toolbar icon size
    static constexpr int CHIP_ICON = 20;                       // chip icon size
    static constexpr float FADED = 0.4f;                       // opacity of locked items
    static constexpr float GUTTER = 8.0f;                      // HUD to screen edge and between HUD parts

    // A toolbar toggle button: icon over a short label.
    static std::unique_ptr<UiToolButton> tool_button(const std::string& text, std::string_view icon_name,
                                                     glm::vec2 size = TOOL_SIZE);
    // A chip: a toggle with a 20-pixel icon and/or a text, at least 48 x 48.
    static std::unique_ptr<engine::ui::Button> chip(const std::string& text, std::string_view icon_name = {});
    static engine::ui::Button& chip(engine::ui::Button& b, const std::string& text, std::string_view icon_name = {});
    // A left-aligned row of a menu, 48 high, with a 22-pixel icon.
    static engine::ui::Button& menu_row(engine::ui::Button& b, const std::string& text, std::string_view icon_name);
    // A 48 x 48 round button with a 24-pixel icon and a tooltip.
    static engine::ui::Button& round_button(engine::ui::Button& b, const std::string& tip,
                                            std::string_view icon_name);
    static std::shared_ptr<engine::ui::StyleBox> panel_box(float radius = UiTokens::R_PANEL, float pad = 6.0f);
    static std::unique_ptr<UiScrollRow> scroll_row(float gap = 6.0f);
    static engine::ui::HBoxContainer* row_box(UiScrollRow& scroll);
    // Closer icon and text, and narrower side margins on every box b overrides.
    static void tighten(engine::ui::Button& b);
    // A card's button (Close, Buy, Redesign junction): at least `height`
    // high, text 14 in `ink`, lightened on hover and darkened while pressed
    // (or, given, the `pressed` colour), a darker look when disabled.
    static engine::ui::Button* card_button(engine::ui::Control& parent, const std::string& text,
                                           const engine::ui::Color& back, const engine::ui::Color& ink, float height,
                                           const engine::ui::Color* pressed = nullptr);
    // A 1 x 28 hairline, centred vertically, ignoring input.
    static std::unique_ptr<engine::ui::ColorRect> divider();
    static std::unique_ptr<engine::ui::Label> label(const std::string& text, int size = UiTokens::BODY,
                                                    float alpha = 1.0f);
    // A label named name added to parent, in ink at size, ignoring input.
    static engine::ui::Label* add_label(engine::ui::Control& parent, const std::string& name, int size,
                                        const engine::ui::Color& ink, const std::string& text = "");
    // Digits in groups of three: 1234567 -> "1,234,567", -1000 -> "-1,000".
    static std::string thousands(std::int64_t n);
    // A printf-style text ("%.1f%%" ...), of any length.
    static std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    // A locked item is faded but stays tappable (it says what unlocks it).
    static void set_locked(engine::ui::Control& item, bool is_locked);
    // Shows or hides c (when there is one), touching it only on a change.
    static void set_shown(engine::ui::Control* c, bool on);

    // The set-up every factory shares: text, icon at icon_size, no focus,
    // the font size and the ink colours of every state.
    static void setup(engine::ui::Button& b, const std::string& text, std::string_view icon_name, int icon_size,
                      int font_size);
    // One flat box per state: normal, hover, then the accent when pressed.
    static void looks(engine::ui::Button& b, const engine::ui::Color& normal, const engine::ui::Color& hover,
                      float radius, const engine::ui::Sides& margins);
    // The ink colours of every button state (the theme uses them too).
    static void ink_colors(const std::function<void(const std::string&, const engine::ui::Color&)>& set);
};

}  // namespace quarrow
