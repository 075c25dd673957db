#pragma once
#include <algorithm>
#include <cmath>
#include <string>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"
#include "tests/knotwork/render/mesh_checks.hpp"

// The checks every building model and lot must pass, over a range of model
// keys and all three quality tiers: used by the tests of each zone's drawers.
namespace quarrow::testing {

using knotwork::TrafficMeshBuffer;

// The box of a buffer in plan and height: x = plan x, y = plan y, z = height.
struct PlanBox {
    glm::vec3 lo{1e30f};
    glm::vec3 hi{-1e30f};
};

inline PlanBox plan_box(const TrafficMeshBuffer& b) {
    PlanBox box;
    for (const auto& v : b.vertices) {
        const glm::vec3 p(v.x, -v.z, v.y);
        box.lo = glm::min(box.lo, p);
        box.hi = glm::max(box.hi, p);
    }
    return box;
}

// Parallel whole triangles (three vertices, normals and colours each),
// every value finite, and every triangle wound to face along its normal.
inline ::testing::AssertionResult sound_triangles(const TrafficMeshBuffer& b) {
    if (b.vertices.size() != 3 * b.triangle_count() || b.normals.size() != b.vertices.size() ||
        b.colors.size() != b.vertices.size())
        return ::testing::AssertionFailure()
               << b.vertices.size() << " vertices, " << b.normals.size() << " normals, "
               << b.colors.size() << " colours";
    for (const auto& c : b.colors)
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(c[k])) return ::testing::AssertionFailure() << "a colour is not finite";
    return knotwork::testing::wound_by_normals(b);
}

// Plan within +-reach, heights within lo_h..hi_h.
inline ::testing::AssertionResult within(const TrafficMeshBuffer& b, float reach, float lo_h,
                                         float hi_h) {
    if (b.is_empty()) return ::testing::AssertionSuccess();
    const PlanBox box = plan_box(b);
    const float plan = std::max({-box.lo.x, box.hi.x, -box.lo.y, box.hi.y});
    if (plan > reach || box.lo.z < lo_h || box.hi.z > hi_h)
        return ::testing::AssertionFailure()
               << "plan reaches " << plan << " (allowed " << reach << "), heights " << box.lo.z
               << ".." << box.hi.z << " (allowed " << lo_h << ".." << hi_h << ")";
    return ::testing::AssertionSuccess();
}

inline bool same_arrays(const TrafficMeshBuffer& a, const TrafficMeshBuffer& b) {
    return a.vertices == b.vertices && a.normals == b.normals && a.colors == b.colors;
}

inline const char* tier_name(BuildingModels::Quality q) {
    return q == BuildingModels::LOW ? "LOW" : q == BuildingModels::MEDIUM ? "MEDIUM" : "HIGH";
}

constexpr BuildingModels::Quality TIERS[] = {BuildingModels::LOW, BuildingModels::MEDIUM,
                                             BuildingModels::HIGH};

// Every model of keys first..last at every tier: a body that is never
// empty, sound triangles, the body within the unit footprint (plan +-0.6,
// heights 0 to 1.1), the cap within plan +-0.6 and -0.1 to 16 m, and the
// same arrays on a second draw.
inline void check_models(int first, int last) {
    for (int k = first; k <= last; ++k) {
        for (const auto q : TIERS) {
            SCOPED_TRACE(::testing::Message() << "key " << k << " at " << tier_name(q));
            TrafficMeshBuffer body, cap;
            BuildingModels::draw(k, body, cap, q);
            EXPECT_FALSE(body.is_empty());
            EXPECT_TRUE(sound_triangles(body)) << "body";
            EXPECT_TRUE(sound_triangles(cap)) << "cap";
            EXPECT_TRUE(within(body, 0.6f, 0.0f, 1.1f)) << "body";
            EXPECT_TRUE(within(cap, 0.6f, -0.1f, 16.0f)) << "cap";
            TrafficMeshBuffer body2, cap2;
            BuildingModels::draw(k, body2, cap2, q);
            EXPECT_TRUE(same_arrays(body, body2)) << "body drawn twice";
            EXPECT_TRUE(same_arrays(cap, cap2)) << "cap drawn twice";
        }
    }
}

// Every lot of keys first..last: nothing at LOW; at MEDIUM and HIGH
// something, sound, within plan +-0.7 and drawn the same twice.
inline void check_lots(int first, int last) {
    for (int k = first; k <= last; ++k) {
        for (const auto q : TIERS) {
            SCOPED_TRACE(::testing::Message() << "lot of key " << k << " at " << tier_name(q));
            TrafficMeshBuffer lot;
            LotModels::draw(k, lot, q);
            if (q == BuildingModels::LOW) {
                EXPECT_TRUE(lot.is_empty());
                continue;
            }
            EXPECT_FALSE(lot.is_empty());
            EXPECT_TRUE(sound_triangles(lot));
            EXPECT_TRUE(within(lot, 0.7f, 0.0f, 16.0f));
            TrafficMeshBuffer again;
            LotModels::draw(k, again, q);
            EXPECT_TRUE(same_arrays(lot, again));
        }
    }
}

}  // namespace quarrow::testing
