#pragma once
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/text_layout.hpp"

namespace quarrow {

// A toolbar button: a 26-pixel icon over a short label, centred together,
// both tinted by the button's state. The label is its tooltip too.
class UiToolButton : public engine::ui::Button {
public:
    static constexpr int FONT_SIZE = 11;
    static constexpr float GAP = 2.0f;

    UiToolButton(std::string label, std::string_view icon_name, glm::vec2 min_size);

    const std::string& label() const { return label_; }
    void set_label(std::string label);
    const std::shared_ptr<const engine::ui::Sprite>& glyph() const { return glyph_; }
    void set_glyph(std::shared_ptr<const engine::ui::Sprite> glyph);

    // The ink of the current state: on-accent when pressed, faint when
    // disabled, else the main ink.
    engine::ui::Color ink() const;
    // Where the icon and the label were last drawn (button coordinates).
    engine::Rect2 glyph_rect() const { return glyph_rect_; }
    glm::vec2 label_pos() const { return label_pos_; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(engine::ui::Canvas& canvas) override;

private:
    const engine::ui::TextLayout& label_layout() const;

    std::string label_;
    std::shared_ptr<const engine::ui::Sprite> glyph_;
    glm::vec2 min_size_;
    engine::Rect2 glyph_rect_;
    glm::vec2 label_pos_{0.0f};
    mutable engine::ui::TextLayout layout_;
    mutable bool layout_valid_ = false;
};

}  // namespace quarrow
