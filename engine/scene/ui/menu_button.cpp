/*
 * Toggles a child pop-up menu from a click, emitting about_to_popup before opening so that
 * listeners can still fill or change the items.
 */
#include "engine/scene/ui/menu_button.hpp"

namespace engine::ui {

MenuButton::MenuButton(std::string text, std::string name) : Button(std::move(text), std::move(name)) {
    popup_ = add<PopupMenu>("Popup");
}

void MenuButton::show_popup() {
    about_to_popup.emit();
    popup_->popup_below(*this, size().x);
}

void MenuButton::on_clicked() {
    if (popup_->is_open()) {
        popup_->close();
    } else {
        show_popup();
    }
}

}  // namespace engine::ui
