#include "app/city/view/city_terrain_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city_terrain.hpp"
#include "app/city/view/city_look.hpp"
#include "engine/scene/mesh.hpp"

namespace quarrow {
namespace {

using Buffer = CityTerrainMesh::Buffer;
using knotwork::Color;

const CityTerrain& hilly() {
    static const CityTerrain t = CityTerrain::generate(1);
    return t;
}

// A terrain whose heights follow f over the plan.
CityTerrain shaped(const std::function<double(double, double)>& f) {
    CityTerrain t;
    for (int j = 0; j < CityTerrain::SIDE; ++j) {
        for (int i = 0; i < CityTerrain::SIDE; ++i) {
            const PlanPoint p = CityTerrain::sample_pos(i, j);
            t.set_sample(i, j, f(p.x, p.y));
        }
    }
    t.refresh();
    return t;
}

// Whether triangle k of the buffer shows its front along its normal: the
// buffer's fronts are clockwise seen from the front, which the back-face
// culling of the map materials keeps.
bool faces_its_normal(const Buffer& b, std::size_t k) {
    const glm::vec3 a = b.vertices[3 * k], c1 = b.vertices[3 * k + 1], c2 = b.vertices[3 * k + 2];
    const glm::vec3 n = b.normals[3 * k] + b.normals[3 * k + 1] + b.normals[3 * k + 2];
    return glm::dot(glm::cross(c1 - a, c2 - a), n) < 0.0f;
}

bool is_wall(const Buffer& b, std::size_t k) { return std::abs(b.normals[3 * k].y) < 1e-6f; }

TEST(CityTerrainMeshDrape, LiftsEveryVertexOntoTheGroundOnHillsOnly) {
    Buffer drawn;
    drawn.flat_rect(150.0f, -420.0f, 1.0f, 0.3f, 30.0f, 8.0f, 0.2f, Color(1.0f));
    drawn.disc(-1300.0f, 2250.0f, 5.0f, 0.2f, 8, Color(1.0f));
    // A band of quads sharing their corners, and boxes whose walls stand on
    // the same plan points at two heights, far apart on the hills: every
    // vertex takes the rise of its own plan point.
    for (int i = 0; i < 6; ++i) {
        const float x0 = 400.0f + 37.0f * float(i), x1 = x0 + 37.0f;
        drawn.flat_quad({x0, 800.0f}, {x0, 790.0f}, {x1, 790.0f + float(i)}, {x1, 800.0f + float(i)}, 0.2f, Color(1.0f));
    }
    drawn.box(-2600.0f, -900.0f, 12.0f, 9.0f, 0.4f, Color(1.0f), -0.2f);
    drawn.box(3100.0f, 1700.0f, 12.0f, 9.0f, 0.4f, Color(1.0f), -0.2f);

    Buffer untouched = drawn;
    CityTerrainMesh::drape(untouched, nullptr);
    EXPECT_EQ(untouched.vertices, drawn.vertices);
    CityTerrain flat;
    CityTerrainMesh::drape(untouched, &flat);
    EXPECT_EQ(untouched.vertices, drawn.vertices);

    Buffer draped = drawn;
    CityTerrainMesh::drape(draped, &hilly());
    ASSERT_EQ(draped.vertices.size(), drawn.vertices.size());
    bool some_hill = false;
    for (std::size_t k = 0; k < draped.vertices.size(); ++k) {
        const glm::vec3 v = draped.vertices[k];
        const double ground = hilly().height_at(v.x, -v.z);
        some_hill |= std::abs(ground) > 1.0;
        // Lifted by the ground under it and 0.25 m more.
        EXPECT_NEAR(v.y - ground, drawn.vertices[k].y + 0.25, 1e-3) << "vertex " << k;
        EXPECT_EQ(v.x, drawn.vertices[k].x);
        EXPECT_EQ(v.z, drawn.vertices[k].z);
    }
    EXPECT_TRUE(some_hill);
}

TEST(CityTerrainMeshTile, OwnedTilesAreFullResolutionOthersHalf) {
    const CityTerrain& t = hilly();
    struct Case {
        int tx, ty, quads_a_side;
    };
    for (const Case c : {Case{2, 2, 50}, Case{0, 4, 25}}) {
        SCOPED_TRACE(testing::Message() << "tile " << c.tx << ", " << c.ty);
        const int step = CityTerrainMesh::step_for(t, c.tx, c.ty);
        EXPECT_EQ(step, 50 / c.quads_a_side);
        const Buffer b = CityTerrainMesh::tile(t, c.tx, c.ty, step);
        const std::size_t n = static_cast<std::size_t>(c.quads_a_side);
        // Two ground triangles a quad; four edges of n pieces, each with a
        // wall of two triangles shown from both sides.
        EXPECT_EQ(b.triangle_count(), 2 * n * n + 4 * n * 4);
        ASSERT_EQ(b.normals.size(), b.vertices.size());
        ASSERT_EQ(b.colors.size(), b.vertices.size());
        std::size_t walls = 0;
        for (std::size_t k = 0; k < b.triangle_count(); ++k) {
            ASSERT_TRUE(faces_its_normal(b, k)) << "triangle " << k;
            walls += is_wall(b, k);
        }
        EXPECT_EQ(walls, 16 * n);
    }
    EXPECT_TRUE(CityTerrainMesh::tile(t, 5, 0, 1).is_empty());
    EXPECT_TRUE(CityTerrainMesh::tile(t, 0, 0, 3).is_empty());
}

TEST(CityTerrainMeshTile, SkirtsHangSixMetresAndShowFromBothSides) {
    const CityTerrain& t = hilly();
    for (const bool owned : {true, false}) {
        const int tx = owned ? 2 : 1;
        const Buffer b = CityTerrainMesh::tile(t, tx, 2, CityTerrainMesh::step_for(t, tx, 2));
        const Color want = CityTerrainMesh::skirt_colour(owned);
        int front = 0, back = 0;
        for (std::size_t k = 0; k < b.triangle_count(); ++k) {
            if (!is_wall(b, k)) continue;
            const glm::vec3 n = b.normals[3 * k];
            // The walls of the south edge face north or south.
            const glm::vec3 a = b.vertices[3 * k];
            if (std::abs(-a.z - (-1000.0f)) > 0.01f || std::abs(n.z) < 0.5f) continue;
            (n.z > 0.0f ? front : back) += 1;
            EXPECT_EQ(b.colors[3 * k], want);
            float top = -1e9f, bottom = 1e9f;
            for (int c = 0; c < 3; ++c) {
                top = std::max(top, b.vertices[3 * k + c].y);
                bottom = std::min(bottom, b.vertices[3 * k + c].y);
            }
            EXPECT_GE(top - bottom, 6.0f - 1e-3f);
        }
        const int pieces = owned ? 50 : 25;
        EXPECT_EQ(front, 2 * pieces);
        EXPECT_EQ(back, 2 * pieces);
    }
    EXPECT_EQ(CityTerrainMesh::skirt_colour(false),
              CityLook::locked_tint(CityTerrainMesh::skirt_colour(true)));
}

TEST(CityTerrainMeshTile, NeighboursShareTheirEdgeSamples) {
    const CityTerrain& t = hilly();
    const Buffer west = CityTerrainMesh::tile(t, 2, 2, 1);
    const Buffer east = CityTerrainMesh::tile(t, 3, 2, CityTerrainMesh::step_for(t, 3, 2));
    // Every ground vertex on the shared edge x = 1000 is a sample's point.
    auto edge_heights = [](const Buffer& b) {
        std::map<float, float> out;
        for (std::size_t k = 0; k < b.vertices.size(); ++k) {
            if (b.vertices[k].x == 1000.0f && std::abs(b.normals[k].y) > 0.0f) out[b.vertices[k].z] = b.vertices[k].y;
        }
        return out;
    };
    const auto w = edge_heights(west), e = edge_heights(east);
    EXPECT_EQ(w.size(), 51u);
    for (const auto& [z, h] : w) {
        if (!e.count(z)) continue;  // the eastern tile is drawn every second sample
        EXPECT_EQ(e.at(z), h) << "z " << z;
    }
    EXPECT_EQ(e.size(), 26u);
}

TEST(CityTerrainMeshTile, GroundColourFollowsTheLookAndOwnership) {
    const CityTerrain& t = hilly();
    const Buffer owned = CityTerrainMesh::tile(t, 2, 2, 1);
    // The first vertex is sample (100, 100), the tile's south-west corner;
    // its shares are the means over cells 99..100 by 99..100.
    const glm::dvec3 n = CityTerrainMesh::vertex_normal(t, 100, 100, 1);
    auto mean = [&](int layer) {
        double sum = 0.0;
        for (int cj = 99; cj <= 100; ++cj)
            for (int ci = 99; ci <= 100; ++ci) sum += t.resources()[layer * 62500 + cj * 250 + ci];
        return sum / 4.0 / 255.0;
    };
    const auto wet = CityLook::water_distance(t);
    const Color want =
        CityLook::ground({.height = t.sample(100, 100),
                          .slope = CityLook::slope_of(n),
                          .wet = static_cast<double>((*wet)[100 * 251 + 100]),
                          .fertile = mean(CityTerrain::FERTILE),
                          .forest = mean(CityTerrain::FOREST),
                          .noise = CityLook::noise(100, 100, t.terrain_seed()),
                          .shade = CityLook::hillshade(n)});
    EXPECT_EQ(owned.colors[0], want);
    EXPECT_EQ(owned.vertices[0], glm::vec3(-1000.0f, static_cast<float>(t.sample(100, 100)), 1000.0f));
    // Land not owned is tinted grey: its colours are closer to their luminance.
    const Buffer locked = CityTerrainMesh::tile(t, 0, 0, 2);
    double spread_locked = 0.0, spread_owned = 0.0;
    for (std::size_t k = 0; k < 3000; ++k) {
        auto spread = [](const Color& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); };
        spread_locked += spread(locked.colors[k]);
        spread_owned += spread(owned.colors[k]);
    }
    EXPECT_LT(spread_locked, spread_owned);
}

TEST(CityTerrainMeshNormal, FollowsTheSlopeAndStaysInsideTheGrid) {
    // Rising 0.1 m a metre toward the east and 0.05 toward the north.
    const CityTerrain t = shaped([](double x, double y) { return 0.1 * x + 0.05 * y; });
    const glm::dvec3 want = glm::normalize(glm::dvec3(-0.1, 1.0, 0.05));
    struct Case {
        int i, j, step;
    };
    for (const Case c : {Case{125, 125, 1}, Case{125, 125, 2}, Case{0, 0, 1}, Case{250, 250, 2}, Case{0, 250, 2}}) {
        SCOPED_TRACE(testing::Message() << c.i << ", " << c.j << " step " << c.step);
        const glm::dvec3 got = CityTerrainMesh::vertex_normal(t, c.i, c.j, c.step);
        EXPECT_NEAR(got.x, want.x, 1e-4);
        EXPECT_NEAR(got.y, want.y, 1e-4);
        EXPECT_NEAR(got.z, want.z, 1e-4);
    }
}

TEST(CityTerrainMeshWater, QuadsOnWaterCellsCarryDepthAndOwnership) {
    // A basin: everything west of x = -1000 lies 3 m under the water level.
    const CityTerrain t = shaped([](double x, double) { return x < -1010.0 ? -3.0 : 4.0; });
    const Buffer dry = CityTerrainMesh::water(t, 2, 2);
    EXPECT_TRUE(dry.is_empty());
    auto mesh = engine::Mesh::create();
    EXPECT_TRUE(dry.commit_to(*mesh, CityLook::water_material()));
    EXPECT_EQ(mesh->surface_count(), 0u);

    // Tile (1, 2) is all water but its eastern column of cells, whose
    // eastern samples stand at 4 m; it is not owned.
    const Buffer wet = CityTerrainMesh::water(t, 1, 2);
    EXPECT_EQ(wet.triangle_count(), 2u * 50u * 50u);
    for (std::size_t k = 0; k < wet.vertices.size(); ++k) {
        const glm::vec3 v = wet.vertices[k];
        EXPECT_FLOAT_EQ(v.y, 0.05f);
        EXPECT_EQ(wet.normals[k], glm::vec3(0.0f, 1.0f, 0.0f));
        const float red = v.x < -1010.0f ? 0.5f : 0.0f;
        EXPECT_EQ(wet.colors[k], Color(red, 1.0f, 0.0f, 1.0f)) << v.x;
    }
    for (std::size_t k = 0; k < wet.triangle_count(); ++k) EXPECT_TRUE(faces_its_normal(wet, k));
    // On owned land green is 0.
    CityTerrain owned = t;
    owned.set_active(1, 2);
    EXPECT_EQ(CityTerrainMesh::water(owned, 1, 2).colors[0].g, 0.0f);
}

TEST(CityTerrainMeshBorder, RunsAlongTheEdgeOfTheOwnedLandOnly) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> bought;
        std::size_t sides;
    };
    std::vector<std::pair<int, int>> all;
    for (int ty = 0; ty < 5; ++ty)
        for (int tx = 0; tx < 5; ++tx) all.emplace_back(tx, ty);
    const Case cases[] = {
        {"centre tile", {}, 4},
        {"two tiles side by side", {{3, 2}}, 6},
        {"whole map", all, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CityTerrain t = hilly();
        for (const auto& [tx, ty] : c.bought) t.set_active(tx, ty);
        const Buffer b = CityTerrainMesh::border(t);
        // 100 pieces of 20 m a side, two triangles each.
        EXPECT_EQ(b.triangle_count(), c.sides * 100 * 2);
        for (std::size_t k = 0; k < b.vertices.size(); ++k) {
            const glm::vec3 v = b.vertices[k];
            const double ground = t.height_at(v.x, -v.z);
            const double coarse = CityTerrainMesh::coarse_height_at(t, v.x, -v.z);
            EXPECT_NEAR(v.y - std::max(ground, coarse), 0.35, 1e-3);
            ASSERT_EQ(b.colors[k], CityTerrainMesh::BORDER);
        }
    }
}

TEST(CityTerrainMeshBorder, StaysAboveTheHalfResolutionGroundBesideIt) {
    const CityTerrain& t = hilly();
    // Sample 125 of the centre tile's southern edge is not a vertex of the
    // tile south of it, which is not owned: its edge runs straight from
    // sample 124 to 126 there.
    const double x = CityTerrain::sample_pos(125, 100).x;
    EXPECT_DOUBLE_EQ(CityTerrainMesh::coarse_height_at(t, x, -1000.0),
                     (t.sample(124, 100) + t.sample(126, 100)) / 2.0);
    EXPECT_DOUBLE_EQ(CityTerrainMesh::coarse_height_at(t, CityTerrain::sample_pos(26, 100).x, -1000.0), t.sample(26, 100));
    EXPECT_EQ(CityTerrainMesh::coarse_height_at(CityTerrain(), 10.0, 20.0), 0.0);
    const Buffer band = CityTerrainMesh::border(t);
    for (const glm::vec3& v : band.vertices) {
        EXPECT_GE(v.y - t.height_at(v.x, -v.z), 0.35 - 1e-3);
        EXPECT_GE(v.y - CityTerrainMesh::coarse_height_at(t, v.x, -v.z), 0.35 - 1e-3);
    }
}

TEST(CityTerrainMeshOverlay, BlocksShowTheirRichestCellAboveTheGround) {
    CityTerrain t = shaped([](double x, double y) { return 5.0 + 0.01 * x - 0.02 * y; });
    // In owned tile (2, 2): one block of 255 and one of 15. In tile (0, 0),
    // drawn in blocks of 2 x 2 cells, one cell of 128.
    t.set_resource(CityTerrain::ORE, 110, 110, 255);
    t.set_resource(CityTerrain::ORE, 120, 110, 15);
    t.set_resource(CityTerrain::ORE, 3, 4, 128);
    t.set_resource(CityTerrain::OIL, 130, 130, 255);

    const Buffer b = CityTerrainMesh::overlay(t, CityTerrain::ORE);
    ASSERT_EQ(b.triangle_count(), 4u);
    const Color ore = CityTerrainMesh::LAYER_COLOURS[CityTerrain::ORE];
    for (std::size_t k = 0; k < b.triangle_count(); ++k) EXPECT_TRUE(faces_its_normal(b, k)) << k;
    for (std::size_t k = 0; k < b.vertices.size(); ++k) {
        const glm::vec3 v = b.vertices[k];
        EXPECT_EQ(b.normals[k], glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(v.y - t.height_at(v.x, -v.z), 0.4, 1e-3);
        EXPECT_EQ(glm::vec3(b.colors[k]), glm::vec3(ore));
    }
    // Tiles are visited from the south-west. First the half-resolution
    // block over cells 2..3 by 4..5, 80 m a side; then the full block over
    // cell (110, 110) from x = -600 to -560 at 0.7.
    struct Block {
        std::size_t first;
        float alpha, west, east;
    };
    for (const Block k : {Block{0, static_cast<float>(0.7 * 128.0 / 255.0), -4920.0f, -4840.0f},
                          Block{6, 0.7f, -600.0f, -560.0f}}) {
        SCOPED_TRACE(k.first);
        EXPECT_FLOAT_EQ(b.colors[k.first].a, k.alpha);
        float lo = 1e9f, hi = -1e9f;
        for (std::size_t c = k.first; c < k.first + 6; ++c) {
            lo = std::min(lo, b.vertices[c].x);
            hi = std::max(hi, b.vertices[c].x);
        }
        EXPECT_EQ(lo, k.west);
        EXPECT_EQ(hi, k.east);
    }

    EXPECT_TRUE(CityTerrainMesh::overlay(t, CityTerrain::FERTILE).is_empty());
    EXPECT_TRUE(CityTerrainMesh::overlay(t, 4).is_empty());
}

}  // namespace
}  // namespace quarrow
