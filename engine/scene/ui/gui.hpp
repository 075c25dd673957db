#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/draw_list.hpp"
#include "engine/scene/input_event.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/color.hpp"

namespace engine::ui {

class Control;
class CanvasLayer;
class Tween;
class Label;
class PanelContainer;

// One drawing layer of the interface: its top controls, laid out against
// the screen, and the DrawList that holds what they drew. Layout and the
// list are kept between frames and rebuilt only when something changed.
class LayerState {
public:
    explicit LayerState(int order = 0) : order_(order) {}
    LayerState(const LayerState&) = delete;
    LayerState& operator=(const LayerState&) = delete;

    int order() const { return order_; }
    void set_order(int order) { order_ = order; }
    bool visible() const { return visible_; }
    void set_visible(bool v);
    const DrawList& draw_list() const { return list_; }
    const std::vector<Control*>& roots();

    void add_root(Control& c);
    void remove_root(Control& c);
    void mark_structure() { structure_dirty_ = layout_dirty_ = compose_dirty_ = true; }
    void mark_layout() { layout_dirty_ = true; }
    void mark_compose() { compose_dirty_ = true; }
    void mark_redraw() { redraw_dirty_ = true; }

    // Lays out and redraws what changed, then rebuilds the list when needed.
    // Answers whether the list changed.
    bool update(glm::vec2 viewport, float scale);
    bool in_layout() const { return in_layout_; }
    void defer_resized(Control& c);
    // The control that pointer events at p (interface pixels) go to, or null.
    Control* pick(glm::vec2 p);
    // Layout passes run by update (for tests and the benchmark).
    std::uint64_t layout_passes() const { return layout_passes_; }
    std::uint64_t compose_passes() const { return compose_passes_; }

private:
    void sort_roots();
    void layout();
    bool redraw(Control& c);
    void compose(Control& c, glm::vec2 parent_pos, const Color& parent_mod, const std::optional<Rect2>& clip);

    int order_ = 0;
    bool visible_ = true;
    std::vector<Control*> roots_;
    DrawList list_;
    std::vector<Vertex2D> scratch_;
    std::vector<std::pair<Control*, std::weak_ptr<void>>> resized_;
    bool in_layout_ = false;
    glm::vec2 viewport_{0.0f};
    float scale_ = 1.0f;
    bool structure_dirty_ = true;
    bool layout_dirty_ = true;
    bool redraw_dirty_ = true;
    bool compose_dirty_ = true;
    std::uint64_t layout_passes_ = 0;
    std::uint64_t compose_passes_ = 0;
};

// A node whose controls are drawn together, over those of lower layers.
class CanvasLayer : public Node {
public:
    explicit CanvasLayer(std::string name = {}, int layer = 1);
    ~CanvasLayer() override;
    int layer() const { return state_.order(); }
    void set_layer(int layer);
    LayerState& state() { return state_; }

protected:
    void enter_tree() override;
    void exit_tree() override;
    void visibility_changed() override;
    void child_order_changed() override { state_.mark_structure(); }

private:
    LayerState state_;
};

// The interface of one scene tree: finds its controls and layers, lays
// them out and draws them once a frame, hands them the input no node took
// first, keeps hover, focus, pointer presses, pop-ups, tooltips and tweens.
// Made after its tree and destroyed before it.
class Gui {
public:
    explicit Gui(SceneTree& tree);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // The interface of that tree, null when none was made.
    static Gui* of(const SceneTree* tree);
    SceneTree& tree() { return tree_; }

    // Interface pixels per window pixel are 1 / scale: the viewport's size in
    // interface pixels is the window's divided by the display stretch.
    float scale() const;
    glm::vec2 viewport_size() const;

    // Layout, drawing and the tree's list of canvas layers, once a frame
    // (the frame's last step; tests call it directly).
    void update();
    // Tweens and tooltips; run by the interface's own node every frame.
    void process(double delta);
    // An event in window pixels; answers whether the interface took it.
    bool input(const InputEvent& event);

    Control* hovered() const { return hovered_; }
    Control* focused() const { return focused_; }
    // The control that holds the mouse press (gets motion and release), or null.
    Control* pointer_holder() const { return mouse_focus_; }
    void set_focus(Control* c);
    // Takes the pointer from every control at or below from: their presses
    // end without a click (a scroll container does this when it starts scrolling).
    void cancel_presses_below(Control& from, bool including_from = false);

    // Pop-ups: drawn over every layer and given the pointer first; a press
    // outside the newest one closes it (and is taken).
    void open_popup(Control& popup);
    void close_popup(Control& popup);
    Control* top_popup() const;
    // Closes the open pop-ups at or below from (it is being hidden).
    void close_popups_below(Control& from);
    // A control was hidden: the pointer no longer rests on it or inside it,
    // and their tooltip goes.
    void control_hidden(Control& c);
    bool popup_open(const Control& popup) const;

    LayerState& default_layer() { return default_layer_; }
    LayerState& popup_layer() { return popup_layer_; }

    Tween& create_tween(Control* bound = nullptr);
    std::size_t tween_count() const { return tweens_.size(); }

    // Seconds the pointer rests on a control before its tooltip shows.
    double tooltip_delay = 0.5;
    // The visible tooltip's text, empty when none shows.
    std::string tooltip_showing() const;

    // The control that a press at p (interface pixels) goes to, or null.
    Control* pick(glm::vec2 p);

    // Registration by controls and layers entering and leaving the tree.
    void control_entered(Control& c);
    void control_exited(Control& c);
    // A control and those inside it take up the layer their place now
    // gives them (an ancestor went into or out of the pop-up layer).
    void control_relayered(Control& c);
    void layer_entered(CanvasLayer& layer);
    void layer_exited(CanvasLayer& layer);

private:
    struct Finger {
        int index = 0;
        Control* holder = nullptr;
    };
    bool dispatch(Control* target, const InputEvent& event, bool handled_only);
    bool mouse_button(const InputEvent& event);
    bool mouse_motion(const InputEvent& event);
    bool touch(const InputEvent& event);
    bool drag(const InputEvent& event);
    void set_hovered(Control* c);
    void update_tooltip(double delta);
    void hide_tooltip();
    InputEvent local(const InputEvent& e, const Control& c) const;
    bool holds(const Control& ancestor, const Control* c) const;
    // The control at or above target that owns presses on it, or null.
    Control* press_owner(Control& target) const;

    SceneTree& tree_;
    Node* driver_ = nullptr;
    std::weak_ptr<void> driver_life_;
    LayerState default_layer_{0};
    LayerState popup_layer_{1 << 30};
    std::vector<CanvasLayer*> layers_;
    std::vector<Control*> popups_;
    std::vector<std::unique_ptr<Tween>> tweens_;
    Control* hovered_ = nullptr;
    Control* focused_ = nullptr;
    Control* mouse_focus_ = nullptr;
    std::uint32_t buttons_down_ = 0;
    std::uint32_t swallow_ = 0;  // releases of presses a pop-up took
    std::vector<Finger> fingers_;
    glm::vec2 pointer_{0.0f};
    // Tooltip state.
    double rest_time_ = 0.0;
    Control* tip_for_ = nullptr;
    std::unique_ptr<Control> tip_owner_;
    PanelContainer* tip_panel_ = nullptr;
    Label* tip_label_ = nullptr;
    std::vector<const DrawList*> registered_;
};

}  // namespace engine::ui
