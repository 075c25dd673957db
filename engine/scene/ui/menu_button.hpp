#pragma once
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/popup_menu.hpp"

namespace engine::ui {

// A button that opens its pop-up menu below itself when tapped.
class MenuButton : public Button {
public:
    explicit MenuButton(std::string text = {}, std::string name = {});
    PopupMenu& popup() { return *popup_; }
    const PopupMenu& popup() const { return *popup_; }
    void show_popup();

    Signal<> about_to_popup;

    std::string_view class_theme_type() const override { return "MenuButton"; }
    std::vector<std::string_view> base_theme_types() const override { return {"Button"}; }

protected:
    void on_clicked() override;

private:
    PopupMenu* popup_;
};

}  // namespace engine::ui
