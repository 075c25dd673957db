#include "app/city/city.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <absl/container/flat_hash_set.h>
#include <glm/geometric.hpp>

#include "app/city/plan_cells.hpp"
#include "app/city/road_profile.hpp"
#include "app/city/road_snapper.hpp"
#include "app/city/road_tool.hpp"
#include "app/economy/city_levels.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "engine/core/log.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/stable_hash.hpp"

namespace quarrow {
namespace {

using Network = knotwork::CityNetwork;

const std::vector<glm::dvec2> NO_LINE;
const std::vector<glm::dvec3> NO_POINTS;
const std::vector<std::int64_t> NO_IDS;

// Grid cell index of a coordinate, kept within the grid's reach.
int cell_index(double v) {
    constexpr int lo = static_cast<int>(-City::GRID_REACH / City::CELL) - 1;
    constexpr int hi = static_cast<int>(City::GRID_REACH / City::CELL);
    const double c = std::floor(v / City::CELL);
    if (!(c >= lo)) return lo;  // also NaN
    if (c > hi) return hi;
    return static_cast<int>(c);
}

std::int64_t cell_key(int ix, int iy) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 32) |
                                     static_cast<std::uint32_t>(iy));
}

int cell_x(std::int64_t key) { return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint64_t>(key) >> 32)); }
int cell_y(std::int64_t key) { return static_cast<int>(static_cast<std::int32_t>(key & 0xffffffff)); }

double plan_length(const std::vector<glm::dvec2>& line) {
    double total = 0.0;
    for (std::size_t i = 1; i < line.size(); ++i) total += glm::distance(line[i - 1], line[i]);
    return total;
}

std::uint64_t hash_line(std::int64_t id, const std::vector<glm::dvec2>& line) {
    engine::StableHasher h;
    h.add_int(id);
    for (const glm::dvec2& p : line) h.add_real(p.x).add_real(p.y);
    return h.digest();
}

void insert_sorted(std::vector<std::int64_t>& ids, std::int64_t id) {
    auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) ids.insert(it, id);
}

void erase_sorted(std::vector<std::int64_t>& ids, std::int64_t id) {
    auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it != ids.end() && *it == id) ids.erase(it);
}

}  // namespace

City::City() {
    // Models that join the city are created above in field order and wired
    // here, in that order, before the first re-index.
    reindex(true);
}

City::~City() = default;

// ---------------------------------------------------------------- queries

const City::SegmentRecord* City::segment_record(std::int64_t id) const {
    auto it = segments_.find(id);
    return it == segments_.end() ? nullptr : &it->second;
}

const City::NodeRecord* City::node_record(std::int64_t id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

const std::vector<glm::dvec2>& City::segment_line(std::int64_t id) const {
    const SegmentRecord* s = segment_record(id);
    return s ? s->line : NO_LINE;
}

const std::vector<glm::dvec3>& City::segment_points(std::int64_t id) const {
    const SegmentRecord* s = segment_record(id);
    return s ? s->points : NO_POINTS;
}

double City::segment_width(std::int64_t id) const {
    const SegmentRecord* s = segment_record(id);
    return s ? s->width : 2 * LANE_WIDTH;
}

std::pair<int, int> City::segment_lanes(std::int64_t id) const {
    const SegmentRecord* s = segment_record(id);
    return s ? std::make_pair(s->forward, s->backward) : std::make_pair(1, 1);
}

const City::RoadType& City::segment_type(std::int64_t id) const {
    const SegmentRecord* s = segment_record(id);
    return s ? *s->type : RoadTypes::default_type();
}

std::vector<std::int64_t> City::segment_ends(std::int64_t id) const {
    const SegmentRecord* s = segment_record(id);
    if (s == nullptr) return {};
    return {s->a, s->b};
}

City::GradeLengths City::segment_grade(std::int64_t id) const {
    const SegmentRecord* s = segment_record(id);
    return s ? s->grade : GradeLengths{0.0, 0.0, 0.0};
}

glm::dvec2 City::node_position(std::int64_t id) const {
    const NodeRecord* n = node_record(id);
    return n ? n->position : glm::dvec2{0.0};
}

double City::node_height(std::int64_t id) const {
    const NodeRecord* n = node_record(id);
    return n ? n->height : 0.0;
}

const std::vector<std::int64_t>& City::node_segments(std::int64_t id) const {
    const NodeRecord* n = node_record(id);
    return n ? n->segments : NO_IDS;
}

double City::node_width(std::int64_t id) const {
    double widest = 0.0;
    for (std::int64_t s : node_segments(id)) {
        if (const SegmentRecord* r = segment_record(s)) widest = std::max(widest, r->width);
    }
    return widest;
}

std::vector<double> City::node_headings(std::int64_t id) const {
    std::vector<double> out;
    const NodeRecord* n = node_record(id);
    if (n == nullptr) return out;
    for (std::int64_t s : n->segments) {
        const SegmentRecord* r = segment_record(s);
        if (r == nullptr || r->line.size() < 2) continue;
        const auto& line = r->line;
        const bool from_first = glm::distance(line.front(), n->position) < glm::distance(line.back(), n->position);
        const glm::dvec2 neighbour = from_first ? line[1] : line[line.size() - 2];
        const glm::dvec2 d = neighbour - n->position;
        out.push_back(std::atan2(d.y, d.x));
    }
    return out;
}

std::vector<std::int64_t> City::segments_near(glm::dvec2 p, double radius) const {
    std::vector<std::int64_t> out;
    if (!(radius >= 0.0)) return out;
    const int x0 = cell_index(p.x - radius);
    const int x1 = cell_index(p.x + radius);
    const int y0 = cell_index(p.y - radius);
    const int y1 = cell_index(p.y + radius);
    const std::int64_t span = static_cast<std::int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
    if (span > static_cast<std::int64_t>(grid_.size())) {
        // A wide search: fewer filled cells than cells in the square.
        for (const auto& [key, ids] : grid_) {
            const int cx = cell_x(key);
            const int cy = cell_y(key);
            if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1) out.insert(out.end(), ids.begin(), ids.end());
        }
    } else {
        for (int ix = x0; ix <= x1; ++ix) {
            for (int iy = y0; iy <= y1; ++iy) {
                auto it = grid_.find(cell_key(ix, iy));
                if (it != grid_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::int64_t> City::nodes_near(glm::dvec2 p, double radius) const {
    std::vector<std::pair<double, std::int64_t>> found;
    for (std::int64_t s : segments_near(p, radius)) {
        const SegmentRecord* r = segment_record(s);
        for (std::int64_t node : {r->a, r->b}) {
            const NodeRecord* n = node_record(node);
            if (n == nullptr) continue;
            const double d = glm::distance(n->position, p);
            if (d <= radius) found.emplace_back(d, node);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::int64_t> out;
    for (const auto& [d, node] : found) {
        if (std::find(out.begin(), out.end(), node) == out.end()) out.push_back(node);
    }
    return out;
}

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
        if (ra > GRADE_CLEAR && rb > GRADE_CLEAR) {
            out[1] += piece;
        } else if (ra < -GRADE_CLEAR && rb < -GRADE_CLEAR) {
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

std::vector<glm::dvec3> City::profile(std::span<const glm::dvec2> points, int level) const {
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

double City::road_cost(std::span<const glm::dvec2> points, std::string_view type_id) {
    return RoadProfile::road_cost(points, type_id);
}

double City::road_price(std::span<const glm::dvec2> points, std::string_view type_id, int level) const {
    return RoadProfile::road_price(*this, points, type_id, level);
}

double City::priced_length(std::int64_t id) const { return RoadProfile::priced_length(segment_grade(id)); }

bool City::segment_separated(std::int64_t id) const {
    const GradeLengths g = segment_grade(id);
    return g[1] > 0.0 || g[2] > 0.0;
}

std::map<std::string, double> City::road_length_by_type() const {
    std::map<std::string, double> out;
    for (std::int64_t id : segment_order_) {
        const SegmentRecord& s = segments_.find(id)->second;
        out[s.type->id] += s.length;
    }
    return out;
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

// ---------------------------------------------------------------- road edits

City::EditResult City::add_road(std::span<const glm::dvec2> points, std::string_view type_id, int level) {
    const RoadType* type = RoadProfile::find_type(type_id);
    if (type == nullptr) return EditResult{false, "unknown road type", {}, {}};
    if (level < RoadTypes::LEVEL_MIN || level > RoadTypes::LEVEL_MAX) return EditResult{false, "unknown road level", {}, {}};
    const std::vector<glm::dvec3> p3 = profile(points, level);
    if (std::string why = check_road(p3, type->full_width()); !why.empty()) return EditResult{false, why, {}, {}};
    const std::int64_t flags = RoadTypes::flags_with(0, *type);
    EditResult r = type->footpath ? network.add_footpath(p3, flags)
                                  : network.add_road(p3, type->forward, type->backward, flags);
    if (r.ok) {
        reindex(false);
        changed.emit();
    }
    return r;
}

City::EditResult City::add_curve(glm::dvec2 a, glm::dvec2 c0, glm::dvec2 c1, glm::dvec2 b, int steps,
                                 std::string_view type_id, int level) {
    const RoadType* type = RoadProfile::find_type(type_id);
    // The graph lays its own curve only where nothing needs a height profile.
    const bool own = terrain.flat() && level == 0 && !(type && type->footpath) &&
                     std::abs(end_height(a, 0.0)) <= GRADE_CLEAR && std::abs(end_height(b, 0.0)) <= GRADE_CLEAR;
    if (!own) return add_road(RoadTool::sample_cubic(a, c0, c1, b, steps), type_id, level);
    if (type == nullptr) return EditResult{false, "unknown road type", {}, {}};
    auto ground = [](glm::dvec2 p) { return glm::dvec3{p.x, p.y, 0.0}; };
    EditResult r = network.add_curve(ground(a), ground(c0), ground(c1), ground(b), type->forward, type->backward,
                                     steps, RoadTypes::flags_with(0, *type));
    if (r.ok) {
        reindex(false);
        changed.emit();
    }
    return r;
}

City::UpgradeResult City::upgrade_segment(std::int64_t id, std::string_view type_id) {
    UpgradeResult out;
    const RoadType* next = RoadProfile::find_type(type_id);
    if (next == nullptr || !next->buildable) {
        out.error = "unknown road type";
        return out;
    }
    const SegmentRecord* s = segment_record(id);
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
    if (next->full_width() > s->width + 2.0 * CityPlots::PAVE + 0.01) {
        if (std::string why = check_road(s->points, next->full_width()); !why.empty()) {
            out.error = why;
            return out;
        }
    }

    const std::optional<Network::SegmentInfo> row = network.get_segment(id);
    if (!row) {
        out.error = "no such road";
        return out;
    }
    const bool backwards =
        std::none_of(row->lanes.begin(), row->lanes.end(), [](const Network::Lane& lane) { return lane.forward; });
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

std::int64_t City::upgrade_cost(std::int64_t id, std::string_view type_id) const {
    const RoadType* next = RoadProfile::find_type(type_id);
    const SegmentRecord* s = segment_record(id);
    if (next == nullptr || s == nullptr) return 0;
    return RoadProfile::upgrade_price(s->type->cost, next->cost, priced_length(id));
}

City::EditResult City::remove_segment(std::int64_t id) {
    const std::int64_t gate = outside_node();
    if (gate != 0) {
        if (const SegmentRecord* s = segment_record(id); s && (s->a == gate || s->b == gate)) {
            return EditResult{false, "the highway to the outside stays", {}, {}};
        }
    }
    // Releasing the junction controls at both ends of the segment joins here.
    EditResult r = network.remove_segment(id);
    if (r.ok) {
        reindex(false);
        changed.emit();
    }
    // When the graph refused, refreshing every junction control (which puts
    // the released ones back) joins here.
    return r;
}

void City::set_terrain(CityTerrain t) {
    terrain = std::move(t);
    reindex(true);
    terrain_changed.emit();
    changed.emit();
    zones_area = PlanRect{};
    zones_changed.emit();
}

// ---------------------------------------------------------------- lifecycle

void City::clear() {
    outside.clear();
    network.clear();
    money = START_MONEY;
    zones_.clear();
    zones_area = PlanRect{};
    buildings.clear();
    empty_access();
    junction_designs.clear();
    tick_count = 0;
    // An assignment of the old roads must not outlive them.
    traffic.reset();
    reindex(true);
    changed.emit();
    zones_area = PlanRect{};
    zones_changed.emit();
    buildings_changed.emit();
    economy_changed.emit();
}

City::EditResult City::add_outside_connection() {
    if (outside_node() != 0) return EditResult{false, "The city already has an outside connection", {}, {}};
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
    const std::int64_t gate = stub_outer_node(r.segments, line[0]);
    if (gate == 0) {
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
    outside.node = gate;
    changed.emit();
    return r;
}

std::int64_t City::stub_outer_node(const std::vector<std::int64_t>& stub, glm::dvec2 outer) const {
    std::int64_t best = 0;
    double best_d = 0.0;
    for (std::int64_t s : stub) {
        const auto seg = network.get_segment(s);
        if (!seg) continue;
        for (std::int64_t id : {seg->a, seg->b}) {
            const auto node = network.get_node(id);
            if (!node) continue;
            const double d = glm::distance(glm::dvec2(node->position), outer);
            if (d <= 1.0 && (best == 0 || d < best_d || (d == best_d && id < best))) {
                best = id;
                best_d = d;
            }
        }
    }
    return best;
}

std::int64_t City::outside_node() const {
    return outside.node != 0 && nodes_.contains(outside.node) ? outside.node : 0;
}

// ---------------------------------------------------------------- the road index

City::ReindexRun City::reindex(bool full) {
    ReindexRun run;
    const Network::Changes changes = network.take_changes();
    run.full = full || changes.all;
    if (run.full) {
        reindex_full(run);
    } else {
        reindex_incremental(changes, run);
    }
    return run;
}

void City::reindex_incremental(const Network::Changes& changes, ReindexRun& run) {
    run.nodes = changes.nodes;
    run.segments = changes.segments;
    for (std::int64_t id : changes.nodes) {
        if (auto info = network.get_node(id)) {
            store_node(id, *info);
        } else {
            drop_node(id);
        }
    }
    for (std::int64_t id : changes.segments) {
        if (const SegmentRecord* old = segment_record(id)) {
            run.old_ids.push_back(id);
            run.old_lines.push_back(old->line);
            run.old_types.push_back(old->type);
            drop_segment(id);
        }
        if (auto info = network.get_segment(id)) index_segment(id, *info);
    }
    sum_totals();
    forget_access(run);
    // The junction controls' refresh of the changed nodes joins here.
    network.take_changes();  // control edits of the refresh are not road changes
    std::vector<std::int64_t> kept = std::move(occupancy_);
    plots = CityPlots::rebuild(*this, plots.get(), &run.segments, &run.nodes);
    if (plots->full) {
        check_all_buildings();
    } else {
        check_near_lines(kept, line_boxes(run));
    }
}

void City::reindex_full(ReindexRun& run) {
    access_.all_moved = true;
    for (std::int64_t id : segment_order_) {
        run.segments.push_back(id);
        run.old_ids.push_back(id);
        const SegmentRecord& old = segments_.find(id)->second;
        run.old_lines.push_back(old.line);
        run.old_types.push_back(old.type);
    }
    segments_.clear();
    nodes_.clear();
    segment_order_.clear();
    segment_lengths_.clear();
    segment_upkeeps_.clear();
    node_order_.clear();
    grid_.clear();
    roads_hash_ = 0;
    segments_.reserve(network.segment_count());
    nodes_.reserve(network.node_count());
    for (std::int64_t id : network.get_node_ids()) {
        if (auto info = network.get_node(id)) store_node(id, *info);
        run.nodes.push_back(id);
    }
    for (std::int64_t id : network.get_segment_ids()) {
        if (auto info = network.get_segment(id)) index_segment(id, *info);
        run.segments.push_back(id);
    }
    sum_totals();
    forget_access(run);
    // The refresh of every junction control joins here.
    network.take_changes();  // control edits of the refresh are not road changes
    plots = CityPlots::build(*this);
    check_all_buildings();
}

void City::store_node(std::int64_t id, const Network::NodeInfo& info) {
    NodeRecord& n = nodes_[id];
    n.position = glm::dvec2{info.position.x, info.position.y};
    n.height = info.position.z;
    n.segments = info.segments;
    insert_sorted(node_order_, id);
}

void City::drop_node(std::int64_t id) {
    nodes_.erase(id);
    erase_sorted(node_order_, id);
}

void City::index_segment(std::int64_t id, const Network::SegmentInfo& info) {
    SegmentRecord s;
    s.points = info.points;
    s.line.reserve(info.points.size());
    for (const glm::dvec3& p : info.points) s.line.emplace_back(p.x, p.y);
    s.a = info.a;
    s.b = info.b;
    s.grade = grade_lengths(s.points);
    s.forward = static_cast<int>(std::count_if(info.lanes.begin(), info.lanes.end(), [](const auto& l) { return l.forward; }));
    s.backward = static_cast<int>(info.lanes.size()) - s.forward;
    s.type = &RoadTypes::of(info.flags, s.forward, s.backward);
    s.width = s.forward + s.backward == s.type->lanes() ? s.type->width : (s.forward + s.backward) * LANE_WIDTH;
    s.length = plan_length(s.line);
    s.upkeep = s.type->upkeep * (s.grade[0] + s.grade[1] * RoadTypes::grade_upkeep(true) +
                                 s.grade[2] * RoadTypes::grade_upkeep(false));
    // File it in the cells under each piece's bounding box.
    for (std::size_t i = 1; i < s.line.size(); ++i) {
        const glm::dvec2& a = s.line[i - 1];
        const glm::dvec2& b = s.line[i];
        const int x0 = cell_index(std::min(a.x, b.x));
        const int x1 = cell_index(std::max(a.x, b.x));
        const int y0 = cell_index(std::min(a.y, b.y));
        const int y1 = cell_index(std::max(a.y, b.y));
        for (int ix = x0; ix <= x1; ++ix) {
            for (int iy = y0; iy <= y1; ++iy) s.cells.push_back(cell_key(ix, iy));
        }
    }
    std::sort(s.cells.begin(), s.cells.end());
    s.cells.erase(std::unique(s.cells.begin(), s.cells.end()), s.cells.end());
    for (std::int64_t key : s.cells) grid_[key].push_back(id);
    s.line_hash = hash_line(id, s.line);
    roads_hash_ ^= s.line_hash;
    const auto at = std::lower_bound(segment_order_.begin(), segment_order_.end(), id) - segment_order_.begin();
    segment_order_.insert(segment_order_.begin() + at, id);
    segment_lengths_.insert(segment_lengths_.begin() + at, s.length);
    segment_upkeeps_.insert(segment_upkeeps_.begin() + at, s.upkeep);
    segments_[id] = std::move(s);
}

void City::drop_segment(std::int64_t id) {
    auto it = segments_.find(id);
    if (it == segments_.end()) return;
    for (std::int64_t key : it->second.cells) {
        auto cell = grid_.find(key);
        if (cell == grid_.end()) continue;
        auto& ids = cell->second;
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        if (ids.empty()) grid_.erase(cell);
    }
    roads_hash_ ^= it->second.line_hash;
    segments_.erase(it);
    const auto at = std::lower_bound(segment_order_.begin(), segment_order_.end(), id) - segment_order_.begin();
    segment_order_.erase(segment_order_.begin() + at);
    segment_lengths_.erase(segment_lengths_.begin() + at);
    segment_upkeeps_.erase(segment_upkeeps_.begin() + at);
}

void City::sum_totals() {
    // Summed in id order, so that every run over the same roads gives the same bits.
    road_length_ = 0.0;
    road_upkeep_ = 0.0;
    for (double v : segment_lengths_) road_length_ += v;
    for (double v : segment_upkeeps_) road_upkeep_ += v;
}

// ---------------------------------------------------------------- zones

namespace {

glm::dvec2 dv(glm::vec2 v) { return {v.x, v.y}; }

PlanRect grown(const PlanRect& r, double by) { return {r.min - glm::dvec2{by}, r.max + glm::dvec2{by}}; }

bool holds(const PlanRect& r, glm::dvec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// The bounds of nothing: grows to the first point added.
PlanRect no_bounds() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {glm::dvec2{inf}, glm::dvec2{-inf}};
}

void extend(PlanRect& r, glm::dvec2 p) {
    r.min = glm::min(r.min, p);
    r.max = glm::max(r.max, p);
}

PlanRect line_bounds(const std::vector<glm::dvec2>& line) {
    PlanRect r = no_bounds();
    for (const glm::dvec2& p : line) extend(r, p);
    return r;
}

std::int64_t access_cell(glm::dvec2 p) {
    return plan_cells::key(plan_cells::index(p.x, City::CELL), plan_cells::index(p.y, City::CELL));
}

}  // namespace

int City::zone_code(int zone, int density) {
    if (zone < RESIDENTIAL || zone > INDUSTRIAL) return 0;
    return zone + DENSITY_STEP * std::clamp(density, 0, DENSITIES - 1);
}

City::Zone City::zone_at(glm::dvec2 p) const { return static_cast<Zone>(zones_.code_at(p) % DENSITY_STEP); }

City::Density City::density_at(glm::dvec2 p) const { return static_cast<Density>(zones_.code_at(p) / DENSITY_STEP); }

City::Zone City::plot_zone(std::int32_t plot) const {
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots->count()) return NONE;
    return zone_at(plots->centre[static_cast<std::size_t>(plot)]);
}

City::Density City::plot_density(std::int32_t plot) const {
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots->count()) return LOW;
    return density_at(plots->centre[static_cast<std::size_t>(plot)]);
}

quarrow::EditResult City::paint_zone(std::span<const std::int32_t> plot_ids, Zone zone, Density density) {
    const int code = zone_code(zone, density);
    PlanRect area = no_bounds();
    bool painted = false;
    for (std::int32_t i : plot_ids) {
        if (i < 0 || static_cast<std::size_t>(i) >= plots->count()) continue;
        for (const CityPlots::Cell& c : plots->cells(i, ZONE_CELL)) {
            extend(area, {c.x * ZONE_CELL, c.y * ZONE_CELL});
            extend(area, {(c.x + 1) * ZONE_CELL, (c.y + 1) * ZONE_CELL});
            painted = zones_.set(c.x, c.y, code) || painted;
        }
    }
    quarrow::EditResult r;
    if (!painted) {
        r.error = "no change";
        return r;
    }
    check_all_buildings();
    zones_area = area;
    zones_changed.emit();
    r.ok = true;
    return r;
}

// ---------------------------------------------------------------- buildings

std::int64_t City::add_building(std::int32_t plot, const BuildingSpec& wanted) {
    // A building stands on a plot of the layout and takes its zone from it:
    // without one there is nothing it could be.
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots->count()) return 0;
    const glm::dvec2 f = plots->front[static_cast<std::size_t>(plot)];
    const glm::dvec2 c = plots->centre[static_cast<std::size_t>(plot)] +
                         f * (CityPlots::DEPTH / 2.0 - wanted.yard - wanted.size.y / 2.0);
    const int code = zones_.code_at(c);
    if (code % DENSITY_STEP == NONE) return 0;
    const std::int64_t id = buildings.add(c, f, wanted.size, wanted.height, code % DENSITY_STEP, wanted.style, wanted.homes,
                                          wanted.jobs, code / DENSITY_STEP, 1);
    occupy(buildings.count() - 1, nullptr);
    buildings_changed.emit();
    return id;
}

bool City::finish_site(std::int64_t id, std::int32_t homes, std::int32_t jobs) {
    const std::int32_t r = buildings.row(id);
    if (r < 0) return false;
    const auto k = static_cast<std::size_t>(r);
    buildings.set_capacity(r, buildings.level[k], homes, jobs, buildings.height[k]);
    // Telling the households of the new room joins here.
    buildings_changed.emit();
    return true;
}

bool City::level_up(std::int64_t id) {
    const std::int32_t r = buildings.row(id);
    if (r < 0) return false;
    const auto k = static_cast<std::size_t>(r);
    if (buildings.level[k] >= CityLevels::LEVELS) return false;
    const CityLevels::Next n =
        CityLevels::next(buildings.level[k], buildings.homes[k], buildings.jobs[k], buildings.height[k], buildings.zone[k]);
    buildings.set_capacity(r, n.level, n.homes, n.jobs, n.height);
    // Telling the households of the new room joins here.
    buildings_changed.emit();
    return true;
}

std::int64_t City::replace_building(std::int64_t id, std::int32_t homes, std::int32_t jobs) {
    const std::int32_t r = buildings.row(id);
    if (r < 0) return 0;
    const auto k = static_cast<std::size_t>(r);
    const glm::dvec2 c = dv(buildings.centre[k]);
    const glm::dvec2 f = dv(buildings.front[k]);
    const glm::dvec2 sz = dv(buildings.size[k]);
    const double h = buildings.height[k];
    const int z = buildings.zone[k];
    const int st = buildings.style[k];
    const int dens = buildings.density[k];
    const int lv = buildings.level[k];
    buildings.remove(id);
    const std::int64_t fresh = buildings.add(c, f, sz, h, z, st, homes, jobs, dens, lv);
    update_occupancy();
    buildings_changed.emit();
    return fresh;
}

bool City::remove_building(std::int64_t id) {
    if (!buildings.remove(id)) return false;
    update_occupancy();
    buildings_changed.emit();
    return true;
}

void City::remove_buildings(std::span<const std::int64_t> ids) {
    bool any = false;
    for (std::int64_t id : ids) any = buildings.remove(id) || any;
    if (!any) return;
    update_occupancy();
    buildings_changed.emit();
}

std::int32_t City::homes(std::int64_t id) const {
    const std::int32_t r = buildings.row(id);
    return r < 0 ? 0 : buildings.homes[static_cast<std::size_t>(r)];
}

std::int32_t City::jobs(std::int64_t id) const {
    const std::int32_t r = buildings.row(id);
    return r < 0 ? 0 : buildings.jobs[static_cast<std::size_t>(r)];
}

City::Zone City::building_zone(std::int64_t id) const {
    const std::int32_t r = buildings.row(id);
    return r < 0 ? NONE : static_cast<Zone>(buildings.zone[static_cast<std::size_t>(r)]);
}

std::vector<glm::dvec2> City::building_footprint(std::int64_t id) const {
    const std::int32_t r = buildings.row(id);
    if (r < 0) return {};
    const auto k = static_cast<std::size_t>(r);
    const CityPlots::Corners c = CityPlots::corners(dv(buildings.centre[k]), dv(buildings.front[k]), dv(buildings.size[k]));
    return {c.begin(), c.end()};
}

nlohmann::ordered_json City::building_footprints() const {
    static constexpr const char* KINDS[] = {"", "house", "shop", "works"};
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < buildings.count(); ++k) {
        const CityPlots::Corners c = CityPlots::corners(dv(buildings.centre[k]), dv(buildings.front[k]), dv(buildings.size[k]));
        PlanRect b = no_bounds();
        for (const glm::dvec2& p : c) extend(b, p);
        const int z = std::clamp<int>(buildings.zone[k], 0, 3);
        nlohmann::ordered_json row;
        row["id"] = std::to_string(buildings.ids[k]);
        row["name"] = "";
        row["kind"] = KINDS[z];
        row["x"] = b.min.x;
        row["y"] = b.min.y;
        row["w"] = b.max.x - b.min.x;
        row["d"] = b.max.y - b.min.y;
        row["h"] = static_cast<double>(buildings.height[k]);
        row["price"] = BUILDING_PRICE_BASE +
                       BUILDING_PRICE_PER_SLOT * (static_cast<std::int64_t>(buildings.homes[k]) + buildings.jobs[k]);
        row["protected"] = false;
        out.push_back(std::move(row));
    }
    return out;
}

// ---------------------------------------------------------------- plots

std::int64_t City::plot_building(std::int32_t plot) const {
    if (plot < 0 || static_cast<std::size_t>(plot) >= occupancy_.size()) return 0;
    return occupancy_[static_cast<std::size_t>(plot)];
}

std::vector<std::int32_t> City::vacant_plots() const {
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < occupancy_.size(); ++i) {
        if (occupancy_[i] == 0 && plot_zone(static_cast<std::int32_t>(i)) != NONE) out.push_back(static_cast<std::int32_t>(i));
    }
    return out;
}

// ---------------------------------------------------------------- building checks

bool City::building_fits(std::size_t r) const {
    const glm::dvec2 c = dv(buildings.centre[r]);
    const glm::dvec2 f = dv(buildings.front[r]);
    const glm::dvec2 s = dv(buildings.size[r]);
    const int code = zones_.code_at(c);
    if (code % DENSITY_STEP != buildings.zone[r] || code / DENSITY_STEP != buildings.density[r]) return false;
    const glm::dvec2 door = c + f * (s.y / 2.0);
    const double half = glm::length(s) / 2.0;
    const double widest = RoadTypes::max_width();
    bool access = false;
    for (std::int64_t id : segments_near(c, half + 20.0)) {
        const SegmentRecord& seg = *segment_record(id);
        const double w = seg.width;
        const double asphalt = w / 2.0 + KERB - CityPlots::EPS;
        if (RoadSnapper::distance_to_line(seg.line, c) - half < asphalt &&
            CityPlots::line_distance(seg.line, c, f, s) < asphalt) {
            return false;  // a carriageway over the box
        }
        const double limit =
            w / 2.0 + CityPlots::PAVE + CityPlots::SETBACK + ACCESS_SLACK + std::max(0.0, widest - w) / 2.0;
        if (!access && RoadSnapper::distance_to_line(seg.line, door) <= limit) access = true;
    }
    return access;
}

void City::check_all_buildings() {
    std::vector<std::int64_t> gone;
    for (std::size_t r = 0; r < buildings.count(); ++r) {
        if (!building_fits(r)) gone.push_back(buildings.ids[r]);
    }
    for (std::int64_t id : gone) buildings.remove(id);
    update_occupancy();
    if (!gone.empty()) buildings_changed.emit();
}

void City::occupy(std::size_t r, const std::vector<char>* only) {
    const glm::dvec2 c = dv(buildings.centre[r]);
    const glm::dvec2 f = dv(buildings.front[r]);
    const glm::dvec2 s = dv(buildings.size[r]);
    for (std::int32_t i : plots->near(c, glm::length(s))) {
        const auto k = static_cast<std::size_t>(i);
        if (only != nullptr && !(*only)[k]) continue;
        if (CityPlots::overlap(plots->centre[k], plots->front[k], CityPlots::size(), c, f, s)) {
            occupancy_[k] = buildings.ids[r];
        }
    }
}

void City::update_occupancy() {
    occupancy_.assign(plots->count(), 0);
    for (std::size_t r = 0; r < buildings.count(); ++r) occupy(r, nullptr);
    // The plots under facility footprints join here.
}

std::vector<PlanRect> City::line_boxes(const ReindexRun& run) const {
    absl::flat_hash_map<std::int64_t, std::size_t> before;
    for (std::size_t k = 0; k < run.old_ids.size(); ++k) before[run.old_ids[k]] = k;
    std::vector<PlanRect> out;
    for (std::int64_t id : run.segments) {
        if (auto it = before.find(id); it != before.end() && !run.old_lines[it->second].empty()) {
            out.push_back(line_bounds(run.old_lines[it->second]));
        }
        if (const SegmentRecord* now = segment_record(id); now != nullptr && !now->line.empty()) {
            out.push_back(line_bounds(now->line));
        }
    }
    return out;
}

void City::check_near_lines(const std::vector<std::int64_t>& old_occupancy, const std::vector<PlanRect>& boxes) {
    double widest_square = 0.0;  // the root of the largest square is the largest diagonal
    for (const glm::vec2& s : buildings.size) {
        widest_square = std::max(widest_square, static_cast<double>(s.x) * s.x + static_cast<double>(s.y) * s.y);
    }
    const double widest_box = std::sqrt(widest_square);
    const double reach =
        widest_box / 2.0 + RoadTypes::max_width() + CityPlots::PAVE + CityPlots::SETBACK + ACCESS_SLACK + KERB + 1.0;

    // The buildings within reach of a changed line that no longer fit.
    absl::flat_hash_set<std::int64_t> seen;
    std::vector<std::int32_t> failing;
    for (const PlanRect& box : boxes) {
        const PlanRect g = grown(box, reach);
        for (std::int64_t id : buildings.ids_in(g)) {
            const std::int32_t r = buildings.row(id);
            if (!holds(g, dv(buildings.centre[static_cast<std::size_t>(r)]))) continue;
            if (!seen.insert(id).second) continue;
            if (!building_fits(static_cast<std::size_t>(r))) failing.push_back(r);
        }
    }
    std::sort(failing.begin(), failing.end());
    std::vector<std::int64_t> gone;
    std::vector<glm::dvec2> gone_at;
    for (std::int32_t r : failing) {
        gone.push_back(buildings.ids[static_cast<std::size_t>(r)]);
        gone_at.push_back(dv(buildings.centre[static_cast<std::size_t>(r)]));
    }
    for (std::int64_t id : gone) buildings.remove(id);

    // Occupancy carried over run by run; the rest is worked out again.
    const std::size_t count = plots->count();
    occupancy_.assign(count, 0);
    std::vector<char> redo(count, 0);
    std::size_t next = 0;
    const std::vector<std::int32_t>& runs = plots->copied;
    for (std::size_t k = 0; k + 2 < runs.size(); k += 3) {
        const auto start = static_cast<std::size_t>(runs[k]);
        const auto from = static_cast<std::size_t>(runs[k + 1]);
        const auto length = static_cast<std::size_t>(runs[k + 2]);
        std::fill(redo.begin() + static_cast<std::ptrdiff_t>(next), redo.begin() + static_cast<std::ptrdiff_t>(start), 1);
        const std::size_t have = from < old_occupancy.size() ? std::min(length, old_occupancy.size() - from) : 0;
        std::copy_n(old_occupancy.begin() + static_cast<std::ptrdiff_t>(from), have,
                    occupancy_.begin() + static_cast<std::ptrdiff_t>(start));
        next = start + length;
    }
    for (std::size_t i = next; i < count; ++i) redo[i] = 1;
    const double plot_diagonal = glm::length(CityPlots::size());
    const double around = (widest_box + plot_diagonal) / 2.0 + 1.0;
    for (std::size_t k = 0; k < gone.size(); ++k) {
        for (std::int32_t i : plots->near(gone_at[k], around)) {
            if (occupancy_[static_cast<std::size_t>(i)] == gone[k]) redo[static_cast<std::size_t>(i)] = 1;
        }
    }
    for (const PlanRect& rect : plots->changed) {
        const glm::dvec2 mid = (rect.min + rect.max) / 2.0;
        for (std::int32_t i : plots->near(mid, glm::length(rect.max - rect.min) / 2.0)) {
            if (holds(rect, plots->centre[static_cast<std::size_t>(i)])) redo[static_cast<std::size_t>(i)] = 1;
        }
    }

    absl::flat_hash_set<std::int64_t> marked_cells;
    PlanRect marked = no_bounds();
    for (std::size_t i = 0; i < count; ++i) {
        if (!redo[i]) continue;
        occupancy_[i] = 0;
        marked_cells.insert(access_cell(plots->centre[i]));
        extend(marked, plots->centre[i]);
    }
    if (!marked_cells.empty()) {
        const PlanRect g = grown(marked, around);
        for (std::int64_t id : buildings.ids_in(g)) {
            const auto r = static_cast<std::size_t>(buildings.row(id));
            const glm::dvec2 c = dv(buildings.centre[r]);
            if (!holds(g, c)) continue;
            const double e = (glm::length(dv(buildings.size[r])) + plot_diagonal) / 2.0;
            bool touches = false;
            const int x1 = plan_cells::index(c.x + e, CELL);
            const int y1 = plan_cells::index(c.y + e, CELL);
            for (int x = plan_cells::index(c.x - e, CELL); x <= x1 && !touches; ++x) {
                for (int y = plan_cells::index(c.y - e, CELL); y <= y1 && !touches; ++y) {
                    touches = marked_cells.contains(plan_cells::key(x, y));
                }
            }
            if (touches) occupy(r, &redo);
        }
        // The marked plots under facility footprints join here.
    }
    if (!gone.empty()) buildings_changed.emit();
}

// ---------------------------------------------------------------- access nodes

void City::empty_access() {
    access_.nodes.clear();
    access_.cells.clear();
    access_.near.clear();
    access_.far.clear();
    access_.all_moved = true;
    access_.table = buildings.serial();
}

void City::forget_node(std::int64_t id) {
    auto it = access_.nodes.find(id);
    if (it == access_.nodes.end()) return;
    access_.moved.try_emplace(id, it->second);
    access_.nodes.erase(it);
}

void City::forget_access(const ReindexRun& run) {
    // Cached ids of another building table name other buildings.
    if (access_.table != buildings.serial()) empty_access();
    if (access_.nodes.empty()) return;
    absl::flat_hash_map<std::int64_t, std::size_t> before;
    for (std::size_t k = 0; k < run.old_ids.size(); ++k) before[run.old_ids[k]] = k;
    std::vector<PlanRect> boxes;
    for (std::int64_t id : run.segments) {
        auto it = before.find(id);
        const SegmentRecord* now = segment_record(id);
        if (it != before.end() && now != nullptr && run.old_lines[it->second] == now->line &&
            run.old_types[it->second]->footpath == now->type->footpath) {
            continue;
        }
        if (it != before.end() && !run.old_lines[it->second].empty()) boxes.push_back(line_bounds(run.old_lines[it->second]));
        if (now != nullptr && !now->line.empty()) boxes.push_back(line_bounds(now->line));
        if (boxes.size() > static_cast<std::size_t>(FORGET_BOXES)) {
            empty_access();
            return;
        }
    }
    for (std::int64_t id : access_.far) forget_node(id);
    access_.far.clear();
    for (const PlanRect& box : boxes) {
        const PlanRect g = grown(box, TrafficDemand::REACH);
        const int x0 = plan_cells::index(g.min.x, CELL);
        const int x1 = plan_cells::index(g.max.x, CELL);
        const int y0 = plan_cells::index(g.min.y, CELL);
        const int y1 = plan_cells::index(g.max.y, CELL);
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                auto cell = access_.cells.find(plan_cells::key(x, y));
                if (cell == access_.cells.end()) continue;
                std::vector<std::int64_t>& ids = cell->second;
                std::size_t kept = 0;
                for (std::int64_t id : ids) {
                    const std::int32_t r = buildings.row(id);
                    if (r >= 0 && !holds(g, dv(buildings.centre[static_cast<std::size_t>(r)]))) {
                        ids[kept++] = id;
                    } else {
                        forget_node(id);
                        access_.near.erase(id);
                    }
                }
                ids.resize(kept);
                if (ids.empty()) access_.cells.erase(cell);
            }
        }
    }
}

std::int64_t City::building_node(std::int64_t id) {
    if (id == OUTSIDE_BUILDING) return outside_node();
    if (access_.table != buildings.serial()) empty_access();
    // A building that is gone has no node, whatever was cached for it.
    const std::int32_t r = buildings.row(id);
    if (r < 0) return 0;
    if (auto it = access_.nodes.find(id); it != access_.nodes.end()) return it->second;
    const glm::dvec2 c = dv(buildings.centre[static_cast<std::size_t>(r)]);
    std::int64_t node = TrafficDemand::road_node(*this, c);
    if (node != 0) {
        const std::int64_t cell = access_cell(c);
        access_.near[id] = cell;
        access_.cells[cell].push_back(id);
    } else {
        node = TrafficDemand::nearest_node(*this, c);
        access_.far.push_back(id);
    }
    access_.nodes[id] = node;
    return node;
}

std::optional<std::map<std::int64_t, std::int64_t>> City::take_moved_building_nodes() {
    std::optional<std::map<std::int64_t, std::int64_t>> out;
    if (!access_.all_moved) out = std::move(access_.moved);
    access_.moved.clear();
    access_.all_moved = false;
    return out;
}

// ---------------------------------------------------------------- snapshots

CitySnapshot City::snapshot() {
    CitySnapshot s;
    s.network = network.to_json();
    s.zones = zones_.share();
    s.money = nlohmann::ordered_json(money);
    s.junction_designs = junction_designs;
    // The facility stores and the junction controls join here.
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
    bool loaded = false;
    if (const auto* text = std::get_if<std::string>(&s.network)) {
        loaded = network.load_json(*text);
        if (!loaded) restore_error_ = network.get_last_error();
    } else if (const auto* dict = std::get_if<nlohmann::ordered_json>(&s.network)) {
        loaded = dict->is_object() && network.load_dict(*dict);
        if (!loaded) restore_error_ = dict->is_object() ? network.get_last_error() : "the road network is not a map";
    } else {
        restore_error_ = "the road network is missing";
    }
    if (!loaded) return false;

    if (const auto* shared = std::get_if<std::shared_ptr<const ZoneMap::Cells>>(&s.zones)) {
        zones_.adopt(*shared);
    } else if (const auto* list = std::get_if<std::vector<std::int32_t>>(&s.zones)) {
        zones_.assign(*list);
    } else {
        zones_.clear();
    }
    zones_area = PlanRect{};
    if (new_money) money = *new_money;
    if (s.junction_designs) junction_designs = *s.junction_designs;
    // The junction controls and the facility stores join here.
    // An assignment of the replaced roads must not outlive them.
    traffic.reset();
    reindex(true);
    changed.emit();
    zones_area = PlanRect{};
    zones_changed.emit();
    economy_changed.emit();
    return true;
}

}  // namespace quarrow
