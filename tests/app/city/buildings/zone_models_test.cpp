#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/city/buildings/zone_mesh_checks.hpp"

namespace quarrow {
namespace {

using namespace quarrow::testing;

constexpr Limits BODY{0.6f, 0.0f, 1.1f};
constexpr Limits CAP{0.6f, -0.1f, 16.0f};
constexpr Limits LOT{0.7f, 0.0f, 16.0f};

std::string name(int k, int q) { return "key " + std::to_string(k) + " tier " + std::to_string(q); }

// Every commercial and industrial model at every tier: a body, sound
// triangles within the footprint, and the same arrays on a second draw.
TEST(ZoneModels, EveryKeyAndTierDrawsSoundMeshesWithinItsFootprint) {
    for (int k = FIRST_KEY; k <= LAST_KEY; ++k) {
        for (int q = 0; q <= 2; ++q) {
            const Drawn d = draw_model(k, q);
            EXPECT_FALSE(d.body.is_empty()) << name(k, q);
            EXPECT_EQ(check_mesh(d.body, BODY, "body of " + name(k, q)), 0);
            EXPECT_EQ(check_mesh(d.cap, CAP, "cap of " + name(k, q)), 0);
            const Drawn again = draw_model(k, q);
            EXPECT_TRUE(same(d.body, again.body)) << name(k, q);
            EXPECT_TRUE(same(d.cap, again.cap)) << name(k, q);
        }
    }
}

TEST(ZoneModels, OnlyTheCoolingTowersAtLowHaveNothingInTheCap) {
    for (int k = FIRST_KEY; k <= LAST_KEY; ++k)
        for (int q = 0; q <= 2; ++q)
            EXPECT_EQ(draw_model(k, q).cap.is_empty(), k == 52 && q == 0) << name(k, q);
}

// Each tier adds detail to the same massing.
TEST(ZoneModels, HigherTiersDrawMore) {
    for (int k = FIRST_KEY; k <= LAST_KEY; ++k) {
        const auto tris = [&](int q) {
            const Drawn d = draw_model(k, q);
            return d.body.triangle_count() + d.cap.triangle_count();
        };
        EXPECT_LT(tris(0), tris(1)) << "key " << k;
        EXPECT_LT(tris(1), tris(2)) << "key " << k;
    }
}

// Every lot of the two zones at both tiers that have lots.
TEST(ZoneLots, EveryLotIsSoundWithinItsPlotAndRepeatable) {
    for (int k = FIRST_KEY; k <= LAST_KEY; ++k) {
        for (int q = 1; q <= 2; ++q) {
            const Buffer lot = draw_lot(k, q);
            EXPECT_FALSE(lot.is_empty()) << name(k, q);
            EXPECT_EQ(check_mesh(lot, LOT, "lot of " + name(k, q)), 0);
            EXPECT_TRUE(same(lot, draw_lot(k, q))) << name(k, q);
        }
    }
}

// The door centres of the two models with two doors stand where the door
// table puts them: on the depot's shed front and on the cold store's front.
TEST(ZoneModels, TheTwoDoorModelsDrawBothDoors) {
    struct Door { int key; knotwork::Color col; float plane; float xs[2]; };
    const Door doors[2] = {{40, knotwork::hex(0xf0a040), 0.012f, {-0.26f, 0.14f}},
                           {44, knotwork::hex(0xd9dfe3), 0.512f, {-0.25f, 0.25f}}};
    for (const Door& d : doors) {
        for (int q = 0; q <= 2; ++q) {
            const Buffer body = draw_model(d.key, q).body;
            // The door faces' x extents, split between the two expected doors.
            const float split = (d.xs[0] + d.xs[1]) * 0.5f;
            float lo[2] = {1.0f, 1.0f}, hi[2] = {-1.0f, -1.0f};
            std::size_t found = 0;
            for (std::size_t i = 0; i < body.vertices.size(); i += 3) {
                if (glm::length(body.colors[i] - d.col) > 1e-4f) continue;
                if (std::abs(-body.vertices[i].z - d.plane) > 1e-5f) continue;
                ++found;
                for (std::size_t j = i; j < i + 3; ++j) {
                    const int side = body.vertices[j].x < split ? 0 : 1;
                    lo[side] = std::min(lo[side], body.vertices[j].x);
                    hi[side] = std::max(hi[side], body.vertices[j].x);
                }
            }
            EXPECT_EQ(found, 4u) << name(d.key, q) << ": two doors of two triangles each";
            const std::vector<float> centres{(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f};
            ASSERT_EQ(centres.size(), 2u) << name(d.key, q);
            EXPECT_NEAR(centres[0], d.xs[0], 1e-5f) << name(d.key, q);
            EXPECT_NEAR(centres[1], d.xs[1], 1e-5f) << name(d.key, q);
        }
    }
}

}  // namespace
}  // namespace quarrow
