/*
 * Checks how the households' save section is read and written: each test starts from one small
 * valid section, changes a copy of it and passes that to from_dict, which gives a separate model
 * or refuses. Only a model it returned is loaded into the city, so a refusal cannot reach the live
 * households. What the section alone cannot tell, such as how many homes a building has, is asked
 * of the returned model with fits. The tests compare whole saved sections through saved, which
 * brings the model up to date before writing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "households_fixtures.hpp"

namespace quarrow {
namespace {

using namespace households_fixtures;
using H = CityHouseholds;

// The section in good names its buildings by id, so home, shop and good belong together and are
// made together in make; one of them renewed alone would leave the section pointing at other
// buildings.
struct HouseholdsSave : StreetCity {
    BuildingId home, shop;
    Json good;
    // The street comes first, since adding it after the buildings would take them away again.
    void SetUp() override {
        StreetCity::SetUp();
        make();
    }
    // Buildings put straight into the table go with the next road change: make them again after one.
    void make() {
        home = place(city, -100.0, 3, 0, City::RESIDENTIAL);
        shop = place(city, 100.0, 0, 7);
        // Row 0 is two adults working in the shop at job level 1, row 1 a child without a job. The
        // shop's slots by level, 2 + 4 + 1 + 0, add up to its 7 jobs.
        good = section({Row{home, H::Age::ADULT, 2, 1, H::Emp::EMPLOYED, shop, 1, 2},
                        Row{home, H::Age::CHILD, 0, 1, H::Emp::NOT_WORKING, {}, 0, 1}},
                       {{shop, {2, 4, 1, 0}}});
        // One value for each row, in row order: 12 for the adults, 200 for the child.
        good["fields"]["happiness"] = Json{{"default", 160}, {"values", {12, 200}}};
    }
};

TEST_F(HouseholdsSave, ASectionRoundTrips) {
    load(city, good);
    const Json d = saved(city.households);
    auto back = H::from_dict(d);
    ASSERT_TRUE(back);
    city.households.load_from(*back);
    // The second save is held against the first, so anything lost or altered by reading a written
    // section back shows here.
    EXPECT_EQ(saved(city.households), d);
    EXPECT_EQ(d["job_slots"], (Json{2, 4, 1, 0}));
    // Workers filled, then slots: the 2 adults of row 0 out of 7.
    EXPECT_EQ(city.households.workers(shop), (std::pair<std::int64_t, std::int64_t>{2, 7}));
    EXPECT_EQ(city.households.field("happiness"), (std::vector<std::uint8_t>{12, 200}));
    EXPECT_EQ(city.households.audit(), "");
    EXPECT_FALSE(d.contains("partial"));  // the home is full
}

TEST_F(HouseholdsSave, PartlyLivedInHomesKeepTheirHouseholds) {
    connect();
    // Joining the outside added roads, so the buildings and the section naming them are made anew
    // before the section is copied.
    make();
    Json d = good;
    // A flat list of building id and households living there, in pairs. With 2 of the 3 homes
    // lived in, 1 stays free.
    d["partial"] = Json{home.value(), 2};
    load(city, d);
    EXPECT_EQ(city.households.households_in(home), 2);
    EXPECT_EQ(city.households.free_homes(), 1);
    EXPECT_EQ(saved(city.households)["partial"], (Json{home.value(), 2}));
}

TEST_F(HouseholdsSave, DamagedSectionsAreRefusedAndTheLiveModelStays) {
    load(city, good);
    const Json live = saved(city.households);
    EXPECT_EQ(H::DAMAGED, "The save's households are damaged.");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Added in 64 bits, as the sum, 2147483648, does not fit in 32.
    const std::int64_t above = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    using Edit = std::function<void(Json&)>;
    struct Case {
        const char* what;
        Edit edit;
    };
    const std::vector<Case> cases{
        {"layout 2", [](Json& d) { d["layout"] = 2; }},
        {"no layout", [](Json& d) { d.erase("layout"); }},
        {"home no list", [](Json& d) { d["home"] = 5; }},
        {"a short column", [](Json& d) { d["edu"].erase(d["edu"].size() - 1); }},
        {"a long column", [](Json& d) { d["count"].push_back(1); }},
        {"a missing column", [](Json& d) { d.erase("wealth"); }},
        {"age 4", [](Json& d) { d["age"][0] = 4; }},
        {"edu -1", [](Json& d) { d["edu"][0] = -1; }},
        {"wealth 3", [](Json& d) { d["wealth"][0] = 3; }},
        {"emp 3", [](Json& d) { d["emp"][0] = 3; }},
        {"job level 4", [](Json& d) { d["job_edu"][0] = 4; }},
        {"count 0", [](Json& d) { d["count"][0] = 0; }},
        {"count above 2^31 - 1", [&](Json& d) { d["count"][0] = above; }},
        {"count 1.5", [](Json& d) { d["count"][0] = 1.5; }},
        {"count not finite", [&](Json& d) { d["count"][0] = nan; }},
        {"home not finite", [&](Json& d) { d["home"][0] = inf; }},
        {"count a text", [](Json& d) { d["count"][0] = "2"; }},
        {"job_ids no list", [](Json& d) { d["job_ids"] = Json::object(); }},
        {"seven slots for two sites",
         [](Json& d) {
             // Two sites take four slots each, 8 in all; this list is one short.
             d["job_ids"] = Json{5, 6};
             d["job_slots"] = Json{1, 1, 1, 1, 1, 1, 1};
         }},
        {"a site id twice",
         [](Json& d) {
             // Eight slots are the right number for two sites, which leaves the repeated id as the
             // only fault.
             d["job_ids"] = Json{5, 5};
             d["job_slots"] = Json{1, 1, 1, 1, 1, 1, 1, 1};
         }},
        {"a site id of 0", [](Json& d) { d["job_ids"][0] = 0; }},
        {"a site id below 0", [](Json& d) { d["job_ids"][0] = -1; }},
        {"slots above 2^31 - 1", [&](Json& d) { d["job_slots"][0] = above; }},
        {"slots not whole", [](Json& d) { d["job_slots"][0] = 0.25; }},
        {"a field no object", [](Json& d) { d["fields"]["happiness"] = 3; }},
        {"a field's values short", [](Json& d) { d["fields"]["happiness"]["values"] = Json{1}; }},
        {"a field's values no list", [](Json& d) { d["fields"]["happiness"]["values"] = 1; }},
        {"partial odd", [](Json& d) { d["partial"] = Json{1, 2, 3}; }},
        {"partial no list", [](Json& d) { d["partial"] = 4; }},
        {"partial households 0", [](Json& d) { d["partial"] = Json{1, 0}; }},
        {"cursor not whole", [](Json& d) { d["cursor"] = 0.5; }},
        // Row 1 is a child: children never work.
        {"a child with a job", [&](Json& d) { d["job"][1] = shop.value(); }},
        {"a child employed",
         [&](Json& d) {
             // The job is a real one with room, so it is the child's age that has the row refused.
             d["emp"][1] = H::Emp::EMPLOYED;
             d["job"][1] = shop.value();
         }},
        {"a child employed without a job", [](Json& d) { d["emp"][1] = H::Emp::EMPLOYED; }},
        {"a child looking for work", [](Json& d) { d["emp"][1] = H::Emp::UNEMPLOYED; }},
    };
    // Every case edits its own copy of good, so no fault carries over to the next.
    for (const Case& c : cases) {
        Json d = good;
        c.edit(d);
        EXPECT_FALSE(H::from_dict(d)) << c.what;
        EXPECT_EQ(saved(city.households), live) << c.what;
    }
}

TEST_F(HouseholdsSave, APartlyLivedInHomeHoldsNoMoreHouseholdsThanItsHomes) {
    struct Case {
        std::int64_t id, households;
        bool fits;
    };
    // The home has 3 homes; a building that is gone is no home to hold any.
    for (const Case c : {Case{home.value(), 1, true}, Case{home.value(), 3, true}, Case{home.value(), 4, false},
                         Case{home.value(), 2'000'000'000, false}, Case{shop.value(), 1, false},
                         Case{987654, 50, true}}) {
        Json d = good;
        d["partial"] = Json{c.id, c.households};
        // Reading accepts even 4 households for 3 homes, because the section does not hold the
        // building's homes; only fits, given the buildings, can refuse them.
        const auto h = H::from_dict(d);
        ASSERT_TRUE(h) << c.id << " " << c.households;
        EXPECT_EQ(h->fits(city.buildings), c.fits) << c.id << " " << c.households;
    }
    // Without a partial list there is no count to exceed.
    EXPECT_TRUE(H::from_dict(good)->fits(city.buildings));
}

// Unlike the damage above, these values have a plain replacement, so the section is read and the
// model holds the corrected ones.
TEST_F(HouseholdsSave, LoadingCorrectsWhatItCan) {
    Json d = good;
    d["job_slots"][1] = -3;             // negative slots
    d["cursor"] = 99;                   // beyond the rows
    d["fields"] = 7;                    // no object: ignored
    d["job_edu"][1] = 2;                // a level without job
    d["emp"][0] = H::Emp::EMPLOYED;
    d["job"][0] = 0;                    // employed without job
    d["count"][0] = 2.0;                // a whole real
    auto h = H::from_dict(d);
    ASSERT_TRUE(h);
    // Row 0 claimed work but named no job, so its adults become unemployed; the child stays not
    // working.
    EXPECT_EQ(h->emp, (std::vector<std::uint8_t>{H::Emp::UNEMPLOYED, H::Emp::NOT_WORKING}));
    EXPECT_EQ(h->job, (std::vector<BuildingId>{BuildingId::none(), BuildingId::none()}));
    // Both levels fall to 0: row 1 never had a job, and row 0 lost the claim to one, with its
    // level 1.
    EXPECT_EQ(h->job_edu, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(h->slots, (std::vector<std::int32_t>{2, 0, 1, 0}));
    // 99 is brought down to the number of rows, 2.
    EXPECT_EQ(h->cursor, 2);
    EXPECT_TRUE(h->fields.empty());
    // A real number passes when it is whole: 2.0 is read as 2, while 1.5 is refused above.
    EXPECT_EQ(h->count[0], 2);
    // Rows over a site's slots lose their jobs on loading.
    Json over = good;
    // Five workers at job level 1 exceed that level's 4 slots, though the shop has 7 in all. The
    // whole row loses its job, not just the one person too many, so nobody is employed.
    over["count"][0] = 5;
    load(city, over);
    EXPECT_EQ(city.households.employed(), 0);
    EXPECT_EQ(city.households.audit(), "");
}

}  // namespace
}  // namespace quarrow
