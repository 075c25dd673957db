#include <epoxy/gl.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_problem_icons.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "app/city/view/city_site_mesh.hpp"
#include "app/city/view/city_van_mesh.hpp"
#include "app/city/view/city_view.hpp"
#include "engine/scene/world_environment.hpp"
#include "tests/app/city/view/render/grown_block.hpp"
#include "tests/app/city/view/render/map_pixels.hpp"
#include "tests/engine/gl/frame_checks.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"

// This program's sanitizer options are set in city_look_render_test.cpp.

namespace quarrow {
namespace {

using glm::dvec2;
using quarrow::testing::show;
using quarrow::testing::spread;
using M = CityRoadMesh;
using Pose = knotwork::TrafficCameraView::Pose;

using quarrow::testing::looks_like_asphalt;
using quarrow::testing::looks_like_grass;
using quarrow::testing::looks_like_marking;

// The grown street (grown_block.hpp) as the player sees it: through the
// city view bound to the city and its road tool, under the city camera rig,
// on a 960 x 600 screen with the map's lights, sky and fog.
class CityViewBlockRender : public ::testing::Test {
protected:
    static constexpr glm::ivec2 SIZE{960, 600};

    void SetUp() override {
        CityLook::set_map_saturation(1.0);
        BuildingModels::set_quality(BuildingModels::MEDIUM);
        ASSERT_NO_FATAL_FAILURE(block_.grow(city_));
        ctx_ = std::make_unique<quarrow::testing::GlTestContext>(SIZE);
        ASSERT_TRUE(ctx_->ok()) << ctx_->error();
        auto scene = std::make_unique<engine::Node>("Main");
        for (auto& light : CityLook::lights()) scene->add_child(std::move(light));
        env_ = CityLook::environment();
        scene->add<engine::WorldEnvironment>(env_);
        rig_ = scene->add<CityCameraRig>();
        rig_->fov = 50.0f;
        rig_->near = 0.5f;
        rig_->far = 5000.0f;
        rig_->terrain = &city_.terrain;
        rig_->make_current();
        view_ = scene->add<CityView>();
        tree_.render_settings().msaa = 4;
        tree_.change_scene(std::move(scene));
        view_->bind(city_, tool_);
        tree_.frame(0.0);
    }
    void TearDown() override { CityLook::set_map_saturation(1.0); }

    // Puts the rig's orbit on that pose at once: focus at plan point p.
    void look(dvec2 p, double yaw, double pitch, double dist) {
        knotwork::TrafficCameraView& orbit = *rig_->orbit();
        orbit.target = Pose{p.x, -p.y, yaw, pitch, dist};
        orbit.snap();
        CityLook::fog(*env_, dist);
    }
    engine::Image draw(const std::string& name) {
        tree_.frame(0.016);
        const engine::Image img = ctx_->render(tree_);
        checks_.check(*ctx_);
        if (!name.empty()) checks_.keep(img, name + ".png");
        return img;
    }
    std::optional<glm::u8vec4> at(const engine::Image& img, dvec2 p, double h) const {
        return quarrow::testing::pixel_at(img, *rig_, glm::vec3(float(p.x), float(h), float(-p.y)));
    }
    void show_buildings(bool on) {
        for (int k = 0; k < CityView::KEYS; ++k) {
            view_->body(k)->set_visible(on);
            view_->cap(k)->set_visible(on);
            view_->building_lot(k)->set_visible(on);
        }
    }
    // Whether plan point p lies within reach of a van on its way.
    bool near_van(dvec2 p, double reach) {
        for (const CityMoveIns::Van& v : city_.move_ins.vans) {
            const auto pose = CityVanMesh::pose(city_, v, 0.0);
            if (pose && glm::distance(pose->pos, p) < reach) return true;
        }
        return false;
    }
    // The lane centres of the street, every step metres, away from the
    // crossing and the vans.
    std::vector<dvec2> lanes(double step) {
        std::vector<dvec2> out;
        for (double x = -95.0; x <= 95.0; x += step) {
            if (std::abs(x) < 12.0) continue;
            for (const double d : {1.75, -1.75}) {
                if (!near_van({x, d}, 6.0)) out.push_back({x, d});
            }
        }
        return out;
    }
    // How many of the points show in the frame, and how many of those are of the kind.
    template <class Kind>
    std::pair<int, int> count(const engine::Image& img, const std::vector<dvec2>& points, double h, Kind kind) const {
        int seen = 0, hits = 0;
        for (const dvec2 p : points) {
            const auto c = at(img, p, h);
            if (!c) continue;
            ++seen;
            hits += kind(*c) ? 1 : 0;
        }
        return {seen, hits};
    }

    City city_;
    CityHistory history_{city_};
    RoadTool tool_{city_, history_};
    quarrow::testing::GrownBlock block_;
    std::unique_ptr<quarrow::testing::GlTestContext> ctx_;
    engine::SceneTree tree_;
    std::shared_ptr<engine::Environment> env_;
    CityCameraRig* rig_ = nullptr;
    CityView* view_ = nullptr;
    quarrow::testing::FrameChecks checks_;
};

TEST_F(CityViewBlockRender, TheBlockShowsItsHousesShopsSitesAndStreet) {
    // From high in the south-west, over the shops, onto the houses' street faces.
    look({0.0, -25.0}, -0.3, 0.85, 175.0);
    const engine::Image full = draw("city_view_block");
    EXPECT_EQ(view_->vans()->drawn_count(), 2);
    EXPECT_EQ(view_->cranes()->drawn_count(), 1);
    show_buildings(false);
    const engine::Image bare = draw("");
    show_buildings(true);

    // The houses' street faces at mid-height and the shops' roofs show the
    // buildings, not what stands there without them.
    block_.expect_standing(city_, full, bare, 0.6, [&](const engine::Image& img, dvec2 p, double h) { return at(img, p, h); });
    // Without the buildings both lanes of the street are asphalt; with
    // them, the north lane, which the shops do not hide from the south.
    const std::vector<dvec2> both = lanes(6.0);
    std::vector<dvec2> north;
    std::copy_if(both.begin(), both.end(), std::back_inserter(north), [](dvec2 p) { return p.y > 0.0; });
    using Check = std::tuple<const engine::Image*, const std::vector<dvec2>*, const char*>;
    for (const auto& [img, points, what] : {Check{&bare, &both, "both lanes, bare"}, Check{&full, &north, "north lane"}}) {
        const auto [seen, dark] = count(*img, *points, M::H_ROAD, looks_like_asphalt);
        EXPECT_GE(seen, int(points->size()) * 9 / 10) << what;
        EXPECT_GE(dark * 10, seen * 9) << what << ": " << dark << " of " << seen;
    }
    // Off the street, north of the crossing and behind the shops, the ground is grass.
    for (const dvec2 p : {dvec2{0.0, 15.0}, dvec2{0.0, 45.0}, dvec2{60.0, -60.0}}) {
        const auto px = at(full, p, 0.0);
        ASSERT_TRUE(px) << p.x << ", " << p.y;
        EXPECT_TRUE(looks_like_grass(*px)) << p.x << ", " << p.y << ": " << show(*px);
    }
    // The crane's mast, yellow, beside the tall site.
    const auto mast = quarrow::testing::pixel_at(full, *rig_, view_->cranes()->instance_transform(0).xform({0.0f, 0.5f, 0.0f}));
    ASSERT_TRUE(mast);
    EXPECT_TRUE(mast->r > mast->b + 60 && mast->g > mast->b + 40) << show(*mast);
    // The tall site's shell shows above the ground where it stands.
    const dvec2 site = quarrow::testing::GrownBlock::centre(city_, block_.sites[0]);
    const auto shell = at(full, site, CitySiteMesh::stage(0.6, 14.0).shell * 0.5);
    ASSERT_TRUE(shell);
    EXPECT_FALSE(looks_like_grass(*shell)) << show(*shell);
}

TEST_F(CityViewBlockRender, DownTheStreetTheCentreLineIsDashedOnAsphalt) {
    // Low over the street west of the crossing, looking east along it.
    look({-50.0, 0.0}, -std::numbers::pi / 2.0, 0.5, 40.0);
    const engine::Image img = draw("city_view_block_street");
    // The centre line, every half metre between the crossing's trims: dashes
    // as long as their gaps.
    std::vector<dvec2> centre;
    for (double x = -75.0; x <= -20.0; x += 0.5) {
        if (!near_van({x, 0.0}, 6.0)) centre.push_back({x, 0.0});
    }
    const auto [seen, marks] = count(img, centre, M::H_MARK, looks_like_marking);
    EXPECT_GE(seen, 80);
    EXPECT_GT(marks, seen / 3);
    EXPECT_LT(marks, seen * 2 / 3);
    // Both lanes are asphalt.
    std::vector<dvec2> near_lanes;
    for (const dvec2 p : lanes(2.0)) {
        if (p.x > -75.0 && p.x < -20.0) near_lanes.push_back(p);
    }
    const auto [lane_seen, dark] = count(img, near_lanes, M::H_ROAD, looks_like_asphalt);
    EXPECT_GE(lane_seen, 30);
    EXPECT_GE(dark * 10, lane_seen * 9) << dark << " of " << lane_seen;
    // The pavements either side are lighter than the asphalt.
    for (const double y : {-4.6, 4.6}) {
        const auto pave = at(img, {-40.0, y}, M::H_PAVE), road = at(img, {-40.0, y * 0.35}, M::H_ROAD);
        ASSERT_TRUE(pave && road) << y;
        EXPECT_GT(int(pave->r) + pave->g + pave->b, int(road->r) + road->g + road->b + 60)
            << y << ": " << show(*pave) << " against " << show(*road);
    }
}


// Decline's own count, through the city view's refill: the houses west of
// the crossing have had no power for 300 ticks (red power badges), the shops
// east of it no water for 100 (amber water badges); the rest lack nothing.
TEST_F(CityViewBlockRender, BadgesShowOverTheUnpoweredAndUnwateredBuildings) {
    const auto west = [this](BuildingId id) { return quarrow::testing::GrownBlock::centre(city_, id).x < 0.0; };
    const std::vector<BuildingId> houses = block_.houses, shops = block_.shops;
    const auto among = [](const std::vector<BuildingId>& list, BuildingId id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    bool dry = false;
    city_.utilities.register_check(Utility::POWER, [&](const City&, BuildingId id) {
        return !(among(houses, id) && west(id));
    });
    city_.utilities.register_check(Utility::WATER, [&](const City&, BuildingId id) {
        return !(dry && among(shops, id) && !west(id));
    });
    for (int t = 0; t < 300; ++t) {
        dry = t >= 200;
        ++city_.tick_count;
        city_.decline.step(city_);
    }
    look({0.0, -5.0}, -0.25, 0.8, 190.0);
    const engine::Image img = draw("city_view_badges");
    int red = 0, amber = 0;
    for (const BuildingId id : houses) red += west(id) ? 1 : 0;
    for (const BuildingId id : shops) amber += west(id) ? 0 : 1;
    ASSERT_GT(red, 2);
    ASSERT_GT(amber, 2);
    EXPECT_EQ(view_->problems()->drawn_count(), red + amber);

    const engine::Transform3D cam = rig_->global_transform();
    const glm::vec3 up = cam.basis[1], eye = cam.origin, fwd = -cam.basis[2];
    int seen = 0;
    for (const auto& [list, colour, lacking] : {std::tuple{&houses, CityProblemIcons::RED, true},
                                                std::tuple{&shops, CityProblemIcons::AMBER, false}}) {
        for (const BuildingId id : *list) {
            const std::size_t r = std::size_t(city_.buildings.row(id));
            const dvec2 c = city_.buildings.centre[r];
            const glm::vec3 origin(float(c.x), float(city_.buildings.height[r] + CityProblemIcons::LIFT), float(-c.y));
            const float size = std::clamp(0.04f * glm::dot(origin - eye, fwd), 3.0f, 80.0f);
            const auto px = quarrow::testing::pixel_at(img, *rig_, origin + up * (0.36f * size));
            if (!px) continue;
            ++seen;
            const bool badged = west(id) == lacking;
            if (badged) {
                EXPECT_LT(quarrow::testing::diff(*px, colour), 45) << "badge over " << id << ": " << show(*px);
            } else {
                EXPECT_GT(quarrow::testing::diff(*px, colour), 60) << "no badge over " << id << ": " << show(*px);
            }
        }
    }
    EXPECT_GE(seen, (red + amber) * 3 / 2);
}

// Fires through the fire model and the city view's refill: two houses
// burning with flames on their roofs, one scorched by a fire put out early
// and a shop burned down to a low dark ruin.
TEST_F(CityViewBlockRender, BurningHousesAScorchedOneAndARuin) {
    const std::vector<BuildingId>& houses = block_.houses;
    const BuildingId shop = block_.shops[1];
    const double shop_height = city_.buildings.height[std::size_t(city_.buildings.row(shop))];
    ServiceFire& fire = city_.fire;
    const auto burn = [&](BuildingId id, std::int32_t cover, int ticks) {
        fire.cover = [cover](City&, BuildingId) { return cover; };
        ASSERT_TRUE(fire.start_fire(city_, id));
        for (int t = 0; t < ticks; ++t) {
            ++city_.tick_count;
            fire.step(city_);
        }
    };
    ASSERT_NO_FATAL_FAILURE(burn(shop, 0, int(ServiceFire::BURN_TICKS)));
    ASSERT_EQ(fire.ruins.size(), 1u);
    const BuildingId ruin = fire.ruins.begin()->first;
    ASSERT_NO_FATAL_FAILURE(burn(houses[3], 255, 16));
    ASSERT_TRUE(fire.is_scorched(houses[3]));
    ASSERT_NO_FATAL_FAILURE(burn(houses[1], 0, 0));
    ASSERT_NO_FATAL_FAILURE(burn(houses[5], 0, 0));
    view_->states_changed();

    look({-55.0, -5.0}, -0.3, 0.8, 110.0);
    const engine::Image img = draw("city_view_fires");
    EXPECT_EQ(view_->flames()->drawn_count(), 2);
    // Flames over the burning roofs, orange.
    for (const BuildingId id : {houses[1], houses[5]}) {
        const std::size_t r = std::size_t(city_.buildings.row(id));
        const auto px = at(img, city_.buildings.centre[r], city_.buildings.height[r] + 1.5);
        ASSERT_TRUE(px) << id;
        EXPECT_TRUE(px->r > px->b + 80 && px->r > px->g) << id << ": " << show(*px);
    }
    // The ruin is 0.3 of the shop's height and dark next to the shop beside it.
    const std::size_t rr = std::size_t(city_.buildings.row(ruin));
    EXPECT_NEAR(city_.buildings.height[rr], 0.3 * shop_height, 1e-4);
    const auto dark = at(img, city_.buildings.centre[rr], 0.5 * city_.buildings.height[rr]);
    const auto lit = at(img, quarrow::testing::GrownBlock::centre(city_, block_.shops[2]), 1.0);
    ASSERT_TRUE(dark && lit);
    EXPECT_LT(int(dark->r) + dark->g + dark->b + 90, int(lit->r) + lit->g + lit->b) << show(*dark) << " " << show(*lit);
}

}  // namespace
}  // namespace quarrow
