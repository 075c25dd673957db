/*
 * Checks the table of persons kept per home: how homes fill, how people take jobs and leave them,
 * and how rows survive saving, loading and the loss of roads or buildings. Persons are held as
 * parallel columns, where one row stands for a group of alike persons and count says how many. An
 * outside connection changes the course of things: without one, free homes fill by themselves, and
 * with one they wait for arrive(). Many tests end with audit(), which must have nothing to report.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "app/city/city.hpp"
#include "households_fixtures.hpp"

namespace quarrow {
namespace {

using namespace households_fixtures;
using H = CityHouseholds;

// The shares are rounded down and the persons left over go one by one to levels 1, 0, 2 and 3. For
// 7 commercial jobs, 25, 45, 20 and 10 percent give 1, 3, 1 and 0; the two left over go to levels
// 1 and 0, which makes 2, 4, 1, 0. A negative number gives no jobs, and a zone number out of range
// is still split.
TEST(CityHouseholds, SplitJobsHandsTheRestToLevelsOneZeroTwoThree) {
    struct Case {
        std::int64_t n;
        int zone;
        H::Levels want;
    };
    for (const Case& c : {Case{7, index(City::COMMERCIAL), {2, 4, 1, 0}}, Case{200, index(City::COMMERCIAL), {50, 90, 40, 20}},
                          Case{10, index(City::INDUSTRIAL), {4, 5, 1, 0}}, Case{3, index(City::INDUSTRIAL), {1, 2, 0, 0}},
                          Case{0, index(City::RESIDENTIAL), {0, 0, 0, 0}}, Case{-5, index(City::COMMERCIAL), {0, 0, 0, 0}},
                          Case{1, 9, {0, 1, 0, 0}}, Case{4, -3, {2, 2, 0, 0}}}) {
        EXPECT_EQ(H::split_jobs(c.n, c.zone), c.want) << c.n << " zone " << c.zone;
    }
}

// Runs come back as a flat list of start and end pairs, the end not included. Keeping {1, 0, 1, 1,
// 0} gives 0, 1, 2, 4: rows 0 to 1 and rows 2 to 4. A run that reaches the end of the list must be
// closed there, as {1, 1, 1} shows.
TEST(CityHouseholds, KeptRunsAreTheHalfOpenRunsOfOnes) {
    struct Case {
        std::vector<std::uint8_t> keep;
        std::vector<std::size_t> runs;
    };
    for (const Case& c : {Case{{}, {}}, Case{{0, 0}, {}}, Case{{1, 1, 1}, {0, 3}}, Case{{1, 0, 1, 1, 0}, {0, 1, 2, 4}},
                          Case{{0, 1, 0, 1}, {1, 2, 3, 4}}}) {
        EXPECT_EQ(H::kept_runs(c.keep), c.runs);
    }
}

TEST_F(StreetCity, WithoutAnOutsideConnectionNewHomesFillAtOnce) {
    const BuildingId a = place(city, -100.0, 4, 0, City::RESIDENTIAL);
    EXPECT_EQ(city.households.households_in(a), 4);
    EXPECT_EQ(city.households.free_homes(), 0);
    EXPECT_GT(city.population(), 0);
    EXPECT_EQ(city.households.audit(), "");
    // Growing in place makes room that fills at the next re-sync.
    const std::int32_t r = city.buildings.row(a);
    // This writes to the building table alone, so the households are told of the change in the
    // next call, with the four homes there were before.
    city.buildings.set_capacity(r, {.level = 2, .homes = 6, .jobs = 0, .height = 8.0});
    city.households.resized(a, 4);
    EXPECT_EQ(city.households.households_in(a), 6);
    EXPECT_EQ(city.households.audit(), "");
}

TEST_F(StreetCity, WithAnOutsideConnectionHomesWaitForVans) {
    connect();
    const BuildingId a = place(city, -100.0, 4, 0, City::RESIDENTIAL);
    EXPECT_EQ(city.households.households_in(a), 0);
    EXPECT_EQ(city.households.free_homes(), 4);
    // The same split as for 200 commercial jobs in the first test.
    EXPECT_EQ(city.households.job_slots(), (H::Levels{50, 90, 40, 20}));  // the outside site
    // arrive() returns how many households moved in. Of four homes, the first call takes three,
    // the second the one that is left, and the third none; an unknown building takes none either.
    EXPECT_EQ(city.households.arrive(a, 3), 3);
    EXPECT_EQ(city.households.arrive(a, 3), 1);  // only what fits
    EXPECT_EQ(city.households.arrive(a, 3), 0);
    EXPECT_EQ(city.households.arrive(BuildingId(9999), 3), 0);
    EXPECT_EQ(city.households.audit(), "");
}

TEST_F(StreetCity, GeneratedPersonsFollowTheSeedAndTheHouseholdsBefore) {
    const auto rows_of = [](City& c, BuildingId id) {
        std::vector<std::array<std::int64_t, 5>> out;
        // Homes are filled lazily, so pending changes must be worked in before the columns are
        // read directly.
        c.households.ensure();
        for (std::int64_t r : c.households.rows_of(id)) {
            const auto k = static_cast<std::size_t>(r);
            out.push_back({c.households.age[k], c.households.edu[k], c.households.wealth[k], c.households.emp[k],
                           c.households.count[k]});
        }
        return out;
    };
    City other;
    ASSERT_TRUE(other.add_road(std::vector<glm::dvec2>{{-990.0, 0.0}, {990.0, 0.0}}).ok);
    const BuildingId a = place(city, 100.0, 6, 0, City::RESIDENTIAL);
    const BuildingId b = place(other, 100.0, 6, 0, City::RESIDENTIAL);
    // The two homes must carry the same id for the comparison of their persons to mean anything.
    ASSERT_EQ(a, b);
    const auto first = rows_of(city, a);
    EXPECT_EQ(first, rows_of(other, b));
    EXPECT_FALSE(first.empty());

    // Everybody leaves, and the same number of households come back: the same persons.
    std::vector<std::pair<std::int64_t, std::int64_t>> all;
    // Each pair is a row and the number of persons to take from it; here that is the row's whole
    // count, so the home ends up empty.
    for (std::int64_t r : city.households.rows_of(a)) all.emplace_back(r, city.households.count[static_cast<std::size_t>(r)]);
    const H::Removed gone = city.households.remove_people(all);
    EXPECT_EQ(gone.empty, (std::vector<BuildingId>{a}));
    // Removing the persons does not free their homes; vacate() does that. With true as the last
    // argument all six households go, although the number asked for is 0. The city has no outside
    // connection, so the next read fills the home again.
    EXPECT_EQ(city.households.vacate(a, 0, true), 6);
    EXPECT_EQ(rows_of(city, a), first);

    // Another seed gives other persons somewhere among a few homes.
    other.growth_seed = 99;
    // One home could come out alike under both seeds, so up to eight pairs are tried and a single
    // difference is enough.
    bool differs = false;
    for (int i = 0; i < 8 && !differs; ++i) {
        const BuildingId x = place(other, -500.0 + 20.0 * i, 6, 0, City::RESIDENTIAL);
        const BuildingId y = place(city, -500.0 + 20.0 * i, 6, 0, City::RESIDENTIAL);
        differs = rows_of(other, x) != rows_of(city, y);
    }
    EXPECT_TRUE(differs);
}

TEST_F(StreetCity, GeneratedRowsKeepTheHouseholdRules) {
    // Single-household homes: children share one group, a household makes at
    // most three groups, the young are capped at school, seniors at middle wealth.
    for (int i = 0; i < 60; ++i) place(city, -900.0 + 30.0 * i, 1, 0, City::RESIDENTIAL);
    H& h = city.households;
    ASSERT_GT(h.population(), 0);
    std::int64_t young_high = 0;
    // Each home holds one household, so the rows of a home are the groups of that household and
    // the limits can be checked per building.
    for (BuildingId id : h.home_ids()) {
        const std::vector<std::int64_t> rows = h.rows_of(id);
        int children = 0;
        for (std::int64_t r : rows) {
            const auto k = static_cast<std::size_t>(r);
            if (h.age[k] == H::Age::CHILD) {
                ++children;
                EXPECT_EQ(h.edu[k], H::Edu::NONE);
                EXPECT_EQ(h.emp[k], H::Emp::NOT_WORKING);
            }
            if (h.age[k] == H::Age::YOUNG) {
                EXPECT_LE(h.edu[k], H::Edu::SCHOOL);
                if (h.wealth[k] == H::Wealth::HIGH) ++young_high;
            }
            if (h.age[k] == H::Age::SENIOR) {
                EXPECT_LE(h.wealth[k], H::Wealth::MID);
                EXPECT_EQ(h.emp[k], H::Emp::NOT_WORKING);
            }
            // There is no workplace and no outside connection here, so nobody of working age can
            // have a job.
            if (h.age[k] == H::Age::YOUNG || h.age[k] == H::Age::ADULT) {
                EXPECT_EQ(h.emp[k], H::Emp::UNEMPLOYED);
            }
        }
        EXPECT_LE(children, 1);
        EXPECT_LE(rows.size(), 3u);
    }
    EXPECT_EQ(h.audit(), "");
}

TEST_F(StreetCity, TheOutsideSiteComesWithTheConnectionAndIsNotSaved) {
    connect();
    H& h = city.households;
    // The pair is the jobs taken and the jobs there are.
    EXPECT_EQ(h.workers(H::OUTSIDE), (std::pair<std::int64_t, std::int64_t>{0, 200}));
    const BuildingId a = place(city, -900.0, 4, 0, City::RESIDENTIAL);
    ASSERT_EQ(h.arrive(a, 4), 4);
    const std::int64_t hired = h.match_all();
    EXPECT_GT(hired, 0);
    EXPECT_EQ(h.workers(H::OUTSIDE).first, hired);
    // The outside site is the only workplace in this city, so the saved list of job buildings has
    // to be empty.
    const Json d = saved(h);
    EXPECT_TRUE(d["job_ids"].empty());
    // Loaded into a connected city, the outside site comes back with its workers.
    auto back = H::from_dict(d);
    ASSERT_TRUE(back);
    h.load_from(*back);
    EXPECT_EQ(h.workers(H::OUTSIDE).first, hired);
    EXPECT_EQ(h.employed(), hired);
    EXPECT_EQ(h.audit(), "");
}

TEST_F(StreetCity, RemovingPeopleReleasesTheirSlotsAndVacatingKeepsOneHousehold) {
    connect();  // so that vacated homes stay empty
    const BuildingId home = place(city, -100.0, 3, 0, City::RESIDENTIAL);
    const BuildingId shop = place(city, 100.0, 0, 2, City::COMMERCIAL);
    // In a Row, the last number is the persons in it and the one before is the job level they
    // fill. The shop has two slots at level 1, and the two adults of the first row take both.
    load(city, section({Row{home, H::Age::ADULT, 1, 0, H::Emp::EMPLOYED, shop, 1, 2},
                        Row{home, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 3}},
                       {{shop, {0, 2, 0, 0}}}));
    H& h = city.households;
    EXPECT_EQ(h.workers(shop), (std::pair<std::int64_t, std::int64_t>{2, 2}));
    // Row 0 loses one of two persons. Row 7 does not exist and is skipped, and a number of 0 takes
    // nobody. Asking for 5 from row 1 takes only the 3 who are there, so the home loses 1 + 3 = 4.
    const std::vector<std::pair<std::int64_t, std::int64_t>> deaths{{0, 1}, {7, 1}, {1, 0}, {1, 5}};
    const H::Removed out = h.remove_people(deaths);
    EXPECT_EQ(out.by_home, (std::vector<std::pair<BuildingId, std::int64_t>>{{home, 4}}));
    EXPECT_TRUE(out.empty.empty());  // one row of the home is left
    EXPECT_EQ(h.row_count(), 1u);
    EXPECT_EQ(h.workers(shop), (std::pair<std::int64_t, std::int64_t>{1, 2}));
    // One of the shop's two level 1 slots is free again, beside the 90 of the outside site at that
    // level.
    EXPECT_EQ(h.free_slots()[1], 1 + 90);  // and the outside site's
    EXPECT_EQ(h.audit(), "");
    EXPECT_EQ(h.households_in(home), 3);  // until vacated

    // Five are asked for and three live there, but the last household stays unless the third
    // argument is true, so two go. The forced call then frees one, and a further call finds
    // nothing to free.
    EXPECT_EQ(h.vacate(home, 5), 2);
    EXPECT_EQ(h.households_in(home), 1);
    EXPECT_EQ(h.vacate(home, 5, true), 1);
    EXPECT_EQ(h.vacate(home, 5, true), 0);
    EXPECT_EQ(h.vacate(BuildingId(12345), 1), 0);
    EXPECT_EQ(h.free_homes(), 3);
    EXPECT_EQ(h.audit(), "");
}

TEST_F(StreetCity, ExtraColumnsFollowTheirRows) {
    const BuildingId home = place(city, -100.0, 2, 0, City::RESIDENTIAL);
    load(city, section({Row{home, H::Age::ADULT, 0, 0, H::Emp::UNEMPLOYED, {}, 0, 5}}));
    H& h = city.households;
    std::vector<std::uint8_t>& happy = h.add_field("happiness", 160);
    // Adding a field that exists returns the same column and ignores the new default, so 160 still
    // holds for rows made later.
    EXPECT_EQ(&h.add_field("happiness", 3), &happy);
    EXPECT_EQ(happy, (std::vector<std::uint8_t>{160}));
    EXPECT_TRUE(h.field("nothing").empty());
    happy[0] = 7;
    // Two of the five persons move to a new row at the end, leaving counts of 3 and 2. Each extra
    // column must grow with it and copy the old row's value, 7, not the default.
    const std::size_t r = h.split_row(0, 2);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(h.count, (std::vector<std::int32_t>{3, 2}));
    EXPECT_EQ(h.field("happiness"), (std::vector<std::uint8_t>{7, 7}));
    // A home filled later gets the defaults; they survive a save.
    const BuildingId more = place(city, 200.0, 1, 0, City::RESIDENTIAL);
    for (std::int64_t row : h.rows_of(more)) EXPECT_EQ(h.field("happiness")[static_cast<std::size_t>(row)], 160);
    auto back = H::from_dict(saved(h));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->field("happiness"), h.field("happiness"));
}

TEST_F(StreetCity, CuttingAHomeOffItsJobsUnemploysOnlyItsRows) {
    // A northern road joined to the street by a short link.
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{0.0, 100.0}, {0.0, 600.0}}).ok);
    // Laid as a road of its own, so that it forms a separate segment which can be removed without
    // touching the northern road.
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{0.0, 0.0}, {0.0, 100.0}}).ok);
    const BuildingId west = grow(city, {-400.0, 12.0}, 1, 0);
    const BuildingId north = grow(city, {12.0, 500.0}, 1, 0);
    const BuildingId shop = grow(city, {-300.0, 12.0}, 0, 10, City::COMMERCIAL);
    // An id of 0 means that nothing was built; the product is 0 if that happened to one of the
    // three.
    ASSERT_NE(west.value() * north.value() * shop.value(), 0);
    H& h = city.households;
    // Both homes start with a worker in the shop on the western street. The shop's slots per
    // level, 3 + 4 + 2 + 1, add up to its 10 jobs.
    load(city, section({Row{west, H::Age::ADULT, 0, 0, H::Emp::EMPLOYED, shop, 0, 1},
                        Row{north, H::Age::ADULT, 0, 0, H::Emp::EMPLOYED, shop, 0, 1}},
                       {{shop, {3, 4, 2, 1}}}));
    EXPECT_EQ(h.employed(), 2);
    // Remove the link: the northern home's node lies in another component.
    knotwork::SegmentId cut;
    for (const knotwork::SegmentId s : city.segment_ids()) {
        const auto& line = city.segment_line(s);
        // Both ends must lie on x = 0, which rules out the street, and no end may lie above y =
        // 100, which rules out the northern road.
        if (line.front().x == 0.0 && line.back().x == 0.0 && std::max(line.front().y, line.back().y) <= 100.0) cut = s;
    }
    ASSERT_TRUE(cut);
    ASSERT_TRUE(city.remove_segment(cut).ok);
    // The northern home has to outlive the cut, since its own road is still there; otherwise its
    // row would be gone rather than unemployed.
    ASSERT_GE(city.buildings.row(north), 0);
    EXPECT_EQ(h.employed(), 1);
    EXPECT_EQ(h.emp[h.rows_of(west).front()], H::Emp::EMPLOYED);
    EXPECT_EQ(h.emp[h.rows_of(north).front()], H::Emp::UNEMPLOYED);
    EXPECT_EQ(h.audit(), "");
}

TEST_F(StreetCity, GoneBuildingsTakeTheirRowsAndJobsAlong) {
    const BuildingId a = place(city, -100.0, 2, 0, City::RESIDENTIAL);
    const BuildingId b = place(city, -200.0, 2, 0, City::RESIDENTIAL);
    const BuildingId shop = place(city, 100.0, 0, 4, City::COMMERCIAL);
    H& h = city.households;
    load(city, section({Row{a, H::Age::ADULT, 0, 0, H::Emp::EMPLOYED, shop, 0, 1},
                        Row{b, H::Age::ADULT, 0, 0, H::Emp::EMPLOYED, shop, 0, 1},
                        Row{b, H::Age::CHILD, 0, 0, H::Emp::NOT_WORKING, {}, 0, 2}},
                       {{shop, {4, 0, 0, 0}}}));
    // With three rows loaded, 3 is just past the end; two rows are left once the first home is
    // removed.
    h.cursor = 3;
    ASSERT_TRUE(city.remove_building(a));
    EXPECT_EQ(h.population(), 3);
    EXPECT_EQ(h.cursor, 0);  // it lay beyond the last row
    EXPECT_EQ(h.employed(), 1);
    // Losing a workplace keeps its workers in their homes and only ends their jobs, unlike losing
    // a home, which removes its rows.
    ASSERT_TRUE(city.remove_building(shop));
    EXPECT_EQ(h.employed(), 0);
    // Row 0 is now the adult of the second home, as the rows closed up when the first home's row
    // went.
    EXPECT_EQ(h.emp[0], H::Emp::UNEMPLOYED);
    EXPECT_EQ(h.workers(shop), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    EXPECT_EQ(h.audit(), "");
}

}  // namespace
}  // namespace quarrow
