/*
 * Renders the demo scene offscreen and checks the picture at chosen world points, along with the
 * renderer's counters. The fixture builds a context and a tree, draw renders the tree and keeps
 * the PNG, and at projects a world point through the scene's camera to the pixel showing it. Tests
 * then change the settings, the scene or the context and compare frames. Most pixel checks compare
 * two places or two frames, which leaves room for small differences in rasterising. Counter checks
 * depend on the order of draws, since a resource or kind of draw is new only once per context.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/gl/png_writer.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/demo_scene.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/shader_globals.hpp"
#include "gl_pixels.hpp"
#include "gl_test_context.hpp"
#include "tests/support/test_paths.hpp"

namespace {

using engine::DemoScene;
using quarrow::testing::show;
using glm::vec3;

// Sums the three channels, so the range is 0 to 765 and a margin of 60 means 20 levels per channel
// on average. Alpha is left out.
int brightness(glm::u8vec4 c) { return int(c.r) + int(c.g) + int(c.b); }

// The demo scene drawn offscreen, with pixel probes at world points.
class DemoRender : public ::testing::Test {
protected:
    void SetUp() override { start(false); }
    // The shader global outlives the fixture, so it is put back here; otherwise the grey test
    // would drain the colour from whatever runs after it.
    void TearDown() override { engine::ShaderGlobals::set("map_saturation", 1.0f); }

    // Can be called again within a test to swap the context and the scene. A failed ASSERT returns
    // from this function alone, so such a caller must check HasFatalFailure before it goes on.
    void start(bool gles) {
        ctx = std::make_unique<quarrow::testing::GlTestContext>(glm::ivec2(480, 320), gles);
        ASSERT_TRUE(ctx->ok()) << ctx->error();
        tree = std::make_unique<engine::SceneTree>();
        // Fills parts with pointers into the new scene. A later start replaces the tree, so
        // pointers copied out of parts before it must not be used afterwards.
        tree->change_scene(DemoScene::build(&parts));
        engine::ShaderGlobals::set("map_saturation", 1.0f);
    }

    // Any shader error fails the test here, so a test that expects one has to call ctx->render
    // itself.
    engine::Image draw(const std::string& png) {
        engine::Image img = ctx->render(*tree);
        const auto err = engine::write_png(quarrow::testing::test_output_dir() / png, img);
        EXPECT_FALSE(err.has_value()) << err.value_or("");
        for (const auto& e : ctx->renderer().shader_errors()) ADD_FAILURE() << e;
        return img;
    }

    // The pixel where a world point shows (the test fails if it is off screen).
    glm::u8vec4 at(const engine::Image& img, vec3 world) {
        if (const auto c = quarrow::testing::pixel_at(img, *parts.camera, world)) return *c;
        ADD_FAILURE() << "point off screen: " << world.x << ", " << world.y << ", " << world.z;
        return {};
    }

    // The order of these members matters: they are destroyed in reverse, so the tree and its
    // meshes go while the context still exists.
    std::unique_ptr<quarrow::testing::GlTestContext> ctx;
    std::unique_ptr<engine::SceneTree> tree;
    DemoScene::Parts parts;

    // Ground in the box's shadow and ground in the sun.
    static constexpr vec3 SHADOWED{9.0f, 0.0f, -6.0f};
    // The probe points must stay clear of other objects, as at returns whatever pixel lies there
    // and does not test whether the point is hidden.
    static constexpr vec3 SUNLIT{20.0f, 0.0f, 0.0f};
    static constexpr vec3 FAR_GROUND{0.0f, 0.0f, -1200.0f};
    static constexpr vec3 NEAR_GROUND{-20.0f, 0.0f, 34.0f};
    // Raised 0.3 above the ground, while the point beside it lies on the ground 6 units further
    // along z, so the two give the blended and the bare colour.
    static constexpr vec3 STRIP_MIDDLE{0.0f, 0.3f, 24.0f};
    static constexpr vec3 BESIDE_STRIP{0.0f, 0.0f, 30.0f};
};

// Moves half an instance's size along +z, from its position to its front face, so the probe lands
// on the visible surface.
vec3 instance_front(int i) {
    return DemoScene::INSTANCE_POSITIONS[i] + vec3(0.0f, 0.0f, DemoScene::INSTANCE_SIZE * 0.5f);
}

TEST_F(DemoRender, LitBoxCastsAShadowOnTheGround) {
    const engine::Image img = draw("demo_scene.png");
    const auto shadowed = at(img, SHADOWED);
    const auto sunlit = at(img, SUNLIT);
    EXPECT_LT(brightness(shadowed) + 60, brightness(sunlit)) << show(shadowed) << " vs " << show(sunlit);

    // Without the shadow map the same ground is as bright as the sunlit one.
    tree->render_settings().shadows = false;
    const engine::Image flat = draw("demo_scene_no_shadows.png");
    // Without shadows the two points may differ by no more than 6 in the sum, about 2 levels per
    // channel, so the gap seen before came from the shadow and not from the place.
    EXPECT_NEAR(brightness(at(flat, SHADOWED)), brightness(at(flat, SUNLIT)), 6);
}

TEST_F(DemoRender, ShadowMapsOfEveryKindDarkenTheSameGround) {
    // One map or two splits, 24 or 16 bits: the box's shadow falls alike.
    struct Case {
        const char* png;
        int splits;
        int atlas;
        bool bits16;
    } cases[] = {
        {"demo_scene_shadow_one_map_16.png", 1, 2048, true},
        {"demo_scene_shadow_two_splits.png", 2, 4096, false},
        {"demo_scene_shadow_two_splits_16.png", 2, 4096, true},
        {"demo_scene_shadow_two_splits_small.png", 2, 1024, true},
    };
    // All cases share one context and one tree, so each draw also shows that a changed map size,
    // depth or split count takes effect between frames.
    for (const Case& c : cases) {
        parts.sun->shadow_splits = c.splits;
        parts.sun->shadow_split_share = 0.3f;
        tree->render_settings().shadow_map_size = c.atlas;
        tree->render_settings().shadow_16_bits = c.bits16;
        const engine::Image img = draw(c.png);
        const auto shadowed = at(img, SHADOWED);
        const auto sunlit = at(img, SUNLIT);
        EXPECT_LT(brightness(shadowed) + 60, brightness(sunlit)) << c.png << ": " << show(shadowed) << " vs " << show(sunlit);
        // Near ground in the sun stays lit (the near split's filter keeps off the far one).
        EXPECT_NEAR(brightness(at(img, NEAR_GROUND)), brightness(sunlit), 12) << c.png;
    }
}

TEST_F(DemoRender, DistantGroundTakesTheFogColour) {
    const engine::Image img = draw("demo_scene.png");
    const auto far = at(img, FAR_GROUND);
    // The fog colour is scaled straight to output levels, with no light applied: ground this far
    // away must show it as stored, within 2 levels.
    const glm::vec3 fog = DemoScene::FOG_COLOR * 255.0f;
    EXPECT_NEAR(far.r, fog.r, 2.0f) << show(far);
    EXPECT_NEAR(far.g, fog.g, 2.0f) << show(far);
    EXPECT_NEAR(far.b, fog.b, 2.0f) << show(far);
    const auto near = at(img, NEAR_GROUND);
    // Near ground must stay well away from the fog's blue, or a frame filled with fog would pass
    // the checks above.
    EXPECT_GT(std::abs(int(near.b) - int(fog.b)), 40) << show(near);
}

TEST_F(DemoRender, InstancesShowTheirOwnColours) {
    const engine::Image img = draw("demo_scene.png");
    for (int i = 0; i < 3; ++i) {
        const auto c = at(img, instance_front(i));
        const int own = i == 0 ? c.r : i == 1 ? c.g : c.b;
        // Instances 0, 1 and 2 are mainly red, green and blue. The own channel is held against the
        // larger of the other two, so white or grey cannot pass.
        const int others = i == 0 ? std::max(c.g, c.b) : i == 1 ? std::max(c.r, c.b) : std::max(c.r, c.g);
        EXPECT_GT(own, others + 50) << "instance " << i << " " << show(c);
    }
    // Only the visible count is drawn: the third instance is gone.
    parts.instances->set_visible_instance_count(2);
    const engine::Image two = draw("demo_scene_two_instances.png");
    const auto gone = at(two, instance_front(2));
    // The third instance was blue, with that channel more than 50 above red. With it gone the
    // pixel shows what lies behind, where blue no longer leads by 30.
    EXPECT_LT(gone.b, gone.r + 30) << show(gone);
}

TEST_F(DemoRender, TranslucentStripBlendsOverTheGround) {
    const engine::Image img = draw("demo_scene.png");
    const auto strip = at(img, STRIP_MIDDLE);
    const auto ground = at(img, BESIDE_STRIP);
    // The strip's colour as it would look if opaque. Red has to land between this and the ground's
    // red, 20 levels or more from either, which only a blend of the two gives.
    const glm::vec4 pure = DemoScene::STRIP_COLOR * 255.0f;
    EXPECT_GT(strip.b, ground.b + 20) << show(strip) << " over " << show(ground);
    EXPECT_LT(strip.r, ground.r - 20) << show(strip) << " over " << show(ground);
    EXPECT_GT(strip.r, pure.r + 20) << "the ground shows through: " << show(strip);
}

TEST_F(DemoRender, MapSaturationZeroTurnsColoursGrey) {
    engine::ShaderGlobals::set("map_saturation", 0.0f);
    const engine::Image img = draw("demo_scene_grey.png");
    for (int i = 0; i < 3; ++i) {
        const auto c = at(img, instance_front(i));
        // Comparing red with green and green with blue is enough: within 3 levels each, red and
        // blue are at most 6 apart.
        EXPECT_LE(std::abs(int(c.r) - int(c.g)), 3) << show(c);
        EXPECT_LE(std::abs(int(c.g) - int(c.b)), 3) << show(c);
    }
}

TEST_F(DemoRender, StaticBuffersUploadOnceAndInstancesWhenChanged) {
    draw("demo_scene.png");
    const engine::RenderStats first = ctx->renderer().stats();
    EXPECT_EQ(first.buffer_uploads, 5u);  // ground, box, strip, instance model, instance buffer
    // One draw per visible surface, and one per shadow caster.
    EXPECT_EQ(first.items, 4u);
    // The box and the instanced mesh cast shadows, so 4 visible items and 2 casters make the 6
    // draw calls below.
    EXPECT_EQ(first.shadow_draw_calls, 2u);
    EXPECT_EQ(first.draw_calls, 6u);
    EXPECT_GT(first.video_memory, 0u);
    // Triangles of both passes: ground 2, box 12, strip 2 and three instances of 12 make 52, then
    // box and instances again for the shadow map add 48, 100 in all.
    EXPECT_EQ(first.primitives, 2u + 12u + 2u + 3u * 12u + 12u + 3u * 12u);

    draw("demo_scene.png");
    // The statistics are per frame, so an unchanged scene reports no uploads although its buffers
    // are still in use.
    EXPECT_EQ(ctx->renderer().stats().buffer_uploads, 0u);
    EXPECT_EQ(ctx->renderer().stats().program_builds, 0u);
    parts.instances->set_instance_color(1, {1, 1, 0, 1});
    draw("demo_scene.png");
    // One changed colour sends the instance buffer again and leaves the model and the other meshes
    // alone.
    EXPECT_EQ(ctx->renderer().stats().buffer_uploads, 1u);
}

// A kind of draw declared ahead is made ready before the frame that first
// draws it, leaves nothing in the picture, and is not new when it comes;
// an undeclared one is counted new on its first draw only.
TEST_F(DemoRender, PreparedKindsOfDrawAreReadyBeforeTheirFirstDraw) {
    const engine::Image before = draw("demo_scene.png");
    // The first frame meets its kinds of draw for the first time. The repeat below finds them
    // known, which gives a count of zero to measure the later steps from.
    EXPECT_GT(ctx->renderer().stats().new_draw_kinds, 0u);
    (void)draw("demo_scene.png");
    EXPECT_EQ(ctx->renderer().stats().new_draw_kinds, 0u);

    // Over everything, both faces (an overlay), and an opaque unculled one
    // that casts shadows.
    engine::Material overlay = engine::Material::translucent(0.5f, 7);
    overlay.cull = engine::Material::Cull::Disabled;
    overlay.depth_test = false;
    engine::Material wall = engine::Material::unlit();
    wall.cull = engine::Material::Cull::Disabled;
    tree->prepare_draw(overlay, {});
    // The flags are part of the kind: they have to match how the walls are drawn further down, as
    // an InstancedMesh with colours switched on.
    tree->prepare_draw(wall, {.instanced = true, .instance_colors = true});
    tree->prepare_draw(overlay, {});  // declared twice, kept once
    ASSERT_EQ(tree->prepared_draws().size(), 2u);
    const engine::Image prepared = draw("demo_scene_prepared.png");
    // One for the overlay and two for the wall, which needs its colour pass and its shadow pass.
    EXPECT_EQ(ctx->renderer().stats().prepared_kinds, 3u);  // the wall in the shadow pass too
    EXPECT_EQ(ctx->renderer().stats().new_draw_kinds, 0u);
    EXPECT_EQ(prepared.pixels, before.pixels);

    // Makes a single triangle with the given material, so the meshes drawn below differ from the
    // declared kinds in nothing but their geometry.
    auto mesh_of = [](const engine::Material& m) {
        auto mesh = engine::Mesh::create();
        (void)mesh->add_surface({{-2, 0.1f, 2}, {2, 0.1f, 2}, {0, 3, 2}}, {}, {}, m);
        return mesh;
    };
    auto* shown = tree->current_scene()->add<engine::MeshInstance>("Overlay");
    shown->set_mesh(mesh_of(overlay));
    auto* walls = tree->current_scene()->add<engine::InstancedMesh>("Walls");
    walls->set_mesh(mesh_of(wall));
    walls->set_use_colors(true);
    walls->set_instance_count(1);
    (void)draw("demo_scene_prepared_drawn.png");
    EXPECT_EQ(ctx->renderer().stats().prepared_kinds, 0u);
    EXPECT_EQ(ctx->renderer().stats().new_draw_kinds, 0u);

    // Textured and unprepared: new once.
    engine::Material textured = overlay;
    // A copy of the overlay that differs in its texture alone, which is enough to make it a kind
    // of its own.
    textured.texture = std::make_shared<engine::Texture>(4, 4);
    tree->current_scene()->add<engine::MeshInstance>("Textured")->set_mesh(mesh_of(textured));
    (void)draw("demo_scene_textured.png");
    EXPECT_EQ(ctx->renderer().stats().new_draw_kinds, 1u);
    (void)draw("demo_scene_textured.png");
    EXPECT_EQ(ctx->renderer().stats().new_draw_kinds, 0u);
}

TEST_F(DemoRender, NothingInViewIsCulled) {
    // From 50 units up the camera looks straight at a point above it, so the whole scene lies
    // behind it. The four items drawn in other tests must now count as culled.
    parts.camera->set_transform(engine::Transform3D::looking_at({0, 50, 0}, {0, 100, 0}));
    const engine::Image img = draw("demo_scene_sky.png");
    EXPECT_EQ(ctx->renderer().stats().items, 0u);
    EXPECT_GE(ctx->renderer().stats().culled, 4u);
    const auto c = img.at(img.width / 2, img.height / 2);
    // With nothing drawn, the centre pixel is the background, which has the fog's blue.
    EXPECT_NEAR(c.b, DemoScene::FOG_COLOR.b * 255.0f, 2.0f);
}

TEST_F(DemoRender, BrokenShaderFallsBackToTheBuiltIn) {
    engine::Material bad = engine::Material::lit();
    // The name nonsense is declared nowhere, so this fragment source cannot compile.
    bad.shader = engine::Shader::create("broken", {"", "", "void fragment() { ALBEDO = nonsense; }"});
    auto mesh = engine::Mesh::create();
    mesh->add_surface({{-2, 12, 0}, {2, 12, 0}, {0, 16, 0}}, {}, {}, bad);
    parts.root->add<engine::MeshInstance>("Bad")->set_mesh(mesh);
    // Rendered without draw, which would report the expected shader error as a failure.
    const engine::Image img = ctx->render(*tree);
    ASSERT_EQ(ctx->renderer().shader_errors().size(), 1u);
    EXPECT_NE(ctx->renderer().shader_errors()[0].find("broken"), std::string::npos);
    // The scene's four items plus this one: the mesh with the broken shader is still drawn rather
    // than dropped.
    EXPECT_EQ(ctx->renderer().stats().items, 5u);
}

TEST_F(DemoRender, GlesContextDrawsTheSameScene) {
    const engine::Image desktop = draw("demo_scene.png");
    // Replaces the context, tree and parts, while the desktop frame stays usable because its
    // pixels are held in the Image.
    start(true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ctx->window().is_gles()) << ctx->window().gl_version();
    const engine::Image es = draw("demo_scene_gles.png");
    for (vec3 p : {SHADOWED, SUNLIT, FAR_GROUND, STRIP_MIDDLE, instance_front(0)}) {
        // Both frames are probed through the new scene's camera, which works because the two
        // scenes are built alike and the frames have the same size. The tolerance of 9 is 3 levels
        // per channel.
        EXPECT_NEAR(brightness(at(es, p)), brightness(at(desktop, p)), 9) << p.x << ", " << p.z;
    }
}

}  // namespace
