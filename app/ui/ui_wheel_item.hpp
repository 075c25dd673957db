#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/font.hpp"
#include "engine/scene/ui/text_layout.hpp"

namespace quarrow {

// A round toggle of the information-view wheel and the traffic views: a
// disc with an icon (or a colour dot) and a label of one or two lines under it.
class UiWheelItem : public engine::ui::Button {
public:
    static constexpr float DISC = 44.0f;
    static constexpr float WIDTH = 76.0f;
    static constexpr int FONT_SIZE = 11;
    static constexpr float LINE_W = 70.0f;
    static constexpr float GAP = 4.0f;
    static constexpr int ICON = 20;

    explicit UiWheelItem(std::string label, std::string_view icon_name = {},
                         engine::ui::Color dot = engine::ui::Color::transparent());

    const std::string& label() const { return label_; }
    const std::shared_ptr<const engine::ui::Sprite>& glyph() const { return glyph_; }
    const engine::ui::Color& dot() const { return dot_; }
    void set_dot(const engine::ui::Color& c);
    const std::vector<std::string>& lines() const { return lines_; }

    // One line when the text fits in max_w or has no space; else two,
    // split at the space nearest the middle (the first on a tie).
    static std::vector<std::string> wrap_label(const std::string& text, const engine::ui::Font& font, int size,
                                               float max_w);

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(engine::ui::Canvas& canvas) override;

private:
    std::string label_;
    std::shared_ptr<const engine::ui::Sprite> glyph_;
    engine::ui::Color dot_;
    std::vector<std::string> lines_;
    std::vector<engine::ui::TextLayout> layouts_;
};

}  // namespace quarrow
