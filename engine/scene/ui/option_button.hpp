#pragma once
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/popup_menu.hpp"

namespace engine::ui {

// A picker: shows the chosen item's text and, when tapped, the list of
// items; picking an enabled item chooses it and emits item_selected.
// Disabled items stay in the list but cannot be picked. The picker is as
// wide as its longest item, with the theme's "arrow" icon (or a drawn
// chevron) at the right.
class OptionButton : public Button {
public:
    explicit OptionButton(std::string name = {});

    int add_item(std::string text, int id = -1);
    void add_separator();
    void clear();
    int item_count() const { return popup_->item_count(); }
    std::string item_text(int index) const { return popup_->item(index).text; }
    int item_id(int index) const { return popup_->item(index).id; }
    bool item_disabled(int index) const { return popup_->item(index).disabled; }
    void set_item_disabled(int index, bool on);
    void set_item_text(int index, std::string text);
    int index_of_id(int id) const { return popup_->index_of_id(id); }

    // The chosen index (-1: none); select emits nothing.
    int selected() const { return selected_; }
    int selected_id() const { return selected_ < 0 ? -1 : item_id(selected_); }
    void select(int index);
    PopupMenu& popup() { return *popup_; }

    Signal<int> item_selected;

    std::string_view class_theme_type() const override { return "OptionButton"; }
    std::vector<std::string_view> base_theme_types() const override { return {"Button"}; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;
    void on_clicked() override;

private:
    float arrow_room() const;
    PopupMenu* popup_;
    int selected_ = -1;
};

}  // namespace engine::ui
