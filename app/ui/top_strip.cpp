/*
 * Builds the strip's row of cells once in the constructor and keeps plain pointers to the labels
 * and gauges, which the row's cells hold as children. After that, set_values turns numbers into
 * text through the static formatters and queues a redraw of the strip only when the milestone
 * progress changes. Taps go the other way: a TapCell recognises a press and release and emits one
 * of the strip's signals. The layout overrides work as a pair: compute_minimum_size reports the
 * width with the tightest gaps, and place_children then picks the real gap for the width received.
 */
#include "app/ui/top_strip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/spacer.hpp"

namespace quarrow {

using engine::InputEvent;
using engine::ui::Label;
using engine::ui::MouseFilter;
namespace SizeFlags = engine::ui::SizeFlags;

namespace {

// A column of the strip that takes taps: a release of the primary button
// (a finger arrives as one) on it, after a press on it.
class TapCell : public engine::ui::VBoxContainer {
public:
    // The signal is held by reference and belongs to the strip, so a cell must not be tapped after
    // its strip's signals are gone.
    TapCell(std::string name, engine::Signal<>& tapped) : VBoxContainer(std::move(name)), tapped_(tapped) {
        set_mouse_filter(MouseFilter::Stop);
    }

protected:
    // Returning false leaves other events and other buttons unconsumed. A left release is consumed
    // even when it does not count as a tap.
    bool gui_input(const InputEvent& e) override {
        if (!e.is_mouse_button() || e.button != engine::MouseButton::Left) return false;
        if (e.pressed) {
            down_ = true;
            return true;
        }
        // Sliding off the cell before letting go drops the tap. The flag is cleared before
        // emitting, so a handler that leads back here finds no press pending.
        const bool counts = down_ && has_point(e.position);
        down_ = false;
        if (counts) tapped_.emit();
        return true;
    }
    // Without this, a press taken away midway would leave the flag set, and a later stray release
    // over the cell would count as a tap.
    void press_cancelled() override { down_ = false; }

private:
    engine::Signal<>& tapped_;
    bool down_ = false;
};

// A column of a figure over its caption, with no gap: the caption is
// pulled 2 pixels up into the figure's line (a box cannot space its
// children closer than 0, so the caption's own box does it).
constexpr float CAPTION_PULL = 2.0f;

engine::ui::VBoxContainer& cell(engine::ui::VBoxContainer& c) {
    c.set_separation(0.0f);
    c.set_size_flags_vertical(SizeFlags::ShrinkCenter);
    return c;
}

Label* figure(engine::ui::Container& in, const std::string& name, int size) {
    auto* l = in.add<Label>("", name);
    l->add_theme_font_override("font", UiTokens::bold());
    l->add_theme_font_size_override("font_size", size);
    l->add_theme_color_override("font_color", UiTokens::INK);
    l->set_horizontal_alignment(engine::ui::HAlign::Center);
    return l;
}

Label* caption(engine::ui::Container& in, const std::string& text, const std::string& name = {}) {
    auto* l = in.add<Label>(text, name);
    l->add_theme_stylebox_override("normal", engine::ui::StyleBox::empty(engine::ui::Sides(0.0f, -CAPTION_PULL, 0.0f, 0.0f)));
    l->add_theme_font_size_override("font_size", UiTokens::CAPTION);
    l->add_theme_color_override("font_color", UiTokens::INK_2);
    l->set_horizontal_alignment(engine::ui::HAlign::Center);
    return l;
}

// A figure cell that lets the pointer through (its tooltip is there for
// platforms that show one anyway).
Label* plain_cell(engine::ui::Container& row, const std::string& name, const std::string& caption_text,
                  const std::string& tip) {
    auto& c = cell(*row.add<engine::ui::VBoxContainer>(name + "Cell"));
    c.set_mouse_filter(MouseFilter::Ignore);
    c.set_tooltip_text(tip);
    Label* value = figure(c, name, TopStrip::FIGURE);
    caption(c, caption_text);
    return value;
}

// "$" and the digits, "-$" in front of a negative amount; `plus` before a
// positive one.
std::string dollars(std::int64_t v, const char* plus) {
    // The digits come with their own minus, which has to move in front of the dollar sign: -1234
    // gives "-1,234", then substr(1) leaves "1,234" and the result is "-$1,234". Zero gets neither
    // sign, only "$0".
    const std::string digits = UiKit::thousands(v);
    if (v < 0) return "-$" + digits.substr(1);
    return std::string(v > 0 ? plus : "") + "$" + digits;
}

}  // namespace

TopStrip::TopStrip() : PanelContainer("TopStrip") {
    auto box = UiTokens::panel(UiTokens::R_PANEL, 4.0f);
    // This replaces the even margin given to panel(). The bottom is deeper by LINE, 7 in all, so
    // that the row stays clear of the milestone line that draw() puts there.
    box->content_margin = engine::ui::Sides(12.0f, 4.0f, 10.0f, 4.0f + LINE);
    add_theme_stylebox_override("panel", box);
    set_mouse_filter(MouseFilter::Ignore);
    set_custom_minimum_size(glm::vec2(0.0f, HEIGHT));

    auto* row = row_ = add<engine::ui::HBoxContainer>("Row");
    row->set_separation(CELL_GAP);
    row->set_mouse_filter(MouseFilter::Ignore);

    auto& money = cell(*row->add_child(std::make_unique<TapCell>("MoneyCell", budget_pressed)));
    money.set_tooltip_text(MONEY_TIP);
    money_cell_ = &money;
    money_ = figure(money, "Money", UiTokens::MONEY);
    rate_ = caption(money, "", "Rate");

    population_ = plain_cell(*row, "Population", "Pop", "Population");
    happiness_ = plain_cell(*row, "Happiness", "Happy", "Happiness");

    row->add<engine::ui::Spacer>("Free")->set_mouse_filter(MouseFilter::Ignore);

    auto* gauges = row->add_child(std::make_unique<TapCell>("DemandCell", stats_pressed));
    gauges->set_size_flags_vertical(SizeFlags::ShrinkCenter);
    gauges->set_tooltip_text(GAUGE_TIP);
    gauge_cell_ = gauges;
    demand_ = gauges->add<DemandBars>();
    demand_->set_draw_panel(false);
    demand_->set_tooltip_text(GAUGE_TIP);
    // The height is 48 - 8 - 3 = 37, just what the panel's top margin of 4 and bottom margin of 7
    // leave of HEIGHT, so the gauges do not make the strip taller.
    demand_->set_custom_minimum_size(glm::vec2(DemandBars::BLOCK_W + 4.0f, HEIGHT - 8.0f - LINE));

    // Fills the labels at once with the defaults: "$0", "$0/s", "0" and the dash for happiness.
    set_values({});
}

std::string TopStrip::money_text(std::int64_t m) { return dollars(m, ""); }

std::string TopStrip::rate_text(std::int64_t r) { return dollars(r, "+") + "/s"; }

std::string TopStrip::happiness_text(int h) {
    if (h < 0) return NONE;
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%d%%", h);
    return buf;
}

// The order of the tests matters: a target of 0 or less means no next milestone, even when it is
// also not above `from`. The second test keeps the divisor positive. With population 1500 between
// 1000 and 3000 the share is 500 / 2000 = 0.25; a population that has fallen below `from` gives 0.
float TopStrip::milestone_progress(std::int64_t population, std::int64_t from, std::int64_t to) {
    if (to <= 0) return -1.0f;
    if (to <= from) return 1.0f;
    const double share = static_cast<double>(population - from) / static_cast<double>(to - from);
    return static_cast<float>(std::clamp(share, 0.0, 1.0));
}

void TopStrip::set_values(const Values& v) {
    const std::int64_t rate = v.rate;
    const float progress = v.progress;
    money_->set_text(money_text(v.money));
    rate_->set_text(rate_text(rate));
    const auto ink = UiTokens::signed_color(static_cast<double>(rate));
    // The override is written only when the colour differs from the one in effect, since this runs
    // every tick and the rate seldom changes its ink.
    if (rate_->theme_color("font_color") != ink) rate_->add_theme_color_override("font_color", ink);
    population_->set_text(UiKit::thousands(v.population));
    happiness_->set_text(happiness_text(v.happiness));
    if (progress != progress_) {
        progress_ = progress;
        queue_redraw();
    }
}

// Hidden items take no gap, so only visible controls count: five shown items have 4 gaps, one or
// none has 0.
float TopStrip::gaps() const {
    std::size_t shown = 0;
    for (std::size_t i = 0; i < row_->child_count(); ++i) {
        if (const auto* c = dynamic_cast<const Control*>(row_->child(i)); c != nullptr && c->visible()) ++shown;
    }
    return shown > 1 ? static_cast<float>(shown - 1) : 0.0f;
}

// The row's minimum includes its current separation, which place_children changes. Taking the gaps
// out gives a width that does not depend on the last layout.
float TopStrip::row_items_width() const { return row_->minimum_size().x - gaps() * row_->separation(); }

float TopStrip::cell_gap() const { return row_->separation(); }

glm::vec2 TopStrip::compute_minimum_size() const {
    glm::vec2 m = PanelContainer::compute_minimum_size();
    const auto box = theme_stylebox("panel");
    const float margins = box ? box->minimum_size().x : 0.0f;
    // Only the width of the base's answer is replaced. It must not use the current separation, or
    // the minimum would shift with each gap chosen. With 4 gaps the strip asks for 24 pixels of
    // spacing instead of 56.
    m.x = std::max(custom_minimum_size().x, margins + row_items_width() + gaps() * COMPACT_GAP);
    return m;
}

void TopStrip::place_children() {
    const float room = theme_content_rect("panel").size.x - row_items_width();
    const float n = gaps();
    // Whole pixels, held between 6 and 14: with 4 gaps, 45 pixels of room give 11, 100 give 14,
    // and 10 give 6, at which point the row overflows. The gap has to be set before the base class
    // places the children.
    const float gap = n > 0.0f ? std::clamp(std::floor(room / n), COMPACT_GAP, CELL_GAP) : CELL_GAP;
    if (gap != row_->separation()) row_->set_separation(gap);
    PanelContainer::place_children();
}

void TopStrip::draw(engine::ui::Canvas& canvas) {
    ++draws_;
    PanelContainer::draw(canvas);
    if (progress_ < 0.0f) return;
    // The line is inset by the corner radius at both ends, so it runs along the straight part of
    // the bottom edge.
    const float x = UiTokens::R_PANEL;
    const float w = std::max(size().x - 2.0f * UiTokens::R_PANEL, 0.0f);
    // At a height of 48 the line covers 43 to 46, leaving 2 pixels below it and 2 above it up to
    // the row's content, which ends at 41.
    const float top = size().y - LINE - 2.0f;
    canvas.rect(engine::Rect2(x, top, w, LINE), UiTokens::CHIP);
    const float fill = w * std::min(progress_, 1.0f);
    if (fill > 0.0f) canvas.rect(engine::Rect2(x, top, fill, LINE), UiTokens::POSITIVE);
}

}  // namespace quarrow
