#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/scene/ui/control.hpp"

namespace quarrow {

// Three small vertical gauges of zone demand, -1 to 1 around a zero line:
// homes, shops and industry, each in its zone's colour (a fainter fill
// below the line), with the zone's letter under it. Drawn on its own panel,
// or bare inside the top strip. Redraws only for changes above EPS, since
// it is fed every tick. Ignores the pointer unless its owner says otherwise.
class DemandBars : public engine::ui::Control {
public:
    static constexpr float GAUGE_W = 9.0f;
    static constexpr float GAP = 8.0f;
    static constexpr float LETTER_H = 13.0f;
    static constexpr float EPS = 0.01f;
    // Width of the three gauges side by side.
    static constexpr float BLOCK_W = GAUGE_W * 3.0f + GAP * 2.0f;
    // The letter under each gauge, by zone code (none for code 0).
    static constexpr std::array<std::string_view, 4> LETTERS = {"", "H", "S", "I"};
    static constexpr const char* TIP = "Demand for homes, shops and industry";

    // Indexed by zone code: 0 stays 0, then homes, shops, industry.
    using Values = std::array<float, 4>;

    DemandBars();

    bool draw_panel() const { return draw_panel_; }
    void set_draw_panel(bool on);
    const Values& values() const { return values_; }
    // Copies all four and redraws when a zone's value moved by more than EPS.
    void set_values(const Values& bars);

    // The gauge rectangle (track) of zone z = 1..3 and the height of its zero
    // line, in the control's pixels, for the current size.
    engine::Rect2 track(int zone) const;
    float zero_line() const;
    // Times the gauges were drawn (they are drawn again only after a change).
    std::uint64_t draw_count() const { return draws_; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(engine::ui::Canvas& canvas) override;

private:
    bool draw_panel_ = true;
    Values values_{};
    std::uint64_t draws_ = 0;
};

}  // namespace quarrow
