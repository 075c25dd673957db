#pragma once
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/roads/road_types.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {

// What one re-index run of the city changed. The road index, the first part
// of every run, fills it in; the later parts start from it.
struct CityReindexRun {
    // A full run re-indexes every road (a load, new terrain, an emptied city).
    bool full = false;
    // The road graph's change record the run started from.
    knotwork::CityNetwork::Changes changes;
    // Changed segment ids; for a full run the old ids, then the new ones.
    std::vector<knotwork::SegmentId> segments;
    std::vector<knotwork::NodeId> nodes;
    // The segments indexed before the run, beside their plan lines and types then.
    std::vector<knotwork::SegmentId> old_ids;
    std::vector<std::vector<glm::dvec2>> old_lines;
    std::vector<const RoadTypes::RoadType*> old_types;
};

}  // namespace quarrow
