// The map-side half of the main scene: the speed control, the notices, land
// mode with its prompt, chip and overlay, the building card, the legend and
// the figures of the top strip.
#include <algorithm>
#include <cmath>

#include "app/city/view/city_problem_icons.hpp"
#include "app/economy/city_demand.hpp"
#include "app/main/main_scene.hpp"
#include "app/services/city_happiness.hpp"
#include "app/ui/building_card.hpp"
#include "app/ui/land_overlay.hpp"
#include "app/ui/land_prompt.hpp"
#include "app/ui/legend_pill.hpp"
#include "app/ui/notices.hpp"
#include "app/ui/speed_control.hpp"
#include "app/ui/top_strip.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"

namespace quarrow {

namespace SizeFlags = engine::ui::SizeFlags;

namespace {

std::string dollars(std::int64_t n) { return "$" + UiKit::thousands(n); }

}  // namespace

// Each widget is set up while a unique_ptr still owns it, then moved into the HUD. The members
// keep only plain pointers, so the HUD must go on holding these widgets while the scene uses them.
// Signals are connected last, once the members their handlers read have been set.
void MainScene::add_progression_ui() {
    auto speed = std::make_unique<SpeedControl>();
    speed->bind(sim);
    (void)hud_->set_speed_control(std::move(speed));

    auto stack = std::make_unique<Notices>();
    stack->set_size_flags_horizontal(SizeFlags::ShrinkCenter);
    notices_ = hud_->notices_holder->add_child(std::move(stack));
    // The key is the sheet name a notice was pushed with, such as the "menu" that milestone_notice
    // sets.
    notices_->opened.connect([this](const std::string& key) { open_sheet(key); });

    auto done = std::make_unique<engine::ui::Button>("", "LandDone");
    UiKit::setup(*done, "Done buying land", "close", UiKit::CHIP_ICON, UiTokens::BODY);
    done->add_theme_stylebox_override("normal", UiKit::panel_box(UiTokens::R_ROUND, 0.0f));
    done->set_custom_minimum_size({0.0f, UiKit::TOUCH});
    done->set_size_flags_horizontal(SizeFlags::ShrinkCenter);
    // Hidden until set_land_mode(true) shows it; the same call with false hides it again.
    done->set_visible(false);
    land_done_ = hud_->land_done_holder->add_child(std::move(done));
    land_done_->pressed.connect([this] { set_land_mode(false); });
    // Asks the button itself on each call, so the HUD needs no flag of its own that could fall out
    // of step with set_land_mode.
    hud_->land_done_shown = [this] { return land_done_->visible(); };

    auto prompt = std::make_unique<LandPrompt>();
    prompt->set_size_flags_horizontal(SizeFlags::ShrinkCenter);
    land_prompt_ = hud_->land_prompt_holder->add_child(std::move(prompt));
    land_prompt_->buy.connect([this](CityProgression::Tile t) { (void)buy_land(t); });

    auto card = std::make_unique<BuildingCard>();
    card->bind(city, &sim);
    // Passed by address, so card_info_ must stay in place for as long as the card may use it.
    card->set_info_hook(&card_info_);
    card->set_size_flags_horizontal(SizeFlags::ShrinkCenter);
    building_card_ = hud_->card_holder->add_child(std::move(card));

    land_overlay_ = add<LandOverlay>();

    // The city's signals are not owned by the widgets made here, so the links to them are kept in
    // links_ with the scene.
    links_.push_back(city.progression.milestone_reached.connect_scoped(
        [this](std::int32_t i) { milestone_notice(i); }));
    links_.push_back(city.decline.warned.connect_scoped([this](BuildingId, UtilitySet lacks) { decline_notice(lacks); }));
    links_.push_back(city.fire.fire_started.connect_scoped([this](BuildingId) { fire_started_notice(); }));
    links_.push_back(city.fire.fire_ended.connect_scoped(
        [this](BuildingId, ServiceFire::Outcome outcome, BuildingId) { fire_ended_notice(outcome); }));
    // Changes that arrive outside land mode are skipped, because set_land_mode refreshes the
    // overlay itself on the way in.
    links_.push_back(city.progression.changed.connect_scoped([this] {
        if (land_mode_) (void)land_overlay_->refresh(city);
    }));
}

// ---------------------------------------------------------------- sheets

void MainScene::open_sheet(const std::string& key) {
    // A key that names no sheet, or a sheet the HUD has not been given, is ignored without a
    // message.
    const std::optional<MainHud::Sheet> sheet = MainHud::sheet_named(key);
    if (sheet && hud_->has_sheet(*sheet)) hud_->set_open(*sheet, true);
}

// ---------------------------------------------------------------- land mode

void MainScene::set_land_mode(bool on) {
    land_mode_ = on;
    // Set without a signal, so that changing the mode from code does not come back through the
    // button as a second change.
    land_button_->set_pressed_no_signal(on);
    land_done_->set_visible(on);
    if (on) hud_->set_menu_open(false);
    land_overlay_->set_visible(on);
    // Closed on the way in as well as out, so a prompt for an earlier tile never carries over into
    // the new state.
    land_prompt_->close();
    // The Done button has just appeared or gone, which changes the room in the HUD; before the
    // scene has started there is no layout to redo.
    if (started_) layout_hud();
    if (!on) return;
    close_transient(DRAFT | JUNCTION);
    // The count picks the hint below, and the order of the cases matters: a flat map first, then
    // nothing left for sale, then a tile that can be bought now, and last the reason why none can.
    const int for_sale = land_overlay_->refresh(city);
    const CityProgression& p = city.progression;
    if (city.terrain.flat()) {
        show("This map has no land to buy");
    } else if (for_sale == 0) {
        show("The city owns all the land around it");
    } else if (p.tile_available(city.terrain)) {
        show("Tap an outlined tile to buy it");
    } else {
        // front() needs a list with something in it, so the for_sale == 0 case has to be dealt
        // with before this one. The first tile's reason stands for them all.
        show(p.tile_check(city.terrain, city.money, CityProgression::tiles_for_sale(city.terrain).front()).reason);
    }
}

// Only checks the tile; nothing is bought until the prompt's buy signal reaches buy_land. The
// state and the price text come from one check, so they agree.
void MainScene::show_land(CityProgression::Tile tile) {
    const auto check = city.progression.tile_check(city.terrain, city.money, tile);
    land_prompt_->show_for(tile, check, dollars(check.price));
}

// buy_tile decides afresh, since the money may have changed while the prompt was open. A refusal
// shows its reason and leaves the prompt up; the result is returned either way for callers that
// need it.
CityProgression::TileCheck MainScene::buy_land(CityProgression::Tile tile) {
    const CityProgression::TileCheck bought = city.buy_tile(tile);
    if (!bought.ok) {
        show(bought.reason);
        return bought;
    }
    land_prompt_->close();
    (void)notices_->push({.title = "Land bought: " + dollars(bought.price), .icon = "land", .tint = UiTokens::ACCENT});
    (void)land_overlay_->refresh(city);
    return bought;
}

// ---------------------------------------------------------------- notices

void MainScene::milestone_notice(std::int32_t index) {
    const auto& all = city.progression.milestones;
    // The sign is tested before the cast, so a negative index is turned away as such and not as a
    // huge unsigned number.
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return;
    const CityProgression::Milestone& m = all[static_cast<std::size_t>(index)];
    std::string body = "Population " + UiKit::thousands(m.population) + ". Reward " + dollars(m.reward) + ".";
    if (!m.unlocks.empty()) {
        std::string names;
        // The separator goes in before every name but the first, so unlocks labelled A and B read
        // "Unlocked: A, B."
        for (const auto& key : m.unlocks) names += (names.empty() ? "" : ", ") + CityProgression::label(key);
        body += "\nUnlocked: " + names + ".";
    }
    std::string sheet;
    // Both tests are needed: the milestone must grant tiles, and there must be one that can be
    // bought now. Otherwise the notice does not send the player to the menu.
    if (m.tiles > 0 && city.progression.tile_available(city.terrain)) {
        body += "\nNew land for sale: open the menu and tap Buy land.";
        sheet = "menu";
    }
    (void)notices_->push(
        {.title = "Milestone: " + m.name, .text = body, .sheet = sheet, .icon = "upgrade", .tint = UiTokens::ACCENT});
    show("Milestone reached: " + m.name);
}

void MainScene::decline_notice(UtilitySet lacks) {
    // A negative cell means there is no icon for what is lacking, and so no notice. The cell is
    // also the key of the waiting time below, so buildings with the same problem share one
    // warning.
    const int cell = CityProblemIcons::icon_for(lacks);
    if (cell < 0) return;
    const std::int64_t now = city.tick_count;
    // A tick count that went back (a new city, a load) warns again.
    if (const auto last = warned_at_.find(cell);
        last != warned_at_.end() && now >= last->second && now < last->second + CityProblemIcons::WARN_GAP)
        return;
    // Only a warning that is really shown restarts the wait. With a last warning at tick 100,
    // further ones stay quiet until 100 + WARN_GAP, where the next is let through; at tick 40
    // after a load, 40 < 100 warns at once.
    warned_at_[cell] = now;
    const CityProblemIcons::Warning w = CityProblemIcons::warning(cell);
    (void)notices_->push({.title = std::string(w.title),
                          .text = std::string(w.text),
                          .icon = std::string(CityProblemIcons::ICONS[static_cast<std::size_t>(cell)]),
                          .tint = UiTokens::WARNING});
}

// ---------------------------------------------------------------- figures

float MainScene::milestone_progress() {
    const CityProgression& p = city.progression;
    const CityProgression::Milestone* next = p.next_milestone();
    // With no milestone left to reach there is no span to measure, and -1 says so.
    if (next == nullptr) return -1.0f;
    // The span starts at the largest population among the reached milestones, or 0 before the
    // first. With 100 and 500 reached and 1000 next, it runs from 500 to 1000. Taking the maximum
    // means the order of the list does not matter.
    std::int64_t from = 0;
    for (const auto& m : p.milestones) {
        if (p.is_reached(m.id)) from = std::max(from, m.population);
    }
    return TopStrip::milestone_progress(city.population(), from, next->population);
}

void MainScene::update_stats() {
    // Cleared before the early return, so a pending update counts as handled even when there is no
    // strip to show it.
    stats_due_.clear();
    if (!top_strip_) return;
    Figures now;
    now.money = city.money;
    // Turns the income of one step into a rate. llround takes halves away from zero, so an income
    // of -5 over a STEP of 2 would give -2.5 and show as -3.
    now.rate = static_cast<std::int64_t>(std::llround(sim.last_income / CitySim::STEP));
    now.population = city.population();
    // A dash until the households' first whole cohort pass has been scored.
    now.happiness = static_cast<int>(CityHappiness::score(city));
    now.progress = milestone_progress();
    // shown_ is empty at first, so the first call always fills the strip; after that only a
    // changed figure does. A new figure must take part in the comparison of Figures or its changes
    // will not show.
    if (!shown_ || *shown_ != now) {
        shown_ = now;
        top_strip_->set_values(now);
    }
    // The demand bars are not part of Figures, so they are set on every call.
    top_strip_->demand().set_values(CityDemand::bars(city));
    // A shown building card, like the budget and statistics panels once they
    // exist, refreshes itself on the same changes (CityPanel); a tool in hand
    // closes it.
    if (building_card_ && building_card_->visible() && tool.mode != RoadTool::NONE) close_transient(CARD);
}

}  // namespace quarrow
