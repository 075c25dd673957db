// Fires as the main scene shows them: the notices of a fire's start and of
// its damaged or destroyed end (none when the building is saved), the
// flames on the map and the building card's status.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/view/city_view.hpp"
#include "app/main/main_scene.hpp"
#include "app/ui/building_card.hpp"
#include "app/ui/notice_toast.hpp"
#include "app/ui/notices.hpp"
#include "app/ui/ui_tokens.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::MainSceneTest;

TEST_F(MainSceneTest, FiresBringNoticesAndFlames) {
    open();
    house_by_street();
    // A failed ASSERT in house_by_street only returns from that helper, so the test has to stop
    // itself here before it uses street_plot or street_home.
    ASSERT_FALSE(HasFatalFailure());
    City& city = scene_->city;
    // Picks a free plot beside the street house's: 1 when that house took plot 0, otherwise 0.
    const std::int32_t other_plot = street_plot == 0 ? 1 : 0;
    const BuildingId other = plots_fixtures::house_on(city, other_plot);
    ASSERT_TRUE(other);
    scene_->sim.speed = 0;
    Notices* n = scene_->notices();
    struct Case {
        BuildingId id;
        std::int32_t cover;
        const char* ended;  // the notice of the end, or none
        const char* text;
        engine::ui::Color tint;
    };
    // The order matters: street_home is saved at cover 255, so it still stands to burn again, and
    // the case that destroys it comes last.
    const Case cases[] = {
        {street_home, 255, nullptr, nullptr, UiTokens::NEGATIVE},
        {other, 104, "Fire out", "The building was damaged. It will be repaired.", UiTokens::INK_2},
        {street_home, 0, "Burned down", "A building burned down. Fire stations lower fire risk and put fires out.",
         UiTokens::NEGATIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cover);
        n->clear();
        // The same cover is answered whichever building is asked about. The number is copied into
        // the closure, which stays in the city after this test's locals are gone.
        city.fire.cover = [cover = c.cover](City&, BuildingId) { return cover; };
        ASSERT_TRUE(city.fire.start_fire(city, c.id));
        ASSERT_EQ(n->count(), 1);
        EXPECT_EQ(n->text(0),
                  "Fire!\nA building is on fire. Fire stations near it put fires out; without one it may burn down.");
        EXPECT_EQ(n->toast(0)->icon()->self_modulate(), UiTokens::NEGATIVE);
        // The notice is there as soon as the fire starts, but the flames are counted only after a
        // frame.
        frame(0.016);
        EXPECT_EQ(scene_->view()->flames()->drawn_count(), 1);
        BuildingCard* card = scene_->building_card();
        card->show_building(c.id);
        EXPECT_EQ(card->status_label()->text(), "On fire");
        card->close();
        while (city.fire.is_burning(c.id)) scene_->sim.tick();
        frame(0.016);
        EXPECT_EQ(scene_->view()->flames()->drawn_count(), 0);
        // Only the notice of the start remains for a saved building. Leaving here also keeps the
        // null ended out of the std::string below.
        if (c.ended == nullptr) {
            EXPECT_EQ(n->count(), 1);
            continue;
        }
        ASSERT_EQ(n->count(), 2);
        EXPECT_EQ(n->text(1), std::string(c.ended) + "\n" + c.text);
        EXPECT_EQ(n->toast(1)->icon()->self_modulate(), c.tint);
    }
}

}  // namespace
}  // namespace quarrow
