/*
 * Checks how unfinished buildings are drawn, from single numbers up to filled instance buffers.
 * The plain tests call the stage and crane formulas and the unit models directly. The fixture
 * tests put sites on the plots of a real city, set their progress by hand, run fill and read the
 * transforms and colours back. Within a site the boxes come in a fixed order, dirt pad, slab,
 * shell, and the tests index them by it. The base heights persist between fills of one test, so a
 * second fill works with what the first one stored.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_site_mesh.hpp"
#include "tests/app/city/plots_fixtures.hpp"

namespace quarrow {
namespace {

using Site = CitySiteMesh;
using plots_fixtures::lay_road;

TEST(CitySiteMeshStage, SlabRisesThroughTheFoundationThenTheShellToTheFullHeight) {
    struct Case {
        double progress, height, slab, shell;
    };
    // The slab grows to 0.7 m over the first fifth of the progress, and the shell takes the other
    // four fifths: at 0.6 of 12 m it is (0.6 - 0.2) / 0.8 * 12 = 6 m. Once started, the shell is
    // never lower than the slab: at 0.3 of 2 m the share is 0.25 m, so 0.7 m holds, even for a
    // building of 0.5 m. Progress outside 0 to 1 is clamped.
    const Case cases[] = {
        {0.0, 12.0, 0.0, 0.0},   {0.1, 12.0, 0.35, 0.0}, {0.2, 12.0, 0.7, 0.7},  {0.6, 12.0, 0.7, 6.0},
        {1.0, 12.0, 0.7, 12.0},  {0.3, 2.0, 0.7, 0.7},   {1.0, 0.5, 0.7, 0.7},   {1.5, 12.0, 0.7, 12.0},
        {-0.5, 12.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const Site::Stage s = Site::stage(c.progress, c.height);
        EXPECT_NEAR(s.slab, c.slab, 1e-12) << c.progress << " of " << c.height;
        EXPECT_NEAR(s.shell, c.shell, 1e-12) << c.progress << " of " << c.height;
    }
}

TEST(CitySiteMeshCrane, StandsBesideTheBackCornerWithItsJibSwingingOverTheSite) {
    const glm::dvec2 c{40.0, 20.0}, f{0.0, -1.0}, sz{12.0, 14.0};
    const BuildingId id(10);
    // The swing is a sine of clock times speed plus this phase. For id 10 the phase is 7.1, and
    // the clock below cancels it exactly.
    const double phase = double(id.value() % 97) * 0.71;
    // At the clock where the swing is nought, the jib points at the centre.
    const double still = -phase / Site::SWING_SPEED;
    const engine::Transform3D t = Site::crane_transform(c, f, sz, 20.0, 3.0, id, still);
    // Half the 12 m width plus 1.5 m puts the foot outside the side edge. Half the 14 m depth less
    // 1 m along minus the front direction keeps it just short of the back edge.
    const glm::dvec2 foot = c - CityPlots::axis(f) * (6.0 + 1.5) - f * (7.0 - 1.0);
    EXPECT_NEAR(t.origin.x, foot.x, 1e-4);
    EXPECT_NEAR(t.origin.y, 3.0, 1e-4);
    EXPECT_NEAR(t.origin.z, -foot.y, 1e-4);
    // 28 m tall, 0.6 x that across.
    EXPECT_NEAR(glm::length(t.basis[1]), 28.0, 1e-4);
    EXPECT_NEAR(glm::length(t.basis[0]), 28.0 * 0.6, 1e-4);
    EXPECT_NEAR(glm::length(t.basis[2]), 28.0 * 0.6, 1e-4);
    EXPECT_GT(glm::determinant(t.basis), 0.0f);
    // Subtracting the origin leaves the direction of the model's +x axis, along which the jib
    // lies. Plan y is minus z in world space, hence the sign flip below.
    const glm::vec3 jib = glm::normalize(t.xform({1, 0, 0}) - t.origin);
    const glm::dvec2 to = glm::normalize(c - foot);
    EXPECT_NEAR(jib.x, to.x, 1e-4);
    EXPECT_NEAR(jib.z, -to.y, 1e-4);
    EXPECT_NEAR(jib.y, 0.0, 1e-6);

    // A quarter period later the jib has swung the whole amplitude to the left.
    const double quarter = still + std::numbers::pi / 2.0 / Site::SWING_SPEED;
    const engine::Transform3D s = Site::crane_transform(c, f, sz, 20.0, 3.0, id, quarter);
    const glm::vec3 swung = glm::normalize(s.xform({1, 0, 0}) - s.origin);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN,
    // so it is clamped first.
    EXPECT_NEAR(std::acos(std::clamp(glm::dot(swung, jib), -1.0f, 1.0f)), Site::SWING, 1e-4);
    // The angle above has no sign. This is the y part of the cross product of jib and swung,
    // positive for a turn to the left.
    EXPECT_GT(jib.z * swung.x - jib.x * swung.z, 0.0f);  // counter-clockwise in plan

    // Sites 97 ids apart swing in step; neighbours do not.
    for (const double clock : {0.0, 7.5, 31.0}) {
        const engine::Transform3D a = Site::crane_transform(c, f, sz, 20.0, 3.0, BuildingId(5), clock);
        const engine::Transform3D b = Site::crane_transform(c, f, sz, 20.0, 3.0, BuildingId(5 + 97), clock);
        const engine::Transform3D n = Site::crane_transform(c, f, sz, 20.0, 3.0, BuildingId(6), clock);
        // All three cranes have the same scale, so only the turn can differ. The axis is 16.8 m
        // long, which makes 0.5 m a turn of about 0.03 radians.
        EXPECT_LT(glm::length(a.basis[0] - b.basis[0]), 1e-4f) << clock;
        EXPECT_GT(glm::length(a.basis[0] - n.basis[0]), 0.5f) << clock;
    }
}

// A street with sites on its plots and the three instanced meshes the city view holds.
class CitySiteMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        lay_road(city_, {{-120.0, 0.0}, {120.0, 0.0}});
        // The tests use plots up to index 4. A fatal failure here keeps the test body from running
        // on plots that do not exist.
        ASSERT_GE(city_.plots->count(), 6u);
    }

    // A site of final height h on plot p at the given progress (of 100 ticks).
    BuildingId site(std::int32_t p, double h, double progress) {
        const std::int32_t one[] = {p};
        (void)city_.paint_zone(one, City::RESIDENTIAL);
        City::BuildingOrder wanted = plots_fixtures::house();
        wanted.height = h;
        const BuildingId id = city_.add_site(p, wanted, 100);
        // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
        EXPECT_GT(id.value(), 0);
        // The progress is written straight into the site instead of ticking the city, so the entry
        // must exist by now. Rounding keeps a product such as 28.999 from losing a tick.
        city_.construction.sites.at(id).done = std::int32_t(std::lround(progress * 100.0));
        return id;
    }

    void fill(double clock = 0.0) { Site::fill(*boxes_, *scaffolds_, *cranes_, city_, clock, bases_); }

    // The models are scaled from unit size, so the length of the up axis is the height in metres.
    // The crane model itself reaches 1.07, so for cranes this is the nominal height.
    double height_of(const engine::InstancedMesh& mm, int i) const {
        return glm::length(mm.instance_transform(i).basis[1]);
    }
    double base_of(const engine::InstancedMesh& mm, int i) const { return mm.instance_transform(i).origin.y; }

    City city_;
    Site::Bases bases_;
    std::unique_ptr<engine::InstancedMesh> boxes_ = Site::multimesh(Site::box_model(), true);
    std::unique_ptr<engine::InstancedMesh> scaffolds_ = Site::multimesh(Site::scaffold_model(), false);
    std::unique_ptr<engine::InstancedMesh> cranes_ = Site::multimesh(Site::crane_model(), false);
};

TEST_F(CitySiteMeshTest, AFreshSiteIsADirtPadOnly) {
    const BuildingId id = site(0, 6.0, 0.0);
    fill();
    ASSERT_EQ(boxes_->drawn_count(), 1);
    EXPECT_EQ(scaffolds_->drawn_count(), 0);
    EXPECT_EQ(cranes_->drawn_count(), 0);
    EXPECT_EQ(glm::vec4(boxes_->instance_color(0)), glm::vec4(Site::DIRT));
    EXPECT_NEAR(height_of(*boxes_, 0), Site::DIRT_HEIGHT, 1e-5);
    EXPECT_NEAR(base_of(*boxes_, 0), -0.02, 1e-5);
    // The pad reaches 1.2 m beyond the footprint on every side.
    const auto r = std::size_t(city_.buildings.row(id));
    const glm::dvec2 sz = city_.buildings.size[r];
    EXPECT_NEAR(glm::length(boxes_->instance_transform(0).basis[0]), sz.x + 2.4, 1e-4);
    EXPECT_NEAR(glm::length(boxes_->instance_transform(0).basis[2]), sz.y + 2.4, 1e-4);
    // The slab shows from the first tick on.
    city_.construction.sites.at(id).done = 1;
    fill();
    ASSERT_EQ(boxes_->drawn_count(), 2);
    EXPECT_EQ(glm::vec4(boxes_->instance_color(1)), glm::vec4(Site::SLAB));
    // One tick of 100 is a twentieth of the foundation, which gives a slab of 0.035 m.
    EXPECT_NEAR(height_of(*boxes_, 1), 0.7 * 0.01 / 0.2, 1e-5);
}

// The scaffold stands 1.6 m above the shell, capped at 0.8 m above the final height. At 0.95 of 6
// m the shell is 5.625 m, and 7.225 m is cut to 6.8 m.
TEST_F(CitySiteMeshTest, TheScaffoldRisesWithTheShellButNeverFarAboveTheFinalHeight) {
    struct Case {
        double progress, height, shell, scaffold;
    };
    // At the end of the foundation, the scaffold is min(h + 0.8, 2.3).
    const Case cases[] = {{0.2, 6.0, 0.7, 2.3}, {0.2, 1.0, 0.7, 1.8}, {0.6, 6.0, 3.0, 4.6}, {1.0, 6.0, 6.0, 6.8},
                          {0.95, 6.0, 5.625, 6.8}};
    for (const Case& c : cases) {
        // Sites and buildings both go, so that plot 1 is free again and the counts below belong to
        // one site.
        city_.construction.clear();
        city_.remove_buildings(std::vector<BuildingId>(city_.building_ids()));
        site(1, c.height, c.progress);
        fill();
        ASSERT_EQ(boxes_->drawn_count(), 3) << c.progress;
        EXPECT_EQ(glm::vec4(boxes_->instance_color(2)), glm::vec4(Site::SHELL));
        EXPECT_NEAR(height_of(*boxes_, 1), 0.7, 1e-5);
        EXPECT_NEAR(height_of(*boxes_, 2), c.shell, 1e-4) << c.progress;
        ASSERT_EQ(scaffolds_->drawn_count(), 1);
        EXPECT_NEAR(height_of(*scaffolds_, 0), c.scaffold, 1e-4) << c.progress << " of " << c.height;
        EXPECT_LE(height_of(*scaffolds_, 0), c.height + 0.8 + 1e-4);
    }
}

TEST_F(CitySiteMeshTest, OnlyBuildingsOfNineMetresAndMoreGetACraneFromTheStart) {
    const BuildingId low = site(0, 8.9, 0.0);
    const BuildingId tall = site(2, 9.0, 0.0);
    // The low site comes first in id order, so a crane at index 0 shows that a site without one
    // leaves no gap.
    ASSERT_LT(low, tall);
    fill();
    EXPECT_EQ(boxes_->drawn_count(), 2);
    ASSERT_EQ(cranes_->drawn_count(), 1);
    // The crane is 8 m taller than the building: 9 + 8 = 17.
    EXPECT_NEAR(height_of(*cranes_, 0), 17.0, 1e-4);
    const auto r = std::size_t(city_.buildings.row(tall));
    const glm::dvec2 c = city_.buildings.centre[r], f = city_.buildings.front[r], sz = city_.buildings.size[r];
    EXPECT_LT(glm::length(cranes_->instance_transform(0).origin -
                          Site::crane_transform(c, f, sz, 9.0, 0.0, tall, 0.0).origin),
              1e-4f);
}

TEST_F(CitySiteMeshTest, SitesFollowAscendingIdsAndGoneBuildingsAreSkipped) {
    const BuildingId a = site(0, 6.0, 0.0), b = site(2, 6.0, 0.0), c = site(4, 6.0, 0.0);
    ASSERT_TRUE(a < b && b < c);
    const auto centre = [&](BuildingId id) { return city_.buildings.centre[std::size_t(city_.buildings.row(id))]; };
    // Taken before the removal, while all three buildings still have their rows.
    const glm::dvec2 ca = centre(a), cc = centre(c);
    // The building goes but its site lingers until the next tick.
    ASSERT_TRUE(city_.remove_building(b));
    // Puts a site back under the removed building's id, between the two live ones, so skipping it
    // must close the gap in the middle of the buffer.
    city_.construction.sites[b] = {4, 0, 10, 100};
    fill();
    ASSERT_EQ(boxes_->drawn_count(), 2);
    EXPECT_NEAR(boxes_->instance_transform(0).origin.x, ca.x, 1e-4);
    EXPECT_NEAR(boxes_->instance_transform(1).origin.x, cc.x, 1e-4);
    // With no site left, every count goes to nought.
    city_.construction.clear();
    fill();
    EXPECT_EQ(boxes_->drawn_count(), 0);
    EXPECT_EQ(scaffolds_->drawn_count(), 0);
    EXPECT_EQ(cranes_->drawn_count(), 0);
}

TEST_F(CitySiteMeshTest, TheBaseIsLookedUpOnceAndKept) {
    city_.set_terrain(CityTerrain::generate(1));
    lay_road(city_, {{-60.0, 300.0}, {60.0, 300.0}});
    ASSERT_GT(city_.plots->count(), 0u);
    const BuildingId id = site(0, 6.0, 0.5);
    fill();
    const auto r = std::size_t(city_.buildings.row(id));
    const double low = CityBuildingMesh::base_under(city_, city_.buildings.centre[r], city_.buildings.front[r],
                                                    city_.buildings.size[r]);
    ASSERT_EQ(bases_.count(id), 1u);
    EXPECT_DOUBLE_EQ(bases_.at(id), low);
    // Box 1 is the slab, which stands on the base itself; the pad at index 0 lies 0.02 m lower.
    EXPECT_NEAR(base_of(*boxes_, 1), low, 1e-3);
    // A kept base is used as it is.
    bases_[id] = low + 5.0;
    // Had fill looked the base up again, the boxes would drop back by 5 m.
    fill();
    EXPECT_NEAR(base_of(*boxes_, 1), low + 5.0, 1e-3);
    EXPECT_NEAR(base_of(*boxes_, 0), low + 5.0 - 0.02, 1e-3);
    EXPECT_NEAR(base_of(*scaffolds_, 0), low + 5.0, 1e-3);
}

TEST(CitySiteMeshModels, TheUnitModelsKeepToTheirBoxes) {
    struct Case {
        std::shared_ptr<const engine::Mesh> mesh;
        glm::vec3 lo, hi;
    };
    // Model space is (x, height, -y).
    const Case cases[] = {{Site::box_model(), {-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
                          {Site::scaffold_model(), {-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
                          {Site::crane_model(), {-0.22f, 0.0f, -0.06f}, {0.78f, 1.07f, 0.06f}}};
    // The crane's mast axis is at x = 0 with 0.78 of the width on the jib's side. At 28 m tall and
    // 16.8 m across, the jib reaches about 13.1 m.
    for (const Case& c : cases) {
        ASSERT_TRUE(c.mesh);
        const engine::Aabb& box = c.mesh->aabb();
        ASSERT_TRUE(box.valid);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(box.min[k], c.lo[k], 1e-5) << k;
            EXPECT_NEAR(box.max[k], c.hi[k], 1e-5) << k;
        }
    }
}

}  // namespace
}  // namespace quarrow
