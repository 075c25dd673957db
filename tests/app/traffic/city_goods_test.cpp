#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/traffic/city_flows.hpp"
#include "app/traffic/city_goods.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {
namespace {

using knotwork::CityNetwork;
using knotwork::NodeId;
using Leg = CityGoods::GoodsLeg;
constexpr knotwork::VehicleClass GOODS = CityNetwork::VEHICLE_GOODS;
constexpr knotwork::VehicleClass LORRY = CityNetwork::VEHICLE_LORRY;

// A city with one straight road; buildings placed beside its ends are
// reached from those end nodes.
class GoodsCity : public ::testing::Test {
protected:
    void road(double x0, double x1, double y = 0.0) {
        const auto r = city.add_road(std::vector<glm::dvec2>{{x0, y}, {x1, y}});
        ASSERT_TRUE(r.ok) << r.error;
    }
    // A building of the zone beside (x, y + 12); answers its access node.
    NodeId add(double x, double y, City::Zone zone, std::int32_t jobs) {
        const std::int64_t id = city.buildings.add({.centre = {x, y + 12.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0},
                                                    .height = 6.0, .zone = zone, .jobs = jobs}).value();
        city.buildings_changed.emit();
        return city.building_node(BuildingId(id));
    }
    void outside() { ASSERT_TRUE(city.add_outside_connection().ok); }

    City city;
};

void expect_leg(const Leg& leg, NodeId o, NodeId d, double units, knotwork::VehicleClass vehicle, CityGoods::Leg kind) {
    EXPECT_EQ(leg.origin, o);
    EXPECT_EQ(leg.destination, d);
    EXPECT_NEAR(leg.units, units, 1e-9);
    EXPECT_EQ(leg.vehicle, vehicle);
    EXPECT_EQ(leg.leg, kind);
}

TEST_F(GoodsCity, SurplusIsExportedAndShortfallImported) {
    struct Case {
        std::int32_t industry, shop;
        CityGoods::Leg traded;
        double traded_units;
    };
    for (const Case c : {Case{10, 4, CityGoods::EXPORT, 6.0}, Case{4, 10, CityGoods::IMPORT, 6.0}}) {
        SCOPED_TRACE(c.industry);
        city.clear();
        road(-400.0, 400.0);
        outside();
        const NodeId maker = add(-390.0, 0.0, City::INDUSTRIAL, c.industry);
        const NodeId shop = add(390.0, 0.0, City::COMMERCIAL, c.shop);
        const NodeId edge = city.outside_node();
        ASSERT_NE(maker, shop);
        const std::vector<Leg>& legs = city.goods.plan(city);
        ASSERT_EQ(legs.size(), 2u);
        expect_leg(legs[0], maker, shop, 4.0, GOODS, CityGoods::LOCAL);
        if (c.traded == CityGoods::EXPORT) {
            expect_leg(legs[1], maker, edge, 6.0, LORRY, CityGoods::EXPORT);
        } else {
            expect_leg(legs[1], edge, shop, 6.0, LORRY, CityGoods::IMPORT);
        }
        const std::vector<CityGoods::TripRow> rows = city.goods.rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_DOUBLE_EQ(rows[0].per_hour, 2.0);  // 2 deliveries an hour
        EXPECT_EQ(rows[0].vehicle, GOODS);
        EXPECT_DOUBLE_EQ(rows[1].per_hour, 3.0);  // 3 lorries an hour
        EXPECT_EQ(rows[1].vehicle, LORRY);
        // Nothing routed yet: everything counts as on time.
        EXPECT_DOUBLE_EQ(city.goods.supply(), 1.0);
    }
}

TEST_F(GoodsCity, WithoutAnOutsideConnectionOnlyLocalLegsAreCarried) {
    road(-400.0, 400.0);
    add(-390.0, 0.0, City::INDUSTRIAL, 10);
    const NodeId shop = add(390.0, 0.0, City::COMMERCIAL, 4);
    const std::vector<Leg>& legs = city.goods.plan(city);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].leg, CityGoods::LOCAL);
    EXPECT_DOUBLE_EQ(city.goods.supply_at(shop), 1.0);
    EXPECT_DOUBLE_EQ(city.goods.supply_at(NodeId(123456)), 1.0);  // a node that gets no goods
}

TEST_F(GoodsCity, MakersAtEqualDistanceServeTheLowerNodeFirst) {
    road(-200.0, 0.0);
    road(0.0, 200.0);
    const NodeId west = add(-190.0, 0.0, City::INDUSTRIAL, 10);
    const NodeId east = add(190.0, 0.0, City::INDUSTRIAL, 10);
    const NodeId shop = add(0.0, 0.0, City::COMMERCIAL, 4);
    ASSERT_EQ(city.node_position(shop), glm::dvec2(0.0, 0.0));
    const std::vector<Leg>& legs = city.goods.plan(city);
    ASSERT_EQ(legs.size(), 2u);  // each maker gives a fifth of its output
    expect_leg(legs[0], std::min(west, east), shop, 2.0, GOODS, CityGoods::LOCAL);
    expect_leg(legs[1], std::max(west, east), shop, 2.0, GOODS, CityGoods::LOCAL);
}

TEST_F(GoodsCity, TheNearerMakerServesFirstAndTheRestComesFromFartherOut) {
    road(-600.0, 0.0);
    road(0.0, 100.0);
    const NodeId far = add(-590.0, 0.0, City::INDUSTRIAL, 10);
    const NodeId near = add(90.0, 0.0, City::INDUSTRIAL, 2);
    const NodeId shop = add(0.0, 0.0, City::COMMERCIAL, 6);
    const std::vector<Leg>& legs = city.goods.plan(city);
    // made 12, wanted 6: each maker gives half, so the near one has 1 unit.
    ASSERT_EQ(legs.size(), 2u);
    expect_leg(legs[0], near, shop, 1.0, GOODS, CityGoods::LOCAL);
    expect_leg(legs[1], far, shop, 5.0, GOODS, CityGoods::LOCAL);
}

// A maker more than 11 cells from the shop's cell is never matched with it:
// with an outside connection the shop buys its goods in and the maker sells
// its output; without one the shop's goods are late, never supplied.
TEST_F(GoodsCity, AShopBeyondTheSearchImportsOrCountsItsGoodsLate) {
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        city.clear();
        road(-2600.0, 0.0);
        if (connected) outside();
        const NodeId maker = add(-2590.0, 0.0, City::INDUSTRIAL, 10);
        const NodeId shop = add(-10.0, 0.0, City::COMMERCIAL, 4);
        ASSERT_NE(maker, NodeId(0));
        const std::vector<Leg> legs = city.goods.plan(city);
        for (const Leg& leg : legs) EXPECT_NE(leg.leg, CityGoods::LOCAL);
        if (connected) {
            const NodeId edge = city.outside_node();
            ASSERT_EQ(legs.size(), 2u);
            expect_leg(legs[0], maker, edge, 10.0, LORRY, CityGoods::EXPORT);
            expect_leg(legs[1], edge, shop, 4.0, LORRY, CityGoods::IMPORT);
            EXPECT_DOUBLE_EQ(city.goods.supply_at(shop), 1.0);
        } else {
            EXPECT_TRUE(legs.empty());
            EXPECT_DOUBLE_EQ(city.goods.late.at(shop), 4.0);
            EXPECT_DOUBLE_EQ(city.goods.supply_at(shop), 0.0);
            EXPECT_DOUBLE_EQ(city.goods.supply(), 0.0);
        }
    }
}

// The plan is kept while what it is made from stays; after each change the
// next plan must be what planning afresh gives.
TEST_F(GoodsCity, AKeptPlanIsPlannedAgainWhenItsInputsChange) {
    road(-400.0, 400.0);
    outside();
    (void)add(-350.0, 0.0, City::INDUSTRIAL, 10);
    (void)add(390.0, 0.0, City::COMMERCIAL, 4);
    const BuildingId shop = city.buildings.ids.back();
    (void)add(380.0, 0.0, City::COMMERCIAL, 4);
    const BuildingId second_shop = city.buildings.ids.back();
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"a shop takes on workers", [&] { city.buildings.set_capacity(city.buildings.row(shop), {.jobs = 30}); }},
        {"a second maker", [&] { (void)add(0.0, 0.0, City::INDUSTRIAL, 8); }},
        {"a shop goes", [&] {
             ASSERT_TRUE(city.buildings.remove(second_shop));
             city.buildings_changed.emit();
         }},
        {"the first maker closes", [&] { city.buildings.set_capacity(0, {.jobs = 0}); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        const std::vector<Leg> kept = city.goods.plan(city);
        std::map<NodeId, double> late;
        EXPECT_EQ(kept, CityGoods::plan_legs(city, &late));
        EXPECT_EQ(city.goods.late, late);
        EXPECT_FALSE(kept.empty());
    }
}

TEST(CityGoodsOnTime, FallsWithTheDelayRatioDownToTheFloor) {
    struct Case {
        double ratio, on_time;
    };
    for (const Case c : {Case{1.0, 1.0}, Case{1.5, 0.75}, Case{2.0, 0.5}, Case{2.6, 0.2}, Case{3.0, 0.2}, Case{0.5, 1.0}}) {
        EXPECT_NEAR(CityGoods::on_time(c.ratio), c.on_time, 1e-12) << c.ratio;
    }
}

TEST(CityGoodsSegmentTimes, SpeedsBelowTheFloorAndAZeroFreeSpeedStayFinite) {
    const CityGoods::SegmentTimes half = CityGoods::segment_times(100.0, 10.0, 5.0, 0.0);
    EXPECT_DOUBLE_EQ(half[0], 100.0);
    EXPECT_DOUBLE_EQ(half[1], 0.1);
    EXPECT_DOUBLE_EQ(half[2], 0.2);  // half the free speed: twice the time
    EXPECT_DOUBLE_EQ(half[3], 0.1);  // no data that way: free speed
    const CityGoods::SegmentTimes stopped = CityGoods::segment_times(100.0, 0.0, 0.0, 0.1);
    for (const double t : stopped) EXPECT_TRUE(std::isfinite(t));
    EXPECT_DOUBLE_EQ(stopped[1], 1.0 / CityGoods::MIN_SPEED);
    EXPECT_DOUBLE_EQ(stopped[3], 1.0 / CityGoods::MIN_SPEED);
}

TEST(CityGoodsRows, ALegWhoseEndsMeetMakesNoRow) {
    CityGoods goods;
    goods.legs = {{NodeId(5), NodeId(5), 3.0, GOODS, CityGoods::LOCAL},
                  {NodeId(5), NodeId(6), 3.0, GOODS, CityGoods::LOCAL}};
    const std::vector<CityGoods::TripRow> rows = goods.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].destination, knotwork::NodeId(6));
    EXPECT_EQ(CityGoods::key(goods.legs[1]), "5:6");
}

// Routing on a real assignment: a congested road makes deliveries late, an
// export never gets a ratio, and the clock's phase 13 does the routing.
TEST_F(GoodsCity, RoutingOnTheAssignmentMeasuresDelaysAndSupplies) {
    road(-400.0, 400.0);
    outside();
    const NodeId maker = add(-390.0, 0.0, City::INDUSTRIAL, 10);
    const NodeId shop = add(390.0, 0.0, City::COMMERCIAL, 4);
    const std::vector<Leg> legs = city.goods.plan(city);
    ASSERT_EQ(legs.size(), 2u);

    city.goods.step(city);  // no assignment yet: waits
    EXPECT_TRUE(city.goods.ratio.empty());

    auto traffic = std::make_shared<knotwork::CityTraffic>();
    const std::vector<knotwork::CityTraffic::TripRow> rows{
        {maker, shop, 4000.0, CityNetwork::VEHICLE_CAR}};
    ASSERT_TRUE(traffic->assign(city.network, rows).ok);
    city.traffic = traffic;
    CitySim sim(city);
    sim.tick();  // phase 13 routes both legs, a full pass
    ASSERT_EQ(city.goods.ratio.size(), 1u);
    const double r = city.goods.ratio.at(CityGoods::key(legs[0]));
    EXPECT_GT(r, 1.0);
    EXPECT_DOUBLE_EQ(r, city.goods.delay_ratio(city, maker, shop, GOODS));
    EXPECT_NEAR(city.goods.supply_at(shop), CityGoods::on_time(r), 1e-12);
    EXPECT_NEAR(city.goods.supply(), CityGoods::on_time(r), 1e-12);
    EXPECT_LT(city.goods.supply(), 1.0);
    // The shops' levels and taxes read the city's goods.
    EXPECT_EQ(sim.goods, &city.goods);
    EXPECT_EQ(city.budget.goods, &city.goods);

    // A re-plan keeps the ratios of the legs that stay.
    city.goods.plan(city);
    EXPECT_DOUBLE_EQ(city.goods.ratio.at(CityGoods::key(legs[0])), r);
    // A load forgets them: they name nodes of the replaced roads.
    ASSERT_TRUE(city.restore(city.snapshot()));
    EXPECT_TRUE(city.goods.ratio.empty());
    EXPECT_TRUE(city.goods.legs.empty());
    EXPECT_DOUBLE_EQ(city.goods.supply(), 1.0);
}

// A leg's route is kept for the roads it was searched on: the street pulled
// up and laid again is a new segment, which the flows of the old roads do
// not time.
TEST_F(GoodsCity, AKeptRouteIsSearchedAgainOnceTheRoadsChange) {
    road(-400.0, 400.0);
    outside();
    const NodeId maker = add(-390.0, 0.0, City::INDUSTRIAL, 10);
    const NodeId shop = add(390.0, 0.0, City::COMMERCIAL, 4);
    (void)city.goods.plan(city);
    auto traffic = std::make_shared<knotwork::CityTraffic>();
    const std::vector<knotwork::CityTraffic::TripRow> rows{{maker, shop, 4000.0, CityNetwork::VEHICLE_CAR}};
    ASSERT_TRUE(traffic->assign(city.network, rows).ok);
    city.traffic = traffic;
    city.goods.step(city);
    const double r = city.goods.delay_ratio(city, maker, shop, GOODS);
    EXPECT_GT(r, 1.0);
    EXPECT_DOUBLE_EQ(city.goods.delay_ratio(city, maker, shop, GOODS), r);
    const std::vector<knotwork::SegmentId> street = city.segments_near({0.0, 0.0}, 1.0);
    ASSERT_EQ(street.size(), 1u);
    ASSERT_TRUE(city.remove_segment(street.front()).ok);
    road(-400.0, 400.0);
    EXPECT_DOUBLE_EQ(city.goods.delay_ratio(city, maker, shop, GOODS), 1.0);
}

TEST_F(GoodsCity, TheTripTablePlansTheGoodsAndCarriesTheirRows) {
    road(-400.0, 400.0);
    outside();
    add(-390.0, 0.0, City::INDUSTRIAL, 10);
    add(390.0, 0.0, City::COMMERCIAL, 4);
    const TrafficDemand::Parts p = TrafficDemand::parts(city);
    ASSERT_GE(p.rest.size(), 2u);
    EXPECT_EQ(city.goods.legs.size(), 2u);
    EXPECT_EQ(p.rest[0].vehicle, GOODS);
    EXPECT_EQ(p.rest[1].vehicle, LORRY);
}

// The clock with the traffic scheduler: the assignment carries the lorries
// and the deliveries by class, and the shops' supply reads from the routed legs.
TEST_F(GoodsCity, TheLiveCityCarriesGoodsByClassAndRoutesThem) {
    road(-600.0, 600.0);
    outside();
    // A road from the street's east end to the stub.
    const auto link = city.add_road(std::vector<glm::dvec2>{{600.0, 0.0}, city.node_position(city.outside_node())});
    ASSERT_TRUE(link.ok) << link.error;
    add(-590.0, 0.0, City::INDUSTRIAL, 40);
    const NodeId shop = add(590.0, 0.0, City::COMMERCIAL, 10);
    CitySim sim(city);
    CityFlows flows(city);
    sim.flows = &flows;
    for (int i = 0; i < 8; ++i) sim.tick();
    ASSERT_TRUE(city.traffic && city.traffic->is_assigned());
    ASSERT_EQ(city.goods.legs.size(), 2u);  // 10 local, 30 exported
    double goods = 0.0;
    double lorries = 0.0;
    for (const knotwork::SegmentId s : city.segment_ids()) {
        const auto f = city.traffic->get_segment_flow(s);
        if (!f) continue;
        for (const auto* d : {&f->forward, &f->backward}) {
            if (d->by_class.size() > static_cast<std::size_t>(LORRY)) {
                goods += d->by_class[knotwork::slot(GOODS)];
                lorries += d->by_class[knotwork::slot(LORRY)];
            }
        }
    }
    EXPECT_GT(goods, 0.0);
    EXPECT_GT(lorries, 0.0);
    EXPECT_EQ(city.goods.ratio.count(CityGoods::key(city.goods.legs[0])), 1u);
    EXPECT_EQ(city.goods.ratio.count(CityGoods::key(city.goods.legs[1])), 0u);  // the export
    EXPECT_DOUBLE_EQ(city.goods.supply_at(shop), CityGoods::on_time(city.goods.ratio.begin()->second));
}

}  // namespace
}  // namespace quarrow
