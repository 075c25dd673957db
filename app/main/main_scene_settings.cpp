// The main scene's settings: the "Settings" menu row and sheet, the
// graphics level applied at once, asking the age again and the licences.
#include "app/licences/licences_screen.hpp"
#include "app/main/main_scene.hpp"
#include "app/settings/graphics_quality.hpp"
#include "app/settings/settings_panel.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/scroll_container.hpp"

namespace quarrow {

void MainScene::add_settings_ui() {
    auto panel = SettingsPanel::make();
    panel->set_size_flags_horizontal(engine::ui::SizeFlags::ExpandFill);
    // Taken before the panel is moved into the scroll container, after which the local pointer is
    // empty.
    settings_panel_ = panel.get();
    auto scroll = std::make_unique<engine::ui::ScrollContainer>("SettingsScroll");
    scroll->set_horizontal_mode(engine::ui::ScrollContainer::ScrollMode::Disabled);
    scroll->add_child(std::move(panel));
    // Refreshed on each opening, so the panel shows the current settings and not those from when
    // it was built.
    settings_sheet_ = hud_->add_sheet(MainHud::SETTINGS, std::move(scroll), [this](bool on) {
        if (on) settings_panel_->refresh();
    });
    links_.push_back(settings_panel_->ask_age.connect_scoped([this] { ask_age_again(); }));
    links_.push_back(settings_panel_->licences.connect_scoped([this] { (void)open_licences(); }));
    // tree() is read when the signal comes and dereferenced, so the scene must be in a tree by
    // then.
    links_.push_back(settings_panel_->quality_changed.connect_scoped(
        [this](int q) { GraphicsQuality::apply(q, *tree(), view_); }));
}

// The draft is closed and the city saved before the scene change, because the change replaces this
// scene. Without a first_launch maker, or when another scene is current, it stops after the save.
void MainScene::ask_age_again() {
    close_transient(DRAFT);
    (void)autosave_.save_now();
    if (options_.first_launch && tree() && tree()->current_scene() == this) {
        tree()->change_scene(options_.first_launch());
    }
}

// An open screen is handed back, so repeated taps do not stack copies. One that is already closing
// does not count, and a new one is made.
LicencesScreen* MainScene::open_licences() {
    if (auto* shown = hud_layer_->find<LicencesScreen>(LicencesScreen::NAME, false); shown && !shown->closing()) {
        return shown;
    }
    auto screen = std::make_unique<LicencesScreen>();
    screen->set_theme(UiTokens::theme());
    screen->background()->set_color(UiTokens::PANEL_SOLID);
    return hud_layer_->add_child(std::move(screen));
}

}  // namespace quarrow
