// The building card as the main scene binds it: it follows the city itself
// while shown.
#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
#include "app/ui/building_card.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::MainSceneTest;

TEST_F(MainSceneTest, TheShownCardFollowsTheCityAtTheFramesEndAndTheHiddenOneWaits) {
    open();
    house_by_street();
    ASSERT_FALSE(HasFatalFailure());
    scene_->tool.set_mode(RoadTool::NONE);
    BuildingCard* card = scene_->building_card();
    card->show_building(street_home);
    ASSERT_TRUE(card->visible());
    frame(0.0);
    const std::int64_t shown = card->refresh_count();

    // Replaced on its spot: the card follows at the end of the frame, once.
    const BuildingId next = scene_->city.replace_building(street_home, 4, 0);
    ASSERT_NE(next, street_home);
    EXPECT_EQ(card->building(), street_home);
    frame(0.0);
    EXPECT_EQ(card->building(), next);
    EXPECT_EQ(card->refresh_count(), shown + 1);

    // Hidden, it leaves the city alone until it shows again.
    card->set_visible(false);
    scene_->city.economy_changed.emit();
    frame(0.0);
    EXPECT_EQ(card->refresh_count(), shown + 1);
    EXPECT_TRUE(card->marked());
}

}  // namespace
}  // namespace quarrow
