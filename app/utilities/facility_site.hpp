#pragma once
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "knotwork/city_network.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;

// The siting rule the services and the garbage sites share: a building
// stands behind the pavement of the nearest road, facing it, clear of roads,
// buildings and other facilities. It also measures the road distances from a
// facility's access node to the nodes around it, for the reach of services
// and of garbage collection.
//
// Plan metres with +y north. Main thread only.
struct FacilitySite {
    // How far behind its depth a building may stand from the edge of a road.
    static constexpr double REACH = 30.0;

    struct Fit {
        // Why the building cannot stand there; "" when it fits.
        std::string why;
        glm::dvec2 centre{0.0};
        // Unit vector from the building towards its road.
        glm::dvec2 front{0.0, -1.0};
    };

    // Sites a building of `size` (frontage, depth) for the point p, checked in
    // this order: a road near enough ("build it next to a road"), the land
    // under its corners and centre (the terrain's reason, or "outside the
    // map"), the roads ("a road is in the way"), the buildings ("buildings
    // are in the way") and the facilities of every store ("another building
    // is in the way"). From the land check on, the answer carries the centre
    // and front it computed whatever the reason.
    static Fit fit(const City& city, glm::dvec2 size, glm::dvec2 p);

    // The access node of the middle of the building's front edge; none when
    // the network has no node.
    static knotwork::NodeId node_of(const City& city, glm::dvec2 centre, glm::dvec2 front, glm::dvec2 size);

    // Route distance in metres from origin to every node within `reach` by
    // road for the vehicle (the origin itself at 0; only the origin when the
    // graph lacks it), by ascending distance, then node id: the least sum of
    // segment lengths from the origin on, by one search that settles the
    // nodes within reach and no others. It looks at the segments of those
    // nodes alone, so a change of roads none of which ends at one of them
    // leaves its answer as it was. With `positions`, also the plan position
    // of each of those nodes, in the same order.
    using Distances = std::vector<std::pair<knotwork::NodeId, double>>;
    static Distances road_distances(const City& city, knotwork::NodeId origin, double reach,
                                    knotwork::VehicleClass vehicle, std::vector<glm::dvec2>* positions = nullptr);
};

}  // namespace quarrow
