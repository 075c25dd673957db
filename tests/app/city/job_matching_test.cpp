#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/city/city.hpp"
#include "households_fixtures.hpp"

namespace quarrow {
namespace {

using namespace households_fixtures;
using H = CityHouseholds;

struct Matching : StreetCity {
    H& h = city.households;
    // Loads rows and sites after the buildings stand.
    void rows(const std::vector<Row>& r, const std::vector<std::pair<BuildingId, std::array<std::int64_t, 4>>>& s) {
        load(city, section(r, s));
        ASSERT_EQ(h.audit(), "");
    }
    BuildingId job_of(std::size_t r) const { return h.job[r]; }
};

TEST_F(Matching, AGraduateTakesTheFarSlotOfItsLevelOverANearLowOne) {
    const BuildingId home = place(city, -900.0, 1, 0, City::RESIDENTIAL);
    const BuildingId near = place(city, -800.0, 0, 1);
    const BuildingId far = place(city, 900.0, 0, 1);
    rows({Row{home, H::Age::ADULT, H::Edu::UNIVERSITY, 1, H::Emp::UNEMPLOYED, {}, 0, 1}},
         {{near, {1, 0, 0, 0}}, {far, {0, 0, 0, 1}}});
    EXPECT_EQ(h.step(), 1);
    EXPECT_EQ(job_of(0), far);  // 1800 m against 100 + 3 x 600
    EXPECT_EQ(h.job_edu[0], 3);
    EXPECT_EQ(h.free_slots(), (H::Levels{1, 0, 0, 0}));
    EXPECT_EQ(h.audit(), "");
}

TEST_F(Matching, EqualCostsGoToTheLowerIdAndTheOutsideKeepsItsTie) {
    const BuildingId home = place(city, 0.0, 1, 0, City::RESIDENTIAL);
    const BuildingId east = place(city, 300.0, 0, 1);
    const BuildingId west = place(city, -300.0, 0, 1);
    rows({Row{home, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 1}}, {{east, {1, 0, 0, 0}}, {west, {1, 0, 0, 0}}});
    h.step();
    EXPECT_EQ(job_of(0), east);

    // The outside at 1011.5 + 1500 m against a site as far.
    City& c = city;
    c.clear();
    SetUp();
    connect();
    const BuildingId home2 = place(city, 0.0, 1, 0, City::RESIDENTIAL);
    const BuildingId level = place(city, 0.0, 0, 1, City::COMMERCIAL, 12.0 + 1011.5 + 1500.0);
    rows({Row{home2, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 1}}, {{level, {1, 0, 0, 0}}});
    h.step();
    EXPECT_EQ(job_of(0), H::OUTSIDE);
}

TEST_F(Matching, APartialMatchSplitsTheRow) {
    const BuildingId home = place(city, 0.0, 1, 0, City::RESIDENTIAL);
    const BuildingId shop = place(city, 100.0, 0, 2);
    rows({Row{home, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 5}}, {{shop, {2, 0, 0, 0}}});
    h.add_field("study", 0)[0] = 9;
    EXPECT_EQ(h.step(), 2);
    ASSERT_EQ(h.row_count(), 2u);
    EXPECT_EQ(h.count, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(h.emp, (std::vector<std::uint8_t>{H::Emp::EMPLOYED, H::Emp::UNEMPLOYED}));
    EXPECT_EQ(h.job, (std::vector<BuildingId>{shop, BuildingId::none()}));
    EXPECT_EQ(h.field("study"), (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(h.audit(), "");  // the full site left the grid
    EXPECT_EQ(h.step(), 0);
}

TEST_F(Matching, ASiteWithoutUtilitiesIsPassedOverButKeepsItsWorkers) {
    BuildingId dark;
    const BuildingId home = place(city, 0.0, 1, 0, City::RESIDENTIAL);
    const BuildingId near = place(city, 50.0, 0, 4);
    const BuildingId far = place(city, 400.0, 0, 4);
    rows({Row{home, H::Age::ADULT, 0, 0, H::Emp::EMPLOYED, near, 0, 1},
          Row{home, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 1}},
         {{near, {4, 0, 0, 0}}, {far, {4, 0, 0, 0}}});
    dark = near;
    city.utilities.register_check(CityUtilities::POWER, [&dark](const City&, BuildingId b) { return b != dark; });
    EXPECT_EQ(h.step(), 1);
    EXPECT_EQ(h.job, (std::vector<BuildingId>{near, far}));
    city.utilities.unregister(CityUtilities::POWER);
}

TEST_F(Matching, HomesWithoutReachableSlotsCostNoSearch) {
    // 200 rows in a home far off any slot's component, then one that can work.
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-500.0, 500.0}, {500.0, 500.0}}).ok);
    const BuildingId lost = place(city, 0.0, 1, 0, City::RESIDENTIAL, 512.0);
    const BuildingId home = place(city, 0.0, 1, 0, City::RESIDENTIAL);
    const BuildingId shop = place(city, 100.0, 0, 2);
    std::vector<Row> r(200, Row{lost, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 1});
    r.push_back(Row{home, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 1});
    rows(r, {{shop, {2, 0, 0, 0}}});
    EXPECT_EQ(h.step(4000, 128), 1);
    EXPECT_EQ(h.job.back(), shop);
}

TEST_F(Matching, AStepMakesAtMost128SearchesAndStopsTheCursorThere) {
    const BuildingId home = place(city, 0.0, 1, 0, City::RESIDENTIAL);
    const BuildingId shop = place(city, 100.0, 0, 20000);
    rows(std::vector<Row>(10000, Row{home, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 1}),
         {{shop, {20000, 0, 0, 0}}});
    EXPECT_EQ(h.step(), 128);
    EXPECT_EQ(h.cursor, 128);
    EXPECT_EQ(h.step(), 128);
    EXPECT_EQ(h.cursor, 256);
    EXPECT_EQ(h.match_all(), 10000 - 256);
    // With everybody employed a step does nothing, and the cursor stays.
    h.cursor = 17;
    EXPECT_EQ(h.step(), 0);
    EXPECT_EQ(h.cursor, 17);
    EXPECT_EQ(h.audit(), "");
}

// A step visits `rows` rows from the cursor, wrapping at the table's end,
// and stops after its last search: every row counts as a visit, whether it
// looks for a job or not. The cursor each step leaves against a walk of one
// row at a time (every unemployed row here finds a job).
TEST_F(Matching, AStepCountsEveryRowItPassesAsAVisit) {
    const BuildingId home = place(city, 0.0, 1, 0, City::RESIDENTIAL);
    const BuildingId shop = place(city, 100.0, 0, 400);
    struct Case {
        const char* rows;  // u unemployed, e employed, c a child
        std::int64_t cursor, visits, searches;
    };
    for (const Case c : {Case{"ccucceuuccc", 0, 4000, 128}, Case{"ccucceuuccc", 0, 3, 128}, Case{"ccucceuuccc", 0, 2, 128},
                         Case{"ccucceuuccc", 7, 4000, 1}, Case{"ccucceuuccc", 8, 5, 2}, Case{"ccucceuuccc", 11, 6, 1},
                         Case{"ccucceuuccc", 40, 3, 1}, Case{"uuuu", 3, 2, 4}, Case{"eeccc", 2, 4000, 9},
                         Case{"cccccccccu", 0, 9, 5}, Case{"cccccccccu", 0, 10, 5}, Case{"ucccccccccccu", 1, 13, 1}}) {
        std::vector<Row> r;
        for (const char* k = c.rows; *k != '\0'; ++k) {
            if (*k == 'u') r.push_back(Row{home, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 1});
            if (*k == 'e') r.push_back(Row{home, H::Age::ADULT, 0, 0, H::Emp::EMPLOYED, shop, 0, 1});
            if (*k == 'c') r.push_back(Row{home, H::Age::CHILD, 0, 0, H::Emp::NOT_WORKING, {}, 0, 1});
        }
        rows(r, {{shop, {400, 0, 0, 0}}});
        const auto n = static_cast<std::int64_t>(r.size());
        std::vector<std::uint8_t> emp = h.emp;
        std::int64_t cursor = c.cursor;
        std::int64_t searched = 0;
        for (std::int64_t v = 0; v < std::min(c.visits, n) && searched < c.searches; ++v) {
            if (cursor >= n) cursor = 0;
            if (emp[static_cast<std::size_t>(cursor)] == H::Emp::UNEMPLOYED) ++searched;
            ++cursor;
        }
        h.cursor = c.cursor;
        EXPECT_EQ(h.step(c.visits, c.searches), searched) << c.rows << " from " << c.cursor;
        EXPECT_EQ(h.cursor, cursor) << c.rows << " from " << c.cursor << ", " << c.visits << " visits";
    }
}

// A step remembers where a search over the whole grid found no job, and
// answers the later rows of that road component at that schooling level or
// below without searching again (still counting their searches). It must
// hire exactly as one step a row does: rows failing at levels 1 and 3 around
// rows that find the one working slot at level 2, and schooling on both
// sides of each failure.
TEST_F(Matching, AStepHiresAsOneStepARowDoes) {
    const BuildingId home = place(city, 0.0, 30, 0, City::RESIDENTIAL);
    const BuildingId dark = place(city, 60.0, 0, 40);
    const BuildingId lit = place(city, -700.0, 0, 1);
    const std::vector<std::pair<BuildingId, std::array<std::int64_t, 4>>> sites{{dark, {10, 10, 10, 10}},
                                                                                 {lit, {0, 0, 1, 0}}};
    std::vector<Row> r;
    for (const int edu : {1, 0, 3, 2, 1, 2, 0, 3, 1, 2, 3, 0}) {
        r.push_back(Row{home, H::Age::ADULT, edu, 0, H::Emp::UNEMPLOYED, {}, 0, 1});
    }
    city.utilities.register_check(CityUtilities::POWER, [dark](const City&, BuildingId b) { return b != dark; });
    const auto n = static_cast<std::int64_t>(r.size());

    rows(r, sites);
    EXPECT_EQ(h.step(n, n), 1);
    const std::vector<BuildingId> jobs = h.job;
    EXPECT_EQ(jobs[2], lit);  // the first row of level 2 or above; the later ones find it full

    rows(r, sites);
    for (std::int64_t k = 0; k < n; ++k) (void)h.step(1, 1);
    EXPECT_EQ(h.job, jobs);
    EXPECT_EQ(h.audit(), "");
    city.utilities.unregister(CityUtilities::POWER);
}

TEST_F(Matching, EducationGivesUpAJobOnlyForAFreeBetterSlot) {
    const BuildingId home = place(city, 0.0, 1, 0, City::RESIDENTIAL);
    const BuildingId shop = place(city, 100.0, 0, 2);
    const BuildingId office = place(city, 200.0, 0, 1);
    rows({Row{home, H::Age::ADULT, H::Edu::SCHOOL, 0, H::Emp::EMPLOYED, shop, 1, 1},
          Row{home, H::Age::ADULT, H::Edu::COLLEGE, 0, H::Emp::EMPLOYED, office, 2, 1}},
         {{shop, {0, 2, 0, 0}}, {office, {0, 0, 1, 0}}});
    EXPECT_FALSE(h.educate(0, H::Edu::COLLEGE));  // no free level-2 slot
    EXPECT_EQ(h.job[0], shop);
    EXPECT_EQ(h.edu[0], H::Edu::COLLEGE);
    // The office's worker leaves: a level-2 slot is free.
    const std::vector<std::pair<std::int64_t, std::int64_t>> gone{{1, 1}};
    h.remove_people(gone);
    h.edu[0] = H::Edu::SCHOOL;
    EXPECT_TRUE(h.educate(0, 7));  // clamped to UNIVERSITY
    EXPECT_EQ(h.edu[0], H::Edu::UNIVERSITY);
    EXPECT_EQ(h.emp[0], H::Emp::UNEMPLOYED);
    EXPECT_EQ(h.free_slots(), (H::Levels{0, 2, 1, 0}));
    EXPECT_EQ(h.audit(), "");
    EXPECT_EQ(h.step(), 1);
    EXPECT_EQ(h.job[0], office);
}

}  // namespace
}  // namespace quarrow
