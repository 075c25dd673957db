#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/city/city_plots.hpp"
#include "app/city/kinds/road_level.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {

class RoadTypeTable;

// The catalogue of road types, read once from data/roads.json in the resource
// folder by the game's start-up (load) and shared by every city of the
// process. It is also the one place where a road type is written into, and
// read back from, the flags word that the road graph keeps on every segment.
struct RoadTypes {
    // One road type. A record made outside the loader has these values
    // (empty id, name and label, two lanes, 7 m wide).
    struct RoadType {
        std::string id;
        int code = 0;          // written into bits 8-15 of a segment's flags
        std::string name;      // display name (tooltips)
        std::string short_name;  // chip label: the data file's "short"
        int forward = 1;       // lanes in the segment's drawing direction
        int backward = 1;      // lanes against it; 0 makes the type one-way
        double speed = 13.9;           // free speed, m/s
        double lane_capacity = 1800.0;  // vehicles an hour per lane
        double width = 7.0;            // carriageway, kerb to kerb, m
        double cost = 8.0;             // build price per metre at ground level
        double upkeep = 0.002;         // running cost per metre and tick at ground level
        double kerb_parking = 0.0;     // kerbside spaces per 100 m
        std::string unlock;            // unlock key; empty = open from the start
        bool buildable = true;
        bool highway = false;
        bool ramp = false;
        bool footpath = false;

        bool one_way() const { return backward == 0; }
        int lanes() const { return forward + backward; }
        // The carriageway plus a pavement on each side: what road checks and previews use.
        double full_width() const { return width + 2.0 * CityPlots::PAVE; }
    };

    static constexpr const char* PATH = "data/roads.json";
    static constexpr int SHIFT = 8;
    static constexpr std::int64_t MASK = 0xFF00;
    static constexpr std::int64_t NO_BUILD = 4;
    static constexpr std::int64_t RAMP = 8;
    static constexpr RoadLevel LEVEL_MIN = RoadLevel::TUNNEL;
    static constexpr RoadLevel LEVEL_MAX = RoadLevel::HIGH;

    // The types in file order.
    static const std::vector<const RoadType*>& all();
    // The types the player may build, in file order.
    static std::vector<const RoadType*> buildable();
    // The type with this id, or null.
    static const RoadType* get_type(std::string_view id);
    static const std::string& default_id();
    // The default type (always present).
    static const RoadType& default_type();
    // The type with this code, or null.
    static const RoadType* by_code(std::int64_t code);
    // The type whose code stands in flag bits 8-15; else the first buildable type
    // with exactly these lane counts; else the default type.
    static const RoadType& of(std::int64_t flags, int forward, int backward);
    // flags with the type bits, NO_BUILD and RAMP rewritten for this type; other bits kept.
    static std::int64_t flags_with(std::int64_t flags, const RoadType& type);
    // Price and upkeep multipliers of a raised (true) or tunnelled (false) metre.
    static double grade_cost(bool raised);
    static double grade_upkeep(bool raised);
    // The road's offset from the ground at a level, in metres.
    static double level_height(RoadLevel level);
    static std::string level_name(RoadLevel level);
    // The widest carriageway of all types.
    static double max_width();
    // The lanes a fresh segment of this type has in the road graph, reversed
    // and each turned the other way when flip is true.
    static std::vector<knotwork::CityNetwork::Lane> lanes(const RoadType& type, bool flip = false);
    // The same as the lane rows of the road graph's dictionary. A new copy every call.
    static nlohmann::ordered_json lanes_dict(const RoadType& type, bool flip = false);

    // Reads data/roads.json from the resource folder, the first time only,
    // and answers the table: the game's start-up calls it before the first
    // city is made. Problems are logged (a file that cannot be read at all as
    // damaged, and the fallback table stands in).
    static const RoadTypeTable& load();
    // The process-wide table that load read (reading it now if nothing has yet).
    static const RoadTypeTable& table();
};

}  // namespace quarrow
