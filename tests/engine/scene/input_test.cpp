#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"

namespace {

using engine::InputEvent;
using engine::Notice;
using T = InputEvent::Type;

// Records what reaches it; takes the kinds it is told to take.
class Listener : public engine::Node {
public:
    explicit Listener(std::string name) : Node(std::move(name)) {}
    std::vector<InputEvent> seen;
    std::vector<Notice> notices;
    bool take_input = false;
    std::vector<T> take_unhandled;

protected:
    bool input(const InputEvent& e) override { return take_input && (seen.push_back(e), true); }
    bool unhandled_input(const InputEvent& e) override {
        seen.push_back(e);
        for (T t : take_unhandled) {
            if (t == e.type) return true;
        }
        return false;
    }
    void notification(Notice n) override {
        notices.push_back(n);
        if (n == takes && tree() != nullptr) tree()->take_notice();
    }

public:
    std::optional<Notice> takes;
};

TEST(Input, NewestNodeFirstAndTakenEventsStop) {
    engine::SceneTree tree;
    tree.set_touch_from_mouse(false);
    tree.set_mouse_from_touch(false);
    auto* old_node = tree.root().add<Listener>("old");
    auto* new_node = tree.root().add<Listener>("new");
    new_node->take_unhandled = {T::Key};
    EXPECT_TRUE(tree.push_input(InputEvent::key_event(engine::Key::Escape, true)));
    EXPECT_EQ(new_node->seen.size(), 1u);
    EXPECT_TRUE(old_node->seen.empty());

    // input() runs before the interface and unhandled_input.
    old_node->take_input = true;
    tree.push_input(InputEvent::key_event(engine::Key::Space, true));
    EXPECT_EQ(old_node->seen.size(), 1u);
    EXPECT_EQ(new_node->seen.size(), 1u);
}

TEST(Input, InterfaceSitsBetweenInputAndUnhandled) {
    engine::SceneTree tree;
    auto* map = tree.root().add<Listener>("map");
    map->take_unhandled = {T::Touch};
    int gui_seen = 0;
    bool gui_takes = true;
    tree.set_gui_input([&](const InputEvent& e) {
        if (e.type != T::MouseButton) return false;
        ++gui_seen;
        return gui_takes;
    });
    // A mouse press on a button: the interface takes it, so its finger
    // twin never reaches the map (one press counts once).
    EXPECT_TRUE(tree.push_input(InputEvent::mouse_button(engine::MouseButton::Left, true, {5, 5})));
    EXPECT_EQ(gui_seen, 1);
    EXPECT_TRUE(map->seen.empty());

    // A press on the map: the interface lets it pass, the map takes the twin.
    gui_takes = false;
    tree.push_input(InputEvent::mouse_button(engine::MouseButton::Left, true, {50, 60}));
    ASSERT_EQ(map->seen.size(), 2u);  // the mouse press itself, then its finger twin
    EXPECT_EQ(map->seen[0].type, T::MouseButton);
    EXPECT_FALSE(map->seen[0].emulated);
    EXPECT_EQ(map->seen[1].type, T::Touch);
    EXPECT_TRUE(map->seen[1].emulated);
    EXPECT_EQ(map->seen[1].index, 0);
    EXPECT_EQ(map->seen[1].position, glm::vec2(50, 60));
}

TEST(Input, TwinsOfFingersAndMouse) {
    engine::SceneTree tree;
    auto* l = tree.root().add<Listener>("l");
    // A real finger gets an emulated mouse twin; a finger taken drops it.
    tree.push_input(InputEvent::touch(0, true, {1, 2}));
    ASSERT_EQ(l->seen.size(), 2u);
    EXPECT_EQ(l->seen[1].type, T::MouseButton);
    EXPECT_TRUE(l->seen[1].emulated);
    l->seen.clear();
    l->take_unhandled = {T::Touch, T::Drag};
    tree.push_input(InputEvent::touch(0, false, {1, 2}));
    EXPECT_EQ(l->seen.size(), 1u);

    // Motions go everywhere: a drag and its mouse twin both arrive.
    l->seen.clear();
    tree.push_input(InputEvent::drag(0, {3, 3}, {1, 1}));
    ASSERT_EQ(l->seen.size(), 2u);
    EXPECT_EQ(l->seen[1].type, T::MouseMotion);
    EXPECT_EQ(l->seen[1].button_mask, 1u);

    // Second fingers have no mouse twin; hover without a button no drag twin.
    l->seen.clear();
    tree.push_input(InputEvent::touch(1, true, {9, 9}));
    tree.push_input(InputEvent::mouse_motion({4, 4}, {1, 0}));
    ASSERT_EQ(l->seen.size(), 2u);
    EXPECT_EQ(l->seen[0].type, T::Touch);
    EXPECT_EQ(l->seen[1].type, T::MouseMotion);

    // While the left button is held, mouse motion drags finger 0; the release
    // ends it, and a stray release without a press makes no twin.
    l->seen.clear();
    tree.push_input(InputEvent::mouse_button(engine::MouseButton::Left, true, {4, 4}));
    tree.push_input(InputEvent::mouse_motion({6, 4}, {2, 0}, 1u));
    tree.push_input(InputEvent::mouse_button(engine::MouseButton::Left, false, {6, 4}));
    tree.push_input(InputEvent::mouse_button(engine::MouseButton::Left, false, {6, 4}));
    std::vector<T> kinds;
    for (const auto& e : l->seen) kinds.push_back(e.type);
    EXPECT_EQ(kinds, (std::vector<T>{T::MouseButton, T::Touch, T::MouseMotion, T::Drag,
                                     T::MouseButton, T::Touch, T::MouseButton}));
    EXPECT_EQ(tree.pointer_position(), glm::vec2(6, 4));
}

TEST(Input, ATakenNoticeStopsAndDoesNotQuit) {
    engine::SceneTree tree;
    auto* first = tree.root().add<Listener>("first");
    auto* second = tree.root().add<Listener>("second");
    first->takes = Notice::GoBackRequest;
    tree.notify(Notice::GoBackRequest);
    EXPECT_EQ(first->notices, std::vector<Notice>{Notice::GoBackRequest});
    EXPECT_TRUE(second->notices.empty());
    EXPECT_FALSE(tree.quit_requested());

    // Taking one notice takes only that one; outside a notice it does nothing.
    tree.take_notice();
    tree.notify(Notice::AppPaused);
    EXPECT_EQ(second->notices, std::vector<Notice>{Notice::AppPaused});
    first->takes.reset();
    tree.notify(Notice::GoBackRequest);
    EXPECT_EQ(second->notices.size(), 2u);
    EXPECT_TRUE(tree.quit_requested());
}

TEST(Input, NoticesReachEveryNode) {
    engine::SceneTree tree;
    auto* a = tree.root().add<Listener>("a");
    auto* b = a->add<Listener>("b");
    tree.set_auto_accept_quit(false);
    tree.notify(Notice::AppPaused);
    tree.notify(Notice::CloseRequest);
    EXPECT_EQ(b->notices, (std::vector<Notice>{Notice::AppPaused, Notice::CloseRequest}));
    EXPECT_FALSE(tree.quit_requested());
    tree.set_quit_on_go_back(false);
    tree.notify(Notice::GoBackRequest);
    EXPECT_FALSE(tree.quit_requested());
    tree.set_auto_accept_quit(true);
    tree.notify(Notice::CloseRequest);
    EXPECT_TRUE(tree.quit_requested());

    // A display change sends Resized once; the same display sends nothing.
    a->notices.clear();
    engine::DisplayInfo d = tree.display();
    d.size = {800, 600};
    tree.set_display(d);
    tree.set_display(d);
    EXPECT_EQ(a->notices, (std::vector<Notice>{Notice::Resized}));
    EXPECT_EQ(tree.viewport_size(), glm::vec2(800, 600));
}

}  // namespace
