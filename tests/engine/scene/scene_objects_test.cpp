/*
 * Checks the objects a scene is drawn from one at a time: transforms, instanced meshes, meshes,
 * materials, shader globals, cameras, lights, fog, the view frustum, 2D draw lists and textures.
 * The tests work on CPU-side values, comparing buffers, boxes and counts with numbers that can be
 * worked out by hand. Several types carry a version number that must grow when their data changes
 * and stay put when an edit is refused. The camera tests share a fixture with a tree and a 200 by
 * 100 display, while shader globals are static state that their test resets before and after use.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/draw_list.hpp"
#include "engine/scene/environment.hpp"
#include "engine/scene/frustum.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/material.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/shader_globals.hpp"
#include "engine/scene/texture.hpp"

namespace {

using engine::Transform3D;

// Comparing by component makes a failure name the axis that is off.
void expect_near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform3D, RowsLayoutInverseAndLookAt) {
    // glm matrices are built from columns; this one is diagonal, so it scales x, y and z by 2, 3
    // and 4.
    Transform3D t(glm::mat3(glm::vec3(2, 0, 0), glm::vec3(0, 3, 0), glm::vec3(0, 0, 4)), {5, 6, 7});
    float rows[12];
    t.write_rows(rows);
    // Each row holds three basis values and then one origin component, so the origin sits at every
    // fourth float.
    EXPECT_EQ(rows[3], 5.0f);  // origin x, height, z at 3, 7 and 11
    EXPECT_EQ(rows[7], 6.0f);
    EXPECT_EQ(rows[11], 7.0f);
    EXPECT_EQ(rows[0], 2.0f);
    EXPECT_EQ(Transform3D::from_rows(rows), t);
    expect_near((t.inverse() * t).xform({1, 2, 3}), {1, 2, 3});

    // The view direction is parallel to the vertical axis here. A plain cross product with that
    // axis would be zero and normalising it would give NaN, hence the finite check below.
    const Transform3D look = Transform3D::looking_at({0, 10, 0}, {0, 0, 0});  // straight down
    expect_near(-look.basis[2], {0, -1, 0});
    EXPECT_TRUE(std::isfinite(look.basis[0].x));
    // Equal eye and target give no direction, so the basis falls back to the identity.
    const Transform3D same = Transform3D::looking_at({1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(same.basis, glm::mat3(1.0f));
}

TEST(InstancedMesh, CapacityApartFromVisibleCount) {
    engine::InstancedMesh im;
    im.set_instance_count(5);
    EXPECT_EQ(im.stride(), 12u);
    // Five instances of 12 floats, a 3 by 4 transform each, make 60.
    EXPECT_EQ(im.buffer().size(), 60u);
    EXPECT_EQ(im.drawn_count(), 5);  // -1 draws all
    im.set_visible_instance_count(2);
    EXPECT_EQ(im.drawn_count(), 2);
    im.set_visible_instance_count(9);
    EXPECT_EQ(im.drawn_count(), 5);  // never more than the capacity
    im.set_instance_count(3);
    // The visible count asked for is still 9, so shrinking the capacity lowers the drawn count to
    // 3.
    EXPECT_EQ(im.drawn_count(), 3);
    im.set_instance_count(-4);
    EXPECT_EQ(im.instance_count(), 0);
    EXPECT_EQ(im.drawn_count(), 0);
}

TEST(InstancedMesh, TransformsColoursAndVersions) {
    engine::InstancedMesh im;
    im.set_instance_count(2);
    im.set_instance_transform(1, Transform3D::translation({1, 2, 3}));
    const auto v0 = im.buffer_version();
    im.set_use_colors(true);  // transforms kept, colours white
    EXPECT_GT(im.buffer_version(), v0);
    // A colour adds four floats behind the 12 of the transform, so the existing transforms have to
    // be moved to the new spacing.
    EXPECT_EQ(im.stride(), 16u);
    EXPECT_EQ(im.instance_transform(1).origin, glm::vec3(1, 2, 3));
    EXPECT_EQ(im.instance_color(0), glm::vec4(1.0f));
    im.set_instance_color(0, {0.5f, 0.25f, 1.0f, 1.0f});
    // Index 12 is the red value of instance 0, the first float after its transform.
    EXPECT_EQ(im.buffer()[12], 0.5f);
    // Out of range is ignored and answers the identity.
    im.set_instance_transform(7, Transform3D::translation({9, 9, 9}));
    EXPECT_EQ(im.instance_transform(7), Transform3D{});

    // Five floats are not a whole number of 16-float instances, so both calls refuse them.
    std::vector<float> wrong(5, 0.0f);
    EXPECT_FALSE(im.set_buffer(wrong));
    EXPECT_FALSE(im.assign_buffer(wrong));
    std::vector<float> three(48, 0.0f);
    // 48 / 16 gives 3: assign_buffer takes the instance count from the length, here growing it
    // from 2.
    EXPECT_TRUE(im.assign_buffer(three));
    EXPECT_EQ(im.instance_count(), 3);
}

TEST(InstancedMesh, CullBoxFollowsDrawnInstancesOrTheCustomBox) {
    auto mesh = engine::Mesh::create();
    ASSERT_TRUE(mesh->add_surface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, engine::Material::lit()));
    engine::InstancedMesh im;
    im.set_mesh(mesh);
    im.set_instance_count(2);
    im.set_instance_transform(0, Transform3D::translation({10, 0, 0}));
    im.set_instance_transform(1, Transform3D::translation({-10, 0, 0}));
    engine::Aabb box = im.cull_box();
    EXPECT_EQ(box.min.x, -10.0f);
    // The mesh spans x from 0 to 1, so the instance at 10 reaches 11 and the one at -10 starts at
    // -10.
    EXPECT_EQ(box.max.x, 11.0f);
    im.set_visible_instance_count(1);
    // Only instance 0 is drawn now, so the one at -10 no longer widens the box.
    EXPECT_EQ(im.cull_box().min.x, 10.0f);
    im.cull_margin = 2.0f;
    EXPECT_EQ(im.cull_box().min.x, 8.0f);
    im.custom_aabb = engine::Aabb({0, 0, 0}, {1, 1, 1});
    // The custom box replaces the one computed from the instances, but the margin of 2 is still
    // added: 1 + 2 = 3.
    EXPECT_EQ(im.cull_box().max, glm::vec3(3.0f));
}

TEST(Mesh, SurfacesAreCheckedAndVersioned) {
    auto mesh = engine::Mesh::create();
    const auto v0 = mesh->geometry_version();
    // Not whole triangles, or lists that do not match, are refused whole.
    EXPECT_FALSE(mesh->add_surface({{0, 0, 0}, {1, 0, 0}}, {}, {}, engine::Material::lit()));
    // Three positions come with a single entry in the second list; a list must be empty or match.
    EXPECT_FALSE(mesh->add_surface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}}, {},
                                   engine::Material::lit()));
    EXPECT_FALSE(mesh->add_surface({{0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}}, {}, {}, engine::Material::lit()));
    EXPECT_TRUE(mesh->add_surface({}, {}, {}, engine::Material::lit()));  // empty adds nothing
    EXPECT_EQ(mesh->surface_count(), 0u);
    // Neither the refused surfaces nor the empty one may raise the version, since the geometry did
    // not change.
    EXPECT_EQ(mesh->geometry_version(), v0);

    EXPECT_TRUE(mesh->add_surface({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {}, {}, engine::Material::unlit()));
    EXPECT_TRUE(mesh->add_surface({{0, 0, -4}, {1, 0, 0}, {0, 1, 0}}, {}, {},
                                  engine::Material::translucent(0.5f, 2)));
    EXPECT_EQ(mesh->surface_count(), 2u);
    EXPECT_EQ(mesh->triangle_count(), 2u);
    // The box is the union of both surfaces: the first reaches 2 in x and 3 in y, the second -4 in
    // z.
    EXPECT_EQ(mesh->aabb().min, glm::vec3(0, 0, -4));
    EXPECT_EQ(mesh->aabb().max, glm::vec3(2, 3, 0));
    const auto v1 = mesh->geometry_version();
    mesh->set_surface_material(0, engine::Material::lit());  // no new upload
    EXPECT_EQ(mesh->geometry_version(), v1);
    mesh->clear();
    EXPECT_GT(mesh->geometry_version(), v1);
    EXPECT_FALSE(mesh->aabb().valid);
    // The first mesh is still alive here, so the two ids must differ.
    EXPECT_NE(engine::Mesh::create()->id(), mesh->id());
}

TEST(Material, FactoriesSetTheirFlags) {
    const auto lit = engine::Material::lit();
    EXPECT_EQ(lit.shading, engine::Material::Shading::Lit);
    EXPECT_EQ(lit.cull, engine::Material::Cull::Back);
    EXPECT_FALSE(lit.is_translucent());
    EXPECT_TRUE(lit.depth_write);
    EXPECT_TRUE(lit.fog);
    EXPECT_EQ(engine::Material::unlit().shading, engine::Material::Shading::Unlit);
    auto see = engine::Material::translucent(0.8f, 3);
    EXPECT_TRUE(see.is_translucent());
    EXPECT_FLOAT_EQ(see.alpha, 0.8f);
    EXPECT_EQ(see.order, 3);
    EXPECT_FALSE(see.depth_write);
    see.set_uniform("deep", glm::vec3(0.1f, 0.2f, 0.3f));
    // The new value may have another type. If the old vec3 were still stored, std::get<float>
    // below would throw.
    see.set_uniform("deep", 2.0f);  // replaced
    ASSERT_NE(see.uniform("deep"), nullptr);
    EXPECT_EQ(std::get<float>(*see.uniform("deep")), 2.0f);
    EXPECT_EQ(see.uniform("none"), nullptr);
}

TEST(ShaderGlobals, DeclareSetAndRefuse) {
    // The globals are shared by the whole process, so leftovers from another test could make the
    // first set succeed.
    engine::ShaderGlobals::reset();
    EXPECT_FALSE(engine::ShaderGlobals::set("map_saturation", 0.5f));  // not declared
    const auto layout = engine::ShaderGlobals::layout_version();
    EXPECT_TRUE(engine::ShaderGlobals::declare("map_saturation", 1.0f));
    EXPECT_GT(engine::ShaderGlobals::layout_version(), layout);
    EXPECT_EQ(engine::ShaderGlobals::get("map_saturation"), 1.0f);
    EXPECT_TRUE(engine::ShaderGlobals::set("map_saturation", 0.35f));
    // Declaring an existing name again succeeds, but the default of 1.0 does not overwrite the
    // 0.35 set before.
    EXPECT_TRUE(engine::ShaderGlobals::declare("map_saturation", 1.0f));  // keeps the value
    EXPECT_EQ(engine::ShaderGlobals::get("map_saturation"), 0.35f);
    // "2x" and "a-b" are not GLSL identifiers and the gl_ prefix is reserved by GLSL. "u_model" is
    // well formed yet refused as well.
    for (const char* bad : {"", "2x", "a-b", "gl_Position", "u_model"}) {
        EXPECT_FALSE(engine::ShaderGlobals::declare(bad, 0.0f)) << bad;
    }
    engine::ShaderGlobals::reset();
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        cam = tree.root().add<engine::Camera>("cam");
        // With 90 degrees vertically, half the view height equals the depth, and the 200 by 100
        // display makes the half width twice that. The expected values below rest on this.
        cam->fov = 90.0f;
        cam->set_transform(Transform3D::looking_at({0, 10, 0}, {0, 10, -1}));
        engine::DisplayInfo d;
        d.size = {200, 100};
        tree.set_display(d);
    }
    engine::SceneTree tree;
    engine::Camera* cam = nullptr;
};

TEST_F(CameraTest, RayThroughScreenPoints) {
    expect_near(cam->project_ray_origin({100, 50}), {0, 10, 0});
    expect_near(cam->project_ray_normal({100, 50}), {0, 0, -1});
    // The top edge lies 45 degrees up with a 90 degree vertical view.
    expect_near(cam->project_ray_normal({100, 0}), glm::normalize(glm::vec3(0, 1, -1)));
    // The right edge: twice as wide a screen reaches twice as far.
    expect_near(cam->project_ray_normal({200, 50}), glm::normalize(glm::vec3(2, 0, -1)));
}

TEST_F(CameraTest, ProjectionAnswersNothingBehind) {
    auto p = cam->unproject_position({0, 10, -5});
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->x, 100.0f, 1e-3f);
    EXPECT_NEAR(p->y, 50.0f, 1e-3f);
    // Five units up at a depth of 5 is exactly the 45 degree edge, so the point lands on the top
    // row, y = 0.
    auto up = cam->unproject_position({0, 15, -5});
    ASSERT_TRUE(up.has_value());
    EXPECT_NEAR(up->y, 0.0f, 1e-3f);
    // Round trip through the ray.
    const glm::vec3 world = cam->project_ray_origin({30, 70}) + cam->project_ray_normal({30, 70}) * 7.0f;
    auto back = cam->unproject_position(world);
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(back->x, 30.0f, 1e-3f);
    EXPECT_NEAR(back->y, 70.0f, 1e-3f);

    EXPECT_FALSE(cam->unproject_position({0, 10, 5}).has_value());   // behind
    // Depth is zero on this plane, so a perspective divide would have no finite result.
    EXPECT_FALSE(cam->unproject_position({3, 10, 0}).has_value());   // on the camera's plane
    EXPECT_TRUE(cam->is_position_behind({0, 10, 1}));
    // With {0, 0} as the second argument even the point straight ahead gets no answer.
    EXPECT_FALSE(cam->unproject_position({0, 10, -5}, {0, 0}).has_value());
}

TEST_F(CameraTest, CurrentCameraFollowsTheTree) {
    EXPECT_EQ(tree.camera(), cam);  // the first camera when none is current
    auto* other = tree.root().add<engine::Camera>("other");
    other->make_current();
    EXPECT_TRUE(other->is_current());
    EXPECT_FALSE(cam->is_current());
    // The removed camera is kept alive by its owner, yet the tree must stop using it and fall back
    // to the one still inside.
    auto held = tree.root().remove_child(other);
    EXPECT_EQ(tree.camera(), cam);
    tree.root().add_child(std::move(held));  // keeps wanting to be current
    EXPECT_EQ(tree.camera(), other);
    tree.root().remove_child(other);  // destroyed: no stale pointer
    EXPECT_EQ(tree.camera(), cam);
}

TEST(DirectionalLight, ShinesAlong) {
    engine::DirectionalLight sun;
    sun.shine_along({0.42f, -0.82f, -0.39f});
    // The given vector is about 1.00045 long. Unnormalised, its y would differ by about 0.0004,
    // more than the tolerance of 0.0001.
    expect_near(sun.direction(), glm::normalize(glm::vec3(0.42f, -0.82f, -0.39f)));
}

TEST(Environment, FogRisesFromBeginToEnd) {
    engine::Environment env;
    env.fog_depth_begin = 720.0f;
    env.fog_depth_end = 2100.0f;
    env.fog_density = 0.55f;
    EXPECT_EQ(env.fog_amount(1000.0f), 0.0f);  // fog off
    env.fog_enabled = true;
    EXPECT_EQ(env.fog_amount(100.0f), 0.0f);
    // 1410 is halfway between 720 and 2100, so the amount is half the density: 0.5 * 0.55 = 0.275.
    EXPECT_NEAR(env.fog_amount(1410.0f), 0.275f, 1e-5f);
    EXPECT_NEAR(env.fog_amount(5000.0f), 0.55f, 1e-6f);
    env.fog_depth_end = env.fog_depth_begin;  // a step, no division by zero
    EXPECT_NEAR(env.fog_amount(720.0f), 0.55f, 1e-6f);
}

TEST(Frustum, CullsBoxesOutsideTheView) {
    engine::Camera cam;
    cam.fov = 60.0f;
    cam.far = 100.0f;
    const auto f = engine::Frustum::from_matrix(cam.projection(1.0f) * cam.view_matrix());
    EXPECT_TRUE(f.intersects(engine::Aabb({-1, -1, -11}, {1, 1, -9})));
    EXPECT_FALSE(f.intersects(engine::Aabb({-1, -1, 9}, {1, 1, 11})));      // behind
    EXPECT_FALSE(f.intersects(engine::Aabb({-1, -1, -300}, {1, 1, -200})));  // past far
    // At a depth of 11 a 60 degree view reaches only about 6.4 units to the side, far short of 50.
    EXPECT_FALSE(f.intersects(engine::Aabb({50, -1, -11}, {52, 1, -9})));    // to the side
    // A default box is not valid and must count as outside, not as a point at the origin.
    EXPECT_FALSE(f.intersects(engine::Aabb{}));
}

TEST(DrawList, CommandsSplitByTextureAndClip) {
    engine::DrawList list;
    const auto v0 = list.version();
    list.add_rect(engine::Rect2(0, 0, 10, 10), glm::vec4(1.0f));
    list.add_rect(engine::Rect2(10, 0, 10, 10), glm::vec4(1.0f));
    ASSERT_EQ(list.commands().size(), 1u);
    // A rectangle is four vertices and six indices. Two with the same texture and clip share one
    // command of 12.
    EXPECT_EQ(list.commands()[0].index_count, 12u);
    auto tex = std::make_shared<engine::Texture>(2, 2);
    list.set_texture(tex);
    list.add_rect(engine::Rect2(0, 0, 4, 4), glm::vec4(1.0f));
    list.set_clip(engine::Rect2(0, 0, 5, 5));
    list.add_rect(engine::Rect2(0, 0, 4, 4), glm::vec4(1.0f));
    ASSERT_EQ(list.commands().size(), 3u);
    EXPECT_EQ(list.commands()[1].texture, tex);
    // The first command holds 12 indices and the textured one 6, so the clipped one starts at 18.
    EXPECT_EQ(list.commands()[2].first_index, 18u);
    EXPECT_GT(list.version(), v0);

    const engine::Vertex2D v[3] = {};
    // Index 3 points past the three vertices given, so the whole add is refused and the index
    // count stays at 24.
    const std::uint32_t bad[3] = {0, 1, 3};
    EXPECT_FALSE(list.add(v, bad));
    EXPECT_EQ(list.indices().size(), 24u);

    engine::DrawList other;
    other.add_rect(engine::Rect2(0, 0, 1, 1), glm::vec4(1.0f));
    list.append(other);
    EXPECT_EQ(list.commands().size(), 4u);
    EXPECT_EQ(list.commands()[3].first_index, 24u);
    // Appended indices are shifted by the vertices already present: four rectangles make 16, so
    // the last index 3 becomes 19.
    EXPECT_EQ(list.indices().back(), 16u + 3u);
    list.clear();
    EXPECT_TRUE(list.empty());
}

TEST(Texture, PixelsChecked) {
    engine::Texture t(2, 1);
    const auto v = t.version();
    // A 2 by 1 texture at four bytes a pixel needs 8 bytes. Four are refused and leave the version
    // alone.
    EXPECT_FALSE(t.set_pixels(std::vector<std::uint8_t>(4, 255)));
    EXPECT_EQ(t.version(), v);
    EXPECT_TRUE(t.set_pixels(std::vector<std::uint8_t>(8, 255)));
    EXPECT_GT(t.version(), v);
    EXPECT_EQ(engine::Texture::from_image(engine::Image{}), nullptr);
    engine::Texture tiny(0, -3);  // at least 1 x 1
    EXPECT_EQ(tiny.pixels().size(), 4u);
}

}  // namespace
