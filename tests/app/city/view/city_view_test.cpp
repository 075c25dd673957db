/*
 * Checks that the city view's layers follow the city, the tool and the camera without needless
 * redraws. The fixture puts a view bound to a city and a road tool into a scene tree; tests then
 * change one of them, run tree.frame() and read the view's rebuild counters. Road, lot and
 * building edits wait for the end of the frame, while a new terrain, a quality switch on a bound
 * view and a tool preview act at once. The building quality is shared by the whole process, so the
 * fixture resets it around each of its tests.
 */
#include "app/city/view/city_view.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/buildings/lot_models.hpp"
#include "tests/app/city/plots_fixtures.hpp"
#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_forest.hpp"
#include "app/city/view/city_site_mesh.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow {
namespace {

// A city, its tool and a view bound to them inside a scene tree with a
// camera looking down at the origin.
class CityViewTest : public ::testing::Test {
protected:
    // The nodes are added while the scene is still held here, since change_scene takes it over.
    // The closing frame of zero seconds settles what is pending after binding, so each test starts
    // with a quiet view.
    void SetUp() override {
        BuildingModels::set_quality(BuildingModels::MEDIUM);
        auto scene = std::make_unique<engine::Node>("Main");
        camera = scene->add<engine::Camera>("Camera");
        camera->fov = 60.0f;
        place_camera(200.0);
        camera->make_current();
        view = scene->add<CityView>();
        tree.change_scene(std::move(scene));
        view->bind(city, tool);
        tree.frame(0.0);
    }
    void TearDown() override { BuildingModels::set_quality(BuildingModels::MEDIUM); }

    // The 0.01 in z keeps the line of sight from being exactly vertical, where a look-at with a
    // vertical up vector has no defined sideways axis. The distance to the origin still equals the
    // height for the tests' tolerances.
    void place_camera(double height) {
        camera->set_transform(engine::Transform3D::looking_at({0.0f, float(height), 0.01f}, {0.0f, 0.0f, 0.0f}));
    }
    // Returns the id of the first new segment only, or 0 when there is none. A failed edit is
    // recorded but does not stop the test, because ASSERT cannot be used in a function that
    // returns a value.
    std::int64_t road(std::vector<glm::dvec2> line) {
        const City::EditResult r = city.add_road(line);
        EXPECT_TRUE(r.ok) << r.error;
        return r.segments.empty() ? 0 : r.segments.front().value();
    }
    std::vector<std::string> ground_names() const {
        std::vector<std::string> out;
        for (const auto& c : view->ground()->children()) out.push_back(c->name());
        return out;
    }

    // The declaration order matters: the history refers to the city and the tool to both.
    // Destruction runs in reverse, so the tree and its view go before the city and tool they are
    // bound to.
    City city;
    CityHistory history{city};
    RoadTool tool{city, history};
    engine::SceneTree tree;
    // Borrowed pointers: the nodes belong to the scene, which the tree owns after SetUp.
    engine::Camera* camera = nullptr;
    CityView* view = nullptr;
};

TEST_F(CityViewTest, BindingBuildsEveryLayerOnceAndNamesTheChildrenInOrder) {
    const CityView::Rebuilds& n = view->rebuilds();
    EXPECT_EQ(n.terrain, 1);
    EXPECT_EQ(n.roads, 1);
    EXPECT_EQ(n.lots, 1);
    EXPECT_EQ(n.buildings, 1);
    EXPECT_EQ(ground_names(), (std::vector<std::string>{"Info", "Flat"}));
    std::vector<std::string> names;
    for (const auto& c : view->children()) names.push_back(c->name());
    // Four base layers, five nodes for each of the 54 building keys, then ten more: 284 children.
    ASSERT_EQ(names.size(), 4u + 5u * 54u + 2u + 3u + 3u + 1u + 1u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Ground", "Roads", "Preview", "Lots"}));
    // The five nodes of a key stand together, so key k starts at 4 + 5 * k. Key 53 starts at 269,
    // its lot is at 273, and the last ten children begin at 274.
    EXPECT_EQ(names[4 + 5 * 53], "Building53");
    EXPECT_EQ(names[4 + 5 * 53 + 4], "BuildingLot53");
    EXPECT_EQ(std::vector<std::string>(names.end() - 10, names.end()),
              (std::vector<std::string>{"DoorPaths", "Flames", "SiteBoxes", "Scaffolds", "Cranes", "Vans", "Movers",
                                        "MoversCarrying", "Problems", "Forest"}));
    EXPECT_EQ(view->forest()->name(), "Forest");
    EXPECT_EQ(view->problems()->cull_margin, 80.0f);
}

TEST_F(CityViewTest, TwoEditsInOneFrameRebuildEachLayerOnce) {
    // A copy, not a reference, so the counts stay as they were before the edits.
    const CityView::Rebuilds before = view->rebuilds();
    road({{-50.0, 0.0}, {50.0, 0.0}});
    // The paint below names plots 0 and 1, so the road must have made at least two.
    ASSERT_GT(city.plots->count(), 1u);
    const std::vector<std::int32_t> plots{0, 1};
    EXPECT_TRUE(city.paint_zone(plots, City::RESIDENTIAL).ok);
    road({{50.0, 0.0}, {50.0, 80.0}});
    // Signals sent by hand on top of the real edits, so that several requests pile up within the
    // one frame.
    city.buildings_changed.emit();
    city.construction.changed.emit();
    view->states_changed();
    // Nothing is rebuilt before the end of the frame...
    EXPECT_EQ(view->rebuilds().roads, before.roads);
    EXPECT_EQ(view->rebuilds().lots, before.lots);
    EXPECT_EQ(view->rebuilds().buildings, before.buildings);
    tree.frame(0.016);
    // ...and then each layer once.
    EXPECT_EQ(view->rebuilds().roads, before.roads + 1);
    EXPECT_EQ(view->rebuilds().lots, before.lots + 1);
    EXPECT_EQ(view->rebuilds().buildings, before.buildings + 1);
    EXPECT_EQ(view->rebuilds().terrain, before.terrain);
    ASSERT_NE(view->roads()->mesh(), nullptr);
    EXPECT_GT(view->roads()->mesh()->surface_count(), 0u);
    // A quiet frame rebuilds nothing.
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().roads, before.roads + 1);
    EXPECT_EQ(view->rebuilds().lots, before.lots + 1);
    EXPECT_EQ(view->rebuilds().buildings, before.buildings + 1);
}

TEST_F(CityViewTest, ANewTerrainRebuildsTheGroundAtOnceAndKeepsTheOverlay) {
    // The overlay needs both hills and a chosen layer: 3 on the flat map stays hidden, 3 on hills
    // shows, and -1 on hills hides it. The choice itself outlives the change of terrain.
    view->set_info_layer(3);
    EXPECT_FALSE(view->info()->visible()) << "no overlay on a flat map";
    const int terrain = view->rebuilds().terrain;
    // No frame runs before the next check, so the ground must be rebuilt inside this call.
    city.set_terrain(CityTerrain::generate(1));
    EXPECT_EQ(view->rebuilds().terrain, terrain + 1);
    const std::vector<std::string> names = ground_names();
    // Info, a 5 by 5 grid of tiles and the border. The first number in a tile's name runs fastest:
    // Tile1_0 is at 2 and Tile4_4 at 25.
    ASSERT_EQ(names.size(), 1u + 25u + 1u);
    EXPECT_EQ(names[1], "Tile0_0");
    EXPECT_EQ(names[2], "Tile1_0");
    EXPECT_EQ(names[25], "Tile4_4");
    EXPECT_EQ(names.back(), "Border");
    EXPECT_EQ(view->info_layer(), 3);
    EXPECT_TRUE(view->info()->visible());
    view->set_info_layer(-1);
    EXPECT_FALSE(view->info()->visible());
    view->set_info_layer(0);
    city.set_terrain(CityTerrain());
    EXPECT_EQ(ground_names(), (std::vector<std::string>{"Info", "Flat"}));
    EXPECT_FALSE(view->info()->visible());
}

TEST_F(CityViewTest, TheQualitySwitchSwapsMeshesKeepsLowShadowsAndRefillsAtOnce) {
    struct Case {
        BuildingModels::Quality q;
        bool shadows;
    };
    // Starting from MEDIUM, this order turns the shadows off, on, and off again.
    for (const Case c : {Case{BuildingModels::LOW, false}, Case{BuildingModels::HIGH, true},
                         Case{BuildingModels::MEDIUM, true}, Case{BuildingModels::LOW, false}}) {
        const int before = view->rebuilds().buildings;
        view->set_quality(c.q);
        EXPECT_EQ(BuildingModels::quality(), c.q);
        EXPECT_EQ(view->rebuilds().buildings, before + 1) << c.q;
        for (const int k : {0, 17, 53}) {
            EXPECT_EQ(view->body(k)->mesh(), BuildingModels::body(k, c.q)) << c.q << " key " << k;
            EXPECT_EQ(view->cap(k)->mesh(), BuildingModels::cap(k, c.q)) << c.q << " key " << k;
            EXPECT_EQ(view->building_lot(k)->mesh(), LotModels::lot(k, c.q)) << c.q << " key " << k;
            // The shadow nodes hold the LOW mesh at every level; only their visibility follows the
            // level.
            EXPECT_EQ(view->body_shadow(k)->mesh(), BuildingModels::body(k, BuildingModels::LOW));
            EXPECT_EQ(view->cap_shadow(k)->mesh(), BuildingModels::cap(k, BuildingModels::LOW));
            EXPECT_EQ(view->body_shadow(k)->visible(), c.shadows) << c.q;
            EXPECT_EQ(view->cap_shadow(k)->visible(), c.shadows) << c.q;
            if (!c.shadows) {
                EXPECT_EQ(view->body_shadow(k)->instance_count(), 0);
            }
        }
    }
}

TEST_F(CityViewTest, AQualitySetBeforeBindingOnlySetsTheLevel) {
    CityView unbound;
    // With no city bound there is nothing to refill, so the counter stays at 0, yet the meshes and
    // the shadow visibility already follow the new level.
    unbound.set_quality(BuildingModels::HIGH);
    EXPECT_EQ(BuildingModels::quality(), BuildingModels::HIGH);
    EXPECT_EQ(unbound.rebuilds().buildings, 0);
    EXPECT_EQ(unbound.body(5)->mesh(), BuildingModels::body(5, BuildingModels::HIGH));
    EXPECT_TRUE(unbound.body_shadow(5)->visible());
}

TEST(CityViewScale, MetresPerPixel) {
    struct Case {
        double dist, fov, height, want;
    };
    // The expected value is 2 * dist * tan(fov / 2) / height, with a height below 1 taken as 1.
    // For 100 m, 90 degrees and 200 px that is 200 / 200 = 1; heights 0 and 0.5 both give 100 / 1.
    for (const Case c : {Case{100.0, 90.0, 200.0, 1.0}, Case{100.0, 60.0, 720.0, 200.0 * std::tan(M_PI / 6) / 720.0},
                         Case{50.0, 90.0, 0.0, 100.0}, Case{50.0, 90.0, 0.5, 100.0}, Case{0.0, 70.0, 720.0, 0.0}}) {
        EXPECT_NEAR(CityView::metres_per_px_at(c.dist, c.fov, c.height), c.want, 1e-9)
            << c.dist << " " << c.fov << " " << c.height;
    }
}

TEST_F(CityViewTest, TheHandleRadiusFollowsTheCameraBetweenItsBounds) {
    const engine::DisplayInfo d = tree.display();
    // 9 dp at the camera's distance, 200 m over the origin on a 720 px viewport.
    EXPECT_NEAR(view->handle_radius(), 9.0 * CityView::metres_per_px_at(200.0, 60.0, d.size.y), 1e-3);
    // At 20 m the 9 dp come to about 0.29 m, under the lower bound; at 20000 m to about 289 m,
    // over the upper one. No frame runs in between, so the radius must follow the camera by
    // itself.
    place_camera(20.0);
    EXPECT_EQ(view->handle_radius(), CityView::HANDLE_MIN);
    place_camera(20000.0);
    EXPECT_EQ(view->handle_radius(), CityView::HANDLE_MAX);
    // Outside a tree a pixel counts as a metre.
    CityView loose;
    EXPECT_EQ(loose.handle_radius(), 9.0);
}

TEST_F(CityViewTest, ZoomingRedrawsThePreviewOnlyWhenTheHandleDriftedOverEightPercent) {
    tool.set_mode(RoadTool::ROAD);
    tool.tap({0.0, 0.0});
    tool.move(glm::dvec2{60.0, 0.0});
    ASSERT_FALSE(tool.points.empty());
    const double r = view->drawn_handle_radius();
    ASSERT_GT(r, 0.0);
    ASSERT_NE(view->preview()->mesh(), nullptr);
    EXPECT_GT(view->preview()->mesh()->surface_count(), 0u);
    const int drawn = view->rebuilds().preview;
    place_camera(200.0 * 1.05);  // 5 %: kept
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().preview, drawn);
    // The drift is measured from the radius last drawn, not from the last frame: 1.12 / 1.05 is
    // under 7 %, so a frame-to-frame comparison would miss this step.
    place_camera(200.0 * 1.12);  // 12 %: redrawn
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().preview, drawn + 1);
    EXPECT_NEAR(view->drawn_handle_radius(), r * 1.12, r * 0.01);
    // The redraw made the new radius the reference, so a camera at rest causes no further one.
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().preview, drawn + 1);
}

TEST_F(CityViewTest, AToolModeChangeRedrawsTheLotsAtTheEndOfTheFrame) {
    road({{-50.0, 0.0}, {50.0, 0.0}});
    // Uses up the lot rebuild the road asked for, so the count below shows only the mode change
    // and the two signals.
    tree.frame(0.016);
    const int lots = view->rebuilds().lots;
    tool.set_mode(RoadTool::ZONE);
    tool.preview_changed.emit();
    tool.preview_changed.emit();
    EXPECT_EQ(view->rebuilds().lots, lots);
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().lots, lots + 1);
}

TEST_F(CityViewTest, BadgesRefillEveryFourTicksOrWhenTheCountWentBack) {
    // None yet: the count starts at 0 and the last fill counts as tick -1.
    const int n = view->rebuilds().problems;
    EXPECT_EQ(n, 0);
    struct Step {
        std::int64_t tick;
        int fills;  // more than at the start
    };
    // A fill needs tick - last >= 4, or a tick below the last. From -1, tick 2 is 3 away and
    // waits, 3 fills; 6 waits, 7 fills; 10 waits, and 2 fills because it lies before 7.
    for (const Step s : {Step{2, 0}, Step{3, 1}, Step{6, 1}, Step{7, 2}, Step{10, 2}, Step{2, 3}}) {
        city.tick_count = s.tick;
        tree.frame(0.016);
        EXPECT_EQ(view->rebuilds().problems, n + s.fills) << "tick " << s.tick;
    }
}

TEST_F(CityViewTest, ThePreviewShowsWhatTheToolModeTargets) {
    const std::int64_t seg = road({{-50.0, 0.0}, {50.0, 0.0}});
    tree.frame(0.016);
    auto triangles = [this] {
        const auto& mesh = view->preview()->mesh();
        std::size_t n = 0;
        // A missing mesh counts as no triangles, since the loop condition tests it first.
        for (std::size_t i = 0; mesh && i < mesh->surface_count(); ++i) n += mesh->surface(i).triangle_count();
        return n;
    };
    struct Case {
        int mode;
        std::int64_t target;
        bool drawn;
    };
    for (const Case c : {Case{RoadTool::BULLDOZE, 0, false}, Case{RoadTool::BULLDOZE, seg, true},
                         Case{RoadTool::UPGRADE, seg, true}, Case{RoadTool::NONE, 0, false},
                         Case{RoadTool::ROAD, 0, false}}) {
        tool.set_mode(c.mode);
        // Writing the target sends no signal, hence the emit below. The preview is then read
        // without a frame, so it must be redrawn during the signal.
        tool.target = knotwork::SegmentId(c.target);
        tool.preview_changed.emit();
        EXPECT_EQ(triangles() > 0, c.drawn) << "mode " << c.mode << " target " << c.target;
    }
}

TEST_F(CityViewTest, VansRefillEveryFrameWhileAnyDrivesAndOnceMoreAfterTheLast) {
    const int n = view->rebuilds().vans;
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().vans, n) << "no vans, no refills";
    city.move_ins.vans.push_back({.id = 1, .home = BuildingId::none(), .households = 1, .elapsed = 0, .total = 10});
    tree.frame(0.016);
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().vans, n + 2);
    // The list is emptied directly, with no signal, so the view has to notice by itself. The one
    // extra refill removes the last van from the screen.
    city.move_ins.vans.clear();
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().vans, n + 3);
    EXPECT_EQ(view->vans()->drawn_count(), 0);
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().vans, n + 3);
}

TEST_F(CityViewTest, SitesRefillEveryFrameWhileAnyIsOpenAndOnceMoreAfterTheLast) {
    road({{-120.0, 0.0}, {120.0, 0.0}});
    tree.frame(0.016);
    const int n = view->rebuilds().sites;
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().sites, n) << "no sites, no refills";
    const std::int32_t plot[] = {0};
    ASSERT_TRUE(city.paint_zone(plot, City::RESIDENTIAL).ok);
    const std::int64_t id = city.add_site(0, plots_fixtures::house(), 100).value();
    ASSERT_GT(id, 0);
    tree.frame(0.016);
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().sites, n + 2);
    EXPECT_GT(view->site_boxes()->drawn_count(), 0);
    city.construction.sites.clear();
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().sites, n + 3);
    EXPECT_EQ(view->site_boxes()->drawn_count(), 0);
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().sites, n + 3);
}

TEST_F(CityViewTest, TheCranesClockRunsOnlyWhileASiteIsOpen) {
    road({{-120.0, 0.0}, {120.0, 0.0}});
    for (int k = 0; k < 5; ++k) tree.frame(10.0);  // no site: the clock stands
    const std::int32_t plot[] = {0};
    ASSERT_TRUE(city.paint_zone(plot, City::RESIDENTIAL).ok);
    City::BuildingOrder tall = plots_fixtures::house();
    // Twice the height from which cranes stand, so this site is sure to get one.
    tall.height = 2.0 * CitySiteMesh::CRANE_FROM;
    const BuildingId id = city.add_site(0, tall, 100);
    ASSERT_GT(id.value(), 0);
    const std::size_t r = std::size_t(city.buildings.row(id));
    const glm::dvec2 c(city.buildings.centre[r]), f(city.buildings.front[r]), sz(city.buildings.size[r]);
    const double base = CityBuildingMesh::base_under(city, c, f, sz);
    // Uses the view's own placing function, so the exact comparisons below test which clock value
    // the view passes in.
    const auto crane_at = [&](double clock) { return CitySiteMesh::crane_transform(c, f, sz, tall.height, base, id, clock); };
    // A frame of zero seconds shows the crane without moving its clock. Had the clock run during
    // the five frames above, it would read 50 here instead of 0.
    tree.frame(0.0);
    ASSERT_EQ(view->cranes()->drawn_count(), 1);
    EXPECT_EQ(view->cranes()->instance_transform(0), crane_at(0.0));
    tree.frame(3.0);
    EXPECT_EQ(view->cranes()->instance_transform(0), crane_at(3.0));
}

}  // namespace
}  // namespace quarrow
