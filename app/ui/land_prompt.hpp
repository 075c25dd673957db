#pragma once
#include <string>

#include "app/progression/city_progression.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace quarrow {

// The card that offers a land tile for sale, or says why it cannot be
// bought: a title with the tile's direction from the middle of the map, the
// offer or the reason, and Close and Buy. Buying is the main scene's: the card
// only asks through `buy`. Main thread only.
class LandPrompt : public engine::ui::PanelContainer {
public:
    using Tile = CityProgression::Tile;
    static constexpr float TEXT_MIN_W = 240.0f;
    static constexpr float BUTTON_H = 44.0f;

    LandPrompt();

    // The tile's name from the middle: "east", "far north-east", "in the centre".
    static std::string tile_name(Tile tile);

    // Shows the offer of a tile: the check decides between the offer (with the
    // price text) and its reason; Buy shows only when the tile may be bought.
    void show_for(Tile tile, const CityProgression::TileCheck& check, const std::string& money_text);
    void close();
    // The body text.
    std::string text() const { return text_->text(); }

    Tile tile() const { return tile_; }
    engine::ui::Label* title_label() const { return title_; }
    engine::ui::Button* buy_button() const { return buy_button_; }
    engine::ui::Button* close_button() const { return close_button_; }

    engine::Signal<Tile> buy;

private:
    Tile tile_{-1, -1};
    engine::ui::Label* title_ = nullptr;
    engine::ui::Label* text_ = nullptr;
    engine::ui::Button* close_button_ = nullptr;
    engine::ui::Button* buy_button_ = nullptr;
};

}  // namespace quarrow
