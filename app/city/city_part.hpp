#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/city/kinds/building_id.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;
class CityOccupancy;
struct CityReindexRun;
struct CitySnapshot;

// One model of the city as the city's root sees it. The City holds its parts
// in one fixed list and makes each of the calls below of every part in list
// order; a new model joins the city by taking its place in that list. Every
// call has a do-nothing default, so a part answers only the calls it needs.
//
// In each call a part changes only its own state (and, for the re-index, the
// derived state it owns); the root emits the signals after the last part.
class CityPart {
public:
    virtual ~CityPart() = default;

    // Once, when the city is built, before its first re-index: a part keeps
    // its city or connects to the city's signals here. Parts bind in list
    // order, which is also the order in which their listeners hear a signal.
    virtual void bind(City&) {}

    // Its step of a re-index run, after the steps of the parts before it.
    virtual void reindex(City&, CityReindexRun&) {}

    // Adds its edited state to an undo snapshot.
    virtual void snapshot(City&, CitySnapshot&) {}
    // Why it would refuse its entry of a snapshot, "" when it takes it. Asked
    // of every part before anything changes.
    virtual std::string check_restore(const City&, const CitySnapshot&) const { return {}; }
    // Puts its entry back; called only after every part and the road graph
    // took the snapshot. The full re-index follows the last part.
    virtual void restore(City&, const CitySnapshot&) {}
    // Empties itself for a new game. The full re-index follows the last part.
    virtual void clear(City&) {}

    // A segment is about to be removed; when the road graph then refuses,
    // removal_refused follows.
    virtual void removing_segment(City&, knotwork::SegmentId /*segment*/) {}
    virtual void removal_refused(City&) {}
    // A building's capacity changed in place (a finished site, a level up);
    // old_homes are the homes it had before.
    virtual void building_resized(City&, BuildingId /*building*/, std::int32_t /*old_homes*/) {}
    // Marks the plots its own footprints cover, after the buildings did: in
    // the plot occupancy a plot that is still none and under a footprint may take
    // City::FACILITY (CityOccupancy::take). With only (ascending plot
    // indexes), just those plots are looked at.
    virtual void occupy_plots(const City&, CityOccupancy& /*occupancy*/,
                              const std::vector<std::int32_t>* /*only*/) const {}
};

}  // namespace quarrow
