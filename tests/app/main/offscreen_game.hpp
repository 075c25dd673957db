#pragma once
// The game opened offscreen on the start map of seed 1, as the tests that
// play it or take its pictures open it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/view/city_camera_rig.hpp"
#include "app/main/main_app.hpp"
#include "app/main/main_scene.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow::testing {

inline MainApp::Result open_offscreen_game(glm::ivec2 size) {
    MainApp::Options o;
    o.size = size;
    o.offscreen = true;
    o.vsync = false;
    o.scene.seeds = [] { return std::int64_t{1}; };
    return MainApp::open(std::move(o));
}

// A test with the game open offscreen in a window of SIZE (Base: a plain or
// a parameterised gtest fixture): frames stepped by hand, roads built
// through the scene's undo history as the tool builds them, the camera put
// over a plan point and pictures written to the test output's folder `dir`.
template <class Base = ::testing::Test>
class OffscreenGame : public Base {
protected:
    static constexpr double FRAME = 1.0 / 30.0;

    explicit OffscreenGame(std::string dir, glm::ivec2 size = {960, 600}) : dir_(std::move(dir)), size_(size) {}

    void SetUp() override {
        auto made = open_offscreen_game(size_);
        ASSERT_TRUE(made.app) << made.error;
        app_ = std::move(made.app);
        frames(3);
    }
    void TearDown() override { app_.reset(); }

    MainScene& scene() const { return app_->scene(); }
    City& city() const { return app_->scene().city; }
    void frames(int n, double delta = FRAME) {
        for (int i = 0; i < n; ++i) app_->step(delta);
    }
    bool road(glm::dvec2 a, glm::dvec2 b) {
        const std::vector<glm::dvec2> line{a, b};
        return scene().history.run([&] { return city().add_road(line); }).ok;
    }
    // The camera over a plan point: yaw, pitch (radians) and distance; then
    // two frames for the views to follow.
    void look(glm::dvec2 at, double yaw, double pitch, double dist) {
        auto* o = scene().rig()->orbit();
        o->target = {at.x, -at.y, yaw, pitch, dist};
        o->snap();
        frames(2);
    }
    // The frame as a PNG in the test's folder of the test output.
    void picture(const std::string& name) {
        const auto dir = test_output_dir() / dir_;
        std::filesystem::create_directories(dir);
        const auto err = app_->write_frame(dir / (name + ".png"));
        EXPECT_FALSE(err.has_value()) << err.value_or("");
    }

    std::string dir_;
    glm::ivec2 size_;
    std::unique_ptr<MainApp> app_;
};

}  // namespace quarrow::testing
