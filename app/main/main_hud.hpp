#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/main/main_layout.hpp"
#include "app/ui/ui_sheet.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace quarrow {

// The HUD over the map: the layer "Hud" with the safe area "Safe", its top
// row "Top" (top strip, speed control when it fits, views and menu
// buttons), the toolbar's column "Bottom", the right column, the title,
// version and status labels, the menu panel with its rows, and the plain
// holders the map-side panels go into. It keeps the sheets exclusive, shows
// the one status line and lays everything out for the screen.
class MainHud {
public:
    // The sheets, in the order they are closed when another opens; each is
    // one row of SHEET_ROWS.
    enum Sheet : int { MENU = 0, VIEWS, BUDGET, STATS, SETTINGS, SHEETS };
    // A sheet's row: the key notices and the top strip open it by, its
    // title, its icon, and its menu row with the name of the row it goes
    // right before ("New" when that row is missing). The menu and the views
    // have no menu row: their toggles are the round buttons of the top row.
    struct SheetRow {
        Sheet sheet;
        std::string_view key;
        std::string_view title;
        std::string_view icon;
        std::string_view menu_row;
        std::string_view before;
    };
    static constexpr std::array<SheetRow, SHEETS> SHEET_ROWS = {{
        {MENU, "menu", "Menu", "menu", "", ""},
        {VIEWS, "views", "Views", "views", "", ""},
        {BUDGET, "budget", "Budget", "budget", "Budget", "BuyLand"},
        {STATS, "stats", "Statistics", "stats", "Stats", "BuyLand"},
        {SETTINGS, "settings", "Settings", "settings", "Settings", "Report"},
    }};
    // The sheet of a key; none for a key no sheet has.
    static std::optional<Sheet> sheet_named(std::string_view key);
    static constexpr double STATUS_SECONDS = 3.0;

    // Builds the HUD into layer (the scene's overlay layer), titled title
    // with the version text under it.
    MainHud(engine::ui::CanvasLayer& layer, const std::string& title, const std::string& version);
    MainHud(const MainHud&) = delete;
    MainHud& operator=(const MainHud&) = delete;

    engine::ui::CanvasLayer& layer;
    engine::ui::Control* safe = nullptr;
    engine::ui::HBoxContainer* top = nullptr;
    engine::ui::VBoxContainer* bottom = nullptr;
    engine::ui::VBoxContainer* right_column = nullptr;
    engine::ui::Label* title = nullptr;
    engine::ui::Label* version = nullptr;
    engine::ui::Label* status = nullptr;
    engine::ui::PanelContainer* menu = nullptr;
    engine::ui::VBoxContainer* menu_items = nullptr;
    engine::ui::HBoxContainer* head = nullptr;
    engine::ui::Button* views_button = nullptr;
    engine::ui::Button* menu_button = nullptr;
    engine::ui::Button* new_row = nullptr;
    engine::ui::Button* report_row = nullptr;
    // The top strip's place in the top row until the strip fills it.
    engine::ui::Control* strip_slot = nullptr;
    // What moves between the top row and the right column; none until set.
    engine::ui::Control* speed_control = nullptr;
    // Holders of the map-side panels.
    engine::ui::Control* sheet_holder = nullptr;
    engine::ui::Control* legend_holder = nullptr;
    engine::ui::Control* notices_holder = nullptr;
    engine::ui::Control* land_done_holder = nullptr;
    engine::ui::Control* land_prompt_holder = nullptr;
    engine::ui::Control* card_holder = nullptr;
    engine::ui::Control* junction_holder = nullptr;

    // The toolbar's sizes for the layout (its minimum height, its main bar
    // alone, and the fit to the room's width); none while there is no toolbar.
    std::function<float()> bar_height;
    std::function<float()> main_bar_height;
    std::function<void(float)> fit_toolbar;
    // Whether the legend pill shows (the notices move below it).
    std::function<bool()> legend_shown;
    // Whether the "Done buying land" chip shows (the legend and notices move below it).
    std::function<bool()> land_done_shown;

    // A plain container in the safe area letting input through, anchored by preset.
    engine::ui::Control* holder(const std::string& name, engine::ui::Preset preset);
    // A menu row inserted right before the row before (at the end for none).
    engine::ui::Button* add_menu_row(const std::string& text, std::string_view icon, engine::ui::Control* before,
                                     bool toggle);
    // Takes the speed control, which the layout moves between the top row
    // (when it fits) and the right column; one set before is dropped.
    engine::ui::Control* set_speed_control(std::unique_ptr<engine::ui::Control> control);
    // Puts the top strip in the strip's place of the top row, filling its width.
    engine::ui::Control* set_strip(std::unique_ptr<engine::ui::Control> strip);

    // ---- sheets
    // The open operation of each sheet (none: that sheet is not in the HUD);
    // from then on the sheet's toggle opens and closes it.
    void set_sheet(Sheet s, std::function<void(bool)> open);
    // Puts a bottom sheet over content into "SheetHolder", titled from its
    // row, hidden, closing on its `closed`, with its menu row (a toggle) in
    // the menu; opened (on) runs after each open or close.
    UiSheet* add_sheet(Sheet s, std::unique_ptr<engine::ui::Control> content,
                       std::function<void(bool)> opened = {});
    // Opens a sheet after closing every other open one, or closes it; its
    // toggle follows without a signal.
    void set_open(Sheet s, bool on);
    bool is_open(Sheet s) const { return open_[s]; }
    bool has_sheet(Sheet s) const { return static_cast<bool>(sheets_[s]); }
    void set_menu_open(bool on) { set_open(MENU, on); }
    // The button that opens and closes a sheet (null while it has none).
    engine::ui::BaseButton* toggle(Sheet s) const { return toggles_[s]; }

    // ---- status line
    void show(const std::string& text, double seconds = STATUS_SECONDS);
    // Counts the status line down by delta seconds; it clears at 0.
    void count_down(double delta);
    const std::string& status_text() const;
    double status_time() const { return status_time_; }
    // Centres the line in its band for the text's width.
    void fit_status();

    // ---- layout
    void layout(glm::vec2 visible, const UiSafeArea::Insets& insets);
    const MainLayout& last_layout() const { return last_; }
    bool speed_in_row() const { return speed_in_row_; }
    static void place(engine::ui::Control& c, const MainLayout::Band& band);

private:
    std::array<std::function<void(bool)>, SHEETS> sheets_;
    std::array<engine::ui::BaseButton*, SHEETS> toggles_{};
    std::array<bool, SHEETS> linked_{};
    std::array<bool, SHEETS> open_{};
    double status_time_ = 0.0;
    bool status_boxed_ = false;
    glm::vec2 status_room_{UiKit::GUTTER, -UiKit::GUTTER};
    bool speed_in_row_ = false;
    MainLayout last_;
};

}  // namespace quarrow
