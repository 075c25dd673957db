// The police part: the crime of every building from the households who
// live and work there, its hold on building levels, and the crime field
// with its band redraws.
#include "app/services/service_police.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/bench/model/city_bench.hpp"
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

// A building no pass sums any more loses its crime and its disc, with a
// redraw, though no other building's band moved.
TEST(ServicePolice, ABuildingNoLongerSummedIsRedrawnAway) {
    Beat b;
    b.crime_everywhere(40);
    ASSERT_EQ(b.police->discs(b.city).size(), 2U);
    ASSERT_EQ(b.police->crime_count(), 2U);
    const std::int64_t before = b.police->redraws();
    // Nobody works at the shop any more.
    std::vector<std::uint8_t>& emp = b.city.households.emp;
    std::fill(emp.begin(), emp.end(), CityHouseholds::Emp::NOT_WORKING);
    b.crime_everywhere(40);
    EXPECT_EQ(b.police->building_crime(b.shop), 0);
    EXPECT_EQ(b.police->building_crime(b.home), 40);
    EXPECT_EQ(b.police->crime_count(), 1U);
    EXPECT_EQ(b.police->discs(b.city).size(), 1U);
    EXPECT_EQ(b.police->redraws(), before + 1);
}

// The police's sums as first written: one map of sums a pass, and the
// crimes made afresh from it at the pass's end, in a map of their own. It
// steps beside the city's police part and counts the redraws it would begin.
class SummedAfresh final : public CityServices::Part {
public:
    absl::flat_hash_map<BuildingId, std::int32_t> crime;
    std::int64_t redraws = 0;
    std::int64_t at_once = 0;  // of the redraws

    std::int32_t building_crime(BuildingId id) const {
        const auto it = crime.find(id);
        return it == crime.end() ? 0 : it->second;
    }
    bool steps() const override { return true; }
    void clear() override {
        crime.clear();
        sums_.clear();
        cursor_ = 0;
        fresh_ = true;
    }
    void step(City& city) override {
        const CityHouseholds& h = city.households;
        const std::vector<std::uint8_t>& column = h.field(ServicePolice::COLUMN);
        const auto n = static_cast<std::int64_t>(std::min(h.row_count(), column.size()));
        if (n == 0) {
            if (!crime.empty() || fresh_) {
                crime.clear();
                fresh_ = false;
                redraw(true);
            }
            sums_.clear();
            cursor_ = 0;
            return;
        }
        if (cursor_ >= n) cursor_ = 0;
        const std::int64_t end = fresh_ ? n : std::min(cursor_ + ServicePolice::SLICE, n);
        for (std::int64_t row = cursor_; row < end; ++row) {
            const auto r = static_cast<std::size_t>(row);
            const std::int64_t persons = h.count[r];
            if (persons <= 0) continue;
            const std::int64_t v = std::int64_t{column[r]} * persons;
            sums_[h.home[r]].first += v;
            sums_[h.home[r]].second += persons;
            if (h.emp[r] == CityHouseholds::Emp::EMPLOYED && h.job[r].value() > 0) {
                sums_[h.job[r]].first += v;
                sums_[h.job[r]].second += persons;
            }
        }
        cursor_ = end;
        if (cursor_ < n) return;
        absl::flat_hash_map<BuildingId, std::int32_t> next;
        for (const auto& [id, sum] : sums_) next.emplace(id, static_cast<std::int32_t>(sum.second > 0 ? sum.first / sum.second : 0));
        bool due = fresh_ || next.size() != crime.size();
        for (auto it = next.begin(); !due && it != next.end(); ++it) {
            const auto old = crime.find(it->first);
            due = (old == crime.end() ? -1 : old->second / ServicePolice::BAND) != it->second / ServicePolice::BAND;
        }
        const bool first = fresh_;
        crime = std::move(next);
        sums_.clear();
        cursor_ = 0;
        fresh_ = false;
        if (due) redraw(first);
    }

private:
    void redraw(bool first) {
        ++redraws;
        at_once += first ? 1 : 0;
    }
    absl::flat_hash_map<BuildingId, std::pair<std::int64_t, std::int64_t>> sums_;
    std::int64_t cursor_ = 0;
    bool fresh_ = true;
};

// The generated city served as a player serves it, growing on the game's
// clock, its police part followed tick by tick against the sums worked out
// afresh: every building's crime, the buildings with one, and each redraw.
// Passes span several ticks while buildings rise, are replaced and go, and
// the part is emptied now and then (as a load does), mid-pass or between.
TEST(ServicePoliceRun, CrimesAndRedrawsFollowTheSumsWorkedOutAfresh) {
    City::load_data_files();
    CityBench bench;
    bench.served = true;
    (void)bench.generate(12000);
    City& city = *bench.city;
    if (const auto* m = city.progression.unlocked_by(ServicePolice::KEY)) (void)city.progression.mark_reached(m->id);
    ASSERT_TRUE(city.progression.is_unlocked(ServicePolice::KEY));
    ServicePolice* police = ServicePolice::of(city);
    ASSERT_NE(police, nullptr);
    auto afresh = std::make_shared<SummedAfresh>();
    city.services.add_part("police.afresh", afresh);
    police->clear();  // both start afresh
    std::int64_t mismatched = 0, emptied = 0, spread = 0;
    std::size_t fewest_rows = city.households.row_count();
    for (int t = 1; t <= 400; ++t) {
        const std::int64_t redraws_before = afresh->redraws, at_once_before = afresh->at_once;
        bench.sim.tick();
        fewest_rows = std::min(fewest_rows, city.households.row_count());
        if (t % 97 == 0 || t % 131 == 0) {
            police->clear();
            afresh->clear();
            ++emptied;
        }
        ASSERT_EQ(police->crime_count(), afresh->crime.size()) << "tick " << t;
        ASSERT_EQ(police->redraws(), afresh->redraws) << "tick " << t;
        // A redraw at a pass's end after the first is spread over the next steps.
        if (afresh->redraws > redraws_before && afresh->at_once == at_once_before) {
            EXPECT_TRUE(police->drawing()) << t;
            ++spread;
        }
        for (std::size_t r = 0; r < city.buildings.count(); ++r) {
            const BuildingId id = city.buildings.ids[r];
            if (police->building_crime(id) != afresh->building_crime(id)) ++mismatched;
        }
        for (const auto& [id, c] : afresh->crime) {
            if (police->building_crime(id) != c) ++mismatched;
        }
    }
    EXPECT_EQ(mismatched, 0);
    // The run reaches what it is meant to test: passes of several slices, and redraws.
    EXPECT_GT(fewest_rows, 3U * static_cast<std::size_t>(ServicePolice::SLICE));
    EXPECT_GT(spread, 3);
    EXPECT_EQ(emptied, 7);
}

}  // namespace
}  // namespace quarrow
