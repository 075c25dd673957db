#pragma once
#include <string>

#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/text_layout.hpp"

namespace engine::ui {

// A read-only box of long text (licences, reports): wrapped at its width,
// scrolled by the wheel, by dragging (after an 8-pixel dead zone) and by
// the arrow and page keys while focused; Ctrl+C copies the whole text.
// Only the lines that show are drawn. Theme type "TextView": "normal" box,
// "font", "font_size", "font_color", "line_spacing".
class TextView : public Control {
public:
    explicit TextView(std::string text = {}, std::string name = {});

    const std::string& text() const { return text_; }
    void set_text(std::string text);
    float scroll() const { return scroll_; }
    void set_scroll(float px);
    float max_scroll() const;
    int line_count() const { return static_cast<int>(layout().lines().size()); }
    // The lines drawn at the last draw.
    std::size_t first_shown_line() const { return first_shown_; }
    std::size_t shown_lines() const { return shown_; }
    void copy_to_clipboard() const;
    float deadzone = 8.0f;

    std::string_view class_theme_type() const override { return "TextView"; }

protected:
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& event) override;
    void size_changed() override { layout_valid_ = false; set_scroll(scroll_); }
    void theme_changed() override { layout_valid_ = false; }
    void press_cancelled() override { candidate_ = dragging_ = false; }

private:
    const TextLayout& layout() const;
    Rect2 inner() const;

    std::string text_;
    float scroll_ = 0.0f;
    mutable TextLayout layout_;
    mutable bool layout_valid_ = false;
    std::size_t first_shown_ = 0;
    std::size_t shown_ = 0;
    bool candidate_ = false;
    bool dragging_ = false;
    glm::vec2 press_at_{0.0f};
    float press_scroll_ = 0.0f;
};

}  // namespace engine::ui
