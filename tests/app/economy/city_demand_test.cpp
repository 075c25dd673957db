#include <gtest/gtest.h>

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
    const Wants w = CityDemand::wants(city, taxes, CityParkingHook::no_losses());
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
