#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/text_layout.hpp"

namespace engine::ui {

// A list of items that pops up over everything: a tap on an enabled item
// emits id_pressed and index_pressed and closes the list; a press outside
// closes it too. Drawn on the "panel" box, the hovered item on "hover";
// items are at least "item_min_height" high.
class PopupMenu : public Control {
public:
    struct Item {
        std::string text;
        int id = 0;
        std::shared_ptr<const Sprite> icon;
        bool disabled = false;
        bool separator = false;
        bool checkable = false;
        bool checked = false;
    };

    explicit PopupMenu(std::string name = {});

    // Answers the new item's index; an id below 0 becomes the index.
    int add_item(std::string text, int id = -1);
    int add_icon_item(std::shared_ptr<const Sprite> icon, std::string text, int id = -1);
    int add_check_item(std::string text, int id = -1);
    int add_separator();
    void clear();
    int item_count() const { return static_cast<int>(items_.size()); }
    // Out-of-range indices answer an empty separator.
    const Item& item(int index) const;
    void set_item_text(int index, std::string text);
    void set_item_disabled(int index, bool on);
    void set_item_checked(int index, bool on);
    int index_of_id(int id) const;

    // Opens with its top left at p (moved to stay on the screen), at least min_width wide.
    void popup_at(glm::vec2 p, float min_width = 0.0f);
    // Opens below anchor (above it when there is no room below).
    void popup_below(const Control& anchor, float min_width = 0.0f);
    void close();
    bool is_open() const;
    int hovered_index() const { return hovered_; }
    // The item drawn as the current choice (an option picker's selection).
    void set_current_index(int index);
    // Where item index shows, in the menu's own pixels (scrolled).
    Rect2 item_rect(int index) const;
    bool hide_on_item_selection = true;

    // A list taller than the screen opens as tall as the screen and scrolls
    // by the wheel or by dragging (past DRAG_DEADZONE pixels, which then
    // picks nothing); it opens scrolled to the current item.
    static constexpr float DRAG_DEADZONE = 8.0f;
    float scroll() const { return scroll_; }
    float max_scroll() const;
    void set_scroll(float px);

    Signal<int> id_pressed;
    Signal<int> index_pressed;
    Signal<> about_to_popup;
    Signal<> popup_hidden;

    std::string_view class_theme_type() const override { return "PopupMenu"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& event) override;
    void mouse_exit() override;
    void popup_dismissed() override;

private:
    float item_height(const Item& it) const;
    // Every item's height and the panel's margins.
    float content_height() const;
    int index_at(glm::vec2 local) const;
    void activate(int index);
    void changed();

    std::vector<Item> items_;
    int hovered_ = -1;
    int current_ = -1;
    int pressed_ = -1;
    float min_width_ = 0.0f;
    float scroll_ = 0.0f;
    bool held_ = false;       // the left button is down on the list
    bool dragging_ = false;   // ... and has moved past the dead zone
    float held_y_ = 0.0f;
    float held_scroll_ = 0.0f;
};

}  // namespace engine::ui
