/*
 * Exercises the round trip of a junction design: a node is checked, exported as a JSON bundle, its
 * layout edited, then priced, estimated or imported back into the road network. Most tests build a
 * fresh Crossroads, whose arms and ends keep the slot order N, E, S, W that the layouts use too.
 * Refusals and dry runs are checked by comparing the network's whole JSON before and after. The
 * estimate made from a bundle alone is held against a CityTraffic assignment on the network after
 * import.
 */
#include "knotwork/city_junction.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"

namespace knotwork {
namespace {

using Json = nlohmann::ordered_json;
using Net = CityNetwork;
using P = glm::dvec3;
using Control = JunctionLayout::Control;

// Scans the nodes for the first within a millimetre of the point in plan. Height is ignored, and a
// miss gives none() rather than a test failure, so a wrong position shows up only in the later
// expectations.
NodeId junction_node_at(const Net& net, double x, double y) {
    for (const NodeId id : net.get_node_ids()) {
        const auto n = net.get_node(id);
        if (std::hypot(n->position.x - x, n->position.y - y) < 1e-3) return id;
    }
    return NodeId::none();
}

// Matches the two ends in either order, because a segment's a and b need not follow the order the
// caller names them in. With two segments between the same nodes the first one found is returned.
SegmentId junction_segment(const Net& net, NodeId a, NodeId b) {
    for (const SegmentId id : net.get_segment_ids()) {
        const auto s = net.get_segment(id);
        if ((s->a == a && s->b == b) || (s->a == b && s->b == a)) return id;
    }
    return SegmentId::none();
}

// A crossroads at the origin; each arm 200 m long ends in its own node. The
// arms run to the given plan points (by default the compass points), with
// their lanes each way and flags.
struct Crossroads {
    Net net;
    NodeId centre;
    std::array<NodeId, 4> ends;       // N, E, S, W
    std::array<SegmentId, 4> arms;    // N, E, S, W
    explicit Crossroads(std::array<glm::dvec2, 4> to = {{{0, 200}, {200, 0}, {0, -200}, {-200, 0}}},
                        std::array<int, 4> lanes = {1, 1, 1, 1}, std::array<int64_t, 4> flags = {0, 0, 0, 0},
                        std::array<double, 4> rise = {0, 0, 0, 0}) {
        for (size_t i = 0; i < 4; ++i) {
            // Drawn from the outer end to the origin, which stays at height 0, so the rise is
            // spread over the arm's 200 m: 20 makes a 10 % slope and 8 makes 4 %.
            const std::vector<P> line{{to[i].x, to[i].y, rise[i]}, {0, 0, 0}};
            // EXPECT rather than ASSERT, since a fatal assertion returns from the function and
            // cannot be used in a constructor.
            EXPECT_TRUE(net.add_road(line, lanes[i], lanes[i], flags[i]).ok);
        }
        // Ids are looked up by position once the four roads stand, so slot i of ends and arms
        // belongs to to[i] whatever ids the network gave out.
        centre = junction_node_at(net, 0, 0);
        for (size_t i = 0; i < 4; ++i) {
            ends[i] = junction_node_at(net, to[i].x, to[i].y);
            arms[i] = junction_segment(net, centre, ends[i]);
        }
    }
};

// Exports with a budget large enough not to get in the way, unless the caller sets one. The
// options are taken by value, so the added budget does not leak into the caller's object. An
// export that fails shows as an empty bundle, with the cause in get_last_error().
Json bundle_of(CityJunction& j, const Net& net, NodeId node, Json options = Json::object()) {
    if (!options.contains("budget")) options["budget"] = 1000000;
    return j.export_bundle(net, node, options);
}

TEST(CityJunctionTest, CheckAnswersEachReason) {
    CityJunction j;
    struct Case {
        const char* name;
        std::array<int, 4> lanes;
        std::array<int64_t, 4> flags;
        std::array<double, 4> rise;
        const char* reason;
    };
    // Each refused case departs from the plain one in a single property, so the reason can come
    // from nothing else. The two hills bracket the slope limit: 4 % passes and 10 % is refused.
    const std::vector<Case> cases{
        {"plain", {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, ""},
        {"ramp", {1, 1, 1, 1}, {0, CityJunction::RAMP_FLAG, 0, 0}, {0, 0, 0, 0}, "ramp"},
        {"grade", {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 20.0, 0}, "grade"},
        {"gentle hill", {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 8.0, 0}, ""},
        {"lanes", {1, 4, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, "lanes"},
    };
    for (const Case& c : cases) {
        Crossroads x({{{0, 200}, {200, 0}, {0, -200}, {-200, 0}}}, c.lanes, c.flags, c.rise);
        const CityJunction::Check r = j.check(x.net, x.centre, 46.0);
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_EQ(r.ok, std::string(c.reason).empty()) << c.name;
        if (r.ok) {
            // The slots must come back in the order N, E, S, W, not in the order the network
            // happens to list its segments.
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(r.arms[i].segment, x.arms[i]) << c.name << " slot " << JunctionLayout::ARM_NAMES[i];
                EXPECT_EQ(r.arms[i].in, 1);
            }
        }
    }
    Net tee;
    // The side road ends halfway along the main road, so the node at the origin has three arms
    // instead of four.
    const std::vector<P> main{{-200, 0, 0}, {200, 0, 0}}, side{{0, -200, 0}, {0, 0, 0}};
    ASSERT_TRUE(tee.add_road(main, 1, 1).ok);
    ASSERT_TRUE(tee.add_road(side, 1, 1).ok);
    EXPECT_EQ(j.check(tee, junction_node_at(tee, 0, 0), 46.0).reason, "arms");
    EXPECT_EQ(j.check(tee, NodeId(999), 46.0).reason, "node");
}

TEST(CityJunctionTest, LayoutRoundTripsAndRefusesWhatItCannotRead) {
    JunctionLayout l;
    l.control = Control::SIGNALS;
    for (size_t i = 0; i < 4; ++i) l.arms[i] = {SegmentId(static_cast<int64_t>(i + 1)), 2, 1, {}};
    // One entry for each of the arm's two lanes in: the first turns left, the second is shared by
    // straight on and right.
    l.arms[1].arrows = {"L", "SR"};
    // A move is a pair of slots, from and to: {0, 2} runs from north to south. Each phase holds
    // its moves and then its green time.
    l.phases = {{{{0, 2}, {2, 0}}, 30}, {{{1, 3}, {3, 1}}, 20}};
    l.major = {1, 3};
    l.fill_arrows();
    std::string why;
    const std::optional<JunctionLayout> back = JunctionLayout::from_json(l.to_json(NodeId(7)), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, l);

    const Json good = l.to_json(NodeId(7));
    struct Bad {
        const char* path;
        Json value;
    };
    // Each entry breaks one rule. Among them: slot 0 must be named N, a lane list must be as long
    // as the arm's lanes in (one entry for two lanes fails), major needs more than one arm, a move
    // may not return to its own arm, and segment 1 already belongs to arm 0.
    const std::vector<Bad> bads{
        {"/format", "other"},         {"/version", 2},          {"/control", "signal"},
        {"/arms/0/name", "E"},        {"/arms/1/in", 4},        {"/arms/2/segment", 0},
        {"/arms/1/arrows", {"L"}},    {"/arms/1/arrows/0", "X"}, {"/major", {"N"}},
        {"/phases/0/green", 0},       {"/phases/0/moves/0", {"N", "N"}},
        {"/arms/3/segment", 1},
    };
    for (const Bad& b : bads) {
        // A fresh copy each time, so that one fault does not hide behind the one before.
        Json j = good;
        j[Json::json_pointer(b.path)] = b.value;
        std::string reason;
        EXPECT_FALSE(JunctionLayout::from_json(j, reason)) << b.path;
        EXPECT_FALSE(reason.empty()) << b.path;
    }
}

TEST(CityJunctionTest, UnchangedLayoutChangesNothingAndCostsNothing) {
    Crossroads x;
    // The network's priority control is what the exported layout calls "give_way".
    ASSERT_TRUE(x.net.set_node_control(x.centre, Net::CONTROL_PRIORITY, 0));
    CityJunction j;
    const Json bundle = bundle_of(j, x.net, x.centre);
    ASSERT_FALSE(bundle.empty()) << j.get_last_error();
    EXPECT_EQ(bundle["meta"]["city_junction"]["node"], x.centre.value());
    EXPECT_EQ(bundle["layout"], bundle["original"]);
    EXPECT_EQ(bundle["layout"]["control"], "give_way");
    const std::string before = x.net.to_json();
    // Importing the layout just exported must succeed as a no-op, not be refused, and must leave
    // the network's JSON identical to the byte.
    const CityJunction::ImportResult r = j.import_layout(x.net, bundle, bundle["layout"]);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.cost, 0);
    EXPECT_EQ(x.net.to_json(), before);
}

TEST(CityJunctionTest, ImportEditsLanesAndControlInPlaceAndPricesThem) {
    Crossroads x;
    CityJunction j;
    Json options = Json::object();
    // A house just beside the north arm that a wider north arm reaches.
    options["plots"] = Json::array({{{"id", "41"}, {"x", 6.0}, {"y", 12.0}, {"w", 8.0}, {"d", 8.0}, {"price", 700}, {"protected", false}},
                                    {{"id", "42"}, {"x", 60.0}, {"y", 60.0}, {"w", 8.0}, {"d", 8.0}, {"price", 900}, {"protected", false}}});
    const Json bundle = bundle_of(j, x.net, x.centre, options);
    ASSERT_EQ(bundle["plots"].size(), 1u);  // only what lies in the zone
    Json layout = bundle["layout"];
    layout["control"] = "signals";
    layout["arms"][0]["in"] = 2;
    // The list has to grow together with the lanes in: two lanes, two entries.
    layout["arms"][0]["arrows"] = {"L", "SR"};
    const std::string before = x.net.to_json();
    // The last argument set to false asks for the price without building. It comes before the real
    // import, while the network still stands as exported, so that both answers start from the same
    // state.
    const CityJunction::ImportResult dry = j.import_layout(x.net, bundle, layout, false);
    ASSERT_TRUE(dry.ok) << dry.error;
    EXPECT_EQ(x.net.to_json(), before);
    const CityJunction::ImportResult r = j.import_layout(x.net, bundle, layout);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.changed);
    // One lane on 200 m at $4 a metre, signals, the arrows, the house.
    EXPECT_EQ(r.cost, 800 + 3000 + 50 + 700);
    EXPECT_EQ(dry.cost, r.cost);
    EXPECT_EQ(r.demolished, std::vector<int64_t>{41});
    // The designer's quote from the bundle alone says the same.
    std::string why;
    // The quote is static and sees no network, so the bundle must carry whatever the price depends
    // on. Dereferencing the optional relies on the layout being readable, which the accepted
    // import above has shown.
    const CityJunction::Quote q = CityJunction::quote(bundle, *JunctionLayout::from_json(layout, why));
    EXPECT_EQ(q.cost, r.cost);
    EXPECT_EQ(q.demolished, r.demolished);
    EXPECT_EQ(q.demolished_price, 700);
    const auto arms = x.net.get_control_arms(x.centre);
    // Only the lanes into the junction on the north arm grow; its way out and the other three arms
    // keep their single lane.
    for (const auto& a : arms) {
        EXPECT_EQ(a.in, a.segment == x.arms[0] ? 2 : 1);
        EXPECT_EQ(a.out, 1);
    }
    EXPECT_EQ(x.net.get_node(x.centre)->control, Net::CONTROL_SIGNALS);
    const Json rule = j.junction_rule(x.net, x.centre, layout);
    ASSERT_TRUE(rule["ok"].get<bool>());
    // The rule is keyed by segment id, not by slot name, and lists just the arm whose arrows were
    // set.
    EXPECT_EQ(rule["rule"], Json({{"arrows", {{std::to_string(x.arms[0].value()), {"L", "SR"}}}}}));
    // Exported again, the built design is what stands.
    Json opts2 = Json::object();
    // The arrows go back in through the options, so that the second export has the rule as well as
    // the network to describe the design.
    opts2["rule"] = rule["rule"];
    const Json again = bundle_of(j, x.net, x.centre, opts2);
    EXPECT_FALSE(j.import_layout(x.net, again, layout).changed);
}

TEST(CityJunctionTest, EveryRefusalLeavesTheGraphAsItWas) {
    Crossroads x;
    CityJunction j;
    Json options = Json::object();
    options["plots"] = Json::array({{{"id", "5"}, {"x", 6.0}, {"y", 12.0}, {"w", 8.0}, {"d", 8.0}, {"price", 1}, {"protected", true}}});
    const Json bundle = bundle_of(j, x.net, x.centre, options);
    Json wide = bundle["layout"];
    wide["arms"][0]["in"] = 3;
    // An empty list is readable whatever the number of lanes, so this layout gets past the parsing
    // and is refused for the protected house instead.
    wide["arms"][0]["arrows"] = Json::array();
    Json poor = bundle;
    poor["budget"] = 10;
    Json other = bundle["layout"];
    other["arms"][0]["segment"] = 999;
    Json broken = bundle["layout"];
    broken["control"] = "traffic wardens";
    Json nameless = bundle;
    nameless["meta"] = Json::object();
    Json sig = bundle["layout"];
    sig["control"] = "signals";
    struct Case {
        const char* name;
        Json bundle;
        Json layout;
        const char* reason;
    };
    // Each pairing is faulty in one respect only, so the expected reason is unambiguous. The
    // signals layout widens nothing and thus does not touch the protected plot, which lets it
    // reach the budget check.
    const std::vector<Case> cases{
        {"protected", bundle, wide, "protected"}, {"budget", poor, sig, "budget"},
        {"arms", bundle, other, "arms"},          {"layout", bundle, broken, "layout"},
        {"bundle", nameless, sig, "bundle"},
    };
    const std::string before = x.net.to_json();
    for (const Case& c : cases) {
        // The cases share one network, which works because a refusal must leave it unchanged; a
        // partial edit would also spoil the cases after it.
        const CityJunction::ImportResult r = j.import_layout(x.net, c.bundle, c.layout);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
        EXPECT_EQ(j.get_last_error(), r.error) << c.name;
        EXPECT_EQ(x.net.to_json(), before) << c.name;
    }
    EXPECT_EQ(j.import_layout(x.net, poor, sig).cost, 3000);  // the price it would have cost
}

TEST(CityJunctionTest, StoredLayoutReopensOnlyOnTheSameRoads) {
    Crossroads x;
    CityJunction j;
    const Json plain = bundle_of(j, x.net, x.centre);
    Json stored = plain["layout"];
    stored["control"] = "roundabout";
    Json options = Json::object();
    options["layout"] = stored;
    EXPECT_EQ(bundle_of(j, x.net, x.centre, options)["layout"]["control"], "roundabout");
    // One foreign segment is enough: the stored layout is dropped as a whole and the export falls
    // back to the junction as it stands, without failing.
    stored["arms"][2]["segment"] = 12345;
    options["layout"] = stored;
    EXPECT_EQ(bundle_of(j, x.net, x.centre, options)["layout"], plain["original"]);
}

// Cars only: for every arm a rate split 1 : 2 : 1 over left, straight, right
// (the west arm busier), as the estimate's demand and as trips held to their
// path through the crossroads (so that no trip turns round at a dead end).
Json demand_of(const Crossroads& x, std::vector<CityTraffic::TripRow>& rows) {
    const std::array<double, 4> rate{150, 100, 130, 260};
    Json demand = Json::object();
    for (size_t i = 0; i < 4; ++i) {
        demand[std::to_string(x.arms[i].value())] = {{"rate", rate[i]}, {"turns", {{"L", 0.25}, {"S", 0.5}, {"R", 0.25}}}};
        // N 0, E 1, S 2, W 3: one slot on is a left turn.
        const std::array<std::pair<int, double>, 3> to{{{1, 0.25}, {2, 0.5}, {3, 0.25}}};
        for (const auto& [step, share] : to) {
            // Wraps round the four slots: from west (3), two steps on is (3 + 2) % 4 = 1, east, so
            // that trip carries 260 * 0.5 = 130.
            const size_t k = (i + static_cast<size_t>(step)) % 4;
            rows.emplace_back(x.ends[i], x.ends[k], rate[i] * share, Net::VEHICLE_CAR, std::vector<SegmentId>{x.arms[i], x.arms[k]});
        }
    }
    return demand;
}

TEST(CityJunctionTest, EstimateAgreesWithTheAssignmentForTheSameTurningFlows) {
    struct Case {
        const char* name;
        const char* control;
        int north_in;
        bool phases;
    };
    // The two-lane cases also need matching arrows, and the case with its own plan replaces the
    // default phases.
    const std::vector<Case> cases{{"give way", "give_way", 1, false},
                                  {"stop", "stop", 1, false},
                                  {"signals, default plan", "signals", 1, false},
                                  {"signals, own plan, two lanes in", "signals", 2, true},
                                  {"roundabout", "roundabout", 2, false}};
    for (const Case& c : cases) {
        Crossroads x;
        CityJunction j;
        std::vector<CityTraffic::TripRow> rows;
        Json options = Json::object();
        options["demand"] = demand_of(x, rows);
        const Json bundle = bundle_of(j, x.net, x.centre, options);
        Json layout = bundle["layout"];
        layout["control"] = c.control;
        layout["arms"][0]["in"] = c.north_in;
        if (c.north_in == 2) layout["arms"][0]["arrows"] = {"LS", "SR"};
        if (c.phases) {
            // Moves written as "NS": from the north arm to the south arm.
            const auto phase = [](std::vector<std::string> moves, int green) {
                Json p = Json::object();
                p["moves"] = Json::array();
                for (const std::string& m : moves) p["moves"].push_back(Json::array({m.substr(0, 1), m.substr(1, 1)}));
                p["green"] = green;
                return p;
            };
            // The first phase serves the six moves from north and south, the second the six from
            // east and west, so that no movement is left without green. Left turns run together
            // with the oncoming straight traffic.
            layout["phases"] = Json::array(
                {phase({"NS", "SN", "NW", "SE", "NE", "SW"}, 24),
                 phase({"EW", "WE", "EN", "WS", "ES", "WN"}, 30)});
        }
        // The estimate reads just the bundle and the layout, so it can be made before anything is
        // built. The import then has to come before the assignment, which runs on the network
        // itself.
        const CityJunction::Estimate est = j.estimate(bundle, layout);
        ASSERT_TRUE(est.ok) << c.name << ": " << est.error;
        const CityJunction::ImportResult r = j.import_layout(x.net, bundle, layout);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        CityTraffic t;
        t.set_junction_controls(true);
        Json rules = Json::object();
        // Node rules are keyed by node id. They have to be set before assign, or the traffic would
        // run without the design's arrows and phases.
        rules[std::to_string(x.centre.value())] = j.junction_rule(x.net, x.centre, layout)["rule"];
        ASSERT_TRUE(t.set_node_rules(rules)) << t.get_last_error();
        // A very tight gap keeps leftover error of the assignment out of the 1 % allowed between
        // the two delays.
        t.set_target_gap(1e-9);
        ASSERT_TRUE(t.assign(x.net, rows).ok) << c.name;
        const auto load = t.get_node_load(x.centre);
        ASSERT_TRUE(load) << c.name;
        EXPECT_NEAR(est.delay, load->delay, 0.01 * load->delay) << c.name;
        EXPECT_NEAR(est.flow, load->flow, 1e-6 * load->flow) << c.name;
        EXPECT_DOUBLE_EQ(est.cycle, load->cycle) << c.name;
        for (const CityJunction::Movement& m : est.movements) {
            // A movement that is barred or carries nothing has no trips to compare with.
            if (!m.allowed || m.flow <= 0.0) continue;
            bool found = false;
            for (const auto& lm : load->movements) {
                if (lm.from_segment != x.arms[static_cast<size_t>(m.from)] || lm.to_segment != x.arms[static_cast<size_t>(m.to)]) continue;
                found = true;
                EXPECT_EQ(lm.turn_char, m.turn) << c.name;
                // The small constant covers a movement with zero delay, where a purely relative
                // tolerance would shrink to nothing.
                EXPECT_NEAR(m.delay, lm.delay, 0.01 * lm.delay + 1e-9) << c.name << " " << m.from << "->" << m.to;
            }
            // Without this, a movement absent from the assignment would pass unnoticed, since the
            // inner loop would simply compare nothing.
            EXPECT_TRUE(found) << c.name;
        }
    }
}

TEST(CityJunctionTest, EstimateMovesWithTheDesign) {
    Crossroads x;
    CityJunction j;
    std::vector<CityTraffic::TripRow> rows;
    Json options = Json::object();
    options["demand"] = demand_of(x, rows);
    const Json bundle = bundle_of(j, x.net, x.centre, options);
    Json layout = bundle["layout"];
    layout["control"] = "give_way";
    const double give_way = j.estimate(bundle, layout).delay;
    layout["control"] = "signals";
    const double signals = j.estimate(bundle, layout).delay;
    EXPECT_GT(give_way, 0.0);
    // Which control is quicker is left open; the test asks only that the choice makes a
    // difference.
    EXPECT_NE(give_way, signals);
    // A lane that may only go straight on blocks the turns of its arm.
    layout["arms"][3]["arrows"] = {"S"};
    const CityJunction::Estimate blocked = j.estimate(bundle, layout);
    // The west arm's left and right turns are a quarter each of 260, so 65 + 65 = 130 find no
    // lane.
    EXPECT_NEAR(blocked.blocked, 260 * 0.5, 1e-9);
}

TEST(CityJunctionTest, TurnLettersFollowTheArmsRoundASkewedCrossroads) {
    // The north arm leans to 30 degrees off east: seen from the west it lies
    // within 45 degrees of straight on, yet it is the arm one slot clockwise
    // from the west, a left turn, as the designer's slots say.
    const double a = 30.0 * 3.14159265358979323846 / 180.0;
    Crossroads x({{{200 * std::cos(a), 200 * std::sin(a)}, {200, 0}, {0, -200}, {-200, 0}}});
    CityJunction j;
    const CityJunction::Check c = j.check(x.net, x.centre, 46.0);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.arms[0].segment, x.arms[0]);
    ASSERT_TRUE(x.net.set_node_control(x.centre, Net::CONTROL_PRIORITY, 0));
    CityTraffic t;
    t.set_junction_controls(true);
    // These trips carry no path of their own; with four arms meeting at one node there is a single
    // route between any two ends.
    const std::vector<CityTraffic::TripRow> rows{{x.ends[3], x.ends[0], 100.0, Net::VEHICLE_CAR},
                                                 {x.ends[3], x.ends[1], 100.0, Net::VEHICLE_CAR},
                                                 {x.ends[3], x.ends[2], 100.0, Net::VEHICLE_CAR}};
    ASSERT_TRUE(t.assign(x.net, rows).ok);
    const auto load = t.get_node_load(x.centre);
    ASSERT_TRUE(load);
    std::string letters;
    // Asking in the order north, east, south fixes the order of the letters. A missing or doubled
    // movement changes the length of the string, so the one comparison below catches that too.
    for (const SegmentId to : {x.arms[0], x.arms[1], x.arms[2]}) {
        for (const auto& m : load->movements) {
            if (m.from_segment == x.arms[3] && m.to_segment == to) letters += m.turn_char;
        }
    }
    EXPECT_EQ(letters, "LSR");
}

}  // namespace
}  // namespace knotwork
