#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "app/ui/ui_tokens.hpp"
#include "knotwork/render/traffic_palette.hpp"
#include "tests/app/city/road_fixtures.hpp"
#include "tests/knotwork/render/mesh_checks.hpp"

namespace quarrow {
namespace {

using knotwork::TrafficPalette;
using M = CityRoadMesh;
using Buffer = CityRoadMesh::Buffer;
using Line = std::vector<glm::dvec2>;
using Points = std::vector<glm::dvec3>;
using knotwork::testing::wound_by_normals;

glm::dvec2 plan(glm::vec3 v) { return {v.x, -v.z}; }

// The triangles of b in one colour, as index of their first vertex.
std::vector<std::size_t> triangles_of(const Buffer& b, const knotwork::Color& col) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < b.vertices.size(); i += 3) {
        if (b.colors[i] == col) out.push_back(i);
    }
    return out;
}

bool all_finite(const Buffer& b) {
    return std::all_of(b.vertices.begin(), b.vertices.end(), [](glm::vec3 v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    });
}

// ---- bands ------------------------------------------------------------------

TEST(CityRoadMeshStrip, StraightBandKeepsItsWidthAndFacesUp) {
    Buffer b;
    M::strip(b, Line{{0, 0}, {10, 0}}, 4.0, 0.5, TrafficPalette::PAVE);
    ASSERT_EQ(b.triangle_count(), 2u);
    EXPECT_TRUE(wound_by_normals(b));
    for (std::size_t i = 0; i < b.vertices.size(); ++i) {
        EXPECT_FLOAT_EQ(b.vertices[i].y, 0.5f);
        EXPECT_NEAR(std::abs(plan(b.vertices[i]).y), 2.0, 1e-6);
        EXPECT_EQ(b.normals[i], glm::vec3(0, 1, 0));
    }
}

TEST(CityRoadMeshStrip, CornersAreMitredAndStretchedAtMostTwice) {
    struct Case {
        const char* name;
        Line line;
        glm::dvec2 left_corner;  // the left offset at the middle point for d = 1
    };
    const Case cases[] = {
        // A right-angle turn to the left: the mitre lies on the bisector, sqrt 2 out.
        {"quarter turn", {{0, 0}, {10, 0}, {10, 10}}, {-1.0, 1.0}},
        // A hairpin sharper than 120 degrees is held at twice the offset.
        {"hairpin", {{0, 0}, {10, 0}, {0, 1}}, glm::normalize(glm::dvec2(-1.0, std::hypot(10.0, 1.0) - 10.0)) * 2.0},
        // Going straight back: the incoming direction's normal, not a NaN.
        {"u-turn", {{0, 0}, {10, 0}, {0, 0}}, {0.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Line off = M::offset_line(c.line, 1.0);
        ASSERT_EQ(off.size(), c.line.size());
        EXPECT_NEAR(off[0].x, 0.0, 1e-9);
        EXPECT_NEAR(off[0].y, 1.0, 1e-9);
        const glm::dvec2 corner = off[1] - c.line[1];
        EXPECT_NEAR(corner.x, c.left_corner.x, 1e-9);
        EXPECT_NEAR(corner.y, c.left_corner.y, 1e-9);
        Buffer b;
        M::strip(b, c.line, 2.0, 0.0, TrafficPalette::PAVE);
        EXPECT_EQ(b.triangle_count(), 4u);
        EXPECT_TRUE(all_finite(b));
    }
}

TEST(CityRoadMeshStrip, PointsCloserThanATenthOfAMillimetreAreOne) {
    // A repeated point, and one 0.05 mm on: without the drop, the direction
    // of the tiny piece would turn the corner and a zero piece a NaN.
    const Line line{{0, 0}, {0, 0}, {10, 0}, {10.00005, 0.00005}, {20, 0}};
    Buffer b;
    M::strip(b, line, 2.0, 0.0, TrafficPalette::PAVE);
    Buffer plain;
    M::strip(plain, Line{{0, 0}, {10, 0}, {20, 0}}, 2.0, 0.0, TrafficPalette::PAVE);
    ASSERT_EQ(b.vertices.size(), plain.vertices.size());
    for (std::size_t i = 0; i < b.vertices.size(); ++i) {
        EXPECT_NEAR(b.vertices[i].x, plain.vertices[i].x, 1e-6);
        EXPECT_NEAR(b.vertices[i].z, plain.vertices[i].z, 1e-6);
    }
    // Every input point keeps its offset point, the repeated ones on their twin's.
    const Line off = M::offset_line(line, 1.0);
    ASSERT_EQ(off.size(), line.size());
    EXPECT_EQ(off[0], off[1]);
    for (const glm::dvec2& p : off) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    Buffer none;
    M::strip(none, Line{{5, 5}, {5, 5.00001}}, 2.0, 0.0, TrafficPalette::PAVE);
    M::strip(none, Line{{5, 5}}, 2.0, 0.0, TrafficPalette::PAVE);
    EXPECT_TRUE(none.is_empty());
}

TEST(CityRoadMeshProfile, Densify3CutsPiecesByPlanLength) {
    const Points p{{0, 0, 0}, {20, 0, 4}, {21, 0, 4}};
    const Points d = M::densify3(p, 8.0);
    // 20 m in three pieces, then the 1 m piece as it is.
    ASSERT_EQ(d.size(), 5u);
    EXPECT_NEAR(d[1].x, 20.0 / 3.0, 1e-9);
    EXPECT_NEAR(d[1].z, 4.0 / 3.0, 1e-9);
    EXPECT_EQ(d[3], p[1]);
    EXPECT_EQ(d[4], p[2]);
    EXPECT_TRUE(M::densify3(Points{}, 8.0).empty());
}

TEST(CityRoadMeshProfile, RaiseAlongAddsTheRiseAboveTheTerrainFromAnIndexOn) {
    // Ground sloping up 1 m in 100 m to the east; the road climbs 5 m in 100 m.
    const CityTerrain hill = road_fixtures::shaped([](double x, double) { return x * 0.01; });
    const Points p3{{0, 0, 0}, {100, 0, 5}};
    Buffer b;
    b.flat_rect(-50.0f, 0.0f, 1.0f, 0.0f, 2.0f, 2.0f, 0.2f, TrafficPalette::PAVE);  // left alone
    const std::size_t from = b.vertices.size();
    M::strip(b, Line{{0, 3}, {50, 3}, {100, 3}}, 2.0, 0.2, TrafficPalette::ASPHALT);
    M::raise_along(b, p3, hill, from);
    for (std::size_t i = 0; i < from; ++i) EXPECT_FLOAT_EQ(b.vertices[i].y, 0.2f);
    for (std::size_t i = from; i < b.vertices.size(); ++i) {
        const double x = b.vertices[i].x;
        EXPECT_NEAR(b.vertices[i].y, 0.2 + x * 0.04, 1e-4) << "at x " << x;
    }
}

// ---- markings ---------------------------------------------------------------

// A piece of lane line read back from a markings buffer along +x.
struct Piece {
    double offset;  // left of the line
    double from, to;
};

struct Arrow {
    double offset;
    double at;   // the middle along the line
    int sense;   // +1 pointing along the line
};

struct Marks {
    std::map<long, std::vector<Piece>> lines;  // by offset in millimetres
    std::vector<Arrow> arrows;
};

// Lane lines and arrows along a straight line from (0, 0) toward +x.
Marks read_marks(const Buffer& b) {
    Marks m;
    for (std::size_t i = 0; i < b.vertices.size(); i += 3) {
        glm::dvec2 p[3] = {plan(b.vertices[i]), plan(b.vertices[i + 1]), plan(b.vertices[i + 2])};
        const double lo_y = std::min({p[0].y, p[1].y, p[2].y}), hi_y = std::max({p[0].y, p[1].y, p[2].y});
        const double lo_x = std::min({p[0].x, p[1].x, p[2].x}), hi_x = std::max({p[0].x, p[1].x, p[2].x});
        EXPECT_NEAR(b.vertices[i].y, M::H_MARK, 1e-6);
        EXPECT_EQ(b.colors[i], TrafficPalette::MARK);
        if (hi_y - lo_y < M::MARK_WIDTH + 1e-4) {
            // Half of a rectangle: its partner follows.
            const double off = (lo_y + hi_y) / 2;
            EXPECT_NEAR(hi_y - lo_y, M::MARK_WIDTH, 1e-4);
            m.lines[std::lround(off * 1000)].push_back({off, lo_x, hi_x});
            i += 3;
        } else {
            // An arrow: the tip is the corner alone at its end.
            const int tip = std::abs(p[0].x - p[1].x) > 1 && std::abs(p[0].x - p[2].x) > 1 ? 0
                            : std::abs(p[1].x - p[0].x) > 1 && std::abs(p[1].x - p[2].x) > 1 ? 1
                                                                                              : 2;
            EXPECT_NEAR(hi_x - lo_x, M::ARROW_LEN, 1e-4);
            EXPECT_NEAR(hi_y - lo_y, M::ARROW_WIDTH, 1e-4);
            m.arrows.push_back({p[tip].y, (lo_x + hi_x) / 2, p[tip].x > lo_x + 1 ? 1 : -1});
        }
    }
    return m;
}

TEST(CityRoadMeshMarkings, LaneLinesByLanesEachWay) {
    struct Case {
        int forward, backward;
        double width;
        // Lines from the left edge: offset and whether it is solid.
        std::vector<std::pair<double, bool>> lines;
    };
    const Case cases[] = {
        {1, 1, 7.0, {{0.0, false}}},
        {2, 2, 14.0, {{3.5, false}, {0.0, true}, {-3.5, false}}},
        // The solid line parts the single backward lane from the two forward ones.
        {2, 1, 10.5, {{1.75, true}, {-1.75, false}}},
        {3, 3, 21.0, {{7.0, false}, {3.5, false}, {0.0, true}, {-3.5, false}, {-7.0, false}}},
        // One-way roads have no solid line.
        {2, 0, 7.0, {{0.0, false}}},
        {3, 0, 11.5, {{11.5 / 6, false}, {-11.5 / 6, false}}},
        {1, 0, 5.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.forward << " + " << c.backward);
        Buffer b;
        M::markings(b, Line{{0, 0}, {100, 0}}, c.width, c.forward, c.backward, 1.0, 1.0);
        EXPECT_TRUE(wound_by_normals(b));
        const Marks m = read_marks(b);
        ASSERT_EQ(m.lines.size(), c.lines.size());
        for (const auto& [offset, solid] : c.lines) {
            SCOPED_TRACE(::testing::Message() << "line at " << offset);
            const auto it = m.lines.find(std::lround(offset * 1000));
            ASSERT_NE(it, m.lines.end());
            const std::vector<Piece>& pieces = it->second;
            // Pieces start at the trim and end no later than the end trim.
            EXPECT_NEAR(pieces.front().from, 1.0 - (solid ? 0.05 : 0.0), 1e-4);
            if (solid) {
                // 6 m pieces drawn 6.1 m long: 16 fit into 98 m.
                ASSERT_EQ(pieces.size(), 16u);
                for (const Piece& p : pieces) EXPECT_NEAR(p.to - p.from, M::SOLID_DRAWN, 1e-4);
                EXPECT_NEAR(pieces.back().from + 0.05, 91.0, 1e-4);
            } else {
                // 3 m dashes every 6 m: the 17th starts at 97 and would end past 99.
                ASSERT_EQ(pieces.size(), 16u);
                for (const Piece& p : pieces) EXPECT_NEAR(p.to - p.from, M::DASH, 1e-4);
                EXPECT_NEAR(pieces[1].from - pieces[0].from, M::DASH + M::GAP, 1e-4);
            }
        }
    }
}

TEST(CityRoadMeshMarkings, OneWayArrowsPointTheWayTheLanesGo) {
    struct Case {
        int forward, backward;
        int sense;
    };
    for (const Case& c : {Case{2, 0, 1}, Case{0, 2, -1}}) {
        SCOPED_TRACE(::testing::Message() << c.forward << " + " << c.backward);
        Buffer b;
        // 100 m with 1 m trims: arrows at 16, 46 and 76 m; 106 would pass 96.
        M::markings(b, Line{{0, 0}, {100, 0}}, 7.0, c.forward, c.backward, 1.0, 1.0);
        const Marks m = read_marks(b);
        EXPECT_EQ(m.lines.size(), 1u);  // the dashed line between the two lanes
        ASSERT_EQ(m.arrows.size(), 6u);
        for (std::size_t k = 0; k < m.arrows.size(); ++k) {
            const Arrow& a = m.arrows[k];
            EXPECT_EQ(a.sense, c.sense);
            EXPECT_NEAR(a.at, 16.0 + 30.0 * double(k / 2), 1e-4);
            EXPECT_NEAR(std::abs(a.offset), 1.75, 1e-4);  // each lane's centre
        }
    }
    // Two-way roads get none.
    Buffer two;
    M::markings(two, Line{{0, 0}, {100, 0}}, 7.0, 1, 1, 1.0, 1.0);
    EXPECT_TRUE(read_marks(two).arrows.empty());
}

TEST(CityRoadMeshMarkings, ShortRoadsAndNoLanesGetNoLines) {
    Buffer b;
    // Both trims and one dash need 5 m.
    M::markings(b, Line{{0, 0}, {4.9, 0}}, 7.0, 1, 1, 1.0, 1.0);
    M::markings(b, Line{{0, 0}, {50, 0}}, 7.0, 0, 0, 1.0, 1.0);
    EXPECT_TRUE(b.is_empty());
    M::markings(b, Line{{0, 0}, {5.0, 0}}, 7.0, 1, 1, 1.0, 1.0);
    EXPECT_EQ(b.triangle_count(), 2u);
}

// ---- structures -------------------------------------------------------------

// What a structure shows, by its colours.
struct Shown {
    std::size_t deck, parapet, pier, portal, mouth;
};

Shown shown(const Buffer& b) {
    return {triangles_of(b, TrafficPalette::ISLAND).size(), triangles_of(b, TrafficPalette::BUILDING).size(),
            triangles_of(b, TrafficPalette::TRUNK).size(), triangles_of(b, TrafficPalette::LOT).size(),
            triangles_of(b, TrafficPalette::LAMP_BACK).size()};
}

TEST(CityRoadMeshStructure, DeckSidesParapetsAndPiersByRise) {
    const CityTerrain flat;
    struct Case {
        double rise;
        bool deck, parapet, pier;
    };
    const Case cases[] = {
        {0.04, false, false, false}, {0.06, true, false, false}, {0.99, true, false, false},
        {1.01, true, true, false},   {2.99, true, true, false},  {3.01, true, true, true},
        {7.0, true, true, true},     {-8.0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rise " << c.rise);
        // 60 m level at that rise, in two 30 m pieces: piers at 15 and 45 m.
        const Points p3{{0, 0, c.rise}, {30, 0, c.rise}, {60, 0, c.rise}};
        Buffer b;
        M::structure(b, p3, 11.0, flat);
        EXPECT_TRUE(wound_by_normals(b));
        const Shown s = shown(b);
        // Two walls of two triangles a side and piece.
        EXPECT_EQ(s.deck, c.deck ? 8u : 0u);
        // Outer and inner walls and tops.
        EXPECT_EQ(s.parapet, c.parapet ? 24u : 0u);
        // A shaft and a head, twelve triangles each, per pier.
        EXPECT_EQ(s.pier, c.pier ? 48u : 0u);
        EXPECT_EQ(s.portal + s.mouth, 0u);
        for (const std::size_t i : triangles_of(b, TrafficPalette::ISLAND)) {
            for (int k = 0; k < 3; ++k) {
                const glm::vec3 v = b.vertices[i + k];
                EXPECT_NEAR(std::abs(plan(v).y), 5.5, 1e-4);  // on the deck's edges
                EXPECT_GE(v.y, std::max(c.rise - M::DECK_DEPTH, 0.0) - 1e-4);
                EXPECT_LE(v.y, c.rise + M::H_PAVE + 1e-4);
            }
        }
        float pier_top = 0.0f;
        for (const std::size_t i : triangles_of(b, TrafficPalette::TRUNK))
            pier_top = std::max({pier_top, b.vertices[i].y, b.vertices[i + 1].y, b.vertices[i + 2].y});
        if (c.pier) {
            EXPECT_NEAR(pier_top, c.rise - M::DECK_DEPTH, 1e-4);
        }
    }
}

TEST(CityRoadMeshStructure, ARampGetsEachPartOnlyWhereItsRiseIsReached) {
    const CityTerrain flat;
    // Rises at every 10 m: the piers at 15 and 45 m stand at 0.05 and 1.15 m,
    // the one at 75 m at 3.025 m.
    const double rise[] = {0.0, 0.04, 0.06, 0.9, 1.1, 1.2, 2.9, 2.95, 3.1, 3.1};
    Points p3;
    for (int i = 0; i < 10; ++i) p3.emplace_back(10.0 * i, 0.0, rise[i]);
    Buffer b;
    M::structure(b, p3, 11.0, flat);
    auto first_x = [&](const knotwork::Color& col) {
        double x = 1e9;
        for (const std::size_t i : triangles_of(b, col))
            for (int k = 0; k < 3; ++k) x = std::min(x, double(b.vertices[i + k].x));
        return x;
    };
    EXPECT_NEAR(first_x(TrafficPalette::ISLAND), 10.0, 1e-4);    // the piece from 0.04 to 0.06 m
    EXPECT_NEAR(first_x(TrafficPalette::BUILDING), 40.0, 1e-4);  // the piece from 1.1 to 1.2 m
    EXPECT_NEAR(first_x(TrafficPalette::TRUNK), 75.0 - M::PIER_HEAD_LEN / 2, 1e-4);
    EXPECT_EQ(triangles_of(b, TrafficPalette::TRUNK).size(), 24u);  // that one pier alone
}

TEST(CityRoadMeshStructure, OnePortalPerTunnelCrossing) {
    const CityTerrain flat;
    struct Case {
        const char* name;
        std::vector<double> rises;  // every 20 m along +x
        std::vector<int> facing;    // each portal's way into the tunnel along x
    };
    const Case cases[] = {
        {"down into it", {0.0, -2.0, -8.0, -8.0}, {1}},
        {"up out of it", {-8.0, -8.0, -2.0, 0.0}, {-1}},
        {"dips and comes up", {0.0, -4.0, -8.0, -4.0, 0.0}, {1, -1}},
        {"just touches the portal level", {0.0, -0.3, 0.0}, {1, -1}},
        {"stays above it", {0.0, -0.29, 0.0}, {}},
        {"stays below it", {-0.31, -8.0, -0.31}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Points p3;
        for (std::size_t i = 0; i < c.rises.size(); ++i) p3.emplace_back(20.0 * double(i), 0.0, c.rises[i]);
        Buffer b;
        M::structure(b, p3, 11.0, flat);
        EXPECT_TRUE(wound_by_normals(b));
        const std::vector<std::size_t> mouths = triangles_of(b, TrafficPalette::LAMP_BACK);
        // Each portal: one dark wall of two triangles, two posts and a lintel.
        ASSERT_EQ(mouths.size(), 2 * c.facing.size());
        EXPECT_EQ(triangles_of(b, TrafficPalette::LOT).size(), 36 * c.facing.size());
        for (std::size_t k = 0; k < c.facing.size(); ++k) {
            // The dark wall faces out of the tunnel, across the whole road.
            const std::size_t i = mouths[2 * k];
            EXPECT_NEAR(b.normals[i].x, -c.facing[k], 1e-6);
            float lo = 1e9f, hi = -1e9f, top = -1e9f;
            for (const std::size_t t : {mouths[2 * k], mouths[2 * k + 1]}) {
                for (int v = 0; v < 3; ++v) {
                    lo = std::min(lo, float(plan(b.vertices[t + v]).y));
                    hi = std::max(hi, float(plan(b.vertices[t + v]).y));
                    top = std::max(top, b.vertices[t + v].y);
                }
            }
            EXPECT_NEAR(hi - lo, 11.0, 1e-4);
            EXPECT_NEAR(top, M::PORTAL_AT + M::PORTAL_OPEN, 1e-4);
        }
    }
    // Where it crosses: a tenth of the way down a 20 m piece from 0 to -3 m.
    Buffer b;
    M::structure(b, Points{{0, 0, 0}, {20, 0, -3}}, 11.0, flat);
    const std::size_t i = triangles_of(b, TrafficPalette::LAMP_BACK).at(0);
    EXPECT_NEAR(b.vertices[i].x, 2.0 + M::PORTAL_DARK, 1e-4);
}

// ---- the city's roads -------------------------------------------------------

class CityRoadMeshBuild : public ::testing::Test {
protected:
    std::int64_t road(const Line& line, std::string_view type = "road2", int level = 0) {
        const City::EditResult r = city.add_road(line, type, RoadLevel{level});
        EXPECT_TRUE(r.ok) << r.error;
        return r.ok && !r.segments.empty() ? r.segments.front().value() : 0;
    }
    City city;
};

TEST_F(CityRoadMeshBuild, AGroundRoadIsPavementAsphaltAndMarkingsAtTheirHeights) {
    road({{0, 0}, {100, 0}});
    const M::Built built = M::build(city);
    EXPECT_TRUE(wound_by_normals(built.lit));
    EXPECT_TRUE(wound_by_normals(built.unlit));
    const auto pave = triangles_of(built.lit, TrafficPalette::PAVE);
    const auto asphalt = triangles_of(built.lit, TrafficPalette::ASPHALT);
    // A strip of one piece and a 20-sided disc at each end, for each layer.
    EXPECT_EQ(pave.size(), 2u + 2u * M::DISC_SIDES);
    EXPECT_EQ(asphalt.size(), 2u + 2u * M::DISC_SIDES);
    EXPECT_EQ(built.lit.triangle_count(), pave.size() + asphalt.size());
    for (const std::size_t i : pave) EXPECT_FLOAT_EQ(built.lit.vertices[i].y, float(M::H_PAVE));
    for (const std::size_t i : asphalt) EXPECT_FLOAT_EQ(built.lit.vertices[i].y, float(M::H_ROAD));
    // Pavement 2 m each side of the 7 m carriageway; asphalt to the kerbs.
    float pave_y = 0.0f, asphalt_y = 0.0f;
    for (const std::size_t i : pave) pave_y = std::max(pave_y, std::abs(built.lit.vertices[i].z));
    for (const std::size_t i : asphalt) asphalt_y = std::max(asphalt_y, std::abs(built.lit.vertices[i].z));
    EXPECT_NEAR(pave_y, 5.5, 1e-4);
    EXPECT_NEAR(asphalt_y, 3.625, 1e-4);
    const Marks m = read_marks(built.unlit);
    ASSERT_EQ(m.lines.size(), 1u);  // the dashed centre line
    EXPECT_EQ(m.lines.begin()->first, 0);
}

TEST_F(CityRoadMeshBuild, MarkingsStopShortOfJunctionsOfThreeRoads) {
    // A T: the through road is cut at (0, 0), where the side road joins.
    road({{-100, 0}, {100, 0}});
    road({{0, 0}, {0, -100}});
    const knotwork::NodeId node = city.nodes_near({0, 0}, 1.0).at(0);
    ASSERT_EQ(city.node_segments(node).size(), 3u);
    const M::Built built = M::build(city);
    const double trim = city.node_width(node) / 2 + M::JUNCTION_TRIM;
    double nearest = 1e9;
    for (const glm::vec3& v : built.unlit.vertices) nearest = std::min(nearest, glm::length(plan(v)));
    // No corner of a marking within the trim, bar its half width.
    EXPECT_GE(nearest, trim - 0.1);
    EXPECT_LE(nearest, trim + M::DASH + M::GAP);
    // The far ends keep the plain 1 m trim.
    double far = 0.0;
    for (const glm::vec3& v : built.unlit.vertices) far = std::max(far, double(std::abs(v.x)));
    EXPECT_LE(far, 99.0 + 1e-3);
}

TEST_F(CityRoadMeshBuild, FootpathsAreOneStripAndTheirNodesOneDisc) {
    road({{0, 0}, {60, 0}}, "footpath");
    const M::Built built = M::build(city);
    EXPECT_TRUE(built.unlit.is_empty());
    EXPECT_EQ(triangles_of(built.lit, TrafficPalette::PAVE).size(), built.lit.triangle_count());
    EXPECT_EQ(built.lit.triangle_count(), 2u + 2u * M::DISC_SIDES);
}

TEST_F(CityRoadMeshBuild, ARaisedRoadIsLiftedOntoItsDeckWithStructureBelow) {
    const std::int64_t id = road({{0, 0}, {200, 0}}, "road2", 1);
    ASSERT_TRUE(city.segment_separated(knotwork::SegmentId(id)));
    const double top = city.node_height(city.segment_ends(knotwork::SegmentId(id)).front());
    ASSERT_GT(top, M::PIER_MIN);
    const M::Built built = M::build(city);
    EXPECT_TRUE(wound_by_normals(built.lit));
    for (const std::size_t i : triangles_of(built.lit, TrafficPalette::ASPHALT))
        EXPECT_NEAR(built.lit.vertices[i].y, top + M::H_ROAD, 1e-3);
    for (const glm::vec3& v : built.unlit.vertices) EXPECT_NEAR(v.y, top + M::H_MARK, 1e-3);
    const Shown s = shown(built.lit);
    EXPECT_GT(s.deck, 0u);
    EXPECT_GT(s.parapet, 0u);
    // Piers every 30 m from 15 m, and a column under each raised end.
    EXPECT_EQ(s.pier, 7u * 24u + 2u * 3u * M::COLUMN_SIDES);
}

TEST_F(CityRoadMeshBuild, ARaisedFootpathNodeIsStillOneDisc) {
    const std::int64_t id = road({{0, 0}, {100, 0}}, "footpath", 1);
    ASSERT_TRUE(city.segment_separated(knotwork::SegmentId(id)));
    const M::Built built = M::build(city);
    const double top = city.node_height(city.segment_ends(knotwork::SegmentId(id)).front());
    // Each end: one pavement disc on the deck, no asphalt disc and no column.
    std::size_t discs = 0;
    for (std::size_t i = 0; i < built.lit.vertices.size(); i += 3) {
        const glm::vec3 v = built.lit.vertices[i];
        if (built.lit.colors[i] == TrafficPalette::PAVE && std::abs(v.x) < 1e-3 && std::abs(v.z) < 1e-3) ++discs;
    }
    EXPECT_EQ(discs, std::size_t(M::DISC_SIDES));  // the fan's centre is the node
    for (std::size_t i = 0; i < built.lit.vertices.size(); i += 3) {
        const glm::vec3 v = built.lit.vertices[i];
        if (std::abs(v.x) < 1e-3 && std::abs(v.z) < 1e-3) {
            EXPECT_EQ(built.lit.colors[i], TrafficPalette::PAVE);
            EXPECT_NEAR(v.y, top + M::H_PAVE, 1e-3);
        }
    }
}

TEST_F(CityRoadMeshBuild, OnAHillyMapEverythingIsDrapedOnTheGround) {
    city.set_terrain(road_fixtures::shaped([](double x, double y) { return 10.0 + 0.02 * x + 0.01 * y; }));
    road({{0, 0}, {100, 30}});
    const M::Built built = M::build(city);
    ASSERT_FALSE(built.lit.is_empty());
    for (const M::Buffer* b : {&built.lit, &built.unlit}) {
        for (std::size_t i = 0; i < b->vertices.size(); ++i) {
            const glm::vec3 v = b->vertices[i];
            const double layer = b == &built.unlit                              ? M::H_MARK
                                 : b->colors[i] == TrafficPalette::PAVE ? M::H_PAVE
                                                                                : M::H_ROAD;
            EXPECT_NEAR(v.y, city.terrain.height_at(v.x, -v.z) + CityTerrainMesh::DRAPE_LIFT + layer, 1e-3);
        }
    }
    // Cut into pieces of at most 8 m.
    std::size_t pieces = 0;
    const Line& line = city.segment_line(city.segment_ids().at(0));
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        pieces += std::size_t(std::ceil(glm::distance(line[i], line[i + 1]) / M::DRAPE_STEP));
    EXPECT_EQ(triangles_of(built.lit, TrafficPalette::ASPHALT).size(), 2u * pieces + 2u * M::DISC_SIDES);
}

TEST_F(CityRoadMeshBuild, CurvesAndTightCornersGiveNoNaN) {
    ASSERT_TRUE(city.add_curve({.a = {0, 0}, .c0 = {100, 0}, .c1 = {100, 100}, .b = {0, 100}, .steps = 16, .type_id = "road4"}).ok);
    road({{-50, -50}, {-50, 50}, {-49, -50}});
    const M::Built built = M::build(city);
    EXPECT_TRUE(wound_by_normals(built.lit));
    EXPECT_TRUE(wound_by_normals(built.unlit));
}

// ---- flat ground and the tool's shapes ----------------------------------------

TEST(CityRoadMeshGround, SquareWithGridLinesEveryStep) {
    const M::Built g = M::ground(1000.0, 50.0);
    ASSERT_EQ(g.lit.triangle_count(), 2u);
    EXPECT_EQ(g.lit.colors[0], TrafficPalette::GROUND);
    EXPECT_NEAR(std::abs(g.lit.vertices[0].x), 1000.0f, 1e-3);
    // 41 lines each way, two triangles each.
    EXPECT_EQ(g.unlit.triangle_count(), 41u * 2u * 2u);
    EXPECT_EQ(g.unlit.colors[0], knotwork::darkened(TrafficPalette::GROUND, 0.06f));
    EXPECT_FLOAT_EQ(g.unlit.vertices[0].y, float(M::H_GRID));
    EXPECT_TRUE(wound_by_normals(g.unlit));
}

TEST(CityRoadMeshPreview, HighlightIsAStripWithRoundEnds) {
    const Buffer h = M::highlight(Line{{0, 0}, {10, 0}, {10, 10}}, 6.0, TrafficPalette::MARK);
    EXPECT_EQ(h.triangle_count(), 4u + 2u * M::DISC_SIDES);
    for (const glm::vec3& v : h.vertices) EXPECT_FLOAT_EQ(v.y, float(M::H_PREVIEW));
    EXPECT_TRUE(M::highlight(Line{{0, 0}}, 6.0, TrafficPalette::MARK).is_empty());
}

TEST(CityRoadMeshPreview, GhostRunsTakeTheirColours) {
    const knotwork::Color good(1, 1, 1, 1), bad(1, 0, 0, 1);
    const Line line{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    // Pieces: good, bad, bad, then past the flags good again.
    const std::vector<std::uint8_t> flags{0, 1, 1};
    Buffer b;
    M::ghost(b, line, flags, 8.0, good, bad, knotwork::Color(0, 0, 0, 0));
    EXPECT_TRUE(wound_by_normals(b));
    // Runs: one piece good, two bad, one good; each a centre and two edges.
    EXPECT_EQ(triangles_of(b, good).size(), 2u * 2u);
    EXPECT_EQ(triangles_of(b, bad).size(), 2u * 2u);
    EXPECT_EQ(triangles_of(b, knotwork::Color(1, 1, 1, 0.4f)).size(), 2u * 2u * 2u);
    EXPECT_EQ(triangles_of(b, knotwork::Color(1, 0, 0, 0.4f)).size(), 2u * 2u * 2u);
    EXPECT_EQ(b.triangle_count(), 24u);
    // Edges 4 m either side; the bad run covers 10..30 m.
    for (const std::size_t i : triangles_of(b, bad)) {
        EXPECT_GE(b.vertices[i].x, 10.0f - 1e-4f);
        EXPECT_LE(b.vertices[i].x, 30.0f + 1e-4f);
    }
    // With the default casing, each edge gets its casing strip first.
    Buffer cased;
    M::ghost(cased, line, flags, 8.0, good, bad);
    EXPECT_EQ(cased.triangle_count(), 24u + 2u * 8u);
    EXPECT_EQ(cased.colors[0], UiTokens::GHOST_CASING.vec4());
    for (const glm::vec3& v : cased.vertices) EXPECT_FLOAT_EQ(v.y, float(M::H_PREVIEW));
}

TEST(CityRoadMeshPreview, DashedGuidesRingsHandlesAndMarkers) {
    const knotwork::Color col(1, 0.8f, 0.3f, 1);
    Buffer b;
    M::dashed(b, {0, 0}, {0, 0.005}, 1.0, col);
    EXPECT_TRUE(b.is_empty());
    // 20 m: dashes at 0, 6, 12 and a last one cut at 20.
    M::dashed(b, {0, 0}, {0, 20}, 1.0, col);
    ASSERT_EQ(b.triangle_count(), 8u);
    float far = 0.0f;
    for (const glm::vec3& v : b.vertices) {
        EXPECT_FLOAT_EQ(v.y, float(M::H_GUIDE));
        far = std::max(far, -v.z);
    }
    EXPECT_NEAR(far, 20.0f, 1e-4f);

    Buffer r;
    M::ring(r, {5, 5}, 10.0, 2.0, col);
    EXPECT_EQ(r.triangle_count(), 2u * M::DISC_SIDES);
    for (const glm::vec3& v : r.vertices) {
        const double d = glm::distance(plan(v), glm::dvec2(5, 5));
        EXPECT_GE(d, 9.0 - 1e-4);
        EXPECT_LE(d, 11.0 + 1e-4);
        EXPECT_FLOAT_EQ(v.y, float(M::H_HANDLE));
    }

    Buffer h;
    M::handle(h, {0, 0}, 4.0, col);
    ASSERT_EQ(h.triangle_count(), 2u * M::DISC_SIDES);
    EXPECT_EQ(triangles_of(h, M::HANDLE_CENTRE_COLOUR).size(), std::size_t(M::DISC_SIDES));
    for (const std::size_t i : triangles_of(h, M::HANDLE_CENTRE_COLOUR)) {
        EXPECT_FLOAT_EQ(h.vertices[i].y, float(M::H_HANDLE_CENTRE));
        EXPECT_LE(glm::length(plan(h.vertices[i + 1])), 4.0 * M::HANDLE_CENTRE + 1e-4);
    }

    Buffer m;
    M::marker(m, {0, 0}, 4.0, col);
    EXPECT_EQ(m.triangle_count(), std::size_t(M::DISC_SIDES));
}

}  // namespace
}  // namespace quarrow
