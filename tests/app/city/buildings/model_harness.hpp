#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

// The checks every building model and lot must pass, over a range of model
// keys and all three quality tiers, and the helpers the tests of each zone's
// drawers share. Models and lots are drawn through the catalogues.
namespace quarrow::testing {

using knotwork::TrafficMeshBuffer;
using Buffer = TrafficMeshBuffer;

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

inline bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Parallel whole triangles (three vertices, normals and colours each, the
// count three times the triangle count), every value finite, and every
// triangle carrying one unit normal on the side its corners wind clockwise
// from (the buffer's front rule), to within 8 degrees. Slivers with no area
// have no winding to agree with.
inline ::testing::AssertionResult sound_triangles(const TrafficMeshBuffer& b) {
    if (b.vertices.size() != 3 * b.triangle_count() || b.normals.size() != b.vertices.size() ||
        b.colors.size() != b.vertices.size())
        return ::testing::AssertionFailure()
               << b.triangle_count() << " triangles, " << b.vertices.size() << " vertices, "
               << b.normals.size() << " normals, " << b.colors.size() << " colours";
    for (std::size_t i = 0; i < b.vertices.size(); i += 3) {
        const std::size_t t = i / 3;
        const glm::vec3 a = b.vertices[i], p = b.vertices[i + 1], c = b.vertices[i + 2];
        const glm::vec3 n = b.normals[i];
        for (std::size_t j = i; j < i + 3; ++j) {
            const auto& col = b.colors[j];
            if (!finite(b.vertices[j]) || !finite(b.normals[j]) || !std::isfinite(col.r) ||
                !std::isfinite(col.g) || !std::isfinite(col.b) || !std::isfinite(col.a))
                return ::testing::AssertionFailure() << "triangle " << t << " is not finite";
            if (b.normals[j] != n)
                return ::testing::AssertionFailure() << "triangle " << t << " has differing normals";
        }
        if (std::abs(glm::length(n) - 1.0f) > 1e-3f)
            return ::testing::AssertionFailure() << "triangle " << t << " normal is not a unit vector";
        const glm::vec3 front = -glm::cross(p - a, c - a);
        if (glm::length(front) > 1e-9f && glm::dot(glm::normalize(front), n) < 0.99f)
            return ::testing::AssertionFailure() << "triangle " << t << " winds against its normal";
    }
    return ::testing::AssertionSuccess();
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

// Triangles of one colour (to the 8-bit level it was written from).
inline std::size_t triangles_in(const TrafficMeshBuffer& b, const knotwork::Color& col) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < b.colors.size(); i += 3)
        if (glm::length(b.colors[i] - col) < 1e-4f) ++n;
    return n;
}

inline const char* tier_name(BuildingModels::Quality q) {
    return q == BuildingModels::LOW ? "LOW" : q == BuildingModels::MEDIUM ? "MEDIUM" : "HIGH";
}

constexpr BuildingModels::Quality TIERS[] = {BuildingModels::LOW, BuildingModels::MEDIUM,
                                             BuildingModels::HIGH};

// Model key k at tier q (any whole number, clamped), ungraded.
struct Drawn {
    TrafficMeshBuffer body, cap;
};

inline Drawn draw_model(int k, int q) {
    Drawn d;
    BuildingModels::draw(k, d.body, d.cap, BuildingModels::quality_of(q));
    return d;
}

inline TrafficMeshBuffer draw_lot(int k, int q) {
    TrafficMeshBuffer b;
    LotModels::draw(k, b, BuildingModels::quality_of(q));
    return b;
}

// Every model of keys first..last at every tier: a body that is never
// empty, sound triangles, the body within the unit footprint (plan +-0.6,
// heights 0 to 1.1), the cap within plan +-0.6 and -0.1 to 16 m, and the
// same arrays on a second draw.
inline void check_models(int first, int last) {
    for (int k = first; k <= last; ++k) {
        for (const auto q : TIERS) {
            SCOPED_TRACE(::testing::Message() << "key " << k << " at " << tier_name(q));
            const Drawn d = draw_model(k, q);
            EXPECT_FALSE(d.body.is_empty());
            EXPECT_TRUE(sound_triangles(d.body)) << "body";
            EXPECT_TRUE(sound_triangles(d.cap)) << "cap";
            EXPECT_TRUE(within(d.body, 0.6f, 0.0f, 1.1f)) << "body";
            EXPECT_TRUE(within(d.cap, 0.6f, -0.1f, 16.0f)) << "cap";
            const Drawn again = draw_model(k, q);
            EXPECT_TRUE(same_arrays(d.body, again.body)) << "body drawn twice";
            EXPECT_TRUE(same_arrays(d.cap, again.cap)) << "cap drawn twice";
        }
    }
}

// Every lot of keys first..last: nothing at LOW; at MEDIUM and HIGH
// something, sound, within plan +-0.7 and drawn the same twice.
inline void check_lots(int first, int last) {
    for (int k = first; k <= last; ++k) {
        for (const auto q : TIERS) {
            SCOPED_TRACE(::testing::Message() << "lot of key " << k << " at " << tier_name(q));
            const TrafficMeshBuffer lot = draw_lot(k, q);
            if (q == BuildingModels::LOW) {
                EXPECT_TRUE(lot.is_empty());
                continue;
            }
            EXPECT_FALSE(lot.is_empty());
            EXPECT_TRUE(sound_triangles(lot));
            EXPECT_TRUE(within(lot, 0.7f, 0.0f, 16.0f));
            EXPECT_TRUE(same_arrays(lot, draw_lot(k, q)));
        }
    }
}

}  // namespace quarrow::testing
