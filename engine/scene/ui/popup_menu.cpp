/*
 * Shows a list of items in a pop-up that scrolls when it is taller than the screen, and reports a
 * pick by id and by index. popup_below() chooses a place and popup_at() does the opening: it
 * measures, clamps to the viewport, scrolls to the current item and shows the menu. Drawing and
 * hit testing both take rows from item_rect(), which applies scroll_, so they agree. gui_input()
 * tracks a press through held_, dragging_ and pressed_, and activate() finishes the pick.
 */
#include "engine/scene/ui/popup_menu.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/ui/gui.hpp"

namespace engine::ui {

namespace {

// Stands in for an index out of range, so item() can return a reference without the caller
// checking first.
const PopupMenu::Item& empty_item() {
    static const PopupMenu::Item none{std::string(), -1, nullptr, true, true, false, false};
    return none;
}

}  // namespace

PopupMenu::PopupMenu(std::string name) : Control(std::move(name)) {
    set_visible(false);
    set_top_level(true);
    set_in_popup_layer(true);
}

float PopupMenu::content_height() const {
    float h = 0.0f;
    for (const Item& it : items_) h += item_height(it);
    if (auto box = theme_stylebox("panel")) h += box->minimum_size().y;
    return h;
}

float PopupMenu::max_scroll() const { return std::max(0.0f, content_height() - size().y); }

void PopupMenu::set_scroll(float px) {
    // A NaN would pass through clamp unchanged and spoil every row position, so anything not
    // finite becomes 0.
    const float s = std::clamp(std::isfinite(px) ? px : 0.0f, 0.0f, max_scroll());
    if (s == scroll_) return;
    scroll_ = s;
    queue_redraw();
}

void PopupMenu::changed() {
    update_minimum_size();
    queue_redraw();
    if (visible()) {
        // The size comes first because max_scroll() depends on it. Setting the same scroll again
        // then clamps it: with 300 visible and the content cut from 500 to 400, a scroll of 180
        // becomes 100.
        set_size(minimum_size());
        set_clip_contents(max_scroll() > 0.0f);
        set_scroll(scroll_);
    }
}

int PopupMenu::add_item(std::string text, int id) {
    Item it;
    it.text = std::move(text);
    // A negative id is replaced by the item's own index: the fourth entry gets 3. Ids are not
    // checked for duplicates.
    it.id = id < 0 ? item_count() : id;
    items_.push_back(std::move(it));
    changed();
    return item_count() - 1;
}

int PopupMenu::add_icon_item(std::shared_ptr<const Sprite> icon, std::string text, int id) {
    const int i = add_item(std::move(text), id);
    items_[static_cast<std::size_t>(i)].icon = std::move(icon);
    // add_item() measured the row without its icon, which can make it both wider and taller.
    changed();
    return i;
}

int PopupMenu::add_check_item(std::string text, int id) {
    const int i = add_item(std::move(text), id);
    items_[static_cast<std::size_t>(i)].checkable = true;
    return i;
}

int PopupMenu::add_separator() {
    Item it;
    it.separator = true;
    // Disabled as well, so that code testing just that flag also passes over separators.
    // set_item_disabled() refuses them, which keeps it so.
    it.disabled = true;
    it.id = -1;
    items_.push_back(std::move(it));
    changed();
    return item_count() - 1;
}

void PopupMenu::clear() {
    items_.clear();
    // Old indices would point at entries that no longer exist, or at new ones added later.
    hovered_ = current_ = pressed_ = -1;
    changed();
}

const PopupMenu::Item& PopupMenu::item(int index) const {
    if (index < 0 || index >= item_count()) return empty_item();
    return items_[static_cast<std::size_t>(index)];
}

void PopupMenu::set_item_text(int index, std::string text) {
    if (index < 0 || index >= item_count()) return;
    items_[static_cast<std::size_t>(index)].text = std::move(text);
    changed();
}

void PopupMenu::set_item_disabled(int index, bool on) {
    if (index < 0 || index >= item_count() || items_[static_cast<std::size_t>(index)].separator) return;
    items_[static_cast<std::size_t>(index)].disabled = on;
    queue_redraw();
}

void PopupMenu::set_item_checked(int index, bool on) {
    if (index < 0 || index >= item_count()) return;
    items_[static_cast<std::size_t>(index)].checked = on;
    queue_redraw();
}

int PopupMenu::index_of_id(int id) const {
    for (int i = 0; i < item_count(); ++i) {
        // Separators carry the id -1 and must not be found by it. With duplicate ids the first
        // item wins.
        if (!items_[static_cast<std::size_t>(i)].separator && items_[static_cast<std::size_t>(i)].id == id) return i;
    }
    return -1;
}

void PopupMenu::set_current_index(int index) {
    current_ = index;
    queue_redraw();
}

float PopupMenu::item_height(const Item& it) const {
    const float vsep = theme_constant("v_separation");
    if (it.separator) return std::max(1.0f, vsep) + 1.0f;
    const float line = theme_font()->height(static_cast<float>(theme_font_size()));
    float h = line + vsep;
    if (it.icon) h = std::max(h, it.icon->size.y + vsep);
    // A 20 pixel line with a separation of 4 gives 24, a 32 pixel icon raises that to 36, and a
    // theme minimum of 40 raises it to 40.
    return std::max(h, theme_constant("item_min_height"));
}

glm::vec2 PopupMenu::compute_minimum_size() const {
    auto font = theme_font();
    const float size = static_cast<float>(theme_font_size());
    const float hsep = theme_constant("h_separation");
    float w = 0.0f;
    float h = 0.0f;
    for (const Item& it : items_) {
        h += item_height(it);
        if (it.separator) continue;
        float iw = std::ceil(font->width(it.text, size));
        if (it.icon) iw += it.icon->size.x + hsep;
        // Text of 50, an icon of 16 and a separation of 4 make 70, and the space at both ends
        // brings it to 78.
        w = std::max(w, iw + 2.0f * hsep);
    }
    glm::vec2 out(w, h);
    if (auto box = theme_stylebox("panel")) out += box->minimum_size();
    // Applied after the box is added, so min_width_ is the outer width and the menu can match the
    // button it hangs from.
    out.x = std::max(out.x, min_width_);
    // Never taller than the screen: a longer list scrolls.
    if (gui() != nullptr) out.y = std::min(out.y, gui()->viewport_size().y);
    return out;
}

Rect2 PopupMenu::item_rect(int index) const {
    const Rect2 inner = theme_content_rect("panel");
    // Rows start higher by the scroll: with the content at 4, a scroll of 30 and two rows of 24
    // above it, the third row begins at 22.
    float y = inner.position.y - scroll_;
    for (int i = 0; i < item_count(); ++i) {
        const float h = item_height(items_[static_cast<std::size_t>(i)]);
        if (i == index) return Rect2(inner.position.x, y, inner.size.x, h);
        y += h;
    }
    return Rect2();
}

int PopupMenu::index_at(glm::vec2 local) const {
    // Rows scrolled out of sight still have rectangles beyond the box, and this test keeps them
    // from being hit.
    if (!Rect2({0.0f, 0.0f}, size()).has_point(local)) return -1;
    for (int i = 0; i < item_count(); ++i) {
        if (item_rect(i).has_point(local)) return i;
    }
    return -1;
}

void PopupMenu::draw(Canvas& canvas) {
    const Rect2 all({0.0f, 0.0f}, size());
    if (auto box = theme_stylebox("panel")) canvas.style_box(*box, all);
    auto font = theme_font();
    const int fsize = theme_font_size();
    const float hsep = theme_constant("h_separation");
    auto hover_box = theme_stylebox("hover");
    TextStyle style;
    style.size = fsize;
    for (int i = 0; i < item_count(); ++i) {
        const Item& it = items_[static_cast<std::size_t>(i)];
        const Rect2 r = item_rect(i);
        if (r.end().y < 0.0f || r.position.y > size().y) continue;  // scrolled out of sight
        if (it.separator) {
            canvas.rect(Rect2(r.position.x + hsep, std::floor(r.position.y + r.size.y * 0.5f), r.size.x - 2.0f * hsep, 1.0f),
                        theme_color("font_separator_color"));
            continue;
        }
        // A hovered row takes the highlight from the current one, which gets it back when nothing
        // is hovered.
        const bool lit = !it.disabled && (i == hovered_ || (hovered_ < 0 && i == current_));
        if (lit && hover_box) canvas.style_box(*hover_box, r);
        const Color ink = it.disabled ? theme_color("font_disabled_color")
                                      : theme_color(lit ? "font_hover_color" : "font_color");
        float x = r.position.x + hsep;
        if (it.icon) {
            canvas.sprite(*it.icon, Rect2(x, r.position.y + std::floor((r.size.y - it.icon->size.y) * 0.5f), it.icon->size.x,
                                          it.icon->size.y),
                          ink);
            x += it.icon->size.x + hsep;
        }
        const TextLayout tl(font, it.text, style);
        canvas.text(tl, glm::vec2(x, r.position.y + std::floor((r.size.y - tl.line_height()) * 0.5f)), ink);
        if (it.checkable && it.checked) {
            const float cx = r.end().x - hsep - 6.0f;
            const float cy = r.position.y + r.size.y * 0.5f;
            const glm::vec2 tick[] = {{cx - 5.0f, cy}, {cx - 1.5f, cy + 3.5f}, {cx + 5.0f, cy - 4.0f}};
            canvas.polyline(tick, ink, 2.0f);
        }
    }
}

bool PopupMenu::gui_input(const InputEvent& e) {
    if (e.is_wheel()) {
        // One wheel step moves three text lines: at a line height of 20, a wheel value of -1
        // scrolls 60 pixels down.
        set_scroll(scroll_ - e.wheel.y * 3.0f * theme_font()->height(static_cast<float>(theme_font_size())));
        return true;
    }
    // Tested before plain hovering, so a drag leaves the highlight alone. A list that fits skips
    // this, and a press that wanders can still pick if released on the same row.
    if (e.is_mouse_motion() && held_ && max_scroll() > 0.0f) {
        // A drag scrolls the list and picks nothing.
        if (!dragging_ && std::abs(e.position.y - held_y_) > DRAG_DEADZONE) {
            dragging_ = true;
            pressed_ = -1;
        }
        if (dragging_) {
            // Measured from where the press began, so the row stays under the pointer: pressed at
            // 100 with a scroll of 40 and moved to 70, the scroll becomes 70.
            set_scroll(held_scroll_ - (e.position.y - held_y_));
            return true;
        }
    }
    if (e.is_mouse_motion()) {
        const int at = index_at(e.position);
        if (at != hovered_) {
            hovered_ = at;
            queue_redraw();
        }
        return true;
    }
    if (e.is_mouse_button() && e.button == MouseButton::Left) {
        const int at = index_at(e.position);
        if (e.pressed) {
            held_ = true;
            dragging_ = false;
            held_y_ = e.position.y;
            held_scroll_ = scroll_;
            pressed_ = at;
            if (at != hovered_) {
                hovered_ = at;
                queue_redraw();
            }
            return true;
        }
        const int was = pressed_;
        pressed_ = -1;
        held_ = dragging_ = false;
        // Press and release must be on the same row. A drag or a press beside the rows has left
        // -1, which matches no valid row.
        if (at >= 0 && at == was) activate(at);
        return true;
    }
    return e.is_mouse_button() || e.is_wheel();
}

void PopupMenu::activate(int index) {
    const Item& it = item(index);
    if (it.disabled || it.separator) return;
    // Copied now, because closing or a listener may change items_ and leave the reference
    // dangling.
    const int id = it.id;
    auto life = this->life();
    if (it.checkable) items_[static_cast<std::size_t>(index)].checked = !it.checked;
    if (hide_on_item_selection) close();
    // Closing or a listener may destroy this menu, so its life is checked again before each
    // further use of a member.
    if (life.expired()) return;
    id_pressed.emit(id);
    if (life.expired()) return;
    index_pressed.emit(index);
}

void PopupMenu::mouse_exit() {
    if (hovered_ != -1) {
        hovered_ = -1;
        queue_redraw();
    }
}

void PopupMenu::popup_at(glm::vec2 p, float min_width) {
    min_width_ = std::max(0.0f, min_width);
    update_minimum_size();
    // Emitted before the size is read, so items that a listener adds now are measured and placed.
    about_to_popup.emit();
    const glm::vec2 view = gui() != nullptr ? gui()->viewport_size() : glm::vec2(1e6f);
    const glm::vec2 s = minimum_size();
    // In a view 800 wide, a menu of 200 asked for at 700 moves to 600. The inner max keeps the
    // upper bound from going below the lower one, and a menu larger than the view starts at 0.
    p.x = std::clamp(p.x, 0.0f, std::max(0.0f, view.x - s.x));
    p.y = std::clamp(p.y, 0.0f, std::max(0.0f, view.y - s.y));
    hovered_ = -1;
    pressed_ = -1;
    held_ = dragging_ = false;
    set_position(p);
    set_size(s);
    // Must be zero before item_rect() is asked below, so that the row's place is the unscrolled
    // one.
    scroll_ = 0.0f;
    // Only a scrolling list is cut to its box (a short one keeps its shadow).
    set_clip_contents(max_scroll() > 0.0f);
    if (current_ >= 0) {
        // The current item in the middle of the list, where there is room.
        const Rect2 r = item_rect(current_);
        // A row centred at 400 in a menu 300 high gives a scroll of 250. set_scroll() clamps it,
        // so rows near either end stay off centre.
        set_scroll(r.position.y + r.size.y * 0.5f - s.y * 0.5f);
    }
    if (gui() != nullptr) {
        gui()->open_popup(*this);
    } else {
        set_visible(true);
    }
}

void PopupMenu::popup_below(const Control& anchor, float min_width) {
    min_width_ = std::max(0.0f, min_width);
    update_minimum_size();
    const glm::vec2 s = minimum_size();
    const Rect2 a = anchor.global_rect();
    const glm::vec2 view = gui() != nullptr ? gui()->viewport_size() : glm::vec2(1e6f);
    glm::vec2 p(a.position.x, a.end().y);
    // Goes above the anchor when it would not fit below but does fit above: in a view 600 high, a
    // button from 500 to 530 with a 120 pixel menu puts it at 380. If neither fits, popup_at()
    // clamps it.
    if (p.y + s.y > view.y && a.position.y - s.y >= 0.0f) p.y = a.position.y - s.y;
    popup_at(p, min_width);
}

void PopupMenu::close() {
    if (gui() != nullptr && gui()->popup_open(*this)) {
        gui()->close_popup(*this);  // calls popup_dismissed
        // popup_dismissed() has emitted popup_hidden by then, and going on could emit it twice.
        return;
    }
    if (visible()) {
        set_visible(false);
        popup_hidden.emit();
    }
}

bool PopupMenu::is_open() const { return visible(); }

void PopupMenu::popup_dismissed() {
    // Drops the pointer state but keeps current_, so the next opening can centre on the same item.
    hovered_ = -1;
    pressed_ = -1;
    held_ = dragging_ = false;
    popup_hidden.emit();
}

}  // namespace engine::ui
