/*
 * Drives road building, curves, upgrades, removal and pricing through City and compares the
 * answers with worked values. Each test makes its own City, shapes the terrain before laying roads
 * where heights matter, then edits and reads the segments back. Signals listens to the city and is
 * attached or cleared once the set-up is done, so its log holds just the edits under test. A
 * refused edit is expected to answer with its exact reason text. Line, Points, shaped, road and
 * flat_points come from road_fixtures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/tool/road_tool.hpp"
#include "road_fixtures.hpp"

namespace quarrow {
namespace {

using namespace road_fixtures;

// Writes one word per signal in the order of arrival. The handlers hold this, so a copied or moved
// Signals would still write to the first one's log; make it in place and leave it there while the
// city can emit.
struct Signals {
    explicit Signals(City& city) {
        city.changed.connect([this] { log += "changed "; });
        city.zones_changed.connect([this] { log += "zones "; });
        city.economy_changed.connect([this] { log += "economy "; });
        city.terrain_changed.connect([this] { log += "terrain "; });
    }
    // Every word ends in a space, so one string comparison checks which signals came, how often
    // and in what order.
    std::string log;
};

// Ground 20 m high everywhere, with water below y = 40 and a bank rising at
// 50 % from x = 400.
CityTerrain lakeside() {
    return shaped([](double x, double y) {
        // Water is tested before the bank, so the lake also covers x >= 400 where y < 40. On the
        // bank, x = 500 gives 20 + 100 * 0.5 = 70.
        if (y < 40.0) return -5.0;
        if (x >= 400.0) return 20.0 + (x - 400.0) * 0.5;
        return 20.0;
    });
}

TEST(RoadEdits, GroundRoadsOnAFlatMapKeepTheirPointsAtZero) {
    City city;
    const Line line{{0, 0}, {60, 10}, {120, 0}};
    const auto ids = road(city, line);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(city.segment_points(ids[0]), flat_points(line));
    // One flag per piece, not per point: three points make two pieces, and 0 marks both as fit for
    // an 11 m wide road.
    EXPECT_EQ(city.bad_pieces(city.profile(line), 11.0), (std::vector<std::uint8_t>{0, 0}));
}

TEST(RoadEdits, AnEndJoiningANodeSevenMetresUpRampsOver70Metres) {
    // The second pass tells absolute heights from heights above ground: on ground at 20 the node
    // stands at 27 while end_height still answers 7.
    for (const double ground : {0.0, 20.0}) {
        SCOPED_TRACE(ground);
        City city;
        if (ground != 0.0) city.set_terrain(shaped([&](double, double) { return ground; }));
        const auto deck = city.add_road(Line{{0, 0}, {200, 0}}, "", RoadLevel{1});
        ASSERT_TRUE(deck.ok) << deck.error;
        EXPECT_DOUBLE_EQ(city.node_height(city.nodes_near({0, 0}, 1.0).at(0)), ground + 7.0);
        EXPECT_DOUBLE_EQ(city.end_height({0, 0}, 0.0), 7.0);
        // No road is near this point, so end_height hands back its second argument.
        EXPECT_DOUBLE_EQ(city.end_height({-300, 0}, 0.0), 0.0);

        // The new road leaves the deck's first node in the direction of -x, so -p.x is the
        // distance travelled from the join.
        const Line line{{0, 0}, {-150, 0}};
        const Points p3 = city.profile(line);
        ASSERT_EQ(p3.size(), 16u);  // every 10 m
        for (const glm::dvec3& p : p3) {
            const double along = -p.x;
            // The ramp falls 1 m in 10: 30 m out it is 7 - 3 = 4 m up, at 70 m it reaches the
            // ground, and max keeps it there for the other 80 m.
            EXPECT_NEAR(p.z, ground + std::max(0.0, 7.0 - 0.1 * along), 1e-9) << along;
        }
        const auto ramp = city.add_road(line);
        ASSERT_TRUE(ramp.ok) << ramp.error;
        // It joined the deck's end rather than passing under it.
        EXPECT_EQ(city.node_segments(city.nodes_near({0, 0}, 1.0).at(0)).size(), 2u);
    }
}

TEST(RoadEdits, EndHeightsOnASegmentFollowItsSlope) {
    City city;
    // Goes straight to the graph, because the test needs exact end heights: 10 m of rise over 100
    // m, so 4 m up at x = 40. The City knows nothing of the segment until set_terrain runs.
    ASSERT_TRUE(city.network.add_road(Points{{0, 0, 0}, {100, 0, 10}}, 1, 1).ok);
    city.set_terrain(CityTerrain{});  // index the graph as it is
    EXPECT_NEAR(city.end_height({40, 0.3}, 0.0), 4.0, 1e-9);
    EXPECT_NEAR(city.end_height({0, 0}, 7.0), 0.0, 1e-9);  // the node wins over the segment
    EXPECT_DOUBLE_EQ(city.end_height({40, 5}, 7.0), 7.0);   // out of reach
}

TEST(RoadEdits, RefusalsChangeNothing) {
    City city;
    // The terrain is set before Signals is attached; the other way round its signals would stand
    // in the log that must stay empty.
    city.set_terrain(lakeside());
    Signals signals(city);
    struct Case {
        Line line;
        const char* type;
        int level;
        const char* error;
    };
    // The water row runs from y = 60 across the shore at y = 40. The steep row climbs the bank
    // from x = 400 to 500, 50 m up in 100 m. The last two rows show that raising a road does not
    // get it past the land's limit.
    const Case cases[] = {
        {{{0, 100}, {100, 100}}, "no-such-type", 0, "unknown road type"},
        {{{0, 100}, {100, 100}}, "", 3, "unknown road level"},
        {{{0, 100}, {100, 100}}, "", -2, "unknown road level"},
        {{{0, 60}, {0, -60}}, "", 0, "water"},
        {{{300, 100}, {500, 100}}, "", 0, "too steep"},
        {{{900, 100}, {1100, 100}}, "", 0, "outside the city's land"},
        {{{900, 100}, {1100, 100}}, "", 1, "outside the city's land"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const auto r = city.add_road(c.line, c.type, RoadLevel{c.level});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(city.segment_count(), 0u);
    EXPECT_EQ(signals.log, "");
    // Across the water on a bridge, or up the bank raised, it fits.
    EXPECT_TRUE(city.add_road(Line{{0, 120}, {0, -60}, {-100, -60}}, "", RoadLevel{1}).ok);
    EXPECT_TRUE(city.add_road(Line{{300, 300}, {500, 300}}, "", RoadLevel{1}).ok);
    // One "changed" for each road that was built; the seven refusals before them added nothing.
    EXPECT_EQ(signals.log, "changed changed ");
}

TEST(RoadEdits, CurvesUseTheGraphsCurveOnlyOnFlatGround) {
    City city;
    const glm::dvec2 a{0, 0}, bend{60, 60}, b{120, 0};
    // The controls lie two thirds of the way from each end to the bend, here (40, 40) and (80,
    // 40).
    const auto [c0, c1] = RoadTool::quad_to_cubic(a, bend, b);
    auto r = city.add_curve({.a = a, .c0 = c0, .c1 = c1, .b = b, .steps = 12});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.segments.size(), 1u);
    const Points& laid = city.segment_points(r.segments[0]);
    // 12 steps give 13 points, both ends included. The size is asserted first because the loop
    // below indexes sampled by laid's positions.
    ASSERT_EQ(laid.size(), 13u);
    const auto sampled = RoadTool::sample_cubic(a, c0, c1, b, 12);
    for (std::size_t i = 0; i < laid.size(); ++i) {
        EXPECT_NEAR(laid[i].x, sampled[i].x, 1e-9);
        EXPECT_NEAR(laid[i].y, sampled[i].y, 1e-9);
        EXPECT_EQ(laid[i].z, 0.0);
    }
    // Raised, it is a road along the sampled curve with a height profile.
    const glm::dvec2 up{0, 300};
    r = city.add_curve({.a = a + up, .c0 = c0 + up, .c1 = c1 + up, .b = b + up, .steps = 12, .level = RoadLevel{1}});
    ASSERT_TRUE(r.ok) << r.error;
    for (std::int64_t seg : knotwork::id_values(r.segments)) {
        for (const glm::dvec3& p : city.segment_points(knotwork::SegmentId(seg))) EXPECT_DOUBLE_EQ(p.z, 7.0);
    }
    EXPECT_GT(city.segment_grade(r.segments[0])[1], 0.0);
    // Ground and raised curves are laid in different ways, so the unknown type is tried on both.
    EXPECT_EQ(city.add_curve({.a = a - up, .c0 = c0 - up, .c1 = c1 - up, .b = b - up, .steps = 12, .type_id = "no-such-type"}).error, "unknown road type");
    EXPECT_EQ(city.add_curve({.a = a - up, .c0 = c0 - up, .c1 = c1 - up, .b = b - up, .steps = 12, .type_id = "no-such-type", .level = RoadLevel{1}}).error, "unknown road type");
    // A footpath curve is a sampled path.
    r = city.add_curve({.a = a - up, .c0 = c0 - up, .c1 = c1 - up, .b = b - up, .steps = 12, .type_id = "footpath"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(city.segment_type(r.segments[0]).id, "footpath");
}

TEST(RoadEdits, UpgradesAndReversals) {
    City city;
    Signals signals(city);
    // The roads lie 100 m apart, so they share no nodes and each stays a single segment whose id
    // can be kept for the whole test.
    const knotwork::SegmentId two = road(city, {{0, 0}, {100, 0}}).at(0);
    const knotwork::SegmentId one = road(city, {{0, 100}, {100, 100}}, "oneway2").at(0);
    const knotwork::SegmentId path = road(city, {{0, 200}, {100, 200}}, "footpath").at(0);
    signals.log.clear();

    struct Refusal {
        knotwork::SegmentId id;
        const char* type;
        const char* error;
    };
    // Asking for the type a road already has is refused for the two-way road2, whereas for a
    // one-way street the same request is a valid edit that reverses it, as tested further down.
    const Refusal refusals[] = {
        {two, "no-such-type", "unknown road type"},
        {two, "highway", "unknown road type"},  // not buildable
        {knotwork::SegmentId(999), "road4", "no such road"},
        {path, "road2", "a footpath and a road do not swap: bulldoze and rebuild"},
        {two, "footpath", "a footpath and a road do not swap: bulldoze and rebuild"},
        {two, "road2", "already a Two-lane road"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.error);
        const auto r = city.upgrade_segment(knotwork::SegmentId(c.id), c.type);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(signals.log, "");

    auto r = city.upgrade_segment(two, "road4");
    ASSERT_TRUE(r.ok) << r.error;
    // The upgrade works in place: the segment keeps its id, so ids held elsewhere stay valid.
    EXPECT_EQ(r.segment, two);
    EXPECT_FALSE(r.reversed);
    EXPECT_EQ(city.segment_type(two).id, "road4");
    // The pair counts lanes along the direction the road was drawn, then lanes against it.
    EXPECT_EQ(city.segment_lanes(two), std::make_pair(2, 2));
    // This is narrower than the 18 m of room that the same type needs in WideningChecksTheLand;
    // the two widths are not interchangeable.
    EXPECT_DOUBLE_EQ(city.segment_width(two), 14.0);
    EXPECT_EQ(signals.log, "changed ");

    // The same one-way type turns the street round, and back.
    r = city.upgrade_segment(one, "oneway2");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.reversed);
    EXPECT_EQ(city.segment_lanes(one), std::make_pair(0, 2));
    EXPECT_EQ(city.segment_type(one).id, "oneway2");
    // A street running backwards stays backwards as another one-way type.
    r = city.upgrade_segment(one, "motorway");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.reversed);
    EXPECT_EQ(city.segment_lanes(one), std::make_pair(0, 3));
    // The flags are masked because other bits may be set beside NO_BUILD.
    EXPECT_NE(city.network.get_segment(one)->flags & RoadTypes::NO_BUILD, 0);
    // Here the type differs from the motorway's, so the lanes stay at (0, 2); the next call
    // repeats the type, and that is what turns the street back to (2, 0).
    r = city.upgrade_segment(one, "oneway2");
    EXPECT_EQ(city.segment_lanes(one), std::make_pair(0, 2));
    r = city.upgrade_segment(one, "oneway2");
    EXPECT_TRUE(r.reversed);
    EXPECT_EQ(city.segment_lanes(one), std::make_pair(2, 0));
}

TEST(RoadEdits, WideningChecksTheLand) {
    City city;
    city.set_terrain(lakeside());
    // 10 m from the water's edge: room for 18 m, not for 25 m.
    const knotwork::SegmentId id = road(city, {{-100, 50}, {100, 50}}).at(0);
    // The centre line is at y = 50 and the shore at y = 40. Half of 25 m reaches y = 37.5, in the
    // water; half of 18 m stops at y = 41.
    const auto r = city.upgrade_segment(id, "road6");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "water");
    EXPECT_EQ(city.segment_type(id).id, "road2");
    EXPECT_TRUE(city.upgrade_segment(id, "road4").ok);
}

TEST(RoadEdits, UpgradePrices) {
    City city;
    const knotwork::SegmentId ground = road(city, {{0, 0}, {100, 0}}).at(0);
    const auto raised = city.add_road(Line{{0, 300}, {100, 300}}, "", RoadLevel{1});
    ASSERT_TRUE(raised.ok);
    struct Case {
        knotwork::SegmentId id;
        const char* type;
        std::int64_t cost;
    };
    // A raised road costs this factor more per metre, so the last row expects 800 times it,
    // rounded up. Taking off 0.0001 before ceil keeps floating-point noise from pushing a whole
    // amount up by one.
    const double raised_cost = RoadTypes::grade_cost(true);
    const Case cases[] = {
        {ground, "road4", 800},    // 8 to 16 a metre over 100 m
        {ground, "oneway2", 100},  // 8 to 9
        {ground, "road2", 0},
        {ground, "footpath", 0},   // cheaper
        {ground, "no-such-type", 0},
        {knotwork::SegmentId(999), "road4", 0},
        {raised.segments.at(0), "road4", static_cast<std::int64_t>(std::ceil(800 * raised_cost - 0.0001))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Asking for a price changes no road, so every ground row is still priced from road2 at 8
        // a metre.
        EXPECT_EQ(city.upgrade_cost(knotwork::SegmentId(c.id), c.type), c.cost);
    }
    EXPECT_DOUBLE_EQ(city.priced_length(ground), 100.0);
    EXPECT_DOUBLE_EQ(city.priced_length(raised.segments.at(0)), 100.0 * raised_cost);
    EXPECT_FALSE(city.segment_separated(ground));
    EXPECT_TRUE(city.segment_separated(raised.segments.at(0)));
    EXPECT_DOUBLE_EQ(city.priced_length(knotwork::SegmentId(999)), 0.0);
}

TEST(RoadEdits, PricesMatchWhatIsBuilt) {
    City city;
    // A valley along x = 0: the ground is at 20 from 120 m out, 12.5 at x = 60 and 5 at the
    // bottom.
    city.set_terrain(shaped([](double x, double) { return 20.0 - 15.0 * std::max(0.0, 1.0 - std::abs(x) / 120.0); }));
    const Line line{{-300, 100}, {300, 100}};
    for (const int level : {0, 1, -1}) {
        SCOPED_TRACE(level);
        // Puts the three roads at y = 100, 300 and -100, so none of them meets another and alters
        // its price.
        const glm::dvec2 shift{0.0, level * 200.0};
        const Line here{line[0] + shift, line[1] + shift};
        // The price is asked before building, since afterwards the same line would lie on the
        // finished road.
        const double price = city.road_price(here, "road4", RoadLevel{level});
        const auto r = city.add_road(here, "road4", RoadLevel{level});
        ASSERT_TRUE(r.ok) << r.error;
        double built = 0.0;
        // The road may come back in several segments, so their priced lengths are summed; 16 is
        // road4's cost a metre.
        for (const knotwork::SegmentId seg : r.segments) built += city.priced_length(seg) * 16.0;
        EXPECT_NEAR(price, built, 1e-6);
    }
    // Called without a city, so neither terrain nor level can count: 600 m at 16 a metre.
    EXPECT_DOUBLE_EQ(City::road_cost(line, "road4"), 600.0 * 16.0);
    EXPECT_DOUBLE_EQ(City::road_width("no-such-type"), 11.0);
    EXPECT_DOUBLE_EQ(City::road_width(), 11.0);
}

TEST(RoadEdits, RemovalAndTheOutsideHighway) {
    City city;
    ASSERT_TRUE(city.add_outside_connection().ok);
    const knotwork::NodeId gate = city.outside_node();
    // The stub is the segment at the outside node, and both removing and upgrading it must be
    // refused.
    const knotwork::SegmentId stub = city.node_segments(gate).at(0);
    Signals signals(city);
    EXPECT_EQ(city.remove_segment(stub).error, "the highway to the outside stays");
    EXPECT_EQ(city.upgrade_segment(stub, "road4").error, "the highway to the outside stays");
    EXPECT_EQ(city.remove_segment(knotwork::SegmentId(999)).error, "no such road");
    EXPECT_EQ(signals.log, "");

    const knotwork::SegmentId id = road(city, {{0, 0}, {100, 0}}).at(0);
    signals.log.clear();
    const auto r = city.remove_segment(id);
    EXPECT_TRUE(r.ok) << r.error;
    // The id of a removed segment answers with an empty line rather than failing.
    EXPECT_TRUE(city.segment_line(id).empty());
    EXPECT_EQ(signals.log, "changed ");
    // The one segment left is the highway stub.
    EXPECT_EQ(city.segment_count(), 1u);
}

TEST(RoadEdits, LengthsByType) {
    City city;
    road(city, {{0, 0}, {100, 0}});
    road(city, {{0, 100}, {50, 100}});
    road(city, {{0, 200}, {0, 300}}, "road4");
    const auto by_type = city.road_length_by_type();
    // Types with no roads get no entry. The two roads laid without naming a type are summed under
    // road2, 100 + 50.
    ASSERT_EQ(by_type.size(), 2u);
    EXPECT_DOUBLE_EQ(by_type.at("road2"), 150.0);
    EXPECT_DOUBLE_EQ(by_type.at("road4"), 100.0);
    EXPECT_DOUBLE_EQ(city.road_length(), 250.0);
}

TEST(RoadEdits, NewTerrainReindexesAndTellsEveryone) {
    City city;
    const knotwork::SegmentId id = road(city, {{0, 0}, {100, 0}}).at(0);
    Signals signals(city);
    city.set_terrain(shaped([](double, double) { return -10.0; }));
    // The order is part of the check: listeners hear of the terrain first, then the roads, then
    // the zones.
    EXPECT_EQ(signals.log, "terrain changed zones ");
    // The old road now runs 10 m above the new ground.
    EXPECT_TRUE(city.segment_separated(id));
}

}  // namespace
}  // namespace quarrow
