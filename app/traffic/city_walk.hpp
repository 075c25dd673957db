#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include <optional>

#include <absl/container/flat_hash_map.h>

#include "app/city/city_part.hpp"
#include "app/city/hooks/city_transit_hook.hpp"
#include "knotwork/id.hpp"
#include "knotwork/city_transit.hpp"

namespace knotwork {
class CityNetwork;
}

namespace quarrow {

class City;

// Walking between road nodes: the metres on foot between two nodes (cached
// per unordered pair until the roads change), the share of a commute that
// walks, and what the last trip-table build left: the walkers and the last
// transit choice.
//
// Only pairs within MAX_WALK in a straight line are routed; farther pairs
// answer -1 without routing, and that answer is cached too. The city owns one
// walk (cleared on every road or land change), which answers the bus lines'
// last transit choice; the traffic scheduler owns another for its worker
// jobs. One thread at a time.
class CityWalk : public CityTransitHook, public CityPart {
public:
    static constexpr double MAX_WALK = 500.0;  // metres
    static constexpr double WALK_SHARE = 0.5;  // of the commuters between neighbouring nodes
    static constexpr double CAR_DETOUR = 1.3;  // driven metres over straight metres
    // A node id that never exists, so that a walking query boards nothing.
    static constexpr knotwork::NodeId NO_BOARD{4294967295};

    // Commuters who walk, from the last trip-table build.
    double walkers = 0.0;
    // The last transit choice (riders, total, the lines' loads, capacities
    // and plans, boardings); none while no bus line runs.
    std::optional<knotwork::CityTransit::Choice> transit;

    const knotwork::CityTransit::Choice* last_choice(const City& /*city*/) const override {
        return transit ? &*transit : nullptr;
    }

    void clear() { cache_.clear(); }
    // A part of the city: the distances are dropped on every road or land
    // change, and so with the city.
    void bind(City& city) override;
    void clear(City&) override { clear(); }
    std::size_t cached() const { return cache_.size(); }

    // Walking metres between two nodes, -1 when they are not within walking
    // reach (or the only way boards a vehicle or takes more than one leg).
    double distance_on(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b);
    double distance(const City& city, knotwork::NodeId a, knotwork::NodeId b);
    // The share of the commuters between a and b who walk: WALK_SHARE for
    // neighbours, falling linearly to 0 at MAX_WALK; 0 out of reach.
    double share_on(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b);
    double share(const City& city, knotwork::NodeId a, knotwork::NodeId b);
    // The straight metres between the nodes times CAR_DETOUR.
    static double car_estimate_on(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b);

private:
    absl::flat_hash_map<std::pair<knotwork::NodeId, knotwork::NodeId>, double> cache_;
};

}  // namespace quarrow
