#pragma once
#include "engine/scene/ui/container.hpp"

namespace engine::ui {

// Children in rows of `columns` cells, "h_separation" and "v_separation"
// apart. A column is as wide as its widest child and a row as high as its
// highest; columns (rows) with a child that expands share the spare room.
class GridContainer : public Container {
public:
    explicit GridContainer(int columns = 1, std::string name = {});
    int columns() const { return columns_; }
    void set_columns(int n);
    // Explicit gaps; below 0 the theme's are used.
    void set_separation(float h, float v);

    std::string_view class_theme_type() const override { return "GridContainer"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void place_children() override;

private:
    struct Lines {
        std::vector<float> cols, rows;
        std::vector<bool> col_expand, row_expand;
    };
    Lines measure(const std::vector<Control*>& kids) const;
    float hsep() const;
    float vsep() const;
    int columns_;
    float hsep_ = -1.0f;
    float vsep_ = -1.0f;
};

}  // namespace engine::ui
