#include <vector>

#include <gtest/gtest.h>

#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_scroll_row.hpp"
#include "app/ui/ui_tokens.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

class ScrollRow : public engine::ui::testing::UiTest {
protected:
    // A row 300 wide holding count chips of 80 (6 apart).
    void fill(int count) {
        scroll = tree.root().add_child(UiKit::scroll_row());
        scroll->set_position({50, 100});
        scroll->set_size({300, 56});
        for (int i = 0; i < count; ++i) {
            auto* c = UiKit::row_box(*scroll)->add_child(UiKit::chip("Chip"));
            c->set_toggle_mode(false);
            c->set_custom_minimum_size({80, 48});
            c->pressed.connect([this] { ++taps; });
            chips.push_back(c);
        }
        frame();
    }
    UiScrollRow* scroll = nullptr;
    std::vector<engine::ui::Button*> chips;
    int taps = 0;
};

TEST_F(ScrollRow, SetsUpASidewaysRow) {
    fill(2);
    EXPECT_EQ(scroll->row()->name(), "Row");
    EXPECT_EQ(scroll->fade()->name(), "Fade");
    EXPECT_EQ(UiKit::row_box(*scroll), scroll->row());
    EXPECT_EQ(scroll->vertical_mode(), engine::ui::ScrollContainer::ScrollMode::Disabled);
    EXPECT_EQ(scroll->horizontal_mode(), engine::ui::ScrollContainer::ScrollMode::NeverShow);
    EXPECT_FLOAT_EQ(scroll->deadzone, 8.0f);
    EXPECT_EQ(scroll->mouse_filter(), engine::ui::MouseFilter::Pass);
    EXPECT_FLOAT_EQ(scroll->row()->separation(), 6.0f);
    // Content that fits is centred, fills the width and shows no fades.
    EXPECT_FLOAT_EQ(scroll->row()->size().x, 300.0f);
    EXPECT_FLOAT_EQ(chips[0]->global_position().x, 50.0f + (300.0f - 166.0f) / 2.0f);
    EXPECT_EQ(scroll->hidden_sides(), (std::pair<float, float>(0.0f, 0.0f)));
    EXPECT_FALSE(scroll->left_fade_shown());
    EXPECT_FALSE(scroll->right_fade_shown());
    EXPECT_TRUE(scroll->fade()->chunk().empty());
    // Buttons in the row let input through.
    for (auto* c : chips) EXPECT_EQ(c->mouse_filter(), engine::ui::MouseFilter::Pass);
}

TEST_F(ScrollRow, FadesFollowTheHiddenSides) {
    fill(6);  // 6 * 80 + 5 * 6 = 510 wide in 300
    EXPECT_EQ(scroll->hidden_sides(), (std::pair<float, float>(0.0f, 210.0f)));
    EXPECT_FALSE(scroll->left_fade_shown());
    EXPECT_TRUE(scroll->right_fade_shown());
    EXPECT_FALSE(scroll->fade()->chunk().empty());
    scroll->set_scroll_horizontal(100.0f);
    frame();
    EXPECT_EQ(scroll->hidden_sides(), (std::pair<float, float>(100.0f, 110.0f)));
    EXPECT_TRUE(scroll->left_fade_shown() && scroll->right_fade_shown());
    // The fade stays over the container while the row moves.
    EXPECT_FLOAT_EQ(scroll->fade()->global_position().x, 50.0f);
    EXPECT_FLOAT_EQ(scroll->fade()->size().x, 300.0f);
    EXPECT_FLOAT_EQ(scroll->row()->global_position().x, -50.0f);
    scroll->set_scroll_horizontal(1000.0f);  // to the end
    frame();
    EXPECT_EQ(scroll->hidden_sides(), (std::pair<float, float>(210.0f, 0.0f)));
    EXPECT_TRUE(scroll->left_fade_shown());
    EXPECT_FALSE(scroll->right_fade_shown());
    // Only the left band is drawn: every fade vertex lies within 24 pixels of the left edge.
    const auto& verts = scroll->fade()->chunk().vertices;
    ASSERT_FALSE(verts.empty());
    for (const auto& v : verts) EXPECT_LE(v.position.x, 24.0f);
}

TEST_F(ScrollRow, DragStartingOnAChipScrollsAndDoesNotPress) {
    fill(6);
    const glm::vec2 on_chip = chips[1]->global_rect().position + glm::vec2(40, 24);
    press(on_chip);
    move(on_chip - glm::vec2(5, 0), {-5, 0}, 1);  // inside the dead zone
    EXPECT_FLOAT_EQ(scroll->scroll_horizontal(), 0.0f);
    move(on_chip - glm::vec2(60, 0), {-55, 0}, 1);
    EXPECT_GT(scroll->scroll_horizontal(), 0.0f);
    EXPECT_TRUE(scroll->left_fade_shown());
    EXPECT_FALSE(chips[1]->is_held());
    release(on_chip - glm::vec2(60, 0));
    EXPECT_EQ(taps, 0);
    for (auto* c : chips) EXPECT_FALSE(c->disabled());  // disabled and enabled again at once
    // A plain tap still presses.
    const glm::vec2 tap = chips[2]->global_rect().position + glm::vec2(40, 24);
    press(tap);
    release(tap);
    EXPECT_EQ(taps, 1);
}

// Counts the presses and touches no control took.
class Map : public engine::Node {
public:
    int presses = 0;

protected:
    bool unhandled_input(const engine::InputEvent& e) override {
        if ((e.is_mouse_button() || e.is_touch()) && e.pressed) ++presses;
        return false;
    }
};

TEST_F(ScrollRow, AChipPressedInARowWithNothingAboveIsTheRowsOwn) {
    auto* map = tree.root().add<Map>();
    tree.root().move_child(map, 0);
    fill(6);
    int longs = 0;
    chips[1]->long_press_time = 1.0;
    chips[1]->long_pressed.connect([&] { ++longs; });
    const glm::vec2 on_chip = chips[1]->global_rect().position + glm::vec2(40, 24);
    // Pressed, dragged off the row's side without scrolling, let go there.
    EXPECT_TRUE(press(on_chip));
    EXPECT_TRUE(move(on_chip + glm::vec2(0, 80), {0, 80}, 1));
    EXPECT_TRUE(release(on_chip + glm::vec2(0, 80)));
    EXPECT_FALSE(chips[1]->is_held());
    EXPECT_EQ(chips[1]->draw_mode(), engine::ui::BaseButton::DrawMode::Normal);
    for (int i = 0; i < 80; ++i) frame(1.0 / 40.0);
    EXPECT_EQ(longs, 0);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(map->presses, 0);
    // A drag of exactly 8 pixels scrolls the row by 8.
    press(on_chip);
    move(on_chip - glm::vec2(8, 0), {-8, 0}, 1);
    EXPECT_FLOAT_EQ(scroll->scroll_horizontal(), 8.0f);
    release(on_chip - glm::vec2(8, 0));
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(map->presses, 0);
}

TEST_F(ScrollRow, LaterChipsLetInputThroughToo) {
    fill(1);
    auto* late = UiKit::row_box(*scroll)->add_child(UiKit::chip("Late", "plus"));
    frame();
    EXPECT_EQ(late->mouse_filter(), engine::ui::MouseFilter::Pass);
    // A chip taken out, set to stop input elsewhere, and put back is let through again.
    auto owned = UiKit::row_box(*scroll)->remove_child(late);
    frame();
    late->set_mouse_filter(engine::ui::MouseFilter::Stop);
    UiKit::row_box(*scroll)->add_child(std::move(owned));
    frame();
    EXPECT_EQ(late->mouse_filter(), engine::ui::MouseFilter::Pass);
}

}  // namespace
}  // namespace quarrow
