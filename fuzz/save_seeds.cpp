/*
 * Builds a small city from constants and turns it into save texts. make() keeps one city and one
 * sim through all ages: grow() advances them, laying out the streets the first time, and then the
 * same state is written both by CitySave and by first_format(). The growth seed is fixed and the
 * sim is given a time function that returns 0.
 */
#include "fuzz/save_seeds.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_outside.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "engine/core/json_reader.hpp"

namespace quarrow {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t SEED = 7;

// A save of the oldest format: the buildings as plain lists, no sections of
// the later models.
Json first_format(const City& city) {
    const CityBuildings& b = city.buildings;
    Json ids = Json::array(), centre = Json::array(), front = Json::array(), size = Json::array();
    Json height = Json::array(), zone = Json::array(), style = Json::array(), homes = Json::array();
    Json jobs = Json::array();
    // Points are flattened into pairs, so building r has entries 2r and 2r + 1 in centre, front
    // and size, but entry r in the other lists.
    for (std::size_t r = 0; r < b.count(); ++r) {
        ids.push_back(b.ids[r].value());
        for (const double v : {b.centre[r].x, b.centre[r].y}) centre.push_back(CitySave::fx(v));
        for (const double v : {b.front[r].x, b.front[r].y}) front.push_back(CitySave::fx(v));
        for (const double v : {b.size[r].x, b.size[r].y}) size.push_back(CitySave::fx(v));
        height.push_back(CitySave::fx(b.height[r]));
        zone.push_back(index(b.zone[r]));
        style.push_back(b.style[r]);
        homes.push_back(b.homes[r]);
        jobs.push_back(b.jobs[r]);
    }
    const engine::JsonReader::Result network = engine::JsonReader::read(city.network.to_json(), "network");
    Json sections;
    // If the network text can't be read back, the section becomes an empty object.
    sections["network"] = network.value.value_or(Json::object());
    sections["zones"] = {{"cell", CitySave::fx(City::ZONE_CELL)}, {"cells", Json(city.zones_array())}};
    sections["buildings"] = {{"count", b.count()}, {"next_id", b.count() + 1}, {"ids", ids},
                             {"centre", centre}, {"front", front}, {"size", size}, {"height", height},
                             {"zone", zone}, {"style", style}, {"homes", homes}, {"jobs", jobs}};
    sections["economy"] = {{"money", city.money}, {"carry", 0}};
    sections["sim"] = {{"seed", city.growth_seed}, {"tick", city.tick_count}};
    return {{"format", "tollmere.quarrow.save"}, {"version", 1}, {"fixed_bits", CitySave::FIXED_BITS},
            {"sections", sections}};
}

}  // namespace

void SaveSeeds::grow(City& city, CitySim& sim, int ticks) {
    // The road test lets make() call this again and again on one city; only the first call lays
    // out streets.
    if (city.segment_count() == 0) lay_out(city, sim);
    for (int t = 0; t < ticks; ++t) sim.tick();
}

void SaveSeeds::lay_out(City& city, CitySim& sim) {
    city.growth_seed = SEED;
    constexpr int NODES = 5;
    constexpr double SPACING = 100.0;
    // LO is -200, so the five rows and five columns lie at -200, -100, 0, 100 and 200. The row at
    // k = 2 runs through 0 and is the road4.
    constexpr double LO = -SPACING * (NODES - 1) / 2.0;
    for (int k = 0; k < NODES; ++k) {
        const double c = LO + SPACING * k;
        (void)city.add_road(std::array<glm::dvec2, 2>{glm::dvec2{LO, c}, glm::dvec2{-LO, c}}, k == 2 ? "road4" : "road2");
        (void)city.add_road(std::array<glm::dvec2, 2>{glm::dvec2{c, LO}, glm::dvec2{c, -LO}});
    }
    (void)city.add_outside_connection();
    // The stub's inner end joined straight to the grid's edge.
    const glm::dvec2 inner = CityOutside::route(city.terrain, SEED)[1];
    // Clamping finds the side of the grid that faces the stub, and the road then ends at the
    // middle of that side, where a junction lies. An inner end at (350, 60) clamps to (200, 60); x
    // has changed, so the road goes to (200, 0). If x is unchanged, it goes to (0, edge.y).
    const glm::dvec2 edge = glm::clamp(inner, glm::dvec2(LO), glm::dvec2(-LO));
    (void)city.add_road(std::array<glm::dvec2, 2>{inner, edge.x == inner.x ? glm::dvec2{0.0, edge.y} : glm::dvec2{edge.x, 0.0}});
    std::vector<std::int32_t> plots[3];
    for (std::size_t i = 0; i < city.plots->count(); ++i) {
        const double x = city.plots->centre[i].x;
        // Plots are split by x into three bands: homes below -50, shops from there up to 100, and
        // industry from 100 on.
        plots[x < -50.0 ? 0 : (x < 100.0 ? 1 : 2)].push_back(static_cast<std::int32_t>(i));
    }
    (void)city.paint_zone(plots[0], City::RESIDENTIAL, City::MEDIUM);
    (void)city.paint_zone(plots[1], City::COMMERCIAL);
    (void)city.paint_zone(plots[2], City::INDUSTRIAL);
    sim.reset();
}

std::vector<std::pair<std::string, std::string>> SaveSeeds::make() {
    std::vector<std::pair<std::string, std::string>> seeds;
    City city;
    CitySim sim(city, [] { return std::int64_t{0}; });
    // Both empty seeds must be taken before the first grow(), which adds roads.
    seeds.emplace_back("empty-v1.json", first_format(city).dump() + "\n");
    seeds.emplace_back("empty.json", CitySave::to_text(city, &sim, std::nullopt, 0));
    int grown = 0;
    for (const int age : {1, 600, LIVE_TICKS, 4000}) {
        // Ages are totals, so each round runs only the difference: 1, 599, 600 and 2800 ticks. The
        // list has to stay in ascending order for this.
        SaveSeeds::grow(city, sim, age - grown);
        grown = age;
        const std::string name = "grown-" + std::to_string(age);
        seeds.emplace_back(name + ".json", CitySave::to_text(city, &sim, CAMERA, 0));
        seeds.emplace_back(name + "-v1.json", first_format(city).dump() + "\n");
    }
    return seeds;
}

}  // namespace quarrow
