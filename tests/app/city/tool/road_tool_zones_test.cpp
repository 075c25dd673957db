/*
 * Tries the heap that hands out plots by cost on its own, then drives the road tool in zone mode
 * over a small city. The fixture lays one street, which gives a row of plots to the north and one
 * to the south. The tests feed points to the tool and read back the picked plots, the messages,
 * the zones in the city and the undo count. The tool keeps state between calls: the first tap of a
 * span is remembered until a later tap completes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/tool/plot_heap.hpp"
#include "tests/app/city/tool/road_tool_fixtures.hpp"

namespace quarrow {
namespace {

using road_tool_fixtures::ToolTest;
using Plots = std::vector<std::int32_t>;

bool has(const Plots& plots, std::int32_t i) { return std::find(plots.begin(), plots.end(), i) != plots.end(); }

TEST(PlotHeap, PopsTheCheapestFirst) {
    PlotHeap heap;
    // Each cost is pushed with its place in this array, so 0.5 at place 5 comes out first, 1.0 at
    // place 1 next and 6.0 at place 6 last.
    const float costs[] = {5.0f, 1.0f, 4.0f, 2.0f, 3.0f, 0.5f, 6.0f};
    for (std::int32_t i = 0; i < 7; ++i) heap.push(costs[i], i);
    Plots order;
    while (!heap.empty()) order.push_back(heap.pop());
    EXPECT_EQ(order, (Plots{5, 1, 3, 4, 2, 0, 6}));
}

// One street along x with plots on both sides.
class ZoneTest : public ToolTest {
protected:
    ZoneTest() {
        street = road({{-100.0, 0.0}, {100.0, 0.0}});
        tool.set_mode(RoadTool::ZONE);
    }
    // The plot whose centre is nearest to p.
    std::int32_t plot_at(glm::dvec2 p) const {
        // Stays -1 when the city has no plots. centre() casts its argument to an unsigned index,
        // so it must not be given that value.
        std::int32_t best = -1;
        double best_d = 1e18;
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            const double d = glm::distance(city.plots->centre[i], p);
            if (d < best_d) {
                best_d = d;
                best = static_cast<std::int32_t>(i);
            }
        }
        return best;
    }
    // The plots on one side of the street (north when sign is 1).
    Plots side(double sign) const {
        Plots out;
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            // The 20 m limit keeps the first row only: centres 15.5 m from the street pass, a row
            // at 41 m behind a second street does not. Indices come out ascending, and the tests
            // that compare whole vectors rely on that.
            if (city.plots->centre[i].y * sign > 0.0 && std::abs(city.plots->centre[i].y) < 20.0) {
                out.push_back(static_cast<std::int32_t>(i));
            }
        }
        return out;
    }
    glm::dvec2 centre(std::int32_t i) const { return city.plots->centre[static_cast<std::size_t>(i)]; }

    knotwork::SegmentId street;
};

TEST_F(ZoneTest, PlotsAcrossARoadAreNotLinkedAndAcrossAFootpathTheyAre) {
    // A second street whose plots back onto the first one's across a footpath.
    road({{-100.0, 56.5}, {100.0, 56.5}});
    // Halfway between the streets at 0 and 56.5. The plots of the second street that face it have
    // their centres at 56.5 - 15.5 = 41.
    road({{-100.0, 28.25}, {100.0, 28.25}}, "footpath");
    const std::int32_t north = plot_at({0.0, 15.5});
    const std::int32_t south = plot_at({0.0, -15.5});
    const std::int32_t behind = plot_at({0.0, 41.0});
    // plot_at returns the nearest plot however far away it is, so the positions are checked before
    // any links are read.
    ASSERT_LT(glm::distance(centre(north), glm::dvec2(centre(north).x, 15.5)), 0.01);
    ASSERT_LT(std::abs(centre(behind).y - 41.0), 0.01);
    EXPECT_FALSE(has(tool.plot_links(north), south));
    EXPECT_FALSE(has(tool.plot_links(south), north));
    EXPECT_TRUE(has(tool.plot_links(north), behind));
    EXPECT_TRUE(has(tool.plot_links(behind), north));
}

TEST_F(ZoneTest, AFillFromAnUnzonedPlotPaintsItsLinkedArea) {
    tool.set_paint(RoadTool::FILL);
    const Plots north = side(1.0);
    ASSERT_GT(north.size(), 4u);
    tool.move(centre(north[2]));
    // The whole list is compared: the fill has to reach both ends of the row, stop at the road and
    // give the plots in ascending order.
    EXPECT_EQ(tool.zone_targets, north);
    const auto r = tool.tap(centre(north[2]));
    ASSERT_TRUE(r && r->ok) << (r ? r->error : "");
    for (std::int32_t i : north) EXPECT_EQ(city.plot_zone(i), City::RESIDENTIAL);
    for (std::int32_t i : side(-1.0)) EXPECT_EQ(city.plot_zone(i), City::NONE);
    EXPECT_EQ(history.undo_count(), 1u);
    // The same paint again changes nothing and leaves no step.
    const auto again = tool.tap(centre(north[2]));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->ok);
    EXPECT_EQ(again->error, "no change");
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ZoneTest, AFillPreviewFollowsZoneChangesOverTheSamePlot) {
    tool.set_paint(RoadTool::FILL);
    const Plots north = side(1.0);
    tool.move(centre(north[0]));
    ASSERT_TRUE(has(tool.zone_targets, north[3]));
    const std::int32_t one[] = {north[3]};
    ASSERT_TRUE(city.paint_zone(one, City::INDUSTRIAL).ok);
    // The pointer is still over the same plot and only the city has changed, so a preview
    // refreshed only on entering another plot would still hold north[3].
    tool.move(centre(north[0]));
    EXPECT_FALSE(has(tool.zone_targets, north[3]));
    EXPECT_TRUE(has(tool.zone_targets, north[2]));
}

TEST_F(ZoneTest, AFillOnTheRoadTakesTheStreetPlotsOfTheNearestPlotsCode) {
    tool.set_paint(RoadTool::FILL);
    const Plots south = side(-1.0);
    const std::int32_t one[] = {south[1]};
    ASSERT_TRUE(city.paint_zone(one, City::COMMERCIAL).ok);
    tool.radius = 4.0;
    // One metre south of the middle line the nearest plot is the commercial one. No other plot has
    // that zone, so it is picked alone.
    const Plots picked = tool.zone_pick({centre(south[1]).x, -1.0});
    EXPECT_EQ(picked, (Plots{south[1]}));
    // One metre north the nearest plot is unzoned, so the pick gathers unzoned plots from both
    // sides of the street and passes over the commercial one.
    const Plots unzoned = tool.zone_pick({centre(south[3]).x, 1.0});
    EXPECT_FALSE(has(unzoned, south[1]));
    EXPECT_TRUE(has(unzoned, south[3]));
    EXPECT_TRUE(has(unzoned, side(1.0).front()));
}

TEST_F(ZoneTest, ASpanAcrossTheRoadIsNotConnectedAndKeepsItsStart) {
    tool.set_paint(RoadTool::SPAN);
    const std::int32_t a = side(1.0).front();
    const std::int32_t b = side(-1.0).back();
    EXPECT_FALSE(tool.tap({500.0, 500.0}));
    ASSERT_EQ(messages.back(), "Tap a plot to start");
    EXPECT_FALSE(tool.tap(centre(a)));
    EXPECT_EQ(messages.back(), "Now tap the last plot");
    EXPECT_TRUE(tool.busy());
    EXPECT_FALSE(tool.tap(centre(b)));
    EXPECT_EQ(messages.back(), "Those plots are not connected");
    // A refused end leaves the start in place, so the later tap on c completes the span that began
    // at a.
    EXPECT_EQ(tool.zone_targets, (Plots{a}));
    EXPECT_FALSE(tool.tap({500.0, 500.0}));
    EXPECT_EQ(messages.back(), "Tap the last plot");
    // Along its own side it paints the path, end to end.
    const std::int32_t c = side(1.0).back();
    // The path includes both ends and runs in index order along the row.
    EXPECT_EQ(tool.plot_path(a, c), side(1.0));
    const auto r = tool.tap(centre(c));
    ASSERT_TRUE(r && r->ok);
    EXPECT_FALSE(tool.busy());
    for (std::int32_t i : side(1.0)) EXPECT_EQ(city.plot_zone(i), City::RESIDENTIAL);
}

TEST_F(ZoneTest, ASpanEndingOnItsStartPaintsThatPlotAlone) {
    tool.set_paint(RoadTool::SPAN);
    tool.set_zone(City::INDUSTRIAL);
    // Choosing a zone must not take the tool out of zone mode.
    EXPECT_EQ(tool.mode, RoadTool::ZONE);
    const std::int32_t a = side(1.0)[1];
    tool.tap(centre(a));
    const auto r = tool.tap(centre(a));
    ASSERT_TRUE(r && r->ok);
    for (std::int32_t i : side(1.0)) EXPECT_EQ(city.plot_zone(i), i == a ? City::INDUSTRIAL : City::NONE);
}

TEST_F(ZoneTest, TheBrushTakesThePlotsAroundTheFingerOrAlongTheRoad) {
    tool.radius = 4.0;  // the brush reaches 14 m
    const Plots north = side(1.0);
    const Plots around = tool.zone_pick(centre(north[2]));
    for (std::int32_t i : around) EXPECT_LE(glm::distance(centre(i), centre(north[2])), 14.0);
    EXPECT_TRUE(has(around, north[1]) && has(around, north[2]) && has(around, north[3]));
    Plots along = tool.zone_pick({0.0, 0.0});
    // With the point on the road, the pick is the segment's own plot list, in the same order, and
    // not a circle around the point.
    Plots expected = city.plots->of_segment(tool.pick_segment({0.0, 0.0}).value());
    EXPECT_EQ(along, expected);
    EXPECT_FALSE(along.empty());
}

}  // namespace
}  // namespace quarrow
