/*
 * Lays children out in a grid, filling each row from left to right in child order. measure() finds
 * the smallest column widths and row heights. compute_minimum_size() adds these up with the gaps,
 * while place_children() first widens the expanding lines to fill the container and then fits each
 * child into its cell.
 */
#include "engine/scene/ui/grid_container.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace engine::ui {

GridContainer::GridContainer(int columns, std::string name)
    : Container(std::move(name)), columns_(std::max(1, columns)) {}

void GridContainer::set_columns(int n) {
    columns_ = std::max(1, n);
    update_minimum_size();
}

void GridContainer::set_separation(float h, float v) {
    hsep_ = h;
    vsep_ = v;
    update_minimum_size();
}

// Each axis falls back to the theme on its own, looked up at every call, so a changed theme value
// is seen at the next layout.
float GridContainer::hsep() const { return hsep_ >= 0.0f ? hsep_ : theme_constant("h_separation"); }
float GridContainer::vsep() const { return vsep_ >= 0.0f ? vsep_ : theme_constant("v_separation"); }

GridContainer::Lines GridContainer::measure(const std::vector<Control*>& kids) const {
    Lines l;
    const auto cols = static_cast<std::size_t>(columns_);
    // Rounds up: 5 children in 3 columns need (5 + 2) / 3 = 2 rows.
    const std::size_t rows = (kids.size() + cols - 1) / cols;
    // With fewer children than columns only the used columns count, so empty ones add neither
    // width nor gaps.
    l.cols.assign(std::min(cols, kids.size()), 0.0f);
    l.col_expand.assign(l.cols.size(), false);
    l.rows.assign(rows, 0.0f);
    l.row_expand.assign(rows, false);
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const glm::vec2 m = kids[i]->minimum_size();
        const std::size_t c = i % cols;
        const std::size_t r = i / cols;
        l.cols[c] = std::max(l.cols[c], m.x);
        l.rows[r] = std::max(l.rows[r], m.y);
        // One expanding child is enough to make its whole column or row expand.
        if (kids[i]->size_flags_horizontal() & SizeFlags::Expand) l.col_expand[c] = true;
        if (kids[i]->size_flags_vertical() & SizeFlags::Expand) l.row_expand[r] = true;
    }
    return l;
}

glm::vec2 GridContainer::compute_minimum_size() const {
    const Lines l = measure(placed_children());
    // Without children there are no lines, and size() - 1 below would wrap around.
    if (l.cols.empty()) return glm::vec2(0.0f);
    const float w = std::accumulate(l.cols.begin(), l.cols.end(), 0.0f) + hsep() * static_cast<float>(l.cols.size() - 1);
    const float h = std::accumulate(l.rows.begin(), l.rows.end(), 0.0f) + vsep() * static_cast<float>(l.rows.size() - 1);
    return glm::vec2(w, h);
}

namespace {

// Spreads the spare room over the lines marked to expand, in whole pixels.
void spread(std::vector<float>& lines, const std::vector<bool>& expand, float room) {
    const float used = std::accumulate(lines.begin(), lines.end(), 0.0f);
    const auto n = static_cast<float>(std::count(expand.begin(), expand.end(), true));
    // When room is short the lines keep their minimum sizes and the grid runs past its container.
    if (n <= 0.0f || room <= used) return;
    const float each = std::floor((room - used) / n);
    // The whole pixels left over go one each to the first expanding lines: 10 spare over 3 lines
    // gives 4, 3 and 3. A remaining fraction stays unused.
    float left = (room - used) - each * n;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!expand[i]) continue;
        lines[i] += each;
        if (left >= 1.0f) {
            lines[i] += 1.0f;
            left -= 1.0f;
        }
    }
}

}  // namespace

void GridContainer::place_children() {
    const std::vector<Control*> kids = placed_children();
    if (kids.empty()) return;
    Lines l = measure(kids);
    const float hs = hsep();
    const float vs = vsep();
    // The gaps come off first: 100 wide with three columns of 20 and gaps of 5 leaves 90 for
    // columns, so two expanding ones grow by 15 each.
    spread(l.cols, l.col_expand, size().x - hs * static_cast<float>(l.cols.size() - 1));
    spread(l.rows, l.row_expand, size().y - vs * static_cast<float>(l.rows.size() - 1));
    const auto cols = static_cast<std::size_t>(columns_);
    float y = 0.0f;
    for (std::size_t r = 0; r < l.rows.size(); ++r) {
        float x = 0.0f;
        for (std::size_t c = 0; c < l.cols.size(); ++c) {
            const std::size_t i = r * cols + c;
            // The last row may be only partly filled.
            if (i >= kids.size()) break;
            fit_child_in_rect(*kids[i], Rect2(x, y, l.cols[c], l.rows[r]));
            x += l.cols[c] + hs;
        }
        y += l.rows[r] + vs;
    }
}

}  // namespace engine::ui
