#pragma once
#include <cmath>
#include <cstddef>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/commercial_lots.hpp"
#include "app/city/buildings/commercial_models.hpp"
#include "app/city/buildings/industrial_lots.hpp"
#include "app/city/buildings/industrial_models.hpp"
#include "app/city/buildings/lot_span.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow::testing {

using Buffer = knotwork::TrafficMeshBuffer;

// The commercial and industrial model keys and the part of each a drawer takes.
constexpr int FIRST_KEY = 18;
constexpr int LAST_KEY = 53;
inline int zone_of(int k) { return k / 18 + 1; }
inline int density_of(int k) { return (k / 6) % 3; }
inline int variant_of(int k) { return k % 6; }

// The span the lot catalogue hands each class of lot.
constexpr LotSpan COMMERCIAL_SPAN{0.429f, 0.445f, -0.278f};
constexpr LotSpan INDUSTRIAL_SPAN{0.447f, 0.445f, -0.417f};

struct Drawn {
    Buffer body, cap;
};

// Model key k (18..53) at tier q.
inline Drawn draw_model(int k, int q) {
    Drawn d;
    if (zone_of(k) == 2) {
        CommercialModels::draw(density_of(k), variant_of(k), q, d.body, d.cap);
    } else {
        IndustrialModels::draw(density_of(k), variant_of(k), q, d.body, d.cap);
    }
    return d;
}

inline Buffer draw_lot(int k, int q) {
    Buffer b;
    if (zone_of(k) == 2) {
        CommercialLots::draw(density_of(k), variant_of(k), q, COMMERCIAL_SPAN, b);
    } else {
        IndustrialLots::draw(density_of(k), variant_of(k), q, INDUSTRIAL_SPAN, b);
    }
    return b;
}

// Plan and height limits of a mesh, in the buffer's world axes (x, h, -y).
struct Limits {
    float plan;
    float h_min, h_max;
};

// Whole, finite triangles whose stored normal is a unit vector on the side
// their corners wind clockwise from (the buffer's front rule), all inside
// the limits. Answers the number of failures, reporting the first few.
inline int check_mesh(const Buffer& b, const Limits& lim, const std::string& what) {
    int bad = 0;
    auto fail = [&](const std::string& why) {
        if (++bad <= 3) ADD_FAILURE() << what << ": " << why;
    };
    if (b.vertices.size() != b.normals.size() || b.vertices.size() != b.colors.size() ||
        b.vertices.size() % 3 != 0) {
        fail("arrays are not parallel whole triangles");
        return bad;
    }
    if (b.triangle_count() * 3 != b.vertices.size()) fail("count is not three a triangle");
    for (std::size_t i = 0; i < b.vertices.size(); i += 3) {
        const glm::vec3 a = b.vertices[i], p = b.vertices[i + 1], c = b.vertices[i + 2];
        for (const glm::vec3& v : {a, p, c}) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                fail("vertex not finite at triangle " + std::to_string(i / 3));
            } else if (std::abs(v.x) > lim.plan || std::abs(v.z) > lim.plan || v.y < lim.h_min ||
                       v.y > lim.h_max) {
                fail("vertex (" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " +
                     std::to_string(v.z) + ") out of bounds at triangle " + std::to_string(i / 3));
            }
        }
        const glm::vec3 n = b.normals[i];
        if (n != b.normals[i + 1] || n != b.normals[i + 2]) fail("normals differ in a triangle");
        if (std::abs(glm::length(n) - 1.0f) > 1e-3f) fail("normal not a unit vector");
        const glm::vec3 cr = glm::cross(p - a, c - a);
        // Slivers with no area have no winding to agree with.
        if (glm::length(cr) > 1e-9f && glm::dot(glm::normalize(cr), n) > -0.99f)
            fail("triangle " + std::to_string(i / 3) + " winds against its normal");
    }
    return bad;
}

inline bool same(const Buffer& a, const Buffer& b) {
    return a.vertices == b.vertices && a.normals == b.normals && a.colors == b.colors;
}

// Triangles of one colour (to the 8-bit level it was written from).
inline std::size_t count_colour(const Buffer& b, const knotwork::Color& c) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < b.colors.size(); i += 3)
        if (glm::length(b.colors[i] - c) < 1e-4f) ++n;
    return n;
}

}  // namespace quarrow::testing
