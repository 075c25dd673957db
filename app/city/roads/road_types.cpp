/*
 * Answers road type questions from one process-wide table, which the first call that needs it
 * reads if start-up has not, and logs what that read had to drop. The pointers and references
 * handed out lead into that table, which nothing here replaces later. The flag, level-name and
 * lane helpers work from their arguments alone.
 */
#include "app/city/roads/road_types.hpp"

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/city/roads/road_type_table.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {

namespace {

// The table the start-up read, shared by every city of the process.
std::once_flag table_read;
// Empty until load fills it; it is emplaced once, so references to the table stay good until the
// process destroys its statics.
std::optional<RoadTypeTable> loaded;

}  // namespace

const RoadTypeTable& RoadTypes::load() {
    // Threads that arrive during the read wait for it here. If the read throws, the flag stays
    // unset and the next call tries again. Nothing inside may call load or table, as that would
    // wait on itself.
    std::call_once(table_read, [] {
        // A file that cannot be read at all is reported by the reader itself.
        const RoadTypeTable& t = loaded.emplace(RoadTypeTable::load(engine::Resources::path(PATH).string()));
        if (t.damaged()) return;
        // Without its own types the game runs on a plain road: that is an error.
        for (const std::string& problem : t.problems()) {
            if (t.fallback()) {
                engine::Log::error("%s", problem.c_str());
            } else {
                engine::Log::warning("%s", problem.c_str());
            }
        }
    });
    return *loaded;
}

const RoadTypeTable& RoadTypes::table() { return load(); }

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
    // The type bits and both marks are cleared first, so nothing of an earlier type is left. Flags
    // 0x0105 and a ramp with code 3 that is neither highway nor footpath: clearing leaves 0x0001,
    // the code makes it 0x0301, and RAMP makes it 0x0309.
    std::int64_t out = flags & ~(MASK | NO_BUILD | RAMP);
    out |= (static_cast<std::int64_t>(type.code) << SHIFT) & MASK;
    if (type.highway || type.footpath) out |= NO_BUILD;
    if (type.ramp) out |= RAMP;
    return out;
}

double RoadTypes::grade_cost(bool raised) { return table().grade_cost(raised); }

double RoadTypes::grade_upkeep(bool raised) { return table().grade_upkeep(raised); }

double RoadTypes::level_height(RoadLevel level) { return table().level_height(index(level)); }

std::string RoadTypes::level_name(RoadLevel level) {
    switch (level) {
        case RoadLevel::TUNNEL: return "Tunnel";
        case RoadLevel::RAISED: return "Raised";
        case RoadLevel::HIGH: return "High";
        // Any level not listed above is named as ground.
        default: return "Ground";
    }
}

double RoadTypes::max_width() { return table().max_width(); }

std::vector<knotwork::CityNetwork::Lane> RoadTypes::lanes(const RoadType& type, bool flip) {
    // Reversed, the backward lanes come first and run forward.
    return flip ? knotwork::CityNetwork::make_lanes(type.backward, type.forward)
                : knotwork::CityNetwork::make_lanes(type.forward, type.backward);
}

nlohmann::ordered_json RoadTypes::lanes_dict(const RoadType& type, bool flip) {
    return knotwork::CityNetwork::lane_rows(lanes(type, flip));
}

}  // namespace quarrow
