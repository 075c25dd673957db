#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "plots_fixtures.hpp"

namespace quarrow {
namespace {

using namespace plots_fixtures;
constexpr glm::dvec2 PLOT{14.0, 18.0};

TEST(CityPlotsGeometry, AxisCornersLocalAndContains) {
    const glm::dvec2 f{0.0, -1.0};
    EXPECT_EQ(CityPlots::axis(f), glm::dvec2(-1.0, 0.0));
    const auto k = CityPlots::corners({10.0, 20.0}, {0.0, 1.0}, PLOT);
    // Back edge first, then the edge that faces the road.
    EXPECT_EQ(k[0], glm::dvec2(3.0, 11.0));
    EXPECT_EQ(k[1], glm::dvec2(17.0, 11.0));
    EXPECT_EQ(k[2], glm::dvec2(17.0, 29.0));
    EXPECT_EQ(k[3], glm::dvec2(3.0, 29.0));
    EXPECT_EQ(CityPlots::local({10.0, 20.0}, {0.0, 1.0}, {12.0, 25.0}), glm::dvec2(2.0, 5.0));
    EXPECT_TRUE(CityPlots::contains({0.0, 0.0}, {0.0, 1.0}, PLOT, {7.0, 9.0}));  // corner, edges included
    EXPECT_FALSE(CityPlots::contains({0.0, 0.0}, {0.0, 1.0}, PLOT, {7.01, 0.0}));
}

TEST(CityPlotsGeometry, OverlapNeedsMoreThanTheTolerance) {
    const glm::dvec2 up{0.0, 1.0};
    struct Case {
        glm::dvec2 c2;
        glm::dvec2 f2;
        bool overlap;
    };
    const Case cases[] = {
        {{14.0, 0.0}, up, false},                      // edge to edge
        {{13.96, 0.0}, up, false},                     // 0.04 m deep
        {{13.9, 0.0}, up, true},                       // 0.1 m deep
        {{0.0, 18.0}, up, false},                      // back to front
        {{30.0, 0.0}, up, false},                      // far apart
        {{0.0, 0.0}, glm::dvec2{1.0, 0.0}, true},      // crossed
        {{15.0, 0.0}, glm::dvec2{1.0, 0.0}, true},     // turned, reaching in 1 m
        {{16.0, 0.0}, glm::dvec2{1.0, 0.0}, false},    // turned, edge to edge
        {{16.0, 0.0}, glm::dvec2{0.6, 0.8}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CityPlots::overlap({0.0, 0.0}, up, PLOT, c.c2, c.f2, PLOT), c.overlap) << c.c2.x << "," << c.c2.y;
        EXPECT_EQ(CityPlots::overlap(c.c2, c.f2, PLOT, {0.0, 0.0}, up, PLOT), c.overlap);
    }
}

TEST(CityPlotsGeometry, LineDistance) {
    const glm::dvec2 up{0.0, 1.0};
    EXPECT_DOUBLE_EQ(CityPlots::line_distance(Line{{-20.0, 12.0}, {20.0, 12.0}}, {0.0, 0.0}, up, PLOT), 3.0);
    EXPECT_DOUBLE_EQ(CityPlots::line_distance(Line{{-20.0, 0.0}, {20.0, 0.0}}, {0.0, 0.0}, up, PLOT), 0.0);
    // A piece beside a corner: the corner's distance to the piece.
    EXPECT_NEAR(CityPlots::line_distance(Line{{10.0, 12.0}, {12.0, 10.0}}, {0.0, 0.0}, up, PLOT),
                std::sqrt(2.0) * 3.0, 1e-12);
    // The end of a line ending short of the box.
    EXPECT_DOUBLE_EQ(CityPlots::line_distance(Line{{0.0, 30.0}, {0.0, 20.0}}, {0.0, 0.0}, up, PLOT), 11.0);
    // A line that passes through the box without a point inside.
    EXPECT_DOUBLE_EQ(CityPlots::line_distance(Line{{-30.0, -30.0}, {30.0, 30.0}}, {0.0, 0.0}, up, PLOT), 0.0);
}

TEST(CityPlots, StraightRoadFigures) {
    City city;
    const std::int64_t s = lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    const auto plots = CityPlots::build(city);
    ASSERT_EQ(plots->count(), 14u);
    EXPECT_TRUE(plots->full);
    for (std::size_t i = 0; i < 14; ++i) {
        const double along = 8.0 + 14.0 * static_cast<double>(i / 2);
        const double side = i % 2 == 0 ? 1.0 : -1.0;  // left of the line first
        EXPECT_NEAR(plots->centre[i].x, -50.0 + along, 1e-9) << i;
        EXPECT_NEAR(plots->centre[i].y, 15.5 * side, 1e-9) << i;
        EXPECT_NEAR(plots->front[i].y, -side, 1e-12);
        EXPECT_EQ(plots->segment[i], s);
    }
    EXPECT_EQ(plots->of_segment(s).size(), 14u);
    EXPECT_TRUE(plots->of_segment(s + 100).empty());
    // Queries: at() on an edge, within() by centre distance.
    EXPECT_EQ(plots->at({-45.0, 6.5}), 0);
    EXPECT_EQ(plots->at({-45.0, 6.4}), -1);
    EXPECT_EQ(plots->at({-35.0, 10.0}), 0);  // the shared edge: the lower index
    EXPECT_EQ(plots->within({-42.0, 15.5}, 14.0), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(plots->near({-42.0, 15.5}, 0.0).front(), 0);
}

TEST(CityPlots, UsableLengthAndEndClearance) {
    struct Case {
        double length;
        std::size_t plots;
    };
    for (const Case& c : {Case{14.9, 0}, Case{15.0, 2}, Case{29.0, 4}}) {
        City city;
        lay_road(city, {{0.0, 0.0}, {c.length, 0.0}});
        const auto plots = CityPlots::build(city);
        EXPECT_EQ(plots->count(), c.plots) << c.length;
        if (c.plots == 2) {
            EXPECT_NEAR(plots->centre[0].x, 7.5, 1e-9);
        }
    }
    // Where a second road meets the end, the end keeps half the junction's
    // width and 3 m clear: 100 - 6.5 - 0.5 = 93 m, 6 slots.
    City city;
    const std::int64_t a = lay_road(city, {{0.0, 0.0}, {100.0, 0.0}});
    lay_road(city, {{100.0, 0.0}, {100.0, 80.0}});
    const auto plots = CityPlots::build(city);
    const auto mine = plots->of_segment(a);
    ASSERT_FALSE(mine.empty());
    EXPECT_NEAR(plots->centre[static_cast<std::size_t>(mine.front())].x, 0.5 + (93.0 - 84.0) / 2.0 + 7.0, 1e-9);
    EXPECT_EQ(mine.size(), 12u);
}

TEST(CityPlots, LowerSegmentIdKeepsCollidingPlots) {
    for (bool near_first : {true, false}) {
        City city;
        const Line low{{-100.0, 0.0}, {100.0, 0.0}};
        const Line high{{-100.0, 31.0}, {100.0, 31.0}};
        const std::int64_t first = lay_road(city, near_first ? low : high);
        const std::int64_t second = lay_road(city, near_first ? high : low);
        const auto plots = CityPlots::build(city);
        // The plots between the two roads coincide: the first road keeps them.
        EXPECT_EQ(plots->of_segment(first).size(), 28u);
        EXPECT_EQ(plots->of_segment(second).size(), 14u);
        for (std::int32_t i : plots->of_segment(second)) {
            const double y = plots->centre[static_cast<std::size_t>(i)].y;
            EXPECT_TRUE(near_first ? y > 31.0 : y < 0.0) << y;
        }
    }
}

TEST(CityPlots, NoPlotsAlongFootpathsHighwaysOrOffTheMap) {
    City city;
    lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}}, "footpath");
    lay_road(city, {{-50.0, 100.0}, {50.0, 100.0}}, "motorway");
    EXPECT_EQ(CityPlots::build(city)->count(), 0u);
    // A road along the map edge keeps only the side within the map.
    City edge;
    lay_road(edge, {{-50.0, 985.0}, {50.0, 985.0}});
    const auto plots = CityPlots::build(edge);
    EXPECT_EQ(plots->count(), 7u);
    for (const glm::dvec2& c : plots->centre) EXPECT_LT(c.y, 985.0);
}

TEST(CityPlots, PlotsKeepClearOfAFootpathBeside) {
    City city;
    lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    // A footpath 3 m wide 26 m from the road runs over the plots on that side.
    lay_road(city, {{-50.0, 26.0}, {50.0, 26.0}}, "footpath");
    const auto plots = CityPlots::build(city);
    EXPECT_EQ(plots->count(), 7u);
    for (const glm::dvec2& c : plots->centre) EXPECT_LT(c.y, 0.0);
}

TEST(CityPlots, CellsInsideAPlot) {
    City city;
    lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    const auto plots = CityPlots::build(city);
    // Plot 0 spans x -49..-35, y 6.5..24.5: 4 m cells with centres inside.
    const auto cells = plots->cells(0, 4.0);
    EXPECT_EQ(cells.size(), 3u * 4u);  // x cells -12..-10 (centres -46..-38), y cells 2..5 (10..22)
    EXPECT_EQ(cells.front(), (CityPlots::Cell{-12, 2}));
    EXPECT_TRUE(plots->cells(99, 4.0).empty());
}

TEST(CityPlots, RebuildAfterAFarEditCopiesTheRun) {
    City city;
    const std::int64_t a = lay_road(city, {{-300.0, 0.0}, {-200.0, 0.0}});
    const auto before = CityPlots::build(city);
    lay_road(city, {{200.0, 0.0}, {300.0, 0.0}});
    auto after = CityPlots::rebuild(city, before.get(), nullptr, nullptr);
    EXPECT_FALSE(after->full);
    EXPECT_EQ(plot_dump(*after), plot_dump(*CityPlots::build(city)));
    ASSERT_EQ(after->copied.size(), 3u);
    EXPECT_EQ(after->copied, (std::vector<std::int32_t>{0, 0, 14}));
    EXPECT_EQ(after->of_segment(a).size(), 14u);
    EXPECT_EQ(after->changed.size(), 3u);  // the new road and its two ends
    // The old set gave its grid away and rebuilds it when asked.
    EXPECT_EQ(before->at({-292.0, 15.5}), 0);
    EXPECT_EQ(after->at({292.0, -15.5}), 27);
}

}  // namespace
}  // namespace quarrow
