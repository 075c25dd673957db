// The road tool's one-tap actions: upgrading a road, placing a facility, a
// junction tap, the roundabout toggle and bus stops.
#include <string>

#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"

namespace quarrow {

namespace {

constexpr std::string_view TAP_A_JUNCTION = "Tap a junction";

}  // namespace

// Looks the reason up by exact match in STOP_WHY. A reason with no entry comes back unchanged, so
// the player then reads the raw text.
std::string RoadTool::stop_text(std::string_view why) {
    for (const auto& [key, text] : STOP_WHY) {
        if (key == why) return std::string(text);
    }
    return std::string(why);
}

std::optional<EditResult> RoadTool::upgrade_tap(glm::dvec2 p) {
    const knotwork::SegmentId seg = pick_segment(p);
    // The highlight is dropped and announced before the edit runs, and also when the tap hit no
    // segment; `seg` already holds the pick.
    target = knotwork::SegmentId::none();
    preview_changed.emit();
    if (!seg) return std::nullopt;
    return upgrade(seg);
}

EditResult RoadTool::upgrade(knotwork::SegmentId seg) {
    EditResult r;
    if (!unlocks_->is_unlocked(UPGRADE_KEY)) {
        r.error = "upgrading roads is not unlocked yet";
    } else if (!road_type_unlocked(road_type)) {
        r.error = not_unlocked(type_name(road_type));
    } else {
        // The price is fixed before the run, as the preview showed it.
        r = paid_run(city.upgrade_cost(seg, road_type), [&]() -> EditResult { return city.upgrade_segment(seg, road_type); });
    }
    report_build(r);
    return r;
}

std::optional<EditResult> RoadTool::place(glm::dvec2 p) {
    const std::optional<FacilityKind> kind = city.utilities.kind(place_kind);
    if (!kind) return std::nullopt;
    // Line kinds leave here, so the unlock check and the payment below apply to point kinds only.
    if (kind->line) return line_draft(p, *kind);
    if (!kind->unlock.empty() && !unlocks_->is_unlocked(kind->unlock)) {
        EditResult r{false, not_unlocked(kind->name), 0, {}};
        report_build(r);
        return r;
    }
    const std::int64_t cost = kind->cost;
    const EditResult r = paid_run(cost, [&]() -> EditResult { return city.utilities.place(city, place_kind, p); });
    report_build(r);
    // After a placement the same spot reads as taken.
    place_why = city.utilities.can_place(city, place_kind, p);
    preview_changed.emit();
    return r;
}

std::optional<EditResult> RoadTool::junction_tap(glm::dvec2 p) {
    const knotwork::NodeId node = pick_node(p);
    if (!node) {
        message.emit(std::string(TAP_A_JUNCTION));
    } else {
        junction_tapped.emit(node);
    }
    // No edit ran, so there is no result even when a node was hit; listeners of `junction_tapped`
    // take it from there.
    return std::nullopt;
}

EditResult RoadTool::roundabout(knotwork::NodeId node) {
    using Kind = CityJunctionControls::Kind;
    if (!node) {
        message.emit(std::string(TAP_A_JUNCTION));
        return {};
    }
    // Read before the run, because the edit changes the kind and the message below still needs to
    // know which way the toggle went.
    const bool removing = city.junction_controls.kind_of(node) == Kind::ROUNDABOUT;
    const Kind kind = removing ? Kind::AUTO : Kind::ROUNDABOUT;
    EditResult r = history.run([&] { return city.set_junction_control(node, kind); });
    // A failure without an error text stays silent.
    if (r.ok) {
        message.emit(removing ? std::string("Roundabout removed")
                              : "Roundabout built for $" + std::to_string(r.cost));
    } else if (!r.error.empty()) {
        message.emit("Can't build a roundabout: " + r.error);
    }
    return r;
}

EditResult RoadTool::add_stop(knotwork::NodeId node) {
    std::string why;
    // The line is checked before the node, so a tap that lacks both reports the missing line.
    if (line_id == 0) {
        why = CityLines::NO_LINE;
    } else if (!node) {
        why = "node";
    } else {
        why = city.lines.add_stop(city, line_id, node);
    }
    if (!why.empty()) {
        // The player gets the wording while the result keeps the key: for "node" the message is
        // "Tap a road junction or road end" and the error stays "node". The message must go out
        // before `why` is moved from.
        message.emit(stop_text(why));
        return {false, std::move(why), 0, {}};
    }
    // Looked up after the add so the count includes the new stop: a line that had two stops
    // reports "Stop 3 added".
    const CityLines::Line* line = city.lines.get_line(line_id);
    message.emit("Stop " + std::to_string(line ? line->stops.size() : 0) + " added");
    return {true, {}, 0, {}};
}

}  // namespace quarrow
