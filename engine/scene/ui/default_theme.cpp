/*
 * Fills one Theme with fonts, colours, constants and style boxes, each kept under a type name and
 * an item name. By the lookup order in Control this theme comes last, so a name left out here has
 * no other theme behind it. button_looks writes the button set for a given type, and type
 * variations tie related types to a base type. The names have to match what the controls ask for,
 * letter for letter.
 */
#include "engine/scene/ui/default_theme.hpp"

#include <string>

#include "engine/scene/ui/theme.hpp"

namespace engine::ui {

namespace {

const Color TEXT = Color::rgb(0xe0e0e0);
const Color TEXT_DIM = Color::rgb(0x9a9a9a);
const Color TEXT_DARK = Color::rgb(0x202020);
const Color BASE = Color::rgb(0x2b2d31);
const Color RAISED = Color::rgb(0x3a3d42);
const Color ACCENT = Color::rgb(0x4a90d9);

// ACCENT fills both pressed looks, and their text and icons turn dark against it; the two hover
// boxes are the same fills lightened by 0.1. A new state needs a box, a font colour and an icon
// colour.
void button_looks(Theme& t, const std::string& type) {
    t.set_stylebox(type, "normal", StyleBox::flat(RAISED, 4.0f, 4.0f, 8.0f));
    t.set_stylebox(type, "hover", StyleBox::flat(RAISED.lightened(0.1f), 4.0f, 4.0f, 8.0f));
    t.set_stylebox(type, "pressed", StyleBox::flat(ACCENT, 4.0f, 4.0f, 8.0f));
    t.set_stylebox(type, "hover_pressed", StyleBox::flat(ACCENT.lightened(0.1f), 4.0f, 4.0f, 8.0f));
    t.set_stylebox(type, "disabled", StyleBox::flat(BASE, 4.0f, 4.0f, 8.0f));
    t.set_stylebox(type, "focus", StyleBox::empty());
    for (const char* state : {"font_color", "font_hover_color", "font_focus_color"}) t.set_color(type, state, TEXT);
    for (const char* state : {"font_pressed_color", "font_hover_pressed_color"}) t.set_color(type, state, TEXT_DARK);
    t.set_color(type, "font_disabled_color", TEXT_DIM);
    for (const char* state : {"icon_normal_color", "icon_hover_color", "icon_focus_color"}) t.set_color(type, state, TEXT);
    for (const char* state : {"icon_pressed_color", "icon_hover_pressed_color"}) t.set_color(type, state, TEXT_DARK);
    t.set_color(type, "icon_disabled_color", TEXT_DIM);
    t.set_color(type, "font_outline_color", Color::black());
    t.set_constant(type, "h_separation", 4.0f);
    t.set_constant(type, "icon_max_width", 0.0f);
    t.set_constant(type, "outline_size", 0.0f);
}

}  // namespace

// Each call builds a separate Theme, so changing one result leaves the next as it was, apart from
// the fallback font, which they share.
std::shared_ptr<Theme> make_engine_theme() {
    auto t = std::make_shared<Theme>();
    // This font has no face when none of the system files can be loaded; text then shapes to no
    // glyphs and zero width.
    t->default_font = Font::fallback();
    t->default_font_size = 16;

    for (const char* type : {"BoxContainer"}) t->set_constant(type, "separation", 4.0f);
    // FlowContainer is the base type that rows and columns both report, so one entry serves both;
    // they read these while their own separations are negative.
    for (const char* type : {"GridContainer", "FlowContainer"}) {
        t->set_constant(type, "h_separation", 4.0f);
        t->set_constant(type, "v_separation", 4.0f);
    }
    for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"}) {
        t->set_constant("MarginContainer", side, 0.0f);
    }
    t->set_stylebox("Panel", "panel", StyleBox::flat(BASE, 4.0f));
    t->set_stylebox("PanelContainer", "panel", StyleBox::flat(BASE, 4.0f, 4.0f));
    t->set_stylebox("ScrollContainer", "panel", StyleBox::empty());
    t->set_color("ScrollContainer", "scroll_color", Color::white(0.35f));

    t->set_color("Label", "font_color", TEXT);
    t->set_color("Label", "font_outline_color", Color::black());
    t->set_constant("Label", "outline_size", 0.0f);
    t->set_constant("Label", "line_spacing", 0.0f);

    button_looks(*t, "Button");
    // Tied to Button, so its looks are not repeated for them. CheckButton and OptionButton just
    // add a constant below: CheckButton's gap is 8 against Button's 4.
    for (const char* type : {"CheckButton", "OptionButton", "MenuButton"}) t->set_type_variation(type, "Button");
    t->set_color("LinkButton", "font_color", ACCENT);
    t->set_color("LinkButton", "font_hover_color", ACCENT.lightened(0.2f));
    t->set_color("LinkButton", "font_pressed_color", ACCENT.darkened(0.2f));
    t->set_color("LinkButton", "font_disabled_color", TEXT_DIM);
    t->set_constant("CheckButton", "h_separation", 8.0f);
    t->set_constant("OptionButton", "arrow_margin", 6.0f);

    t->set_stylebox("PopupMenu", "panel", StyleBox::flat(BASE, 4.0f, 4.0f));
    t->set_stylebox("PopupMenu", "hover", StyleBox::flat(RAISED, 4.0f));
    t->set_color("PopupMenu", "font_color", TEXT);
    t->set_color("PopupMenu", "font_hover_color", TEXT);
    t->set_color("PopupMenu", "font_disabled_color", TEXT_DIM);
    t->set_color("PopupMenu", "font_separator_color", TEXT_DIM);
    t->set_constant("PopupMenu", "v_separation", 8.0f);
    t->set_constant("PopupMenu", "h_separation", 8.0f);
    t->set_constant("PopupMenu", "item_min_height", 0.0f);

    auto tip = StyleBox::flat(Color::rgb(0x1d1e21), 4.0f, 4.0f, 8.0f);
    t->set_stylebox("TooltipPanel", "panel", tip);
    // The panel set just above belongs to the more specific type, so it comes before
    // PanelContainer's.
    t->set_type_variation("TooltipPanel", "PanelContainer");
    t->set_color("TooltipLabel", "font_color", TEXT);
    t->set_font_size("TooltipLabel", "font_size", 13);
    t->set_type_variation("TooltipLabel", "Label");

    t->set_stylebox("AcceptDialog", "panel", StyleBox::flat(BASE, 0.0f, 8.0f));
    auto border = StyleBox::flat(RAISED, 4.0f);
    // The 28 equals title_height below: the border reaches out that far to hold the title, so the
    // two have to change together.
    border->expand_margin = Sides(4.0f, 28.0f, 4.0f, 4.0f);
    t->set_stylebox("Window", "embedded_border", border);
    t->set_color("Window", "title_color", TEXT);
    t->set_constant("Window", "title_height", 28.0f);
    t->set_constant("AcceptDialog", "buttons_separation", 8.0f);

    t->set_stylebox("TextView", "normal", StyleBox::flat(BASE, 4.0f, 8.0f));
    t->set_color("TextView", "font_color", TEXT);
    // ProgressBar and HSlider use the same pair, RAISED behind and ACCENT for the filled part, so
    // they look alike.
    t->set_stylebox("ProgressBar", "background", StyleBox::flat(RAISED, 3.0f));
    t->set_stylebox("ProgressBar", "fill", StyleBox::flat(ACCENT, 3.0f));
    t->set_color("ProgressBar", "font_color", TEXT);
    t->set_stylebox("HSlider", "slider", StyleBox::flat(RAISED, 3.0f));
    t->set_stylebox("HSlider", "grabber_area", StyleBox::flat(ACCENT, 3.0f));
    t->set_stylebox("HSlider", "grabber_area_highlight", StyleBox::flat(ACCENT.lightened(0.1f), 3.0f));
    t->set_color("HSlider", "grabber_color", TEXT);
    t->set_stylebox("HSeparator", "separator", StyleBox::flat(Color::white(0.12f)));
    t->set_constant("HSeparator", "separation", 4.0f);
    return t;
}

}  // namespace engine::ui
