/*
 * Checks the legend pill in two parts: the pixels of its colour ramp, which need no scene, and the
 * pill in a laid-out scene, from hidden through shown and closed to hidden again. Closing only
 * emits a signal; the pill stays up until its owner hides it, and hiding clears the label.
 */
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/ui/legend_pill.hpp"
#include "app/ui/ui_tokens.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;
using Legend = engine::ui::testing::UiTest;

TEST(LegendPillRamp, StopsAtTheEndsAndTheMiddle) {
    const LegendPill::Colors c = {UiTokens::POSITIVE, UiTokens::WARNING, UiTokens::NEGATIVE};
    const auto tex = LegendPill::ramp(c);
    ASSERT_NE(tex, nullptr);
    ASSERT_EQ(tex->width(), 64);
    ASSERT_EQ(tex->height(), 1);
    const auto px = tex->pixels();
    // Four bytes a texel in a single row, so texel 63 starts at byte 252.
    const auto texel = [&](int x) { return std::array<int, 4>{px[x * 4], px[x * 4 + 1], px[x * 4 + 2], px[x * 4 + 3]}; };
    const auto rgba = [](const Color& col) {
        return std::array<int, 4>{int(std::lround(col.r * 255)), int(std::lround(col.g * 255)),
                                  int(std::lround(col.b * 255)), int(std::lround(col.a * 255))};
    };
    EXPECT_EQ(texel(0), rgba(UiTokens::POSITIVE.with_alpha(0.35f)));
    EXPECT_EQ(texel(63), rgba(UiTokens::NEGATIVE));
    // Around the middle, close to the second colour and opaque.
    const auto mid = texel(32);
    // With 64 texels none lies exactly in the middle: 32 / 63 is about 1.6% of the way from the
    // second colour to the third, at most 4 steps of 255, which the tolerance of 6 covers.
    EXPECT_NEAR(mid[0], rgba(UiTokens::WARNING)[0], 6);
    EXPECT_EQ(mid[3], 255);
}

TEST_F(Legend, ShowsTheViewAndTurnsItOff) {
    auto* pill = add<LegendPill>();
    EXPECT_FALSE(pill->visible());
    EXPECT_EQ(pill->label_text(), "");
    EXPECT_EQ(pill->ends(), (std::pair<std::string, std::string>{"Low", "High"}));
    EXPECT_EQ(pill->close_button()->name(), "Close");
    EXPECT_EQ(pill->close_button()->tooltip_text(), "Turn the view off");
    EXPECT_TRUE(pill->close_button()->theme_stylebox("normal")->invisible());

    pill->show_legend("Traffic", {UiTokens::POSITIVE, UiTokens::WARNING, UiTokens::NEGATIVE}, "Free", "Jammed");
    EXPECT_TRUE(pill->visible());
    EXPECT_EQ(pill->label_text(), "Traffic");
    EXPECT_EQ(pill->ends(), (std::pair<std::string, std::string>{"Free", "Jammed"}));
    ASSERT_NE(pill->ramp_rect()->sprite(), nullptr);
    // The sprite has its own size, so the 64 x 1 texture is stretched to it.
    EXPECT_EQ(pill->ramp_rect()->sprite()->size, glm::vec2(72.0f, 10.0f));

    pill->set_position({100, 100});
    pill->set_size(pill->minimum_size());
    // The frame lays the children out; the rectangles tapped below are read after it.
    frame();
    EXPECT_EQ(pill->ramp_rect()->size(), glm::vec2(72.0f, 10.0f));
    EXPECT_EQ(pill->size().y, 48.0f);  // the close button's height
    int closed = 0;
    pill->closed.connect([&] { ++closed; });
    const auto* close = pill->close_button();
    tap(close->global_rect().position + close->size() / 2.0f);
    EXPECT_EQ(closed, 1);
    // The pill takes the pointer: a press on its name does not reach the map.
    const auto* name = pill->find<engine::ui::Control>("Name");
    // Comes after the close tap on purpose: the pill must still be there to take this press.
    EXPECT_TRUE(press(name->global_rect().position + name->size() / 2.0f));
    release(name->global_rect().position + name->size() / 2.0f);

    pill->set_visible(false);
    EXPECT_EQ(pill->label_text(), "");
}

}  // namespace
}  // namespace quarrow
