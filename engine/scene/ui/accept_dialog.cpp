/*
 * Builds a dialog from a column holding a label and a centred row of buttons, and reports how it
 * was closed. The title is not a child: draw paints it in a bar above the dialog's own rectangle,
 * so sizing and centring have to allow for it. popup_centered opens through the gui when there is
 * one and otherwise just shows the control. Closing emits canceled unless quiet_close_ is set,
 * which is how OK closes without also cancelling.
 */
#include "engine/scene/ui/accept_dialog.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/label.hpp"

namespace engine::ui {

AcceptDialog::AcceptDialog(std::string name) : Container(std::move(name)) {
    set_mouse_filter(MouseFilter::Stop);
    set_visible(false);
    set_top_level(true);
    set_in_popup_layer(true);
    box_ = add<VBoxContainer>("Box");
    box_->set_separation(12.0f);
    label_ = box_->add<Label>(std::string(), "Text");
    label_->set_size_flags_vertical(SizeFlags::ExpandFill);
    buttons_ = box_->add<HBoxContainer>("Buttons");
    buttons_->set_alignment(BoxAlign::Center);
    ok_ = buttons_->add<Button>("OK", "OK");
    ok_->set_custom_minimum_size({96.0f, 48.0f});
    ok_->pressed.connect([this] {
        // Handlers run by the signals may destroy the dialog, so the life token is taken first and
        // checked before confirmed is touched.
        auto life = this->life();
        if (hide_on_ok) close_quietly();
        if (!life.expired()) confirmed.emit();
    });
}

const std::string& AcceptDialog::text() const { return label_->text(); }

void AcceptDialog::set_text(std::string text) { label_->set_text(std::move(text)); }

void AcceptDialog::set_title(std::string title) {
    title_ = std::move(title);
    queue_redraw();
}

glm::vec2 AcceptDialog::compute_minimum_size() const {
    // Children all get the same rectangle in place_children, so the largest minimum counts, not
    // the sum.
    glm::vec2 m = largest_minimum(placed_children());
    if (auto box = theme_stylebox("panel")) m += box->minimum_size();
    // The title must fit in the bar.
    auto font = theme_font("title_font");
    const float title_w = font->width(title_, static_cast<float>(theme_font_size("title_font_size"))) + 24.0f;
    m.x = std::max(m.x, std::ceil(title_w));
    return m;
}

void AcceptDialog::place_children() {
    const Rect2 inner = theme_content_rect("panel");
    for (Control* c : placed_children()) fit_child_in_rect(*c, inner);
}

void AcceptDialog::draw(Canvas& canvas) {
    const Rect2 all({0.0f, 0.0f}, size());
    // The frame and the title come from the theme's "Window" type.
    auto frame = theme_stylebox("embedded_border");
    // The frame goes first so that the panel is painted over it.
    if (frame) canvas.style_box(*frame, all);
    if (auto box = theme_stylebox("panel")) canvas.style_box(*box, all);
    if (!title_.empty()) {
        const float bar = frame ? frame->expand_margin.top : theme_constant("title_height");
        auto font = theme_font("title_font");
        const int fs = theme_font_size("title_font_size");
        TextStyle style;
        style.size = fs;
        style.width = all.size.x;
        style.align = HAlign::Center;
        style.overrun = TextOverrun::Ellipsis;
        const TextLayout tl(font, title_, style);
        // The bar lies above y = 0, from -bar up to the top edge. With a bar of 32 and a line
        // height of 20 the text starts at -32 + 6 = -26.
        canvas.text(tl, glm::vec2(0.0f, std::floor(-bar + (bar - tl.line_height()) * 0.5f)), theme_color("title_color"));
    }
}

void AcceptDialog::popup_centered(glm::vec2 min_size) {
    const glm::vec2 s = glm::max(minimum_size(), min_size);
    // Without a gui the view counts as the dialog's own size, which leaves only the shift for the
    // bar.
    const glm::vec2 view = gui() != nullptr ? gui()->viewport_size() : s;
    auto frame = theme_stylebox("embedded_border");
    const float bar = frame ? frame->expand_margin.top : 0.0f;
    // Moved down by half the bar so that bar and body are centred together. In a view 600 high, a
    // body of 200 with a bar of 40 is put at 220, so the whole spans 180 to 420.
    set_position(glm::floor((view - s) * 0.5f + glm::vec2(0.0f, bar * 0.5f)));
    set_size(s);
    if (gui() != nullptr) {
        gui()->open_popup(*this);
    } else {
        set_visible(true);
    }
}

void AcceptDialog::close_quietly() {
    // The flag has to stay up for the whole close, because both close and popup_dismissed read it
    // before emitting canceled.
    quiet_close_ = true;
    close();
    quiet_close_ = false;
}

void AcceptDialog::close() {
    // An open popup is closed through the gui, and this branch emits nothing itself: canceled is
    // left to popup_dismissed. A dialog already hidden takes neither branch, so closing it twice
    // does not cancel twice.
    if (gui() != nullptr && gui()->popup_open(*this)) {
        gui()->close_popup(*this);
    } else if (visible()) {
        set_visible(false);
        if (!quiet_close_) canceled.emit();
    }
}

void AcceptDialog::popup_dismissed() {
    if (!quiet_close_) canceled.emit();
}

bool AcceptDialog::gui_input(const InputEvent& e) {
    // Everything on the dialog stays on it.
    return e.is_mouse_button() || e.is_mouse_motion() || e.is_wheel();
}

}  // namespace engine::ui
