// The police part: the crime of every building from the households who
// live and work there, its hold on building levels, and the crime field
// with its band redraws.
#include "app/services/service_police.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/city/city.hpp"
#include "app/fields/city_fields.hpp"
#include "tests/app/services/street_town.hpp"

namespace quarrow {
namespace {

// The street town with its police part.
struct Beat : Town {
    ServicePolice* police = ServicePolice::of(city);
    void unlock() { ASSERT_TRUE(city.progression.mark_reached(city.progression.unlocked_by(ServicePolice::KEY)->id)); }
    // Every row's crime byte set to v, and one police step (the table is one slice).
    void crime_everywhere(std::uint8_t v) {
        std::vector<std::uint8_t>& column = city.households.add_field(ServicePolice::COLUMN);
        std::fill(column.begin(), column.end(), v);
        city.services.step_parts(city);
    }
    double level(BuildingId id) { return police->level(city, city.buildings.row(id)); }
};

TEST(ServicePolice, NoCrimeBeforePoliceStationsAreUnlocked) {
    Beat b;
    ASSERT_NE(b.police, nullptr);
    ASSERT_FALSE(b.city.progression.is_unlocked(ServicePolice::KEY));
    b.city.services.step_cohorts(b.city);
    b.city.services.step_parts(b.city);
    for (const std::uint8_t v : b.city.households.field(ServicePolice::COLUMN)) EXPECT_EQ(v, 0);
    EXPECT_EQ(b.police->building_crime(b.home), 0);
    EXPECT_EQ(b.level(b.home), 1.0);
    EXPECT_EQ(b.city.services.level_service(b.city, b.city.buildings.row(b.home)), 1.0);
}

TEST(ServicePolice, ABuildingsCrimeWeighsItsResidentsAndWorkers) {
    Beat b;
    b.unlock();
    ASSERT_FALSE(HasFatalFailure());
    b.city.services.step_cohorts(b.city);
    b.city.services.step_parts(b.city);  // fresh: the whole table at once
    const CityHouseholds& h = b.city.households;
    const std::vector<std::uint8_t>& crime = h.field(ServicePolice::COLUMN);
    std::int64_t home_v = 0, home_n = 0, shop_v = 0, shop_n = 0;
    for (std::size_t r = 0; r < h.row_count(); ++r) {
        EXPECT_GT(crime[r], 0);
        home_v += std::int64_t{crime[r]} * h.count[r];
        home_n += h.count[r];
        if (h.emp[r] == CityHouseholds::Emp::EMPLOYED && h.job[r] == b.shop) {
            shop_v += std::int64_t{crime[r]} * h.count[r];
            shop_n += h.count[r];
        }
    }
    ASSERT_GT(shop_n, 0);
    EXPECT_EQ(b.police->building_crime(b.home), home_v / home_n);
    EXPECT_EQ(b.police->building_crime(b.shop), shop_v / shop_n);
    EXPECT_EQ(b.police->redraws(), 1);
    EXPECT_FALSE(b.police->drawing());
    EXPECT_DOUBLE_EQ(b.level(b.home), std::clamp(1.0 - (home_v / home_n) / 200.0, 0.0, 1.0));
}

TEST(ServicePolice, LevelsDiscsAndBandRedraws) {
    Beat b;
    const int field = b.city.fields.index(ServicePolice::FIELD);
    ASSERT_GE(field, 0);
    b.crime_everywhere(39);  // the first pass draws at once
    EXPECT_EQ(b.police->building_crime(b.home), 39);
    EXPECT_EQ(b.police->redraws(), 1);
    EXPECT_TRUE(b.police->discs(b.city).empty());
    EXPECT_EQ(b.city.fields.total(field), 0);
    b.crime_everywhere(40);
    const auto discs = b.police->discs(b.city);
    ASSERT_EQ(discs.size(), 2U);
    EXPECT_EQ(discs.front().second, 320);

    b.crime_everywhere(33);
    const std::int64_t before = b.police->redraws();
    b.crime_everywhere(47);  // band 2 both: no redraw
    EXPECT_EQ(b.police->redraws(), before);
    b.crime_everywhere(48);  // band 2 to 3: a redraw, spread over the next steps
    EXPECT_EQ(b.police->redraws(), before + 1);
    EXPECT_TRUE(b.police->drawing());
    b.city.services.step_parts(b.city);
    EXPECT_FALSE(b.police->drawing());
    EXPECT_GT(b.city.fields.value(field, glm::dvec2(b.city.buildings.centre[static_cast<std::size_t>(b.city.buildings.row(b.home))])), 0);

    struct Case {
        std::uint8_t crime;
        double level;
    };
    for (const Case c : {Case{200, 0.0}, Case{255, 0.0}, Case{100, 0.5}, Case{0, 1.0}}) {
        b.crime_everywhere(c.crime);
        EXPECT_DOUBLE_EQ(b.level(b.home), c.level) << int{c.crime};
        EXPECT_DOUBLE_EQ(b.city.services.level_service(b.city, b.city.buildings.row(b.home)), c.level) << int{c.crime};
    }
    // clear() starts afresh: the next step sums the whole table and draws at once.
    b.police->clear();
    EXPECT_EQ(b.police->building_crime(b.home), 0);
    b.crime_everywhere(64);
    EXPECT_EQ(b.police->building_crime(b.home), 64);
    EXPECT_FALSE(b.police->drawing());
}

}  // namespace
}  // namespace quarrow
