#pragma once
// Saves for the reader's tests: a whole container of a city, written section
// by section as the save file holds them, and small containers to damage.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"

namespace quarrow::save_test {

using Json = CitySave::Json;

// The "buildings" section of a building table.
inline Json buildings_section(const CityBuildings& b) {
    std::vector<int32_t> ids, centre, front, size, height, homes, jobs;
    std::vector<uint8_t> zone, style, density, level;
    for (std::size_t r = 0; r < b.count(); ++r) {
        ids.push_back(static_cast<int32_t>(b.ids[r].value()));
        centre.insert(centre.end(), {static_cast<int32_t>(CitySave::fx(b.centre[r].x)), static_cast<int32_t>(CitySave::fx(b.centre[r].y))});
        front.insert(front.end(), {static_cast<int32_t>(CitySave::fx(b.front[r].x)), static_cast<int32_t>(CitySave::fx(b.front[r].y))});
        size.insert(size.end(), {static_cast<int32_t>(CitySave::fx(b.size[r].x)), static_cast<int32_t>(CitySave::fx(b.size[r].y))});
        height.push_back(static_cast<int32_t>(CitySave::fx(b.height[r])));
        homes.push_back(b.homes[r]);
        jobs.push_back(b.jobs[r]);
        zone.push_back(static_cast<uint8_t>(b.zone[r]));
        style.push_back(b.style[r]);
        density.push_back(static_cast<uint8_t>(b.density[r]));
        level.push_back(b.level[r]);
    }
    Json d = Json::object();
    d["count"] = b.count();
    d["next_id"] = b.next_id;
    d["ids"] = SaveChunks::pack(ids, "i32");
    d["centre"] = SaveChunks::pack(centre, "i32");
    d["front"] = SaveChunks::pack(front, "i32");
    d["size"] = SaveChunks::pack(size, "i32");
    d["height"] = SaveChunks::pack(height, "i32");
    d["zone"] = SaveChunks::pack(zone, "u8");
    d["style"] = SaveChunks::pack(style, "u8");
    d["density"] = SaveChunks::pack(density, "u8");
    d["level"] = SaveChunks::pack(level, "u8");
    d["homes"] = SaveChunks::pack(homes, "i32");
    d["jobs"] = SaveChunks::pack(jobs, "i32");
    return d;
}

// The whole save container of a city, every section the city's models write
// (the held sections aside), the camera when given.
inline Json container(City& city, const std::optional<SaveCamera>& camera = std::nullopt, double carry = 0.0) {
    Json sections = Json::object();
    sections["network"] = city.network.to_dict();
    sections["budget"] = city.budget.to_dict();
    sections["buildings"] = buildings_section(city.buildings);
    if (camera) {
        sections["camera"] = {{"x", CitySave::fx(camera->x)},
                              {"y", CitySave::fx(-camera->z)},
                              {"yaw", CitySave::fx(camera->yaw)},
                              {"pitch", CitySave::fx(camera->pitch)},
                              {"dist", CitySave::fx(camera->dist)}};
    }
    sections["construction"] = city.construction.to_dict();
    sections["economy"] = {{"money", city.money}, {"carry", CitySave::fx(carry)}};
    if (!city.fields.is_empty()) sections["fields"] = city.fields.to_dict();
    sections["households"] = city.households.to_dict();
    sections["junction_controls"] = city.junction_controls.to_dict();
    Json designs = Json::object();
    for (const auto& [node, layout] : city.junction_designs) designs[node] = layout;
    sections["junctions"] = {{"designs", designs}};
    sections["move_ins"] = city.move_ins.to_dict();
    if (city.outside_node()) sections["outside"] = city.outside.to_dict();
    sections["progression"] = city.progression.to_dict();
    sections["sim"] = {{"seed", city.growth_seed}, {"tick", city.tick_count}};
    sections["stats"] = city.stats.to_dict();
    if (!city.terrain.flat()) sections["terrain"] = city.terrain.to_save();
    sections["transit"] = city.lines.to_dict();
    sections["zones"] = {{"cell", CitySave::fx(City::ZONE_CELL)},
                         {"cells", SaveChunks::pack(city.zones_array(), "i32")}};
    return {{"format", CitySave::FORMAT}, {"version", CitySave::VERSION}, {"fixed_bits", CitySave::FIXED_BITS},
            {"sections", sections}};
}

// The city as a text, to tell whether a failed load changed anything.
inline std::string state(City& city) { return container(city).dump(); }

// A container with the required sections of an empty city.
inline Json empty_container() {
    City city;
    return container(city);
}

}  // namespace quarrow::save_test
