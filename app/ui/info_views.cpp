/*
 * Places a ring of child controls by angle and keeps track of the shown group and the picked view.
 * `bind` creates the children, and until it has run only the backdrop is drawn. Adding or hiding
 * an item through the wheel's methods leads to `update_groups`, which may switch group, and then
 * to `layout_wheel`, which positions everything for the current size. Taps pass through `tapped`
 * to `pick`. Closing is only signalled: the wheel does not hide itself.
 */
#include "app/ui/info_views.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>

#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/tween.hpp"

namespace quarrow {

using engine::ui::Control;
using engine::ui::MouseFilter;
using engine::ui::Preset;

namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
constexpr float WEDGE_HALF = 0.5f;  // radians each side of the shown group's direction
constexpr int WEDGE_STEPS = 12;
constexpr int INNER_SEGMENTS = 64;
constexpr int RING_SEGMENTS = 96;
constexpr float TITLE_GAP = 32.0f;   // from the title's top to the disc's edge
constexpr float TITLE_MIN_TOP = 8.0f;
constexpr float DISC_ALPHA = 0.6f;
constexpr float WEDGE_ALPHA = 0.08f;

// With y pointing down the screen, angles grow clockwise: -π/2 gives (0, -1), up, and 0 gives (1,
// 0), right.
glm::vec2 towards(float angle) { return {std::cos(angle), std::sin(angle)}; }
glm::vec2 rounded(glm::vec2 p) { return {std::round(p.x), std::round(p.y)}; }

std::vector<glm::vec2> circle_points(glm::vec2 c, float r, int segments) {
    std::vector<glm::vec2> out;
    out.reserve(static_cast<std::size_t>(segments));
    for (int k = 0; k < segments; ++k) out.push_back(c + r * towards(TWO_PI * static_cast<float>(k) / static_cast<float>(segments)));
    return out;
}

}  // namespace

InfoViews::InfoViews() : Control("InfoViews") { set_mouse_filter(MouseFilter::Stop); }

// ---------------------------------------------------------------- geometry

float InfoViews::radius_for(glm::vec2 size) {
    const float r = std::min(size.x, size.y) / 2.0f - UiWheelItem::WIDTH / 2.0f - 2.0f;
    return std::clamp(r, OUTER_MIN, OUTER_MAX);
}

// The height test also keeps the clamp's bounds in order, as `std::clamp` is undefined when low
// exceeds high. With a radius of 168 the reach is 212: a height of 720 puts the centre at 403.2,
// while 480 limits it to 268, just under 0.56 * 480.
glm::vec2 InfoViews::centre_for(glm::vec2 size) {
    const float reach = radius_for(size) + RIM;
    glm::vec2 c = size / 2.0f;
    // A tall screen puts the wheel a little below the middle, clear of the top row.
    if (size.y > 2.0f * reach) c.y = std::clamp(0.56f * size.y, reach, size.y - reach);
    return c;
}

// Three items around angle 0 stand at -0.62, 0 and 0.62. Up to ten items keep that step; from
// eleven on 2π/n is smaller (0.571), so the items fill the circle without the last landing on the
// first.
std::vector<float> InfoViews::item_angles(float group_angle, int n) {
    std::vector<float> out;
    if (n <= 0) return out;
    const float step = std::min(TWO_PI / static_cast<float>(n), STEP_MAX);
    const float first = group_angle - step * static_cast<float>(n - 1) / 2.0f;
    for (int k = 0; k < n; ++k) out.push_back(first + step * static_cast<float>(k));
    return out;
}

// ---------------------------------------------------------------- views

void InfoViews::bind(const CityFields& fields, std::vector<View> extras) {
    // A second call is ignored, as it would add every child again. Only the address of the fields
    // is kept, so they must outlive their use here.
    if (bound()) return;
    fields_ = &fields;
    extras_ = std::move(extras);

    for (std::size_t g = 0; g < GROUPS.size(); ++g) {
        auto* h = add<Control>(std::string(GROUPS[g]));
        h->set_anchors_and_offsets_preset(Preset::FullRect);
        h->set_mouse_filter(MouseFilter::Ignore);
        holders_[g] = h;
    }
    // Buttons after the holders, so they draw over the items of the ring.
    for (std::size_t g = 0; g < GROUPS.size(); ++g) {
        auto* b = add<engine::ui::Button>("", std::string(GROUPS[g]) + "Group");
        UiKit::round_button(*b, std::string(GROUPS[g]), GROUP_ICONS[g]);
        b->set_toggle_mode(true);
        const std::string name(GROUPS[g]);
        b->pressed.connect([this, name] { show_group(name); });
        buttons_[g] = b;
    }
    hub_ = add<engine::ui::Button>("", "Close");
    UiKit::round_button(*hub_, "Close", "close");
    hub_->set_custom_minimum_size({HUB, HUB});
    hub_->pressed.connect([this] { closed.emit(); });
    title_ = add<engine::ui::Label>("", "Title");
    title_->add_theme_font_size_override("font_size", UiTokens::TITLE);
    title_->set_horizontal_alignment(engine::ui::HAlign::Center);
    title_->set_vertical_alignment(engine::ui::VAlign::Center);
    title_->set_mouse_filter(MouseFilter::Ignore);

    // Made in view order, so that items_[i] belongs to view i, which `chip` and `pick_states`
    // depend on. The number of fields must not change afterwards, or the extras' numbers would
    // shift away from their items.
    for (int i = 0; i < count(); ++i) {
        const View v = layer_def(i);
        auto item = std::make_unique<UiWheelItem>(v.label, std::string_view{}, v.colors[2]);
        item->set_name("View" + std::to_string(i));
        UiWheelItem* placed = holders_[static_cast<std::size_t>(group_index(group_of(i)))]->add_child(std::move(item));
        placed->pressed.connect([this, i] { tapped(i); });
        items_.push_back(placed);
    }
    // Run last because `layout_wheel` uses the hub, title and group buttons without null checks.
    // `show_group` is still needed: when the starting group has items, `update_groups` only lays
    // out and does not hide the other holders.
    update_groups();
    pick_states();
    show_group(group_);
}

int InfoViews::count() const {
    return fields_ ? fields_->count() + static_cast<int>(extras_.size()) : 0;
}

InfoViews::View InfoViews::layer_def(int i) const {
    if (!fields_ || i < 0 || i >= count()) return {};
    // Extras are numbered after the fields: with 10 fields, view 12 is extras_[2].
    if (i >= fields_->count()) return extras_[static_cast<std::size_t>(i - fields_->count())];
    const CityFields::Def& d = fields_->def(i);
    return {d.label, {Color::rgb(d.colors[0]), Color::rgb(d.colors[1]), Color::rgb(d.colors[2])}};
}

std::string_view InfoViews::group_of(int i) const {
    if (!fields_ || i < 0 || i >= count()) return {};
    if (i >= fields_->count()) return GROUPS[3];
    const std::string& name = fields_->def(i).name;
    const bool environment = std::find(ENVIRONMENT.begin(), ENVIRONMENT.end(), name) != ENVIRONMENT.end();
    return environment ? GROUPS[2] : GROUPS[1];
}

int InfoViews::group_index(std::string_view group) {
    const auto it = std::find(GROUPS.begin(), GROUPS.end(), group);
    return it == GROUPS.end() ? -1 : static_cast<int>(it - GROUPS.begin());
}

// Takes ownership in every case: when null is returned, the item is destroyed with the argument.
// An added item is not entered in items_, so it has no view number and `pick` leaves its pressed
// state alone.
UiWheelItem* InfoViews::add_to_row(std::string_view group, std::unique_ptr<UiWheelItem> item) {
    const int g = group_index(group);
    if (g < 0 || !bound() || !item) return nullptr;
    UiWheelItem* placed = holders_[static_cast<std::size_t>(g)]->add_child(std::move(item));
    update_groups();
    return placed;
}

std::vector<UiWheelItem*> InfoViews::visible_items(int g) const {
    std::vector<UiWheelItem*> out;
    if (g < 0 || !holders_[static_cast<std::size_t>(g)]) return out;
    const Control& h = *holders_[static_cast<std::size_t>(g)];
    for (std::size_t k = 0; k < h.child_count(); ++k) {
        auto* item = dynamic_cast<UiWheelItem*>(h.child(k));
        if (item && item->visible()) out.push_back(item);
    }
    return out;
}

std::vector<std::string> InfoViews::group_items(std::string_view group) const {
    std::vector<std::string> out;
    for (const UiWheelItem* item : visible_items(group_index(group))) out.push_back(item->label());
    return out;
}

UiWheelItem* InfoViews::chip(int i) const {
    return i >= 0 && i < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(i)] : nullptr;
}

void InfoViews::set_chip_visible(int i, bool on) {
    UiWheelItem* item = chip(i);
    if (!item || item->visible() == on) return;
    item->set_visible(on);
    update_groups();
}

engine::ui::Button* InfoViews::group_button(std::string_view group) const {
    const int g = group_index(group);
    return g < 0 ? nullptr : buttons_[static_cast<std::size_t>(g)];
}

Control* InfoViews::holder(std::string_view group) const {
    const int g = group_index(group);
    return g < 0 ? nullptr : holders_[static_cast<std::size_t>(g)];
}

std::string InfoViews::legend_text() const { return field_ >= 0 ? layer_def(field_).label : std::string(); }

// The state is settled before the signal goes out, so a listener reading `field` finds the new
// choice. An unchanged choice is signalled too.
void InfoViews::pick(int i) {
    field_ = i >= 0 && i < count() ? i : -1;
    pick_states();
    picked.emit(field_);
}

void InfoViews::pick_states() {
    for (std::size_t k = 0; k < items_.size(); ++k) items_[k]->set_pressed_no_signal(static_cast<int>(k) == field_);
}

void InfoViews::tapped(int i) { pick(i == field_ ? -1 : i); }

// May run before `bind`: the name is remembered and the null children are skipped. `bind` passes
// group_ itself, which works because a separate string is built before group_ is overwritten.
void InfoViews::show_group(std::string_view group) {
    const int g = group_index(group);
    if (g < 0) return;
    group_ = std::string(group);
    for (std::size_t k = 0; k < GROUPS.size(); ++k) {
        if (holders_[k]) holders_[k]->set_visible(static_cast<int>(k) == g);
        if (buttons_[k]) buttons_[k]->set_pressed_no_signal(static_cast<int>(k) == g);
    }
    if (title_) title_->set_text(group_);
    layout_wheel();
}

// Switches to the first group with items, in the order of GROUPS, only when the shown one is
// empty. A group that gains items later gets its button back but does not take over the wheel.
void InfoViews::update_groups() {
    if (!bound()) return;
    int first = -1;
    for (std::size_t g = 0; g < GROUPS.size(); ++g) {
        const bool any = !visible_items(static_cast<int>(g)).empty();
        buttons_[g]->set_visible(any);
        if (any && first < 0) first = static_cast<int>(g);
    }
    if (first >= 0 && visible_items(group_index(group_)).empty()) {
        show_group(GROUPS[static_cast<std::size_t>(first)]);
        return;
    }
    layout_wheel();
}

// ---------------------------------------------------------------- layout and drawing

void InfoViews::layout_wheel() {
    // Asked for even before `bind`, because `draw` paints the backdrop in that state too.
    queue_redraw();
    if (!bound()) return;
    const glm::vec2 c = wheel_centre();
    const float r = outer_radius();
    hub_->set_position(rounded(c - glm::vec2(HUB / 2.0f)));
    hub_->set_size({HUB, HUB});
    for (std::size_t g = 0; g < GROUPS.size(); ++g) {
        engine::ui::Button& b = *buttons_[g];
        const glm::vec2 s = b.minimum_size();
        b.set_position(rounded(c + INNER * towards(GROUP_ANGLES[g]) - s / 2.0f));
        b.set_size(s);
        // Each item's disc stands on the ring, its label under it.
        const std::vector<UiWheelItem*> items = visible_items(static_cast<int>(g));
        const std::vector<float> angles = item_angles(GROUP_ANGLES[g], static_cast<int>(items.size()));
        for (std::size_t k = 0; k < items.size(); ++k) {
            const glm::vec2 is = items[k]->minimum_size();
            const glm::vec2 at = c + r * towards(angles[k]);
            // The disc's middle, not the whole item's, goes on the ring, so the height offset is
            // half of DISC rather than half of is.y.
            items[k]->set_position(rounded(at - glm::vec2(is.x / 2.0f, UiWheelItem::DISC / 2.0f)));
            items[k]->set_size(is);
        }
    }
    // The title is hidden when there is no room above the disc. With the centre at 403.2 and a
    // radius of 168, top is 403.2 - 168 - 44 - 32 = 159.2, so it shows.
    const float top = c.y - r - RIM - TITLE_GAP;
    title_->set_position({0.0f, top});
    title_->set_size({size().x, TITLE_H});
    title_->set_visible(top >= TITLE_MIN_TOP);
}

void InfoViews::size_changed() { layout_wheel(); }

void InfoViews::draw(engine::ui::Canvas& canvas) {
    canvas.rect(engine::Rect2(glm::vec2(0.0f), size()), UiTokens::SCRIM);
    if (!bound()) return;
    const glm::vec2 c = wheel_centre();
    const float r = outer_radius();
    canvas.disc(c, r + RIM, UiTokens::PANEL_SOLID.with_alpha(DISC_ALPHA));
    canvas.polyline(circle_points(c, INNER, INNER_SEGMENTS), UiTokens::HAIRLINE, 1.0f, true);
    canvas.polyline(circle_points(c, r, RING_SEGMENTS), UiTokens::HAIRLINE, 1.0f, true);
    const int g = group_index(group_);
    if (g < 0) return;
    std::vector<glm::vec2> fan{c};
    // The inclusive bound gives 13 rim points after the centre; for Services (angle 0) they run
    // from -0.5 to 0.5 radians.
    for (int k = 0; k <= WEDGE_STEPS; ++k) {
        const float a = GROUP_ANGLES[static_cast<std::size_t>(g)] - WEDGE_HALF +
                        2.0f * WEDGE_HALF * static_cast<float>(k) / static_cast<float>(WEDGE_STEPS);
        fan.push_back(c + (r + RIM) * towards(a));
    }
    const std::vector<Color> colors(fan.size(), UiTokens::ACCENT.with_alpha(WEDGE_ALPHA));
    canvas.fan(fan, colors);
}

// A left press is taken without effect; the release decides, measured against the same disc radius
// that `draw` paints.
bool InfoViews::gui_input(const engine::InputEvent& e) {
    if (!e.is_mouse_button() || e.button != engine::MouseButton::Left) return false;
    if (!e.pressed && glm::distance(e.position, wheel_centre()) > outer_radius() + RIM) closed.emit();
    return true;
}

// Runs on hiding too, where only the base class acts. A picked view goes before pressed traffic
// items; with neither, the last group stays.
void InfoViews::visibility_changed() {
    Control::visibility_changed();
    if (!visible() || !bound()) return;
    // Reopened: the picked view's group, or Traffic while a traffic view is on.
    if (field_ >= 0) {
        show_group(group_of(field_));
    } else {
        const std::vector<UiWheelItem*> traffic = visible_items(0);
        if (std::any_of(traffic.begin(), traffic.end(), [](const UiWheelItem* it) { return it->is_pressed(); })) {
            show_group(GROUPS[0]);
        }
    }
    set_opacity(0.0f);
    create_tween().opacity(*this, 1.0f, FADE_SECONDS);
}

}  // namespace quarrow
