/*
 * Exercises City from the outside: it edits roads, land and money, then checks the answers against
 * worked numbers or against a second way of getting them. The road tests rest on one idea, that an
 * index kept up to date edit by edit must equal one built afresh, so the whole index is written
 * out as text and compared. Signals are caught as a running string, which makes their order and
 * number part of what is checked. Edits that are refused are tested for leaving graph, index and
 * signals as they were. What is read once a process, such as the road types, is tested in child
 * processes that report back through their exit code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/rng.hpp"
#include "support/test_paths.hpp"

namespace quarrow {
namespace {

using Line = std::vector<glm::dvec2>;
using Points = std::vector<glm::dvec3>;

// Writes down the signals of one city in the order they arrive. The handlers hold this object's
// address, so it has to stay where it was built for as long as the city can still signal. Signals
// sent before it was built are not in the log.
struct SignalCounts {
    explicit SignalCounts(City& city) {
        city.changed.connect([this] { log += "changed "; });
        city.zones_changed.connect([this] { log += "zones "; });
        city.buildings_changed.connect([this] { log += "buildings "; });
        city.economy_changed.connect([this] { log += "economy "; });
        city.terrain_changed.connect([this] { log += "terrain "; });
        city.controls_changed.connect([this] { log += "controls "; });
    }
    // A word and a space per signal, so two road edits read "changed changed " and a test can
    // compare order, repeats and silence with one string. Tests clear it when earlier steps have
    // already signalled.
    std::string log;
};

// Looks up a type that the test expects to exist. EXPECT is used because ASSERT needs a function
// that returns void. After a failed lookup the default type stands in, so the returned reference
// is still valid and the test runs on with the failure recorded.
const RoadTypes::RoadType& type(const char* id) {
    const RoadTypes::RoadType* t = RoadTypes::get_type(id);
    EXPECT_NE(t, nullptr) << id;
    return t ? *t : RoadTypes::default_type();
}

// Everything the index answers, written out, so that two indexes can be compared.
std::string index_dump(const City& city) {
    std::ostringstream out;
    // Seventeen significant digits are enough to tell any two different doubles apart, so equal
    // dumps mean equal coordinates, widths and totals and not just values that round alike.
    out.precision(17);
    out << "segments";
    for (const knotwork::SegmentId id : city.segment_ids()) {
        out << "\n" << id << " type " << city.segment_type(id).id << " width " << city.segment_width(id) << " lanes "
            << city.segment_lanes(knotwork::SegmentId(id)).first << "+" << city.segment_lanes(knotwork::SegmentId(id)).second << " ends";
        for (const knotwork::NodeId n : city.segment_ends(id)) out << " " << n;
        out << " grade";
        for (double g : city.segment_grade(knotwork::SegmentId(id))) out << " " << g;
        out << " points";
        for (const glm::dvec3& p : city.segment_points(id)) out << " " << p.x << "," << p.y << "," << p.z;
        out << " line";
        for (const glm::dvec2& p : city.segment_line(id)) out << " " << p.x << "," << p.y;
    }
    out << "\nnodes";
    for (const knotwork::NodeId id : city.node_ids()) {
        out << "\n" << id << " at " << city.node_position(id).x << "," << city.node_position(id).y << ","
            << city.node_height(knotwork::NodeId(id)) << " width " << city.node_width(id) << " segments";
        for (const knotwork::SegmentId s : city.node_segments(id)) out << " " << s;
        out << " headings";
        for (double h : city.node_headings(knotwork::NodeId(id))) out << " " << h;
    }
    out << "\ngrid";
    // Walks 40 x 40 cells by asking at the middle of each with radius 0, which answers for that
    // one cell. With cells of 64 m this spans -1280 to 1280, past the 1000 m half of the flat map.
    // Empty cells are left out, so an id left behind in a cell it no longer belongs to shows up as
    // an extra line.
    for (int ix = -20; ix < 20; ++ix) {
        for (int iy = -20; iy < 20; ++iy) {
            const auto ids = city.segments_near({ix * City::CELL + 32.0, iy * City::CELL + 32.0}, 0.0);
            if (ids.empty()) continue;
            out << "\n" << ix << "," << iy << ":";
            for (const knotwork::SegmentId s : ids) out << " " << s;
        }
    }
    out << "\ntotals " << city.road_length() << " " << city.road_upkeep() << " hash " << city.roads_hash();
    return out.str();
}

// The full re-index of the same graph (a new flat terrain asks for one).
std::string full_index_dump(City& city) {
    // This changes the city it is given: the index is rebuilt and stays rebuilt, and the terrain
    // signals go out as well. A result of the incremental path has to be held in a string first,
    // as grown and shrunk are further down.
    city.set_terrain(CityTerrain{});
    return index_dump(city);
}

TEST(City, NewCityDefaults) {
    City city;
    EXPECT_EQ(city.segment_count(), 0u);
    EXPECT_EQ(city.node_count(), 0u);
    EXPECT_TRUE(city.segment_ids().empty());
    EXPECT_TRUE(city.node_ids().empty());
    EXPECT_EQ(city.money, 70000);
    EXPECT_EQ(city.tick_count, 0);
    EXPECT_EQ(city.growth_seed, 1);
    EXPECT_TRUE(city.terrain.flat());
    // No outside connection is told by the none id, while the stored number behind it,
    // outside.node, is 0 in that state.
    EXPECT_EQ(city.outside_node(), knotwork::NodeId::none());
    EXPECT_EQ(city.traffic, nullptr);
    EXPECT_TRUE(city.junction_designs.empty());
    EXPECT_TRUE(city.zones_area.empty());
    EXPECT_DOUBLE_EQ(city.map_half(), 1000.0);
    EXPECT_DOUBLE_EQ(city.owned_half(), 1000.0);
    EXPECT_DOUBLE_EQ(city.road_length(), 0.0);
    EXPECT_DOUBLE_EQ(city.road_upkeep(), 0.0);

    // Ids the index does not hold answer defaults.
    EXPECT_TRUE(city.segment_line(knotwork::SegmentId(7)).empty());
    EXPECT_TRUE(city.segment_points(knotwork::SegmentId(7)).empty());
    // An unknown segment answers like a plain two-lane road, 2 x 3.5 = 7.0 wide with one lane each
    // way and the default type, but with no points, ends or length. An unknown node has width 0
    // instead. Callers therefore can't tell a missing segment by its width or type.
    EXPECT_DOUBLE_EQ(city.segment_width(knotwork::SegmentId(7)), 7.0);
    EXPECT_EQ(city.segment_lanes(knotwork::SegmentId(7)), std::make_pair(1, 1));
    EXPECT_EQ(city.segment_type(knotwork::SegmentId(7)).id, RoadTypes::default_id());
    EXPECT_TRUE(city.segment_ends(knotwork::SegmentId(7)).empty());
    EXPECT_EQ(city.segment_grade(knotwork::SegmentId(7)), (City::GradeLengths{0.0, 0.0, 0.0}));
    EXPECT_EQ(city.node_position(knotwork::NodeId(7)), glm::dvec2(0.0));
    EXPECT_DOUBLE_EQ(city.node_height(knotwork::NodeId(7)), 0.0);
    EXPECT_TRUE(city.node_segments(knotwork::NodeId(7)).empty());
    EXPECT_DOUBLE_EQ(city.node_width(knotwork::NodeId(7)), 0.0);
    EXPECT_TRUE(city.node_headings(knotwork::NodeId(7)).empty());
    EXPECT_TRUE(city.segments_near({0, 0}, 500.0).empty());
    EXPECT_TRUE(city.nodes_near({0, 0}, 500.0).empty());
}

TEST(City, WidthAndLaneRules) {
    // One road to build and what the index should make of it. The type comes from the flags if
    // they carry one, otherwise from the lane pair, and the default type is the last resort.
    struct Case {
        int forward, backward;
        const char* flags_type;  // type whose flags the segment carries, or null for none
        const char* type;
        double width;
    };
    // The footpath row shows that lanes x 3.5 is not the rule for every road: it has 1 + 1 lanes
    // and yet is 3.0 wide, not 7.0.
    const Case cases[] = {
        {2, 2, "road6", "road6", 14.0},  // lanes differ from the type's: lanes x 3.5
        {3, 3, "road6", "road6", 21.0},
        {2, 2, nullptr, "road4", 14.0},  // typed by its lanes
        {1, 1, nullptr, "road2", 7.0},
        {2, 0, nullptr, "oneway2", 7.0},
        {3, 1, nullptr, "road2", 14.0},   // no type has these lanes: the default, 4 x 3.5
        {2, 2, "highway", "highway", 14.0},
        {1, 1, "footpath", "footpath", 3.0},
    };
    City city;
    std::vector<std::int64_t> ids;
    double y = 0.0;
    for (const Case& c : cases) {
        const std::int64_t flags = c.flags_type ? RoadTypes::flags_with(0, type(c.flags_type)) : 0;
        // The roads lie 100 m apart, at y = 0, 100 and so on up to 700, so none meets another and
        // each stays a single segment whose id can be matched to its row.
        const Points pts{{0.0, y, 0.0}, {80.0, y, 0.0}};
        // Goes straight to the graph and past City, so the index knows nothing of these roads yet.
        // The add_road call on the city after the loop is what brings them in, and the checks
        // below would get the defaults without it.
        const auto r = city.network.add_road(pts, c.forward, c.backward, flags);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.segments.size(), 1u);
        ids.push_back(r.segments.front().value());
        y += 100.0;
    }
    // A road edit re-indexes incrementally from the graph's whole change record.
    ASSERT_TRUE(city.add_road(Line{{500.0, 500.0}, {560.0, 500.0}}).ok);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.type);
        EXPECT_EQ(city.segment_type(knotwork::SegmentId(ids[i])).id, c.type);
        EXPECT_DOUBLE_EQ(city.segment_width(knotwork::SegmentId(ids[i])), c.width);
        EXPECT_EQ(city.segment_lanes(knotwork::SegmentId(ids[i])), std::make_pair(c.forward, c.backward));
    }
    EXPECT_EQ(index_dump(city), full_index_dump(city));
}

TEST(City, RoadsGetTheirTypesLengthsAndUpkeep) {
    City city;
    ASSERT_TRUE(city.add_road(Line{{0, 0}, {100, 0}}).ok);
    ASSERT_TRUE(city.add_road(Line{{0, 200}, {0, 500}}, "road4").ok);
    // A raised stretch straight into the graph: at grade where it leaves the ground.
    const Points raised{{300, 0, 0}, {300, 50, 10}, {300, 150, 10}};
    // Also written to the graph directly; the footpath added next through the city makes the index
    // take it in, which is why four segments are counted afterwards.
    ASSERT_TRUE(city.network.add_road(raised, 1, 1, RoadTypes::flags_with(0, type("road2"))).ok);
    ASSERT_TRUE(city.add_road(Line{{600, 0}, {640, 0}}, "footpath").ok);
    ASSERT_EQ(city.segment_count(), 4u);

    const auto ids = city.segment_ids();
    EXPECT_EQ(city.segment_type(ids[0]).id, "road2");
    EXPECT_EQ(city.segment_type(ids[1]).id, "road4");
    EXPECT_EQ(city.segment_type(ids[2]).id, "road2");
    EXPECT_EQ(city.segment_type(ids[3]).id, "footpath");
    EXPECT_EQ(city.segment_grade(knotwork::SegmentId(ids[0])), (City::GradeLengths{100.0, 0.0, 0.0}));
    // Lengths are measured in plan. The ramp climbs 10 over 50 m and counts as 50.0, not as the
    // slope's 50.99, and it falls under the first figure since it starts on the ground. The level
    // stretch at height 10 gives the 100.0 in the second.
    EXPECT_EQ(city.segment_grade(knotwork::SegmentId(ids[2])), (City::GradeLengths{50.0, 100.0, 0.0}));
    EXPECT_EQ(city.segment_ends(ids[0]).size(), 2u);

    const double road2 = type("road2").upkeep;
    // Upkeep is a rate per metre. Only the 100 raised metres are multiplied by the grade factor,
    // while the 50 m ramp pays the plain road2 rate.
    const double expected_upkeep = road2 * 100.0 + type("road4").upkeep * 300.0 +
                                   road2 * (50.0 + 100.0 * RoadTypes::grade_upkeep(true)) +
                                   type("footpath").upkeep * 40.0;
    EXPECT_NEAR(city.road_length(), 100.0 + 300.0 + 150.0 + 40.0, 1e-9);
    EXPECT_NEAR(city.road_upkeep(), expected_upkeep, 1e-12);

    EXPECT_EQ(city.add_road(Line{{0, 900}, {50, 900}}, "no-such-type").error, "unknown road type");
}

TEST(City, NodesNearAndSegmentsNear) {
    City city;
    // Two segments sharing the node at (100, 0).
    ASSERT_TRUE(city.add_road(Line{{0, 0}, {100, 0}}).ok);
    ASSERT_TRUE(city.add_road(Line{{100, 0}, {100, 100}}).ok);
    ASSERT_EQ(city.node_count(), 3u);
    // The shared node is 10 m from the point. The other two ends are 90 m and about 100 m away, so
    // a radius of 20 leaves one, and it must be one node with two segments, not two nodes in the
    // same place.
    const auto shared = city.nodes_near({100, 10}, 20.0);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(city.node_position(shared[0]), glm::dvec2(100, 0));
    EXPECT_EQ(city.node_segments(shared[0]).size(), 2u);

    // Nearest first, and equal distances in ascending id order.
    ASSERT_TRUE(city.add_road(Line{{-310, 0}, {-290, 0}}).ok);
    // Seen from x = -297 the end at -290 is 7 m off and the end at -310 is 13 m off, both within
    // 20.
    const auto near_first = city.nodes_near({-297, 0}, 20.0);
    ASSERT_EQ(near_first.size(), 2u);
    EXPECT_EQ(city.node_position(near_first[0]), glm::dvec2(-290, 0));
    // Both ends are exactly 10 m away, so this also fixes that the radius includes its own edge;
    // 9.99 below finds neither.
    const auto tied = city.nodes_near({-300, 0}, 10.0);
    ASSERT_EQ(tied.size(), 2u);
    EXPECT_LT(tied[0], tied[1]);
    EXPECT_TRUE(city.nodes_near({-300, 0}, 9.99).empty());  // the segment is near, its ends are not

    // Radius 0: the one cell under the point, sorted, no repeats. (0..64, 0..64)
    // holds the first road and nothing else.
    const auto cell = city.segments_near({10, 10}, 0.0);
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_EQ(cell[0], city.segment_ids()[0]);
    const auto wide = city.segments_near({0, 0}, 400.0);
    EXPECT_EQ(wide, city.segment_ids());
    // A negative radius finds nothing, unlike radius 0, which still answers for the cell under the
    // point.
    EXPECT_TRUE(city.segments_near({0, 0}, -1.0).empty());
    // A search far wider than the map lists every segment once.
    EXPECT_EQ(city.segments_near({0, 0}, 1e9), city.segment_ids());

    // Headings leave the node along each segment.
    const auto headings = city.node_headings(knotwork::NodeId(shared[0]));
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_NEAR(headings[0], std::numbers::pi, 1e-12);      // back west along the first road
    EXPECT_NEAR(headings[1], std::numbers::pi / 2, 1e-12);  // north along the second
    EXPECT_DOUBLE_EQ(city.node_width(shared[0]), 7.0);
}

TEST(City, IncrementalIndexEqualsTheFullOne) {
    City city;
    SignalCounts signals(city);
    const std::int64_t hash0 = city.roads_hash();
    // A small street grid whose crossings split segments into junctions.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(city.add_road(Line{{-150.0, i * 100.0 - 150.0}, {150.0, i * 100.0 - 150.0}}).ok);
    }
    for (int i = 0; i < 3; ++i) {
        // The columns at x = -120, 0 and 120 cross all four rows at y = -150, -50, 50 and 150,
        // which gives twelve junctions. A column's single edit therefore splits four older
        // segments, and the index has to drop the old pieces and take in the new ones.
        ASSERT_TRUE(city.add_road(Line{{i * 120.0 - 120.0, -200.0}, {i * 120.0 - 120.0, 200.0}}, "road4").ok);
    }
    ASSERT_TRUE(city.add_road(Line{{-150.0, -150.0}, {60.0, 30.0}, {400.0, 300.0}}, "oneway2").ok);
    std::string eight;
    // 4 rows, 3 columns and 1 diagonal make eight edits. One signal is due per edit, however many
    // segments it splits.
    for (int i = 0; i < 8; ++i) eight += "changed ";
    EXPECT_EQ(signals.log, eight);
    EXPECT_GT(city.segment_count(), 8u);
    EXPECT_NE(city.roads_hash(), hash0);

    const std::string grown = index_dump(city);
    EXPECT_EQ(grown, full_index_dump(city));
    const std::int64_t hash_grown = city.roads_hash();

    // Remove a few segments, one at a time.
    const auto ids = city.segment_ids();
    // The ids are read once, before the first removal, so the three picks are the second, the
    // middle and the last segment of the grown network. Taking both ends and the middle of the
    // list keeps the check from resting on one position in it.
    for (std::size_t k : {std::size_t{1}, ids.size() / 2, ids.size() - 1}) {
        const auto r = city.remove_segment(knotwork::SegmentId(ids[k]));
        ASSERT_TRUE(r.ok) << r.error;
    }
    EXPECT_NE(city.roads_hash(), hash_grown);
    const std::string shrunk = index_dump(city);
    EXPECT_EQ(shrunk, full_index_dump(city));
    // Compares the index with the graph itself. Two dumps alone could agree while both missed the
    // same segment, as they come from the same index.
    EXPECT_EQ(city.segment_count(), city.network.segment_count());
    EXPECT_EQ(city.node_count(), city.network.node_count());
    for (const knotwork::SegmentId id : city.segment_ids()) {
        const auto info = city.network.get_segment(knotwork::SegmentId(id));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(city.segment_points(id), info->points);
    }

    // A refused edit changes nothing and says nothing.
    signals.log.clear();
    EXPECT_FALSE(city.remove_segment(knotwork::SegmentId(ids[1])).ok);  // already gone
    EXPECT_FALSE(city.add_road(Line{{900, 900}}).ok);
    EXPECT_EQ(city.add_road(Line{{900, 900}, {950, 900}}, "nope").error, "unknown road type");
    EXPECT_EQ(signals.log, "");
    EXPECT_EQ(index_dump(city), shrunk);
}

TEST(City, RoadTotalsAfterManyEditsEqualAFullRecountBitForBit) {
    // Lengths that no short binary fraction holds, added and removed in an
    // order of their own: the totals kept along the way must be those of a
    // full recount over the roads left, to the last bit.
    City city;
    // The seed is fixed, so each run makes the same edits and a failing step number can be
    // reproduced.
    engine::Rng rng(7);
    for (int step = 0; step < 60; ++step) {
        const auto ids = city.segment_ids();
        // Steps 2, 5, 8 and so on remove a segment, the others try a new road. The result of
        // adding isn't checked: a refused road just means that the totals are compared once more
        // with nothing changed.
        if (step % 3 == 2 && !ids.empty()) {
            ASSERT_TRUE(city.remove_segment(knotwork::SegmentId(ids[rng.below(ids.size())])).ok);
        } else {
            const glm::dvec2 a{rng.real(-900.0, 900.0), rng.real(-900.0, 900.0)};
            const glm::dvec2 b = a + glm::dvec2{rng.real(-120.0, 120.0), rng.real(-120.0, 120.0)};
            (void)city.add_road(Line{a, b}, step % 4 == 0 ? "road4" : "road2");
        }
        const double length = city.road_length();
        const double upkeep = city.road_upkeep();
        City recount;
        // Restoring into an empty city makes it count from the roads alone, with no history of
        // edits. Adding and subtracting plain doubles would drift from that: (0.1 + 0.2) - 0.2
        // gives 0.10000000000000003, not 0.1. This is why the two checks below ask for exact
        // equality and allow no tolerance.
        ASSERT_TRUE(recount.restore(city.snapshot()));
        ASSERT_EQ(recount.segment_count(), city.segment_count());
        ASSERT_EQ(length, recount.road_length()) << "step " << step;
        ASSERT_EQ(upkeep, recount.road_upkeep()) << "step " << step;
        double sum = 0.0;
        for (const auto& [type, l] : city.road_length_by_type()) sum += l;
        // A tolerance is right here because this sum adds the lengths per type, in another order
        // and with rounding of its own. It grows with the sum but never falls below 1e-9.
        ASSERT_NEAR(length, sum, 1e-9 * std::max(1.0, sum)) << "step " << step;
    }
    // About 40 roads tried and 20 segments removed would leave 20 at best if nothing were split.
    // More than that shows that roads did cross, so the totals were tested through splits too.
    EXPECT_GT(city.segment_count(), 20u);
}

TEST(City, OutsideConnection) {
    City city;
    SignalCounts signals(city);
    const auto r = city.add_outside_connection();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(signals.log, "changed ");
    const knotwork::NodeId gate = city.outside_node();
    ASSERT_NE(gate, knotwork::NodeId::none());
    EXPECT_EQ(gate.value(), city.outside.node);
    // Growth seed 1 on a flat map: the south edge, outer end first.
    EXPECT_EQ(city.node_position(gate), glm::dvec2(0.0, -999.5));
    ASSERT_EQ(city.segment_count(), 1u);
    const knotwork::SegmentId stub = city.segment_ids().front();
    EXPECT_EQ(city.segment_type(stub).id, "highway");
    EXPECT_EQ(city.segment_lanes(stub), std::make_pair(2, 2));
    EXPECT_DOUBLE_EQ(city.segment_width(stub), 14.0);
    EXPECT_EQ(city.segment_line(stub), (Line{{0.0, -999.5}, {0.0, -699.5}}));
    EXPECT_EQ(city.network.get_segment(stub)->flags & RoadTypes::NO_BUILD, RoadTypes::NO_BUILD);

    signals.log.clear();
    EXPECT_EQ(city.add_outside_connection().error, "The city already has an outside connection");
    EXPECT_EQ(city.remove_segment(stub).error, "the highway to the outside stays");
    EXPECT_EQ(signals.log, "");
    EXPECT_EQ(city.segment_count(), 1u);

    // The other seeds try the other edges first: west, south, east, north.
    const glm::dvec2 outer[] = {{-999.5, 0.0}, {0.0, -999.5}, {999.5, 0.0}, {0.0, 999.5}};
    for (int seed = 0; seed < 8; ++seed) {
        City other;
        // Runs growth seeds -4 to 3. Seed -3 must give the south edge, just as seed 1 does, but -3
        // % 4 is -3 in C++, so the choice of edge needs a remainder that is never negative.
        other.growth_seed = seed - 4;  // negative seeds count from the same start
        ASSERT_TRUE(other.add_outside_connection().ok);
        EXPECT_EQ(other.node_position(other.outside_node()), outer[static_cast<std::size_t>(seed % 4)]) << seed;
    }
}

TEST(City, OutsideConnectionThatFindsNoOuterEndBuildsNothing) {
    City city;
    // Ends now join anything within 10 m, and a road ends 5 m from where the
    // stub would start: the stub's outer end would be that road's node.
    city.network.set_snap_distance(10.0);
    ASSERT_TRUE(city.add_road(Line{{5.0, -999.5}, {200.0, -999.5}}).ok);
    // Graph and index are written out before the attempt, so that the comparison afterwards covers
    // every road and not just the counts.
    const std::string graph = city.network.to_json();
    const std::string index = index_dump(city);
    SignalCounts signals(city);

    const auto r = city.add_outside_connection();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(city.outside_node(), knotwork::NodeId::none());
    EXPECT_EQ(city.outside.node, 0);
    EXPECT_EQ(city.network.to_json(), graph);
    EXPECT_EQ(index_dump(city), index);
    EXPECT_EQ(signals.log, "");
    // The snap distance decides how later roads join, so a failed attempt must leave it at the
    // 10.0 set above.
    EXPECT_DOUBLE_EQ(city.network.snap_distance(), 10.0);
}

TEST(City, OutsideConnectionThatFindsNoOuterEndKeepsTheBuildingsInItsWay) {
    City city;
    city.network.set_snap_distance(10.0);
    ASSERT_TRUE(city.add_road(Line{{5.0, -999.5}, {200.0, -999.5}}).ok);
    // A street across the stub's way, with a house where the stub would pass.
    ASSERT_TRUE(city.add_road(Line{{-60.0, -850.0}, {60.0, -850.0}}).ok);
    // Stays empty until a building is made, which also ends the loop below.
    BuildingId house;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(city.plots->count()) && !house; ++i) {
        const glm::dvec2 c = city.plots->centre[static_cast<std::size_t>(i)];
        // Picks a plot north of the street and within 8 m of x = 0, the line the stub would
        // follow. The highway is 14 m wide, so it reaches 7 m to each side, and a house 10 m
        // across on such a plot is in its way.
        if (std::abs(c.x) < 8.0 && c.y > -850.0) {
            const std::int32_t one[] = {i};
            (void)city.paint_zone(one, City::RESIDENTIAL);
            City::BuildingOrder wanted;
            wanted.size = {10.0, 12.0};
            wanted.height = 6.0;
            wanted.homes = 4;
            house = city.add_building(i, wanted);
        }
    }
    // Without a house the checks below would have nothing to protect, so the test stops here if no
    // plot fitted.
    ASSERT_NE(house.value(), 0);
    const std::string graph = city.network.to_json();

    EXPECT_FALSE(city.add_outside_connection().ok);
    EXPECT_NE(city.buildings.row(house), -1);
    EXPECT_EQ(city.network.to_json(), graph);
    EXPECT_EQ(city.outside_node(), knotwork::NodeId::none());
}

TEST(City, OutsideConnectionOnHills) {
    City city;
    city.set_terrain(CityTerrain::generate(5));
    ASSERT_FALSE(city.terrain.flat());
    EXPECT_DOUBLE_EQ(city.map_half(), 5000.0);
    const auto r = city.add_outside_connection();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_NE(city.outside_node(), knotwork::NodeId::none());
    // Draped every 20 m: 300 m in 15 pieces, each point on the ground.
    std::size_t points = 0;
    for (const knotwork::SegmentId id : city.segment_ids()) {
        for (const glm::dvec3& p : city.segment_points(id)) {
            EXPECT_NEAR(p.z, city.terrain.height_at(p.x, p.y), 1e-6);
            ++points;
        }
    }
    EXPECT_GE(points, 16u);
    // The length stays 300 on hills because it is measured in plan, without the climb.
    EXPECT_NEAR(city.road_length(), 300.0, 1e-6);
    const glm::dvec2 gate = city.node_position(city.outside_node());
    // The larger coordinate is 999.5 on whichever of the four edges the gate ends up, so the check
    // doesn't depend on the edge chosen. It also shows that the gate stays near 1000 although this
    // map reaches 5000.
    EXPECT_NEAR(std::max(std::abs(gate.x), std::abs(gate.y)), 999.5, 1e-9);
}

// The road types are read once a process, so this runs in a fresh one.
TEST(CityDeathTest, OutsideConnectionWithoutAHighwayTypeIsRefused) {
    // In this style the child starts the test program again instead of forking, so it doesn't
    // inherit road types that an earlier test has already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quarrow::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "data");
    std::ofstream(dir.path() / "data" / "roads.json") << R"({"types": [{"id": "road2", "code": 1}]})";
    // The child leaves through std::exit, which runs no destructors of locals, so the block
    // removes its folder by hand. Its verdict travels as the exit code, 0 for refused as expected,
    // and the empty pattern accepts any output.
    EXPECT_EXIT(
        {
            engine::Resources::set_dir(dir.path());
            City city;
            const auto r = city.add_outside_connection();
            const bool refused = !r.ok && r.error == "unknown road type" && city.segment_count() == 0 &&
                                 city.network.segment_count() == 0 && !city.outside_node();
            std::filesystem::remove_all(dir.path());
            std::exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The start-up's reading of the data files, each in a fresh process (the files
// are read once a run): what is logged, and the city the game then builds.
TEST(CityDeathTest, TheStartUpReadsTheDataFilesOnceAndADamagedOneGivesItsDefaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string roads = R"({"types": [{"id": "road2", "code": 1},
                                            {"id": "road4", "code": 2, "forward": 2, "backward": 2}]})";
    const std::string milestones = R"({"format": "tollmere.quarrow.milestones", "version": 1, "start_unlocks": [],
        "tile_price": {"base": 10, "step": 5},
        "milestones": [{"id": "a", "name": "A", "population": 50, "reward": 9, "tiles": 1, "unlocks": ["road.x"]}]})";
    // The log must match message for message, so an extra warning fails a case too. The road type
    // number in a warning counts from 0: "road type 1" is the second entry. Version 1.9 must be
    // refused and not cut down to 1.
    const struct {
        const char* what;
        std::optional<std::string> roads, milestones;  // none: no file
        std::vector<std::string> log;                // every message, the folder written as <dir>
        std::vector<std::string> types;              // the road types the city has
        // With 0 milestones the child also checks that "road.x" is unlocked: a missing or damaged
        // file must not lock anything away from the player.
        std::size_t milestone_count;
    } cases[] = {
        {"both usable", roads, milestones, {}, {"road2", "road4"}, 1},
        {"roads not JSON", "{", milestones,
         {"ERROR <dir>/data/roads.json is damaged: not JSON (parse error at line 1, column 2: syntax error while "
          "parsing object key - unexpected end of input; expected string literal)"},
         {"road2"}, 1},
        {"a road code twice",
         R"({"types": [{"id": "road2", "code": 1}, {"id": "road4", "code": 1, "forward": 2, "backward": 2}]})",
         milestones,
         {"WARNING <dir>/data/roads.json: road type 1 (\"road4\") has code 1, which \"road2\" has already; left out"},
         {"road2"}, 1},
        {"milestones of a version cut to 1", roads,
         R"({"format": "tollmere.quarrow.milestones", "version": 1.9, "start_unlocks": [], "tile_price": {},
             "milestones": []})",
         {"ERROR <dir>/data/milestones.json is damaged: unknown format"}, {"road2", "road4"}, 0},
        {"no files", std::nullopt, std::nullopt,
         {"ERROR <dir>/data/roads.json is damaged: not JSON (the file is missing)",
          "ERROR <dir>/data/milestones.json is damaged: not JSON (the file is missing)",
          "ERROR <dir>/data/power.json is damaged: not JSON (the file is missing)",
          "ERROR <dir>/data/services.json is damaged: not JSON (the file is missing)",
          "ERROR <dir>/data/garbage.json is damaged: not JSON (the file is missing)"},
         {"road2"}, 0},
    };
    // The child runs this loop again from the start and skips the death tests before its own, so
    // the cases must come in the same order in both processes.
    for (const auto& c : cases) {
        quarrow::testing::TempDir dir;
        std::filesystem::create_directories(dir.path() / "data");
        if (c.roads) std::ofstream(dir.path() / "data" / "roads.json") << *c.roads;
        if (c.milestones) std::ofstream(dir.path() / "data" / "milestones.json") << *c.milestones;
        // The services, power and garbage files are read with them; they have tests of their own.
        if (c.milestones) {
            // Written for the cases that have milestones. The last case has none, so its folder
            // stays empty and all five files are reported missing.
            std::ofstream(dir.path() / "data" / "services.json")
                << R"({"format": "tollmere.quarrow.services", "version": 1, "services": [], "kinds": []})";
            std::ofstream(dir.path() / "data" / "power.json")
                << R"({"format": "tollmere.quarrow.power", "version": 1, "plants": [], "line": {}})";
            std::ofstream(dir.path() / "data" / "garbage.json")
                << R"({"format": "tollmere.quarrow.garbage", "version": 1, "per_home": 10, "per_job": 8,
                       "full_ticks": 240, "cap_ticks": 720, "kinds": []})";
        }
        // A failed EXPECT inside the child would not count in the parent. Faults are gathered in a
        // string instead, printed to stderr and turned into exit code 1.
        EXPECT_EXIT(
            {
                engine::Resources::set_dir(dir.path());
                std::string faults;
                std::vector<std::string> logged;
                {
                    engine::LogCapture log;
                    City::load_data_files();
                    City::load_data_files();  // once a run: nothing new
                    for (const auto& e : log.entries()) {
                        std::string text = engine::Log::level_name(e.level) + std::string(" ") + e.text;
                        // The folder's name differs from run to run, so it is replaced by a fixed
                        // marker before the messages are compared.
                        if (const auto at = text.find(dir.path().string()); at != std::string::npos)
                            text.replace(at, dir.path().string().size(), "<dir>");
                        logged.push_back(text);
                    }
                }
                if (logged != c.log) faults += "the log differs; ";
                // The city the game builds on them, with a road of the default type.
                City city;
                std::vector<std::string> types;
                for (const RoadTypes::RoadType* t : RoadTypes::all()) types.push_back(t->id);
                if (types != c.types) faults += "the road types differ; ";
                const auto road = city.add_road(std::vector<glm::dvec2>{{0.0, 0.0}, {120.0, 0.0}});
                if (!road.ok || road.segments.empty() || city.segment_type(road.segments[0]).id != "road2")
                    faults += "the road is not a road2; ";
                if (city.progression.milestones.size() != c.milestone_count) faults += "the milestones differ; ";
                if (c.milestone_count == 0 && !city.progression.is_unlocked("road.x")) faults += "a key is locked; ";
                for (const std::string& line : logged) std::fprintf(stderr, "logged: %s\n", line.c_str());
                std::fprintf(stderr, "%s\n", faults.c_str());
                std::exit(faults.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
    }
}

TEST(City, ClearEmptiesTheCityButKeepsTerrainAndSeed) {
    City city;
    CityTerrain hills;
    hills.set_sample(100, 100, 30.0);
    hills.refresh();
    city.set_terrain(std::move(hills));
    city.growth_seed = 42;
    ASSERT_TRUE(city.add_outside_connection().ok);
    ASSERT_TRUE(city.add_road(Line{{0, 0}, {100, 0}}).ok);
    city.add_money(-1234);
    city.tick_count = 99;
    city.junction_designs["3"] = nlohmann::ordered_json::object();
    city.zones_area = PlanRect{{0, 0}, {10, 10}};
    auto owner = std::make_shared<int>(0);
    city.traffic = std::shared_ptr<knotwork::CityTraffic>(owner, reinterpret_cast<knotwork::CityTraffic*>(owner.get()));
    SignalCounts signals(city);

    city.clear();
    // The order is fixed as well as the set: one signal of each kind, and none for the terrain,
    // which clear() keeps.
    EXPECT_EQ(signals.log, "changed zones buildings economy ");
    EXPECT_EQ(city.segment_count(), 0u);
    EXPECT_EQ(city.node_count(), 0u);
    EXPECT_EQ(city.network.segment_count(), 0u);
    EXPECT_EQ(city.outside_node(), knotwork::NodeId::none());
    EXPECT_EQ(city.outside.node, 0);
    EXPECT_EQ(city.money, 70000);
    EXPECT_EQ(city.tick_count, 0);
    EXPECT_TRUE(city.junction_designs.empty());
    EXPECT_TRUE(city.zones_area.empty());
    EXPECT_EQ(city.traffic, nullptr);  // no assignment of the old roads stays behind
    EXPECT_EQ(owner.use_count(), 1);
    EXPECT_DOUBLE_EQ(city.road_length(), 0.0);
    EXPECT_FALSE(city.terrain.flat());
    EXPECT_EQ(city.growth_seed, 42);
    // A new connection can be made again.
    EXPECT_TRUE(city.add_outside_connection().ok);
}

// The budget, statistics, milestones and outside connection are parts that
// an undo leaves alone and a new game empties; the goods are emptied by both.
TEST(City, TheModelsThatAreNotUndoneKeepTheirStateThroughARestoreAndEmptyWithTheCity) {
    City city;
    ASSERT_TRUE(city.add_road(Line{{0, 0}, {100, 0}}).ok);
    // Taken before the values below are changed. A restore that covered them would bring the
    // defaults back and fail the checks that follow.
    const CitySnapshot before = city.snapshot();
    city.budget.tax[1] = 15;
    city.budget.month["roads"] = 3.0;
    city.outside.households = 7;
    city.stats.sample(city);
    city.goods.ratio["1"] = 0.5;
    ASSERT_TRUE(city.restore(before));
    EXPECT_EQ(city.budget.tax[1], 15);
    EXPECT_EQ(city.budget.month.at("roads"), 3.0);
    EXPECT_EQ(city.outside.households, 7);
    EXPECT_EQ(city.stats.count(), 1);
    EXPECT_TRUE(city.goods.ratio.empty());

    // Filled again because the restore has just emptied it; otherwise the check after clear()
    // would pass without clear() doing anything.
    city.goods.ratio["1"] = 0.5;
    city.clear();
    EXPECT_EQ(city.budget.tax[1], CityBudget::DEFAULT_TAX);
    EXPECT_TRUE(city.budget.month.empty());
    EXPECT_EQ(city.outside.households, 0);
    EXPECT_EQ(city.stats.count(), 0);
    EXPECT_TRUE(city.goods.ratio.empty());
}

TEST(City, Money) {
    City city;
    SignalCounts signals(city);
    // One more than the city has: the purchase is refused whole, with no part of it taken and no
    // signal. Spending exactly what is left is allowed and ends at 0.
    EXPECT_FALSE(city.spend(70001));
    EXPECT_EQ(city.money, 70000);
    EXPECT_EQ(signals.log, "");
    EXPECT_TRUE(city.spend(70000));
    EXPECT_EQ(city.money, 0);
    // add_money takes negative amounts and may push the balance below zero, which spend never
    // does.
    city.add_money(-250);
    EXPECT_EQ(city.money, -250);
    EXPECT_FALSE(city.spend(1));
    city.add_money(1000);
    EXPECT_EQ(city.money, 750);
    // Three changes went through, the purchase and two add_money calls; the two refused purchases
    // add nothing.
    EXPECT_EQ(signals.log, "economy economy economy ");
}

TEST(City, LandQueries) {
    City city;
    SignalCounts signals(city);
    CityTerrain t;
    t.set_sample(10, 10, 5.0);
    t.refresh();
    city.set_terrain(t);
    EXPECT_EQ(signals.log, "terrain changed zones ");
    EXPECT_DOUBLE_EQ(city.map_half(), 5000.0);
    EXPECT_DOUBLE_EQ(city.owned_half(), 1000.0);
    // The same terrain is changed and handed over again, so the active areas add up. The owned
    // half grows from 1000 to 3000 and then to 5000, where it equals the map's half.
    t.set_active(1, 2);
    city.set_terrain(t);
    EXPECT_DOUBLE_EQ(city.owned_half(), 3000.0);
    t.set_active(4, 3);
    city.set_terrain(t);
    EXPECT_DOUBLE_EQ(city.owned_half(), 5000.0);

    // Each coordinate is clamped on its own. The half defaults to 1000, so on a larger map the
    // caller has to pass its size, or 1500 would be pulled in to 1000.
    EXPECT_EQ(City::clamp_to_map({1500.0, -2000.0}), glm::dvec2(1000.0, -1000.0));
    EXPECT_EQ(City::clamp_to_map({1500.0, -20.0}, 5000.0), glm::dvec2(1500.0, -20.0));
}

}  // namespace
}  // namespace quarrow
