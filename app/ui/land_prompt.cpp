/*
 * Builds the card's controls once and refills them for each tile. show_for stores the tile and
 * sets the texts before the card appears; pressing Buy hides the card and emits the stored tile.
 * Closing only hides it, so tile() still answers the last tile shown.
 */
#include "app/ui/land_prompt.hpp"

#include <cstdlib>

#include "app/city/city_terrain.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/box_container.hpp"

namespace quarrow {

using engine::ui::Button;


LandPrompt::LandPrompt() : PanelContainer("LandPrompt") {
    add_theme_stylebox_override("panel", UiTokens::box(UiTokens::PANEL, UiTokens::R_PANEL, 12.0f));
    set_visible(false);
    auto* col = add<engine::ui::VBoxContainer>("Column");
    col->set_separation(8.0f);
    title_ = col->add_child(UiKit::label("", UiTokens::TITLE));
    title_->set_name("Title");
    title_->add_theme_font_override("font", UiTokens::bold());
    text_ = col->add_child(UiKit::label("", 14));
    text_->set_name("Text");
    text_->set_autowrap(engine::ui::TextWrap::Word);
    // Gives word wrapping a width to break at, so a long reason does not collapse into a narrow
    // column.
    text_->set_custom_minimum_size(glm::vec2(TEXT_MIN_W, 0.0f));
    auto* row = col->add<engine::ui::HBoxContainer>("Buttons");
    row->set_separation(6.0f);
    row->set_alignment(engine::ui::BoxAlign::End);
    close_button_ = UiKit::card_button(*row, "Close", UiTokens::CHIP, UiTokens::INK, BUTTON_H);
    buy_button_ = UiKit::card_button(*row, "Buy", UiTokens::ACCENT, UiTokens::INK_ON_ACCENT, BUTTON_H);
    close_button_->pressed.connect([this] { close(); });
    buy_button_->pressed.connect([this] {
        // Hidden before the signal goes out, so a handler that shows the card again is not undone.
        set_visible(false);
        buy.emit(tile_);
    });
}

std::string LandPrompt::tile_name(Tile tile) {
    // With TILES at 5, mid is 2: tile (3, 2) is "east", and (4, 3) is "far north-east".
    constexpr int mid = CityTerrain::TILES / 2;
    const auto [tx, ty] = tile;
    const std::string ns = ty > mid ? "north" : ty < mid ? "south" : "";
    const std::string ew = tx > mid ? "east" : tx < mid ? "west" : "";
    if (ns.empty() && ew.empty()) return "in the centre";
    // When one part is empty the plain sum is just the other part, without a stray hyphen.
    const std::string name = ns.empty() || ew.empty() ? ns + ew : ns + "-" + ew;
    // More than one tile off on either axis is enough for "far".
    const bool far = std::abs(tx - mid) > 1 || std::abs(ty - mid) > 1;
    return far ? "far " + name : name;
}

void LandPrompt::show_for(Tile tile, const CityProgression::TileCheck& check, const std::string& money_text) {
    tile_ = tile;
    title_->set_text("Land " + tile_name(tile));
    text_->set_text(check.ok ? "Buy this land for " + money_text + "? Roads and zones can then go on it."
                             : check.reason);
    buy_button_->set_visible(check.ok);
    set_visible(true);
}

void LandPrompt::close() { set_visible(false); }

}  // namespace quarrow
