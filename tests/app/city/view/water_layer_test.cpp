#include "app/city/view/water_layer.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/road_fixtures.hpp"
#include "app/utilities/city_water.hpp"
#include "engine/scene/mesh.hpp"

namespace quarrow {
namespace {

using Buffer = WaterLayer::Buffer;
using Color = WaterLayer::Color;
using Kind = CityWater::Kind;

// Triangles of each of the layer's colours in a drawing.
std::map<const char*, std::size_t> colour_count(const Buffer& b) {
    const std::pair<const char*, Color> named[] = {
        {"wet", WaterLayer::WET},     {"dry", WaterLayer::DRY},         {"pipe", WaterLayer::PIPE},
        {"pump", WaterLayer::PUMP},   {"outflow", WaterLayer::OUTFLOW}, {"alone", WaterLayer::ALONE},
        {"no water", WaterLayer::NO_WATER}, {"no sewage", WaterLayer::NO_SEWAGE},
    };
    std::map<const char*, std::size_t> out;
    std::size_t other = 0;
    for (std::size_t v = 0; v < b.colors.size(); v += 3) {
        const auto it = std::find_if(std::begin(named), std::end(named), [&](const auto& n) { return n.second == b.colors[v]; });
        if (it == std::end(named)) {
            ++other;
        } else {
            ++out[it->first];
        }
    }
    EXPECT_EQ(other, 0u);
    return out;
}

// A street along y = 0 with one house on each side of it.
struct WaterStreetView {
    City city;
    std::vector<BuildingId> houses;
    explicit WaterStreetView(bool hilly) {
        if (hilly) city.set_terrain(road_fixtures::shaped([](double, double y) { return y > 150.0 ? -5.0 : 2.0; }));
        EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-100.0, 0.0}, {100.0, 0.0}}).ok);
        for (const glm::dvec2 at : {glm::dvec2(-50.0, -12.0), glm::dvec2(50.0, 12.0)}) {
            const std::int32_t plot = city.plots->within(at, 20.0).front();
            const std::int32_t one[] = {plot};
            (void)city.paint_zone(one, City::RESIDENTIAL);
            City::BuildingOrder order;
            order.homes = 300;
            houses.push_back(city.add_building(plot, order));
            EXPECT_TRUE(houses.back());
        }
    }
};

TEST(WaterLayerDrawing, WetAndDryRoadsPipesAndRings) {
    WaterStreetView s(false);
    CityWater& w = s.city.water;
    // A pipe out to a pump, and a pump 50 m from every road and pipe.
    w.add_pipe({0.0, 5.0}, {0.0, 80.0});
    w.add(Kind::PUMP, {0.0, 100.0});
    w.add(Kind::PUMP, {250.0, 0.0});
    std::map<const char*, std::size_t> n = colour_count(WaterLayer::build(s.city, true));
    EXPECT_FALSE(w.stale());  // the full view brought the store up to date
    EXPECT_GT(n["wet"], 0u);
    EXPECT_EQ(n["dry"], 0u);
    EXPECT_GT(n["pipe"], 0u);
    EXPECT_EQ(n["pump"], 2u * 24u);
    EXPECT_EQ(n["alone"], 2u * 24u);
    // A flat map needs neither: no discs, though the houses have no sewage.
    EXPECT_EQ(n["no water"] + n["no sewage"], 0u);

    // The pipes alone: the store is left as it is.
    w.add(Kind::OUTFLOW, {30.0, 100.0});
    ASSERT_TRUE(w.stale());
    n = colour_count(WaterLayer::build(s.city, false));
    EXPECT_TRUE(w.stale());
    EXPECT_GT(n["pipe"], 0u);
    EXPECT_EQ(n.size(), 1u);
    // Without the pump roads are dry.
    w.clear();
    n = colour_count(WaterLayer::build(s.city, true));
    EXPECT_GT(n["dry"], 0u);
    EXPECT_EQ(n["wet"] + n["pump"] + n["alone"] + n["pipe"], 0u);
}

TEST(WaterLayerDrawing, DiscsOverBuildingsThatLackWaterOrSewage) {
    WaterStreetView s(true);
    CityWater& w = s.city.water;
    // A pump for 1200 units feeds the first house's 600 and the second's.
    w.add(Kind::PUMP, {0.0, 30.0});
    // Locked: nothing is needed yet.
    std::map<const char*, std::size_t> n = colour_count(WaterLayer::build(s.city, true));
    EXPECT_EQ(n["no water"] + n["no sewage"], 0u);
    ASSERT_TRUE(s.city.progression.mark_reached("hamlet"));
    n = colour_count(WaterLayer::build(s.city, true));
    EXPECT_EQ(n["no sewage"], 2u * 10u);
    EXPECT_EQ(n["no water"], 0u);
    // An outflow in place of the pump: both have sewage and lack water.
    w.add(Kind::OUTFLOW, {30.0, 30.0});
    ASSERT_TRUE(w.remove_at(s.city, {0.0, 30.0}, 1.0).ok);
    n = colour_count(WaterLayer::build(s.city, true));
    EXPECT_EQ(n["no water"], 2u * 10u);
    EXPECT_EQ(n["no sewage"], 0u);
    // The discs stand a metre over the roofs, on the ground of the hilly map.
    const Buffer b = WaterLayer::build(s.city, true);
    for (std::size_t v = 0; v < b.colors.size(); ++v) {
        if (b.colors[v] != WaterLayer::NO_WATER) continue;
        const double ground = s.city.terrain.height_at(b.vertices[v].x, -b.vertices[v].z);
        EXPECT_NEAR(b.vertices[v].y, ground + 0.25 + 6.0 + 1.0, 0.01);
    }
}

TEST(WaterLayerNode, HiddenUntilAModeIsOnThenRebuiltOnChangeAndEverySecond) {
    WaterStreetView s(false);
    WaterLayer layer;
    layer.bind(s.city);
    EXPECT_EQ(layer.name(), "WaterLayer");
    EXPECT_FALSE(layer.visible());
    EXPECT_EQ(layer.cast_shadow, engine::ShadowCasting::Off);
    layer.process(5.0);
    EXPECT_EQ(layer.rebuilds(), 0);

    layer.show_view(true);
    EXPECT_TRUE(layer.visible());
    EXPECT_EQ(layer.rebuilds(), 1);
    layer.process(0.6);
    EXPECT_EQ(layer.rebuilds(), 1);
    layer.process(0.4);
    EXPECT_EQ(layer.rebuilds(), 2);
    s.city.water.add_pipe({0.0, 5.0}, {0.0, 80.0});
    s.city.utilities.facilities_changed.emit();
    EXPECT_TRUE(layer.out_of_date());
    layer.process(0.01);
    EXPECT_EQ(layer.rebuilds(), 3);

    // The pipes alone rebuild on change only.
    layer.show_view(false);
    EXPECT_FALSE(layer.visible());
    layer.show_pipes(true);
    EXPECT_TRUE(layer.visible());
    const int shown = layer.rebuilds();
    layer.process(3.0);
    EXPECT_EQ(layer.rebuilds(), shown);
    ASSERT_NE(layer.mesh(), nullptr);
    EXPECT_EQ(layer.mesh()->surface_count(), 1u);
    // The last pipe taken away leaves the drawing empty.
    s.city.water.clear();
    s.city.changed.emit();
    layer.process(0.01);
    EXPECT_EQ(layer.mesh()->surface_count(), 0u);
    layer.show_pipes(false);
    EXPECT_FALSE(layer.visible());
}

}  // namespace
}  // namespace quarrow
