#pragma once
#include <array>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/signal.hpp"
#include "engine/scene/ui/control.hpp"
#include "knotwork/junction_layout.hpp"

namespace knotwork {

// The junction designer's drawing of the crossroads from above, north up:
// the zone's ground (more of it when a large design reaches beyond it) with
// the bundle's buildings (those the design clears in red with their price),
// each arm's carriageway with its entering and leaving lanes, the lane lines
// and the arrows of every entering lane, and the control: give way or stop
// signs on the minor arms, signal heads (green for the arms the chosen phase
// lets go, whose movements are drawn through the junction), or the
// roundabout's island. Traffic keeps to the right; lane 0 of an arm is the
// one beside its centre line. A tap on an entering lane's arrows asks for the
// next arrows of that lane.
class JunctionPlanView : public engine::ui::Control {
public:
    using Json = nlohmann::ordered_json;
    static constexpr double LANE_W = 3.5;  // m

    JunctionPlanView();

    // The arms' directions, the zone and the buildings of a designer bundle.
    void set_bundle(const Json& bundle);
    // What to draw: the design, the plot ids it clears, the movements (from,
    // to slots) to draw through the junction, and the slots of the major
    // road (whose arms get no sign under give way or stop).
    void set_design(const JunctionLayout& layout, const std::vector<int64_t>& cleared,
                    const std::vector<std::array<int, 2>>& lit, const std::vector<int>& major);

    // The entering lane (arm, lane) whose arrows lie under a local point.
    std::optional<std::array<int, 2>> lane_at(glm::vec2 local) const;
    // The local point of the middle of an entering lane's arrows.
    glm::vec2 lane_point(int arm, int lane) const;
    const std::vector<int>& major_arms() const { return major_; }

    engine::Signal<int, int> lane_tapped;

    std::string_view class_theme_type() const override { return "JunctionPlanView"; }

protected:
    glm::vec2 compute_minimum_size() const override { return {300.0f, 300.0f}; }
    void draw(engine::ui::Canvas& canvas) override;
    bool gui_input(const engine::InputEvent& e) override;

private:
    struct Plot {
        int64_t id = 0;
        glm::dvec2 lo{0.0}, hi{0.0};
        int64_t price = 0;
    };
    double extent() const;  // m from the node to the drawing's edge: the zone, or more for a large design
    double scale() const;   // pixels a metre
    glm::vec2 to_local(glm::dvec2 plan) const;  // plan metres from the node
    glm::dvec2 to_plan(glm::vec2 local) const;
    double stop_distance() const;  // m from the node to the stop lines
    double disc_radius() const;

    std::array<glm::dvec2, 4> dirs_{glm::dvec2(0, 1), glm::dvec2(1, 0), glm::dvec2(0, -1), glm::dvec2(-1, 0)};
    glm::dvec2 centre_{0.0};
    double zone_ = 46.0;
    std::vector<Plot> plots_;
    JunctionLayout layout_;
    std::vector<int64_t> cleared_;
    std::vector<std::array<int, 2>> lit_;
    std::vector<int> major_;
    std::optional<std::array<int, 2>> pressed_;
};

}  // namespace knotwork
