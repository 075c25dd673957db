/*
 * Gives tests a scene tree with a Gui on top, and short calls to add nodes, run frames and send
 * input. Tests build their nodes, call frame() to have them laid out, and only then send presses
 * to places read from the controls.
 */
#pragma once
// A scene tree with an interface, for tests of controls.
#include <memory>

#include <gtest/gtest.h>

#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/gui.hpp"

namespace engine::ui::testing {

class UiTest : public ::testing::Test {
protected:
    explicit UiTest(glm::ivec2 size = {800, 600}) {
        DisplayInfo d;
        d.size = size;
        // The safe area is the whole display, so nothing is inset. The display is set before the
        // Gui is made from the tree.
        d.safe_area = Rect2(0, 0, static_cast<float>(size.x), static_cast<float>(size.y));
        tree.set_display(d);
        gui = std::make_unique<Gui>(tree);
    }
    // The interface was built on the tree, so it has to go first.
    ~UiTest() override { gui.reset(); }

    template <class T, class... Args>
    T* add(Args&&... args) {
        return tree.root().add<T>(std::forward<Args>(args)...);
    }
    // One frame: process, deferred calls and the interface's update.
    void frame(double delta = 1.0 / 60.0) {
        // The tree runs before the interface, so changes made by nodes and deferred calls in this
        // frame are laid out in the same frame.
        tree.frame(delta);
        gui->update();
    }
    bool press(glm::vec2 at, MouseButton b = MouseButton::Left) {
        return tree.push_input(InputEvent::mouse_button(b, true, at));
    }
    bool release(glm::vec2 at, MouseButton b = MouseButton::Left) {
        return tree.push_input(InputEvent::mouse_button(b, false, at));
    }
    // No frame runs between the press and the release, so both meet the same layout.
    void tap(glm::vec2 at) {
        press(at);
        release(at);
    }
    bool move(glm::vec2 to, glm::vec2 rel = {0, 0}, std::uint32_t mask = 0) {
        return tree.push_input(InputEvent::mouse_motion(to, rel, mask));
    }
    bool finger(int index, bool down, glm::vec2 at) { return tree.push_input(InputEvent::touch(index, down, at)); }
    bool finger_drag(int index, glm::vec2 at, glm::vec2 rel) {
        return tree.push_input(InputEvent::drag(index, at, rel));
    }

    SceneTree tree;
    std::unique_ptr<Gui> gui;
};

}  // namespace engine::ui::testing
