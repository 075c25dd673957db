#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/roads/road_layout.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "tests/app/city/road_fixtures.hpp"

namespace quarrow {
namespace {

using namespace road_fixtures;

constexpr double W = 11.0;  // full width of the default two-lane road

std::string check(const City& city, const Line& line, double z = 0.0) {
    return RoadLayout::check(city, flat_points(line, z), W);
}

TEST(RoadLayout, WidthsAndGaps) {
    City city;
    const auto a = road(city, {{0, 0}, {100, 0}});
    road(city, {{0, 0}, {0, 100}}, "road4");
    const knotwork::NodeId corner = city.segment_ends(a[0])[0];
    EXPECT_DOUBLE_EQ(RoadLayout::full_width(city, a[0]), 11.0);
    EXPECT_DOUBLE_EQ(RoadLayout::node_width(city, corner), 18.0);
    EXPECT_DOUBLE_EQ(RoadLayout::node_width(city, knotwork::NodeId(999)), 0.0);
    EXPECT_DOUBLE_EQ(RoadLayout::junction_gap(11.0, 11.0), 13.0);

    EXPECT_TRUE(RoadLayout::is_reason("too sharp an angle"));
    EXPECT_TRUE(RoadLayout::is_reason("Too close to a junction"));
    EXPECT_TRUE(RoadLayout::is_reason("TOO CLOSE TO A ROAD"));
    EXPECT_FALSE(RoadLayout::is_reason("water"));
    EXPECT_FALSE(RoadLayout::is_reason(""));
}

TEST(RoadLayout, AnglesAtANode) {
    City city;
    road(city, {{0, 0}, {100, 0}});
    struct Case {
        double angle;
        std::string why;
    };
    const Case cases[] = {
        {29.0, "too sharp an angle"},
        {30.0, ""},
        {-29.5, "too sharp an angle"},
        {-30.0, ""},
        {90.0, ""},
        {180.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(check(city, {{0, 0}, polar(c.angle, 100.0)}), c.why);
    }
    // The road's far end counts too: arriving at 29 degrees to the road there.
    EXPECT_EQ(check(city, {polar(151.0, 100.0, {100, 0}), {100, 0}}), "too sharp an angle");
}

TEST(RoadLayout, CrossingsMeetOnlyAtTheirHeight) {
    City city;
    road(city, {{-200, 0}, {200, 0}});
    const Line sharp{polar(205.0, 100.0), polar(25.0, 100.0)};
    EXPECT_EQ(check(city, sharp), "too sharp an angle");
    // Four metres above or below is no joint at all, and no rule here refuses it.
    EXPECT_EQ(check(city, sharp, 4.0), "");
    EXPECT_EQ(check(city, sharp, -4.0), "");
    EXPECT_TRUE(RoadLayout::joints(city, flat_points(sharp, 4.0)).empty());
    // Just below that the roads meet.
    EXPECT_EQ(check(city, sharp, 3.9), "too sharp an angle");

    const auto found = RoadLayout::joints(city, flat_points(Line{{50, -100}, {50, 100}}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].node, knotwork::NodeId::none());
    EXPECT_NEAR(found[0].at, 100.0, 1e-9);
    EXPECT_EQ(found[0].dirs.size(), 2u);
    EXPECT_DOUBLE_EQ(found[0].width, 11.0);
}

TEST(RoadLayout, ARoadThroughTheBendOfAnotherMeetsItOnce) {
    City city;
    road(city, {{-100, -50}, {0, 0}, {100, -50}});
    // Every line through the bend at (0, 0) crosses the road there once,
    // whatever the rounding of the pieces before and after the bend.
    for (int d = 1; d <= 153; ++d) {
        SCOPED_TRACE(d);
        const Points p3 = flat_points(Line{polar(d, 80.0), polar(d + 180.0, 80.0)});
        const auto found = RoadLayout::joints(city, p3);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(found[0].at, 80.0, 1e-6);
        EXPECT_EQ(found[0].segments.size(), 1u);
    }
    // Well clear of both pieces' directions, such a crossing is allowed.
    for (double d : {72.0, 81.0}) EXPECT_EQ(check(city, {polar(d, 80.0), polar(d + 180.0, 80.0)}), "") << d;
}

TEST(RoadLayout, JunctionSpacing) {
    City city;
    const auto main = road(city, {{0, 0}, {200, 0}});
    // A free start 5 m before a crossing.
    EXPECT_EQ(check(city, {{100, -5}, {100, 60}}), "too close to a junction");
    EXPECT_EQ(check(city, {{100, -14}, {100, 60}}), "");
    // A free start to a node is never spaced, however short.
    EXPECT_EQ(check(city, {{0, -8}, {0, 0}}), "");
    // Ending on the segment 8 m from its end node; the snapper would have
    // pulled that end onto the node.
    EXPECT_EQ(check(city, {{8, -60}, {8, 0}}), "too close to a junction");
    EXPECT_EQ(RoadSnapper::snap(city, {8, 0.5}, 4.0).kind, RoadSnapper::NODE);
    EXPECT_EQ(check(city, {{20, -60}, {20, 0}}), "");
    // Two crossings of parallel roads closer than the gap.
    road(city, {{0, 12}, {200, 12}});
    EXPECT_EQ(check(city, {{150, -40}, {150, 40}}), "too close to a junction");
    (void)main;
}

TEST(RoadLayout, ALoopBackToItsNodeIsNotSpacedFromItself) {
    City city;
    road(city, {{0, 0}, {-100, 0}});
    // About 11 m round: shorter than a junction gap, yet both ends are the one node.
    const Line loop{{0, 0}, {2, 3}, {-2, 3}, {0, 0}};
    const auto found = RoadLayout::joints(city, flat_points(loop));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].node, found[1].node);
    EXPECT_EQ(check(city, loop), "");
}

TEST(RoadLayout, ClearanceFromRoadsAlongside) {
    City city;
    road(city, {{-100, 0}, {100, 0}});
    // 11 m roads keep their centre lines 10.95 m apart.
    EXPECT_EQ(check(city, {{-50, 10.9}, {50, 10.9}}), "too close to a road");
    EXPECT_EQ(check(city, {{-50, 10.96}, {50, 10.96}}), "");
    // Beside a bridge deck or a tunnel the ground road passes.
    EXPECT_EQ(check(city, {{-50, 5}, {50, 5}}, 4.0), "");
    // Leaving a node at 30 degrees stays clear once past the joint's reach.
    EXPECT_EQ(check(city, {{100, 0}, polar(150.0, 100.0, {100, 0})}), "");
    // A wide avenue's edge is kept from a narrow road too.
    City wide;
    road(wide, {{-100, 65}, {100, 65}}, "road6");  // in the grid cell beyond the new road's
    EXPECT_EQ(RoadLayout::check(wide, flat_points(Line{{-50, 50}, {50, 50}}), 7.0), "too close to a road");
}

TEST(RoadLayout, ShortProfilesPass) {
    City city;
    road(city, {{0, 0}, {100, 0}});
    EXPECT_EQ(RoadLayout::check(city, Points{}, W), "");
    EXPECT_EQ(RoadLayout::check(city, Points{{50, 0, 0}}, W), "");
}

}  // namespace
}  // namespace quarrow
