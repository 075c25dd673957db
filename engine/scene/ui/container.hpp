#pragma once
#include <string>
#include <vector>

#include "engine/scene/ui/control.hpp"

namespace engine::ui {

// A control that places its children itself: their anchors and offsets
// are overridden at every layout. Hidden children and top-level children
// take no room. Lets pointer input through to its parents by default.
class Container : public Control {
public:
    explicit Container(std::string name = {});

    // After every placing of the children.
    Signal<> sorted;

    std::string_view class_theme_type() const override { return "Container"; }

protected:
    bool is_container() const override { return true; }
    void sort_children() override;
    // Subclasses place their children here.
    virtual void place_children() {}
    // The children the container places, in order.
    std::vector<Control*> placed_children() const;
    // The largest minimum size among the children.
    static glm::vec2 largest_minimum(const std::vector<Control*>& kids);
    // Puts child in cell, at its minimum size where its size flags do not fill.
    void fit_child_in_rect(Control& child, const Rect2& cell);
};

}  // namespace engine::ui
