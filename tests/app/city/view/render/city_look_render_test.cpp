#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/view/city_look.hpp"
#include "engine/core/log.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/srgb.hpp"
#include "engine/scene/transform3d.hpp"
#include "engine/scene/world_environment.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"
#include "tests/engine/gl/frame_checks.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"
#include "tests/support/test_paths.hpp"

// The leak check at the end of a sanitizer run follows each thread's dynamic
// TLS by watching __tls_get_addr. In a process whose only context is GLES,
// Mesa's libraries leave it a block it cannot read, and the check crashes
// after every test has passed. Our own thread-locals are static TLS in the
// program, which the check reads without this. (Unused without ASan.)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace quarrow {
namespace {

using glm::vec3;
using quarrow::testing::decode;
using quarrow::testing::encode;
using quarrow::testing::expect_levels;
using quarrow::testing::show;

float luminance(vec3 linear) { return glm::dot(linear, vec3(0.2126f, 0.7152f, 0.0722f)); }

// The frame is 8 bits a channel: a right colour reads within half a level,
// and the GPU's own pow and interpolation add well under one more. Lit
// pixels go through two more float steps (the light sum, the fog mix).
constexpr float LOOK_EXACT = 1.0f;
constexpr float LOOK_LIT = 2.0f;
// The water's shimmer brightens or darkens it by up to 3.5 %.
constexpr float SHIMMER = 0.035f;

void expect_grey(glm::u8vec4 got, const char* what) {
    EXPECT_LE(std::abs(int(got.r) - int(got.g)), 1) << what << " " << show(got);
    EXPECT_LE(std::abs(int(got.g) - int(got.b)), 1) << what << " " << show(got);
}

// A flat upward quad over the plan rectangle lo..hi at height h, in one
// vertex colour, casting no shadow.
void add_quad(engine::Node& parent, const char* name, glm::vec2 lo, glm::vec2 hi, float h,
              const knotwork::Color& col, const engine::Material& material) {
    knotwork::TrafficMeshBuffer buf;
    buf.flat_quad({lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}, h, col);
    auto mesh = engine::Mesh::create();
    ASSERT_TRUE(buf.commit_to(*mesh, material)) << name;
    auto* node = parent.add<engine::MeshInstance>(name);
    node->set_mesh(std::move(mesh));
    node->cast_shadow = engine::ShadowCasting::Off;
}

// The map's look drawn offscreen under its own sun, sky light, ambient and
// fog: wide lit grass in the map material, a patch of the same grass in the
// unlit map material and a patch of deep water in the water material.
// Run on a desktop and on a GLES context (the parameter).
class CityLookRender : public ::testing::TestWithParam<bool> {
protected:
    static constexpr vec3 CAMERA{0.0f, 30.0f, 80.0f};
    static constexpr vec3 TARGET{0.0f, 0.0f, 0.0f};
    static constexpr float PATCH_H = 0.2f;
    static constexpr vec3 LIT_GROUND{0.0f, 0.0f, 30.0f};
    static constexpr vec3 UNLIT_GROUND{-20.0f, PATCH_H, 0.0f};
    static constexpr vec3 WATER{20.0f, PATCH_H, 0.0f};
    // Both well past the fog's end.
    static constexpr vec3 FAR_GROUND{0.0f, 0.0f, -1000.0f};
    static constexpr vec3 FARTHER_GROUND{0.0f, 0.0f, -2000.0f};

    void SetUp() override {
        CityLook::set_map_saturation(1.0);
        ctx_ = std::make_unique<quarrow::testing::GlTestContext>(glm::ivec2(320, 240), GetParam());
        ASSERT_TRUE(ctx_->ok()) << ctx_->error();
        if (GetParam()) {
            ASSERT_TRUE(ctx_->window().is_gles()) << ctx_->window().gl_version();
        }

        auto scene = std::make_unique<engine::Node>("Look");
        for (auto& light : CityLook::lights()) lights_.push_back(scene->add_child(std::move(light)));
        env_ = CityLook::environment();
        CityLook::fog(*env_, glm::length(CAMERA - TARGET));
        scene->add<engine::WorldEnvironment>(env_);

        add_quad(*scene, "Ground", {-3000.0f, -200.0f}, {3000.0f, 3000.0f}, 0.0f, CityLook::GRASS,
                 CityLook::map_lit());
        add_quad(*scene, "Unlit", {-30.0f, -10.0f}, {-10.0f, 10.0f}, PATCH_H, CityLook::GRASS,
                 CityLook::map_unlit());
        // Red carries the depth over the fully deep depth, green 0: owned.
        add_quad(*scene, "Water", {10.0f, -10.0f}, {30.0f, 10.0f}, PATCH_H, knotwork::Color(1, 0, 0, 1),
                 CityLook::water_material());

        camera_ = scene->add<engine::Camera>("Camera");
        camera_->set_transform(engine::Transform3D::looking_at(CAMERA, TARGET));
        camera_->make_current();
        tree_.change_scene(std::move(scene));
    }

    void TearDown() override {
        CityLook::set_map_saturation(1.0);
    }

    // Draws one frame, keeps it as a picture, and fails on any GL error,
    // shader build failure or logged error.
    engine::Image draw(const std::string& name) {
        const engine::Image img = ctx_->render(tree_);
        checks_.check(*ctx_);
        EXPECT_EQ(ctx_->renderer().stats().items, 3u);
        checks_.keep(img, name + (GetParam() ? "_gles" : "") + ".png");
        return img;
    }

    glm::u8vec4 at(const engine::Image& img, vec3 world) {
        if (const auto c = quarrow::testing::pixel_at(img, *camera_, world)) return *c;
        ADD_FAILURE() << "point off screen: " << world.x << ", " << world.y << ", " << world.z;
        return {};
    }

    // Linear light falling on level ground.
    vec3 light_on_level_ground() const { return quarrow::testing::light_sum(*env_, lights_); }

    std::unique_ptr<quarrow::testing::GlTestContext> ctx_;
    engine::SceneTree tree_;
    std::vector<engine::DirectionalLight*> lights_;
    std::shared_ptr<engine::Environment> env_;
    engine::Camera* camera_ = nullptr;
    quarrow::testing::FrameChecks checks_;
};

TEST_P(CityLookRender, GroundIsLitGrassAndWaterIsWaterColoured) {
    ASSERT_EQ(lights_.size(), 2u);  // the sun and the sky's fill light
    const engine::Image img = draw("city_look");

    const vec3 grass = decode(vec3(CityLook::GRASS));
    const auto lit = at(img, LIT_GROUND);
    expect_levels(lit, encode(grass * light_on_level_ground()), LOOK_LIT, "lit grass");
    // The sun brightens level ground beyond its own colour.
    EXPECT_GT(int(lit.g), int(std::lround(CityLook::GRASS.g * 255)));

    // Unlit, the colour goes through linear light and back unchanged.
    expect_levels(at(img, UNLIT_GROUND), vec3(CityLook::GRASS) * 255.0f, LOOK_EXACT, "unlit grass");

    // Deep water: the deep colour, give or take the shimmer, and no foam.
    const auto water = at(img, WATER);
    const vec3 deep = decode(vec3(CityLook::WATER_DEEP));
    const vec3 lo = encode(deep * (1.0f - SHIMMER)) - LOOK_EXACT;
    const vec3 hi = encode(deep * (1.0f + SHIMMER)) + LOOK_EXACT;
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(float(water[k]), lo[k]) << "water channel " << k << " " << show(water);
        EXPECT_LE(float(water[k]), hi[k]) << "water channel " << k << " " << show(water);
    }
    EXPECT_GT(int(water.b), int(lit.b) + 40) << show(water) << " against " << show(lit);
    EXPECT_GT(int(water.b), int(water.g)) << show(water);
    EXPECT_GT(int(water.g), int(water.r)) << show(water);
}

TEST_P(CityLookRender, MapSaturationZeroGreysGroundAndWater) {
    CityLook::set_map_saturation(0.0);
    const engine::Image img = draw("city_look_grey");

    // The grey is the colour's luminance in linear light.
    const float grey = luminance(decode(vec3(CityLook::GRASS)));
    const auto unlit = at(img, UNLIT_GROUND);
    expect_grey(unlit, "unlit grass");
    expect_levels(unlit, vec3(encode(grey)), LOOK_EXACT, "unlit grass");

    // Lit, the grey takes only the light's own slight tint: taken out again,
    // the channels agree to within the frame's rounding.
    const vec3 light = light_on_level_ground();
    const auto lit = at(img, LIT_GROUND);
    expect_levels(lit, encode(vec3(grey) * light), LOOK_LIT, "lit grey");
    const vec3 surface = decode(lit) / light;
    EXPECT_NEAR(surface.r / surface.g, 1.0f, 0.03f) << show(lit);
    EXPECT_NEAR(surface.b / surface.g, 1.0f, 0.03f) << show(lit);

    expect_grey(at(img, WATER), "water");

    // Back to full colour with no rebuild of the shaders.
    CityLook::set_map_saturation(1.0);
    const engine::Image again = draw("city_look");
    EXPECT_EQ(ctx_->renderer().stats().program_builds, 0u);
    expect_levels(at(again, LIT_GROUND), encode(decode(vec3(CityLook::GRASS)) * light), LOOK_LIT, "lit grass");
}

TEST_P(CityLookRender, DistantGroundTakesTheFogColour) {
    const engine::Image img = draw("city_look");
    // Past the fog's end the fog reaches its full amount, mixed in linear light.
    const vec3 ground = decode(vec3(CityLook::GRASS)) * light_on_level_ground();
    const vec3 fogged = glm::mix(ground, decode(env_->fog_color), env_->fog_density);
    const auto far = at(img, FAR_GROUND);
    expect_levels(far, encode(fogged), LOOK_LIT, "far ground");
    expect_levels(at(img, FARTHER_GROUND), vec3(far), LOOK_EXACT, "farther ground");
    // The near ground keeps its own colour.
    const float fog_blue = env_->fog_color.b * 255.0f;
    EXPECT_GT(std::abs(float(at(img, LIT_GROUND).b) - fog_blue), 2.0f * std::abs(float(far.b) - fog_blue))
        << show(at(img, LIT_GROUND)) << " near, " << show(far) << " far";
}

INSTANTIATE_TEST_SUITE_P(Contexts, CityLookRender, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Gles" : "Desktop";
                         });

}  // namespace
}  // namespace quarrow
