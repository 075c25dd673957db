#pragma once
#include "engine/scene/ui/container.hpp"

namespace engine::ui {

enum class BoxAlign : std::uint8_t { Begin, Center, End };

// Children in a row (or a column), "separation" pixels apart. Children that
// expand share the spare room by their stretch ratios (never below their
// minimum sizes); without any, the row is aligned by `alignment`.
class BoxContainer : public Container {
public:
    explicit BoxContainer(bool vertical, std::string name = {});

    bool vertical() const { return vertical_; }
    BoxAlign alignment() const { return align_; }
    void set_alignment(BoxAlign a);
    // An explicit gap; below 0 the theme's "separation" is used.
    void set_separation(float px);
    float separation() const;

    std::string_view class_theme_type() const override { return vertical_ ? "VBoxContainer" : "HBoxContainer"; }
    std::vector<std::string_view> base_theme_types() const override { return {"BoxContainer"}; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void place_children() override;

private:
    bool vertical_;
    BoxAlign align_ = BoxAlign::Begin;
    float separation_ = -1.0f;
};

class HBoxContainer : public BoxContainer {
public:
    explicit HBoxContainer(std::string name = {}) : BoxContainer(false, std::move(name)) {}
};

class VBoxContainer : public BoxContainer {
public:
    explicit VBoxContainer(std::string name = {}) : BoxContainer(true, std::move(name)) {}
};

}  // namespace engine::ui
