// The panel base: marked by the city's changes, refreshed once a frame and
// only while shown.
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/ui/city_panel.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

// A panel that counts its fills.
class CountingPanel : public CityPanel {
public:
    CountingPanel() : CityPanel("Counting") {}
    int fills = 0;

protected:
    void fill() override { ++fills; }
};

class CityPanelTest : public engine::ui::testing::UiTest {
protected:
    CityPanelTest() {
        panel = add<CountingPanel>();
        panel->bind(city);
    }
    City city;
    CountingPanel* panel = nullptr;
};

TEST_F(CityPanelTest, AShownPanelRefreshesOnceAFrameOnTheCitysChanges) {
    frame();
    EXPECT_EQ(panel->fills, 0);  // binding alone refreshes nothing
    city.economy_changed.emit();
    city.buildings_changed.emit();
    city.households.changed.emit();
    EXPECT_EQ(panel->fills, 0);
    EXPECT_TRUE(panel->marked());
    frame();
    EXPECT_EQ(panel->fills, 1);
    EXPECT_EQ(panel->refresh_count(), 1);
    EXPECT_FALSE(panel->marked());
    frame();
    EXPECT_EQ(panel->fills, 1);
    // Roads and zones are not the panel's business unless it asks for them.
    city.changed.emit();
    frame();
    EXPECT_EQ(panel->fills, 1);
    // A direct refresh takes the frame's refresh with it.
    city.economy_changed.emit();
    panel->refresh();
    frame();
    EXPECT_EQ(panel->fills, 2);
}

TEST_F(CityPanelTest, AHiddenPanelWaitsUntilItIsShown) {
    panel->set_visible(false);
    for (int i = 0; i < 3; ++i) {
        city.economy_changed.emit();
        frame();
    }
    EXPECT_EQ(panel->fills, 0);
    EXPECT_TRUE(panel->marked());
    panel->set_visible(true);
    EXPECT_EQ(panel->fills, 0);
    frame();
    EXPECT_EQ(panel->fills, 1);
    // Shown and hidden again with nothing new: no refresh.
    panel->set_visible(false);
    panel->set_visible(true);
    frame();
    EXPECT_EQ(panel->fills, 1);
    // Marked while shown, hidden before the frame ends: it waits for the next show.
    city.buildings_changed.emit();
    panel->set_visible(false);
    frame();
    EXPECT_EQ(panel->fills, 1);
    panel->set_visible(true);
    frame();
    EXPECT_EQ(panel->fills, 2);
}

}  // namespace
}  // namespace quarrow
