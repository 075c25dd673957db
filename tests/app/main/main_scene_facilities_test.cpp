// The facilities as the main scene shows them: its facility layer and its
// forest follow the city's utility registry.
#include <vector>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/view/city_forest.hpp"
#include "app/city/view/city_view.hpp"
#include "app/city/view/facility_layer.hpp"
#include "app/city/building_info.hpp"
#include "app/city/city_building_info.hpp"
#include "app/main/main_scene.hpp"
#include "app/ui/building_card.hpp"
#include "app/ui/city_toolbar.hpp"
#include "engine/scene/ui/label.hpp"
#include "knotwork/render/color.hpp"
#include "tests/app/main/main_scene_fixture.hpp"
#include "tests/app/utilities/footprint_store.hpp"

namespace quarrow {
namespace {

using quarrow::testing::FootprintStore;
using quarrow::testing::MainSceneTest;

// A facility placed through the registry shows as a box once the frame ends,
// on the hilly map's ground, and clears the forest under it; taken away, the
// box goes and the trees come back.
TEST_F(MainSceneTest, TheFacilityLayerAndTheForestFollowTheRegistry) {
    static FootprintStore squares("square", {30.0, 30.0}, 8.0);  // outlives the scene, whose city holds it
    squares.standing.clear();
    open();
    City& city = scene_->city;
    city.utilities.add_store("square", squares);
    FacilityLayer* layer = scene_->facility_layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parent(), scene_);
    EXPECT_TRUE(layer->bound());
    EXPECT_EQ(layer->drawn_count(), 0);

    CityForest* forest = scene_->view()->forest();
    // A wooded spot of the map.
    std::vector<glm::dvec2> spots = forest->drawn_spots();
    ASSERT_FALSE(spots.empty()) << "the start map has no forest";
    const glm::dvec2 at = spots[spots.size() / 2];
    ASSERT_TRUE(forest->has_tree_near(at, 3.0));

    ASSERT_TRUE(city.utilities.place(city, "square.box", at).ok);
    frame(0.016);
    ASSERT_EQ(layer->drawn_count(), 1);
    EXPECT_NEAR(layer->instance_transform(0).origin.y, FacilityLayer::base_of(city, squares.standing.front()), 1e-4);
    EXPECT_FALSE(forest->has_tree_near(at, 10.0));

    ASSERT_TRUE(city.utilities.remove_at(city, at, 5.0).ok);
    frame(0.016);
    EXPECT_EQ(layer->drawn_count(), 0);
    EXPECT_TRUE(forest->has_tree_near(at, 3.0));
}

// The game's own services: a clinic placed beside the street stands in the
// facility layer in its data colour, the toolbar's Services row lists the
// services' kinds with the locked ones faded, and the building card of the
// house across the street shows the clinic's health cover.
TEST_F(MainSceneTest, AClinicShowsInTheLayerTheToolbarAndTheCard) {
    open();
    City& city = scene_->city;
    house_by_street();
    ASSERT_FALSE(HasFatalFailure());
    FacilityLayer* layer = scene_->facility_layer();
    const FacilityStore::Placed clinic = city.utilities.place(city, "service.clinic", {0.0, -30.0});
    ASSERT_TRUE(clinic.ok) << clinic.error;
    frame(0.016);
    ASSERT_EQ(layer->drawn_count(), 1);
    const std::optional<FacilityKind> kind = city.utilities.kind("service.clinic");
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(layer->instance_color(0), knotwork::hex(kind->color));

    CityToolbar* bar = scene_->toolbar();
    for (const FacilityKind& k : city.utilities.kinds()) {
        engine::ui::Button* chip = bar->kind_chip(k.id);
        ASSERT_NE(chip, nullptr) << k.id;
        EXPECT_EQ(chip->text(), k.short_name.empty() ? k.name : k.short_name);
        const bool open = k.unlock.empty() || city.progression.is_unlocked(k.unlock);
        EXPECT_EQ(chip->opacity() < 1.0f, !open) << k.id;
    }
    ASSERT_NE(bar->kind_chip("service.clinic"), nullptr);
    EXPECT_NE(bar->group_chip("health"), nullptr);
    EXPECT_NE(bar->group_chip("schools"), nullptr);

    BuildingCard* card = scene_->building_card();
    card->show_building(street_home);
    ASSERT_TRUE(card->visible());
    std::vector<std::string> bars;
    for (const auto& n : card->bars()->children()) {
        if (n->name().starts_with("BarLabel")) bars.push_back(static_cast<engine::ui::Label*>(n.get())->text());
    }
    EXPECT_NE(std::find(bars.begin(), bars.end(), "Health"), bars.end());
    // And the cover it shows is the clinic's reach over the street.
    const CityBuildingInfo info(city, &scene_->sim.levels);
    const auto described = BuildingInfo::describe(city, street_home, info);
    ASSERT_TRUE(described.has_value());
    double health = 0.0;
    for (const BuildingInfo::Cover& c : described->cover) {
        if (c.label == "Health") health = c.share;
    }
    EXPECT_GT(health, 0.0);

    // A bus garage beside the street: a new line takes it as its depot.
    const FacilityStore::Placed garage = city.utilities.place(city, "service.bus_garage", {60.0, -30.0});
    ASSERT_TRUE(garage.ok) << garage.error;
    bar->tap_new_line();
    ASSERT_EQ(city.lines.lines.size(), 1u);
    EXPECT_EQ(city.lines.lines.front().depot, garage.id.value());
}

}  // namespace
}  // namespace quarrow
