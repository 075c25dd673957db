/*
 * Checks the instance lists, colours and flat meshes that draw a city's buildings. A fixture lays
 * a street and holds one instanced mesh per model key for each layer; the tests put houses on
 * plots, call fill and read the instances back. A building's key chooses the mesh in every layer,
 * and its place within that mesh is the same across layers. Building states come through a hook,
 * so a test can pass its own in place of the city's. A fill replaces what the meshes held, so it
 * has to run again after a change before anything is read.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "app/city/city.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "tests/app/city/plots_fixtures.hpp"

namespace quarrow {
namespace {

using plots_fixtures::lay_road;

// Zones plot p and grows a house on it as growth does: its zone's yard
// behind the plot's street edge.
BuildingId house_on(City& city, std::int32_t p, City::Zone zone = City::RESIDENTIAL) {
    const std::int32_t one[] = {p};
    (void)city.paint_zone(one, zone);
    City::BuildingOrder wanted = plots_fixtures::house();
    wanted.yard = LotModels::yard(index(zone), index(City::LOW));
    return city.add_building(p, wanted);
}
using Mesh = CityBuildingMesh;

// Fire, decline and construction states given by hand.
struct FakeStates : BuildingStatusHook {
    // Each set is read by one query below, so a building can be in several states at once, as the
    // tint cases need.
    std::set<BuildingId> sites, ruins, abandoned, scorched;
    // A vector because burning() has to report the fires in the order given. It may also hold ids
    // that no building has.
    std::vector<BuildingId> fires;
    bool is_site(BuildingId id) const override { return sites.count(id) > 0; }
    bool is_burning(BuildingId id) const override { return std::count(fires.begin(), fires.end(), id) > 0; }
    bool is_ruin(BuildingId id) const override { return ruins.count(id) > 0; }
    bool is_abandoned(BuildingId id) const override { return abandoned.count(id) > 0; }
    bool is_scorched(BuildingId id) const override { return scorched.count(id) > 0; }
    std::vector<BuildingId> burning() const override { return fires; }
};

// The tolerance applies to each axis separately, and in world units it is a millimetre by default.
void expect_near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
// Plan to world: height becomes y and plan y becomes -z, so plan (30, -12) at height 2.5 is world
// (30, 2.5, 12). Tests that read a position back negate z again.
glm::vec3 world(glm::dvec2 p, double h = 0.0) { return {float(p.x), float(h), float(-p.y)}; }

// A street along x with houses on its plots, and one instanced mesh of each
// layer per model key, as the city view holds them.
class CityBuildingMeshTest : public ::testing::Test {
protected:
    // This is SetUp and not a constructor because ASSERT_GE returns from the function when it
    // fails, which a constructor does not allow.
    void SetUp() override {
        lay_road(city_, {{-120.0, 0.0}, {120.0, 0.0}});
        // The tests build on plots 0 to 7 by number without looking first.
        ASSERT_GE(city_.plots->count(), 8u);
        for (int k = 0; k < BuildingModels::KEYS; ++k) {
            // Pushed in key order, so the index in each vector is the model key. Every lookup by
            // key below depends on it.
            bodies_.push_back(Mesh::multimesh(k));
            caps_.push_back(Mesh::multimesh(k, true));
            lots_.push_back(Mesh::lot_multimesh(k));
            shadows_.push_back(Mesh::multimesh(k, false, BuildingModels::LOW));
            cap_shadows_.push_back(Mesh::multimesh(k, true, BuildingModels::LOW));
        }
    }

    // Borrowed pointers in the same key order. The fixture keeps ownership, so they are good only
    // while its vectors hold the meshes.
    static std::vector<engine::InstancedMesh*> raw(const std::vector<std::unique_ptr<engine::InstancedMesh>>& v) {
        std::vector<engine::InstancedMesh*> out;
        for (const auto& m : v) out.push_back(m.get());
        return out;
    }
    void fill() { fill(city_.building_status()); }
    // Passes every layer, so a fill through this helper refreshes them all. Tests of missing or
    // short lists call Mesh::fill directly.
    void fill(const BuildingStatusHook& states) {
        Mesh::fill(raw(bodies_), raw(caps_), city_, raw(lots_), raw(shadows_), raw(cap_shadows_), states);
    }
    int total(const std::vector<std::unique_ptr<engine::InstancedMesh>>& v) const {
        int n = 0;
        for (const auto& m : v) n += m->drawn_count();
        return n;
    }
    // Only for a building that is still in the table: the row is cast to an unsigned index and the
    // key is dereferenced without a check.
    int key_of(BuildingId id) const { return *Mesh::key(city_, std::size_t(city_.buildings.row(id))); }

    City city_;
    std::vector<std::unique_ptr<engine::InstancedMesh>> bodies_, caps_, lots_, shadows_, cap_shadows_;
};

TEST(CityBuildingMeshTransform, PutsTheUnitSquareOntoTheFootprintWithItsStreetSideForward) {
    // With front (1, 0) the footprint is 12 m deep along x, so its street face is centred on (30 +
    // 6, -12). The slanted front catches mistakes that two fronts along the axes would hide.
    const glm::dvec2 c{30.0, -12.0}, sz{10.0, 12.0};
    for (const glm::dvec2 f : {glm::dvec2(0, 1), glm::dvec2(1, 0), glm::normalize(glm::dvec2(-1, -2))}) {
        const engine::Transform3D t = Mesh::transform(c, f, sz, 6.0, 2.5);
        const CityPlots::Corners k = CityPlots::corners(c, f, sz);
        // Model plan (x, y) is model space (x, h, -y): back left, back right,
        // front right, front left of the unit square.
        const glm::vec3 unit[4] = {{-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}};
        // The four unit corners are listed in the order CityPlots::corners uses, so a turned or
        // swapped corner fails even when the outline is the same.
        for (int i = 0; i < 4; ++i) expect_near(t.xform(unit[i]), world(k[std::size_t(i)], 2.5));
        // The top of the unit model lands at base plus height, 2.5 + 6 = 8.5.
        expect_near(t.xform({0, 1, 0}), world(c, 8.5));
        // The street face (model y = 0.5) lies toward f.
        expect_near(t.xform({0, 0, -0.5f}), world(c + f * 6.0, 2.5));
        // A positive determinant means the basis does not mirror the model, which would turn its
        // triangles inside out.
        EXPECT_GT(glm::determinant(t.basis), 0.0f);
    }
}

TEST(CityBuildingMeshTransform, PathRunsItsLengthFromTheDoorTowardTheStreet) {
    const glm::dvec2 at{5.0, 7.0}, f{0.0, -1.0};
    const engine::Transform3D t = Mesh::path_transform(at, f, 4.0, 0.11);
    expect_near(t.xform({0, 0, 0}), world(at, 0.11));
    // The unit path runs along -z: from the door at plan (5, 7) it goes 4 m toward (0, -1) and
    // ends at (5, 3).
    expect_near(t.xform({0, 0, -1}), world(at + f * 4.0, 0.11));
    // The width does not depend on the length given: one unit across is 1.4 m.
    EXPECT_NEAR(glm::length(t.xform({0.5f, 0, 0}) - t.xform({-0.5f, 0, 0})), 1.4f, 1e-5f);
}

TEST_F(CityBuildingMeshTest, EveryBuildingIsOneInstanceOfItsKeyInEveryLayer) {
    std::vector<BuildingId> ids;
    for (std::int32_t p = 0; p < 6; ++p) ids.push_back(house_on(city_, p));
    fill();
    // Caps are left out of these totals because a model may have none.
    EXPECT_EQ(total(bodies_), 6);
    EXPECT_EQ(total(shadows_), 6);
    EXPECT_EQ(total(lots_), 6);
    for (const BuildingId id : ids) {
        const int k = key_of(id);
        EXPECT_GE(bodies_[std::size_t(k)]->drawn_count(), 1);
        // A key whose model has no cap at this level gets no cap instance.
        EXPECT_NE(bodies_[std::size_t(k)]->mesh(), nullptr) << "key " << k;
        if (!caps_[std::size_t(k)]->mesh()) {
            EXPECT_EQ(caps_[std::size_t(k)]->drawn_count(), 0);
        }
    }
    // Bodies take the building's tint, caps sit on the roof at metre scale.
    const BuildingId id = ids[2];
    const auto r = std::size_t(city_.buildings.row(id));
    const int k = key_of(id);
    const auto& body = *bodies_[std::size_t(k)];
    // Several buildings can share a key, so the instance is found by its exact transform. The
    // index is then reused for the cap and the lot, which holds because the layers list a key's
    // buildings in the same order.
    int i = 0;
    for (; i < body.drawn_count(); ++i)
        if (body.instance_transform(i) == Mesh::transform(city_.buildings.centre[r], city_.buildings.front[r],
                                                          city_.buildings.size[r], city_.buildings.height[r]))
            break;
    ASSERT_LT(i, body.drawn_count());
    EXPECT_EQ(body.instance_color(i), Mesh::tint(city_, r));
    if (caps_[std::size_t(k)]->mesh()) {
        const engine::Transform3D cap = caps_[std::size_t(k)]->instance_transform(i);
        EXPECT_FLOAT_EQ(cap.origin.y, city_.buildings.height[r]);
        // The body's up axis is stretched to the building's height, but the cap keeps a scale of 1
        // and is only lifted, so roof details are not stretched on tall buildings.
        EXPECT_FLOAT_EQ(cap.basis[1].y, 1.0f);
    }
    // The lot is the whole 14 x 18 m plot the house grew on.
    const engine::Transform3D lot = lots_[std::size_t(k)]->instance_transform(i);
    // The lot takes its size and centre from the plot and not from the building's footprint.
    // ids[2] was built on plot 2, hence centre[2] below.
    EXPECT_NEAR(glm::length(lot.basis[0]), 14.0f, 1e-4f);
    EXPECT_NEAR(glm::length(lot.basis[2]), 18.0f, 1e-4f);
    const glm::dvec2 pc = city_.plots->centre[2];
    expect_near(lot.origin, world(pc));
}

TEST_F(CityBuildingMeshTest, RefillingAfterARemovalDropsItsInstances) {
    const BuildingId a = house_on(city_, 0);
    house_on(city_, 1);
    fill();
    EXPECT_EQ(total(bodies_), 2);
    city_.remove_building(a);
    // The second fill must start each list afresh: appending to the two old instances would give
    // three.
    fill();
    EXPECT_EQ(total(bodies_), 1);
    EXPECT_EQ(total(lots_), 1);
}

TEST_F(CityBuildingMeshTest, ABuildingUnderConstructionIsLeftToItsSite) {
    const BuildingId a = house_on(city_, 0);
    house_on(city_, 1);
    FakeStates states;
    states.sites.insert(a);
    fill(states);
    EXPECT_EQ(total(bodies_), 1);
    EXPECT_EQ(total(shadows_), 1);
    EXPECT_EQ(total(lots_), 1);
    engine::InstancedMesh paths;
    Mesh::fill_paths(paths, city_, states);
    // Filling without the hand-made states counts the paths of both houses. The fill after it has
    // to shrink the same mesh again, not just leave new paths out of an empty one.
    Mesh::fill_paths(paths, city_);
    const int both = paths.drawn_count();
    Mesh::fill_paths(paths, city_, states);
    // Paths are counted per door, so the test asks for fewer but not none and does not fix a
    // number.
    EXPECT_LT(paths.drawn_count(), both);
    EXPECT_GT(paths.drawn_count(), 0);
}

TEST_F(CityBuildingMeshTest, AnOpenSiteOfTheCityLeavesItsBuildingToTheSite) {
    house_on(city_, 0);
    const std::int32_t one[] = {2};
    (void)city_.paint_zone(one, City::RESIDENTIAL);
    // This time the state comes from the city's own construction record and not from a hook given
    // by hand.
    const BuildingId site = city_.add_site(2, plots_fixtures::house(), 100);
    ASSERT_GT(site.value(), 0);
    ASSERT_TRUE(city_.construction.is_site(site));
    fill();
    EXPECT_EQ(total(bodies_), 1);
    EXPECT_EQ(total(lots_), 1);
    // Once the site is done the building shows.
    city_.construction.sites.erase(site);
    fill();
    EXPECT_EQ(total(bodies_), 2);
}

TEST_F(CityBuildingMeshTest, AnEmptyShadowListLeavesTheShadowProxiesAlone) {
    house_on(city_, 0);
    fill();
    ASSERT_EQ(total(shadows_), 1);
    // The shadow lists are left out, so fill has no shadow meshes to write and the instance from
    // the fill before stays.
    Mesh::fill(raw(bodies_), raw(caps_), city_, raw(lots_));
    EXPECT_EQ(total(shadows_), 1);
    // A shorter list skips the keys past its end.
    const int k = key_of(city_.buildings.ids[0]);
    auto short_bodies = raw(bodies_);
    // Keys 0 to k - 1 remain, so the house's own key is the first one past the end. Its mesh keeps
    // the old instance although the house is gone, which shows that it was not visited.
    short_bodies.resize(std::size_t(k));
    city_.remove_building(city_.buildings.ids[0]);
    Mesh::fill(short_bodies, {}, city_);
    EXPECT_EQ(bodies_[std::size_t(k)]->drawn_count(), 1);
}

TEST_F(CityBuildingMeshTest, TintFollowsTheFirstStateThatHolds) {
    const BuildingId id = house_on(city_, 0);
    // The only building in the table, so it is row 0.
    const std::size_t r = 0;
    struct Case {
        bool fire, ruin, abandoned, scorched;
        knotwork::Color tint, lot;
    };
    const knotwork::Color plain = Mesh::tint(city_, r);
    // Several cases set two states to fix which one wins: fire over ruin, ruin over scorched,
    // abandoned over scorched. The lot turns derelict in the first three of these states, while a
    // building that is merely scorched keeps a white lot.
    const Case cases[] = {
        {false, false, false, false, plain, Mesh::WHITE},
        {true, true, false, false, Mesh::BURNING, Mesh::LOT_DERELICT},
        {false, true, false, true, Mesh::RUIN, Mesh::LOT_DERELICT},
        {false, false, true, true, Mesh::ABANDONED, Mesh::LOT_DERELICT},
        {false, false, false, true, Mesh::SCORCHED, Mesh::WHITE},
    };
    for (const Case& c : cases) {
        FakeStates s;
        if (c.fire) s.fires.push_back(id);
        if (c.ruin) s.ruins.insert(id);
        if (c.abandoned) s.abandoned.insert(id);
        if (c.scorched) s.scorched.insert(id);
        EXPECT_EQ(Mesh::tint(city_, r, s), c.tint);
        EXPECT_EQ(Mesh::lot_tint(city_, r, s), c.lot);
    }
}

TEST_F(CityBuildingMeshTest, PlainTintsCycleByStyleAndId) {
    for (std::int32_t p = 0; p < 8; ++p) house_on(city_, p, p % 2 ? City::COMMERCIAL : City::RESIDENTIAL);
    const CityBuildings& b = city_.buildings;
    for (std::size_t r = 0; r < b.count(); ++r) {
        // Style 1 with id 3 gives (1 + 9) % 6 = 4. As 3 times the id is 0 or 3 modulo 6, buildings
        // of one style and zone alternate between two tints by odd and even id.
        const auto i = std::size_t((b.style[r] + 3 * b.ids[r].value()) % 6);
        EXPECT_EQ(Mesh::tint(city_, r), knotwork::hex(Mesh::TINTS[quarrow::slot(b.zone[r])][i])) << r;
    }
}

TEST_F(CityBuildingMeshTest, DoorPathsRunFromEachDoorToThePlotsStreetEdge) {
    const BuildingId id = house_on(city_, 3);
    const int k = key_of(id);
    const auto doors = BuildingModels::doors(k);
    ASSERT_FALSE(doors.empty());
    auto paths = Mesh::path_multimesh();
    Mesh::fill_paths(*paths, city_);
    ASSERT_EQ(paths->drawn_count(), int(doors.size()));
    const glm::dvec2 f = city_.plots->front[3];
    // Half of the plot's 18 m depth, from its centre toward the street.
    const glm::dvec2 edge = city_.plots->centre[3] + f * 9.0;
    for (int i = 0; i < paths->drawn_count(); ++i) {
        const engine::Transform3D t = paths->instance_transform(i);
        EXPECT_NEAR(t.origin.y, Mesh::PATH_H, 1e-5);
        // The far end lies on the street edge.
        const glm::vec3 end = t.xform({0, 0, -1});
        // Only the distance along the front direction has to be zero. Doors may sit off the
        // middle, so the sideways offset is left free.
        EXPECT_NEAR(glm::dot(glm::dvec2(end.x, -end.z) - edge, f), 0.0, 1e-3);
        EXPECT_EQ(paths->instance_color(i), Mesh::PATH_COLOURS[1]);
    }
}

TEST_F(CityBuildingMeshTest, FlamesStandOnTheRoofsOfBurningBuildingsInFireOrder) {
    const BuildingId a = house_on(city_, 0), b = house_on(city_, 1);
    FakeStates s;
    // b is listed before a although a was built first, so the first instance shows whether fire
    // order or table order is used. The unknown id in between must be skipped without leaving a
    // gap.
    s.fires = {b, BuildingId(999), a};  // 999 is no longer in the table
    auto flames = Mesh::flame_multimesh();
    EXPECT_FALSE(flames->use_colors());
    Mesh::fill_flames(*flames, city_, s);
    ASSERT_EQ(flames->drawn_count(), 2);
    const auto rb = std::size_t(city_.buildings.row(b));
    const engine::Transform3D t = flames->instance_transform(0);
    expect_near(t.origin, world(city_.buildings.centre[rb], city_.buildings.height[rb]));
    EXPECT_NEAR(t.basis[1].y, Mesh::FLAME_HEIGHT, 1e-5);
    // The flames are scaled alike in both ground directions, by the narrower side, so they do not
    // spread past the roof.
    EXPECT_NEAR(glm::length(t.basis[0]), 10.0, 1e-4);  // the house's narrower side
    EXPECT_NEAR(glm::length(t.basis[2]), 10.0, 1e-4);
    EXPECT_EQ(Mesh::flame_model()->triangle_count(), 7u + 6u);
}

TEST_F(CityBuildingMeshTest, ZonedLotsShowTheirZoneAndDensity) {
    const std::int32_t low[] = {0}, high[] = {1};
    (void)city_.paint_zone(low, City::RESIDENTIAL, City::LOW);
    (void)city_.paint_zone(high, City::INDUSTRIAL, City::HIGH);
    const auto zoned = Mesh::lots(city_, false);
    // Two zoned plots at two triangles each; plots without a zone add nothing here.
    ASSERT_EQ(zoned.triangle_count(), 4u);
    std::multiset<float> alphas;
    for (const auto& c : zoned.colors) alphas.insert(c.a);
    // Vertices are not shared between triangles, so each plot's quad has six colours. Low density
    // gives alpha 0.32 and high density 0.32 + 0.24 = 0.56.
    EXPECT_EQ(alphas.count(0.32f), 6u);
    EXPECT_EQ(alphas.count(float(0.32 + 0.24)), 6u);
    for (const auto& v : zoned.vertices) EXPECT_FLOAT_EQ(v.y, float(Mesh::H_LOT));
    // Every plot while zoning; the unzoned ones faint.
    const auto all = Mesh::lots(city_, true);
    EXPECT_EQ(all.triangle_count(), 2 * city_.plots->count());
    EXPECT_EQ(std::count_if(all.colors.begin(), all.colors.end(), [](auto c) { return c.a == 0.16f; }),
              std::ptrdiff_t(6 * (city_.plots->count() - 2)));
    // The quads keep 0.6 m inside the plot, facing up.
    const CityPlots::Corners k = city_.plots->plot_corners(0);
    const glm::dvec2 mid = city_.plots->centre[0];
    // Plot 0 comes first in the mesh, so its quad is the first six vertices.
    for (std::size_t i = 0; i < 6; ++i) {
        const glm::dvec2 p(zoned.vertices[i].x, -zoned.vertices[i].z);
        double nearest = 1e9;
        for (const auto& c : k) nearest = std::min(nearest, glm::length(p - c));
        // Measured in a straight line from corner to corner. The next check tells inward from
        // outward, since a vertex 0.6 m outside would pass this one too.
        EXPECT_NEAR(nearest, 0.6, 1e-3);
        EXPECT_LT(glm::length(p - mid), glm::length(k[0] - mid));
        EXPECT_GT(zoned.normals[i].y, 0.99f);
    }
}

TEST_F(CityBuildingMeshTest, ZoningPreviewSkipsPlotsOutsideTheLayout) {
    // One index below the range and one above it, mixed with two good ones: 2 plots x 2 triangles
    // = 4.
    const std::int32_t plots[] = {0, -1, 3, 100000};
    const auto b = Mesh::targets(city_, plots, City::COMMERCIAL);
    EXPECT_EQ(b.triangle_count(), 4u);
    for (const auto& c : b.colors) EXPECT_EQ(c, knotwork::Color(glm::vec3(Mesh::ZONE_COLOURS[2]), 0.55f));
    for (const auto& v : b.vertices) EXPECT_FLOAT_EQ(v.y, float(CityRoadMesh::H_PREVIEW));
}

TEST_F(CityBuildingMeshTest, OnHillsBuildingsAndLotsStandOnTheLowestCorner) {
    city_.set_terrain(CityTerrain::generate(1));
    lay_road(city_, {{-60.0, 300.0}, {60.0, 300.0}});
    std::int32_t plot = -1;
    // Stops after the first pass, so this takes the first plot, or leaves -1 when there is none.
    for (std::size_t i = 0; i < city_.plots->count() && plot < 0; ++i) plot = std::int32_t(i);
    ASSERT_GE(plot, 0);
    const BuildingId id = house_on(city_, plot);
    ASSERT_GT(id.value(), 0);
    const auto r = std::size_t(city_.buildings.row(id));
    const glm::dvec2 c = city_.buildings.centre[r], f = city_.buildings.front[r], sz = city_.buildings.size[r];
    // Taking the lowest of the four corners means no corner hangs above the ground; the higher
    // ones sink into the slope.
    double low = 1e9;
    for (const auto& p : CityPlots::corners(c, f, sz)) low = std::min(low, city_.terrain.height_at(p));
    EXPECT_DOUBLE_EQ(Mesh::base_under(city_, c, f, sz), low);
    fill();
    const auto& body = *bodies_[std::size_t(key_of(id))];
    ASSERT_EQ(body.drawn_count(), 1);
    // Looser than the check above because the instance stores its height as a float.
    EXPECT_NEAR(body.instance_transform(0).origin.y, low, 1e-4);
}

}  // namespace
}  // namespace quarrow
