#pragma once
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/signal.hpp"
#include "engine/scene/texture.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "engine/scene/ui/texture_rect.hpp"

namespace quarrow {

// The pill over the map that names the information view shown, with its
// colour ramp between a low and a high word, and a button that turns the
// view off (`closed`; the owner turns it off and hides the pill). Hidden
// until a view shows; takes the pointer.
class LegendPill : public engine::ui::PanelContainer {
public:
    using Colors = std::array<engine::ui::Color, 3>;
    static constexpr glm::vec2 RAMP_SIZE{72.0f, 10.0f};
    static constexpr int RAMP_TEXELS = 64;
    static constexpr int END_SIZE = 11;
    static constexpr float END_ALPHA = 0.65f;
    static constexpr float LOW_ALPHA = 0.35f;  // opacity of the ramp's first colour

    LegendPill();

    // Names the view, sets the end words and the ramp, and shows the pill.
    void show_legend(const std::string& label, const Colors& colors, const std::string& low = "Low",
                     const std::string& high = "High");
    // A gradient 64 texels wide: the first colour at 0.35 opacity, the
    // second at the middle, the third.
    static std::shared_ptr<engine::Texture> ramp(const Colors& colors);

    // The view's name while the pill shows, else empty.
    std::string label_text() const;
    std::pair<std::string, std::string> ends() const;
    engine::ui::Button* close_button() const { return close_; }
    engine::ui::TextureRect* ramp_rect() const { return ramp_; }

    engine::Signal<> closed;

private:
    engine::ui::Label* name_ = nullptr;
    engine::ui::Label* low_ = nullptr;
    engine::ui::TextureRect* ramp_ = nullptr;
    engine::ui::Label* high_ = nullptr;
    engine::ui::Button* close_ = nullptr;
};

}  // namespace quarrow
