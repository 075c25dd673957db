#pragma once
#include <memory>
#include <optional>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/view/city_look.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/transform3d.hpp"
#include "engine/scene/world_environment.hpp"
#include "tests/engine/gl/frame_checks.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"

namespace quarrow::testing {

// An offscreen frame of the map under the map's lights and fog, seen by a
// plain camera: open() makes the context and a scene with the lights, the
// environment and the camera, to which the test adds its views before
// start(); look() aims the camera, draw() renders a frame, checks it and
// keeps it in the test output.
class MapRender : public ::testing::Test {
protected:
    // The scene to fill; false (with a failure) when there is no GL context.
    engine::Node* open(glm::ivec2 size) {
        CityLook::set_map_saturation(1.0);
        ctx_ = std::make_unique<GlTestContext>(size);
        EXPECT_TRUE(ctx_->ok()) << ctx_->error();
        if (!ctx_->ok()) return nullptr;
        scene_ = std::make_unique<engine::Node>("Main");
        for (auto& light : CityLook::lights()) scene_->add_child(std::move(light));
        env_ = CityLook::environment();
        scene_->add<engine::WorldEnvironment>(env_);
        camera_ = scene_->add<engine::Camera>("Camera");
        camera_->fov = 45.0f;
        camera_->near = 0.5f;
        camera_->far = 6000.0f;
        camera_->make_current();
        return scene_.get();
    }
    // Puts the filled scene in the tree.
    void start() {
        tree_.render_settings().msaa = 4;
        tree_.change_scene(std::move(scene_));
    }
    void look(glm::vec3 eye, glm::vec3 target) {
        camera_->set_transform(engine::Transform3D::looking_at(eye, target));
        CityLook::fog(*env_, glm::length(eye - target));
    }
    engine::Image draw(const std::string& name) {
        tree_.frame(0.016);
        const engine::Image img = ctx_->render(tree_);
        checks_.check(*ctx_);
        checks_.keep(img, name + ".png");
        return img;
    }
    std::optional<glm::u8vec4> at(const engine::Image& img, glm::vec3 w) const {
        return pixel_at(img, *camera_, w);
    }

    std::unique_ptr<GlTestContext> ctx_;
    engine::SceneTree tree_;
    std::unique_ptr<engine::Node> scene_;
    std::shared_ptr<engine::Environment> env_;
    engine::Camera* camera_ = nullptr;
    FrameChecks checks_;
};

}  // namespace quarrow::testing
