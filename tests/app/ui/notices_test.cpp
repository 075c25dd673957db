/*
 * Checks the stack of toasts by its visible effects: parts and sizes, the limit of three, taps and
 * expiry. The fixture puts one Notices across the top of the test window and collects in sheets
 * the keys its opened signal carries. Tests push toasts and move time on with frame(), then tap
 * either through simulated input at a toast's centre or by calling tap() directly. A toast's index
 * is its place in the stack counted from the oldest, so it shifts down when an older toast goes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/notices.hpp"
#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_tokens.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

struct NoticesTest : engine::ui::testing::UiTest {
    NoticesTest() {
        notices = add<Notices>();
        notices->set_anchors_and_offsets_preset(engine::ui::Preset::TopWide);
        notices->opened.connect([this](const std::string& key) { sheets.push_back(key); });
    }
    glm::vec2 on(int i) {
        // Zero seconds lays out the stack without ageing the toasts. Without it the rectangle read
        // below could date from before the last push or removal.
        frame(0.0);
        const auto* t = notices->toast(i);
        return t->global_rect().position + t->size() / 2.0f;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (int i = 0; i < notices->count(); ++i) out.push_back(notices->title(i));
        return out;
    }
    Notices* notices = nullptr;
    std::vector<std::string> sheets;
};

TEST_F(NoticesTest, BuildsToastsWithTheirParts) {
    auto& plain = notices->push({.title = "Land bought: $1,500", .icon = "land"});
    EXPECT_EQ(plain.name(), "Toast");
    ASSERT_NE(plain.icon(), nullptr);
    EXPECT_EQ(plain.icon()->sprite(), UiIcons::icon("land", 18));
    EXPECT_EQ(plain.icon()->self_modulate(), UiTokens::ACCENT);
    EXPECT_EQ(plain.more(), nullptr);
    EXPECT_FALSE(plain.has_text());
    // A closed toast has a margin of 7; TapsOpenThenDismiss checks that opening raises it to 10.
    EXPECT_EQ(plain.theme_stylebox("panel")->content_margin, engine::ui::Sides(7.0f));

    auto& fire = notices->push({.title = "Fire!", .text = "A building is on fire.", .icon = "fire", .tint = UiTokens::NEGATIVE});
    EXPECT_EQ(fire.icon()->self_modulate(), UiTokens::NEGATIVE);
    ASSERT_NE(fire.more(), nullptr);
    EXPECT_EQ(fire.more()->sprite(), UiIcons::icon("chevron_down", 14));
    EXPECT_FALSE(fire.body_label()->visible());

    // An unknown icon name gives a toast without an icon.
    auto& odd = notices->push({.title = "Odd", .icon = "no_such_icon"});
    EXPECT_EQ(odd.icon(), nullptr);
    EXPECT_EQ(odd.find<engine::ui::Control>("Icon"), nullptr);

    EXPECT_EQ(notices->text(0), "Land bought: $1,500");
    EXPECT_EQ(notices->text(1), "Fire!\nA building is on fire.");
    // Indices past either end of the three toasts give an empty string or false.
    EXPECT_EQ(notices->title(3), "");
    EXPECT_EQ(notices->text(-1), "");
    EXPECT_FALSE(notices->expanded(7));

    // The stack runs from the top, 6 apart, each toast centred across.
    frame();
    const auto a = notices->toast(0)->global_rect();
    const auto b = notices->toast(1)->global_rect();
    EXPECT_FLOAT_EQ(b.position.y, a.end().y + 6.0f);
    // The middle of a window 800 wide.
    EXPECT_NEAR(a.position.x + a.size.x / 2.0f, 400.0f, 1.0f);
    EXPECT_LT(a.size.x, 400.0f);  // shrunk to its content
}

TEST_F(NoticesTest, AFourthToastPushesOutTheOldest) {
    for (const char* t : {"One", "Two", "Three", "Four"}) notices->push({.title = t});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Two", "Three", "Four"}));
    // No frame runs after the fourth push, so the oldest toast has to leave the children during
    // push() itself.
    EXPECT_EQ(static_cast<int>(notices->children().size()), 3);
    notices->clear();
    EXPECT_EQ(notices->count(), 0);
    EXPECT_TRUE(notices->children().empty());
}

TEST_F(NoticesTest, TapsOpenThenDismiss) {
    notices->push({.title = "Milestone: Village", .text = "Population 500. Reward $2,000.", .sheet = "menu", .icon = "upgrade"});
    notices->push({.title = "Land bought: $900", .sheet = "budget"});
    notices->push({.title = "Quiet"});

    // A toast with a text opens on the first tap, for 10 s.
    tap(on(0));
    EXPECT_TRUE(notices->expanded(0));
    EXPECT_TRUE(notices->toast(0)->body_label()->visible());
    EXPECT_FALSE(notices->toast(0)->more()->visible());
    EXPECT_EQ(notices->toast(0)->theme_stylebox("panel")->content_margin, engine::ui::Sides(10.0f));
    EXPECT_DOUBLE_EQ(notices->time_left(0), Notices::READ_SECONDS);
    frame(0.0);
    EXPECT_GE(notices->toast(0)->size().x, NoticeToast::TEXT_WIDTH);
    EXPECT_TRUE(sheets.empty());
    // The second tap drops it and opens its sheet.
    tap(on(0));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Land bought: $900", "Quiet"}));
    EXPECT_EQ(sheets, std::vector<std::string>{"menu"});
    // Without a text a toast goes on its first tap, opening its sheet if any.
    tap(on(0));
    EXPECT_EQ(sheets, (std::vector<std::string>{"menu", "budget"}));
    // Measured once and kept, because on(0) has no toast to measure after this one goes.
    const glm::vec2 last = on(0);
    finger(0, true, last);
    finger(0, false, last);
    EXPECT_EQ(notices->count(), 0);  // one finger press is one tap
    // "Quiet" names no sheet, so its tap adds no key.
    EXPECT_EQ(sheets.size(), 2u);
    frame();
}

TEST_F(NoticesTest, OneFingerPressIsOneTap) {
    notices->push({.title = "Fire out", .text = "The building was damaged. It will be repaired."});
    const glm::vec2 at = on(0);
    finger(0, true, at);
    finger(0, false, at);
    // The first finger also arrives as a mouse press. If both counted, one press would open the
    // toast and then drop it, and the count would be 0.
    EXPECT_EQ(notices->count(), 1);
    EXPECT_TRUE(notices->expanded(0));
    // A second finger (no mouse twin) taps too.
    finger(1, true, on(0));
    EXPECT_EQ(notices->count(), 0);
    finger(1, false, {400, 10});
}

TEST_F(NoticesTest, ToastsExpireInRealTime) {
    notices->push({.title = "First"});
    frame(3.0);
    notices->push({.title = "Second", .text = "Some text"});
    // The first toast is now 4.9 s old and has to be there still.
    frame(1.9);
    EXPECT_EQ(notices->count(), 2);
    frame(0.2);  // the first has lived 5.1 s
    EXPECT_EQ(titles(), std::vector<std::string>{"Second"});
    // Opening gives 10 s from the tap.
    notices->tap(0);
    // The second toast was 2.1 s old when tapped, so it outlives these 9 s only because the tap
    // restarted its time. The next 1.1 s bring it to 10.1 s after the tap.
    frame(9.0);
    EXPECT_EQ(notices->count(), 1);
    frame(1.1);
    EXPECT_EQ(notices->count(), 0);
    // Out of range taps do nothing.
    notices->tap(0);
    notices->tap(-2);
    EXPECT_TRUE(sheets.empty());
}

}  // namespace
}  // namespace quarrow
