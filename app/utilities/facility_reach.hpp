#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>

#include "app/utilities/facility_site.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/id.hpp"
#include "knotwork/route_graph.hpp"

namespace quarrow {

class City;

// The road reach of facilities, kept by facility id: each one's access node
// and the route distance from it to every node within its range by road
// (FacilitySite::road_distances), as the garbage cover and the services'
// coverage read them.
//
// After a road change a kept reach follows the links that changed instead
// of searching again (RouteSearch::follow, which gives what a fresh search
// gives, to the bit and in its order). A facility searches again when its
// access node moves (a change near its door may give it another) or when it
// came from the nearest node of the whole graph, which any change may move.
// Main thread only.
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
        // Moves whenever origin or nodes change: unique among this
        // FacilityReach's reaches, never back to a value it had. Across road
        // changes it moves only when they changed (a reach searched again
        // after one keeps its stamp when it found what it had); a reach
        // forgotten or cleared starts with a new one.
        std::uint64_t stamp = 0;
        // When the last change came by following the roads, the stamp the
        // reach had before it (else 0) and what it changed in nodes: the
        // entries taken out and those put in, each in nodes' order (an entry
        // whose node and distance stayed is in neither). A caller that read
        // the reach at stamp `was` may apply them instead of comparing lists.
        std::uint64_t was = 0;
        Distances out;
        Distances in;
    };

    // The reach of facility `id` sited as `site`: the kept one while the
    // roads it may depend on and its siting stayed as they were, else
    // searched now.
    const Reach& of(const City& city, std::int64_t id, const Site& site);
    // Whether a reach is kept for the id (roads changed since are not looked at).
    bool kept(std::int64_t id) const {
        const auto it = kept_.find(id);
        return it != kept_.end() && !it->second.stale;
    }
    void forget(std::int64_t id) { kept_.erase(id); }
    void clear();
    // Brings every kept reach up to date with the road changes since the
    // last call, or forgets it.
    void follow_roads(const City& city);
    // The searches made so far (each facility's road_distances counts one).
    std::uint64_t searches() const { return searches_; }
    // The kept reaches brought up to date by the links that changed, so far.
    std::uint64_t follows() const { return follows_; }

private:
    struct Kept {
        Site site;
        Reach reach;
        glm::dvec2 door{0.0};  // where the access node is looked for
        bool any_change = false;  // the origin came from the nearest node of the whole graph
        bool settled = false;     // nodes came from a search on the graph (the origin is a node of it)
        bool stale = false;       // to be searched again, the reach kept to tell whether it moved
        // nodes by node id, for following the links that changed.
        absl::flat_hash_map<std::int64_t, double> costs;
    };
    void search(const City& city, Kept& k);
    void make_stale(Kept& k);
    // False when the reach must be searched again.
    bool follow(const knotwork::RouteGraph& graph, Kept& k);
    absl::flat_hash_map<std::int64_t, Kept> kept_;
    std::shared_ptr<const knotwork::RouteGraph> graph_;  // the graph every kept reach is up to date with
    std::vector<knotwork::RouteGraph::Link> gone_;
    std::vector<knotwork::RouteGraph::Link> made_;
    std::vector<std::pair<double, std::int64_t>> void_;
    Distances fresh_;
    Distances merged_;
    std::uint64_t roads_seen_ = 0;
    std::uint64_t searches_ = 0;
    std::uint64_t follows_ = 0;
    std::uint64_t stamps_ = 0;
};

}  // namespace quarrow
