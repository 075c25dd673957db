/*
 * Lays building plots along both sides of the roads and answers where they are. Segments are
 * decided in ascending id, and a candidate plot is taken unless it overlaps one chosen before it,
 * so lower ids win. A rebuild compares signatures with the old set, marks the places where a
 * decision may differ and decides again only the segments those marks or changed areas reach. The
 * result is stored in blocks of records, and blocks without a decided or removed segment are
 * shared with the old set. The old set hands over its indexes on the way and is spent afterwards.
 */
#include "app/city/city_plots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <optional>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "app/city/roads/road_types.hpp"
#include "engine/core/stable_hash.hpp"
#include "knotwork/cell_key.hpp"
#include "knotwork/id_grid.hpp"
#include "knotwork/plan_geometry.hpp"
#include "knotwork/sorted_ids.hpp"
#include "knotwork/traffic_polyline.hpp"

namespace quarrow {
namespace {

using knotwork::cell_index;
using knotwork::cell_key;
using knotwork::cell_key_x;
using knotwork::cell_key_y;

// A plot is filed under the cell of its centre alone, so adding and removing must use the very
// same centre.
std::int64_t key_of(glm::dvec2 p) { return cell_key(cell_index(p.x, CityPlots::CELL), cell_index(p.y, CityPlots::CELL)); }

PlanRect grow(const PlanRect& r, double by) { return {r.min - glm::dvec2{by}, r.max + glm::dvec2{by}}; }

// Touching edges count as meeting.
bool meets(const PlanRect& a, const PlanRect& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

PlanRect line_box(const std::vector<glm::dvec2>& line, double pad) {
    // An empty line leaves this box inside out and infinite; growing it changes nothing, it meets
    // no other box, and Reach::under finds no cells for it.
    PlanRect r{glm::dvec2{std::numeric_limits<double>::infinity()}, glm::dvec2{-std::numeric_limits<double>::infinity()}};
    for (const glm::dvec2& p : line) {
        r.min = glm::min(r.min, p);
        r.max = glm::max(r.max, p);
    }
    return grow(r, pad);
}

// q is in the box's own frame and h is its half size; a point inside has distance 0. For q = (5,
// 1) and h = (3, 2) the overshoot is (2, 0), so the distance is 2.
double point_box_distance(glm::dvec2 q, glm::dvec2 h) {
    return glm::length(glm::dvec2{std::max(std::abs(q.x) - h.x, 0.0), std::max(std::abs(q.y) - h.y, 0.0)});
}

// Liang-Barsky: whether the piece a..b meets the box of half size h at the origin.
bool piece_meets_box(glm::dvec2 a, glm::dvec2 b, glm::dvec2 h) {
    const glm::dvec2 d = b - a;
    // Each pair (p, q) stands for one side of the box: the point at fraction t along the piece is
    // within that side while p * t <= q.
    const std::array<std::pair<double, double>, 4> pairs{{
        {-d.x, a.x + h.x},
        {d.x, h.x - a.x},
        {-d.y, a.y + h.y},
        {d.y, h.y - a.y},
    }};
    double t0 = 0.0;
    double t1 = 1.0;
    for (const auto& [p, q] : pairs) {
        // The piece runs parallel to this side, so it is either outside it for its whole length or
        // not limited by it.
        if (std::abs(p) < 1e-12) {
            if (q < 0.0) return false;
            continue;
        }
        const double r = q / p;
        // A negative p means the piece enters across this side, a positive one that it leaves.
        // From (-4, 0) to (4, 0) with h = (2, 2), it enters at 0.25 and leaves at 0.75, so it
        // meets the box.
        if (p < 0.0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
        if (t0 > t1) return false;
    }
    return true;
}

// Covers what segment_candidates reads of the segment itself: line, width, type flags and
// separation. A new property that affects plots has to be added here, or a rebuild will keep the
// old plots. Changes in the surroundings come in through the areas instead.
std::uint64_t segment_signature(const City& city, knotwork::SegmentId id) {
    engine::StableHasher h;
    for (const glm::dvec2& p : city.segment_line(id)) h.add_real(p.x).add_real(p.y);
    const RoadTypes::RoadType& type = city.segment_type(id);
    h.add_real(city.segment_width(id)).add_int(type.highway).add_int(type.footpath).add_int(city.segment_separated(id));
    return h.digest();
}

// The number of segments belongs here because end_clearance treats a node with two or more
// segments differently from a dead end.
std::uint64_t node_signature(const City& city, knotwork::NodeId id) {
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

// Length to keep free at a road's end: at a node joining two or more segments it follows from the
// node's width, elsewhere it is the fixed END_CLEARANCE.
double end_clearance(const City& city, glm::dvec2 end) {
    for (const knotwork::NodeId n : city.nodes_near(end, CityPlots::END_CLEARANCE)) {
        if (city.node_segments(n).size() >= 2) return city.node_width(n) / 2.0 + CityPlots::PAVE + CityPlots::SETBACK;
    }
    return CityPlots::END_CLEARANCE;
}

// The marks of a rebuild: 32 m cells where decisions may have changed.
class Marks {
public:
    void add(glm::dvec2 p) {
        const int x = cell_index(p.x, CityPlots::MARK_CELL);
        const int y = cell_index(p.y, CityPlots::MARK_CELL);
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
        // Takes the shorter way: a range of 100 cells with 7 marks walks the marks, while a range
        // of 9 cells probes each cell.
        if (span > static_cast<std::int64_t>(cells_.size())) {
            for (std::int64_t key : cells_) {
                const int x = cell_key_x(key);
                const int y = cell_key_y(key);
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
        // One more cell on each side matches what around sees. With 32 m cells, a mark in cell 3
        // counts for a rectangle starting at 159 (cell 4) but not for one starting at 160 (cell
        // 5).
        return any_in(cell_index(r.min.x, CityPlots::MARK_CELL) - 1, cell_index(r.max.x, CityPlots::MARK_CELL) + 1,
                      cell_index(r.min.y, CityPlots::MARK_CELL) - 1, cell_index(r.max.y, CityPlots::MARK_CELL) + 1);
    }
    // Whether a mark lies in the point's cell or the eight around it.
    bool around(glm::dvec2 p) const {
        // Sees every mark up to one cell size away on both axes. Plots can collide only when their
        // centres are closer than two half diagonals, so MARK_CELL must not be smaller than that.
        const int x = cell_index(p.x, CityPlots::MARK_CELL);
        const int y = cell_index(p.y, CityPlots::MARK_CELL);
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
    // Names a plot by its segment and its position in that segment's run rather than by plot
    // index: indexes shift when an earlier segment gains or loses plots, while a slot stays valid
    // until its own segment is decided again.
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
        // The cell is looked up from the centre and the slot by segment and position; a slot that
        // is not there is ignored.
        auto it = cells.find(key_of(centre));
        if (it == cells.end()) return;
        auto& slots = it->second;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            if (slots[k].segment == segment && slots[k].position == position) {
                slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
        // Dropping empty cells keeps the size of the map equal to the number of occupied cells,
        // which visit_near uses to choose how to search.
        if (slots.empty()) cells.erase(it);
    }
};

// Segments by the coarse cells that a change or a mark reaching their plots
// could lie in: every cell under the record's box grown by the margin and by
// two mark cells (a mark counts within one cell of the grown line bounds).
// Handed on from set to set with the grid.
struct CityPlots::Reach {
    static constexpr double CELL = 128.0;
    knotwork::IdGrid cells{CELL};

    // The cells under r; none for a box of nothing.
    knotwork::IdGrid::Cells under(const PlanRect& r) const {
        // Written as a negated comparison so that NaN bounds are turned away as well.
        if (!(r.min.x <= r.max.x && r.min.y <= r.max.y) || !std::isfinite(r.min.x) || !std::isfinite(r.min.y) ||
            !std::isfinite(r.max.x) || !std::isfinite(r.max.y)) {
            return {};  // a box of nothing meets nothing
        }
        return cells.cells_of(r.min, r.max);
    }
    // The margin is built into the filing, so a lookup uses the bare changed area or mark. Removal
    // must be given the box the segment was filed with, or entries stay behind in other cells.
    static PlanRect around(const PlanRect& box) { return grow(box, margin() + 2.0 * MARK_CELL); }
    void add(std::int64_t id, const PlanRect& box) { cells.insert(id, under(around(box))); }
    void remove(std::int64_t id, const PlanRect& box) { cells.erase(id, under(around(box))); }
    // The ids filed in the cells under r.
    template <typename Fn>
    void visit(const PlanRect& r, Fn&& fn) const {
        cells.visit(under(r), fn);
    }
};

// A segment's candidate plots, with the decision of each: its position in the
// segment's run of plots, or -1 when another plot took its place.
struct CityPlots::Candidates {
    // Three parallel lists. Records of successive sets share one object through a pointer to
    // const, so a changed decision needs a new object.
    std::vector<glm::dvec2> centre;
    std::vector<glm::dvec2> front;
    std::vector<std::int32_t> position;
};

// The three views refer to this very set and read through its blocks, so they depend on its
// address.
CityPlots::CityPlots()
    : centre(*this, &Block::centre), front(*this, &Block::front), segment(*this, &Block::segment),
      grid_(std::make_unique<Grid>()) {}
// Defined here, where the private parts held by unique_ptr are complete types.
CityPlots::~CityPlots() = default;

CityPlots::Place CityPlots::locate(std::int64_t id) const {
    // Finds the last block whose first id is not above the id, then searches its records. With
    // first ids 10, 40 and 90, id 55 can only be in the second block. Both searches rely on
    // ascending ids; an unknown id gives an empty place.
    auto b = std::upper_bound(first_ids_.begin(), first_ids_.end(), id);
    if (b == first_ids_.begin()) return {};
    const auto k = static_cast<std::size_t>(b - first_ids_.begin() - 1);
    const std::vector<Record>& records = blocks_[k]->records;
    auto it = std::lower_bound(records.begin(), records.end(), id, [](const Record& r, std::int64_t v) { return r.id < v; });
    if (it == records.end() || it->id != id) return {};
    return {k, &*it};
}

std::int32_t CityPlots::resolve(const Entry& e) const {
    const Place at = locate(e.segment);
    if (at.record == nullptr || e.position < 0 || e.position >= at.record->count) return -1;
    // A block starting at plot 300 with a record whose first is 12 puts position 3 at index 315. A
    // segment that is gone or a position past its run gives -1.
    return starts_[at.block] + at.record->first + e.position;
}

// Blocks without plots share their start with the next block, and the last of them owns the index:
// with starts 0, 120, 120, 250, plot 120 is in block 2. The index must lie within the set.
std::size_t CityPlots::block_at(const std::vector<std::int32_t>& starts, std::size_t i) {
    const auto it = std::upper_bound(starts.begin(), starts.end(), static_cast<std::int64_t>(i),
                                     [](std::int64_t v, std::int32_t start) { return v < start; });
    return static_cast<std::size_t>(it - starts.begin() - 1);
}

std::size_t CityPlots::block_of(std::size_t i) const { return block_at(starts_, i); }

CityPlots::Grid& CityPlots::grid() const {
    // A rebuild moves the grid out of the old set; should that set be asked again, it fills a new
    // grid from its blocks.
    if (!grid_) fill_grid();
    return *grid_;
}

void CityPlots::fill_grid() const {
    grid_ = std::make_unique<Grid>();
    for (const std::shared_ptr<const Block>& b : blocks_) {
        for (const Record& r : b->records) {
            for (std::int32_t k = 0; k < r.count; ++k) grid_->add(r.id, k, b->centre[static_cast<std::size_t>(r.first + k)]);
        }
    }
}

template <typename Fn>
void CityPlots::visit_near(glm::dvec2 p, double radius, Fn&& fn) const {
    // Hands over every slot in the cells touched by a square around the point, so some lie beyond
    // the radius and the callers test further. The radius is widened by half a diagonal because
    // plots are filed by centre but reach farther.
    const Grid& g = grid();
    const double r = radius + HALF_DIAGONAL;
    if (!(r >= 0.0)) return;
    const int x0 = cell_index(p.x - r, CELL);
    const int x1 = cell_index(p.x + r, CELL);
    const int y0 = cell_index(p.y - r, CELL);
    const int y1 = cell_index(p.y + r, CELL);
    const std::int64_t span = static_cast<std::int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
    // For a range with more cells than are occupied, walking the occupied ones is shorter and
    // bounds the cost of a large radius.
    if (span > static_cast<std::int64_t>(g.cells.size())) {
        for (const auto& [key, slots] : g.cells) {
            const int cx = cell_key_x(key);
            const int cy = cell_key_y(key);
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
    // The grid yields slots in no fixed order; sorting makes the result the same every time and
    // lets callers such as at prefer the lowest index.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::int32_t CityPlots::at(glm::dvec2 p) const {
    // The half diagonal added by the search already brings in every plot that could cover the
    // point, so a small radius is enough. On a shared edge the lowest index wins.
    for (std::int32_t i : near(p, 1.0)) {
        if (contains(centre[static_cast<std::size_t>(i)], front[static_cast<std::size_t>(i)], size(), p)) return i;
    }
    return -1;
}

std::vector<std::int32_t> CityPlots::within(glm::dvec2 p, double radius) const {
    std::vector<std::int32_t> out;
    for (std::int32_t i : near(p, radius + DEPTH)) {
        // Counts by the centre, not by the nearest edge.
        if (glm::distance(centre[static_cast<std::size_t>(i)], p) <= radius) out.push_back(i);
    }
    return out;
}

std::vector<std::int32_t> CityPlots::of_segment(std::int64_t id) const {
    std::vector<std::int32_t> out;
    const Place at = locate(id);
    if (at.record != nullptr) {
        for (std::int32_t k = 0; k < at.record->count; ++k) out.push_back(starts_[at.block] + at.record->first + k);
    }
    return out;
}

CityPlots::Corners CityPlots::plot_corners(std::int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= count()) return {};
    return corners(centre[static_cast<std::size_t>(i)], front[static_cast<std::size_t>(i)], size());
}

std::vector<CityPlots::Cell> CityPlots::cells(std::int32_t i, double cell_size) const {
    std::vector<Cell> out;
    // The negated comparison also turns away a NaN cell size.
    if (i < 0 || static_cast<std::size_t>(i) >= count() || !(cell_size > 0.0)) return out;
    const glm::dvec2 c = centre[static_cast<std::size_t>(i)];
    const glm::dvec2 f = front[static_cast<std::size_t>(i)];
    const int x0 = cell_index(c.x - HALF_DIAGONAL, cell_size);
    const int x1 = cell_index(c.x + HALF_DIAGONAL, cell_size);
    const int y0 = cell_index(c.y - HALF_DIAGONAL, cell_size);
    const int y1 = cell_index(c.y + HALF_DIAGONAL, cell_size);
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            // A cell belongs to the plot when the cell's centre lies in it: with 8 m cells, cell 2
            // is tested at 20 m. A cell only grazed by the plot is left out.
            if (contains(c, f, size(), {(x + 0.5) * cell_size, (y + 0.5) * cell_size})) out.push_back(Cell{x, y});
        }
    }
    return out;
}

// ---------------------------------------------------------------- box geometry

CityPlots::Corners CityPlots::corners(glm::dvec2 c, glm::dvec2 f, glm::dvec2 s) {
    // The first two corners are at the back and the last two on the side the front faces.
    const glm::dvec2 a = axis(f) * (s.x / 2.0);
    const glm::dvec2 b = f * (s.y / 2.0);
    return {c - a - b, c + a - b, c + a + b, c - a + b};
}

// The point in the box's own frame: x along the frontage, y along the front direction. The front
// must be a unit vector for these to be distances.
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
    // The boxes cannot meet when the circles around them do not, which settles distant pairs
    // without the axis tests.
    if (glm::length(d) >= (glm::length(s1) + glm::length(s2)) / 2.0) return false;
    const glm::dvec2 a1 = axis(f1);
    const glm::dvec2 a2 = axis(f2);
    for (const glm::dvec2& x : {a1, f1, a2, f2}) {
        const double r1 = s1.x / 2.0 * std::abs(glm::dot(a1, x)) + s1.y / 2.0 * std::abs(glm::dot(f1, x));
        const double r2 = s2.x / 2.0 * std::abs(glm::dot(a2, x)) + s2.y / 2.0 * std::abs(glm::dot(f2, x));
        // One axis on which the projections stay apart proves the boxes separate. EPS lets
        // neighbours share an edge: two 20 m wide plots with centres 20 m apart give 20 >= 10 + 10
        // - EPS, so they do not overlap.
        if (std::abs(glm::dot(d, x)) >= r1 + r2 - EPS) return false;
    }
    return true;
}

double CityPlots::line_distance(std::span<const glm::dvec2> line, glm::dvec2 c, glm::dvec2 f, glm::dvec2 s) {
    const glm::dvec2 h = s / 2.0;
    double best = std::numeric_limits<double>::infinity();
    // A single point has no pieces for the loop below. An empty line passes through it and gives
    // infinity.
    if (line.size() == 1) return point_box_distance(local(c, f, line[0]), h);
    const std::array<glm::dvec2, 4> box{{{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}}};
    for (std::size_t i = 1; i < line.size(); ++i) {
        const glm::dvec2 a = local(c, f, line[i - 1]);
        const glm::dvec2 b = local(c, f, line[i]);
        if (piece_meets_box(a, b, h)) return 0.0;
        double d = std::min(point_box_distance(a, h), point_box_distance(b, h));
        // When a piece misses the box, the nearest pair includes an end of the piece or a corner
        // of the box, so these tests find the exact distance.
        for (const glm::dvec2& k : box) d = std::min(d, knotwork::distance_to_piece(a, b, k));
        best = std::min(best, d);
    }
    return best;
}

bool CityPlots::road_clear(const City& city, glm::dvec2 c, glm::dvec2 f, glm::dvec2 s) {
    const double half = glm::length(s) / 2.0;
    const double reach = half + 20.0;
    for (const knotwork::SegmentId id : city.segments_near(c, reach)) {
        const std::vector<glm::dvec2>& line = city.segment_line(id);
        const double limit = city.segment_width(id) / 2.0 + PAVE - EPS;
        // No point of the box is farther than half from its centre, so this lower bound skips the
        // exact distance for roads that cannot be too near.
        if (RoadSnapper::distance_to_line(line, c) - half >= limit) continue;
        if (line_distance(line, c, f, s) < limit) return false;
    }
    // Junctions are tested as discs, since a node can be wider than the segments that meet there.
    for (const knotwork::NodeId n : city.nodes_near(c, reach)) {
        const glm::dvec2 l = local(c, f, city.node_position(n));
        if (point_box_distance(l, s / 2.0) < city.node_width(n) / 2.0 + PAVE - EPS) return false;
    }
    return true;
}

// How far a changed road can matter to another segment's candidates: from the line to the far
// corner of a plot, plus the pavement that road_clear keeps free, plus a metre of slack. A new
// distance in the placement rules must be added here too, or rebuilds miss affected segments.
double CityPlots::margin() { return RoadTypes::max_width() / 2.0 + 2.0 * PAVE + SETBACK + DEPTH / 2.0 + HALF_DIAGONAL + 1.0; }

// Farthest that any part of a plot lies from its own road's line; decide uses it to see whether a
// mark can touch a segment's plots.
double CityPlots::reach() { return RoadTypes::max_width() / 2.0 + PAVE + SETBACK + DEPTH / 2.0 + HALF_DIAGONAL; }

// ---------------------------------------------------------------- building

namespace {

// The candidate plots of one segment, without decisions.
void segment_candidates(const City& city, knotwork::SegmentId id, std::vector<glm::dvec2>& centres,
                        std::vector<glm::dvec2>& fronts) {
    const std::vector<glm::dvec2>& line = city.segment_line(id);
    if (line.size() < 2) return;
    const RoadTypes::RoadType& type = city.segment_type(id);
    if (type.highway || type.footpath || city.segment_separated(id)) return;
    // Distance from the road's line to a plot's centre, so that the plot's front edge keeps
    // pavement and setback free.
    const double off = city.segment_width(id) / 2.0 + CityPlots::PAVE + CityPlots::SETBACK + CityPlots::DEPTH / 2.0;
    const double start = end_clearance(city, line.front());
    const double end = end_clearance(city, line.back());
    const knotwork::TrafficPolyline poly(line);
    const double usable = poly.length() - start - end;
    const double slots = std::floor(usable / CityPlots::FRONTAGE);
    // Also catches a negative length, when the two end clearances are longer than the road.
    if (!(slots > 0.0)) return;
    // Bounded before the conversion, since a double too large for an int has no defined result.
    const int n = static_cast<int>(std::min(slots, 1e6));
    const double half = city.map_half();
    const glm::dvec2 sz = CityPlots::size();
    for (int i = 0; i < n; ++i) {
        // The length left over is split evenly between both ends. If FRONTAGE were 20, a usable
        // length of 105 would give 5 slots and put the first centre at start + 2.5 + 10.
        const double s = start + (usable - CityPlots::FRONTAGE * n) / 2.0 + (i + 0.5) * CityPlots::FRONTAGE;
        const glm::dvec4 pose = poly.pose_at(s);
        const glm::dvec2 p{pose.x, pose.y};
        const glm::dvec2 l{-pose.w, pose.z};
        // The order of candidates, slot by slot and left before right, is part of the result:
        // earlier ones win collisions and the positions follow it.
        for (double side : {1.0, -1.0}) {
            const glm::dvec2 c = p + l * (side * off);
            const glm::dvec2 f = -l * side;
            const CityPlots::Corners k = CityPlots::corners(c, f, sz);
            bool inside = true;
            // All four corners must be on the map, not just the centre.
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

}  // namespace

// The new set as it is put together from old blocks taken over whole and
// open blocks that copied and decided records go into.
struct CityPlots::Builder {
    // Records a block takes before the next record opens another.
    static constexpr std::size_t BLOCK = 128;

    explicit Builder(CityPlots& s) : set(s) {}

    CityPlots& set;
    std::shared_ptr<Block> open;
    std::int32_t open_start = 0;  // the open block's first plot index
    std::int32_t placed = 0;      // plots of the new set, the open block's included

    void close() {
        // The tables get one entry for each block and must grow together. A block without records
        // has no first id and is dropped; -1 says the block was made anew.
        if (open && !open->records.empty()) {
            set.first_ids_.push_back(open->records.front().id);
            set.starts_.push_back(open_start);
            set.blocks_.push_back(std::move(open));
            set.taken_over.push_back(-1);
        }
        open.reset();
    }
    // A record into the open block (a new one when it is full), its plots to
    // follow at the block's end.
    Record& add_record(Record r) {
        if (open && open->records.size() >= BLOCK) close();
        if (!open) {
            open = std::make_shared<Block>();
            open->records.reserve(BLOCK);
            open_start = placed;
        }
        // Offsets count from the block's own start, so a copied record gets a new one. This
        // changes only the copy: callers still use the offset of their own record to cut out its
        // plots.
        r.first = static_cast<std::int32_t>(open->centre.size());
        open->records.push_back(std::move(r));
        return open->records.back();
    }
    // Must follow add_record for the same record with exactly its count of plots, or the offsets
    // of later records no longer match the lists.
    void add_plots(std::span<const glm::dvec2> centres, std::span<const glm::dvec2> fronts, std::int64_t id) {
        open->centre.insert(open->centre.end(), centres.begin(), centres.end());
        open->front.insert(open->front.end(), fronts.begin(), fronts.end());
        open->segment.insert(open->segment.end(), centres.size(), id);
        placed += static_cast<std::int32_t>(centres.size());
    }
    // Run (new start, old start, length) of plots taken over unchanged,
    // joined to the last one where both continue it.
    void copied(std::int32_t from, std::int32_t length) {
        if (length == 0) return;
        auto& runs = set.copied;
        const std::size_t n = runs.size();
        // With a last run of (100, 80, 40), 5 more plots from old index 120 placed at 140 continue
        // it on both sides and make it (100, 80, 45).
        if (n >= 3 && runs[n - 3] + runs[n - 1] == placed && runs[n - 2] + runs[n - 1] == from) {
            runs[n - 1] += length;
        } else {
            runs.insert(runs.end(), {placed, from, length});
        }
    }
    // A record and its plots from a block whose first plot index was start.
    void copy(const Record& r, const Block& from, std::int32_t start) {
        // Noted before add_plots moves placed on, because placed is still the new start of these
        // plots here.
        copied(start + r.first, r.count);
        add_record(r);
        const auto a = static_cast<std::size_t>(r.first);
        const auto n = static_cast<std::size_t>(r.count);
        add_plots(std::span(from.centre).subspan(a, n), std::span(from.front).subspan(a, n), r.id);
    }
    // An old block taken over whole; a small open block takes its records
    // instead when both fit in one, so that blocks stay near their size.
    // Its place, first id, first plot index and plot count come from the old set's
    // tables, so that the block itself is not read.
    void share(const std::shared_ptr<const Block>& b, std::size_t index, std::int64_t first_id, std::int32_t start,
               std::int32_t plots) {
        if (open && open->records.size() < BLOCK / 2 && open->records.size() + b->records.size() <= BLOCK) {
            for (const Record& r : b->records) copy(r, *b, start);
            return;
        }
        // The open block holds lower ids, so it has to enter the tables before the shared one.
        close();
        copied(start, plots);
        set.first_ids_.push_back(first_id);
        set.starts_.push_back(placed);
        set.blocks_.push_back(b);
        set.taken_over.push_back(static_cast<std::int32_t>(index));
        placed += plots;
    }
};

std::unique_ptr<CityPlots> CityPlots::build(const City& city) { return rebuild(city, nullptr, nullptr, nullptr); }

std::unique_ptr<CityPlots> CityPlots::rebuild(const City& city, CityPlots* old,
                                              const std::vector<knotwork::SegmentId>* changed_segments,
                                              const std::vector<knotwork::NodeId>* changed_nodes) {
    auto set = std::make_unique<CityPlots>();
    set->terrain_stamp_ = terrain_stamp(city.terrain);
    set->map_half_ = city.map_half();
    // Nothing can be reused without an old set that still has its indexes, or when the ground or
    // map size differs; then every segment is decided from nothing.
    const bool full = old == nullptr || old->spent_ || !old->reach_ || old->terrain_stamp_ != set->terrain_stamp_ ||
                      old->map_half_ != set->map_half_;
    set->full = full;
    // Both lists are needed. With them, segments not listed keep their old signature unread, so
    // the caller must list every change; without them all signatures are computed and compared.
    const bool listed = !full && changed_segments != nullptr && changed_nodes != nullptr;
    const std::vector<knotwork::SegmentId> seg_list =
        listed ? knotwork::sorted_unique(*changed_segments) : std::vector<knotwork::SegmentId>{};
    const std::vector<knotwork::NodeId> node_list = listed ? knotwork::sorted_unique(*changed_nodes) : std::vector<knotwork::NodeId>{};
    const std::vector<knotwork::SegmentId>& current = city.segment_ids();
    auto old_place = [&](std::int64_t id) -> Place { return full ? Place{} : old->locate(id); };

    // Node signatures: when listed, the old ones handed on and brought up to
    // date, with what the changed nodes had before (beside node_list).
    std::vector<std::optional<std::uint64_t>> node_before(node_list.size());
    if (listed) {
        set->node_signatures_ = std::move(old->node_signatures_);
        auto& sigs = set->node_signatures_;
        for (std::size_t k = 0; k < node_list.size(); ++k) {
            const knotwork::NodeId n = node_list[k];
            auto it = sigs.find(n);
            // Kept before the entry is erased or overwritten below, as check_node needs the old
            // value to notice a change.
            if (it != sigs.end()) node_before[k] = it->second;
            if (city.node_segments(n).empty()) {
                // Nodes without segments have no entry, the same as when all signatures are
                // computed.
                if (it != sigs.end()) sigs.erase(it);
            } else {
                sigs[n] = node_signature(city, n);
            }
        }
    } else {
        for (const knotwork::NodeId n : city.node_ids()) {
            if (!city.node_segments(n).empty()) set->node_signatures_.emplace(n, node_signature(city, n));
        }
    }

    // Segment signatures: when listed, those of the changed segments that are
    // still there (beside seg_list); otherwise all, beside `current`.
    std::vector<std::uint64_t> listed_sigs(seg_list.size(), 0);
    std::vector<std::uint64_t> all_sigs;
    for (std::size_t k = 0; k < seg_list.size(); ++k) {
        // A segment that is gone keeps 0 here, which is not read, because signatures are only
        // asked for current segments.
        if (std::binary_search(current.begin(), current.end(), seg_list[k])) listed_sigs[k] = segment_signature(city, seg_list[k]);
    }
    if (!listed) {
        all_sigs.reserve(current.size());
        for (const knotwork::SegmentId id : current) all_sigs.push_back(segment_signature(city, id));
    }
    // A current segment's signature, given its place in `current` and its old record.
    auto signature = [&](std::size_t k, const Record* r) {
        if (!listed) return all_sigs[k];
        auto it = std::lower_bound(seg_list.begin(), seg_list.end(), current[k]);
        if (it != seg_list.end() && *it == current[k]) return listed_sigs[static_cast<std::size_t>(it - seg_list.begin())];
        return r ? r->signature : segment_signature(city, current[k]);
    };

    // The reach index and the grid: moved on from the old set, or fresh ones.
    if (full) {
        set->reach_ = std::make_unique<Reach>();
        set->grid_ = std::make_unique<Grid>();
    } else {
        set->reach_ = std::move(old->reach_);
        // Makes sure there is a grid to move, filling it if needed.
        old->grid();
        set->grid_ = std::move(old->grid_);
    }
    Reach& index = *set->reach_;
    Grid& g = *set->grid_;

    // The segments to look at again, in ascending id: those changed, and
    // those that a change area or a mark may reach. Marks only reach forward,
    // to the segments not yet decided.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> queue;
    absl::flat_hash_set<std::int64_t> queued;
    absl::flat_hash_set<std::int64_t> asked;  // reach cells asked for marks
    std::int64_t deciding = std::numeric_limits<std::int64_t>::min();
    auto visit = [&](std::int64_t id) {
        // Decisions depend only on lower ids, so what is already decided never needs another look,
        // and each later id is queued once.
        if (id > deciding && queued.insert(id).second) queue.push(id);
    };
    Marks marks;
    auto mark = [&](glm::dvec2 c) {
        marks.add(c);
        // A full build decides every segment in turn and needs no queue, only the marks.
        if (full) return;
        // The first mark in a coarse cell queues the segments filed there; further marks in that
        // cell skip the lookup.
        if (asked.insert(index.cells.key_of(c)).second) {
            index.visit(PlanRect{c, c}, visit);
        }
    };

    // Changed areas, marks and the segments gone.
    std::vector<PlanRect> areas;
    std::vector<Place> removed;
    std::vector<std::int64_t> removed_ids;
    if (!full) {
        auto mark_old = [&](const Record& r) {
            // Every old candidate is marked, not just the chosen ones; another segment may gain a
            // place that one of these held.
            for (const glm::dvec2& c : r.candidates->centre) mark(c);
        };
        auto check_segment = [&](std::size_t k) {
            const knotwork::SegmentId id = current[k];
            const Record* r = old_place(id.value()).record;
            if (r && r->signature == signature(k, r)) return;
            visit(id.value());
            // Both the new line and the old box count as changed areas, so the neighbours of where
            // the road was and of where it is now are looked at.
            areas.push_back(line_box(city.segment_line(id), city.segment_width(id) / 2.0));
            if (r) {
                areas.push_back(r->box);
                mark_old(*r);
            }
        };
        if (listed) {
            for (const knotwork::SegmentId id : seg_list) {
                auto it = std::lower_bound(current.begin(), current.end(), id);
                if (it != current.end() && *it == id) {
                    // Queued even when the signature is the same; decide may still keep the
                    // segment as it was.
                    visit(id.value());
                    check_segment(static_cast<std::size_t>(it - current.begin()));
                } else if (const Place at = old_place(id.value()); at.record != nullptr) {
                    removed.push_back(at);
                }
            }
        } else {
            for (std::size_t k = 0; k < current.size(); ++k) check_segment(k);
            for (std::size_t b = 0; b < old->blocks_.size(); ++b) {
                for (const Record& r : old->blocks_[b]->records) {
                    if (!std::binary_search(current.begin(), current.end(), knotwork::SegmentId(r.id))) removed.push_back(Place{b, &r});
                }
            }
        }
        for (const Place& at : removed) {
            const Record& r = *at.record;
            removed_ids.push_back(r.id);
            // All removed segments leave the index and the grid before any marks are set, so that
            // marks do not queue them and their plots cannot block a candidate.
            index.remove(r.id, r.box);
            const Block& b = *old->blocks_[at.block];
            for (std::int32_t k = 0; k < r.count; ++k) g.remove(r.id, k, b.centre[static_cast<std::size_t>(r.first + k)]);
        }
        // The block walk at the end steps through this list in order and searches it by halves.
        std::sort(removed_ids.begin(), removed_ids.end());
        for (const Place& at : removed) {
            areas.push_back(at.record->box);
            mark_old(*at.record);
        }
        auto check_node = [&](knotwork::NodeId n, std::uint64_t sig, std::optional<std::uint64_t> before) {
            // A node that had no signature before compares as different, so a new node always adds
            // an area.
            if (before == sig) return;
            const glm::dvec2 p = city.node_position(n);
            areas.push_back(grow(PlanRect{p, p}, city.node_width(n) / 2.0));
        };
        const auto& now = set->node_signatures_;
        if (listed) {
            for (std::size_t k = 0; k < node_list.size(); ++k) {
                if (auto it = now.find(node_list[k]); it != now.end()) check_node(it->first, it->second, node_before[k]);
            }
        } else {
            const auto& before = old->node_signatures_;
            for (const knotwork::NodeId n : city.node_ids()) {
                auto it = now.find(n);
                if (it == now.end()) continue;
                auto was = before.find(n);
                check_node(n, it->second, was == before.end() ? std::nullopt : std::optional<std::uint64_t>(was->second));
            }
        }
        const double m = margin();
        for (const PlanRect& a : areas) {
            // Published with the margin added, while the index is asked with the bare area because
            // its entries already include it.
            set->changed.push_back(grow(a, m));
            index.visit(a, visit);
        }
    }

    // Records decided anew, ascending by id, with their plots.
    std::vector<Record> decided;
    std::vector<glm::dvec2> decided_centre;
    std::vector<glm::dvec2> decided_front;
    // The front of a plot chosen so far (segment and position), or null: the
    // segments below the one being decided and its plots chosen before.
    auto front_of = [&](std::int64_t segment, std::int32_t position) -> const glm::dvec2* {
        // Slots of higher segments in the grid still come from the old set and have not been
        // decided yet, so they must not block a candidate.
        if (segment > deciding || position < 0) return nullptr;
        auto it = std::lower_bound(decided.begin(), decided.end(), segment,
                                   [](const Record& r, std::int64_t v) { return r.id < v; });
        // A segment decided in this run, possibly the current one with the plots chosen so far.
        // The pointer lasts only until the next plot is added, so it is used at once.
        if (it != decided.end() && it->id == segment) {
            return position < it->count ? &decided_front[static_cast<std::size_t>(it->first + position)] : nullptr;
        }
        // A lower segment that was not decided again still has its plots in the old set's blocks.
        const Place at = old_place(segment);
        if (at.record == nullptr || position >= at.record->count) return nullptr;
        return &old->blocks_[at.block]->front[static_cast<std::size_t>(at.record->first + position)];
    };

    // Whether a candidate collides with a plot already chosen.
    const glm::dvec2 sz = size();
    auto collides = [&](glm::dvec2 c, glm::dvec2 f) {
        bool hit = false;
        // visit_near adds one half diagonal itself, so this searches two in all, the farthest
        // apart that colliding centres can be.
        set->visit_near(c, HALF_DIAGONAL * 2.0 - HALF_DIAGONAL, [&](const Grid::Slot& s) {
            if (hit || glm::distance(s.centre, c) >= 2.0 * HALF_DIAGONAL) return;
            const glm::dvec2* other = front_of(s.segment, s.position);
            if (other == nullptr) return;
            hit = overlap(s.centre, *other, sz, c, f, sz);
        });
        return hit;
    };

    const double copy_growth = reach();
    const double grown_by = margin();
    auto clear_of_areas = [&](const PlanRect& box) {
        const PlanRect grown = grow(box, grown_by);
        for (const PlanRect& a : areas) {
            if (meets(grown, a)) return false;
        }
        return true;
    };

    // One current segment (its place in `current`): kept as it was when
    // nothing reaches it, else decided anew.
    auto decide = [&](std::size_t k) {
        const knotwork::SegmentId sid = current[k];
        const std::int64_t id = sid.value();
        // Set first, because visit, mark and front_of all compare ids with it.
        deciding = id;
        const Place at = old_place(id);
        const Record* r = at.record;
        const std::uint64_t sig = signature(k, r);
        // Unchanged, with its old candidates.
        const bool same_candidates = r != nullptr && r->signature == sig && clear_of_areas(r->box);
        // Leaves grid, index and old record untouched; the block step later copies or shares the
        // record.
        if (same_candidates && !marks.near_rect(grow(r->bounds, copy_growth))) return;
        const PlanRect bounds = line_box(city.segment_line(sid), 0.0);
        const PlanRect box = grow(bounds, city.segment_width(sid) / 2.0);
        if (r != nullptr) {
            const Block& from = *old->blocks_[at.block];
            // The old plots leave the grid before new ones enter under the same segment and
            // positions; otherwise stale slots would be taken for new ones.
            for (std::int32_t j = 0; j < r->count; ++j) g.remove(id, j, from.centre[static_cast<std::size_t>(r->first + j)]);
            if (!(r->box == box)) {
                index.remove(id, r->box);
                index.add(id, box);
            }
        } else {
            index.add(id, box);
        }
        std::shared_ptr<const Candidates> cands;
        if (same_candidates) {
            cands = r->candidates;
        } else {
            auto fresh = std::make_shared<Candidates>();
            segment_candidates(city, sid, fresh->centre, fresh->front);
            // New candidates may take places from later segments, so those within reach are
            // queued.
            for (const glm::dvec2& c : fresh->centre) mark(c);
            cands = std::move(fresh);
        }
        decided.push_back(Record{id, sig, bounds, box, static_cast<std::int32_t>(decided_centre.size()), 0, nullptr});
        // Stays valid through this call, as no other record is added before it ends.
        Record& mine = decided.back();
        std::vector<std::int32_t> positions(cands->centre.size(), -1);
        for (std::size_t j = 0; j < cands->centre.size(); ++j) {
            const glm::dvec2 c = cands->centre[j];
            const glm::dvec2 f = cands->front[j];
            bool accept = false;
            // With the same candidate and no mark around it, nothing it could collide with has
            // changed, so the earlier decision stands.
            if (same_candidates && !marks.around(c)) {
                accept = cands->position[j] >= 0;
            } else {
                accept = !collides(c, f);
                // A decision that flips can flip others in later segments, so the change is passed
                // on from here.
                if (same_candidates && accept != (cands->position[j] >= 0)) mark(c);
            }
            if (!accept) continue;
            // Only accepted candidates are numbered: accepted, refused, accepted gives 0, -1, 1.
            positions[j] = mine.count;
            decided_centre.push_back(c);
            decided_front.push_back(f);
            g.add(id, mine.count, c);
            ++mine.count;
        }
        if (same_candidates && positions == cands->position) {
            mine.candidates = cands;
        } else {
            // The old list is still shared by the old set's record, so changed decisions go into a
            // new one.
            auto made = std::make_shared<Candidates>();
            made->centre = cands->centre;
            made->front = cands->front;
            made->position = std::move(positions);
            mine.candidates = std::move(made);
        }
    };

    if (full) {
        for (std::size_t k = 0; k < current.size(); ++k) decide(k);
    } else {
        // The queue may grow while it runs, since decide sets marks, but only with higher ids, so
        // the ascending order holds.
        while (!queue.empty()) {
            const std::int64_t id = queue.top();
            queue.pop();
            auto it = std::lower_bound(current.begin(), current.end(), knotwork::SegmentId(id));
            if (it != current.end() && it->value() == id) decide(static_cast<std::size_t>(it - current.begin()));
        }
    }

    // The blocks: old ones without a decided or removed segment taken over,
    // the others made again.
    Builder out(*set);
    std::size_t d = 0;
    // The record's offset points into the decided lists here; add_record gives the stored copy its
    // offset in the block.
    auto add_decided = [&](const Record& r) {
        out.add_record(r);
        const auto a = static_cast<std::size_t>(r.first);
        const auto n = static_cast<std::size_t>(r.count);
        out.add_plots(std::span(decided_centre).subspan(a, n), std::span(decided_front).subspan(a, n), r.id);
    };
    auto decided_below = [&](std::int64_t hi) {
        while (d < decided.size() && decided[d].id < hi) add_decided(decided[d++]);
    };
    if (!full) {
        const auto& blocks = old->blocks_;
        const std::size_t about = blocks.size() + 2;
        set->blocks_.reserve(about);
        set->first_ids_.reserve(about);
        set->starts_.reserve(about);
        set->taken_over.reserve(about);
        std::size_t gone = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            // Read from the block itself only when it is made again.
            const std::int32_t start = old->starts_[b];
            // A block answers for all ids up to the next block's first one, including new ones.
            // With first ids 10 and 40, a decided segment 25 makes the first block be put together
            // again.
            const std::int64_t hi = b + 1 < blocks.size() ? old->first_ids_[b + 1] : std::numeric_limits<std::int64_t>::max();
            while (gone < removed_ids.size() && removed_ids[gone] < old->first_ids_[b]) ++gone;
            const bool clean = (d == decided.size() || decided[d].id >= hi) &&
                               (gone == removed_ids.size() || removed_ids[gone] >= hi);
            if (clean) {
                // The last block has no successor to give its end, so the old set's count does.
                const std::int32_t end = b + 1 < blocks.size() ? old->starts_[b + 1] : static_cast<std::int32_t>(old->count_);
                out.share(blocks[b], b, old->first_ids_[b], start, end - start);
                continue;
            }
            const Block& from = *blocks[b];
            for (const Record& r : from.records) {
                // Merging by id keeps the records ascending, which locate relies on: new segments
                // go in before the next old record, and a decided one replaces its old record.
                decided_below(r.id);
                if (d < decided.size() && decided[d].id == r.id) {
                    add_decided(decided[d++]);
                } else if (!std::binary_search(removed_ids.begin(), removed_ids.end(), r.id)) {
                    out.copy(r, from, start);
                }
            }
            decided_below(hi);
        }
    }
    // Places whatever is left: everything in a full build, or all decided segments when the old
    // set had no blocks.
    decided_below(std::numeric_limits<std::int64_t>::max());
    out.close();
    set->count_ = static_cast<std::size_t>(out.placed);
    // Its signatures, reach index or grid may have moved to the new set, so a further rebuild from
    // it has to be a full one.
    if (!full) old->spent_ = true;
    return set;
}

}  // namespace quarrow
