#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/city/city_part.hpp"
#include "engine/core/signal.hpp"

namespace quarrow {

class City;

// The moving vans that carry arriving households from the outside node to
// their new homes. A van's ticks are fixed when it leaves (its drive at
// VAN_SPEED plus UNLOAD_TICKS at the door); it follows a route polyline from
// the road graph, cut at the home's door, or a straight fallback when the
// roads do not reach. At most one van leaves every DISPATCH_EVERY ticks and
// at most MAX_VANS are on the road. Routes are cached per van until the next
// road change. Main thread only.
class CityMoveIns : public CityPart {
public:
    static constexpr int LAYOUT = 1;
    static constexpr int DISPATCH_PER_TICK = 1;
    static constexpr int DISPATCH_EVERY = 4;
    static constexpr std::int64_t VAN_HOUSEHOLDS = 3;
    static constexpr int MAX_VANS = 40;
    static constexpr double VAN_SPEED = 11.0;  // m/s
    static constexpr std::int64_t UNLOAD_TICKS = 96;
    static constexpr double DETOUR = 1.4;  // on the straight distance when no road route exists
    static constexpr double TICK = 0.25;   // game seconds a tick

    static constexpr std::string_view DAMAGED = "The save's moving vans are damaged.";

    struct Van {
        std::int64_t id = 0;
        BuildingId home;
        std::int64_t households = 0;
        std::int64_t elapsed = 0;
        std::int64_t total = 0;
        bool operator==(const Van&) const = default;
    };
    struct Route {
        double length = 0.0;              // metres of driving
        std::vector<glm::dvec3> points;   // from the outside node to the door
        glm::dvec2 door{0.0, 0.0};        // the middle of the home's front edge
        double width = 0.0;               // the home road's carriageway; 0 without one
    };

    CityMoveIns();
    ~CityMoveIns() override;
    CityMoveIns(const CityMoveIns&) = delete;
    CityMoveIns& operator=(const CityMoveIns&) = delete;

    // In the order they left.
    std::vector<Van> vans;
    std::int64_t next_id = 1;

    // A van was sent, arrived or dropped, or the vans were cleared or loaded.
    engine::Signal<> changed;

    int count() const { return static_cast<int>(vans.size()); }
    std::int64_t coming_to(BuildingId id) const;
    std::int64_t coming() const;
    // Vans that may leave now.
    int room() const;
    // Ticks of a van whose drive is this long: the drive, then the unloading.
    static std::int64_t ticks_for(double length);
    // Sends a van with households to home id; answers its id.
    std::int64_t send(City& city, BuildingId id, std::int64_t households);
    // Moves every van on a tick; answers the households that moved in.
    std::int64_t step(City& city);
    void roads_changed() { cache_.clear(); }
    const Route& route(City& city, const Van& van);
    std::vector<glm::dvec3> points(City& city, const Van& van) { return route(city, van).points; }
    // The share of the drive done (1 while at the door); alpha is the share
    // of the current tick.
    static double driven(const Van& van, double alpha = 0.0);
    void clear();

    // The save section "move_ins"; from_dict answers nothing for damage.
    // The vans are a packed "i32" column while every number fits 32 bits,
    // else a plain list of their 64-bit values (a van id can pass 2^31 - 1).
    // A saved next id above MAX_NEXT_ID (2^53) is damage: the ids go on
    // counting from it, and below it every JSON reader gives them back
    // exactly.
    static constexpr std::int64_t MAX_NEXT_ID = std::int64_t{1} << 53;
    nlohmann::ordered_json to_dict() const;
    static std::unique_ptr<CityMoveIns> from_dict(const nlohmann::ordered_json& d);
    // Takes other's vans whose homes still stand; the dispatch wait stays.
    void load_from(const CityMoveIns& other, const City& city);

    // The route to home id as a new van would drive it.
    static Route compute_route(City& city, BuildingId id);

    // ---- CityPart
    void reindex(City& city, CityReindexRun& run) override;
    void clear(City& city) override;

private:
    void drop(std::size_t i);

    absl::btree_map<BuildingId, std::int64_t> coming_;    // home id -> households on the way
    absl::flat_hash_map<std::int64_t, Route> cache_;      // van id -> route
    int wait_ = 0;                                         // ticks until the next van may leave
};

}  // namespace quarrow
