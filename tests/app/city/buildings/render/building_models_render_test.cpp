/*
 * Renders all 54 building models in one grid, once with the buildings shown and once with them
 * hidden, and compares the two pictures cell by cell, so that a model which is absent or out of
 * place leaves too few changed pixels. SetUp builds the whole scene and notes each building's
 * node, key, centre and size. The test then projects that box through the scene's camera and
 * counts the changed pixels inside it. Camera and frame size must stay the same for both pictures,
 * since pixels are compared at equal coordinates.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glm/common.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "app/city/view/city_look.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/transform3d.hpp"
#include "engine/scene/world_environment.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"
#include "tests/app/city/buildings/render/grown_models.hpp"
#include "tests/engine/gl/frame_checks.hpp"
#include "tests/engine/gl/gl_test_context.hpp"

namespace quarrow {
namespace {

using quarrow::testing::add_instance;
using quarrow::testing::grown_size;
using quarrow::testing::GrownSize;
using quarrow::testing::placed;

constexpr auto HIGH = BuildingModels::HIGH;
// Wider than the 14 x 18 m plots, which leaves 12 m free between columns and 8 m between rows.
constexpr float CELL = 26.0f;  // m between plot centres
constexpr float MODEL_PLOT_W = 14.0f;
constexpr float MODEL_PLOT_D = 18.0f;
constexpr int COLUMNS = BuildingModels::VARIANTS;
// Rows from the camera back, lower buildings first so that none hides
// another: the first key of each row, one row a zone and density.
constexpr int ROWS[] = {0, 18, 36, 42, 6, 24, 48, 12, 30};
constexpr int ROW_COUNT = sizeof(ROWS) / sizeof(ROWS[0]);

// Every one of the 54 models at HIGH on its HIGH lot, as the catalogues make
// them, in a grid under the map's light; drawn once with the buildings and
// once with their lots alone.
class BuildingModelsRender : public ::testing::Test {
protected:
    static constexpr glm::ivec2 FRAME{1024, 1024};

    void SetUp() override {
        CityLook::set_map_saturation(1.0);
        ctx_ = std::make_unique<quarrow::testing::GlTestContext>(FRAME);
        // A fatal failure in SetUp makes gtest skip the test body, so camera_ is not used while it
        // is still null.
        ASSERT_TRUE(ctx_->ok()) << ctx_->error();
        auto scene = std::make_unique<engine::Node>("Models");
        for (auto& light : CityLook::lights()) scene->add_child(std::move(light));
        auto env = CityLook::environment();
        CityLook::fog(*env, 600.0);
        scene->add<engine::WorldEnvironment>(env);

        knotwork::TrafficMeshBuffer ground;
        // One centimetre below zero, so that the grass does not share a plane with anything drawn
        // at height 0.
        ground.flat_quad({-400.0f, -400.0f}, {400.0f, -400.0f}, {400.0f, 400.0f}, {-400.0f, 400.0f},
                         -0.01f, CityLook::GRASS);
        auto ground_mesh = engine::Mesh::create();
        ground.commit_to(*ground_mesh, CityLook::map_lit());
        add_instance(*scene, "Ground", ground_mesh, {});

        for (int row = 0; row < ROW_COUNT; ++row) {
            for (int col = 0; col < COLUMNS; ++col) {
                // A row holds consecutive keys: row 3, column 2 gives 42 + 2 = 44, and grown_size
                // takes entry 44 / 6 = 7, the 9.5 m high one.
                const int k = ROWS[row] + col;
                const std::string name = "Key" + std::to_string(k);
                // The plot centre; the street lies toward world -z (plan +y),
                // where the camera stands.
                const glm::vec3 plot{(static_cast<float>(col) - (COLUMNS - 1) / 2.0f) * CELL, 0.0f,
                                     (static_cast<float>(row) - (ROW_COUNT - 1) / 2.0f) * CELL};
                const GrownSize s = grown_size(k);
                // The building stands its zone's yard behind the plot's front edge.
                const float yard = static_cast<float>(
                    LotModels::yard(BuildingModels::zone_of(k), BuildingModels::density_of(k)));
                // The plot's front edge is at plot.z - 9, so the centre lies at plot.z - 9 + yard
                // + depth / 2. Key 44 is 15.5 m deep and moves 1.25 m less its yard toward the
                // street.
                const glm::vec3 centre = plot - glm::vec3(0.0f, 0.0f, MODEL_PLOT_D / 2 - yard - s.depth / 2);
                // A null mesh fails inside add_instance, which returns from the helper alone: the
                // loop goes on and names further null meshes too, and the test body is then
                // skipped.
                add_instance(*scene, name + "Lot", LotModels::lot(k, HIGH), placed(plot, {MODEL_PLOT_W, 1.0f, MODEL_PLOT_D}));
                // Body and cap share this parent, so hiding one node removes both, while the lot
                // hangs on the scene root and stays visible.
                auto* building = scene->add<engine::Node3D>(name);
                add_instance(*building, "Body", BuildingModels::body(k, HIGH),
                             placed(centre, {s.frontage, s.height, s.depth}));
                // The cap starts at the wall top and keeps a y scale of 1, because its heights are
                // already in metres; the body's are fractions of the building height.
                add_instance(*building, "Cap", BuildingModels::cap(k, HIGH),
                             placed(centre + glm::vec3(0.0f, s.height, 0.0f), {s.frontage, 1.0f, s.depth}));
                buildings_.push_back(building);
                cells_.push_back({k, centre, s});
            }
        }
        camera_ = scene->add<engine::Camera>("Camera");
        camera_->fov = 44.0f;
        camera_->set_transform(engine::Transform3D::looking_at({0.0f, 200.0f, -215.0f}, {0.0f, 0.0f, 0.0f}));
        camera_->make_current();
        // The scene pointer is empty after this move, so every node has to be added before it. The
        // raw pointers kept above stay valid, as the nodes themselves do not move.
        tree_.change_scene(std::move(scene));
    }

    engine::Image draw(const std::string& file) {
        const engine::Image img = ctx_->render(tree_);
        checks_.check(*ctx_);
        checks_.keep(img, file);
        return img;
    }

    struct Cell {
        int key;
        glm::vec3 centre;
        GrownSize size;
    };

    // Declared before tree_ and therefore destroyed after it, so the context outlives the scene
    // drawn with it.
    std::unique_ptr<quarrow::testing::GlTestContext> ctx_;
    engine::SceneTree tree_;
    engine::Camera* camera_ = nullptr;
    quarrow::testing::FrameChecks checks_;
    std::vector<engine::Node3D*> buildings_;
    std::vector<Cell> cells_;
};

TEST_F(BuildingModelsRender, EveryCellShowsItsBuilding) {
    // The loop below visits just the cells that SetUp made, so a row left out of ROWS would
    // otherwise pass unnoticed.
    ASSERT_EQ(cells_.size(), std::size_t(BuildingModels::KEYS));
    const engine::Image with = draw("building_models_high.png");
    for (auto* b : buildings_) b->set_visible(false);
    const engine::Image lots = draw("building_models_high_lots.png");
    const glm::vec2 view(FRAME);
    for (const Cell& c : cells_) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key);
        // The screen box of the building's footprint from the ground to its wall top.
        glm::vec2 lo(1e9f), hi(-1e9f);
        // The eight corners of the box are enough: a box in front of the camera projects inside
        // the bounds of its projected corners.
        for (const float x : {-0.5f, 0.5f})
            for (const float z : {-0.5f, 0.5f})
                for (const float h : {0.0f, c.size.height}) {
                    const glm::vec3 p = c.centre + glm::vec3(x * c.size.frontage, h, z * c.size.depth);
                    const auto s = camera_->unproject_position(p, view);
                    ASSERT_TRUE(s.has_value());
                    lo = glm::min(lo, *s);
                    hi = glm::max(hi, *s);
                }
        int changed = 0, total = 0;
        // Clamped to the frame: a box from x = -5 to 1030 is read from 0 to 1023. A box wholly
        // outside gives no pixels and fails the size check below.
        for (int y = std::max(0, int(lo.y)); y <= std::min(FRAME.y - 1, int(hi.y)); ++y) {
            for (int x = std::max(0, int(lo.x)); x <= std::min(FRAME.x - 1, int(hi.x)); ++x) {
                const auto a = with.at(x, y), b = lots.at(x, y);
                ++total;
                // The three channel differences are summed: 8 + 8 + 8 = 24 still counts as
                // unchanged, 9 + 8 + 8 = 25 as changed.
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24) ++changed;
            }
        }
        ASSERT_GT(total, 100) << "drawn too small to check";
        // Most of the footprint's screen box is the building itself.
        EXPECT_GT(changed, total / 3) << changed << " of " << total;
    }
}

}  // namespace
}  // namespace quarrow
