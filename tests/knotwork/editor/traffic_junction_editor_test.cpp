#include "knotwork/editor/traffic_junction_editor.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/city_junction.hpp"
#include "knotwork/city_network.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"
#include "tests/knotwork/editor/designer_fixture.hpp"

namespace knotwork {
namespace {

using Json = nlohmann::ordered_json;
using LayoutControl = JunctionLayout::Control;

// The designer open on the crossroads.
class Designer : public engine::ui::testing::UiTest, protected testing::DesignerCrossroads {
protected:
    Designer() {
        editor = add<TrafficJunctionEditor>();
        editor->closed.connect([this](bool ok, Json layout, Json result) {
            closes.push_back(ok);
            last_layout = layout;
            last_result = result;
        });
        EXPECT_TRUE(editor->open(bundle, {{"confirm_label", "Build"}, {"cancel_label", "Cancel"}})) << editor->get_last_error();
    }
    TrafficJunctionEditor* editor = nullptr;
    std::vector<bool> closes;
    Json last_layout, last_result;
};

TEST_F(Designer, OpensOnTheBundleAndRefusesWhatItCannotRead) {
    EXPECT_TRUE(editor->visible());
    EXPECT_EQ(editor->layout().to_json(node), bundle["layout"]);
    EXPECT_EQ(editor->price_text(), "Price $0 of $5,000");
    for (const Json& junk : {Json(), Json::object(), Json{{"format", "knotwork.junction_bundle"}}}) {
        TrafficJunctionEditor other;
        EXPECT_FALSE(other.open(junk, Json::object()));
        EXPECT_FALSE(other.get_last_error().empty());
    }
}

TEST_F(Designer, EveryEditMovesTheEstimateAndThePriceAndUndoesOneByOne) {
    const double before = editor->estimate().delay;
    EXPECT_DOUBLE_EQ(editor->original_estimate().delay, before);
    editor->control_button(LayoutControl::SIGNALS)->pressed.emit();
    const double signals = editor->estimate().delay;
    EXPECT_NE(signals, before);
    EXPECT_EQ(editor->quote().cost, 3000);
    // Three lanes each way on the north arm reach the house: $4 x 200 m x 4 lanes and $700.
    for (int i = 0; i < 2; ++i) {
        editor->lane_button(0, true, 1)->pressed.emit();
        editor->lane_button(0, false, 1)->pressed.emit();
    }
    EXPECT_EQ(editor->layout().arms[0].in, 3);
    EXPECT_EQ(editor->arrow_buttons(0).size(), 3u);
    EXPECT_EQ(editor->quote().demolished, std::vector<int64_t>{9});
    EXPECT_EQ(editor->quote().cost, 3000 + 4 * 200 * 4 + 700);
    EXPECT_NE(editor->price_text().find("clears 1 building ($700)"), std::string::npos) << editor->price_text();
    EXPECT_NE(editor->price_text().find("over the budget"), std::string::npos);
    EXPECT_TRUE(editor->confirm_button()->disabled());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(editor->undo());
    EXPECT_DOUBLE_EQ(editor->estimate().delay, signals);
    EXPECT_FALSE(editor->confirm_button()->disabled());
    EXPECT_TRUE(editor->undo());
    EXPECT_FALSE(editor->undo());
    EXPECT_DOUBLE_EQ(editor->estimate().delay, before);
    EXPECT_TRUE(editor->redo());
    EXPECT_EQ(editor->layout().control, LayoutControl::SIGNALS);
    // The greens of the two axes.
    editor->add_green(0, 10);
    ASSERT_EQ(editor->layout().phases.size(), 2u);
    EXPECT_EQ(editor->layout().phases[0].green, 35);
    EXPECT_DOUBLE_EQ(editor->estimate().cycle, 35 + 25 + 8);
    editor->arrow_buttons(1)[0]->pressed.emit();
    EXPECT_EQ(editor->layout().arms[1].arrows, std::vector<std::string>{"LS"});
}

TEST_F(Designer, BuildAndCancelCloseWithTheLayout) {
    // A roundabout costs more than the budget: Build does nothing.
    editor->control_button(LayoutControl::ROUNDABOUT)->pressed.emit();
    editor->confirm_button()->pressed.emit();
    EXPECT_TRUE(closes.empty());
    editor->control_button(LayoutControl::STOP)->pressed.emit();
    editor->confirm_button()->pressed.emit();
    EXPECT_FALSE(editor->visible());
    ASSERT_EQ(closes, std::vector<bool>{true});
    EXPECT_EQ(last_layout["control"], "stop");
    EXPECT_EQ(last_result, Json({{"cost", 300}, {"changed", true}}));
    ASSERT_TRUE(editor->open(bundle, Json::object()));
    editor->cancel_button()->pressed.emit();
    EXPECT_EQ(closes, (std::vector<bool>{true, false}));
    EXPECT_EQ(TrafficEditorRules::feature_ids().front(), "lanes");
}

}  // namespace
}  // namespace knotwork
