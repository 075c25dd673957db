#include "app/city/city_plots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/plan_cells.hpp"
#include "app/city/road_snapper.hpp"
#include "app/city/road_types.hpp"
#include "engine/core/stable_hash.hpp"
#include "knotwork/plan_line.hpp"
#include "knotwork/traffic_polyline.hpp"

namespace quarrow {
namespace {

using plan_cells::key_x;
using plan_cells::key_y;

int cell_of(double v, double size) { return plan_cells::index(v, size); }
std::int64_t cell_key(int x, int y) { return plan_cells::key(x, y); }

std::int64_t key_of(glm::dvec2 p) { return cell_key(cell_of(p.x, CityPlots::CELL), cell_of(p.y, CityPlots::CELL)); }

PlanRect grow(const PlanRect& r, double by) { return {r.min - glm::dvec2{by}, r.max + glm::dvec2{by}}; }

// Touching edges count as meeting.
bool meets(const PlanRect& a, const PlanRect& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

PlanRect line_box(const std::vector<glm::dvec2>& line, double pad) {
    PlanRect r{glm::dvec2{std::numeric_limits<double>::infinity()}, glm::dvec2{-std::numeric_limits<double>::infinity()}};
    for (const glm::dvec2& p : line) {
        r.min = glm::min(r.min, p);
        r.max = glm::max(r.max, p);
    }
    return grow(r, pad);
}

double point_box_distance(glm::dvec2 q, glm::dvec2 h) {
    return glm::length(glm::dvec2{std::max(std::abs(q.x) - h.x, 0.0), std::max(std::abs(q.y) - h.y, 0.0)});
}

// Liang-Barsky: whether the piece a..b meets the box of half size h at the origin.
bool piece_meets_box(glm::dvec2 a, glm::dvec2 b, glm::dvec2 h) {
    const glm::dvec2 d = b - a;
    const std::array<std::pair<double, double>, 4> pairs{{
        {-d.x, a.x + h.x},
        {d.x, h.x - a.x},
        {-d.y, a.y + h.y},
        {d.y, h.y - a.y},
    }};
    double t0 = 0.0;
    double t1 = 1.0;
    for (const auto& [p, q] : pairs) {
        if (std::abs(p) < 1e-12) {
            if (q < 0.0) return false;
            continue;
        }
        const double r = q / p;
        if (p < 0.0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
        if (t0 > t1) return false;
    }
    return true;
}

double point_piece_distance(glm::dvec2 q, glm::dvec2 a, glm::dvec2 b) {
    return glm::distance(q, knotwork::closest_on_piece(a, b, q).point);
}

std::uint64_t segment_signature(const City& city, std::int64_t id) {
    engine::StableHasher h;
    for (const glm::dvec2& p : city.segment_line(id)) h.add_real(p.x).add_real(p.y);
    const RoadTypes::RoadType& type = city.segment_type(id);
    h.add_real(city.segment_width(id)).add_int(type.highway).add_int(type.footpath).add_int(city.segment_separated(id));
    return h.digest();
}

std::uint64_t node_signature(const City& city, std::int64_t id) {
    const glm::dvec2 p = city.node_position(id);
    return engine::stable_hash({p.x, p.y, city.node_width(id), static_cast<std::int64_t>(city.node_segments(id).size())});
}

// What a set was built for: a new or changed ground asks for a full build.
std::uint64_t terrain_stamp(const CityTerrain& t) {
    engine::StableHasher h;
    h.add_int(t.flat()).add_int(t.terrain_seed()).add_int(static_cast<std::int64_t>(t.heights().size()));
    for (std::uint8_t a : t.active()) h.add_int(a);
    return h.digest();
}

double end_clearance(const City& city, glm::dvec2 end) {
    for (std::int64_t n : city.nodes_near(end, CityPlots::END_CLEARANCE)) {
        if (city.node_segments(n).size() >= 2) return city.node_width(n) / 2.0 + CityPlots::PAVE + CityPlots::SETBACK;
    }
    return CityPlots::END_CLEARANCE;
}

// The marks of a rebuild: 32 m cells where decisions may have changed.
class Marks {
public:
    void add(glm::dvec2 p) {
        const int x = cell_of(p.x, CityPlots::MARK_CELL);
        const int y = cell_of(p.y, CityPlots::MARK_CELL);
        if (cells_.insert(cell_key(x, y)).second) {
            lo_x_ = std::min(lo_x_, x);
            hi_x_ = std::max(hi_x_, x);
            lo_y_ = std::min(lo_y_, y);
            hi_y_ = std::max(hi_y_, y);
        }
    }
    // Whether a mark lies in the cells x0..x1, y0..y1.
    bool any_in(int x0, int x1, int y0, int y1) const {
        if (cells_.empty() || x1 < lo_x_ || x0 > hi_x_ || y1 < lo_y_ || y0 > hi_y_) return false;
        const std::int64_t span = static_cast<std::int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
        if (span > static_cast<std::int64_t>(cells_.size())) {
            for (std::int64_t key : cells_) {
                const int x = key_x(key);
                const int y = key_y(key);
                if (x >= x0 && x <= x1 && y >= y0 && y <= y1) return true;
            }
            return false;
        }
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                if (cells_.contains(cell_key(x, y))) return true;
            }
        }
        return false;
    }
    // Whether a mark lies within one cell of the rectangle.
    bool near_rect(const PlanRect& r) const {
        // Far from every mark: decided without a cell index.
        if (cells_.empty() || r.max.x < (lo_x_ - 1) * CityPlots::MARK_CELL || r.min.x >= (hi_x_ + 2) * CityPlots::MARK_CELL ||
            r.max.y < (lo_y_ - 1) * CityPlots::MARK_CELL || r.min.y >= (hi_y_ + 2) * CityPlots::MARK_CELL) {
            return false;
        }
        return any_in(cell_of(r.min.x, CityPlots::MARK_CELL) - 1, cell_of(r.max.x, CityPlots::MARK_CELL) + 1,
                      cell_of(r.min.y, CityPlots::MARK_CELL) - 1, cell_of(r.max.y, CityPlots::MARK_CELL) + 1);
    }
    // Whether a mark lies in the point's cell or the eight around it.
    bool around(glm::dvec2 p) const {
        const int x = cell_of(p.x, CityPlots::MARK_CELL);
        const int y = cell_of(p.y, CityPlots::MARK_CELL);
        return any_in(x - 1, x + 1, y - 1, y + 1);
    }

private:
    absl::flat_hash_set<std::int64_t> cells_;  // membership only, never iterated for a result
    int lo_x_ = std::numeric_limits<int>::max();
    int hi_x_ = std::numeric_limits<int>::min();
    int lo_y_ = std::numeric_limits<int>::max();
    int hi_y_ = std::numeric_limits<int>::min();
};

}  // namespace

// ---------------------------------------------------------------- private parts

struct CityPlots::Grid {
    struct Slot {
        std::int64_t segment = 0;
        std::int32_t position = 0;
        glm::dvec2 centre{0.0};
    };
    absl::flat_hash_map<std::int64_t, std::vector<Slot>> cells;

    void add(std::int64_t segment, std::int32_t position, glm::dvec2 centre) {
        cells[key_of(centre)].push_back(Slot{segment, position, centre});
    }
    void remove(std::int64_t segment, std::int32_t position, glm::dvec2 centre) {
        auto it = cells.find(key_of(centre));
        if (it == cells.end()) return;
        auto& slots = it->second;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            if (slots[k].segment == segment && slots[k].position == position) {
                slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
        if (slots.empty()) cells.erase(it);
    }
};

// A segment's candidate plots, with the decision of each: its position in the
// segment's run of plots, or -1 when another plot took its place.
struct CityPlots::Candidates {
    std::vector<glm::dvec2> centre;
    std::vector<glm::dvec2> front;
    std::vector<std::int32_t> position;
};

CityPlots::CityPlots() : grid_(std::make_unique<Grid>()) {}
CityPlots::~CityPlots() = default;

const CityPlots::Record* CityPlots::record(std::int64_t id) const {
    auto it = std::lower_bound(records_.begin(), records_.end(), id,
                               [](const Record& r, std::int64_t v) { return r.id < v; });
    return it != records_.end() && it->id == id ? &*it : nullptr;
}

std::int32_t CityPlots::resolve(const Entry& e) const {
    const Record* r = record(e.segment);
    if (r == nullptr || e.position < 0 || e.position >= r->count) return -1;
    return r->first + e.position;
}

CityPlots::Grid& CityPlots::grid() const {
    if (!grid_) fill_grid();
    return *grid_;
}

void CityPlots::fill_grid() const {
    grid_ = std::make_unique<Grid>();
    for (const Record& r : records_) {
        for (std::int32_t k = 0; k < r.count; ++k) grid_->add(r.id, k, centre[static_cast<std::size_t>(r.first + k)]);
    }
}

template <typename Fn>
void CityPlots::visit_near(glm::dvec2 p, double radius, Fn&& fn) const {
    const Grid& g = grid();
    const double r = radius + HALF_DIAGONAL;
    if (!(r >= 0.0)) return;
    const int x0 = cell_of(p.x - r, CELL);
    const int x1 = cell_of(p.x + r, CELL);
    const int y0 = cell_of(p.y - r, CELL);
    const int y1 = cell_of(p.y + r, CELL);
    const std::int64_t span = static_cast<std::int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
    if (span > static_cast<std::int64_t>(g.cells.size())) {
        for (const auto& [key, slots] : g.cells) {
            const int cx = key_x(key);
            const int cy = key_y(key);
            if (cx < x0 || cx > x1 || cy < y0 || cy > y1) continue;
            for (const Grid::Slot& s : slots) fn(s);
        }
        return;
    }
    for (int cx = x0; cx <= x1; ++cx) {
        for (int cy = y0; cy <= y1; ++cy) {
            auto it = g.cells.find(cell_key(cx, cy));
            if (it == g.cells.end()) continue;
            for (const Grid::Slot& s : it->second) fn(s);
        }
    }
}

// ---------------------------------------------------------------- queries

std::vector<std::int32_t> CityPlots::near(glm::dvec2 p, double radius) const {
    std::vector<std::int32_t> out;
    visit_near(p, radius, [&](const Grid::Slot& s) {
        const std::int32_t i = resolve(Entry{s.segment, s.position});
        if (i >= 0) out.push_back(i);
    });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::int32_t CityPlots::at(glm::dvec2 p) const {
    for (std::int32_t i : near(p, 1.0)) {
        if (contains(centre[static_cast<std::size_t>(i)], front[static_cast<std::size_t>(i)], size(), p)) return i;
    }
    return -1;
}

std::vector<std::int32_t> CityPlots::within(glm::dvec2 p, double radius) const {
    std::vector<std::int32_t> out;
    for (std::int32_t i : near(p, radius + DEPTH)) {
        if (glm::distance(centre[static_cast<std::size_t>(i)], p) <= radius) out.push_back(i);
    }
    return out;
}

std::vector<std::int32_t> CityPlots::of_segment(std::int64_t id) const {
    std::vector<std::int32_t> out;
    if (const Record* r = record(id)) {
        for (std::int32_t k = 0; k < r->count; ++k) out.push_back(r->first + k);
    }
    return out;
}

CityPlots::Corners CityPlots::plot_corners(std::int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= count()) return {};
    return corners(centre[static_cast<std::size_t>(i)], front[static_cast<std::size_t>(i)], size());
}

std::vector<CityPlots::Cell> CityPlots::cells(std::int32_t i, double cell_size) const {
    std::vector<Cell> out;
    if (i < 0 || static_cast<std::size_t>(i) >= count() || !(cell_size > 0.0)) return out;
    const glm::dvec2 c = centre[static_cast<std::size_t>(i)];
    const glm::dvec2 f = front[static_cast<std::size_t>(i)];
    const int x0 = cell_of(c.x - HALF_DIAGONAL, cell_size);
    const int x1 = cell_of(c.x + HALF_DIAGONAL, cell_size);
    const int y0 = cell_of(c.y - HALF_DIAGONAL, cell_size);
    const int y1 = cell_of(c.y + HALF_DIAGONAL, cell_size);
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            if (contains(c, f, size(), {(x + 0.5) * cell_size, (y + 0.5) * cell_size})) out.push_back(Cell{x, y});
        }
    }
    return out;
}

// ---------------------------------------------------------------- box geometry

CityPlots::Corners CityPlots::corners(glm::dvec2 c, glm::dvec2 f, glm::dvec2 s) {
    const glm::dvec2 a = axis(f) * (s.x / 2.0);
    const glm::dvec2 b = f * (s.y / 2.0);
    return {c - a - b, c + a - b, c + a + b, c - a + b};
}

glm::dvec2 CityPlots::local(glm::dvec2 c, glm::dvec2 f, glm::dvec2 p) {
    const glm::dvec2 d = p - c;
    return {glm::dot(d, axis(f)), glm::dot(d, f)};
}

bool CityPlots::contains(glm::dvec2 c, glm::dvec2 f, glm::dvec2 s, glm::dvec2 p) {
    const glm::dvec2 l = local(c, f, p);
    return std::abs(l.x) <= s.x / 2.0 && std::abs(l.y) <= s.y / 2.0;
}

bool CityPlots::overlap(glm::dvec2 c1, glm::dvec2 f1, glm::dvec2 s1, glm::dvec2 c2, glm::dvec2 f2, glm::dvec2 s2) {
    const glm::dvec2 d = c2 - c1;
    if (glm::length(d) >= (glm::length(s1) + glm::length(s2)) / 2.0) return false;
    const glm::dvec2 a1 = axis(f1);
    const glm::dvec2 a2 = axis(f2);
    for (const glm::dvec2& x : {a1, f1, a2, f2}) {
        const double r1 = s1.x / 2.0 * std::abs(glm::dot(a1, x)) + s1.y / 2.0 * std::abs(glm::dot(f1, x));
        const double r2 = s2.x / 2.0 * std::abs(glm::dot(a2, x)) + s2.y / 2.0 * std::abs(glm::dot(f2, x));
        if (std::abs(glm::dot(d, x)) >= r1 + r2 - EPS) return false;
    }
    return true;
}

double CityPlots::line_distance(std::span<const glm::dvec2> line, glm::dvec2 c, glm::dvec2 f, glm::dvec2 s) {
    const glm::dvec2 h = s / 2.0;
    double best = std::numeric_limits<double>::infinity();
    if (line.size() == 1) return point_box_distance(local(c, f, line[0]), h);
    const std::array<glm::dvec2, 4> box{{{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}}};
    for (std::size_t i = 1; i < line.size(); ++i) {
        const glm::dvec2 a = local(c, f, line[i - 1]);
        const glm::dvec2 b = local(c, f, line[i]);
        if (piece_meets_box(a, b, h)) return 0.0;
        double d = std::min(point_box_distance(a, h), point_box_distance(b, h));
        for (const glm::dvec2& k : box) d = std::min(d, point_piece_distance(k, a, b));
        best = std::min(best, d);
    }
    return best;
}

bool CityPlots::road_clear(const City& city, glm::dvec2 c, glm::dvec2 f, glm::dvec2 s) {
    const double half = glm::length(s) / 2.0;
    const double reach = half + 20.0;
    for (std::int64_t id : city.segments_near(c, reach)) {
        const std::vector<glm::dvec2>& line = city.segment_line(id);
        const double limit = city.segment_width(id) / 2.0 + PAVE - EPS;
        if (RoadSnapper::distance_to_line(line, c) - half >= limit) continue;
        if (line_distance(line, c, f, s) < limit) return false;
    }
    for (std::int64_t n : city.nodes_near(c, reach)) {
        const glm::dvec2 l = local(c, f, city.node_position(n));
        if (point_box_distance(l, s / 2.0) < city.node_width(n) / 2.0 + PAVE - EPS) return false;
    }
    return true;
}

double CityPlots::margin() { return RoadTypes::max_width() / 2.0 + 2.0 * PAVE + SETBACK + DEPTH / 2.0 + HALF_DIAGONAL + 1.0; }

double CityPlots::reach() { return RoadTypes::max_width() / 2.0 + PAVE + SETBACK + DEPTH / 2.0 + HALF_DIAGONAL; }

// ---------------------------------------------------------------- building

namespace {

// The candidate plots of one segment, without decisions.
void segment_candidates(const City& city, std::int64_t id, std::vector<glm::dvec2>& centres,
                        std::vector<glm::dvec2>& fronts) {
    const std::vector<glm::dvec2>& line = city.segment_line(id);
    if (line.size() < 2) return;
    const RoadTypes::RoadType& type = city.segment_type(id);
    if (type.highway || type.footpath || city.segment_separated(id)) return;
    const double off = city.segment_width(id) / 2.0 + CityPlots::PAVE + CityPlots::SETBACK + CityPlots::DEPTH / 2.0;
    const double start = end_clearance(city, line.front());
    const double end = end_clearance(city, line.back());
    const knotwork::TrafficPolyline poly(line);
    const double usable = poly.length() - start - end;
    const double slots = std::floor(usable / CityPlots::FRONTAGE);
    if (!(slots > 0.0)) return;
    const int n = static_cast<int>(std::min(slots, 1e6));
    const double half = city.map_half();
    const glm::dvec2 sz = CityPlots::size();
    for (int i = 0; i < n; ++i) {
        const double s = start + (usable - CityPlots::FRONTAGE * n) / 2.0 + (i + 0.5) * CityPlots::FRONTAGE;
        const glm::dvec4 pose = poly.pose_at(s);
        const glm::dvec2 p{pose.x, pose.y};
        const glm::dvec2 l{-pose.w, pose.z};
        for (double side : {1.0, -1.0}) {
            const glm::dvec2 c = p + l * (side * off);
            const glm::dvec2 f = -l * side;
            const CityPlots::Corners k = CityPlots::corners(c, f, sz);
            bool inside = true;
            for (const glm::dvec2& q : k) inside = inside && std::abs(q.x) <= half && std::abs(q.y) <= half;
            if (!inside) continue;
            const std::array<glm::dvec2, 5> points{k[0], k[1], k[2], k[3], c};
            if (!city.terrain.buildable_points(points)) continue;
            if (!CityPlots::road_clear(city, c, f, sz)) continue;
            centres.push_back(c);
            fronts.push_back(f);
        }
    }
}

std::vector<std::int64_t> sorted_unique(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> out = ids;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

std::unique_ptr<CityPlots> CityPlots::build(const City& city) { return rebuild(city, nullptr, nullptr, nullptr); }

std::unique_ptr<CityPlots> CityPlots::rebuild(const City& city, CityPlots* old,
                                              const std::vector<std::int64_t>* changed_segments,
                                              const std::vector<std::int64_t>* changed_nodes) {
    auto set = std::make_unique<CityPlots>();
    set->terrain_stamp_ = terrain_stamp(city.terrain);
    set->map_half_ = city.map_half();
    const bool full = old == nullptr || old->spent_ || old->terrain_stamp_ != set->terrain_stamp_ ||
                      old->map_half_ != set->map_half_;
    set->full = full;
    const bool listed = !full && changed_segments != nullptr && changed_nodes != nullptr;
    const std::vector<std::int64_t> seg_list = listed ? sorted_unique(*changed_segments) : std::vector<std::int64_t>{};
    const std::vector<std::int64_t> node_list = listed ? sorted_unique(*changed_nodes) : std::vector<std::int64_t>{};
    const std::vector<std::int64_t>& current = city.segment_ids();
    auto old_record = [&](std::int64_t id) -> const Record* { return full ? nullptr : old->record(id); };

    // Node signatures.
    if (listed) {
        set->node_signatures_ = old->node_signatures_;
        auto& sigs = set->node_signatures_;
        for (std::int64_t n : node_list) {
            auto it = std::lower_bound(sigs.begin(), sigs.end(), n, [](const auto& e, std::int64_t v) { return e.first < v; });
            const bool has = it != sigs.end() && it->first == n;
            if (city.node_segments(n).empty()) {
                if (has) sigs.erase(it);
            } else if (has) {
                it->second = node_signature(city, n);
            } else {
                sigs.insert(it, {n, node_signature(city, n)});
            }
        }
    } else {
        for (std::int64_t n : city.node_ids()) {
            if (!city.node_segments(n).empty()) set->node_signatures_.emplace_back(n, node_signature(city, n));
        }
    }

    // Segment signatures: when listed, those of the changed segments that are
    // still there (beside seg_list); otherwise all, beside `current`.
    std::vector<std::uint64_t> listed_sigs(seg_list.size(), 0);
    std::vector<std::uint64_t> all_sigs;
    for (std::size_t k = 0; k < seg_list.size(); ++k) {
        if (std::binary_search(current.begin(), current.end(), seg_list[k])) listed_sigs[k] = segment_signature(city, seg_list[k]);
    }
    if (!listed) {
        all_sigs.reserve(current.size());
        for (std::int64_t id : current) all_sigs.push_back(segment_signature(city, id));
    }
    // A current segment's signature, given its place in `current` and its old record.
    auto signature = [&](std::size_t k, const Record* r) {
        if (!listed) return all_sigs[k];
        auto it = std::lower_bound(seg_list.begin(), seg_list.end(), current[k]);
        if (it != seg_list.end() && *it == current[k]) return listed_sigs[static_cast<std::size_t>(it - seg_list.begin())];
        return r ? r->signature : segment_signature(city, current[k]);
    };

    // Changed areas and marks.
    std::vector<PlanRect> areas;
    Marks marks;
    std::vector<const Record*> removed;
    if (!full) {
        auto mark_old = [&](const Record& r) {
            for (const glm::dvec2& c : r.candidates->centre) marks.add(c);
        };
        auto check_segment = [&](std::size_t k) {
            const std::int64_t id = current[k];
            const Record* r = old_record(id);
            if (r && r->signature == signature(k, r)) return;
            areas.push_back(line_box(city.segment_line(id), city.segment_width(id) / 2.0));
            if (r) {
                areas.push_back(r->box);
                mark_old(*r);
            }
        };
        if (listed) {
            for (std::int64_t id : seg_list) {
                auto it = std::lower_bound(current.begin(), current.end(), id);
                if (it != current.end() && *it == id) {
                    check_segment(static_cast<std::size_t>(it - current.begin()));
                } else if (const Record* r = old_record(id)) {
                    removed.push_back(r);
                }
            }
        } else {
            for (std::size_t k = 0; k < current.size(); ++k) check_segment(k);
            for (const Record& r : old->records_) {
                if (!std::binary_search(current.begin(), current.end(), r.id)) removed.push_back(&r);
            }
        }
        for (const Record* r : removed) {
            areas.push_back(r->box);
            mark_old(*r);
        }
        auto check_node = [&](std::int64_t n, std::uint64_t sig) {
            const auto& before = old->node_signatures_;
            auto it = std::lower_bound(before.begin(), before.end(), n, [](const auto& e, std::int64_t v) { return e.first < v; });
            if (it != before.end() && it->first == n && it->second == sig) return;
            const glm::dvec2 p = city.node_position(n);
            areas.push_back(grow(PlanRect{p, p}, city.node_width(n) / 2.0));
        };
        const auto& now = set->node_signatures_;
        if (listed) {
            for (std::int64_t n : node_list) {
                auto it = std::lower_bound(now.begin(), now.end(), n, [](const auto& e, std::int64_t v) { return e.first < v; });
                if (it != now.end() && it->first == n) check_node(n, it->second);
            }
        } else {
            for (const auto& [n, sig] : now) check_node(n, sig);
        }
        const double m = margin();
        for (const PlanRect& a : areas) set->changed.push_back(grow(a, m));
    }

    // The grid: moved on from the old set, or a fresh one.
    std::unique_ptr<Grid> grid;
    if (full) {
        grid = std::make_unique<Grid>();
    } else {
        old->grid();
        grid = std::move(old->grid_);
        for (const Record* r : removed) {
            for (std::int32_t k = 0; k < r->count; ++k) {
                grid->remove(r->id, k, old->centre[static_cast<std::size_t>(r->first + k)]);
            }
        }
    }
    set->grid_ = std::move(grid);
    Grid& g = *set->grid_;

    // Whether a candidate collides with a plot already chosen.
    const glm::dvec2 sz = size();
    auto collides = [&](glm::dvec2 c, glm::dvec2 f) {
        bool hit = false;
        set->visit_near(c, HALF_DIAGONAL * 2.0 - HALF_DIAGONAL, [&](const Grid::Slot& s) {
            if (hit || glm::distance(s.centre, c) >= 2.0 * HALF_DIAGONAL) return;
            const std::int32_t i = set->resolve(Entry{s.segment, s.position});
            if (i < 0) return;
            hit = overlap(s.centre, set->front[static_cast<std::size_t>(i)], sz, c, f, sz);
        });
        return hit;
    };

    const double copy_growth = reach();
    const double grown_by = margin();
    set->records_.reserve(current.size());
    if (!full) {
        set->centre.reserve(old->centre.size());
        set->front.reserve(old->front.size());
        set->segment.reserve(old->segment.size());
    }
    // Copied plots are gathered into runs of the old set and appended run by
    // run: before any plot is decided anew, and at the end.
    std::size_t placed = set->centre.size();  // plots of the new set, the gathered run included
    std::int32_t run_from = 0;                // the gathered run: old start and length
    std::int32_t run_length = 0;
    auto flush = [&] {
        if (run_length == 0) return;
        const auto from = static_cast<std::ptrdiff_t>(run_from);
        const auto to = from + run_length;
        const auto start = static_cast<std::int32_t>(set->centre.size());
        set->centre.insert(set->centre.end(), old->centre.begin() + from, old->centre.begin() + to);
        set->front.insert(set->front.end(), old->front.begin() + from, old->front.begin() + to);
        set->segment.insert(set->segment.end(), old->segment.begin() + from, old->segment.begin() + to);
        auto& runs = set->copied;
        const std::size_t n = runs.size();
        if (n >= 3 && runs[n - 3] + runs[n - 1] == start && runs[n - 2] + runs[n - 1] == run_from) {
            runs[n - 1] += run_length;
        } else {
            runs.insert(runs.end(), {start, run_from, run_length});
        }
        run_length = 0;
    };
    std::vector<Record>::iterator old_cursor;
    if (!full) old_cursor = old->records_.begin();
    for (std::size_t k = 0; k < current.size(); ++k) {
        const std::int64_t id = current[k];
        Record* r = nullptr;
        if (!full) {
            while (old_cursor != old->records_.end() && old_cursor->id < id) ++old_cursor;
            if (old_cursor != old->records_.end() && old_cursor->id == id) r = &*old_cursor;
        }
        const std::uint64_t sig = signature(k, r);
        bool reusable = r != nullptr && r->signature == sig;
        if (reusable) {
            const PlanRect grown = grow(r->box, grown_by);
            for (const PlanRect& a : areas) {
                if (meets(grown, a)) {
                    reusable = false;
                    break;
                }
            }
        }
        // The box grown by the plots' reach beyond half the width: the line's
        // bounds grown by the reach.
        if (reusable && !marks.near_rect(grow(r->bounds, copy_growth))) {
            // Copied whole: its grid entries stay where they are.
            if (r->count > 0) {
                if (run_length > 0 && run_from + run_length != r->first) flush();
                if (run_length == 0) run_from = r->first;
                run_length += r->count;
            }
            // Moved, not copied: the old set is done with its candidates.
            Record carried = std::move(*r);
            carried.first = static_cast<std::int32_t>(placed);
            placed += static_cast<std::size_t>(carried.count);
            set->records_.push_back(std::move(carried));
            continue;
        }
        flush();
        const auto first = static_cast<std::int32_t>(set->centre.size());
        if (r != nullptr) {
            for (std::int32_t j = 0; j < r->count; ++j) {
                g.remove(id, j, old->centre[static_cast<std::size_t>(r->first + j)]);
            }
        }
        std::shared_ptr<const Candidates> cands;
        if (reusable) {
            cands = r->candidates;
        } else {
            auto fresh = std::make_shared<Candidates>();
            segment_candidates(city, id, fresh->centre, fresh->front);
            for (const glm::dvec2& c : fresh->centre) marks.add(c);
            cands = std::move(fresh);
        }
        const PlanRect bounds = line_box(city.segment_line(id), 0.0);
        set->records_.push_back(Record{id, sig, bounds, grow(bounds, city.segment_width(id) / 2.0), first, 0, nullptr});
        std::vector<std::int32_t> positions(cands->centre.size(), -1);
        for (std::size_t j = 0; j < cands->centre.size(); ++j) {
            const glm::dvec2 c = cands->centre[j];
            const glm::dvec2 f = cands->front[j];
            bool accept = false;
            if (reusable && !marks.around(c)) {
                accept = cands->position[j] >= 0;
            } else {
                accept = !collides(c, f);
                if (reusable && accept != (cands->position[j] >= 0)) marks.add(c);
            }
            if (!accept) continue;
            Record& mine = set->records_.back();
            positions[j] = mine.count;
            set->centre.push_back(c);
            set->front.push_back(f);
            set->segment.push_back(id);
            g.add(id, mine.count, c);
            ++mine.count;
            ++placed;
        }
        if (reusable && positions == cands->position) {
            set->records_.back().candidates = cands;
        } else {
            auto decided = std::make_shared<Candidates>();
            decided->centre = cands->centre;
            decided->front = cands->front;
            decided->position = std::move(positions);
            set->records_.back().candidates = std::move(decided);
        }
    }
    flush();
    if (!full) old->spent_ = true;
    return set;
}

}  // namespace quarrow
