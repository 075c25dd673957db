/*
 * Draws the commercial and industrial models straight from their draw functions, without the
 * catalogue, and checks that each one shows on its lot. SetUp turns a key into density and
 * variant, fills separate buffers for body, cap and lot, commits them to meshes and places them in
 * the grid. The test takes one picture with the buildings and one without, then counts the
 * differing pixels in the screen box of each building. The boxes come from the same centres and
 * sizes that placed the meshes, so both must be changed together.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glm/common.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/commercial_lots.hpp"
#include "app/city/buildings/commercial_models.hpp"
#include "app/city/buildings/industrial_lots.hpp"
#include "app/city/buildings/industrial_models.hpp"
#include "app/city/view/city_look.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/transform3d.hpp"
#include "engine/scene/world_environment.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"
#include "tests/engine/gl/gl_test_context.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

using Buffer = knotwork::TrafficMeshBuffer;

constexpr int HIGH = 2;
constexpr float CELL = 26.0f;  // m between plots
// Rows from the camera back, lowest buildings first so that none hides another:
// the first key of each row.
constexpr int ROWS[6] = {18, 36, 42, 24, 48, 30};

// A building of a key as it grows: footprint (frontage, depth) and height, m.
struct Size {
    float frontage, depth, height;
};

// Valid for keys 18 to 53, the ones in ROWS. Keys run in sixes by density and in eighteens by
// zone: key 24 has density 4 % 3 = 1 and is 3.8 * 4 = 15.2 m high, key 48 has density 8 % 3 = 2
// and is 12 m high.
Size size_of(int k) {
    const int density = (k / 6) % 3;
    if (k < 36) return {12.0f, 12.0f, 3.8f * (density == 0 ? 2.0f : density == 1 ? 4.0f : 8.0f)};
    return {12.5f, 15.5f, density == 0 ? 6.5f : density == 1 ? 9.5f : 12.0f};
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void; a failed commit marks
// the test as failed, yet the mesh is still returned and the scene gets built.
std::shared_ptr<engine::Mesh> commit(const Buffer& b) {
    auto mesh = engine::Mesh::create();
    EXPECT_TRUE(b.commit_to(*mesh, CityLook::map_lit()));
    return mesh;
}

// The matrix columns carry the scale, and the origin is added afterwards unscaled: with scale {14,
// 1, 18} the point (0.5, 0, 0.5) lands 7 m and 9 m from the origin.
engine::Transform3D placed(glm::vec3 origin, glm::vec3 scale) {
    return {glm::mat3(glm::vec3(scale.x, 0, 0), glm::vec3(0, scale.y, 0), glm::vec3(0, 0, scale.z)),
            origin};
}

// All 36 commercial and industrial models at HIGH on their HIGH lots in a
// 6 x 6 grid under the map's light, drawn once with the buildings and once
// with their lots alone.
class ZoneModelsRender : public ::testing::Test {
protected:
    static constexpr glm::ivec2 FRAME{1024, 768};

    void SetUp() override {
        CityLook::set_map_saturation(1.0);
        ctx_ = std::make_unique<quarrow::testing::GlTestContext>(FRAME, false);
        ASSERT_TRUE(ctx_->ok()) << ctx_->error();
        auto scene = std::make_unique<engine::Node>("Models");
        for (auto& light : CityLook::lights()) scene->add_child(std::move(light));
        auto env = CityLook::environment();
        CityLook::fog(*env, 600.0);
        scene->add<engine::WorldEnvironment>(env);

        Buffer ground;
        ground.flat_quad({-400.0f, -400.0f}, {400.0f, -400.0f}, {400.0f, 400.0f}, {-400.0f, 400.0f},
                         -0.01f, CityLook::GRASS);
        auto* g = scene->add<engine::MeshInstance>("Ground");
        g->set_mesh(commit(ground));

        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < 6; ++col) {
                const int k = ROWS[row] + col;
                // Row 3, column 4 gives key 24 + 4 = 28, hence density 4 % 3 = 1 and variant 28 %
                // 6 = 4.
                const int density = (k / 6) % 3, v = k % 6;
                // New buffers for every cell, so that no triangles of one model carry over into
                // the next.
                Buffer body, cap, lot;
                // Keys 18 to 35 are commercial and 36 to 53 industrial; size_of splits at the same
                // key, so the two must agree.
                if (k < 36) {
                    CommercialModels::draw(density, v, HIGH, body, cap);
                    CommercialLots::draw(density, v, HIGH, {0.429f, 0.445f, -0.278f}, lot);
                } else {
                    IndustrialModels::draw(density, v, HIGH, body, cap);
                    IndustrialLots::draw(density, v, HIGH, {0.447f, 0.445f, -0.417f}, lot);
                }
                // The plot centre; the street lies toward world -z (plan +y),
                // where the camera stands.
                const glm::vec3 plot{(static_cast<float>(col) - 2.5f) * CELL, 0.0f,
                                     (static_cast<float>(row) - 2.5f) * CELL};
                const Size s = size_of(k);
                // The building stands 1 m behind the plot's front edge.
                const glm::vec3 centre = plot - glm::vec3(0.0f, 0.0f, 9.0f - 1.0f - s.depth * 0.5f);
                auto* l = scene->add<engine::MeshInstance>("Lot" + std::to_string(k));
                l->set_mesh(commit(lot));
                // Lots are drawn in fractions of the plot, so x and z are stretched to 14 x 18 m
                // while heights stay in metres.
                l->set_transform(placed(plot, {14.0f, 1.0f, 18.0f}));
                // Groups body and cap under one node for the test to hide; the lot is added to the
                // scene itself and so remains in the second picture.
                auto* building = scene->add<engine::Node3D>("Building" + std::to_string(k));
                auto* b = building->add<engine::MeshInstance>("Body");
                b->set_mesh(commit(body));
                // The centre comes from the depth: a 12 m deep building sits 9 - 1 - 6 = 2 m from
                // the plot centre toward the street, a 15.5 m deep one 0.25 m.
                b->set_transform(placed(centre, {s.frontage, s.height, s.depth}));
                auto* c = building->add<engine::MeshInstance>("Cap");
                c->set_mesh(commit(cap));
                c->set_transform(placed(centre + glm::vec3(0.0f, s.height, 0.0f),
                                        {s.frontage, 1.0f, s.depth}));
                buildings_.push_back(building);
                cells_.push_back({k, centre, s});
            }
        }
        camera_ = scene->add<engine::Camera>("Camera");
        camera_->fov = 50.0f;
        // Plot centres run from -65 to 65 m on both axes, so the nearest row is 85 m in front of
        // the camera, measured along the ground.
        camera_->set_transform(engine::Transform3D::looking_at({0.0f, 105.0f, -150.0f},
                                                               {0.0f, 0.0f, 6.0f}));
        camera_->make_current();
        tree_.change_scene(std::move(scene));
    }

    engine::Image draw(const std::string& file) {
        const engine::Image img = ctx_->render(tree_);
        // Reading the error also clears it, so one raised by the first picture is not reported
        // again for the second. An error left over from building the scene would show up here as
        // well.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        for (const auto& e : ctx_->renderer().shader_errors()) ADD_FAILURE() << e;
        if (!file.empty()) {
            // The picture is written before any pixels are compared, so a failed comparison still
            // leaves both images to look at. A returned value is the error text.
            const auto err = engine::write_png(quarrow::testing::test_output_dir() / file, img);
            EXPECT_FALSE(err.has_value()) << err.value_or("");
        }
        return img;
    }

    struct Cell {
        int key;
        glm::vec3 centre;
        Size size;
    };

    // Members are destroyed in reverse order, so the tree goes first and the context last.
    std::unique_ptr<quarrow::testing::GlTestContext> ctx_;
    engine::SceneTree tree_;
    engine::Camera* camera_ = nullptr;
    std::vector<engine::Node3D*> buildings_;
    std::vector<Cell> cells_;
};

TEST_F(ZoneModelsRender, EveryCellShowsItsBuilding) {
    const engine::Image with = draw("zone_models_high.png");
    // The nodes stay in the tree and only stop being drawn, so the camera, light and lots are the
    // same for the second picture.
    for (auto* b : buildings_) b->set_visible(false);
    const engine::Image lots = draw("zone_models_high_lots.png");
    const glm::vec2 view(FRAME);
    for (const Cell& c : cells_) {
        // The screen box of the building's footprint from the ground to its wall top.
        glm::vec2 lo(1e9f), hi(-1e9f);
        // For key 18 the corners lie 6 m to either side of the centre in x and z, at heights 0 and
        // 7.6 m.
        for (const float x : {-0.5f, 0.5f})
            for (const float z : {-0.5f, 0.5f})
                for (const float h : {0.0f, c.size.height}) {
                    const glm::vec3 p = c.centre + glm::vec3(x * c.size.frontage, h, z * c.size.depth);
                    const auto s = camera_->unproject_position(p, view);
                    // Checked before the dereference below; a corner without a screen position
                    // ends the whole test, as no box could be formed.
                    ASSERT_TRUE(s.has_value()) << "key " << c.key;
                    lo = glm::min(lo, *s);
                    hi = glm::max(hi, *s);
                }
        int changed = 0, total = 0;
        // Both ends are included and cut to the frame, so the pixel reads stay within the image
        // even when a box reaches past its edge.
        for (int y = std::max(0, int(lo.y)); y <= std::min(FRAME.y - 1, int(hi.y)); ++y) {
            for (int x = std::max(0, int(lo.x)); x <= std::min(FRAME.x - 1, int(hi.x)); ++x) {
                const auto a = with.at(x, y), b = lots.at(x, y);
                ++total;
                // Small colour shifts are ignored: a pixel counts once its red, green and blue
                // differences add up to at least 25.
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24) ++changed;
            }
        }
        // Guards the share test below against tiny boxes, where a few pixels would decide. With
        // 1000 pixels in the box, more than 333 must have changed; the rest may be ground seen
        // around the building.
        ASSERT_GT(total, 100) << "key " << c.key << " is drawn too small to check";
        // Most of the footprint's screen box is the building itself.
        EXPECT_GT(changed, total / 3) << "key " << c.key << ": " << changed << " of " << total;
    }
}

}  // namespace
}  // namespace quarrow
