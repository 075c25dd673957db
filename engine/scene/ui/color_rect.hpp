/*
 * A control that paints one colour; changes go through set_color(), because color() hands out a
 * const reference and could not request a redraw.
 */
#pragma once
#include <memory>

#include "engine/scene/ui/control.hpp"

namespace engine::ui {

// A rectangle of one colour.
class ColorRect : public Control {
public:
    explicit ColorRect(std::string name = {}, Color color = Color());
    const Color& color() const { return color_; }
    void set_color(const Color& c);
    std::string_view class_theme_type() const override { return "ColorRect"; }

protected:
    void draw(Canvas& canvas) override;

private:
    Color color_;
};

}  // namespace engine::ui
