#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "engine/scene/node.hpp"
#include "gl_test_context.hpp"

namespace {

using engine::InputEvent;
using engine::Notice;
using T = InputEvent::Type;

class Recorder : public engine::Node {
public:
    Recorder() : Node("Recorder") {}
    std::vector<InputEvent> events;
    std::vector<Notice> notices;

protected:
    bool unhandled_input(const InputEvent& e) override {
        events.push_back(e);
        return true;
    }
    void notification(Notice n) override { notices.push_back(n); }
};

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

TEST(SdlWindow, EventsReachTheTreeInPixels) {
    quarrow::testing::GlTestContext ctx({320, 240});
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    engine::SceneTree tree;
    tree.set_touch_from_mouse(false);
    tree.set_mouse_from_touch(false);
    tree.set_quit_on_go_back(false);
    auto* rec = tree.root().add<Recorder>();
    ctx.window().pump_events(tree);  // whatever the window said on opening
    rec->events.clear();
    rec->notices.clear();
    const glm::vec2 px(ctx.window().drawable_size());
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(ctx.window().sdl_window(), &ww, &wh);
    const glm::vec2 per_point = px / glm::vec2(float(ww), float(wh));

    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    push(e);
    e.type = SDL_FINGERMOTION;
    e.tfinger.x = 0.75f;
    e.tfinger.dx = 0.25f;
    e.tfinger.dy = 0.5f;
    push(e);
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 40;
    e.motion.y = 30;
    e.motion.xrel = 4;
    e.motion.yrel = -2;
    push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 20;
    e.button.clicks = 2;
    push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_AC_BACK;
    push(e);
    ctx.window().pump_events(tree);

    ASSERT_EQ(rec->events.size(), 4u);
    const InputEvent& down = rec->events[0];
    EXPECT_EQ(down.type, T::Touch);
    EXPECT_EQ(down.index, 0);
    EXPECT_TRUE(down.pressed);
    EXPECT_EQ(down.position, px * glm::vec2(0.5f, 0.25f));
    const InputEvent& drag = rec->events[1];
    EXPECT_EQ(drag.type, T::Drag);
    EXPECT_EQ(drag.index, 0);
    EXPECT_EQ(drag.position, px * glm::vec2(0.75f, 0.25f));
    EXPECT_EQ(drag.relative, px * glm::vec2(0.25f, 0.5f));
    const InputEvent& motion = rec->events[2];
    EXPECT_EQ(motion.type, T::MouseMotion);
    EXPECT_EQ(motion.position, glm::vec2(40, 30) * per_point);
    EXPECT_EQ(motion.relative, glm::vec2(4, -2) * per_point);
    const InputEvent& click = rec->events[3];
    EXPECT_EQ(click.type, T::MouseButton);
    EXPECT_EQ(click.button, engine::MouseButton::Left);
    EXPECT_TRUE(click.pressed);
    EXPECT_TRUE(click.double_click);
    EXPECT_EQ(click.position, glm::vec2(10, 20) * per_point);
    EXPECT_EQ(rec->notices, std::vector<Notice>{Notice::GoBackRequest});
}

// The platform's own twins (a mouse made from a finger, a finger made from
// the mouse) never reach the tree, which makes its own: one physical press
// counts once, also when the environment asks the platform for twins.
TEST(SdlWindow, ThePlatformsTwinsAreDropped) {
    setenv("SDL_TOUCH_MOUSE_EVENTS", "1", 1);
    setenv("SDL_MOUSE_TOUCH_EVENTS", "1", 1);
    quarrow::testing::GlTestContext ctx({320, 240});
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_TOUCH_MOUSE_EVENTS, SDL_TRUE));
    EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_MOUSE_TOUCH_EVENTS, SDL_TRUE));
    unsetenv("SDL_TOUCH_MOUSE_EVENTS");
    unsetenv("SDL_MOUSE_TOUCH_EVENTS");
    engine::SceneTree tree;
    tree.set_touch_from_mouse(false);
    tree.set_mouse_from_touch(false);
    auto* rec = tree.root().add<Recorder>();
    ctx.window().pump_events(tree);
    rec->events.clear();

    SDL_Event e{};
    for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERMOTION, SDL_FINGERUP}) {
        e = {};
        e.type = type;
        e.tfinger.touchId = SDL_MOUSE_TOUCHID;
        e.tfinger.fingerId = 3;
        e.tfinger.x = 0.5f;
        e.tfinger.y = 0.5f;
        push(e);
    }
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        e = {};
        e.type = type;
        e.button.which = SDL_TOUCH_MOUSEID;
        e.button.button = SDL_BUTTON_LEFT;
        push(e);
    }
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = SDL_TOUCH_MOUSEID;
    push(e);
    // A real finger and a real mouse press go through.
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 4;
    push(e);
    e.type = SDL_FINGERUP;
    push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    push(e);
    ctx.window().pump_events(tree);

    ASSERT_EQ(rec->events.size(), 3u);
    EXPECT_EQ(rec->events[0].type, T::Touch);
    EXPECT_TRUE(rec->events[0].pressed);
    EXPECT_EQ(rec->events[1].type, T::Touch);
    EXPECT_FALSE(rec->events[1].pressed);
    EXPECT_EQ(rec->events[2].type, T::MouseButton);
    for (const InputEvent& ev : rec->events) EXPECT_FALSE(ev.emulated);
}

// The app's lifecycle as the system tells it: sent to the background (a
// phone's home button, a minimised window) pauses the app, and a quit (the
// window's close button, the system ending the app) asks it to close, which
// the tree then accepts once every node has heard it.
TEST(SdlWindow, LifecycleEventsReachTheTreeAsNotices) {
    quarrow::testing::GlTestContext ctx({320, 240});
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    engine::SceneTree tree;
    tree.set_quit_on_go_back(false);
    auto* rec = tree.root().add<Recorder>();
    ctx.window().pump_events(tree);
    rec->notices.clear();
    const struct {
        Uint32 type;
        Notice notice;
    } cases[] = {
        {SDL_APP_WILLENTERBACKGROUND, Notice::AppPaused},
        {SDL_APP_DIDENTERFOREGROUND, Notice::AppResumed},
        {SDL_APP_TERMINATING, Notice::CloseRequest},
        {SDL_QUIT, Notice::CloseRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        rec->notices.clear();
        SDL_Event e{};
        e.type = c.type;
        push(e);
        ctx.window().pump_events(tree);
        EXPECT_EQ(rec->notices, std::vector<Notice>{c.notice});
    }
    EXPECT_TRUE(tree.quit_requested());
}

}  // namespace
