#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/city/hooks/city_parking_hook.hpp"
#include "app/city/city_sim.hpp"
#include "app/economy/city_budget_link.hpp"
#include "app/economy/city_demand.hpp"
#include "economy_fixtures.hpp"

namespace quarrow {
namespace {

using namespace economy_fixtures;
using Wants = CityDemand::Wants;
using Reals = CityDemand::Reals;

struct LostShops : CityParkingHook {
    double lost = 0.0;
    double lost_jobs(const City&) const override { return lost; }
};

TEST(CityDemand, AnEmptyCityWantsHomesOnly) {
    City city;
    const Wants w = CityDemand::wants(city);
    EXPECT_EQ(w, (Wants{0, 60, 0, 0}));
    EXPECT_EQ(CityDemand::bars(city, w), (Reals{0.0F, 1.0F, 0.0F, 0.0F}));
    EXPECT_EQ(CityDemand::sizes(city), (Reals{0.0F, 60.0F, 24.0F, 33.0F}));
}

TEST(CityDemand, TaxesPullTheWantsByTheZonesSize) {
    City city;
    Taxes taxes;
    taxes.rate = {10, 0, 25, 10};
    const Wants w = CityDemand::wants(city, taxes, CityParkingHook::neutral());
    EXPECT_EQ(w, (Wants{0, 78, -11, 0}));  // +18 = 10 x 0.03 x 60; -10.8 rounds to -11
    const Reals b = CityDemand::bars(city, w);
    EXPECT_FLOAT_EQ(b[1], 1.0F);
    EXPECT_FLOAT_EQ(b[2], -0.55F);
    EXPECT_FLOAT_EQ(b[3], 0.0F);
}

TEST(CityDemand, WithoutHooksTheCitysOwnTaxesPull) {
    City city;
    city.budget.set_tax(City::RESIDENTIAL, 0);
    city.budget.set_tax(City::COMMERCIAL, 25);
    EXPECT_EQ(CityBudgetLink(city).tax_rate(index(City::COMMERCIAL)), 25);
    EXPECT_EQ(CityDemand::wants(city), (Wants{0, 78, -11, 0}));
    CitySim sim(city, [] { return std::int64_t{0}; });
    EXPECT_EQ(sim.demand(), CityDemand::wants(city));
}

// One 10-job shop of medium density (3.5 spaces of its own for 10 wanted)
// on a lone street: the kerb decides how many of its jobs parking loses, and
// the demand without hooks counts them as the clock's does.
TEST(CityDemand, WithoutHooksTheShopJobsLostToParkingCount) {
    struct Case {
        const char* road;
        double lost;          // shop jobs lost to parking
        std::int32_t want;    // commercial want
        float bar;
    };
    for (const Case c : {Case{"road6", 6.5, -12, -0.6F},    // no kerb parking: ceil(6.5 x 0.25) = 2 lost
                         Case{"road2", 0.5, -11, -0.55F}}) {  // 6 kerb spaces: ceil(0.5 x 0.25) = 1
        City city;
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-50.0, 0.0}, {50.0, 0.0}}, c.road).ok) << c.road;
        city.buildings.add({.centre = {0.0, 20.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::COMMERCIAL, .style = 0, .homes = 0, .jobs = 10, .density = City::MEDIUM});
        city.buildings_changed.emit();
        EXPECT_DOUBLE_EQ(city.parking.lost_jobs(city), c.lost) << c.road;
        const CitySim sim(city, [] { return std::int64_t{0}; });
        const Wants want = CityDemand::wants(city);
        EXPECT_EQ(want[quarrow::slot(City::COMMERCIAL)], c.want) << c.road;
        EXPECT_EQ(want, sim.demand()) << c.road;
        EXPECT_FLOAT_EQ(CityDemand::bars(city)[quarrow::slot(City::COMMERCIAL)], c.bar) << c.road;
    }
}

TEST(CityDemand, JobsHomesTradeSitesAndParkingMoveTheWants) {
    City city;
    place(city, 20.0, City::COMMERCIAL, 0, 60);
    place(city, 40.0, City::INDUSTRIAL, 0, 100);  // 40 goods exported
    // Residential: jobs 160 - 0 employed - 0 unemployed + 60.
    EXPECT_EQ(CityDemand::wants(city), (Wants{0, 220, -40, -100}));

    // Sites count what they will bring: 4 homes (ceil(4 x 1.5) workers) and 12 shop jobs.
    const BuildingId home_site = place(city, 60.0, City::RESIDENTIAL, 0, 0);
    city.construction.open(home_site, 4, 0, 300);
    const BuildingId shop_site = place(city, 80.0, City::COMMERCIAL, 0, 0);
    city.construction.open(shop_site, 0, 12, 300);
    LostShops parking;
    parking.lost = 10.0;  // ceil(10 x 0.25) = 3
    EXPECT_EQ(CityDemand::wants(city, CityBudgetHook::neutral(), parking), (Wants{0, 214, -55, -100}));
    EXPECT_EQ(CityDemand::bars(city), (Reals{0.0F, 1.0F, -1.0F, -1.0F}));
    // A site whose building is gone brings no jobs.
    city.buildings.remove(shop_site);
    EXPECT_EQ(city.construction.pending_jobs(city, City::COMMERCIAL), 0);
    EXPECT_EQ(city.construction.pending_homes(), 4);
}

TEST(CityDemand, WorkersOfHomesRoundUp) {
    EXPECT_EQ(CityDemand::workers_of(0), 0);
    EXPECT_EQ(CityDemand::workers_of(1), 2);
    EXPECT_EQ(CityDemand::workers_of(4), 6);
    EXPECT_EQ(CityDemand::workers_of(5), 8);
}

}  // namespace
}  // namespace quarrow
