/*
 * Builds a settings column in two stages: a factory makes the named rows, and entering the tree
 * finds them by name, inserts the graphics chips and connects the presses. A row that is not found
 * is skipped while the rest are still wired. The level stored by GameSettings decides which chip
 * is down, and a press is compared with it before it is stored and announced. The other presses
 * open a legal page or leave as signals for the owner to act on.
 */
#include "app/settings/settings_panel.hpp"

#include <algorithm>

#include "app/legal/legal_links.hpp"
#include "app/privacy/privacy_settings.hpp"
#include "app/settings/game_settings.hpp"
#include "app/settings/graphics_quality.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"

namespace quarrow {

using engine::ui::Button;
using engine::ui::LinkButton;

SettingsPanel::SettingsPanel() : engine::ui::VBoxContainer("Settings") {}

std::unique_ptr<SettingsPanel> SettingsPanel::make() {
    auto panel = std::make_unique<SettingsPanel>();
    auto row = [&panel](const char* name, const char* text) {
        auto* b = panel->add<Button>(text, name);
        // ready() looks the row up by this unique name, so the two spellings must stay equal.
        b->set_unique_name(true);
    };
    row("Privacy", "Privacy policy");
    row("Terms", "Terms of use");
    row("AskAge", "Ask my age again");
    auto* link = panel->add<LinkButton>("Licences", "", "Licences");
    link->set_unique_name(true);
    link->set_size_flags_horizontal(engine::ui::SizeFlags::ShrinkBegin);
    link->set_custom_minimum_size({0.0f, UiKit::TOUCH});
    return panel;
}

void SettingsPanel::ready() {
    privacy_ = engine::ui::find_unique_as<Button>(*this, "Privacy");
    terms_ = engine::ui::find_unique_as<Button>(*this, "Terms");
    ask_age_button_ = engine::ui::find_unique_as<Button>(*this, "AskAge");
    licences_link_ = engine::ui::find_unique_as<LinkButton>(*this, "Licences");

    // 1. The graphics box, right before "Privacy".
    auto box = std::make_unique<engine::ui::VBoxContainer>("Graphics");
    box->add_child(UiKit::label("Graphics"));
    auto* chips = box->add<engine::ui::HBoxContainer>("Levels");
    chips->set_separation(CHIP_GAP);
    auto group = std::make_shared<engine::ui::ButtonGroup>();
    for (int q = 0; q < GraphicsQuality::LEVELS; ++q) {
        auto* c = chips->add_child(UiKit::chip(std::string(GraphicsQuality::NAMES[static_cast<std::size_t>(q)])));
        c->set_name(std::string(GraphicsQuality::NAMES[static_cast<std::size_t>(q)]));
        c->set_button_group(group);
        c->set_focus_mode(engine::ui::FocusMode::None);
        c->set_size_flags_horizontal(engine::ui::SizeFlags::ExpandFill);
        // Switching chips can report one going off as well as one going on; reacting to the latter
        // alone passes choose() the new level. q is captured by value because the press comes long
        // after the loop.
        c->toggled.connect([this, q](bool on) {
            if (on) choose(q);
        });
        chips_[static_cast<std::size_t>(q)] = c;
    }
    // Equal widths: each at least as wide as the widest.
    float widest = 0.0f;
    // Measured in a loop of its own because the widest is known only once the chips exist: minimum
    // widths of 40, 62 and 44 make all three 62.
    for (auto* c : chips_) widest = std::max(widest, c->minimum_size().x);
    for (auto* c : chips_) c->set_custom_minimum_size({widest, c->custom_minimum_size().y});
    caption_ = box->add_child(UiKit::label(CAPTION, UiTokens::CAPTION, 0.7f));
    caption_->set_name("Caption");
    auto* graphics = add_child(std::move(box));
    // Without "Privacy" the box stays where add_child() put it.
    if (privacy_) move_child(graphics, privacy_->index_in_parent());

    // 2. The stored level's chip.
    refresh();

    // 3. The legal pages, as menu rows.
    if (privacy_) {
        UiKit::menu_row(*privacy_, std::string(privacy_->text()), "info");
        privacy_->pressed.connect([] { (void)LegalLinks::open_privacy(); });
    }
    if (terms_) {
        UiKit::menu_row(*terms_, std::string(terms_->text()), "info");
        terms_->pressed.connect([] { (void)LegalLinks::open_terms(); });
    }
    // 4. Ask the age again: the band goes first.
    if (ask_age_button_) {
        ask_age_button_->pressed.connect([this] {
            (void)PrivacySettings::reset_age_band();
            ask_age.emit();
        });
    }
    // 5. The licences.
    if (licences_link_) {
        licences_link_->add_theme_color_override("font_color", UiTokens::INK_2);
        licences_link_->pressed.connect([this] { licences.emit(); });
    }
}

// Pressing without signals keeps this from coming back through choose(). Before ready() the chips
// are null and are passed over; a stored level outside 0 to 2 leaves all three up.
void SettingsPanel::refresh() {
    const int stored = GameSettings::graphics_quality();
    for (int q = 0; q < GraphicsQuality::LEVELS; ++q) {
        if (auto* c = chips_[static_cast<std::size_t>(q)]) c->set_pressed_no_signal(q == stored);
    }
}

void SettingsPanel::choose(int q) {
    // 6. The level already stored: nothing to write or apply.
    if (q == GameSettings::graphics_quality()) return;
    (void)GameSettings::set_graphics_quality(q);
    // Sent after the store, so a listener that reads GameSettings is not handed the level from
    // before the write.
    quality_changed.emit(q);
}

}  // namespace quarrow
