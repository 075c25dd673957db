#include "app/city/city.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <tuple>

#include <glm/geometric.hpp>

#include "app/city/city_reindex_run.hpp"
#include "app/city/city_snapshot.hpp"
#include "app/city/roads/road_profile.hpp"
#include "app/services/city_happiness.hpp"
#include "app/services/service_education.hpp"
#include "app/services/service_fire.hpp"
#include "app/services/service_health.hpp"
#include "app/services/service_parks.hpp"
#include "app/services/service_police.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/log.hpp"

namespace quarrow {
namespace {

const std::vector<glm::dvec2> NO_LINE;
const std::vector<glm::dvec3> NO_POINTS;
const std::vector<knotwork::SegmentId> NO_IDS;

}  // namespace

void City::load_data_files() {
    RoadTypes::load();
    CityProgression::load_data();
    (void)CityPower::default_data();
    (void)CityServices::default_data();
    (void)CityGarbage::default_data();
}

City::City() {
    // Every part binds once, in list order, before the first re-index.
    for (CityPart* part : parts_) part->bind(*this);
    // The hooks that models of the city answer are wired here, and only here.
    budget.set_expense_hook("buses", [](const City& c) { return c.lines.upkeep(c); });
    water.bind(*this);
    garbage.bind(*this);
    power.bind(*this);
    services.bind(*this);
    // The service kinds join the services in this order, which is the order
    // of the households' problem columns.
    services.dirty_water = [](const City& c, BuildingId home) { return c.water.drinks_dirty(home); };
    ServiceHealth::register_with(services);
    ServicePolice::register_with(services);
    ServiceFire::register_with(services);
    ServiceEducation::register_with(services);
    ServiceParks::register_with(services);
    CityHappiness::register_with(services);
    lines.set_garages(&services);
    budget.goods = &goods;
    lines.set_transit(&walk);
    // The facility stores join the utilities' front in this order, each with
    // its utility checks: "water" (the water and sewage works: WATER and
    // SEWAGE), "garbage" (the garbage sites: GARBAGE), "power" (the power
    // plants and lines: POWER) and "service" (the city services). Until a
    // store's model is built its place stays empty and its utility has no
    // check, so no building lacks it.
    // The plots under the facilities follow every change of their boxes:
    // only the plots under the boxes that came or went are worked out again
    // (none when an undo puts the same facilities back).
    utilities.facilities_changed.connect([this] { facilities_moved(); });
    reindex(true);
}

City::~City() = default;

void City::facilities_moved() {
    std::vector<CityUtilities::PlotBox> boxes = utilities.plot_boxes();
    std::vector<CityUtilities::PlotBox> was = std::move(facility_boxes_);
    facility_boxes_ = boxes;
    const auto before = [](const CityUtilities::PlotBox& x, const CityUtilities::PlotBox& y) {
        const auto key = [](const CityUtilities::PlotBox& b) {
            return std::tie(b[0].x, b[0].y, b[1].x, b[1].y, b[2].x, b[2].y);
        };
        return key(x) < key(y);
    };
    std::sort(boxes.begin(), boxes.end(), before);
    std::sort(was.begin(), was.end(), before);
    std::vector<CityUtilities::PlotBox> moved;
    std::set_symmetric_difference(boxes.begin(), boxes.end(), was.begin(), was.end(), std::back_inserter(moved), before);
    if (moved.empty()) return;
    if (moved.size() > FACILITY_REWORK_LIMIT) {
        occupancy_.update(*this);
        return;
    }
    std::vector<CityOccupancy::Box> boxes_moved;
    for (const auto& [centre, front, size] : moved) boxes_moved.push_back({centre, front, size});
    occupancy_.refresh(*this, boxes_moved);
}

// ---------------------------------------------------------------- queries

const std::vector<glm::dvec2>& City::segment_line(knotwork::SegmentId id) const {
    const CityRoadIndex::Segment* s = roads_.segment(id);
    return s ? s->line : NO_LINE;
}

const std::vector<glm::dvec3>& City::segment_points(knotwork::SegmentId id) const {
    const CityRoadIndex::Segment* s = roads_.segment(id);
    return s ? s->points : NO_POINTS;
}

double City::segment_width(knotwork::SegmentId id) const {
    const CityRoadIndex::Segment* s = roads_.segment(id);
    return s ? s->width : 2 * LANE_WIDTH;
}

std::pair<int, int> City::segment_lanes(knotwork::SegmentId id) const {
    const CityRoadIndex::Segment* s = roads_.segment(id);
    return s ? std::make_pair(s->forward, s->backward) : std::make_pair(1, 1);
}

const City::RoadType& City::segment_type(knotwork::SegmentId id) const {
    const CityRoadIndex::Segment* s = roads_.segment(id);
    return s ? *s->type : RoadTypes::default_type();
}

std::vector<knotwork::NodeId> City::segment_ends(knotwork::SegmentId id) const {
    const CityRoadIndex::Segment* s = roads_.segment(id);
    if (s == nullptr) return {};
    return {s->a, s->b};
}

City::GradeLengths City::segment_grade(knotwork::SegmentId id) const {
    const CityRoadIndex::Segment* s = roads_.segment(id);
    return s ? s->grade : GradeLengths{0.0, 0.0, 0.0};
}

glm::dvec2 City::node_position(knotwork::NodeId id) const {
    const CityRoadIndex::Node* n = roads_.node(id);
    return n ? n->position : glm::dvec2{0.0};
}

double City::node_height(knotwork::NodeId id) const {
    const CityRoadIndex::Node* n = roads_.node(id);
    return n ? n->height : 0.0;
}

const std::vector<knotwork::SegmentId>& City::node_segments(knotwork::NodeId id) const {
    const CityRoadIndex::Node* n = roads_.node(id);
    return n ? n->segments : NO_IDS;
}

double City::node_width(knotwork::NodeId id) const {
    double widest = 0.0;
    for (const knotwork::SegmentId s : node_segments(id)) {
        if (const CityRoadIndex::Segment* r = roads_.segment(s)) widest = std::max(widest, r->width);
    }
    return widest;
}

std::vector<double> City::node_headings(knotwork::NodeId id) const { return roads_.node_headings(id); }

std::vector<knotwork::SegmentId> City::segments_near(glm::dvec2 p, double radius) const {
    return roads_.segments_near(p, radius);
}

std::vector<knotwork::NodeId> City::nodes_near(glm::dvec2 p, double radius) const { return roads_.nodes_near(p, radius); }

glm::dvec2 City::clamp_to_map(glm::dvec2 p, double half) {
    return {std::clamp(p.x, -half, half), std::clamp(p.y, -half, half)};
}

double City::map_half() const { return terrain.flat() ? MAP_HALF : CityTerrain::HALF; }

double City::owned_half() const {
    if (terrain.flat()) return MAP_HALF;
    const int centre = CityTerrain::TILES / 2;
    int ring = 0;
    for (int ty = 0; ty < CityTerrain::TILES; ++ty) {
        for (int tx = 0; tx < CityTerrain::TILES; ++tx) {
            if (terrain.is_tile_active(tx, ty)) ring = std::max({ring, std::abs(tx - centre), std::abs(ty - centre)});
        }
    }
    return MAP_HALF + ring * CityTerrain::TILE;
}

City::GradeLengths City::grade_lengths(std::span<const glm::dvec3> points) const {
    GradeLengths out{0.0, 0.0, 0.0};
    auto rise = [&](const glm::dvec3& p) { return p.z - terrain.height_at(p.x, p.y); };
    for (std::size_t i = 1; i < points.size(); ++i) {
        const glm::dvec3& a = points[i - 1];
        const glm::dvec3& b = points[i];
        const double piece = glm::distance(glm::dvec2{a}, glm::dvec2{b});
        const double ra = rise(a);
        const double rb = rise(b);
        if (ra > RoadProfile::GRADE_CLEAR && rb > RoadProfile::GRADE_CLEAR) {
            out[1] += piece;
        } else if (ra < -RoadProfile::GRADE_CLEAR && rb < -RoadProfile::GRADE_CLEAR) {
            out[2] += piece;
        } else {
            out[0] += piece;
        }
    }
    return out;
}

std::vector<glm::dvec3> City::lift(std::span<const glm::dvec2> points) const {
    std::vector<glm::dvec3> out;
    if (terrain.flat()) {
        out.reserve(points.size());
        for (const glm::dvec2& p : points) out.emplace_back(p.x, p.y, terrain.height_at(p.x, p.y));
        return out;
    }
    for (const glm::dvec2& p : CityTerrain::densify(points, ROAD_Z_STEP)) out.emplace_back(p.x, p.y, terrain.height_at(p));
    return out;
}

double City::priced_length(knotwork::SegmentId id) const { return RoadProfile::priced_length(segment_grade(id)); }

bool City::segment_separated(knotwork::SegmentId id) const {
    const GradeLengths g = segment_grade(id);
    return g[1] > 0.0 || g[2] > 0.0;
}

std::map<std::string, double> City::road_length_by_type() const { return roads_.length_by_type(); }

knotwork::NodeId City::outside_node() const {
    const knotwork::NodeId node(outside.node);
    return node && roads_.has_node(node) ? node : knotwork::NodeId::none();
}

// ---------------------------------------------------------------- money

void City::add_money(std::int64_t amount) {
    if (__builtin_add_overflow(money, amount, &money)) {
        money = amount > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    economy_changed.emit();
}

bool City::spend(std::int64_t amount) {
    if (amount > money) return false;
    money -= amount;
    economy_changed.emit();
    return true;
}

// ---------------------------------------------------------------- the re-index

void City::reindex(bool full) {
    CityReindexRun run;
    run.changes = network.take_changes();
    run.full = full || run.changes.all;
    for (CityPart* part : parts_) part->reindex(*this, run);
    network.take_changes();  // control edits of the parts are not road changes
}

// ---------------------------------------------------------------- snapshots

CitySnapshot City::snapshot() {
    CitySnapshot s = snapshot_without_roads();
    s.network = network.to_json();
    return s;
}

CitySnapshot City::snapshot_without_roads() {
    CitySnapshot s;
    s.money = nlohmann::ordered_json(money);
    s.junction_designs = junction_designs;
    for (CityPart* part : parts_) part->snapshot(*this, s);
    return s;
}

bool City::restore(const CitySnapshot& s) {
    restore_error_.clear();
    // Everything is checked before anything changes.
    std::optional<std::int64_t> new_money;
    if (s.money) {
        new_money = engine::whole_number(*s.money);
        if (!new_money) {
            restore_error_ = "the money is not a whole number of dollars";
            return false;
        }
    }
    for (const CityPart* part : parts_) {
        restore_error_ = part->check_restore(*this, s);
        if (!restore_error_.empty()) return false;
    }
    bool loaded = false;
    bool partial = false;
    if (const auto* text = std::get_if<std::string>(&s.network)) {
        loaded = network.load_json(*text);
        if (!loaded) restore_error_ = network.get_last_error();
    } else if (const auto* dict = std::get_if<nlohmann::ordered_json>(&s.network)) {
        loaded = dict->is_object() && network.load_dict(*dict);
        if (!loaded) restore_error_ = dict->is_object() ? network.get_last_error() : "the road network is not a map";
    } else if (const auto* patch = std::get_if<std::shared_ptr<const knotwork::CityNetwork::Patch>>(&s.network);
               patch && *patch) {
        loaded = network.apply(**patch);
        if (!loaded) restore_error_ = network.get_last_error();
        partial = loaded;
    } else {
        restore_error_ = "the road network is missing";
    }
    if (!loaded) return false;

    if (new_money) money = *new_money;
    if (s.junction_designs) junction_designs = *s.junction_designs;
    const std::uint64_t zones_before = zones_.map.stamp();
    for (CityPart* part : parts_) part->restore(*this, s);
    bool moved = put_back_buildings(s.bring_back);
    std::vector<BuildingId> again;
    for (const std::int64_t id : s.clear_again) again.emplace_back(id);
    moved = clear_buildings(again) || moved;
    zones_area = PlanRect{};
    // An assignment of the replaced roads must not outlive them.
    traffic.reset();
    ++road_generation_;
    reindex(!partial);
    // Zones decide which buildings fit wherever they changed, as a paint does.
    const bool zones_moved = zones_.map.stamp() != zones_before;
    if (partial && zones_moved) {
        if (s.zones_area.empty()) {
            occupancy_.check_all(*this);
        } else {
            occupancy_.check_zones(*this, s.zones_area);
        }
    }
    changed.emit();
    // A step that left the zones as they were has nothing to redraw in them.
    if (!partial || zones_moved) {
        zones_area = partial ? s.zones_area : PlanRect{};
        zones_changed.emit();
    }
    if (moved) buildings_changed.emit();
    economy_changed.emit();
    return true;
}

// ---------------------------------------------------------------- lifecycle

void City::clear() {
    // The root's own state, then every part in list order. The parts that
    // are not undone come first; their emptying reads nothing of the city
    // (and the milestones' listeners read only the terrain and the
    // milestones), so that the road graph and the buildings are already
    // empty by then changes nothing.
    network.clear();
    buildings.clear();
    money = START_MONEY;
    junction_designs.clear();
    cleared_ = nlohmann::ordered_json::array();
    tick_count = 0;
    zones_area = PlanRect{};
    for (CityPart* part : parts_) part->clear(*this);
    garbage.clear();
    services.clear();
    // An assignment of the old roads must not outlive them.
    traffic.reset();
    ++road_generation_;
    reindex(true);
    changed.emit();
    zones_area = PlanRect{};
    zones_changed.emit();
    buildings_changed.emit();
    economy_changed.emit();
    // A new city is powered as it is from its first tick on, not as the
    // old one was.
    power.solve(*this);
}

City::EditResult City::add_outside_connection() {
    if (outside_node()) return EditResult{false, "The city already has an outside connection", {}, {}};
    const RoadType* highway = RoadTypes::get_type("highway");
    if (highway == nullptr) return EditResult{false, "unknown road type", {}, {}};
    const std::int64_t seed = terrain.flat() ? growth_seed : terrain.terrain_seed();
    const std::array<glm::dvec2, 2> line = CityOutside::route(terrain, seed);
    const nlohmann::ordered_json before = network.to_dict();
    EditResult r = network.add_road(lift(line), CityOutside::LANES, CityOutside::LANES,
                                    RoadTypes::flags_with(0, *highway));
    if (!r.ok) return r;
    // The outer end is looked for on the graph itself, before anything that
    // follows a road change (plots, building checks) has run, so that a stub
    // that found no end can be taken back without a trace.
    const knotwork::NodeId gate = stub_outer_node(r.segments, line[0]);
    if (!gate) {
        if (!network.load_dict(before)) {
            engine::Log::error("City: the highway to the outside could not be taken back: %s",
                              network.get_last_error().c_str());
            reindex(true);
        } else {
            network.take_changes();  // the graph is as the index knows it
        }
        return EditResult{false, "the highway to the outside found no road end at the map edge", {}, {}};
    }
    reindex(true);
    outside.node = gate.value();
    changed.emit();
    return r;
}

knotwork::NodeId City::stub_outer_node(const std::vector<knotwork::SegmentId>& stub, glm::dvec2 outer) const {
    knotwork::NodeId best;
    double best_d = 0.0;
    for (const knotwork::SegmentId s : stub) {
        const auto seg = network.get_segment(s);
        if (!seg) continue;
        for (const knotwork::NodeId id : {seg->a, seg->b}) {
            const auto node = network.get_node(id);
            if (!node) continue;
            const double d = glm::distance(glm::dvec2(node->position), outer);
            if (d <= 1.0 && (!best || d < best_d || (d == best_d && id < best))) {
                best = id;
                best_d = d;
            }
        }
    }
    return best;
}

}  // namespace quarrow
