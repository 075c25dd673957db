#pragma once
#include "engine/scene/ui/container.hpp"

namespace engine::ui {

// Shows a part of its one child and scrolls it: by the mouse wheel, and by
// dragging (a finger arrives as the mouse) once the pointer has moved
// `deadzone` pixels or more along a scrolling axis. When a drag starts to
// scroll, every press inside is taken away (a drag never ends as a tap)
// and scroll_started is emitted. Children are cut to the container.
class ScrollContainer : public Container {
public:
    enum class ScrollMode : std::uint8_t {
        Disabled,    // no scrolling along this axis: the child fits the width (height)
        Auto,        // scrolls; the bar shows when the child is larger
        AlwaysShow,  // scrolls; the bar always shows
        NeverShow,   // scrolls; no bar
    };

    explicit ScrollContainer(std::string name = {});

    ScrollMode horizontal_mode() const { return h_mode_; }
    ScrollMode vertical_mode() const { return v_mode_; }
    void set_horizontal_mode(ScrollMode m);
    void set_vertical_mode(ScrollMode m);

    glm::vec2 scroll() const { return scroll_; }
    float scroll_horizontal() const { return scroll_.x; }
    float scroll_vertical() const { return scroll_.y; }
    void set_scroll_horizontal(float px);
    void set_scroll_vertical(float px);
    // The largest scroll offsets (0 where the child fits).
    glm::vec2 max_scroll() const;
    // The child's size as last laid out.
    glm::vec2 content_size() const { return content_size_; }
    // The room the child is shown in (the container less its panel's margins).
    Rect2 view_rect() const;

    float deadzone = 8.0f;
    // Pixels one notch of the wheel scrolls.
    float wheel_step = 48.0f;
    bool dragging() const { return dragging_; }

    Control* content() const;

    Signal<> scroll_started;
    Signal<> scroll_ended;
    // The scroll offset changed.
    Signal<> scrolled;
    // The largest offsets changed (content or size).
    Signal<> range_changed;

    std::string_view class_theme_type() const override { return "ScrollContainer"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void place_children() override;
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& event) override;
    bool gui_intercept(const InputEvent& event) override;
    void press_cancelled() override;

private:
    bool handle(const InputEvent& event);
    void set_scroll(glm::vec2 s);
    bool axis_on(int axis) const { return (axis == 0 ? h_mode_ : v_mode_) != ScrollMode::Disabled; }

    ScrollMode h_mode_ = ScrollMode::Auto;
    ScrollMode v_mode_ = ScrollMode::Auto;
    glm::vec2 scroll_{0.0f};
    glm::vec2 content_size_{0.0f};
    glm::vec2 last_max_{0.0f};
    bool candidate_ = false;
    bool dragging_ = false;
    glm::vec2 press_at_{0.0f};
    glm::vec2 press_scroll_{0.0f};
};

}  // namespace engine::ui
