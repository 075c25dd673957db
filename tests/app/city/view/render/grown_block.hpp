#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/lot_models.hpp"
#include "app/city/city.hpp"
#include "engine/scene/image.hpp"
#include "tests/app/city/view/render/map_pixels.hpp"
#include "tests/engine/gl/gl_pixels.hpp"

namespace quarrow::testing {

// A grown street on a flat map, as growth leaves it: the outside connection
// comes up from the south to a street of 220 m east to west; houses stand
// on the street's north side and shops on its south side; a van unloads at
// a house east of the crossing while another comes up the road; and two
// construction sites stand by the road south, a tall one half built and a
// low one at its slab.
struct GrownBlock {
    std::vector<BuildingId> houses;  // west to east
    std::vector<BuildingId> shops;   // west to east
    std::vector<BuildingId> sites;   // the tall site, then the low one
    BuildingId home;                 // where the first van unloads

    static constexpr double STREET_HALF = 110.0;  // m either side of the crossing

    static glm::dvec2 centre(const City& city, BuildingId id) {
        return city.buildings.centre[std::size_t(city.buildings.row(id))];
    }

    // Grows the block into an empty flat city; fails the test when the city
    // does not take it.
    void grow(City& city) {
        ASSERT_TRUE(city.add_outside_connection().ok);
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-STREET_HALF, 0.0}, {STREET_HALF, 0.0}}).ok);
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{0.0, -699.5}, {0.0, 0.0}}).ok);
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            const auto plot = std::int32_t(i);
            const glm::dvec2 c = city.plots->centre[i], f = city.plots->front[i];
            // Only the plots along the street, not those down the road south.
            if (std::abs(f.y) < 0.9 || std::abs(c.x) > 100.0) continue;
            const bool north = c.y > 0.0;
            const City::Zone z = north ? City::RESIDENTIAL : City::COMMERCIAL;
            const std::int32_t one[] = {plot};
            (void)city.paint_zone(one, z, City::LOW);
            City::BuildingOrder wanted;
            wanted.size = north ? glm::dvec2(9.0, 8.5) : glm::dvec2(12.0, 12.0);
            wanted.height = north ? 6.4 : 7.6;
            wanted.style = int(i % 5);
            wanted.homes = north ? 4 : 0;
            wanted.jobs = north ? 0 : 6;
            wanted.yard = LotModels::yard(index(z), index(City::LOW));
            const BuildingId id = city.add_building(plot, wanted);
            ASSERT_GT(id.value(), 0);
            (north ? houses : shops).push_back(id);
        }
        ASSERT_GE(houses.size(), 8u);
        ASSERT_GE(shops.size(), 4u);
        const auto west_to_east = [&](BuildingId a, BuildingId b) { return centre(city, a).x < centre(city, b).x; };
        std::sort(houses.begin(), houses.end(), west_to_east);
        std::sort(shops.begin(), shops.end(), west_to_east);
        // The van unloads at a house east of the crossing; the other comes up the road.
        home = houses[houses.size() / 2 + 1];
        city.move_ins.send(city, home, 2);
        CityMoveIns::Van& v = city.move_ins.vans.back();
        v.elapsed = v.total - CityMoveIns::UNLOAD_TICKS + 20;
        city.move_ins.send(city, houses[1], 1);
        CityMoveIns::Van& w = city.move_ins.vans.back();
        w.elapsed = std::int64_t(double(w.total - CityMoveIns::UNLOAD_TICKS) * 0.93);
        // Two sites by the road south: a tall one half built, one at its slab.
        for (std::size_t i = 0; i < city.plots->count() && sites.size() < 2; ++i) {
            const glm::dvec2 c = city.plots->centre[i], f = city.plots->front[i];
            if (std::abs(f.x) < 0.9 || c.y > -40.0 || c.y < -90.0 || c.x > 0.0) continue;
            const auto plot = std::int32_t(i);
            const std::int32_t one[] = {plot};
            (void)city.paint_zone(one, City::COMMERCIAL, City::LOW);
            City::BuildingOrder wanted;
            wanted.size = {12.0, 12.0};
            wanted.height = sites.empty() ? 14.0 : 6.0;
            wanted.jobs = 6;
            wanted.yard = LotModels::yard(index(City::COMMERCIAL), index(City::LOW));
            const BuildingId id = city.add_site(plot, wanted, 100);
            ASSERT_GT(id.value(), 0);
            city.construction.sites.at(id).done = sites.empty() ? 60 : 10;
            sites.push_back(id);
        }
        ASSERT_EQ(sites.size(), 2u);
    }
    // The block drawn with its buildings (`full`) against the same view
    // without them (`bare`): each house's street face, at `face_height` of
    // its height, shows the house and not grass, and each shop's roof stands
    // over its lot, for at least 8 houses and 4 shops in sight. `at(image,
    // plan point, height)` reads a drawn picture, none when out of sight.
    template <class At>
    void expect_standing(const City& city, const engine::Image& full, const engine::Image& bare, double face_height,
                         const At& at) const {
        int faces = 0;
        for (const BuildingId id : houses) {
            const auto r = std::size_t(city.buildings.row(id));
            const glm::dvec2 face =
                glm::dvec2(city.buildings.centre[r]) + glm::dvec2(city.buildings.front[r]) * (city.buildings.size[r].y / 2.0);
            const double h = city.buildings.height[r] * face_height;
            const auto lit = at(full, face, h), gone = at(bare, face, h);
            if (!lit || !gone) continue;
            ++faces;
            EXPECT_GT(spread(*lit, *gone), 40) << "house " << id << ": " << show(*lit) << " against " << show(*gone);
            EXPECT_FALSE(looks_like_grass(*lit)) << "house " << id << ": " << show(*lit);
        }
        EXPECT_GE(faces, 8);
        int roofs = 0;
        for (const BuildingId id : shops) {
            const auto r = std::size_t(city.buildings.row(id));
            const auto lit = at(full, city.buildings.centre[r], city.buildings.height[r]);
            const auto gone = at(bare, city.buildings.centre[r], city.buildings.height[r]);
            if (!lit || !gone) continue;
            ++roofs;
            EXPECT_GT(spread(*lit, *gone), 40) << "shop " << id << ": " << show(*lit) << " against " << show(*gone);
        }
        EXPECT_GE(roofs, 4);
    }
};

}  // namespace quarrow::testing
