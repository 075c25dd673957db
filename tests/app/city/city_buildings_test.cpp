#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/city/city_buildings.hpp"

namespace quarrow {
namespace {

std::int64_t add_at(CityBuildings& b, double x, double y, Zone zone, std::int32_t homes, std::int32_t jobs) {
    return b.add({.centre = {x, y}, .front = {0.0, 1.0}, .size = {10.0, 12.0}, .height = 6.0, .zone = zone, .homes = homes, .jobs = jobs}).value();
}

TEST(CityBuildings, RemovingMovesTheLastRowIntoTheGap) {
    CityBuildings b;
    const std::int64_t a = add_at(b, 0.0, 0.0, Zone{1}, 4, 0);
    const std::int64_t s = add_at(b, 10.0, 0.0, Zone{2}, 0, 6);
    const std::int64_t w = add_at(b, 20.0, 0.0, Zone{3}, 0, 9);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(b.total_homes(), 4);
    EXPECT_EQ(b.total_jobs(), 15);
    EXPECT_EQ(b.jobs_in(Zone::INDUSTRIAL), 9);
    EXPECT_EQ(b.jobs_in(Zone{7}), 0);

    EXPECT_TRUE(b.remove(BuildingId(a)));
    EXPECT_FALSE(b.remove(BuildingId(a)));
    EXPECT_EQ(b.row(BuildingId(a)), -1);
    EXPECT_EQ(b.row(BuildingId(w)), 0);  // the former last row
    EXPECT_EQ(b.ids, (std::vector<BuildingId>{BuildingId(w), BuildingId(s)}));
    EXPECT_EQ(b.zone[0], Zone::INDUSTRIAL);
    EXPECT_FLOAT_EQ(b.centre[0].x, 20.0f);
    EXPECT_EQ(b.total_homes(), 0);
    EXPECT_EQ(b.total_jobs(), 15);

    b.set_capacity(b.row(BuildingId(s)), {.level = 2, .homes = 3, .jobs = 8, .height = 9.5});
    EXPECT_EQ(b.total_jobs(), 17);
    EXPECT_EQ(b.total_homes(), 3);
    EXPECT_EQ(b.level[static_cast<std::size_t>(b.row(BuildingId(s)))], 2);

    // Ids are never reused, until the table is cleared.
    EXPECT_EQ(add_at(b, 0.0, 0.0, Zone{1}, 1, 0), 4);
    b.clear();
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(b.total_homes(), 0);
    EXPECT_EQ(b.total_jobs(), 0);
    EXPECT_EQ(add_at(b, 0.0, 0.0, Zone{1}, 1, 0), 1);
}

// The record of edits names every id an add, remove, put back or change of
// capacity touched since a mark, and nothing once it has forgotten the mark.
TEST(CityBuildings, TheRecordOfEditsNamesWhatChangedSinceAMark) {
    CityBuildings b;
    const std::uint64_t start = b.edit_mark();
    const BuildingId a(add_at(b, 0.0, 0.0, Zone{1}, 4, 0));
    const BuildingId s(add_at(b, 10.0, 0.0, Zone{2}, 0, 6));
    const std::uint64_t mid = b.edit_mark();
    b.set_capacity(b.row(s), {.level = 2, .homes = 0, .jobs = 8, .height = 9.5});
    EXPECT_TRUE(b.remove(a));
    EXPECT_FALSE(b.remove(a));  // nothing happened: nothing noted
    EXPECT_TRUE(b.put_back(0, a, {.centre = {0.0, 0.0}, .size = {10.0, 12.0}, .zone = Zone{1}, .homes = 4}));
    const auto all = b.edited_since(start);
    ASSERT_TRUE(all);
    EXPECT_EQ(std::vector<BuildingId>(all->begin(), all->end()), (std::vector<BuildingId>{a, s, s, a, a}));
    const auto later = b.edited_since(mid);
    ASSERT_TRUE(later);
    EXPECT_EQ(std::vector<BuildingId>(later->begin(), later->end()), (std::vector<BuildingId>{s, a, a}));
    EXPECT_TRUE(b.edited_since(b.edit_mark())->empty());
    EXPECT_FALSE(b.edited_since(b.edit_mark() + 1));

    // Past its size the record forgets, and an old mark gets nothing; one
    // taken after still reads on.
    for (std::size_t i = 0; i <= CityBuildings::EDITS_KEPT; ++i) b.set_capacity(0, {.homes = static_cast<std::int32_t>(i)});
    EXPECT_FALSE(b.edited_since(start));
    const std::uint64_t now = b.edit_mark();
    EXPECT_TRUE(b.remove(s));
    EXPECT_EQ(b.edited_since(now)->size(), 1U);
    // Emptying the table forgets too.
    b.clear();
    EXPECT_FALSE(b.edited_since(now));
    EXPECT_TRUE(b.edited_since(b.edit_mark())->empty());
}

TEST(CityBuildings, WidestFollowsAddsAndRemoves) {
    CityBuildings b;
    EXPECT_EQ(b.widest(), 0.0);
    auto add_sized = [&b](double w, double d) { return b.add({.centre = {0.0, 0.0}, .front = {0.0, 1.0}, .size = {w, d}, .height = 6.0, .zone = Zone::RESIDENTIAL, .homes = 1}); };
    const std::int64_t small = add_sized(3.0, 4.0).value();
    const std::int64_t big = add_sized(6.0, 8.0).value();
    const std::int64_t twin = add_sized(8.0, 6.0).value();
    const std::int64_t odd = add_sized(std::nan(""), 1.0).value();  // counts as no box at all
    EXPECT_DOUBLE_EQ(b.widest(), 10.0);
    // Removing one of two of the widest keeps it; removing both falls back.
    struct Step {
        std::int64_t id;
        double widest;
    };
    for (const Step& step : {Step{big, 10.0}, Step{odd, 10.0}, Step{twin, 5.0}, Step{small, 0.0}}) {
        EXPECT_TRUE(b.remove(BuildingId(step.id)));
        EXPECT_DOUBLE_EQ(b.widest(), step.widest) << "after removing " << step.id;
    }
    add_sized(30.0, 40.0);
    b.clear();
    EXPECT_EQ(b.widest(), 0.0);
}

TEST(CityBuildings, SpatialHashFollowsAddsAndRemoves) {
    CityBuildings b;
    EXPECT_TRUE(b.ids_in({{-1000.0, -1000.0}, {1000.0, 1000.0}}).empty());  // builds an empty hash
    const std::int64_t a = add_at(b, 10.0, 10.0, Zone{1}, 1, 0);
    const std::int64_t c = add_at(b, 100.0, 10.0, Zone{1}, 1, 0);
    const std::int64_t d = add_at(b, 20.0, 20.0, Zone{1}, 1, 0);
    // Cell by cell, each cell in filing order; no test against the rectangle.
    EXPECT_EQ(knotwork::id_values(b.ids_in({{0.0, 0.0}, {1.0, 1.0}})), (std::vector<std::int64_t>{a, d}));
    EXPECT_EQ(knotwork::id_values(b.ids_in({{0.0, 0.0}, {70.0, 1.0}})), (std::vector<std::int64_t>{a, d, c}));
    EXPECT_EQ(knotwork::id_values(b.ids_in({{-1e6, -1e6}, {1e6, 1e6}})), (std::vector<std::int64_t>{a, d, c}));
    b.remove(BuildingId(a));
    EXPECT_EQ(knotwork::id_values(b.ids_in({{0.0, 0.0}, {70.0, 1.0}})), (std::vector<std::int64_t>{d, c}));
    // A table moved into another keeps its hash in step.
    CityBuildings moved = std::move(b);
    moved.remove(BuildingId(d));
    EXPECT_EQ(knotwork::id_values(moved.ids_in({{0.0, 0.0}, {70.0, 1.0}})), (std::vector<std::int64_t>{c}));
}

}  // namespace
}  // namespace quarrow
