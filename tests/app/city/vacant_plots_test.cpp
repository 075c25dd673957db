// The vacant plots the growth draws from are kept as buildings take plots
// rather than found by a scan of every plot each tick: whatever happens to
// the city, they must be what such a scan finds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/city/city_history.hpp"
#include "engine/core/rng.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

std::vector<std::int32_t> scan(const City& city) {
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < city.plots->count(); ++i) {
        const auto plot = static_cast<std::int32_t>(i);
        if (city.plot_building(plot).is_none() && city.plot_zone(plot) != City::NONE) out.push_back(plot);
    }
    return out;
}

std::int32_t any_plot(const City& city, engine::Rng& rng) {
    return static_cast<std::int32_t>(rng.below(city.plots->count()));
}

TEST(VacantPlots, AlwaysEqualAScanOfEveryPlot) {
    GrowingCity g(20260101);
    City& city = g.city;
    CityHistory history(city);
    engine::Rng rng(5);
    std::vector<std::string> done;
    ASSERT_EQ(city.vacant_plots(), scan(city));
    for (int step = 0; step < 400; ++step) {
        const std::uint64_t op = rng.below(10);
        switch (op) {
            case 0:
            case 1: g.run(static_cast<int>(rng.range(1, 60))); break;  // sites open and finish
            case 2: {  // a building goes
                if (city.buildings.count() == 0) break;
                (void)city.remove_building(city.buildings.ids[rng.below(city.buildings.count())]);
                break;
            }
            case 3: {  // zones painted over, or taken away
                std::vector<std::int32_t> some;
                const std::int32_t first = any_plot(city, rng);
                for (std::int32_t k = 0; k < 6; ++k) some.push_back((first + k) % static_cast<std::int32_t>(city.plots->count()));
                (void)city.paint_zone(some, static_cast<City::Zone>(rng.range(0, 3)), static_cast<City::Density>(rng.range(0, 2)));
                break;
            }
            case 4: {  // a house put straight on a plot
                const std::vector<std::int32_t> vacant = city.vacant_plots();
                if (!vacant.empty()) (void)city.add_building(vacant[rng.below(vacant.size())], City::BuildingOrder{.size = {10.0, 12.0}, .homes = 4});
                break;
            }
            case 5: {  // a dead end into a block, or a road taken away
                const glm::dvec2 at{rng.real(-250.0, 250.0), rng.real(-250.0, 250.0)};
                add_or_remove_road(city, history, rng, at, 60.0);
                break;
            }
            case 6: (void)history.undo(); break;
            case 7: (void)history.redo(); break;
            case 8: {  // a facility over plots
                const glm::dvec2 at = city.plots->centre[static_cast<std::size_t>(any_plot(city, rng))];
                (void)city.utilities.place(city, rng.below(2) == 0 ? "service.clinic" : "service.garden", at);
                break;
            }
            default: rebuild_one(city, rng); break;  // buildings put up again in place
        }
        ASSERT_EQ(city.vacant_plots(), scan(city)) << "step " << step << " op " << op;
    }
    EXPECT_GT(city.construction.total_built, 0);
    EXPECT_GT(city.building_count(), 0U);
    EXPECT_FALSE(city.vacant_plots().empty());
}

}  // namespace
}  // namespace quarrow
