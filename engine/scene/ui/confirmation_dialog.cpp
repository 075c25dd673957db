/*
 * Puts Cancel first in the accept dialog's button row; pressing it closes the dialog, then emits
 * canceled.
 */
#include "engine/scene/ui/confirmation_dialog.hpp"

#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"

namespace engine::ui {

ConfirmationDialog::ConfirmationDialog(std::string name) : AcceptDialog(std::move(name)) {
    cancel_ = button_row().add<Button>("Cancel", "Cancel");
    cancel_->set_custom_minimum_size({96.0f, 48.0f});
    button_row().move_child(cancel_, 0);
    button_row().set_separation(12.0f);
    cancel_->pressed.connect([this] {
        // Taken before closing, since the dialog may be gone afterwards and canceled with it.
        auto life = this->life();
        close_quietly();
        if (!life.expired()) canceled.emit();
    });
}

}  // namespace engine::ui
