#pragma once
#include "engine/scene/rect2.hpp"
#include "engine/scene/scene_tree.hpp"

namespace engine::ui {

// What the interface reads of the screen (all from the tree's DisplayInfo).
struct Screen {
    // Pixels of one density-independent unit: max(1, dpi / 160 / stretch).
    static float dp(const DisplayInfo& display);
    // The window's size in interface pixels (window pixels / stretch).
    static glm::vec2 visible_size(const DisplayInfo& display);
    // The part of the window not under notches or system bars, in window
    // pixels, cut to the window (the whole window when it says nothing useful).
    static Rect2 safe_rect(const DisplayInfo& display);
    static bool is_phone(const DisplayInfo& display) { return display.phone; }
    // Frames a second at most (0: no cap), kept in the tree's render settings.
    static void set_frame_cap(SceneTree& tree, int fps);
    static int frame_cap(const SceneTree& tree) { return tree.render_settings().max_fps; }
};

}  // namespace engine::ui
