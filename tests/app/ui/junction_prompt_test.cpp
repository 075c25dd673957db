/*
 * Runs the junction panel against a small real city and compares its texts and button states with
 * what the city and its traffic report. The fixture lays the roads, gives the panel the city and
 * the redesign check, and plays the owner: arrows the panel sends are written back to the city.
 * After a press the tests read the panel again without refreshing it, so it has to bring itself up
 * to date once its signal returns. Traffic put into the city from outside needs an explicit
 * refresh.
 */
#include "app/ui/junction_prompt.hpp"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/junction/junction_redesign.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using Kind = CityJunctionControls::Kind;

// Returns void because a fatal gtest assertion needs that; a failure leaves only this helper, and
// the caller runs on.
void street(City& city, glm::dvec2 a, glm::dvec2 b, const char* type = "") {
    const std::vector<glm::dvec2> line{a, b};
    ASSERT_TRUE(city.add_road(line, type).ok);
}

// A T of ordinary streets at the origin, its stem a four-lane road to the
// south, and the panel shown for it the way the main scene shows it.
class Prompt : public engine::ui::testing::UiTest {
protected:
    Prompt() {
        street(city, {-100.0, 0.0}, {100.0, 0.0});
        street(city, {0.0, 0.0}, {0.0, -100.0}, "road4");
        // Looked up by position once both roads are laid, since the T exists only after the second
        // one ends on the first. With no node within reach, at(0) throws.
        node = city.nodes_near({0.0, 0.0}, 1.0).at(0);
        // The four-lane road is told from the two ordinary arms by its two lanes in the first
        // count.
        for (const knotwork::SegmentId s : city.node_segments(node)) {
            if (city.segment_lanes(s).first == 2) stem = s;
        }
        prompt = add<JunctionPrompt>();
        prompt->city = &city;
        // Records the arrows before applying them, so a test sees what the panel sent even if the
        // city refuses the edit.
        prompt->arrows_chosen.connect([this](knotwork::NodeId, knotwork::SegmentId s, std::vector<std::string> a) {
            sent.emplace_back(s, a);
            (void)city.set_lane_arrows(node, s, a);
        });
        prompt->show_for(node, redesign.check(node));
    }
    City city;
    // The history is built from the city and the redesign from both, so the three must stay
    // declared in this order.
    CityHistory history{city};
    JunctionRedesign redesign{city, history};
    knotwork::NodeId node;
    knotwork::SegmentId stem;
    JunctionPrompt* prompt = nullptr;
    std::vector<std::pair<knotwork::SegmentId, std::vector<std::string>>> sent;
};

TEST_F(Prompt, ANeverChosenTeeShowsAutoGiveWayAndThePricesOfChanges) {
    EXPECT_TRUE(prompt->visible());
    EXPECT_EQ(prompt->title_text(), "Junction " + std::to_string(node.value()) + " \u00b7 Give way (auto)");
    const std::vector<std::pair<Kind, std::string>> buttons{
        {Kind::AUTO, "Auto"},           {Kind::GIVE_WAY, "Give way"},          {Kind::STOP, "Stop $300"},
        {Kind::SIGNALS, "Signals $3,000"}, {Kind::ROUNDABOUT, "Roundabout $6,000"}, {Kind::NONE, "None"}};
    // Auto alone is pressed: the title names the control in force, the buttons the one chosen.
    for (const auto& [kind, text] : buttons) {
        EXPECT_EQ(prompt->control_button(kind)->text(), text);
        EXPECT_EQ(prompt->control_button(kind)->is_pressed(), kind == Kind::AUTO) << text;
    }
    EXPECT_EQ(prompt->delay_text(), "No traffic data yet.");
    EXPECT_EQ(prompt->busiest_text(), "");
    // Not a crossroads of four: the reason in place of the redesign button.
    EXPECT_EQ(prompt->reason_text(), "Only crossroads with four roads can be redesigned for now.");
    EXPECT_FALSE(prompt->redesign_button()->visible());
}

TEST_F(Prompt, LaneButtonsCycleTheArrowsAndBackToTheDefault) {
    std::vector<engine::ui::Button*> lanes = prompt->lane_buttons(stem);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0]->text(), "LSR");
    EXPECT_EQ(lanes[0]->tooltip_text(), "Lane 1: tap to change its arrows");
    // One tap sends the arrows of the whole arm: the first lane goes from LSR to LS, the second is
    // sent unchanged.
    lanes[0]->pressed.emit();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, (std::vector<std::string>{"LS", "LSR"}));
    EXPECT_EQ(prompt->lane_buttons(stem)[0]->text(), "LS");
    // The buttons are fetched anew for each press, so the loop does not depend on the old pointers
    // outliving a change. With the tap above this makes seven; the seventh sends an empty list,
    // which stands for the default, and the lane reads LSR again.
    for (int i = 0; i < 6; ++i) prompt->lane_buttons(stem)[0]->pressed.emit();
    EXPECT_EQ(sent.back().second, std::vector<std::string>{});
    EXPECT_EQ(prompt->lane_buttons(stem)[0]->text(), "LSR");
}

TEST_F(Prompt, AChosenControlIsPressedAfterTheEdit) {
    // The panel only announces the choice; without this handler the city would keep its old
    // control and Stop would not be pressed.
    prompt->control_chosen.connect([this](knotwork::NodeId n, Kind k) { (void)city.set_junction_control(n, k); });
    prompt->control_button(Kind::STOP)->pressed.emit();
    EXPECT_TRUE(prompt->control_button(Kind::STOP)->is_pressed());
    EXPECT_FALSE(prompt->control_button(Kind::AUTO)->is_pressed());
    EXPECT_EQ(prompt->title_text(), "Junction " + std::to_string(node.value()) + " \u00b7 Stop");
}

TEST_F(Prompt, TheDelayAndTheSlowestTurnOfTheLastAssignment) {
    auto t = std::make_shared<knotwork::CityTraffic>();
    t->set_junction_controls(true);
    const knotwork::NodeId west = city.nodes_near({-100.0, 0.0}, 1.0).at(0);
    const knotwork::NodeId east = city.nodes_near({100.0, 0.0}, 1.0).at(0);
    const knotwork::NodeId south = city.nodes_near({0.0, -100.0}, 1.0).at(0);
    using Net = knotwork::CityNetwork;
    // The outer ends have one road each, so at(0) is the whole arm.
    const knotwork::SegmentId w = city.node_segments(west).at(0), e = city.node_segments(east).at(0);
    // Held to their paths: nobody turns round at a dead end.
    const std::vector<knotwork::CityTraffic::TripRow> rows{{west, east, 600.0, Net::VEHICLE_CAR, {w, e}},
                                                           {south, west, 200.0, Net::VEHICLE_CAR, {stem, w}}};
    ASSERT_TRUE(t->assign(city.network, rows).ok);
    city.traffic = t;
    // The panel is not told of the new assignment. Both trips cross the node, hence 600 + 200 =
    // 800 vehicles an hour in the text.
    prompt->refresh();
    const auto load = t->get_node_load(node);
    ASSERT_TRUE(load);
    EXPECT_EQ(prompt->delay_text(), "Delay " + std::to_string(std::lround(load->delay)) + " s a vehicle \u00b7 800 vehicles an hour");
    // The four-lane stem and the east arm make the main road: west to east
    // yields, and is the slowest.
    const knotwork::CityTraffic::Movement* slowest = nullptr;
    // Finds the slowest turn independently of the panel, among allowed turns that carry traffic;
    // on a tie the first one stays.
    for (const auto& m : load->movements) {
        if (m.allowed && m.flow > 0.0 && (!slowest || m.delay > slowest->delay)) slowest = &m;
    }
    // Guards the words "from the west, straight on" in the text below, which hold only for this
    // movement.
    ASSERT_TRUE(slowest && slowest->from_segment == w && slowest->turn_char == 'S');
    EXPECT_EQ(prompt->busiest_text(), "Slowest turn: from the west, straight on: " + std::to_string(std::lround(slowest->delay)) +
                                          " s (" + std::to_string(std::lround(slowest->ratio * 100.0)) + "% of capacity)");
    // A node that lost its roads is no longer controllable.
    prompt->show_for(city.nodes_near({100.0, 0.0}, 1.0).at(0), redesign.check(city.nodes_near({100.0, 0.0}, 1.0).at(0)));
    // The east end has a single road, and the stem is not one of its arms, so it has no lane
    // buttons either.
    EXPECT_EQ(prompt->delay_text(), "Only an intersection of 3 or more roads takes a control.");
    EXPECT_FALSE(prompt->control_button(Kind::AUTO)->is_visible_in_tree());
    EXPECT_TRUE(prompt->lane_buttons(stem).empty());
}

TEST_F(Prompt, ACrossroadsOffersTheRedesignWhichCanWaitBusy) {
    street(city, {0.0, 0.0}, {0.0, 100.0});
    // The check is passed in, not made by the panel, so the fourth arm needs a fresh one.
    prompt->show_for(node, redesign.check(node));
    EXPECT_EQ(prompt->reason_text(), "");
    ASSERT_TRUE(prompt->redesign_button()->visible());
    std::vector<knotwork::NodeId> asked;
    prompt->redesign.connect([&](knotwork::NodeId n) { asked.push_back(n); });
    prompt->set_busy(true);
    EXPECT_EQ(prompt->redesign_button()->text(), JunctionPrompt::BUSY_TEXT);
    EXPECT_TRUE(prompt->redesign_button()->disabled());
    // Emitting the signal directly bypasses the disabled state, so the panel itself has to drop
    // the request while busy.
    prompt->redesign_button()->pressed.emit();
    EXPECT_TRUE(asked.empty());
    prompt->set_busy(false);
    prompt->redesign_button()->pressed.emit();
    EXPECT_EQ(asked, std::vector<knotwork::NodeId>{node});
}

TEST(JunctionPromptNames, CompassPointsAndTurnWords) {
    // The y axis points north and the nearest of eight directions wins: (-1, 0.2) is about 11
    // degrees off west, inside the 22.5 degree half sector, while (1, -0.9) is 42 degrees south of
    // east and so south-east.
    const std::vector<std::tuple<glm::dvec2, const char*>> dirs{
        {{1, 0}, "east"}, {{1, 1}, "north-east"}, {{0, 1}, "north"}, {{-1, 0.2}, "west"}, {{0.2, -1}, "south"}, {{1, -0.9}, "south-east"}};
    for (const auto& [d, name] : dirs) EXPECT_EQ(JunctionPrompt::compass_name(d), name);
    EXPECT_EQ(JunctionPrompt::turn_word('L'), "left");
    EXPECT_EQ(JunctionPrompt::turn_word('U'), "U-turn");
    EXPECT_EQ(JunctionPrompt::turn_word('X'), "?");
}

}  // namespace
}  // namespace quarrow
