#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/flow_container.hpp"
#include "engine/scene/ui/grid_container.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "engine/scene/ui/scroll_container.hpp"

namespace quarrow {

class CityStats;
class StatsGraph;

// The content of the "Statistics" sheet: the city's history as a line
// graph of one of seven topics over one year, three years or every sample
// kept, with a legend that reads the picked sample (or the newest) and its
// age in words. Touching or dragging across the graph picks samples, also
// inside the scrolling sheet. It redraws when the history moved on since
// the last drawing, and always for another topic, span or city.
// Main thread only.
class StatsPanel : public engine::ui::PanelContainer {
public:
    enum class Unit { COUNT, MONEY, PERCENT, DEMAND };
    struct Series {
        std::string_view series;
        std::string_view legend;
        engine::ui::Color color;
    };
    struct Topic {
        std::string_view name;
        Unit unit;
        std::vector<Series> lines;
    };
    struct Span {
        std::string_view name;
        int months;  // 0: every sample kept
    };

    static constexpr int PER_MONTH = 4;  // samples a month
    static constexpr float WIDE = 460.0f;
    static constexpr float SIDE = 150.0f;
    static constexpr std::array<Span, 3> SPANS{{{"1 year", 12}, {"3 years", 36}, {"All", 0}}};
    static const std::vector<Topic>& graphs();

    StatsPanel();

    // Builds the content and shows topic 0 over span 0.
    void bind(const CityStats& stats);
    // Clamp i to the list, press its chip only, clear the pick and redraw.
    void show_graph(int i);
    void set_span(int i);
    // Redraws when the history changed since the last drawing.
    void refresh();
    // Asks for a refresh at the end of the frame (after the clock's ticks,
    // whose last phase takes the samples), when the panel is shown then.
    void mark() { due_.mark(); }
    int graph() const { return graph_; }
    int span() const { return span_; }
    int span_samples() const;

    float max_width() const { return max_width_; }
    float max_height() const { return max_height_; }
    void set_max_width(float w);
    void set_max_height(float h);

    // Values in the legend and on the axis.
    static std::string format_value(double value, Unit unit);
    static std::string format_axis(double value, Unit unit);
    // "Now", "1 week ago", "2 months ago", "2.5 years ago": a sample that
    // many ticks older than the newest.
    static std::string age_text(std::int64_t ticks_back);
    // "No history yet: the first sample comes after 15 s of play".
    static std::string empty_text();

    StatsGraph* graph_control() const { return graph_view_; }
    engine::ui::Label* when_label() const { return when_; }
    engine::ui::Button* span_chip(int i) const { return span_chips_[static_cast<std::size_t>(i)]; }
    engine::ui::Button* topic_chip(int i) const { return topic_chips_[static_cast<std::size_t>(i)]; }
    // The value label of legend row i (null beyond the topic's lines).
    engine::ui::Label* legend_value(int i) const;
    engine::ui::Label* legend_name(int i) const;
    engine::ui::ScrollContainer* scroll() const { return scroll_; }
    // Times the graph's lines were set (a redraw from the history).
    std::int64_t redraw_count() const { return redraws_; }

private:
    struct LegendRow {
        engine::ui::Control* row = nullptr;
        engine::ui::Label* name = nullptr;
        engine::ui::Label* value = nullptr;
    };

    void redraw();
    void update_legend();
    void fit();
    const Topic& topic() const;

    const CityStats* stats_ = nullptr;
    engine::ui::ScrollContainer* scroll_ = nullptr;
    engine::ui::VBoxContainer* column_ = nullptr;
    engine::ui::HBoxContainer* span_row_ = nullptr;
    engine::ui::HFlowContainer* topic_row_ = nullptr;
    engine::ui::GridContainer* body_ = nullptr;
    StatsGraph* graph_view_ = nullptr;
    engine::ui::VBoxContainer* legend_ = nullptr;
    engine::ui::Label* when_ = nullptr;
    std::vector<LegendRow> legend_rows_;
    std::vector<engine::ui::Button*> span_chips_;
    std::vector<engine::ui::Button*> topic_chips_;
    int graph_ = 0;
    int span_ = 0;
    // The first sample shown, and the history drawn: count, newest tick, revision.
    int first_ = 0;
    std::tuple<std::int32_t, std::int64_t, std::uint64_t> drawn_{-1, -1, 0};
    std::int64_t redraws_ = 0;
    float max_width_ = 300.0f;
    float max_height_ = 600.0f;
    engine::DeferredRebuild due_{*this, [this] {
        if (is_visible_in_tree()) refresh();
    }};
};

}  // namespace quarrow
