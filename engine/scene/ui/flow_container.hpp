#pragma once
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/container.hpp"

namespace engine::ui {

// Children in a row that wraps onto new lines when the width runs out (or
// a column that wraps to the right), "h_separation" and "v_separation"
// apart. Children that expand share the spare room of their line.
class FlowContainer : public Container {
public:
    explicit FlowContainer(bool vertical, std::string name = {});
    bool vertical() const { return vertical_; }
    void set_alignment(BoxAlign a);
    void set_separation(float h, float v);
    // Lines laid out at the last layout.
    int line_count() const { return lines_; }

    std::string_view class_theme_type() const override { return vertical_ ? "VFlowContainer" : "HFlowContainer"; }
    std::vector<std::string_view> base_theme_types() const override { return {"FlowContainer"}; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void place_children() override;
    void size_changed() override;

private:
    struct Line {
        std::size_t first = 0;
        std::size_t count = 0;
        float length = 0.0f;  // along the flow, with gaps
        float thickness = 0.0f;
        int expanders = 0;
    };
    std::vector<Line> break_lines(const std::vector<Control*>& kids, float room) const;
    float gap_along() const;
    float gap_across() const;

    bool vertical_;
    BoxAlign align_ = BoxAlign::Begin;
    float hsep_ = -1.0f;
    float vsep_ = -1.0f;
    int lines_ = 0;
};

class HFlowContainer : public FlowContainer {
public:
    explicit HFlowContainer(std::string name = {}) : FlowContainer(false, std::move(name)) {}
};

class VFlowContainer : public FlowContainer {
public:
    explicit VFlowContainer(std::string name = {}) : FlowContainer(true, std::move(name)) {}
};

}  // namespace engine::ui
