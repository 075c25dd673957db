#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/signal.hpp"
#include "engine/scene/input_event.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/rect2.hpp"
#include "engine/scene/ui/canvas.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/draw_chunk.hpp"
#include "engine/scene/ui/font.hpp"
#include "engine/scene/ui/sprite.hpp"
#include "engine/scene/ui/style_box.hpp"

namespace engine::ui {

class Gui;
class LayerState;
class Theme;
class Tween;

enum class Side : std::uint8_t { Left = 0, Top = 1, Right = 2, Bottom = 3 };

// Whether a control takes pointer events: Stop takes them (also when it
// does not use them), Pass offers them to its parents when it does not use
// them, Ignore lets them through to what lies below.
enum class MouseFilter : std::uint8_t { Stop, Pass, Ignore };
enum class FocusMode : std::uint8_t { None, Click, All };
// Where a control grows when its minimum size is larger than its anchors allow.
enum class Grow : std::uint8_t { Begin, End, Both };

// How a container sizes a child along one axis: ShrinkBegin (0) keeps the
// child at its minimum size at the start; Fill stretches it over its cell;
// Expand asks for a share of the spare room; ShrinkCenter and ShrinkEnd put
// a minimum-size child in the middle or at the end of its cell.
namespace SizeFlags {
constexpr std::uint8_t ShrinkBegin = 0;
constexpr std::uint8_t Fill = 1;
constexpr std::uint8_t Expand = 2;
constexpr std::uint8_t ExpandFill = Fill | Expand;
constexpr std::uint8_t ShrinkCenter = 4;
constexpr std::uint8_t ShrinkEnd = 8;
}  // namespace SizeFlags

enum class Preset : std::uint8_t {
    TopLeft, TopRight, BottomLeft, BottomRight,
    CenterLeft, CenterTop, CenterRight, CenterBottom, Center,
    LeftWide, TopWide, RightWide, BottomWide, VCenterWide, HCenterWide, FullRect,
};

// A rectangle of the interface: placed by anchors (shares of the parent's
// size) and offsets (pixels from the anchors), or by its container; it draws
// into its own cached chunk, takes pointer input, has a theme, a minimum
// size and an opacity its children inherit.
//
// Positions are interface pixels from the parent control's top left (from
// the screen's for a control without a control parent, or one that is top
// level).
class Control : public Node {
public:
    explicit Control(std::string name = {});
    ~Control() override;

    // ---- Placement
    float anchor(Side side) const { return anchors_[static_cast<int>(side)]; }
    float offset(Side side) const { return offsets_[static_cast<int>(side)]; }
    // With keep_offset the offset follows so that the edge stays where it is.
    void set_anchor(Side side, float value, bool keep_offset = false);
    void set_offset(Side side, float value);
    void set_anchors_preset(Preset preset, bool keep_offsets = false);
    // Offsets that put the control at its minimum size where the preset says,
    // margin pixels in from the edges it touches.
    void set_offsets_preset(Preset preset, float margin = 0.0f);
    void set_anchors_and_offsets_preset(Preset preset, float margin = 0.0f);
    Grow grow_horizontal() const { return grow_h_; }
    Grow grow_vertical() const { return grow_v_; }
    void set_grow_horizontal(Grow g);
    void set_grow_vertical(Grow g);

    // The laid-out rectangle (as of the last layout, or as set since).
    glm::vec2 position() const { return rect_.position; }
    glm::vec2 size() const { return rect_.size; }
    Rect2 rect() const { return rect_; }
    glm::vec2 global_position() const;
    Rect2 global_rect() const { return Rect2(global_position(), rect_.size); }
    // Moves or sizes the control by changing its offsets (its container
    // overrides them at its next layout).
    void set_position(glm::vec2 p);
    void set_size(glm::vec2 s);
    void set_global_position(glm::vec2 p);
    // The rectangle of the control's parent (or the screen) it is placed in.
    Rect2 parent_rect() const;

    glm::vec2 custom_minimum_size() const { return custom_min_; }
    void set_custom_minimum_size(glm::vec2 s);
    // The larger of the custom minimum size and the control's own need.
    glm::vec2 minimum_size() const;
    std::uint8_t size_flags_horizontal() const { return flags_h_; }
    std::uint8_t size_flags_vertical() const { return flags_v_; }
    void set_size_flags_horizontal(std::uint8_t f);
    void set_size_flags_vertical(std::uint8_t f);
    float stretch_ratio() const { return stretch_ratio_; }
    void set_stretch_ratio(float r);

    // Children are cut to this control's rectangle.
    bool clip_contents() const { return clip_contents_; }
    void set_clip_contents(bool on);
    // Placed against the screen, not its parent, and not cut by its parents.
    bool top_level() const { return top_level_; }
    void set_top_level(bool on);

    // ---- Look
    // Multiplies the colours of this control and its children.
    const Color& modulate() const { return modulate_; }
    void set_modulate(const Color& c);
    // Multiplies this control's own drawing only.
    const Color& self_modulate() const { return self_modulate_; }
    void set_self_modulate(const Color& c);
    float opacity() const { return modulate_.a; }
    void set_opacity(float a);
    // The product of the modulates of this control and its parents.
    Color inherited_modulate() const;

    const std::shared_ptr<Theme>& theme() const { return theme_; }
    // Sets the theme used by this control and everything below it.
    void set_theme(std::shared_ptr<Theme> theme);
    const std::string& theme_type_variation() const { return type_variation_; }
    void set_theme_type_variation(std::string type);

    void add_theme_color_override(const std::string& name, const Color& c);
    void add_theme_constant_override(const std::string& name, float v);
    void add_theme_font_override(const std::string& name, std::shared_ptr<const Font> f);
    void add_theme_font_size_override(const std::string& name, int size);
    void add_theme_stylebox_override(const std::string& name, std::shared_ptr<const StyleBox> box);
    void add_theme_icon_override(const std::string& name, std::shared_ptr<const Sprite> icon);
    void remove_theme_stylebox_override(const std::string& name);
    void remove_theme_color_override(const std::string& name);
    bool has_theme_stylebox_override(const std::string& name) const;
    std::shared_ptr<const StyleBox> theme_stylebox_override(const std::string& name) const;

    // Looked up in this control's overrides, then the themes of it and its
    // parents (for each of its theme types in turn), then the app's default
    // theme, then the engine's.
    Color theme_color(const std::string& name) const;
    float theme_constant(const std::string& name) const;
    std::shared_ptr<const Font> theme_font(const std::string& name = "font") const;
    int theme_font_size(const std::string& name = "font_size") const;
    std::shared_ptr<const StyleBox> theme_stylebox(const std::string& name) const;
    std::shared_ptr<const Sprite> theme_icon(const std::string& name) const;
    // The control's own rectangle inside the content margins of its style
    // box of that name (all of it when the theme has no such box).
    Rect2 theme_content_rect(const std::string& box_name) const;
    // The theme types this control reads, most specific first.
    std::vector<std::string> theme_types() const;

    // ---- Input
    MouseFilter mouse_filter() const { return mouse_filter_; }
    void set_mouse_filter(MouseFilter f) { mouse_filter_ = f; }
    FocusMode focus_mode() const { return focus_mode_; }
    void set_focus_mode(FocusMode m);
    bool has_focus() const;
    void grab_focus();
    void release_focus();
    const std::string& tooltip_text() const { return tooltip_; }
    void set_tooltip_text(std::string text) { tooltip_ = std::move(text); }
    // The pointer is over this control (and no other control in front of it).
    bool is_hovered() const;

    // Whether a point in the control's coordinates lies on it (for hit tests).
    bool has_point_public(glm::vec2 local) const { return has_point(local); }

    // ---- Unique names: found from any node of the scene by find_unique.
    bool unique_name() const { return unique_; }
    void set_unique_name(bool on) { unique_ = on; }

    // ---- Updates
    void queue_redraw();
    // The minimum size may have changed: containers above lay out again.
    void update_minimum_size();
    // Lays this control and its children out again at the next update.
    void queue_layout();

    // An animation bound to this control: it stops when the control goes.
    Tween& create_tween();

    Gui* gui() const { return gui_; }
    // The control's own drawing as last drawn (for tests and the layer).
    const DrawChunk& chunk() const { return chunk_; }

    Signal<> resized;
    Signal<> minimum_size_changed;
    Signal<> mouse_entered;
    Signal<> mouse_exited;
    Signal<> focus_entered;
    Signal<> focus_exited;
    Signal<> visibility_changed_signal;

    // The name the theme knows this class by ("Control", "Button" ...).
    virtual std::string_view class_theme_type() const { return "Control"; }
    // The parent theme types of class_theme_type, most specific first.
    virtual std::vector<std::string_view> base_theme_types() const { return {}; }

protected:
    // What the control itself needs (its text, its style box's margins ...).
    virtual glm::vec2 compute_minimum_size() const { return glm::vec2(0.0f); }
    virtual void draw(Canvas& /*canvas*/) {}
    // A pointer or key event in this control's own coordinates; answer true
    // when the control used it.
    virtual bool gui_input(const InputEvent& /*event*/) { return false; }
    virtual bool has_point(glm::vec2 local) const;
    // Containers place their children here (see Container).
    virtual void sort_children() {}
    virtual bool is_container() const { return false; }
    virtual void theme_changed() {}
    virtual void size_changed() {}
    virtual void mouse_enter() {}
    virtual void mouse_exit() {}
    virtual void focus_enter() {}
    virtual void focus_exit() {}
    // The tooltip shown for a point of the control.
    virtual std::string tooltip_at(glm::vec2 /*local*/) const { return tooltip_; }
    // The pointer was taken from this control (a scroll started, or the
    // control was hidden) while it held a press: forget the press.
    virtual void press_cancelled() {}
    // Pointer events on their way to a control inside this one come here
    // first (innermost first); answer true to take them over (a scroll
    // container starting to scroll).
    virtual bool gui_intercept(const InputEvent& /*event*/) { return false; }
    // Whether a pointer press on the control (or inside it) belongs to the
    // interface even when the control lets the pointer through (a button):
    // such a press never goes on to the map, whatever the filters above it.
    virtual bool owns_presses() const { return false; }
    // Pop-ups: closed by the interface (a press outside, Esc, or close_popup).
    virtual void popup_dismissed() {}
    // A pop-up that a press outside does not close (a dialog).
    virtual bool popup_exclusive() const { return false; }

    void enter_tree() override;
    void exit_tree() override;
    void visibility_changed() override;
    void child_order_changed() override;

    // Places a child (anchors at the top left, offsets = r), as containers do.
    void fit_child(Control& child, const Rect2& r);
    // Pop-ups and tooltips are drawn in the interface's top layer.
    void set_in_popup_layer(bool on);

private:
    friend class Gui;
    friend class LayerState;
    friend class Container;

    void set_rect_internal(const Rect2& r);
    Rect2 rect_from_anchors(glm::vec2 parent_size) const;
    Control* parent_control() const;
    void layout_children();
    void theme_changed_recursive();
    void invalidate_minimum_cache();
    void mark_compose();
    // Sets a flag that decides the control's layer: the interface lets the
    // control go before and takes it in again after. Answers whether it changed.
    bool set_layer_flag(bool& flag, bool on);
    LayerState* find_layer() const;
    template <class T, class Map>
    static std::optional<T> lookup(const Map& m, const std::string& name) {
        auto it = m.find(name);
        if (it == m.end()) return std::nullopt;
        return it->second;
    }

    float anchors_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float offsets_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Grow grow_h_ = Grow::End;
    Grow grow_v_ = Grow::End;
    glm::vec2 custom_min_{0.0f};
    std::uint8_t flags_h_ = SizeFlags::Fill;
    std::uint8_t flags_v_ = SizeFlags::Fill;
    float stretch_ratio_ = 1.0f;
    Rect2 rect_;
    bool clip_contents_ = false;
    bool top_level_ = false;
    Color modulate_;
    Color self_modulate_;
    MouseFilter mouse_filter_ = MouseFilter::Stop;
    FocusMode focus_mode_ = FocusMode::None;
    std::string tooltip_;
    bool unique_ = false;
    std::shared_ptr<Theme> theme_;
    std::string type_variation_;
    std::map<std::string, Color> color_over_;
    std::map<std::string, float> constant_over_;
    std::map<std::string, std::shared_ptr<const Font>> font_over_;
    std::map<std::string, int> font_size_over_;
    std::map<std::string, std::shared_ptr<const StyleBox>> box_over_;
    std::map<std::string, std::shared_ptr<const Sprite>> icon_over_;

    Gui* gui_ = nullptr;
    LayerState* layer_ = nullptr;
    DrawChunk chunk_;
    bool redraw_ = true;
    mutable bool min_valid_ = false;
    mutable glm::vec2 min_cache_{0.0f};
    bool in_popup_layer_ = false;
};

// The first control below scope (depth first) with that name and a unique
// name; null when none.
Control* find_unique(const Node& scope, std::string_view name);
template <class T>
T* find_unique_as(const Node& scope, std::string_view name) {
    return dynamic_cast<T*>(find_unique(scope, name));
}

}  // namespace engine::ui
