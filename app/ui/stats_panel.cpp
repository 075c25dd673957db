/*
 * Shows a city's history by copying the chosen topic's series out of CityStats, cutting them to
 * the chosen span and handing them to a StatsGraph. Chips call show_graph and set_span, which
 * clear the pick and end in redraw; refresh gets there only when the history differs from what was
 * last drawn. The graph's pick signal leads to update_legend, which turns the graph's index back
 * into a history sample by adding first_. Sizes come from fit, which runs again whenever the
 * limits or the topic change. The CityStats given to bind is held by pointer and must stay alive
 * while the panel uses it.
 */
#include "app/ui/stats_panel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/economy/city_budget.hpp"
#include "app/stats/city_stats.hpp"
#include "app/ui/budget_panel.hpp"
#include "app/ui/stats_graph.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/color_rect.hpp"

namespace quarrow {

using UiColor = engine::ui::Color;
using engine::ui::Label;
using engine::ui::MouseFilter;
namespace SizeFlags = engine::ui::SizeFlags;

namespace {

constexpr float SPAN_CHIP_H = 32.0f;
constexpr float TOPIC_CHIP_H = 40.0f;
constexpr float CHIP_GAP = 6.0f;
constexpr float MIN_W = 240.0f;
constexpr float MAX_W = 640.0f;
constexpr float GRAPH_MIN_H = 120.0f;
constexpr float GRAPH_MAX_H = 280.0f;
constexpr float SCROLL_MIN_H = 120.0f;

// The sheet's scrolling, except while a press that began on the graph
// lasts: that drag picks samples and never scrolls the sheet.
class GraphScroll : public engine::ui::ScrollContainer {
public:
    GraphScroll() : ScrollContainer("Scroll") {}
    const engine::ui::Control* graph = nullptr;

protected:
    bool gui_intercept(const engine::InputEvent& e) override {
        if (e.is_mouse_button() && e.button == engine::MouseButton::Left) {
            if (e.pressed) {
                // The flag is decided at the press alone, so a drag that starts on the graph and
                // leaves it still belongs to the graph. The event's position is local to this
                // container and is moved to global coordinates to compare with the graph's
                // rectangle.
                on_graph_ = graph != nullptr && graph->is_visible_in_tree() &&
                            graph->global_rect().has_point(global_position() + e.position);
            } else if (std::exchange(on_graph_, false)) {
                return false;
            }
        }
        if (on_graph_) return false;
        return ScrollContainer::gui_intercept(e);
    }

private:
    bool on_graph_ = false;
};

engine::ui::Button* add_chip(engine::ui::Control& parent, std::string_view text, float height) {
    auto* b = parent.add<engine::ui::Button>("", std::string(text));
    UiKit::chip(*b, std::string(text));
    b->set_custom_minimum_size({UiKit::TOUCH, height});
    return b;
}

// "2.5k", "250k", "3": the short form of a magnitude with its suffix.
std::string short_form(double m) {
    const auto part = [](double x, const char* suffix) {
        // Within 0.05 of a whole number, or from 100 up, the decimal is dropped: 1040 reads "1k",
        // 2500 reads "2.5k" and 123400 reads "123k".
        const bool whole = std::abs(x - std::round(x)) <= 0.05 || x >= 100.0;
        return whole ? UiKit::format("%.0f%s", std::round(x), suffix) : UiKit::format("%.1f%s", x, suffix);
    };
    if (m >= 1'000'000.0) return part(m / 1'000'000.0, "M");
    if (m >= 1000.0) return part(m / 1000.0, "k");
    return UiKit::format("%.0f", std::round(m));
}

}  // namespace

// The order here is the order of the chips and the meaning of the index in show_graph. A series'
// first string is the key looked up in CityStats, the second the legend's text. The list is built
// once, on the first call, so references into it stay valid.
const std::vector<StatsPanel::Topic>& StatsPanel::graphs() {
    static const std::vector<Topic> topics{
        {"People", Unit::COUNT, {{"population", "Population", UiTokens::ACCENT}, {"households", "Households", UiTokens::VIOLET}}},
        {"Jobless", Unit::PERCENT, {{"unemployment", "Unemployed", UiTokens::WARNING}}},
        {"Treasury", Unit::MONEY, {{"treasury", "Treasury", UiTokens::POSITIVE}}},
        {"Cash flow", Unit::MONEY,
         {{"income", "Income / month", UiTokens::POSITIVE}, {"expenses", "Costs / month", UiTokens::NEGATIVE}}},
        {"Demand", Unit::DEMAND,
         {{"demand_r", "Homes", UiTokens::ZONE_HOMES},
          {"demand_c", "Shops", UiTokens::ZONE_SHOPS},
          {"demand_i", "Industry", UiTokens::ZONE_INDUSTRY}}},
        {"Goods", Unit::COUNT,
         {{"imports", "Bought / month", UiTokens::WARNING}, {"exports", "Sold / month", UiTokens::ZONE_SHOPS}}},
        {"Traffic", Unit::PERCENT, {{"congestion", "Congested roads", UiTokens::NEGATIVE}}},
    };
    return topics;
}

StatsPanel::StatsPanel() : PanelContainer("StatsPanel") {
    add_theme_stylebox_override("panel", UiTokens::box(UiColor::transparent(), 0.0f, 0.0f));
    auto scroll = std::make_unique<GraphScroll>();
    // Kept under its own type because scroll_ is a plain ScrollContainer, and the graph it must
    // watch is only created further down.
    GraphScroll* graph_scroll = scroll.get();
    scroll_ = add_child(std::move(scroll));
    scroll_->set_horizontal_mode(engine::ui::ScrollContainer::ScrollMode::Disabled);
    column_ = scroll_->add<engine::ui::VBoxContainer>("Column");
    column_->set_separation(8.0f);

    span_row_ = column_->add<engine::ui::HBoxContainer>("Spans");
    span_row_->set_separation(CHIP_GAP);
    for (std::size_t i = 0; i < SPANS.size(); ++i) {
        engine::ui::Button* chip = add_chip(*span_row_, SPANS[i].name, SPAN_CHIP_H);
        chip->pressed.connect([this, i] { set_span(static_cast<int>(i)); });
        span_chips_.push_back(chip);
    }
    topic_row_ = column_->add<engine::ui::HFlowContainer>("Topics");
    topic_row_->set_separation(CHIP_GAP, CHIP_GAP);
    for (std::size_t i = 0; i < graphs().size(); ++i) {
        engine::ui::Button* chip = add_chip(*topic_row_, graphs()[i].name, TOPIC_CHIP_H);
        chip->pressed.connect([this, i] { show_graph(static_cast<int>(i)); });
        topic_chips_.push_back(chip);
    }

    body_ = column_->add<engine::ui::GridContainer>(1, "Body");
    body_->set_separation(8.0f, 8.0f);
    graph_view_ = body_->add<StatsGraph>();
    graph_view_->set_size_flags_horizontal(SizeFlags::ExpandFill);
    graph_view_->empty_text = empty_text();
    // The index is ignored because update_legend reads the pick from the graph, which has stored
    // it before emitting.
    graph_view_->picked.connect([this](int) { update_legend(); });
    graph_scroll->graph = graph_view_;
    legend_ = body_->add<engine::ui::VBoxContainer>("Legend");
    legend_->set_separation(6.0f);
    when_ = UiKit::add_label(*legend_, "When", UiTokens::BODY, UiTokens::INK_2);
    fit();
}

// Needs graph_ to be a valid index. It is -1 only inside bind, until show_graph sets it.
const StatsPanel::Topic& StatsPanel::topic() const { return graphs()[static_cast<std::size_t>(graph_)]; }

void StatsPanel::bind(const CityStats& stats) {
    stats_ = &stats;
    // An index no topic has makes show_graph(0) build the legend and the axis format even when
    // topic 0 was already current.
    graph_ = -1;
    show_graph(0);
    set_span(0);
}

void StatsPanel::show_graph(int i) {
    const int chosen = std::clamp(i, 0, static_cast<int>(graphs().size()) - 1);
    const bool other = chosen != graph_;
    graph_ = chosen;
    for (std::size_t k = 0; k < topic_chips_.size(); ++k) topic_chips_[k]->set_pressed_no_signal(static_cast<int>(k) == graph_);
    // Choosing the current topic again keeps the rows and the axis setup, but still clears the
    // pick and redraws.
    if (other) {
        // The legend's rows are the topic's lines.
        for (LegendRow& r : legend_rows_) (void)legend_->remove_child(r.row);
        legend_rows_.clear();
        for (const Series& s : topic().lines) {
            auto* row = legend_->add<engine::ui::HBoxContainer>(std::string(s.series));
            row->set_separation(8.0f);
            auto* bar = row->add<engine::ui::ColorRect>("Bar", s.color);
            bar->set_custom_minimum_size({14.0f, 4.0f});
            bar->set_size_flags_vertical(SizeFlags::ShrinkCenter);
            bar->set_mouse_filter(MouseFilter::Ignore);
            Label* name = UiKit::add_label(*row, "Name", UiTokens::BODY, UiTokens::INK);
            name->set_text(std::string(s.legend));
            name->set_size_flags_horizontal(SizeFlags::ExpandFill);
            Label* value = UiKit::add_label(*row, "Value", UiTokens::BODY, UiTokens::INK);
            value->set_horizontal_alignment(engine::ui::HAlign::Right);
            legend_rows_.push_back({row, name, value});
        }
        const Unit unit = topic().unit;
        // The unit is captured by value, so the axis keeps its format without looking at the
        // panel's current topic.
        graph_view_->format = [unit](double v) { return format_axis(v, unit); };
        graph_view_->from_zero = true;
        graph_view_->fixed_range.reset();
        // Demand keeps a symmetric axis whatever the data, so zero stays in the middle; its
        // quarter steps read -100%, -50%, 0, +50% and +100%.
        if (unit == Unit::DEMAND) graph_view_->fixed_range.emplace(-CityStats::DEMAND_SCALE, CityStats::DEMAND_SCALE);
    }
    // If a sample was picked, this runs update_legend while the graph still holds the old topic's
    // lines; redraw then puts the right values in.
    graph_view_->clear_pick();
    redraw();
    // The number of legend rows affects the height left for the graph, so a new topic needs a new
    // fit.
    fit();
}

void StatsPanel::set_span(int i) {
    span_ = std::clamp(i, 0, static_cast<int>(SPANS.size()) - 1);
    for (std::size_t k = 0; k < span_chips_.size(); ++k) span_chips_[k]->set_pressed_no_signal(static_cast<int>(k) == span_);
    graph_view_->clear_pick();
    redraw();
}

// One year is 12 * 4 = 48 samples. A span of 0 months gives the history's cap, so redraw cuts
// nothing off as long as the count stays within it.
int StatsPanel::span_samples() const {
    const int months = SPANS[static_cast<std::size_t>(span_)].months;
    return months > 0 ? months * PER_MONTH : CityStats::CAP;
}

// A change in any of the three recorded values causes a redraw. Unlike a change of topic or span,
// this leaves the pick alone.
void StatsPanel::refresh() {
    if (stats_ == nullptr) return;
    if (drawn_ == std::make_tuple(stats_->count(), stats_->last_tick, stats_->revision())) return;
    redraw();
}

void StatsPanel::redraw() {
    if (stats_ == nullptr || graph_ < 0) return;
    const CityStats& s = *stats_;
    drawn_ = {s.count(), s.last_tick, s.revision()};
    ++redraws_;
    // Must be set before set_lines, which can drop the pick and so call update_legend, a reader of
    // first_. With 100 samples and a one-year span it is 52, and the last 48 are shown.
    first_ = std::max(0, s.count() - span_samples());
    std::vector<StatsGraph::Line> lines;
    for (const Series& series : topic().lines) {
        std::vector<std::int32_t> all = s.values(series.series);
        // The cut is limited to the series' own length, so a series shorter than the count ends up
        // empty instead of being erased past its end.
        all.erase(all.begin(), all.begin() + std::min<std::ptrdiff_t>(first_, static_cast<std::ptrdiff_t>(all.size())));
        lines.push_back({std::move(all), series.color});
    }
    const int shown = s.count() - first_;
    // A single sample is drawn at the right edge, under "now", so an age on the left needs at
    // least two.
    graph_view_->left_label = shown >= 2 ? age_text(s.last_tick - s.tick_of(first_)) : std::string();
    graph_view_->right_label = "now";
    graph_view_->empty_text = empty_text();
    graph_view_->set_lines(std::move(lines));
    // set_lines signals only when it drops the pick, so the legend is updated here for the other
    // cases.
    update_legend();
}

void StatsPanel::update_legend() {
    const int n = graph_view_->samples();
    const int pick = graph_view_->pick();
    // Without a pick the newest sample is read. With no samples k is -1, and the check of n below
    // keeps it from being used.
    const int k = pick >= 0 ? pick : n - 1;
    if (n == 0 || stats_ == nullptr) {
        when_->set_text("");
    } else if (pick >= 0) {
        when_->set_text(age_text(stats_->last_tick - stats_->tick_of(first_ + pick)));
    } else {
        when_->set_text("Now");
    }
    const auto& lines = graph_view_->lines();
    for (std::size_t i = 0; i < legend_rows_.size(); ++i) {
        // Rows can outnumber lines for a moment while the topic changes: going from two series to
        // three, the third row shows "-" until the new lines arrive.
        const bool has = n > 0 && i < lines.size();
        legend_rows_[i].value->set_text(
            has ? format_value(lines[i].values[static_cast<std::size_t>(k)], topic().unit) : std::string("-"));
    }
}

// Rows are rebuilt for another topic, so a label obtained earlier should be fetched again after
// show_graph.
Label* StatsPanel::legend_value(int i) const {
    return i >= 0 && static_cast<std::size_t>(i) < legend_rows_.size() ? legend_rows_[static_cast<std::size_t>(i)].value
                                                                      : nullptr;
}

Label* StatsPanel::legend_name(int i) const {
    return i >= 0 && static_cast<std::size_t>(i) < legend_rows_.size() ? legend_rows_[static_cast<std::size_t>(i)].name
                                                                      : nullptr;
}

// ---------------------------------------------------------------- fitting

void StatsPanel::set_max_width(float w) {
    max_width_ = w;
    fit();
}

void StatsPanel::set_max_height(float h) {
    max_height_ = h;
    fit();
}

// Works from the limits inwards: width first, then the rows the topic chips need, then the height
// left for the graph. The scroll container comes last because its height depends on the minimum
// sizes set before it. At a width limit of 480 or more w reaches WIDE, and the legend moves from
// below the graph to its side.
void StatsPanel::fit() {
    const float w = std::clamp(max_width_ - 20.0f, MIN_W, MAX_W);
    const bool wide = w >= WIDE;
    // Rows of topic chips, wrapped within w.
    int rows = 1;
    float x = 0.0f;
    for (engine::ui::Button* chip : topic_chips_) {
        const float cw = chip->minimum_size().x;
        // With w at 280, chips 100, 90 and 80 wide fill 196 after two, and the third would need
        // 282, so it starts a second row. The test x > 0 lets a chip wider than w take a row of
        // its own without leaving an empty one before it.
        if (x > 0.0f && x + CHIP_GAP + cw > w) {
            ++rows;
            x = cw;
        } else {
            x += (x > 0.0f ? CHIP_GAP : 0.0f) + cw;
        }
    }
    float room = max_height_ - 20.0f - (w >= 300.0f ? 40.0f : 78.0f) - 8.0f - 46.0f * static_cast<float>(rows) - 8.0f;
    // Only a legend below the graph takes height from it, more with each line. For limits of 300
    // by 400, two chip rows and two lines, room goes from 194 to 108, and the clamp raises it to
    // 120.
    if (!wide) room -= 8.0f + 18.0f + 24.0f * static_cast<float>(topic().lines.size()) + 12.0f;
    const float graph_h = std::clamp(room, GRAPH_MIN_H, GRAPH_MAX_H);
    const float graph_w = wide ? w - SIDE - 8.0f : w - 8.0f;
    body_->set_columns(wide ? 2 : 1);
    graph_view_->set_custom_minimum_size({graph_w, graph_h});
    legend_->set_custom_minimum_size({wide ? SIDE : graph_w, 0.0f});
    span_row_->set_custom_minimum_size({w, 0.0f});
    topic_row_->set_custom_minimum_size(
        {w, static_cast<float>(rows) * TOPIC_CHIP_H + static_cast<float>(rows - 1) * CHIP_GAP});
    column_->set_custom_minimum_size({w, 0.0f});
    const float content_h = column_->minimum_size().y;
    // Content that fits sets the height itself; taller content is held to the limit less 20, but
    // never below SCROLL_MIN_H, and scrolls.
    scroll_->set_custom_minimum_size({w, std::min(content_h, std::max(SCROLL_MIN_H, max_height_ - 20.0f))});
}

// ---------------------------------------------------------------- texts

std::string StatsPanel::empty_text() {
    // Counts a quarter of a second for each tick, so an interval of 60 ticks reads as 15 s.
    const int seconds = static_cast<int>(std::lround(static_cast<double>(CityStats::EVERY) * 0.25));
    return UiKit::format("No history yet: the first sample comes after %d s of play", seconds);
}

std::string StatsPanel::age_text(std::int64_t ticks_back) {
    const double months = static_cast<double>(ticks_back) / static_cast<double>(CityBudget::MONTH_TICKS);
    if (months <= 0.0) return "Now";
    if (months < 1.0) {
        // A sample only slightly older than the newest would round to 0 weeks, so 1 is the least:
        // 0.05 months gives "1 week ago", 0.5 gives "2 weeks ago".
        const long weeks = std::max(1L, std::lround(months * PER_MONTH));
        return weeks == 1 ? std::string("1 week ago") : UiKit::format("%ld weeks ago", weeks);
    }
    // Months are rounded, so 11.75 reads "12 months ago". From 24 on the age is in years with one
    // decimal: 30 months read "2.5 years ago".
    if (months < 24.0) {
        const long m = std::lround(months);
        return m == 1 ? std::string("1 month ago") : UiKit::format("%ld months ago", m);
    }
    return UiKit::format("%.1f years ago", months / 12.0);
}

std::string StatsPanel::format_value(double value, Unit unit) {
    switch (unit) {
        case Unit::MONEY: {
            const auto n = static_cast<std::int64_t>(std::llround(value));
            // The sign goes before the dollar and the number is formatted as a magnitude, giving
            // "-$" and then the digits.
            return (n < 0 ? "-$" : "$") + BudgetPanel::number(n < 0 ? -n : n);
        }
        // Shares are stored as parts of CityStats::BP, so an eighth of it reads "12.5%".
        case Unit::PERCENT: return UiKit::format("%.1f%%", value * 100.0 / CityStats::BP);
        case Unit::DEMAND:
            // Demand carries its sign even when positive: half the scale reads "+50%" and zero
            // "+0%", where the axis shows a plain "0".
            return UiKit::format("%+d%%", static_cast<int>(std::lround(value * 100.0 / CityStats::DEMAND_SCALE)));
        case Unit::COUNT: break;
    }
    return BudgetPanel::number(static_cast<std::int64_t>(std::llround(value)));
}

std::string StatsPanel::format_axis(double value, Unit unit) {
    switch (unit) {
        case Unit::PERCENT: {
            const double p = value * 100.0 / CityStats::BP;
            // Whole percentages drop the decimal to keep the labels short: "25%", but "12.5%".
            return std::abs(p - std::round(p)) <= 0.05 ? UiKit::format("%d%%", static_cast<int>(std::lround(p)))
                                                       : UiKit::format("%.1f%%", p);
        }
        case Unit::DEMAND: {
            const int p = static_cast<int>(std::lround(value * 100.0 / CityStats::DEMAND_SCALE));
            return value == 0.0 ? std::string("0") : UiKit::format("%+d%%", p);
        }
        case Unit::COUNT:
        case Unit::MONEY: break;
    }
    const std::string text = (unit == Unit::MONEY ? "$" : "") + short_form(std::abs(value));
    // short_form takes a magnitude, so the sign is put in front here: -2500 in money becomes
    // "-$2.5k".
    return (value < 0.0 ? "-" : "") + text;
}

}  // namespace quarrow
