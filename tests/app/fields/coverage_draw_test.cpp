/*
 * Checks that a coverage field is repainted a few points at a time without the shown values
 * changing midway. start empties the field's sources, add queues points, run paints up to the
 * given number of them into the sources, and finish makes the result visible. Starting again
 * throws away both queued and painted points.
 */
#include <gtest/gtest.h>

#include "app/fields/city_fields.hpp"
#include "app/fields/coverage_draw.hpp"

namespace quarrow {
namespace {

struct Draw : ::testing::Test {
    CityFields f;
    int cov = f.add_field("cover", "Cover", CityFields::COVERAGE);
    CoverageDraw draw;
    glm::dvec2 cell(int x, int y) const { return CityFields::cell_centre({x, y}); }
};

TEST_F(Draw, PaintsInSlicesAndShowsOnlyWhenFinished) {
    f.add_coverage(cov, cell(1, 1), 10.0, 111);
    EXPECT_TRUE(draw.run(f, 3));  // idle: done at once
    draw.start(f, cov, 10.0);
    EXPECT_TRUE(draw.busy());
    EXPECT_EQ(f.value_at_cell(cov, {1, 1}), 111);  // the old painting is still shown
    EXPECT_EQ(f.sources(cov)[static_cast<std::size_t>(CityFields::at({1, 1}))], 0);
    // Points lie 4 cells apart with a radius of 10, so none overlap. After run(f, 2) the cells at
    // x = 10 and 14 hold 100 and 101 in the sources, while x = 18 still holds 0.
    for (int k = 0; k < 5; ++k) draw.add(cell(10 + 4 * k, 10), 100 + k);
    EXPECT_FALSE(draw.run(f, 0));
    EXPECT_EQ(draw.next(), 0U);
    EXPECT_FALSE(draw.run(f, 2));
    EXPECT_EQ(draw.next(), 2U);
    EXPECT_EQ(f.value_at_cell(cov, {10, 10}), 0);
    EXPECT_EQ(f.sources(cov)[static_cast<std::size_t>(CityFields::at({14, 10}))], 101);
    EXPECT_EQ(f.sources(cov)[static_cast<std::size_t>(CityFields::at({18, 10}))], 0);
    draw.finish(f);
    EXPECT_FALSE(draw.busy());
    EXPECT_TRUE(draw.points.empty());
    EXPECT_EQ(f.value_at_cell(cov, {1, 1}), 0);
    EXPECT_EQ(f.value_at_cell(cov, {26, 10}), 104);
    EXPECT_TRUE(draw.run(f, 0));
}

TEST_F(Draw, StartingAgainDropsTheUnfinishedPainting) {
    draw.start(f, cov, 10.0);
    draw.add(cell(3, 3), 50);
    draw.run(f, 1);
    draw.start(f, cov, 10.0);
    draw.add(cell(6, 6), 60);
    EXPECT_TRUE(draw.run(f));
    draw.finish(f);
    EXPECT_EQ(f.value_at_cell(cov, {3, 3}), 0);
    EXPECT_EQ(f.value_at_cell(cov, {6, 6}), 60);
}

}  // namespace
}  // namespace quarrow
