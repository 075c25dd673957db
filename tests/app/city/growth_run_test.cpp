// A headless city grows by itself: a street grid joined to the outside with
// residential, commercial and industrial zones, and the clock running until
// more than a thousand people live there. The same seed and edits must give
// the same city, down to a stable hash of its whole state.
#include <gtest/gtest.h>

#include <cstdint>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "app/fields/building_feeds.hpp"
#include "app/traffic/city_flows.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

TEST(GrowthRun, AZonedGridGrowsPastAThousandPeopleTheSameWayTwice) {
    constexpr int SLICE = 500;
    constexpr int MAX_TICKS = 40000;
    auto a = std::make_unique<GrowingCity>(20260101);
    ASSERT_NE(a->city.outside_node(), knotwork::NodeId::none());
    ASSERT_GT(a->city.vacant_plots().size(), 100U);
    const int ticks = a->grow_past(1000, MAX_TICKS, SLICE);
    GrowingCity& g = *a;
    EXPECT_GT(g.city.population(), 1000) << "after " << ticks << " ticks";
    EXPECT_GT(g.sites_opened, 0);
    EXPECT_GT(g.city.construction.total_built, 0);
    for (int zone = index(City::RESIDENTIAL); zone <= index(City::INDUSTRIAL); ++zone) {
        bool built = false;
        for (std::size_t r = 0; r < g.city.buildings.count(); ++r) {
            built = built || (index(g.city.buildings.zone[r]) == zone && !g.city.construction.is_site(g.city.buildings.ids[r]));
        }
        EXPECT_TRUE(built) << "zone " << zone;
    }
    EXPECT_NE(g.city.money, g.money_at_start);
    EXPECT_NE(g.sim.last_income, 0.0);
    ASSERT_FALSE(g.ledger.month_ends.empty());
    EXPECT_EQ(g.ledger.month_ends.front(), CitySim::MONTH_TICKS);
    EXPECT_EQ(static_cast<std::int64_t>(g.ledger.month_ends.size()), g.city.tick_count / CitySim::MONTH_TICKS);
    // The month ends closed the budget's own ledger.
    EXPECT_GT(g.city.budget.last_month.at("tax_residential"), 0.0);
    EXPECT_GT(g.city.budget.last_month.at("roads"), 0.0);

    // The same seed and edits, run again, give the same city.
    GrowingCity b(20260101);
    b.run(ticks);
    EXPECT_EQ(b.city.population(), g.city.population());
    EXPECT_EQ(b.state_hash(), g.state_hash());
    // Another seed grows another city.
    GrowingCity c(7);
    c.run(2000);
    GrowingCity d(20260101);
    d.run(2000);
    EXPECT_NE(c.state_hash(), d.state_hash());
}

// The clock at speed 3 with the traffic scheduler, as the game runs it
// (here on the main thread, so that adoption cannot depend on timing), with
// a few city services placed: the roads, shops and industry paint land
// value, so buildings rise to levels 2 and 3, and the same seed and edits
// give the same city.
struct FastCity : GrowingCity {
    CityFlows flows{city};
    explicit FastCity(std::int64_t seed) : GrowingCity(seed) {
        sim.flows = &flows;
        sim.set_speed(3);
        // A clinic, a police station and a garden among the first streets.
        for (const auto& [kind, at] : std::array<std::pair<const char*, glm::dvec2>, 3>{
                 {{"service.clinic", {-200.0, -218.0}}, {"service.police_station", {0.0, -218.0}}, {"service.garden", {100.0, 12.0}}}}) {
            const FacilityStore::Placed placed = city.utilities.place(city, kind, at);
            EXPECT_TRUE(placed.ok) << kind << ": " << placed.error;
        }
    }
    void play(int ticks) {
        while (city.tick_count < ticks) ASSERT_EQ(sim.advance(CitySim::STEP), 3);
    }
    std::array<int, 4> levels() const {
        std::array<int, 4> n{};
        for (const int l : city.buildings.level) ++n[static_cast<std::size_t>(l)];
        return n;
    }
};

TEST(GrowthRun, LandValueIsPaintedAndBuildingsRiseToLevelsTwoAndThree) {
    constexpr int TICKS = 4200;
    auto a = std::make_unique<FastCity>(20260101);
    a->play(TICKS);
    const CityFields& f = a->city.fields;
    EXPECT_GT(f.total(f.index("land_value")), 0);
    EXPECT_GT(f.total(f.index("noise")), 0);
    EXPECT_GT(f.total(f.index("air_pollution")), 0);
    ASSERT_NE(a->city.traffic, nullptr);
    const std::array<int, 4> levels = a->levels();
    EXPECT_GT(levels[2], 0);
    EXPECT_GT(levels[3], 0);

    auto b = std::make_unique<FastCity>(20260101);
    b->play(TICKS);
    EXPECT_EQ(b->levels(), levels);
    EXPECT_EQ(b->state_hash(), a->state_hash());
}

// A field's sources are rebuilt only when what feeds it moved (the key of
// its inputs) or a mark made every field stale: the growing city with its
// traffic keeps, turn by turn, the very sources of a city that rebuilds
// every field from nothing at every turn.
TEST(GrowthRun, FieldSourcesKeptByTheirInputsEqualSourcesRebuiltAtEveryTurn) {
    constexpr int TICKS = 2400;
    auto kept = std::make_unique<FastCity>(20260101);
    auto rebuilt = std::make_unique<FastCity>(20260101);
    const std::vector<std::int32_t>& fields = kept->city.fields.diffusing();
    std::int64_t industry = 0;
    std::int64_t shops = 0;
    while (kept->city.tick_count < TICKS) {
        rebuilt->sim.mark_sources_dirty();
        // Nor does it keep anything of earlier turns: the roads' painting
        // and points, and the buildings that feed the fields, are worked
        // out afresh (in row order) every time.
        rebuilt->city.fields.source_cache.clear();
        rebuilt->city.fields.road_cells.clear();
        rebuilt->city.fields.building_feeds = BuildingFeeds{};
        ASSERT_EQ(kept->sim.advance(CitySim::STEP), 3);
        ASSERT_EQ(rebuilt->sim.advance(CitySim::STEP), 3);
        for (const std::int32_t i : fields) {
            ASSERT_EQ(kept->city.fields.sources(i), rebuilt->city.fields.sources(i))
                << kept->city.fields.def(i).name << " at tick " << kept->city.tick_count;
        }
        industry = kept->city.buildings.jobs_in(City::INDUSTRIAL);
        shops = kept->city.buildings.jobs_in(City::COMMERCIAL);
    }
    // What feeds the fields moved on the way.
    EXPECT_GT(industry, 0);
    EXPECT_GT(shops, 0);
    EXPECT_GT(kept->flows.assigns, 1);
    EXPECT_EQ(kept->state_hash(), rebuilt->state_hash());
}

// Preparing between ticks, as a city made in one go does before its first,
// changes nothing a tick computes: the growing city with its services and
// traffic, prepared before every step of the clock, runs as its twin that
// never is.
TEST(GrowthRun, ACityPreparedBetweenTicksRunsAsItsTwinThatNeverIs) {
    constexpr int TICKS = 1500;
    auto prepared = std::make_unique<FastCity>(20260101);
    auto plain = std::make_unique<FastCity>(20260101);
    while (prepared->city.tick_count < TICKS) {
        prepared->sim.prepare();
        ASSERT_EQ(prepared->sim.advance(CitySim::STEP), 3);
        ASSERT_EQ(plain->sim.advance(CitySim::STEP), 3);
    }
    EXPECT_GT(prepared->city.construction.total_built, 0);
    EXPECT_GT(prepared->flows.assigns, 1);
    EXPECT_EQ(prepared->state_hash(), plain->state_hash());
}

}  // namespace
}  // namespace quarrow
