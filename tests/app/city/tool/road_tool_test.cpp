/*
 * Follows a road draft through RoadTool: taps collect snapped points, a finished draft waits in
 * pending when confirm_first is set, and confirm turns it into a charged, undoable edit or refuses
 * it and leaves it standing. Removal in bulldoze mode waits for a confirm in the same way. Around
 * that path the tests pin the curve arithmetic, unlock checks, labels, guides and picking
 * distances. ToolTest gives each test a new city, but rows within one test share it and clear the
 * draft with cancel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "app/city/tool/road_tool.hpp"
#include "tests/app/city/tool/road_tool_fixtures.hpp"

namespace quarrow {
namespace {

// Each control sits two thirds of the way from its end to the bend: 0 + 2/3 x 30 = 20 on both axes
// for c0, and 60 - 2/3 x 30 = 40 across for c1.
TEST(RoadToolCurves, QuadraticToCubicControls) {
    const auto [c0, c1] = RoadTool::quad_to_cubic({0, 0}, {30, 30}, {60, 0});
    EXPECT_DOUBLE_EQ(c0.x, 20.0);
    EXPECT_DOUBLE_EQ(c0.y, 20.0);
    EXPECT_DOUBLE_EQ(c1.x, 40.0);
    EXPECT_DOUBLE_EQ(c1.y, 20.0);
}

TEST(RoadToolCurves, StepsFollowTheControlPolygon) {
    struct Case {
        glm::dvec2 a, c, b;
        int steps;
    };
    // The length counted is start to bend plus bend to end, divided by 6, rounded up and kept from
    // 4 to 24: 30 + 31 = 61 m gives 10.17, so 11. A curve of no length still gets 4 pieces.
    const Case cases[] = {
        {{0, 0}, {3, 0}, {6, 0}, 4},        // short curves keep 4 pieces
        {{0, 0}, {30, 0}, {30, 30}, 10},    // 60 m: one piece every 6 m
        {{0, 0}, {30, 0}, {30, 31}, 11},    // 61 m rounds up
        {{0, 0}, {500, 0}, {500, 500}, 24}, // long curves stop at 24
        {{0, 0}, {0, 0}, {0, 0}, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(RoadTool::curve_steps(c.a, c.c, c.b), c.steps);
}

TEST(RoadToolCurves, SampledCubicRunsFromEndToEnd) {
    const glm::dvec2 a{0, 0}, b{60, 0};
    const auto [c0, c1] = RoadTool::quad_to_cubic(a, {30, 30}, b);
    // Four steps mean five points, because both ends are included. The ends are compared exactly,
    // the points between with a tolerance for rounding.
    const auto pts = RoadTool::sample_cubic(a, c0, c1, b, 4);
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts.front(), a);
    EXPECT_EQ(pts.back(), b);
    // The quadratic's middle lies half-way to the bend.
    EXPECT_NEAR(pts[2].x, 30.0, 1e-12);
    EXPECT_NEAR(pts[2].y, 15.0, 1e-12);
    // The quadratic at t = 1/4: (1-t)^2 a + 2t(1-t) c + t^2 b.
    EXPECT_NEAR(pts[1].x, 2 * 0.25 * 0.75 * 30 + 0.0625 * 60, 1e-12);
    EXPECT_NEAR(pts[1].y, 2 * 0.25 * 0.75 * 30, 1e-12);
    // Fewer than one step still gives both ends.
    EXPECT_EQ(RoadTool::sample_cubic(a, c0, c1, b, 0).size(), 2u);
}

using road_tool_fixtures::AllLocked;
using road_tool_fixtures::ToolTest;

// The three values fit 5% of the distance held between 4 and 40: 300 gives 15, 60 would give 3 and
// is raised to 4, 900 would give 45 and is cut to 40.
TEST(RoadToolRadius, FollowsTheCameraDistance) {
    EXPECT_DOUBLE_EQ(RoadTool::radius_for(60.0), 4.0);
    EXPECT_DOUBLE_EQ(RoadTool::radius_for(300.0), 15.0);
    EXPECT_DOUBLE_EQ(RoadTool::radius_for(900.0), 40.0);
}

TEST_F(ToolTest, SecondPointCloserThanTheShortestRoadDropsTheDraft) {
    // Makes a long enough draft wait in pending; without it the second tap would build at once and
    // there would be nothing to inspect.
    tool.confirm_first = true;
    struct Case {
        double length;
        bool pending;
    };
    for (const Case c : {Case{5.9, false}, Case{6.0, true}}) {
        tool.cancel();
        EXPECT_FALSE(tool.tap({100.0, 100.0}));
        EXPECT_FALSE(tool.tap({100.0 + c.length, 100.0}));
        EXPECT_EQ(tool.pending, c.pending) << c.length;
        // A length of exactly 6 m is accepted; at 5.9 m the start goes too, so the next tap begins
        // afresh.
        EXPECT_EQ(tool.points.size(), c.pending ? 2u : 0u) << c.length;
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(city.segment_count(), 0u);
}

TEST_F(ToolTest, ConfirmBeyondTheMoneyLeavesDraftMoneyAndHistory) {
    tool.confirm_first = true;
    city.money = 10;
    tool.tap({0.0, 0.0});
    tool.tap({100.0, 0.0});
    ASSERT_TRUE(tool.pending);
    const auto before = tool.handles();
    const auto r = tool.confirm();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, "not enough money");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Can't build here: not enough money");
    // The draft survives the refusal unchanged, so the player can move its end or confirm again
    // once there is money.
    EXPECT_TRUE(tool.pending);
    EXPECT_EQ(tool.handles(), before);
    EXPECT_EQ(city.money, 10);
    EXPECT_EQ(history.undo_count(), 0u);
    EXPECT_EQ(city.segment_count(), 0u);
    EXPECT_TRUE(built.empty());
}

TEST_F(ToolTest, ABuildSpendsItsPriceAndChainsFromItsEnd) {
    tool.confirm_first = true;
    tool.tap({0.0, 0.0});
    tool.tap({100.0, 0.0});
    const std::int64_t price = tool.pending_cost();
    EXPECT_EQ(price, static_cast<std::int64_t>(std::ceil(city.road_price(tool.preview_line(), tool.road_type))));
    const auto r = tool.confirm();
    ASSERT_TRUE(r && r->ok) << (r ? r->error : "");
    EXPECT_EQ(city.money, City::START_MONEY - price);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0], price);
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_FALSE(tool.pending);
    // The end just built becomes the start of the next draft, now snapped to the node that the
    // build made there.
    ASSERT_EQ(tool.points.size(), 1u);
    EXPECT_EQ(tool.points[0].kind, RoadSnapper::NODE);
    EXPECT_NEAR(tool.points[0].point.x, 100.0, 1e-9);
    // The next tap continues the road from there.
    tool.tap({100.0, 80.0});
    EXPECT_TRUE(tool.pending);
    EXPECT_EQ(tool.handles().front(), tool.points[0].point);
}

TEST_F(ToolTest, ATapOnAPendingDraftMovesOnlyItsEnd) {
    tool.confirm_first = true;
    tool.tap({0.0, 0.0});
    tool.tap({50.0, 0.0});
    // A third tap on a waiting draft replaces the second point instead of starting a road; the
    // first stays where it was.
    tool.tap({0.0, 200.0});
    ASSERT_EQ(tool.points.size(), 2u);
    EXPECT_EQ(tool.points[0].point, glm::dvec2(0.0, 0.0));
    EXPECT_NEAR(tool.points[1].point.x, 0.0, 1e-9);
    EXPECT_NEAR(tool.points[1].point.y, 200.0, 1e-9);
    EXPECT_TRUE(tool.pending);
}

TEST_F(ToolTest, CurveDraftsKeepTheirBendAndRefuseAShortSpan) {
    tool.set_mode(RoadTool::CURVE);
    tool.tap({0.0, 0.0});
    tool.tap({3.0, 4.0});  // a bend within 6 m drops the curve
    EXPECT_TRUE(tool.points.empty());
    EXPECT_TRUE(messages.empty());

    tool.tap({0.0, 0.0});
    EXPECT_EQ(tool.next_step(), "Tap the bend");
    tool.tap({100.0, 100.0});
    EXPECT_EQ(tool.next_step(), "Tap the end");
    // Only the end is refused: start and bend stay, so the next tap can offer another end. The
    // bend dropped earlier took its start with it and gave no message.
    const auto r = tool.tap({4.0, 0.0});  // the end within 6 m of the start, however far the bend
    EXPECT_FALSE(r);
    EXPECT_EQ(tool.points.size(), 2u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Too short");

    const auto built_curve = tool.tap({200.0, 0.0});
    ASSERT_TRUE(built_curve && built_curve->ok) << (built_curve ? built_curve->error : "");
    EXPECT_GT(city.segment_count(), 0u);
    EXPECT_EQ(history.undo_count(), 1u);
}

TEST_F(ToolTest, ALockedTypeIsRefusedBeforeTheMoney) {
    const AllLocked locked;
    tool.set_unlocks(&locked);
    // With no money as well as no unlock, the error shows which check comes first.
    city.money = 0;
    tool.tap({0.0, 0.0});
    const auto r = tool.tap({100.0, 0.0});
    ASSERT_TRUE(r);
    const std::string name = RoadTypes::get_type(tool.road_type)->name;
    EXPECT_EQ(r->error, name + " is not unlocked yet");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Can't build here: " + name + " is not unlocked yet");
    // Choosing it says so too.
    EXPECT_FALSE(tool.set_road_type("road4"));
    EXPECT_EQ(messages.back(), RoadTypes::get_type("road4")->name + " is not unlocked yet");
    EXPECT_FALSE(tool.set_level(RoadLevel{1}));
    EXPECT_EQ(messages.back(), "Bridges and tunnels are not unlocked yet");
}

// Opens every key but the power plants'.
struct PowerLocked : CityUnlocksHook {
    bool is_unlocked(std::string_view key) const override { return key != "utility.power"; }
};

TEST_F(ToolTest, ChoosingAFacilityKindPlacesItUnlessUnknownOrLocked) {
    const PowerLocked locked;
    city.utilities.add_store("water", pumps);
    city.utilities.add_store("power", plants);
    tool.set_unlocks(&locked);
    // Leaves a start point in the draft as a marker: refusals must keep it, and a successful
    // choice must drop it.
    tool.tap({0.0, 0.0});
    ASSERT_FALSE(tool.points.empty());
    // An unknown kind is turned down without a word, a locked one with its name and reason.
    EXPECT_FALSE(tool.set_place_kind("service.zoo"));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(tool.set_place_kind("power.coal"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Coal plant is not unlocked yet");
    // Neither refusal changed the tool.
    EXPECT_EQ(tool.mode, RoadTool::ROAD);
    EXPECT_TRUE(tool.place_kind.empty());
    EXPECT_FALSE(tool.points.empty());

    int previews = 0;
    const engine::ScopedConnection counted = tool.preview_changed.connect_scoped([&] { ++previews; });
    EXPECT_TRUE(tool.set_place_kind("water.pump"));
    EXPECT_EQ(tool.mode, RoadTool::PLACE);
    EXPECT_EQ(tool.place_kind, "water.pump");
    EXPECT_TRUE(tool.points.empty());
    EXPECT_GE(previews, 1);
}

TEST_F(ToolTest, WithoutAHookTheCitysMilestonesUnlock) {
    // A null hook makes the tool fall back on the city's own milestones, so both must agree for
    // each road type.
    tool.set_unlocks(nullptr);
    for (const RoadTypes::RoadType* type : RoadTypes::all()) {
        EXPECT_EQ(tool.road_type_unlocked(type->id), city.is_road_type_unlocked(type->id)) << type->id;
    }
    const CityProgression::Milestone* grade = city.progression.unlocked_by(RoadTool::GRADE_KEY);
    ASSERT_NE(grade, nullptr);
    EXPECT_FALSE(tool.set_level(RoadLevel{1}));
    EXPECT_EQ(messages.back(), "Bridges and tunnels are not unlocked yet");
    // Reaching the milestone is enough to open the levels, with no new set_unlocks call: the tool
    // asks again at each choice.
    ASSERT_TRUE(city.progression.mark_reached(grade->id));
    EXPECT_TRUE(tool.set_level(RoadLevel{1}));
    const CityProgression::Milestone* four = city.progression.unlocked_by(RoadTypes::get_type("road4")->unlock);
    ASSERT_NE(four, nullptr);
    // Compared with the milestone's state rather than a fixed answer, so the check holds whether
    // or not road4 is open at this point.
    EXPECT_EQ(tool.set_road_type("road4"), city.progression.is_reached(four->id));
    EXPECT_EQ(tool.road_type_unlocked("road4"), city.is_road_type_unlocked("road4"));
}

TEST_F(ToolTest, LevelsCycleAndRefuseOutsideTheirRange) {
    // Each pass records the level and then steps on, so five passes show the wrap from 2 to -1 and
    // back to 0. The fifth step leaves the level at 1, the value that must survive the refusal of
    // 3.
    std::vector<int> seen;
    for (int k = 0; k < 5; ++k) {
        seen.push_back(index(tool.level));
        ASSERT_TRUE(tool.set_level(tool.next_level()));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, -1, 0}));
    const RoadLevel was = tool.level;
    EXPECT_FALSE(tool.set_level(RoadLevel{3}));
    EXPECT_EQ(tool.level, was);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ToolTest, DraftLabelReadsBearingsFromAFreeStartAndJointAnglesOnARoad) {
    tool.confirm_first = true;
    struct Case {
        glm::dvec2 start, end;
        const char* text;
    };
    road({{-100.0, -300.0}, {100.0, -300.0}});
    // A free start gives a bearing on which +x reads 90 and +y reads 180; a start on the road at y
    // = -300 gives the smaller angle to it, 45 and not 135 in the last row. The price is 8 a metre
    // before rounding: 50 x 8 = 400, and 70.71 x 8 = 565.7, shown as 566 beside a length of 71.
    const Case cases[] = {
        {{0.0, 0.0}, {0.0, 50.0}, "50 m \u00b7 180\u00b0 \u00b7 $400"},   // due north
        {{0.0, 0.0}, {50.0, 0.0}, "50 m \u00b7 90\u00b0 \u00b7 $400"},    // due east
        {{0.0, -300.0}, {0.0, -250.0}, "50 m \u00b7 90\u00b0 \u00b7 $400"},  // square off a road
        {{0.0, -300.0}, {-50.0, -250.0}, "71 m \u00b7 45\u00b0 \u00b7 $566"},  // 45 degrees off it
    };
    for (const Case& c : cases) {
        tool.cancel();
        tool.tap(c.start);
        tool.tap(c.end);
        const auto label = tool.draft_label();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text, c.text);
        EXPECT_EQ(label->why, "");
    }
    // A draft beyond the money says so first.
    city.money = 1;
    const auto poor = tool.draft_label();
    ASSERT_TRUE(poor);
    EXPECT_EQ(poor->why, "No money");
    EXPECT_EQ(poor->text.rfind("No money \u00b7 ", 0), 0u);
    EXPECT_TRUE(tool.ghost_all_bad());
}

TEST_F(ToolTest, GuidesRingTheSnappedEndAndRunPastAnAngleSnap) {
    tool.tap({0.0, 0.0});
    tool.move(glm::dvec2{50.0, 1.0});  // within the guide's tolerance of due east
    ASSERT_TRUE(tool.hover);
    EXPECT_EQ(tool.hover->kind, RoadSnapper::ANGLE);
    const RoadTool::Guides g = tool.guides();
    EXPECT_FALSE(g.ring);
    EXPECT_FALSE(g.joint);
    ASSERT_TRUE(g.from && g.to);
    EXPECT_NEAR(tool.hover->point.y, 0.0, 1e-9);
    EXPECT_NEAR(g.to->x, tool.hover->point.x + RoadTool::GUIDE_REACH, 1e-9);
    EXPECT_NEAR(g.to->y, 0.0, 1e-6);

    road({{0.0, 100.0}, {100.0, 100.0}});
    // 1 m from the road's end, so a snap to that end takes over from the angle, and the ring marks
    // the end rather than the pointer.
    tool.move(glm::dvec2{100.0, 101.0});
    ASSERT_TRUE(tool.guides().ring);
    EXPECT_EQ(*tool.guides().ring, glm::dvec2(100.0, 100.0));
}

TEST_F(ToolTest, HandlesArePendingPointsAndTheBendMovesFreely) {
    tool.confirm_first = true;
    tool.set_mode(RoadTool::CURVE);
    EXPECT_EQ(tool.handle_near({0.0, 0.0}, 10.0), -1);
    tool.tap({0.0, 0.0});
    tool.tap({0.0, 0.0 + 50.0});
    tool.tap({0.0, 0.0});  // too short: stays bent
    tool.tap({100.0, 0.0});
    ASSERT_TRUE(tool.pending);
    EXPECT_EQ(tool.handles().size(), 3u);
    EXPECT_EQ(tool.handle_near({1.0, 1.0}, 5.0), 0);
    EXPECT_EQ(tool.handle_near({50.0, 50.0}, 5.0), -1);
    // The bend is not snapped, so it keeps the exact position given, and the preview is sampled
    // again from it: 34.2 + 67.1 = 101.3 m makes 17 pieces and so 18 points.
    tool.move_handle(1, {33.3, 7.7});
    EXPECT_EQ(tool.points[1].point, glm::dvec2(33.3, 7.7));
    EXPECT_EQ(tool.points[1].kind, RoadSnapper::FREE);
    EXPECT_EQ(tool.preview_line().size(),
              static_cast<std::size_t>(RoadTool::curve_steps({0, 0}, {33.3, 7.7}, {100, 0})) + 1);
}

TEST_F(ToolTest, ConfirmWithNothingWaitingDoesNothing) {
    EXPECT_FALSE(tool.confirm());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(history.undo_count(), 0u);
}

TEST_F(ToolTest, AConfirmedRemovalTakesWhatWasPickedNotANewPick) {
    pumps.lots = {{0.0, 30.0}};
    city.utilities.add_store("water", pumps);
    tool.confirm_first = true;
    tool.set_mode(RoadTool::BULLDOZE);
    const knotwork::SegmentId seg = road({{-100.0, 0.0}, {100.0, 0.0}});
    // At this radius the lot, 27 m from the tap, is out of reach and the road is picked.
    tool.radius = 4.0;
    tool.tap({0.0, 3.0});
    ASSERT_TRUE(tool.removing());
    EXPECT_EQ(tool.removal_name(), "Road");
    EXPECT_EQ(tool.target, seg);
    // Zoomed out, the same point would now pick the facility first.
    tool.radius = 40.0;
    // The confirm works from the stored target; picking again would find the lot, now within
    // reach, and remove the wrong thing.
    const auto r = tool.confirm();
    ASSERT_TRUE(r && r->ok) << (r ? r->error : "");
    EXPECT_EQ(pumps.lots.size(), 1u);
    EXPECT_EQ(city.segment_count(), 0u);
    EXPECT_FALSE(tool.removing());
    EXPECT_EQ(history.undo_count(), 1u);

    tool.tap({0.0, 30.0});
    EXPECT_EQ(tool.removal_name(), "Building");
    tool.tap({500.0, 500.0});  // empty ground clears the pick
    EXPECT_FALSE(tool.removing());
    EXPECT_EQ(tool.removal_name(), "");
}

TEST_F(ToolTest, AFacilityGoneBeforeTheConfirmSaysSo) {
    pumps.lots = {{0.0, 30.0}};
    city.utilities.add_store("water", pumps);
    tool.confirm_first = true;
    tool.set_mode(RoadTool::BULLDOZE);
    tool.tap({0.0, 30.0});
    ASSERT_TRUE(tool.removing());
    pumps.lots.clear();
    const auto r = tool.confirm();
    // A pick that has vanished gives a result with an error, not the empty answer of a confirm
    // with nothing waiting.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, "it is gone");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Can't remove it: it is gone");
}

TEST_F(ToolTest, PickSegmentCountsHalfTheWidthAndPrefersTheNearest) {
    const knotwork::SegmentId a = road({{-100.0, 0.0}, {100.0, 0.0}});
    const knotwork::SegmentId b = road({{-100.0, 20.0}, {100.0, 20.0}});
    tool.radius = 4.0;
    // Reach is measured from the centre line: the tool's radius plus half the road's width. The
    // roads are 20 m apart, so these checks need a reach under 10, or the gap between them would
    // close.
    const double reach = 4.0 + city.segment_width(a) / 2.0;
    EXPECT_EQ(tool.pick_segment({0.0, reach - 0.01}), a);
    EXPECT_EQ(tool.pick_segment({0.0, reach + 0.01}), knotwork::SegmentId::none());
    EXPECT_EQ(tool.pick_segment({0.0, 20.0 - reach + 0.01}), b);
    // Both roads are now within reach, so distance decides: 9 is nearer to y = 0 and 11 nearer to
    // y = 20, either side of the midpoint at 10.
    tool.radius = 40.0;
    EXPECT_EQ(tool.pick_segment({0.0, 9.0}), a);
    EXPECT_EQ(tool.pick_segment({0.0, 11.0}), b);
}

}  // namespace
}  // namespace quarrow
