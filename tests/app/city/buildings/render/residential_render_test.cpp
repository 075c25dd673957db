#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "app/city/view/city_look.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/transform3d.hpp"
#include "engine/scene/world_environment.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"
#include "tests/app/city/buildings/render/grown_models.hpp"
#include "tests/engine/gl/frame_checks.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"

// See city_look_render_test.cpp: Mesa's GLES libraries leave the leak check
// a thread block it cannot read.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace quarrow {
namespace {

using glm::vec3;
using quarrow::testing::add_instance;
using quarrow::testing::grown_size;
using quarrow::testing::GrownSize;
using quarrow::testing::placed;
using quarrow::testing::show;

constexpr int COUNT = 18;
constexpr float PLOT_W = 14.0f;
constexpr float PLOT_D = 18.0f;

// Plot i of the row: its centre on the plan, the street toward +y.
glm::vec2 plot_centre(int i) { return {(static_cast<float>(i) - (COUNT - 1) / 2.0f) * PLOT_W, 0.0f}; }

// The plan centre of the building on plot i, set back by its zone's yard.
glm::vec2 building_centre(int i) {
    const GrownSize s = grown_size(i);
    const float yard = static_cast<float>(LotModels::yard(1, i / 6));
    return plot_centre(i) + glm::vec2(0.0f, PLOT_D / 2 - yard - s.depth / 2);
}

engine::Transform3D stretched(glm::vec2 plan, float base, vec3 scale) {
    return placed(knotwork::TrafficMeshBuffer::to3(plan.x, plan.y, base), scale);
}

// All 18 residential models at MEDIUM, each on its lot, in one row under the
// map look, seen from the street.
class ResidentialRender : public ::testing::Test {
protected:
    static constexpr vec3 CAMERA{0.0f, 45.0f, -135.0f};
    static constexpr vec3 TARGET{0.0f, 8.0f, 0.0f};

    void SetUp() override {
        CityLook::set_map_saturation(1.0);
        ctx_ = std::make_unique<quarrow::testing::GlTestContext>(glm::ivec2(1440, 480));
        ASSERT_TRUE(ctx_->ok()) << ctx_->error();
    }

    // The row of lots, with the buildings on them or not.
    void build(bool with_buildings) {
        auto scene = std::make_unique<engine::Node>("Row");
        for (auto& light : CityLook::lights()) scene->add_child(std::move(light));
        auto env = CityLook::environment();
        CityLook::fog(*env, glm::length(CAMERA - TARGET));
        scene->add<engine::WorldEnvironment>(env);
        knotwork::TrafficMeshBuffer ground;
        ground.flat_quad({-400, -300}, {400, -300}, {400, 300}, {-400, 300}, 0.0f, CityLook::GRASS);
        auto ground_mesh = engine::Mesh::create();
        ground.commit_to(*ground_mesh, CityLook::map_lit());
        add_instance(*scene, "Ground", ground_mesh, {});
        const auto q = BuildingModels::MEDIUM;
        for (int k = 0; k < COUNT; ++k) {
            const std::string name = "Key" + std::to_string(k);
            add_instance(*scene, name + "Lot", LotModels::lot(k, q), stretched(plot_centre(k), 0.0f, {PLOT_W, 1.0f, PLOT_D}));
            if (!with_buildings) continue;
            const GrownSize s = grown_size(k);
            add_instance(*scene, name + "Body", BuildingModels::body(k, q),
                stretched(building_centre(k), 0.0f, {s.frontage, s.height, s.depth}));
            if (auto cap = BuildingModels::cap(k, q))
                add_instance(*scene, name + "Cap", cap, stretched(building_centre(k), s.height, {s.frontage, 1.0f, s.depth}));
        }
        camera_ = scene->add<engine::Camera>("Camera");
        camera_->fov = 40.0f;
        camera_->set_transform(engine::Transform3D::looking_at(CAMERA, TARGET));
        camera_->make_current();
        tree_.change_scene(std::move(scene));
        tree_.frame(0.0);  // a second scene is swapped in at the end of a frame
    }

    engine::Image draw(const std::string& name) {
        const engine::Image img = ctx_->render(tree_);
        checks_.check(*ctx_);
        checks_.keep(img, name + ".png");
        return img;
    }

    glm::u8vec4 at(const engine::Image& img, vec3 world) {
        if (const auto c = quarrow::testing::pixel_at(img, *camera_, world)) return *c;
        ADD_FAILURE() << "point off screen: " << world.x << ", " << world.y << ", " << world.z;
        return {};
    }

    std::unique_ptr<quarrow::testing::GlTestContext> ctx_;
    engine::SceneTree tree_;
    engine::Camera* camera_ = nullptr;
    quarrow::testing::FrameChecks checks_;
};

int distance(glm::u8vec4 a, glm::u8vec4 b) {
    return std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) + std::abs(int(a.b) - int(b.b));
}

TEST_F(ResidentialRender, EveryLotShowsItsBuilding) {
    build(false);
    const engine::Image lots = draw("residential_lots_medium");
    build(true);
    const engine::Image row = draw("residential_models_medium");
    EXPECT_EQ(ctx_->renderer().stats().program_builds, 0u);
    for (int k = 0; k < COUNT; ++k) {
        SCOPED_TRACE(::testing::Message() << "key " << k);
        const GrownSize s = grown_size(k);
        // A grid of points over the front of the building: most of them must
        // show something else than the bare lot behind.
        int changed = 0, points = 0;
        for (int i = 0; i < 7; ++i) {
            for (int j = 0; j < 5; ++j) {
                const glm::vec2 c = building_centre(k);
                const float dx = (-0.4f + 0.8f * float(i) / 6.0f) * s.frontage;
                const float h = (0.1f + 0.8f * float(j) / 4.0f) * s.height;
                const vec3 p = knotwork::TrafficMeshBuffer::to3(c.x + dx, c.y + s.depth / 2, h);
                ++points;
                if (distance(at(lots, p), at(row, p)) > 24) ++changed;
            }
        }
        EXPECT_GE(2 * changed, points) << "the building hardly shows: " << changed << " of " << points;
    }
}

}  // namespace
}  // namespace quarrow
