#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/ui/color.hpp"

namespace engine::ui {
class Theme;
}

namespace knotwork {

// The junction designer's look: its colours, and the theme the caller sets
// on the full-screen control that holds the designer. Besides the plain
// types (panels, labels, buttons) the theme has the variations the
// designer's parts use: "EditorTitle" and "EditorNote" labels, "EditorChip"
// buttons (small toggles) and the "EditorConfirm" button.
class EditorStyle {
public:
    static constexpr engine::ui::Color BACK = engine::ui::Color::rgb(0x18212b);
    static constexpr engine::ui::Color CHIP = engine::ui::Color::rgb(0x2a3541);
    static constexpr engine::ui::Color ACCENT = engine::ui::Color::rgb(0x3fb8af);
    static constexpr engine::ui::Color INK = engine::ui::Color::rgb(0xf2f5f7);
    static constexpr engine::ui::Color INK_2 = engine::ui::Color::rgb(0x9aa7b4);
    static constexpr engine::ui::Color WARN = engine::ui::Color::rgb(0xe8615a);
    // The drawn plan: ground, carriageway, markings, buildings.
    static constexpr engine::ui::Color GROUND = engine::ui::Color::rgb(0x243240);
    static constexpr engine::ui::Color ASPHALT = engine::ui::Color::rgb(0x4a525c);
    static constexpr engine::ui::Color MARK = engine::ui::Color::rgb(0xe9edf0);
    static constexpr engine::ui::Color PLOT = engine::ui::Color::rgb(0x5d6b7a);
    static constexpr engine::ui::Color SIGNAL_RED = engine::ui::Color::rgb(0xd9483b);
    static constexpr engine::ui::Color SIGNAL_GREEN = engine::ui::Color::rgb(0x48c774);
    static constexpr engine::ui::Color SIGN_YELLOW = engine::ui::Color::rgb(0xf2c14e);

    static constexpr int FONT_SIZE = 15;
    static constexpr int TITLE_SIZE = 20;
    static constexpr int NOTE_SIZE = 14;
    static constexpr float RADIUS = 10.0f;

    // Whole numbers with thousands separated by commas: 1,500.
    static std::string thousands(int64_t n);

    // One theme for every designer (made on first use; main thread only).
    static std::shared_ptr<engine::ui::Theme> theme();
};

}  // namespace knotwork
