/*
 * Builds the whole screen in the constructor, where the notices are also read, and ties the back
 * gesture to it while it is open. enter_tree saves the tree's quit setting, and the button and the
 * gesture both end in close(), which puts that setting back.
 */
#include "app/licences/licences_screen.hpp"

#include "app/licences/licence_notices.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/margin_container.hpp"

namespace quarrow {

using engine::ui::Preset;

LicencesScreen::LicencesScreen() : engine::ui::Control(NAME) {
    set_anchors_and_offsets_preset(Preset::FullRect);
    background_ = add<engine::ui::ColorRect>("Background", UiTokens::PANEL_SOLID);
    background_->set_anchors_and_offsets_preset(Preset::FullRect);
    auto* margin = add<engine::ui::MarginContainer>("Margin");
    margin->set_anchors_and_offsets_preset(Preset::FullRect);
    const float pad = UiKit::GUTTER * 2.0f;
    margin->set_margins(pad, pad, pad, pad);
    auto* column = margin->add<engine::ui::VBoxContainer>("Column");
    column->set_separation(UiKit::GUTTER);
    back_ = column->add<engine::ui::Button>("Back", "Back");
    UiKit::menu_row(*back_, "Back", "close");
    back_->set_size_flags_horizontal(engine::ui::SizeFlags::ShrinkBegin);
    text_ = column->add<engine::ui::TextView>(notices(), "Text");
    text_->set_size_flags_vertical(engine::ui::SizeFlags::ExpandFill);
    text_->add_theme_font_size_override("font_size", UiTokens::CAPTION + 2);
    back_->pressed.connect([this] { close(); });
}

std::string LicencesScreen::notices() { return LicenceNotices::notices(LicenceNotices::folder()); }
std::string LicencesScreen::app_notices() { return LicenceNotices::app_notices(LicenceNotices::folder()); }
std::string LicencesScreen::engine_notices() { return LicenceNotices::engine_notices(LicenceNotices::folder()); }

void LicencesScreen::enter_tree() {
    engine::ui::Control::enter_tree();
    // Entering the tree a second time must not save the setting again: it would record this
    // screen's own false, and the app's value would be lost.
    if (switched_ || closed_once_) return;
    // The back gesture closes this screen instead of quitting the app.
    quit_on_back_before_ = tree()->quit_on_go_back();
    tree()->set_quit_on_go_back(false);
    switched_ = true;
}

void LicencesScreen::notification(engine::Notice notice) {
    engine::ui::Control::notification(notice);
    if (notice != engine::Notice::GoBackRequest || closed_once_) return;
    tree()->take_notice();
    close();
}

void LicencesScreen::close() {
    if (closed_once_) return;
    // Set before the signal goes out, so a handler that calls close() again returns at once.
    closed_once_ = true;
    // A screen closed before it entered the tree changed nothing, so there is nothing to put back.
    if (switched_ && tree()) tree()->set_quit_on_go_back(quit_on_back_before_);
    closed.emit();
    queue_free();
}

}  // namespace quarrow
