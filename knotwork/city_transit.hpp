#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "knotwork/city_traffic.hpp"
#include "knotwork/id.hpp"

namespace knotwork {

class CityNetwork;

// Bus lines on the road graph: the route a line's buses drive, the flows
// those buses add to the traffic, and how many commuters take the bus
// instead of the car.
//
// A line is a loop: its buses drive from each stop to the next by roads that
// carry buses, and from the last stop back to the first. The mode choice is
// a binary logit between car and bus over generalized cost in seconds (see
// docs/transit_choice.md): walking to and from the stops, half the headway as
// waiting, time on board from the plan and the assigned speeds, against the
// car's time. It is deterministic, never gives a pair more riders than it has
// commuters nor a line more riders than its capacity.
//
// Static only; every call reads its arguments alone, so calls may run on any
// thread while nobody edits the graph or the traffic they read.
class CityTransit {
public:
    // Buses a line may have.
    static constexpr int MIN_BUSES = 2;
    static constexpr int MAX_BUSES = 24;

    // Planning.
    static constexpr double BUS_SPEED = 9.0;  // m/s, top speed of a bus in town
    static constexpr double DWELL = 20.0;     // s a bus stands at each stop

    // Mode choice.
    static constexpr double WALK_SPEED = 1.3;      // m/s
    static constexpr double MAX_WALK = 500.0;      // m, farthest walk to or from a stop
    static constexpr double WALK_WEIGHT = 1.5;     // a second walking counts this much
    static constexpr double WAIT_WEIGHT = 1.5;     // a second waiting counts this much
    static constexpr double BUS_PENALTY = 120.0;   // s, the bus's own drawbacks (fare, transfers by foot)
    static constexpr double CAR_SPEED = 11.0;      // m/s door to door without an assignment
    static constexpr double CAR_TERMINAL = 180.0;  // s, fetching, parking and leaving the car
    static constexpr double LOGIT_SCALE = 1.0 / 300.0;  // per second of cost difference
    static constexpr double BUS_PLACES = 60.0;     // people a bus carries at once

    // The route between two consecutive stops.
    struct Hop {
        NodeId from;
        NodeId to;
        bool found = false;
        std::vector<SegmentId> segments;  // in travel order
        std::vector<int> forward;         // per segment: 1 when driven from its a end to its b end
        std::vector<NodeId> nodes;        // one more than segments (none when not found)
        std::vector<double> lengths;      // per segment, metres
        double length = 0.0;
        double seconds = 0.0;             // at BUS_SPEED, without the dwell
    };

    // A line's route: one hop per stop, the last back to the first stop.
    struct LinePlan {
        bool ok = false;
        std::string error;  // why not ok: too few stops, or a hop without a bus route
        std::vector<Hop> hops;
        double length = 0.0;
        double seconds = 0.0;  // a whole round at BUS_SPEED, dwells included
    };

    // A line as the mode choice takes it. `id` only labels the results.
    struct Line {
        int64_t id = 0;
        std::vector<NodeId> stops;
        LinePlan plan;
        int buses = MIN_BUSES;
    };

    // Commuters still to choose a mode: origin node to destination node to people.
    using Commuters = std::map<NodeId, std::map<NodeId, double>>;
    // Metres between two nodes, -1 when there is no such way (walking beyond reach).
    using Distance = std::function<double(NodeId, NodeId)>;

    // The result of the mode choice. The lists run in the order of the lines
    // passed; `lines` holds their ids, by which callers pair every list with
    // their own lines (never by position alone).
    struct Choice {
        std::map<std::pair<NodeId, NodeId>, double> riders;  // (origin, destination) to people, above 0 only
        double total = 0.0;                                   // people riding
        std::vector<int64_t> lines;
        std::vector<double> line_load;      // people riding each line
        std::vector<double> line_capacity;  // people each line can carry
        std::map<NodeId, double> boardings;  // stop node to people boarding there
        std::vector<LinePlan> plans;         // the plans of the lines passed

        // The position of a line id in the lists, -1 when absent.
        int position(int64_t line) const;
    };

    // The route of a line through its stops in order and back to the first,
    // by roads that carry buses. Fewer than two stops, or a hop without a
    // route, give a plan that is not ok (the hops found are kept).
    static LinePlan plan_line(const CityNetwork& network, std::span<const NodeId> stops);

    // The buses' own flows: one row from the first stop round the whole
    // plan back to it, on the plan's segments as a fixed path, so the
    // assignment loads the buses along the plan (with the junction movements
    // they make) and never re-routes them. Buses are clamped to
    // MIN_BUSES..MAX_BUSES; the row carries the rounds an hour of all the
    // buses. Nothing for a plan that is not ok or drives no segment.
    static std::vector<CityTraffic::TripRow> bus_rows(const LinePlan& plan, int buses);

    // The mode choice for the commuters `left` over the lines: walk gives
    // walking metres between two nodes (-1 beyond reach), car the metres a car
    // drives. Pairs at the outside node `edge` never ride. per_worker (trips an
    // hour a commuter) turns a line's places an hour into people; 0 or less
    // gives no capacity. With an assigned `traffic` the buses run at the
    // assigned speeds (never above BUS_SPEED) and the car at the assignment's
    // mean speed; without one at BUS_SPEED and CAR_SPEED.
    static Choice choose(const CityNetwork& network, const Commuters& left, std::span<const Line> lines,
                         const Distance& walk, const Distance& car, double per_worker, NodeId edge,
                         const CityTraffic* traffic = nullptr);

    // The logit share of the bus for a bus cost and a car cost in seconds.
    static double bus_share(double bus_seconds, double car_seconds);
};

}  // namespace knotwork
