#pragma once
#include <array>
#include <memory>
#include <string>

#include "engine/scene/image.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/font.hpp"
#include "engine/scene/ui/sprite.hpp"
#include "engine/scene/ui/style_box.hpp"

namespace engine {
class Node;
}  // namespace engine

namespace engine::ui {
class Theme;
}

namespace quarrow {

// The look of the whole interface: a dark palette by role, corner radii,
// font sizes, the two Inter faces with tabular figures, the boxes panels and
// buttons are drawn with, and the one theme every screen applies to its root.
// The road tool takes its ghost and guide colours from here too.
struct UiTokens {
    using Color = engine::ui::Color;

    // ---- Colours (sRGB)
    static constexpr Color PANEL = Color::rgba(0x18212b, 0xe6);  // translucent panel background
    static constexpr Color PANEL_SOLID = Color::rgb(0x18212b);   // sheets, screens, fades, outlines
    static constexpr Color RAISED = Color::rgb(0x232e3a);        // hovered round buttons, dialogs, wheel discs
    static constexpr Color CHIP = Color::white(0.08f);           // chips and buttons; hover of plain rows
    static constexpr Color CHIP_PRESSED = Color::white(0.14f);   // hovered chips, focused text fields
    static constexpr Color HAIRLINE = Color::white(0.12f);       // dividers, separators
    static constexpr Color INK = Color::rgb(0xf2f5f7);           // main text and icons
    static constexpr Color INK_2 = Color::rgb(0xa9b6c2);         // secondary text
    static constexpr Color INK_OFF = Color(0.949f, 0.961f, 0.969f, 0.35f);  // sheet handle, disabled tools
    static constexpr Color INK_DISABLED = Color::rgb(0x8794a0);  // text and icons of disabled controls
    static constexpr Color SWITCH_OFF = Color::rgb(0x66747f);    // track of a switch that is off
    static constexpr Color INK_ON_ACCENT = PANEL_SOLID;          // text and icons on accent backgrounds
    static constexpr Color ACCENT = Color::rgb(0x3fb8af);        // pressed, primary, active
    static constexpr Color POSITIVE = Color::rgb(0x5bc27a);      // gains, good states, free traffic
    static constexpr Color NEGATIVE = Color::rgb(0xe5675a);      // losses, bad states, jams, fires
    static constexpr Color WARNING = Color::rgb(0xf2b544);       // warnings, middling states
    static constexpr Color ZONE_HOMES = Color::rgb(0x4ebd6b);
    static constexpr Color ZONE_SHOPS = Color::rgb(0x4b9ce8);
    static constexpr Color ZONE_INDUSTRY = Color::rgb(0xe6a83a);
    static constexpr Color VIOLET = Color::rgb(0xa98be0);
    // By zone number: none, residential, commercial, industrial.
    static constexpr std::array<Color, 4> ZONES = {INK_2, ZONE_HOMES, ZONE_SHOPS, ZONE_INDUSTRY};
    static constexpr Color GHOST = Color::rgb(0xffffff);      // the road tool's ghost and handles
    static constexpr Color GHOST_BAD = Color::rgb(0xff5a4e);  // ghost pieces that cannot be built
    static constexpr Color GUIDE = Color::rgb(0xffd24a);      // snap guides, the joint-angle label
    static constexpr Color GHOST_CASING = Color::rgba(0x18212b, 0x80);
    static constexpr Color SCRIM = Color(0.035f, 0.05f, 0.07f, 0.72f);  // behind the view wheel

    // ---- Corner radii (pixels); R_ROUND makes pills and circles.
    static constexpr float R_PANEL = 12.0f;
    static constexpr float R_CHIP = 10.0f;
    static constexpr float R_SHEET = 20.0f;
    static constexpr float R_ROUND = 999.0f;

    // ---- Font sizes (pixels)
    static constexpr int CAPTION = 11;
    static constexpr int BODY = 13;
    static constexpr int TITLE = 16;
    static constexpr int MONEY = 18;
    static constexpr int MAP_LABEL = 12;

    static constexpr const char* FONT_REGULAR = "app/ui/fonts/Inter-Regular.otf";
    static constexpr const char* FONT_BOLD = "app/ui/fonts/Inter-SemiBold.otf";

    // A flat, anti-aliased box: all corners of that radius, content margin
    // pad on every side (side_pad on the left and right when >= 0).
    static std::shared_ptr<engine::ui::StyleBox> box(const Color& col, float radius, float pad,
                                                     float side_pad = -1.0f);
    // The translucent panel with its soft shadow.
    static std::shared_ptr<engine::ui::StyleBox> panel(float radius = R_PANEL, float pad = 6.0f);
    // The opaque sheet with the same shadow.
    static std::shared_ptr<engine::ui::StyleBox> sheet(float radius = R_SHEET, float pad = 8.0f);
    // POSITIVE above 0, NEGATIVE below, INK_2 at 0 (a figure's colour by its sign).
    static Color signed_color(double v);

    // The regular and semibold faces with tabular figures, made once.
    static std::shared_ptr<const engine::ui::Font> font();
    static std::shared_ptr<const engine::ui::Font> bold();
    // One face from the resources with tabular figures; the engine's font
    // (with a warning) when the file is missing or unusable.
    static std::shared_ptr<const engine::ui::Font> load_font(const std::string& relative_path);

    // The app's theme, made once.
    static std::shared_ptr<engine::ui::Theme> theme();
    // The theme built anew from two faces (the theme() cache uses it).
    static std::shared_ptr<engine::ui::Theme> build_theme(std::shared_ptr<const engine::ui::Font> regular,
                                                          std::shared_ptr<const engine::ui::Font> semibold);

    // A 44 x 24 picture of a switch (made once per look).
    static std::shared_ptr<const engine::ui::Sprite> switch_icon(bool on, bool disabled = false);
    static engine::Image switch_image(bool on, bool disabled = false);

    // Sets the theme on root when it is a control; anything else is left alone.
    static void apply(engine::Node* root);
};

}  // namespace quarrow
