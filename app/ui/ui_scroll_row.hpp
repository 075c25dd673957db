#pragma once
#include <memory>
#include <utility>

#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/scroll_container.hpp"

namespace quarrow {

// A row of buttons that scrolls sideways under a finger, with fades at the
// edges that hide content. A drag that starts on a button scrolls the row
// and never ends as a tap.
class UiScrollRow : public engine::ui::ScrollContainer {
public:
    static constexpr float FADE = 24.0f;

    explicit UiScrollRow(float gap = 6.0f);

    engine::ui::HBoxContainer* row() const { return row_; }
    engine::ui::Control* fade() const { return fade_; }
    // Widths hidden on the left and on the right.
    std::pair<float, float> hidden_sides() const;
    // The fades shown: more than half a pixel hidden on that side.
    bool left_fade_shown() const { return hidden_sides().first > 0.5f; }
    bool right_fade_shown() const { return hidden_sides().second > 0.5f; }

protected:
    void place_children() override;

private:
    void place_fade();
    void drop_presses();

    engine::ui::HBoxContainer* row_ = nullptr;
    engine::ui::Control* fade_ = nullptr;
};

}  // namespace quarrow
