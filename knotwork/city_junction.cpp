/*
 * Takes a four-armed junction out of the road network as a JSON bundle, prices and estimates
 * redesigns of it, and brings a chosen layout back. `check` fixes the slot order, north first and
 * then clockwise, by which layouts, lengths and directions are indexed; export and import both
 * start from it. `quote` and `import_layout` share `quote_against`, but the first compares with
 * the bundle's original and the second with what stands in the network now. `take_rule` reads
 * rules keyed by segment ids into slots and `junction_rule` writes them back. Export and import
 * report through last_error_, which they clear on success.
 */
#include "knotwork/city_junction.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "engine/core/json_numbers.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/junction_moves.hpp"

namespace knotwork {

namespace {

using Json = CityJunction::Json;
using Control = JunctionLayout::Control;

// Fifteen digits at most keep the value below 10^15, so stoll can neither overflow nor throw.
// Signs, spaces and decimal points fail the digit test; leading zeros pass, so "007" gives 7.
std::optional<int64_t> segment_text(const std::string& s) {
    if (s.empty() || s.size() > 15 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoll(s);
}

// A missing key gives a reference to one static null value. Callers can therefore bind the result
// to a reference or nest calls, as import_layout does for meta, city_junction and node; a found
// member lives only as long as `j`.
const Json& member(const Json& j, std::string_view key) {
    static const Json NONE;
    const Json* m = engine::find_member(j, key);
    return m ? *m : NONE;
}

// A missing member and one that is not accepted as a number give the same fallback, so the caller
// cannot tell them apart.
double real_or(const Json& j, std::string_view key, double fallback) {
    return engine::real_number(member(j, key)).value_or(fallback);
}

// GIVE_WAY and STOP fall together here. The difference travels separately: as the NODE_STOP flag
// in import_layout and as the bool handed to JunctionMoves::build in estimate. current_layout does
// the reverse mapping.
NodeControl node_control(Control c) {
    switch (c) {
        case Control::GIVE_WAY:
        case Control::STOP: return CityNetwork::CONTROL_PRIORITY;
        case Control::SIGNALS: return CityNetwork::CONTROL_SIGNALS;
        case Control::ROUNDABOUT: return CityNetwork::CONTROL_ROUNDABOUT;
        case Control::NONE: break;
    }
    return CityNetwork::CONTROL_NONE;
}

bool priority(Control c) { return c == Control::GIVE_WAY || c == Control::STOP; }

// Whether two layouts of one junction give the traffic the same junction:
// lanes, control, arrows, and the major road or signal plan where the
// control uses it.
bool same_effect(const JunctionLayout& a, const JunctionLayout& b) {
    if (a.control != b.control) return false;
    // Arms are compared slot by slot, so both layouts must use the same slot order; the same four
    // roads turned by one slot would count as a change.
    for (size_t i = 0; i < 4; ++i) {
        if (a.arms[i].segment != b.arms[i].segment || a.arms[i].in != b.arms[i].in ||
            a.arms[i].out != b.arms[i].out || a.arms[i].arrows != b.arms[i].arrows) {
            return false;
        }
    }
    if (priority(a.control) && a.major != b.major) return false;
    if (a.control == Control::SIGNALS && a.phases != b.phases) return false;
    return true;
}

// The ground a layout takes: a disc round the node and a strip along each
// arm out to the zone's edge, each as wide as the arm's lanes and pavements.
struct Footprint {
    glm::dvec2 centre{0.0};
    double radius = 0.0;
    // The strip starts at the footprint's centre and runs `length` along `dir`, with half_width to
    // either side. `dir` has to be a unit vector, because `meets` reads dot products with it as
    // distances.
    struct Strip {
        glm::dvec2 dir{1.0, 0.0};
        double half_width = 0.0;
        double length = 0.0;
    };
    std::vector<Strip> strips;
};

double arm_width(const JunctionLayout::Arm& a) {
    return (a.in + a.out) * CityJunction::LANE_WIDTH + 2.0 * CityJunction::PAVEMENT;
}

Footprint footprint(const JunctionLayout& layout, const std::array<glm::dvec2, 4>& dirs, glm::dvec2 centre,
                    double zone) {
    Footprint f;
    f.centre = centre;
    // The most lanes that one arm has in a single direction, not its total: an arm with 2 in and 3
    // out counts as 3.
    int widest = 0;
    for (size_t i = 0; i < 4; ++i) {
        const JunctionLayout::Arm& a = layout.arms[i];
        f.strips.push_back({dirs[i], 0.5 * arm_width(a), 0.5 * zone});
        f.radius = std::max(f.radius, 0.5 * arm_width(a));
        widest = std::max({widest, a.in, a.out});
    }
    // A roundabout replaces the radius taken from the arms instead of adding to it: the island, as
    // many lanes round it as `widest`, and one pavement outside.
    if (layout.control == Control::ROUNDABOUT) {
        f.radius = CityJunction::ROUNDABOUT_ISLAND + widest * CityJunction::LANE_WIDTH + CityJunction::PAVEMENT;
    }
    return f;
}

// Whether the footprint overlaps the axis-aligned box (touching is not).
bool meets(const Footprint& f, glm::dvec2 lo, glm::dvec2 hi) {
    // The tolerance keeps a plot that merely shares an edge with the footprint from counting as
    // overlapped through rounding.
    constexpr double EPS = 1e-6;
    // Clamping the centre to the box gives the box's point nearest to it. A centre inside the box
    // is its own nearest point, at distance 0, and so meets any disc wider than the tolerance.
    const glm::dvec2 nearest = glm::clamp(f.centre, lo, hi);
    if (glm::distance(nearest, f.centre) < f.radius - EPS) return true;
    const glm::dvec2 corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    for (const Footprint::Strip& s : f.strips) {
        const glm::dvec2 across{-s.dir.y, s.dir.x};
        // Separating axes: the strip's two, then the box's two.
        double a0 = 1e300, a1 = -1e300, c0 = 1e300, c1 = -1e300;
        // The corners are expressed in the strip's own frame, u along it and v across it, where
        // the strip is simply 0..length by -half_width..half_width.
        for (const glm::dvec2& p : corners) {
            const double u = glm::dot(p - f.centre, s.dir), v = glm::dot(p - f.centre, across);
            a0 = std::min(a0, u);
            a1 = std::max(a1, u);
            c0 = std::min(c0, v);
            c1 = std::max(c1, v);
        }
        // One separated axis is enough to rule this strip out. With length 50, a box whose corners
        // span u from 50 to 60 is apart, since 50 >= 50 - EPS.
        if (a1 <= EPS || a0 >= s.length - EPS || c1 <= -s.half_width + EPS || c0 >= s.half_width - EPS) continue;
        // The strip's extent along x and y, for the box's two axes. This rules out a slanting
        // strip that passes a corner of the box without touching it, which the strip's own axes
        // may not show.
        glm::dvec2 b0{1e300}, b1{-1e300};
        for (const double u : {0.0, s.length}) {
            for (const double v : {-s.half_width, s.half_width}) {
                const glm::dvec2 p = f.centre + u * s.dir + v * across;
                b0 = glm::min(b0, p);
                b1 = glm::max(b1, p);
            }
        }
        if (b1.x <= lo.x + EPS || b0.x >= hi.x - EPS || b1.y <= lo.y + EPS || b0.y >= hi.y - EPS) continue;
        return true;
    }
    return false;
}

struct Box {
    glm::dvec2 lo{0.0}, hi{0.0};
};

// (x, y) is the low corner and w and d are the extents. A plot with a missing number or a negative
// extent has no box, and both the export and the quote then pass it over; zero extents are
// accepted.
std::optional<Box> plot_box(const Json& plot) {
    const std::optional<double> x = engine::real_number(member(plot, "x"));
    const std::optional<double> y = engine::real_number(member(plot, "y"));
    const std::optional<double> w = engine::real_number(member(plot, "w"));
    const std::optional<double> d = engine::real_number(member(plot, "d"));
    if (!x || !y || !w || !d || *w < 0.0 || *d < 0.0) return std::nullopt;
    return Box{{*x, *y}, {*x + *w, *y + *d}};
}

// The rule parts of the traffic model's form ({"arrows": {segment: lanes},
// "phases": [{"moves": [[from, to]], "green"}], "major": [segments]}) put
// into a layout whose arms are set; parts that name other roads are left out.
void take_rule(JunctionLayout& layout, const Json& rule) {
    // Finds the arm index 0..3 that has the given segment id. A value that is not a whole number,
    // or names a road that is not an arm, gives nothing, and each part below decides what that
    // means for it.
    const auto slot = [&](const Json& v) -> std::optional<int> {
        const std::optional<int64_t> id = engine::whole_number(v);
        for (int i = 0; i < 4 && id; ++i) {
            if (layout.arms[static_cast<size_t>(i)].segment.value() == *id) return i;
        }
        return std::nullopt;
    };
    if (const Json& arrows = member(rule, "arrows"); arrows.is_object()) {
        for (const auto& [key, lanes] : arrows.items()) {
            const std::optional<int64_t> id = segment_text(key);
            // Object keys are text, while `slot` takes a JSON number as found in the other parts,
            // so the parsed id is wrapped again.
            const std::optional<int> s = id ? slot(Json(*id)) : std::nullopt;
            if (!s || !lanes.is_array()) continue;
            JunctionLayout::Arm& arm = layout.arms[static_cast<size_t>(*s)];
            // Arrows hold one entry per entering lane. A list made for another number of lanes is
            // passed over, and the arm keeps the arrows it had before the call.
            if (static_cast<int>(lanes.size()) != arm.in) continue;
            std::vector<std::string> list;
            // An entry that is not text becomes "LSR", which keeps the list as long as the arm has
            // lanes.
            for (const Json& t : lanes) list.push_back(t.is_string() ? t.get<std::string>() : "LSR");
            arm.arrows = std::move(list);
        }
    }
    if (const Json& major = member(rule, "major"); major.is_array()) {
        std::vector<int> slots;
        for (const Json& v : major) {
            if (const std::optional<int> s = slot(v)) slots.push_back(*s);
        }
        // Sorted slots make the list comparable with ==, as same_effect and price do: roads in
        // slots 2 and 0 become {0, 2} whichever was named first.
        std::sort(slots.begin(), slots.end());
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
        // Equal sizes prove that each entry named a different arm. Three entries of which one is a
        // foreign road leave two slots, 2 != 3, and the previous major roads stand.
        if (slots.size() >= 2 && slots.size() == major.size()) layout.major = std::move(slots);
    }
    if (const Json& phases = member(rule, "phases"); phases.is_array()) {
        std::vector<JunctionLayout::Phase> out;
        for (const Json& p : phases) {
            JunctionLayout::Phase phase;
            phase.green = engine::whole_number(member(p, "green"), 1, JunctionLayout::MAX_GREEN).value_or(0);
            // The accepted range begins at 1, so 0 can mark a missing or out-of-range green.
            // Returning drops the whole plan; the arrows and major roads taken above stay, which
            // is why the phases come last.
            if (phase.green == 0) return;
            for (const Json& m : member(p, "moves")) {
                const std::optional<int> a = m.is_array() && m.size() == 2 ? slot(m[0]) : std::nullopt;
                const std::optional<int> b = m.is_array() && m.size() == 2 ? slot(m[1]) : std::nullopt;
                if (!a || !b) return;  // a plan for other roads: the default plan stands
                phase.moves.push_back({*a, *b});
            }
            out.push_back(std::move(phase));
        }
        // Assigned only after every phase has been read, so the layout never holds part of a plan.
        // An empty list is accepted too and replaces the phases with none.
        layout.phases = std::move(out);
    }
}

// The price of the design where `current` stands, with the plots its
// footprint clears.
CityJunction::Quote quote_against(const JunctionLayout& current, const JunctionLayout& design,
                                  const std::array<double, 4>& lengths, const std::array<glm::dvec2, 4>& dirs,
                                  glm::dvec2 centre, double zone, const Json& plots) {
    CityJunction::Quote q;
    // A design with the same effect returns here with no cost and nothing demolished, before any
    // plot is looked at.
    q.changed = !same_effect(current, design);
    if (!q.changed) return q;
    q.cost = CityJunction::price(current, design, lengths);
    // Both footprints use the same centre, directions and zone, so they differ only through lane
    // counts and control.
    const Footprint before = footprint(current, dirs, centre, zone);
    const Footprint after = footprint(design, dirs, centre, zone);
    for (const Json& plot : plots) {
        const std::optional<Box> b = plot_box(plot);
        // Only plots that the design newly overlaps count. One that the standing junction already
        // overlaps is neither charged nor listed, not even if it is protected.
        if (!b || !meets(after, b->lo, b->hi) || meets(before, b->lo, b->hi)) continue;
        // Tested before the id, so a protected plot marks the quote even when it carries no usable
        // id.
        if (member(plot, "protected").is_boolean() && member(plot, "protected").get<bool>()) q.protected_plot = true;
        const Json& pid = member(plot, "id");
        const std::optional<int64_t> bid = pid.is_string() ? segment_text(pid.get<std::string>()) : engine::whole_number(pid);
        // Without an id the plot cannot be listed as demolished, so its price is left out as well.
        if (!bid) continue;
        q.demolished.push_back(*bid);
        // A missing or negative price counts as 0, so a plot can never make the design cheaper; it
        // is still listed as demolished.
        const int64_t price = std::max<int64_t>(0, engine::whole_number(member(plot, "price")).value_or(0));
        q.demolished_price += price;
        q.cost += price;
    }
    return q;
}

}  // namespace

// The first failed test gives the reason, in the order node, arms, ramp, grade, lanes. The arms of
// the result are filled only once all tests have passed, so callers must look at `ok` before using
// them.
CityJunction::Check CityJunction::check(const CityNetwork& network, NodeId node, double zone) const {
    Check c;
    const std::optional<CityNetwork::NodeInfo> info = network.get_node(node);
    if (!info) {
        c.reason = "node";
        return c;
    }
    const std::vector<CityNetwork::ControlArm> arms = network.get_control_arms(node);
    bool four = arms.size() == 4;
    for (size_t i = 0; four && i < arms.size(); ++i) {
        // An arm without a lane in either direction disqualifies the junction, although the later
        // steps accept arms that are one-way.
        if (arms[i].in + arms[i].out == 0) four = false;
        // A road that leaves the node and comes back to it would appear as two arms with one
        // segment id. Layouts and rules tell arms apart by that id, so such junctions are refused.
        for (size_t k = i + 1; four && k < arms.size(); ++k) four = arms[i].segment != arms[k].segment;
    }
    if (!four) {
        c.reason = "arms";
        return c;
    }
    for (const CityNetwork::ControlArm& a : arms) {
        const std::optional<CityNetwork::SegmentInfo> s = network.get_segment(a.segment);
        if (s && (s->flags & RAMP_FLAG) != 0) {
            c.reason = "ramp";
            return c;
        }
    }
    const glm::dvec2 at{info->position.x, info->position.y};
    for (const CityNetwork::ControlArm& a : arms) {
        const std::optional<CityNetwork::SegmentInfo> s = network.get_segment(a.segment);
        if (!s) continue;
        // Along the arm from the node to half the zone out, at every point
        // and where the arm leaves the zone.
        const size_t n = s->points.size();
        // Reads the points outwards from the node whichever end of the segment it is: with the
        // node at end b and n points, k = 0 gives point n - 1.
        const auto at_k = [&](size_t k) { return s->points[s->a == node ? k : n - 1 - k]; };
        // The height difference allowed, up or down, grows with the distance from the node: a
        // fixed allowance plus a slope. The distance is measured in plan, without the height.
        const auto climbs = [&](const glm::dvec3& p, double d) {
            return std::abs(p.z - info->position.z) > GRADE_ALLOW + GRADE_SLOPE * d;
        };
        double along = 0.0;
        for (size_t k = 1; k < n; ++k) {
            const glm::dvec3 p = at_k(k - 1), q = at_k(k);
            const double piece = glm::distance(glm::dvec2(p.x, p.y), glm::dvec2(q.x, q.y));
            // The piece that reaches half the zone is cut there. With half the zone at 60, 50
            // behind and a piece of 20, t is 0.5 and the point at 60 is tested. Other pieces have
            // t = 1 and test their far end, which also avoids dividing by a piece of length 0. An
            // arm shorter than half the zone is tested to its end.
            const bool last = along + piece >= 0.5 * zone;
            const double t = last && piece > 0.0 ? (0.5 * zone - along) / piece : 1.0;
            if (climbs(p + t * (q - p), along + t * piece)) {
                c.reason = "grade";
                return c;
            }
            if (last) break;
            along += piece;
        }
    }
    for (const CityNetwork::ControlArm& a : arms) {
        if (a.in > JunctionLayout::MAX_LANES || a.out > JunctionLayout::MAX_LANES) {
            c.reason = "lanes";
            return c;
        }
    }
    // North is the arm nearest to it; the others follow clockwise, which is
    // backwards in the counter-clockwise order of the arms.
    size_t north = 0;
    double best = 1e9;
    for (size_t i = 0; i < 4; ++i) {
        // The remainder wraps the angle into -180..180 degrees before its size is taken. An arm at
        // -170 degrees is -260 from north, which wraps to 100, its true distance.
        const double off = std::abs(std::remainder(std::atan2(arms[i].direction.y, arms[i].direction.x) -
                                                       0.5 * std::numbers::pi,
                                                   2.0 * std::numbers::pi));
        // The margin lets the earlier arm win a tie despite rounding. Arms at 45 and 135 degrees
        // are both 45 off north, and the one that comes first in the network's order is taken.
        if (off < best - 1e-12) {
            best = off;
            north = i;
        }
    }
    for (size_t slot = 0; slot < 4; ++slot) {
        // With north = 1 the slots 0..3 take arms 1, 0, 3, 2. Adding 4 keeps the unsigned
        // difference from going below zero. The arm's index in the network's order is stored last,
        // for `estimate` to restore that order.
        const size_t i = (north + 4 - slot) % 4;
        c.arms[slot] = {arms[i].segment, arms[i].in, arms[i].out, arms[i].direction, static_cast<int>(i)};
    }
    c.ok = true;
    return c;
}

// `c` must come from a successful check, since the arms are copied from it. Give way and stop
// share one control in the network and are told apart by the NODE_STOP flag.
JunctionLayout CityJunction::current_layout(const CityNetwork& network, NodeId node, const Check& c, const Json& rule) {
    JunctionLayout layout;
    const std::optional<CityNetwork::NodeInfo> info = network.get_node(node);
    const NodeControl control = info ? info->control : CityNetwork::CONTROL_NONE;
    const bool stop = info && (info->flags & CityNetwork::NODE_STOP) != 0;
    switch (control) {
        case NodeControl::PRIORITY: layout.control = stop ? Control::STOP : Control::GIVE_WAY; break;
        case NodeControl::SIGNALS: layout.control = Control::SIGNALS; break;
        case NodeControl::ROUNDABOUT: layout.control = Control::ROUNDABOUT; break;
        case NodeControl::NONE: layout.control = Control::NONE; break;
    }
    for (size_t i = 0; i < 4; ++i) {
        layout.arms[i].segment = c.arms[i].segment;
        layout.arms[i].in = c.arms[i].in;
        layout.arms[i].out = c.arms[i].out;
    }
    // The default arrows depend on the lane counts set just above, and must come before the rule,
    // which overrides only the parts that fit this junction.
    layout.fill_arrows();
    take_rule(layout, rule);
    return layout;
}

// On failure the result is an empty object and the reason is in last_error_. Malformed options
// mostly fall back to defaults or are left out, rather than failing the export.
Json CityJunction::export_bundle(const CityNetwork& network, NodeId node, const Json& options) {
    const double zone = real_or(options, "zone", DEFAULT_ZONE);
    const Check c = check(network, node, zone);
    if (!c.ok) {
        last_error_ = "junction " + std::to_string(node.value()) + " cannot be redesigned (" + c.reason + ")";
        return Json::object();
    }
    const std::optional<CityNetwork::NodeInfo> info = network.get_node(node);
    const glm::dvec3 at = info->position;
    // The layout as it stands, which goes into the bundle as "original": `quote` prices designs
    // against it, and import_layout recovers arrows, major roads and phases from it.
    const JunctionLayout original = current_layout(network, node, c, member(options, "rule"));

    Json bundle;
    bundle["format"] = BUNDLE_FORMAT;
    bundle["version"] = BUNDLE_VERSION;
    bundle["name"] = member(options, "name").is_string() ? member(options, "name") : Json("");
    bundle["node"] = node.value();
    bundle["zone"] = zone;
    // A missing or negative budget is written as 0, which is a limit and not the lack of one:
    // import_layout then refuses a design that costs anything.
    bundle["budget"] = std::max<int64_t>(0, engine::whole_number(member(options, "budget")).value_or(0));
    bundle["seed"] = engine::whole_number(member(options, "seed")).value_or(0);
    bundle["centre"] = {at.x, at.y, at.z};
    Json arms = Json::array();
    const Json& capacities = member(options, "lane_capacity");
    for (size_t i = 0; i < 4; ++i) {
        const Arm& a = c.arms[i];
        const std::optional<CityNetwork::SegmentInfo> s = network.get_segment(a.segment);
        const std::string key = std::to_string(a.segment.value());
        arms.push_back({{"name", JunctionLayout::ARM_NAMES[i]},
                        {"segment", a.segment.value()},
                        {"in", a.in},
                        {"out", a.out},
                        {"order", a.order},
                        {"direction", {a.direction.x, a.direction.y}},
                        {"length", s ? s->length : 0.0},
                        {"lane_capacity", real_or(capacities, key, LANE_CAPACITY)}});
    }
    bundle["arms"] = std::move(arms);
    Json demand = Json::object();
    const Json& given = member(options, "demand");
    // The demand arrives keyed by segment id and leaves keyed by arm name, the form in which
    // `estimate` looks it up. Arms without a demand object are left out.
    for (size_t i = 0; i < 4; ++i) {
        const Json& d = member(given, std::to_string(c.arms[i].segment.value()));
        if (d.is_object()) demand[std::string(JunctionLayout::ARM_NAMES[i])] = d;
    }
    bundle["demand"] = std::move(demand);
    Json plots = Json::array();
    const glm::dvec2 lo{at.x - 0.5 * zone, at.y - 0.5 * zone}, hi{at.x + 0.5 * zone, at.y + 0.5 * zone};
    if (const Json& all = member(options, "plots"); all.is_array()) {
        for (const Json& p : all) {
            const std::optional<Box> b = plot_box(p);
            // Keeps the plots that overlap the zone's square; strict comparisons leave out those
            // that only touch its edge.
            if (b && b->hi.x > lo.x && b->lo.x < hi.x && b->hi.y > lo.y && b->lo.y < hi.y) plots.push_back(p);
        }
    }
    bundle["plots"] = std::move(plots);
    bundle["original"] = original.to_json(node);
    JunctionLayout open = original;
    if (const Json& stored = member(options, "layout"); stored.is_object()) {
        std::string why;
        std::optional<JunctionLayout> l = JunctionLayout::from_json(stored, why);
        bool fits = l.has_value();
        // A stored layout is reopened only if its roads sit in the same slots as now; otherwise
        // the bundle opens on the original. Testing `fits` first keeps an empty `l` from being
        // read.
        for (size_t i = 0; fits && i < 4; ++i) fits = l->arms[i].segment == c.arms[i].segment;
        if (fits) open = *l;
    }
    bundle["layout"] = open.to_json(node);
    Json meta = member(options, "meta").is_object() ? member(options, "meta") : Json::object();
    // The caller's other meta entries are kept. import_layout finds the junction through this
    // entry, not through the bundle's top-level "node".
    meta["city_junction"] = {{"node", node.value()}};
    bundle["meta"] = std::move(meta);
    last_error_.clear();
    return bundle;
}

// Needs no network: slot i is the bundle's arm i, as export_bundle wrote them. An original that
// cannot be read gives a default quote.
CityJunction::Quote CityJunction::quote(const Json& bundle, const JunctionLayout& design) {
    std::string why;
    const std::optional<JunctionLayout> original = JunctionLayout::from_json(member(bundle, "original"), why);
    if (!original) return {};
    std::array<double, 4> lengths{};
    std::array<glm::dvec2, 4> dirs{};
    const Json& arms = member(bundle, "arms");
    for (size_t i = 0; i < 4 && arms.is_array() && i < arms.size(); ++i) {
        lengths[i] = real_or(arms[i], "length", 0.0);
        const Json& d = member(arms[i], "direction");
        if (d.is_array() && d.size() == 2) dirs[i] = {engine::real_number(d[0]).value_or(1.0), engine::real_number(d[1]).value_or(0.0)};
    }
    const Json& c = member(bundle, "centre");
    const glm::dvec2 centre = c.is_array() && c.size() >= 2
        ? glm::dvec2(engine::real_number(c[0]).value_or(0.0), engine::real_number(c[1]).value_or(0.0))
        : glm::dvec2(0.0);
    return quote_against(*original, design, lengths, dirs, centre, real_or(bundle, "zone", DEFAULT_ZONE), member(bundle, "plots"));
}

int64_t CityJunction::price(const JunctionLayout& current, const JunctionLayout& design,
                            const std::array<double, 4>& arm_lengths) {
    double lanes = 0.0;
    int64_t cost = 0;
    for (size_t i = 0; i < 4; ++i) {
        const JunctionLayout::Arm& a = current.arms[i];
        const JunctionLayout::Arm& b = design.arms[i];
        // Lanes added and lanes removed both cost, by the length of their arm. One more lane on an
        // arm of 80 and one fewer on an arm of 60 come to 140 * LANE_METRE.
        lanes += (std::abs(a.in - b.in) + std::abs(a.out - b.out)) * arm_lengths[i] * LANE_METRE;
        // Lists that hold nothing but "LSR" differ only in length, so going from one such lane to
        // two is charged as a lane but not as new arrows.
        const bool plain = std::all_of(a.arrows.begin(), a.arrows.end(), [](const std::string& t) { return t == "LSR"; }) &&
                           std::all_of(b.arrows.begin(), b.arrows.end(), [](const std::string& t) { return t == "LSR"; });
        if (b.in > 0 && a.arrows != b.arrows && !plain) cost += ARROWS_PRICE;
    }
    // At most one of these prices applies. A new control is charged as a whole, so its phases or
    // major roads add nothing on top.
    if (current.control != design.control) {
        cost += CONTROL_PRICE[static_cast<size_t>(design.control)];
    } else if (design.control == Control::SIGNALS && current.phases != design.phases) {
        cost += TIMING_PRICE;
    } else if (priority(design.control) && current.major != design.major) {
        cost += MAJOR_PRICE;
    }
    // The lanes' sum is rounded up once, not per arm. The small deduction keeps rounding noise
    // from adding a unit: 1200.0000001 costs 1200, while 1200.5 costs 1201.
    return cost + static_cast<int64_t>(std::ceil(lanes - 1e-6));
}

// With `apply` false this gives the same verdict, cost and demolitions but leaves the network
// alone. The tests up to the budget come before the first edit, so a design refused by them
// changes nothing.
CityJunction::ImportResult CityJunction::import_layout(CityNetwork& network, const Json& bundle, const Json& layout,
                                                       bool apply) {
    ImportResult r;
    // Clears the cost and the demolitions, so a refused result does not carry figures worked out
    // before the refusal, and records the error for the object as well.
    const auto refuse = [&](std::string reason, std::string error) {
        r.reason = std::move(reason);
        r.error = std::move(error);
        r.cost = 0;
        r.demolished.clear();
        last_error_ = r.error;
        return r;
    };
    const std::optional<int64_t> id = engine::whole_number(member(member(member(bundle, "meta"), "city_junction"), "node"));
    if (!id || *id <= 0) return refuse("bundle", "the bundle names no junction");
    const NodeId node(*id);
    const double zone = real_or(bundle, "zone", DEFAULT_ZONE);
    // The network may have changed since the export, so the junction is checked again and the
    // slots are worked out from its present arms.
    const Check c = check(network, node, zone);
    if (!c.ok) return refuse(c.reason, "the junction can no longer be redesigned");
    std::string why;
    std::optional<JunctionLayout> design = JunctionLayout::from_json(layout, why);
    if (!design) return refuse("layout", why);
    for (size_t i = 0; i < 4; ++i) {
        // Compared slot by slot: the right four roads in other slots are refused too, because the
        // lengths and directions below go by slot.
        if (design->arms[i].segment != c.arms[i].segment) return refuse("arms", "the layout is for other roads");
    }
    // What stands: lanes and control from the graph, the rest as the bundle
    // had it.
    JunctionLayout current = current_layout(network, node, c, Json());
    if (std::optional<JunctionLayout> original = JunctionLayout::from_json(member(bundle, "original"), why)) {
        bool same_roads = true;
        for (size_t i = 0; i < 4; ++i) {
            same_roads = same_roads && original->arms[i].segment == current.arms[i].segment;
            // Arrows are taken over only while the number of entering lanes still matches, which
            // keeps one entry per lane. Otherwise the default arrows from current_layout stay.
            if (same_roads && original->arms[i].in == current.arms[i].in) current.arms[i].arrows = original->arms[i].arrows;
        }
        // Major roads and phases refer to slots, so they mean the same thing only if all four
        // roads are where the original had them.
        if (same_roads) {
            current.major = original->major;
            current.phases = original->phases;
        }
    }
    const glm::dvec3 at = network.get_node(node)->position;
    std::array<double, 4> lengths{};
    std::array<glm::dvec2, 4> dirs{};
    for (size_t i = 0; i < 4; ++i) {
        const std::optional<CityNetwork::SegmentInfo> s = network.get_segment(c.arms[i].segment);
        lengths[i] = s ? s->length : 0.0;
        dirs[i] = c.arms[i].direction;
    }
    const Quote q = quote_against(current, *design, lengths, dirs, {at.x, at.y}, zone, member(bundle, "plots"));
    if (q.protected_plot) return refuse("protected", "the design would clear a building that must stay");
    r.changed = q.changed;
    r.cost = q.cost;
    r.demolished = q.demolished;
    // A bundle without a readable budget sets no limit, and a cost equal to the budget passes.
    if (const std::optional<int64_t> budget = engine::whole_number(member(bundle, "budget")); budget && r.cost > *budget) {
        const int64_t cost = r.cost;
        refuse("budget", "the design costs more than the budget");
        // `refuse` has just set the cost to 0; it is put back so that the caller can tell how far
        // the design is over the budget.
        r.cost = cost;
        return r;
    }
    if (apply && r.changed) {
        for (size_t i = 0; i < 4; ++i) {
            const JunctionLayout::Arm& a = design->arms[i];
            // Arms whose lane counts stay the same are not edited, so their segments keep the
            // lanes they have.
            if (a.in == current.arms[i].in && a.out == current.arms[i].out) continue;
            const std::optional<CityNetwork::SegmentInfo> s = network.get_segment(a.segment);
            // Lanes entering the node run forward when the node is the segment's end b.
            const bool at_b = s->b == node;
            // For 2 lanes in and 1 out this makes 2 forward and 1 backward when the node is end b,
            // and 1 forward and 2 backward when it is end a. The segment's own flags are passed
            // back so that they survive the edit.
            const CityNetwork::EditResult e =
                network.set_segment_lanes(a.segment, CityNetwork::make_lanes(at_b ? a.in : a.out, at_b ? a.out : a.in), s->flags);
            if (!e.ok) return refuse("layout", e.error);  // never: the check bounds the lanes
        }
        // Read again after the lane edits, so the flags are current. Only the NODE_STOP bit is
        // changed; clearing it for other controls keeps current_layout from reading a later give
        // way as a stop.
        const std::optional<CityNetwork::NodeInfo> info = network.get_node(node);
        const int64_t flags = design->control == Control::STOP ? (info->flags | CityNetwork::NODE_STOP)
                                                               : (info->flags & ~CityNetwork::NODE_STOP);
        (void)network.set_node_control(node, node_control(design->control), flags);
    }
    // Only lanes, control and the stop flag have been written to the network. Arrows, phases and
    // major roads are not among them; junction_rule turns those into a rule.
    r.ok = true;
    last_error_.clear();
    return r;
}

// Gives {"ok": true, "rule"} or {"ok": false, "error"}. Unlike import_layout it asks only that the
// layout's roads meet at the node, without the grade, ramp or lane tests.
Json CityJunction::junction_rule(const CityNetwork& network, NodeId node, const Json& layout) const {
    std::string why;
    const std::optional<JunctionLayout> l = JunctionLayout::from_json(layout, why);
    const std::optional<CityNetwork::NodeInfo> info = network.get_node(node);
    if (l && info) {
        for (const JunctionLayout::Arm& a : l->arms) {
            if (std::find(info->segments.begin(), info->segments.end(), a.segment) == info->segments.end()) {
                why = "the layout names a road that does not meet the junction";
            }
        }
    } else if (l) {
        why = "there is no junction " + std::to_string(node.value());
    }
    // `why` serves as the failure sign for a layout that parsed but names a wrong road or node, so
    // both have to be tested.
    if (!l || !why.empty()) return {{"ok", false}, {"error", why}};
    Json rule = Json::object();
    Json arrows = Json::object();
    for (size_t i = 0; i < 4; ++i) {
        // Only what differs from the defaults is written: arms with plain arrows or no entering
        // lanes are left out, and empty parts are omitted. A plain layout without phases or major
        // roads gives an empty rule.
        if (l->arms[i].in > 0 && !l->plain_arrows(static_cast<int>(i))) {
            arrows[std::to_string(l->arms[i].segment.value())] = l->arms[i].arrows;
        }
    }
    if (!arrows.empty()) rule["arrows"] = std::move(arrows);
    if (!l->phases.empty()) {
        Json phases = Json::array();
        for (const JunctionLayout::Phase& p : l->phases) {
            Json moves = Json::array();
            for (const auto& m : p.moves) {
                // Slots become segment ids, the reverse of the lookup in take_rule, so the rule
                // does not depend on which arm counts as north.
                moves.push_back({l->arms[static_cast<size_t>(m[0])].segment.value(),
                                 l->arms[static_cast<size_t>(m[1])].segment.value()});
            }
            phases.push_back({{"moves", std::move(moves)}, {"green", p.green}});
        }
        rule["phases"] = std::move(phases);
    }
    if (!l->major.empty()) {
        Json major = Json::array();
        for (const int s : l->major) major.push_back(l->arms[static_cast<size_t>(s)].segment.value());
        rule["major"] = std::move(major);
    }
    return {{"ok", true}, {"rule", std::move(rule)}};
}

CityJunction::Estimate CityJunction::estimate(const Json& bundle, const Json& layout) const {
    std::string why;
    const std::optional<JunctionLayout> l = JunctionLayout::from_json(layout, why);
    if (!l) {
        Estimate e;
        e.error = why;
        return e;
    }
    return estimate(bundle, *l);
}

// Two numberings meet here: the layout's slots and the positions round the node that JunctionMoves
// works with. Arms go in by position, and the results are turned back into slots through slot_at.
CityJunction::Estimate CityJunction::estimate(const Json& bundle, const JunctionLayout& layout) const {
    Estimate e;
    const Json& arms = member(bundle, "arms");
    if (!arms.is_array() || arms.size() != 4) {
        e.error = "the bundle has no four arms";
        return e;
    }
    // The arms in the order the traffic model takes them round the node.
    std::array<int, 4> slot_at{};
    std::array<JunctionMoves::Arm, 4> in_order{};
    std::array<double, 4> link_capacity{};
    for (size_t i = 0; i < 4; ++i) {
        const Json& a = arms[i];
        // A missing order, or one outside 0..3, falls back to the arm's own index.
        const int order = static_cast<int>(engine::whole_number(member(a, "order"), 0, 3).value_or(static_cast<int64_t>(i)));
        const JunctionLayout::Arm& la = layout.arms[i];
        JunctionMoves::Arm& m = in_order[static_cast<size_t>(order)];
        m.segment = la.segment;
        m.in = la.in;
        m.lanes = la.in + la.out;
        m.enters = la.in > 0;
        m.leaves = la.out > 0;
        const Json& dir = member(a, "direction");
        if (dir.is_array() && dir.size() == 2) {
            m.direction = {engine::real_number(dir[0]).value_or(1.0), engine::real_number(dir[1]).value_or(0.0)};
        }
        slot_at[static_cast<size_t>(order)] = static_cast<int>(i);
        // Counting at least one lane keeps the capacity from becoming 0 on an arm that nothing
        // enters. Two entering lanes of 800 each give 1600.
        link_capacity[static_cast<size_t>(order)] = std::max(la.in, 1) * real_or(a, "lane_capacity", LANE_CAPACITY);
    }
    JunctionMoves::Rule rule;
    for (size_t i = 0; i < 4; ++i) {
        if (!layout.plain_arrows(static_cast<int>(i))) rule.arrows[layout.arms[i].segment] = layout.arms[i].arrows;
    }
    for (const JunctionLayout::Phase& p : layout.phases) {
        JunctionMoves::Phase phase;
        phase.green = static_cast<double>(p.green);
        for (const auto& m : p.moves) {
            phase.moves.emplace_back(layout.arms[static_cast<size_t>(m[0])].segment, layout.arms[static_cast<size_t>(m[1])].segment);
        }
        rule.phases.push_back(std::move(phase));
    }
    for (const int s : layout.major) rule.major.push_back(layout.arms[static_cast<size_t>(s)].segment);
    const JunctionMoves::Plan plan =
        JunctionMoves::build(in_order, node_control(layout.control), layout.control == Control::STOP, &rule);

    const Json& demand = member(bundle, "demand");
    // Two flows per movement: `vehicles` as demanded, for the reported figures, and `volume` in
    // car equivalents, for the junction model. Both stay 0 for U-turns and for arms without
    // demand.
    std::vector<double> vehicles(plan.moves.size(), 0.0), volume(plan.moves.size(), 0.0);
    for (size_t k = 0; k < plan.moves.size(); ++k) {
        const JunctionMoves::Move& m = plan.moves[k];
        const Json& d = member(demand, JunctionLayout::ARM_NAMES[static_cast<size_t>(slot_at[static_cast<size_t>(m.from)])]);
        if (m.letter == 'U' || !d.is_object()) continue;
        const double rate = std::max(0.0, real_or(d, "rate", 0.0));
        const double share = std::max(0.0, real_or(member(d, "turns"), std::string(1, m.letter), 0.0));
        const Json& mix = member(d, "mix");
        const double car = real_or(mix, "car", 1.0), lorry = real_or(mix, "lorry", 0.0), bus = real_or(mix, "bus", 0.0);
        const double total = car + lorry + bus;
        // Dividing by the total means the mix need not add up to 1: 90 cars to 10 lorries weighs
        // the same as 0.9 to 0.1. Without a mix the flow is all cars, and a total of 0 or less
        // counts as 1 per vehicle.
        const double pce = total > 0.0
            ? (car * CityTraffic::PCE[index(CityNetwork::VEHICLE_CAR)] + lorry * CityTraffic::PCE[index(CityNetwork::VEHICLE_LORRY)] +
               bus * CityTraffic::PCE[index(CityNetwork::VEHICLE_BUS)]) / total
            : 1.0;
        vehicles[k] = rate * share;
        // Demand for a turn that the layout does not allow is added to `blocked` and puts no load
        // on the junction; it is not moved to another turn.
        if (m.allowed) {
            volume[k] = vehicles[k] * pce;
        } else {
            e.blocked += vehicles[k];
        }
    }
    const JunctionMoves::Measure measured = JunctionMoves::measure(plan, volume, link_capacity);
    double weighted = 0.0;
    for (size_t k = 0; k < plan.moves.size(); ++k) {
        const JunctionMoves::Move& m = plan.moves[k];
        Movement mv;
        mv.from = slot_at[static_cast<size_t>(m.from)];
        mv.to = slot_at[static_cast<size_t>(m.to)];
        mv.turn = m.letter;
        mv.allowed = m.allowed;
        mv.flow = vehicles[k];
        mv.delay = m.allowed ? measured.delay[k] : 0.0;
        mv.ratio = measured.ratio[k];
        if (m.allowed) {
            e.flow += mv.flow;
            weighted += mv.flow * mv.delay;
        }
        e.movements.push_back(mv);
    }
    // The mean delay per vehicle over the allowed movements, weighted by vehicles and not by car
    // equivalents. Flows of 300 at delay 10 and 100 at delay 30 give 6000 / 400 = 15. Without flow
    // it is 0.
    e.delay = e.flow > 0.0 ? weighted / e.flow : 0.0;
    e.cycle = plan.cycle;
    // The plan's major roads are positions round the node. Turning them into slots can upset their
    // order, hence the sort.
    for (const int a : plan.major) e.major.push_back(slot_at[static_cast<size_t>(a)]);
    std::sort(e.major.begin(), e.major.end());
    e.ok = true;
    return e;
}

}  // namespace knotwork
