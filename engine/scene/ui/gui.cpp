/*
 * Runs the interface of one scene tree: it lays controls out, records and composes their drawing
 * per layer, and routes input to them. A GuiDriver node calls process() each frame, which steps
 * tweens and the tooltip and defers update(). There each LayerState goes through layout, redraw
 * and compose, doing only the stages marked dirty, and the resulting draw lists go to the tree.
 * Input enters through input(), finds its control with pick() and travels up the parents in
 * dispatch(). Raw control pointers kept here are cleared in control_exited(), and weak life tokens
 * guard those held across callbacks.
 */
#include "engine/scene/ui/gui.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/common.hpp>

#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "engine/scene/ui/tween.hpp"

namespace engine::ui {

namespace {

// Links trees to their interfaces for Gui::of(), which nodes use as they enter or leave a tree.
std::vector<std::pair<const SceneTree*, Gui*>>& registry() {
    static std::vector<std::pair<const SceneTree*, Gui*>> r;
    return r;
}

// The interface's own node: it runs the interface's frame step and hears
// the platform's notices.
class GuiDriver : public Node {
public:
    explicit GuiDriver(Gui& gui) : Node("Gui"), gui_(gui) {}

protected:
    void process(double delta) override { gui_.process(delta); }
    void notification(Notice notice) override {
        if (notice == Notice::Resized) gui_.update();
        // The back gesture closes the newest pop-up first, and then it is
        // spent: nothing else goes back on it, nor does the app quit.
        if (notice == Notice::GoBackRequest) {
            if (Control* top = gui_.top_popup()) {
                gui_.close_popup(*top);
                if (tree() != nullptr) tree()->take_notice();
            }
        }
        if (notice == Notice::AppPaused || notice == Notice::FocusOut) {
            // The release may never arrive once the app loses the pointer, so the held press is
            // called off instead of leaving a button pressed.
            if (gui_.pointer_holder() != nullptr) gui_.cancel_presses_below(*gui_.pointer_holder(), true);
        }
    }

private:
    Gui& gui_;
};

// Child indices from below the root down to n. Compared lexicographically they give tree order, a
// parent before its children: {0,2}, then {0,2,1}, then {1}.
std::vector<std::size_t> tree_path(const Node& n) {
    std::vector<std::size_t> path;
    for (const Node* at = &n; at->parent() != nullptr; at = at->parent()) path.push_back(at->index_in_parent());
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

// ---- LayerState

void LayerState::set_visible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    mark_structure();
}

const std::vector<Control*>& LayerState::roots() {
    if (structure_dirty_) sort_roots();
    return roots_;
}

void LayerState::add_root(Control& c) {
    if (std::find(roots_.begin(), roots_.end(), &c) == roots_.end()) roots_.push_back(&c);
    mark_structure();
    mark_redraw();
}

void LayerState::remove_root(Control& c) {
    roots_.erase(std::remove(roots_.begin(), roots_.end(), &c), roots_.end());
    for (auto& r : resized_) {
        // Emptied rather than erased: a control that left the layer can still be alive, so its
        // life token alone would not stop layout() from notifying it.
        if (r.first == &c) r.first = nullptr;
    }
    mark_structure();
}

// Called for controls whose size changed; layout() tells them once the pass is over.
void LayerState::defer_resized(Control& c) { resized_.emplace_back(&c, c.life()); }

void LayerState::sort_roots() {
    std::vector<std::pair<std::vector<std::size_t>, Control*>> keyed;
    keyed.reserve(roots_.size());
    // The paths are worked out once per root, as each one costs a walk up the tree.
    for (Control* c : roots_) keyed.emplace_back(tree_path(*c), c);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) roots_[i] = keyed[i].second;
    structure_dirty_ = false;
}

void LayerState::layout() {
    // Cleared before the work, so a layout request raised by a listener below survives and leads
    // update() into another pass.
    layout_dirty_ = false;
    ++layout_passes_;
    in_layout_ = true;
    for (Control* c : roots_) {
        if (!c->is_visible_in_tree()) continue;
        c->set_rect_internal(c->rect_from_anchors(viewport_));
        c->layout_children();
    }
    in_layout_ = false;
    // Listeners hear of new sizes after the pass (they may lay out again).
    std::vector<std::pair<Control*, std::weak_ptr<void>>> heard;
    // Swapped out because listeners may defer more notices while this list is walked; those wait
    // for the next pass.
    heard.swap(resized_);
    for (auto& [c, life] : heard) {
        if (c == nullptr || life.expired()) continue;
        c->size_changed();
        // size_changed() can free the control, so its life is checked again before the signal.
        if (!life.expired()) c->resized.emit();
    }
}

// Records the chunks of controls that asked for it and tells whether any changed. A hidden control
// keeps its redraw_ flag and draws once it shows again.
bool LayerState::redraw(Control& c) {
    if (!c.visible()) return false;
    bool any = false;
    if (c.redraw_) {
        c.redraw_ = false;
        c.chunk_.clear();
        Canvas canvas(c.chunk_, scale_);
        c.draw(canvas);
        any = true;
    }
    for (const auto& n : c.children()) {
        auto* child = dynamic_cast<Control*>(n.get());
        // redraw() stands on the left of || so that it runs for every such child, even after one
        // has already reported a change. Top-level children are drawn as roots of their own.
        if (child != nullptr && !child->top_level_) any = redraw(*child) || any;
    }
    return any;
}

// Writes the recorded chunks into the layer's draw list, parents before children, so that later
// siblings cover earlier ones. Moving or tinting a control needs only this step, not a new
// recording.
void LayerState::compose(Control& c, glm::vec2 parent_pos, const Color& parent_mod, const std::optional<Rect2>& clip) {
    if (!c.visible()) return;
    const Color mod = c.top_level_ ? c.modulate_ : parent_mod * c.modulate_;
    // A fully transparent control hides its whole subtree, since the children's colours are
    // multiplied by mod.
    if (mod.a <= 0.0f) return;
    const glm::vec2 pos = parent_pos + c.rect_.position;
    // Only the drawing offset is rounded to device pixels; children get the exact pos, so errors
    // do not add up. At scale 1.5, a control at 10.3 draws at 15 and a child 10.3 further on at
    // 31, not 30.
    const glm::vec2 offset = glm::round(pos * scale_);
    // self_modulate_ tints this control's own drawing and is not passed down.
    c.chunk_.emit(list_, offset, mod * c.self_modulate_, clip, scratch_, scale_);
    std::optional<Rect2> inner = clip;
    // Clipping limits the children only; the control's own chunk has been emitted with the clip
    // from above.
    if (c.clip_contents_) {
        const Rect2 own(offset, c.rect_.size * scale_);
        inner = inner ? inner->intersection(own) : own;
        if (!inner->has_area()) return;
    }
    for (const auto& n : c.children()) {
        auto* child = dynamic_cast<Control*>(n.get());
        if (child != nullptr && !child->top_level_) compose(*child, pos, mod, inner);
    }
}

// Brings the draw list up to date and returns whether it was rebuilt. The order matters: layout
// can change sizes that drawing depends on, and a new recording has to be composed.
bool LayerState::update(glm::vec2 viewport, float scale) {
    if (viewport != viewport_) {
        viewport_ = viewport;
        layout_dirty_ = compose_dirty_ = true;
    }
    if (scale != scale_) {
        scale_ = scale;
        // Glyphs are drawn for the new density: every control draws again.
        std::function<void(Control&)> all = [&](Control& c) {
            c.redraw_ = true;
            for (const auto& n : c.children()) {
                if (auto* ch = dynamic_cast<Control*>(n.get())) all(*ch);
            }
        };
        for (Control* c : roots_) all(*c);
        layout_dirty_ = redraw_dirty_ = compose_dirty_ = true;
    }
    if (structure_dirty_) sort_roots();
    // Listeners can ask for another layout each time, so the passes are capped at four; a request
    // still open stays marked for the next update.
    for (int pass = 0; pass < 4 && layout_dirty_; ++pass) layout();
    if (redraw_dirty_) {
        redraw_dirty_ = false;
        for (Control* c : roots_) {
            if (c->is_visible_in_tree() && redraw(*c)) compose_dirty_ = true;
        }
    }
    if (!compose_dirty_) return false;
    compose_dirty_ = false;
    ++compose_passes_;
    list_.clear();
    // The list has been cleared by now, so a hidden layer ends up with nothing to draw.
    if (!visible_) return true;
    // A root's parents still decide whether it shows (a pop-up of a hidden button).
    for (Control* c : roots_) {
        if (c->is_visible_in_tree()) compose(*c, glm::vec2(0.0f), Color(), std::nullopt);
    }
    return true;
}

namespace {

// Finds the topmost control at p by going through the children from last to first, the reverse of
// the drawing order, and testing the control itself after them.
Control* pick_in(Control& c, glm::vec2 p, glm::vec2 parent_pos) {
    if (!c.visible()) return nullptr;
    const glm::vec2 pos = parent_pos + c.position();
    const glm::vec2 local = p - pos;
    // Children cut off by the clip cannot be hit either.
    if (c.clip_contents() && !Rect2({0.0f, 0.0f}, c.size()).has_point(local)) return nullptr;
    const auto kids = c.children();
    for (std::size_t i = kids.size(); i-- > 0;) {
        auto* child = dynamic_cast<Control*>(kids[i].get());
        if (child == nullptr || child->top_level()) continue;
        if (Control* hit = pick_in(*child, p, pos)) return hit;
    }
    // Ignore takes out this control alone; its children were tried above.
    if (c.mouse_filter() != MouseFilter::Ignore && c.has_point_public(local)) return &c;
    return nullptr;
}

}  // namespace

Control* LayerState::pick(glm::vec2 p) {
    if (!visible_) return nullptr;
    const auto& rs = roots();
    for (std::size_t i = rs.size(); i-- > 0;) {
        Control* root = rs[i];
        if (!root->is_visible_in_tree()) continue;
        // The parents of a top-level root still decide whether it shows, not where.
        const glm::vec2 base = root->global_position() - root->position();
        if (Control* hit = pick_in(*root, p, base)) return hit;
    }
    return nullptr;
}

// ---- CanvasLayer

CanvasLayer::CanvasLayer(std::string name, int layer) : Node(std::move(name)), state_(layer) {}

CanvasLayer::~CanvasLayer() = default;

void CanvasLayer::set_layer(int layer) {
    state_.set_order(layer);
    // The new order takes effect in Gui::update(), which sorts the layers every time.
    state_.mark_compose();
}

void CanvasLayer::enter_tree() {
    // Without an interface yet nothing happens here; the Gui constructor picks up layers that are
    // already in the tree.
    if (Gui* g = Gui::of(tree())) g->layer_entered(*this);
}

void CanvasLayer::exit_tree() {
    if (Gui* g = Gui::of(tree())) g->layer_exited(*this);
}

void CanvasLayer::visibility_changed() { state_.set_visible(visible()); }

// ---- Gui

Gui::Gui(SceneTree& tree) : tree_(tree) {
    // Registered first, so that Gui::of() already finds this interface while nodes enter below.
    registry().emplace_back(&tree_, this);
    tree_.set_gui_input([this](const InputEvent& e) { return input(e); });
    auto driver = std::make_unique<GuiDriver>(*this);
    driver_ = tree_.root().add_child(std::move(driver));
    // As the first child the driver processes ahead of its siblings, which process() needs for its
    // deferred call to be queued first.
    tree_.root().move_child(driver_, 0);
    driver_life_ = driver_->life();

    // Controls and layers already in the tree join now.
    std::function<void(Node&)> join = [&](Node& n) {
        if (auto* l = dynamic_cast<CanvasLayer*>(&n)) layer_entered(*l);
        if (auto* c = dynamic_cast<Control*>(&n)) control_entered(*c);
        for (const auto& ch : n.children()) join(*ch);
    };
    for (const auto& ch : tree_.root().children()) {
        if (ch.get() != driver_) join(*ch);
    }

    // The tooltip: a small panel with a label, in the top layer.
    auto panel = std::make_unique<PanelContainer>("Tooltip");
    panel->set_theme_type_variation("TooltipPanel");
    // Panel and label both ignore the pointer. Otherwise pick() would find the tooltip instead of
    // the control beneath it, and the hover would flicker.
    panel->set_mouse_filter(MouseFilter::Ignore);
    panel->set_visible(false);
    auto label = std::make_unique<Label>();
    label->set_theme_type_variation("TooltipLabel");
    label->set_mouse_filter(MouseFilter::Ignore);
    tip_label_ = panel->add_child(std::move(label));
    panel->set_top_level(true);
    panel->set_in_popup_layer(true);
    tip_panel_ = driver_->add_child(std::move(panel));
}

Gui::~Gui() {
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(), [this](const auto& e) { return e.second == this; }), r.end());
    tree_.set_gui_input(nullptr);
    // The tree holds pointers to draw lists inside this object, so they are withdrawn before it
    // goes.
    tree_.set_canvas_layers({});
    if (!driver_life_.expired()) {
        // Forgotten before the driver leaves with the panel below it, so that hide_tooltip() has
        // no panel to touch if it is called on the way.
        tip_panel_ = nullptr;
        tip_label_ = nullptr;
        tree_.root().remove_child(driver_);
    }
    // Controls that stay in the tree forget this interface.
    std::function<void(Node&)> forget = [&](Node& n) {
        if (auto* c = dynamic_cast<Control*>(&n)) {
            c->gui_ = nullptr;
            c->layer_ = nullptr;
        }
        for (const auto& ch : n.children()) forget(*ch);
    };
    forget(tree_.root());
}

Gui* Gui::of(const SceneTree* tree) {
    if (tree == nullptr) return nullptr;
    for (const auto& [t, g] : registry()) {
        if (t == tree) return g;
    }
    return nullptr;
}

float Gui::scale() const {
    const float s = tree_.display().stretch;
    // A stretch of zero, below zero or not finite counts as 1, which keeps the divisions by
    // scale() meaningful.
    return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

// Interface units, not device pixels: a display 1920 wide at a scale of 1.5 gives 1280.
glm::vec2 Gui::viewport_size() const { return glm::vec2(tree_.display().size) / scale(); }

void Gui::control_entered(Control& c) {
    c.gui_ = this;
    c.layer_ = c.find_layer();
    // Its chunk may be empty or recorded for another scale, so it is drawn afresh.
    c.redraw_ = true;
    if (c.parent_control() == nullptr) c.layer_->add_root(c);
    c.layer_->mark_structure();
    c.layer_->mark_redraw();
}

// Moves a control and its descendants to the layers they now belong to. The old layer is marked
// too, as it has to drop what it showed.
void Gui::control_relayered(Control& c) {
    if (c.gui_ != this) return;
    LayerState* next = c.find_layer();
    if (next != c.layer_) {
        const bool root = c.parent_control() == nullptr;
        if (c.layer_ != nullptr) {
            if (root) c.layer_->remove_root(c);
            c.layer_->mark_structure();
            c.layer_->mark_redraw();
        }
        c.layer_ = next;
        c.redraw_ = true;
        if (root) next->add_root(c);
        next->mark_structure();
        next->mark_redraw();
    }
    // The descendants are checked even when c itself stays, since each finds its own layer.
    for (const auto& n : c.children()) {
        if (auto* child = dynamic_cast<Control*>(n.get())) control_relayered(*child);
    }
}

// Drops every pointer kept to a control that leaves the tree. No exit handlers or signals run for
// hover and focus here.
void Gui::control_exited(Control& c) {
    if (c.layer_ != nullptr) {
        // Done for controls that are not roots as well, because it also empties their waiting
        // resize notices.
        c.layer_->remove_root(c);
        c.layer_->mark_structure();
    }
    if (hovered_ == &c) hovered_ = nullptr;
    if (focused_ == &c) focused_ = nullptr;
    if (mouse_focus_ == &c) mouse_focus_ = nullptr;
    if (tip_for_ == &c) hide_tooltip();
    for (Finger& f : fingers_) {
        // The finger stays listed without a holder, so the rest of its gesture is still swallowed
        // by drag() and touch().
        if (f.holder == &c) f.holder = nullptr;
    }
    popups_.erase(std::remove(popups_.begin(), popups_.end(), &c), popups_.end());
    c.gui_ = nullptr;
    c.layer_ = nullptr;
}

void Gui::layer_entered(CanvasLayer& layer) {
    if (std::find(layers_.begin(), layers_.end(), &layer) == layers_.end()) layers_.push_back(&layer);
    // update() replaces this with the visibility that also counts the layer's parents.
    layer.state().set_visible(layer.visible());
}

void Gui::layer_exited(CanvasLayer& layer) {
    layers_.erase(std::remove(layers_.begin(), layers_.end(), &layer), layers_.end());
    // Its drawing goes from the tree at once: the layer may be freed (a scene
    // change) before the next update, and the frame after must not draw it.
    const DrawList* list = &layer.state().draw_list();
    if (std::find(registered_.begin(), registered_.end(), list) != registered_.end()) {
        registered_.erase(std::remove(registered_.begin(), registered_.end(), list), registered_.end());
        tree_.set_canvas_layers(registered_);
    }
}

// Updates every layer and hands the tree the draw lists from bottom to top.
void Gui::update() {
    const glm::vec2 viewport = viewport_size();
    const float s = scale();
    std::vector<LayerState*> order;
    order.push_back(&default_layer_);
    for (CanvasLayer* l : layers_) {
        l->state().set_visible(l->is_visible_in_tree());
        order.push_back(&l->state());
    }
    // The stable sort keeps the default layer below canvas layers of the same order, as it was
    // added first.
    std::stable_sort(order.begin(), order.end(),
                     [](const LayerState* a, const LayerState* b) { return a->order() < b->order(); });
    // Added after sorting, so pop-ups lie on top whatever the other layers' numbers are.
    order.push_back(&popup_layer_);
    std::vector<const DrawList*> lists;
    for (LayerState* l : order) {
        l->update(viewport, s);
        if (l->visible() && !l->draw_list().empty()) lists.push_back(&l->draw_list());
    }
    // Compares the pointers only. A list rebuilt in place needs no new registration, as the tree
    // already points to it.
    if (lists != registered_) {
        registered_ = lists;
        tree_.set_canvas_layers(lists);
    }
}

void Gui::process(double delta) {
    // Walked by index with the size read again each time, so a tween created during a step can
    // grow the vector; it is stepped in the same frame.
    for (std::size_t i = 0; i < tweens_.size(); ++i) tweens_[i]->step(delta);
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return !t->running(); }),
                  tweens_.end());
    update_tooltip(delta);
    // The interface lays out after the frame's deferred calls: this call
    // runs first among them and queues the update behind all the others
    // queued while nodes processed (view rebuilds among them).
    tree_.call_deferred([life = driver_life_, this] {
        // The driver's life stands in for the interface's: the destructor removes the driver, and
        // a call still queued then does nothing.
        if (life.expired()) return;
        tree_.call_deferred([life, this] {
            if (!life.expired()) update();
        });
    });
}

// The tween belongs to the interface and is freed in the process() that finds it no longer
// running, so the reference must not be kept beyond that. The flag tells an unbound tween, whose
// empty token looks expired, from one whose control has died.
Tween& Gui::create_tween(Control* bound) {
    tweens_.push_back(std::make_unique<Tween>(bound != nullptr ? bound->life() : std::weak_ptr<void>(),
                                              bound != nullptr));
    return *tweens_.back();
}

void Gui::set_focus(Control* c) {
    if (c == focused_) return;
    Control* old = focused_;
    // Changed before the handlers run, so that they already see the new focus. The old control
    // hears of it before the new one.
    focused_ = c;
    if (old != nullptr) {
        old->focus_exit();
        old->queue_redraw();
        old->focus_exited.emit();
    }
    if (c != nullptr) {
        c->focus_enter();
        c->queue_redraw();
        c->focus_entered.emit();
    }
}

// The nearest control from target upwards that keeps presses for itself. The search ends at a
// top-level control, so a press in a pop-up is not credited to the button that opened it.
Control* Gui::press_owner(Control& target) const {
    for (Control* c = &target; c != nullptr; c = c->parent_control()) {
        if (c->gui_ == this && c->owns_presses()) return c;
        if (c->top_level()) break;
    }
    return nullptr;
}

// Follows node parents and goes on past top-level controls, so a button also holds the pop-up
// below it. A control holds itself, and null is held by none.
bool Gui::holds(const Control& ancestor, const Control* c) const {
    for (const Node* n = c; n != nullptr; n = n->parent()) {
        if (n == &ancestor) return true;
    }
    return false;
}

// Takes running presses away from the controls below `from`, as when a scroll container starts to
// move. Without including_from the rest of the gesture goes to `from`; with it nobody holds the
// press any more.
void Gui::cancel_presses_below(Control& from, bool including_from) {
    auto cancel_chain = [&](Control* holder) {
        // Every control from the holder up to `from` saw the press.
        for (Node* n = holder; n != nullptr; n = n->parent()) {
            if (n == &from && !including_from) break;
            if (auto* c = dynamic_cast<Control*>(n)) c->press_cancelled();
            if (n == &from) break;
        }
    };
    if (mouse_focus_ != nullptr && holds(from, mouse_focus_)) {
        cancel_chain(mouse_focus_);
        mouse_focus_ = including_from ? nullptr : &from;
    }
    for (Finger& f : fingers_) {
        if (f.holder != nullptr && holds(from, f.holder)) {
            cancel_chain(f.holder);
            f.holder = including_from ? nullptr : &from;
        }
    }
}

void Gui::open_popup(Control& popup) {
    // Opening a pop-up that is already open moves it to the end, which makes it the top one.
    popups_.erase(std::remove(popups_.begin(), popups_.end(), &popup), popups_.end());
    popup.set_top_level(true);
    popup.set_in_popup_layer(true);
    popup.set_visible(true);
    popups_.push_back(&popup);
    hide_tooltip();
}

void Gui::close_popup(Control& popup) {
    auto it = std::find(popups_.begin(), popups_.end(), &popup);
    if (it == popups_.end()) return;
    // Removed from the list before its handlers run, so closing it again from there returns above
    // instead of recursing.
    popups_.erase(it);
    popup.set_visible(false);
    popup.popup_dismissed();
}

void Gui::close_popups_below(Control& from) {
    // Goes through a copy, because close_popup() erases from popups_.
    for (Control* p : std::vector<Control*>(popups_)) {
        if (p != &from && holds(from, p)) close_popup(*p);
    }
}

// A hidden control gets no pointer movement to end its hover, so hover and tooltip end here, for
// its descendants too.
void Gui::control_hidden(Control& c) {
    if (tip_for_ != nullptr && holds(c, tip_for_)) hide_tooltip();
    if (hovered_ != nullptr && holds(c, hovered_)) set_hovered(nullptr);
}

Control* Gui::top_popup() const { return popups_.empty() ? nullptr : popups_.back(); }

bool Gui::popup_open(const Control& popup) const {
    return std::find(popups_.begin(), popups_.end(), &popup) != popups_.end();
}

std::string Gui::tooltip_showing() const {
    if (tip_panel_ == nullptr || !tip_panel_->visible()) return {};
    return tip_label_->text();
}

void Gui::hide_tooltip() {
    tip_for_ = nullptr;
    // The next tooltip has to wait for the full delay again.
    rest_time_ = 0.0;
    if (tip_panel_ != nullptr) tip_panel_->set_visible(false);
}

void Gui::update_tooltip(double delta) {
    if (tip_panel_ == nullptr) return;
    // No tooltip while something is pressed; the waiting time starts over afterwards.
    if (hovered_ == nullptr || mouse_focus_ != nullptr || buttons_down_ != 0) {
        if (tip_panel_->visible()) hide_tooltip();
        rest_time_ = 0.0;
        return;
    }
    const std::string text = hovered_->tooltip_at(pointer_ - hovered_->global_position());
    if (text.empty()) {
        if (tip_panel_->visible()) hide_tooltip();
        return;
    }
    rest_time_ += delta;
    if (tip_panel_->visible() && tip_for_ == hovered_) {
        // A text that depends on the pointer's place is exchanged while the tooltip stays where it
        // is.
        if (tip_label_->text() != text) tip_label_->set_text(text);
        return;
    }
    // The time runs while the same control stays hovered; movement within it does not start it
    // again.
    if (rest_time_ < tooltip_delay) return;
    tip_for_ = hovered_;
    tip_label_->set_text(text);
    // The text is set first because the panel's minimum size depends on it.
    tip_panel_->set_size(tip_panel_->minimum_size());
    const glm::vec2 size = tip_panel_->minimum_size();
    const glm::vec2 view = viewport_size();
    // Below and right of the pointer if that fits. In a view of 800 x 600 with the pointer at
    // (780, 590), a 100 x 20 tip would start at (792, 608); it is pushed left to 700 and flipped
    // above to 590 - 20 - 4 = 566.
    glm::vec2 at = pointer_ + glm::vec2(12.0f, 18.0f);
    if (at.x + size.x > view.x) at.x = std::max(0.0f, view.x - size.x);
    if (at.y + size.y > view.y) at.y = std::max(0.0f, pointer_.y - size.y - 4.0f);
    tip_panel_->set_position(at);
    tip_panel_->set_visible(true);
}

void Gui::set_hovered(Control* c) {
    if (c == hovered_) return;
    Control* old = hovered_;
    hovered_ = c;
    rest_time_ = 0.0;
    if (tip_panel_ != nullptr && tip_panel_->visible()) hide_tooltip();
    if (old != nullptr) {
        auto life = old->life();
        old->mouse_exit();
        if (!life.expired()) old->mouse_exited.emit();
    }
    // The exit handlers may have moved the hover on or removed c from the tree, which resets
    // hovered_; then c must not be entered.
    if (c != nullptr && hovered_ == c) {
        auto life = c->life();
        c->mouse_enter();
        if (!life.expired()) c->mouse_entered.emit();
    }
}

// Searches from the top down: pop-ups first, then canvas layers by falling number. The default
// layer takes its turn after layer 0 and before the negative ones.
Control* Gui::pick(glm::vec2 p) {
    if (Control* hit = popup_layer_.pick(p)) return hit;
    std::vector<CanvasLayer*> sorted = layers_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](CanvasLayer* a, CanvasLayer* b) { return a->layer() > b->layer(); });
    bool default_done = false;
    for (CanvasLayer* l : sorted) {
        if (!default_done && l->layer() < 0) {
            default_done = true;
            if (Control* hit = default_layer_.pick(p)) return hit;
        }
        if (!l->is_visible_in_tree()) continue;
        if (Control* hit = l->state().pick(p)) return hit;
    }
    // Reached without a negative layer, so the default layer has not been tried yet.
    if (!default_done) return default_layer_.pick(p);
    return nullptr;
}

// Converts device pixels to the control's own units: at scale 2, an event at (300, 200) over a
// control at (100, 40) becomes (50, 60). The relative movement is only scaled.
InputEvent Gui::local(const InputEvent& e, const Control& c) const {
    InputEvent out = e;
    out.position = e.position / scale() - c.global_position();
    out.relative = e.relative / scale();
    return out;
}

// Offers an event to target and then to its parents, up to the first top-level control, until one
// uses or stops it. With handled_only a mere stop does not count as handled.
bool Gui::dispatch(Control* target, const InputEvent& event, bool handled_only) {
    // The chain is taken first: a listener may free controls on the way.
    std::vector<std::pair<Control*, std::weak_ptr<void>>> chain;
    for (Control* c = target; c != nullptr; c = c->parent_control()) {
        chain.emplace_back(c, c->life());
        if (c->top_level()) break;
    }
    // Containers above the target may take pointer events over (scrolling).
    if (event.type == InputEvent::Type::MouseButton || event.type == InputEvent::Type::MouseMotion) {
        // Starts at 1, so the target itself is not asked. Containers that ignore the pointer can
        // still intercept.
        for (std::size_t i = 1; i < chain.size(); ++i) {
            auto& [c, life] = chain[i];
            if (life.expired() || c->gui_ != this) continue;
            if (c->gui_intercept(local(event, *c))) return true;
        }
    }
    // The wheel goes on past controls that stop the pointer but do not use
    // it, so that a scroll container under buttons still scrolls.
    bool stopped = false;
    for (auto& [c, life] : chain) {
        // An earlier handler may have freed this control or taken it out of the interface.
        if (life.expired() || c->gui_ != this) continue;
        if (c->mouse_filter() == MouseFilter::Ignore) continue;
        if (c->gui_input(local(event, *c))) return true;
        // A control that was freed during its own handler did react, so the event counts as used.
        if (life.expired()) return true;
        if (c->mouse_filter() == MouseFilter::Stop) {
            if (!event.is_wheel()) return !handled_only;
            stopped = true;
        }
    }
    return stopped && !handled_only;
}

bool Gui::input(const InputEvent& event) {
    switch (event.type) {
        case InputEvent::Type::MouseButton: return mouse_button(event);
        case InputEvent::Type::MouseMotion: return mouse_motion(event);
        case InputEvent::Type::Touch: return touch(event);
        case InputEvent::Type::Drag: return drag(event);
        case InputEvent::Type::Wheel: {
            Control* target = pick(event.position / scale());
            return target != nullptr && dispatch(target, event, false);
        }
        case InputEvent::Type::Key:
        case InputEvent::Type::Text: {
            // The key closes one pop-up and is spent; without an open pop-up it goes on to the
            // focused control.
            if (event.is_key_press(Key::Escape) || event.is_key_press(Key::Back)) {
                if (Control* top = top_popup()) {
                    close_popup(*top);
                    return true;
                }
            }
            if (focused_ == nullptr) return false;
            Control* holder = focused_;
            auto life = holder->life();
            // Keys go to the focused control alone and do not travel up its parents.
            const bool used = holder->gui_input(event);
            return used || life.expired();
        }
    }
    return false;
}

bool Gui::mouse_button(const InputEvent& e) {
    const glm::vec2 pos = e.position / scale();
    pointer_ = pos;
    const int b = static_cast<int>(e.button);
    // Button 1 is bit 0 and button 3 has the value 4. Numbers outside 1 to 32 get no bit and are
    // not tracked.
    const std::uint32_t bit = b >= 1 && b <= 32 ? 1u << (b - 1) : 0u;
    if (e.pressed) {
        // A second press of a held button can only be an echo of the same
        // physical press (a platform's own mouse made from a finger): dropped.
        if (e.emulated && (buttons_down_ & bit) != 0) return true;
        buttons_down_ |= bit;
        hide_tooltip();
        // Further buttons go to the control that already holds the pointer, wherever the pointer
        // is.
        if (mouse_focus_ != nullptr) {
            dispatch(mouse_focus_, e, false);
            return true;
        }
        if (Control* top = top_popup()) {
            const glm::vec2 local_p = pos - top->global_position();
            Control* hit = pick(pos);
            // The second test accepts controls that belong to the pop-up but lie outside its box.
            const bool inside = top->has_point(local_p) || (hit != nullptr && holds(*top, hit));
            if (!inside) {
                if (!top->popup_exclusive()) close_popup(*top);
                // Remembers the button so that its release is swallowed as well; otherwise the
                // control below would get a release without a press.
                swallow_ |= bit;
                return true;
            }
        }
        Control* target = pick(pos);
        if (target == nullptr) return false;
        if (target->focus_mode() != FocusMode::None) {
            set_focus(target);
        } else if (focused_ != nullptr && !holds(*focused_, target)) {
            set_focus(nullptr);
        }
        auto life = target->life();
        bool taken = dispatch(target, e, false);
        // A target that was freed or left the interface during the press must not become the
        // holder.
        if (life.expired() || target->gui_ != this) return taken;
        // A press on a button is the interface's and the button keeps it,
        // also when every container above lets the pointer through (a
        // scroll row): the map never sees a press on a control it shows.
        if (!taken) taken = press_owner(*target) != nullptr;
        // The picked target becomes the holder, not the parent that used the press, so later
        // events take the same way up.
        if (taken) mouse_focus_ = target;
        return taken;
    }
    if (e.emulated && (buttons_down_ & bit) == 0) return true;  // the echo of a release
    buttons_down_ &= ~bit;
    if ((swallow_ & bit) != 0) {
        swallow_ &= ~bit;
        return true;
    }
    if (mouse_focus_ != nullptr) {
        Control* holder = mouse_focus_;
        // Held until the last button is up: with left and right down, releasing one keeps the
        // holder.
        if (buttons_down_ == 0) mouse_focus_ = nullptr;
        dispatch(holder, e, false);
        return true;
    }
    Control* target = pick(pos);
    return target != nullptr && dispatch(target, e, false);
}

bool Gui::mouse_motion(const InputEvent& e) {
    const glm::vec2 pos = e.position / scale();
    pointer_ = pos;
    Control* under = pick(pos);
    // Movement made from a finger does not hover, since a finger has no resting place over a
    // control.
    if (!e.emulated) set_hovered(under);
    if (mouse_focus_ != nullptr) {
        // A held press follows the pointer even outside the control, as dragging a slider needs.
        dispatch(mouse_focus_, e, false);
        return true;
    }
    return under != nullptr && dispatch(under, e, false);
}

bool Gui::touch(const InputEvent& e) {
    const glm::vec2 pos = e.position / scale();
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.index == e.index; });
    // Finger 0 also arrives as the left mouse button, which presses buttons;
    // the finger itself is only taken by a control that uses touches.
    const bool twin_follows = e.index == 0 && !e.emulated && tree_.mouse_from_touch();
    if (e.pressed) {
        if (it != fingers_.end()) return true;  // already down
        if (mouse_focus_ != nullptr && e.emulated) return true;  // the twin of a mouse press the interface took
        Control* target = pick(pos);
        if (target == nullptr) return false;
        if (Control* top = top_popup(); top != nullptr && !holds(*top, target) && !twin_follows) {
            return true;  // a second finger outside an open pop-up does nothing below it
        }
        auto life = target->life();
        bool taken = dispatch(target, e, twin_follows);
        if (life.expired()) return taken;
        // With no mouse twin to come, a finger on a button is the interface's too.
        if (!taken && !twin_follows) taken = press_owner(*target) != nullptr;
        // Only taken fingers are listed; drag() and the release use the entry to find the holder.
        if (taken) fingers_.push_back({e.index, target});
        return taken;
    }
    // An unlisted release counts as used only if it is an echo while the interface holds the
    // mouse.
    if (it == fingers_.end()) return e.emulated && mouse_focus_ != nullptr;
    Control* holder = it->holder;
    // The holder is copied and the entry erased before dispatching, as a handler may change
    // fingers_.
    fingers_.erase(it);
    if (holder != nullptr) dispatch(holder, e, false);
    return true;
}

bool Gui::drag(const InputEvent& e) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.index == e.index; });
    if (it != fingers_.end()) {
        // Without a holder the movement is still used up, so a gesture begun on the interface does
        // not pass to what lies behind it.
        if (it->holder != nullptr) dispatch(it->holder, e, false);
        return true;
    }
    // The finger whose mouse twin the interface holds moves the interface only.
    return e.index == 0 && mouse_focus_ != nullptr;
}

}  // namespace engine::ui
