/*
 * Exercises the city's bus lines: editing them, what running lines cost and earn, and how they are
 * saved and read back. The fixture lays out a small street and plugs in two hooks that the tests
 * steer by hand, one saying which buildings are garages and one holding the latest transit choice.
 * Lines that can run become setups, which are planned and passed to the chooser; the resulting
 * choice returns through the hook and feeds riders, fares, loads and plans. The save tests need no
 * city: they hand JSON to from_dict and check the result and the logged warning. The hooks are
 * plain pointers, so they are set before a test and cleared after it.
 */
#include "app/transit/city_lines.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/economy/city_budget.hpp"
#include "app/economy/city_budget_link.hpp"
#include "app/city/hooks/city_garage_hook.hpp"
#include "app/city/hooks/city_transit_hook.hpp"
#include "engine/core/log_capture.hpp"

namespace quarrow {
namespace {

using Json = CityLines::Json;
using Transit = knotwork::CityTransit;

// Answers from a plain set of ids and ignores the city, so a test can take the garage away by
// clearing ids, with no building placed or removed.
struct Garages : CityGarageHook {
    std::set<std::int64_t> ids{GARAGE};
    static constexpr std::int64_t GARAGE = 40;
    bool is_garage(const City&, std::int64_t building) const override { return ids.count(building) > 0; }
};

struct LastChoice : CityTransitHook {
    std::optional<Transit::Choice> choice;
    // The pointer leads into the optional held here, so it is good only while that choice stays
    // set; null means no choice has been made yet.
    const Transit::Choice* last_choice(const City&) const override { return choice ? &*choice : nullptr; }
};

// A street of four blocks along +x with a node every 100 m, a bus garage
// and a choice the test sets.
struct LinesTest : ::testing::Test {
    City city;
    Garages garages;
    LastChoice transit;
    std::vector<knotwork::NodeId> nodes;  // west to east
    int changes = 0;
    // Declared after city, so it is destroyed first and disconnects while the signal still exists.
    engine::ScopedConnection counting;

    void SetUp() override {
        city.lines.set_garages(&garages);
        city.lines.set_transit(&transit);
        for (int i = 0; i < 4; ++i) {
            const std::vector<glm::dvec2> line{{i * 100.0, 0.0}, {(i + 1) * 100.0, 0.0}};
            ASSERT_TRUE(city.add_road(line).ok);
        }
        // Four blocks share their inner ends, which gives five nodes, hence the <= here. The 1 m
        // radius keeps neighbours 100 m away out of the result, so front() is the node at that
        // spot.
        for (int i = 0; i <= 4; ++i) nodes.push_back(city.nodes_near({i * 100.0, 0.0}, 1.0).front());
        // Connected after the roads are built, so changes counts what the test itself does.
        counting = city.lines.changed.connect_scoped([this] { ++changes; });
    }
    // Members are destroyed in reverse order, so garages and transit go before city. Clearing the
    // pointers here keeps the lines from holding dangling hooks in between.
    void TearDown() override {
        city.lines.set_garages(nullptr);
        city.lines.set_transit(nullptr);
    }
    // Adds a line with stops at the given indices into nodes and returns its id. Whether it really
    // runs depends on those stops: with {4} it has one stop and does not. The stops are checked
    // with EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns one.
    std::int64_t running_line(int buses, std::vector<int> at = {0, 2}) {
        const std::int64_t id = city.lines.add_line(city, Garages::GARAGE);
        for (const int i : at) EXPECT_EQ(city.lines.add_stop(city, id, nodes[size_t(i)]), "");
        city.lines.set_buses(id, buses);
        return id;
    }
};

TEST_F(LinesTest, NewLinesTakeIdNameAndColourInOrder) {
    EXPECT_EQ(city.lines.add_line(city, 41), 0);  // no garage
    EXPECT_EQ(city.lines.add_line(city, 0), 0);
    EXPECT_TRUE(city.lines.lines.empty());
    EXPECT_EQ(changes, 0);
    // Nine lines are one more than the eight colours, so the last one shows the wrap: id 8 gets
    // colour 7 and id 9 gets colour 0 again.
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(city.lines.add_line(city, Garages::GARAGE), i);
    }
    const CityLines::Line* first = city.lines.get_line(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Line 1");
    EXPECT_EQ(first->color, 0);
    EXPECT_EQ(CityLines::COLORS[size_t(first->color)], "d9573b");
    EXPECT_EQ(first->buses, Transit::MIN_BUSES);
    EXPECT_TRUE(first->stops.empty());
    EXPECT_EQ(city.lines.get_line(8)->color, 7);
    EXPECT_EQ(city.lines.get_line(9)->color, 0);
    // One signal for each line added; the two refused calls above sent none.
    EXPECT_EQ(changes, 9);
    // Ids are never reused until the lines are cleared.
    EXPECT_TRUE(city.lines.remove_line(2));
    EXPECT_FALSE(city.lines.remove_line(2));
    EXPECT_EQ(city.lines.index(2), -1);
    EXPECT_EQ(city.lines.index(3), 1);
    EXPECT_EQ(city.lines.add_line(city, Garages::GARAGE), 10);
    city.lines.clear();
    EXPECT_EQ(city.lines.add_line(city, Garages::GARAGE), 1);
}

TEST_F(LinesTest, StopsRefuseRepeatsInARowAndNodesBusesCannotServe) {
    const std::int64_t id = city.lines.add_line(city, Garages::GARAGE);
    struct Case {
        std::int64_t line;
        knotwork::NodeId node;
        std::string reason;
    };
    // The rows build on each other, since an accepted row really adds its stop. Node 1 is refused
    // straight after itself but accepted again once node 2 lies between.
    const std::vector<Case> cases{
        {id, nodes[1], ""},       {id, nodes[1], "repeat"}, {id, nodes[2], ""},
        {id, nodes[1], ""},       {99, nodes[3], "line"},   {id, knotwork::NodeId(987654), "node"},
    };
    for (const Case& k : cases) {
        // Asking first must leave the line unchanged: had stop_problem added the node, the
        // add_stop below would answer "repeat" instead of "".
        EXPECT_EQ(city.lines.stop_problem(city, k.line, k.node), k.reason);
        EXPECT_EQ(city.lines.add_stop(city, k.line, k.node), k.reason);
    }
    EXPECT_EQ(city.lines.get_line(id)->stops, (std::vector<knotwork::NodeId>{nodes[1], nodes[2], nodes[1]}));
    // The line has three stops, so index 3 is one past the last.
    EXPECT_FALSE(city.lines.remove_stop(id, 3));
    EXPECT_FALSE(city.lines.remove_stop(id, -1));
    EXPECT_FALSE(city.lines.remove_stop(99, 0));
    EXPECT_TRUE(city.lines.remove_stop(id, 0));
    EXPECT_EQ(city.lines.get_line(id)->stops, (std::vector<knotwork::NodeId>{nodes[2], nodes[1]}));
}

TEST_F(LinesTest, BusesStayWithinTheirBounds) {
    const std::int64_t id = city.lines.add_line(city, Garages::GARAGE);
    EXPECT_EQ(city.lines.set_buses(99, 5), 0);
    const int before = changes;
    // A new line already has MIN_BUSES, and 0 is raised to that same number, so no signal is sent.
    // The signal follows the stored value, not the number asked for.
    EXPECT_EQ(city.lines.set_buses(id, 0), Transit::MIN_BUSES);  // already there: no change
    EXPECT_EQ(changes, before);
    EXPECT_EQ(city.lines.set_buses(id, 1000), Transit::MAX_BUSES);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(city.lines.set_buses(id, 1000), Transit::MAX_BUSES);
    EXPECT_EQ(changes, before + 1);
}

TEST_F(LinesTest, OnlyLinesWithTwoStopsAndAGarageRunAndCost) {
    const std::int64_t a = running_line(6);
    const std::int64_t b = running_line(6, {1, 3});
    const std::int64_t one = running_line(6, {4});
    // Twelve running buses at 0.6 each make 7.2. The six buses of the one-stop line cost nothing.
    EXPECT_DOUBLE_EQ(city.lines.upkeep(city), 7.2);
    const auto setups = city.lines.setups(city);
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[0], (CityLines::Setup{a, {nodes[0], nodes[2]}, 6}));
    EXPECT_EQ(setups[1].id, b);
    EXPECT_FALSE(CityLines::runs(city, *city.lines.get_line(one)));
    // The garage goes: nothing runs, nothing costs, no fares though riders remain.
    transit.choice = Transit::Choice{};
    transit.choice->total = 100.0;
    EXPECT_DOUBLE_EQ(CityLines::riders(city), 100.0);
    // 100 riders at 0.03 each earn 3.0, about which the riders' number itself says nothing when
    // the garage goes.
    EXPECT_DOUBLE_EQ(city.lines.fares(city), 100.0 * 1.5 * 2.0 * 0.01);
    // From here no line runs. riders still reads 100 because it is static and takes the total from
    // the choice, while fares also asks whether a line runs.
    garages.ids.clear();
    EXPECT_TRUE(city.lines.setups(city).empty());
    EXPECT_EQ(city.lines.upkeep(city), 0.0);
    EXPECT_EQ(city.lines.fares(city), 0.0);
    EXPECT_DOUBLE_EQ(CityLines::riders(city), 100.0);
    transit.choice.reset();
    EXPECT_EQ(CityLines::riders(city), 0.0);
}

TEST_F(LinesTest, LoadsAndPlansPairWithLinesById) {
    const std::int64_t a = running_line(6);
    const std::int64_t b = running_line(4, {1, 3});
    // The last choice knew the lines in another order, and one line now gone.
    Transit::Choice choice;
    // The lists of a choice are parallel: index 1 is line b in lines, line_load, line_capacity and
    // plans alike. The order differs from the city's, so pairing by position would give a and b
    // the wrong loads.
    choice.lines = {77, b, a};
    choice.line_load = {5.0, 20.0, 10.0};
    choice.line_capacity = {50.0, 200.0, 100.0};
    choice.plans.resize(3);
    choice.plans[1].ok = true;
    choice.plans[1].length = 222.0;
    transit.choice = choice;
    auto loads = city.lines.loads(city);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[a].load, 10.0);
    EXPECT_EQ(loads[a].capacity, 100.0);
    EXPECT_EQ(loads[b].load, 20.0);
    EXPECT_EQ(loads[b].capacity, 200.0);
    ASSERT_NE(city.lines.plan(city, b), nullptr);
    EXPECT_EQ(city.lines.plan(city, b)->length, 222.0);
    EXPECT_EQ(city.lines.plan(city, 5), nullptr);
    // A line that stops running leaves the others' loads where they were.
    ASSERT_TRUE(city.lines.remove_line(a));
    loads = city.lines.loads(city);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[b].load, 20.0);
    // A new line the choice has not seen has no load; short lists pair nothing.
    const std::int64_t c = running_line(2);
    // Line b is at index 1, and line_capacity now ends after index 0. Its load of 20 is still
    // there, but without a capacity to go with it b gets no entry at all.
    transit.choice->line_capacity.resize(1);
    loads = city.lines.loads(city);
    EXPECT_EQ(loads.count(c), 0u);
    EXPECT_EQ(loads.count(b), 0u);
}

TEST_F(LinesTest, RoadChangesPruneGoneStopsAndRepeats) {
    const std::int64_t id = running_line(6, {0, 1, 2, 1, 4});
    // Removing the middle road's node 2 drops that stop, and the repeat of 1 it leaves.
    for (const knotwork::SegmentId s : std::vector<knotwork::SegmentId>(city.node_segments(nodes[2]))) {
        ASSERT_TRUE(city.remove_segment(s).ok);
    }
    // Stops 0, 1, 2, 1, 4 lose node 2 and become 0, 1, 1, 4; the two 1s in a row then fold into
    // one. No call to prune was needed, as removing the roads already did it.
    EXPECT_EQ(city.lines.get_line(id)->stops, (std::vector<knotwork::NodeId>{nodes[0], nodes[1], nodes[4]}));
    const int before = changes;
    // A second pass finds nothing left to drop, so it reports false and sends no signal.
    EXPECT_FALSE(city.lines.prune(city));
    EXPECT_EQ(changes, before);
}

TEST_F(LinesTest, SaveSectionRoundTripsAndCopiesDeep) {
    const std::int64_t a = running_line(6, {0, 2, 0});
    running_line(3, {1});
    ASSERT_TRUE(city.lines.remove_line(a));
    const Json saved = city.lines.to_dict();
    EXPECT_EQ(saved["layout"], 1);
    EXPECT_EQ(saved["next_id"], 3);
    // A line with a single stop is saved too, though it cannot run.
    EXPECT_EQ(saved["lines"][0], (Json{{"id", 2}, {"name", "Line 2"}, {"color", 1}, {"depot", Garages::GARAGE},
                                       {"stops", Json::array({nodes[1].value()})}, {"buses", 3}}));
    // Going through dump and parse tests the text form, not just the JSON object in memory.
    const std::unique_ptr<CityLines> back = CityLines::from_dict(Json::parse(saved.dump()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->to_dict(), saved);
    CityLines other;
    other.load_from(*back);
    EXPECT_EQ(other.lines, back->lines);
    EXPECT_EQ(other.next_id, 3);
    // Whole reals read as whole numbers; long names are cut.
    Json loose = saved;
    loose["layout"] = 1.0;
    loose["next_id"] = 3.0;
    loose["lines"][0]["name"] = std::string(40, 'x');
    const auto cut = CityLines::from_dict(loose);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->lines[0].name, std::string(32, 'x'));
    Json accents = saved;
    std::string name;
    // Each of these characters takes two bytes in UTF-8, so the 32 kept below are 64 bytes. The
    // limit counts characters; cutting at 32 bytes would keep only 16 of them.
    for (int i = 0; i < 40; ++i) name += "\xc3\xa9";  // é
    accents["lines"][0]["name"] = name;
    EXPECT_EQ(CityLines::from_dict(accents)->lines[0].name, name.substr(0, 64));
}

TEST(CityLinesSave, DamagedSectionsAreRefused) {
    const Json good_line{{"id", 1}, {"name", "Line 1"}, {"color", 0}, {"depot", 4}, {"stops", {5, 6}}, {"buses", 2}};
    const Json good{{"layout", 1}, {"next_id", 2}, {"lines", Json::array({good_line})}};
    ASSERT_NE(CityLines::from_dict(good), nullptr);
    // These helpers copy the good section and change one member, so each refusal can be traced to
    // a single fault.
    const auto with = [&](const char* key, Json value) {
        Json d = good;
        d[key] = std::move(value);
        return d;
    };
    const auto line_with = [&](const char* key, Json value) {
        Json d = good;
        d["lines"][0][key] = std::move(value);
        return d;
    };
    const auto without = [&](const char* key) {
        Json d = good;
        d.erase(key);
        return d;
    };
    Json no_id = good;
    no_id["lines"][0].erase("id");
    // Both rows have id 1, which is below next_id 5, so the repeat is the only damage.
    Json twice = good;
    twice["next_id"] = 5;
    twice["lines"].push_back(good_line);
    // Each with the member the log names.
    const std::vector<std::pair<Json, std::string_view>> damaged{
        {Json::array(), "not a map"},
        {with("layout", 2), "\"layout\""},
        {with("layout", "1"), "\"layout\""},
        {without("layout"), "\"layout\""},
        {with("next_id", 1.5), "\"next_id\""},
        {with("next_id", 0), "\"next_id\""},
        {with("next_id", -4), "\"next_id\""},
        {with("lines", Json::object()), "\"lines\""},
        {with("lines", Json::array({3})), "line 1: not a map"},
        {no_id, "\"id\""},
        {line_with("id", 0), "\"id\""},
        {line_with("id", 2), "\"id\""},  // not below next_id
        {line_with("id", "1"), "\"id\""},
        {line_with("depot", 1.25), "\"depot\""},
        {line_with("depot", -1), "\"depot\""},
        {line_with("color", 8), "\"color\""},
        {line_with("color", -1), "\"color\""},
        {line_with("buses", Transit::MIN_BUSES - 1), "\"buses\""},
        {line_with("buses", Transit::MAX_BUSES + 1), "\"buses\""},
        {line_with("name", 5), "\"name\""},
        {line_with("stops", 5), "\"stops\""},
        {line_with("stops", Json::array({5, 0})), "a stop"},
        {line_with("stops", Json::array({5, 6.5})), "a stop"},
        {twice, "line 2: \"id\" 1 repeats"},
    };
    for (const auto& [d, member] : damaged) {
        // A fresh capture for each case, so a warning from an earlier one cannot satisfy the
        // checks.
        engine::LogCapture log;
        EXPECT_EQ(CityLines::from_dict(d), nullptr) << d.dump();
        EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, CityLines::DAMAGED)) << d.dump();
        EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, member)) << d.dump() << " " << member;
    }
    // A line without a depot (0: no building) only never runs.
    EXPECT_NE(CityLines::from_dict(line_with("depot", 0)), nullptr);
    // The saved id 3 with next_id 3 is damage too.
    Json three = good;
    three["next_id"] = 3;
    three["lines"][0]["id"] = 3;
    engine::LogCapture log;
    EXPECT_EQ(CityLines::from_dict(three), nullptr);
    EXPECT_EQ(CityLines::DAMAGED, "The save's bus lines are damaged.");
}

TEST(CityLinesSave, ManyLinesAreReadAndARepeatAmongThemIsFound) {
    // With this many rows, comparing each id with all those before it would take about 3.2 billion
    // comparisons.
    constexpr int LINES = 80000;
    Json rows = Json::array();
    for (int i = 1; i <= LINES; ++i) {
        rows.push_back(Json{{"id", i}, {"name", "Line " + std::to_string(i)}, {"color", (i - 1) % 8},
                            {"depot", 4}, {"stops", {5, 6}}, {"buses", Transit::MIN_BUSES}});
    }
    Json d{{"layout", 1}, {"next_id", LINES + 1}, {"lines", rows}};
    const std::unique_ptr<CityLines> read = CityLines::from_dict(d);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->lines.size(), std::size_t{LINES});
    EXPECT_EQ(read->lines.back().id, LINES);
    EXPECT_EQ(read->to_dict(), d);
    // Index 40000 counts from zero and so holds id 40001. Its copy is appended as row 80001, and
    // the warning counts rows from one.
    d["lines"].push_back(d["lines"][LINES / 2]);
    engine::LogCapture log;
    EXPECT_EQ(CityLines::from_dict(d), nullptr);
    EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, "line 80001: \"id\" 40001 repeats"));
}

TEST_F(LinesTest, ARunningLineCarriesRidersEarnsFaresAndCostsUpkeep) {
    const std::int64_t id = running_line(6, {0, 4});
    running_line(6, {2});  // one stop: not passed to the choice
    // The trip table's round: plan the running lines, choose, keep the choice.
    std::vector<Transit::Line> kept;
    for (const CityLines::Setup& wanted : city.lines.setups(city)) {
        // The setup's id goes along into the chooser's line, which is what later lets loads and
        // plan find their way back to the city's line.
        kept.push_back({wanted.id, wanted.stops, Transit::plan_line(city.network, wanted.stops), wanted.buses});
        EXPECT_FALSE(Transit::bus_rows(kept.back().plan, wanted.buses).empty());
    }
    ASSERT_EQ(kept.size(), 1u);
    const auto x = [this](knotwork::NodeId node) { return city.node_position(node).x; };
    // The street lies along x, so the difference in x is the whole walking distance: 400 between
    // the first and last node. The car's figure is twenty times that, 8000, which leaves the bus
    // something to win.
    const Transit::Distance walk = [&x](knotwork::NodeId a, knotwork::NodeId b) { return std::abs(x(a) - x(b)); };
    const Transit::Distance car = [&x](knotwork::NodeId a, knotwork::NodeId b) { return 20.0 * std::abs(x(a) - x(b)); };
    Transit::Commuters left;
    left[nodes[0]][nodes[4]] = 40.0;
    transit.choice = Transit::choose(city.network, left, kept, walk, car, 3.0, knotwork::NodeId::none());
    const double riders = CityLines::riders(city);
    EXPECT_GT(riders, 0.0);
    // Only 40 commuters are offered, so 40 is the upper bound. The exact share is left to the
    // chooser.
    EXPECT_LE(riders, 40.0);
    EXPECT_DOUBLE_EQ(city.lines.fares(city), riders * 0.03);
    EXPECT_DOUBLE_EQ(city.lines.upkeep(city), 3.6);
    const auto loads = city.lines.loads(city);
    ASSERT_EQ(loads.count(id), 1u);
    // With one line in the choice, its load is the total of all riders.
    EXPECT_DOUBLE_EQ(loads.at(id).load, riders);
    ASSERT_NE(city.lines.plan(city, id), nullptr);
    EXPECT_TRUE(city.lines.plan(city, id)->ok);
}

TEST_F(LinesTest, FaresAndUpkeepAreLinesOfTheCitysBudget) {
    const auto line_of = [](const CityBudget::Lines& lines, std::string_view name) {
        for (const auto& [line, value] : lines) {
            if (line == name) return value;
        }
        // A missing line is reported as a failure of its own; the 0.0 returned alone would pass
        // the checks that expect zero.
        ADD_FAILURE() << "no line " << name;
        return 0.0;
    };
    EXPECT_EQ(line_of(city.budget.lines(city), "buses"), 0.0);
    EXPECT_EQ(line_of(city.budget.lines(city), "fares"), 0.0);
    running_line(6);
    transit.choice = Transit::Choice{};
    transit.choice->total = 100.0;
    EXPECT_EQ(city.budget.expense_lines(),
              (std::vector<std::string>{"roads", "imports", "buses", "water", "sewage", "garbage", "power", "health", "deathcare", "police", "fire", "primary", "secondary", "university", "parks", "transport", "loans"}));
    EXPECT_TRUE(CityBudget::is_income("fares"));
    // Two ticks recorded in the month, as the clock records them.
    CityBudgetLink link(city);
    const double net = link.collect_lines(city);
    // The second call returns the same net because nothing changed in between, but it adds to the
    // month again: two ticks of six buses at 0.6 make 7.2, and two of 100 riders at 0.03 make 6.0.
    EXPECT_DOUBLE_EQ(link.collect_lines(city), net);
    EXPECT_DOUBLE_EQ(city.budget.month.at("buses"), 2 * 3.6);
    EXPECT_DOUBLE_EQ(city.budget.month.at("fares"), 2 * 3.0);
    // A loaded budget takes the hook over from the live one.
    std::unique_ptr<CityBudget> loaded = CityBudget::from_dict(city.budget.to_dict());
    ASSERT_TRUE(loaded);
    loaded->take_hooks(city.budget);
    EXPECT_DOUBLE_EQ(line_of(loaded->lines(city), "buses"), 3.6);
    // The budget asks for these amounts at each call, so losing the garage shows at once, without
    // another tick.
    garages.ids.clear();
    EXPECT_EQ(line_of(city.budget.lines(city), "buses"), 0.0);
    EXPECT_EQ(line_of(city.budget.lines(city), "fares"), 0.0);
}

TEST_F(LinesTest, EmptyingTheCityEmptiesTheLines) {
    running_line(6);
    city.clear();
    EXPECT_TRUE(city.lines.lines.empty());
    // Clearing the city also starts the ids again at 1.
    EXPECT_EQ(city.lines.next_id, 1);
}

}  // namespace
}  // namespace quarrow
