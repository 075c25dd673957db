#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/roads/road_profile.hpp"
#include "app/city/tool/road_tool.hpp"
#include "knotwork/plan_geometry.hpp"
#include "tests/app/city/road_fixtures.hpp"

namespace quarrow {
namespace {

using namespace road_fixtures;

// A segment straight from the graph, at the heights given, then indexed.
void raw_road(City& city, const Points& points) {
    ASSERT_TRUE(city.network.add_road(points, 1, 1).ok);
    city.set_terrain(CityTerrain{});
}

double steepest(const Points& p3) {
    double worst = 0.0;
    for (std::size_t i = 1; i < p3.size(); ++i) {
        const double run = glm::distance(glm::dvec2{p3[i - 1]}, glm::dvec2{p3[i]});
        if (run > 1e-6) worst = std::max(worst, std::abs(p3[i].z - p3[i - 1].z) / run);
    }
    return worst;
}

// The height of a profile at the point of its plan line nearest to p.
double height_on(const Points& p3, glm::dvec2 p) {
    double best = std::numeric_limits<double>::infinity();
    double z = 0.0;
    for (std::size_t i = 1; i < p3.size(); ++i) {
        const glm::dvec2 a{p3[i - 1]}, b{p3[i]};
        const glm::dvec2 q = knotwork::closest_on_piece(a, b, p).point;
        const double d = glm::distance(q, p);
        if (d < best) {
            const double len = glm::distance(a, b);
            const double t = len > 1e-9 ? glm::distance(a, q) / len : 0.0;
            best = d;
            z = p3[i - 1].z + (p3[i].z - p3[i - 1].z) * t;
        }
    }
    return z;
}

// What was built is the plan: its heights, its grade and its price.
void expect_built_as_planned(const City& city, const RoadPlan& plan, const City::EditResult& built) {
    ASSERT_TRUE(built.ok) << built.error;
    double priced = 0.0;
    for (const knotwork::SegmentId seg : built.segments) {
        const Points& pts = city.segment_points(seg);
        for (const glm::dvec3& p : pts) EXPECT_NEAR(p.z, height_on(plan.points, glm::dvec2{p}), 1e-6) << p.x << ", " << p.y;
        EXPECT_LE(steepest(pts), City::MAX_GRADE + 1e-9) << seg;
        priced += city.priced_length(seg) * plan.type->cost;
    }
    EXPECT_NEAR(priced, plan.price, 1e-6);
}

// Wherever a new segment crosses another road closer than the meeting height,
// the two share a node there.
void expect_no_close_pass(const City& city, const std::vector<knotwork::SegmentId>& built) {
    for (const knotwork::SegmentId seg : built) {
        const Points& mine = city.segment_points(seg);
        for (const knotwork::SegmentId other : city.segment_ids()) {
            if (std::find(built.begin(), built.end(), other) != built.end()) continue;
            const Points& theirs = city.segment_points(other);
            for (std::size_t i = 1; i < mine.size(); ++i) {
                for (std::size_t k = 1; k < theirs.size(); ++k) {
                    const glm::dvec2 a0{mine[i - 1]}, a1{mine[i]}, b0{theirs[k - 1]}, b1{theirs[k]};
                    const glm::dvec2 da = a1 - a0, db = b1 - b0;
                    const double denom = da.x * db.y - da.y * db.x;
                    if (std::abs(denom) < 1e-12) continue;
                    const glm::dvec2 w = b0 - a0;
                    const double s = (w.x * db.y - w.y * db.x) / denom;
                    const double u = (w.x * da.y - w.y * da.x) / denom;
                    if (s < 0.0 || s > 1.0 || u < 0.0 || u > 1.0) continue;
                    const double gap = std::abs((mine[i - 1].z + (mine[i].z - mine[i - 1].z) * s) -
                                                (theirs[k - 1].z + (theirs[k].z - theirs[k - 1].z) * u));
                    if (gap >= 4.0) continue;
                    const glm::dvec2 x = a0 + da * s;
                    bool shared = false;
                    for (const knotwork::NodeId n : city.segment_ends(seg)) {
                        const auto ends = city.segment_ends(other);
                        shared = shared || (std::find(ends.begin(), ends.end(), n) != ends.end() &&
                                            glm::distance(city.node_position(n), x) < 0.7);
                    }
                    EXPECT_TRUE(shared) << "segments " << seg << " and " << other << " cross " << gap << " m apart";
                }
            }
        }
    }
}

// Ground roads north-south at x = 0 (where the new road starts) and x = 35.
void two_ground_roads(City& city) {
    road(city, {{0, -50}, {0, 50}});
    road(city, {{35, -50}, {35, 50}});
}

TEST(RoadPlan, ARampCrossingAGroundRoadJoinsItAtItsHeightAsPlanned) {
    City city;
    two_ground_roads(city);
    const Line line{{0, 0}, {200, 0}};
    const RoadPlan plan = city.plan_road(line, "", RoadLevel{1});
    ASSERT_TRUE(plan.ok()) << plan.error;
    // The ramp from the start would stand 3.5 m up at the crossing: it joins
    // the ground road there and climbs from it at the ramp grade instead.
    ASSERT_EQ(plan.joins.size(), 1u);
    EXPECT_NEAR(plan.joins[0], 35.0, 1e-9);
    EXPECT_NEAR(height_on(plan.points, {35, 0}), 0.0, 1e-9);
    EXPECT_NEAR(height_on(plan.points, {110, 0}), 7.0, 1e-9);
    EXPECT_LE(steepest(plan.points), City::MAX_GRADE + 1e-9);
    // The preview's calls answer the plan.
    EXPECT_EQ(city.profile(line, RoadLevel{1}), plan.points);
    EXPECT_DOUBLE_EQ(city.road_price(line, "", RoadLevel{1}), plan.price);

    const auto built = city.build_road(plan);
    expect_built_as_planned(city, plan, built);
    expect_no_close_pass(city, built.segments);
    EXPECT_EQ(city.node_segments(city.nodes_near({35, 0}, 0.6).at(0)).size(), 4u);
}

TEST(RoadPlan, CrossingsWithinTheMeetingHeightAreJoinedAndTheRestPassedClear) {
    struct Case {
        const char* name;
        Points existing;  // at the heights given
        Line line;
        int level;
        std::size_t joins;
    };
    const Case cases[] = {
        // A ground road under a ramp 3 m up climbs to it.
        {"ground road under a ramp", {{0, 100, 0}, {100, 100, 6}}, {{50, 20}, {50, 180}}, 0, 1},
        // Past the ground road it joins, a raised road passes 5 m over a road 2 m up.
        {"deck over a raised road", {{150, -50, 2}, {150, 50, 2}}, {{0, 0}, {200, 0}}, 1, 1},
        // The ramp joining the ground road at 35 m then dips to meet a road
        // 1 m down at 60 m that it would otherwise clear by 3.5 m.
        {"ramp meeting a lower road after a ground road", {{60, -50, -1}, {60, 50, -1}}, {{0, 0}, {200, 0}}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        City city;
        two_ground_roads(city);
        raw_road(city, c.existing);
        const RoadPlan plan = city.plan_road(c.line, "", RoadLevel{c.level});
        ASSERT_TRUE(plan.ok()) << plan.error;
        EXPECT_EQ(plan.joins.size(), c.joins);
        EXPECT_LE(steepest(plan.points), City::MAX_GRADE + 1e-9);
        const auto built = city.add_road(c.line, "", RoadLevel{c.level});
        expect_built_as_planned(city, plan, built);
        expect_no_close_pass(city, built.segments);
    }
}

TEST(RoadPlan, CrossingsThatCannotBeMetWithinTheRampGradeAreRefused) {
    City city;
    two_ground_roads(city);
    // 1 m below the ground road and 3 m from it: no ramp reaches both.
    raw_road(city, Points{{38, -50, -1}, {38, 50, -1}});
    const std::size_t before = city.segment_count();
    const Line line{{0, 0}, {200, 0}};
    const RoadPlan plan = city.plan_road(line, "", RoadLevel{1});
    EXPECT_EQ(plan.error, RoadProfile::CROSSINGS_TOO_STEEP);
    const auto r = city.add_road(line, "", RoadLevel{1});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, RoadProfile::CROSSINGS_TOO_STEEP);
    EXPECT_EQ(city.segment_count(), before);
}

TEST(RoadPlan, AGroundCurveOverARampIsBuiltFromItsPlan) {
    City city;
    raw_road(city, Points{{0, 100, 0}, {100, 100, 6}});
    const glm::dvec2 a{50, 20}, bend{60, 100}, b{50, 180};
    const auto [c0, c1] = RoadTool::quad_to_cubic(a, bend, b);
    const RoadPlan plan = city.plan_road(RoadTool::sample_cubic(a, c0, c1, b, 12));
    ASSERT_EQ(plan.joins.size(), 1u);
    const auto built = city.add_curve({.a = a, .c0 = c0, .c1 = c1, .b = b, .steps = 12});
    expect_built_as_planned(city, plan, built);
    expect_no_close_pass(city, built.segments);
}

TEST(RoadPlan, RefusalsComeInOrderWithAPrice) {
    City city;
    const Line line{{0, 0}, {100, 0}};
    EXPECT_EQ(city.plan_road(line, "no-such-type").error, "unknown road type");
    EXPECT_DOUBLE_EQ(city.plan_road(line, "no-such-type").price, 800.0);
    EXPECT_EQ(city.plan_road(line, "", RoadLevel{3}).error, "unknown road level");
    const RoadPlan plain = city.plan_road(line, "road4");
    EXPECT_TRUE(plain.ok());
    EXPECT_TRUE(plain.joins.empty());
    EXPECT_EQ(plain.points, flat_points(line));
    EXPECT_DOUBLE_EQ(plain.price, 1600.0);
    EXPECT_EQ(plain.grade, (RoadPlan::GradeLengths{100.0, 0.0, 0.0}));
}

}  // namespace
}  // namespace quarrow
