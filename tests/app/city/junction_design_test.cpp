/*
 * Builds a designed crossroads through City::apply_junction and checks what the graph, the
 * buildings, the money and the undo history hold afterwards. The fixture lays the crossing and its
 * houses, bundle() exports the junction as it stands, and widened() turns the exported layout into
 * a larger one; both then go to apply_junction inside history.run. A successful build stores the
 * design under the node's id as text, and a later bundle() picks it up, so a bundle taken before a
 * build and one taken after it differ.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/save/city_save.hpp"
#include "knotwork/city_junction.hpp"
#include "knotwork/city_network.hpp"
#include "plots_fixtures.hpp"

namespace quarrow {
namespace {

using namespace plots_fixtures;
using Json = nlohmann::ordered_json;
using Controls = CityJunctionControls;

// A crossroads of ordinary streets at the origin with a house on every plot
// near it, and the designer's bundle for it.
struct DesignedCrossroads : ::testing::Test {
    // The roads come first because the node and the plots are looked up from them; at(0) throws if
    // no node lies at the crossing. The houses stand close enough to the node for a wider junction
    // to demolish some of them.
    DesignedCrossroads() {
        lay_road(city, {{-150, 0}, {150, 0}});
        lay_road(city, {{0, -150}, {0, 150}});
        node = city.nodes_near({0, 0}, 1.0).at(0);
        for (const std::int32_t plot : city.plots->within({0.0, 0.0}, 40.0)) (void)house_on(city, plot);
    }
    // Reads the city anew on each call. The rule and the layout go in only when the node has them;
    // with no stored design the export supplies a layout of its own, which the tests then widen.
    Json bundle() {
        Json options = Json::object();
        // A negative balance is passed on as a budget of 0.
        options["budget"] = std::max<std::int64_t>(0, city.money);
        options["plots"] = city.building_footprints();
        options["meta"] = {{"app", "quarrow"}, {"demand", "placeholder"}};
        if (const Controls::Rule* rule = city.junction_controls.rule(node)) options["rule"] = rule->to_json();
        if (const auto it = city.junction_designs.find(std::to_string(node.value())); it != city.junction_designs.end()) {
            options["layout"] = it->second;
        }
        return junction.export_bundle(city.network, node, options);
    }
    // Three lanes each way on the north arm, and signals.
    static Json widened(Json layout) {
        // The layout is a copy, so the caller's bundle stays as exported and the same call can
        // produce the expected value again later. The arrows need one entry per incoming lane:
        // three for "in" = 3.
        layout["control"] = "signals";
        layout["arms"][0]["in"] = 3;
        layout["arms"][0]["out"] = 3;
        layout["arms"][0]["arrows"] = {"L", "S", "SR"};
        return layout;
    }
    // The building table row by row, every column.
    std::string buildings_dump() const {
        const CityBuildings& b = city.buildings;
        std::string out;
        for (std::size_t k = 0; k < b.count(); ++k) {
            out += std::to_string(b.ids[k].value()) + " " + std::to_string(b.centre[k].x) + "," + std::to_string(b.centre[k].y) +
                   " " + std::to_string(b.front[k].x) + "," + std::to_string(b.front[k].y) + " " + std::to_string(b.size[k].x) +
                   "x" + std::to_string(b.size[k].y) + " " + std::to_string(b.height[k]) + " " + std::to_string(index(b.zone[k])) +
                   " " + std::to_string(b.style[k]) + " " + std::to_string(b.homes[k]) + " " + std::to_string(b.jobs[k]) + " " +
                   std::to_string(index(b.density[k])) + " " + std::to_string(b.level[k]) + "\n";
        }
        // With the id counter in the dump, undo must restore it too: a demolished house has to
        // come back under its old id without moving next_id.
        return out + "next " + std::to_string(b.next_id) + " homes " + std::to_string(b.total_homes());
    }

    City city;
    // Constructed from city, so city has to be declared before it.
    CityHistory history{city};
    knotwork::CityJunction junction;
    knotwork::NodeId node;
};

TEST_F(DesignedCrossroads, ADesignIsBuiltAsOneStepAndUndoneExactly) {
    ASSERT_GT(city.building_count(), 4u);
    const Json b = bundle();
    ASSERT_FALSE(b.empty()) << junction.get_last_error();
    // Taken before the build, because undo has to match these texts exactly.
    const std::string graph = city.network.to_json();
    const std::string houses = buildings_dump();
    const std::int64_t money = city.money;
    const City::JunctionResult r = history.run([&] { return city.apply_junction(junction, b, widened(b["layout"])); });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(r.demolished.empty());
    EXPECT_EQ(city.money, money - r.cost);
    // row() answers -1 for an id that is no longer in the table.
    for (const BuildingId id : r.demolished) EXPECT_EQ(city.buildings.row(id), -1);
    EXPECT_EQ(city.junction_designs.at(std::to_string(node.value())), widened(b["layout"]));
    EXPECT_EQ(city.junction_controls.kind_of(node), Controls::SIGNALS);
    EXPECT_EQ(city.network.get_node(node)->control, knotwork::CityNetwork::CONTROL_SIGNALS);
    // This segment id comes from the bundle exported before the build, so the arrow and lane
    // checks also require that the build keeps the id.
    const knotwork::SegmentId north(b["arms"][0]["segment"].get<std::int64_t>());
    EXPECT_EQ(city.junction_controls.lane_arrows(node, north), (std::vector<std::string>{"L", "S", "SR"}));
    EXPECT_EQ(city.segment_lanes(north), std::make_pair(3, 3));
    // Roads, demolitions, control and price count as one step, so the single undo below has to
    // bring all of them back.
    EXPECT_EQ(history.undo_count(), 1u);
    const std::string built_graph = city.network.to_json();
    const std::string built_houses = buildings_dump();

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.network.to_json(), graph);
    EXPECT_EQ(buildings_dump(), houses);
    EXPECT_EQ(city.money, money);
    EXPECT_TRUE(city.junction_designs.empty());
    EXPECT_EQ(city.junction_controls.kind_of(node), Controls::AUTO);

    // The second undo shows that redo leaves a step to go back through and that it leads to the
    // same houses.
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(city.network.to_json(), built_graph);
    EXPECT_EQ(buildings_dump(), built_houses);
    EXPECT_EQ(city.money, money - r.cost);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(buildings_dump(), houses);
}

TEST_F(DesignedCrossroads, ARefusedDesignLeavesGraphMoneyAndHistory) {
    const Json b = bundle();
    // Taken before import_layout prices the design, so the comparisons in the loop would also
    // reveal a graph changed by the pricing.
    const std::string graph = city.network.to_json();
    const std::string houses = buildings_dump();
    // Priced at the city's money plus one: "money"; a bundle budget below the
    // price: the package's "budget"; a layout for other roads: "arms".
    const std::int64_t price = junction.import_layout(city.network, b, widened(b["layout"]), false).cost;
    // With a positive price, price - 1 is at least 0 and still one short.
    ASSERT_GT(price, 0);
    Json poor = b;
    poor["budget"] = price - 1;
    Json other = widened(b["layout"]);
    other["arms"][1]["segment"] = 9999;
    struct Case {
        const char* name;
        std::int64_t money;
        Json bundle;
        Json layout;
        const char* reason;
        std::int64_t cost;
    };
    // At a price of 500, the first case gives the city 499 while b keeps the larger budget it was
    // exported with; the second gives the city 505 but the bundle 499. Both refusals still report
    // 500. The layout naming segment 9999 reports a cost of 0.
    const std::vector<Case> cases{{"money", price - 1, b, widened(b["layout"]), "money", price},
                                  {"budget", price + 5, poor, widened(b["layout"]), "budget", price},
                                  {"arms", price + 5, b, other, "arms", 0}};
    for (const Case& c : cases) {
        city.money = c.money;
        // A refusal changes nothing and records no step, so the cases can share one city and one
        // set of expected texts.
        const City::JunctionResult r = history.run([&] { return city.apply_junction(junction, c.bundle, c.layout); });
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_EQ(r.cost, c.cost) << c.name;
        EXPECT_EQ(city.money, c.money) << c.name;
        EXPECT_EQ(city.network.to_json(), graph) << c.name;
        EXPECT_EQ(buildings_dump(), houses) << c.name;
        EXPECT_EQ(history.undo_count(), 0u) << c.name;
        EXPECT_TRUE(city.junction_designs.empty()) << c.name;
    }
    EXPECT_EQ(cases[0].bundle.empty(), false);
}

TEST_F(DesignedCrossroads, AStoredDesignReopensAndBuildsAsUnchanged) {
    const Json b = bundle();
    ASSERT_TRUE(history.run([&] { return city.apply_junction(junction, b, widened(b["layout"])); }).ok);
    // The snapshot a save and an undo both go through keeps the design.
    const CitySnapshot s = city.snapshot();
    City again;
    ASSERT_TRUE(again.restore(s)) << again.restore_error();
    EXPECT_EQ(again.junction_designs, city.junction_designs);
    // bundle() now finds the stored design and passes it in as the layout, so the export must hand
    // it back unaltered.
    const Json reopened = bundle();
    EXPECT_EQ(reopened["layout"], widened(b["layout"]));
    // Saved and loaded into a new game, the design is kept and reopens alike.
    City loaded;
    const CitySave::LoadResult load = CitySave::apply(CitySave::to_text(city, nullptr, {}, 0), loaded);
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_EQ(loaded.junction_designs, city.junction_designs);
    Json options = Json::object();
    options["budget"] = loaded.money;
    // The first city's node id serves as the key here and as the node below, so a save has to keep
    // node ids.
    options["layout"] = loaded.junction_designs.at(std::to_string(node.value()));
    if (const Controls::Rule* rule = loaded.junction_controls.rule(node)) options["rule"] = rule->to_json();
    // A fresh object, so the match cannot come from anything held in the fixture's junction.
    knotwork::CityJunction other;
    const Json opened = other.export_bundle(loaded.network, node, options);
    // These options carry no plots or meta, so the bundles are compared by layout and original,
    // not as a whole.
    EXPECT_EQ(opened["layout"], reopened["layout"]);
    EXPECT_EQ(opened["original"], reopened["original"]);
    const std::int64_t money = city.money;
    // Building what already stands succeeds with nothing to do: ok is true, changed is false and
    // the cost is 0, whereas a refusal has ok false.
    const City::JunctionResult r = history.run([&] { return city.apply_junction(junction, reopened, reopened["layout"]); });
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.cost, 0);
    EXPECT_EQ(city.money, money);
}

}  // namespace
}  // namespace quarrow
