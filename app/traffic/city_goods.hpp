#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/city/building_node_sums.hpp"
#include "app/city/hooks/city_goods_hook.hpp"
#include "app/city/city_part.hpp"
#include "app/city/kinds/zone_kind.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;

// Goods on the roads: how industry's output reaches the shops (nearest maker
// first), what surplus leaves through the outside connection and what
// shortfall comes in through it, how much the current traffic slows each
// delivery, and the share of the goods that arrives on time, for the whole
// city and for each shop's road node.
//
// The legs are planned afresh at every trip-table build. Their delay ratios
// are measured a few legs a tick (ROUTES_PER_TICK) on the last assignment,
// with per-segment seconds per metre cached until the flows change. Nothing
// here is saved: a load clears it and the next assignment plans again.
// Main thread only.
class CityGoods : public CityGoodsHook, public CityPart {
public:
    using TripRow = knotwork::CityTraffic::TripRow;

    static constexpr double DELIVERIES_PER_UNIT = 0.5;  // trips an hour per unit of a local leg
    static constexpr int ROUTES_PER_TICK = 6;
    static constexpr double DELAY_LOSS = 0.5;   // on-time share lost per unit of ratio above 1
    static constexpr double MIN_ON_TIME = 0.2;
    static constexpr double PLAN_CELL = 200.0;  // metres of a maker-search cell
    // Amounts at or below this count as nothing left.
    static constexpr double EPSILON = 0.000001;
    // The slowest speed a segment's time is measured at, m/s; it also stands
    // in for a road type whose free speed is not above 0.
    static constexpr double MIN_SPEED = 0.5;

    enum Leg : int { LOCAL = 0, EXPORT = 1, IMPORT = 2 };

    struct GoodsLeg {
        knotwork::NodeId origin;       // maker's node, or the outside node for an import
        knotwork::NodeId destination;  // shop's node, or the outside node for an export
        double units = 0.0;            // goods units a tick
        knotwork::VehicleClass vehicle = knotwork::VehicleClass::CAR;  // VEHICLE_GOODS local, VEHICLE_LORRY traded
        Leg leg = LOCAL;

        bool operator==(const GoodsLeg&) const = default;
    };

    // The current plan.
    std::vector<GoodsLeg> legs;
    // Delay ratio (1 or more) of each routed leg, by key().
    std::map<std::string, double> ratio;
    // Goods units a tick wanted at a shop node that no maker within the
    // search serves and nothing buys in (no outside connection): late.
    std::map<knotwork::NodeId, double> late;
    // On-time share of the goods bound for each shop node.
    std::map<knotwork::NodeId, double> node_supply;

    // No legs, ratios or node supplies; supply 1.0; routing and cache reset.
    void clear();
    // A part of the city: emptied with it, and after a restore, whose roads
    // replace the nodes its ratios name.
    void clear(City&) override { clear(); }
    void restore(City&, const CitySnapshot&) override { clear(); }
    // Re-plans the legs, keeping the ratios of legs whose key survives,
    // restarts routing at the first leg and updates the supplies.
    const std::vector<GoodsLeg>& plan(City& city);
    // One trip row per leg whose ends differ, in leg order.
    std::vector<TripRow> rows() const;
    // Phase 13: routes up to ROUTES_PER_TICK legs on the last assignment.
    void step(City& city);

    double supply_at(knotwork::NodeId node) const override;
    double supply() const override { return supply_; }

    // The plan: local legs shop by shop (nearest maker first), then exports,
    // then imports (these two only with an outside connection). What a shop
    // cannot get from a maker within the search joins its import; without an
    // outside connection it goes to `late` when given.
    static std::vector<GoodsLeg> plan_legs(City& city, std::map<knotwork::NodeId, double>* late = nullptr);
    // What a plan is made from: the makers' and the shops' units by node,
    // the outside node and the road graph's stamp (the nodes' positions).
    struct PlanInputs {
        std::map<knotwork::NodeId, std::int64_t> made_by;
        std::map<knotwork::NodeId, std::int64_t> wanted_by;
        knotwork::NodeId edge;
        std::uint64_t roads = 0;

        bool operator==(const PlanInputs&) const = default;
    };
    static PlanInputs plan_inputs(City& city);
    static std::vector<GoodsLeg> plan_legs(City& city, const PlanInputs& in, std::map<knotwork::NodeId, double>* late);
    // Jobs x GOODS_PER_JOB summed by access node over the zone's buildings
    // with jobs; the none node and the outside node are left out.
    static std::map<knotwork::NodeId, std::int64_t> units_by_node(City& city, Zone zone);
    // "origin:destination".
    static std::string key(const GoodsLeg& leg);
    // 1 at free speed, falling by DELAY_LOSS per unit of ratio, at least MIN_ON_TIME.
    static double on_time(double r);
    // Congested over free time along the route for the vehicle class, at
    // least 1; 1.0 without a route or without timed segments. The route is
    // searched once for each road graph and kept.
    double delay_ratio(City& city, knotwork::NodeId origin, knotwork::NodeId destination,
                       knotwork::VehicleClass vehicle);

    // Plan metres, then seconds per metre free, forward and backward.
    using SegmentTimes = std::array<double, 4>;
    // A segment's cached times from its plan metres, its road type's free
    // speed and the congested speeds each way (0: no data, timed free).
    // Speeds count as at least MIN_SPEED, a free speed of 0 too.
    static SegmentTimes segment_times(double metres, double free_speed, double forward, double backward);

private:

    void rebuild_cache(const City& city);
    void update_supplies();

    // The last plan and what it was made from: the same inputs give the same
    // legs and late goods, planned again only when they change.
    struct Planned {
        PlanInputs inputs;
        std::vector<GoodsLeg> legs;
        std::map<knotwork::NodeId, double> late;
        std::vector<std::string> keys;         // key() of each leg
        std::vector<std::string> sorted_keys;  // the same, ascending, once each
        // For the supplies: the legs in ascending key order; the shop
        // nodes (the legs' destinations but the exports', and the late
        // nodes), ascending; each leg's and each late node's place there.
        std::vector<std::uint32_t> by_key;
        std::vector<knotwork::NodeId> shops;
        std::vector<std::uint32_t> shop_of;
        std::vector<std::uint32_t> late_at;
    };
    static Planned make_planned(PlanInputs inputs, std::vector<GoodsLeg> legs, std::map<knotwork::NodeId, double> late);
    // update_supplies while the legs and the late goods are the plan's.
    void update_planned_supplies();
    std::vector<double> on_time_;                        // each leg's on-time share
    std::vector<std::pair<double, double>> shop_sums_;  // got and all of each shop

    std::optional<Planned> planned_;
    // plan_inputs kept between plans: the makers' and the shops' units by
    // node, followed through the building table's edits; none when the
    // plan's inputs still hold.
    std::optional<PlanInputs> kept_inputs(City& city);
    BuildingNodeSums made_;
    BuildingNodeSums wanted_;
    double supply_ = 1.0;
    std::size_t cursor_ = 0;
    std::uint64_t flow_hash_ = 0;
    // The last flows' segments and each one's place among them; by place,
    // its plan metres and free speed (kept while the road graph keeps
    // roads_stamp_ and the flows list the same segments) and its times.
    std::vector<knotwork::SegmentId> segments_;
    absl::flat_hash_map<knotwork::SegmentId, std::uint32_t> places_;
    std::vector<std::pair<double, double>> roads_;
    std::vector<SegmentTimes> times_;
    std::uint64_t roads_stamp_ = 0;
    // The timed segments (their places, and whether each is driven from its
    // a end) of each leg's route, legs in travel order, for the road graph
    // of routes_stamp_ and the places of segments_ (no route and a route of
    // no timed segment both time at 1.0).
    using RouteKey = std::tuple<knotwork::NodeId, knotwork::NodeId, knotwork::VehicleClass>;
    absl::flat_hash_map<RouteKey, std::vector<std::pair<std::uint32_t, bool>>> routes_;
    std::uint64_t routes_stamp_ = 0;
};

}  // namespace quarrow
