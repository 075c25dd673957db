#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/transit/city_lines.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/id.hpp"

namespace knotwork {
class CityNetwork;
}

namespace quarrow {

class City;
class CityWalk;

// The trip table of the traffic assignment: how many vehicles an hour travel
// from which road node to which, and the access helpers that say from which
// road node a building is reached.
//
// The table is built in two steps so that the costly one can run on a worker
// thread: parts() reads the live city (main thread only) and answers plain
// copies; with_walking() reads only those copies, a road graph and a walking
// cache. build() does both on the calling thread.
//
// The rows come in a fixed order: each commute's car row followed by its
// return row (origins ascending, then destinations ascending), then the bus
// rows of the running lines (line by line), then the rows of `rest`
// unchanged. The commuters of a car row are those left after the walkers and
// the bus riders of the transit choice.
struct TrafficDemand {
    using TripRow = knotwork::CityTraffic::TripRow;

    // Vehicles an hour per commuter (the default per_worker).
    static constexpr double TRIPS_PER_WORKER = 3.0;
    // The return row carries this share of its commute row.
    static constexpr double RETURN_SHARE = 0.5;
    // The farthest a building looks for its road, metres.
    static constexpr double REACH = 40.0;

    // Copies of the households' columns and the access nodes of their homes
    // and job sites: nothing here refers to the live city.
    struct CommuteInput {
        std::vector<BuildingId> home;     // building id of each household row
        std::vector<BuildingId> job;      // job site id, none, or CityHouseholds::OUTSIDE
        std::vector<std::int32_t> count;  // people in each row
        // The building table's id and access node columns, row by row (two
        // plain copies, so that the main thread builds no index).
        std::vector<BuildingId> ids;
        std::vector<knotwork::NodeId> nodes;
        // Where a job outside the city (CityHouseholds::OUTSIDE) starts.
        knotwork::NodeId outside;

        // Building id (or the outside) to access node; an id of no building
        // is missing. The outside's node stands over a row of its id.
        absl::flat_hash_map<BuildingId, knotwork::NodeId> index() const;
    };

    // The commuters from one origin to one destination node.
    struct Commute {
        knotwork::NodeId destination;
        std::int64_t commuters = 0;
    };
    // Origin node to its commutes, destinations in the order the rows first
    // named them. Only origins with a counted row have an entry.
    using CommuteTable = std::map<knotwork::NodeId, std::vector<Commute>>;

    // What the worker needs of the city, all copies.
    struct Parts {
        CommuteInput commute;
        knotwork::NodeId edge;  // the outside connection's node, none without one
        double per_worker = TRIPS_PER_WORKER;
        // Rows that follow the commutes unchanged: goods, the garbage
        // trucks, then parking cruising.
        std::vector<TripRow> rest;
        // The running bus lines.
        std::vector<CityLines::Setup> lines;
    };

    // Home and job capacity summed by road node, each building counted at
    // the nearest_node of its centre.
    struct Loads {
        std::map<knotwork::NodeId, std::int64_t> homes;
        std::map<knotwork::NodeId, std::int64_t> jobs;
    };

    // The trip table on the calling thread with the city's own walk and road graph.
    static std::vector<TripRow> build(City& city, double per_worker = TRIPS_PER_WORKER);
    // Main thread only. The commute columns are copied into `spare`'s
    // buffers (a spent job's), so that a start takes no fresh memory.
    static Parts parts(City& city, double per_worker = TRIPS_PER_WORKER, CommuteInput spare = {});
    // The trip table from parts alone; sets walk.walkers and walk.transit and
    // touches nothing else, so it may run on a worker with its own graph and
    // walk. The transit choice times the buses and cars by `traffic`'s
    // assignment when it has one (read only), else at their own speeds.
    static std::vector<TripRow> with_walking(const Parts& parts, CityWalk& walk, const knotwork::CityNetwork& network,
                                             const knotwork::CityTraffic* traffic = nullptr);
    // The running bus lines as the trip table takes them.
    static std::vector<CityLines::Setup> line_setups(const City& city);
    // Plans the goods legs afresh and answers their rows.
    static std::vector<TripRow> goods(City& city);
    // Brings the households up to date first; `into`'s contents are
    // replaced, its buffers kept.
    static CommuteInput commute_input(City& city, CommuteInput into = {});
    // Household rows in order: a row without a job, without a home node,
    // without a job node or with both at one node makes no commute.
    static CommuteTable commutes_from(const CommuteInput& input);
    static CommuteTable commutes(City& city) { return commutes_from(commute_input(city)); }
    // Buildings with neither homes nor jobs, or with no node, are skipped.
    static Loads loads(const City& city);
    // The sum of the rows' per_hour.
    static double total(const std::vector<TripRow>& rows);

    // The nearest segment within REACH of p that is not a footpath (the lower
    // id on equal distances), 0 when none.
    static knotwork::SegmentId road_segment(const City& city, glm::dvec2 p);
    // The end node of road_segment nearer to p (the lower id on a tie), none
    // without a segment.
    static knotwork::NodeId road_node(const City& city, glm::dvec2 p);
    // road_node, else the nearest node of the whole road graph (the lower id
    // on a tie), none when there is no node.
    static knotwork::NodeId nearest_node(const City& city, glm::dvec2 p);
};

}  // namespace quarrow
