/*
 * Applies edits to the city's roads, junctions and land, and answers what a road would cost or why
 * it is refused. A road edit is checked first, then written to the graph in `network`; on success
 * `reindex(false)` brings the road index up to date before `changed` fires, so listeners query an
 * index that matches the graph. Refusals come back as an error text in the result. Terrain and
 * tile edits touch the ground under every road and so take the full `reindex(true)`. Junction
 * controls and lane arrows skip the re-index and announce themselves through `controls_changed`.
 */
#include <algorithm>
#include <cmath>

#include "app/city/city.hpp"
#include "app/city/roads/road_profile.hpp"
#include "engine/core/json_numbers.hpp"
#include "knotwork/plan_geometry.hpp"

namespace quarrow {

// ---------------------------------------------------------------- profiles, checks and prices

std::vector<glm::dvec3> City::profile(std::span<const glm::dvec2> points, RoadLevel level) const {
    return RoadProfile::profile(*this, points, level);
}

double City::end_height(glm::dvec2 p, double want) const { return RoadProfile::end_height(*this, p, want); }

std::string City::check_road(std::span<const glm::dvec3> p3, double width) const {
    return RoadProfile::check_road(*this, p3, width);
}

std::vector<std::uint8_t> City::bad_pieces(std::span<const glm::dvec3> p3, double width) const {
    return RoadProfile::bad_pieces(*this, p3, width);
}

double City::road_width(std::string_view type_id) { return RoadProfile::road_width(type_id); }

// A type with an empty `unlock` is open from the start; otherwise progression decides. An unknown
// type and one that is not buildable both count as locked.
bool City::is_road_type_unlocked(std::string_view type_id) const {
    const RoadType* type = RoadTypes::get_type(type_id);
    if (type == nullptr || !type->buildable) return false;
    return type->unlock.empty() || progression.is_unlocked(type->unlock);
}

double City::road_cost(std::span<const glm::dvec2> points, std::string_view type_id) {
    return RoadProfile::road_cost(points, type_id);
}

double City::road_price(std::span<const glm::dvec2> points, std::string_view type_id, RoadLevel level) const {
    return RoadProfile::road_price(*this, points, type_id, level);
}

// ---------------------------------------------------------------- road edits

RoadPlan City::plan_road(std::span<const glm::dvec2> points, std::string_view type_id, RoadLevel level) const {
    return RoadProfile::plan(*this, points, type_id, level);
}

City::EditResult City::add_road(std::span<const glm::dvec2> points, std::string_view type_id, RoadLevel level) {
    return build_road(plan_road(points, type_id, level));
}

// A plan that is not ok carries its own error and may lack a type, so it is turned away before
// `plan.type` is dereferenced.
City::EditResult City::build_road(const RoadPlan& plan) {
    if (!plan.ok()) return EditResult{false, plan.error, {}, {}};
    const RoadType& type = *plan.type;
    // A new road has no earlier flags to keep, hence the 0; an upgrade passes the segment's
    // present flags instead.
    const std::int64_t flags = RoadTypes::flags_with(0, type);
    EditResult r = type.footpath ? network.add_footpath(plan.points, flags)
                                 : network.add_road(plan.points, type.forward, type.backward, flags);
    if (r.ok) {
        reindex(false);
        changed.emit();
    }
    return r;
}

// Takes one of three routes. Where heights or a footpath are involved, the curve is sampled into
// points and laid as an ordinary road. On level ground it is still planned first, and a plan that
// leaves height zero is built as planned. What remains goes to the graph as a true curve.
City::EditResult City::add_curve(const Curve& curve) {
    const auto& [a, c0, c1, b, steps, type_id, level] = curve;
    const RoadType* type = RoadProfile::find_type(type_id);
    // The graph lays its own curve only where nothing needs a height profile.
    const bool own = terrain.flat() && level == RoadLevel::GROUND && !(type && type->footpath) &&
                     std::abs(end_height(a, 0.0)) <= RoadProfile::GRADE_CLEAR && std::abs(end_height(b, 0.0)) <= RoadProfile::GRADE_CLEAR;
    if (!own) return add_road(knotwork::sample_cubic(a, c0, c1, b, steps), type_id, level);
    // A null type does not rule out `own`, so an unknown id can get this far and has to stop
    // before `type->forward` is read below.
    if (type == nullptr) return EditResult{false, "unknown road type", {}, {}};
    // The graph's curve runs along the sampled one; where that one joins a
    // road it crosses at another height, it is built from its plan instead.
    RoadPlan plan = plan_road(knotwork::sample_cubic(a, c0, c1, b, steps), type_id, level);
    // The comparison with 0.0 is exact because the graph's curve gets all four control points at
    // height 0; a single raised point sends the whole curve to `build_road`.
    const bool level_ground = std::all_of(plan.points.begin(), plan.points.end(), [](const glm::dvec3& p) { return p.z == 0.0; });
    if (!level_ground) return build_road(plan);
    auto ground = [](glm::dvec2 p) { return glm::dvec3{p.x, p.y, 0.0}; };
    EditResult r = network.add_curve({.a = ground(a),
                                      .c0 = ground(c0),
                                      .c1 = ground(c1),
                                      .b = ground(b),
                                      .forward_lanes = type->forward,
                                      .backward_lanes = type->backward,
                                      .steps = steps,
                                      .flags = RoadTypes::flags_with(0, *type)});
    if (r.ok) {
        reindex(false);
        changed.emit();
    }
    return r;
}

// Changes a segment's type, or turns a one-way road round when the requested type is the one it
// already has. Every refusal returns before the index and the signal are touched, so a failed
// upgrade leaves both as they were.
City::UpgradeResult City::upgrade_segment(knotwork::SegmentId id, std::string_view type_id) {
    UpgradeResult out;
    const RoadType* next = RoadProfile::find_type(type_id);
    if (next == nullptr || !next->buildable) {
        out.error = "unknown road type";
        return out;
    }
    const CityRoadIndex::Segment* s = roads_.segment(id);
    if (s == nullptr) {
        out.error = "no such road";
        return out;
    }
    const RoadType& current = *s->type;
    if (!current.buildable) {
        out.error = "the highway to the outside stays";
        return out;
    }
    if (current.footpath || next->footpath) {
        out.error = "a footpath and a road do not swap: bulldoze and rebuild";
        return out;
    }
    const bool reversing = next->id == current.id;
    if (reversing && !current.one_way()) {
        out.error = "already a " + current.name;
        return out;
    }
    // Room is checked again only if the new road outgrows the indexed width plus `PAVE` on both
    // sides; the extra 0.01 keeps rounding from forcing a check. Narrower types and equal ones
    // skip it.
    if (next->full_width() > s->width + 2.0 * CityPlots::PAVE + 0.01) {
        if (std::string why = check_road(s->points, next->full_width()); !why.empty()) {
            out.error = why;
            return out;
        }
    }

    // The index supplied type, width and points; the lane directions and flags come from the
    // graph's own record.
    const std::optional<knotwork::CityNetwork::SegmentInfo> row = network.get_segment(id);
    if (!row) {
        out.error = "no such road";
        return out;
    }
    const bool backwards =
        std::none_of(row->lanes.begin(), row->lanes.end(), [](const knotwork::CityNetwork::Lane& lane) { return lane.forward; });
    // Reversing a one-way road that runs forward gives flip = true, and doing it again finds
    // `backwards` true and gives false. When the type changes, a backwards road stays backwards if
    // the new type is one-way too; a two-way type is laid unflipped.
    const bool flip = reversing ? !backwards : backwards && next->one_way();
    const EditResult set = network.set_segment_lanes(id, RoadTypes::lanes(*next, flip), RoadTypes::flags_with(row->flags, *next));
    if (!set.ok) {
        out.error = set.error;
        return out;
    }
    reindex(false);
    changed.emit();
    out.ok = true;
    out.segment = id;
    out.reversed = reversing;
    return out;
}

// Returns 0 for an unknown type or segment, so 0 does not mean the upgrade would be accepted;
// `upgrade_segment` makes that decision.
std::int64_t City::upgrade_cost(knotwork::SegmentId id, std::string_view type_id) const {
    const RoadType* next = RoadProfile::find_type(type_id);
    const CityRoadIndex::Segment* s = roads_.segment(id);
    if (next == nullptr || s == nullptr) return 0;
    return RoadProfile::upgrade_price(s->type->cost, next->cost, priced_length(id));
}

City::EditResult City::remove_segment(knotwork::SegmentId id) {
    const knotwork::NodeId gate = outside_node();
    if (gate) {
        // Any segment ending at the outside node is kept, whichever of its two ends touches it.
        if (const CityRoadIndex::Segment* s = roads_.segment(id); s && (s->a == gate || s->b == gate)) {
            return EditResult{false, "the highway to the outside stays", {}, {}};
        }
    }
    if (roads_.segment(id) != nullptr) {
        // The parts are told while the segment is still in both graph and index, so they can look
        // it up one last time.
        for (CityPart* part : parts_) part->removing_segment(*this, id);
    }
    EditResult r = network.remove_segment(id);
    if (r.ok) {
        reindex(false);
        changed.emit();
    } else {
        // This also runs for an id that was not in the index, so a part can receive it without a
        // `removing_segment` before it.
        for (CityPart* part : parts_) part->removal_refused(*this);
    }
    return r;
}

// The order is check, price, set, pay. A cost equal to the money left is accepted, and a free
// change emits `controls_changed` but not `economy_changed`.
quarrow::EditResult City::set_junction_control(knotwork::NodeId node, CityJunctionControls::Kind kind) {
    quarrow::EditResult out;
    out.error = junction_controls.why_not(node);
    if (!out.error.empty()) return out;
    if (!CityJunctionControls::valid_kind(kind)) {
        out.error = "unknown control";
        return out;
    }
    if (kind == junction_controls.kind_of(node)) return out;  // nothing to change, nothing to say
    out.cost = junction_controls.cost(node, kind);
    if (out.cost > money) {
        out.error = "not enough money";
        return out;
    }
    (void)junction_controls.set_kind(node, kind);
    if (out.cost > 0) {
        money -= out.cost;
        economy_changed.emit();
    }
    // The controls go into the graph without a re-index: the change record
    // keeps them until the next road change re-indexes those nodes.
    junction_controls.refresh();
    controls_changed.emit();
    out.ok = true;
    return out;
}

quarrow::EditResult City::set_lane_arrows(knotwork::NodeId node, knotwork::SegmentId segment,
                                          std::span<const std::string> arrows) {
    quarrow::EditResult out;
    if (!junction_controls.set_lane_arrows(node, segment, arrows)) {
        out.error = "those lane arrows do not fit the road";
        return out;
    }
    // The arrows reach the traffic through its node rules alone.
    controls_changed.emit();
    out.ok = true;
    return out;
}

City::JunctionResult City::apply_junction(knotwork::CityJunction& junction, const nlohmann::ordered_json& bundle,
                                          const nlohmann::ordered_json& layout) {
    JunctionResult out;
    // Overwrites every field and empties `demolished` first, because it runs twice on the same
    // result: the ids of the pricing run must not be added to those of the real one.
    const auto take = [&out](const knotwork::CityJunction::ImportResult& r) {
        out.ok = r.ok;
        out.error = r.error;
        out.reason = r.reason;
        out.cost = r.cost;
        out.changed = r.changed;
        out.demolished.clear();
        for (const std::int64_t id : r.demolished) out.demolished.emplace_back(id);
    };
    // Priced first without touching the graph, so that a design the city
    // cannot pay for leaves the graph exactly as it was.
    take(junction.import_layout(network, bundle, layout, false));
    if (!out.ok) return out;
    if (out.cost > money) {
        // The pricing run succeeded, so its outcome is withdrawn here; otherwise the caller would
        // read of changes and demolished buildings that did not happen.
        out.ok = false;
        out.reason = "money";
        out.error = "not enough money";
        out.changed = false;
        out.demolished.clear();
        return out;
    }
    take(junction.import_layout(network, bundle, layout, true));
    if (!out.ok) return out;  // never after the priced run: nothing changed in between
    money -= out.cost;
    // A missing key or a value that is not a whole number gives node 0.
    const knotwork::NodeId node(
        engine::whole_number(bundle.value("meta", nlohmann::ordered_json::object()).value("city_junction", nlohmann::ordered_json::object()).value("node", nlohmann::ordered_json(0))).value_or(0));
    // An import that changed nothing and cost nothing leaves the stored design and the node's
    // controls alone.
    if (out.changed || out.cost > 0) {
        junction_designs[std::to_string(node.value())] = layout;
        junction_controls.from_design(node, junction.junction_rule(network, node, layout));
    }
    if (clear_buildings(out.demolished)) {
        occupancy_.update(*this);
        buildings_changed.emit();
    }
    // The graph's change record holds the arms whose lanes changed and the
    // node: re-indexing those is enough, as for an upgrade.
    reindex(false);
    changed.emit();
    economy_changed.emit();
    return out;
}

// `zones_area` is reset before `zones_changed` fires, so a listener reading it does not find the
// rectangle of an earlier zoning edit.
void City::set_terrain(CityTerrain t) {
    terrain = std::move(t);
    reindex(true);
    terrain_changed.emit();
    changed.emit();
    zones_area = PlanRect{};
    zones_changed.emit();
}

// `tile_check` is given the money as well, so once it passes the price can be taken without
// another test. A refused tile returns the check itself and changes nothing.
CityProgression::TileCheck City::buy_tile(CityProgression::Tile tile) {
    const CityProgression::TileCheck c = progression.tile_check(terrain, money, tile);
    if (!c.ok) return c;
    money -= c.price;
    terrain.set_active(tile.first, tile.second);
    reindex(true);
    terrain_changed.emit();
    changed.emit();
    zones_area = PlanRect{};
    zones_changed.emit();
    economy_changed.emit();
    return c;
}

}  // namespace quarrow
