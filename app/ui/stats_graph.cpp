/*
 * Turns lists of whole-number samples into a line graph and maps pointer positions back to sample
 * indexes. Drawing and picking both work from plot_rect, so a press finds the sample drawn under
 * it, while value_range sets the vertical scale from the data and the range options. The first
 * line's length counts for the whole graph, so every other line must be at least as long. Changes
 * of the pick go through set_pick, which queues the redraw and emits the signal.
 */
#include "app/ui/stats_graph.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/canvas.hpp"
#include "engine/scene/ui/font.hpp"

namespace quarrow {

using engine::Rect2;
using UiColor = engine::ui::Color;

StatsGraph::StatsGraph() : Control("StatsGraph") {
    set_mouse_filter(engine::ui::MouseFilter::Stop);
}

glm::vec2 StatsGraph::compute_minimum_size() const { return {MIN_W, MIN_H}; }

void StatsGraph::changed() { queue_redraw(); }

int StatsGraph::samples() const { return lines_.empty() ? 0 : static_cast<int>(lines_.front().values.size()); }

// The new lines are in place before the pick is checked, so a listener called by set_pick(-1)
// already reads them. A pick still in range keeps its index and emits nothing: pick 10 survives a
// change to 11 samples but becomes -1 with 10.
void StatsGraph::set_lines(std::vector<Line> lines) {
    lines_ = std::move(lines);
    if (pick_ >= samples()) set_pick(-1);
    queue_redraw();
}

void StatsGraph::set_pick(int k) {
    // A drag that stays on one sample ends here, without a redraw or a signal.
    if (k == pick_) return;
    pick_ = k;
    queue_redraw();
    picked.emit(k);
}

void StatsGraph::clear_pick() { set_pick(-1); }

// Both sides are at least 1, so sample_at can divide by the width even while the control is
// smaller than its paddings.
Rect2 StatsGraph::plot_rect() const {
    const glm::vec2 s = size();
    return Rect2(PAD_LEFT, PAD_TOP, std::max(1.0f, s.x - PAD_LEFT - PAD_RIGHT),
                 std::max(1.0f, s.y - PAD_TOP - PAD_BOTTOM));
}

int StatsGraph::sample_at(float x) const {
    const int n = samples();
    if (n <= 0) return -1;
    if (n == 1) return 0;
    const Rect2 plot = plot_rect();
    // The nearest sample wins: with 5 samples on a plot 172 wide, a point 100 from its left edge
    // gives 100 / 172 * 4 = 2.33, so sample 2.
    const double at = std::round(static_cast<double>(x - plot.position.x) / plot.size.x * (n - 1));
    return static_cast<int>(std::clamp(at, 0.0, static_cast<double>(n - 1)));
}

int StatsGraph::pick_at(glm::vec2 point) {
    const Rect2 plot = plot_rect();
    // Points in the right padding lie past the last sample, and sample_at clamps them to it. A
    // press anywhere else outside the plot clears the pick.
    const bool inside = point.x >= plot.position.x && point.x <= plot.end().x + PAD_RIGHT &&
                        point.y >= plot.position.y && point.y <= plot.end().y;
    set_pick(inside ? sample_at(point.x) : -1);
    return pick_;
}

bool StatsGraph::gui_input(const engine::InputEvent& e) {
    const bool left = e.is_mouse_button() && e.button == engine::MouseButton::Left;
    const bool held = e.is_mouse_motion() && (e.button_mask & 1u) != 0;
    if ((e.is_touch() && e.pressed) || e.is_drag() || (left && e.pressed) || held) {
        (void)pick_at(e.position);
        return true;
    }
    // The press's release is the graph's too: the pick stays.
    return (e.is_touch() || left);
}

// ---------------------------------------------------------------- the grid

double StatsGraph::nice_step(double raw) {
    // Samples are whole numbers, so a step below 1 would add nothing. The negated test also sends
    // NaN here, before the logarithm.
    if (!(raw > 1.0)) return 1.0;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        // For raw 32.5, p is 10; 10 and 20 are too small, so the step is 50. The small tolerance
        // keeps a rounding error in raw from pushing it up to the next step.
        if (m * p >= raw - 1e-9) return m * p;
    }
    return 10.0 * p;
}

std::pair<double, double> StatsGraph::value_range() const {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const Line& line : lines_) {
        for (const std::int32_t v : line.values) {
            low = std::min(low, static_cast<double>(v));
            high = std::max(high, static_cast<double>(v));
        }
    }
    // Only without any value do the infinities remain; the range then starts as 0 to 0 and ends as
    // 0 to 1.
    if (low > high) low = high = 0.0;
    if (fixed_range && fixed_range->first < fixed_range->second) {
        // Values outside the fixed range widen it, so no point falls off the plot.
        return {std::min(low, fixed_range->first), std::max(high, fixed_range->second)};
    }
    if (from_zero) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    // Samples from 0 to 130 give a step of 50 and a range of 0 to 150.
    const double step = nice_step((high - low) / GRID_LINES);
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    // Equal ends, as with samples that are all 0, would make draw divide by a span of zero.
    if (!(high > low)) high = low + step;
    return {low, high};
}

double StatsGraph::grid_step() const {
    const auto [low, high] = value_range();
    if (fixed_range && fixed_range->first < fixed_range->second) return (high - low) / GRID_LINES;
    return nice_step((high - low) / GRID_LINES);
}

std::string StatsGraph::axis_text(double v) const {
    if (format) return format(v);
    return std::to_string(std::llround(v));
}

// ---------------------------------------------------------------- drawing

void StatsGraph::draw(engine::ui::Canvas& canvas) {
    ++draws_;
    const Rect2 plot = plot_rect();
    const float left = plot.position.x;
    const float top = plot.position.y;
    const float bottom = plot.end().y;
    const float right = plot.end().x;
    const auto font = UiTokens::font();
    const float size = static_cast<float>(FONT_SIZE);
    // Moves a label's baseline down so that the text is centred on its grid line; without a font a
    // share of the size stands in.
    const float mid = font ? (font->ascent(size) - font->descent(size)) * 0.5f : size * 0.35f;
    const auto text_width = [&](const std::string& t) { return font ? font->width(t, size) : 0.0f; };

    canvas.rect(plot, UiColor::white(0.03f));

    const std::pair<double, double> range = value_range();
    const double low = range.first;
    const double high = range.second;
    const double step = grid_step();
    const int count = std::max(1, static_cast<int>(std::lround((high - low) / step)));
    for (int i = 0; i <= count; ++i) {
        const double value = low + i * step;
        const float y = bottom - plot.size.y * static_cast<float>(i) / static_cast<float>(count);
        // The value comes from floating-point sums, so zero is recognised within a thousandth of a
        // step.
        const bool zero = std::abs(value) <= step * 0.001;
        canvas.rect(Rect2(left, std::round(y) - (zero ? 1.0f : 0.5f), plot.size.x, zero ? 2.0f : 1.0f),
                    zero ? UiColor::white(0.35f) : UiTokens::HAIRLINE);
        const std::string label = axis_text(value);
        canvas.string(font, {left - 6.0f - text_width(label), y + mid}, label, FONT_SIZE, UiTokens::INK_2);
    }
    const float under = bottom + 4.0f + (font ? font->ascent(size) : size);
    canvas.string(font, {left, under}, left_label, FONT_SIZE, UiTokens::INK_2);
    canvas.string(font, {right - text_width(right_label), under}, right_label, FONT_SIZE, UiTokens::INK_2);

    const int n = samples();
    if (n == 0) {
        canvas.string(font, {left + (plot.size.x - text_width(empty_text)) * 0.5f, top + plot.size.y * 0.5f + mid},
                      empty_text, FONT_SIZE, UiTokens::INK_2);
        return;
    }
    const double span = high - low;
    const auto x_of = [&](int k) { return n == 1 ? right : left + plot.size.x * static_cast<float>(k) / static_cast<float>(n - 1); };
    const auto y_of = [&](std::int32_t v) {
        return bottom - static_cast<float>((static_cast<double>(v) - low) / span) * plot.size.y;
    };
    for (const Line& line : lines_) {
        if (n == 1) {
            canvas.disc({right, y_of(line.values.front())}, 3.0f, line.color);
            continue;
        }
        // Resizing the kept buffer avoids an allocation for each line and frame once it has grown.
        points_.resize(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) points_[static_cast<std::size_t>(k)] = {x_of(k), y_of(line.values[static_cast<std::size_t>(k)])};
        canvas.polyline(points_, line.color, LINE_W);
    }
    if (pick_ >= 0 && pick_ < n) {
        const float x = x_of(pick_);
        canvas.rect(Rect2(std::round(x) - 0.5f, top, 1.0f, plot.size.y), UiColor::white(0.5f));
        for (const Line& line : lines_) {
            const glm::vec2 at{x, y_of(line.values[static_cast<std::size_t>(pick_)])};
            // The larger disc goes first; the smaller one covers its middle and leaves a ring 1.5
            // wide.
            canvas.disc(at, 5.0f, UiTokens::INK);
            canvas.disc(at, 3.5f, line.color);
        }
    }
}

}  // namespace quarrow
