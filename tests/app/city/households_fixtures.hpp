#pragma once
// Helpers shared by the households, move-in and job matching tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "app/city/city.hpp"

namespace quarrow::households_fixtures {

using Json = nlohmann::ordered_json;

// A building put straight into the table, 12 m north of the x axis (where
// the fixture's road runs), facing it.
inline BuildingId place(City& city, double x, std::int32_t homes, std::int32_t jobs, City::Zone zone = City::COMMERCIAL,
                        double y = 12.0) {
    const BuildingId id = city.buildings.add(
        {.centre = {x, y}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = zone, .homes = homes, .jobs = jobs});
    city.buildings_changed.emit();
    return id;
}

// A building grown the proper way on the zoned plot nearest to p, so that it
// stays through road changes: its id, none when no plot was free.
inline BuildingId grow(City& city, glm::dvec2 p, std::int32_t homes, std::int32_t jobs,
                       City::Zone zone = City::RESIDENTIAL) {
    std::int32_t best = -1;
    double best_d = 1e300;
    for (std::size_t i = 0; i < city.plots->count(); ++i) {
        const glm::dvec2 c = city.plots->centre[i];
        const double d = (c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y);
        if (city.plot_building(static_cast<std::int32_t>(i)).is_none() && d < best_d) {
            best_d = d;
            best = static_cast<std::int32_t>(i);
        }
    }
    if (best < 0) return BuildingId::none();
    const std::int32_t one[] = {best};
    (void)city.paint_zone(one, zone);
    City::BuildingOrder wanted;
    wanted.size = {10.0, 12.0};
    wanted.homes = homes;
    wanted.jobs = jobs;
    return city.add_building(best, wanted);
}

// One row as the save writes it.
struct Row {
    BuildingId home;
    int age = CityHouseholds::Age::ADULT;
    int edu = CityHouseholds::Edu::NONE;
    int wealth = 0;
    int emp = CityHouseholds::Emp::UNEMPLOYED;
    BuildingId job;
    int job_edu = 0;
    std::int64_t count = 1;
};

// A "households" section holding these rows and job sites (id, four slots).
inline Json section(const std::vector<Row>& rows,
                    const std::vector<std::pair<BuildingId, std::array<std::int64_t, 4>>>& sites = {}) {
    Json d = Json::object();
    d["layout"] = 1;
    d["cursor"] = 0;
    for (const char* k : {"home", "age", "edu", "wealth", "emp", "job", "job_edu", "count"}) d[k] = Json::array();
    for (const Row& r : rows) {
        d["home"].push_back(r.home.value());
        d["age"].push_back(r.age);
        d["edu"].push_back(r.edu);
        d["wealth"].push_back(r.wealth);
        d["emp"].push_back(r.emp);
        d["job"].push_back(r.job.value());
        d["job_edu"].push_back(r.job_edu);
        d["count"].push_back(r.count);
    }
    d["fields"] = Json::object();
    d["job_ids"] = Json::array();
    d["job_slots"] = Json::array();
    for (const auto& [id, s] : sites) {
        d["job_ids"].push_back(id.value());
        for (std::int64_t v : s) d["job_slots"].push_back(v);
    }
    return d;
}

// The households' save section as the save writer takes it: brought up to date first.
inline Json saved(CityHouseholds& h) {
    h.ensure();
    return h.to_dict();
}

// Loads a section into the city's households; every home it names full.
inline void load(City& city, const Json& d) {
    auto h = CityHouseholds::from_dict(d);
    ASSERT_TRUE(h);
    city.households.load_from(*h);
}

// A city with one road along the x axis from -990 to 990 m.
struct StreetCity : ::testing::Test {
    City city;
    void SetUp() override {
        const std::vector<glm::dvec2> line{{-990.0, 0.0}, {990.0, 0.0}};
        ASSERT_TRUE(city.add_road(line).ok);
    }
    // The highway stub to the outside (on the south edge of a flat map with
    // growth seed 1), joined to the street by a road up to its middle.
    void connect() {
        ASSERT_TRUE(city.add_outside_connection().ok);
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{0.0, -699.5}, {0.0, 0.0}}).ok);
        ASSERT_NE(city.outside_node(), knotwork::NodeId::none());
    }
};

}  // namespace quarrow::households_fixtures
