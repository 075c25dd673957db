/*
 * Gives the city one shared table of road types, and turns a type into the flags and lane rows
 * that a road network holds. Most calls pass straight to the table, which is loaded from its
 * resource on first use and doesn't change afterwards. flags_with() and lanes_dict() do work of
 * their own; the latter keeps a locked cache of lane rows.
 */
#include "app/city/road_types.hpp"

#include <array>
#include <map>
#include <mutex>
#include <utility>

#include "app/city/road_type_table.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {

const RoadTypeTable& RoadTypes::table() {
    // A function-local static is built once even when threads race for it, so the file is read and
    // its problems logged a single time. The resource path must be resolvable by the first call.
    static const RoadTypeTable loaded = [] {
        RoadTypeTable t = RoadTypeTable::load(engine::Resources::path(PATH).string());
        // Without its own types the game runs on a plain road: that is an error.
        for (const std::string& problem : t.problems()) {
            if (t.fallback()) {
                engine::Log::error("%s", problem.c_str());
            } else {
                engine::Log::warning("%s", problem.c_str());
            }
        }
        return t;
    }();
    return loaded;
}

const std::vector<const RoadTypes::RoadType*>& RoadTypes::all() { return table().all(); }

std::vector<const RoadTypes::RoadType*> RoadTypes::buildable() {
    std::vector<const RoadType*> out;
    for (const RoadType* t : table().all()) {
        if (t->buildable) out.push_back(t);
    }
    return out;
}

const RoadTypes::RoadType* RoadTypes::get_type(std::string_view id) { return table().get_type(id); }

const std::string& RoadTypes::default_id() { return table().default_id(); }

const RoadTypes::RoadType& RoadTypes::default_type() { return table().default_type(); }

const RoadTypes::RoadType* RoadTypes::by_code(std::int64_t code) { return table().by_code(code); }

const RoadTypes::RoadType& RoadTypes::of(std::int64_t flags, int forward, int backward) {
    return table().of(flags, forward, backward);
}

std::int64_t RoadTypes::flags_with(std::int64_t flags, const RoadType& type) {
    // The old type's bits go first, or a highway turned into a street would keep NO_BUILD. Flags
    // outside these bits survive.
    std::int64_t out = flags & ~(MASK | NO_BUILD | RAMP);
    // The mask keeps an oversized code from spilling into neighbouring flags. With a SHIFT of 8,
    // code 3 would add 768.
    out |= (static_cast<std::int64_t>(type.code) << SHIFT) & MASK;
    if (type.highway || type.footpath) out |= NO_BUILD;
    if (type.ramp) out |= RAMP;
    return out;
}

double RoadTypes::grade_cost(bool raised) { return table().grade_cost(raised); }

double RoadTypes::grade_upkeep(bool raised) { return table().grade_upkeep(raised); }

double RoadTypes::level_height(int level) { return table().level_height(level); }

// A level outside -1 to 2 is named like the ground.
std::string RoadTypes::level_name(int level) {
    switch (level) {
        case -1: return "Tunnel";
        case 1: return "Raised";
        case 2: return "High";
        default: return "Ground";
    }
}

double RoadTypes::max_width() { return table().max_width(); }

// Lets the network itself produce the rows: it lays one straight road with the type's lane counts
// in a scratch network and takes the lanes from its saved form. Types with equal lane counts share
// a cache entry.
nlohmann::ordered_json RoadTypes::lanes_dict(const RoadType& type, bool flip) {
    // A whole graph is needed to make the rows, so each lane pair is made once.
    static std::mutex mutex;
    static std::map<std::pair<int, int>, nlohmann::ordered_json> cache;
    nlohmann::ordered_json rows;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto key = std::make_pair(type.forward, type.backward);
        auto it = cache.find(key);
        if (it == cache.end()) {
            knotwork::CityNetwork scratch;
            const std::array<glm::dvec3, 2> line{glm::dvec3{0.0, 0.0, 0.0}, glm::dvec3{50.0, 0.0, 0.0}};
            scratch.add_road(line, type.forward, type.backward, 0);
            nlohmann::ordered_json lanes = nlohmann::ordered_json::array();
            const nlohmann::ordered_json dict = scratch.to_dict();
            // If the saved form lacks the expected single segment or its lanes, the empty array is
            // kept and cached.
            if (auto segs = dict.find("segments"); segs != dict.end() && segs->is_array() && segs->size() == 1) {
                if (auto l = segs->front().find("lanes"); l != segs->front().end()) lanes = *l;
            }
            it = cache.emplace(key, std::move(lanes)).first;
        }
        // Copied, so that flipping below leaves the cached rows in their forward order.
        rows = it->second;
    }
    // Seen from the other end, the rows swap both order and direction: forward, forward, backward
    // becomes forward, backward, backward.
    if (flip && rows.is_array()) {
        nlohmann::ordered_json flipped = nlohmann::ordered_json::array();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            nlohmann::ordered_json row = *it;
            if (row.is_object()) {
                const bool forward = row.contains("dir") && row["dir"] == "forward";
                row["dir"] = forward ? "backward" : "forward";
            }
            flipped.push_back(std::move(row));
        }
        rows = std::move(flipped);
    }
    return rows;
}

}  // namespace quarrow
