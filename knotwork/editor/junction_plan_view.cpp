/*
 * Keeps the plan in metres around the node, x to the east and y to the north, and converts to
 * pixels only to draw or to place a tap. The bundle supplies arms, zone and buildings, the design
 * supplies lanes and control, and setting either queues a redraw. Sizes build on each other: the
 * widest arm sets the disc, the disc the stop lines, these the extent, and the extent the scale,
 * so adding lanes can shrink the whole drawing. A tap runs back through the same scale to an arm
 * and lane and leaves as a signal; the view does not edit the design itself.
 */
#include "knotwork/editor/junction_plan_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glm/geometric.hpp>

#include "engine/core/json_numbers.hpp"
#include "engine/scene/ui/canvas.hpp"
#include "knotwork/editor/editor_style.hpp"

namespace knotwork {

namespace {

using engine::ui::Color;
using Style = EditorStyle;

constexpr double ARROW_FROM = 2.0;  // m behind the stop line
constexpr double ARROW_TO = 11.0;
constexpr double ISLAND = 8.0;      // m, a roundabout's island radius

// A missing member and one that does not read as a number both give the fallback, so callers need
// no check of their own.
double number(const nlohmann::ordered_json& j, std::string_view key, double fallback) {
    const nlohmann::ordered_json* v = engine::find_member(j, key);
    return v ? engine::real_number(*v).value_or(fallback) : fallback;
}

// Anything but an array of at least two entries gives the zero vector, which set_bundle() takes as
// "no direction" for an arm.
glm::dvec2 point(const nlohmann::ordered_json* j) {
    if (!j || !j->is_array() || j->size() < 2) return glm::dvec2(0.0);
    return {engine::real_number((*j)[0]).value_or(0.0), engine::real_number((*j)[1]).value_or(0.0)};
}

// A quarter turn anticlockwise. Arm directions point away from the node, so for the north arm (0,
// 1) this gives (-1, 0), west: the side on which southbound traffic enters when it keeps right.
// Entering lanes therefore lie at positive offsets along it and leaving lanes at negative ones.
glm::dvec2 left_of(glm::dvec2 d) { return {-d.y, d.x}; }

}  // namespace

JunctionPlanView::JunctionPlanView() : Control("Plan") {
    set_mouse_filter(engine::ui::MouseFilter::Stop);
}

void JunctionPlanView::set_bundle(const Json& bundle) {
    // The floor of 10 m keeps extent() positive whatever the bundle says, and scale() divides by
    // it.
    zone_ = std::max(number(bundle, "zone", 46.0), 10.0);
    centre_ = point(engine::find_member(bundle, "centre"));
    if (const Json* arms = engine::find_member(bundle, "arms"); arms && arms->is_array()) {
        for (size_t i = 0; i < 4 && i < arms->size(); ++i) {
            const glm::dvec2 v = point(engine::find_member((*arms)[i], "direction"));
            // A direction of no length cannot be normalised, so such an arm keeps the direction it
            // had, at first its compass default.
            if (glm::length(v) > 1e-9) dirs_[i] = glm::normalize(v);
        }
    }
    plots_.clear();
    if (const Json* plots = engine::find_member(bundle, "plots"); plots && plots->is_array()) {
        for (const Json& p : *plots) {
            if (!p.is_object()) continue;
            Plot plot;
            const Json* id = engine::find_member(p, "id");
            // Plot ids may come as text or as a number. Both end up as the integer that draw()
            // compares with the cleared ids; text that does not start with a number gives 0.
            if (id && id->is_string()) {
                plot.id = std::strtoll(id->get<std::string>().c_str(), nullptr, 10);
            } else if (id) {
                plot.id = engine::whole_number(*id).value_or(0);
            }
            const glm::dvec2 at(number(p, "x", 0.0), number(p, "y", 0.0));
            // The bundle gives a corner and a size in its own coordinates. Taking the centre away
            // here puts the node at the origin, which the rest of the geometry assumes.
            plot.lo = at - centre_;
            plot.hi = plot.lo + glm::dvec2(number(p, "w", 0.0), number(p, "d", 0.0));
            plot.price = static_cast<int64_t>(number(p, "price", 0.0));
            plots_.push_back(plot);
        }
    }
    queue_redraw();
}

void JunctionPlanView::set_design(const JunctionLayout& layout, const std::vector<int64_t>& cleared,
                                  const std::vector<std::array<int, 2>>& lit, const std::vector<int>& major) {
    layout_ = layout;
    major_ = major;
    cleared_ = cleared;
    lit_ = lit;
    queue_redraw();
}

// Half the zone, or enough to show the lane arrows with 4 m to spare. With two lanes on the widest
// arm and no roundabout the disc is 8 m, the stop line is at 9 m and the extent is 9 + 11 + 4 = 24
// m, just more than the 23 m of a 46 m zone.
double JunctionPlanView::extent() const { return std::max(zone_ * 0.5, stop_distance() + ARROW_TO + 4.0); }

// Twice the extent fills 94 % of the shorter side, which leaves a margin. On 300 by 300 pixels an
// extent of 24 m gives 282 / 48, about 5.9 pixels a metre.
double JunctionPlanView::scale() const { return 0.94 * std::min(size().x, size().y) / (2.0 * extent()); }

glm::vec2 JunctionPlanView::to_local(glm::dvec2 p) const {
    const double k = scale();
    // Screen y grows downwards and plan y grows northwards, hence the minus; to_plan() must undo
    // exactly this.
    return {static_cast<float>(size().x * 0.5 + p.x * k), static_cast<float>(size().y * 0.5 - p.y * k)};
}

glm::dvec2 JunctionPlanView::to_plan(glm::vec2 l) const {
    // A control that has no size yet has scale 0; the floor avoids dividing by it.
    const double k = std::max(scale(), 1e-9);
    return {(l.x - size().x * 0.5) / k, (size().y * 0.5 - l.y) / k};
}

double JunctionPlanView::disc_radius() const {
    // Starting at one lane gives a layout with no lanes at all a disc too.
    int widest = 1;
    for (const JunctionLayout::Arm& a : layout_.arms) widest = std::max(widest, std::max(a.in, a.out));
    if (layout_.control == JunctionLayout::Control::ROUNDABOUT) return ISLAND + LANE_W * widest;
    return LANE_W * widest + 1.0;
}

double JunctionPlanView::stop_distance() const { return disc_radius() + 1.0; }

glm::vec2 JunctionPlanView::lane_point(int arm, int lane) const {
    const glm::dvec2 d = dirs_[static_cast<size_t>(arm)];
    // Halfway between the arrows' two ends, 6.5 m behind the stop line, and inside the area
    // lane_at() accepts, so a tap at this point finds the same lane again.
    const double along = stop_distance() + 0.5 * (ARROW_FROM + ARROW_TO);
    return to_local(d * along + left_of(d) * ((lane + 0.5) * LANE_W));
}

std::optional<std::array<int, 2>> JunctionPlanView::lane_at(glm::vec2 local) const {
    const glm::dvec2 p = to_plan(local);
    const double stop = stop_distance();
    for (int a = 0; a < 4; ++a) {
        const glm::dvec2 d = dirs_[static_cast<size_t>(a)];
        const double along = glm::dot(p, d);
        const double across = glm::dot(p, left_of(d));
        // The touch area runs 2 m past the arrows' tails. Negative offsets must go before the cast
        // below, which rounds towards zero and would turn the first leaving lane into lane 0.
        if (along < stop || along > stop + ARROW_TO + 2.0 || across < 0.0) continue;
        // Lane 1 has its middle at 5.25 m, and 5.25 / 3.5 = 1.5 becomes 1. An offset beyond the
        // arm's last entering lane does not end the search; the next arm is tried.
        const int lane = static_cast<int>(across / LANE_W);
        if (lane < layout_.arms[static_cast<size_t>(a)].in) return std::array<int, 2>{a, lane};
    }
    return std::nullopt;
}

// A tap needs press and release on the same lane: the press stores its lane, and a release on
// another lane or outside them drops it without a signal. Presses off the lanes are reported as
// not handled.
bool JunctionPlanView::gui_input(const engine::InputEvent& e) {
    if (!e.is_mouse_button() || e.button != engine::MouseButton::Left) return false;
    const auto lane = lane_at(e.position);
    if (e.pressed) {
        pressed_ = lane;
        return lane.has_value();
    }
    const auto was = pressed_;
    pressed_.reset();
    // Past this line lane equals a stored lane that was set, so reading it below is valid.
    if (!was || was != lane) return false;
    lane_tapped.emit((*lane)[0], (*lane)[1]);
    return true;
}

void JunctionPlanView::draw(engine::ui::Canvas& canvas) {
    const double k = scale();
    const auto px = [k](double metres) { return static_cast<float>(metres * k); };
    canvas.rounded_rect(engine::Rect2(glm::vec2(0.0f), size()), engine::ui::Corners(Style::RADIUS), Style::GROUND);
    const auto font = theme_font();
    const double half = extent();

    // Buildings, those the design clears marked with their price.
    for (const Plot& p : plots_) {
        // The rectangle starts at its top left on screen, which is the west edge and the north
        // edge, so lo.x goes with hi.y.
        const glm::vec2 a = to_local({p.lo.x, p.hi.y});
        const glm::vec2 b = to_local({p.hi.x, p.lo.y});
        const engine::Rect2 r(a, b - a);
        const bool cleared = std::find(cleared_.begin(), cleared_.end(), p.id) != cleared_.end();
        canvas.rect(r, cleared ? Style::WARN.with_alpha(0.35f) : Style::PLOT);
        if (!cleared) continue;
        canvas.rect_outline(r, Style::WARN, 2.0f);
    }

    // Carriageways, then the junction's disc over their inner ends.
    const double disc = disc_radius();
    const double stop = stop_distance();
    for (int a = 0; a < 4; ++a) {
        const JunctionLayout::Arm& arm = layout_.arms[static_cast<size_t>(a)];
        const glm::dvec2 d = dirs_[static_cast<size_t>(a)];
        const glm::dvec2 l = left_of(d);
        // The bands start at half the disc's radius, inside the disc drawn after them, so no gap
        // shows between an arm and the middle.
        const glm::dvec2 near = d * (disc * 0.5), far = d * half;
        const double in_w = arm.in * LANE_W, out_w = arm.out * LANE_W;
        const std::array<glm::vec2, 4> band{to_local(near - l * out_w), to_local(far - l * out_w), to_local(far + l * in_w),
                                            to_local(near + l * in_w)};
        canvas.polygon(band, Style::ASPHALT);
    }
    canvas.disc(to_local({0.0, 0.0}), px(disc), Style::ASPHALT);
    if (layout_.control == JunctionLayout::Control::ROUNDABOUT) {
        canvas.disc(to_local({0.0, 0.0}), px(ISLAND), Style::PLOT);
        canvas.ring(to_local({0.0, 0.0}), px(ISLAND), px(ISLAND + 0.3), Style::MARK);
    }

    // Markings: the centre line, the lane lines (dashed), the stop line and
    // the arrows of the entering lanes.
    for (int a = 0; a < 4; ++a) {
        const JunctionLayout::Arm& arm = layout_.arms[static_cast<size_t>(a)];
        const glm::dvec2 d = dirs_[static_cast<size_t>(a)];
        const glm::dvec2 l = left_of(d);
        // At least one pixel, so that the markings do not vanish when the scale is small.
        const float mark = std::max(px(0.2), 1.0f);
        if (arm.in > 0 && arm.out > 0) {
            const std::array<glm::vec2, 2> line{to_local(d * stop), to_local(d * half)};
            canvas.polyline(line, Style::MARK, mark * 1.5f);
        }
        // Side 1 is the entering half and side -1 the leaving half. Lines start at i = 1, because
        // offset 0 is the centre line drawn above.
        for (int side = -1; side <= 1; side += 2) {
            const int lanes = side > 0 ? arm.in : arm.out;
            for (int i = 1; i < lanes; ++i) {
                // Dashes of 2 m with gaps of 2 m; the last is cut off at the drawing's edge.
                for (double s = stop + 1.0; s < half; s += 4.0) {
                    const glm::dvec2 o = l * (side * i * LANE_W);
                    const std::array<glm::vec2, 2> dash{to_local(d * s + o), to_local(d * std::min(s + 2.0, half) + o)};
                    canvas.polyline(dash, Style::MARK, mark);
                }
            }
        }
        if (arm.in == 0) continue;
        const std::array<glm::vec2, 2> stop_line{to_local(d * stop), to_local(d * stop + l * (arm.in * LANE_W))};
        canvas.polyline(stop_line, Style::MARK, mark * 2.0f);
        for (int lane = 0; lane < arm.in; ++lane) {
            // A lane with no entry in the arrow list is drawn as if all three ways were allowed.
            const std::string& arrows = lane < static_cast<int>(arm.arrows.size()) ? arm.arrows[static_cast<size_t>(lane)] : "LSR";
            const glm::dvec2 mid = l * ((lane + 0.5) * LANE_W);
            const glm::dvec2 base = d * (stop + ARROW_TO) + mid;
            const glm::dvec2 tip = d * (stop + ARROW_FROM) + mid;
            const glm::dvec2 t = -d;  // the way the lane's traffic goes
            // The turning hooks leave the shaft 45 % of the way from tail to tip, about 4 m along
            // its 9 m. Without a straight-on arrow the shaft ends here as well.
            const glm::dvec2 fork = base + t * ((ARROW_TO - ARROW_FROM) * 0.45);
            const std::array<glm::vec2, 2> shaft{to_local(base), to_local(arrows.find('S') != std::string::npos ? tip : fork)};
            canvas.polyline(shaft, Style::MARK, mark * 1.5f);
            const auto head = [&](glm::dvec2 at, glm::dvec2 way) {
                const glm::dvec2 side = left_of(way) * 0.7;
                const std::array<glm::vec2, 3> h{to_local(at + way * 1.2), to_local(at + side), to_local(at - side)};
                canvas.polygon(h, Style::MARK);
            };
            if (arrows.find('S') != std::string::npos) head(tip, t);
            for (const char turn : {'L', 'R'}) {
                if (arrows.find(turn) == std::string::npos) continue;
                // Left and right are the driver's, so they are taken from the travel direction t
                // and not from the outward d.
                const glm::dvec2 way = turn == 'L' ? left_of(t) : -left_of(t);
                const glm::dvec2 end = fork + t * 1.5 + way * 1.3;
                const std::array<glm::vec2, 3> hook{to_local(fork), to_local(fork + t * 1.2), to_local(end)};
                canvas.polyline(hook, Style::MARK, mark * 1.5f);
                head(end, glm::normalize(way + t * 0.3));
            }
        }
        // The control at the stop line, beside the carriageway.
        const glm::dvec2 post = d * stop + l * (arm.in * LANE_W + 1.6);
        const bool on_major = std::find(major_.begin(), major_.end(), a) != major_.end();
        switch (layout_.control) {
            case JunctionLayout::Control::GIVE_WAY:
            case JunctionLayout::Control::STOP: {
                if (on_major) break;
                if (layout_.control == JunctionLayout::Control::STOP) {
                    std::array<glm::vec2, 8> octagon;
                    for (size_t i = 0; i < octagon.size(); ++i) {
                        // The half step puts corners at 22.5 degrees, 67.5 degrees and so on,
                        // which gives the octagon a flat top and flat sides.
                        const double ang = (static_cast<double>(i) + 0.5) * 3.14159265358979 / 4.0;
                        octagon[i] = to_local(post + glm::dvec2(std::cos(ang), std::sin(ang)) * 1.4);
                    }
                    canvas.polygon(octagon, Style::SIGNAL_RED);
                } else {
                    // Offsets are in plan axes and not along the arm, so the triangle points down
                    // on screen on every arm.
                    const std::array<glm::vec2, 3> tri{to_local(post + glm::dvec2(-1.4, 1.0)), to_local(post + glm::dvec2(0.0, -1.4)),
                                                       to_local(post + glm::dvec2(1.4, 1.0))};
                    canvas.polygon(tri, Style::SIGN_YELLOW);
                }
                break;
            }
            case JunctionLayout::Control::SIGNALS: {
                bool green = false;
                // An arm counts as green as soon as one lit movement starts from it, even if its
                // other movements have to wait.
                for (const auto& m : lit_) green = green || m[0] == a;
                canvas.disc(to_local(post), px(1.5), Style::BACK);
                canvas.disc(to_local(post), px(1.0), green ? Style::SIGNAL_GREEN : Style::SIGNAL_RED);
                break;
            }
            default: break;
        }
    }

    // The movements the chosen phase lets go, through the junction.
    for (const auto& m : lit_) {
        const JunctionLayout::Arm& from = layout_.arms[static_cast<size_t>(m[0])];
        const JunctionLayout::Arm& to = layout_.arms[static_cast<size_t>(m[1])];
        const glm::dvec2 df = dirs_[static_cast<size_t>(m[0])], dt = dirs_[static_cast<size_t>(m[1])];
        // From the middle of the entering lanes to the middle of the leaving ones. Taking at least
        // one lane keeps the end off the centre line when an arm has none on that side.
        const glm::dvec2 a = df * stop + left_of(df) * (std::max(from.in, 1) * LANE_W * 0.5);
        const glm::dvec2 b = dt * stop - left_of(dt) * (std::max(to.out, 1) * LANE_W * 0.5);
        std::array<glm::vec2, 13> curve;
        for (size_t i = 0; i < curve.size(); ++i) {
            const double s = static_cast<double>(i) / static_cast<double>(curve.size() - 1);
            // A quadratic curve whose control point is the node. The node is the origin, so the
            // middle term drops out: at s = 0.5 the point is a quarter of a plus a quarter of b.
            curve[i] = to_local(a * ((1 - s) * (1 - s)) + b * (s * s));  // through the node's side of both
        }
        canvas.polyline(curve, Style::ACCENT, std::max(px(0.6), 2.0f));
        const glm::vec2 end = curve.back();
        // The head follows the curve's last two steps. All of this is in pixels, after the y flip.
        const glm::vec2 way = glm::normalize(curve.back() - curve[curve.size() - 3]);
        const glm::vec2 side(-way.y, way.x);
        const float h = std::max(px(1.2), 6.0f);
        const std::array<glm::vec2, 3> tip{end + way * h, end + side * (h * 0.6f), end - side * (h * 0.6f)};
        canvas.polygon(tip, Style::ACCENT);
    }

    // The prices of the buildings the design clears, over everything.
    for (const Plot& p : plots_) {
        if (std::find(cleared_.begin(), cleared_.end(), p.id) == cleared_.end()) continue;
        canvas.string(font, to_local({p.lo.x, p.hi.y}) + glm::vec2(3.0f, 14.0f), "$" + Style::thousands(p.price),
                      Style::NOTE_SIZE - 2, Style::INK);
    }

    // The compass names at the arms' outer ends.
    for (int a = 0; a < 4; ++a) {
        const glm::dvec2 d = dirs_[static_cast<size_t>(a)];
        // Set 2.5 m inside the drawing's edge and 5 m to the leaving side, clear of the centre
        // line.
        const glm::vec2 at = to_local(d * (half - 2.5) - left_of(d) * 5.0);
        const std::string name(JunctionLayout::ARM_NAMES[static_cast<size_t>(a)]);
        canvas.string(font, at + glm::vec2(-5.0f, 6.0f), name, Style::FONT_SIZE, Style::INK);
    }
}

}  // namespace knotwork
