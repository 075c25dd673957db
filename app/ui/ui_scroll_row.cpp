#include "app/ui/ui_scroll_row.hpp"

#include <algorithm>
#include <vector>

#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/base_button.hpp"

namespace quarrow {

using engine::ui::Control;
using engine::ui::MouseFilter;

namespace {

// Lets input that would stop at c (and below it) through to the scroll row.
void let_through(Control& c) {
    if (c.mouse_filter() == MouseFilter::Stop) c.set_mouse_filter(MouseFilter::Pass);
    for (const auto& child : c.children()) {
        if (auto* k = dynamic_cast<Control*>(child.get())) let_through(*k);
    }
}

// The scrolled row: every control that enters it lets input through, so
// that a drag starting on a button reaches the scroll row.
class ScrollRowBox : public engine::ui::HBoxContainer {
public:
    ScrollRowBox() : HBoxContainer("Row") {}

protected:
    void place_children() override {
        // Children that were freed or have left the row are forgotten, so
        // that one coming back is let through again when it re-enters.
        seen_.erase(std::remove_if(seen_.begin(), seen_.end(),
                                   [this](const auto& s) { return s.second.expired() || s.first->parent() != this; }),
                    seen_.end());
        for (const auto& child : children()) {
            auto* c = dynamic_cast<Control*>(child.get());
            if (c == nullptr) continue;
            const bool known = std::any_of(seen_.begin(), seen_.end(), [c](const auto& s) { return s.first == c; });
            if (known) continue;
            let_through(*c);
            seen_.emplace_back(c, c->life());
        }
        HBoxContainer::place_children();
    }

private:
    std::vector<std::pair<const Control*, std::weak_ptr<void>>> seen_;
};

// The edge fades, drawn over the row and not scrolled with it.
class ScrollFade : public Control {
public:
    explicit ScrollFade(const UiScrollRow& owner) : Control("Fade"), owner_(owner) {
        set_mouse_filter(MouseFilter::Ignore);
    }

protected:
    void draw(engine::ui::Canvas& canvas) override {
        const glm::vec2 sz = size();
        const auto solid = UiTokens::PANEL_SOLID;
        const auto clear = UiTokens::PANEL_SOLID.with_alpha(0.0f);
        const float w = std::min(UiScrollRow::FADE, sz.x);
        if (owner_.left_fade_shown()) canvas.gradient_rect(engine::Rect2(0.0f, 0.0f, w, sz.y), solid, clear);
        if (owner_.right_fade_shown()) canvas.gradient_rect(engine::Rect2(sz.x - w, 0.0f, w, sz.y), clear, solid);
    }

private:
    const UiScrollRow& owner_;
};

}  // namespace

UiScrollRow::UiScrollRow(float gap) : ScrollContainer("ScrollRow") {
    set_horizontal_mode(ScrollMode::NeverShow);
    set_vertical_mode(ScrollMode::Disabled);
    deadzone = 8.0f;
    set_mouse_filter(MouseFilter::Pass);
    row_ = add_child(std::make_unique<ScrollRowBox>());
    row_->set_separation(gap);
    row_->set_alignment(engine::ui::BoxAlign::Center);
    row_->set_size_flags_horizontal(engine::ui::SizeFlags::Fill);
    fade_ = add_child(std::make_unique<ScrollFade>(*this));
    scroll_started.connect([this] { drop_presses(); });
    scrolled.connect([this] { place_fade(); });
    range_changed.connect([this] { fade_->queue_redraw(); });
    resized.connect([this] { fade_->queue_redraw(); });
}

std::pair<float, float> UiScrollRow::hidden_sides() const {
    const float over = std::max(0.0f, row_->minimum_size().x - size().x);
    const float at = std::clamp(scroll_horizontal(), 0.0f, over);
    return {at, over - at};
}

void UiScrollRow::place_children() {
    ScrollContainer::place_children();
    place_fade();
}

void UiScrollRow::place_fade() {
    // The container places all its children over the scrolled content; the
    // fade stays over the container itself.
    fit_child(*fade_, engine::Rect2(glm::vec2(0.0f), size()));
    fade_->queue_redraw();
}

void UiScrollRow::drop_presses() {
    row_->visit_descendants([](engine::Node& n) {
        auto* b = dynamic_cast<engine::ui::BaseButton*>(&n);
        if (b == nullptr || b->disabled()) return;
        b->set_disabled(true);
        b->set_disabled(false);
    });
}

}  // namespace quarrow
