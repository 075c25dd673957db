// The information views as the main scene wires them: the wheel behind the
// Views button, the Traffic and Trucks items, what a picked view puts on the
// map and the legend that names it.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/view/city_look.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "app/city/view/city_traffic_view.hpp"
#include "app/city/view/city_view.hpp"
#include "app/city/view/water_layer.hpp"
#include "app/fields/view/field_overlay.hpp"
#include "app/main/main_scene.hpp"
#include "app/ui/info_views.hpp"
#include "app/ui/legend_pill.hpp"
#include "app/ui/ui_wheel_item.hpp"
#include "app/utilities/city_power.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using Labels = std::vector<std::string>;
using quarrow::testing::MainSceneTest;

class MainSceneViews : public MainSceneTest {
protected:
    // The game on a phone held upright, its start map hilly.
    void SetUp() override {
        open({}, {360, 640});
        ASSERT_FALSE(scene_->city.terrain.flat());
        wheel = scene_->info_views();
        ASSERT_NE(wheel, nullptr);
    }
    int field(const char* name) const { return scene_->city.fields.index(name); }
    bool open_wheel() const { return scene_->hud().is_open(MainHud::VIEWS); }
    std::string legend() const { return scene_->legend_pill()->label_text(); }

    InfoViews* wheel = nullptr;
};

TEST_F(MainSceneViews, TheViewsButtonOpensTheGamesWheel) {
    MainHud& hud = scene_->hud();
    EXPECT_EQ(wheel->parent(), scene_->hud_layer());
    EXPECT_EQ(wheel->index_in_parent() + 1, scene_->hud_layer()->child_count());  // over the HUD
    EXPECT_FALSE(wheel->visible());

    // Every field, the four resource layers and water; services' cover
    // fields after the garbage, crime and electricity fields.
    const CityFields& f = scene_->city.fields;
    EXPECT_EQ(wheel->count(), f.count() + CityTerrain::LAYERS + 1);
    EXPECT_EQ(scene_->water_view(), f.count() + CityTerrain::LAYERS);
    EXPECT_EQ(wheel->group_items("Traffic"), (Labels{"Traffic", "Trucks"}));
    Labels services{"Garbage", "Crime", "Electricity"};
    for (int i = field("electricity") + 1; i < f.count(); ++i) services.push_back(f.def(i).label);
    EXPECT_GT(services.size(), 3u);
    EXPECT_EQ(wheel->group_items("Services"), services);
    EXPECT_EQ(wheel->group_items("Environment"),
              (Labels{"Ground pollution", "Air pollution", "Noise", "Land value", "Water pollution"}));
    EXPECT_EQ(wheel->group_items("Resources"), (Labels{"Fertile land", "Ore", "Oil", "Forest", "Water"}));
    // A resource layer's colours run up to the terrain's colour for it;
    // water's from dry through wet to the pipes'.
    const auto ui = [](const knotwork::Color& c) { return engine::ui::Color(c.r, c.g, c.b, c.a); };
    const knotwork::Color ore = CityTerrainMesh::LAYER_COLOURS[1];
    // Lightened colours are worked out in floats: equal to the last bit or two.
    const auto same = [](const InfoViews::Colors& a, const InfoViews::Colors& b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            const engine::ui::Color& x = a[i];
            const engine::ui::Color& y = b[i];
            if (std::abs(x.r - y.r) > 1e-6f || std::abs(x.g - y.g) > 1e-6f || std::abs(x.b - y.b) > 1e-6f ||
                std::abs(x.a - y.a) > 1e-6f) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(same(wheel->layer_def(f.count() + 1).colors,
                     {ui(knotwork::lightened(ore, 0.6f)), ui(knotwork::lightened(ore, 0.3f)), ui(ore)}));
    EXPECT_EQ(wheel->chip(f.count() + 1)->dot(), ui(ore));
    EXPECT_TRUE(same(wheel->layer_def(scene_->water_view()).colors,
                     {ui(WaterLayer::DRY), ui(knotwork::lightened(WaterLayer::WET, 0.2f)), ui(WaterLayer::PIPE)}));

    // The Views button toggles it; the wheel and the menu are exclusive.
    hud.views_button->set_pressed(true);
    EXPECT_TRUE(wheel->visible());
    EXPECT_TRUE(open_wheel());
    // Over the whole screen.
    frame(0.0);
    EXPECT_EQ(wheel->size(), glm::vec2(360.0f, 640.0f));
    EXPECT_FLOAT_EQ(wheel->outer_radius(), 140.0f);
    EXPECT_NEAR(wheel->wheel_centre().y, 358.4f, 1e-3);
    EXPECT_FLOAT_EQ(wheel->wheel_centre().x, 180.0f);
    EXPECT_NEAR(glm::distance(wheel->hub()->global_rect().position + wheel->hub()->size() / 2.0f,
                              wheel->wheel_centre()), 0.0f, 1.0f);
    // The twelve services' views stand 2 pi / 12 apart on the ring.
    ASSERT_EQ(services.size(), 12u);
    wheel->show_group("Services");
    frame(0.0);
    float last = 0.0f;
    for (int i = field("garbage"), k = 0; i < f.count(); ++i) {
        if (wheel->group_of(i) != "Services") continue;
        const UiWheelItem& item = *wheel->chip(i);
        const glm::vec2 d = item.global_rect().position + glm::vec2(item.size().x / 2.0f, UiWheelItem::DISC / 2.0f) -
                            wheel->wheel_centre();
        EXPECT_NEAR(glm::length(d), 140.0f, 1.0f) << item.label();
        const float a = std::atan2(d.y, d.x);
        const float two_pi = 2.0f * std::numbers::pi_v<float>;
        if (k++ > 0) {
            EXPECT_NEAR(std::remainder(a - last, two_pi), two_pi / 12.0f, 0.01f) << item.label();
        }
        last = a;
    }
    hud.menu_button->set_pressed(true);
    EXPECT_FALSE(wheel->visible());
    EXPECT_FALSE(hud.views_button->is_pressed());
    scene_->open_sheet("views");
    EXPECT_TRUE(wheel->visible());
    EXPECT_FALSE(hud.menu->visible());
    // Its close button closes it.
    wheel->hub()->pressed.emit();
    EXPECT_FALSE(wheel->visible());
    EXPECT_FALSE(hud.views_button->is_pressed());

    // A flat map: the Resources group shows only "Water", and a shown
    // terrain view goes off.
    scene_->show_field(f.count() + 2);
    EXPECT_EQ(scene_->view()->info_layer(), 2);
    scene_->city.set_terrain(CityTerrain{});
    EXPECT_EQ(wheel->group_items("Resources"), Labels{"Water"});
    EXPECT_EQ(wheel->field(), -1);
    EXPECT_EQ(scene_->view()->info_layer(), -1);
    EXPECT_EQ(scene_->legend_pill()->label_text(), "");
    // A field view stays.
    scene_->show_field(field("noise"));
    scene_->city.set_terrain(CityTerrain{});
    EXPECT_EQ(wheel->field(), field("noise"));
    scene_->new_city();
    EXPECT_FALSE(scene_->city.terrain.flat());
    EXPECT_EQ(wheel->group_items("Resources").size(), 5u);
}

TEST_F(MainSceneViews, APickedViewShowsOnTheMapWithItsLegend) {
    const int noise = field("noise");
    const int fields = scene_->city.fields.count();
    struct Case {
        int view;
        int overlay;  // the field overlay's field
        int layer;    // the city view's terrain layer
        bool water;
        const char* legend;
    };
    for (const Case& c : {Case{noise, noise, -1, false, "Noise"}, Case{field("land_value"), field("land_value"), -1, false, "Land value"},
                          Case{fields + 1, -1, 1, false, "Ore"}, Case{scene_->water_view(), -1, -1, true, "Water"},
                          Case{fields + 99, -1, -1, false, ""}, Case{-1, -1, -1, false, ""}}) {
        scene_->set_views_open(true);
        scene_->show_field(c.view);
        SCOPED_TRACE(c.view);
        EXPECT_EQ(scene_->field_overlay()->field(), c.overlay);
        EXPECT_EQ(scene_->field_overlay()->visible(), c.overlay >= 0);
        EXPECT_EQ(scene_->view()->info_layer(), c.layer);
        EXPECT_EQ(scene_->water_layer()->view_on(), c.water);
        EXPECT_EQ(legend(), c.legend);
        const bool shown = std::string(c.legend) != "";
        EXPECT_DOUBLE_EQ(CityLook::map_saturation(), shown ? 0.35 : 1.0);
        // A view closes the wheel, leaving its legend; none leaves the wheel open.
        EXPECT_EQ(open_wheel(), !shown);
        EXPECT_EQ(wheel->chip(c.view) && wheel->chip(c.view)->is_pressed(), shown);
    }
    // The pill's close turns the view off.
    scene_->show_field(noise);
    EXPECT_FLOAT_EQ(scene_->hud().last_layout().notices.top, scene_->hud().last_layout().legend.top + 54.0f);
    scene_->legend_pill()->close_button()->pressed.emit();
    EXPECT_EQ(wheel->field(), -1);
    EXPECT_EQ(scene_->field_overlay()->field(), -1);
    EXPECT_EQ(legend(), "");
    EXPECT_DOUBLE_EQ(CityLook::map_saturation(), 1.0);
}

TEST_F(MainSceneViews, TrafficAndTrucksAreNeverBothOnAndAFieldTurnsThemOff) {
    UiWheelItem* traffic = scene_->traffic_button();
    UiWheelItem* trucks = scene_->trucks_button();
    ASSERT_NE(traffic, nullptr);
    ASSERT_NE(trucks, nullptr);
    CityTrafficView& view = *scene_->traffic_view();
    const int noise = field("noise");

    // Tapping Traffic: the congestion overlay.
    scene_->set_views_open(true);
    traffic->set_pressed(true);
    EXPECT_TRUE(view.congestion_visible());
    EXPECT_EQ(view.mode(), CityTrafficView::CONGESTION);
    EXPECT_FALSE(trucks->is_pressed());
    EXPECT_FALSE(open_wheel());
    EXPECT_EQ(scene_->hud().status_text(), "Traffic: green is free flowing, red is jammed");
    EXPECT_EQ(legend(), "Traffic");
    EXPECT_EQ(scene_->legend_pill()->ends(), (std::pair<std::string, std::string>{"Free", "Jammed"}));
    // Trucks: the vehicle mix, Traffic let go.
    trucks->set_pressed(true);
    EXPECT_TRUE(view.congestion_visible());
    EXPECT_EQ(view.mode(), CityTrafficView::VEHICLES);
    EXPECT_FALSE(traffic->is_pressed());
    EXPECT_EQ(scene_->hud().status_text(), "Trucks: blue is cars, amber is lorries; wider is busier");
    EXPECT_EQ(legend(), "Trucks");
    EXPECT_EQ(scene_->legend_pill()->ends(), (std::pair<std::string, std::string>{"Cars", "Lorries"}));
    // A field turns the overlay off.
    scene_->show_field(noise);
    EXPECT_FALSE(view.congestion_visible());
    EXPECT_FALSE(trucks->is_pressed());
    EXPECT_EQ(legend(), "Noise");
    // The traffic view turns the field off.
    scene_->set_traffic_view(true);
    EXPECT_EQ(wheel->field(), -1);
    EXPECT_EQ(scene_->field_overlay()->field(), -1);
    EXPECT_TRUE(traffic->is_pressed());
    EXPECT_EQ(legend(), "Traffic");
    // Reopened while it shows: the Traffic group.
    wheel->show_group("Environment");
    scene_->set_views_open(true);
    EXPECT_EQ(wheel->group(), "Traffic");
    // Tapping Traffic again turns it off.
    traffic->set_pressed(false);
    EXPECT_FALSE(view.congestion_visible());
    EXPECT_EQ(legend(), "");
    EXPECT_DOUBLE_EQ(CityLook::map_saturation(), 1.0);
    // The pill's close turns the traffic overlay off too.
    scene_->set_traffic_view(true, CityTrafficView::VEHICLES);
    scene_->clear_views();
    EXPECT_FALSE(view.congestion_visible());
    EXPECT_FALSE(trucks->is_pressed());
}

TEST_F(MainSceneViews, TheElectricityViewSaysWhatPowerTheCityHas) {
    City& city = scene_->city;
    ASSERT_FALSE(CityPower::required(city));
    const CityProgression::Milestone* unlocks = city.progression.unlocked_by(CityPower::REQUIRED_KEY);
    ASSERT_NE(unlocks, nullptr);
    const std::string before = "Electricity: not needed until " + unlocks->name;
    EXPECT_EQ(scene_->power_summary(), before);
    scene_->show_field(field("electricity"));
    EXPECT_EQ(scene_->hud().status_text(), before);
    EXPECT_DOUBLE_EQ(scene_->hud().status_time(), 5.0);
    EXPECT_EQ(legend(), "Electricity");

    // Needed: what the plants make, what the buildings want, who goes without.
    ASSERT_TRUE(city.progression.mark_reached(unlocks->id));
    ASSERT_TRUE(CityPower::required(city));
    const CityPower::Totals t = city.power.totals();
    char want[160];
    std::snprintf(want, sizeof want, "Electricity: %.1f MW made, %.1f MW wanted; %lld buildings without power",
                  static_cast<double>(t.supply) / 1000.0, static_cast<double>(t.demand) / 1000.0,
                  static_cast<long long>(t.unpowered));
    EXPECT_EQ(scene_->power_summary(), want);
    EXPECT_EQ(scene_->power_summary(), "Electricity: 0.0 MW made, 0.0 MW wanted; 0 buildings without power");
}

}  // namespace
}  // namespace quarrow
