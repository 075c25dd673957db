// A building put up again in place or taken away changes only the plots
// around it (and around the building moved into its row), so only those are
// worked out again. Whatever the edits, every plot must hold what working
// out every plot from the buildings and the facilities gives, also where
// wide buildings share plots and the later row wins them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/rng.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

std::vector<BuildingId> entries(const City& city) {
    std::vector<BuildingId> out;
    for (std::size_t i = 0; i < city.plots->count(); ++i) out.push_back(city.plot_building(static_cast<std::int32_t>(i)));
    return out;
}

// Every plot worked out from scratch: restoring the city's own snapshot lays
// out the plots again and checks every building (none may go: the edits
// below only keep buildings that fit).
std::vector<BuildingId> worked_out_whole(City& city) {
    const std::size_t count = city.buildings.count();
    EXPECT_TRUE(city.restore(city.snapshot())) << city.restore_error();
    EXPECT_EQ(city.buildings.count(), count) << "the full check took buildings away";
    return entries(city);
}

// The plots as the edits left them, then as the full work-out gives them
// (in that order: the work-out starts afresh).
void expect_worked_out(City& city, const std::string& what) {
    const std::vector<BuildingId> kept = entries(city);
    ASSERT_EQ(kept, worked_out_whole(city)) << what;
}

BuildingId any_building(const City& city, engine::Rng& rng) {
    return city.buildings.ids[rng.below(city.buildings.count())];
}

TEST(CityOccupancy, EditsInPlaceGiveWhatWorkingOutEveryPlotGives) {
    GrowingCity g(20260101);
    City& city = g.city;
    g.run(4000);
    ASSERT_GT(city.buildings.count(), 20U);
    // Wide buildings on neighbouring plots, each reaching over the next
    // one's plot; they are the last rows, so removals move them.
    const std::vector<std::int32_t> vacant = city.vacant_plots();
    for (std::size_t k = 0; k < vacant.size() && k < 40; ++k) {
        (void)city.add_building(vacant[k], {.size = {2.5 * CityPlots::FRONTAGE, 10.0}, .homes = 2});
    }
    (void)city.utilities.place(city, "service.clinic", city.plots->centre[static_cast<std::size_t>(vacant.back())]);
    // The full check takes away the wide buildings that reach out of their
    // zone; the rest share plots with their neighbours.
    ASSERT_TRUE(city.restore(city.snapshot()));
    ASSERT_GT(city.buildings.count(), 20U);
    expect_worked_out(city, "before the edits");

    struct Edit {
        const char* name;
        void (*apply)(City&, engine::Rng&);
    };
    const Edit edits[] = {
        {"one put up again",
         [](City& c, engine::Rng& rng) {
             const BuildingId id = any_building(c, rng);
             (void)c.replace_building(id, c.homes(id), c.jobs(id) + 1);
         }},
        {"a batch put up again, the last row among them",
         [](City& c, engine::Rng& rng) {
             std::vector<City::Refit> refits{{c.buildings.ids.back(), 1, 0}};
             for (int k = 0; k < 6; ++k) refits.push_back({any_building(c, rng), 0, 0});
             (void)c.replace_buildings(refits);
         }},
        {"every building put up again at once (past the boxes worth working out alone)",
         [](City& c, engine::Rng&) {
             std::vector<City::Refit> refits;
             for (const BuildingId id : c.buildings.ids) refits.push_back({id, c.homes(id), c.jobs(id)});
             (void)c.replace_buildings(refits);
         }},
        {"one taken away", [](City& c, engine::Rng& rng) { (void)c.remove_building(any_building(c, rng)); }},
        {"a batch taken away, the last row and a repeat among them",
         [](City& c, engine::Rng& rng) {
             const BuildingId twice = any_building(c, rng);
             const std::vector<BuildingId> ids{twice, c.buildings.ids.back(), any_building(c, rng), twice};
             c.remove_buildings(ids);
         }},
    };
    engine::Rng rng(9);
    for (int step = 0; step < 120 && city.buildings.count() > 8; ++step) {
        const Edit& edit = edits[rng.below(std::size(edits))];
        edit.apply(city, rng);
        expect_worked_out(city, "step " + std::to_string(step) + ": " + edit.name);
        if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure()) return;
    }
}

}  // namespace
}  // namespace quarrow
