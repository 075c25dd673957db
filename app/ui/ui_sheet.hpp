#pragma once
#include <memory>
#include <string>

#include "engine/core/signal.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace quarrow {

// The bottom sheet that holds the budget, statistics and settings: a handle,
// a head row (title, extras, close button) and the content. Dragging the
// handle or the head row down DRAG_CLOSE pixels asks to close it at once;
// the sheet never hides itself, its owner does on `closed`.
class UiSheet : public engine::ui::PanelContainer {
public:
    static constexpr float DRAG_CLOSE = 60.0f;
    static constexpr float HEIGHT = 0.5f;
    static constexpr float HEIGHT_MIN = 0.4f;
    static constexpr float HEIGHT_MAX = 0.55f;

    explicit UiSheet(const std::string& title, std::unique_ptr<engine::ui::Control> content = nullptr);

    engine::ui::Control* content() const { return content_; }
    engine::ui::Button* close_button() const { return close_; }
    engine::ui::Control* handle() const { return handle_; }
    engine::ui::Label* title_label() const { return title_; }
    engine::ui::HBoxContainer* head_row() const { return head_; }

    // Puts a control in the head row, before the close button.
    engine::ui::Control* add_extra(std::unique_ptr<engine::ui::Control> control);
    float header_height() const;
    // Half the room's height within 0.4 .. 0.55 of it, never more than the
    // room between the top row and the bar, never below 0.
    static float height_for(float room, float top, float bar);

    // A press (pressed, not moved), a motion (moved) or a release (neither)
    // of the pointer at screen height y. True when it closed the sheet.
    bool drag(bool pressed, float y, bool moved = false);
    bool dragging() const { return dragging_; }
    // The pointer was taken away (the sheet hidden, the app paused): the
    // drag ends without closing, so later hovering cannot close the sheet.
    void cancel_drag();

    engine::Signal<> closed;

private:
    engine::ui::Control* handle_ = nullptr;
    engine::ui::HBoxContainer* head_ = nullptr;
    engine::ui::Label* title_ = nullptr;
    engine::ui::HBoxContainer* extras_ = nullptr;
    engine::ui::Button* close_ = nullptr;
    engine::ui::Control* content_ = nullptr;
    bool dragging_ = false;
    float start_y_ = 0.0f;
};

}  // namespace quarrow
