#pragma once
#include <array>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "app/fields/city_fields.hpp"
#include "app/ui/ui_wheel_item.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/label.hpp"

namespace quarrow {

// The full-screen wheel the player picks an information view from: the
// views stand on a ring in four groups (Traffic at the top, Services to the
// right, Environment at the bottom, Resources to the left) around a close
// button, one group's views at a time. The wheel only picks: its owner draws
// the picked view on the map and supplies the traffic items.
//
// Views are numbered: the city's fields first, in their order, then the
// extras given to `bind` (the terrain's resource layers and the water view),
// all of them in the Resources group. The picked view stays picked while the
// wheel is hidden. Takes all input; a release of the primary button off the
// disc closes it. Main thread only; nothing is saved.
class InfoViews : public engine::ui::Control {
public:
    using Color = engine::ui::Color;
    using Colors = std::array<Color, 3>;  // low, middle, high
    struct View {
        std::string label;
        Colors colors;
    };

    static constexpr std::array<std::string_view, 4> GROUPS{"Traffic", "Services", "Environment", "Resources"};
    static constexpr std::array<std::string_view, 4> GROUP_ICONS{"traffic", "services", "parks", "land"};
    // Radians, screen y downward: up, right, down, left.
    static constexpr std::array<float, 4> GROUP_ANGLES{-std::numbers::pi_v<float> / 2.0f, 0.0f,
                                                       std::numbers::pi_v<float> / 2.0f, std::numbers::pi_v<float>};
    // The fields of the Environment group; every other field is a service's.
    static constexpr std::array<std::string_view, 5> ENVIRONMENT{"ground_pollution", "air_pollution", "noise",
                                                                 "water_pollution", "land_value"};
    static constexpr float HUB = 56.0f;        // the close button's size
    static constexpr float INNER = 72.0f;      // the group buttons' distance from the centre
    static constexpr float OUTER_MIN = 136.0f;  // bounds of the item ring's radius
    static constexpr float OUTER_MAX = 168.0f;
    static constexpr float STEP_MAX = 0.62f;   // the largest angle between neighbouring items
    static constexpr float RIM = 44.0f;        // the disc's width beyond the item ring
    static constexpr float TITLE_H = 24.0f;
    static constexpr double FADE_SECONDS = 0.12;

    InfoViews();

    // Builds the wheel, once: a group button and a holder per group, then an
    // item per view (the fields, then the extras) in its group's holder.
    void bind(const CityFields& fields, std::vector<View> extras = {});
    bool bound() const { return fields_ != nullptr; }

    int count() const;
    // A view's label and colours; an empty view for an index out of range.
    View layer_def(int i) const;
    // The group a view stands in: an extra in "Resources", an environment
    // field in "Environment", any other field in "Services".
    std::string_view group_of(int i) const;
    // Adds an item at the end of a group (the owner's traffic items); null
    // for an unknown group, or before `bind`.
    UiWheelItem* add_to_row(std::string_view group, std::unique_ptr<UiWheelItem> item);
    // The labels of a group's visible items, in their order.
    std::vector<std::string> group_items(std::string_view group) const;
    // Shows that group alone (an unknown group does nothing).
    void show_group(std::string_view group);
    const std::string& group() const { return group_; }
    // The item of view i, null out of range.
    UiWheelItem* chip(int i) const;
    // Shows or hides view i's item (the terrain's layers on a flat map).
    void set_chip_visible(int i, bool on);
    // The picked view's label, "" when none is picked.
    std::string legend_text() const;
    // Picks view i (-1, or an index out of range, picks none): its item
    // alone is pressed, and `picked` tells the normalised choice.
    void pick(int i);
    int field() const { return field_; }

    // The item ring's radius and the wheel's centre for the current size.
    float outer_radius() const { return radius_for(size()); }
    glm::vec2 wheel_centre() const { return centre_for(size()); }
    static float radius_for(glm::vec2 size);
    static glm::vec2 centre_for(glm::vec2 size);
    // The angles of a group's n items, centred on its direction.
    static std::vector<float> item_angles(float group_angle, int n);

    engine::ui::Button* hub() const { return hub_; }
    engine::ui::Button* group_button(std::string_view group) const;
    engine::ui::Control* holder(std::string_view group) const;
    engine::ui::Label* title() const { return title_; }

    // A view was picked (-1: none).
    engine::Signal<int> picked;
    engine::Signal<> closed;

protected:
    void draw(engine::ui::Canvas& canvas) override;
    bool gui_input(const engine::InputEvent& e) override;
    void size_changed() override;
    void visibility_changed() override;

private:
    static int group_index(std::string_view group);
    // The visible items of group g, in their order.
    std::vector<UiWheelItem*> visible_items(int g) const;
    // Group buttons for groups with items; another group when the shown one has none.
    void update_groups();
    void layout_wheel();
    void tapped(int i);
    // Only the picked view's item pressed.
    void pick_states();

    const CityFields* fields_ = nullptr;
    std::vector<View> extras_;
    int field_ = -1;
    std::string group_{GROUPS[0]};
    engine::ui::Button* hub_ = nullptr;
    engine::ui::Label* title_ = nullptr;
    std::array<engine::ui::Control*, GROUPS.size()> holders_{};
    std::array<engine::ui::Button*, GROUPS.size()> buttons_{};
    std::vector<UiWheelItem*> items_;  // one per view, by index
};

}  // namespace quarrow
