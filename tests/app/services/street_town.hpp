#pragma once
// A street town for the service tests, built as the game builds a city.
#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"

namespace quarrow {

// A city built as the game builds it: a street 400 m long with a low-density
// block of 8 homes at its west end and a shop of 400 jobs at its east end;
// the homes fill at once (no outside connection) and everyone who can work
// has a job.
struct Town {
    City city;
    BuildingId home;
    BuildingId shop;
    Town() {
        EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-200.0, 0.0}, {200.0, 0.0}}).ok);
        home = build({-150.0, 20.0}, City::RESIDENTIAL, 8, 0);
        shop = build({150.0, 20.0}, City::COMMERCIAL, 0, 400);
        city.households.ensure();
        (void)city.households.match_all();
    }
    BuildingId build(glm::dvec2 at, City::Zone zone, std::int32_t homes, std::int32_t jobs) {
        const std::int32_t plot = city.plots->at(at);
        EXPECT_GE(plot, 0);
        const std::int32_t one[] = {plot};
        (void)city.paint_zone(one, zone);
        City::BuildingOrder order;
        order.homes = homes;
        order.jobs = jobs;
        const BuildingId id = city.add_building(plot, order);
        EXPECT_TRUE(id);
        return id;
    }
    // A service building on the far side of the street, opposite a point.
    void place(const char* kind, double x) {
        const FacilityStore::Placed placed = city.utilities.place(city, kind, {x, -24.0});
        ASSERT_TRUE(placed.ok) << kind << ": " << placed.error;
    }
    std::uint8_t at(std::string_view column, std::size_t row) const { return city.households.field(column)[row]; }
    std::int64_t first_row(int age, int emp = -1) const {
        const CityHouseholds& h = city.households;
        for (std::size_t r = 0; r < h.row_count(); ++r) {
            if (h.age[r] == age && (emp < 0 || h.emp[r] == emp)) return static_cast<std::int64_t>(r);
        }
        return -1;
    }
};

}  // namespace quarrow
