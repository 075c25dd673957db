/*
 * The common part of containers: sort_children() lets the subclass place its children and then
 * emits sorted. The helpers pick the children that count, find their largest minimum size and fit
 * one child into a cell.
 */
#include "engine/scene/ui/container.hpp"

#include <cmath>

#include <glm/common.hpp>

namespace engine::ui {

Container::Container(std::string name) : Control(std::move(name)) { set_mouse_filter(MouseFilter::Pass); }

void Container::sort_children() {
    place_children();
    sorted.emit();
}

std::vector<Control*> Container::placed_children() const {
    std::vector<Control*> out;
    for (const auto& n : children()) {
        auto* c = dynamic_cast<Control*>(n.get());
        if (c != nullptr && c->visible() && !c->top_level()) out.push_back(c);
    }
    return out;
}

glm::vec2 Container::largest_minimum(const std::vector<Control*>& kids) {
    glm::vec2 out(0.0f);
    for (Control* c : kids) out = glm::max(out, c->minimum_size());
    return out;
}

void Container::fit_child_in_rect(Control& child, const Rect2& cell) {
    const glm::vec2 min = child.minimum_size();
    Rect2 r = cell;
    auto axis = [](std::uint8_t flags, float pos, float room, float need, float& out_pos, float& out_size) {
        // Fill wins over the shrink flags. With room 100 and need 41, ShrinkCenter starts at 29,
        // floored from 29.5, and ShrinkEnd at 59; with none of them the child stays at the start.
        if (flags & SizeFlags::Fill) {
            out_pos = pos;
            out_size = room;
            return;
        }
        out_size = need;
        out_pos = pos;
        if (flags & SizeFlags::ShrinkCenter) out_pos = pos + std::floor((room - need) * 0.5f);
        if (flags & SizeFlags::ShrinkEnd) out_pos = pos + room - need;
    };
    axis(child.size_flags_horizontal(), cell.position.x, cell.size.x, min.x, r.position.x, r.size.x);
    axis(child.size_flags_vertical(), cell.position.y, cell.size.y, min.y, r.position.y, r.size.y);
    fit_child(child, r);
}

}  // namespace engine::ui
