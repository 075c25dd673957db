/*
 * Sizes the HUD in one pass, keeping no state between calls. The safe room decides whether the
 * speed control fits, which sets the rail. The top row and toolbar heights then give the offsets
 * that bands and sheets are measured from.
 */
#include "app/main/main_layout.hpp"

#include <algorithm>

#include "app/ui/ui_sheet.hpp"

namespace quarrow {

bool MainLayout::speed_fits(float room_width) { return room_width - 2.0f * GUTTER >= TOP_ROW_WITH_SPEED; }

MainLayout MainLayout::compute(const Input& in) {
    const float g = GUTTER;
    MainLayout m;
    m.room = {std::max(0.0f, in.visible.x - in.insets.left - in.insets.right),
              std::max(0.0f, in.visible.y - in.insets.top - in.insets.bottom)};
    m.speed_in_row = speed_fits(m.room.x);
    m.top_h = std::max(in.top_row_min_height, UiKit::TOUCH);
    m.below_top = g + m.top_h + 4.0f;
    // Zero with the speed control in the top row, so the status line, legend and notices reach the
    // right gutter.
    m.rail = m.speed_in_row ? 0.0f : in.right_column_min_width + g;

    m.right_column = {m.below_top, 0.0f, 0.0f, g, g};
    m.status = {m.below_top, STATUS_HEIGHT, 0.0f, g, g + m.rail};
    m.land_done = {m.below_top + 24.0f, HOLDER_HEIGHT, 0.0f, g, g};

    m.above_bar = g + in.bar_height + 6.0f;
    m.junction_prompt = {m.below_top + 26.0f, 0.0f, m.above_bar, g, g};
    m.land_prompt = {0.0f, LAND_PROMPT_HEIGHT, m.above_bar, g, g, true};
    // The land chip, the legend and the notices stack down in that order,
    // each below the one before while it shows.
    const float stack_top = in.land_done_shown ? m.land_done.top + HOLDER_HEIGHT + 6.0f : m.below_top + 32.0f;
    m.legend = {stack_top, HOLDER_HEIGHT, 0.0f, g, g + m.rail};
    // With land chip and legend both showing, notices start 24 + 54 + 54 = 132 under below_top.
    m.notices = {stack_top + (in.legend_shown ? HOLDER_HEIGHT + 6.0f : 0.0f), 0.0f, 0.0f, g, g + m.rail};

    const float free_h = m.room.y - m.below_top - m.above_bar;
    // When too little height is left, sheets reach down to the main bar, over the rest of the
    // toolbar.
    m.sheet_bar = free_h < UiSheet::HEIGHT_MIN * m.room.y ? g + in.main_bar_height + 6.0f : m.above_bar;
    m.sheets = {m.below_top, 0.0f, m.sheet_bar - 6.0f, g, g};
    m.sheet_size = {std::min(m.room.x - 2.0f * g, SHEET_WIDTH_MAX),
                    UiSheet::height_for(m.room.y, m.below_top, m.sheet_bar)};
    // A room narrower than two gutters would otherwise give a negative width.
    m.sheet_size.x = std::max(0.0f, m.sheet_size.x);
    m.menu_top = m.below_top;
    return m;
}

}  // namespace quarrow
