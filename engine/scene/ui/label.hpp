#pragma once
#include <memory>
#include <string>

#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/text_layout.hpp"

namespace engine::ui {

// Text in the theme's font, size and colour ("font", "font_size",
// "font_color"), with an optional outline ("outline_size" > 0 in
// "font_outline_color"), aligned, wrapped or cut with an ellipsis, on the
// optional "normal" style box. Lets pointer input through by default.
class Label : public Control {
public:
    explicit Label(std::string text = {}, std::string name = {});

    const std::string& text() const { return text_; }
    void set_text(std::string text);
    HAlign horizontal_alignment() const { return halign_; }
    void set_horizontal_alignment(HAlign a);
    VAlign vertical_alignment() const { return valign_; }
    void set_vertical_alignment(VAlign a);
    TextWrap autowrap() const { return wrap_; }
    // Wrapped text takes the width it is given, and grows downward.
    void set_autowrap(TextWrap w);
    // The text is cut to the rectangle and takes no width of its own.
    bool clip_text() const { return clip_; }
    void set_clip_text(bool on);
    void set_text_overrun(TextOverrun o);
    void set_max_lines_visible(int n);

    // The text laid out at the current size.
    const TextLayout& layout() const;
    // Lines shown (after wrapping and the line limit).
    int line_count() const { return static_cast<int>(layout().lines().size()); }

    std::string_view class_theme_type() const override { return "Label"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;
    void theme_changed() override { layout_valid_ = false; }
    void size_changed() override;

private:
    TextStyle style_for(float width) const;
    const TextLayout& layout_for(float width) const;
    void changed();

    std::string text_;
    HAlign halign_ = HAlign::Left;
    VAlign valign_ = VAlign::Top;
    TextWrap wrap_ = TextWrap::Off;
    TextOverrun overrun_ = TextOverrun::None;
    bool clip_ = false;
    int max_lines_ = 0;
    mutable TextLayout layout_;
    mutable bool layout_valid_ = false;
    mutable std::shared_ptr<const Font> layout_font_;
};

}  // namespace engine::ui
