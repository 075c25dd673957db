/*
 * Expands and fills on both axes while ignoring the mouse, so it only takes up room.
 */
#include "engine/scene/ui/spacer.hpp"

namespace engine::ui {

Spacer::Spacer(std::string name) : Control(std::move(name)) {
    set_size_flags_horizontal(SizeFlags::ExpandFill);
    set_size_flags_vertical(SizeFlags::ExpandFill);
    set_mouse_filter(MouseFilter::Ignore);
}

}  // namespace engine::ui
