#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/view/city_forest.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/transform3d.hpp"
#include "engine/scene/world_environment.hpp"
#include "knotwork/render/traffic_camera_view.hpp"
#include "tests/engine/gl/frame_checks.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"

namespace quarrow {
namespace {

using Pose = knotwork::TrafficCameraView::Pose;
using quarrow::testing::show;

// What a pixel of the map shows, told apart by colour alone: water is blue
// above green and red, land is green or tan above blue.
bool map_looks_like_water(glm::u8vec4 c) { return c.b > c.r + 25 && c.b + 4 >= c.g; }
bool looks_like_land(glm::u8vec4 c) { return c.g > c.b + 10; }
bool looks_like_border(glm::u8vec4 c) { return c.g > c.r + 40 && c.b > c.r + 30 && c.g + 10 >= c.b; }

// A generated hilly map (seed 1), drawn offscreen as the city shows it: the
// ground of every land tile with its skirts, the water, the edge of the
// owned land, under the map's sun, sky light and fog. Layers are meshes
// under the scene, one per tile and kind; later layers (roads, buildings)
// are added with add_layer and checked with the same pixel helpers.
class CityMapRender : public ::testing::Test {
protected:
    static constexpr glm::ivec2 SIZE{640, 400};
    static constexpr float FOV = 50.0f;

    void SetUp() override {
        CityLook::set_map_saturation(1.0);
        ctx_ = std::make_unique<quarrow::testing::GlTestContext>(SIZE);
        ASSERT_TRUE(ctx_->ok()) << ctx_->error();
        city_.set_terrain(CityTerrain::generate(1));
        const CityTerrain& t = city_.terrain;
        ASSERT_FALSE(t.flat());

        auto scene = std::make_unique<engine::Node>("Map");
        scene_ = scene.get();
        for (auto& light : CityLook::lights()) scene->add_child(std::move(light));
        env_ = CityLook::environment();
        scene->add<engine::WorldEnvironment>(env_);
        camera_ = scene->add<engine::Camera>("Camera");
        camera_->fov = FOV;
        camera_->far = 5000.0f;
        camera_->make_current();
        tree_.change_scene(std::move(scene));

        for (int ty = 0; ty < CityTerrain::TILES; ++ty) {
            for (int tx = 0; tx < CityTerrain::TILES; ++tx) {
                const int k = ty * CityTerrain::TILES + tx;
                add_layer("Tile" + std::to_string(k),
                          CityTerrainMesh::tile(t, tx, ty, CityTerrainMesh::step_for(t, tx, ty)), CityLook::map_lit(),
                          true);
                add_layer("Water" + std::to_string(k), CityTerrainMesh::water(t, tx, ty), CityLook::water_material());
            }
        }
        add_layer("Border", CityTerrainMesh::border(t), CityLook::map_lit());
        forest_ = scene_->add<CityForest>();
        forest_->bind(city_);
    }

    void TearDown() override { CityLook::set_map_saturation(1.0); }

    // One layer: a buffer committed as one mesh with one material.
    void add_layer(const std::string& name, const knotwork::TrafficMeshBuffer& b, const engine::Material& m,
                   bool shadows = false) {
        if (b.is_empty()) return;
        auto mesh = engine::Mesh::create();
        ASSERT_TRUE(b.commit_to(*mesh, m)) << name;
        auto* node = scene_->add<engine::MeshInstance>(name);
        node->set_mesh(std::move(mesh));
        node->cast_shadow = shadows ? engine::ShadowCasting::On : engine::ShadowCasting::Off;
        triangles_ += b.triangle_count();
    }

    // Places the camera at an orbit pose, raised as the city's camera is by
    // the ground under its focus, with the fog for its distance.
    void look(const Pose& pose) {
        pose_ = pose;
        const auto p = knotwork::TrafficCameraView::transform(pose);
        const double lift = city_.terrain.surface_at(pose.x, -pose.z);
        camera_->set_transform(engine::Transform3D(glm::mat3(p.basis), glm::vec3(p.origin) + glm::vec3(0, lift, 0)));
        CityLook::fog(*env_, pose.dist);
    }

    engine::Image draw(const std::string& name) {
        forest_->apply_lod(glm::dvec3(camera_->global_transform().origin));
        const engine::Image img = ctx_->render(tree_);
        checks_.check(*ctx_);
        checks_.keep(img, name + ".png");
        return img;
    }

    // Whether the straight line from the camera to a world point clears the
    // ground, so that the point itself shows.
    bool in_sight(glm::vec3 world) const {
        const glm::vec3 from = camera_->global_transform().origin;
        for (int k = 1; k < 400; ++k) {
            const glm::vec3 p = glm::mix(from, world, float(k) / 400.0f);
            if (p.y < city_.terrain.surface_at(p.x, -p.z) + 0.3) return false;
        }
        return true;
    }

    // The pixel where the ground (or water, or a layer lift metres above
    // the ground) at plan point p shows, when it is in the frame, in sight
    // and nearer than the fog's begin.
    std::optional<glm::u8vec4> ground_pixel(const engine::Image& img, PlanPoint p, double lift = 0.06) const {
        const glm::vec3 w(float(p.x), float(city_.terrain.surface_at(p.x, p.y) + lift), float(-p.y));
        const glm::vec3 eye = camera_->global_transform().origin;
        if (glm::length(w - eye) > CityLook::FOG_BEGIN * pose_.dist) return std::nullopt;
        if (!in_sight(w)) return std::nullopt;
        // Trees stand up to 10 m tall and 2.7 m wide: a point near one may show its crown.
        if (forest_ && forest_->has_tree_near(p, 12.0)) return std::nullopt;
        return quarrow::testing::pixel_at(img, *camera_, w);
    }

    // Whether no cell within r cells of cell (ci, cj) is water.
    bool dry_around(int ci, int cj, int r) const {
        for (int dj = -r; dj <= r; ++dj)
            for (int di = -r; di <= r; ++di) {
                const PlanPoint p = cell_centre(ci + di, cj + dj);
                if (city_.terrain.is_water(p.x, p.y)) return false;
            }
        return true;
    }
    static PlanPoint cell_centre(int ci, int cj) { return CityTerrain::sample_pos(ci, cj) + PlanPoint(20.0); }

    struct Seen {
        int water = 0, land = 0;
        std::vector<PlanPoint> wet;  // the water points seen
    };
    // Checks the centres of cells every `stride` cells: those of water cells
    // whose ground lies well under the water show water, those well away
    // from water show land.
    Seen check_water_and_land(const engine::Image& img, int stride) {
        Seen seen;
        const CityTerrain& t = city_.terrain;
        for (int cj = 2; cj < CityTerrain::CELL_SIDE - 2; cj += stride) {
            for (int ci = 2; ci < CityTerrain::CELL_SIDE - 2; ci += stride) {
                const PlanPoint p = cell_centre(ci, cj);
                // Water shows where the ground stays under it, also as drawn
                // at half resolution on land not owned.
                const CityTerrain::Tile tile = CityTerrain::tile_of(p.x, p.y);
                const int step = CityTerrainMesh::step_for(t, tile.tx, tile.ty);
                const int i0 = ci - ci % step, j0 = cj - cj % step;
                bool wet = t.is_water(p.x, p.y);
                for (int j = j0; wet && j <= j0 + step; ++j)
                    for (int i = i0; wet && i <= i0 + step; ++i) wet = t.sample(i, j) < -0.5;
                if (!wet && !(dry_around(ci, cj, 2) && t.height_at(p) > 1.0)) continue;
                const auto c = ground_pixel(img, p);
                if (!c) continue;
                if (wet) {
                    ++seen.water;
                    seen.wet.push_back(p);
                    EXPECT_TRUE(map_looks_like_water(*c)) << "water at " << p.x << ", " << p.y << ": " << show(*c);
                } else {
                    ++seen.land;
                    EXPECT_TRUE(looks_like_land(*c)) << "land at " << p.x << ", " << p.y << ": " << show(*c);
                }
            }
        }
        return seen;
    }

    City city_;
    std::unique_ptr<quarrow::testing::GlTestContext> ctx_;
    engine::SceneTree tree_;
    engine::Node* scene_ = nullptr;
    std::shared_ptr<engine::Environment> env_;
    engine::Camera* camera_ = nullptr;
    CityForest* forest_ = nullptr;
    Pose pose_;
    std::size_t triangles_ = 0;
    quarrow::testing::FrameChecks checks_;
};

TEST_F(CityMapRender, OpeningViewShowsTheWaterWhereTheMapHasIt) {
    const Pose start = CityLook::start_view(city_.terrain, Pose{});
    ASSERT_NE(start, Pose{});
    look(start);
    const engine::Image img = draw("city_map_start");
    const Seen seen = check_water_and_land(img, 1);
    EXPECT_GE(seen.water, 20);
    EXPECT_GE(seen.land, 100);
}

TEST_F(CityMapRender, OverviewShowsTheRiverAndTheLake) {
    // From the south over the centre tile, which the river crosses in the
    // north-west and the lake reaches in the east.
    const CityTerrain::WaterPlan plan = CityTerrain::water_plan(1);
    look(Pose{150.0, -250.0, 0.0, 0.95, 1700.0});
    const engine::Image img = draw("city_map_overview");
    const Seen seen = check_water_and_land(img, 1);
    EXPECT_GE(seen.land, 200);
    // Water points on the river's middle line (along its direction, at its
    // offset to the left) and in the lake.
    const PlanPoint along = CityTerrain::DIRS[static_cast<std::size_t>(plan.river_dir)];
    const PlanPoint left(-along.y, along.x);
    int river = 0, lake = 0;
    for (const PlanPoint p : seen.wet) {
        if (glm::length(p - plan.lake_centre) < plan.lake_radius + 40.0) ++lake;
        else if (std::abs(glm::dot(p, left) - plan.river_offset) < 300.0) ++river;
    }
    EXPECT_GE(river, 10);
    EXPECT_GE(lake, 20);
}

TEST_F(CityMapRender, OwnedLandIsEdgedByItsBorder) {
    // Close over the centre tile's southern edge.
    look(Pose{0.0, 1000.0, 0.3, 0.9, 400.0});
    const engine::Image img = draw("city_map_border");
    int border = 0, inside = 0;
    for (int k = 0; k <= 80; ++k) {
        const double x = -400.0 + 10.0 * k;
        if (const auto c = ground_pixel(img, {x, -1000.0}, CityTerrainMesh::DRAPE_LIFT + 0.1)) {
            ++border;
            EXPECT_TRUE(looks_like_border(*c)) << "border at " << x << ": " << show(*c);
        }
        // Ten metres either side it is ground again.
        for (const double y : {-1010.0, -990.0}) {
            if (const auto c = ground_pixel(img, {x, y})) {
                ++inside;
                EXPECT_FALSE(looks_like_border(*c)) << "beside the border at " << x << ", " << y << ": " << show(*c);
            }
        }
    }
    EXPECT_GE(border, 30);
    EXPECT_GE(inside, 60);
}

}  // namespace
}  // namespace quarrow
