#pragma once
// A headless city that grows by itself: a street grid joined to the outside
// with homes to the west, shops in the middle and industry to the east, on
// the clock with the city's own budget.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/hooks/city_budget_hook.hpp"
#include "app/city/city_sim.hpp"
#include "engine/core/rng.hpp"
#include "engine/core/stable_hash.hpp"

namespace quarrow {

// The city's own budget, as the clock links it, with a record of the month ends.
struct Ledger : CityBudgetHook {
    explicit Ledger(CityBudgetHook& budget) : real(budget) {}
    CityBudgetHook& real;
    std::vector<std::int64_t> month_ends;
    double net(const City& city) const override { return real.net(city); }
    double collect_lines(City& city) override { return real.collect_lines(city); }
    int tax_rate(int zone) const override { return real.tax_rate(zone); }
    void end_month(City& city) override {
        month_ends.push_back(city.tick_count);
        real.end_month(city);
    }
};

// A city's state and its clock's, hashed: the clock, the money, the building
// table, the household rows, the vans, the outside counters, the sites and the
// fields.
inline void add_city_state(engine::StableHasher& h, City& city, CitySim& sim) {
    const CityBuildings& b = city.buildings;
    h.add(city.tick_count).add(city.money).add(sim.settle().carry).add(static_cast<std::int64_t>(b.count()));
    for (std::size_t r = 0; r < b.count(); ++r) {
        h.add(b.ids[r].value()).add(b.centre[r].x).add(b.centre[r].y).add(b.size[r].x).add(b.size[r].y).add(b.height[r]);
        h.add(static_cast<std::uint8_t>(b.zone[r])).add(b.style[r]).add(b.homes[r]).add(b.jobs[r]).add(static_cast<std::uint8_t>(b.density[r])).add(b.level[r]);
    }
    CityHouseholds& p = city.households;
    p.ensure();
    h.add(static_cast<std::int64_t>(p.row_count()));
    for (std::size_t r = 0; r < p.row_count(); ++r) {
        h.add(p.home[r].value()).add(p.age[r]).add(p.edu[r]).add(p.wealth[r]).add(p.emp[r]).add(p.job[r].value()).add(p.count[r]);
    }
    for (const CityMoveIns::Van& v : city.move_ins.vans) h.add(v.id).add(v.home.value()).add(v.elapsed).add(v.total);
    h.add(city.outside.households).add(city.outside.people).add(city.outside.imported).add(city.outside.exported);
    h.add(city.construction.to_dict().dump());
    h.add(city.fields.to_dict().dump());
}

// Steps of the random-edit tests. A road change as one history step: half
// the time a dead end of 30 m from `at`, else the first segment within
// `reach` of it taken away.
inline void add_or_remove_road(City& city, CityHistory& history, engine::Rng& rng, glm::dvec2 at, double reach) {
    if (rng.below(2) == 0) {
        (void)history.run([&] { return city.add_road(std::vector<glm::dvec2>{at, at + glm::dvec2{0.0, 30.0}}); });
    } else if (!city.segments_near(at, reach).empty()) {
        const knotwork::SegmentId id = city.segments_near(at, reach).front();
        (void)history.run([&] { return city.remove_segment(id); });
    }
}

// A building drawn at random taken away: the last row moves into its place.
inline void remove_one(City& city, engine::Rng& rng) {
    if (city.buildings.count() == 0) return;
    (void)city.remove_building(city.buildings.ids[rng.below(city.buildings.count())]);
}

// A street beside a building drawn at random, or the one it stands on taken
// away (add_or_remove_road within 30 m of it).
inline void edit_road_by_one(City& city, CityHistory& history, engine::Rng& rng) {
    if (city.buildings.count() == 0) return;
    const glm::dvec2 at = glm::dvec2(city.buildings.centre[rng.below(city.buildings.count())]) +
                          glm::dvec2{rng.real(-12.0, 12.0), rng.real(-12.0, 12.0)};
    add_or_remove_road(city, history, rng, at, 30.0);
}

// A dead end of 25 m square to a segment drawn at random, off its middle,
// as one history step: the segment is split there.
inline void add_spur(City& city, CityHistory& history, engine::Rng& rng) {
    const std::vector<knotwork::SegmentId>& ids = city.segment_ids();
    if (ids.empty()) return;
    const std::vector<glm::dvec2>& line = city.segment_line(ids[rng.below(ids.size())]);
    const glm::dvec2 mid = (line.front() + line.back()) * 0.5;
    const glm::dvec2 along = line.back() - line.front();
    const glm::dvec2 side = glm::dvec2{along.y, -along.x} * (25.0 / std::max(1e-9, glm::length(along)));
    (void)history.run([&] { return city.add_road(std::vector<glm::dvec2>{mid, mid + side}); });
}

// One to three road steps drawn at random: streets beside buildings (or
// the ones they stand on taken away), spurs, undos and redos.
inline void edit_roads_at_random(City& city, CityHistory& history, engine::Rng& rng) {
    for (auto edits = rng.range(1, 3); edits > 0; --edits) {
        switch (rng.range(0, 4)) {
            case 0:
            case 1:
                edit_road_by_one(city, history, rng);
                break;
            case 2:
                add_spur(city, history, rng);
                break;
            case 3:
                (void)history.undo();
                break;
            default:
                (void)history.redo();
                break;
        }
    }
}

// A building drawn at random put up again in its place.
inline void rebuild_one(City& city, engine::Rng& rng) {
    if (city.buildings.count() == 0) return;
    const BuildingId id = city.buildings.ids[rng.below(city.buildings.count())];
    (void)city.replace_building(id, city.homes(id), city.jobs(id));
}

struct GrowingCity {
    static constexpr int NODES = 6;
    static constexpr double SPACING = 100.0;

    City city;
    CitySim sim{city, [] { return std::int64_t{0}; }};
    Ledger ledger{*sim.budget};
    std::int64_t sites_opened = 0;
    std::int64_t money_at_start = 0;

    explicit GrowingCity(std::int64_t seed) {
        city.growth_seed = seed;
        sim.budget = &ledger;
        const double lo = -SPACING * (NODES - 1) / 2.0;
        const double hi = -lo;
        for (int k = 0; k < NODES; ++k) {
            const double c = lo + SPACING * k;
            (void)city.add_road(std::vector<glm::dvec2>{{lo, c}, {hi, c}});
            (void)city.add_road(std::vector<glm::dvec2>{{c, lo}, {c, hi}});
        }
        (void)city.add_outside_connection();
        // The stub's inner end joined straight to the grid's edge.
        const glm::dvec2 inner = CityOutside::route(city.terrain, seed)[1];
        const glm::dvec2 edge = glm::clamp(inner, glm::dvec2(lo), glm::dvec2(hi));
        (void)city.add_road(std::vector<glm::dvec2>{inner, edge.x == inner.x ? glm::dvec2{0.0, edge.y} : glm::dvec2{edge.x, 0.0}});
        // Homes to the west, shops in the middle, industry to the east.
        std::vector<std::int32_t> zone_plots[4];
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            const double x = city.plots->centre[i].x;
            const City::Zone zone = x < -50.0 ? City::RESIDENTIAL : (x < 100.0 ? City::COMMERCIAL : City::INDUSTRIAL);
            zone_plots[quarrow::slot(zone)].push_back(static_cast<std::int32_t>(i));
        }
        (void)city.paint_zone(zone_plots[quarrow::slot(City::RESIDENTIAL)], City::RESIDENTIAL, City::MEDIUM);
        (void)city.paint_zone(zone_plots[quarrow::slot(City::COMMERCIAL)], City::COMMERCIAL);
        (void)city.paint_zone(zone_plots[quarrow::slot(City::INDUSTRIAL)], City::INDUSTRIAL);
        money_at_start = city.money;
        sim.reset();
    }

    void run(int ticks) {
        for (int t = 0; t < ticks; ++t) {
            const std::int64_t before = city.construction.count() + city.construction.total_built;
            sim.tick();
            sites_opened += city.construction.count() + city.construction.total_built - before;
        }
    }

    // Runs slices of ticks until more than `people` live here or max_ticks
    // have run; answers the ticks run.
    int grow_past(std::int64_t people, int max_ticks, int slice = 500) {
        int ticks = 0;
        while (city.population() <= people && ticks < max_ticks) {
            run(slice);
            ticks += slice;
        }
        return ticks;
    }

    std::uint64_t state_hash() {
        engine::StableHasher h;
        add_city_state(h, city, sim);
        for (const std::int64_t t : ledger.month_ends) h.add(t);
        return h.digest();
    }
};

}  // namespace quarrow
