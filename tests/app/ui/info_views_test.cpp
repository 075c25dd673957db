#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/fields/city_fields.hpp"
#include "app/ui/info_views.hpp"
#include "app/ui/ui_tokens.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;
using Labels = std::vector<std::string>;

TEST(InfoViewsGeometry, RadiusCentreAndTitleFollowTheScreen) {
    struct Case {
        glm::vec2 size;
        float radius;
        glm::vec2 centre;
    };
    for (const Case& c : {
             Case{{360, 640}, 140.0f, {180.0f, 358.4f}},   // a phone upright: below the middle
             Case{{240, 400}, 136.0f, {120.0f, 220.0f}},   // held at the smallest ring, the disc clear of the bottom
             Case{{1280, 720}, 168.0f, {640.0f, 403.2f}},  // held at the largest
             Case{{400, 400}, 160.0f, {200.0f, 200.0f}},   // no room to move down: the middle
             Case{{640, 360}, 140.0f, {320.0f, 180.0f}},   // a phone on its side
         }) {
        EXPECT_FLOAT_EQ(InfoViews::radius_for(c.size), c.radius) << c.size.x << "x" << c.size.y;
        const glm::vec2 at = InfoViews::centre_for(c.size);
        EXPECT_NEAR(at.x, c.centre.x, 1e-3) << c.size.x << "x" << c.size.y;
        EXPECT_NEAR(at.y, c.centre.y, 1e-3) << c.size.x << "x" << c.size.y;
    }
}

TEST(InfoViewsGeometry, ItemsStandEvenlyAroundTheirGroupsDirection) {
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        int n;
        float step;
    };
    for (const Case& c : {Case{12, 2.0f * pi / 12.0f}, Case{4, 0.62f}, Case{11, 2.0f * pi / 11.0f}, Case{1, 0.0f}}) {
        const std::vector<float> a = InfoViews::item_angles(pi / 2.0f, c.n);
        ASSERT_EQ(a.size(), static_cast<std::size_t>(c.n));
        for (int k = 1; k < c.n; ++k) EXPECT_NEAR(a[k] - a[k - 1], c.step, 1e-5) << c.n << " items";
        // Centred on the direction: the middle of the first and last is the group's angle.
        EXPECT_NEAR((a.front() + a.back()) / 2.0f, pi / 2.0f, 1e-5) << c.n << " items";
    }
    EXPECT_TRUE(InfoViews::item_angles(0.0f, 0).empty());
}

class InfoViewsTest : public engine::ui::testing::UiTest {
protected:
    InfoViewsTest() : UiTest({360, 640}) {}

    // The wheel over the whole screen, bound to the standard fields and the
    // map's extras (four resource layers and the water view).
    InfoViews* wheel(std::vector<InfoViews::View> extras = standard_extras()) {
        auto* w = add<InfoViews>();
        w->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        w->bind(fields, std::move(extras));
        frame();
        return w;
    }
    static std::vector<InfoViews::View> standard_extras() {
        std::vector<InfoViews::View> out;
        for (const char* l : {"Fertile land", "Ore", "Oil", "Forest", "Water"}) {
            out.push_back({l, {Color::rgb(0x111111), Color::rgb(0x222222), Color::rgb(0x333333)}});
        }
        return out;
    }
    static glm::vec2 centre_of(const engine::ui::Control& c) { return c.global_rect().position + c.size() / 2.0f; }
    static glm::vec2 disc_of(const UiWheelItem& c) {
        return c.global_rect().position + glm::vec2(c.size().x / 2.0f, UiWheelItem::DISC / 2.0f);
    }

    CityFields fields = CityFields::standard();
};

TEST_F(InfoViewsTest, TheViewsFallIntoTheirGroups) {
    InfoViews* w = wheel();
    EXPECT_EQ(w->count(), fields.count() + 5);
    EXPECT_EQ(w->group_items("Services"), (Labels{"Garbage", "Crime", "Electricity"}));
    EXPECT_EQ(w->group_items("Environment"),
              (Labels{"Ground pollution", "Air pollution", "Noise", "Land value", "Water pollution"}));
    EXPECT_EQ(w->group_items("Resources"), (Labels{"Fertile land", "Ore", "Oil", "Forest", "Water"}));
    EXPECT_TRUE(w->group_items("Traffic").empty());
    EXPECT_TRUE(w->group_items("Nowhere").empty());
    // A field's definition comes from the fields, its item's dot is the high colour.
    const int noise = fields.index("noise");
    EXPECT_EQ(w->layer_def(noise).label, "Noise");
    EXPECT_EQ(w->layer_def(noise).colors[2], Color::rgb(fields.def(noise).colors[2]));
    EXPECT_EQ(w->chip(noise)->dot(), Color::rgb(fields.def(noise).colors[2]));
    EXPECT_EQ(w->layer_def(w->count() - 1).label, "Water");
    EXPECT_EQ(w->layer_def(w->count()).label, "");
    EXPECT_EQ(w->chip(w->count()), nullptr);

    // Traffic has no item yet: no button, and the first group with items shows.
    EXPECT_FALSE(w->group_button("Traffic")->visible());
    EXPECT_EQ(w->group(), "Services");
    EXPECT_TRUE(w->holder("Services")->visible());
    EXPECT_FALSE(w->holder("Environment")->visible());
    EXPECT_TRUE(w->group_button("Services")->is_pressed());
    EXPECT_EQ(w->title()->text(), "Services");
    // The owner's traffic items.
    ASSERT_NE(w->add_to_row("Traffic", std::make_unique<UiWheelItem>("Traffic", "traffic")), nullptr);
    ASSERT_NE(w->add_to_row("Traffic", std::make_unique<UiWheelItem>("Trucks", "trucks")), nullptr);
    EXPECT_EQ(w->add_to_row("Nowhere", std::make_unique<UiWheelItem>("Lost")), nullptr);
    EXPECT_EQ(w->group_items("Traffic"), (Labels{"Traffic", "Trucks"}));
    EXPECT_TRUE(w->group_button("Traffic")->visible());
    // A tap on a group button shows that group alone.
    tap(centre_of(*w->group_button("Environment")));
    EXPECT_EQ(w->group(), "Environment");
    EXPECT_TRUE(w->holder("Environment")->visible());
    EXPECT_FALSE(w->holder("Services")->visible());
    EXPECT_FALSE(w->group_button("Services")->is_pressed());
    EXPECT_TRUE(w->group_button("Environment")->is_pressed());
}

TEST_F(InfoViewsTest, AFlatMapsResourcesShowOnlyWaterAndAnEmptyGroupGoes) {
    InfoViews* w = wheel();
    const int first_extra = fields.count();
    w->show_group("Resources");
    for (int l = 0; l < 4; ++l) w->set_chip_visible(first_extra + l, false);
    EXPECT_EQ(w->group_items("Resources"), Labels{"Water"});
    EXPECT_EQ(w->group(), "Resources");
    EXPECT_TRUE(w->group_button("Resources")->visible());
    // Every item hidden: the button hides and the first other group with items shows.
    w->set_chip_visible(first_extra + 4, false);
    EXPECT_FALSE(w->group_button("Resources")->visible());
    EXPECT_EQ(w->group(), "Services");
    w->set_chip_visible(first_extra + 4, true);
    EXPECT_TRUE(w->group_button("Resources")->visible());
    EXPECT_EQ(w->group(), "Services");
}

TEST_F(InfoViewsTest, TappingPicksAndTappingAgainUnpicks) {
    InfoViews* w = wheel();
    std::vector<int> told;
    w->picked.connect([&](int i) { told.push_back(i); });
    const int crime = fields.index("crime");
    const int garbage = fields.index("garbage");
    tap(disc_of(*w->chip(crime)));
    EXPECT_EQ(w->field(), crime);
    EXPECT_TRUE(w->chip(crime)->is_pressed());
    EXPECT_EQ(w->legend_text(), "Crime");
    tap(disc_of(*w->chip(garbage)));
    EXPECT_EQ(w->field(), garbage);
    EXPECT_FALSE(w->chip(crime)->is_pressed());
    EXPECT_TRUE(w->chip(garbage)->is_pressed());
    tap(disc_of(*w->chip(garbage)));
    EXPECT_EQ(w->field(), -1);
    EXPECT_FALSE(w->chip(garbage)->is_pressed());
    EXPECT_EQ(w->legend_text(), "");
    // An index outside the views picks none.
    for (const int bad : {w->count(), 99, -5}) w->pick(bad);
    EXPECT_EQ(told, (std::vector<int>{crime, garbage, -1, -1, -1, -1}));
}

TEST_F(InfoViewsTest, LaysTheRingOutAroundTheCentre) {
    // Twelve views in one group: 2 pi / 12 apart on the ring.
    std::vector<InfoViews::View> twelve;
    for (int k = 0; k < 12; ++k) twelve.push_back({"V" + std::to_string(k), {}});
    fields = CityFields{};
    InfoViews* w = wheel(twelve);
    EXPECT_EQ(w->group(), "Resources");
    EXPECT_FLOAT_EQ(w->outer_radius(), 140.0f);
    const glm::vec2 c = w->wheel_centre();
    EXPECT_NEAR(c.y, 358.4f, 1e-3);
    EXPECT_EQ(centre_of(*w->hub()), glm::vec2(180.0f, 358.0f));
    EXPECT_EQ(w->hub()->size(), glm::vec2(InfoViews::HUB));
    // The group buttons 72 out in their directions (only Resources has items).
    EXPECT_NEAR(glm::distance(centre_of(*w->group_button("Resources")), c), InfoViews::INNER, 1.0f);
    EXPECT_LT(centre_of(*w->group_button("Resources")).x, c.x);
    const float pi = std::numbers::pi_v<float>;
    for (int k = 0; k < 12; ++k) {
        const glm::vec2 d = disc_of(*w->chip(k)) - c;
        EXPECT_NEAR(glm::length(d), 140.0f, 1.0f) << k;
        const float want = pi - (2.0f * pi / 12.0f) * 5.5f + (2.0f * pi / 12.0f) * static_cast<float>(k);
        EXPECT_NEAR(std::remainder(std::atan2(d.y, d.x) - want, 2.0f * pi), 0.0f, 0.01f) << k;
        // Whole pixels.
        EXPECT_EQ(w->chip(k)->position(), glm::round(w->chip(k)->position())) << k;
    }
    // The title's top at the centre less the radius, the rim and 32.
    EXPECT_TRUE(w->title()->visible());
    EXPECT_NEAR(w->title()->position().y, 358.4f - 140.0f - 44.0f - 32.0f, 1e-3);
    // A screen too short for the title hides it.
    w->set_anchors_preset(engine::ui::Preset::TopLeft);
    w->set_size({400.0f, 400.0f});
    frame();
    EXPECT_FALSE(w->title()->visible());
}

TEST_F(InfoViewsTest, AReleaseOffTheDiscClosesAndOneOnItDoesNot) {
    InfoViews* w = wheel();
    int closes = 0;
    w->closed.connect([&] { ++closes; });
    const glm::vec2 c = w->wheel_centre();
    const float reach = w->outer_radius() + InfoViews::RIM;
    // Inside the disc, between the rings and off every button.
    const glm::vec2 inside = c + glm::vec2(0.0f, -(InfoViews::INNER + w->outer_radius()) / 2.0f) +
                             glm::vec2(40.0f, 0.0f);
    EXPECT_TRUE(press(inside));
    EXPECT_TRUE(release(inside));
    EXPECT_EQ(closes, 0);
    // Just outside the disc: taken, and closed.
    const glm::vec2 outside = c + glm::vec2(0.0f, reach + 6.0f);
    EXPECT_TRUE(press(outside));
    EXPECT_TRUE(release(outside));
    EXPECT_EQ(closes, 1);
    // A finger the same: the map under the wheel never gets it.
    EXPECT_TRUE(finger(0, true, inside));
    EXPECT_TRUE(finger(0, false, inside));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(finger(0, true, outside));
    EXPECT_TRUE(finger(0, false, outside));
    EXPECT_EQ(closes, 2);
    // The close button.
    tap(centre_of(*w->hub()));
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(w->field(), -1);
}

TEST_F(InfoViewsTest, ReopeningShowsThePickedViewsGroupAndFadesIn) {
    InfoViews* w = wheel();
    auto* traffic = w->add_to_row("Traffic", std::make_unique<UiWheelItem>("Traffic", "traffic"));
    const int land = fields.index("land_value");
    w->pick(land);
    w->set_visible(false);
    w->show_group("Services");
    w->set_visible(true);
    EXPECT_EQ(w->group(), "Environment");
    EXPECT_FLOAT_EQ(w->opacity(), 0.0f);
    frame(0.06);
    EXPECT_GT(w->opacity(), 0.0f);
    EXPECT_LT(w->opacity(), 1.0f);
    frame(0.07);
    EXPECT_FLOAT_EQ(w->opacity(), 1.0f);
    // No view picked but a traffic view on: Traffic shows.
    w->pick(-1);
    traffic->set_pressed_no_signal(true);
    w->set_visible(false);
    w->show_group("Resources");
    w->set_visible(true);
    EXPECT_EQ(w->group(), "Traffic");
    // Neither: the group stays.
    traffic->set_pressed_no_signal(false);
    w->set_visible(false);
    w->show_group("Resources");
    w->set_visible(true);
    EXPECT_EQ(w->group(), "Resources");
}

TEST_F(InfoViewsTest, BeforeBindItDrawsOnlyTheDimming) {
    auto* w = add<InfoViews>();
    w->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
    frame();
    EXPECT_EQ(w->count(), 0);
    EXPECT_EQ(w->child_count(), 0u);
    EXPECT_EQ(w->hub(), nullptr);
    EXPECT_FALSE(w->chunk().empty());
    w->pick(0);
    EXPECT_EQ(w->field(), -1);
    // Bound: the disc, the rings and the wedge come on top of the dimming.
    const std::size_t dim = w->chunk().vertices.size();
    w->bind(fields, standard_extras());
    frame();
    EXPECT_GT(w->chunk().vertices.size(), dim);
}

}  // namespace
}  // namespace quarrow
