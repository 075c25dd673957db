// The household cohort pass: cover, problem and happiness bytes of every
// row, the rules of the health, fire, school, park and happiness plug-ins,
// the study step with its graduation, and the averages and the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/city/city.hpp"
#include "app/fields/city_fields.hpp"
#include "app/services/city_happiness.hpp"
#include "app/services/city_services.hpp"
#include "app/services/service_education.hpp"
#include "app/services/service_fire.hpp"
#include "app/services/service_health.hpp"
#include "app/services/service_parks.hpp"
#include "app/services/service_police.hpp"
#include "app/utilities/city_water.hpp"
#include "tests/app/city/growing_city.hpp"
#include "tests/app/services/street_town.hpp"

namespace quarrow {
namespace {

using Age = CityHouseholds::Age;
using Edu = CityHouseholds::Edu;
using Emp = CityHouseholds::Emp;

// Places the facilities in a growing city, then runs it.
void place_and_run(GrowingCity& g, std::initializer_list<std::pair<const char*, glm::dvec2>> facilities, int ticks) {
    // Each facility goes in before the first tick, so the whole run happens with the cover it
    // gives. The result of place is dropped here, so the callers show through their closing counts
    // that the run gave them something to check.
    for (const auto& [kind, at] : facilities) (void)g.city.utilities.place(g.city, kind, at);
    g.run(ticks);
}

TEST(CohortPass, APlainEmployedAdultAndASeniorWithoutCover) {
    Town t;
    // The happiness worked out below has no term for unemployment. That holds just while the rate
    // is low enough to cost nothing, so this precondition is asserted before the figures are
    // compared.
    ASSERT_LE(t.city.unemployment(), CityHappiness::JOBLESS_FREE);
    EXPECT_EQ(CityHappiness::score(t.city), -1);
    // The pass is driven by hand and not through CitySim, so the test has to move the clock on
    // itself before each step.
    ++t.city.tick_count;
    t.city.services.step_cohorts(t.city);
    const std::int64_t adult = t.first_row(Age::ADULT, Emp::EMPLOYED);
    ASSERT_GE(adult, 0);
    const auto a = static_cast<std::size_t>(adult);
    EXPECT_EQ(t.at("problem.sickness", a), 35);
    EXPECT_EQ(t.at("problem.death", a), 13);
    EXPECT_EQ(t.at("problem.fire", a), 18);
    for (const char* none : {"problem.dead", "problem.crime", "problem.schooling", "problem.noise"}) EXPECT_EQ(t.at(none, a), 0) << none;
    // Sickness 35 costs 8, death 13 costs 0 and fire risk 18 costs 2, which leaves 150. The tax
    // and dirty water tests start from this same figure, so a change to one of these weights moves
    // their expected values too.
    EXPECT_EQ(t.at("happiness", a), 160 - 8 - 0 - 2);
    for (const CityServices::Service& s : t.city.services.services) EXPECT_EQ(t.at("cover." + s.name, a), 0) << s.name;
    const std::int64_t senior = t.first_row(Age::SENIOR);
    // first_row gives a negative number when no row fits. A town without a senior is accepted and
    // skips these two checks, while a missing adult fails the test.
    if (senior >= 0) {
        EXPECT_EQ(t.at("problem.sickness", static_cast<std::size_t>(senior)), 90);
        EXPECT_EQ(t.at("problem.death", static_cast<std::size_t>(senior)), 131);
    }
    // The columns in the pass's order: cover, problems, then happiness.
    const std::vector<std::string> columns = t.city.services.columns();
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), "cover." + t.city.services.services.front().name);
    EXPECT_EQ(columns.back(), "happiness");
    // The last eight columns are the seven problems and then happiness, so this range stops one
    // short of the end. A newly registered problem shifts the window and has to be added to the
    // list.
    const std::vector<std::string> problems(columns.end() - 8, columns.end() - 1);
    EXPECT_EQ(problems, (std::vector<std::string>{"problem.sickness", "problem.death", "problem.dead", "problem.crime",
                                                  "problem.fire", "problem.schooling", "problem.noise"}));
    // No average before the pass starts over; then the score is the people-weighted happiness.
    EXPECT_EQ(CityHappiness::score(t.city), -1);
    // The first call went through the whole table, so the second one begins at the top again, and
    // that is when the averages of the finished pass appear. Nothing in the town changed in
    // between, so the bytes read below still match those averages.
    ++t.city.tick_count;
    t.city.services.step_cohorts(t.city);
    const CityHouseholds& h = t.city.households;
    std::int64_t weighted = 0, persons = 0;
    for (std::size_t r = 0; r < h.row_count(); ++r) {
        // A row stands for count persons, not for one, so its happiness counts once for each of
        // them. The sum is widened to 64 bits before the multiplication.
        weighted += std::int64_t{t.at("happiness", r)} * h.count[r];
        persons += h.count[r];
    }
    EXPECT_EQ(t.city.services.average("happiness"), weighted / persons);
    // The average is cut to a whole number first and only then scaled from 0..255 to 0..100. An
    // average of 150 gives 58.8 and so a score of 59.
    EXPECT_EQ(CityHappiness::score(t.city), std::llround(static_cast<double>(weighted / persons) * 100.0 / 255.0));
}

// A home on a network whose pump draws fully polluted water drinks dirty
// water: the city hands the water works' answer to the pass, and the health
// pollution of 60 makes the adult sicker.
TEST(CohortPass, DirtyWaterMakesTheHomeSick) {
    Town t;
    const std::int64_t adult = t.first_row(Age::ADULT, Emp::EMPLOYED);
    ASSERT_GE(adult, 0);
    // The pump has to stand in the chunk that is filled with pollution below, which is why both
    // use the point (0, -30).
    t.city.water.add(CityWater::Kind::PUMP, {0.0, -30.0});
    const int field = t.city.fields.index("water_pollution");
    ASSERT_GE(field, 0);
    CityFields::Decoded d;
    // Indexing the map creates the entry for this field. It gets one chunk and then the bytes of
    // that chunk's cells, in the layout that load_decoded reads.
    CityFields::Decoded::Entry& e = d.values[field];
    e.chunks.push_back(CityFields::chunk_of(CityFields::cell_of({0.0, -30.0})));
    const auto full = static_cast<std::uint32_t>(t.city.fields.def(field).scale);
    for (int k = 0; k < CityFields::CHUNK * CityFields::CHUNK; ++k) {
        // Each cell takes two bytes, the low one first. A scale of 1000, for example, would go in
        // as 232 and then 3, since 3 * 256 + 232 = 1000.
        e.bytes.push_back(static_cast<std::uint8_t>(full & 0xff));
        e.bytes.push_back(static_cast<std::uint8_t>(full >> 8));
    }
    t.city.fields.load_decoded(d);
    // The water works has to be worked out again after both the pump and the polluted field are in
    // place. The assertion that follows keeps a fault in this setup from looking like a fault in
    // the health rule.
    t.city.water.recompute(t.city);
    ASSERT_TRUE(t.city.water.drinks_dirty(t.home));
    ++t.city.tick_count;
    t.city.services.step_cohorts(t.city);
    const auto a = static_cast<std::size_t>(adult);
    // The plain adult's 35 plus the 60 from dirty water gives 95. Happiness then falls from 150 to
    // 134, wholly through the larger sickness and death deductions.
    EXPECT_EQ(t.at("problem.sickness", a), 95);
    EXPECT_EQ(t.at("problem.death", a), 17);
    EXPECT_EQ(t.at("happiness", a), 160 - 23 - 1 - 2);  // dirty water is no term of its own
}

// A bare city with no roads or homes is enough, because the problems, terms and steps are
// registered when the city is built. The names here lack the "problem." prefix that their columns
// carry, and later problems may read earlier ones, so the order matters.
TEST(CohortPass, TheProblemColumnsComeInTheCitysRegistrationOrder) {
    City city;
    std::vector<std::string> names;
    for (const CityServices::Problem& p : city.services.problems()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sickness", "death", "dead", "crime", "fire", "schooling", "noise"}));
    std::vector<std::string> terms;
    for (const auto& [name, forms] : city.services.happiness_terms()) terms.push_back(name);
    EXPECT_EQ(terms, (std::vector<std::string>{"pollution", "taxes", "unemployment"}));
    ASSERT_EQ(city.services.cohort_steps().size(), 1U);
    EXPECT_EQ(city.services.cohort_steps().front().first, "study");
    // Each school service needs its own pupils test. A service added to SERVICES without one fails
    // here under its own name.
    for (const std::string_view school : ServiceEducation::SERVICES) {
        const std::int32_t s = city.services.service_index(school);
        ASSERT_GE(s, 0) << school;
        EXPECT_TRUE(city.services.services[static_cast<std::size_t>(s)].pupils) << school;
    }
}

// The rules' figures, each a case of one rule.
TEST(CohortRules, TheFiguresOfEveryRule) {
    struct Case {
        const char* what;
        std::int64_t got;
        std::int64_t want;
    };
    // Many cases come in pairs that show a slope or a share. Taxes move happiness by 2 a point
    // around 10 %: (10 - 0) * 2 = 20 and (10 - 25) * 2 = -30. Full cover leaves 18 of 90 sickness,
    // 38 of 96 fire risk and 41 of 206 crime. School levels run from 0 to 2, and -1 means that the
    // person does not study.
    const Case cases[] = {
        {"adult sickness", ServiceHealth::sickness_of(Age::ADULT, 0, 0), 35},
        {"adult death", ServiceHealth::death_of(Age::ADULT, 35), 13},
        {"senior sickness, no cover", ServiceHealth::sickness_of(Age::SENIOR, 0, 0), 90},
        {"senior death, no cover", ServiceHealth::death_of(Age::SENIOR, 90), 131},
        {"senior sickness, full cover", ServiceHealth::sickness_of(Age::SENIOR, 0, 255), 18},
        {"senior death, full cover", ServiceHealth::death_of(Age::SENIOR, 18), 88},
        {"sickness never above 255", ServiceHealth::sickness_of(Age::SENIOR, 400, 0), 255},
        {"health pollution", ServiceHealth::pollution_of(1.0, 1.0, 1.0), 180},
        {"taxes at 0 %", CityHappiness::taxes_of(0), 20},
        {"taxes at 10 %", CityHappiness::taxes_of(10), 0},
        {"taxes at 25 %", CityHappiness::taxes_of(25), -30},
        {"unemployment at 5 %", CityHappiness::unemployment_of(0.05, false), 0},
        {"unemployment at 100 %", CityHappiness::unemployment_of(1.0, false), -60},
        {"unemployment at 100 %, unemployed", CityHappiness::unemployment_of(1.0, true), -84},
        {"pollution in full", CityHappiness::pollution_of(1.0, 1.0, 1.0), -40},
        {"fire risk of a plain home", ServiceFire::risk_of(City::RESIDENTIAL, City::LOW, 1, 0), 18},
        {"fire risk of level-3 dense industry", ServiceFire::risk_of(City::INDUSTRIAL, City::HIGH, 3, 0), 96},
        {"... with full cover", ServiceFire::risk_of(City::INDUSTRIAL, City::HIGH, 3, 255), 38},
        {"noise heard in full", ServiceParks::noise_of(1.0, 0), 255},
        {"... with full parks", ServiceParks::noise_of(1.0, 255), 128},
        {"a child not at school", ServiceEducation::level(Age::CHILD, Edu::NONE, 0), 0},
        {"a young school leaver", ServiceEducation::level(Age::YOUNG, Edu::SCHOOL, 0), 1},
        {"a young student", ServiceEducation::level(Age::YOUNG, Edu::COLLEGE, 0), 2},
        {"a child with college", ServiceEducation::level(Age::CHILD, Edu::COLLEGE, 0), -1},
        {"an adult", ServiceEducation::level(Age::ADULT, Edu::NONE, 0), -1},
        {"one who stopped", ServiceEducation::level(Age::CHILD, Edu::NONE, ServiceEducation::DONE), -1},
        {"crime of an unemployed poor adult", ServicePolice::crime_of(0, true, Age::ADULT, 0.1, 0.0, 0), 206},
        {"... with full police cover", ServicePolice::crime_of(0, true, Age::ADULT, 0.1, 0.0, 255), 41},
        {"... aged young", ServicePolice::crime_of(0, true, Age::YOUNG, 0.1, 0.0, 0), 255},
        {"crime of a rich employed senior on dear land", ServicePolice::crime_of(2, false, Age::SENIOR, 0.0, 1.0, 0), 10},
        {"a full term at full cover", ServiceEducation::progress(0, 255, 1440, 1440), 254},
        {"no cover, no progress", ServiceEducation::progress(0, 0, 5000, 10), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(CohortPass, TaxesMoveEveryRowsHappiness) {
    Town t;
    const std::int64_t adult = t.first_row(Age::ADULT, Emp::EMPLOYED);
    ASSERT_GE(adult, 0);
    // Each call sets the tax, moves the clock and runs one step, which is a whole pass in a town
    // this small. The adult's byte is therefore fresh each time. It is widened to int so that it
    // compares with the plain sums below.
    const auto run = [&](std::int64_t tax) {
        (void)t.city.budget.set_tax(City::RESIDENTIAL, tax);
        ++t.city.tick_count;
        t.city.services.step_cohorts(t.city);
        return int{t.at("happiness", static_cast<std::size_t>(adult))};
    };
    // The 150 is the plain adult's 160 - 8 - 0 - 2 from the first test. No tax raises it to 170,
    // and 25 % lowers it to 120.
    EXPECT_EQ(run(0), 150 + 20);
    EXPECT_EQ(run(25), 150 - 30);
}

TEST(CohortPass, AnEmptyTableWritesNothingAndKeepsTheAverages) {
    City city;
    // Two calls are made because averages appear when a pass starts over, which takes a second
    // call. With no rows there is nothing to average: no column is added, the score stays at -1
    // and the cursor stays at 0.
    city.services.step_cohorts(city);
    city.services.step_cohorts(city);
    EXPECT_TRUE(city.households.fields.empty());
    EXPECT_TRUE(city.services.averages().empty());
    EXPECT_EQ(CityHappiness::score(city), -1);
    EXPECT_EQ(city.services.cohort_cursor(), 0);
}

TEST(CohortPass, TheColumnsAreSavedWithTheHouseholdsAndTheAveragesAreNot) {
    Town t;
    // One step would leave no averages yet, and the score has to be real here for its loss after
    // the load to mean anything.
    for (int i = 0; i < 3; ++i) {
        ++t.city.tick_count;
        t.city.services.step_cohorts(t.city);
    }
    ASSERT_NE(CityHappiness::score(t.city), -1);
    const CityHouseholds::Json saved = t.city.households.to_dict();
    const std::unique_ptr<CityHouseholds> read = CityHouseholds::from_dict(saved);
    ASSERT_TRUE(read);
    for (const std::string& name : t.city.services.columns()) {
        EXPECT_EQ(read->field(name), t.city.households.field(name)) << name;
    }
    // The study column is compared on its own because columns() lists just what the pass writes as
    // cover, problems and happiness. Losing it in a save would send pupils back to the start of
    // their level.
    EXPECT_EQ(read->field(ServiceEducation::STUDY), t.city.households.field(ServiceEducation::STUDY));
    EXPECT_EQ(read->to_dict().dump(), saved.dump());
    // Loading the services drops the averages and puts the cursor back to 0, even when the source
    // is the same object. The score is then -1 until a new pass has gone through the table.
    t.city.services.load_from(t.city.services);
    EXPECT_EQ(CityHappiness::score(t.city), -1);
    EXPECT_EQ(t.city.services.cohort_cursor(), 0);
}

// A primary school opposite the homes covers their road node in full.
TEST(CohortStudy, PrimarySchoolAtFullCoverFinishesAfter1446Ticks) {
    Town t;
    t.place("service.primary_school", -150.0);
    const std::int64_t child = t.first_row(Age::CHILD);
    ASSERT_GE(child, 0);
    const auto c = static_cast<std::size_t>(child);
    ASSERT_EQ(t.city.households.edu[c], Edu::NONE);
    ASSERT_EQ(t.city.services.coverage(t.city, "primary", t.home.value()), 255);
    const CityHouseholds& h = t.city.households;
    // The whole town is passed in each tick, so this child gains study on every round. All primary
    // pupils graduate, so the row is not split and the index c stays good. The limit of 2000 ends
    // the loop if the child never finishes.
    while (h.edu[c] == Edu::NONE && t.city.tick_count < 2000) {
        ++t.city.tick_count;
        t.city.services.step_cohorts(t.city);
        if (t.city.tick_count == 1) {
            EXPECT_EQ(t.at("problem.schooling", c), 0);
        }
    }
    // A term of 1440 ticks at full cover gives 254, one short of the 255 that finishes a level, so
    // the child needs a few ticks more.
    EXPECT_EQ(t.city.tick_count, 1446);
    EXPECT_EQ(h.edu[c], Edu::SCHOOL);
    EXPECT_EQ(t.at("study", c), 0);  // on to secondary school at once
    EXPECT_EQ(ServiceEducation::level_of(h, child), 1);
}

TEST(CohortStudy, WithoutASchoolAChildNeverProgressesAndCarriesItsNeed) {
    Town t;
    const std::int64_t child = t.first_row(Age::CHILD);
    ASSERT_GE(child, 0);
    // This is more than twice the 1446 ticks that suffice at full cover. With no cover the
    // progress is exactly 0, so no amount of time adds up to a level, and the need stays at 160
    // where full cover gives 0.
    for (int i = 0; i < 3000; ++i) {
        ++t.city.tick_count;
        t.city.services.step_cohorts(t.city);
    }
    EXPECT_EQ(t.at("study", static_cast<std::size_t>(child)), 0);
    EXPECT_EQ(t.at("problem.schooling", static_cast<std::size_t>(child)), 160);
    EXPECT_EQ(t.city.households.edu[static_cast<std::size_t>(child)], Edu::NONE);
}

// A row about to finish its level, by the graduates of that level: the
// rounding of each count is the row's own hash.
TEST(CohortStudy, GraduationRaisesSomeAndSplitsOffTheRest) {
    struct Case {
        const char* what;
        int age;
        int edu;
        const char* school;
        std::int32_t persons;
        std::int64_t graduates;  // percent
    };
    const Case cases[] = {
        {"ten students", Age::YOUNG, Edu::COLLEGE, "service.university", 10, 45},
        {"one pupil of secondary school", Age::CHILD, Edu::SCHOOL, "service.secondary_school", 1, 85},
        {"three primary pupils", Age::CHILD, Edu::NONE, "service.primary_school", 3, 100},
    };
    for (const Case& c : cases) {
        Town t;
        t.place(c.school, -150.0);
        CityHouseholds& h = t.city.households;
        // Any adult row will do, as it is turned into the wanted pupil by hand: age, education,
        // work and count are overwritten. Study is set to 254, so a single point more finishes the
        // level.
        const std::int64_t pick = t.first_row(Age::ADULT);
        ASSERT_GE(pick, 0);
        const auto r = static_cast<std::size_t>(pick);
        h.age[r] = static_cast<std::uint8_t>(c.age);
        h.edu[r] = static_cast<std::uint8_t>(c.edu);
        h.emp[r] = Emp::NOT_WORKING;
        h.count[r] = c.persons;
        h.add_field(ServiceEducation::STUDY)[r] = 254;
        // Asking for the cover brings the levels up to date, as the pass does first.
        ASSERT_GT(t.city.services.coverage(t.city, t.city.services.service_of(c.school), t.home.value()), 0) << c.what;
        const std::size_t rows = h.row_count();
        t.city.tick_count = 100;
        // The range holds just this one row. The last argument is the number of ticks a whole pass
        // takes, so the row gains 100 ticks' worth of study at once, enough to pass 255.
        ServiceEducation::study(t.city, static_cast<std::int32_t>(r), static_cast<std::int32_t>(r) + 1, 100);
        // The hash takes the age, education and count from the case and not from the row, because
        // study has already changed the row by now. Home and wealth are read from the row, as
        // graduation leaves them alone.
        const std::uint64_t hash = engine::stable_hash(
            {h.home[r].value(), static_cast<std::uint8_t>(c.age), static_cast<std::uint8_t>(c.edu), h.wealth[r], c.persons});
        // The hash adds 0 to 99 before the division, so the fraction is rounded up for a matching
        // share of rows. Ten students at 45 % give 450 plus that number: 4 graduates when it is
        // below 50, otherwise 5. Three primary pupils give 300 plus it, which is always 3.
        const std::int64_t up = (c.persons * c.graduates + static_cast<std::int64_t>(hash % 100)) / 100;
        const std::vector<std::uint8_t>& study = h.field(ServiceEducation::STUDY);
        // This can happen only to the single secondary pupil, when 85 plus the hash part stays
        // below 100. The row then keeps its level and count and is marked DONE, so it is not
        // taught again.
        if (up == 0) {
            EXPECT_EQ(h.row_count(), rows) << c.what;
            EXPECT_EQ(study[r], ServiceEducation::DONE) << c.what;
            EXPECT_EQ(h.edu[r], c.edu) << c.what;
            continue;
        }
        EXPECT_EQ(h.count[r], up) << c.what;
        EXPECT_EQ(h.edu[r], c.edu + 1) << c.what;
        EXPECT_EQ(study[r], 0) << c.what;
        // Those who fail go into a new row at the end of the table, with the old level and DONE.
        // With 4 of 10 rising, row r keeps 4 persons and the new row holds 6, so nobody is lost.
        if (up < c.persons) {
            ASSERT_EQ(h.row_count(), rows + 1) << c.what;
            EXPECT_EQ(h.count.back(), c.persons - up) << c.what;
            EXPECT_EQ(h.edu.back(), c.edu) << c.what;
            EXPECT_EQ(study.back(), ServiceEducation::DONE) << c.what;
        } else {
            EXPECT_EQ(h.row_count(), rows) << c.what;
        }
        if (c.persons == 10) {
            EXPECT_TRUE(up == 4 || up == 5) << up;
        }
        if (c.persons == 1 && c.graduates == 85) {
            EXPECT_EQ(up, (hash % 100) >= 15 ? 1 : 0);
        }
    }
}

// Within the pass the school rules read the slice's cover columns: every
// row's schooling need and the study it gains in the pass are what the
// per-row forms give for the city as it stood before its slice (a slice in
// which some row graduates is passed over: its rows may move).
TEST(CohortStudy, ThePassGivesWhatThePerRowFormsGive) {
    GrowingCity g(20260101);
    place_and_run(g,
                  {{"service.primary_school", {-100.0, -218.0}},
                   {"service.secondary_school", {-200.0, -218.0}},
                   {"service.university", {-150.0, 12.0}}},
                  1500);
    City& city = g.city;
    CityServices& services = city.services;
    CityHouseholds& h = city.households;
    h.ensure();
    std::int64_t checked = 0, moved = 0;
    for (int k = 0; k < 60; ++k) {
        const auto n = static_cast<std::int64_t>(h.row_count());
        ASSERT_GT(n, 0);
        // This repeats the pass's own choice of slice: a cursor at or past the last row starts
        // again from 0. The expected values must be taken for exactly the rows that the next step
        // handles.
        const std::int64_t start = services.cohort_cursor() >= n ? 0 : services.cohort_cursor();
        const std::int64_t end = std::min<std::int64_t>(n, start + CityServices::COHORT_SLICE);
        // The division rounds up, giving the ticks between two visits to the same row. A slice of
        // 1000 and 2500 rows, for instance, would make 3. Progress needs this number, because a
        // row gains the study of the whole wait in one visit.
        const std::int64_t ticks = (n + CityServices::COHORT_SLICE - 1) / CityServices::COHORT_SLICE;
        // The tick moves before the expected values are worked out, since progress depends on it
        // and the step below must see the same one.
        ++city.tick_count;
        services.prepare(city);  // the levels the pass reads
        std::vector<std::int64_t> need, study;
        bool graduates = false;
        // This has to be a copy, as the step below changes the column itself.
        const std::vector<std::uint8_t> before = h.field(ServiceEducation::STUDY);
        for (std::int64_t r = start; r < end; ++r) {
            const auto row = static_cast<std::int32_t>(r);
            const int l = ServiceEducation::level_of(h, row);
            need.push_back(ServiceEducation::schooling(city, row, 0));
            // The study column can be shorter than the table, in which case the rows past its end
            // count as 0.
            const std::int64_t was = static_cast<std::size_t>(r) < before.size() ? before[static_cast<std::size_t>(r)] : 0;
            const std::int64_t gain =
                l < 0 ? 0 : ServiceEducation::progress(l, ServiceEducation::school_cover(city, row, l), city.tick_count, ticks);
            study.push_back(was + gain);
            graduates = graduates || was + gain >= 255;
            if (gain > 0) ++moved;
        }
        services.step_cohorts(city);
        // The check comes after the step, so a slice with a graduate is left uncompared but the
        // cursor still moves on to the next one.
        if (graduates) continue;
        const std::vector<std::uint8_t>& schooling = h.field("problem.schooling");
        const std::vector<std::uint8_t>& after = h.field(ServiceEducation::STUDY);
        for (std::int64_t r = start; r < end; ++r) {
            // The expected lists start at 0 for the first row of the slice, while the columns are
            // indexed by the row's place in the whole table.
            const auto i = static_cast<std::size_t>(r - start);
            ASSERT_EQ(schooling[static_cast<std::size_t>(r)], need[i]) << "row " << r << " slice " << k;
            ASSERT_EQ(after[static_cast<std::size_t>(r)], study[i]) << "row " << r << " slice " << k;
            ++checked;
        }
    }
    // Slices may be passed over and rows may gain nothing, so these two counts make sure that the
    // comparisons really ran and that some study was gained.
    EXPECT_GT(checked, 1000);
    EXPECT_GT(moved, 0);
}

// The rows form of every problem, term and pupil test gives, row by row,
// what its per-row form gives, on every row of grown cities with services
// placed.
TEST(CohortRules, TheRowsFormsAgreeWithThePerRowFormsOnGrownCities) {
    for (const std::int64_t seed : {11, 20260101, 77}) {
        GrowingCity g(seed);
        for (const auto& [kind, at] : std::array<std::pair<const char*, glm::dvec2>, 4>{
                 {{"service.clinic", {-200.0, -218.0}},
                  {"service.primary_school", {-100.0, -218.0}},
                  {"service.fire_station", {0.0, -218.0}},
                  {"service.garden", {100.0, 12.0}}}}) {
            (void)g.city.utilities.place(g.city, kind, at);
        }
        // Crime too, which waits for the police stations' unlock.
        g.city.progression.mark_reached(g.city.progression.unlocked_by(ServicePolice::KEY)->id);
        g.run(1500);
        City& city = g.city;
        CityServices& services = city.services;
        city.households.ensure();
        const auto n = static_cast<std::int32_t>(city.households.row_count());
        ASSERT_GT(n, 0) << seed;
        std::int64_t checked = 0;
        for (std::int32_t start = 0; start < n; start += CityServices::COHORT_SLICE) {
            const std::int32_t end = std::min(n, start + CityServices::COHORT_SLICE);
            // The slice has to be begun before any rows form is called. It also fills slice_nodes,
            // which holds the road node of each row counted from start, and the cover below is
            // read through it.
            services.begin_slice(city, start, end);
            for (const CityServices::Problem& p : services.problems()) {
                std::vector<std::uint8_t> cover(static_cast<std::size_t>(end - start), 0);
                for (std::size_t i = 0; i < cover.size(); ++i) {
                    cover[i] = static_cast<std::uint8_t>(services.node_coverage(p.service, services.slice_nodes[i]));
                }
                ASSERT_TRUE(p.rows) << p.name;
                std::vector<std::int32_t> rows;
                p.rows(city, start, end, cover, rows);
                ASSERT_EQ(rows.size(), cover.size()) << p.name;
                for (std::int32_t r = start; r < end; ++r) {
                    const std::size_t i = static_cast<std::size_t>(r - start);
                    // Both forms are given the same cover byte and are compared as raw numbers.
                    // The limit to 0..255 is applied only when a pass stores the value.
                    ASSERT_EQ(rows[i], p.rate(city, r, cover[i])) << p.name << " row " << r << " seed " << seed;
                    ++checked;
                }
            }
            for (const auto& [name, forms] : services.happiness_terms()) {
                std::vector<std::int32_t> rows;
                // Each term carries a pair of forms: the second fills a whole slice, the first
                // answers for one row.
                forms.second(city, start, end, rows);
                for (std::int32_t r = start; r < end; ++r) {
                    ASSERT_EQ(rows[static_cast<std::size_t>(r - start)], forms.first(city, r)) << name << " row " << r;
                }
            }
            for (const CityServices::Service& s : services.services) {
                if (!s.pupils) continue;
                ASSERT_TRUE(s.pupil_rows) << s.name;
                std::vector<std::uint8_t> flags;
                s.pupil_rows(city, start, end, flags);
                ASSERT_EQ(flags.size(), static_cast<std::size_t>(end - start)) << s.name;
                for (std::int32_t r = start; r < end; ++r) {
                    // A flag is any nonzero byte, so it is turned into a truth value before it is
                    // compared with the per-row answer.
                    ASSERT_EQ(flags[static_cast<std::size_t>(r - start)] != 0, s.pupils(city, r)) << s.name << " row " << r;
                }
            }
        }
        EXPECT_GT(checked, 0);
    }
}

// A whole pass on a grown city writes, row by row, what the per-row forms
// give with the row's own cover column: also for a problem that builds on
// an earlier one of its slice (death on sickness). The problems named here
// read nothing the study step can move between the slices.
TEST(CohortPass, AWholePassWritesWhatThePerRowFormsGiveOnAGrownCity) {
    GrowingCity g(20260101);
    place_and_run(g, {{"service.clinic", {-200.0, -218.0}}, {"service.garden", {100.0, 12.0}}, {"service.fire_station", {0.0, -218.0}}},
                  6000);
    City& city = g.city;
    CityServices& services = city.services;
    CityHouseholds& h = city.households;
    h.ensure();
    const auto slices = (h.row_count() + CityServices::COHORT_SLICE - 1) / CityServices::COHORT_SLICE;
    // With a single slice the test could not show that the columns join up across slice borders,
    // so the city has to have grown past one.
    ASSERT_GT(slices, 1u) << h.row_count();
    // One step more than there are slices is needed, because the run may have left the cursor in
    // the middle of the table. With 3 slices and the cursor at the second, the steps go 2, 3, 1, 2
    // and so reach every row.
    for (std::size_t k = 0; k <= slices; ++k) services.step_cohorts(city);
    std::int64_t sick = 0;
    for (const std::string_view name : {"sickness", "death", "dead", "fire", "noise"}) {
        const auto p = std::find_if(services.problems().begin(), services.problems().end(),
                                    [name](const CityServices::Problem& q) { return q.name == name; });
        ASSERT_NE(p, services.problems().end()) << name;
        const std::vector<std::uint8_t>& column = h.field("problem." + std::string(name));
        const std::vector<std::uint8_t>* cover =
            p->service >= 0 ? &h.field("cover." + services.services[static_cast<std::size_t>(p->service)].name) : nullptr;
        ASSERT_EQ(column.size(), h.row_count()) << name;
        for (std::size_t r = 0; r < h.row_count(); ++r) {
            const std::int32_t c = cover != nullptr ? (*cover)[r] : 0;
            // The column holds bytes, so the pass limits a rate before storing it and the expected
            // value needs the same limit: a rate of 300 is stored as 255.
            ASSERT_EQ(std::int64_t{column[r]}, std::clamp<std::int64_t>(p->rate(city, static_cast<std::int32_t>(r), c), 0, 255))
                << name << " row " << r;
            if (name == "sickness" && column[r] > 0) ++sick;
        }
    }
    EXPECT_GT(sick, 0);
    // Outside a slice no column is offered.
    EXPECT_EQ(services.slice_column("problem.sickness"), nullptr);
}

}  // namespace
}  // namespace quarrow
