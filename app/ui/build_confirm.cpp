/*
 * Shows what the road tool is waiting for and passes the player's answer and handle drags back to
 * it. The tool's preview signal runs refresh(), which rewrites texts, colours and visibility from
 * the tool's current state and ends in place(), which does the positioning. process() repeats
 * place() each frame while the strip or pill shows, so they follow the finger and the camera
 * between refreshes. The rig's gestures set finger_ and drag_handle_, which steer the pill and say
 * which handle moves. A finished build arrives through on_built(), whose labels process() then
 * raises, fades and removes. bind() has to come first: until then refresh(), confirm() and
 * cancel() do nothing.
 */
#include "app/ui/build_confirm.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/city/city.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/platform.hpp"

namespace quarrow {

using engine::ui::Button;
using UiColor = engine::ui::Color;
using engine::ui::Label;
using engine::ui::MouseFilter;
using engine::ui::PanelContainer;

namespace {

// Strip buttons: bold title text in one colour whatever the state, the
// background darkened while pressed.
void strip_button(Button& b, const UiColor& background, const UiColor& ink) {
    // Keeps keyboard focus off the button, so it never takes focus from another control.
    b.set_focus_mode(engine::ui::FocusMode::None);
    b.add_theme_font_override("font", UiTokens::bold());
    b.add_theme_font_size_override("font_size", UiTokens::TITLE);
    // Each state gets its own override because a state left out would fall back to the theme's
    // colour and the text would change on hover or press.
    for (const char* state : {"font_color", "font_hover_color", "font_pressed_color", "font_hover_pressed_color",
                              "font_focus_color", "font_disabled_color"}) {
        b.add_theme_color_override(state, ink);
    }
    for (const char* state : {"normal", "hover", "disabled"}) {
        b.add_theme_stylebox_override(state, UiTokens::box(background, UiTokens::R_CHIP, 4.0f, 16.0f));
    }
    for (const char* state : {"pressed", "hover_pressed"}) {
        b.add_theme_stylebox_override(state, UiTokens::box(background.darkened(0.15f), UiTokens::R_CHIP, 4.0f, 16.0f));
    }
}

// A label over the map: bold, black outline at 0.8, 4 pixels wide, ignoring input.
void map_label(Label& l, int size, const UiColor& ink) {
    l.add_theme_font_override("font", UiTokens::bold());
    l.add_theme_font_size_override("font_size", size);
    l.add_theme_color_override("font_color", ink);
    l.add_theme_color_override("font_outline_color", UiColor::black(0.8f));
    l.add_theme_constant_override("outline_size", 4.0f);
    l.set_mouse_filter(MouseFilter::Ignore);
}

}  // namespace

// Builds the whole tree once, with strip, pill and joint label hidden until refresh() finds
// something to show. The full-screen root ignores the mouse so that touches beside the strip reach
// the map. Cancel is added before Build, which puts it first in the row. fit_buttons() comes last
// because it uses both buttons.
BuildConfirm::BuildConfirm() : Control("BuildConfirm") {
    set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
    set_mouse_filter(MouseFilter::Ignore);

    strip_ = add<PanelContainer>("Strip");
    strip_->add_theme_stylebox_override("panel", UiKit::panel_box(UiTokens::R_PANEL, 6.0f));
    strip_->set_visible(false);
    auto* row = strip_->add<engine::ui::HBoxContainer>("Row");
    row->set_separation(12.0f);
    row->set_alignment(engine::ui::BoxAlign::Center);
    no_ = row->add<Button>("Cancel", "Cancel");
    strip_button(*no_, UiTokens::CHIP, UiTokens::INK);
    cost_label_ = row->add<Label>("", "Cost");
    cost_label_->add_theme_font_override("font", UiTokens::bold());
    cost_label_->add_theme_font_size_override("font_size", UiTokens::MONEY);
    cost_label_->add_theme_color_override("font_color", UiTokens::INK);
    cost_label_->set_vertical_alignment(engine::ui::VAlign::Center);
    cost_label_->set_size_flags_vertical(engine::ui::SizeFlags::ShrinkCenter);
    yes_ = row->add<Button>("Build", "Build");
    strip_button(*yes_, UiTokens::POSITIVE, UiTokens::PANEL_SOLID);
    no_->pressed.connect([this] { cancel(); });
    yes_->pressed.connect([this] { (void)confirm(); });

    pill_ = add<PanelContainer>("Pill");
    pill_->set_mouse_filter(MouseFilter::Ignore);
    pill_->set_visible(false);
    pill_label_ = pill_->add<Label>("", "PillText");
    pill_label_->add_theme_font_override("font", UiTokens::bold());
    pill_label_->add_theme_font_size_override("font_size", UiTokens::BODY);
    pill_label_->add_theme_color_override("font_color", UiTokens::INK);
    pill_label_->set_mouse_filter(MouseFilter::Ignore);

    joint_label_ = add<Label>("", "Joint");
    map_label(*joint_label_, UiTokens::MAP_LABEL, UiTokens::GUIDE);
    joint_label_->set_visible(false);
    fit_buttons();
}

BuildConfirm::~BuildConfirm() = default;

// May be called again: clearing links_ first drops the earlier connections, so one signal doesn't
// run its handler twice. The three are kept as plain pointers and not owned. The closing refresh()
// shows a draft that was already waiting before the connections were made.
void BuildConfirm::bind(RoadTool& tool, CityCameraRig* rig, City& city) {
    tool_ = &tool;
    rig_ = rig;
    city_ = &city;
    links_.clear();
    links_.push_back(tool.preview_changed.connect_scoped([this] { refresh(); }));
    links_.push_back(tool.built.connect_scoped([this](std::int64_t cost, glm::dvec2 at) { on_built(cost, at); }));
    if (rig != nullptr) {
        // The rig asks this before it starts a drawing gesture, so only a press near a handle of a
        // pending draft is taken as a drag.
        rig->draw_check = [this](glm::vec2 p) { return can_draw_at(p); };
        links_.push_back(rig->draw_started.connect_scoped([this](glm::vec2 p) { draw_started(p); }));
        links_.push_back(rig->draw_moved.connect_scoped([this](glm::vec2 p) { draw_moved(p); }));
        links_.push_back(rig->draw_ended.connect_scoped([this](glm::vec2 p) { draw_ended(p); }));
        links_.push_back(rig->draw_cancelled.connect_scoped([this] { draw_cancelled(); }));
    }
    fit_buttons();
    refresh();
}

// Gives nullopt only when no tool is bound as far as this class decides; otherwise the tool's own
// answer is passed on unchanged.
std::optional<EditResult> BuildConfirm::confirm() {
    if (tool_ == nullptr) return std::nullopt;
    return tool_->confirm();
}

void BuildConfirm::cancel() {
    if (tool_ != nullptr) tool_->cancel();
}

float BuildConfirm::px_per_dp() const { return rig_ != nullptr ? rig_->px_per_dp : 1.0f; }

// Inside a tree the viewport counts; outside one the control's own size stands in, so place() can
// still be run.
glm::vec2 BuildConfirm::room() const { return tree() != nullptr ? tree()->viewport_size() : size(); }

// Projects a map point at the terrain's height there, so a label sits on the ground and not at
// height zero. Callers must handle nullopt, which comes back without a rig or city or while the
// rig is outside the tree.
std::optional<glm::vec2> BuildConfirm::screen_of(glm::dvec2 p) const {
    if (rig_ == nullptr || city_ == nullptr || !rig_->is_inside_tree()) return std::nullopt;
    return rig_->project_sim(p.x, p.y, city_->terrain.surface_at(p.x, p.y));
}

// The density comes from the rig, so this runs again on bind, on entering the tree and on resize.
// If 48 dp is 96 pixels, each button is at least 192 by 96; below one pixel per dp the size stays
// at 96 by 48.
void BuildConfirm::fit_buttons() {
    const float h = std::max(TARGET_DP, rig_ != nullptr ? rig_->dp(TARGET_DP) : TARGET_DP);
    for (Button* b : {yes_, no_}) b->set_custom_minimum_size(glm::vec2(2.0f * h, h));
}

UiColor BuildConfirm::cost_color(std::int64_t cost, std::int64_t money) {
    // Spending exactly all the money is still affordable: cost 500 with 500 in hand stays INK, 501
    // turns NEGATIVE.
    return cost > money ? UiTokens::NEGATIVE : UiTokens::INK;
}

void BuildConfirm::refresh() {
    if (tool_ == nullptr) return;
    const std::string step = tool_->next_step();
    const bool removing = tool_->removing();
    // Build or Remove shows only when there is something to confirm. With just a next step the
    // strip still appears, holding that text and Cancel.
    const bool waiting = tool_->pending || removing;
    UiKit::set_shown(strip_, waiting || !step.empty());
    UiKit::set_shown(yes_, waiting);
    yes_->set_text(removing ? "Remove" : "Build");
    UiColor ink = UiTokens::INK;
    // Removal is tested before a pending draft, matching the button text above, so label and
    // button always speak of the same action.
    if (removing) {
        std::string name = tool_->removal_name();
        // The unsigned char parameter matters: tolower is undefined for negative values, which a
        // plain char can hold for bytes above 127.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        cost_label_->set_text("Remove " + name);
    } else if (tool_->pending) {
        const std::int64_t cost = tool_->pending_cost();
        cost_label_->set_text("$" + UiKit::thousands(cost));
        if (city_ != nullptr) ink = cost_color(cost, city_->money);
    } else {
        cost_label_->set_text(step);
    }
    cost_label_->add_theme_color_override("font_color", ink);

    // The draft label while a draft waits or a finger draws.
    std::optional<RoadTool::DraftLabel> info;
    if (tool_->pending || finger_) info = tool_->draft_label();
    const bool pill = info && !info->text.empty();
    UiKit::set_shown(pill_, pill);
    if (pill) {
        pill_label_->set_text(info->text);
        // A draft with a reason against it gets the GHOST_BAD background; otherwise the pill is a
        // dark translucent one.
        const UiColor back = info->why.empty() ? UiColor::black(0.72f) : UiTokens::GHOST_BAD.with_alpha(0.92f);
        pill_->add_theme_stylebox_override("panel", UiTokens::box(back, UiTokens::R_ROUND, 6.0f, 10.0f));
    }
    // The angle at the joint with the road the draft starts on.
    joint_.reset();
    // Cleared on every refresh, so an angle from an earlier draft can't linger; it is set again
    // only for a draft without an objection.
    if (pill && info->why.empty()) {
        const RoadTool::Guides g = tool_->guides();
        if (g.joint) {
            joint_ = g.joint;
            // Rounds to whole degrees first and then wraps into 0 to 359. So 359.7 becomes 360 and
            // shows as 0, and -90 shows as 270; the added 360 is needed because % keeps the sign
            // in C++.
            const long long deg =
                ((std::llround(tool_->joint_angle() * 180.0 / std::numbers::pi) % 360) + 360) % 360;
            joint_label_->set_text(std::to_string(deg) + "\u00b0");
        }
    }
    UiKit::set_shown(joint_label_, joint_.has_value());
    place();
}

void BuildConfirm::place() {
    const glm::vec2 r = room();
    // The strip: centred across, its bottom BOTTOM_ROOM above the screen's,
    // or EDGE above the highest control to keep clear that it would lie on.
    glm::vec2 strip_size(0.0f);
    float strip_top = r.y - BOTTOM_ROOM;
    if (strip_->visible()) {
        strip_size = strip_->minimum_size();
        const float x = std::floor((r.x - strip_size.x) / 2.0f);
        float bottom = r.y - BOTTOM_ROOM;
        std::vector<engine::Rect2> clear = keep_clear ? keep_clear() : std::vector<engine::Rect2>{};
        // Sorted by lower edge, lowest first, so one pass is enough: the strip only moves up, and
        // whatever it may meet next has its lower edge no further down than those already handled.
        std::sort(clear.begin(), clear.end(),
                  [](const engine::Rect2& a, const engine::Rect2& b) { return a.end().y > b.end().y; });
        for (const engine::Rect2& k : clear) {
            const bool across = k.position.x < x + strip_size.x && k.end().x > x;
            const bool down = k.position.y < bottom && k.end().y > bottom - strip_size.y;
            // On a screen 1000 high a strip 60 high starts with its bottom at 850 and its top at
            // 790. A control from 820 to 900 that overlaps it sideways lifts the bottom to 812, so
            // the strip's top lands at 752. Rectangles without area are passed over.
            if (across && down && k.has_area()) bottom = std::min(bottom, k.position.y - EDGE);
        }
        strip_top = bottom - strip_size.y;
        strip_->set_position(glm::vec2(x, strip_top));
        strip_->set_size(strip_size);
    }
    // The pill beside the finger, the draft's last handle or the screen's middle.
    if (pill_->visible()) {
        const glm::vec2 ps = pill_->minimum_size();
        // The finger comes first, then the last handle if it projects, then the middle of the
        // screen.
        std::optional<glm::vec2> anchor = finger_;
        if (!anchor && tool_ != nullptr) {
            const std::vector<glm::dvec2> hs = tool_->handles();
            if (!hs.empty()) anchor = screen_of(hs.back());
        }
        const glm::vec2 a = anchor.value_or(r * 0.5f);
        const glm::vec2 off = LABEL_OFFSET_DP * px_per_dp();
        float x = a.x + off.x;
        // Flips to the left of the anchor when the right side lacks room. With a screen 800 wide,
        // a pill 100 wide, an offset of 28 and the anchor at 700, the right side would end at 828,
        // past 792, so x becomes 572.
        if (x + ps.x > r.x - EDGE) x = a.x - off.x - ps.x;
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // forbids, when the pill is wider than the room.
        x = std::clamp(x, EDGE, std::max(EDGE, r.x - ps.x - EDGE));
        // The lowest top edge that keeps the pill above the strip or, with the strip hidden, above
        // the bottom room.
        const float low = (strip_->visible() ? strip_top - EDGE : r.y - BOTTOM_ROOM) - ps.y;
        const float y = std::clamp(a.y - off.y - ps.y / 2.0f, TOP_ROOM, std::max(TOP_ROOM, low));
        pill_->set_position(glm::vec2(x, y));
        pill_->set_size(ps);
    }
    // The joint angle beside the joint.
    if (joint_) {
        const auto at = screen_of(*joint_);
        if (at) {
            const glm::vec2 ls = joint_label_->minimum_size();
            joint_label_->set_position(*at + glm::vec2(10.0f, -ls.y - 10.0f));
            joint_label_->set_size(ls);
        }
        // Hides the label refresh() has shown when the joint doesn't project, and brings it back
        // once it does.
        UiKit::set_shown(joint_label_, at.has_value());
    }
}

void BuildConfirm::process(double delta) {
    if (strip_->visible() || pill_->visible()) place();
    if (floating_.empty()) return;
    for (Floating& f : floating_) {
        f.age += delta;
        // Halfway through, at 0.6 of 1.2 seconds, t is 0.5: the label is 20 pixels above its start
        // and half transparent. The cap stops a long frame from overshooting.
        const float t = static_cast<float>(std::min(f.age / FLOAT_TIME, 1.0));
        f.label->set_position(f.start - glm::vec2(0.0f, FLOAT_RISE * t));
        f.label->set_opacity(1.0f - t);
    }
    // The label leaves the tree in the same step as its entry leaves the list, so spent_labels()
    // never returns a removed one.
    std::erase_if(floating_, [this](const Floating& f) {
        if (f.age < FLOAT_TIME) return false;
        remove_child(f.label);
        return true;
    });
}

// ---------------------------------------------------------------- handles and drawing

int BuildConfirm::handle_at(glm::vec2 screen) const {
    if (tool_ == nullptr) return -1;
    const float reach = std::max(HANDLE_REACH_DP, rig_ != nullptr ? rig_->dp(HANDLE_REACH_DP) : HANDLE_REACH_DP);
    const std::vector<glm::dvec2> hs = tool_->handles();
    int best = -1;
    // Starting from the reach itself makes it the limit: a handle exactly that far away still
    // counts, a farther one never does. Handles that don't project are skipped without shifting
    // the indices.
    float best_d = reach;
    for (std::size_t i = 0; i < hs.size(); ++i) {
        const auto at = screen_of(hs[i]);
        if (!at) continue;
        const float d = glm::length(*at - screen);
        if (d <= best_d) {  // a later handle at the same distance wins
            best = static_cast<int>(i);
            best_d = d;
        }
    }
    return best;
}

bool BuildConfirm::can_draw_at(glm::vec2 screen) const {
    return tool_ != nullptr && tool_->pending && handle_at(screen) >= 0;
}

void BuildConfirm::draw_started(glm::vec2 from) {
    finger_ = from;
    // The handle is chosen once, at the start, and kept for the whole drag, so passing close to
    // another handle doesn't switch to it.
    drag_handle_ = tool_ != nullptr && tool_->pending ? handle_at(from) : -1;
}

void BuildConfirm::draw_moved(glm::vec2 at) {
    finger_ = at;
    if (drag_handle_ < 0 || tool_ == nullptr || rig_ == nullptr) return;
    // Where the finger is over no ground point the handle keeps its last place.
    if (const auto p = rig_->ground_at(at)) tool_->move_handle(drag_handle_, *p);
}

void BuildConfirm::draw_ended(glm::vec2 at) {
    // Cleared before the last move, so a refresh from here on anchors the pill to the draft and
    // not to the lifted finger.
    finger_.reset();
    if (drag_handle_ >= 0 && tool_ != nullptr && rig_ != nullptr) {
        if (const auto p = rig_->ground_at(at)) tool_->move_handle(drag_handle_, *p);
    }
    drag_handle_ = -1;
    refresh();
}

// Leaves the handle where the last move put it; only the finger and the drag are forgotten.
void BuildConfirm::draw_cancelled() {
    finger_.reset();
    drag_handle_ = -1;
    refresh();
}

// ---------------------------------------------------------------- built feedback

void BuildConfirm::on_built(std::int64_t cost, glm::dvec2 at) {
    // Comes before the cost check, so a build that cost nothing still gives the tick, though no
    // floating label.
    if (tree() != nullptr && tree()->display().phone) engine::ui::Platform::current().vibrate(TICK_MS);
    if (cost <= 0) return;
    const auto screen = screen_of(at);
    if (!screen) return;
    auto* l = add<Label>("\u2212$" + UiKit::thousands(cost), "Spent");
    map_label(*l, UiTokens::MONEY, UiTokens::NEGATIVE);
    // The start is a fixed screen point taken once, so the label rises straight up even if the
    // camera moves meanwhile.
    const glm::vec2 start = *screen + glm::vec2(12.0f, -40.0f);
    l->set_position(start);
    l->set_size(l->minimum_size());
    floating_.push_back({l, start, 0.0});
}

std::vector<Label*> BuildConfirm::spent_labels() const {
    std::vector<Label*> out;
    for (const Floating& f : floating_) out.push_back(f.label);
    return out;
}

void BuildConfirm::enter_tree() {
    Control::enter_tree();
    call_deferred([this] { fit_buttons(); });
}

void BuildConfirm::notification(engine::Notice notice) {
    Control::notification(notice);
    if (notice == engine::Notice::Resized) fit_buttons();
}

}  // namespace quarrow
