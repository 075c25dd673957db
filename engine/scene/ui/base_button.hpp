#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ui/control.hpp"

namespace engine::ui {

class ButtonGroup;

// What every button shares: press and release by the pointer (a finger
// arrives as the left mouse button), toggling, exclusive groups, disabling,
// long presses and right clicks. A press that leaves the button before it
// is released does not count (unless keep_pressed_outside); a press taken
// away by a scroll or by hiding never counts.
//
// Buttons stop pointer input by default; with MouseFilter::Pass their
// parents (a scroll container) see the events too, and a press on a button
// is still the interface's alone: it never goes on to the map.
class BaseButton : public Control {
public:
    enum class ActionMode : std::uint8_t { Press, Release };
    enum class DrawMode : std::uint8_t { Normal, Pressed, Hover, Disabled, HoverPressed };
    static constexpr std::uint32_t MASK_LEFT = 1u;
    static constexpr std::uint32_t MASK_RIGHT = 2u;
    static constexpr std::uint32_t MASK_MIDDLE = 4u;

    explicit BaseButton(std::string name = {});
    ~BaseButton() override;

    bool disabled() const { return disabled_; }
    void set_disabled(bool on);
    bool toggle_mode() const { return toggle_mode_; }
    void set_toggle_mode(bool on);
    // A toggle button's state (a plain button: whether it is held down).
    bool is_pressed() const { return toggle_mode_ ? pressed_ : (attempt_ && inside_); }
    // Sets a toggle button's state: emits toggled (and unpresses the rest
    // of its group) when the state changes.
    void set_pressed(bool on);
    // Sets a toggle button's state and emits nothing.
    void set_pressed_no_signal(bool on);
    // The pointer is down on the button.
    bool is_held() const { return attempt_; }

    ActionMode action_mode() const { return action_mode_; }
    void set_action_mode(ActionMode m) { action_mode_ = m; }
    // Mouse buttons that press the button (MASK_*).
    std::uint32_t button_mask() const { return mask_; }
    void set_button_mask(std::uint32_t mask) { mask_ = mask; }
    bool keep_pressed_outside = false;

    const std::shared_ptr<ButtonGroup>& button_group() const { return group_; }
    void set_button_group(std::shared_ptr<ButtonGroup> group);

    // Seconds a press must rest on the button to count as a long press
    // (0: off). A long press emits long_pressed, and its release no pressed.
    double long_press_time = 0.0;

    DrawMode draw_mode() const;

    Signal<> pressed;
    Signal<bool> toggled;
    Signal<> button_down;
    Signal<> button_up;
    Signal<> long_pressed;
    // A right click that does not press the button (position in the button).
    Signal<glm::vec2> right_clicked;

    std::string_view class_theme_type() const override { return "BaseButton"; }

protected:
    bool gui_input(const InputEvent& event) override;
    void press_cancelled() override;
    bool owns_presses() const override { return true; }
    void mouse_enter() override { queue_redraw(); }
    void mouse_exit() override { queue_redraw(); }
    void process(double delta) override;
    void exit_tree() override;
    // After pressed and toggled were emitted by a click.
    virtual void on_clicked() {}

private:
    friend class ButtonGroup;
    void click();
    void end_press();
    void release_others_silently();

    bool disabled_ = false;
    bool toggle_mode_ = false;
    bool pressed_ = false;
    bool attempt_ = false;
    bool inside_ = false;
    bool long_fired_ = false;
    double held_for_ = 0.0;
    ActionMode action_mode_ = ActionMode::Release;
    std::uint32_t mask_ = MASK_LEFT;
    std::shared_ptr<ButtonGroup> group_;
};

// Toggle buttons of which at most one is pressed: pressing one unpresses
// the others. Unless allow_unpress, the pressed one stays pressed when tapped.
class ButtonGroup {
public:
    bool allow_unpress = false;
    BaseButton* pressed_button() const;
    const std::vector<BaseButton*>& buttons() const { return buttons_; }
    // After a button of the group was pressed by the player.
    Signal<BaseButton*> pressed;

private:
    friend class BaseButton;
    std::vector<BaseButton*> buttons_;
};

}  // namespace engine::ui
