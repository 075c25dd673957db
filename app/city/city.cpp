#include "app/city/city.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "app/city/road_profile.hpp"
#include "app/city/road_tool.hpp"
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
    if (next->full_width() > s->width + 2.0 * RoadTypes::PAVEMENT + 0.01) {
        if (std::string why = check_road(s->points, next->full_width()); !why.empty()) {
            out.error = why;
            return out;
        }
    }

    nlohmann::ordered_json dict = network.to_dict();
    nlohmann::ordered_json* row = nullptr;
    if (auto segs = dict.find("segments"); segs != dict.end() && segs->is_array()) {
        for (auto& r : *segs) {
            const nlohmann::ordered_json* rid = engine::find_member(r, "id");
            if (rid != nullptr && engine::whole_number(*rid) == id) {
                row = &r;
                break;
            }
        }
    }
    if (row == nullptr) {
        out.error = "no such road";
        return out;
    }
    bool backwards = true;
    if (const nlohmann::ordered_json* lanes = engine::find_member(*row, "lanes"); lanes && lanes->is_array()) {
        for (const auto& lane : *lanes) {
            const nlohmann::ordered_json* dir = engine::find_member(lane, "dir");
            if (dir == nullptr || !dir->is_string() || dir->get<std::string>() != "backward") backwards = false;
        }
    }
    const bool flip = reversing ? !backwards : backwards && next->one_way();
    const nlohmann::ordered_json* old_flags = engine::find_member(*row, "flags");
    const std::int64_t flags = old_flags ? engine::whole_number(*old_flags).value_or(0) : 0;
    (*row)["lanes"] = RoadTypes::lanes_dict(*next, flip);
    (*row)["flags"] = RoadTypes::flags_with(flags, *next);
    if (!network.load_dict(dict)) {
        out.error = network.get_last_error();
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
    reindex(true);
    const std::vector<std::int64_t> ends = nodes_near(line[0], 1.0);
    if (ends.empty()) {
        // The stub's outer end joined something else: take the stub back whole.
        if (!network.load_dict(before)) {
            for (std::int64_t s : r.segments) network.remove_segment(s);
        }
        reindex(true);
        return EditResult{false, "the highway to the outside found no road end at the map edge", {}, {}};
    }
    outside.node = ends.front();
    changed.emit();
    return r;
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
            run.old_lines.push_back(old->line);
            run.old_types.push_back(old->type);
            drop_segment(id);
        }
        if (auto info = network.get_segment(id)) index_segment(id, *info);
    }
    sum_totals();
    // Forgetting the access nodes of buildings near the changed lines, then the
    // junction controls' refresh of the changed nodes, join here.
    network.take_changes();  // control edits of the refresh are not road changes
    // The plot rebuild and the building check near the changed lines join here.
}

void City::reindex_full(ReindexRun& run) {
    // Marking every access node as moved joins here, first.
    for (std::int64_t id : segment_order_) {
        run.segments.push_back(id);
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
    // Forgetting the access nodes near the old and new lines, then the refresh
    // of every junction control, join here.
    network.take_changes();  // control edits of the refresh are not road changes
    // A fresh plot layout and the whole building check join here.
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

}  // namespace quarrow
