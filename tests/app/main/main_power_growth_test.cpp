// A town grown in the main scene that outgrows its one power plant: the
// buildings the plant cannot serve go dark, decline warns about them and
// abandons them; a second plant and a power line bring the shells back. The
// same seed and edits give the same city, down to a stable hash of its state.
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
#include "app/ui/notices.hpp"
#include "app/utilities/city_power.hpp"
#include "engine/core/stable_hash.hpp"
#include "tests/app/city/growing_city.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::MainSceneTest;

constexpr double HALF = 250.0;       // the grid runs from -HALF to HALF both ways
constexpr double SPACING = 100.0;
constexpr int MAX_TICKS = 12000;
constexpr int AFTER = 2 * CityDecline::DECLINE_TICKS;  // ticks watched once every building is lit

// When each part of the story first happened, in ticks of the city.
struct Story {
    std::int64_t unpowered = -1;
    std::int64_t warned = -1;
    std::int64_t abandoned = -1;
    std::int64_t recovered = -1;  // the first shell back
    std::int64_t joined = -1;     // the second plant and its line placed
    std::int64_t lit = -1;        // every building powered again, no shell left
    std::int64_t abandoned_total = 0;  // by the end of the run
    bool operator==(const Story&) const = default;
    friend void PrintTo(const Story& s, std::ostream* out) {
        *out << "unpowered " << s.unpowered << ", warned " << s.warned << ", abandoned " << s.abandoned
             << ", recovered " << s.recovered << ", joined " << s.joined << ", lit " << s.lit << ", abandoned in all "
             << s.abandoned_total;
    }
};

class PowerGrowth : public MainSceneTest {
protected:
    City& city() { return scene_->city; }
    CityPower& power() { return city().power; }
    std::int64_t abandoned_at_join = 0;

    // An edit through the scene's undo history, as the tool makes it.
    template <typename Edit>
    void edit(const char* what, Edit&& fn) {
        const auto r = scene_->history.run(std::forward<Edit>(fn));
        ASSERT_TRUE(r.ok) << what << ": " << r.error;
    }
    void road(glm::dvec2 a, glm::dvec2 b) {
        edit("road", [&] { return city().add_road(std::vector<glm::dvec2>{a, b}); });
    }

    // A flat map, a street grid joined to the outside, homes to the west,
    // shops in the middle and industry to the east; power needed from the
    // start (the village's unlocks), a single wind turbine and a landfill south
// of the grid.
    void lay_out() {
        City& c = city();
        c.set_terrain(CityTerrain());
        if (!c.outside_node()) (void)c.add_outside_connection();
        for (const char* m : {"hamlet", "village"}) ASSERT_TRUE(c.progression.mark_reached(m)) << m;
        ASSERT_TRUE(CityPower::required(c));
        for (double k = -HALF; k <= HALF; k += SPACING) {
            road({-HALF, k}, {HALF, k});
            road({k, -HALF}, {k, HALF});
        }
        // The stub's inner end joined straight to the grid's edge.
        const knotwork::SegmentId stub = c.node_segments(c.outside_node()).at(0);
        glm::dvec2 inner = c.node_position(c.outside_node());
        for (const knotwork::NodeId end : c.segment_ends(stub)) {
            if (end != c.outside_node()) inner = c.node_position(end);
        }
        const glm::dvec2 edge = glm::clamp(inner, glm::dvec2(-HALF), glm::dvec2(HALF));
        if (glm::distance(inner, edge) > 1.0) road(inner, edge);
        std::vector<std::int32_t> homes, shops, industry;
        for (std::size_t i = 0; i < c.plots->count(); ++i) {
            const double x = c.plots->centre[i].x;
            (x < -50.0 ? homes : x < 100.0 ? shops : industry).push_back(static_cast<std::int32_t>(i));
        }
        edit("homes", [&] { return c.paint_zone(homes, City::RESIDENTIAL, City::MEDIUM); });
        edit("shops", [&] { return c.paint_zone(shops, City::COMMERCIAL); });
        edit("industry", [&] { return c.paint_zone(industry, City::INDUSTRIAL); });
        edit("wind turbine", [&] { return c.utilities.place(c, "power.wind", {-150.0, -HALF - 12.0}); });
        ASSERT_EQ(power().plant_ids.size(), 1u);
        // The village needs its waste taken away too: a landfill by the south street.
        edit("landfill", [&] { return c.utilities.place(c, "garbage.landfill", {100.0, -HALF - 30.0}); });
    }

    // A coal plant by a road of its own east of the grid, and a line from
    // that road to the grid's south-east corner.
    void join_second_plant() {
        City& c = city();
        road({HALF + 150.0, -HALF - 60.0}, {HALF + 150.0, -HALF + 60.0});
        edit("coal plant", [&] { return c.utilities.place(c, "power.coal", {HALF + 180.0, -HALF}); });
        edit("line", [&] { return c.utilities.place_line(c, "power.line", {HALF + 150.0, -HALF}, {HALF, -HALF}); });
        ASSERT_EQ(power().plant_ids.size(), 2u);
    }

    // The whole story from a new city's first tick; answers when each part
    // of it came.
    Story play() {
        Story s;
        City& c = city();
        scene_->flows.threaded = false;  // adoption must not depend on timing
        lay_out();
        if (HasFatalFailure()) return s;
        std::int64_t warnings = 0;
        auto counted = c.decline.warned.connect_scoped([&](BuildingId, UtilitySet lacks) {
            if (lacks.has(Utility::POWER)) ++warnings;
        });
        const std::int64_t start = c.tick_count;
        std::int64_t after_lit = 0;
        while (c.tick_count - start < MAX_TICKS && after_lit < AFTER) {
            scene_->sim.tick();
            const std::int64_t t = c.tick_count - start;
            const CityPower::Totals now = power().totals();
            if (s.unpowered < 0 && now.unpowered > 0) s.unpowered = t;
            if (s.warned < 0 && warnings > 0) s.warned = t;
            if (s.abandoned < 0 && c.decline.total_abandoned > 0) s.abandoned = t;
            if (s.recovered < 0 && c.decline.total_recovered > 0) s.recovered = t;
            // A month after the first abandonment the player joins a second
            // plant; until then the town stays short of power.
            if (s.joined < 0 && s.abandoned >= 0 && t >= s.abandoned + CitySim::MONTH_TICKS) {
                EXPECT_GT(now.unpowered, 0);
                join_second_plant();
                if (HasFatalFailure()) return s;
                s.joined = t;
                abandoned_at_join = c.decline.total_abandoned;
            }
            if (s.joined < 0) continue;
            if (s.lit < 0 && now.unpowered == 0 && c.decline.abandoned_count() == 0 && !power().dirty()) s.lit = t;
            if (s.lit >= 0) {
                // Lit, it stays lit.
                ++after_lit;
                EXPECT_EQ(now.unpowered, 0) << t;
            }
        }
        s.abandoned_total = c.decline.total_abandoned;
        return s;
    }

    std::uint64_t state_hash() {
        engine::StableHasher h;
        add_city_state(h, city(), scene_->sim);
        h.add(city().decline.to_dict().dump()).add(power().to_dict().dump());
        const CityPower::Totals t = power().totals();
        h.add(t.supply).add(t.demand).add(t.served).add(t.unpowered);
        return h.digest();
    }
};

TEST_F(PowerGrowth, ATownOutgrowsItsPlantDeclinesAndComesBackWithASecondPlantTheSameWayTwice) {
    MainScene::Options options;
    options.seeds = [] { return std::int64_t{7}; };
    open(std::move(options));
    scene_->new_city();
    const Story a = play();
    ASSERT_FALSE(HasFatalFailure());
    SCOPED_TRACE(::testing::PrintToString(a));
    // Dark buildings first, the warning a month later, the abandonment a month after that.
    ASSERT_GE(a.unpowered, 0);
    ASSERT_GE(a.warned, a.unpowered + CityDecline::WARN_TICKS - 10);
    ASSERT_GE(a.abandoned, a.unpowered + CityDecline::DECLINE_TICKS - 10);
    ASSERT_GE(a.abandoned, a.warned);
    // A shell needs no power, so it comes back while the grid has any;
    // then it wants power again and the town stays short.
    ASSERT_GT(a.recovered, a.abandoned);
    // The second plant and its line: within a month every building has
    // power, no shell is left, and none is abandoned any more.
    ASSERT_GT(a.lit, a.joined);
    EXPECT_LE(a.lit, a.joined + CityDecline::WARN_TICKS);
    EXPECT_EQ(a.abandoned_total, abandoned_at_join);
    EXPECT_GT(city().decline.total_recovered, 0);
    EXPECT_EQ(power().totals().unpowered, 0);
    EXPECT_GT(power().totals().served, 600);  // more than the wind turbine gives
    EXPECT_GT(city().population(), 0);
    const std::uint64_t first = state_hash();
    const std::int64_t people = city().population();

    // The same seed and edits in a new city give the same story and the same city.
    scene_->new_city();
    const Story b = play();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(b, a);
    EXPECT_EQ(city().population(), people);
    EXPECT_EQ(state_hash(), first);
}

}  // namespace
}  // namespace quarrow
