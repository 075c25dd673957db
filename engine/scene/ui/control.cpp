/*
 * Gives controls their rectangles, minimum sizes, theme values, and link to the interface and its
 * layers. Setters store a value and mark work on the layer: layout when placement may change,
 * redraw when the picture does, compose for position, clipping or tint. Layout runs down the tree
 * through layout_children(), where plain controls use anchors and containers place children
 * themselves. Minimum size changes run the other way, from a child up through its containers.
 * Theme queries try the control's own overrides first, then themes from the control outward.
 */
#include "engine/scene/ui/control.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/common.hpp>

#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/theme.hpp"
#include "engine/scene/ui/tween.hpp"

namespace engine::ui {

namespace {

struct PresetAnchors {
    float l, t, r, b;
};

PresetAnchors preset_anchors(Preset p) {
    switch (p) {
        case Preset::TopLeft: return {0, 0, 0, 0};
        case Preset::TopRight: return {1, 0, 1, 0};
        case Preset::BottomLeft: return {0, 1, 0, 1};
        case Preset::BottomRight: return {1, 1, 1, 1};
        case Preset::CenterLeft: return {0, 0.5f, 0, 0.5f};
        case Preset::CenterTop: return {0.5f, 0, 0.5f, 0};
        case Preset::CenterRight: return {1, 0.5f, 1, 0.5f};
        case Preset::CenterBottom: return {0.5f, 1, 0.5f, 1};
        case Preset::Center: return {0.5f, 0.5f, 0.5f, 0.5f};
        case Preset::LeftWide: return {0, 0, 0, 1};
        case Preset::TopWide: return {0, 0, 1, 0};
        case Preset::RightWide: return {1, 0, 1, 1};
        case Preset::BottomWide: return {0, 1, 1, 1};
        case Preset::VCenterWide: return {0.5f, 0, 0.5f, 1};
        case Preset::HCenterWide: return {0, 0.5f, 1, 0.5f};
        case Preset::FullRect: return {0, 0, 1, 1};
    }
    return {0, 0, 0, 0};
}

}  // namespace

Control::Control(std::string name) : Node(std::move(name)) {}

Control::~Control() = default;

// Null for a top-level control as well as for one whose parent is not a Control, so positions,
// tint and minimum size updates that climb through here stop at that point.
Control* Control::parent_control() const {
    if (top_level_) return nullptr;
    return dynamic_cast<Control*>(parent());
}

// ---- Placement

void Control::set_anchor(Side side, float value, bool keep_offset) {
    const int i = static_cast<int>(side);
    if (keep_offset) {
        const glm::vec2 p = parent_rect().size;
        const float extent = (i == 0 || i == 2) ? p.x : p.y;
        // Moves the offset by what the anchor gives up, so the edge stays put: in a parent 200
        // wide, going from anchor 0 to 1 turns an offset of 50 into -150, still 50 from the left.
        offsets_[i] += (anchors_[i] - value) * extent;
    }
    anchors_[i] = value;
    queue_layout();
}

void Control::set_offset(Side side, float value) {
    offsets_[static_cast<int>(side)] = value;
    queue_layout();
}

void Control::set_anchors_preset(Preset preset, bool keep_offsets) {
    const PresetAnchors a = preset_anchors(preset);
    set_anchor(Side::Left, a.l, keep_offsets);
    set_anchor(Side::Top, a.t, keep_offsets);
    set_anchor(Side::Right, a.r, keep_offsets);
    set_anchor(Side::Bottom, a.b, keep_offsets);
}

// Writes offsets only, and they fit only the anchors of the same preset. The minimum size is read
// now; if it grows later, the grow directions make room, not new offsets.
void Control::set_offsets_preset(Preset preset, float margin) {
    const PresetAnchors a = preset_anchors(preset);
    const glm::vec2 min = minimum_size();
    // The anchors say where; the minimum size says how large.
    auto axis = [&](float lo_anchor, float hi_anchor, float need, float& lo, float& hi) {
        // Equal anchors give no extent, so the size has to come from need: with margin 10 and need
        // 40, anchor 0 gives 10 to 50 and anchor 1 gives -50 to -10.
        if (lo_anchor == hi_anchor) {
            if (lo_anchor == 0.0f) {
                lo = margin;
                hi = margin + need;
            } else if (lo_anchor == 1.0f) {
                lo = -margin - need;
                hi = -margin;
            } else {
                // The margin plays no part in the middle. An odd need of 25 gives -12 to 13, so
                // the start offset is whole and the full size is kept.
                lo = -std::floor(need * 0.5f);
                hi = lo + need;
            }
        } else {
            lo = margin;
            hi = -margin;
        }
    };
    axis(a.l, a.r, min.x, offsets_[0], offsets_[2]);
    axis(a.t, a.b, min.y, offsets_[1], offsets_[3]);
    queue_layout();
}

void Control::set_anchors_and_offsets_preset(Preset preset, float margin) {
    set_anchors_preset(preset);
    set_offsets_preset(preset, margin);
}

void Control::set_grow_horizontal(Grow g) {
    grow_h_ = g;
    queue_layout();
}

void Control::set_grow_vertical(Grow g) {
    grow_v_ = g;
    queue_layout();
}

glm::vec2 Control::global_position() const {
    glm::vec2 p = rect_.position;
    for (const Control* c = parent_control(); c != nullptr; c = c->parent_control()) p += c->rect_.position;
    return p;
}

// The position is zero because child rectangles are relative to their parent. Without a parent
// control the viewport stands in, and outside an interface the size is zero, which leaves offsets
// as plain coordinates.
Rect2 Control::parent_rect() const {
    if (const Control* p = parent_control()) return Rect2({0.0f, 0.0f}, p->rect_.size);
    return Rect2({0.0f, 0.0f}, gui_ != nullptr ? gui_->viewport_size() : glm::vec2(0.0f));
}

// Anchors times parent size plus offsets, then widened to the minimum size. At anchors 0.5 in a
// parent 200 wide, offsets -20 and 20 span 80 to 120; a minimum of 60 makes that 80 to 140 with
// End, 60 to 120 with Begin and 70 to 130 with Both.
Rect2 Control::rect_from_anchors(glm::vec2 ps) const {
    float l = anchors_[0] * ps.x + offsets_[0];
    float t = anchors_[1] * ps.y + offsets_[1];
    float r = anchors_[2] * ps.x + offsets_[2];
    float b = anchors_[3] * ps.y + offsets_[3];
    const glm::vec2 min = minimum_size();
    auto grow = [](Grow g, float need, float& lo, float& hi) {
        if (hi - lo >= need) return;
        switch (g) {
            case Grow::End: hi = lo + need; break;
            case Grow::Begin: lo = hi - need; break;
            case Grow::Both: {
                const float mid = (lo + hi) * 0.5f;
                lo = mid - need * 0.5f;
                hi = lo + need;
                break;
            }
        }
    };
    grow(grow_h_, min.x, l, r);
    grow(grow_v_, min.y, t, b);
    return Rect2(l, t, r - l, b - t);
}

// Solves the anchor formula backwards for the offsets, so a layout by anchors arrives at the same
// place with the current size. The rectangle also moves at once, so global_position() is right
// before that layout; a move needs composing but no redraw.
void Control::set_position(glm::vec2 p) {
    const glm::vec2 ps = parent_rect().size;
    offsets_[0] = p.x - anchors_[0] * ps.x;
    offsets_[1] = p.y - anchors_[1] * ps.y;
    offsets_[2] = p.x + rect_.size.x - anchors_[2] * ps.x;
    offsets_[3] = p.y + rect_.size.y - anchors_[3] * ps.y;
    if (rect_.position != p) {
        rect_.position = p;
        mark_compose();
    }
    queue_layout();
}

void Control::set_size(glm::vec2 s) {
    const glm::vec2 ps = parent_rect().size;
    // Clamped before the offsets are derived, or the next layout would have to grow the control
    // again and, with Grow::Begin or Grow::Both, shift its position.
    s = glm::max(s, minimum_size());
    offsets_[2] = rect_.position.x + s.x - anchors_[2] * ps.x;
    offsets_[3] = rect_.position.y + s.y - anchors_[3] * ps.y;
    set_rect_internal(Rect2(rect_.position, s));
    queue_layout();
}

void Control::set_global_position(glm::vec2 p) {
    const Control* parent = parent_control();
    set_position(parent != nullptr ? p - parent->global_position() : p);
}

void Control::set_rect_internal(const Rect2& r) {
    const bool moved = r.position != rect_.position;
    const bool sized = r.size != rect_.size;
    // Stored before anyone is told, so that size_changed() and the resized listeners read the new
    // size.
    rect_ = r;
    if (moved) mark_compose();
    if (sized) {
        queue_redraw();
        // During a layout pass the listeners hear of it once the pass is over,
        // so that they may change the tree.
        if (layer_ != nullptr && layer_->in_layout()) {
            layer_->defer_resized(*this);
        } else {
            size_changed();
            resized.emit();
        }
    }
}

// Zero anchors with absolute offsets make rect_from_anchors() give this same rectangle for any
// parent size, as long as the child's minimum fits in it. The child's own children come last
// because they depend on the size just set.
void Control::fit_child(Control& child, const Rect2& r) {
    child.anchors_[0] = child.anchors_[1] = child.anchors_[2] = child.anchors_[3] = 0.0f;
    child.offsets_[0] = r.position.x;
    child.offsets_[1] = r.position.y;
    child.offsets_[2] = r.position.x + r.size.x;
    child.offsets_[3] = r.position.y + r.size.y;
    child.set_rect_internal(r);
    child.layout_children();
}

// Recurses through the subtree: a container comes back here through fit_child(), a plain control
// through the loop below.
void Control::layout_children() {
    if (is_container()) {
        sort_children();
        return;
    }
    for (const auto& n : children()) {
        auto* c = dynamic_cast<Control*>(n.get());
        if (c == nullptr || c->top_level_ || !c->visible()) continue;
        c->set_rect_internal(c->rect_from_anchors(rect_.size));
        c->layout_children();
    }
}

void Control::set_custom_minimum_size(glm::vec2 s) {
    if (s == custom_min_) return;
    custom_min_ = s;
    update_minimum_size();
}

// Computed on demand and kept until min_valid_ is cleared. The custom size is a floor on each
// axis: custom 100 x 0 with computed 60 x 20 gives 100 x 20. When something that
// compute_minimum_size() reads changes, update_minimum_size() has to follow, or the old size
// stays.
glm::vec2 Control::minimum_size() const {
    if (!min_valid_) {
        min_cache_ = glm::max(custom_min_, compute_minimum_size());
        min_valid_ = true;
    }
    return min_cache_;
}

void Control::invalidate_minimum_cache() { min_valid_ = false; }

void Control::update_minimum_size() {
    for (Control* c = this; c != nullptr; c = c->parent_control()) {
        c->min_valid_ = false;
        // The first plain parent is cleared as well before the walk ends. For a control in two
        // nested containers under a plain parent, four caches are dropped and nothing above that
        // parent is touched.
        if (c != this && !c->is_container()) break;  // plain parents do not depend on their children
    }
    queue_layout();
    minimum_size_changed.emit();
}

void Control::set_size_flags_horizontal(std::uint8_t f) {
    flags_h_ = f;
    update_minimum_size();
}

void Control::set_size_flags_vertical(std::uint8_t f) {
    flags_v_ = f;
    update_minimum_size();
}

void Control::set_stretch_ratio(float r) {
    stretch_ratio_ = std::max(0.0f, r);
    queue_layout();
}

void Control::set_clip_contents(bool on) {
    clip_contents_ = on;
    mark_compose();
}

bool Control::set_layer_flag(bool& flag, bool on) {
    if (flag == on) return false;
    // Leaving the interface forgets it: the interface is kept to come back to.
    Gui* gui = gui_;
    if (gui != nullptr) gui->control_exited(*this);
    // The flag changes between leaving and entering again, so the control leaves under its old
    // value and enters under its new one.
    flag = on;
    if (gui != nullptr) {
        gui->control_entered(*this);
        // The controls inside follow into the layer this one now draws in.
        for (const auto& n : children()) {
            if (auto* c = dynamic_cast<Control*>(n.get())) gui->control_relayered(*c);
        }
    }
    return true;
}

void Control::set_top_level(bool on) {
    if (set_layer_flag(top_level_, on)) queue_layout();
}

void Control::set_in_popup_layer(bool on) { set_layer_flag(in_popup_layer_, on); }

// ---- Look

void Control::set_modulate(const Color& c) {
    if (modulate_ == c) return;
    modulate_ = c;
    mark_compose();
}

void Control::set_self_modulate(const Color& c) {
    if (self_modulate_ == c) return;
    self_modulate_ = c;
    mark_compose();
}

void Control::set_opacity(float a) { set_modulate(modulate_.with_alpha(a)); }

Color Control::inherited_modulate() const {
    Color m = modulate_;
    for (const Control* c = parent_control(); c != nullptr; c = c->parent_control()) m = m * c->modulate_;
    return m;
}

void Control::set_theme(std::shared_ptr<Theme> theme) {
    theme_ = std::move(theme);
    theme_changed_recursive();
}

void Control::set_theme_type_variation(std::string type) {
    type_variation_ = std::move(type);
    theme_changed_recursive();
}

// Goes through plain nodes too, because controls below them still find this theme through their
// parents. Cached sizes are dropped directly and layout is queued once at the end, instead of once
// per control.
void Control::theme_changed_recursive() {
    std::function<void(Node&)> walk = [&](Node& n) {
        if (auto* c = dynamic_cast<Control*>(&n)) {
            c->min_valid_ = false;
            c->redraw_ = true;
            c->theme_changed();
        }
        for (const auto& ch : n.children()) walk(*ch);
    };
    walk(*this);
    update_minimum_size();
    queue_redraw();
}

void Control::add_theme_color_override(const std::string& name, const Color& c) {
    color_over_[name] = c;
    queue_redraw();
}

void Control::add_theme_constant_override(const std::string& name, float v) {
    constant_over_[name] = v;
    update_minimum_size();
    queue_redraw();
}

void Control::add_theme_font_override(const std::string& name, std::shared_ptr<const Font> f) {
    font_over_[name] = std::move(f);
    theme_changed();
    update_minimum_size();
    queue_redraw();
}

void Control::add_theme_font_size_override(const std::string& name, int size) {
    font_size_over_[name] = size;
    theme_changed();
    update_minimum_size();
    queue_redraw();
}

void Control::add_theme_stylebox_override(const std::string& name, std::shared_ptr<const StyleBox> box) {
    box_over_[name] = std::move(box);
    update_minimum_size();
    queue_redraw();
}

void Control::add_theme_icon_override(const std::string& name, std::shared_ptr<const Sprite> icon) {
    icon_over_[name] = std::move(icon);
    update_minimum_size();
    queue_redraw();
}

void Control::remove_theme_stylebox_override(const std::string& name) {
    if (box_over_.erase(name) > 0) {
        update_minimum_size();
        queue_redraw();
    }
}

void Control::remove_theme_color_override(const std::string& name) {
    if (color_over_.erase(name) > 0) queue_redraw();
}

bool Control::has_theme_stylebox_override(const std::string& name) const { return box_over_.count(name) > 0; }

std::shared_ptr<const StyleBox> Control::theme_stylebox_override(const std::string& name) const {
    auto it = box_over_.find(name);
    return it == box_over_.end() ? nullptr : it->second;
}

// Most specific first: theme_lookup() takes the first type with an entry, so a variation wins over
// the class, and the class over its base types.
std::vector<std::string> Control::theme_types() const {
    std::vector<std::string> out;
    if (!type_variation_.empty()) out.push_back(type_variation_);
    out.emplace_back(class_theme_type());
    for (std::string_view b : base_theme_types()) out.emplace_back(b);
    return out;
}

namespace {

// Calls fn for each theme that applies to c, nearest first; stops when fn answers true.
template <class Fn>
void each_theme(const Control& c, Fn&& fn) {
    // Follows parent() and not parent_control(), so a top-level control still inherits themes from
    // the nodes it hangs under.
    for (const Node* n = &c; n != nullptr; n = n->parent()) {
        if (const auto* ctl = dynamic_cast<const Control*>(n)) {
            if (ctl->theme() && fn(*ctl->theme())) return;
        }
    }
    if (auto p = Theme::project_default()) {
        if (fn(*p)) return;
    }
    fn(*Theme::engine_default());
}

// Themes are the outer loop and types the inner one: a nearer theme with only a base type entry
// beats a farther theme that has the exact variation. Empty when no theme has an entry.
template <class T, class Get>
std::optional<T> theme_lookup(const Control& c, Get&& get) {
    const std::vector<std::string> types = c.theme_types();
    std::optional<T> out;
    each_theme(c, [&](const Theme& t) {
        for (const std::string& type : types) {
            if (auto v = get(t, type)) {
                out = *v;
                return true;
            }
        }
        return false;
    });
    return out;
}

}  // namespace

Color Control::theme_color(const std::string& name) const {
    if (auto v = lookup<Color>(color_over_, name)) return *v;
    return theme_lookup<Color>(*this, [&](const Theme& t, const std::string& type) { return t.color(type, name); })
        .value_or(Color());
}

float Control::theme_constant(const std::string& name) const {
    if (auto v = lookup<float>(constant_over_, name)) return *v;
    return theme_lookup<float>(*this, [&](const Theme& t, const std::string& type) { return t.constant(type, name); })
        .value_or(0.0f);
}

std::shared_ptr<const Font> Control::theme_font(const std::string& name) const {
    // A null font override counts as none and the search goes on; for styleboxes and icons a null
    // override is the final answer.
    if (auto it = font_over_.find(name); it != font_over_.end() && it->second) return it->second;
    auto found = theme_lookup<std::shared_ptr<const Font>>(
        *this, [&](const Theme& t, const std::string& type) -> std::optional<std::shared_ptr<const Font>> {
            if (auto f = t.font(type, name)) return f;
            return std::nullopt;
        });
    if (found && *found) return *found;
    std::shared_ptr<const Font> def;
    each_theme(*this, [&](const Theme& t) {
        def = t.default_font;
        return def != nullptr;
    });
    return def ? def : Font::fallback();
}

int Control::theme_font_size(const std::string& name) const {
    if (auto v = lookup<int>(font_size_over_, name)) return *v;
    if (auto v = theme_lookup<int>(*this, [&](const Theme& t, const std::string& type) { return t.font_size(type, name); })) {
        return *v;
    }
    // A default size of 0 or less means the theme sets none; when no theme has one, the result is
    // 16.
    int def = 0;
    each_theme(*this, [&](const Theme& t) {
        def = t.default_font_size;
        return def > 0;
    });
    return def > 0 ? def : 16;
}

std::shared_ptr<const StyleBox> Control::theme_stylebox(const std::string& name) const {
    if (auto it = box_over_.find(name); it != box_over_.end()) return it->second;
    return theme_lookup<std::shared_ptr<const StyleBox>>(
               *this, [&](const Theme& t, const std::string& type) { return t.stylebox(type, name); })
        .value_or(nullptr);
}

std::shared_ptr<const Sprite> Control::theme_icon(const std::string& name) const {
    if (auto it = icon_over_.find(name); it != icon_over_.end()) return it->second;
    return theme_lookup<std::shared_ptr<const Sprite>>(
               *this,
               [&](const Theme& t, const std::string& type) -> std::optional<std::shared_ptr<const Sprite>> {
                   // A null icon in a theme counts as missing, so the search moves on to the next
                   // type or theme.
                   if (auto i = t.icon(type, name)) return i;
                   return std::nullopt;
               })
        .value_or(nullptr);
}

Rect2 Control::theme_content_rect(const std::string& box_name) const {
    const Rect2 all({0.0f, 0.0f}, size());
    auto box = theme_stylebox(box_name);
    return box ? box->content_rect(all) : all;
}

// ---- Input

void Control::set_focus_mode(FocusMode m) {
    focus_mode_ = m;
    if (m == FocusMode::None) release_focus();
}

bool Control::has_focus() const { return gui_ != nullptr && gui_->focused() == this; }

void Control::grab_focus() {
    if (gui_ != nullptr && focus_mode_ != FocusMode::None) gui_->set_focus(this);
}

void Control::release_focus() {
    if (has_focus()) gui_->set_focus(nullptr);
}

bool Control::is_hovered() const { return gui_ != nullptr && gui_->hovered() == this; }

bool Control::has_point(glm::vec2 local) const { return Rect2({0.0f, 0.0f}, rect_.size).has_point(local); }

// ---- Updates

void Control::queue_redraw() {
    // The control remembers the request even while it has no layer; queue_layout() and
    // mark_compose() do nothing in that case.
    redraw_ = true;
    if (layer_ != nullptr) layer_->mark_redraw();
}

void Control::queue_layout() {
    if (layer_ != nullptr) layer_->mark_layout();
}

void Control::mark_compose() {
    if (layer_ != nullptr) layer_->mark_compose();
}

Tween& Control::create_tween() {
    if (gui_ != nullptr) return gui_->create_tween(this);
    // Outside an interface the tween is kept but never runs.
    static Tween idle;
    // One tween is shared by all callers without an interface, and kill() runs on it before each
    // handout, so nobody can count on keeping it.
    idle.kill();
    return idle;
}

// ---- Tree

LayerState* Control::find_layer() const {
    if (gui_ == nullptr) return nullptr;
    if (in_popup_layer_) return &gui_->popup_layer();
    // Everything inside a pop-up is drawn in the pop-up's layer.
    for (const Node* n = parent(); n != nullptr; n = n->parent()) {
        if (const auto* l = dynamic_cast<const CanvasLayer*>(n)) return &const_cast<CanvasLayer*>(l)->state();
        if (const auto* c = dynamic_cast<const Control*>(n); c != nullptr && c->in_popup_layer_) {
            return &gui_->popup_layer();
        }
    }
    return &gui_->default_layer();
}

void Control::enter_tree() {
    if (Gui* g = Gui::of(tree())) g->control_entered(*this);
    if (Control* p = parent_control()) p->update_minimum_size();
}

void Control::exit_tree() {
    // Relies on the parent link still being in place, since the parent is found through it.
    if (Control* p = parent_control()) p->update_minimum_size();
    if (gui_ != nullptr) gui_->control_exited(*this);
}

void Control::visibility_changed() {
    if (!visible() && gui_ != nullptr) {
        gui_->cancel_presses_below(*this, true);
        gui_->close_popups_below(*this);
        gui_->control_hidden(*this);
    }
    // Hidden children take no room in a container, so showing or hiding one changes what the
    // parent needs.
    if (Control* p = parent_control()) p->update_minimum_size();
    if (layer_ != nullptr) {
        layer_->mark_structure();
        layer_->mark_redraw();
        // Pop-ups below this control show or hide with it.
        if (gui_ != nullptr) gui_->popup_layer().mark_structure();
    }
    visibility_changed_signal.emit();
}

void Control::child_order_changed() {
    // Containers place their children in child order; everyone draws in it.
    if (is_container()) update_minimum_size();
    if (layer_ != nullptr) layer_->mark_structure();
}

// Depth first in child order, a child before its own subtree; the first match wins. The scope
// itself is not tested, and nodes that are not controls are still searched inside. Null when
// nothing matches.
Control* find_unique(const Node& scope, std::string_view name) {
    for (const auto& c : scope.children()) {
        if (auto* ctl = dynamic_cast<Control*>(c.get()); ctl != nullptr && ctl->unique_name() && ctl->name() == name) {
            return ctl;
        }
        if (Control* found = find_unique(*c, name)) return found;
    }
    return nullptr;
}

}  // namespace engine::ui
