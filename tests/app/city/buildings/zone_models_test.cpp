#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "model_harness.hpp"

namespace quarrow {
namespace {

using namespace quarrow::testing;

// The commercial and industrial model keys.
constexpr int FIRST_KEY = 18;
constexpr int LAST_KEY = BuildingModels::KEYS - 1;

TEST(ZoneModels, EveryModelPassesTheHarness) { check_models(FIRST_KEY, LAST_KEY); }

TEST(ZoneLots, EveryLotPassesTheHarness) { check_lots(FIRST_KEY, LAST_KEY); }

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

// The two models with two doors draw both where the door table puts them:
// the depot's doors on its shed front, the cold store's on its front, each
// door face standing 0.012 out from its door point.
TEST(ZoneModels, TheTwoDoorModelsDrawBothTableDoors) {
    struct Door {
        int key;
        knotwork::Color col;
    };
    const Door doors[2] = {{40, knotwork::hex(0xf0a040)}, {44, knotwork::hex(0xd9dfe3)}};
    for (const Door& d : doors) {
        const auto points = BuildingModels::doors(d.key);
        ASSERT_EQ(points.size(), 2u) << "key " << d.key;
        ASSERT_EQ(points[0].y, points[1].y) << "key " << d.key;
        const float plane = points[0].y + 0.012f;
        const float split = (points[0].x + points[1].x) * 0.5f;
        for (const auto q : TIERS) {
            SCOPED_TRACE(::testing::Message() << "key " << d.key << " at " << tier_name(q));
            const Buffer body = draw_model(d.key, q).body;
            // The door faces' x extents, split between the two doors.
            float lo[2] = {1.0f, 1.0f}, hi[2] = {-1.0f, -1.0f};
            std::size_t found = 0;
            for (std::size_t i = 0; i < body.vertices.size(); i += 3) {
                if (glm::length(body.colors[i] - d.col) > 1e-4f) continue;
                if (std::abs(-body.vertices[i].z - plane) > 1e-5f) continue;
                ++found;
                for (std::size_t j = i; j < i + 3; ++j) {
                    const int side = body.vertices[j].x < split ? 0 : 1;
                    lo[side] = std::min(lo[side], body.vertices[j].x);
                    hi[side] = std::max(hi[side], body.vertices[j].x);
                }
            }
            EXPECT_EQ(found, 4u) << "two doors of two triangles each";
            for (int side = 0; side < 2; ++side)
                EXPECT_NEAR((lo[side] + hi[side]) * 0.5f, points[side].x, 1e-5f) << "door " << side;
        }
    }
}

}  // namespace
}  // namespace quarrow
