// A job's start keeps the goods plan's inputs, the places of its shops and
// the trucks' sums and rows between jobs, brought up to date from what
// changed. On the served generated city growing on the clock (its jobs
// starting and being adopted), each must give what working it out afresh
// gives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/bench/model/city_bench.hpp"
#include "app/city/city.hpp"
#include "app/traffic/city_goods.hpp"
#include "app/utilities/city_garbage.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {
namespace {

void expect_same_rows(const std::vector<CityGarbage::TripRow>& a, const std::vector<CityGarbage::TripRow>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].origin, b[i].origin) << i;
        EXPECT_EQ(a[i].destination, b[i].destination) << i;
        EXPECT_EQ(a[i].per_hour, b[i].per_hour) << i;
        EXPECT_EQ(a[i].vehicle, b[i].vehicle) << i;
    }
}

// The on-time shares by shop node and for the whole city, summed leg by
// leg in the plan's order from the measured delay ratios.
std::pair<std::map<knotwork::NodeId, double>, double> supplies(const CityGoods& goods) {
    std::map<knotwork::NodeId, std::pair<double, double>> by_shop;
    double got = 0.0;
    double all = 0.0;
    for (const CityGoods::GoodsLeg& leg : goods.legs) {
        if (leg.leg == CityGoods::EXPORT) continue;
        const auto it = goods.ratio.find(CityGoods::key(leg));
        const double on = CityGoods::on_time(it == goods.ratio.end() ? 1.0 : it->second);
        by_shop[leg.destination].first += leg.units * on;
        by_shop[leg.destination].second += leg.units;
        got += leg.units * on;
        all += leg.units;
    }
    for (const auto& [node, units] : goods.late) {
        by_shop[node].second += units;
        all += units;
    }
    std::map<knotwork::NodeId, double> out;
    for (const auto& [node, s] : by_shop) out[node] = s.second > 0.0 ? s.first / s.second : 1.0;
    return {out, all > 0.0 ? got / all : 1.0};
}

TEST(KeptTripParts, TheGrowingCitysGoodsPlanAndTrucksEqualFreshOnes) {
    City::load_data_files();
    CityBench bench;
    bench.served = true;
    (void)bench.generate(3000);
    City& city = *bench.city;
    engine::Rng rng(5);
    const std::int64_t built = city.construction.total_built;
    bool trucks = false;
    bool delayed = false;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        for (int t = 0; t < 40; ++t) bench.sim.tick();
        // The edits below fall between two reads of the trucks' rows.
        (void)city.garbage.trips(city);
        // A building gone now and then: the last row moves into its place.
        if (round % 3 == 1 && city.buildings.count() > 0) {
            (void)city.remove_building(city.buildings.ids[rng.below(city.buildings.count())]);
        }
        // A short street off a segment's middle now and then: the sites'
        // cover and the buildings' nodes move.
        if (round % 4 == 2) {
            const std::vector<knotwork::SegmentId> ids = city.segment_ids();
            const std::vector<glm::dvec2>& line = city.segment_line(ids[rng.below(ids.size())]);
            const glm::dvec2 mid = (line[0] + line[1]) * 0.5;
            (void)city.add_road(std::vector<glm::dvec2>{mid, mid + glm::dvec2{0.0, 25.0}}, "road2");
        }
        // A site placed beside the last segment that has room: the nodes
        // nearer to it than to the others go to it.
        if (round == 5) {
            const std::string kind = city.garbage.defs[city.garbage.kind.front()].name;
            bool placed = false;
            const std::vector<knotwork::SegmentId> ids = city.segment_ids();
            for (auto id = ids.rbegin(); id != ids.rend() && !placed; ++id) {
                const std::vector<glm::dvec2>& line = city.segment_line(*id);
                const glm::dvec2 mid = (line[0] + line[1]) * 0.5;
                for (const glm::dvec2 off : {glm::dvec2{0.0, 30.0}, glm::dvec2{0.0, -30.0}, glm::dvec2{30.0, 0.0}}) {
                    if ((placed = city.garbage.place(city, kind, mid + off).ok)) break;
                }
            }
            ASSERT_TRUE(placed);
        }
        const std::vector<CityGoods::GoodsLeg> legs = city.goods.plan(city);
        std::map<knotwork::NodeId, double> late;
        EXPECT_EQ(legs, CityGoods::plan_legs(city, &late));
        EXPECT_EQ(city.goods.late, late);
        // The supplies from the kept shop places, bit for bit, with some
        // legs slowed (the ratios of the plan's legs stay with a plan).
        for (std::size_t i = round % 2; i < legs.size(); i += 3) {
            city.goods.ratio[CityGoods::key(legs[i])] = 1.0 + 0.1 * static_cast<double>(i % 7);
        }
        (void)city.goods.plan(city);
        const auto [by_node, supply] = supplies(city.goods);
        EXPECT_EQ(city.goods.node_supply, by_node);
        EXPECT_EQ(city.goods.supply(), supply);
        delayed = delayed || supply < 1.0;
        // The trucks' rows from the kept sums and rows, then from a store
        // read back from the save, which works everything out afresh, and
        // from a restored city.
        const std::vector<CityGarbage::TripRow> kept = city.garbage.trips(city);
        trucks = trucks || !kept.empty();
        const std::unique_ptr<CityGarbage> fresh = CityGarbage::from_dict(city.garbage.to_dict());
        ASSERT_NE(fresh, nullptr);
        expect_same_rows(kept, fresh->trips(city));
        ASSERT_TRUE(city.restore(city.snapshot()));
        expect_same_rows(kept, city.garbage.trips(city));
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(trucks);
    EXPECT_TRUE(delayed);
    EXPECT_GT(city.construction.total_built, built);
}

}  // namespace
}  // namespace quarrow
