/*
 * Builds the designer's theme once and gives callers the same shared object. The plain types are
 * set up along with the variations based on them, and the button types get their state boxes and
 * text colours through one helper. Number formatting works on decimal text alone and does not
 * touch the theme.
 */
#include "knotwork/editor/editor_style.hpp"

#include <string>

#include "engine/scene/ui/style_box.hpp"
#include "engine/scene/ui/theme.hpp"

namespace knotwork {

namespace {

using engine::ui::Color;
using engine::ui::StyleBox;
using engine::ui::Theme;

// Derives a button type's whole look from one background: hover is a little lighter and disabled
// darker, while both pressed states switch to the accent, so a toggle that is on stays
// recognisable under the pointer.
void button_look(Theme& t, const std::string& type, const Color& back, float pad) {
    for (const char* state : {"font_color", "font_hover_color", "font_pressed_color", "font_hover_pressed_color"}) {
        t.set_color(type, state, EditorStyle::INK);
    }
    t.set_color(type, "font_disabled_color", EditorStyle::INK_2);
    const float r = EditorStyle::RADIUS;
    t.set_stylebox(type, "normal", StyleBox::flat(back, r, pad));
    t.set_stylebox(type, "hover", StyleBox::flat(back.lightened(0.1f), r, pad));
    t.set_stylebox(type, "pressed", StyleBox::flat(EditorStyle::ACCENT, r, pad));
    t.set_stylebox(type, "hover_pressed", StyleBox::flat(EditorStyle::ACCENT.lightened(0.1f), r, pad));
    t.set_stylebox(type, "disabled", StyleBox::flat(back.darkened(0.4f), r, pad));
    t.set_stylebox(type, "focus", StyleBox::empty());
}

std::shared_ptr<Theme> build() {
    auto t = std::make_shared<Theme>();
    t->default_font_size = EditorStyle::FONT_SIZE;
    t->set_stylebox("PanelContainer", "panel", StyleBox::flat(EditorStyle::BACK, 0.0f, 16.0f));
    t->set_color("Label", "font_color", EditorStyle::INK);
    t->set_font_size("Label", "font_size", EditorStyle::FONT_SIZE);
    t->set_type_variation("EditorTitle", "Label");
    t->set_font_size("EditorTitle", "font_size", EditorStyle::TITLE_SIZE);
    t->set_type_variation("EditorNote", "Label");
    t->set_font_size("EditorNote", "font_size", EditorStyle::NOTE_SIZE);
    t->set_color("EditorNote", "font_color", EditorStyle::INK_2);
    t->set_font_size("Button", "font_size", EditorStyle::FONT_SIZE);
    button_look(*t, "Button", EditorStyle::CHIP, 8.0f);
    t->set_type_variation("EditorChip", "Button");
    t->set_font_size("EditorChip", "font_size", EditorStyle::NOTE_SIZE);
    button_look(*t, "EditorChip", EditorStyle::CHIP, 4.0f);
    t->set_type_variation("EditorConfirm", "Button");
    button_look(*t, "EditorConfirm", EditorStyle::ACCENT.darkened(0.2f), 8.0f);
    return t;
}

}  // namespace

std::string EditorStyle::thousands(int64_t n) {
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out = n < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in front of a digit when the digits still to come, this one included,
        // divide by three: 1500 gets one at i = 1, where 3 are left. Without i > 0, 123456 would
        // start with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::shared_ptr<Theme> EditorStyle::theme() {
    static const std::shared_ptr<Theme> t = build();
    return t;
}

}  // namespace knotwork
