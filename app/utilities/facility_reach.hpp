#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>

#include "app/city/kinds/plan_rect.hpp"
#include "app/utilities/facility_site.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;

// The road reach of facilities, kept by facility id: each one's access node
// and the route distance from it to every node within its range by road
// (FacilitySite::road_distances), as the garbage cover and the services'
// coverage read them.
//
// After a road change only the facilities whose search could have met a
// changed line are searched again. The search settles the nodes within the
// range of its origin by road and looks only at the links that leave them;
// a changed segment changes what it finds only through an end at one of
// those nodes (a new link leaving it, a link gone or changed). So a change
// of lines none of which ends at a settled node (a line's box holds its
// ends), and all farther than TrafficDemand::REACH from its door, leaves its
// answer as it was, to the bit. A facility whose access node came from the
// nearest node of the whole graph is searched again after any change. Main
// thread only.
class FacilityReach {
public:
    using NodeId = knotwork::NodeId;
    using Distances = FacilitySite::Distances;

    struct Site {
        glm::dvec2 centre{0.0};
        glm::dvec2 front{0.0, -1.0};
        glm::dvec2 size{10.0, 10.0};  // frontage, depth
        double range = 0.0;
        knotwork::VehicleClass vehicle = knotwork::VehicleClass::SERVICE;
        bool operator==(const Site&) const = default;
    };
    struct Reach {
        NodeId origin;      // FacilitySite::node_of the site; none without roads
        Distances nodes;    // road metres to each node within range (road_distances' order), the origin's 0 among them
    };

    // The reach of facility `id` sited as `site`: the kept one while the
    // roads it may depend on and its siting stayed as they were, else
    // searched now.
    const Reach& of(const City& city, std::int64_t id, const Site& site);
    // Whether a reach is kept for the id (roads changed since are not looked at).
    bool kept(std::int64_t id) const { return kept_.contains(id); }
    void forget(std::int64_t id) { kept_.erase(id); }
    void clear();
    // Forgets every reach that the road changes since the last call may
    // have moved.
    void follow_roads(const City& city);
    // The searches made so far (each facility's road_distances counts one).
    std::uint64_t searches() const { return searches_; }

private:
    struct Kept {
        Site site;
        Reach reach;
        glm::dvec2 from{0.0};  // the origin's position
        glm::dvec2 door{0.0};  // where the access node is looked for
        double bound = 0.0;    // how far from `from` the search looked; infinite for any change
        // The cells of a square grid round `from` that hold a settled node,
        // one bit each, for the changes that end at one.
        glm::dvec2 corner{0.0};
        double cell = 0.0;
        std::int32_t side = 0;  // 0: none kept, any change may end at a settled node
        std::vector<std::uint64_t> cells;
        void mark(std::span<const glm::dvec2> settled, double range);
        bool holds_any(const PlanRect& box, double slack) const;
    };
    absl::flat_hash_map<std::int64_t, Kept> kept_;
    std::vector<glm::dvec2> settled_scratch_;
    std::uint64_t roads_seen_ = 0;
    std::uint64_t searches_ = 0;
};

}  // namespace quarrow
