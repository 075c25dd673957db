/*
 * Builds the controls that lie over the map once and afterwards moves them as the window changes.
 * The constructor creates the safe area and empty holders, which callers fill through set_strip,
 * set_speed_control and add_sheet; layout() then measures the content, has MainLayout compute the
 * bands and applies them. Sheets and the menu share one switchboard, set_open, which keeps at most
 * one open. The status line has its own countdown and is fitted again when its text or the layout
 * changes. Child order counts, since later children draw over earlier ones.
 */
#include "app/main/main_hud.hpp"

#include <algorithm>
#include <utility>

#include "app/ui/ui_tokens.hpp"

namespace quarrow {

using engine::ui::Control;
using engine::ui::MouseFilter;
using engine::ui::Preset;
using engine::ui::Side;
namespace SizeFlags = engine::ui::SizeFlags;

namespace {

constexpr float ROW_GAP = 6.0f;

engine::ui::Button* round_toggle(engine::ui::HBoxContainer& row, const std::string& name, const std::string& tip,
                                 std::string_view icon) {
    auto* b = row.add<engine::ui::Button>("", name);
    UiKit::round_button(*b, tip, icon);
    b->set_toggle_mode(true);
    return b;
}

}  // namespace

MainHud::MainHud(engine::ui::CanvasLayer& hud_layer, const std::string& title_text, const std::string& version_text)
    : layer(hud_layer) {
    safe = layer.add<Control>("Safe");
    safe->set_anchors_and_offsets_preset(Preset::FullRect);
    // Covers the whole layer, so it has to let the mouse through or the map under it would get no
    // taps.
    safe->set_mouse_filter(MouseFilter::Ignore);
    safe->set_theme(UiTokens::theme());

    top = safe->add<engine::ui::HBoxContainer>("Top");
    top->set_anchors_and_offsets_preset(Preset::TopWide);
    top->set_separation(ROW_GAP);
    top->set_mouse_filter(MouseFilter::Ignore);
    // An expanding placeholder: it pushes the buttons to the right edge and marks the spot that
    // set_strip later fills.
    strip_slot = top->add<Control>("StripSlot");
    strip_slot->set_size_flags_horizontal(SizeFlags::ExpandFill);
    strip_slot->set_mouse_filter(MouseFilter::Ignore);
    views_button = round_toggle(*top, "Views", "Views: traffic, land value, noise and more", SHEET_ROWS[VIEWS].icon);
    menu_button = round_toggle(*top, "MenuButton", std::string(SHEET_ROWS[MENU].title), SHEET_ROWS[MENU].icon);
    // Entered by hand before set_sheet runs, which is where a sheet's button gets connected.
    toggles_[VIEWS] = views_button;
    toggles_[MENU] = menu_button;

    bottom = safe->add<engine::ui::VBoxContainer>("Bottom");
    bottom->set_anchors_and_offsets_preset(Preset::BottomWide);
    bottom->set_grow_vertical(engine::ui::Grow::Begin);
    bottom->set_alignment(engine::ui::BoxAlign::End);
    bottom->set_mouse_filter(MouseFilter::Ignore);

    // The right column goes before the menu, so the menu draws over it.
    right_column = safe->add<engine::ui::VBoxContainer>("RightColumn");
    right_column->set_separation(ROW_GAP);
    right_column->set_anchors_and_offsets_preset(Preset::TopRight);
    right_column->set_grow_horizontal(engine::ui::Grow::Begin);
    right_column->set_mouse_filter(MouseFilter::Ignore);
    // Stays hidden until layout() finds a speed control that does not fit in the top row.
    right_column->set_visible(false);

    menu = safe->add<engine::ui::PanelContainer>("Menu");
    menu->add_theme_stylebox_override("panel", UiTokens::sheet());
    menu->set_anchors_and_offsets_preset(Preset::TopRight);
    menu->set_grow_horizontal(engine::ui::Grow::Begin);
    menu->set_custom_minimum_size({260.0f, 0.0f});
    menu->set_visible(false);
    menu_items = menu->add<engine::ui::VBoxContainer>("MenuItems");
    menu_items->set_separation(2.0f);
    head = menu_items->add<engine::ui::HBoxContainer>("Head");
    auto* names = head->add<engine::ui::VBoxContainer>("Names");
    names->set_size_flags_horizontal(SizeFlags::ExpandFill);
    names->set_size_flags_vertical(SizeFlags::ShrinkCenter);
    title = names->add<engine::ui::Label>(title_text, "Title");
    title->add_theme_font_size_override("font_size", UiTokens::TITLE);
    version = names->add<engine::ui::Label>(version_text, "Version");
    version->add_theme_color_override("font_color", UiTokens::INK_2);
    version->add_theme_font_size_override("font_size", UiTokens::CAPTION);
    auto* close = head->add<engine::ui::Button>("", "MenuClose");
    UiKit::round_button(*close, "Close", "close");
    close->add_theme_stylebox_override("normal", UiTokens::box(engine::ui::Color::transparent(), UiTokens::R_ROUND, 0.0f));
    close->pressed.connect([this] { set_menu_open(false); });
    new_row = add_menu_row("New city", "new", nullptr, false);
    new_row->set_name("New");
    report_row = add_menu_row("Report a bug", "report", nullptr, false);
    report_row->set_name("Report");

    sheet_holder = holder("SheetHolder", Preset::FullRect);
    static_cast<engine::ui::BoxContainer*>(sheet_holder)->set_alignment(engine::ui::BoxAlign::End);
    legend_holder = holder("LegendHolder", Preset::TopWide);
    notices_holder = holder("NoticesHolder", Preset::TopWide);
    land_done_holder = holder("LandDoneHolder", Preset::TopWide);
    land_prompt_holder = holder("LandPromptHolder", Preset::BottomWide);
    card_holder = holder("BuildingCardHolder", Preset::FullRect);
    static_cast<engine::ui::BoxContainer*>(card_holder)->set_alignment(engine::ui::BoxAlign::End);
    junction_holder = holder("JunctionPrompt", Preset::FullRect);
    static_cast<engine::ui::BoxContainer*>(junction_holder)->set_alignment(engine::ui::BoxAlign::End);

    // The menu hangs over the map-side panels, so a tap on its rows never
    // reaches a notice or a chip under it.
    safe->move_child(menu, safe->child_count());

    // Last in the safe area, so it draws over everything there.
    status = safe->add<engine::ui::Label>("", "Status");
    status->set_horizontal_alignment(engine::ui::HAlign::Center);
    status->set_vertical_alignment(engine::ui::VAlign::Center);
    status->set_mouse_filter(MouseFilter::Ignore);
    status->set_visible(false);

    // The scene's named parts, found by unique name from anywhere in it.
    for (Control* c : std::initializer_list<Control*>{title, version, status, new_row, report_row, menu, menu_items, head}) {
        c->set_unique_name(true);
    }

    // The menu takes part as a sheet, so opening it closes an open sheet and the other way round.
    set_sheet(MENU, [this](bool on) { menu->set_visible(on); });
}

// The holder ignores the mouse, so its empty area does not block the map. layout() later replaces
// the side gutters with the band's own offsets.
Control* MainHud::holder(const std::string& name, Preset preset) {
    auto* h = safe->add<engine::ui::VBoxContainer>(name);
    h->set_anchors_and_offsets_preset(preset);
    h->set_offset(Side::Left, UiKit::GUTTER);
    h->set_offset(Side::Right, -UiKit::GUTTER);
    h->set_mouse_filter(MouseFilter::Ignore);
    return h;
}

engine::ui::Button* MainHud::add_menu_row(const std::string& text, std::string_view icon, Control* before,
                                          bool toggle) {
    auto* b = menu_items->add<engine::ui::Button>("", text);
    UiKit::menu_row(*b, text, icon);
    b->set_toggle_mode(toggle);
    // The new row was appended last, so before's index has not shifted: with Head 0, New 1 and
    // Report 2, a row placed before New goes from 3 to 1.
    if (before && before->parent() == menu_items) menu_items->move_child(b, before->index_in_parent());
    return b;
}

Control* MainHud::set_speed_control(std::unique_ptr<Control> control) {
    // Dropping the returned owner frees the old control, whichever of the two parents holds it.
    if (speed_control) (void)speed_control->parent()->remove_child(speed_control);
    speed_control = right_column->add_child(std::move(control));
    return speed_control;
}

Control* MainHud::set_strip(std::unique_ptr<Control> strip) {
    // The index is read while the old slot is still in place: [slot, Views, Menu] becomes [strip,
    // slot, Views, Menu] and then loses the slot.
    const std::size_t at = strip_slot->index_in_parent();
    strip->set_size_flags_horizontal(SizeFlags::ExpandFill);
    auto* placed = top->add_child(std::move(strip));
    top->move_child(placed, at);
    (void)top->remove_child(strip_slot);
    // The strip becomes the slot, so a second call swaps it out the same way.
    strip_slot = placed;
    return placed;
}

// ---------------------------------------------------------------- sheets

std::optional<MainHud::Sheet> MainHud::sheet_named(std::string_view key) {
    for (const SheetRow& row : SHEET_ROWS) {
        if (row.key == key) return row.sheet;
    }
    return std::nullopt;
}

void MainHud::set_sheet(Sheet s, std::function<void(bool)> open) {
    sheets_[s] = std::move(open);
    // Connected once per button, however often the opener is replaced; a second connection would
    // run set_open twice for one tap. Without a button, linked_ stays false, so a later call can
    // still connect.
    if (toggles_[s] && !std::exchange(linked_[s], true)) {
        toggles_[s]->toggled.connect([this, s](bool on) { set_open(s, on); });
    }
}

UiSheet* MainHud::add_sheet(Sheet s, std::unique_ptr<Control> content, std::function<void(bool)> opened) {
    // The table is indexed by the enum value, so its rows have to keep the order of Sheet.
    const SheetRow& row = SHEET_ROWS[s];
    auto made = std::make_unique<UiSheet>(std::string(row.title), std::move(content));
    made->set_visible(false);
    made->set_size_flags_horizontal(SizeFlags::ShrinkCenter);
    UiSheet* sheet = sheet_holder->add_child(std::move(made));
    // Closing goes through set_open, so the button's pressed look and open_ follow.
    sheet->closed.connect([this, s] { set_open(s, false); });
    // Sheets that already have a button, as Views does, get no menu row. The row is made before
    // set_sheet, which connects it.
    if (!row.menu_row.empty() && !toggles_[s]) {
        auto* before = dynamic_cast<Control*>(menu_items->find_child(row.before, false));
        toggles_[s] = add_menu_row(std::string(row.menu_row), row.icon, before ? before : new_row, true);
    }
    set_sheet(s, [sheet, opened = std::move(opened)](bool on) {
        // Shown or hidden first, so the caller's function finds the sheet in its new state.
        sheet->set_visible(on);
        if (opened) opened(on);
    });
    return sheet;
}

void MainHud::set_open(Sheet s, bool on) {
    if (on) {
        // Closes the others first. The inner calls pass false and skip this loop, so the recursion
        // goes one level deep.
        for (int i = 0; i < SHEETS; ++i) {
            if (i != s && open_[i]) set_open(static_cast<Sheet>(i), false);
        }
    }
    open_[s] = on;
    // Pressing with the signal would send toggled, which leads straight back into set_open.
    if (toggles_[s] && sheets_[s]) toggles_[s]->set_pressed_no_signal(on);
    if (sheets_[s]) sheets_[s](on);
}

// ---------------------------------------------------------------- status line

void MainHud::show(const std::string& text, double seconds) {
    status->set_text(text);
    status->set_visible(!text.empty());
    // With 0 seconds or less count_down returns at once, so the text stays until the next show().
    status_time_ = seconds;
    fit_status();
}

void MainHud::count_down(double delta) {
    if (status_time_ <= 0.0) return;
    status_time_ -= delta;
    if (status_time_ <= 0.0) {
        status_time_ = 0.0;
        status->set_text("");
        status->set_visible(false);
    }
}

const std::string& MainHud::status_text() const { return status->text(); }

void MainHud::fit_status() {
    if (!status_boxed_) {
        status_boxed_ = true;
        status->add_theme_stylebox_override("normal", UiKit::panel_box(UiTokens::R_PANEL, 6.0f));
        status->add_theme_constant_override("outline_size", 0.0f);
    }
    // Before the safe area has been given a size, the width from the last computed layout stands
    // in.
    const float safe_w = safe->size().x > 0.0f ? safe->size().x : last_.room.x;
    // status_room_.y is a negative offset from the right edge, so adding it narrows the band: 800
    // wide with {100, -60} leaves 640. A box of 240, padding included, then has 200 spare on each
    // side and gets the offsets 300 and -260.
    const float band = safe_w - status_room_.x + status_room_.y;
    const auto font = status->theme_font();
    const float w = (font ? font->width(status->text(), static_cast<float>(status->theme_font_size())) : 0.0f) + 24.0f;
    const float spare = std::max(0.0f, band - w) / 2.0f;
    status->set_anchor(Side::Left, 0.0f);
    status->set_anchor(Side::Right, 1.0f);
    status->set_offset(Side::Left, status_room_.x + spare);
    status->set_offset(Side::Right, status_room_.y - spare);
}

// ---------------------------------------------------------------- layout

void MainHud::place(Control& c, const MainLayout::Band& b) {
    c.set_anchor(Side::Left, 0.0f);
    c.set_anchor(Side::Right, 1.0f);
    c.set_offset(Side::Left, b.left);
    c.set_offset(Side::Right, -b.right);
    // Offsets from the bottom edge are negative: bottom 10 and height 50 give -60 and -10.
    if (b.from_bottom) {
        c.set_anchor(Side::Top, 1.0f);
        c.set_anchor(Side::Bottom, 1.0f);
        c.set_offset(Side::Top, -b.bottom - b.height);
        c.set_offset(Side::Bottom, -b.bottom);
    } else if (b.height > 0.0f) {
        c.set_anchor(Side::Top, 0.0f);
        c.set_anchor(Side::Bottom, 0.0f);
        c.set_offset(Side::Top, b.top);
        c.set_offset(Side::Bottom, b.top + b.height);
    } else {
        // Neither anchored to the bottom nor given a height, the band stretches between its top
        // and bottom margins.
        c.set_anchor(Side::Top, 0.0f);
        c.set_anchor(Side::Bottom, 1.0f);
        c.set_offset(Side::Top, b.top);
        c.set_offset(Side::Bottom, -b.bottom);
    }
}

void MainHud::layout(glm::vec2 visible, const UiSafeArea::Insets& insets) {
    safe->set_offset(Side::Left, insets.left);
    safe->set_offset(Side::Top, insets.top);
    safe->set_offset(Side::Right, -insets.right);
    safe->set_offset(Side::Bottom, -insets.bottom);
    const float room_w = std::max(0.0f, visible.x - insets.left - insets.right);
    // Runs before the heights below are measured, as a refitted toolbar can change them.
    if (fit_toolbar) fit_toolbar(room_w);

    // The speed control moves first: the row's and the column's sizes depend on it.
    const bool in_row = MainLayout::speed_fits(room_w);
    // Moves just when the answer changes, so an ordinary resize leaves the control where it is.
    if (speed_control && in_row != (speed_control->parent() == top)) {
        auto keep = speed_control->parent()->remove_child(speed_control);
        if (in_row) {
            top->add_child(std::move(keep));
            top->move_child(speed_control, views_button->index_in_parent());
        } else {
            right_column->add_child(std::move(keep));
        }
    }
    speed_in_row_ = in_row;
    right_column->set_visible(speed_control && !in_row);

    MainLayout::Input in;
    in.visible = visible;
    in.insets = insets;
    in.top_row_min_height = top->minimum_size().y;
    // A hidden column counts as 0, so it claims no width in the computed layout.
    in.right_column_min_width = right_column->visible() ? right_column->minimum_size().x : 0.0f;
    in.bar_height = bar_height ? bar_height() : bottom->minimum_size().y;
    in.main_bar_height = main_bar_height ? main_bar_height() : in.bar_height;
    in.legend_shown = legend_shown && legend_shown();
    in.land_done_shown = land_done_shown && land_done_shown();
    last_ = MainLayout::compute(in);
    const MainLayout& m = last_;
    const float g = MainLayout::GUTTER;

    top->set_offset(Side::Left, g);
    top->set_offset(Side::Right, -g);
    top->set_offset(Side::Top, g);
    top->set_offset(Side::Bottom, g + m.top_h);
    right_column->set_offset(Side::Top, m.below_top);
    // Equal top and bottom offsets give no height of their own, which leaves the size to the
    // content.
    right_column->set_offset(Side::Bottom, m.below_top);
    right_column->set_offset(Side::Right, -g);
    right_column->set_offset(Side::Left, -g);

    status->set_anchor(Side::Top, 0.0f);
    status->set_anchor(Side::Bottom, 0.0f);
    status->set_offset(Side::Top, m.status.top);
    status->set_offset(Side::Bottom, m.status.top + m.status.height);
    // Stored before fit_status, which centres the text inside this room.
    status_room_ = {m.status.left, -m.status.right};
    fit_status();

    place(*land_done_holder, m.land_done);
    bottom->set_offset(Side::Bottom, -m.bottom_margin);
    bottom->set_offset(Side::Top, -m.bottom_margin);
    place(*junction_holder, m.junction_prompt);
    place(*card_holder, m.junction_prompt);
    place(*land_prompt_holder, m.land_prompt);
    place(*legend_holder, m.legend);
    place(*notices_holder, m.notices);
    place(*sheet_holder, m.sheets);
    for (std::size_t i = 0; i < sheet_holder->child_count(); ++i) {
        // Sheets get their size here, so one added later waits for the next layout().
        if (auto* c = dynamic_cast<Control*>(sheet_holder->child(i))) c->set_custom_minimum_size(m.sheet_size);
    }
    menu->set_offset(Side::Top, m.menu_top);
    menu->set_offset(Side::Bottom, m.menu_top);
    menu->set_offset(Side::Right, -g);
    menu->set_offset(Side::Left, -g);
}

}  // namespace quarrow
