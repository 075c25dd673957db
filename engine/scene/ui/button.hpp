#pragma once
#include <memory>
#include <string>

#include "engine/scene/ui/base_button.hpp"
#include "engine/scene/ui/text_layout.hpp"

namespace engine::ui {

// A push or toggle button with a text and an icon, drawn on the style box
// of its state ("normal", "hover", "pressed", "hover_pressed", "disabled",
// plus "focus" over it while focused), the text in "font_color",
// "font_hover_color", "font_pressed_color", "font_hover_pressed_color",
// "font_focus_color" or "font_disabled_color" and the icon tinted with the
// matching "icon_*_color". "h_separation" lies between icon and text;
// "icon_max_width" (when > 0) caps the icon's width.
class Button : public BaseButton {
public:
    enum class IconAlign : std::uint8_t { Left, Center, Right };

    explicit Button(std::string text = {}, std::string name = {});

    const std::string& text() const { return text_; }
    void set_text(std::string text);
    const std::shared_ptr<const Sprite>& icon() const { return icon_; }
    void set_icon(std::shared_ptr<const Sprite> icon);
    // No style box is drawn (but "focus").
    bool flat() const { return flat_; }
    void set_flat(bool on);
    HAlign alignment() const { return align_; }
    void set_alignment(HAlign a);
    IconAlign icon_alignment() const { return icon_align_; }
    void set_icon_alignment(IconAlign a);
    // The icon is scaled to the button's height (less margins) rather than shown at its size.
    void set_expand_icon(bool on);
    // The text is cut with an ellipsis and takes no width of its own.
    void set_clip_text(bool on);

    // The style box of the current state (null when flat and not focused).
    std::shared_ptr<const StyleBox> current_box() const;
    Color current_font_color() const;
    Color current_icon_color() const;
    // Where the icon and text were last drawn, in the button's coordinates.
    Rect2 icon_rect() const { return icon_rect_; }
    Rect2 text_rect() const { return text_rect_; }

    std::string_view class_theme_type() const override { return "Button"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;
    void theme_changed() override { layout_ = TextLayout(); }
    // The room the content (icon and text) takes.
    glm::vec2 content_minimum() const;
    // Draws icon and text into r (subclasses reserve room beside them).
    void draw_content(Canvas& canvas, const Rect2& r);
    // Draws the state's box and the content, leaving `reserved` pixels free
    // at the right of the content area; answers the content area.
    Rect2 draw_box_and_content(Canvas& canvas, float reserved);
    glm::vec2 icon_size(float room_height) const;
    const TextLayout& text_layout(float width) const;

private:
    // The text or how it is cut changed: lay it out again.
    void text_changed();

    std::string text_;
    std::shared_ptr<const Sprite> icon_;
    bool flat_ = false;
    HAlign align_ = HAlign::Center;
    IconAlign icon_align_ = IconAlign::Left;
    bool expand_icon_ = false;
    bool clip_ = false;
    Rect2 icon_rect_;
    Rect2 text_rect_;
    mutable TextLayout layout_;
};

}  // namespace engine::ui
