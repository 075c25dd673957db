/*
 * Asks for a birth month and year, turns them into an age band and hands over to the scene that
 * main_scene_ makes. The controls are built in the constructor, but filled and connected only in
 * ready(), which skips that when a band is already stored. The item ids carry the data: the month
 * number and the year itself, with 0 for the placeholders. Each choice is turned into a band
 * afresh, which enables Continue and is worked out once more before it is stored. Both ways on
 * check that this is still the current scene, so a late call cannot replace another one.
 */
#include "app/privacy/first_launch.hpp"

#include <algorithm>
#include <array>

#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/center_container.hpp"
#include "engine/scene/ui/color_rect.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace quarrow {

namespace {

constexpr std::array<const char*, 12> MONTHS = {"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};
constexpr float CARD_WIDTH = 360.0f;
constexpr float CARD_PAD = 16.0f;

}  // namespace

using engine::ui::Preset;
namespace SizeFlags = engine::ui::SizeFlags;

FirstLaunch::FirstLaunch(SceneMaker main_scene, PrivacySettings::YearMonth today)
    : engine::ui::Control("FirstLaunch"), main_scene_(std::move(main_scene)), today_(today) {
    // Built here and not in ready(), so the accessors give real controls as soon as the object
    // exists.
    build();
}

void FirstLaunch::build() {
    set_anchors_and_offsets_preset(Preset::FullRect);
    add<engine::ui::ColorRect>("Background", UiTokens::PANEL_SOLID)->set_anchors_and_offsets_preset(Preset::FullRect);
    auto* centre = add<engine::ui::CenterContainer>("Centre");
    centre->set_anchors_and_offsets_preset(Preset::FullRect);
    auto* card = centre->add<engine::ui::PanelContainer>("Card");
    card->add_theme_stylebox_override("panel", UiTokens::box(UiTokens::RAISED, UiTokens::R_PANEL, CARD_PAD));
    auto* column = card->add<engine::ui::VBoxContainer>("Column");
    column->set_separation(12.0f);
    // Kept for size_changed(), which narrows this column on small screens.
    column_ = column;
    column->set_custom_minimum_size({CARD_WIDTH, 0.0f});
    column->add_child(UiKit::label(TITLE, UiTokens::TITLE))->set_name("Title");
    auto* question = column->add_child(UiKit::label(QUESTION, UiTokens::BODY, 0.85f));
    question->set_name("Question");
    question->set_autowrap(engine::ui::TextWrap::Word);
    auto* pickers = column->add<engine::ui::HBoxContainer>("Pickers");
    pickers->set_separation(8.0f);
    month_ = pickers->add<engine::ui::OptionButton>("Month");
    year_ = pickers->add<engine::ui::OptionButton>("Year");
    for (auto* picker : {month_, year_}) {
        picker->set_unique_name(true);
        picker->set_size_flags_horizontal(SizeFlags::ExpandFill);
        picker->set_custom_minimum_size({0.0f, UiKit::TOUCH});
        picker->set_focus_mode(engine::ui::FocusMode::None);
    }
    privacy_ = column->add<engine::ui::LinkButton>("Privacy policy", "", "Privacy");
    privacy_->set_unique_name(true);
    privacy_->set_size_flags_horizontal(SizeFlags::ShrinkBegin);
    privacy_->add_theme_color_override("font_color", UiTokens::INK_2);
    continue_ = UiKit::card_button(*column, "Continue", UiTokens::ACCENT, UiTokens::INK_ON_ACCENT, UiKit::TOUCH);
    continue_->set_name("Continue");
    continue_->set_unique_name(true);
}

void FirstLaunch::ready() {
    // 1. A band is stored: straight on to the main scene.
    if (!PrivacySettings::needs_first_launch()) {
        // Deferred: the tree makes this its current scene only after ready.
        call_deferred([this] {
            // Checked when the deferred call runs, as the scene may have been changed in the
            // meantime.
            if (tree()->current_scene() == this) go_on();
        });
        // The pickers stay empty and Continue stays unconnected on this path, since the screen is
        // about to be left.
        return;
    }
    // 2. The pickers: a disabled placeholder chosen at first, then the months
    //    and the years from this one back MAX_AGE_YEARS.
    set_theme(UiTokens::theme());
    month_->add_item("Month", 0);
    // The id is the calendar month, 1 to 12, while the array starts at 0, hence m - 1. band_for
    // takes the id as it is.
    for (int m = 1; m <= 12; ++m) month_->add_item(MONTHS[static_cast<std::size_t>(m - 1)], m);
    year_->add_item("Year", 0);
    // Both ends are included: with today in 2030 and a limit of 120, the list runs from 2030 down
    // to 1910, the same years band_for accepts.
    for (int y = today_.year; y >= today_.year - PrivacySettings::MAX_AGE_YEARS; --y) {
        year_->add_item(std::to_string(y), y);
    }
    for (auto* picker : {month_, year_}) {
        // A disabled placeholder cannot be picked again once the player has chosen a real entry.
        picker->set_item_disabled(0, true);
        picker->select(0);
        picker->item_selected.connect([this](int) { choices_changed(); });
    }
    privacy_->set_uri(PrivacySettings::privacy_url());
    continue_->pressed.connect([this] { confirm(); });
    // Sets the first state of Continue: the placeholders have id 0, which gives no band, so the
    // button starts disabled.
    choices_changed();
}

void FirstLaunch::size_changed() {
    engine::ui::Control::size_changed();
    // The card's padding and the gutter are taken off on both sides. If GUTTER were 12, a width of
    // 340 would leave 340 - 2 * (16 + 12) = 284. The clamp keeps a tiny window from giving a
    // negative width and a wide one from passing CARD_WIDTH.
    const float room = size().x - 2.0f * (CARD_PAD + UiKit::GUTTER);
    column_->set_custom_minimum_size({std::clamp(room, 0.0f, CARD_WIDTH), 0.0f});
}

std::string FirstLaunch::chosen_band() const {
    // With only one picker set there is still no band: month 0 is out of range, and year 0 lies
    // further back than MAX_AGE_YEARS.
    return PrivacySettings::band_for(year_->selected_id(), month_->selected_id(), today_);
}

void FirstLaunch::choices_changed() { continue_->set_disabled(chosen_band().empty()); }

void FirstLaunch::confirm() {
    const std::string band = chosen_band();
    // confirm() is public and can be called without the button, and complete_first_launch must not
    // be given an empty band.
    if (band.empty()) return;
    // A failed write is logged; the player plays on and is asked again next time.
    (void)PrivacySettings::complete_first_launch(band);
    if (tree() && tree()->current_scene() == this) go_on();
}

// The next scene is made only here, so nothing of it exists while the question is open. Without a
// maker the screen simply stays.
void FirstLaunch::go_on() {
    if (main_scene_ && tree()) tree()->change_scene(main_scene_());
}

}  // namespace quarrow
