/*
 * Breaks the children into lines and sets them out line by line. break_lines serves both the
 * minimum size and the placing, so the two agree on where lines end when given the same room.
 * Index a is the axis along the flow and 1 - a the one across, which lets one body serve rows and
 * columns. A new size can change the line count, so size_changed reports the minimum size again.
 */
#include "engine/scene/ui/flow_container.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

FlowContainer::FlowContainer(bool vertical, std::string name) : Container(std::move(name)), vertical_(vertical) {}

void FlowContainer::set_alignment(BoxAlign a) {
    align_ = a;
    queue_layout();
}

// A negative value hands that gap back to the theme.
void FlowContainer::set_separation(float h, float v) {
    hsep_ = h;
    vsep_ = v;
    update_minimum_size();
}

float FlowContainer::gap_along() const {
    const float h = hsep_ >= 0.0f ? hsep_ : theme_constant("h_separation");
    const float v = vsep_ >= 0.0f ? vsep_ : theme_constant("v_separation");
    return vertical_ ? v : h;
}

float FlowContainer::gap_across() const {
    const float h = hsep_ >= 0.0f ? hsep_ : theme_constant("h_separation");
    const float v = vsep_ >= 0.0f ? vsep_ : theme_constant("v_separation");
    return vertical_ ? h : v;
}

// With room 100 and gap 4, lengths 40, 40 and 30 give two lines: 40 + 4 + 40 = 84 fits, 84 + 4 +
// 30 = 118 does not. A child longer than room still gets a line to itself.
std::vector<FlowContainer::Line> FlowContainer::break_lines(const std::vector<Control*>& kids, float room) const {
    const int a = vertical_ ? 1 : 0;
    const float gap = gap_along();
    std::vector<Line> lines;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const glm::vec2 m = kids[i]->minimum_size();
        const std::uint8_t flags = vertical_ ? kids[i]->size_flags_vertical() : kids[i]->size_flags_horizontal();
        if (lines.empty() || (lines.back().count > 0 && lines.back().length + gap + m[a] > room)) {
            Line l;
            l.first = i;
            lines.push_back(l);
        }
        Line& l = lines.back();
        l.length += (l.count > 0 ? gap : 0.0f) + m[a];
        l.thickness = std::max(l.thickness, m[1 - a]);
        if (flags & SizeFlags::Expand) ++l.expanders;
        ++l.count;
    }
    return lines;
}

glm::vec2 FlowContainer::compute_minimum_size() const {
    const std::vector<Control*> kids = placed_children();
    const int a = vertical_ ? 1 : 0;
    glm::vec2 out(0.0f);
    // Along the flow: the largest child; across: the lines at the current size.
    for (Control* c : kids) out[a] = std::max(out[a], c->minimum_size()[a]);
    // Keeps the room at least as long as the largest child, also while the size is still 0.
    const float room = std::max(size()[a], out[a]);
    const std::vector<Line> lines = break_lines(kids, room);
    for (std::size_t i = 0; i < lines.size(); ++i) out[1 - a] += lines[i].thickness + (i > 0 ? gap_across() : 0.0f);
    return out;
}

void FlowContainer::size_changed() {
    // The number of lines, and so the height, follows the width.
    update_minimum_size();
}

void FlowContainer::place_children() {
    const std::vector<Control*> kids = placed_children();
    const int a = vertical_ ? 1 : 0;
    const float room = size()[a];
    const std::vector<Line> lines = break_lines(kids, room);
    lines_ = static_cast<int>(lines.size());
    const float gap = gap_along();
    float across = 0.0f;
    for (const Line& l : lines) {
        const float spare = std::max(0.0f, room - l.length);
        // Rounded down to whole pixels, so a rest may stay at the end: a spare 50 among 3 gives 16
        // each and leaves 2.
        const float extra = l.expanders > 0 ? std::floor(spare / static_cast<float>(l.expanders)) : 0.0f;
        float at = 0.0f;
        // Alignment matters just on lines where nothing expands, as expanders take up the spare
        // room.
        if (l.expanders == 0) {
            if (align_ == BoxAlign::Center) at = std::floor(spare * 0.5f);
            if (align_ == BoxAlign::End) at = spare;
        }
        for (std::size_t k = l.first; k < l.first + l.count; ++k) {
            Control* c = kids[k];
            const glm::vec2 m = c->minimum_size();
            const std::uint8_t flags = vertical_ ? c->size_flags_vertical() : c->size_flags_horizontal();
            float len = m[a] + ((flags & SizeFlags::Expand) ? extra : 0.0f);
            Rect2 cell;
            // The cell is as thick as the whole line, whatever the child's own thickness.
            if (vertical_) {
                cell = Rect2(across, at, l.thickness, len);
            } else {
                cell = Rect2(at, across, len, l.thickness);
            }
            fit_child_in_rect(*c, cell);
            at += len + gap;
        }
        across += l.thickness + gap_across();
    }
}

}  // namespace engine::ui
