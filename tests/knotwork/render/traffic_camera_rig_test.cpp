#include "knotwork/render/traffic_camera_rig.hpp"

#include <memory>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/scene/scene_tree.hpp"

namespace knotwork {
namespace {

using engine::InputEvent;

struct RigFixture : ::testing::Test {
    engine::SceneTree tree;
    TrafficCameraRig* rig = nullptr;
    std::vector<glm::vec2> taps;
    int pans = 0;

    void SetUp() override {
        auto made = std::make_unique<TrafficCameraRig>();
        made->tapped.connect([this](glm::vec2 p) { taps.push_back(p); });
        made->panned.connect([this] { ++pans; });
        EXPECT_EQ(made->orbit(), nullptr);  // no orbit before the tree
        rig = tree.root().add_child(std::move(made));
        ASSERT_NE(rig->orbit(), nullptr);
    }
    void touch(int i, bool down, glm::vec2 p) { tree.push_input(InputEvent::touch(i, down, p)); }
    void drag(int i, glm::vec2 from, glm::vec2 to) {
        tree.push_input(InputEvent::drag(i, to, to - from));
    }
};

TEST_F(RigFixture, PlacesItselfFromItsOrbitEveryFrame) {
    rig->orbit()->target = {200.0, -100.0, 0.3, 0.8, 250.0};
    rig->orbit()->snap();
    tree.frame(0.016);
    const auto want = TrafficCameraView::transform(rig->orbit()->view);
    EXPECT_NEAR(glm::length(rig->global_transform().origin - glm::vec3(want.origin)), 0.0f, 1e-3f);
    // The focus shows at the middle of the screen; a point behind does not show.
    const auto mid = rig->project_sim(200.0, 100.0, 0.0);
    ASSERT_TRUE(mid.has_value());
    const glm::vec2 size = tree.viewport_size();
    EXPECT_NEAR(mid->x, size.x / 2, 0.5f);
    EXPECT_NEAR(mid->y, size.y / 2, 0.5f);
    const glm::vec3 behind = glm::vec3(want.origin) + glm::vec3(want.basis[2]) * 50.0f;
    EXPECT_FALSE(rig->project_sim(behind.x, -behind.z, behind.y).has_value());
}

TEST_F(RigFixture, AShortPressIsATapAndALongerOnePans) {
    touch(0, true, {100, 100});
    drag(0, {100, 100}, {104, 103});
    touch(0, false, {104, 103});
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], glm::vec2(104, 103));
    EXPECT_EQ(pans, 0);

    const auto before = rig->orbit()->target;
    touch(0, true, {100, 100});
    drag(0, {100, 100}, {160, 100});
    drag(0, {160, 100}, {100, 100});  // back where it started: still no tap
    touch(0, false, {100, 100});
    EXPECT_EQ(taps.size(), 1u);
    EXPECT_EQ(pans, 2);
    EXPECT_NEAR(rig->orbit()->target.x, before.x, 1e-9);  // there and back again
}

TEST_F(RigFixture, PinchZoomsAndTwistTurns) {
    rig->rotate_enabled = false;
    const double dist = rig->orbit()->target.dist;
    touch(0, true, {500, 360});
    touch(1, true, {700, 360});
    drag(1, {700, 360}, {900, 360});  // fingers spread apart: zoom in
    EXPECT_NEAR(rig->orbit()->target.dist, dist * 0.5, 1e-6);
    EXPECT_TRUE(taps.empty());
    touch(1, false, {900, 360});
    touch(0, false, {500, 360});
    EXPECT_TRUE(taps.empty());  // a lifted pair is no tap

    rig->rotate_enabled = true;
    const double yaw = rig->orbit()->target.yaw;
    touch(0, true, {500, 360});
    touch(1, true, {700, 360});
    drag(1, {700, 360}, {500, 560});  // a quarter turn clockwise on screen
    EXPECT_NEAR(rig->orbit()->target.yaw - yaw, std::numbers::pi / 2, 1e-5);
}

TEST_F(RigFixture, FingerLiftedOverTheInterfaceIsForgotten) {
    // The interface takes everything after the press.
    tree.set_gui_input([](const InputEvent& e) { return e.is_touch() && !e.pressed; });
    touch(0, true, {100, 100});
    touch(0, false, {100, 100});
    EXPECT_EQ(taps.size(), 1u);
    tree.set_gui_input(nullptr);
    // The next press is a one-finger press again, not a pinch.
    const double dist = rig->orbit()->target.dist;
    touch(0, true, {100, 100});
    drag(0, {100, 100}, {300, 300});
    EXPECT_EQ(rig->orbit()->target.dist, dist);
    EXPECT_EQ(pans, 1);
}

TEST_F(RigFixture, WheelZooms) {
    const double dist = rig->orbit()->target.dist;
    tree.push_input(InputEvent::wheel_event({10, 10}, {0.0f, 1.0f}));
    EXPECT_NEAR(rig->orbit()->target.dist, dist * TrafficCameraRig::WHEEL_ZOOM, 1e-9);
}

// A rig of the app's kind: its set-up runs the base first, and its own
// per-frame step does the placing, so the base places nothing.
class OwnStepRig : public TrafficCameraRig {
public:
    bool orbit_in_set_up = false;
    int set_ups = 0;
    int steps = 0;

protected:
    void set_up() override {
        TrafficCameraRig::set_up();
        orbit_in_set_up = orbit() != nullptr;
        ++set_ups;
    }
    void process(double) override { ++steps; }
};

TEST(TrafficCameraRigSubclass, SetUpRunsTheBaseFirstAndOwnStepPlacesItself) {
    engine::SceneTree tree;
    auto* rig = tree.root().add<OwnStepRig>();
    EXPECT_TRUE(rig->orbit_in_set_up);
    EXPECT_EQ(rig->set_ups, 1);
    const glm::vec3 placed = rig->global_transform().origin;
    rig->orbit()->target = {500.0, 500.0, 1.0, 0.5, 100.0};
    rig->orbit()->snap();
    tree.frame(0.016);
    EXPECT_EQ(rig->steps, 1);
    EXPECT_EQ(rig->global_transform().origin, placed);
    // Leaving and entering the tree again sets nothing up a second time.
    auto kept = rig->parent()->remove_child(rig);
    tree.root().add_child(std::move(kept));
    EXPECT_EQ(rig->set_ups, 1);
}

}  // namespace
}  // namespace knotwork
