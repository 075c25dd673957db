#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/city/city_part.hpp"
#include "engine/core/signal.hpp"
#include "knotwork/city_transit.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;
class CityGarageHook;
class CityTransitHook;

// The player's bus lines: each has a depot (a bus garage), an ordered list of
// stops at road nodes and a number of buses. A line runs while it has at
// least two stops and its depot is still a bus garage; only running lines
// have bus trips, riders, fares and upkeep.
//
// Line edits take effect at once and are not undone with the road edits.
// Riders and loads come from the transit choice of the last assignment,
// paired with the lines by line id. One of the city's parts (it empties with
// the city); the city prunes the stops after every road or land change.
// Main thread only.
class CityLines : public CityPart {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int LAYOUT = 1;
    static constexpr std::string_view GARAGE = "bus_garage";
    static constexpr double FARE = 2.0;         // dollars a trip
    static constexpr double TRIP_RATE = 0.01;   // riders to trips a tick
    static constexpr double BUS_UPKEEP = 0.6;   // dollars a tick a bus of a running line
    static constexpr std::size_t NAME_LENGTH = 32;
    static constexpr std::array<std::string_view, 8> COLORS{"d9573b", "2f7fc1", "3f9d5a", "c9962b",
                                                            "8a5bb8", "1f9e9a", "c2477f", "5c6b7a"};
    static constexpr std::string_view DAMAGED = "The save's bus lines are damaged.";

    // Reasons a stop is refused beside the road graph's own.
    static constexpr std::string_view NO_LINE = "line";
    static constexpr std::string_view REPEAT = "repeat";

    struct Line {
        std::int64_t id = 0;
        std::string name;
        int color = 0;               // index into COLORS
        std::int64_t depot = 0;      // building id
        std::vector<knotwork::NodeId> stops;  // in travel order
        int buses = knotwork::CityTransit::MIN_BUSES;
        bool operator==(const Line&) const = default;
    };

    // A running line as the trip table takes it.
    struct Setup {
        std::int64_t id = 0;
        std::vector<knotwork::NodeId> stops;
        int buses = 0;
        bool operator==(const Setup&) const = default;
    };

    struct Load {
        double load = 0.0;      // people riding
        double capacity = 0.0;  // people the line carries
    };

    CityLines();

    std::vector<Line> lines;  // in creation order
    std::int64_t next_id = 1;
    engine::Signal<> changed;

    // Who answers which buildings are bus garages, and the last transit
    // choice; null restores the neutral answers.
    void set_garages(const CityGarageHook* garages);
    void set_transit(const CityTransitHook* transit);

    void clear();
    // Position in `lines`, -1 when none.
    int index(std::int64_t id) const;
    // The live line (changes to it change the line), null when none.
    Line* get_line(std::int64_t id);
    const Line* get_line(std::int64_t id) const;

    // The new line's id, or 0 (nothing added) when the depot is no bus garage.
    std::int64_t add_line(const City& city, std::int64_t depot);
    bool remove_line(std::int64_t id);
    // "" when the node may be the line's next stop, else the reason: NO_LINE,
    // REPEAT, or the road graph's reason for a bus stop there.
    std::string stop_problem(const City& city, std::int64_t id, knotwork::NodeId node) const;
    // As stop_problem; when "" the node is appended to the stops.
    std::string add_stop(const City& city, std::int64_t id, knotwork::NodeId node);
    bool remove_stop(std::int64_t id, int at);
    // The buses set (n held within MIN_BUSES..MAX_BUSES), 0 for no such line.
    int set_buses(std::int64_t id, int n);

    static bool is_garage(const City& city, std::int64_t building);
    static bool runs(const City& city, const Line& line);
    std::vector<Setup> setups(const City& city) const;
    // Drops the stops whose node is gone and repeats in a row; true when any went.
    bool prune(const City& city);

    // Load and capacity of the running lines the last choice knows, by line id.
    std::map<std::int64_t, Load> loads(const City& city) const;
    // The last choice's plan of a line, null when it has none.
    const knotwork::CityTransit::LinePlan* plan(const City& city, std::int64_t id) const;
    // People riding by the last choice, 0 without one.
    static double riders(const City& city);
    // Dollars a tick: the fares income and the buses' upkeep.
    double fares(const City& city) const;
    double upkeep(const City& city) const;

    // Deep copies of the other's lines and next id.
    void load_from(const CityLines& other);
    // The save section "transit".
    Json to_dict() const;
    // Null, with the faulty member logged, when the section is damaged (the
    // reader then refuses the save with DAMAGED): "layout" not LAYOUT,
    // "next_id" not whole and above 0, "lines" not a list of maps, a line's
    // id not whole from 1 below next_id or repeated, its depot not whole or
    // negative, its colour, buses, name or stops out of shape. Time in
    // proportion to the section; never throws.
    static std::unique_ptr<CityLines> from_dict(const Json& d);

    // ---- as a part of the city
    void bind(City& city) override;
    void clear(City& city) override;

private:
    const CityGarageHook* garages_;
    const CityTransitHook* transit_;
};

}  // namespace quarrow
