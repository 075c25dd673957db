#pragma once
// A city grown in the main scene as a player grows one: streets, avenues, a
// boulevard, a one-way pair, a footpath, a motorway with its ramp, a bridge
// over the river, a raised road over the streets and a tunnel, zones of every
// kind and density, and the clock run until people live and work there; then
// the rest a city gathers (a loan, milestones, junction controls, a bus line
// and buildings at every level). Every edit goes through the scene's undo
// history, as the tool's do.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/hooks/city_garage_hook.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "app/main/main_scene.hpp"

namespace quarrow::testing {

// The first building of the table counts as the bus garage, as a service
// building will once the services exist.
struct FirstGarage : CityGarageHook {
    bool is_garage(const City& city, std::int64_t building) const override {
        return city.buildings.count() > 0 && city.buildings.ids.front().value() == building;
    }
};

struct GrownScene {
    explicit GrownScene(MainScene& s) : scene(s), city(s.city) {}
    MainScene& scene;
    City& city;

    // The grid node nearest a plan point, none beyond 1 m.
    knotwork::NodeId node_at(glm::dvec2 p) const {
        for (const knotwork::NodeId id : city.node_ids()) {
            if (glm::distance(city.node_position(id), p) < 1.0) return id;
        }
        return knotwork::NodeId::none();
    }

    void road(std::vector<glm::dvec2> points, std::string_view type = "road2", RoadLevel level = RoadLevel::GROUND) {
        const auto r = scene.history.run([&] { return city.add_road(points, type, level); });
        ASSERT_TRUE(r.ok) << type << " from " << points.front().x << "," << points.front().y << ": " << r.error;
    }

    // Zones on every plot whose centre lies within the box.
    void zone(glm::dvec2 lo, glm::dvec2 hi, City::Zone z, City::Density d) {
        std::vector<std::int32_t> plots;
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            const glm::dvec2 c = city.plots->centre[i];
            if (c.x >= lo.x && c.x <= hi.x && c.y >= lo.y && c.y <= hi.y) plots.push_back(static_cast<std::int32_t>(i));
        }
        ASSERT_FALSE(plots.empty()) << "no plots for zone " << index(z);
        const auto r = scene.history.run([&] { return city.paint_zone(plots, z, d); });
        ASSERT_TRUE(r.ok) << r.error;
    }

    // The inner end of the outside connection's stub.
    glm::dvec2 outside_end() const {
        const knotwork::NodeId outside = city.outside_node();
        const knotwork::SegmentId stub = city.node_segments(outside).at(0);
        for (const knotwork::NodeId end : city.segment_ends(stub)) {
            if (end != outside) return city.node_position(end);
        }
        return city.node_position(outside);
    }

    void lay_out() {
        // Every milestone up to the small city reached, so every road type is open.
        for (const std::string_view id : {"hamlet", "village", "large_village", "town", "busy_town", "small_city"}) {
            ASSERT_TRUE(city.progression.mark_reached(id)) << id;
        }
        ASSERT_TRUE(city.budget.take_loan(city, 2).ok);
        city.add_money(2'000'000);
        // A grid of streets north of the centre, an avenue and a boulevard.
        for (const double y : {0.0, 80.0, 160.0}) road({{-240.0, y}, {240.0, y}}, y == 80.0 ? "road4" : "road2");
        for (const double x : {-240.0, -120.0, 0.0, 120.0, 240.0}) road({{x, 0.0}, {x, 160.0}}, x == 0.0 ? "road6" : "road2");
        road({outside_end(), {0.0, 0.0}}, "road4");
        // A one-way pair and a footpath between them.
        road({{-240.0, 240.0}, {240.0, 240.0}}, "oneway2");
        road({{240.0, 280.0}, {-240.0, 280.0}}, "oneway2");
        road({{-240.0, 160.0}, {-240.0, 280.0}});
        road({{240.0, 160.0}, {240.0, 280.0}});
        road({{-60.0, 240.0}, {-60.0, 280.0}}, "footpath");
        // A raised road over the streets, and a bridge over the river.
        road({{-300.0, 120.0}, {300.0, 120.0}}, "road2", RoadLevel::RAISED);
        road({{-720.0, 600.0}, {-420.0, 600.0}}, "road2", RoadLevel::RAISED);
        road({{-420.0, 600.0}, {-240.0, 280.0}});
        // A motorway to the east, with a ramp down to the grid, and a tunnel.
        road({{400.0, -200.0}, {400.0, 500.0}}, "motorway");
        road({{400.0, 160.0}, {240.0, 160.0}}, "ramp");
        road({{-700.0, -500.0}, {-400.0, -500.0}}, "road2", RoadLevel::TUNNEL);
        // Water works on the river under the bridge, which carries their
        // water and sewage to the grid.
        water_works();
        // Homes of every density in the west, shops in the middle, industry in the east.
        zone({-240.0, 0.0}, {-130.0, 80.0}, City::RESIDENTIAL, City::LOW);
        zone({-240.0, 80.0}, {-130.0, 160.0}, City::RESIDENTIAL, City::MEDIUM);
        zone({-120.0, 0.0}, {-10.0, 160.0}, City::RESIDENTIAL, City::HIGH);
        zone({10.0, 0.0}, {110.0, 160.0}, City::COMMERCIAL, City::LOW);
        zone({-240.0, 170.0}, {240.0, 230.0}, City::COMMERCIAL, City::MEDIUM);
        zone({130.0, 0.0}, {240.0, 160.0}, City::INDUSTRIAL, City::LOW);
        // Power, which every building needs from the village on: a gas
        // plant south of the first street.
        const FacilityStore::Placed plant = city.utilities.place(city, "power.gas", {-180.0, -30.0});
        ASSERT_TRUE(plant.ok) << plant.error;
        // A landfill and an incinerator south of the first street too, or the waste of
        // the growing town would pile up and empty it.
        // And a police station, or the crime of the growing town would hold
        // its buildings back once police stations are unlocked.
        for (const auto& site : {std::pair{"garbage.landfill", glm::dvec2{60.0, -30.0}},
                                 std::pair{"garbage.incinerator", glm::dvec2{180.0, -30.0}},
                                 std::pair{"service.police_station", glm::dvec2{-60.0, -30.0}}}) {
            // The pair itself is captured: Clang 14 takes no structured binding into a lambda.
            const auto r = scene.history.run([&] { return city.utilities.place(city, site.first, site.second); });
            ASSERT_TRUE(r.ok) << site.first << ": " << r.error;
        }
    }

    // Pumps and outflows (two pumps to an outflow) on every spot of the
    // river within reach of the bridge, placed as the tool places them.
    void water_works() {
        int placed = 0;
        for (double x = -720.0; x <= -420.0; x += 24.0) {
            for (const double y : {570.0, 600.0, 630.0}) {
                const std::string_view kind = placed % 3 == 2 ? CityWater::OUTFLOW : CityWater::PUMP;
                if (!city.utilities.can_place(city, kind, {x, y}).empty()) continue;
                const auto r = scene.history.run([&] { return city.utilities.place(city, kind, {x, y}); });
                ASSERT_TRUE(r.ok) << r.error;
                ++placed;
            }
        }
        ASSERT_GE(placed, 6);
    }

    // Laid out, grown by the clock, then given the rest: junction controls,
    // a bus line along the first street and buildings at every level; then
    // a little more time, so that sites and vans are under way.
    void grow(int ticks) {
        lay_out();
        if (::testing::Test::HasFatalFailure()) return;
        run(ticks);
        struct Control {
            glm::dvec2 at;
            CityJunctionControls::Kind kind;
        };
        for (const Control c : {Control{{0.0, 80.0}, CityJunctionControls::SIGNALS},
                                Control{{-120.0, 0.0}, CityJunctionControls::STOP},
                                Control{{120.0, 80.0}, CityJunctionControls::ROUNDABOUT},
                                Control{{-120.0, 160.0}, CityJunctionControls::GIVE_WAY}}) {
            const auto r = scene.history.run([&] { return city.set_junction_control(node_at(c.at), c.kind); });
            ASSERT_TRUE(r.ok) << c.at.x << "," << c.at.y << ": " << r.error;
        }
        ASSERT_GE(city.buildings.count(), 3u);
        city.lines.set_garages(&garage);
        const std::int64_t line = city.lines.add_line(city, city.buildings.ids.front().value());
        ASSERT_NE(line, 0);
        for (const double x : {-240.0, -120.0, 0.0, 120.0, 240.0}) {
            ASSERT_EQ(city.lines.add_stop(city, line, node_at({x, 0.0})), "") << x;
        }
        ASSERT_EQ(city.lines.set_buses(line, 4), 4);
        for (const int level : {2, 3}) {
            const auto r = static_cast<std::int32_t>(city.buildings.count()) - level;
            city.buildings.set_capacity(r, {.level = level, .homes = city.buildings.homes[r], .jobs = city.buildings.jobs[r],
                                            .height = city.buildings.height[r] * level});
        }
        city.buildings_changed.emit();
        run(600);
    }

    void run(int ticks) {
        for (int t = 0; t < ticks; ++t) scene.sim.tick();
    }

    FirstGarage garage;
};

}  // namespace quarrow::testing
