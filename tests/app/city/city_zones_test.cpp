/*
 * Lays short roads, paints zones on the plots they create and checks how zones, buildings and
 * signals follow one another. The order matters: a road gives plots, a paint zones them, and a
 * building needs a zoned plot. The Street tests share a city with 14 plots and a text log that
 * collects signal names, so comparing the log checks both which signals fired and their order. The
 * last test builds a fresh city for each row of a table and compares the state after a paint with
 * the state after a snapshot and restore.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/kinds/plan_boxes.hpp"
#include "plots_fixtures.hpp"

namespace quarrow {
namespace {

using namespace plots_fixtures;
using plan_boxes::holds;

// A 100 m road along the x axis: plots 0, 2 ... 12 north of it, 1, 3 ... 13 south.
struct Street : ::testing::Test {
    void SetUp() override {
        // The road comes before the connections, so the signals of laying it never reach the log
        // and each test starts with an empty one.
        lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
        // The tests use 14 as the first index past the end. A failed assertion here also keeps the
        // test body from running.
        ASSERT_EQ(city.plots->count(), 14u);
        city.changed.connect([this] { log += "changed "; });
        city.zones_changed.connect([this] { log += "zones "; });
        city.buildings_changed.connect([this] { log += "buildings "; });
    }
    std::vector<std::int32_t> only(std::int32_t i) { return {i}; }
    City city;
    std::string log;
};

TEST(CityZones, Codes) {
    // The codes fit zone + 4 * density: residential 1 with high 2 gives 1 + 8 = 9. Without a zone
    // the density is dropped and the code is 0.
    EXPECT_EQ(City::zone_code(index(City::RESIDENTIAL), index(City::HIGH)), 9);
    EXPECT_EQ(City::zone_code(index(City::NONE), index(City::HIGH)), 0);
    // A density out of range is clamped, not refused: 7 counts as 2, so 2 + 8 = 10, and below -1
    // counts as 0, so 3 + 0 = 3.
    EXPECT_EQ(City::zone_code(index(City::COMMERCIAL), 7), 10);
    EXPECT_EQ(City::zone_code(index(City::INDUSTRIAL), -1), 3);
    // Multiples of 4 carry no zone, and 13 would be 1 + 4 * 3, a density past the highest.
    for (int code : {0, 4, 8, 12, 13}) EXPECT_FALSE(City::valid_zone_code(code)) << code;
    EXPECT_TRUE(City::valid_zone_code(11));
}

TEST_F(Street, PaintingAndNoChange) {
    auto r = city.paint_zone(only(0), City::RESIDENTIAL, City::MEDIUM);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(log, "zones ");
    EXPECT_EQ(city.plot_zone(0), City::RESIDENTIAL);
    EXPECT_EQ(city.plot_density(0), City::MEDIUM);
    EXPECT_EQ(city.zone_at({-42.0, 15.5}), City::RESIDENTIAL);
    EXPECT_EQ(city.plot_zone(1), City::NONE);
    EXPECT_EQ(city.plot_zone(99), City::NONE);
    // The painted area: the 4 m cells of the plot.
    EXPECT_EQ(city.zones_area, (PlanRect{{-48.0, 8.0}, {-36.0, 24.0}}));
    // The area of 12 m by 16 m holds 3 * 4 = 12 cells, each written as three numbers, the last
    // being the zone code.
    EXPECT_EQ(city.zones_array().size(), 12u * 3u);
    EXPECT_EQ(city.zones_array()[2], City::zone_code(index(City::RESIDENTIAL), index(City::MEDIUM)));

    log.clear();
    // The braced list makes all five calls, in order, before the first check: the same zone again,
    // erasing an unzoned plot, an index on either side of the range, and no plots at all.
    for (auto again : {city.paint_zone(only(0), City::RESIDENTIAL, City::MEDIUM),
                       city.paint_zone(only(1), City::NONE), city.paint_zone(only(-1), City::COMMERCIAL),
                       city.paint_zone(only(14), City::COMMERCIAL), city.paint_zone({}, City::COMMERCIAL)}) {
        EXPECT_FALSE(again.ok);
        EXPECT_EQ(again.error, "no change");
    }
    EXPECT_EQ(log, "");
    EXPECT_TRUE(city.paint_zone(only(0), City::NONE).ok);
    // Erasing drops the cells from the array instead of leaving them with code 0.
    EXPECT_TRUE(city.zones_array().empty());
}

TEST_F(Street, BuildingsOnZonedPlotsOnly) {
    const City::BuildingOrder wanted = house();
    EXPECT_EQ(city.add_building(-1, wanted), BuildingId::none());
    EXPECT_EQ(city.add_building(14, wanted), BuildingId::none());
    EXPECT_EQ(city.add_building(1, wanted), BuildingId::none());  // no zone: a row without one could never be saved
    EXPECT_EQ(city.building_count(), 0u);
    EXPECT_EQ(log, "");

    (void)city.paint_zone(std::vector<std::int32_t>{0, 2}, City::RESIDENTIAL, City::HIGH);
    log.clear();
    const BuildingId id = city.add_building(0, wanted);
    EXPECT_EQ(id, BuildingId(1));
    EXPECT_EQ(log, "buildings ");
    EXPECT_EQ(city.plot_building(0), id);
    EXPECT_EQ(city.plot_building(99), BuildingId::none());
    // Vacant means zoned and without a building: plot 0 is taken, plot 2 is free, and the twelve
    // unzoned plots don't count.
    EXPECT_EQ(city.vacant_plots(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(city.building_zone(id), City::RESIDENTIAL);
    EXPECT_EQ(city.buildings.density[0], City::HIGH);
    EXPECT_EQ(city.homes(id), 4);
    EXPECT_EQ(city.total_homes(), 4);
    // The box stands 1.5 m behind the plot's front edge, on its axis.
    const std::vector<glm::dvec2> corners = city.building_footprint(id);
    ASSERT_EQ(corners.size(), 4u);
    // Corners 0 and 2 are opposite: the box is 10 by 12 around (-42, 14). Its near side at y = 8
    // puts the plot's front edge at y = 6.5.
    EXPECT_EQ(corners[0], glm::dvec2(-37.0, 20.0));
    EXPECT_EQ(corners[2], glm::dvec2(-47.0, 8.0));
    const nlohmann::ordered_json rows = city.building_footprints();
    ASSERT_EQ(rows.size(), 1u);
    // The exact text fixes the order of the keys as well as the values; the id is a string, and x
    // and y are the box's lowest corner.
    EXPECT_EQ(rows[0].dump(),
              R"({"id":"1","name":"","kind":"house","x":-47.0,"y":8.0,"w":10.0,"d":12.0,"h":6.0,"price":2500,"protected":false})");
    // An id without a row gets empty answers, not a failure.
    EXPECT_TRUE(city.building_footprint(BuildingId(id.value() + 1)).empty());
    EXPECT_EQ(city.homes(BuildingId(id.value() + 1)), 0);
    EXPECT_EQ(city.building_zone(BuildingId(id.value() + 1)), City::NONE);
}

TEST_F(Street, LevelsFinishingAndReplacing) {
    const BuildingId id = house_on(city, 0);
    EXPECT_TRUE(city.finish_site(id, 8, 1));
    EXPECT_EQ(city.homes(id), 8);
    EXPECT_EQ(city.jobs(id), 1);
    EXPECT_TRUE(city.level_up(id));
    EXPECT_EQ(city.homes(id), 10);
    EXPECT_FLOAT_EQ(city.buildings.height[0], 9.2f);
    EXPECT_TRUE(city.level_up(id));
    EXPECT_FALSE(city.level_up(id));  // the top level
    EXPECT_FALSE(city.level_up(BuildingId(id.value() + 5)));
    EXPECT_FALSE(city.finish_site(BuildingId(id.value() + 5), 1, 1));

    // The replacement gets a new id with the homes and jobs passed in, but keeps the level
    // reached, 3. The old id loses its row at once.
    const BuildingId fresh = city.replace_building(id, 2, 0);
    EXPECT_NE(fresh, id);
    EXPECT_EQ(city.buildings.row(id), -1);
    EXPECT_EQ(city.homes(fresh), 2);
    EXPECT_EQ(city.buildings.level[0], 3);
    EXPECT_EQ(city.plot_building(0), fresh);
    EXPECT_EQ(city.replace_building(id, 1, 1), BuildingId::none());

    log.clear();
    // Both ids have no row, so nothing is removed and no signal fires.
    const BuildingId none[] = {id, BuildingId(999)};
    city.remove_buildings(none);
    EXPECT_EQ(log, "");
    EXPECT_TRUE(city.remove_building(fresh));
    EXPECT_FALSE(city.remove_building(fresh));
    EXPECT_EQ(city.plot_building(0), BuildingId::none());
    // The zone outlives its building, so the plot is vacant again.
    EXPECT_EQ(city.vacant_plots(), (std::vector<std::int32_t>{0}));
}

// Several buildings replaced at once: one plot update, one signal, the new
// ids in order and none for an id without a row.
TEST_F(Street, ReplacingSeveralBuildingsAtOnce) {
    const BuildingId a = house_on(city, 0), b = house_on(city, 1);
    ASSERT_TRUE(a && b);
    log.clear();
    // The order differs from that in which the buildings were added, to show that results and new
    // ids follow the request. Zero homes and jobs still make a building.
    const City::Refit refits[] = {{b, 0, 0}, {BuildingId(999), 3, 0}, {a, 7, 2}};
    const std::vector<BuildingId> fresh = city.replace_buildings(refits);
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_GT(fresh[0], b);
    EXPECT_EQ(fresh[1], BuildingId::none());
    EXPECT_GT(fresh[2], fresh[0]);
    EXPECT_EQ(log, "buildings ");
    EXPECT_EQ(city.homes(fresh[0]), 0);
    EXPECT_EQ(city.homes(fresh[2]), 7);
    EXPECT_EQ(city.jobs(fresh[2]), 2);
    EXPECT_EQ(city.plot_building(0), fresh[2]);
    EXPECT_EQ(city.plot_building(1), fresh[0]);
    log.clear();
    // The id a went away with the first batch; a batch that replaces nothing stays silent.
    const City::Refit gone[] = {{a, 1, 1}};
    EXPECT_EQ(city.replace_buildings(gone), std::vector{BuildingId::none()});
    EXPECT_EQ(log, "");
}

TEST_F(Street, RepaintingAHouseRemovesIt) {
    const BuildingId id = house_on(city, 0);
    ASSERT_NE(id.value(), 0);
    log.clear();
    EXPECT_TRUE(city.paint_zone(only(0), City::COMMERCIAL).ok);
    // The building goes before the zone change is announced, so a listener to the zones signal
    // comes after the removal.
    EXPECT_EQ(log, "buildings zones ");
    EXPECT_EQ(city.building_count(), 0u);
    EXPECT_EQ(city.plot_building(0), BuildingId::none());
    // Another density is a mismatch too.
    const std::int64_t shop = city.add_building(0, house()).value();
    ASSERT_NE(shop, 0);
    (void)city.paint_zone(only(0), City::COMMERCIAL, City::MEDIUM);
    EXPECT_EQ(city.building_count(), 0u);
}

TEST_F(Street, ClearEmptiesZonesAndBuildings) {
    house_on(city, 0);
    city.clear();
    EXPECT_EQ(city.building_count(), 0u);
    EXPECT_TRUE(city.zones_array().empty());
    EXPECT_EQ(city.plots->count(), 0u);
    // Ids start over after a clear, so one kept from before may later name another building.
    EXPECT_EQ(city.buildings.next_id, 1);
}

// A paint looks again only at the buildings over the cells it painted: each
// paint of the table leaves the buildings, their plots and the vacant plots a
// check of every building would leave (a restore of the whole city checks
// them all). Streets: one across x = 0 (cells on both sides of it), with
// buildings west of x = 20 and zoned empty plots east of it, and one that
// ends at the map's east edge, plots on its inner side only. Every other
// building is a shallow shed by the pavement, its centre near its plot's
// front edge.
TEST(ZonePaint, ChecksOnlyThePaintedCellsAsAFullCheckWould) {
    struct Paint {
        const char* what;
        PlanRect over;  // the plots painted: those with their centre inside
        City::Zone zone;
        City::Density density;
        // Whether the paint takes away at least one building, not how many.
        bool removes;
    };
    const double edge = City::MAP_HALF;
    City::BuildingOrder shed = house();
    // The centre lies 2 + 0.5 = 2.5 m behind the front edge, against 1.5 + 6 = 7.5 m for a house.
    shed.size = {8.0, 4.0};
    shed.yard = 0.5;
    const Paint paints[] = {
        {"shops over houses", {{-60.0, -40.0}, {0.0, 40.0}}, City::COMMERCIAL, City::LOW, true},
        {"denser homes over houses", {{-30.0, -40.0}, {-10.0, 40.0}}, City::RESIDENTIAL, City::HIGH, true},
        {"industry over empty land", {{25.0, -40.0}, {60.0, 40.0}}, City::INDUSTRIAL, City::LOW, false},
        {"zones erased north of the street", {{-10.0, 0.0}, {60.0, 40.0}}, City::NONE, City::LOW, true},
        {"shops across x = 0", {{-15.0, -40.0}, {15.0, 40.0}}, City::COMMERCIAL, City::MEDIUM, true},
        {"industry up to the map edge", {{edge - 200.0, edge - 200.0}, {edge, edge}}, City::INDUSTRIAL, City::LOW, true},
    };
    for (const Paint& p : paints) {
        SCOPED_TRACE(p.what);
        City city;
        lay_road(city, {{-60.0, 0.0}, {60.0, 0.0}});
        lay_road(city, {{edge - 120.0, edge - 20.0}, {edge, edge - 20.0}});
        std::vector<std::int32_t> all(city.plots->count());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
        ASSERT_TRUE(city.paint_zone(all, City::RESIDENTIAL).ok);
        for (const std::int32_t i : all) {
            const glm::dvec2 c = city.plots->centre[static_cast<std::size_t>(i)];
            // Leaves zoned plots empty from x = 20 on along the first street, which the industry
            // row from x = 25 needs to remove nothing.
            if (c.x < 20.0 || c.x > edge - 200.0) {
                // On the first street even and odd plots lie on opposite sides, so i % 4 puts both
                // houses and sheds on each side; i % 2 would give each side one kind.
                ASSERT_NE(city.add_building(i, i % 4 < 2 ? house() : shed), BuildingId::none()) << i;
            }
        }
        const std::size_t houses = city.building_count();
        ASSERT_GT(houses, 10u);
        std::vector<std::int32_t> painted;
        for (const std::int32_t i : all) {
            if (holds(p.over, city.plots->centre[static_cast<std::size_t>(i)])) painted.push_back(i);
        }
        // This also proves that the row's area held plots to change, as an empty list is not ok.
        ASSERT_TRUE(city.paint_zone(painted, p.zone, p.density).ok);
        EXPECT_EQ(city.building_count() < houses, p.removes) << city.building_count() << " of " << houses;
        // Taken before the restore, which would drop a building the paint had wrongly left on a
        // mismatched zone.
        const std::vector<BuildingId> kept = city.building_ids();
        const std::string after_paint = whole_state(city);
        ASSERT_TRUE(city.restore(city.snapshot())) << city.restore_error();
        ASSERT_EQ(city.building_ids(), kept);
        EXPECT_EQ(whole_state(city), after_paint);
    }
}

}  // namespace
}  // namespace quarrow
