#include <cmath>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/view/city_van_mesh.hpp"
#include "tests/app/city/households_fixtures.hpp"

namespace quarrow {
namespace {

using Vans = CityVanMesh;
using Route = CityMoveIns::Route;
using Van = CityMoveIns::Van;

// Signed distance of p to the left of the line through a along unit d.
double left_of_line(glm::dvec2 p, glm::dvec2 a, glm::dvec2 d) { return glm::dot(p - a, glm::dvec2(-d.y, d.x)); }

// A straight route east along y = 0 ending at x = 100, with the door north
// (left) or south (right) of the road.
Route straight(double width, double door_y) {
    Route r;
    r.points = {{0.0, 0.0, 0.0}, {40.0, 0.0, 0.0}, {100.0, 0.0, 0.0}};
    r.length = 100.0;
    r.width = width;
    r.door = {100.0, door_y};
    return r;
}

TEST(CityVanMeshPlace, FindsTheShareOfThePlanLength) {
    const std::vector<glm::dvec3> line{{0, 0, 1}, {10, 0, 3}, {10, 0, 50}, {10, 30, 3}};
    struct Case {
        double t;
        glm::dvec3 p;
        glm::dvec2 dir;
        double rest;
    };
    const Case cases[] = {
        {0.0, {0, 0, 1}, {1, 0}, 40.0},
        {0.125, {5, 0, 2}, {1, 0}, 35.0},
        {0.25, {10, 0, 3}, {1, 0}, 30.0},
        {0.5, {10, 10, 50 - 47.0 / 3.0}, {0, 1}, 20.0},  // the vertical piece counts for no length
        {1.0, {10, 30, 3}, {0, 1}, 0.0},
        {-1.0, {0, 0, 1}, {1, 0}, 40.0},
        {2.0, {10, 30, 3}, {0, 1}, 0.0},
    };
    for (const Case& c : cases) {
        const Vans::Placed at = Vans::place(line, c.t);
        EXPECT_NEAR(glm::length(at.p - c.p), 0.0, 1e-9) << c.t;
        EXPECT_NEAR(glm::length(at.dir - c.dir), 0.0, 1e-12) << c.t;
        EXPECT_NEAR(at.rest, c.rest, 1e-9) << c.t;
    }
    // Nothing but too-short pieces: the last point, heading +x.
    const std::vector<glm::dvec3> dot{{4, 4, 0}, {4, 4, 2}};
    const Vans::Placed at = Vans::place(dot, 0.5);
    EXPECT_EQ(at.p, glm::dvec3(4, 4, 2));
    EXPECT_EQ(at.dir, glm::dvec2(1, 0));
    EXPECT_EQ(at.rest, 0.0);
}

TEST(CityVanMeshPose, KeepsLeftOfTheLineUntilItPullsInToTheKerbOnTheDoorsSide) {
    City city;
    struct Case {
        double width, door_y;
        double parked;  // left of the line at the end
        int side;
    };
    const Case cases[] = {
        {7.0, -10.0, -2.15, -1},   // door on the right: across the road to its kerb
        {7.0, 10.0, 2.15, 1},
        {3.0, 10.0, 0.875, 1},     // a narrow road keeps at least half the lane offset
        {0.0, -10.0, 1.75, 1},     // no home road: 1.75 m to the end
    };
    for (const Case& c : cases) {
        const Route r = straight(c.width, c.door_y);
        for (const double s : {0.0, 0.5, 0.86}) {  // 86 m of 100: 14 m left
            const auto p = Vans::pose_along(city, r, s);
            ASSERT_TRUE(p);
            EXPECT_NEAR(left_of_line(p->pos, {0, 0}, {1, 0}), 1.75, 1e-9) << c.width << " " << s;
        }
        const auto end = Vans::pose_along(city, r, 1.0);
        ASSERT_TRUE(end);
        EXPECT_NEAR(left_of_line(end->pos, {0, 0}, {1, 0}), c.parked, 1e-9) << c.width;
        EXPECT_EQ(end->side, c.side);
        EXPECT_NEAR(end->h, Vans::LIFT, 1e-12);
        // Halfway through the pull-in it is between the two.
        const double mid = left_of_line(Vans::pose_along(city, r, 0.93)->pos, {0, 0}, {1, 0});
        EXPECT_NEAR(mid, (1.75 + c.parked) / 2.0, 1e-9);
    }
    Route one = straight(7.0, 5.0);
    one.points.resize(1);
    EXPECT_FALSE(Vans::pose_along(city, one, 0.5));
}

TEST(CityVanMeshPose, StandsOnTheHigherOfTheRouteAndTheGround) {
    City city;
    city.set_terrain(CityTerrain::generate(1));
    Route r = straight(0.0, 0.0);
    for (auto& p : r.points) p.z = -50.0;  // deep under the hills
    const auto at = Vans::pose_along(city, r, 0.5);
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->h, std::max(-50.0, city.terrain.height_at(at->pos)) + Vans::LIFT, 1e-9);
    for (auto& p : r.points) p.z = 900.0;  // on a bridge far above them
    EXPECT_NEAR(Vans::pose_along(city, r, 0.5)->h, 900.0 + Vans::LIFT, 1e-9);
}

TEST(CityVanMeshModels, TheFrameFacesTheModelAlongItsDirection) {
    const engine::Transform3D t = Vans::frame({10.0, 20.0}, {0.0, 1.0}, 3.0);
    // Model +x (forward) goes north, +y (left, model space -z) goes west.
    const glm::vec3 fwd = t.xform({1, 0, 0}), left = t.xform({0, 0, -1});
    EXPECT_NEAR(glm::length(fwd - glm::vec3(10, 3, -21)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(left - glm::vec3(9, 3, -20)), 0.0f, 1e-5f);
    EXPECT_GT(glm::determinant(t.basis), 0.0f);
    // Boxes of 12 triangles: body, two stripes, cab, windscreen, four wheels;
    // a mover has legs, torso, head and two arms, a carrying one a box too.
    EXPECT_EQ(Vans::model()->triangle_count(), 9u * 12u);
    EXPECT_EQ(Vans::mover_model(false)->triangle_count(), 6u * 12u);
    EXPECT_EQ(Vans::mover_model(true)->triangle_count(), 7u * 12u);
    EXPECT_EQ(Vans::multimesh()->mesh(), Vans::model());
}

// A street with the outside connection and houses, and vans sent to them.
class CityVanMeshCity : public households_fixtures::StreetCity {
protected:
    void SetUp() override {
        StreetCity::SetUp();
        connect();
        home_ = households_fixtures::grow(city, {200.0, 20.0}, 6, 0);
        ASSERT_GT(home_.value(), 0);
    }
    // A van at the door, seconds after it arrived.
    Van& arrived(std::int64_t households, double seconds) {
        city.move_ins.send(city, home_, households);
        Van& v = city.move_ins.vans.back();
        v.elapsed = v.total - CityMoveIns::UNLOAD_TICKS + static_cast<std::int64_t>(seconds / CitySim::STEP);
        return v;
    }
    std::size_t movers(double alpha = 0.0) {
        const auto c = Vans::crew(city, alpha);
        return c.first.size() + c.second.size();
    }
    BuildingId home_;
};

TEST_F(CityVanMeshCity, OneVanInstanceForEveryVanOnItsWay) {
    city.move_ins.send(city, home_, 1);
    city.move_ins.send(city, home_, 2);
    city.move_ins.vans[1].elapsed = 10;
    auto vans = Vans::multimesh();
    Vans::fill(*vans, city, 0.5);
    ASSERT_EQ(vans->drawn_count(), 2);
    const auto p = Vans::pose(city, city.move_ins.vans[1], 0.5);
    ASSERT_TRUE(p);
    EXPECT_EQ(vans->instance_transform(1), Vans::frame(p->pos, p->dir, p->h));
    // The first has just left the outside connection, in the left lane.
    const auto& route = city.move_ins.route(city, city.move_ins.vans[0]);
    const glm::dvec2 a(route.points[0]), d = glm::normalize(glm::dvec2(route.points[1]) - a);
    const glm::vec3 o = vans->instance_transform(0).origin;
    EXPECT_NEAR(left_of_line({o.x, -o.z}, a, d), 1.75, 1e-4);
    city.move_ins.vans.clear();
    Vans::fill(*vans, city, 0.0);
    EXPECT_EQ(vans->drawn_count(), 0);
}

TEST_F(CityVanMeshCity, TheCrewGetsOutOneByOneAfterArrival) {
    struct Case {
        std::int64_t households;
        double seconds;
        std::size_t movers;
    };
    const Case cases[] = {
        {1, 0.0, 0}, {1, 1.0, 0}, {1, 1.25, 1}, {1, 2.5, 2}, {1, 60.0, 2},
        {2, 2.5, 2}, {2, 3.75, 3}, {5, 3.75, 3},
    };
    for (const Case& c : cases) {
        city.move_ins.clear();
        arrived(c.households, c.seconds);
        // Movers inside the door are not drawn: count over a whole cycle.
        std::size_t most = 0;
        for (double a = 0.0; a < 1.0; a += 0.25) most = std::max(most, movers(a));
        if (c.seconds >= 60.0) {
            for (int k = 0; k < 40; ++k) {
                city.move_ins.vans.back().elapsed += 1;
                most = std::max(most, movers());
            }
        }
        EXPECT_EQ(most, c.movers) << c.households << " households, " << c.seconds << " s";
    }
    // Still driving: no crew.
    city.move_ins.clear();
    city.move_ins.send(city, home_, 3);
    EXPECT_EQ(movers(0.9), 0u);
}

TEST_F(CityVanMeshCity, TheFirstMoverCarriesABoxFromTheTailgateToTheDoor) {
    Van& v = arrived(1, 1.25);
    auto c = Vans::crew(city, 0.0);
    ASSERT_EQ(c.second.size(), 1u);  // picking up, at the tailgate
    const auto parked = Vans::pose_along(city, city.move_ins.route(city, v), 1.0);
    const glm::vec3 at = c.second[0].origin;
    const glm::dvec2 tail = parked->pos - parked->dir * 3.3;
    EXPECT_NEAR(glm::length(glm::dvec2(at.x, -at.z) - tail), 0.5, 1e-4);
    // Facing the van, away from the house.
    const auto r = std::size_t(city.buildings.row(home_));
    const glm::dvec2 door_side = glm::dvec2(city.buildings.centre[r]) + glm::dvec2(city.buildings.front[r]) * 6.0;
    const glm::vec3 facing = c.second[0].basis[0];
    EXPECT_LT(glm::dot(glm::dvec2(facing.x, -facing.z), door_side - glm::dvec2(at.x, -at.z)), 0.0);
    // Walking: it moves toward the house, carrying.
    double last = 1e9;
    for (int k = 0; k < 8; ++k) {
        v.elapsed += 1;
        c = Vans::crew(city, 0.0);
        if (c.second.empty()) break;
        const glm::dvec2 p(c.second[0].origin.x, -c.second[0].origin.z);
        const double d = glm::length(p - door_side);
        EXPECT_LE(d, last + 1e-9);
        last = d;
    }
}

TEST_F(CityVanMeshCity, ADoorIsChosenByTheVanId) {
    // A terrace of four houses (residential MEDIUM, variant 0) by the street.
    const std::int64_t next = city.buildings.next_id;
    int style = 0;
    while (BuildingModels::variant(style, next) != 0) ++style;
    home_ = city.buildings.add({.centre = {300.0, 16.0}, .front = {0.0, -1.0}, .size = {12.0, 11.0}, .height = 12.0, .zone = City::RESIDENTIAL, .style = style, .homes = 8, .jobs = 0, .density = City::MEDIUM});
    const auto doors_of = [&](BuildingId id) {
        const auto r = std::size_t(city.buildings.row(id));
        return BuildingModels::doors(*BuildingModels::key(index(city.buildings.zone[r]), index(city.buildings.density[r]),
                                                          city.buildings.style[r], city.buildings.ids[r].value()))
            .size();
    };
    ASSERT_GE(doors_of(home_), 2u);
    // Two vans of consecutive ids at the door at once: their first movers
    // walk in, each to the door its van's id picks.
    arrived(1, 1.25);
    arrived(1, 1.25);
    ASSERT_EQ(movers(), 2u);
    std::vector<glm::dvec2> ends(2);
    for (int t = 0; t < 200; ++t) {
        for (Van& v : city.move_ins.vans) v.elapsed += 1;
        const auto c = Vans::crew(city, 0.0);
        if (c.second.size() < 2) break;
        for (std::size_t i = 0; i < 2; ++i) ends[i] = {c.second[i].origin.x, -c.second[i].origin.z};
    }
    EXPECT_GT(glm::length(ends[0] - ends[1]), 0.5);
}

TEST_F(CityVanMeshCity, AVanWhoseHomeIsGoneDrivesOnWithoutItsCrew) {
    arrived(2, 10.0);
    ASSERT_GT(movers(), 0u);
    city.remove_building(home_);
    EXPECT_EQ(movers(), 0u);
    auto vans = Vans::multimesh();
    Vans::fill(*vans, city, 0.0);
    EXPECT_EQ(vans->drawn_count(), 1);
}

}  // namespace
}  // namespace quarrow
