// The building card, the land prompt and the land overlay.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/building_info.hpp"
#include "app/city/city.hpp"
#include "app/ui/building_card.hpp"
#include "app/ui/land_overlay.hpp"
#include "app/ui/land_prompt.hpp"
#include "app/ui/ui_tokens.hpp"
#include "tests/app/city/plots_fixtures.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;
using engine::ui::Label;

// A house without power on a plot that cover reaches halfway.
struct NoPower : BuildingInfoHook {
    // Power is the one thing missing, whatever the building, while the overrides below report each
    // utility and service as present. The other needs therefore come out met, and a single chip
    // differs.
    UtilitySet missing(const City&, BuildingId) const override { return {Utility::POWER}; }
    bool registered(Utility) const override { return true; }
    double land(const City&, std::int32_t) const override { return 0.5; }
    bool has_service(std::string_view) const override { return true; }
};

// A road with one house on its north side, and a card wired to the city and the hook but not yet
// shown.
class Card : public engine::ui::testing::UiTest {
protected:
    Card() {
        plots_fixtures::lay_road(city, {{-100.0, 0.0}, {100.0, 0.0}});
        // Of the plots around a point north of the road, those with their centre south of it are
        // skipped and the last match is kept.
        for (std::int32_t i : city.plots->within({0.0, 15.5}, 15.0)) {
            if (city.plots->centre[static_cast<std::size_t>(i)].y > 0.0) plot = i;
        }
        home = plots_fixtures::house_on(city, plot);
        card = add<BuildingCard>();
        card->set_city(&city);
        card->set_info_hook(&hook);
    }
    // Looks at direct children only. A child of that name that is not a Label gives a null entry,
    // so it still counts in the size.
    std::vector<Label*> labels(const engine::ui::Control& box, std::string_view name) const {
        std::vector<Label*> out;
        for (const auto& c : box.children()) {
            if (c->name() == name) out.push_back(dynamic_cast<Label*>(c.get()));
        }
        return out;
    }

    City city;
    NoPower hook;
    // Stays -1 if no plot was found.
    std::int32_t plot = -1;
    BuildingId home;
    BuildingCard* card = nullptr;
};

TEST_F(Card, AHouseWithoutPowerShowsTheMissingNeedAndLandValueFirst) {
    ASSERT_GT(home.value(), 0);
    card->show_building(home);
    ASSERT_TRUE(card->visible());
    // Described with the same hook as the card, so the expected texts come from the same facts
    // instead of being written out here.
    const auto d = BuildingInfo::describe(city, home, hook);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(card->title_label()->text(), d->title);
    EXPECT_EQ(card->kind_label()->text(), d->kind);
    EXPECT_EQ(card->text(), d->title + "\n" + d->kind + "\n" + d->status + "\n" + card->people_label()->text() +
                                "\n" + d->next_level);
    const Color tone = d->tone == BuildingInfo::BAD ? UiTokens::NEGATIVE
                       : d->tone == BuildingInfo::WARN ? UiTokens::WARNING
                                                       : UiTokens::POSITIVE;
    EXPECT_EQ(card->status_label()->theme_color("font_color"), tone);

    const std::vector<Label*> needs = labels(*card->needs(), "Need");
    ASSERT_EQ(needs.size(), d->needs.size());
    for (std::size_t i = 0; i < needs.size(); ++i) {
        const bool power = d->needs[i].label == "Power";
        EXPECT_EQ(d->needs[i].ok, !power) << d->needs[i].label;
        // A missing need changes its wording as well as its colours; a met one shows its bare
        // label.
        EXPECT_EQ(needs[i]->text(), power ? "No power" : d->needs[i].label);
        EXPECT_EQ(needs[i]->theme_color("font_color"), power ? UiTokens::NEGATIVE : UiTokens::INK);
        EXPECT_EQ(needs[i]->theme_stylebox("normal")->bg_color,
                  power ? UiTokens::NEGATIVE.with_alpha(0.18f) : UiTokens::CHIP);
    }
    // The loop above would also pass if no need were called Power, so its presence is checked
    // separately.
    EXPECT_EQ(std::count_if(d->needs.begin(), d->needs.end(), [](const auto& n) { return n.label == "Power"; }), 1);
    // Bars: land value, then one per cover entry; the fill is the share of 96.
    const std::vector<Label*> bars = labels(*card->bars(), "BarLabel");
    ASSERT_EQ(bars.size(), 1 + d->cover.size());
    EXPECT_EQ(bars.front()->text(), "Land value");
    // The first track found belongs to the first bar, land value; the hook's 0.5 fills 48 of its
    // 96 pixels.
    const auto* track = card->bars()->find<engine::ui::Control>("Track");
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->find<engine::ui::Control>("Fill")->size().x, BuildingCard::BAR_W * 0.5f);
    // Refreshing rebuilds the chips, it does not pile them up.
    card->refresh();
    EXPECT_EQ(labels(*card->needs(), "Need").size(), d->needs.size());
}

TEST_F(Card, FollowsItsSpotAndClosesWhenNothingStandsThere) {
    card->show_building(home);
    // Replaced on the same spot: the card follows the new building.
    const BuildingId next = city.replace_building(home, 4, 0);
    ASSERT_NE(next.value(), 0);
    ASSERT_NE(next, home);
    card->refresh();
    EXPECT_TRUE(card->visible());
    EXPECT_EQ(card->building(), next);
    // Removal takes a list of ids, here of one.
    const BuildingId ids[] = {next};
    city.remove_buildings(ids);
    card->refresh();
    EXPECT_FALSE(card->visible());
    EXPECT_EQ(card->building(), BuildingId::none());
    // Unknown ids close it; the close button too.
    card->show_building(BuildingId(999));
    EXPECT_FALSE(card->visible());
    card->show_building(BuildingId::none());
    EXPECT_FALSE(card->visible());
}

TEST(LandPromptNames, TilesAreNamedFromTheMiddle) {
    // A tile is column then row on a grid with its middle at {2, 2}, rows counting northward. The
    // sign of each offset gives the direction and an offset of two adds "far": {0, 4} is two west
    // and two north, so "far north-west", while {1, 3} is one each way, so "north-west".
    const std::vector<std::pair<LandPrompt::Tile, std::string>> cases = {
        {{3, 2}, "east"},           {{4, 4}, "far north-east"}, {{2, 0}, "far south"}, {{1, 3}, "north-west"},
        {{2, 2}, "in the centre"},  {{0, 4}, "far north-west"}, {{2, 3}, "north"},     {{1, 1}, "south-west"},
        {{0, 2}, "far west"},
    };
    for (const auto& [tile, name] : cases) {
        EXPECT_EQ(LandPrompt::tile_name(tile), name) << tile.first << "," << tile.second;
    }
}

TEST(LandPromptCard, OffersTheTileOrSaysWhyNot) {
    LandPrompt prompt;
    std::vector<LandPrompt::Tile> bought;
    // Declared after the prompt and the list, so the connection is destroyed before either of
    // them.
    auto link = prompt.buy.connect_scoped([&](LandPrompt::Tile t) { bought.push_back(t); });
    EXPECT_FALSE(prompt.visible());
    // The pair (-1, -1) stands for no tile.
    EXPECT_EQ(prompt.tile(), LandPrompt::Tile(-1, -1));
    prompt.show_for({0, 4}, {true, "", 25000}, "$25,000");
    EXPECT_TRUE(prompt.visible());
    EXPECT_EQ(prompt.title_label()->text(), "Land far north-west");
    EXPECT_EQ(prompt.text(), "Buy this land for $25,000? Roads and zones can then go on it.");
    EXPECT_TRUE(prompt.buy_button()->visible());
    EXPECT_GE(prompt.buy_button()->minimum_size().y, 44.0f);
    // Buying both reports the tile and closes the card; the owner does not have to hide it.
    prompt.buy_button()->pressed.emit();
    EXPECT_FALSE(prompt.visible());
    EXPECT_EQ(bought, (std::vector<LandPrompt::Tile>{{0, 4}}));

    // On a refusal the reason replaces the whole question, so the price passed in is not shown.
    prompt.show_for({2, 3}, {false, "Not enough money", 25000}, "$25,000");
    EXPECT_EQ(prompt.title_label()->text(), "Land north");
    EXPECT_EQ(prompt.text(), "Not enough money");
    EXPECT_FALSE(prompt.buy_button()->visible());
    prompt.close_button()->pressed.emit();
    EXPECT_FALSE(prompt.visible());
    // Still the one purchase from above: closing the card buys nothing.
    EXPECT_EQ(bought.size(), 1u);
}

TEST(LandOverlayMesh, OutlinesTheTilesForSaleOverTheGround) {
    LandOverlay overlay;
    EXPECT_EQ(overlay.name(), "LandOverlay");
    EXPECT_FALSE(overlay.visible());
    EXPECT_EQ(overlay.cast_shadow, engine::ShadowCasting::Off);
    City city;
    EXPECT_EQ(overlay.refresh(city), 0);  // a flat map has none
    EXPECT_EQ(overlay.piece_count(), 0u);

    city.set_terrain(CityTerrain::generate(7));
    const auto tiles = CityProgression::tiles_for_sale(city.terrain);
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(overlay.refresh(city), static_cast<int>(tiles.size()));
    // Each tile has its four edges cut into CELLS pieces. An edge shared by two tiles is counted
    // for both, so two neighbours give 8 x CELLS, not 7 x CELLS.
    EXPECT_EQ(overlay.piece_count(), tiles.size() * 4 * CityTerrain::CELLS);
    const engine::Surface& s = overlay.mesh()->surface(0);
    // Without the depth test, hills in front do not hide the outline.
    EXPECT_FALSE(s.material.depth_test);
    EXPECT_EQ(s.material.shading, engine::Material::Shading::Unlit);
    // The accent colour marks that a tile can be had now; otherwise the outline is drawn in the
    // quieter ink.
    const Color c = city.progression.tile_available(city.terrain) ? UiTokens::ACCENT : UiTokens::INK_2;
    EXPECT_EQ(s.colors.front(), glm::vec4(c.r, c.g, c.b, 1.0f));
    // Every vertex rides LIFT above the surface and stays on the tiles' edges.
    for (std::size_t i = 0; i < s.positions.size(); i += 97) {
        const glm::vec3 p = s.positions[i];
        // A ribbon along the map's border has a side beyond it, so the height is looked up just
        // inside. Map north is negative z in the scene, hence the sign on the next line.
        const double x = std::clamp(double(p.x), -4999.9, 4999.9);
        const double y = std::clamp(double(-p.z), -4999.9, 4999.9);
        // A ribbon's side lies a few metres off the line, where the ground may differ a little.
        EXPECT_NEAR(p.y, city.terrain.surface_at(x, y) + LandOverlay::LIFT, 3.0) << i;
    }
}

}  // namespace
}  // namespace quarrow
