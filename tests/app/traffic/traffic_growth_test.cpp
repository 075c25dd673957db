// The city's traffic end to end: a headless city grows with the traffic
// scheduler in the clock, and its flows, bus line, lorries, goods and
// statistics are read from what the assignments left.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/economy/city_budget.hpp"
#include "app/stats/city_stats.hpp"
#include "app/traffic/city_flows.hpp"
#include "app/city/hooks/city_garage_hook.hpp"
#include "engine/core/worker_pool.hpp"
#include "knotwork/city_network.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

using knotwork::CityNetwork;
using knotwork::CityTraffic;

constexpr std::int64_t SEED = 20260101;
constexpr std::int64_t PEOPLE = 600;
constexpr int MAX_TICKS = 20000;

// One building counts as a bus garage, as the services will say of theirs.
struct OneGarage : CityGarageHook {
    std::int64_t building = 0;
    bool is_garage(const City& /*city*/, std::int64_t id) const override { return id == building; }
};

// The growing city with the traffic scheduler in its clock (unthreaded, so
// that the run is the same every time).
struct TrafficCity {
    GrowingCity g;
    CityFlows flows{g.city};
    OneGarage garage;

    explicit TrafficCity(std::int64_t seed) : g(seed) { g.sim.flows = &flows; }
    ~TrafficCity() { g.city.lines.set_garages(nullptr); }

    City& city() { return g.city; }

    // The grid node at a plan point, none when none.
    knotwork::NodeId node_at(double x, double y) {
        for (const knotwork::NodeId id : city().node_ids()) {
            if (glm::distance(city().node_position(id), glm::dvec2{x, y}) < 1.0) return id;
        }
        return knotwork::NodeId::none();
    }

    // A line from the homes in the west to the industry in the east along the
    // street y = -50, its depot the first building that stands.
    std::int64_t add_line() {
        garage.building = city().buildings.ids.front().value();
        city().lines.set_garages(&garage);
        const std::int64_t id = city().lines.add_line(city(), garage.building);
        EXPECT_NE(id, 0);
        for (const double x : {-250.0, -150.0, -50.0, 50.0, 150.0, 250.0}) {
            EXPECT_EQ(city().lines.add_stop(city(), id, node_at(x, -50.0)), "") << x;
        }
        EXPECT_EQ(city().lines.set_buses(id, 6), 6);
        return id;
    }

    // Vehicles an hour of a class over every segment, both ways.
    double class_flow(knotwork::VehicleClass vehicle) const {
        double sum = 0.0;
        for (const knotwork::SegmentId id : g.city.segment_ids()) {
            const std::optional<CityTraffic::SegmentFlow> f = g.city.traffic->get_segment_flow(id);
            if (f) sum += f->forward.by_class[knotwork::slot(vehicle)] + f->backward.by_class[knotwork::slot(vehicle)];
        }
        return sum;
    }
};

TEST(TrafficGrowth, TheGrownCitysCommutesLieOnTheRoadsBetweenHomesAndJobs) {
    TrafficCity t(SEED);
    t.g.grow_past(PEOPLE, MAX_TICKS);
    City& city = t.city();
    ASSERT_GT(city.population(), PEOPLE);
    ASSERT_NE(city.traffic, nullptr);
    ASSERT_TRUE(city.traffic->is_assigned());
    EXPECT_EQ(city.traffic, t.flows.traffic);
    EXPECT_TRUE(t.flows.last_result.ok) << t.flows.last_result.error;
    EXPECT_GT(t.flows.assigns, 10);
    EXPECT_EQ(t.flows.last_result.unrouted, 0);

    // Every origin of a commute sends cars out on one of its roads, and every
    // destination takes some in.
    const TrafficDemand::CommuteTable od = TrafficDemand::commutes(city);
    ASSERT_FALSE(od.empty());
    const auto carried = [&](knotwork::NodeId node, bool leaving) {
        double sum = 0.0;
        const std::optional<CityNetwork::NodeInfo> info = city.network.get_node(node);
        if (!info) return sum;
        for (const knotwork::SegmentId id : info->segments) {
            const std::optional<CityTraffic::SegmentFlow> f = city.traffic->get_segment_flow(id);
            if (!f) continue;
            const bool from_a = city.network.get_segment(id)->a == node;
            sum += (from_a == leaving ? f->forward : f->backward).by_class[knotwork::slot(CityNetwork::VEHICLE_CAR)];
        }
        return sum;
    };
    for (const auto& [origin, list] : od) {
        EXPECT_GT(carried(origin, true), 0.0) << "origin " << origin;
        for (const TrafficDemand::Commute& c : list) EXPECT_GT(carried(c.destination, false), 0.0) << c.destination;
    }
    // What the commuters drive is what the flows hold: the cars leaving the
    // homes' nodes add up to the car rows that start there.
    std::set<knotwork::NodeId> homes;
    for (const BuildingId id : city.households.home_ids()) homes.insert(city.building_node(id));
    for (const knotwork::NodeId node : homes) {
        if (node == city.outside_node() || !od.count(node)) continue;
        double rows = 0.0;
        for (const TrafficDemand::TripRow& r : t.flows.demand) {
            if (r.origin == node && r.vehicle == CityNetwork::VEHICLE_CAR) rows += r.per_hour;
        }
        double arriving = carried(node, false);
        for (const TrafficDemand::TripRow& r : t.flows.demand) {
            if (r.destination == node && r.vehicle == CityNetwork::VEHICLE_CAR) arriving -= r.per_hour;
        }
        // Out = trips starting here + cars passing through (in - trips ending here).
        EXPECT_NEAR(carried(node, true), rows + arriving, 1e-6 * (1.0 + rows)) << "node " << node;
    }
}

TEST(TrafficGrowth, TheSameCityGivesTheSameFlowsOnAWorkerAndOnTheMainThread) {
    TrafficCity t(SEED);
    t.g.grow_past(PEOPLE, MAX_TICKS);
    City& city = t.city();
    t.g.sim.flows = nullptr;

    // On the main thread, the solver on one thread.
    CityFlows main_thread(city);
    main_thread.traffic->set_threads(1);
    ASSERT_TRUE(main_thread.assign().ok);
    const std::uint64_t hash = main_thread.traffic->get_flow_hash();
    const double walkers = city.walk.walkers;
    ASSERT_NE(hash, 0u);

    // As a worker job, the solver on every core.
    engine::WorkerPool pool(1);
    CityFlows worker(city, &pool);
    worker.threaded = true;
    EXPECT_FALSE(worker.tick());
    ASSERT_TRUE(worker.assigning());
    worker.ensure_fresh();
    EXPECT_TRUE(worker.last_result.ok) << worker.last_result.error;
    EXPECT_EQ(worker.traffic->get_flow_hash(), hash);
    EXPECT_EQ(worker.demand.size(), main_thread.demand.size());
    EXPECT_EQ(city.walk.walkers, walkers);

    // Grown twice, the city ends with the same flows.
    TrafficCity again(SEED);
    again.g.grow_past(PEOPLE, MAX_TICKS);
    EXPECT_EQ(again.city().tick_count, city.tick_count);
    EXPECT_EQ(again.flows.traffic->get_flow_hash(), t.flows.traffic->get_flow_hash());
}

TEST(TrafficGrowth, ABusLineCarriesRidersEarnsFaresAndCostsUpkeep) {
    TrafficCity t(SEED);
    t.g.grow_past(PEOPLE / 4, MAX_TICKS);
    const std::int64_t id = t.add_line();
    t.g.grow_past(PEOPLE, MAX_TICKS);
    City& city = t.city();
    ASSERT_TRUE(CityLines::runs(city, *city.lines.get_line(id)));
    ASSERT_NE(city.traffic, nullptr);

    // The buses drive their round: every segment of the plan carries them.
    const knotwork::CityTransit::LinePlan* plan = city.lines.plan(city, id);
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(plan->ok) << plan->error;
    const double per_hour = 6 * 3600.0 / plan->seconds;
    for (const knotwork::CityTransit::Hop& hop : plan->hops) {
        for (std::size_t k = 0; k < hop.segments.size(); ++k) {
            const std::optional<CityTraffic::SegmentFlow> f = city.traffic->get_segment_flow(hop.segments[k]);
            ASSERT_TRUE(f);
            const double buses = (hop.forward[k] ? f->forward : f->backward).by_class[knotwork::slot(CityNetwork::VEHICLE_BUS)];
            EXPECT_GE(buses, per_hour * (1.0 - 1e-9)) << "segment " << hop.segments[k];
        }
    }
    // Once a round on each: out along the street and back.
    std::size_t driven = 0;
    for (const knotwork::CityTransit::Hop& hop : plan->hops) driven += hop.segments.size();
    EXPECT_EQ(driven, 10u);
    EXPECT_NEAR(t.class_flow(CityNetwork::VEHICLE_BUS), per_hour * static_cast<double>(driven), 1e-6 * per_hour);

    // Riders, within the line's capacity, and the car rows carry the rest.
    const double riders = CityLines::riders(city);
    EXPECT_GT(riders, 0.0);
    const std::map<std::int64_t, CityLines::Load> loads = city.lines.loads(city);
    ASSERT_EQ(loads.count(id), 1u);
    EXPECT_DOUBLE_EQ(loads.at(id).load, riders);
    EXPECT_LE(loads.at(id).load, loads.at(id).capacity);

    // Fares come in and upkeep goes out as lines of the city's budget.
    EXPECT_DOUBLE_EQ(city.lines.fares(city), riders * 1.5 * CityLines::FARE * CityLines::TRIP_RATE);
    EXPECT_DOUBLE_EQ(city.lines.upkeep(city), 6 * CityLines::BUS_UPKEEP);
    const auto lines = city.budget.lines(city);
    const auto line_of = [&](const char* name) {
        for (const auto& [key, value] : lines) {
            if (key == name) return value;
        }
        return -1.0;
    };
    EXPECT_GT(line_of("fares"), 0.0);
    EXPECT_DOUBLE_EQ(line_of("buses"), 6 * CityLines::BUS_UPKEEP);
    ASSERT_TRUE(city.budget.last_month.count("fares"));
    EXPECT_GT(city.budget.last_month.at("fares"), 0.0);
    EXPECT_GT(city.budget.last_month.at("buses"), 0.0);

    // Without its garage the line stops running: no upkeep or fares at once,
    // no buses or riders after the next assignment (the garage's removal is
    // a building change).
    t.garage.building = -7;
    city.buildings_changed.emit();
    t.g.run(CityFlows::ASSIGN_EVERY + 1);
    EXPECT_EQ(city.lines.upkeep(city), 0.0);
    EXPECT_EQ(city.lines.fares(city), 0.0);
    EXPECT_EQ(t.class_flow(CityNetwork::VEHICLE_BUS), 0.0);
    EXPECT_EQ(CityLines::riders(city), 0.0);
}

TEST(TrafficGrowth, LorriesDriveTheGoodsAndJamsMakeThemLateAndShowInTheStatistics) {
    TrafficCity t(SEED);
    t.g.grow_past(PEOPLE, MAX_TICKS);
    City& city = t.city();
    ASSERT_NE(city.traffic, nullptr);

    // Goods vans between industry and shops, lorries to and from the outside.
    ASSERT_FALSE(city.goods.legs.empty());
    EXPECT_GT(t.class_flow(CityNetwork::VEHICLE_GOODS) + t.class_flow(CityNetwork::VEHICLE_LORRY), 0.0);
    bool lorries = false;
    for (const auto& [segment, mix] : t.flows.vehicle_mix()) lorries = lorries || mix.truck_share > 0.0;
    EXPECT_TRUE(lorries);
    // The deliveries were timed on the flows, and every shop node has its share.
    EXPECT_FALSE(city.goods.ratio.empty());
    for (const CityGoods::GoodsLeg& leg : city.goods.legs) {
        if (leg.leg == CityGoods::EXPORT) continue;
        EXPECT_TRUE(city.goods.node_supply.count(leg.destination)) << leg.destination;
    }
    const double supply = city.goods.supply();
    EXPECT_GE(supply, CityGoods::MIN_ON_TIME);
    EXPECT_LE(supply, 1.0);

    // Twenty times the traffic on the same roads: the roads jam, the goods
    // come late and the statistics count the jammed roads.
    std::vector<TrafficDemand::TripRow> jam = t.flows.demand;
    for (TrafficDemand::TripRow& r : jam) r.per_hour *= 20.0;
    t.flows.set_limits();
    ASSERT_TRUE(t.flows.traffic->assign(city.network, jam).ok);
    for (std::size_t n = 0; n <= city.goods.legs.size(); n += CityGoods::ROUTES_PER_TICK) city.goods.step(city);
    EXPECT_LT(city.goods.supply(), supply);
    double worst = 1.0;
    for (const auto& [node, share] : city.goods.node_supply) worst = std::min(worst, share);
    EXPECT_LT(worst, 1.0);

    city.stats.sample(city);
    const std::vector<std::int32_t> congestion = city.stats.values("congestion");
    ASSERT_FALSE(congestion.empty());
    EXPECT_GT(congestion.back(), 0);
    EXPECT_EQ(congestion.back(), CityStats::congestion(city));
    // No assignment, no congestion.
    city.traffic.reset();
    EXPECT_EQ(CityStats::congestion(city), 0);
}

}  // namespace
}  // namespace quarrow
