/*
 * Measures and places children along one axis, indexed 0 for a row and 1 for a column so that the
 * same code serves both. The minimum size is the sum of the children's minimums and gaps along
 * that axis and the largest minimum across it. Placing starts from the same minimums, shares spare
 * room among the stretching children in whole pixels, then lays the cells out one after another.
 * Alignment matters only when no child stretches.
 */
#include "engine/scene/ui/box_container.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

BoxContainer::BoxContainer(bool vertical, std::string name) : Container(std::move(name)), vertical_(vertical) {}

void BoxContainer::set_alignment(BoxAlign a) {
    align_ = a;
    queue_layout();
}

void BoxContainer::set_separation(float px) {
    separation_ = px;
    // The gap is part of the minimum size, so a new layout alone would not be enough.
    update_minimum_size();
}

float BoxContainer::separation() const {
    return separation_ >= 0.0f ? separation_ : theme_constant("separation");
}

glm::vec2 BoxContainer::compute_minimum_size() const {
    const int axis = vertical_ ? 1 : 0;
    glm::vec2 out(0.0f);
    bool first = true;
    const float sep = separation();
    for (Control* c : placed_children()) {
        const glm::vec2 m = c->minimum_size();
        // The gap goes before each child but the first: 20, 30 and 10 with a separation of 4 give
        // 68.
        out[axis] += m[axis] + (first ? 0.0f : sep);
        out[1 - axis] = std::max(out[1 - axis], m[1 - axis]);
        first = false;
    }
    return out;
}

void BoxContainer::place_children() {
    const std::vector<Control*> kids = placed_children();
    if (kids.empty()) return;
    const int axis = vertical_ ? 1 : 0;
    const float sep = separation();
    struct Cell {
        float min;
        float size;
        bool stretch;
    };
    std::vector<Cell> cells;
    cells.reserve(kids.size());
    float stretch_min = 0.0f;    // room all children need
    float stretch_avail = 0.0f;  // room the stretching children share
    float ratio_total = 0.0f;
    for (Control* c : kids) {
        const float m = c->minimum_size()[axis];
        const std::uint8_t flags = vertical_ ? c->size_flags_vertical() : c->size_flags_horizontal();
        // A ratio of 0 switches stretching off even with the Expand flag, and keeps such a child
        // out of the division by ratio_total.
        const bool stretch = (flags & SizeFlags::Expand) != 0 && c->stretch_ratio() > 0.0f;
        cells.push_back({m, m, stretch});
        stretch_min += m;
        if (stretch) {
            stretch_avail += m;
            ratio_total += c->stretch_ratio();
        }
    }
    const float room = size()[axis] - sep * static_cast<float>(kids.size() - 1);
    // Never negative: in a box that is too small the children keep their minimums and run past its
    // end.
    const float spare = std::max(0.0f, room - stretch_min);
    // The stretching children share their own minimums plus the spare room. In a width of 200 with
    // gaps of 10, a fixed child of 30 and two stretching ones of 40 leave 180 - 110 = 70 spare, so
    // the two share 150 and get 75 each.
    stretch_avail += spare;

    bool stretched = false;
    // A child whose share would be below its minimum keeps its minimum and
    // leaves the sharing; the rest share again.
    while (ratio_total > 1e-6f) {
        stretched = true;
        bool refit = true;
        float error = 0.0f;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            Cell& cell = cells[i];
            if (!cell.stretch) continue;
            const float share = stretch_avail * kids[i]->stretch_ratio() / ratio_total;
            // With equal ratios, minimums of 100 and 20 and 150 to share, the first would get 75.
            // It keeps 100, and the second gets the remaining 50 on the next pass.
            if (share < cell.min) {
                cell.stretch = false;
                ratio_total -= kids[i]->stretch_ratio();
                stretch_avail -= cell.min;
                cell.size = cell.min;
                refit = false;
                // Sizes given earlier in this pass used the old totals, so the pass starts over.
                // Each restart takes one child out of the sharing, so the loop ends.
                break;
            }
            const float whole = std::floor(share);
            // Fractions cut off by rounding down are carried to later children. Two shares of 50.5
            // become 50 and 51, which still fill 101.
            error += share - whole;
            cell.size = whole;
            if (error >= 1.0f) {
                cell.size += 1.0f;
                error -= 1.0f;
            }
        }
        if (refit) break;
    }

    float at = 0.0f;
    if (!stretched) {
        if (align_ == BoxAlign::Center) at = std::floor(spare * 0.5f);
        if (align_ == BoxAlign::End) at = spare;
    }
    for (std::size_t i = 0; i < kids.size(); ++i) {
        Rect2 cell;
        if (vertical_) {
            cell = Rect2(0.0f, at, size().x, cells[i].size);
        } else {
            cell = Rect2(at, 0.0f, cells[i].size, size().y);
        }
        // The cell spans the full box across the axis; how the child sits in it is left to
        // fit_child_in_rect.
        fit_child_in_rect(*kids[i], cell);
        at += cells[i].size + sep;
    }
}

}  // namespace engine::ui
