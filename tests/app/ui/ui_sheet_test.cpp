#include <memory>

#include <gtest/gtest.h>

#include "app/ui/ui_sheet.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/panel.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

class Sheet : public engine::ui::testing::UiTest {
protected:
    Sheet() {
        auto body = std::make_unique<engine::ui::PanelContainer>("Body");
        body->set_custom_minimum_size({200, 150});
        body_ = body.get();
        sheet = add<UiSheet>("Budget", std::move(body));
        sheet->set_position({0, 300});
        sheet->set_size({800, 300});
        sheet->closed.connect([this] { ++closes; });
        frame();
    }
    glm::vec2 on_handle() const { return sheet->handle()->global_position() + glm::vec2(400, 6); }

    UiSheet* sheet = nullptr;
    engine::ui::PanelContainer* body_ = nullptr;
    int closes = 0;
};

TEST_F(Sheet, BuildsHandleHeadRowAndContent) {
    EXPECT_EQ(sheet->theme_stylebox("panel")->bg_color, UiTokens::PANEL_SOLID);
    EXPECT_EQ(sheet->theme_stylebox("panel")->corner_radius, engine::ui::Corners(20.0f));
    EXPECT_EQ(sheet->mouse_filter(), engine::ui::MouseFilter::Stop);
    EXPECT_EQ(sheet->handle()->name(), "Handle");
    EXPECT_FLOAT_EQ(sheet->handle()->size().y, 12.0f);
    EXPECT_EQ(sheet->title_label()->text(), "Budget");
    EXPECT_EQ(sheet->title_label()->theme_font_size(), 16);
    EXPECT_EQ(sheet->close_button()->name(), "Close");
    EXPECT_EQ(sheet->close_button()->tooltip_text(), "Close");
    EXPECT_TRUE(sheet->close_button()->theme_stylebox("normal")->invisible());
    EXPECT_EQ(sheet->content(), body_);
    EXPECT_TRUE(body_->theme_stylebox("panel")->invisible());  // its own panel box is gone
    // Handle, head row and content stand 4 pixels apart under the sheet's 8-pixel margin.
    const float handle_top = sheet->handle()->global_position().y;
    EXPECT_FLOAT_EQ(handle_top, 308.0f);
    EXPECT_FLOAT_EQ(sheet->head_row()->global_position().y, handle_top + 16.0f);
    EXPECT_FLOAT_EQ(body_->global_position().y,
                    sheet->head_row()->global_position().y + sheet->head_row()->size().y + 4.0f);
    EXPECT_FLOAT_EQ(sheet->header_height(), sheet->head_row()->minimum_size().y + 36.0f);
    EXPECT_GE(sheet->head_row()->minimum_size().y, 48.0f);

    // Extras stand before the close button.
    auto* extra = sheet->add_extra(std::make_unique<engine::ui::Button>("Month"));
    frame();
    EXPECT_LT(extra->global_position().x, sheet->close_button()->global_position().x);
    EXPECT_GT(extra->global_position().x, sheet->title_label()->global_position().x);
}

// Any content loses its own panel, not only a panel container.
TEST_F(Sheet, PlainPanelContentLosesItsBox) {
    auto* other = add<UiSheet>("Settings", std::make_unique<engine::ui::Panel>("Body"));
    ASSERT_TRUE(other->content());
    EXPECT_TRUE(other->content()->theme_stylebox("panel")->invisible());
}

TEST_F(Sheet, CloseButtonAsksToClose) {
    const glm::vec2 at = sheet->close_button()->global_rect().position + glm::vec2(24, 24);
    press(at);
    release(at);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(sheet->visible());  // its owner hides it
}

TEST_F(Sheet, DragOf59StaysAnd60ClosesBeforeRelease) {
    const glm::vec2 start = on_handle();
    press(start);
    move(start + glm::vec2(0, 59), {0, 59}, 1);
    release(start + glm::vec2(0, 59));
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(sheet->dragging());

    // From the head row this time (its title lets the press through).
    const glm::vec2 head = sheet->title_label()->global_rect().position + glm::vec2(10, 10);
    press(head);
    move(head + glm::vec2(0, 30), {0, 30}, 1);
    EXPECT_EQ(closes, 0);
    move(head + glm::vec2(0, 60), {0, 30}, 1);
    EXPECT_EQ(closes, 1);  // the finger is still down
    move(head + glm::vec2(0, 90), {0, 30}, 1);
    release(head + glm::vec2(0, 90));
    EXPECT_EQ(closes, 1);  // once only
}

// A drag whose pointer is taken away (the sheet hidden mid-drag) is over:
// hovering the head row later, with no button held, never closes the sheet.
TEST_F(Sheet, HidingTheSheetEndsADrag) {
    const glm::vec2 start = sheet->handle()->global_position() + glm::vec2(400, 1);
    press(start);
    move(start + glm::vec2(0, 30), {0, 30}, 1);
    ASSERT_TRUE(sheet->dragging());
    sheet->set_visible(false);
    EXPECT_FALSE(sheet->dragging());
    release(start + glm::vec2(0, 30));
    sheet->set_visible(true);
    frame();
    const glm::vec2 low = sheet->head_row()->global_rect().end() - glm::vec2(200, 2);
    ASSERT_GE(low.y - start.y, 60.0f);
    move(low, {0, 10}, 0);
    EXPECT_EQ(closes, 0);
}

TEST_F(Sheet, DragStateMachine) {
    EXPECT_FALSE(sheet->drag(false, 500.0f, true));  // motion without a press
    EXPECT_FALSE(sheet->drag(true, 100.0f));
    EXPECT_FALSE(sheet->drag(false, 40.0f, true));   // moving up does nothing
    EXPECT_FALSE(sheet->drag(false, 159.0f));        // released at 59
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(sheet->drag(false, 200.0f));        // no drag under way
    EXPECT_FALSE(sheet->drag(true, 100.0f));
    EXPECT_TRUE(sheet->drag(false, 160.0f));         // released at 60
    EXPECT_EQ(closes, 1);
}

TEST(UiSheetHeight, HalfTheRoomWithinItsLimits) {
    EXPECT_FLOAT_EQ(UiSheet::height_for(800.0f, 60.0f, 80.0f), 400.0f);
    EXPECT_FLOAT_EQ(UiSheet::height_for(800.0f, 400.0f, 80.0f), 320.0f);  // the room between top row and bar
    EXPECT_FLOAT_EQ(UiSheet::height_for(300.0f, 200.0f, 200.0f), 0.0f);   // never below 0
    EXPECT_FLOAT_EQ(UiSheet::height_for(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(UiSheet::height_for(-100.0f, 0.0f, 0.0f), 0.0f);
}

}  // namespace
}  // namespace quarrow
