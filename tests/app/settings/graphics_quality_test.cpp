/*
 * Applies quality levels to a scene lit by the game's own lights and compares render settings,
 * sun, sky fill and building models with the expected figures. Light energies are checked as
 * multiples of those read before the first apply, so each scene has to be measured while
 * untouched. The building model quality is static and outlives a scene, which is why the tests set
 * it back to medium when they finish.
 */
#include "app/settings/graphics_quality.hpp"

#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/view/city_look.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow {

namespace {

// A scene with the game's own lights, as the main scene adds them.
struct LitScene {
    engine::SceneTree tree;
    // Both pointers are borrowed from nodes the tree owns, and are null when the scene has no such
    // light.
    engine::DirectionalLight* sun = nullptr;
    engine::DirectionalLight* fill = nullptr;

    explicit LitScene(bool with_fill = true) {
        auto root = std::make_unique<engine::Node>("Scene");
        for (auto& light : CityLook::lights()) {
            // A light passed over here is never moved out, so it goes away with the temporary
            // list.
            if (!with_fill && light->name() == GraphicsQuality::SKY_FILL) continue;
            root->add_child(std::move(light));
        }
        tree.change_scene(std::move(root));
        // Looked up by name only now, because the lights have been moved into the root and the
        // root into the tree.
        sun = tree.root().find<engine::DirectionalLight>(GraphicsQuality::SUN);
        fill = tree.root().find<engine::DirectionalLight>(GraphicsQuality::SKY_FILL);
    }
};

void expect_dir(glm::vec3 a, glm::vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

}  // namespace

TEST(GraphicsQuality, EachLevelPutsItsFiguresOnTheScene) {
    struct Case {
        // Asked and expected level differ only outside 0..2: 7 becomes 2 and -1 becomes 0.
        int q;  // asked
        int level;
        int max_fps;
        float scale;
        int msaa;
        bool shadows;
        // This and the three figures after it are not compared in rows without shadows, as the
        // loop moves on before reaching them.
        int atlas;
        float distance;
        int splits;
        float blur;
    } cases[] = {
        {0, 0, 30, 0.75f, 0, false, 0, 0.0f, 0, 0.0f},
        {1, 1, 0, 1.0f, 0, true, 2048, 450.0f, 1, 1.5f},
        {2, 2, 0, 1.0f, 2, true, 4096, 800.0f, 2, 1.0f},
        {7, 2, 0, 1.0f, 2, true, 4096, 800.0f, 2, 1.0f},
        {-1, 0, 30, 0.75f, 0, false, 0, 0.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so that the energies read below are the first ones and not
        // those an earlier level left.
        LitScene scene;
        ASSERT_NE(scene.sun, nullptr);
        ASSERT_NE(scene.fill, nullptr);
        const float sun0 = scene.sun->energy;
        const float fill0 = scene.fill->energy;
        const glm::vec3 dir0 = scene.sun->direction();
        // Read before applying, since Low is expected to leave whatever size the tree started
        // with.
        const int atlas0 = scene.tree.render_settings().shadow_map_size;
        GraphicsQuality::apply(c.q, scene.tree, nullptr);
        const auto& rs = scene.tree.render_settings();
        EXPECT_EQ(GraphicsQuality::clamp(c.q), c.level);
        EXPECT_EQ(rs.max_fps, c.max_fps) << c.q;
        EXPECT_FLOAT_EQ(rs.scale_3d, c.scale) << c.q;
        EXPECT_EQ(rs.msaa, c.msaa) << c.q;
        EXPECT_EQ(scene.sun->shadow, c.shadows) << c.q;
        EXPECT_EQ(static_cast<int>(BuildingModels::quality()), c.level) << c.q;
        if (!c.shadows) {
            // Low leaves the atlas and the first light as they were.
            EXPECT_EQ(rs.shadow_map_size, atlas0);
            EXPECT_FLOAT_EQ(scene.sun->energy, sun0);
            EXPECT_FLOAT_EQ(scene.fill->energy, fill0);
            expect_dir(scene.sun->direction(), dir0, "sun");
            continue;
        }
        EXPECT_EQ(rs.shadow_map_size, c.atlas) << c.q;
        EXPECT_TRUE(rs.shadow_16_bits);
        EXPECT_EQ(scene.sun->shadow_splits, c.splits) << c.q;
        EXPECT_FLOAT_EQ(scene.sun->shadow_max_distance, c.distance) << c.q;
        EXPECT_FLOAT_EQ(scene.sun->shadow_blur, c.blur) << c.q;
        EXPECT_FLOAT_EQ(scene.sun->shadow_opacity, 0.75f);
        EXPECT_FLOAT_EQ(scene.sun->shadow_bias, 0.08f);
        EXPECT_FLOAT_EQ(scene.sun->shadow_normal_bias, 1.5f);
        // A sun of energy 2.0 would become 2.9 and a fill of 2.0 would drop to 0.9: with shadows
        // on, the sun gains and the fill gives way.
        EXPECT_FLOAT_EQ(scene.sun->energy, sun0 * 1.45f) << c.q;
        EXPECT_FLOAT_EQ(scene.fill->energy, fill0 * 0.45f) << c.q;
        // Shining from (-0.55, 0.62, 0.56) toward the ground.
        expect_dir(scene.sun->direction(), -glm::normalize(glm::vec3(-0.55f, 0.62f, 0.56f)), "sun");
    }
    BuildingModels::set_quality(BuildingModels::MEDIUM);
}

TEST(GraphicsQuality, SwitchingNeverCompounds) {
    LitScene scene;
    const float sun0 = scene.sun->energy;
    const float fill0 = scene.fill->energy;
    const engine::Transform3D placed0 = scene.sun->transform();
    // High, Low, High, Medium, High, Low: each level from the first light.
    const int path[] = {2, 0, 2, 1, 2, 2, 0};
    // High comes twice in a row near the end. If each apply scaled the current energy, the sun
    // would then stand at 1.45 * 1.45 = 2.1025 times its first energy instead of 1.45.
    for (const int q : path) {
        GraphicsQuality::apply(q, scene.tree, nullptr);
        // Indexed without clamping, so the path may hold only levels 0 to 2.
        const bool lit = GraphicsQuality::SHADOWS[static_cast<std::size_t>(q)];
        EXPECT_FLOAT_EQ(scene.sun->energy, lit ? sun0 * 1.45f : sun0) << q;
        EXPECT_FLOAT_EQ(scene.fill->energy, lit ? fill0 * 0.45f : fill0) << q;
    }
    // Back at Low: the first energy and placement exactly.
    EXPECT_EQ(scene.sun->energy, sun0);
    // Compared exactly, without a tolerance: the first placement has to come back as it was, not
    // be worked out again with rounding.
    EXPECT_EQ(scene.sun->transform().origin, placed0.origin);
    EXPECT_EQ(scene.sun->transform().basis, placed0.basis);
    // The first light is remembered once, on the sun itself.
    std::size_t kept = 0;
    // Each match adds 1. A second child of this name would mean that a later apply had recorded
    // the light again, perhaps already changed.
    for (const auto& c : scene.sun->children()) kept += c->name() == "FirstLight";
    EXPECT_EQ(kept, 1u);
    BuildingModels::set_quality(BuildingModels::MEDIUM);
}

TEST(GraphicsQuality, MissingLightsAreLeftAlone) {
    // No sky fill: only the fill is skipped.
    LitScene no_fill(false);
    // Makes sure the fill is really absent, or the checks below would prove nothing about a
    // missing light.
    ASSERT_EQ(no_fill.fill, nullptr);
    const float sun0 = no_fill.sun->energy;
    GraphicsQuality::apply(2, no_fill.tree, nullptr);
    EXPECT_FLOAT_EQ(no_fill.sun->energy, sun0 * 1.45f);
    EXPECT_TRUE(no_fill.sun->shadow);
    // No sun at all: the viewport still takes the level.
    engine::SceneTree bare;
    bare.change_scene(std::make_unique<engine::Node>("Bare"));
    GraphicsQuality::apply(0, bare, nullptr);
    EXPECT_EQ(bare.render_settings().max_fps, 30);
    EXPECT_FLOAT_EQ(bare.render_settings().scale_3d, 0.75f);
    // The building models follow the level even with no light to change.
    EXPECT_EQ(BuildingModels::quality(), BuildingModels::LOW);
    BuildingModels::set_quality(BuildingModels::MEDIUM);
}

}  // namespace quarrow
