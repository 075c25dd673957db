// The reach kept for facilities across road changes: whatever the change, a
// kept reach equals a fresh search of the roads to the bit, and a change far
// from a facility searches nothing from it again.
#include "app/utilities/facility_reach.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/save/city_save.hpp"
#include "app/utilities/facility_site.hpp"
#include "engine/core/rng.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

using ReachLine = std::vector<glm::dvec2>;
using ReachSite = FacilityReach::Site;

// A street grid of N x N nodes 100 m apart, centred on the origin.
struct ReachGrid {
    static constexpr int N = 10;
    static constexpr double SPACING = 100.0;
    static constexpr double HALF = SPACING * (N - 1) / 2.0;
    City city;
    CityHistory history{city};
    ReachGrid() {
        City::load_data_files();
        for (int k = 0; k < N; ++k) {
            const double c = -HALF + SPACING * k;
            EXPECT_TRUE(city.add_road(ReachLine{{-HALF, c}, {HALF, c}}).ok);
            EXPECT_TRUE(city.add_road(ReachLine{{c, -HALF}, {c, HALF}}).ok);
        }
    }
};

// The old way: the access node and road_distances searched afresh.
FacilityReach::Reach fresh_reach(const City& city, const ReachSite& s) {
    FacilityReach::Reach out;
    out.origin = FacilitySite::node_of(city, s.centre, s.front, s.size);
    out.nodes = FacilitySite::road_distances(city, out.origin, s.range, s.vehicle);
    return out;
}

// The order of a reach's list: by distance, then node id.
bool by_distance(const std::pair<knotwork::NodeId, double>& a, const std::pair<knotwork::NodeId, double>& b) {
    return a.second < b.second || (a.second == b.second && a.first < b.first);
}

// A site south of a street, facing it, near p.
ReachSite reach_site(glm::dvec2 p, double range, knotwork::VehicleClass vehicle = knotwork::VehicleClass::SERVICE) {
    return ReachSite{p, {0.0, 1.0}, {20.0, 16.0}, range, vehicle};
}

TEST(FacilityReach, KeptReachAlwaysEqualsAFreshSearchOfTheRoads) {
    ReachGrid g;
    City& city = g.city;
    engine::Rng rng(34);
    std::vector<ReachSite> sites;
    for (int i = 0; i < 12; ++i) {
        const glm::dvec2 p{rng.real(-ReachGrid::HALF, ReachGrid::HALF),
                           -ReachGrid::HALF + ReachGrid::SPACING * static_cast<double>(rng.below(ReachGrid::N)) - 18.0};
        sites.push_back(reach_site(p, rng.real(120.0, 420.0),
                                i % 3 == 2 ? knotwork::VehicleClass::CAR : knotwork::VehicleClass::SERVICE));
    }
    FacilityReach reach;
    // Each site's reach as last read: its stamp moves exactly when its list
    // does, and the change a follow tells turns the last list into the new.
    std::vector<FacilityReach::Reach> last(sites.size());
    int deltas = 0;
    const auto expect_fresh = [&](int step, std::uint64_t op) {
        for (std::size_t i = 0; i < sites.size(); ++i) {
            const FacilityReach::Reach want = fresh_reach(city, sites[i]);
            const FacilityReach::Reach& got = reach.of(city, static_cast<std::int64_t>(i + 1), sites[i]);
            ASSERT_EQ(got.origin, want.origin) << "step " << step << " op " << op << " site " << i;
            ASSERT_EQ(got.nodes, want.nodes) << "step " << step << " op " << op << " site " << i;
            ASSERT_EQ(got.stamp == last[i].stamp, got.origin == last[i].origin && got.nodes == last[i].nodes)
                << "step " << step << " op " << op << " site " << i;
            if (got.stamp != last[i].stamp && got.was == last[i].stamp && got.was != 0) {
                FacilityReach::Distances applied;
                std::set_difference(last[i].nodes.begin(), last[i].nodes.end(), got.out.begin(), got.out.end(),
                                    std::back_inserter(applied), by_distance);
                const std::size_t kept = applied.size();
                applied.insert(applied.end(), got.in.begin(), got.in.end());
                std::inplace_merge(applied.begin(), applied.begin() + static_cast<std::ptrdiff_t>(kept), applied.end(),
                                   by_distance);
                ASSERT_EQ(applied.size(), last[i].nodes.size() - got.out.size() + got.in.size());
                ASSERT_EQ(applied, got.nodes) << "step " << step << " op " << op << " site " << i;
                ++deltas;
            }
            last[i] = got;
        }
    };
    expect_fresh(-1, 0);
    const char* types[] = {"", "oneway2", "footpath"};
    const auto somewhere = [&] {
        return glm::dvec2{rng.real(-ReachGrid::HALF - 60.0, ReachGrid::HALF + 60.0),
                          rng.real(-ReachGrid::HALF - 60.0, ReachGrid::HALF + 60.0)};
    };
    int edits = 0;
    for (int step = 0; step < 200; ++step) {
        const std::uint64_t op = rng.below(8);
        switch (op) {
            case 0:
            case 1: {  // a dead end, a one-way stub or a footpath off a street
                const std::vector<knotwork::SegmentId>& ids = city.segment_ids();
                if (ids.empty()) break;
                const std::vector<glm::dvec2>& line = city.segment_line(ids[rng.below(ids.size())]);
                const glm::dvec2 at = glm::mix(line.front(), line.back(), rng.real(0.2, 0.8));
                const glm::dvec2 to = at + glm::dvec2{rng.real(-80.0, 80.0), rng.real(-80.0, 80.0)};
                const char* type = types[rng.below(3)];
                edits += g.history.run([&] { return city.add_road(ReachLine{at, to}, type); }).ok ? 1 : 0;
                break;
            }
            case 2: {  // a long road across the grid, splitting the streets it crosses
                const glm::dvec2 a = somewhere();
                const glm::dvec2 b = somewhere();
                edits += g.history.run([&] { return city.add_road(ReachLine{a, b}, types[rng.below(2)]); }).ok ? 1 : 0;
                break;
            }
            case 3: {  // a segment taken away
                const std::vector<knotwork::SegmentId>& ids = city.segment_ids();
                if (ids.empty()) break;
                const knotwork::SegmentId id = ids[rng.below(ids.size())];
                edits += g.history.run([&] { return city.remove_segment(id); }).ok ? 1 : 0;
                break;
            }
            case 4: edits += g.history.undo() ? 1 : 0; break;
            case 5: edits += g.history.redo() ? 1 : 0; break;
            case 6: {  // a street made one-way, turned round, or made a footpath
                const std::vector<knotwork::SegmentId>& ids = city.segment_ids();
                if (ids.empty()) break;
                const knotwork::SegmentId id = ids[rng.below(ids.size())];
                const char* type = rng.below(4) == 0 ? "footpath" : "oneway2";
                edits += g.history.run([&] { return city.upgrade_segment(id, type); }).ok ? 1 : 0;
                break;
            }
            default:  // a full re-index
                ASSERT_TRUE(city.restore(city.snapshot()));
                ++edits;
                break;
        }
        // Read now and then, so that several changes fall between two reads.
        if (rng.below(2) == 0) expect_fresh(step, op);
        if (HasFatalFailure()) return;
    }
    expect_fresh(-2, 0);
    EXPECT_GT(edits, 60);
    EXPECT_GT(deltas, 50);
}

TEST(FacilityReach, AChangeIsFollowedOnlyByTheReachesItMayTouch) {
    // Two sites in opposite corners reaching 150 m, a third beside a
    // footpath spur that no service vehicle can drive: the spur's end is
    // within its range in a straight line but not by road. A kept reach
    // follows the links that changed when one of them starts at a node it
    // holds, and is never searched again while its access node stays.
    const double h = ReachGrid::HALF;
    const ReachSite west = reach_site({-h + 30.0, -h - 18.0}, 150.0);
    const ReachSite east = reach_site({h - 30.0, h - 18.0}, 150.0);
    const ReachSite spur = reach_site({h - 30.0, -h - 18.0}, 150.0);
    struct Case {
        std::string name;
        ReachLine road;
        std::uint64_t follows;  // of the three sites
    };
    for (const Case& c : {Case{"a dead end in the middle", {{50.0, 10.0}, {80.0, 10.0}}, 0},
                          Case{"a road from the other corners", {{-h, h}, {h, -h}}, 1},
                          // Near the west site's door, but joined to no road.
                          Case{"a road by the west site", {{-h + 40.0, -h + 20.0}, {-h + 60.0, -h + 40.0}}, 0},
                          Case{"a road from the west corner to the east one", {{-h, -h}, {h, h}}, 2},
                          Case{"a dead end by the spur", {{h - 60.0, -h}, {h - 60.0, -h + 50.0}}, 1},
                          // Within the spur site's range, but it ends only
                          // where the spur's search never came.
                          Case{"a road on from the footpath's end", {{h + 60.0, -h}, {h + 60.0, -h + 40.0}}, 0}}) {
        ReachGrid g;
        ASSERT_TRUE(g.city.add_road(ReachLine{{h, -h}, {h + 60.0, -h}}, "footpath").ok) << c.name;
        FacilityReach reach;
        for (const auto& [id, s] : {std::pair{1, west}, std::pair{2, east}, std::pair{3, spur}}) {
            (void)reach.of(g.city, id, s);
        }
        ASSERT_EQ(reach.searches(), 3U) << c.name;
        std::uint64_t stamps[3];
        for (const int id : {1, 2, 3}) stamps[id - 1] = reach.of(g.city, id, id == 1 ? west : id == 2 ? east : spur).stamp;
        ASSERT_TRUE(g.city.add_road(c.road).ok) << c.name;
        std::uint64_t moved = 0;
        for (const auto& [id, s] : {std::pair{1, west}, std::pair{2, east}, std::pair{3, spur}}) {
            const FacilityReach::Reach& got = reach.of(g.city, id, s);
            EXPECT_EQ(got.nodes, fresh_reach(g.city, s).nodes) << c.name << " site " << id;
            moved += got.stamp != stamps[id - 1] ? 1 : 0;
        }
        EXPECT_EQ(reach.searches(), 3U) << c.name;
        EXPECT_EQ(reach.follows(), c.follows) << c.name;
        // Every road this test adds joins the network where the reaches
        // that follow it hold a node, so their lists change.
        EXPECT_EQ(moved, c.follows) << c.name;
        // A site sited again is searched again; nothing changed, nothing searched.
        (void)reach.of(g.city, 1, reach_site(west.centre, 160.0));
        (void)reach.of(g.city, 2, east);
        EXPECT_EQ(reach.searches(), 4U) << c.name;
    }
}

TEST(FacilityReach, AnAccessNodeThatMovesSearchesAgain) {
    // A street split right by the door gives the site a nearer node.
    ReachGrid g;
    const ReachSite site = reach_site({-355.0, -ReachGrid::HALF - 18.0}, 200.0);
    FacilityReach reach;
    const FacilityReach::Reach before = reach.of(g.city, 1, site);
    ASSERT_TRUE(g.city.add_road(ReachLine{{-355.0, -ReachGrid::HALF}, {-355.0, -ReachGrid::HALF + 40.0}}).ok);
    const FacilityReach::Reach& after = reach.of(g.city, 1, site);
    const FacilityReach::Reach want = fresh_reach(g.city, site);
    EXPECT_NE(after.origin, before.origin);
    EXPECT_EQ(after.origin, want.origin);
    EXPECT_EQ(after.nodes, want.nodes);
    EXPECT_EQ(reach.searches(), 2U);
    EXPECT_NE(after.stamp, before.stamp);
}

// The game's own city: services and a landfill placed as a player places
// them on a city that grows on its clock, then road edits as a player makes
// them, each a history step, some undone and redone. After each, what every
// node is served by (the services' lists, the garbage cover) equals what a
// copy loaded from the save works out, searching every reach afresh; and
// the facilities searched again only where their access node moved.
TEST(FacilityReachGame, EditedRoadsServeEveryNodeAsAFreshlyLoadedCopy) {
    GrowingCity g(20270101);
    City& city = g.city;
    for (const auto& [kind, at] : std::array<std::pair<const char*, glm::dvec2>, 5>{
             {{"service.clinic", {-200.0, -218.0}},
              {"service.police_station", {-120.0, -218.0}},
              {"service.fire_station", {0.0, -218.0}},
              {"service.primary_school", {-200.0, 218.0}},
              {"garbage.landfill", {150.0, 12.0}}}}) {
        ASSERT_TRUE(city.utilities.place(city, kind, at).ok) << kind;
    }
    g.run(200);
    CityHistory history(city);
    engine::Rng rng(45);
    const auto searches = [&] { return city.services.reach_searches() + city.garbage.cover_searches(); };
    const std::uint64_t searched = searches();
    int edits = 0;
    for (int step = 0; step < 24; ++step) {
        const std::vector<knotwork::SegmentId>& ids = city.segment_ids();
        const knotwork::SegmentId some = ids[rng.below(ids.size())];
        switch (rng.below(5)) {
            case 0:
            case 1: {  // a dead end of 25 m off a street's middle
                const std::vector<glm::dvec2>& line = city.segment_line(some);
                const glm::dvec2 a = line.front();
                const glm::dvec2 b = line.back();
                const glm::dvec2 side = glm::normalize(glm::dvec2{b.y - a.y, a.x - b.x}) * 25.0;
                edits += history.run([&] { return city.add_road(ReachLine{(a + b) * 0.5, (a + b) * 0.5 + side}); }).ok;
                break;
            }
            case 2:  // one-way, or turned round
                edits += history.run([&] { return city.upgrade_segment(some, "oneway2"); }).ok;
                break;
            case 3: edits += history.undo() ? 1 : 0; break;
            default: edits += history.redo() ? 1 : 0; break;
        }
        g.run(2);
        City copy;
        ASSERT_TRUE(CitySave::apply(CitySave::to_text(city), copy).ok);
        ASSERT_EQ(copy.node_ids(), city.node_ids());
        for (const knotwork::NodeId n : city.node_ids()) {
            for (std::int32_t s = 0; s < static_cast<std::int32_t>(city.services.services.size()); ++s) {
                ASSERT_EQ(city.services.serving(city, s, n), copy.services.serving(copy, s, n))
                    << "step " << step << " service " << s << " node " << n.value();
            }
            ASSERT_EQ(city.garbage.serving(city, n), copy.garbage.serving(copy, n)) << "step " << step;
        }
    }
    EXPECT_GT(edits, 12);
    // Five facilities a change: far fewer searches than changes times that.
    EXPECT_LT(searches() - searched, static_cast<std::uint64_t>(edits));
}

}  // namespace
}  // namespace quarrow
