/*
 * Builds a sheet as a column of handle, head row and optional content, and turns pointer drags on
 * the first two into a request to close. Both parts pass their input through forward_drag to the
 * sheet's single drag state, so it does not matter which of them a drag began on. The close button
 * and a long enough drag emit the same signal, and the owner reacts to that.
 */
#include "app/ui/ui_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/style_box.hpp"

namespace quarrow {

using engine::InputEvent;
using engine::ui::Control;

namespace {

// Hands the sheet the presses, motions and releases of the pointer in a
// part that drags it (screen heights).
bool forward_drag(Control& part, UiSheet& sheet, const InputEvent& e) {
    // The event's position is relative to the part, so the part's own position is added; handle
    // and head then report comparable heights.
    const float y = part.global_position().y + e.position.y;
    if (e.is_mouse_button() && e.button == engine::MouseButton::Left) {
        if (e.pressed) {
            sheet.drag(true, y);
            return true;
        }
        // A release that follows no drag, or one whose motion already closed the sheet, stays
        // unhandled.
        if (!sheet.dragging()) return false;
        sheet.drag(false, y);
        return true;
    }
    if (e.is_mouse_motion() && sheet.dragging()) {
        sheet.drag(false, y, true);
        return true;
    }
    return false;
}

// The grip at the top: a short bar, and a place to start a drag.
class SheetHandle : public Control {
public:
    explicit SheetHandle(UiSheet& sheet) : Control("Handle"), sheet_(sheet) {
        set_custom_minimum_size(glm::vec2(0.0f, 12.0f));
    }

protected:
    void draw(engine::ui::Canvas& canvas) override {
        // Rounding down keeps the bar on whole pixels: a width of 401 gives 182, not 182.5.
        canvas.rect(engine::Rect2(std::floor((size().x - 36.0f) / 2.0f), 2.0f, 36.0f, 4.0f), UiTokens::INK_OFF);
    }
    bool gui_input(const InputEvent& e) override { return forward_drag(*this, sheet_, e); }
    void press_cancelled() override { sheet_.cancel_drag(); }

private:
    UiSheet& sheet_;
};

class SheetHead : public engine::ui::HBoxContainer {
public:
    explicit SheetHead(UiSheet& sheet) : HBoxContainer("Head"), sheet_(sheet) {}

protected:
    bool gui_input(const InputEvent& e) override { return forward_drag(*this, sheet_, e); }
    void press_cancelled() override { sheet_.cancel_drag(); }

private:
    UiSheet& sheet_;
};

}  // namespace

UiSheet::UiSheet(const std::string& title, std::unique_ptr<Control> content) : PanelContainer("Sheet") {
    add_theme_stylebox_override("panel", UiTokens::sheet());
    set_mouse_filter(engine::ui::MouseFilter::Stop);

    auto* column = add<engine::ui::VBoxContainer>("Column");
    column->set_separation(4.0f);
    handle_ = column->add_child(std::make_unique<SheetHandle>(*this));
    handle_->set_mouse_filter(engine::ui::MouseFilter::Stop);

    head_ = column->add_child(std::make_unique<SheetHead>(*this));
    head_->set_separation(6.0f);
    head_->set_mouse_filter(engine::ui::MouseFilter::Stop);
    title_ = head_->add<engine::ui::Label>(title, "Title");
    title_->add_theme_font_size_override("font_size", UiTokens::TITLE);
    title_->set_size_flags_horizontal(engine::ui::SizeFlags::ExpandFill);
    title_->set_vertical_alignment(engine::ui::VAlign::Center);
    title_->set_clip_text(true);
    // The title fills most of the head, so it ignores the pointer to let drags begin on it.
    title_->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    extras_ = head_->add<engine::ui::HBoxContainer>("Extras");
    extras_->set_separation(4.0f);
    close_ = head_->add<engine::ui::Button>("", "Close");
    UiKit::round_button(*close_, "Close", "close");
    close_->add_theme_stylebox_override("normal", engine::ui::StyleBox::empty(engine::ui::Sides(12.0f)));
    close_->pressed.connect([this] { closed.emit(); });

    // Without content the sheet is just its header, and content() returns null.
    if (content) {
        // Whatever panel the content would draw, the sheet is its panel.
        content->add_theme_stylebox_override("panel", engine::ui::StyleBox::empty());
        content->set_size_flags_vertical(engine::ui::SizeFlags::ExpandFill);
        content_ = column->add_child(std::move(content));
    }
}

Control* UiSheet::add_extra(std::unique_ptr<Control> control) { return extras_->add_child(std::move(control)); }

// Besides the head this adds the handle's 12, the column's two 4-pixel gaps and the sheet box's
// 8-pixel padding above and below. Change those values together with this sum.
float UiSheet::header_height() const { return head_->minimum_size().y + 12.0f + 8.0f + 16.0f; }

// With room 800, top 60 and bar 80 the result is 400; with room 300, top 100 and bar 80 the free
// space wins and it is 120.
float UiSheet::height_for(float room, float top, float bar) {
    // Written out in place of std::clamp, whose limits swap for a room below 0.
    const float half = std::max(std::min(HEIGHT * room, HEIGHT_MAX * room), HEIGHT_MIN * room);
    return std::max(std::min(half, room - top - bar), 0.0f);
}

void UiSheet::cancel_drag() { dragging_ = false; }

bool UiSheet::drag(bool pressed, float y, bool moved) {
    if (pressed && !moved) {
        dragging_ = true;
        start_y_ = y;
        return false;
    }
    if (!dragging_) return false;
    if (!moved) dragging_ = false;  // the release ends the drag either way
    // Pressed at 500, a motion to 559 does nothing and one to 560 closes; upward drags give a
    // negative distance. The flag is cleared before the signal goes out, so neither a handler nor
    // the later release sees a drag still running.
    if (y - start_y_ >= DRAG_CLOSE) {
        dragging_ = false;
        closed.emit();
        return true;
    }
    return false;
}

}  // namespace quarrow
