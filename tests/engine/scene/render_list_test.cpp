/*
 * Builds render lists from small scenes and checks which surfaces land in the opaque, translucent
 * and shadow caster lists, along with the lights, environment and shadow views gathered with them.
 * The fixture supplies a tree with a 400 by 300 display, a current camera and one list that tests
 * may build several times, so a build must replace what the one before left. Surfaces are told
 * apart by the z of their world box, since the helper meshes are flat triangles at a chosen depth.
 * The last test needs no tree and checks the shadow box fit directly.
 */
#include <gtest/gtest.h>

#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/render_list.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/world_environment.hpp"

namespace {

using engine::Material;

// A one-triangle mesh at z with the given material.
std::shared_ptr<engine::Mesh> tri_at(float z, const Material& m) {
    auto mesh = engine::Mesh::create();
    // The three corners share one z, so the box has max.z equal to z and a test can name a surface
    // by its depth.
    mesh->add_surface({{-1, 0, z}, {1, 0, z}, {0, 1, z}}, {}, {}, m);
    return mesh;
}

// Gathering needs no GL context: the lists are plain CPU data.
class RenderListTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::DisplayInfo d;
        d.size = {400, 300};
        tree.set_display(d);
        cam = tree.root().add<engine::Camera>("cam");
        // This puts the surface at -900 out of view; a test with deeper content has to raise it.
        cam->far = 500.0f;
        cam->make_current();  // at the origin looking along -z
    }
    // The tree owns the new node; the returned pointer is for setting it up further.
    engine::MeshInstance* add(const std::string& name, float z, const Material& m) {
        auto* mi = tree.root().add<engine::MeshInstance>(name);
        mi->set_mesh(tri_at(z, m));
        return mi;
    }
    engine::SceneTree tree;
    engine::Camera* cam = nullptr;
    engine::RenderList list;
};

TEST_F(RenderListTest, CullsHiddenAndOutOfViewSurfaces) {
    add("front", -10, Material::lit());
    add("behind", 10, Material::lit());
    add("beyond_far", -900, Material::lit());
    auto* holder = tree.root().add<engine::Node3D>("holder");
    holder->set_visible(false);
    holder->add<engine::MeshInstance>("hidden")->set_mesh(tri_at(-10, Material::lit()));
    list.build(tree, tree.viewport_size());
    ASSERT_EQ(list.opaque.size(), 1u);
    EXPECT_EQ(list.opaque[0].world_box.max.z, -10.0f);
    // Only "behind" and "beyond_far" count as culled. The surface under the invisible holder is
    // left out without being counted.
    EXPECT_EQ(list.culled, 2u);
}

TEST_F(RenderListTest, TranslucentByOrderThenFarthestFirst) {
    add("near_order1", -5, Material::translucent(1.0f, 1));
    add("far_order1", -50, Material::translucent(1.0f, 1));
    add("near_order2", -3, Material::translucent(1.0f, 2));
    add("far_order0", -80, Material::translucent(1.0f, 0));
    list.build(tree, tree.viewport_size());
    ASSERT_EQ(list.translucent.size(), 4u);
    std::vector<float> z;
    for (const auto& item : list.translucent) z.push_back(item.world_box.max.z);
    // Order decides first and depth only breaks ties: order 0 gives -80, order 1 gives -50 then
    // -5, order 2 gives -3. The surfaces were added in a different sequence.
    EXPECT_EQ(z, (std::vector<float>{-80, -50, -5, -3}));
    EXPECT_TRUE(list.opaque.empty());
}

TEST_F(RenderListTest, ShadowCastingModes) {
    auto* sun = tree.root().add<engine::DirectionalLight>("Sun");
    sun->shadow = true;
    sun->shine_along({0.3f, -1.0f, 0.2f});
    add("off", -10, Material::lit())->cast_shadow = engine::ShadowCasting::Off;
    add("on", -12, Material::lit());
    add("glass", -14, Material::translucent(0.5f, 0));  // translucent surfaces cast none
    auto* proxy = tree.root().add<engine::InstancedMesh>("proxy");
    proxy->set_mesh(tri_at(-16, Material::lit()));
    proxy->set_instance_count(4);
    proxy->set_visible_instance_count(3);
    // The proxy casts a shadow but is not drawn itself, so the opaque list holds just "off" and
    // "on".
    proxy->cast_shadow = engine::ShadowCasting::ShadowsOnly;

    list.build(tree, tree.viewport_size());
    EXPECT_TRUE(list.shadow.enabled);
    EXPECT_EQ(list.opaque.size(), 2u);
    ASSERT_EQ(list.shadow_casters.size(), 2u);
    EXPECT_EQ(list.shadow_casters[1].instanced, proxy);
    // The caster carries the visible count of 3, not the capacity of 4.
    EXPECT_EQ(list.shadow_casters[1].instances, 3);

    tree.render_settings().shadows = false;  // the lowest graphics level
    list.build(tree, tree.viewport_size());
    EXPECT_FALSE(list.shadow.enabled);
    EXPECT_TRUE(list.shadow_casters.empty());
    // The setting and the light's own flag must both be on: here the setting is restored and the
    // light alone turns shadows off.
    sun->shadow = false;
    tree.render_settings().shadows = true;
    list.build(tree, tree.viewport_size());
    EXPECT_FALSE(list.shadow.enabled);
}

TEST_F(RenderListTest, TwoShadowSplitsShareTheViewByDepth) {
    auto* sun = tree.root().add<engine::DirectionalLight>("Sun");
    sun->shadow = true;
    sun->shadow_max_distance = 800.0f;
    sun->shine_along({0.3f, -1.0f, 0.2f});
    cam->far = 2000.0f;  // the shadow distance within the view
    add("near", -10, Material::lit());
    add("far", -600, Material::lit());
    tree.render_settings().shadow_map_size = 4096;

    list.build(tree, tree.viewport_size());  // one split
    EXPECT_TRUE(list.shadow.enabled);
    EXPECT_FALSE(list.shadow_far.enabled);
    EXPECT_EQ(list.shadow_casters.size(), 2u);
    // Kept from the single map over the whole distance, because the next build overwrites the
    // list.
    const float one_map_texel = list.shadow.texel_world;

    sun->shadow_splits = 2;
    list.build(tree, tree.viewport_size());
    ASSERT_TRUE(list.shadow.enabled);
    ASSERT_TRUE(list.shadow_far.enabled);
    EXPECT_EQ(list.shadow_far.light_index, list.shadow.light_index);
    // The boundary is a share of the shadow distance, not of the camera's far plane of 2000.
    EXPECT_FLOAT_EQ(list.shadow_split, 800.0f * sun->shadow_split_share);
    // The near slice is sharper than one map over the whole distance, even at half the atlas.
    EXPECT_LT(list.shadow.texel_world, one_map_texel);
    EXPECT_GT(list.shadow_far.texel_world, list.shadow.texel_world);
    // Each slice casts what its own box holds.
    ASSERT_EQ(list.shadow_casters.size(), 1u);
    EXPECT_FLOAT_EQ(list.shadow_casters[0].world_box.max.z, -10.0f);
    // The far slice is only required to end with the surface at -600; whether it also holds nearer
    // casters is left open.
    ASSERT_FALSE(list.shadow_casters_far.empty());
    EXPECT_FLOAT_EQ(list.shadow_casters_far.back().world_box.max.z, -600.0f);
}

TEST_F(RenderListTest, LightsEnvironmentAndNoCamera) {
    auto env = engine::Environment::create();
    env->fog_enabled = true;
    tree.root().add<engine::WorldEnvironment>(env);
    auto* sun = tree.root().add<engine::DirectionalLight>("Sun");
    sun->energy = 1.45f;
    sun->shine_along({0, -1, 0});
    tree.root().add<engine::DirectionalLight>("Hidden")->set_visible(false);
    add("front", -10, Material::lit());
    list.build(tree, tree.viewport_size());
    // The invisible light is not gathered, so Sun is the only entry.
    ASSERT_EQ(list.lights.size(), 1u);
    EXPECT_FLOAT_EQ(list.lights[0].energy, 1.45f);
    EXPECT_NEAR(list.lights[0].direction.y, -1.0f, 1e-6f);
    EXPECT_TRUE(list.has_environment);
    EXPECT_TRUE(list.environment.fog_enabled);

    // The front surface is still in the tree, but without a camera there is no view to gather for,
    // and the opaque entry from the previous build must be gone.
    tree.root().remove_child(cam);
    list.build(tree, tree.viewport_size());
    EXPECT_FALSE(list.has_camera);
    EXPECT_TRUE(list.opaque.empty());
}

TEST(ShadowView, SnapsToWholeTexelsAndCoversTheView) {
    engine::Camera cam;
    cam.set_transform(engine::Transform3D::looking_at({3.3f, 100, 200}, {0, 0, 0}));
    const glm::vec3 dir = glm::normalize(glm::vec3(0.42f, -0.82f, -0.39f));
    const auto a = engine::ShadowView::fit(cam.global_transform().to_mat4(), 60, 1.5f, 0.5f, 450, dir, 2048);
    cam.set_position({3.31f, 100, 200});  // a small move keeps the texel grid
    const auto b = engine::ShadowView::fit(cam.global_transform().to_mat4(), 60, 1.5f, 0.5f, 450, dir, 2048);
    EXPECT_FLOAT_EQ(a.texel_world, b.texel_world);
    // An orthographic projection maps x to x * p[0][0] + p[3][0], and the left edge is where that
    // gives -1. For edges at -10 and 30 the terms are 0.05 and -0.5, and -(-0.5 + 1) / 0.05 gives
    // back -10.
    const float left_a = -(a.projection[3][0] + 1.0f) / a.projection[0][0];
    const float left_b = -(b.projection[3][0] + 1.0f) / b.projection[0][0];
    const float shift = std::abs(left_a - left_b) / a.texel_world;
    // The box may move only by whole texels, here within a hundredth of one. A fractional shift
    // would make shadow edges shimmer as the camera moves.
    EXPECT_NEAR(shift, std::round(shift), 1e-2f);
    // The camera's focus lies inside the box.
    const glm::vec4 clip = a.projection * a.view * glm::vec4(0, 0, 0, 1);
    EXPECT_LT(std::abs(clip.x), 1.0f);
    EXPECT_LT(std::abs(clip.y), 1.0f);
    EXPECT_LT(std::abs(clip.z), 1.0f);
}

}  // namespace
