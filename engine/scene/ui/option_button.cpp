/*
 * Pairs a chosen index with a child PopupMenu that owns the items, and shows the chosen item's
 * text as the button's own. A pick in the list goes through select() and then emits item_selected,
 * while a direct select() stays silent. Changes to item texts ask for a new minimum size, because
 * the width follows the widest item.
 */
#include "engine/scene/ui/option_button.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

OptionButton::OptionButton(std::string name) : Button({}, std::move(name)) {
    set_alignment(HAlign::Left);
    popup_ = add<PopupMenu>("Popup");
    popup_->index_pressed.connect([this](int index) {
        if (popup_->item(index).disabled) return;
        select(index);
        item_selected.emit(index);
    });
}

int OptionButton::add_item(std::string text, int id) {
    const int i = popup_->add_item(std::move(text), id);
    // The first real item is chosen at once, without a signal. If a separator was added before it,
    // the chosen index is 1, as separators count as entries.
    if (selected_ < 0) select(i);
    update_minimum_size();
    return i;
}

void OptionButton::add_separator() { popup_->add_separator(); }

void OptionButton::clear() {
    popup_->clear();
    selected_ = -1;
    set_text({});
    update_minimum_size();
}

void OptionButton::set_item_disabled(int index, bool on) { popup_->set_item_disabled(index, on); }

void OptionButton::set_item_text(int index, std::string text) {
    popup_->set_item_text(index, std::move(text));
    // The button holds its own copy of the text, so renaming the chosen item must refresh it too.
    if (index == selected_) set_text(popup_->item(index).text);
    update_minimum_size();
}

void OptionButton::select(int index) {
    if (index < -1 || index >= item_count() || popup_->item(index).separator) return;
    selected_ = index;
    popup_->set_current_index(index);
    set_text(index < 0 ? std::string() : popup_->item(index).text);
}

float OptionButton::arrow_room() const {
    const float margin = theme_constant("arrow_margin");
    auto arrow = theme_icon("arrow");
    // The fallback of 10 is the width of the chevron in draw(), which reaches 5 pixels to each
    // side of its centre.
    return (arrow ? arrow->size.x : 10.0f) + margin;
}

glm::vec2 OptionButton::compute_minimum_size() const {
    glm::vec2 min = Button::compute_minimum_size();
    auto font = theme_font();
    const float s = static_cast<float>(theme_font_size());
    const float own = font->width(text(), s);
    float widest = own;
    for (int i = 0; i < item_count(); ++i) widest = std::max(widest, font->width(popup_->item(i).text, s));
    // Adds just the difference to the widest item: with the current text 40 wide and the longest
    // 100, the button grows by 60 plus the arrow's room, and its size does not jump when the
    // choice changes.
    min.x += std::ceil(widest - own) + arrow_room();
    return min;
}

void OptionButton::draw(Canvas& canvas) {
    const Rect2 inner = draw_box_and_content(canvas, arrow_room());
    const Color ink = current_font_color();
    if (auto arrow = theme_icon("arrow")) {
        canvas.sprite(*arrow,
                      Rect2(inner.end().x - arrow->size.x, inner.position.y + std::floor((inner.size.y - arrow->size.y) * 0.5f),
                            arrow->size.x, arrow->size.y),
                      ink);
        return;
    }
    const float cx = inner.end().x - 5.0f;
    const float cy = inner.position.y + inner.size.y * 0.5f;
    const glm::vec2 chevron[] = {{cx - 5.0f, cy - 2.5f}, {cx, cy + 2.5f}, {cx + 5.0f, cy - 2.5f}};
    canvas.polyline(chevron, ink, 2.0f);
}

void OptionButton::on_clicked() {
    if (popup_->is_open()) {
        popup_->close();
        return;
    }
    // Callers can move the menu's current index through popup(), so it is set again here, before
    // opening centres the list on it.
    popup_->set_current_index(selected_);
    popup_->popup_below(*this, size().x);
}

}  // namespace engine::ui
