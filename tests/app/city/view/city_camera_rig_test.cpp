/*
 * Feeds touch, mouse, wheel, key and focus events through a scene tree into a CityCameraRig and
 * checks the orbit target, the locked gesture and the signals that come out. The rig's static
 * helpers for scaling, clamping, classifying, zooming, ray casting and placing are called directly
 * with plain values, without a tree. Fixture tests share a log of signal strings and a pan
 * counter, which a test clears when only the next stroke matters. Input changes the target at
 * once, while the camera's own position and the look height need frames to follow. Ground points
 * are map coordinates, whose y is the negated world z.
 */
#include "app/city/view/city_camera_rig.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city_terrain.hpp"
#include "engine/scene/input_event.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow {
namespace {

using engine::InputEvent;
using Gesture = CityCameraRig::Gesture;
using Pose = knotwork::TrafficCameraView::Pose;

// Built on the first call and kept for the whole run, so tests that need hills share one map. It
// is const because a change by one test would show up in the others.
const CityTerrain& hilly_terrain() {
    static const CityTerrain t = CityTerrain::generate(1);
    return t;
}

// A rig in a tree on a 1280 x 720 screen of 320 dots per inch (2 pixels a
// dp), with every signal it sends written down.
class CityCameraRigTest : public ::testing::Test {
protected:
    // The tree takes over the scene, and rig_ stays a borrowed pointer into it. The orbit is
    // asserted last because the tests dereference it without asking again; a fatal failure here
    // keeps the test body from running.
    void SetUp() override {
        engine::DisplayInfo d;
        d.dpi = 320.0f;
        tree_.set_display(d);
        auto scene = std::make_unique<engine::Node>("Scene");
        rig_ = scene->add<CityCameraRig>();
        tree_.change_scene(std::move(scene));
        ASSERT_NE(rig_->orbit(), nullptr);
        rig_->tapped.connect([this](glm::vec2 p) { log("tap", p); });
        rig_->draw_started.connect([this](glm::vec2 p) { log("start", p); });
        rig_->draw_moved.connect([this](glm::vec2 p) { log("move", p); });
        rig_->draw_ended.connect([this](glm::vec2 p) { log("end", p); });
        rig_->draw_cancelled.connect([this] { events_.push_back("cancel"); });
        rig_->panned.connect([this] { ++pans_; });
    }

    void log(const char* what, glm::vec2 p) {
        // The casts drop fractions, so a log entry holds whole pixels and can be compared as text,
        // for example "tap 412,310".
        events_.push_back(std::string(what) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }

    // Remembers where the finger went down, because move and the short release work from that
    // position. A finger must be pressed before it is moved, or its first drag would carry a wrong
    // relative motion.
    void press(int finger, glm::vec2 at) { tree_.push_input(InputEvent::touch(finger, true, at)); fingers_[finger] = at; }
    // Lifts at a place of the test's choosing, which may differ from the last move, and leaves the
    // remembered position as it was.
    void release(int finger, glm::vec2 at) { tree_.push_input(InputEvent::touch(finger, false, at)); }
    void release(int finger) { release(finger, fingers_[finger]); }
    void move(int finger, glm::vec2 to) {
        // A drag carries both the new position and the step from the last one, so the remembered
        // position may be updated only after the event is built.
        tree_.push_input(InputEvent::drag(finger, to, to - fingers_[finger]));
        fingers_[finger] = to;
    }
    // Moves a finger in small steps, as a screen reports it.
    void slide(int finger, glm::vec2 to, int steps = 8) {
        // Copied, since move overwrites the remembered position on each step. From 300,300 to
        // 400,340 in 4 steps the finger visits 325,310, then 350,320, 375,330 and 400,340.
        const glm::vec2 from = fingers_[finger];
        for (int k = 1; k <= steps; ++k) move(finger, from + (to - from) * (float(k) / float(steps)));
    }

    // A live reference into the orbit: a test that compares with an earlier state must copy the
    // Pose before it sends input.
    Pose& target() { return rig_->orbit()->target; }

    engine::SceneTree tree_;
    CityCameraRig* rig_ = nullptr;
    std::map<int, glm::vec2> fingers_;
    std::vector<std::string> events_;
    int pans_ = 0;
};

TEST(CityCameraRigScale, DpScaleFollowsTheScreenDensity) {
    struct Case {
        double dpi, stretch;
        float want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The scale is dpi / 160 / stretch: 480 dpi at stretch 1.5 gives 3 / 1.5 = 2. A screen of 100
    // dpi, or one with a zero or infinite density, gives 1. A stretch that is zero, negative or
    // infinite counts as 1, and a tiny one is bounded: 0.001 gives 200, not 2000.
    for (const Case c : {Case{160, 1, 1}, Case{480, 1, 3}, Case{480, 1.5, 2}, Case{100, 1, 1}, Case{0, 1, 1},
                         Case{inf, 1, 1}, Case{320, 0, 2}, Case{320, -1, 2}, Case{320, inf, 2}, Case{320, 0.001, 200}}) {
        EXPECT_FLOAT_EQ(CityCameraRig::dp_scale(c.dpi, c.stretch), c.want) << c.dpi << " dpi, stretch " << c.stretch;
    }
}

// A target from a damaged or foreign save never leaves the orbit's limits.
TEST(CityCameraRigRestore, ASavedTargetIsKeptWithinTheOrbitsLimits) {
    // Home matters here as well as the limits, because its values stand in for fields that are not
    // finite.
    knotwork::TrafficCameraView limits;
    limits.min_dist = 30.0;
    limits.max_dist = 900.0;
    limits.max_radius = 1000.0;
    limits.home = {0.0, 0.0, 0.3, 0.9, 400.0};
    using View = knotwork::TrafficCameraView;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Pose in;
        Pose out;
    };
    // A point off the map is pulled straight towards the origin: (3000, -4000) is 5000 away, so
    // both parts shrink by 1000 / 5000 to (600, -800). Yaw is not limited but brought back by
    // whole turns, here four. In the last case each broken field takes its value from home, so a
    // pitch of minus infinity becomes 0.9 and not MIN_PITCH.
    const Case cases[] = {
        {"inside", {100.0, -200.0, 1.0, 0.8, 500.0}, {100.0, -200.0, 1.0, 0.8, 500.0}},
        {"too steep", {0.0, 0.0, 0.0, 3.0, 500.0}, {0.0, 0.0, 0.0, View::MAX_PITCH, 500.0}},
        {"under the ground", {0.0, 0.0, 0.0, -1.0, 500.0}, {0.0, 0.0, 0.0, View::MIN_PITCH, 500.0}},
        {"too near", {0.0, 0.0, 0.0, 0.8, 0.0}, {0.0, 0.0, 0.0, 0.8, 30.0}},
        {"too far", {0.0, 0.0, 0.0, 0.8, 1e9}, {0.0, 0.0, 0.0, 0.8, 900.0}},
        {"off the map", {3000.0, -4000.0, 0.0, 0.8, 500.0}, {600.0, -800.0, 0.0, 0.8, 500.0}},
        {"turned many times", {0.0, 0.0, 0.5 + 8.0 * std::numbers::pi, 0.8, 500.0}, {0.0, 0.0, 0.5, 0.8, 500.0}},
        {"not finite", {nan, inf, nan, -inf, nan}, {0.0, 0.0, 0.3, 0.9, 400.0}},
    };
    for (const Case& c : cases) {
        const Pose p = CityCameraRig::clamped(c.in, limits);
        EXPECT_NEAR(p.x, c.out.x, 1e-9) << c.name;
        EXPECT_NEAR(p.z, c.out.z, 1e-9) << c.name;
        EXPECT_NEAR(p.yaw, c.out.yaw, 1e-9) << c.name;
        EXPECT_NEAR(p.pitch, c.out.pitch, 1e-9) << c.name;
        EXPECT_NEAR(p.dist, c.out.dist, 1e-9) << c.name;
    }
}

TEST_F(CityCameraRigTest, ARestoredTargetIsClampedAndTakenAtOnce) {
    rig_->orbit()->max_dist = 900.0;
    rig_->restore_target({50.0, 60.0, 0.2, 9.0, 5000.0});
    // Exact equality holds because fields within the limits pass through untouched and the other
    // two become the limits themselves.
    EXPECT_EQ(target(), (Pose{50.0, 60.0, 0.2, knotwork::TrafficCameraView::MAX_PITCH, 900.0}));
    // No frame has run, so the view must have jumped to the target instead of easing towards it.
    EXPECT_EQ(rig_->orbit()->view, target());
}

TEST_F(CityCameraRigTest, AReleaseWithinNineDpIsATap) {
    EXPECT_FLOAT_EQ(rig_->px_per_dp, 2.0f);
    EXPECT_FLOAT_EQ(rig_->dp(CityCameraRig::TAP_SLOP_DP), 18.0f);
    // Moves within the slop change nothing, not even the view.
    const Pose before = target();
    // The move ends about 14.1 pixels from the press and the release lies about 15.6 away, both
    // under the 18 pixel slop. The tap is reported at the release point, 412,310.
    press(0, {400, 300});
    move(0, {410, 310});
    release(0, {412, 310});
    EXPECT_EQ(target(), before);
    // 18 pixels away is beyond 9 dp.
    press(0, {400, 300});
    // There is no move event in this stroke, so the release position alone has to rule out the
    // tap. It lies exactly at the slop, which shows that the limit itself is already too far.
    release(0, {418, 300});
    // A press that moved further and came back is no tap, and it panned.
    press(0, {400, 300});
    // Goes 60 pixels out and returns to 1 pixel from the press. The furthest point of the stroke
    // decides, not where it ends.
    slide(0, {460, 300});
    slide(0, {401, 300});
    release(0, {401, 300});
    // One entry for three strokes: neither the second nor the third added a tap.
    EXPECT_EQ(events_, (std::vector<std::string>{"tap 412,310"}));
    EXPECT_GT(pans_, 0);
    EXPECT_NE(target(), before);
}

TEST_F(CityCameraRigTest, OneFingerDrawsOnlyWhereTheToolAllowsElseItPans) {
    struct Case {
        bool tool;
        bool allowed;
        bool draws;
    };
    // Drawing needs both the tool and the check's consent; the first two cases each lack one of
    // them and must pan.
    for (const Case c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << ", allowed " << c.allowed);
        events_.clear();
        pans_ = 0;
        rig_->draw_tool = c.tool;
        // Set anew on each pass before the press, since it answers with that pass's case.
        rig_->draw_check = [&c](glm::vec2) { return c.allowed; };
        const Pose before = target();
        press(0, {300, 300});
        slide(0, {400, 340}, 4);
        release(0);
        if (c.draws) {
            // The drawing starts at the press point and not where the finger left the slop, so the
            // first stretch of the stroke is not lost.
            EXPECT_EQ(events_.front(), "start 300,300");
            EXPECT_EQ(events_.back(), "end 400,340");
            // A start, at least one move and an end.
            EXPECT_GE(events_.size(), 3u);
            EXPECT_EQ(pans_, 0);
            EXPECT_EQ(target(), before);
        } else {
            EXPECT_TRUE(events_.empty()) << events_.front();
            EXPECT_GT(pans_, 0);
            EXPECT_NE(target(), before);
        }
        EXPECT_FALSE(rig_->drawing);
    }
}

TEST_F(CityCameraRigTest, ASecondFingerCancelsADrawingAndNoTapFollows) {
    rig_->draw_tool = true;
    press(0, {300, 300});
    slide(0, {360, 300}, 3);
    // Each of the three steps is 20 pixels, so the first one already passes the slop of 18.
    // Without a drawing under way the rest of the test would prove nothing.
    ASSERT_TRUE(rig_->drawing);
    // Touching down is enough to cancel; the second finger does not have to move.
    press(1, {600, 300});
    EXPECT_FALSE(rig_->drawing);
    // Finger 1 never moved and would count as a tap on its own. The last log entry must still be
    // the cancel, so neither release may add a tap or an end.
    release(1);
    release(0);
    EXPECT_EQ(events_.front(), "start 300,300");
    EXPECT_EQ(events_.back(), "cancel");
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "cancel"), 1);
}

TEST_F(CityCameraRigTest, LosingFocusForgetsTheFingersSoTapsKeepWorking) {
    rig_->draw_tool = true;
    press(0, {300, 300});
    slide(0, {360, 300}, 3);
    // The window loses focus with the finger down; its release never comes.
    tree_.notify(engine::Notice::FocusOut);
    EXPECT_FALSE(rig_->drawing);
    EXPECT_EQ(events_.back(), "cancel");
    events_.clear();
    // Finger 0 was never released. If the rig still counted it, this press would be a second
    // finger and no tap would come. The tool is still on, so this also shows that a press without
    // movement taps and does not draw.
    press(1, {500, 400});
    release(1);
    EXPECT_EQ(events_, (std::vector<std::string>{"tap 500,400"}));
}

TEST(CityCameraRigClassify, TellsTheTwoFingerGestures) {
    struct Case {
        const char* what;
        // a0 and b0 are where the two fingers began, a1 and b1 where they are now.
        glm::vec2 a0, b0, a1, b1;
        bool rotate, tilt;
        Gesture want;
    };
    const float lock = 15.0f;
    // In the first case both fingers moved 10, less than the lock of 15, so nothing is decided.
    // Opposite moves along the joining line zoom, and opposite moves across it rotate. Moves in
    // the same direction pan unless they are nearly vertical: (2, 30) tilts, (20, 30) does not. A
    // gesture that is switched off falls back to its neighbour, rotation to zoom and tilt to pan.
    const Case cases[] = {
        {"both under the lock", {0, 0}, {100, 0}, {10, 0}, {100, 10}, true, true, Gesture::NONE},
        {"apart along the line", {0, 0}, {100, 0}, {-20, 0}, {120, 0}, true, true, Gesture::ZOOM},
        {"pinched", {0, 0}, {200, 0}, {30, 0}, {170, 0}, true, true, Gesture::ZOOM},
        {"twisted", {0, 0}, {100, 0}, {0, -20}, {100, 20}, true, true, Gesture::ROTATE},
        {"twisted, turning off", {0, 0}, {100, 0}, {0, -20}, {100, 20}, false, true, Gesture::ZOOM},
        {"together sideways", {0, 0}, {100, 0}, {30, 5}, {130, 5}, true, true, Gesture::PAN},
        {"together down", {0, 0}, {100, 0}, {2, 30}, {102, 30}, true, true, Gesture::TILT},
        {"together down, tilting off", {0, 0}, {100, 0}, {2, 30}, {102, 30}, true, false, Gesture::PAN},
        {"down but too slanted", {0, 0}, {100, 0}, {20, 30}, {120, 30}, true, true, Gesture::PAN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CityCameraRig::classify({.a0 = c.a0, .b0 = c.b0, .a1 = c.a1, .b1 = c.b1},
                                          {.lock = lock, .can_rotate = c.rotate, .can_tilt = c.tilt}),
                  c.want)
            << c.what;
    }
}

TEST_F(CityCameraRigTest, AZoomStaysLockedUntilTheFingersLift) {
    press(0, {500, 360});
    press(1, {700, 360});
    const double dist = target().dist;
    // One finger moves 60 pixels along the joining line, so the gap grows from 200 to 260 pixels
    // while the other finger rests.
    slide(0, {440, 360}, 4);
    ASSERT_EQ(rig_->gesture, Gesture::ZOOM);
    EXPECT_LT(target().dist, dist);  // spreading zooms in
    // Now both move the same way: still zooming, never a pan.
    pans_ = 0;
    const double zoomed = target().dist;
    slide(0, {440, 200}, 4);
    slide(1, {700, 200}, 4);
    EXPECT_EQ(rig_->gesture, Gesture::ZOOM);
    EXPECT_EQ(pans_, 0);
    EXPECT_NE(target().dist, zoomed);
    // Lifting one of the two fingers already ends the gesture. The finger left behind must not
    // turn into a tap when it lifts.
    release(0);
    EXPECT_EQ(rig_->gesture, Gesture::NONE);
    release(1);
    EXPECT_TRUE(events_.empty());
}

TEST_F(CityCameraRigTest, TwoFingersTiltAndTurn) {
    const double pitch = target().pitch;
    press(0, {500, 300});
    press(1, {700, 300});
    // Both fingers down together, as a hand moves them.
    for (int k = 1; k <= 4; ++k) {
        // The fingers take turns in steps of 10 pixels, so they are never more than that apart in
        // height. Sliding one the whole way first would look like a turn, as the second half of
        // this test does on purpose.
        move(0, {500.0f, 300.0f + 10.0f * float(k)});
        move(1, {700.0f, 300.0f + 10.0f * float(k)});
    }
    EXPECT_EQ(rig_->gesture, Gesture::TILT);
    EXPECT_NE(target().pitch, pitch);
    // Both fingers must lift, because a gesture stays locked and the next stroke has to be
    // classified afresh.
    release(0);
    release(1);

    const double yaw = target().yaw;
    press(0, {500, 300});
    press(1, {700, 300});
    // Only one finger moves, across the joining line, while the other rests as the pivot.
    slide(0, {500, 200}, 4);
    EXPECT_EQ(rig_->gesture, Gesture::ROTATE);
    EXPECT_NE(target().yaw, yaw);
}

TEST(CityCameraRigZoom, ThePointUnderTheFocusStaysPut) {
    knotwork::TrafficCameraView view;
    view.target = Pose{120.0, -80.0, 0.7, 0.9, 600.0};
    const glm::vec2 size(1280, 720);
    for (const glm::vec2 focus : {glm::vec2(640, 360), glm::vec2(100, 650), glm::vec2(1200, 300)}) {
        for (const double factor : {0.5, 0.9, 1.6}) {
            SCOPED_TRACE(testing::Message() << focus.x << ", " << focus.y << " by " << factor);
            // Read on each pass because the view is not reset: the three factors take 600 to 300,
            // 270 and then 432, where the next focus begins.
            const double dist = view.target.dist;
            // Measured through the target's transform and not the eased view, since the zoom
            // changes the target. Focus, size and field of view must be the same in all three
            // calls, or the points could not be compared.
            const auto before = CityCameraRig::view_ground(view.transform(view.target), focus, size, 50.0);
            ASSERT_TRUE(before);
            CityCameraRig::zoom_view_at(view, factor, focus, size, 50.0);
            const auto after = CityCameraRig::view_ground(view.transform(view.target), focus, size, 50.0);
            ASSERT_TRUE(after);
            EXPECT_NEAR(after->x, before->x, 1e-6);
            EXPECT_NEAR(after->y, before->y, 1e-6);
            EXPECT_NEAR(view.target.dist, dist * factor, 1e-9);
        }
    }
    // Above the horizon there is no ground: the zoom stays, unshifted.
    view.target = Pose{10.0, 20.0, 0.0, 0.2, 600.0};
    // At a pitch of only 0.2 the ray through the top edge of the screen rises above the horizon.
    // The distance is still halved from 600 to 300, while x and z keep their exact values.
    CityCameraRig::zoom_view_at(view, 0.5, {640, 0}, size, 50.0);
    EXPECT_EQ(view.target.x, 10.0);
    EXPECT_EQ(view.target.z, 20.0);
    EXPECT_EQ(view.target.dist, 300.0);
    EXPECT_FALSE(CityCameraRig::view_ground(view.transform(view.target), {0, 0}, {0.5f, 720}, 50.0));
}

TEST_F(CityCameraRigTest, WheelZoomsAtTheCursor) {
    tree_.frame(0.0);
    const glm::vec2 cursor(1000, 600);
    // Taken from the target, which the wheel changes at once, so no frame is needed between the
    // two measurements.
    const auto before = CityCameraRig::view_ground(rig_->orbit()->transform(target()), cursor, {1280, 720}, rig_->fov);
    const double dist = target().dist;
    tree_.push_input(InputEvent::wheel_event(cursor, {0.0f, 1.0f}));
    EXPECT_LT(target().dist, dist);
    const auto after = CityCameraRig::view_ground(rig_->orbit()->transform(target()), cursor, {1280, 720}, rig_->fov);
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(after->x, before->x, 1e-6);
    EXPECT_NEAR(after->y, before->y, 1e-6);
}

TEST_F(CityCameraRigTest, MouseAndKeysMoveTheViewOnTheDesktop) {
    // The left button drags like a finger.
    Pose was = target();
    // The drag is 60 pixels, well past the slop, so the release logs no tap.
    tree_.push_input(InputEvent::mouse_button(engine::MouseButton::Left, true, {300, 300}));
    tree_.push_input(InputEvent::mouse_motion({360, 300}, {60, 0}, 1u));
    tree_.push_input(InputEvent::mouse_button(engine::MouseButton::Left, false, {360, 300}));
    EXPECT_NE(target().x, was.x);
    EXPECT_TRUE(events_.empty());
    // The right button turns across and tilts up and down.
    was = target();
    tree_.push_input(InputEvent::mouse_button(engine::MouseButton::Right, true, {300, 300}));
    // The last argument tells which button is held: 1u goes with the left one above, 2u with the
    // right one. Sideways motion must leave the pitch exactly as it was.
    tree_.push_input(InputEvent::mouse_motion({340, 300}, {40, 0}, 2u));
    EXPECT_NE(target().yaw, was.yaw);
    EXPECT_EQ(target().pitch, was.pitch);
    tree_.push_input(InputEvent::mouse_motion({340, 330}, {0, 30}, 2u));
    EXPECT_NE(target().pitch, was.pitch);
    EXPECT_EQ(target().x, was.x);
    struct Case {
        engine::Key key;
        double Pose::*field;
    };
    // Each key is paired with the one pose field it must change. push_input returns true for a key
    // that was used, and false for F5 below, which is left for others.
    for (const Case c : {Case{engine::Key::Left, &Pose::x}, Case{engine::Key::Up, &Pose::z},
                         Case{engine::Key::Q, &Pose::yaw}, Case{engine::Key::PageDown, &Pose::pitch},
                         Case{engine::Key::Equal, &Pose::dist}, Case{engine::Key::Minus, &Pose::dist}}) {
        const double v = target().*c.field;
        EXPECT_TRUE(tree_.push_input(InputEvent::key_event(c.key, true)));
        EXPECT_NE(target().*c.field, v) << static_cast<int>(c.key);
    }
    EXPECT_FALSE(tree_.push_input(InputEvent::key_event(engine::Key::F5, true)));
}

TEST(CityCameraRigRay, MeetsTheGroundOrNothing) {
    // No terrain or a flat one: the plane at height 0.
    const CityTerrain flat;
    for (const CityTerrain* t : {static_cast<const CityTerrain*>(nullptr), &flat}) {
        // The direction has length 1 and falls 0.8 per metre, so 100 m of height take 125 m of
        // ray. That adds 125 * 0.6 = 75 to x, giving 85, and z stays at -20, which is map y 20.
        const auto hit = CityCameraRig::ray_ground({10, 100, -20}, {0.6, -0.8, 0}, t);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->x, 85.0, 1e-9);
        EXPECT_NEAR(hit->y, 20.0, 1e-9);
        EXPECT_FALSE(CityCameraRig::ray_ground({0, 100, 0}, {1, 0, 0}, t));   // parallel
        EXPECT_FALSE(CityCameraRig::ray_ground({0, 100, 0}, {0, 1, 0}, t));   // away
    }
    // On hills the hit lies on the surface along the ray.
    const CityTerrain& t = hilly_terrain();
    for (const glm::dvec3 dir : {glm::dvec3(0.3, -0.5, -0.8), glm::dvec3(-0.9, -0.2, 0.1), glm::dvec3(0, -1, 0)}) {
        const glm::dvec3 from(-300, 400, 250);
        const auto hit = CityCameraRig::ray_ground(from, dir, &t);
        ASSERT_TRUE(hit);
        const glm::dvec3 d = glm::normalize(dir);
        // The distance along the ray, found from the horizontal distance to the hit divided by the
        // horizontal part of the unit direction. The hit's y is negated to get back to world z.
        const double s = glm::length(glm::dvec2(hit->x - from.x, -hit->y - from.z)) / glm::length(glm::dvec2(d.x, d.z));
        // Straight down the horizontal part is zero and s has no meaning, so the surface height is
        // used and this direction only shows that there is a hit.
        const double ray_h = std::abs(d.y) > 0.99 ? t.surface_at(hit->x, hit->y) : from.y + d.y * s;
        EXPECT_NEAR(ray_h, t.surface_at(hit->x, hit->y), 0.01);
    }
    // Level above every hill: nothing within 20 km.
    EXPECT_FALSE(CityCameraRig::ray_ground({0, 400, 0}, {1, 0, 0.2}, &t));
}

TEST_F(CityCameraRigTest, TheCameraStaysEightMetresAboveTheSurface) {
    const CityTerrain& t = hilly_terrain();
    rig_->terrain = &t;
    // Zoomed all the way in, low, at a hillside: the orbit would put the
    // camera into the hill behind the focus.
    knotwork::TrafficCameraView& o = *rig_->orbit();
    // Lowered along with the target's distance, so that the orbit's own limit does not keep the
    // camera further out.
    o.min_dist = 5.0;
    double worst = 1e9;
    for (int k = 0; k < 16; ++k) {
        // Sixteen poses on a line across the map from (-2400, 1800) to (2100, -1200), each looking
        // another way.
        o.target = Pose{-2400.0 + 300.0 * k, 1800.0 - 200.0 * k, 0.4 * k, 0.15, 5.0};
        // One second of frames for each pose. The height is taken on every frame, so the glide
        // from one pose to the next is covered as well as the rest position.
        for (int f = 0; f < 30; ++f) {
            tree_.frame(1.0 / 30.0);
            const glm::vec3 eye = rig_->global_transform().origin;
            worst = std::min(worst, eye.y - t.surface_at(eye.x, -eye.z));
        }
    }
    EXPECT_GE(worst, CityCameraRig::CLEARANCE - 1e-3);
    EXPECT_LT(worst, CityCameraRig::CLEARANCE + 1.0);  // the floor did act

    // place on its own: raised by the look height, else held at the floor.
    CityCameraRig::Placement p;
    p.origin = {100.0, 50.0, -200.0};
    EXPECT_EQ(CityCameraRig::place(p, nullptr, 3.0).origin.y, 53.0);
    // 50 - 1000 is far below the ground, so the floor decides: the surface at map point (100,
    // 200), from z -200, plus 8.
    EXPECT_NEAR(CityCameraRig::place(p, &t, -1000.0).origin.y, t.surface_at(100.0, 200.0) + 8.0, 1e-9);
}

TEST_F(CityCameraRigTest, LookHeightFollowsTheGroundUnderTheView) {
    const CityTerrain& t = hilly_terrain();
    rig_->terrain = &t;
    knotwork::TrafficCameraView& o = *rig_->orbit();
    o.target = Pose{-1500.0, 1200.0, 0.0, 0.9, 300.0};
    // View and look height both jump, so the first comparison contains no easing.
    o.snap();
    rig_->snap_height();
    const double want = t.surface_at(-1500.0, -1200.0);
    EXPECT_DOUBLE_EQ(rig_->look_height, want);
    rig_->look_height = 0.0;
    tree_.frame(0.1);
    // From 0, one frame of 0.1 s covers 1 - exp(-8 * 0.1), about 55 percent of the way. The 60
    // frames below add 3 s, after which the remainder is far below the tolerance.
    EXPECT_NEAR(rig_->look_height, want * (1.0 - std::exp(-0.8)), 1e-9);
    for (int f = 0; f < 60; ++f) tree_.frame(0.05);
    EXPECT_NEAR(rig_->look_height, want, 1e-3);
}

}  // namespace
}  // namespace quarrow
