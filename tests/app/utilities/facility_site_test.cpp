#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/utilities/facility_site.hpp"
#include "engine/core/rng.hpp"
#include "knotwork/route_graph.hpp"
#include "knotwork/route_search.hpp"
#include "knotwork/vehicle_class.hpp"

namespace quarrow {
namespace {

using Line = std::vector<glm::dvec2>;

// The distances by node, checking their order: by distance, then node id.
std::map<knotwork::NodeId, double> as_map(const FacilitySite::Distances& d) {
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    }));
    return {d.begin(), d.end()};
}

struct Site : ::testing::Test {
    void SetUp() override {
        City::load_data_files();
        city = std::make_unique<City>();
    }
    knotwork::SegmentId road(Line line, std::string_view type = "road2") {
        const City::EditResult r = city->add_road(line, type);
        EXPECT_TRUE(r.ok) << r.error;
        return city->segment_ids().empty() ? knotwork::SegmentId::none() : city->segment_ids().back();
    }
    std::unique_ptr<City> city;
};

TEST_F(Site, ABuildingStandsBehindThePavementOfTheNearestRoadFacingIt) {
    // A 7 m street along y = 0; a 12 m deep building is sited up to
    // 12 + 30 + 3.5 = 45.5 m from its centre line.
    road({{-200.0, 0.0}, {200.0, 0.0}});
    const glm::dvec2 size{10.0, 12.0};
    struct Case {
        glm::dvec2 p;
        std::string why;
        glm::dvec2 centre;
        glm::dvec2 front;
    };
    // 3.5 + 2 + 1 + 6 = 12.5 m off the centre line, on p's side.
    for (const Case& c : {Case{{20.0, 40.0}, "", {20.0, 12.5}, {0.0, -1.0}},
                          Case{{20.0, -40.0}, "", {20.0, -12.5}, {0.0, 1.0}},
                          Case{{20.0, 46.0}, "build it next to a road", {20.0, 46.0}, {0.0, -1.0}}}) {
        const FacilitySite::Fit f = FacilitySite::fit(*city, size, c.p);
        EXPECT_EQ(f.why, c.why) << c.p.y;
        EXPECT_NEAR(glm::distance(f.centre, c.centre), 0.0, 1e-9) << c.p.y;
        EXPECT_NEAR(glm::distance(f.front, c.front), 0.0, 1e-9) << c.p.y;
    }
    // On the centre line the road's heading (east) chooses the side: (sin h,
    // -cos h) = (0, -1), so the building stands south and faces north.
    const FacilitySite::Fit on = FacilitySite::fit(*city, size, {20.0, 0.0});
    EXPECT_EQ(on.why, "");
    EXPECT_NEAR(glm::distance(on.centre, glm::dvec2(20.0, -12.5)), 0.0, 1e-9);
    EXPECT_NEAR(glm::distance(on.front, glm::dvec2(0.0, 1.0)), 0.0, 1e-9);
}

TEST_F(Site, AWideRoadBeyondTheNarrowSearchIsFound) {
    // A six-lane avenue (21 m) along y = 66: a point at y = 20 is 46 m from
    // it, within 12 + 30 + 10.5 for a 12 m deep building, although the road
    // lies in the next row of grid cells beyond the point's depth + 30.
    road({{-200.0, 66.0}, {200.0, 66.0}}, "road6");
    const FacilitySite::Fit f = FacilitySite::fit(*city, {10.0, 12.0}, {10.0, 20.0});
    EXPECT_EQ(f.why, "");
    EXPECT_NEAR(glm::distance(f.centre, glm::dvec2(10.0, 66.0 - 10.5 - 3.0 - 6.0)), 0.0, 1e-9);
    EXPECT_NEAR(glm::distance(f.front, glm::dvec2(0.0, 1.0)), 0.0, 1e-9);
}

TEST_F(Site, TheChecksComeInOrder) {
    road({{-200.0, 0.0}, {200.0, 0.0}});
    // A parallel street 20 m north runs through the box of a building sited
    // for a point nearer the first one.
    road({{-200.0, 20.0}, {-100.0, 20.0}});
    const glm::dvec2 size{10.0, 12.0};
    EXPECT_EQ(FacilitySite::fit(*city, size, {-150.0, 5.0}).why, "a road is in the way");
    // At the edge of the owned land the far corners are off it, before the
    // road the box stands over is looked at.
    road({{900.0, 990.0}, {999.0, 990.0}});
    road({{900.0, 998.0}, {999.0, 998.0}});
    const FacilitySite::Fit edge = FacilitySite::fit(*city, size, {950.0, 991.0});
    EXPECT_EQ(edge.why, "outside the city's land");
    EXPECT_NEAR(edge.centre.y, 1002.5, 1e-9);  // the centre it computed stands

    // A facility's footprint in the way.
    struct One : FacilityStore {
        std::vector<FacilityKind> kinds() const override { return {}; }
        std::string can_place(const City&, std::string_view, glm::dvec2) const override { return {}; }
        Placed place(City&, std::string_view, glm::dvec2) override { return Placed::refused("no"); }
        Pick pick_at(const City&, glm::dvec2, double) const override { return {}; }
        EditResult remove_at(City&, glm::dvec2, double) override { return {}; }
        std::vector<Footprint> footprints() const override {
            return {{.centre = {-50.0, 14.0}, .front = {0.0, -1.0}, .size = {4.0, 4.0}, .lift = 12.0}};
        }
        std::any snapshot() const override { return {}; }
        void restore(const std::any&) override {}
    } line;
    city->utilities.add_store("power", line);
    EXPECT_EQ(FacilitySite::fit(*city, size, {-50.0, 30.0}).why, "another building is in the way");
    EXPECT_EQ(FacilitySite::fit(*city, size, {-80.0, 30.0}).why, "");
}

TEST_F(Site, ABuildingInTheWayIsRefused) {
    road({{-200.0, 0.0}, {200.0, 0.0}});
    ASSERT_TRUE(city->paint_zone(city->plots->within({0.0, 13.0}, 10.0), City::RESIDENTIAL).ok);
    const std::vector<std::int32_t> plots = city->plots->within({0.0, 13.0}, 10.0);
    ASSERT_FALSE(plots.empty());
    ASSERT_NE(city->add_building(plots.front(), {}), BuildingId::none());
    const glm::dvec2 at = city->plots->centre[static_cast<std::size_t>(plots.front())];
    EXPECT_EQ(FacilitySite::fit(*city, {10.0, 12.0}, at + glm::dvec2(0.0, 20.0)).why, "buildings are in the way");
}

TEST_F(Site, RoadDistancesReachTheNodesWithinRangeByRoad) {
    // A straight street of four nodes 100 m apart, and a footpath to a node
    // off it that no car can reach.
    road({{0.0, 0.0}, {100.0, 0.0}});
    road({{100.0, 0.0}, {200.0, 0.0}});
    road({{200.0, 0.0}, {300.0, 0.0}});
    road({{0.0, 0.0}, {0.0, 60.0}}, "footpath");
    const knotwork::NodeId origin = city->nodes_near({0.0, 0.0}, 1.0).front();
    const knotwork::NodeId n100 = city->nodes_near({100.0, 0.0}, 1.0).front();
    const knotwork::NodeId n200 = city->nodes_near({200.0, 0.0}, 1.0).front();

    const auto d = as_map(FacilitySite::road_distances(*city, origin, 250.0, knotwork::VehicleClass::CAR));
    ASSERT_EQ(d.size(), 3u);
    EXPECT_DOUBLE_EQ(d.at(origin), 0.0);
    EXPECT_NEAR(d.at(n100), 100.0, 1e-6);
    EXPECT_NEAR(d.at(n200), 200.0, 1e-6);

    EXPECT_EQ(FacilitySite::road_distances(*city, origin, 50.0, knotwork::VehicleClass::CAR),
              (FacilitySite::Distances{{origin, 0.0}}));
    EXPECT_TRUE(FacilitySite::road_distances(*city, knotwork::NodeId::none(), 500.0, knotwork::VehicleClass::CAR)
                    .empty());
    // The access node of a building's front edge.
    EXPECT_EQ(FacilitySite::node_of(*city, {95.0, 12.5}, {0.0, -1.0}, {10.0, 12.0}), n100);
}

// How the distances were found before one search gave them all, kept to
// check that search against: an A* route to every node within reach in a
// straight line, farthest first, every node on a route taking the sum of the
// lengths up to it from the first route through it.
std::map<knotwork::NodeId, double> routed_distances(const City& city, knotwork::NodeId origin, double reach,
                                                    knotwork::VehicleClass vehicle) {
    if (origin == knotwork::NodeId::none()) return {};
    const glm::dvec2 from = city.node_position(origin);
    std::vector<std::pair<double, knotwork::NodeId>> candidates;
    for (const knotwork::NodeId node : city.node_ids()) {
        if (node == origin) continue;
        const double d = glm::distance(from, city.node_position(node));
        if (d <= reach) candidates.emplace_back(d, node);
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::map<knotwork::NodeId, double> dist{{origin, 0.0}};
    for (const auto& [straight, node] : candidates) {
        if (dist.contains(node)) continue;
        knotwork::CityNetwork::RouteQuery query;
        query.origin = origin;
        query.destination = node;
        query.vehicle = vehicle;
        const knotwork::CityNetwork::Route route = city.network.find_route(query);
        if (!route.found || route.legs.empty()) {
            dist[node] = -1.0;
            continue;
        }
        const knotwork::CityNetwork::RouteLeg& leg = route.legs.front();
        double run = 0.0;
        for (std::size_t i = 0; i < leg.segments.size(); ++i) {
            run += city.network.get_segment(leg.segments[i])->length;
            if (i + 1 < leg.nodes.size()) dist.try_emplace(leg.nodes[i + 1], run);
        }
        dist.try_emplace(node, route.length);
    }
    std::erase_if(dist, [reach](const auto& entry) { return entry.second < 0.0 || entry.second > reach; });
    return dist;
}

// Random networks: a grid with gaps, of every road type (one-way
// roads, footpaths, four lanes), bent streets, long roads across it that
// split what they cross, and a second grid apart from the first.
constexpr int NETWORKS = 80;

void random_roads(City& city, engine::Rng& rng) {
    const char* types[] = {"road2", "road2", "oneway2", "footpath", "road4"};
    const auto type = [&] { return types[rng.below(5)]; };
    const int n = 4 + static_cast<int>(rng.below(5));
    const double spacing = rng.below(2) == 0 ? 100.0 : rng.real(60.0, 140.0);
    // Square grids, where routes of equal length abound and their sums may
    // round apart, on one network in three.
    const bool square = rng.below(3) == 0;
    const double jitter = square ? 0.0 : rng.real(0.0, 20.0);
    for (const glm::dvec2 corner : {glm::dvec2{-600.0, -600.0}, glm::dvec2{700.0, 500.0}}) {
        std::vector<glm::dvec2> at;
        for (int k = 0; k < n * n; ++k) {
            at.push_back(corner + spacing * glm::dvec2{k % n, k / n} +
                         glm::dvec2{rng.real(-jitter, jitter), rng.real(-jitter, jitter)});
        }
        for (int k = 0; k < n * n; ++k) {
            for (const int next : {k % n + 1 < n ? k + 1 : -1, k + n < n * n ? k + n : -1}) {
                if (next < 0 || rng.below(6) == 0) continue;
                const glm::dvec2 a = at[static_cast<std::size_t>(k)];
                const glm::dvec2 b = at[static_cast<std::size_t>(next)];
                if (!square && rng.below(4) == 0) {  // bent
                    const glm::dvec2 mid = (a + b) * 0.5 + glm::dvec2{rng.real(-15.0, 15.0), rng.real(-15.0, 15.0)};
                    (void)city.add_road(Line{a, mid, b}, type());
                } else {
                    (void)city.add_road(Line{a, b}, type());
                }
            }
        }
        if (rng.below(2) == 0) break;  // one grid only
    }
    for (int k = static_cast<int>(rng.below(4)); k > 0; --k) {
        const glm::dvec2 a{rng.real(-650.0, 0.0), rng.real(-650.0, 0.0)};
        const glm::dvec2 b{rng.real(-200.0, 400.0), rng.real(-200.0, 400.0)};
        (void)city.add_road(Line{a, b}, type());
    }
}

// The least sums of lengths from the origin, by the road graph's own
// shortest-path tree: what the search must give, to the bit.
std::map<knotwork::NodeId, double> tree_distances(const City& city, knotwork::NodeId origin, double reach,
                                                  knotwork::VehicleClass vehicle) {
    const std::shared_ptr<const knotwork::RouteGraph> graph = city.network.route_graph();
    knotwork::RouteSearch search;
    search.shortest_tree(*graph, graph->index_of(origin), graph->costs_for(knotwork::vehicle_bit(vehicle)));
    std::map<knotwork::NodeId, double> out;
    for (std::int32_t v = 0; v < graph->node_count(); ++v) {
        if (search.distances()[static_cast<std::size_t>(v)] <= reach) {
            out.emplace(graph->node_id(v), search.distances()[static_cast<std::size_t>(v)]);
        }
    }
    return out;
}

TEST_F(Site, RoadDistancesAreTheLeastSumsAndTheRoutesAgreeSaveForRounding) {
    // On every network the search gives the shortest-path tree's sums, to
    // the bit. The routes to each node found the same nodes with the same
    // sums, except that the guided search now and then settles a node by a
    // route whose sum rounds a unit or two in the last place above the
    // least (a square grid's routes of equal length, added in another order);
    // at the range's edge that keeps a node out of the routes' answer.
    engine::Rng rng(3434);
    std::size_t compared = 0;
    std::size_t unreachable = 0;  // nodes within half the range in a straight line, out of it by road
    std::size_t rounded = 0;      // nodes whose route's sum rounds above the least
    for (int net = 0; net < NETWORKS; ++net) {
        city = std::make_unique<City>();
        random_roads(*city, rng);
        const std::vector<knotwork::NodeId>& nodes = city->node_ids();
        ASSERT_FALSE(nodes.empty()) << "network " << net;
        for (int o = 0; o < 6; ++o) {
            const knotwork::NodeId origin = nodes[rng.below(nodes.size())];
            const glm::dvec2 from = city->node_position(origin);
            const knotwork::VehicleClass vehicle =
                o % 3 == 2 ? knotwork::VehicleClass::CAR : knotwork::VehicleClass::SERVICE;
            // A random range, then one that is some node's distance exactly.
            double range = rng.real(40.0, 900.0);
            for (int pass = 0; pass < 2; ++pass) {
                const auto got = as_map(FacilitySite::road_distances(*city, origin, range, vehicle));
                ASSERT_EQ(got, tree_distances(*city, origin, range, vehicle))
                    << "network " << net << " origin " << origin.value() << " range " << range;
                const auto routed = routed_distances(*city, origin, range, vehicle);
                for (const auto& [node, d] : routed) {
                    ASSERT_TRUE(got.contains(node)) << "network " << net << " node " << node.value();
                    const double least = got.at(node);
                    ASSERT_LE(least, d) << "network " << net << " node " << node.value();
                    ASSERT_LE(d - least, 1e-13 * d) << "network " << net << " node " << node.value();
                    rounded += least != d ? 1 : 0;
                }
                for (const auto& [node, d] : got) {
                    if (routed.contains(node)) continue;
                    // Left out of the routes: a route's sum above the range,
                    // or a straight line a hair longer than the range.
                    ASSERT_GE(d, range * (1.0 - 1e-13)) << "network " << net << " node " << node.value();
                    ++rounded;
                }
                compared += got.size();
                if (pass == 0) {
                    for (const knotwork::NodeId node : nodes) {
                        if (!got.contains(node) && glm::distance(from, city->node_position(node)) < range * 0.5) {
                            ++unreachable;
                        }
                    }
                }
                if (got.size() < 2) break;
                auto it = got.begin();
                std::advance(it, static_cast<std::ptrdiff_t>(rng.below(got.size())));
                range = it->second;
            }
        }
    }
    EXPECT_GT(compared, 4000u);
    EXPECT_GT(unreachable, 50u);
    EXPECT_LT(rounded * 1000, compared);
}

}  // namespace
}  // namespace quarrow
