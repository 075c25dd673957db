#pragma once
#include <glm/vec2.hpp>

#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_safe_area.hpp"

namespace quarrow {

// Where the parts of the map screen's HUD go for a screen: the top row and
// whether the speed control fits in it, the right column, the status line's
// band, the holders of the map-side panels, the toolbar's column and the
// bottom sheets. Pure arithmetic on sizes in interface pixels, so the main
// scene's HUD only copies the answer onto its controls.
struct MainLayout {
    static constexpr float GUTTER = UiKit::GUTTER;
    // The width the top row needs to hold the speed control.
    static constexpr float TOP_ROW_WITH_SPEED = 300.0f + 3.0f * (UiKit::TOUCH + 6.0f);
    static constexpr float SHEET_WIDTH_MAX = 560.0f;
    static constexpr float STATUS_HEIGHT = 22.0f;
    static constexpr float LAND_PROMPT_HEIGHT = 150.0f;
    static constexpr float HOLDER_HEIGHT = 48.0f;  // the legend and the land chip

    struct Input {
        glm::vec2 visible{0.0f};   // the viewport
        UiSafeArea::Insets insets;
        float top_row_min_height = 0.0f;
        float right_column_min_width = 0.0f;
        float bar_height = 0.0f;       // the toolbar's minimum height
        float main_bar_height = 0.0f;  // its main bar alone
        bool legend_shown = false;
        bool land_done_shown = false;  // the "Done buying land" chip
    };

    // A band across the safe area: offset from its top, and offset from its
    // bottom (positive, upward), with the left and right margins.
    struct Band {
        float top = 0.0f;
        float height = 0.0f;  // 0: runs down to bottom
        float bottom = 0.0f;  // from the safe area's bottom, when height is 0
        float left = GUTTER;
        float right = GUTTER;
        bool from_bottom = false;  // height high, ending bottom above the safe area's bottom
    };

    glm::vec2 room{0.0f};
    bool speed_in_row = false;
    float top_h = 0.0f;
    float below_top = 0.0f;
    float rail = 0.0f;        // room the right column takes from the right edge
    float above_bar = 0.0f;   // from the safe area's bottom to above the toolbar
    float sheet_bar = 0.0f;   // from the bottom to where the sheets end
    Band status;
    Band right_column;
    Band land_done;
    Band junction_prompt;     // also the building card's holder
    Band land_prompt;
    Band legend;
    Band notices;
    Band sheets;
    glm::vec2 sheet_size{0.0f};
    float menu_top = 0.0f;
    float bottom_margin = GUTTER;  // the toolbar's column ends this far above the bottom

    // Whether a safe area this wide holds the speed control in the top row.
    static bool speed_fits(float room_width);
    static MainLayout compute(const Input& in);
};

}  // namespace quarrow
