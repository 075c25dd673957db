// The information views of the main scene: the wheel the player picks a
// view from, the Traffic and Trucks items, what a picked view puts on the
// map (a field overlay, a terrain layer, the water view or the traffic
// overlay) and the legend pill that names it.
#include <cstdio>

#include "app/city/view/city_look.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "app/city/view/city_traffic_view.hpp"
#include "app/city/view/city_view.hpp"
#include "app/city/view/water_layer.hpp"
#include "app/fields/view/field_overlay.hpp"
#include "app/main/main_scene.hpp"
#include "app/ui/info_views.hpp"
#include "app/ui/legend_pill.hpp"
#include "app/ui/ui_tokens.hpp"
#include "app/ui/ui_wheel_item.hpp"
#include "app/utilities/city_power.hpp"

namespace quarrow {

namespace {

constexpr double MAP_SATURATION = 0.35;
constexpr double POWER_SUMMARY_SECONDS = 5.0;

engine::ui::Color ui_color(const knotwork::Color& c) { return {c.r, c.g, c.b, c.a}; }

// The views after the fields: the terrain's resource layers, then water.
std::vector<InfoViews::View> extra_views() {
    // show_field and water_view work out a view from its position, so the order here, terrain
    // layers and then water, must change together with them.
    std::vector<InfoViews::View> out;
    for (int l = 0; l < CityTerrain::LAYERS; ++l) {
        const knotwork::Color c = CityTerrainMesh::LAYER_COLOURS[static_cast<std::size_t>(l)];
        // The three legend colours run from pale to full: lightened by 0.6, by 0.3, then the
        // layer's own colour.
        out.push_back({std::string(CityTerrain::LAYER_NAMES[static_cast<std::size_t>(l)]),
                       {ui_color(knotwork::lightened(c, 0.6f)), ui_color(knotwork::lightened(c, 0.3f)), ui_color(c)}});
    }
    out.push_back({"Water",
                   {ui_color(WaterLayer::DRY), ui_color(knotwork::lightened(WaterLayer::WET, 0.2f)),
                    ui_color(WaterLayer::PIPE)}});
    return out;
}

}  // namespace

void MainScene::add_info_views() {
    auto traffic = std::make_unique<UiWheelItem>("Traffic", "traffic");
    traffic->set_name("Traffic");
    traffic->toggled.connect([this](bool on) { set_traffic_view(on, CityTrafficView::CONGESTION); });
    auto trucks = std::make_unique<UiWheelItem>("Trucks", "trucks");
    trucks->set_name("Trucks");
    trucks->toggled.connect([this](bool on) { set_traffic_view(on, CityTrafficView::VEHICLES); });

    auto wheel = std::make_unique<InfoViews>();
    wheel->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
    wheel->set_theme(UiTokens::theme());
    // Starts hidden; the sheet callback below shows and hides it along with the HUD's VIEWS sheet.
    wheel->set_visible(false);
    info_views_ = hud_layer_->add_child(std::move(wheel));
    info_views_->bind(city.fields, extra_views());
    traffic_button_ = info_views_->add_to_row("Traffic", std::move(traffic));
    trucks_button_ = info_views_->add_to_row("Traffic", std::move(trucks));
    info_views_->picked.connect([this](int i) { show_field(i); });
    info_views_->closed.connect([this] { set_views_open(false); });
    hud_->set_sheet(MainHud::VIEWS, [this](bool on) { info_views_->set_visible(on); });
}

// Goes through the HUD instead of hiding the wheel directly, so the HUD's record of the open sheet
// stays right.
void MainScene::set_views_open(bool on) { hud_->set_open(MainHud::VIEWS, on); }

// The index after the fields and the terrain layers. With 5 fields and 3 layers, the fields are 0
// to 4, the layers 5 to 7 and water is 8.
int MainScene::water_view() const { return city.fields.count() + CityTerrain::LAYERS; }

std::string MainScene::power_summary() const {
    if (!CityPower::required(city)) {
        // The lookup can find no milestone that unlocks the key, and the sentence then falls back
        // to "a milestone".
        const CityProgression::Milestone* m = city.progression.unlocked_by(CityPower::REQUIRED_KEY);
        return "Electricity: not needed until " + (m ? m->name : std::string("a milestone"));
    }
    const CityPower::Totals t = city.power.totals();
    char text[160];
    // The totals are divided by 1000 to give megawatts, so a supply of 12500 prints as "12.5 MW
    // made". snprintf cuts the text to fit the buffer.
    std::snprintf(text, sizeof text, "Electricity: %.1f MW made, %.1f MW wanted; %lld buildings without power",
                  static_cast<double>(t.supply) / 1000.0, static_cast<double>(t.demand) / 1000.0,
                  static_cast<long long>(t.unpowered));
    return text;
}

void MainScene::show_field(int i) {
    // The wheel's pick normalises the choice and calls back with it.
    if (info_views_->field() != i) {
        // pick() comes back here through the picked signal with the wheel's own index, and that
        // inner call does the work. Without the return it would be done twice.
        info_views_->pick(i);
        return;
    }
    const int fields = city.fields.count();
    // Traffic and a picked view exclude each other. Switching traffic off does not call pick(), so
    // this cannot loop back.
    if (i >= 0 && traffic_view_->congestion_visible()) set_traffic_view(false);
    // Each layer gets its own index or -1 to hide it. With 5 fields and 3 layers, i = 6 hides the
    // field overlay, shows terrain layer 6 - 5 = 1 and leaves water off.
    field_overlay_->show_field(i < fields ? i : -1);
    view_->set_info_layer(i >= fields && i < fields + CityTerrain::LAYERS ? i - fields : -1);
    water_layer_->show_view(i == water_view());
    if (i >= 0 && i == city.fields.index(CityPower::FIELD)) show(power_summary(), POWER_SUMMARY_SECONDS);
    update_view_look();
    // Picking a view closes the wheel so the map can be seen; clearing one leaves it as it was.
    if (i >= 0) set_views_open(false);
}

void MainScene::set_traffic_view(bool on, CityTrafficView::Mode mode) {
    // Both buttons are set from the one mode, so choosing Trucks releases Traffic. No signal is
    // sent, as their toggled handlers call this method.
    traffic_button_->set_pressed_no_signal(on && mode == CityTrafficView::CONGESTION);
    trucks_button_->set_pressed_no_signal(on && mode == CityTrafficView::VEHICLES);
    if (on) {
        // The flows are brought up to date before the overlay is shown, so it does not open on old
        // figures.
        flows.ensure_fresh();
        traffic_view_->set_mode(mode);
    }
    traffic_view_->set_congestion_visible(on);
    // This reaches show_field(-1), whose i >= 0 test leaves the traffic overlay just shown alone.
    if (on && info_views_->field() >= 0) info_views_->pick(-1);
    update_view_look();
    if (!on) return;
    set_views_open(false);
    show(mode == CityTrafficView::VEHICLES ? "Trucks: blue is cars, amber is lorries; wider is busier"
                                           : "Traffic: green is free flowing, red is jammed");
}

void MainScene::clear_views() {
    if (info_views_->field() >= 0) info_views_->pick(-1);
    if (traffic_view_->congestion_visible()) set_traffic_view(false);
    update_view_look();
}

void MainScene::update_view_look() {
    // The wheel may not have been made yet, which counts as no view picked. A picked view comes
    // before traffic, so the pill names one thing at a time.
    const int picked = info_views_ ? info_views_->field() : -1;
    const bool traffic = traffic_view_->congestion_visible();
    if (picked >= 0) {
        const InfoViews::View v = info_views_->layer_def(picked);
        legend_pill_->show_legend(v.label, v.colors);
    } else if (traffic && traffic_view_->mode() == CityTrafficView::VEHICLES) {
        legend_pill_->show_legend("Trucks", {UiTokens::ZONE_SHOPS, UiTokens::ZONE_SHOPS, UiTokens::ZONE_INDUSTRY}, "Cars",
                                  "Lorries");
    } else if (traffic) {
        legend_pill_->show_legend("Traffic", {UiTokens::POSITIVE, UiTokens::WARNING, UiTokens::NEGATIVE}, "Free",
                                  "Jammed");
    } else {
        legend_pill_->set_visible(false);
    }
    // The map is muted exactly while a legend is up, so the overlay colours stand out, and gets
    // its full colour back with the legend gone.
    CityLook::set_map_saturation(legend_pill_->visible() ? MAP_SATURATION : 1.0);
    // The pill may have come, gone or changed its width, so the HUD is laid out again.
    if (started_) layout_hud();
}

}  // namespace quarrow
