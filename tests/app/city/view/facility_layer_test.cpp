#include <algorithm>
#include <memory>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/facility_layer.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/app/utilities/footprint_store.hpp"
#include "engine/scene/aabb.hpp"
#include "knotwork/render/color.hpp"

namespace quarrow {
namespace {

using glm::dvec2;
using Footprint = FacilityLayer::Footprint;
using quarrow::testing::FootprintStore;

Footprint box(dvec2 centre, dvec2 front, dvec2 size, double height, std::uint32_t color = 0) {
    return {.centre = centre, .front = front, .size = size, .height = height, .color = color};
}

TEST(FacilityLayerModels, TheBoxIsAUnitBoxUnderItsLidAndTheTreeIsSixMetresTall) {
    const engine::Aabb b = FacilityLayer::model()->aabb();
    EXPECT_NEAR(glm::distance(b.min, glm::vec3(-0.5f, 0.0f, -0.5f)), 0.0f, 1e-6);
    EXPECT_NEAR(glm::distance(b.max, glm::vec3(0.5f, 1.04f, 0.5f)), 0.0f, 1e-6);
    const engine::Aabb t = FacilityLayer::tree_model()->aabb();
    EXPECT_NEAR(glm::distance(t.min, glm::vec3(-1.6f, 0.0f, -1.6f)), 0.0f, 1e-6);
    EXPECT_NEAR(glm::distance(t.max, glm::vec3(1.6f, 6.2f, 1.6f)), 0.0f, 1e-5);
}

// Each box stands on the lowest ground under its four corners (a flat map's
// ground is 0), lifted by its lift, stretched over its footprint and to its
// height, in its colour (white when the store gives none).
TEST(FacilityLayerFill, EachBoxStandsOnTheLowestCornerPlusItsLift) {
    City hilly;
    hilly.set_terrain(CityTerrain::generate(1));
    const City flat;
    // The first spot on the hills whose corners differ by a few metres.
    const dvec2 f(0.0, -1.0), sz(20.0, 16.0);
    dvec2 c(0.0);
    double lowest = 0.0, highest = 0.0;
    for (double x = -4800.0; x <= 4800.0 && highest - lowest < 3.0; x += 100.0) {
        c = {x, 2000.0};
        lowest = 1e9;
        highest = -1e9;
        for (const dvec2 k : CityPlots::corners(c, f, sz)) {
            lowest = std::min(lowest, hilly.terrain.height_at(k));
            highest = std::max(highest, hilly.terrain.height_at(k));
        }
    }
    ASSERT_GE(highest - lowest, 3.0) << "no slope";

    struct Case {
        const City* city;
        std::optional<double> lift;
        double base;
    };
    const Case cases[] = {
        {&flat, std::nullopt, 0.0},
        {&flat, 10.0, 10.0},
        {&hilly, std::nullopt, lowest},
        {&hilly, 10.0, lowest + 10.0},
    };
    for (const Case& k : cases) {
        Footprint fp = box(c, f, sz, 9.0, 0x3366cc);
        fp.lift = k.lift;
        engine::InstancedMesh boxes, trees;
        boxes.set_use_colors(true);
        trees.set_use_colors(true);
        const std::vector<Footprint> one{fp};
        FacilityLayer::fill(boxes, trees, *k.city, one);
        ASSERT_EQ(boxes.drawn_count(), 1);
        EXPECT_EQ(trees.drawn_count(), 0);
        EXPECT_NEAR(FacilityLayer::base_of(*k.city, fp), k.base, 1e-9);
        EXPECT_EQ(boxes.instance_transform(0), CityBuildingMesh::transform(c, f, sz, 9.0, k.base));
        EXPECT_EQ(boxes.instance_color(0), knotwork::hex(0x3366cc));
    }
    engine::InstancedMesh boxes, trees;
    boxes.set_use_colors(true);
    const std::vector<Footprint> plain{box(c, f, sz, 9.0)};
    FacilityLayer::fill(boxes, trees, flat, plain);
    EXPECT_EQ(boxes.instance_color(0), knotwork::WHITE);
}

// Trees stand on the ground at their points, all footprints' trees in order,
// each sized and coloured by its own rounded position, so the same park
// gives the same trees at every rebuild and neighbours differ.
TEST(FacilityLayerFill, TreesKeepTheirSizeAndColourFromRebuildToRebuild) {
    City city;
    city.set_terrain(CityTerrain::generate(1));
    Footprint park = box({100.0, 100.0}, {0.0, -1.0}, {30.0, 30.0}, 0.3);
    Footprint other = box({200.0, 100.0}, {0.0, -1.0}, {10.0, 10.0}, 5.0);
    for (int i = 0; i < 12; ++i) park.trees.push_back({90.0 + 2.0 * i, 95.0 + 0.5 * i});
    other.trees = {{200.0, 103.0}};
    const std::vector<Footprint> all{park, other};
    engine::InstancedMesh boxes, trees;
    boxes.set_use_colors(true);
    trees.set_use_colors(true);
    FacilityLayer::fill(boxes, trees, city, all);
    ASSERT_EQ(boxes.drawn_count(), 2);
    ASSERT_EQ(trees.drawn_count(), 13);

    std::vector<dvec2> points = park.trees;
    points.push_back(other.trees.front());
    std::set<int> shares;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const dvec2 p = points[i];
        const double k = FacilityLayer::tree_share(p);
        ASSERT_GE(k, 0.0);
        ASSERT_LT(k, 1.0);
        // A point moved by less than the rounding is the same tree.
        EXPECT_EQ(FacilityLayer::tree_share(p + dvec2(0.02, -0.03)), k);
        shares.insert(static_cast<int>(k * 1000.0));
        const engine::Transform3D t = trees.instance_transform(static_cast<int>(i));
        const auto s = static_cast<float>(0.8 + 0.4 * k);
        EXPECT_NEAR(t.origin.x, p.x, 1e-4);
        EXPECT_NEAR(t.origin.y, city.terrain.height_at(p), 1e-4);
        EXPECT_NEAR(t.origin.z, -p.y, 1e-4);
        EXPECT_EQ(t.basis, glm::mat3(s));
        const knotwork::Color want = knotwork::mix(FacilityLayer::LEAVES, FacilityLayer::LEAVES_LIGHT, float(k));
        EXPECT_EQ(trees.instance_color(static_cast<int>(i)), want);
    }
    EXPECT_GE(shares.size(), points.size() - 2) << "neighbouring trees look alike";

    // The last facility gone: no box or tree is left over.
    FacilityLayer::fill(boxes, trees, city, {});
    EXPECT_EQ(boxes.drawn_count(), 0);
    EXPECT_EQ(trees.drawn_count(), 0);
}


// Bound to a city, the layer draws the registry's footprints and follows its
// changes and the terrain's, once a frame however many came.
TEST(FacilityLayerBind, RebuildsOnceAFrameOnFacilityAndTerrainChanges) {
    FootprintStore store("plain");  // outlives the city that holds it
    City city;
    city.utilities.add_store("plain", store);
    (void)city.utilities.place(city, "plain.box", {0.0, 0.0});
    engine::SceneTree tree;
    auto scene = std::make_unique<engine::Node>("S");
    FacilityLayer* layer = scene->add<FacilityLayer>();
    tree.change_scene(std::move(scene));
    EXPECT_EQ(layer->name(), "Facilities");
    EXPECT_EQ(layer->trees()->name(), "Trees");
    layer->bind(city);
    EXPECT_EQ(layer->rebuilds(), 1);
    EXPECT_EQ(layer->drawn_count(), 1);

    ASSERT_TRUE(city.utilities.place(city, "plain.box", {50.0, 0.0}).ok);
    ASSERT_TRUE(city.utilities.place(city, "plain.box", {100.0, 0.0}).ok);
    EXPECT_EQ(layer->drawn_count(), 1);  // not before the frame's end
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds(), 2);
    EXPECT_EQ(layer->drawn_count(), 3);

    // New terrain: the boxes stand on its ground.
    city.set_terrain(CityTerrain::generate(1));
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds(), 3);
    const Footprint& last = store.standing.back();
    EXPECT_NEAR(layer->instance_transform(2).origin.y, FacilityLayer::base_of(city, last), 1e-4);

    // Undo back to nothing: no box is left over.
    city.utilities.restore(CityUtilities::Snapshot{});
    tree.frame(0.016);
    EXPECT_EQ(layer->drawn_count(), 0);
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds(), 4);
}

}  // namespace
}  // namespace quarrow
