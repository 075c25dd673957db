/*
 * Turns pointer moves, taps and confirmations into edits of the city, according to the current
 * mode. Moves update hover and highlight state for the preview; taps either collect snapped points
 * into a draft or edit at once. With confirm_first set, a finished road, curve or line draft, or a
 * picked removal, waits until confirm carries it out. The builds here run inside the history,
 * check money before the edit and pay after it has succeeded. The reading methods near the end
 * derive line, label, price and guides from the same draft points and hover, and preview_changed
 * tells listeners to ask them again.
 */
#include "app/city/tool/road_tool.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <glm/geometric.hpp>

#include "app/city/city_history.hpp"
#include "app/city/roads/road_layout.hpp"
#include "app/city/roads/road_types.hpp"
#include "knotwork/plan_geometry.hpp"

namespace quarrow {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// The cost starts at 0 because the city's own result is copied for success and error alone;
// paid_edit fills the cost in after payment.
EditResult from_network(const City::EditResult& r) { return EditResult{r.ok, r.error, 0, {}}; }

// Measures straight from end to end, so a curve that swings wide but returns close to its start is
// too short as well. A distance of exactly MIN_LENGTH passes.
bool too_short(glm::dvec2 a, glm::dvec2 b) { return glm::distance(a, b) < RoadTool::MIN_LENGTH; }

}  // namespace

// By default unlocks_ points at the tool's own city_unlocks_ member, so a memberwise copy or move
// would leave the new tool pointing into the old one.
RoadTool::RoadTool(City& c, CityHistory& h)
    : city(c),
      history(h),
      road_type(RoadTypes::default_id()),
      city_unlocks_(c),
      unlocks_(&city_unlocks_) {
    // The slots capture `this`; the scoped connections are kept in a member so that they end with
    // the tool and can't call into a destroyed one.
    connections_.push_back(city.zones_changed.connect_scoped([this] { ++zone_changes_; }));
    connections_.push_back(city.changed.connect_scoped([this] { ++road_changes_; }));
}

RoadTool::~RoadTool() = default;

void RoadTool::set_unlocks(const CityUnlocksHook* unlocks) {
    // Null goes back to the tool's own hook, so unlocks_ can be dereferenced without a check. A
    // given hook is held by plain pointer and must outlive its use here.
    unlocks_ = unlocks ? unlocks : &city_unlocks_;
}

// ---------------------------------------------------------------- setting up

void RoadTool::set_mode(int m) {
    mode = m;
    // A draft makes sense in the mode it was begun in, so it is dropped even when m is the mode
    // already set.
    cancel();
}

std::string RoadTool::type_name(std::string_view id) const {
    const RoadTypes::RoadType* t = RoadTypes::get_type(id);
    // An unknown id stands in for its own name, which leaves messages with something to show.
    return t ? t->name : std::string(id);
}

std::string RoadTool::not_unlocked(std::string_view name) const {
    return std::string(name) + " is not unlocked yet";
}

bool RoadTool::road_type_unlocked(std::string_view id) const {
    // With the tool's own hook the city answers the whole question. A foreign hook knows just
    // unlock keys, so existence and `buildable` are checked here first, and an empty key counts as
    // unlocked.
    if (unlocks_ == &city_unlocks_) return city.is_road_type_unlocked(id);
    const RoadTypes::RoadType* t = RoadTypes::get_type(id);
    if (t == nullptr || !t->buildable) return false;
    return t->unlock.empty() || unlocks_->is_unlocked(t->unlock);
}

bool RoadTool::set_road_type(std::string_view id) {
    // A refusal leaves the earlier type chosen. Choosing the current type again succeeds without a
    // signal.
    if (!road_type_unlocked(id)) {
        message.emit(not_unlocked(type_name(id)));
        return false;
    }
    if (road_type != id) {
        road_type = std::string(id);
        preview_changed.emit();
    }
    return true;
}

bool RoadTool::set_place_kind(std::string_view id) {
    const std::optional<FacilityKind> kind = city.utilities.kind(id);
    // An unknown kind is refused silently, a locked one with a message; both leave kind and mode
    // as they were.
    if (!kind) return false;
    if (!kind->unlock.empty() && !unlocks_->is_unlocked(kind->unlock)) {
        message.emit(not_unlocked(kind->name));
        return false;
    }
    // Set before set_mode, whose cancel emits preview_changed: a listener that asks placing_line
    // at that moment already gets the answer for the new kind.
    place_kind = std::string(id);
    set_mode(PLACE);
    return true;
}

bool RoadTool::set_level(RoadLevel l) {
    if (l < RoadTypes::LEVEL_MIN || l > RoadTypes::LEVEL_MAX) return false;
    // Ground level needs no unlock, so a player without bridges and tunnels can still come back to
    // it.
    if (l != RoadLevel::GROUND && !grade_unlocked()) {
        message.emit("Bridges and tunnels are not unlocked yet");
        return false;
    }
    if (level != l) {
        level = l;
        preview_changed.emit();
    }
    return true;
}

RoadLevel RoadTool::next_level() const {
    // Steps up one level and wraps from the highest to the lowest, for a button that cycles. It
    // asks for no unlock; set_level does that.
    return level >= RoadTypes::LEVEL_MAX ? RoadTypes::LEVEL_MIN : static_cast<RoadLevel>(index(level) + 1);
}

bool RoadTool::grade_unlocked() const { return unlocks_->is_unlocked(GRADE_KEY); }

std::optional<FacilityKind> RoadTool::line_kind() const {
    // place_kind keeps its value when the mode changes, so without this test a line kind chosen
    // earlier would still count while drawing roads.
    if (mode != PLACE) return std::nullopt;
    if (std::optional<FacilityKind> kind = city.utilities.kind(place_kind); kind && kind->line) return kind;
    return std::nullopt;
}

bool RoadTool::placing_line() const { return line_kind().has_value(); }

bool RoadTool::drawing_tool() const { return mode == ROAD || mode == CURVE || placing_line(); }

// Drops the draft, the hover, the highlights and a removal waiting for confirmation. The choices
// stay: mode, road type, level and place kind.
void RoadTool::cancel() {
    pending = false;
    remove_pick = {};
    fac_target = {};
    points.clear();
    hover.reset();
    target = knotwork::SegmentId::none();
    zone_start.reset();
    zone_targets.clear();
    place_at.reset();
    place_why.clear();
    preview_changed.emit();
}

bool RoadTool::busy() const { return !points.empty() || zone_start.has_value(); }

double RoadTool::radius_for(double camera_distance) {
    const double r = camera_distance * RADIUS_PER_METRE;
    // std::clamp would pass NaN through, since its comparisons are false for it, so NaN is turned
    // into the smallest radius first.
    return std::isnan(r) ? RADIUS_MIN : std::clamp(r, RADIUS_MIN, RADIUS_MAX);
}

// ---------------------------------------------------------------- snapping and picking

RoadSnapper::Snap RoadTool::guided_snap(glm::dvec2 p, const RoadSnapper::Snap& from) const {
    const std::vector<double> headings = RoadSnapper::headings_at(city, from);
    return RoadSnapper::snap(city, p, radius, from.point, headings);
}

RoadSnapper::Snap RoadTool::snap_point(glm::dvec2 p) const {
    // The second point is guided by the headings at the start. A curve's end isn't, because the
    // curve arrives there from the bend and not straight from the start.
    if (points.empty() || (mode == CURVE && points.size() >= 2)) return RoadSnapper::snap(city, p, radius);
    return guided_snap(p, points.back());
}

knotwork::SegmentId RoadTool::pick_segment(glm::dvec2 p) const {
    knotwork::SegmentId best;
    double best_distance = 0.0;
    for (const knotwork::SegmentId seg : city.segments_near(p, radius + PICK_SLACK)) {
        const double d = RoadSnapper::distance_to_line(city.segment_line(seg), p);
        // The near query is a coarse first cut; this is the real test. Half the width is added
        // because the distance is to the centre line: with a radius of 5 and a road 12 wide, a tap
        // 10 away still hits, as 10 is within 5 + 6.
        if (d > radius + city.segment_width(seg) / 2.0) continue;
        if (!best || d < best_distance) {  // ascending ids: the lower id stays on a tie
            best = seg;
            best_distance = d;
        }
    }
    return best;
}

knotwork::NodeId RoadTool::pick_node(glm::dvec2 p) const {
    const std::vector<knotwork::NodeId> nodes = city.nodes_near(p, radius + PICK_SLACK);
    return nodes.empty() ? knotwork::NodeId::none() : nodes.front();
}

// ---------------------------------------------------------------- input

void RoadTool::move(std::optional<glm::dvec2> p) {
    // While a draft or a removal waits for confirmation the pointer must not change what is shown,
    // or the player would confirm something other than the highlight.
    if (pending || removing()) return;
    if (!p) {
        // The pointer has left the map. What hangs on it is cleared, but `points` stays, so a
        // begun draft goes on when the pointer returns.
        hover.reset();
        target = knotwork::SegmentId::none();
        fac_target = {};
        place_at.reset();
        zone_targets = span_start_targets();
        preview_changed.emit();
        return;
    }
    switch (mode) {
        case PLACE:
            place_at = *p;
            if (placing_line()) {
                hover = RoadSnapper::snap(city, *p, radius);
                place_why.clear();
            } else {
                // Keeps the reason the building can't stand here; a line has no such check at this
                // stage, so its branch empties the text left from an earlier kind.
                place_why = city.utilities.can_place(city, place_kind, *p);
            }
            break;
        case ZONE:
            zone_targets = cached_zone_pick(*p);
            break;
        case BULLDOZE:
            fac_target = city.utilities.pick_at(city, *p, radius);
            // A facility wins over a road beneath it, and the road target is cleared so that one
            // thing at most is highlighted.
            target = fac_target.empty() ? pick_segment(*p) : knotwork::SegmentId::none();
            break;
        case UPGRADE:
            target = pick_segment(*p);
            break;
        case ROAD:
        case CURVE:
            hover = snap_point(*p);
            break;
        default:
            break;
    }
    preview_changed.emit();
}

std::optional<EditResult> RoadTool::tap(glm::dvec2 p) {
    // While a draft waits, a tap moves its last point and builds nothing, whatever the mode.
    if (pending) {
        move_handle(static_cast<int>(points.size()) - 1, p);
        return std::nullopt;
    }
    switch (mode) {
        case ROAD:
            return road_draft(p);
        case CURVE:
            return curve_draft(p);
        case PLACE:
            return place(p);
        case BULLDOZE:
            return bulldoze(p);
        case ZONE:
            return zone_tap(p);
        case UPGRADE:
            return upgrade_tap(p);
        case JUNCTION:
            return junction_tap(p);
        case ROUNDABOUT: {
            const knotwork::NodeId node = pick_node(p);
            EditResult r = roundabout(node);
            // The miss is tested after the call, so roundabout has run with the empty node too;
            // the tap then counts as no edit.
            if (!node) return std::nullopt;
            return r;
        }
        case LINE:
            return add_stop(pick_node(p));
        default:
            return std::nullopt;
    }
}

std::optional<EditResult> RoadTool::start_draft(const RoadSnapper::Snap& s) {
    points = {s};
    preview_changed.emit();
    return std::nullopt;
}

void RoadTool::wait(std::vector<RoadSnapper::Snap> draft) {
    points = std::move(draft);
    pending = true;
    // preview_line appends the hover to the points, so a hover left here would add a third point
    // to a finished straight draft.
    hover.reset();
    preview_changed.emit();
}

std::optional<EditResult> RoadTool::road_draft(glm::dvec2 p) {
    const RoadSnapper::Snap s = snap_point(p);
    if (points.empty()) return start_draft(s);
    const RoadSnapper::Snap start = points.front();
    // A second tap close to the start is the gesture for giving up the draft, so there is no
    // message.
    if (too_short(s.point, start.point)) {
        cancel();
        return std::nullopt;
    }
    if (confirm_first) {
        wait({start, s});
        return std::nullopt;
    }
    return build_road(start, s);
}

std::optional<EditResult> RoadTool::curve_draft(glm::dvec2 p) {
    const RoadSnapper::Snap s = snap_point(p);
    if (points.empty()) return start_draft(s);
    const RoadSnapper::Snap start = points.front();
    // The second tap sets the bend. Close to the start it cancels, as for a road; otherwise the
    // draft waits for its third tap.
    if (points.size() == 1) {
        if (too_short(s.point, start.point)) {
            cancel();
        } else {
            points.push_back(s);
            preview_changed.emit();
        }
        return std::nullopt;
    }
    // Unlike a bad bend, a bad end keeps start and bend, so the player just taps the end again.
    if (too_short(s.point, start.point)) {
        message.emit("Too short");
        return std::nullopt;
    }
    const RoadSnapper::Snap bend = points[1];
    if (confirm_first) {
        wait({start, bend, s});
        return std::nullopt;
    }
    return build_curve(start, bend.point, s);
}

std::optional<EditResult> RoadTool::line_draft(glm::dvec2 p, const FacilityKind& kind) {
    const RoadSnapper::Snap s = RoadSnapper::snap(city, p, radius);
    if (points.empty()) return start_draft(s);
    const RoadSnapper::Snap start = points.front();
    if (too_short(s.point, start.point)) {
        cancel();
        return std::nullopt;
    }
    // The unlock is asked again here, since it may have changed after the kind was chosen. The
    // refusal leaves the start point in place for another try.
    if (!kind.unlock.empty() && !unlocks_->is_unlocked(kind.unlock)) {
        EditResult r{false, not_unlocked(kind.name), 0, {}};
        report_build(r);
        return r;
    }
    if (confirm_first) {
        wait({start, s});
        return std::nullopt;
    }
    return build_line(start, s);
}

// ---------------------------------------------------------------- builds

void RoadTool::report_build(const EditResult& r) {
    if (!r.ok) message.emit("Can't build here: " + (r.error.empty() ? std::string("unknown") : r.error));
}

template <typename Build>
EditResult RoadTool::paid_edit(std::span<const glm::dvec2> polyline, Build&& build) {
    // Everything the checks need is fixed before the history runs the edit.
    const RoadPlan plan = city.plan_road(polyline, road_type, level);
    // Rounded up to whole money, so 120.2 costs 121. pending_cost and draft_label round the same
    // way, which keeps the shown price equal to the one paid.
    const std::int64_t price = static_cast<std::int64_t>(std::ceil(plan.price));
    const bool type_locked = !road_type_unlocked(road_type);
    const bool grade_locked = level != RoadLevel::GROUND && !grade_unlocked();
    const std::string name = type_name(road_type);
    const double width = City::road_width(road_type);
    return history.run([&]() -> EditResult {
        // The first failing check gives the message: locks, then money, then the layout. A refusal
        // for money carries the price and the "money" tag, while the others report a cost of 0.
        if (type_locked) return {false, not_unlocked(name), 0, {}};
        if (grade_locked) return {false, "bridges and tunnels are not unlocked yet", 0, {}};
        if (price > city.money) return {false, "not enough money", price, "money"};
        if (std::string why = RoadLayout::check(city, plan.points, width); !why.empty()) {
            return {false, std::move(why), 0, {}};
        }
        EditResult r = from_network(build(plan));
        if (r.ok) {
            // Paid after the build has succeeded, so a failed build costs nothing.
            city.spend(price);
            r.cost = price;
        }
        return r;
    });
}

EditResult RoadTool::paid_run(std::int64_t cost, const std::function<EditResult()>& edit) {
    return history.run([&]() -> EditResult {
        // Compared inside the run, against the money held at that moment, and before the edit can
        // touch anything.
        if (cost > city.money) return {false, "not enough money", cost, "money"};
        EditResult out = edit();
        if (out.ok && cost > 0) city.spend(cost);
        // Set on failure too, unlike in paid_edit, so a refused edit still tells its price.
        out.cost = cost;
        return out;
    });
}

void RoadTool::after_build(const EditResult& r, glm::dvec2 end, std::int64_t money_before) {
    report_build(r);
    if (r.ok) {
        pending = false;
        // The next piece starts where this one ended. The end is snapped again, within 0.5,
        // because the road just built may now offer a node there whose headings guide the next
        // point.
        points = {RoadSnapper::snap(city, end, 0.5)};
        // The spent amount is read off the balance and held at 0 or more, in case the balance rose
        // during the edit. With 1000 before and 880 after, 120 is reported.
        built.emit(std::max<std::int64_t>(0, money_before - city.money), end);
    }
    hover.reset();
    preview_changed.emit();
}

EditResult RoadTool::build_road(const RoadSnapper::Snap& a, const RoadSnapper::Snap& b) {
    // Taken before the edit, because after_build compares it with the balance the payment leaves.
    const std::int64_t money_before = city.money;
    const std::vector<glm::dvec2> line{a.point, b.point};
    const EditResult r = paid_edit(line, [this](const RoadPlan& plan) { return city.build_road(plan); });
    after_build(r, b.point, money_before);
    return r;
}

EditResult RoadTool::build_curve(const RoadSnapper::Snap& a, glm::dvec2 bend, const RoadSnapper::Snap& b) {
    const std::int64_t money_before = city.money;
    const auto [c0, c1] = quad_to_cubic(a.point, bend, b.point);
    const int steps = curve_steps(a.point, bend, b.point);
    // The sampled line serves pricing and the layout check, while the city gets the cubic itself.
    // Both use the same step count, so what was checked matches what is built.
    const std::vector<glm::dvec2> line = sample_cubic(a.point, c0, c1, b.point, steps);
    // Copied in under their own names: Clang before 16 cannot capture
    // structured bindings.
    const EditResult r = paid_edit(line, [&, c0 = c0, c1 = c1](const RoadPlan&) {
        return city.add_curve({.a = a.point, .c0 = c0, .c1 = c1, .b = b.point, .steps = steps, .type_id = road_type, .level = level});
    });
    after_build(r, b.point, money_before);
    return r;
}

EditResult RoadTool::build_line(const RoadSnapper::Snap& a, const RoadSnapper::Snap& b) {
    const std::int64_t money_before = city.money;
    const std::int64_t cost = city.utilities.line_cost(place_kind, a.point, b.point);
    const EditResult r =
        paid_run(cost, [&]() -> EditResult { return city.utilities.place_line(city, place_kind, a.point, b.point); });
    report_build(r);
    if (r.ok) {
        pending = false;
        // The line's end point is reused as it was snapped, so the next line starts there without
        // a new snap.
        points = {b};
        built.emit(std::max<std::int64_t>(0, money_before - city.money), b.point);
    }
    hover.reset();
    preview_changed.emit();
    return r;
}

std::optional<EditResult> RoadTool::confirm() {
    if (removing()) return confirm_removal();
    if (!pending) return std::nullopt;
    // Checked again because the handles may have been moved together since the draft was parked.
    if (too_short(points.front().point, points.back().point)) {
        message.emit("Too short");
        return std::nullopt;
    }
    // Copies, not references: a successful build assigns a new list to `points` while these two
    // are still in use.
    const RoadSnapper::Snap a = points.front();
    const RoadSnapper::Snap b = points.back();
    EditResult r;
    if (const auto k = line_kind()) {
        // The kind may have been locked while the draft waited, so its unlock is asked once more
        // before building.
        if (!k->unlock.empty() && !unlocks_->is_unlocked(k->unlock)) {
            r = EditResult{false, not_unlocked(k->name), 0, {}};
            report_build(r);
        } else {
            r = build_line(a, b);
        }
    } else if (mode == CURVE && points.size() == 3) {
        r = build_curve(a, points[1].point, b);
    } else {
        r = build_road(a, b);
    }
    // A refused draft stays pending, so its handles can be moved and confirm tried again.
    if (!r.ok) {
        pending = true;
        preview_changed.emit();
    }
    return r;
}

void RoadTool::move_handle(int i, glm::dvec2 p) {
    if (!pending || i < 0 || i >= static_cast<int>(points.size())) return;
    const int last = static_cast<int>(points.size()) - 1;
    // The bend shapes the curve and joins nothing, so it takes the bare point without snapping.
    if (mode == CURVE && i == 1) {
        points[1] = RoadSnapper::Snap(p);
    } else if (i == last && mode == ROAD) {
        points[static_cast<std::size_t>(i)] = guided_snap(p, points.front());
    } else {
        points[static_cast<std::size_t>(i)] = RoadSnapper::snap(city, p, radius);
    }
    preview_changed.emit();
}

int RoadTool::handle_near(glm::dvec2 p, double reach) const {
    if (!pending) return -1;
    int best = -1;
    // Starting from `reach` makes it the limit: a handle exactly that far away still counts, and
    // -1 is left when none is near enough.
    double best_distance = reach;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const double d = glm::distance(points[static_cast<std::size_t>(i)].point, p);
        if (d <= best_distance) {  // the later index wins a tie
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------- removal

std::optional<EditResult> RoadTool::bulldoze(glm::dvec2 p) {
    if (confirm_first) {
        // A tap on empty ground thus also drops an earlier pick.
        remove_pick = {};
        fac_target = city.utilities.pick_at(city, p, radius);
        target = knotwork::SegmentId::none();
        if (!fac_target.empty()) {
            remove_pick.facility = fac_target;
            remove_pick.at = p;
            // The radius is stored with the point because the tool's own may change before
            // confirm, and the removal must search the same circle.
            remove_pick.radius = radius;
        } else if ((target = pick_segment(p))) {
            remove_pick.seg = target;
            remove_pick.at = p;
        }
        preview_changed.emit();
        return std::nullopt;
    }
    EditResult r = history.run([&]() -> EditResult { return city.utilities.remove_at(city, p, radius); });
    // A failure without an error text means that no facility was there, and the tap goes on to the
    // road. A failure with a text ends here, so a road under a facility that refuses isn't removed
    // in its place.
    if (r.ok || !r.error.empty()) {
        report_build(r);
        preview_changed.emit();
        return r;
    }
    target = knotwork::SegmentId::none();
    const knotwork::SegmentId seg = pick_segment(p);
    if (!seg) {
        preview_changed.emit();
        return std::nullopt;
    }
    r = history.run([&] { return from_network(city.remove_segment(seg)); });
    report_build(r);
    preview_changed.emit();
    return r;
}

std::optional<EditResult> RoadTool::confirm_removal() {
    // The removal acts on what was picked and highlighted, not on whatever
    // lies under the tapped point now.
    const RemovePick pick = std::move(remove_pick);
    // A moved-from pick has no defined content, so it is reset outright, and before the edit, so
    // that code run by the edit finds no removal waiting.
    remove_pick = {};
    fac_target = {};
    target = knotwork::SegmentId::none();
    EditResult r;
    if (pick.seg) {
        r = history.run([&] { return from_network(city.remove_segment(pick.seg)); });
    } else {
        // At the point and within the radius of the pick: what was picked.
        r = history.run([&]() -> EditResult { return city.utilities.remove_at(city, pick.at, pick.radius); });
        // Something was there when it was picked, so an empty error now means that it has gone in
        // the meantime.
        if (!r.ok && r.error.empty()) r.error = "it is gone";
    }
    if (!r.ok) message.emit("Can't remove it: " + (r.error.empty() ? std::string("unknown") : r.error));
    preview_changed.emit();
    return r;
}

std::string RoadTool::removal_name() const {
    if (remove_pick.seg) return "Road";
    // Asked before the quad, so a facility that has both is named as a line.
    if (!remove_pick.facility.line.empty()) return "Line";
    if (!remove_pick.facility.quad.empty()) return "Building";
    return {};
}

// ---------------------------------------------------------------- reading the draft

std::vector<glm::dvec2> RoadTool::preview_line() const {
    std::vector<glm::dvec2> pos;
    pos.reserve(points.size() + 1);
    for (const RoadSnapper::Snap& s : points) pos.push_back(s.point);
    if (hover) pos.push_back(hover->point);
    // Start, bend and end give the sampled curve; with two points the preview is the straight line
    // towards the bend. A lone point is no line and gives an empty list.
    if (mode == CURVE && pos.size() == 3) {
        const auto [c0, c1] = quad_to_cubic(pos[0], pos[1], pos[2]);
        return sample_cubic(pos[0], c0, c1, pos[2], curve_steps(pos[0], pos[1], pos[2]));
    }
    if (pos.size() < 2) pos.clear();
    return pos;
}

// In the same order as `points`, so an index from handle_near fits this list and move_handle.
std::vector<glm::dvec2> RoadTool::handles() const {
    std::vector<glm::dvec2> out;
    if (!pending) return out;
    for (const RoadSnapper::Snap& s : points) out.push_back(s.point);
    return out;
}

std::string RoadTool::next_step() const {
    if (!drawing_tool() || points.empty() || pending) return {};
    return mode == CURVE && points.size() == 1 ? "Tap the bend" : "Tap the end";
}

RoadPlan RoadTool::draft_plan() const { return city.plan_road(preview_line(), road_type, level); }

std::int64_t RoadTool::pending_cost() const {
    if (!pending) return 0;
    if (placing_line()) return city.utilities.line_cost(place_kind, points.front().point, points.back().point);
    return static_cast<std::int64_t>(std::ceil(draft_plan().price));
}

std::string RoadTool::short_reason(std::string_view why) {
    if (why.empty()) return {};
    if (why.find("outside") != std::string_view::npos) return "Outside land";
    std::string out(why);
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char. The empty text has already returned, so there is a first character.
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::optional<RoadTool::DraftLabel> RoadTool::draft_label() const {
    if (!drawing_tool() || points.empty()) return std::nullopt;
    const std::vector<glm::dvec2> line = preview_line();
    if (line.size() < 2) return std::nullopt;
    const glm::dvec2 a = line.front();
    const glm::dvec2 b = line.back();
    const double length = knotwork::plan_length(line);
    const bool utility = placing_line();
    std::int64_t cost = 0;
    std::string why;
    if (utility) {
        cost = city.utilities.line_cost(place_kind, a, b);
        if (too_short(a, b)) why = "Too short";
    } else {
        const RoadPlan plan = city.plan_road(line, road_type, level);
        cost = static_cast<std::int64_t>(std::ceil(plan.price));
        if (too_short(a, b)) {
            why = "Too short";
        } else {
            // The plan's own error comes first; the layout is checked when the plan has none.
            why = plan.error.empty() ? RoadLayout::check(city, plan.points, City::road_width(road_type)) : plan.error;
            why = short_reason(why);
        }
    }
    // Money is named last, when nothing else is wrong, since a bad place stays bad however much
    // the player has.
    if (why.empty() && cost > city.money) why = "No money";
    // Rounding can reach a full turn: 359.7 becomes 360, which the remainder brings back to 0.
    const long long degrees = ((std::llround(joint_angle() * 180.0 / std::numbers::pi) % 360) + 360) % 360;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%lld m \u00b7 %lld\u00b0 \u00b7 $%lld", std::llround(length), degrees,
                  static_cast<long long>(cost));
    DraftLabel out{buf, why, b};
    if (!why.empty()) out.text = why + " \u00b7 " + out.text;
    return out;
}

bool RoadTool::ghost_all_bad() const {
    const std::vector<glm::dvec2> line = preview_line();
    if (line.size() >= 2 && too_short(line.front(), line.back())) return true;
    const std::optional<DraftLabel> label = draft_label();
    // Compares the text that draft_label sets, so the words "No money" must stay the same in both
    // methods. is_reason gets the reason as short_reason has reshaped it.
    return label && (label->why == "No money" || RoadLayout::is_reason(label->why));
}

double RoadTool::joint_angle() const {
    const std::vector<glm::dvec2> line = preview_line();
    if (line.size() < 2 || points.empty()) return 0.0;
    // The first piece of the preview is used, so for a sampled curve this is its direction on
    // leaving the start, not the direction to its end.
    const glm::dvec2 v = line[1] - line[0];
    if (glm::length(v) < 0.01) return 0.0;
    const std::vector<double> headings = RoadSnapper::headings_at(city, points.front());
    if (headings.empty()) {
        // A bearing from plan south turning through east.
        double a = std::atan2(v.x, -v.y);
        if (a < 0.0) a += TWO_PI;
        return a;
    }
    const double dir = std::atan2(v.y, v.x);
    double best = std::numbers::pi;
    for (double h : headings) {
        double d = std::abs(RoadSnapper::wrap_angle(dir - h));
        // Roads are taken as lines without direction, so the angle is folded to at most a quarter
        // turn: a draft at 150 degrees to a heading meets that road at 30.
        if (d > std::numbers::pi / 2.0) d = std::numbers::pi - d;
        best = std::min(best, d);
    }
    return best;
}

RoadTool::Guides RoadTool::guides() const {
    Guides g;
    if (!drawing_tool() || points.empty()) return g;
    // wait has cleared the hover of a pending draft, so its last point takes the hover's place.
    const std::optional<RoadSnapper::Snap> end = pending ? std::optional(points.back()) : hover;
    if (!end) return g;
    const RoadSnapper::Snap& start = points.front();
    if (end->kind == RoadSnapper::NODE || end->kind == RoadSnapper::SEGMENT) g.ring = end->point;
    // The distance test keeps normalize away from a zero vector, which would give NaN. The guide
    // runs on past the end point by GUIDE_REACH.
    if (mode != CURVE && end->kind == RoadSnapper::ANGLE && glm::distance(end->point, start.point) > 0.01) {
        g.from = start.point;
        g.to = end->point + glm::normalize(end->point - start.point) * GUIDE_REACH;
    }
    if (start.kind != RoadSnapper::FREE) g.joint = start.point;
    return g;
}

// ---------------------------------------------------------------- curve maths

int RoadTool::curve_steps(glm::dvec2 a, glm::dvec2 c, glm::dvec2 b) {
    // The way from a over c to b is at least as long as the curve itself, so steps of CURVE_STEP
    // along it are fine enough without measuring the curve.
    const double polygon = glm::distance(a, c) + glm::distance(c, b);
    const double steps = std::ceil(polygon / CURVE_STEP);
    if (!(steps >= CURVE_STEPS_MIN)) return CURVE_STEPS_MIN;  // also NaN
    // Limited before the cast, because turning a double too large for int into one is undefined.
    if (steps > CURVE_STEPS_MAX) return CURVE_STEPS_MAX;
    return static_cast<int>(steps);
}

}  // namespace quarrow
