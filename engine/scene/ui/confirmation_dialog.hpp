#pragma once
#include "engine/scene/ui/accept_dialog.hpp"

namespace engine::ui {

// An AcceptDialog with a Cancel button before OK.
class ConfirmationDialog : public AcceptDialog {
public:
    explicit ConfirmationDialog(std::string name = {});
    Button& cancel_button() { return *cancel_; }

    std::string_view class_theme_type() const override { return "ConfirmationDialog"; }
    std::vector<std::string_view> base_theme_types() const override { return {"AcceptDialog", "Window"}; }

private:
    Button* cancel_;
};

}  // namespace engine::ui
