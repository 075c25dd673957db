/*
 * Builds shapes into a triangle buffer and checks the raw arrays that come out: colours, winding,
 * normals, triangle counts and extent. Plan coordinates (x, y, height) become world coordinates
 * through to3, and many expected points are written in plan form and converted. Closed solids run
 * through one parameterized test that measures the volume they enclose; shapes without an
 * underside are judged by the area vector left over, and flat ones by their upward area. The last
 * tests pin the triangle counts as sizes shrink to zero and feed in degenerate input.
 */
#include "knotwork/render/traffic_mesh_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/render/mesh_checks.hpp"

namespace knotwork {
namespace {

using testing::area_sum;
using testing::enclosed_volume;
using testing::faces_away_from;
using testing::upward_area;
using testing::wound_by_normals;

const Color RED = hex(0xd8403f);
constexpr float PI_F = std::numbers::pi_v<float>;

// Height becomes world y and plan y becomes negative z, so (1, 2, 3) gives x = 1, y = 3, z = -2.
// Expectations further down are converted with to3, so the mapping is checked by itself first.
TEST(TrafficMeshBuffer, To3SwapsHeightAndNegatesNorth) {
    EXPECT_EQ(TrafficMeshBuffer::to3(1, 2, 3), glm::vec3(1, 3, -2));
}

TEST(TrafficMeshBuffer, StartsEmpty) {
    TrafficMeshBuffer b;
    EXPECT_TRUE(b.is_empty());
    EXPECT_EQ(b.triangle_count(), 0u);
    // A disc is cut into one triangle per side.
    b.disc(0, 0, 1, 0, 8, RED);
    EXPECT_FALSE(b.is_empty());
    EXPECT_EQ(b.triangle_count(), 8u);
}

// Closed solids: they must enclose their volume with outward fronts and
// normals, every triangle facing away from a point inside.
struct Solid {
    const char* name;
    std::function<void(TrafficMeshBuffer&)> build;
    // Worked out by hand from the sizes in build. The test's tolerance is a fraction of this
    // value, so a zero would leave no room for rounding.
    float volume;
    // In world coordinates and strictly within the solid: a point on a face could not tell that
    // face's front from its back.
    glm::vec3 inside;
    std::size_t triangles;
};

class ClosedSolids : public ::testing::TestWithParam<Solid> {};

TEST_P(ClosedSolids, AreClosedAndFaceOutward) {
    const Solid& s = GetParam();
    TrafficMeshBuffer b;
    b.box(-50, -50, 1, 1, 1, RED);  // something before: the shape must only append
    // A copy, because build goes on to grow the same vector.
    const auto before = b.vertices;
    // Index of the shape's first vertex: the box before it took 12 triangles, so 36. The checks
    // below start here and leave that box out.
    const std::size_t first = b.vertices.size();
    s.build(b);
    EXPECT_EQ(std::vector(b.vertices.begin(), b.vertices.begin() + first), before);
    EXPECT_EQ(b.triangle_count() - first / 3, s.triangles);
    EXPECT_TRUE(wound_by_normals(b, first));
    EXPECT_TRUE(faces_away_from(b, s.inside, first));
    // The area vectors of a closed surface cancel. If the 4 by 6 top of the first box were
    // missing, the sum would have length 24.
    const glm::vec3 open = area_sum(b, first);
    EXPECT_NEAR(glm::length(open), 0.0f, 1e-3f) << "surface has a hole";
    // The tolerance is relative: a volume of 72 may be off by 0.0072.
    EXPECT_NEAR(enclosed_volume(b, first), s.volume, s.volume * 1e-4f);
    for (std::size_t i = first; i < b.colors.size(); ++i) ASSERT_EQ(b.colors[i], RED);
}

// Volumes follow from the arguments: box 4 * 6 * 3 = 72, oriented box 10 * 2 * 3 = 60, roof half
// of its bounding block, 8 * 6 * 2 / 2 = 48. A height of -1 from base 1 spans 0 to 1, hence the
// inside point at 0.5. A roof's 8 triangles are two for each slope, two for the underside and one
// for each gable end. The last lambda turns the names into test names, so they must be unique and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ClosedSolids,
    ::testing::Values(
        Solid{"box", [](auto& b) { b.box(10, 20, 4, 6, 3, RED, 1.5f); }, 72.0f,
              TrafficMeshBuffer::to3(12, 23, 3), 12},
        Solid{"box_clockwise_by_negative_height", [](auto& b) { b.box(0, 0, 2, 2, -1, RED, 1); },
              4.0f, TrafficMeshBuffer::to3(1, 1, 0.5f), 12},
        Solid{"oriented_box", [](auto& b) { b.oriented_box(5, 5, 3, 4, 10, 2, 3, RED, 0.5f); },
              60.0f, TrafficMeshBuffer::to3(5, 5, 2), 12},
        Solid{"oriented_box_without_direction",
              [](auto& b) { b.oriented_box(0, 0, 0, 0, 4, 2, 1, RED); }, 8.0f,
              TrafficMeshBuffer::to3(0, 0, 0.5f), 12},
        // The roof is closed underneath too: overhanging eaves are seen from below.
        Solid{"roof_along_x", [](auto& b) { b.roof(0, 0, 8, 6, 5, 2, true, RED); }, 48.0f,
              TrafficMeshBuffer::to3(4, 3, 5.6f), 8},
        Solid{"roof_along_y", [](auto& b) { b.roof(-4, -3, 8, 6, 0, 3, false, RED); }, 72.0f,
              TrafficMeshBuffer::to3(0, 0, 1), 8},
        // Sizes given from the far corner still give an outward solid.
        Solid{"roof_from_the_far_corner", [](auto& b) { b.roof(8, 6, -8, -6, 5, 2, true, RED); },
              48.0f, TrafficMeshBuffer::to3(4, 3, 5.6f), 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrafficMeshBuffer, BoxSpansItsPlanRectangleFromBase) {
    TrafficMeshBuffer b;
    b.box(10, 20, 4, 6, 3, RED, 1.5f);
    // The bounds start far outside the box on the wrong sides, so the first vertex replaces both.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& v : b.vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    // Plan y runs from 20 to 26 and negation swaps the ends: the far edge gives the lower z, -26.
    // Heights run from the base 1.5 to 1.5 + 3 = 4.5.
    EXPECT_EQ(lo, glm::vec3(10, 1.5f, -26));
    EXPECT_EQ(hi, glm::vec3(14, 4.5f, -20));
}

TEST(TrafficMeshBuffer, OrientedBoxLiesAlongItsDirection) {
    TrafficMeshBuffer b;
    b.oriented_box(0, 0, 0, 2, 10, 2, 1, RED);  // length along +y
    // A box has no vertices but its corners, so half the width (1) and half the length (5) hold
    // for all of them. The direction (0, 2) is not a unit vector; used without normalizing it
    // would double a size.
    for (const auto& v : b.vertices) {
        EXPECT_NEAR(std::abs(v.x), 1.0f, 1e-5f);
        EXPECT_NEAR(std::abs(v.z), 5.0f, 1e-5f);
    }
}

// Open shapes: a frustum lacks its bottom and a prism too, so the front-area
// vectors add up to the missing underside's area, pointing up.
TEST(TrafficMeshBuffer, FrustumFacesOutwardWithTopClosed) {
    // A point, a taper, a straight column and a flare, over a bottom radius of 2. With top radius
    // 0 there is no top to close, so 6 sides give 6 triangles instead of 6 * 2 + 6 = 18.
    for (float r_top : {0.0f, 1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(r_top);
        TrafficMeshBuffer b;
        b.frustum(3, 4, 2, r_top, 1, 5, 6, RED, 0.3f);
        EXPECT_EQ(b.triangle_count(), r_top == 0.0f ? 6u : 18u);
        EXPECT_TRUE(wound_by_normals(b));
        EXPECT_TRUE(faces_away_from(b, TrafficMeshBuffer::to3(3, 4, 2)));
        // Area of a hexagon with corner radius 2: 1.5 * sqrt(3) * 4, about 10.39. The top radius
        // does not enter, since the vector sum depends on the open rim alone.
        const float hexagon = 1.5f * std::sqrt(3.0f) * 2 * 2;
        const glm::vec3 open = area_sum(b);
        EXPECT_NEAR(open.x, 0, 1e-4f);
        EXPECT_NEAR(open.z, 0, 1e-4f);
        EXPECT_NEAR(open.y, hexagon, 1e-4f);
    }
}

TEST(TrafficMeshBuffer, FrustumCornersFollowTheRotation) {
    TrafficMeshBuffer b;
    const float rot = 0.25f;
    b.frustum(0, 0, 2, 2, 0, 1, 4, RED, rot);
    // The search goes by position, so the order of the vertices does not matter. Corner 1, for
    // example, is expected at angle 0.25 + pi / 2.
    for (int i = 0; i < 4; ++i) {
        const float a = rot + 2 * PI_F * static_cast<float>(i) / 4;
        const glm::vec3 want = TrafficMeshBuffer::to3(2 * std::cos(a), 2 * std::sin(a), 0);
        bool found = false;
        for (const auto& v : b.vertices) found = found || glm::length(v - want) < 1e-5f;
        EXPECT_TRUE(found) << "corner " << i;
    }
}

// The last piece of a ring ends on the ring's first corner to the bit, so a
// large ring leaves no seam.
TEST(TrafficMeshBuffer, RingsCloseOnTheirFirstCorner) {
    // Compares with == and no tolerance, so a corner that is off by a single bit counts as another
    // point.
    auto distinct = [](const TrafficMeshBuffer& b) {
        std::vector<glm::vec3> seen;
        for (const auto& v : b.vertices)
            if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
        return seen.size();
    };
    TrafficMeshBuffer disc;
    // The large radius makes rounding visible: the sine of 2 * PI_F is about 1.7e-7, not 0, which
    // at radius 1000 moves a corner by 0.00017. A last corner computed from the full turn could
    // raise the count from 8 to 9.
    disc.disc(300, -200, 1000, 0, 7, RED);
    EXPECT_EQ(distinct(disc), 7u + 1u);  // corners and centre
    TrafficMeshBuffer ring;
    ring.annulus(300, -200, 900, 1000, 0, 7, RED);
    EXPECT_EQ(distinct(ring), 14u);
    TrafficMeshBuffer tower;
    tower.frustum(300, -200, 1000, 800, 0, 10, 7, RED, 0.3f);
    EXPECT_EQ(distinct(tower), 7u + 7u + 1u);  // two rings and the top centre
}

TEST(TrafficMeshBuffer, PrismFacesOutwardInEitherTurningSense) {
    const std::vector<glm::vec2> ccw{{0, 0}, {4, 0}, {5, 3}, {1, 4}};
    // The same outline walked backwards; prism has to work out the turning sense by itself.
    const std::vector<glm::vec2> cw(ccw.rbegin(), ccw.rend());
    for (const auto* pts : {&ccw, &cw}) {
        TrafficMeshBuffer b;
        b.prism(*pts, 2, 7, RED);
        // Two triangles for each side wall and n - 2 for the top: 8 + 2 = 10.
        EXPECT_EQ(b.triangle_count(), 4u * 2 + 2);
        EXPECT_TRUE(wound_by_normals(b));
        EXPECT_TRUE(faces_away_from(b, TrafficMeshBuffer::to3(2.5f, 1.75f, 4.5f)));
        // By the shoelace formula the outline covers (0 + 12 + 17 + 0) / 2 = 14.5.
        EXPECT_NEAR(area_sum(b).y, 14.5f, 1e-4f);  // the open underside
    }
    TrafficMeshBuffer b;
    // Two points enclose nothing, so the call adds no triangles, not even for walls.
    b.prism(std::vector<glm::vec2>{{0, 0}, {1, 0}}, 0, 1, RED);
    EXPECT_TRUE(b.is_empty());
}

// Flat shapes face up with the winding to match, whatever corner order.
TEST(TrafficMeshBuffer, FlatShapesFaceUp) {
    struct Case {
        const char* name;
        std::function<void(TrafficMeshBuffer&)> build;
        // Area of the polygon that is really drawn, not of the circle it approximates.
        float area;
        std::size_t triangles;
    };
    const float r = 2.0f;
    // The segment (3, 4) is 5 long, times width 2 gives 10. A disc of n sides is n triangles of r
    // * r * sin(2 pi / n) / 2 each, about 11.31 in total for 8 sides; asking for 1 side gives 3.
    // The annulus takes away its inner polygon, hence the factor 2 * 2 - 1 * 1 = 3 and an area of
    // 9. A quad whose third and fourth corners coincide drops to one triangle.
    const std::vector<Case> cases{
        {"quad", [](auto& b) { b.flat_quad({0, 0}, {2, 0}, {2, 3}, {0, 3}, 0.2f, RED); }, 6, 2},
        {"quad_clockwise", [](auto& b) { b.flat_quad({0, 0}, {0, 3}, {2, 3}, {2, 0}, 0.2f, RED); },
         6, 2},
        {"quad_as_triangle",
         [](auto& b) { b.flat_quad({0, 0}, {2, 0}, {0, 2}, {0, 2}, 0.2f, RED); }, 2, 1},
        {"rect", [](auto& b) { b.flat_rect(5, 5, 1, 1, 4, 2, 0.1f, RED); }, 8, 2},
        {"rect_without_direction", [](auto& b) { b.flat_rect(5, 5, 0, 0, 4, 2, 0.1f, RED); }, 8,
         2},
        {"segment", [](auto& b) { b.flat_segment({0, 0}, {3, 4}, 2, 0.26f, RED); }, 10, 2},
        // Still its two (empty) triangles: counts never depend on sizes.
        {"segment_of_no_length", [](auto& b) { b.flat_segment({1, 1}, {1, 1}, 2, 0.26f, RED); },
         0, 2},
        {"disc", [r](auto& b) { b.disc(1, 1, r, 0, 8, RED); },
         8 * 0.5f * r * r * std::sin(2 * PI_F / 8), 8},
        {"disc_of_too_few_sides", [r](auto& b) { b.disc(1, 1, r, 0, 1, RED); },
         3 * 0.5f * r * r * std::sin(2 * PI_F / 3), 3},
        {"annulus", [](auto& b) { b.annulus(0, 0, 1, 2, 0, 12, RED); },
         12 * 0.5f * 3 * std::sin(2 * PI_F / 12), 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficMeshBuffer b;
        c.build(b);
        EXPECT_EQ(b.triangle_count(), c.triangles);
        EXPECT_TRUE(wound_by_normals(b));
        // Exact, and it holds for the segment of no length too, whose corners lie on a line and
        // define no normal.
        for (const auto& n : b.normals) ASSERT_EQ(n, glm::vec3(0, 1, 0));
        EXPECT_NEAR(upward_area(b), c.area, 1e-4f);
    }
}

TEST(TrafficMeshBuffer, FlatShapesLieAtTheirHeight) {
    TrafficMeshBuffer b;
    b.flat_segment({0, 0}, {10, 0}, 3, 0.26f, RED);
    b.annulus(0, 0, 1, 2, 0.26f, 6, RED);
    for (const auto& v : b.vertices) EXPECT_FLOAT_EQ(v.y, 0.26f);
}

TEST(TrafficMeshBuffer, FaceLooksAwayFromInside) {
    const std::vector<glm::vec3> quad{{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}};
    const std::vector<glm::vec3> triangle{{0, 0, 0}, {0, 0, 2}, {0, 2, 0}};
    for (const auto* pts : {&quad, &triangle}) {
        for (float side : {-1.0f, 1.0f}) {
            TrafficMeshBuffer b;
            // Steps off the first corner by -0.4 or 0.6 on each axis, so the point falls on either
            // side of both shapes: the quad lies in the plane z = 0, the triangle in x = 0.
            const glm::vec3 inside = (*pts)[0] + glm::vec3(side, side, side) * 0.5f +
                                     glm::vec3(0.1f, 0.1f, 0.1f);
            b.face(*pts, RED, inside);
            // A polygon of n corners is cut into n - 2 triangles: 2 for the quad, 1 for the
            // triangle.
            EXPECT_EQ(b.triangle_count(), pts->size() - 2);
            EXPECT_TRUE(wound_by_normals(b));
            EXPECT_TRUE(faces_away_from(b, inside));
        }
    }
    // Twice, with inside on either side: two-sided.
    TrafficMeshBuffer b;
    b.face(quad, RED, {1, 1, -1});
    b.face(quad, RED, {1, 1, 1});
    // The front entry belongs to the first call, whose inside is at z = -1, so that face looks
    // towards +z; the back entry belongs to the second call.
    EXPECT_EQ(b.normals.front(), glm::vec3(0, 0, 1));
    EXPECT_EQ(b.normals.back(), glm::vec3(0, 0, -1));
    EXPECT_TRUE(wound_by_normals(b));
    TrafficMeshBuffer none;
    none.face(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}}, RED, {});
    EXPECT_TRUE(none.is_empty());
}

TEST(TrafficMeshBuffer, TriFacesItsNormalInEitherOrder) {
    // The cross product of p - a and c - a is (0, 1, 0). The two orders below therefore wind
    // opposite ways, and for either normal one of them has to be turned round.
    const glm::vec3 a(0, 0, 0), p(1, 0, 0), c(0, 0, -1);
    // The normal need not have unit length: (0, -3, 0) is stored as (0, -1, 0).
    for (const glm::vec3 n : {glm::vec3(0, 1, 0), glm::vec3(0, -3, 0)}) {
        TrafficMeshBuffer b;
        b.tri(a, p, c, n, RED);
        b.tri(a, c, p, n, RED);
        EXPECT_TRUE(wound_by_normals(b));
        EXPECT_EQ(b.normals[0], glm::normalize(n));
    }
    // Without a normal the given order decides: clockwise seen from the front.
    TrafficMeshBuffer b;
    // The cross product of c - a and p - a points down, yet the expected normal points up, because
    // fronts are wound clockwise.
    b.tri(a, c, p, glm::vec3(0), RED);
    EXPECT_EQ(b.normals[0], glm::vec3(0, 1, 0));
}

// Every shape adds the number of triangles documented beside the buffer,
// whatever its sizes: the window budget of the building models counts on it.
TEST(TrafficMeshBuffer, ShapesAddFixedTriangleCounts) {
    struct Case {
        const char* name;
        std::function<void(TrafficMeshBuffer&, float)> build;  // s scales every size
        std::size_t triangles;
    };
    const std::vector<glm::vec2> pentagon{{0, 0}, {2, 0}, {3, 1}, {1, 3}, {-1, 1}};
    const std::vector<glm::vec3> quad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<glm::vec3> hexagon{{0, 0, 0}, {1, 0, 0}, {2, 1, 0},
                                         {1, 2, 0}, {0, 2, 0}, {-1, 1, 0}};
    // The frustum keeps its top radius at 1, because a top radius of 0 selects the cone, with n
    // triangles instead of 3n. flat_quad uses s + 1 so that its last two corners stay apart at s =
    // 0, as equal ones would make it one triangle. A side count of 2 is raised to 3, hence 9. The
    // prism has two triangles per wall and n - 2 on top, 13 for the pentagon.
    const std::vector<Case> cases{
        {"box", [](auto& b, float s) { b.box(1, 2, 3 * s, 4 * s, 5 * s, RED, 1); }, 12},
        {"oriented_box", [](auto& b, float s) { b.oriented_box(1, 2, 1, 1, 3 * s, 2 * s, s, RED); }, 12},
        {"frustum", [](auto& b, float s) { b.frustum(0, 0, 2 * s, 1, 0, 3 * s, 6, RED); }, 18},
        {"frustum_of_too_few_sides", [](auto& b, float s) { b.frustum(0, 0, s, 1, 0, s, 2, RED); }, 9},
        {"cone", [](auto& b, float s) { b.frustum(0, 0, 2 * s, 0, 0, 3 * s, 5, RED); }, 5},
        {"roof", [](auto& b, float s) { b.roof(0, 0, 4 * s, 3 * s, 1, 2 * s, false, RED); }, 8},
        {"prism", [&](auto& b, float s) {
             std::vector<glm::vec2> p;
             for (auto q : pentagon) p.push_back(q * s);
             b.prism(p, 0, 2 * s, RED);
         }, 3 * 5 - 2},
        {"flat_quad", [](auto& b, float s) { b.flat_quad({0, 0}, {s, 0}, {s + 1, 1}, {0, 1}, 0, RED); }, 2},
        {"flat_rect", [](auto& b, float s) { b.flat_rect(0, 0, 1, 0, 2 * s, s, 0, RED); }, 2},
        {"flat_segment", [](auto& b, float s) { b.flat_segment({0, 0}, {s, s}, s, 0, RED); }, 2},
        {"disc", [](auto& b, float s) { b.disc(0, 0, s, 0, 7, RED); }, 7},
        {"annulus", [](auto& b, float s) { b.annulus(0, 0, s, 2 * s, 0, 7, RED); }, 14},
        {"face_quad", [&](auto& b, float s) {
             std::vector<glm::vec3> p;
             for (auto q : quad) p.push_back(q * s);
             b.face(p, RED, {0, 0, 1});
         }, 2},
        {"face_hexagon", [&](auto& b, float s) {
             std::vector<glm::vec3> p;
             for (auto q : hexagon) p.push_back(q * s);
             b.face(p, RED, {0, 0, 1});
         }, 4},
        {"tri", [](auto& b, float s) { b.tri({0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, 1}, RED); }, 1},
    };
    for (const auto& c : cases) {
        // Scale 0 collapses shapes to lines or points, and their empty triangles must still be
        // counted.
        for (float s : {1.0f, 0.01f, 0.0f}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at scale " << s);
            TrafficMeshBuffer b;
            b.box(9, 9, 1, 1, 1, RED);
            c.build(b, s);
            // The box put in first accounts for the 12, so the count is also tested on a buffer
            // already in use.
            EXPECT_EQ(b.triangle_count(), 12 + c.triangles);
            // Vertices are not shared: each triangle owns three.
            EXPECT_EQ(b.vertices.size(), 3 * b.triangle_count());
            EXPECT_TRUE(wound_by_normals(b));
        }
    }
    // A flat quad whose last two corners agree is one triangle.
    TrafficMeshBuffer b;
    b.flat_quad({0, 0}, {1, 0}, {1, 1}, {1, 1}, 0, RED);
    EXPECT_EQ(b.triangle_count(), 1u);
}

// Degenerate input still gives finite vertices and unit normals.
TEST(TrafficMeshBuffer, DegenerateShapesStayFinite) {
    TrafficMeshBuffer b;
    b.box(0, 0, 0, 0, 0, RED);
    b.oriented_box(0, 0, 0, 0, 0, 0, 0, RED);
    b.flat_segment({2, 2}, {2, 2}, 0, 0, RED);
    // A side count of 0 would divide the full turn by zero if it were used as given; the annulus
    // below asks for a negative count.
    b.disc(0, 0, 0, 0, 0, RED);
    b.annulus(0, 0, 0, 0, 0, -4, RED);
    b.frustum(0, 0, 0, 0, 0, 0, 0, RED);
    b.frustum(0, 0, 0, 2, 0, 1, 5, RED);  // standing on its point
    b.roof(0, 0, 0, 0, 0, 0, true, RED);
    b.prism(std::vector<glm::vec2>{{1, 1}, {1, 1}, {1, 1}}, 0, 0, RED);
    b.face(std::vector<glm::vec3>{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, RED, {1, 1, 1});
    // Neither the corners nor the given normal offer a direction here, so tri has to come up with
    // one by itself.
    b.tri({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, RED);
    EXPECT_FALSE(b.is_empty());
    EXPECT_TRUE(wound_by_normals(b));
}

}  // namespace
}  // namespace knotwork
