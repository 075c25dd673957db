#include <gtest/gtest.h>
#include <epoxy/gl.h>

#include <filesystem>

#include "engine/gl/png_writer.hpp"
#include "engine/gl/screenshot.hpp"
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/demo_scene.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "gl_test_context.hpp"
#include "tests/support/test_paths.hpp"

namespace {

using engine::DemoScene;

TEST(GlTargets, ScaledAndMultisampledFramesKeepTheScene) {
    quarrow::testing::GlTestContext ctx({480, 320});
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    engine::SceneTree tree;
    DemoScene::Parts parts;
    tree.change_scene(DemoScene::build(&parts));
    const engine::Image plain = ctx.render(tree);
    const auto probe = parts.camera->unproject_position(DemoScene::INSTANCE_POSITIONS[0] + glm::vec3(0, 0, 2),
                                                         glm::vec2(ctx.size()));
    ASSERT_TRUE(probe.has_value());
    for (auto [scale, msaa] : {std::pair{0.75f, 0}, std::pair{1.0f, 4}, std::pair{0.5f, 2}}) {
        tree.render_settings().scale_3d = scale;
        tree.render_settings().msaa = msaa;
        const engine::Image img = ctx.render(tree);
        ASSERT_EQ(img.width, 480);
        ASSERT_EQ(img.height, 320);
        const auto a = plain.at(int(probe->x), int(probe->y));
        const auto b = img.at(int(probe->x), int(probe->y));
        EXPECT_NEAR(a.r, b.r, 12) << "scale " << scale << " msaa " << msaa;
        EXPECT_NEAR(a.g, b.g, 12) << "scale " << scale << " msaa " << msaa;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        engine::write_png(quarrow::testing::test_output_dir() /
                              ("demo_scale" + std::to_string(int(scale * 100)) + "_msaa" +
                               std::to_string(msaa) + ".png"),
                          img);
    }
}

TEST(GlTargets, OverlayDrawsOnTheFinalFrame) {
    quarrow::testing::GlTestContext ctx({200, 100});
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    engine::SceneTree tree;
    tree.change_scene(DemoScene::build());
    tree.render_settings().scale_3d = 0.5f;  // the overlay still sees the full size
    glm::ivec2 seen{0};
    ctx.renderer().set_overlay([&](glm::ivec2 size) {
        seen = size;
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 10, 10);  // the bottom-left corner
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    });
    const engine::Image img = ctx.render(tree);
    EXPECT_EQ(seen, glm::ivec2(200, 100));
    EXPECT_EQ(img.at(2, 97), glm::u8vec4(255, 0, 255, 255));  // rows top to bottom
    EXPECT_NE(img.at(50, 97), glm::u8vec4(255, 0, 255, 255));
}

TEST(GlTargets, TexturedUnlitSurfaceShowsItsTexture) {
    quarrow::testing::GlTestContext ctx({200, 150});
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    engine::SceneTree tree;
    DemoScene::Parts parts;
    tree.change_scene(DemoScene::build(&parts));
    // A quad facing the camera, half red and half green by its texture.
    auto tex = std::make_shared<engine::Texture>(2, 1);
    tex->filter = engine::Texture::Filter::Nearest;
    tex->set_pixels(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255});
    engine::Material m = engine::Material::unlit();
    m.texture = tex;
    m.fog = false;
    m.cull = engine::Material::Cull::Disabled;
    engine::Surface s;
    const glm::vec3 c(-4, 20, 20);
    s.positions = {c + glm::vec3(-3, -3, 0), c + glm::vec3(3, -3, 0), c + glm::vec3(3, 3, 0),
                   c + glm::vec3(-3, -3, 0), c + glm::vec3(3, 3, 0), c + glm::vec3(-3, 3, 0)};
    s.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
    s.material = m;
    auto mesh = engine::Mesh::create();
    ASSERT_TRUE(mesh->add_surface(std::move(s)));
    parts.root->add<engine::MeshInstance>("Sign")->set_mesh(mesh);
    const engine::Image img = ctx.render(tree);
    const glm::vec2 vp(ctx.size());
    const auto left = parts.camera->unproject_position(c + glm::vec3(-1.5f, 0, 0), vp);
    const auto right = parts.camera->unproject_position(c + glm::vec3(1.5f, 0, 0), vp);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(img.at(int(left->x), int(left->y)), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(img.at(int(right->x), int(right->y)), glm::u8vec4(0, 255, 0, 255));
    EXPECT_EQ(ctx.renderer().stats().texture_uploads, 1u);

    // Unchanged, it is not uploaded again; edited, it is.
    ctx.render(tree);
    EXPECT_EQ(ctx.renderer().stats().texture_uploads, 0u);
    tex->edit_pixels()[0] = 0;
    ctx.render(tree);
    EXPECT_EQ(ctx.renderer().stats().texture_uploads, 1u);
    EXPECT_GE(ctx.renderer().stats().uploaded_bytes, 8u);
}

TEST(Screenshot, WritesThePictureOrSaysWhy) {
    quarrow::testing::TempDir dir;
    const auto path = dir.path() / "shot.png";
    const auto err = engine::render_screenshot(DemoScene::build(), path, {160, 90}, 2);
    ASSERT_FALSE(err.has_value()) << *err;
    EXPECT_GT(std::filesystem::file_size(path), 100u);

    EXPECT_TRUE(engine::render_screenshot(DemoScene::build(), path, {0, 90}).has_value());
    EXPECT_TRUE(engine::render_screenshot(nullptr, path).has_value());
    const auto unwritable = engine::render_screenshot(DemoScene::build(), dir.path() / "no" / "x.png", {16, 16}, 1);
    ASSERT_TRUE(unwritable.has_value());
    EXPECT_NE(unwritable->find("could not write"), std::string::npos);
}

}  // namespace

namespace {

// Gentle hills under a high sun cast no shadow on themselves: drawing them
// with the shadow map gives the same picture as without (no acne).
TEST(GlShadows, SmoothHillsDoNotShadowThemselves) {
    quarrow::testing::GlTestContext ctx({480, 270});
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    engine::SceneTree tree;
    auto height = [](float x, float z) { return 12.0f * std::sin(x / 180.0f) * std::cos(z / 230.0f); };
    auto normal = [&](float x, float z) {
        const float e = 1.0f;
        const glm::vec3 dx(2 * e, height(x + e, z) - height(x - e, z), 0);
        const glm::vec3 dz(0, height(x, z + e) - height(x, z - e), 2 * e);
        return glm::normalize(glm::cross(dz, dx));
    };
    engine::Surface s;
    const int n = 60;
    const float step = 40.0f;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const float x0 = -1200.0f + step * float(i), z0 = -1200.0f + step * float(j);
            const glm::vec3 a(x0, height(x0, z0), z0), b(x0 + step, height(x0 + step, z0), z0),
                c(x0 + step, height(x0 + step, z0 + step), z0 + step), d(x0, height(x0, z0 + step), z0 + step);
            for (const glm::vec3& v : {a, b, c, a, c, d}) {  // clockwise seen from above
                s.positions.push_back(v);
                s.normals.push_back(normal(v.x, v.z));
                s.colors.emplace_back(0.5f, 0.65f, 0.36f, 1.0f);
            }
        }
    }
    s.material = engine::Material::lit();
    auto mesh = engine::Mesh::create();
    ASSERT_TRUE(mesh->add_surface(std::move(s)));
    auto scene = std::make_unique<engine::Node>("Hills");
    scene->add<engine::MeshInstance>("Ground")->set_mesh(mesh);
    auto* sun = scene->add<engine::DirectionalLight>("Sun");
    sun->shine_along({0.42f, -0.82f, -0.39f});
    sun->shadow = true;
    sun->shadow_max_distance = 450.0f;
    auto* cam = scene->add<engine::Camera>("Camera");
    cam->far = 5000.0f;
    cam->set_transform(engine::Transform3D::looking_at({0, 160, 380}, {0, 0, 0}));
    cam->make_current();
    tree.change_scene(std::move(scene));

    const engine::Image with = ctx.render(tree);
    tree.render_settings().shadows = false;
    const engine::Image without = ctx.render(tree);
    engine::write_png(quarrow::testing::test_output_dir() / "hills_shadowed.png", with);
    int differing = 0;
    for (int y = 0; y < with.height; ++y) {
        for (int x = 0; x < with.width; ++x) {
            const auto a = with.at(x, y);
            const auto b = without.at(x, y);
            if (std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) + std::abs(int(a.b) - int(b.b)) > 6) {
                ++differing;
            }
        }
    }
    EXPECT_LT(differing, with.width * with.height / 500) << differing << " pixels darkened by acne";
}

}  // namespace
