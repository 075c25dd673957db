#include "app/city/buildings/lot_models.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "model_harness.hpp"

namespace quarrow {
namespace {

using knotwork::TrafficMeshBuffer;

TEST(LotModels, PlotCentreInvertsTheGrowthPlacement) {
    struct Case {
        int zone, density;
        double depth;
        double behind;  // metres from the building's centre back to the plot's
    };
    const Case cases[] = {
        {index(City::RESIDENTIAL), index(City::LOW), 8.5, 2.25},   // 9 - 2.5 - 4.25
        {index(City::COMMERCIAL), index(City::MEDIUM), 12.0, 2.0},  // 9 - 1 - 6
        {index(City::INDUSTRIAL), index(City::HIGH), 15.5, 0.25},   // 9 - 1 - 7.75
        {index(City::RESIDENTIAL), 3, 13.0, 1.0},            // density 3 takes the HIGH setback
        {index(City::RESIDENTIAL), -1, 8.5, 2.25},           // and -1 the LOW one
        {index(City::NONE), index(City::MEDIUM), 10.0, 4.0},        // no setback
        {7, index(City::LOW), 10.0, 3.0},                    // a zone past the table takes the last row
        {-2, index(City::LOW), 10.0, 4.0},                   // and one below it the first
    };
    const glm::dvec2 front(0.6, 0.8);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zone " << c.zone << " density " << c.density);
        const glm::dvec2 centre(100.0, -40.0);
        const glm::dvec2 plot = LotModels::plot_centre(centre, front, {10.0, c.depth}, c.zone, c.density);
        EXPECT_NEAR(plot.x, centre.x - front.x * c.behind, 1e-9);
        EXPECT_NEAR(plot.y, centre.y - front.y * c.behind, 1e-9);
    }
}

TEST(LotModels, SpanAndYardTables) {
    for (int d : {0, 1, 2, 5}) {
        const auto& s = LotModels::span(index(City::COMMERCIAL), d);
        EXPECT_FLOAT_EQ(s.x, 0.429f);
        EXPECT_FLOAT_EQ(s.front, 0.445f);
        EXPECT_FLOAT_EQ(s.back, -0.278f);
    }
    // Each span follows from the yard: front = (9 - yard) / 18, rounded away from zero.
    for (int zone = index(City::RESIDENTIAL); zone <= index(City::INDUSTRIAL); ++zone)
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(LotModels::span(zone, d).front, (9.0 - LotModels::yard(zone, d)) / 18.0, 0.001);
    EXPECT_EQ(LotModels::span(index(City::NONE), 1).x, 0.0f);
    EXPECT_EQ(LotModels::yard(index(City::RESIDENTIAL), index(City::MEDIUM)), 2.0);
}

// The commercial lots are laid out by the span they are handed: each one's
// front strip, a surface 0.10 m up, runs from its zone's span front to the
// plot's front edge.
TEST(LotModels, CommercialLotsAreLaidOutByTheirZonesSpan) {
    for (int k = 18; k < 36; ++k) {
        const float front = LotModels::span(index(City::COMMERCIAL), BuildingModels::density_of(k)).front;
        const TrafficMeshBuffer lot = testing::draw_lot(k, BuildingModels::MEDIUM);
        bool strip = false;
        for (std::size_t i = 0; i < lot.vertices.size() && !strip; i += 3) {
            const auto on = [&](std::size_t j, float y) {
                return std::abs(lot.vertices[j].y - 0.10f) < 1e-5f && std::abs(-lot.vertices[j].z - y) < 1e-5f;
            };
            bool at_front = false, at_edge = false;
            for (std::size_t j = i; j < i + 3; ++j) {
                at_front = at_front || on(j, front);
                at_edge = at_edge || on(j, 0.5f);
            }
            strip = at_front && at_edge && lot.normals[i].y > 0.99f;
        }
        EXPECT_TRUE(strip) << "key " << k;
    }
}

TEST(LotModels, NoLotsAtLowAndNoneOutsideTheKeys) {
    for (int k = 0; k < BuildingModels::KEYS; ++k) EXPECT_EQ(LotModels::lot(k, BuildingModels::LOW), nullptr) << k;
    EXPECT_EQ(LotModels::lot(-1, BuildingModels::MEDIUM), nullptr);
    EXPECT_EQ(LotModels::lot(54, BuildingModels::HIGH), nullptr);
    TrafficMeshBuffer b;
    LotModels::draw(-5, b, BuildingModels::HIGH);
    EXPECT_TRUE(b.is_empty());
}

TEST(LotModels, LotsAreMadeOnceUngraded) {
    const auto first = LotModels::lot(3, BuildingModels::MEDIUM);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LotModels::lot(3), first);
    TrafficMeshBuffer b;
    LotModels::draw(3, b, BuildingModels::MEDIUM);
    ASSERT_EQ(first->surface_count(), 1u);
    EXPECT_EQ(first->surface(0).colors, b.colors);  // lot colours are not graded
    for (int k = 0; k < BuildingModels::KEYS; ++k) {
        const auto lot = LotModels::lot(k, BuildingModels::HIGH);
        ASSERT_NE(lot, nullptr) << k;
        TrafficMeshBuffer drawn;
        LotModels::draw(k, drawn, BuildingModels::HIGH);
        EXPECT_EQ(lot->triangle_count(), drawn.triangle_count()) << k;
    }
}

}  // namespace
}  // namespace quarrow
