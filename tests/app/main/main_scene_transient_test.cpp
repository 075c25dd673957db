// The transient panels (the tool's draft, the building card, the junction
// prompt) put away by one call of the main scene.
#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
#include "app/ui/building_card.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::MainSceneTest;

class TransientTest : public MainSceneTest {
protected:
    // The street house's card open, then a road draft pending beside it.
    void open_both() {
        scene_->tool.set_mode(RoadTool::NONE);
        scene_->building_card()->show_building(street_home);
        ASSERT_TRUE(scene_->building_card()->visible());
        scene_->tool.set_mode(RoadTool::ROAD);
        (void)scene_->tool.tap({-40.0, 60.0});
        (void)scene_->tool.tap({40.0, 60.0});
        ASSERT_TRUE(scene_->tool.pending);
    }
};

TEST_F(TransientTest, OneCallClosesTheDraftAndTheCard) {
    open();
    house_by_street();
    ASSERT_FALSE(HasFatalFailure());
    open_both();
    scene_->close_transient(MainScene::CARD);
    EXPECT_FALSE(scene_->building_card()->visible());
    EXPECT_TRUE(scene_->tool.pending);

    open_both();
    scene_->close_transient();
    EXPECT_FALSE(scene_->building_card()->visible());
    EXPECT_FALSE(scene_->tool.pending);
    EXPECT_EQ(scene_->tool.mode, RoadTool::ROAD);  // the tool stays in hand
}

TEST_F(TransientTest, ANewCityAndLandModeCloseThemThroughTheOneCall) {
    open();
    house_by_street();
    ASSERT_FALSE(HasFatalFailure());
    open_both();
    // Land mode puts the draft away and leaves the card.
    scene_->set_land_mode(true);
    EXPECT_FALSE(scene_->tool.pending);
    EXPECT_TRUE(scene_->building_card()->visible());
    scene_->set_land_mode(false);

    open_both();
    scene_->new_city();
    EXPECT_FALSE(scene_->building_card()->visible());
    EXPECT_FALSE(scene_->tool.pending);
}

}  // namespace
}  // namespace quarrow
