#include "app/city/buildings/residential_lots.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "model_harness.hpp"

namespace quarrow {
namespace {

using knotwork::Color;
using knotwork::hex;
using knotwork::TrafficMeshBuffer;
using testing::triangles_in;
using Q = BuildingModels::Quality;

TrafficMeshBuffer garden(int density, int variant, Q q) {
    TrafficMeshBuffer b;
    ResidentialLots::draw(density, variant, q, LotModels::span(1, density), b);
    return b;
}

// The x ranges in garden metres of the boxes (12 triangles each, drawn one
// after another) of a colour that stand in the street hedge's strip (8.6..9 m).
std::vector<std::pair<float, float>> street_hedges(const TrafficMeshBuffer& b, const Color& col) {
    std::vector<std::pair<float, float>> ranges;
    std::size_t i = 0;
    while (i < b.vertices.size()) {
        if (b.colors[i] != col || i + 36 > b.vertices.size()) {
            i += 3;
            continue;
        }
        float lo = 1e9f, hi = -1e9f, ylo = 1e9f;
        for (std::size_t j = i; j < i + 36; ++j) {
            lo = std::min(lo, b.vertices[j].x * 14.0f);
            hi = std::max(hi, b.vertices[j].x * 14.0f);
            ylo = std::min(ylo, -b.vertices[j].z * 18.0f);
        }
        if (ylo > 8.5f) ranges.emplace_back(lo, hi);
        i += 36;
    }
    return ranges;
}

TEST(ResidentialLots, EveryLotPassesTheHarness) { testing::check_lots(0, 17); }

TEST(ResidentialLots, StreetHedgesOnlyAtHigh) {
    const Color hedge = hex(0x5a8c4a);
    for (int density = 0; density < 3; ++density)
        for (int v = 0; v < 6; ++v) EXPECT_EQ(triangles_in(garden(density, v, BuildingModels::MEDIUM), hedge), 0u);
    const auto ranges = street_hedges(garden(0, 0, BuildingModels::HIGH), hedge);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_NEAR(ranges[0].first, -7.0f, 1e-4f);
    EXPECT_NEAR(ranges[0].second, -2.4f, 1e-4f);
    EXPECT_NEAR(ranges[1].first, 0.0f, 1e-4f);
    EXPECT_NEAR(ranges[1].second, 3.4f, 1e-4f);
    // The play garden's street hedge has its own colour.
    const auto play = street_hedges(garden(0, 2, BuildingModels::HIGH), hex(0xc8c0ae));
    ASSERT_EQ(play.size(), 1u);
    EXPECT_NEAR(play[0].second, -2.4f, 1e-4f);
}

TEST(ResidentialLots, CarParksDrawTheirEndLineAtHighOnly) {
    const Color line = hex(0xeeeeea);
    // Each line is one flat quad.
    EXPECT_EQ(triangles_in(garden(2, 0, BuildingModels::MEDIUM), line), 2u * 5);
    EXPECT_EQ(triangles_in(garden(2, 0, BuildingModels::HIGH), line), 2u * 6);
    EXPECT_EQ(triangles_in(garden(2, 5, BuildingModels::MEDIUM), line), 2u * 3);
    EXPECT_EQ(triangles_in(garden(2, 5, BuildingModels::HIGH), line), 2u * 4);
}

TEST(ResidentialLots, ExtraTreesAndCornerBedsAtHigh) {
    const Color trunk = hex(0x6b4f3a);  // three triangles a trunk
    EXPECT_EQ(triangles_in(garden(2, 0, BuildingModels::MEDIUM), trunk), 3u * 4);
    EXPECT_EQ(triangles_in(garden(2, 0, BuildingModels::HIGH), trunk), 3u * 6);
    const Color soil = hex(0x7a5c44);
    // The pergola garden has no corner bed: its soil is its two vegetable beds at either level.
    EXPECT_EQ(triangles_in(garden(0, 3, BuildingModels::MEDIUM), soil), 2u * 2);
    EXPECT_EQ(triangles_in(garden(0, 3, BuildingModels::HIGH), soil), 2u * 2);
    // The classic garden adds a soil bed and a corner bed at HIGH.
    EXPECT_EQ(triangles_in(garden(0, 0, BuildingModels::MEDIUM), soil), 0u);
    EXPECT_EQ(triangles_in(garden(0, 0, BuildingModels::HIGH), soil), 2u * 2);
}

TEST(ResidentialLots, OutOfRangeChoicesAndLevels) {
    EXPECT_EQ(garden(3, 1, BuildingModels::HIGH).vertices, garden(2, 1, BuildingModels::HIGH).vertices);
    EXPECT_EQ(garden(0, 8, BuildingModels::MEDIUM).vertices, garden(0, 5, BuildingModels::MEDIUM).vertices);
    // Below HIGH the MEDIUM form (the catalogue asks for nothing at LOW).
    EXPECT_EQ(garden(1, 2, BuildingModels::LOW).vertices, garden(1, 2, BuildingModels::MEDIUM).vertices);
    EXPECT_NE(garden(1, 2, BuildingModels::HIGH).vertices, garden(1, 2, BuildingModels::MEDIUM).vertices);
}

TEST(ResidentialLots, GroundOnTheLawnAndLevelsAbove) {
    for (int density = 0; density < 3; ++density) {
        for (int v = 0; v < 6; ++v) {
            const auto b = garden(density, v, BuildingModels::HIGH);
            float lowest = 1e9f;
            for (const auto& p : b.vertices) lowest = std::min(lowest, p.y);
            EXPECT_FLOAT_EQ(lowest, LotModels::GROUND_H) << density << " " << v;
        }
    }
}

}  // namespace
}  // namespace quarrow
