#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/signal.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/control.hpp"

namespace quarrow {

// A line graph of whole-number series over a "nice" value grid, knowing
// nothing of the city. A press, a finger's drag or a move with the left
// button held anywhere on it picks the sample under the pointer; the pick
// draws a vertical line with a ring on every line, and `picked` tells of
// every change. Without samples it shows its empty text. Main thread only.
class StatsGraph : public engine::ui::Control {
public:
    static constexpr float PAD_LEFT = 58.0f;
    static constexpr float PAD_RIGHT = 10.0f;
    static constexpr float PAD_TOP = 10.0f;
    static constexpr float PAD_BOTTOM = 22.0f;
    static constexpr int GRID_LINES = 4;
    static constexpr int FONT_SIZE = 12;
    static constexpr float MIN_W = 240.0f;
    static constexpr float MIN_H = 180.0f;
    static constexpr float LINE_W = 2.5f;

    struct Line {
        std::vector<std::int32_t> values;
        engine::ui::Color color;
    };
    using Format = std::function<std::string(double)>;

    StatsGraph();

    // Replaces the lines (all of equal length); a pick beyond the new
    // samples becomes -1. Redraws.
    void set_lines(std::vector<Line> lines);
    const std::vector<Line>& lines() const { return lines_; }
    // The first line's length, 0 without lines.
    int samples() const;

    // The axis text of a value; none: the value rounded.
    Format format;
    // In use when low < high: the range takes it in and is not rounded.
    std::optional<std::pair<double, double>> fixed_range;
    bool from_zero = true;
    std::string empty_text = "No samples yet";
    std::string left_label;
    std::string right_label = "now";

    int pick() const { return pick_; }
    // -1, with `picked`, when a sample was picked.
    void clear_pick();
    // Picks at a point of the control: the sample under it inside the plot
    // (widened to the right by the right padding), else -1.
    int pick_at(glm::vec2 point);
    // The sample under x (clamped to the samples), -1 without samples.
    int sample_at(float x) const;

    // The range drawn (low, high) and the step between grid lines.
    std::pair<double, double> value_range() const;
    double grid_step() const;
    // 1 up to 1; else the first of 1, 2, 5 and 10 times a power of ten
    // that is at least raw.
    static double nice_step(double raw);
    engine::Rect2 plot_rect() const;
    // Redraws after a change of the fields above.
    void changed();

    // Times the graph was drawn.
    std::uint64_t draw_count() const { return draws_; }

    engine::Signal<int> picked;

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(engine::ui::Canvas& canvas) override;
    bool gui_input(const engine::InputEvent& e) override;
    void size_changed() override { queue_redraw(); }

private:
    void set_pick(int k);
    std::string axis_text(double v) const;

    std::vector<Line> lines_;
    int pick_ = -1;
    std::uint64_t draws_ = 0;
    // Points of one line, kept between draws.
    std::vector<glm::vec2> points_;
};

}  // namespace quarrow
