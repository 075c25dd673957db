/*
 * Holds a city's road graph of nodes and segments, edits it and answers queries on it, such as
 * routes, junction arms and patches between two states. A new line passes through add_line to
 * lay_line, which finds where it meets the roads there, splits them and stores the stretches in
 * between. Meanwhile a journal keeps the touched rows as they were, so that rollback can undo a
 * refused line. The segment grid and the route graph are derived from the rows and built when
 * first needed. The stamp names a state of the graph, and a patch applies only to the state it
 * starts from.
 */
#include "knotwork/city_network.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <glm/geometric.hpp>

#include "knotwork/cell_key.hpp"
#include "knotwork/id_grid.hpp"
#include "knotwork/plan_geometry.hpp"
#include "knotwork/route_search.hpp"
#include "knotwork/sorted_ids.hpp"

namespace knotwork {

namespace {

// Two plan points closer than this are one point.
constexpr double SAME_POINT = 1.0e-6;
// add_curve checks its step count against this, and its error text spells the number out, so the
// two have to change together.
constexpr int MAX_CURVE_STEPS = 1024;

// Lengths, snapping and crossings are worked out on x and y alone. Height comes in afterwards, to
// tell roads that meet from roads that pass over each other.
glm::dvec2 plan(const glm::dvec3& p) { return {p.x, p.y}; }

double plan_distance(const glm::dvec3& a, const glm::dvec3& b) { return glm::distance(plan(a), plan(b)); }

// The nearest point of a 3D polyline to a plan point, by plan distance: the
// first piece with a strictly smaller distance wins.
struct LinePoint {
    // Infinity stands for "nothing found", so a real distance is smaller than this default and a
    // limit test such as `distance > r` turns an empty result away.
    double distance = std::numeric_limits<double>::infinity();
    size_t piece = 0;
    glm::dvec3 point{0.0};
};

// The search itself is done in plan by nearest_piece; the height is then interpolated between the
// two ends of the piece it names. On a piece climbing from z 2 to z 6, a nearest point a quarter
// of the way along (t = 0.25) gets z 3.
LinePoint nearest_on(const std::vector<glm::dvec3>& points, glm::dvec2 p) {
    const NearestPiece near = nearest_piece(points, p);
    LinePoint best;
    if (near.distance < best.distance) {
        const size_t i = near.piece;
        const PiecePoint& q = near.on;
        best.distance = near.distance;
        best.piece = i;
        best.point = {q.point.x, q.point.y, points[i].z + (points[i + 1].z - points[i].z) * q.t};
    }
    return best;
}

// The point at arc length s (plan metres) along a line with the given
// cumulative plan distances, height interpolated.
glm::dvec3 point_at(const std::vector<glm::dvec3>& line, const std::vector<double>& along, double s) {
    // The first cumulative distance not below s marks the far end of the piece that holds s. With
    // distances {0, 10, 30} and s = 15 that is index 2, so t = (15 - 10) / 20 = 0.25 on the second
    // piece. An s at or before the start gives the first point, and one past the end gives the
    // last.
    const auto it = std::lower_bound(along.begin(), along.end(), s);
    if (it == along.begin()) return line.front();
    if (it == along.end()) return line.back();
    const size_t i = size_t(it - along.begin());
    const double piece = along[i] - along[i - 1];
    const double t = piece > 0.0 ? (s - along[i - 1]) / piece : 0.0;
    return line[i - 1] + (line[i] - line[i - 1]) * t;
}

// The part of a line between arc lengths s0 < s1.
std::vector<glm::dvec3> sub_line(const std::vector<glm::dvec3>& line, const std::vector<double>& along, double s0,
                                 double s1) {
    // Both cut points are interpolated, and the line's own points strictly between them are kept.
    // A point within SAME_POINT of a cut is left out, because the cut point already stands for it
    // and keeping both would make a piece of almost no length.
    std::vector<glm::dvec3> out;
    out.push_back(point_at(line, along, s0));
    for (size_t i = 0; i < line.size(); ++i) {
        if (along[i] > s0 + SAME_POINT && along[i] < s1 - SAME_POINT) out.push_back(line[i]);
    }
    out.push_back(point_at(line, along, s1));
    return out;
}

// A place where a line meets itself: two arc lengths (plan) along it, the
// first the smaller, that come to one plan point, at heights within `pass`.
struct SelfMeet {
    // Both values are measured from the start of the line, so the same plan point is passed once
    // at `first` and again at `second`.
    double first = 0.0;
    double second = 0.0;
    glm::dvec3 point{0.0};
};

// Where a line crosses itself, and where one of its ends comes within r of a
// piece not next to it. Pieces are swept in order of their lowest x, so only
// pieces whose boxes overlap are compared.
std::vector<SelfMeet> self_meets(const std::vector<glm::dvec3>& line, const std::vector<double>& along, double r,
                                 double pass) {
    // The line needs at least one point, as the piece count is its size less one. One meeting can
    // be reported twice, as a crossing and as an end lying on a piece; crossings() joins places
    // that are closer than the snap distance.
    std::vector<SelfMeet> out;
    const size_t pieces = line.size() - 1;
    if (pieces < 2) return out;
    const auto lo_x = [&](size_t i) { return std::min(line[i].x, line[i + 1].x); };
    std::vector<size_t> order(pieces);
    for (size_t i = 0; i < pieces; ++i) order[i] = i;
    // Equal lowest x values fall back to the piece index, which makes the order, and with it the
    // order of the results, the same on every run.
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return lo_x(x) < lo_x(y) || (lo_x(x) == lo_x(y) && x < y); });
    const auto z_at = [&](size_t i, double t) { return line[i].z + (line[i + 1].z - line[i].z) * t; };
    for (size_t oi = 0; oi < pieces; ++oi) {
        const size_t i = order[oi];
        const double hi_x = std::max(line[i].x, line[i + 1].x) + r;
        // The pieces are sorted by lowest x, so once one starts to the right of hi_x the later
        // ones do too and the inner loop can stop.
        for (size_t oj = oi + 1; oj < pieces && lo_x(order[oj]) <= hi_x; ++oj) {
            // Putting the lower piece index in `a` is what makes `first` the smaller arc length,
            // since piece a ends no later along the line than piece b begins.
            const size_t a = std::min(i, order[oj]);
            const size_t b = std::max(i, order[oj]);
            if (b < a + 2) continue;  // pieces next to each other meet at their shared point
            const glm::dvec2 q0 = plan(line[a]), q1 = plan(line[a + 1]);
            const glm::dvec2 w0 = plan(line[b]), w1 = plan(line[b + 1]);
            // The sweep has only compared x, so boxes that lie further apart than r in y are
            // dropped here before the exact test.
            if (std::min(q0.y, q1.y) > std::max(w0.y, w1.y) + r || std::min(w0.y, w1.y) > std::max(q0.y, q1.y) + r) {
                continue;
            }
            const glm::dvec2 e = q1 - q0;
            const glm::dvec2 f = w1 - w0;
            const double denom = cross(e, f);
            // The cross product equals the two lengths times the sine of the angle between the
            // pieces, so scaling the limit by the lengths makes this a test of angle alone. Nearly
            // parallel pieces would make the division below unstable; an end of the line that lies
            // on such a piece is still found by end_on.
            if (std::abs(denom) > 1e-12 * glm::length(e) * glm::length(f)) {
                const double t = cross(w0 - q0, f) / denom;
                const double u = cross(w0 - q0, e) / denom;
                // t and u are the fractions along piece a and piece b. Both have to lie within 0
                // to 1 for the pieces themselves, and not only their extensions, to cross, and a
                // height gap of `pass` or more means one passes over the other.
                if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0 && std::abs(z_at(a, t) - z_at(b, u)) < pass) {
                    const glm::dvec2 x = q0 + e * t;
                    // The meeting point takes the height of the earlier pass, piece a.
                    out.push_back({along[a] + t * glm::length(e), along[b] + u * glm::length(f), {x.x, x.y, z_at(a, t)}});
                }
            }
            // An end of the line on the other piece.
            const auto end_on = [&](size_t end_piece, size_t other, bool last) {
                const glm::dvec3& p = last ? line.back() : line.front();
                // Only the last piece holds the line's last point and only piece 0 its first, so
                // other pairs have nothing to test here.
                if (end_piece != (last ? pieces - 1 : 0)) return;
                const PiecePoint on = closest_on_piece(plan(line[other]), plan(line[other + 1]), plan(p));
                if (glm::distance(on.point, plan(p)) > r || std::abs(z_at(other, on.t) - p.z) >= pass) return;
                const double at = along[other] + on.t * plan_distance(line[other], line[other + 1]);
                const glm::dvec3 point{on.point.x, on.point.y, z_at(other, on.t)};
                // The order of the two arc lengths depends on the end: the last point lies at the
                // line's full length and goes second, the first point lies at 0 and goes first.
                out.push_back(last ? SelfMeet{at, along.back(), point} : SelfMeet{0.0, at, point});
            };
            // Since a is below b, only b can be the last piece and only a can be piece 0, so one
            // call for each end covers the pair.
            end_on(b, a, true);
            end_on(a, b, false);
        }
    }
    return out;
}

}  // namespace

// The limit itself still counts as on the map. NaN and infinity are refused, so the lengths and
// cell numbers worked out later come from finite coordinates.
bool CityNetwork::on_map(const glm::dvec3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::abs(p.x) <= COORD_LIMIT &&
           std::abs(p.y) <= COORD_LIMIT && std::abs(p.z) <= COORD_LIMIT;
}

// Compares count and order, so {forward, backward} and {backward, forward} are different lanes.
// The four-iterator form of std::equal also handles lists of unequal length.
bool CityNetwork::same_lanes(const std::vector<Lane>& x, const std::vector<Lane>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const Lane& p, const Lane& q) { return p.forward == q.forward; });
}

// Positions are compared exactly, without a tolerance. patch_to depends on that: a move too small
// to matter for snapping still has to reach the patch, or applying it would not give the target
// graph.
bool CityNetwork::same_node(const Node& x, const Node& y) {
    return x.position == y.position && x.segments == y.segments && x.control == y.control && x.flags == y.flags;
}

// The length is not compared because it is computed from the points, which are. A field added to
// Segment that is not derived in this way has to be added here, or patches will miss changes to
// it.
bool CityNetwork::same_segment(const Segment& x, const Segment& y) {
    return x.a == y.a && x.b == y.b && x.flags == y.flags && x.access == y.access && x.points == y.points &&
           same_lanes(x.lanes, y.lanes);
}

// ---------------------------------------------------------------------------
// Spatial grid of segments.

struct CityNetwork::Grid {
    // Cell side in plan metres; it is also the longest part a piece is cut into when its cells are
    // listed.
    static constexpr double CELL = 64.0;
    static constexpr size_t MAX_CELLS = 1024;  // a segment needing more is kept in `wide`

    IdGrid cells{CELL};
    // These segments are in no cell, so segments_near adds the whole list to the candidates it
    // takes from the cells.
    std::vector<int64_t> wide;  // ascending

    // The cells under a polyline, each piece cut into parts of at most one
    // cell so that a long diagonal files only the cells it passes; false when
    // they would be more than MAX_CELLS.
    static bool cells_of(const std::vector<glm::dvec3>& points, std::vector<int64_t>& out) {
        // The keys come out sorted and without repeats, and they depend on the points alone. file
        // and unfile both rely on this: the same points give the same cells, or the same answer
        // that there are too many.
        out.clear();
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const glm::dvec2 p0 = plan(points[i]);
            const glm::dvec2 p1 = plan(points[i + 1]);
            // A piece of 150 m gives ceil(150 / 64) = 3 parts of 50 m. A piece of no length still
            // gives one part, so its cell is filed.
            const int parts = std::max(1, int(std::ceil(glm::distance(p0, p1) / CELL)));
            // This stops before the loop for a single piece longer than 1024 x 64 = 65536 m.
            if (size_t(parts) > MAX_CELLS) return false;
            for (int k = 0; k < parts; ++k) {
                const glm::dvec2 a = p0 + (p1 - p0) * (double(k) / parts);
                const glm::dvec2 b = p0 + (p1 - p0) * (double(k + 1) / parts);
                const int x1 = cell_index(std::max(a.x, b.x), CELL);
                const int y0 = cell_index(std::min(a.y, b.y), CELL);
                const int y1 = cell_index(std::max(a.y, b.y), CELL);
                // A part is no longer than a cell, so its box spans at most two cells each way and
                // adds at most four keys.
                for (int cx = cell_index(std::min(a.x, b.x), CELL); cx <= x1; ++cx) {
                    for (int cy = y0; cy <= y1; ++cy) out.push_back(cell_key(cx, cy));
                }
            }
            // Neighbouring parts often share cells, so the raw list can be far longer than the set
            // of cells. Sorting only when it passes 4096 entries bounds its growth without paying
            // for a sort on each piece.
            if (out.size() > 4 * MAX_CELLS) {
                sort_unique(out);
                if (out.size() > MAX_CELLS) return false;
            }
        }
        sort_unique(out);
        return out.size() <= MAX_CELLS;
    }

    // A segment goes either into cells or into `wide`, never into both.
    void file(SegmentId id, const std::vector<glm::dvec3>& points) {
        std::vector<int64_t> keys;
        if (!cells_of(points, keys)) {
            insert_sorted(wide, id.value());
            return;
        }
        for (const int64_t k : keys) cells.insert(id.value(), k);
    }

    // Needs the very points the segment was filed with. Callers therefore unfile before they
    // change or move the points; with other points, entries would stay behind in cells the segment
    // has left.
    void unfile(SegmentId id, const std::vector<glm::dvec3>& points) {
        std::vector<int64_t> keys;
        if (!cells_of(points, keys)) {
            erase_sorted(wide, id.value());
            return;
        }
        for (const int64_t k : keys) cells.erase(id.value(), k);
    }
};

// ---------------------------------------------------------------------------
// The journal of one edit.

struct CityNetwork::Journal {
    // The row as it stood before the edit, or nullopt for an id that did not exist then. In
    // rollback nullopt therefore means "erase this id".
    std::map<NodeId, std::optional<Node>> nodes;
    std::map<SegmentId, std::optional<Segment>> segments;
    // The id counters at the start of the edit, so that ids handed out by a refused line are given
    // out again.
    int64_t next_node = 1;
    int64_t next_segment = 1;
    // How long the lists of the change record were at the start; entries beyond these lengths
    // belong to the edit.
    size_t changed_segments = 0;
    size_t changed_nodes = 0;
};

// A place where the new line has to have a node. One of node, segment and self says how to get it:
// resolve_joint answers for the first two, and lay_line's `resolve` makes the shared node for a
// self meeting.
struct CityNetwork::Joint {
    double at = 0.0;       // metres along the new line (plan)
    glm::dvec3 point{0.0}; // where the new line meets it
    NodeId node;           // an existing node, or
    SegmentId segment;     // an existing segment to split at `point`, or
    // Both passes of one meeting carry the same index, which is how they come to share a node.
    int self = -1;         // a place where the new line meets itself (its index)
};

// ---------------------------------------------------------------------------
// Construction and copies.

uint64_t CityNetwork::next_stamp() {
    // The counter is shared by all graphs in the process, so two edits never draw the same stamp,
    // even on different graphs or threads. Relaxed order is enough because only uniqueness
    // matters. The first stamp handed out is 1.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

CityNetwork::CityNetwork() = default;

// The stamp is copied, so the copy counts as the same state and a patch between the two holds no
// rows until one of them is edited. The grid and the journal are left out: grid() files the copy's
// segments when they are first needed, and a copy has no edit under way.
CityNetwork::CityNetwork(const CityNetwork& other)
    : nodes_(other.nodes_), segments_(other.segments_), next_node_(other.next_node_),
      next_segment_(other.next_segment_), snap_distance_(other.snap_distance_), stamp_(other.stamp_), changes_(other.changes_),
      changed_segment_set_(other.changed_segment_set_), changed_node_set_(other.changed_node_set_),
      last_error_(other.last_error_), route_cache_(other.route_cache_) {}

CityNetwork::CityNetwork(CityNetwork&& other) noexcept = default;

// The copy is finished before this object is touched, so an exception while copying leaves it as
// it was.
CityNetwork& CityNetwork::operator=(const CityNetwork& other) {
    if (this != &other) {
        CityNetwork copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CityNetwork& CityNetwork::operator=(CityNetwork&& other) noexcept = default;

CityNetwork::~CityNetwork() = default;

// ---------------------------------------------------------------------------
// Change record and journal.

void CityNetwork::mark_node(NodeId id) {
    // The set keeps an id from being listed twice, while the list keeps the order of first
    // marking. rollback needs that order, because it takes back an edit's marks by cutting off the
    // tail.
    if (changed_node_set_.insert(id).second) changes_.nodes.push_back(id);
}

void CityNetwork::mark_segment(SegmentId id) {
    if (changed_segment_set_.insert(id).second) changes_.segments.push_back(id);
}

// Has to run before the node is changed, added or erased, because it saves the row as it stands.
// Only the first call for an id within an edit saves anything; a later one would record a
// half-edited row. Without a journal it just marks the node.
void CityNetwork::touch_node(NodeId id) {
    if (journal_ && journal_->nodes.find(id) == journal_->nodes.end()) {
        const auto it = nodes_.find(id);
        journal_->nodes.emplace(id, it == nodes_.end() ? std::nullopt : std::optional<Node>(it->second));
    }
    mark_node(id);
}

// The same rule as for touch_node: call it before the segment changes, and the first call in an
// edit is the one that counts.
void CityNetwork::touch_segment(SegmentId id) {
    if (journal_ && journal_->segments.find(id) == journal_->segments.end()) {
        const auto it = segments_.find(id);
        journal_->segments.emplace(id, it == segments_.end() ? std::nullopt : std::optional<Segment>(it->second));
    }
    mark_segment(id);
}

// For edits that can alter routes: the route graph is dropped and will be built again when next
// asked for. The new stamp also means that patches taken from the earlier state no longer apply.
void CityNetwork::edited() {
    route_cache_.reset();
    stamp_ = next_stamp();
}

// Needs an open journal, and empties it, because the old rows are moved out and cannot be restored
// a second time.
void CityNetwork::rollback() {
    Journal& j = *journal_;
    Grid& g = grid();
    // A segment's present points leave the grid before its old points enter it. Both steps are
    // needed for a split road, whose id stays while its points change; a segment made by the edit
    // has no old row and is simply removed.
    for (auto& [id, old] : j.segments) {
        const auto it = segments_.find(id);
        if (it != segments_.end()) {
            g.unfile(id, it->second.points);
            segments_.erase(it);
        }
        if (old) {
            g.file(id, old->points);
            segments_.emplace(id, std::move(*old));
        }
    }
    // A node's list of segments is part of its row, so restoring the rows also undoes the
    // insertions and removals made in those lists.
    for (auto& [id, old] : j.nodes) {
        if (old) {
            nodes_[id] = std::move(*old);
        } else {
            nodes_.erase(id);
        }
    }
    next_node_ = j.next_node;
    next_segment_ = j.next_segment;
    // Ids marked first during this edit leave the set, then the list is cut back to its old
    // length. Ids marked by earlier edits lie before the cut and stay recorded.
    for (size_t i = j.changed_segments; i < changes_.segments.size(); ++i) {
        changed_segment_set_.erase(changes_.segments[i]);
    }
    changes_.segments.resize(j.changed_segments);
    for (size_t i = j.changed_nodes; i < changes_.nodes.size(); ++i) changed_node_set_.erase(changes_.nodes[i]);
    changes_.nodes.resize(j.changed_nodes);
}

// ---------------------------------------------------------------------------
// Patches.

namespace {

// The rows of two tables that differ, in ascending id, through `add(id,
// from row or null, to row or null)`.
template <typename Table, typename Same, typename Add>
void each_difference(const Table& from, const Table& to, Same same, Add add) {
    // Walks both tables once, side by side, which works because both run in ascending id. With ids
    // {1, 2, 4} and {2, 3, 4}, 1 is reported as removed and 3 as added, while 2 and 4 are compared
    // by `same`.
    auto f = from.begin();
    auto t = to.begin();
    while (f != from.end() || t != to.end()) {
        if (t == to.end() || (f != from.end() && f->first < t->first)) {
            add(f->first, &f->second, nullptr);
            ++f;
        } else if (f == from.end() || t->first < f->first) {
            add(t->first, nullptr, &t->second);
            ++t;
        } else {
            if (!same(f->second, t->second)) add(f->first, &f->second, &t->second);
            ++f;
            ++t;
        }
    }
}

template <typename Row>
std::optional<Row> row_of(const Row* row) {
    // An absent row turns into nullopt, which a patch reads as "does not exist on this side".
    return row ? std::optional<Row>(*row) : std::nullopt;
}

}  // namespace

CityNetwork::Patch CityNetwork::patch_to(const CityNetwork& target) const {
    Patch p;
    // Graphs of one stamp are the same graph: nothing to compare.
    if (target.stamp_ != stamp_) {
        each_difference(nodes_, target.nodes_, same_node, [&p](NodeId id, const Node* from, const Node* to) {
            p.nodes_.push_back({id, row_of(from), row_of(to)});
        });
        each_difference(segments_, target.segments_, same_segment,
                        [&p](SegmentId id, const Segment* from, const Segment* to) {
                            p.segments_.push_back({id, row_of(from), row_of(to)});
                        });
    }
    // In these pairs index 0 is this graph and index 1 the target. They are filled in even when no
    // row differs.
    p.next_node_[0] = next_node_;
    p.next_node_[1] = target.next_node_;
    p.next_segment_[0] = next_segment_;
    p.next_segment_[1] = target.next_segment_;
    p.stamp_[0] = stamp_;
    p.stamp_[1] = target.stamp_;
    return p;
}

// Swaps the two sides of the rows and of the pairs. As apply() gives the graph the patch's target
// stamp, the reversed patch fits straight afterwards and leads back to the earlier state and its
// stamp.
CityNetwork::Patch CityNetwork::Patch::reversed() const {
    Patch r;
    r.nodes_.reserve(nodes_.size());
    for (const auto& c : nodes_) r.nodes_.push_back({c.id, c.to, c.from});
    r.segments_.reserve(segments_.size());
    for (const auto& c : segments_) r.segments_.push_back({c.id, c.to, c.from});
    for (int k = 0; k < 2; ++k) {
        r.next_node_[k] = next_node_[1 - k];
        r.next_segment_[k] = next_segment_[1 - k];
        r.stamp_[k] = stamp_[1 - k];
    }
    return r;
}

// Counts capacity rather than size, since that is the memory the vectors hold. The rows' own
// vectors are added separately because sizeof covers only the optional rows around them.
size_t CityNetwork::Patch::bytes() const {
    size_t n = sizeof(Patch) + nodes_.capacity() * sizeof(nodes_[0]) + segments_.capacity() * sizeof(segments_[0]);
    for (const auto& c : nodes_) {
        for (const std::optional<Node>* row : {&c.from, &c.to}) {
            if (*row) n += (*row)->segments.capacity() * sizeof(SegmentId);
        }
    }
    for (const auto& c : segments_) {
        for (const std::optional<Segment>* row : {&c.from, &c.to}) {
            if (*row) n += (*row)->points.capacity() * sizeof(glm::dvec3) + (*row)->lanes.capacity() * sizeof(Lane);
        }
    }
    return n;
}

bool CityNetwork::apply(const Patch& patch) {
    // Rows are replaced without comparing them with the patch's `from` side, so the stamp is the
    // proof that they match. An open journal also refuses, as the replacement below goes past it
    // and a rollback could not undo it. Nothing but the error text changes here.
    if (patch.stamp_[0] != stamp_ || journal_) {
        last_error_ = "the road network is not the one the change was made from";
        return false;
    }
    // The change record, as load_record keeps it.
    if (!changes_.all) {
        // A segment's end nodes are marked for its old and its new row, so a node that loses a
        // road is recorded as well as one that gains it.
        for (const auto& c : patch.segments_) {
            mark_segment(c.id);
            for (const std::optional<Segment>* row : {&c.from, &c.to}) {
                if (!*row) continue;
                mark_node((*row)->a);
                mark_node((*row)->b);
            }
        }
        for (const auto& c : patch.nodes_) mark_node(c.id);
        const size_t differing = patch.segments_.size() + patch.nodes_.size();
        const size_t before = segments_.size() + nodes_.size();
        size_t after = before;
        // A removed row adds 0 - 1 in unsigned arithmetic, which wraps round and takes one away
        // from the total.
        for (const auto& c : patch.segments_) after += size_t(c.to.has_value()) - size_t(c.from.has_value());
        for (const auto& c : patch.nodes_) after += size_t(c.to.has_value()) - size_t(c.from.has_value());
        // When more than a quarter of the rows differ, the lists give way to the `all` flag. With
        // 100 rows before and after, 25 differing rows keep the lists (100 > 100 is false) and 26
        // set the flag.
        if (differing * 4 > std::max(before, after)) {
            changes_ = Changes{};
            changes_.all = true;
            changed_segment_set_.clear();
            changed_node_set_.clear();
        }
    }
    std::vector<std::pair<SegmentId, std::optional<Segment>>> segments;
    segments.reserve(patch.segments_.size());
    for (const auto& c : patch.segments_) {
        // A grid that has not been built yet needs no update, because grid() will file the new
        // rows when it is first used. For a changed segment the old points go out before the new
        // ones come in, as some cells may be in both.
        if (grid_) {
            if (c.from) grid_->unfile(c.id, c.from->points);
            if (c.to) grid_->file(c.id, c.to->points);
        }
        segments.emplace_back(c.id, c.to);
    }
    segments_.replace(std::move(segments));
    std::vector<std::pair<NodeId, std::optional<Node>>> nodes;
    nodes.reserve(patch.nodes_.size());
    for (const auto& c : patch.nodes_) nodes.emplace_back(c.id, c.to);
    nodes_.replace(std::move(nodes));
    next_node_ = patch.next_node_[1];
    next_segment_ = patch.next_segment_[1];
    route_cache_.reset();
    // The graph takes the target's stamp instead of a new one, so it counts as the same state as
    // the target and a reversed or following patch can be applied next.
    stamp_ = patch.stamp_[1];
    return true;
}

// Builds the grid on first use, after which edits keep it in step with the points. Unlike the
// route cache it takes no lock, so calls that may build it must not run at the same time.
CityNetwork::Grid& CityNetwork::grid() const {
    if (!grid_) {
        grid_ = std::make_unique<Grid>();
        for (const auto& [id, seg] : segments_) grid_->file(id, seg.points);
    }
    return *grid_;
}

CityNetwork::RouteCache& CityNetwork::RouteCache::operator=(const RouteCache& other) {
    if (this != &other) {
        // The other cache's lock is released before this one's is taken. Holding both could
        // deadlock two threads that assign a pair of caches to each other.
        std::shared_ptr<const RouteGraph> graph = other.get();
        std::lock_guard<std::mutex> lock(mutex_);
        graph_ = std::move(graph);
    }
    return *this;
}

// Takes neither lock, so no other thread may be using either cache during the move.
CityNetwork::RouteCache& CityNetwork::RouteCache::operator=(RouteCache&& other) noexcept {
    graph_ = std::move(other.graph_);
    return *this;
}

// Hands out shared ownership, so a reader can finish with its graph even if reset() drops it from
// the cache in the meantime.
std::shared_ptr<const RouteGraph> CityNetwork::RouteCache::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return graph_;
}

void CityNetwork::RouteCache::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    graph_.reset();
}

std::shared_ptr<const RouteGraph> CityNetwork::route_graph() const {
    return route_cache_.get_or_build([this] { return build_route_graph(); });
}

// Turns the tables into the compact form the searches run on, where nodes are numbered from 0 in
// ascending id.
std::shared_ptr<const RouteGraph> CityNetwork::build_route_graph() const {
    std::vector<int64_t> ids;
    std::vector<glm::dvec2> positions;
    ids.reserve(nodes_.size());
    positions.reserve(nodes_.size());
    for (const auto& [id, node] : nodes_) {
        ids.push_back(id.value());
        positions.push_back(plan(node.position));
    }
    // Node ids are ascending in both tables, so a dense index is a position.
    const auto dense = [&ids](NodeId id) {
        // The binary search returns a position whether or not the id is there, so it relies on
        // both ends of a stored segment being in nodes_. The edits keep that true by erasing a
        // node only when its list of segments is empty.
        return int32_t(std::lower_bound(ids.begin(), ids.end(), id.value()) - ids.begin());
    };
    std::vector<RouteGraph::SegmentInput> rows;
    rows.reserve(segments_.size());
    for (const auto& [id, seg] : segments_) {
        bool fwd = false;
        bool bwd = false;
        for (const Lane& lane : seg.lanes) (lane.forward ? fwd : bwd) = true;
        const uint32_t vehicles = seg.access & ACCESS_VEHICLES;
        const uint32_t walker = (seg.access & ACCESS_WALK) != 0 ? RouteGraph::WALKER : 0u;
        // Vehicles need a lane in the direction of travel, while walkers may go both ways on a
        // road they are allowed on. A one-way road with a single forward lane thus opens to
        // vehicles from a to b only, but to walkers from either end.
        rows.push_back({id.value(), dense(seg.a), dense(seg.b), (fwd ? vehicles : 0u) | walker,
                        (bwd ? vehicles : 0u) | walker, seg.length});
    }
    return std::make_shared<const RouteGraph>(std::move(ids), std::move(positions), rows);
}

// Gives candidates in ascending id, not exact hits: a segment is listed when it shares a cell with
// the box, so callers still have to measure.
std::vector<SegmentId> CityNetwork::segments_near(const glm::dvec2& lo, const glm::dvec2& hi) const {
    const Grid& g = grid();
    const IdGrid::Cells box = g.cells.cells_of(lo, hi);
    // The product is taken in double because the cell count of a very large box could overflow an
    // int. Looking up more cells than are filled would cost more than listing the segments
    // outright.
    if (double(box.x1 - box.x0 + 1) * double(box.y1 - box.y0 + 1) > double(g.cells.filled_cells())) {
        // A box wider than the filed cells: every segment is a candidate.
        std::vector<SegmentId> all;
        all.reserve(segments_.size());
        for (const auto& entry : segments_) all.push_back(entry.first);
        return all;
    }
    std::vector<int64_t> out(g.wide);
    g.cells.add_ids_in(box, out);
    sort_unique(out);
    return ids_from<SegmentId>(out);
}

// ---------------------------------------------------------------------------
// Low-level edits (each journals what it touches).

NodeId CityNetwork::make_node(const glm::dvec3& position) {
    // Ids count upwards, and those of removed nodes are not handed out again until clear()
    // restarts the count. When they run out the caller gets none, which it has to check for.
    if (next_node_ > MAX_ID) return NodeId::none();
    const NodeId id{next_node_++};
    // Journalled before nodes_[id] creates the row, so the journal records that the node did not
    // exist.
    touch_node(id);
    nodes_[id].position = position;
    return id;
}

SegmentId CityNetwork::make_segment(Segment segment) {
    if (next_segment_ > MAX_ID) return SegmentId::none();
    const SegmentId id{next_segment_++};
    touch_segment(id);
    // Whatever length the caller passed is replaced here, which is why callers give 0.0.
    segment.length = line_length(segment.points);
    grid().file(id, segment.points);
    // The ends are read before the segment is moved into the table. Each end is touched before its
    // list grows, so the journal has the list without the new id.
    for (const NodeId n : {segment.a, segment.b}) {
        touch_node(n);
        insert_sorted(nodes_[n].segments, id);
    }
    segments_.emplace(id, std::move(segment));
    return id;
}

// Leaves the end nodes in place even if this was their last road; remove_segment clears those away
// afterwards. An unknown id is ignored.
void CityNetwork::erase_segment(SegmentId id) {
    const auto it = segments_.find(id);
    if (it == segments_.end()) return;
    touch_segment(id);
    grid().unfile(id, it->second.points);
    for (const NodeId n : {it->second.a, it->second.b}) {
        const auto nt = nodes_.find(n);
        if (nt == nodes_.end()) continue;
        touch_node(n);
        erase_sorted(nt->second.segments, id);
    }
    segments_.erase(it);
}

// Cuts a segment at a point of the given piece and answers the new node. Segment 5 from A to B,
// cut at N, stays as 5 from A to N, and a new segment runs from N to B. After a failure the graph
// may be partly changed, so the caller has to roll back.
NodeId CityNetwork::split_segment(SegmentId id, size_t piece, const glm::dvec3& at) {
    Segment& seg = segments_.at(id);
    // A piece runs from point `piece` to the next one, so there has to be a point after it.
    if (piece + 1 >= seg.points.size()) return NodeId::none();
    const NodeId node = make_node(at);
    if (!node) return NodeId::none();
    std::vector<glm::dvec3> first(seg.points.begin(), seg.points.begin() + std::ptrdiff_t(piece) + 1);
    // When the cut falls on the point before it, that point gives way to the cut instead of
    // leaving a piece of no length. The segment's first point is kept in any case.
    if (first.size() > 1 && plan_distance(first.back(), at) <= SAME_POINT) first.pop_back();
    first.push_back(at);
    std::vector<glm::dvec3> second{at};
    for (size_t i = piece + 1; i < seg.points.size(); ++i) {
        // The same for the point after the cut, except that the segment's last point is kept
        // because its end node stands there.
        if (i == piece + 1 && i + 1 < seg.points.size() && plan_distance(seg.points[i], at) <= SAME_POINT) continue;
        second.push_back(seg.points[i]);
    }
    // Built before the first part is changed, because it needs the old b end as well as the lanes,
    // flags and access.
    Segment rest{node, seg.b, std::move(second), seg.lanes, seg.flags, seg.access, 0.0};
    // The segment keeps its id for the part from its a end.
    touch_segment(id);
    grid().unfile(id, seg.points);
    // A segment that starts and ends at one node still touches that node with its a end after the
    // cut, so its id has to stay in the node's list.
    if (seg.b != seg.a) {
        touch_node(seg.b);
        erase_sorted(nodes_.at(seg.b).segments, id);
    }
    seg.points = std::move(first);
    seg.b = node;
    seg.length = line_length(seg.points);
    grid().file(id, seg.points);
    insert_sorted(nodes_.at(node).segments, id);
    // Comes last, and the new segment takes the id next_segment_ held until then; resolve_joint
    // depends on this to learn the id of the second part.
    if (!make_segment(std::move(rest))) return NodeId::none();
    return node;
}

bool CityNetwork::duplicates_segment(NodeId a, NodeId b, const std::vector<glm::dvec3>& points) const {
    // A segment counts as the same road when it joins the same two nodes with equally many points,
    // each within the snap distance in plan of its counterpart, in either direction. Lanes, flags
    // and heights play no part.
    const auto it = nodes_.find(a);
    if (it == nodes_.end()) return false;
    for (const SegmentId sid : it->second.segments) {
        const Segment& s = segments_.at(sid);
        if (s.points.size() != points.size()) continue;
        const bool same = s.a == a && s.b == b;
        const bool flipped = s.a == b && s.b == a;
        for (const bool reversed : {false, true}) {
            // For a segment from a node back to itself both tests hold, so it is compared in both
            // directions.
            if (reversed ? !flipped : !same) continue;
            bool all = true;
            for (size_t i = 0; i < points.size() && all; ++i) {
                const glm::dvec3& q = reversed ? s.points[points.size() - 1 - i] : s.points[i];
                all = plan_distance(q, points[i]) <= snap_distance_;
            }
            if (all) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Laying a new line.

std::optional<CityNetwork::Joint> CityNetwork::end_joint(const glm::dvec3& p) const {
    // Finds what an end of the new line should attach to, or nothing when the end stands free. It
    // only looks; lay_line turns the answer into a node.
    const double r = snap_distance_;
    const glm::dvec2 pp = plan(p);
    const std::vector<SegmentId> near = segments_near(pp - glm::dvec2(r), pp + glm::dvec2(r));
    // A node first: the nearest in plan, then the lowest id.
    std::optional<Joint> best;
    double best_d = std::numeric_limits<double>::infinity();
    // Nodes are reached through the segments that end at them, so a node has to have a road near
    // the point to be found.
    for (const SegmentId sid : near) {
        const Segment& s = segments_.at(sid);
        for (const NodeId n : {s.a, s.b}) {
            const glm::dvec3& q = nodes_.at(n).position;
            const double d = plan_distance(q, p);
            // At PASS_HEIGHT or more above or below, the roads pass each other and the end does
            // not attach.
            if (d > r || std::abs(q.z - p.z) >= PASS_HEIGHT) continue;
            if (d < best_d || (d == best_d && best && n < best->node)) {
                best_d = d;
                best = Joint{0.0, q, n, {}};
            }
        }
    }
    // A node within reach wins even when some segment is closer. This keeps new roads on existing
    // junctions instead of starting a second one right beside them.
    if (best) return best;
    // Else the nearest point of a segment.
    for (const SegmentId sid : near) {
        const LinePoint q = nearest_on(segments_.at(sid).points, pp);
        if (q.distance > r || std::abs(q.point.z - p.z) >= PASS_HEIGHT) continue;
        // The candidates come in ascending id and only a strictly smaller distance replaces the
        // best, so the lowest id wins a tie.
        if (q.distance < best_d) {
            best_d = q.distance;
            best = Joint{0.0, q.point, {}, sid};
        }
    }
    return best;
}

std::vector<CityNetwork::Joint> CityNetwork::crossings(const std::vector<glm::dvec3>& line,
                                                       const std::vector<double>& along) const {
    // Collects the places along the line, its two ends apart, where it needs a node. The graph is
    // left unchanged, so the segment ids found here are those from before any split.
    const double r = snap_distance_;
    const double total = along.back();
    // Places closer to either end than the snap distance are skipped, because lay_line settles
    // what the ends attach to on its own.
    const auto inside = [&](double at) { return at >= r && at <= total - r; };
    std::vector<Joint> found;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const glm::dvec2 p0 = plan(line[i]);
        const glm::dvec2 p1 = plan(line[i + 1]);
        const glm::dvec2 d = p1 - p0;
        const double len = glm::length(d);
        if (len <= SAME_POINT) continue;
        // Widened by the snap distance so that a node lying just beside the piece is among the
        // candidates.
        const glm::dvec2 lo = glm::min(p0, p1) - glm::dvec2(r);
        const glm::dvec2 hi = glm::max(p0, p1) + glm::dvec2(r);
        for (const SegmentId sid : segments_near(lo, hi)) {
            const Segment& s = segments_.at(sid);
            // The road passes over one of the segment's end nodes.
            for (const NodeId n : {s.a, s.b}) {
                const glm::dvec3& q = nodes_.at(n).position;
                const PiecePoint on = closest_on_piece(p0, p1, plan(q));
                const double at = along[i] + on.t * len;
                const double z = line[i].z + (line[i + 1].z - line[i].z) * on.t;
                if (glm::distance(on.point, plan(q)) <= r && std::abs(q.z - z) < PASS_HEIGHT && inside(at)) {
                    found.push_back({at, q, n, {}});
                }
            }
            // The road crosses one of the segment's pieces.
            for (size_t k = 0; k + 1 < s.points.size(); ++k) {
                const glm::dvec2 q0 = plan(s.points[k]);
                const glm::dvec2 q1 = plan(s.points[k + 1]);
                const glm::dvec2 e = q1 - q0;
                const double denom = cross(d, e);
                if (std::abs(denom) <= 1e-12 * len * glm::length(e)) continue;  // parallel
                const double t = cross(q0 - p0, e) / denom;
                const double u = cross(q0 - p0, d) / denom;
                if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0) continue;
                const double at = along[i] + t * len;
                if (!inside(at)) continue;
                const double z_new = line[i].z + (line[i + 1].z - line[i].z) * t;
                const double z_old = s.points[k].z + (s.points[k + 1].z - s.points[k].z) * u;
                // The heights are compared at the crossing itself, each interpolated along its own
                // piece, so a bridge high enough above a road gets no junction with it.
                if (std::abs(z_new - z_old) >= PASS_HEIGHT) continue;
                const glm::dvec2 x = p0 + d * t;
                // Uses the height of the road already there, so that splitting it does not bend it
                // up or down.
                const glm::dvec3 point{x.x, x.y, z_old};
                // Near one of the segment's ends, the end node is the junction.
                NodeId end;
                for (const NodeId n : {s.a, s.b}) {
                    // The a end is tried first and keeps its place when both ends are in reach.
                    if (!end && plan_distance(nodes_.at(n).position, point) <= r) end = n;
                }
                if (end) {
                    found.push_back({at, nodes_.at(end).position, end, {}});
                } else {
                    found.push_back({at, point, {}, sid});
                }
            }
        }
    }
    // The road meeting itself: a junction at both passes.
    const std::vector<SelfMeet> meets = self_meets(line, along, r, PASS_HEIGHT);
    // One meeting yields two joints at different distances along the road but with the same index
    // k, so both lead to one node.
    for (size_t k = 0; k < meets.size(); ++k) {
        for (const double at : {meets[k].first, meets[k].second}) {
            if (inside(at)) found.push_back({at, meets[k].point, {}, {}, int(k)});
        }
    }
    // In order along the road; joints closer than the snap distance are one,
    // a node winning over a segment.
    std::sort(found.begin(), found.end(), [](const Joint& x, const Joint& y) {
        if (x.at != y.at) return x.at < y.at;
        if (bool(x.node) != bool(y.node)) return bool(x.node);
        if (x.node) return x.node < y.node;
        return x.segment != y.segment ? x.segment < y.segment : x.self < y.self;
    });
    std::vector<Joint> out;
    for (const Joint& j : found) {
        // The gap is measured from the last joint kept, not the last one seen. With a snap
        // distance of 3 and segment joints at 10, 12 and 14, 12 is dropped and 14 kept. If the
        // joint at 12 is a node, it replaces the one at 10, and 14, now only 2 away, is dropped.
        if (!out.empty() && j.at - out.back().at < r) {
            if (!out.back().node && j.node) out.back() = j;
            continue;
        }
        out.push_back(j);
    }
    return out;
}

NodeId CityNetwork::resolve_joint(const Joint& joint, std::map<SegmentId, std::vector<SegmentId>>& families) {
    // From here on the joint has to name a segment; lay_line handles self meetings before calling
    // this.
    if (joint.node) return joint.node;
    // A segment split earlier in this edit lives on in its parts.
    auto& family = families[joint.segment];
    // The first request for a segment starts its family with the segment itself, and each split
    // below adds the new part. When one road is crossed twice, the second joint therefore looks
    // among both halves.
    if (family.empty()) family.push_back(joint.segment);
    const glm::dvec2 p = plan(joint.point);
    SegmentId best;
    LinePoint best_point;
    for (const SegmentId sid : family) {
        const LinePoint q = nearest_on(segments_.at(sid).points, p);
        if (q.distance < best_point.distance) {
            best_point = q;
            best = sid;
        }
    }
    const Segment& seg = segments_.at(best);
    // An end of the part may lie within reach, for instance a node that an earlier joint made.
    // Using it avoids a second node next to it with a tiny segment in between.
    for (const NodeId n : {seg.a, seg.b}) {
        if (plan_distance(nodes_.at(n).position, best_point.point) <= snap_distance_) return n;
    }
    // split_segment gives the second part the next free id, so the counter's value before the call
    // is that part's id.
    const int64_t before = next_segment_;
    const NodeId node = split_segment(best, best_point.piece, best_point.point);
    if (node && next_segment_ > before) family.push_back(SegmentId(before));
    return node;
}

// Joints closer together along the new line than the snap distance become
// one, so a second road crossed there would be left without a junction; this
// looks at what was stored, heights included (a joint takes the height of the
// road it meets), for any such crossing.
bool CityNetwork::meets_every_crossing(const std::vector<SegmentId>& made) const {
    // Tests the stored stretches, whose ends have been pulled onto their nodes, and stops at the
    // first crossing that has no junction. lay_line then refuses the whole line.
    const double r = snap_distance_;
    for (const SegmentId id : made) {
        const Segment& s = segments_.at(id);
        for (size_t i = 0; i + 1 < s.points.size(); ++i) {
            const glm::dvec2 p0 = plan(s.points[i]);
            const glm::dvec2 p1 = plan(s.points[i + 1]);
            const glm::dvec2 d = p1 - p0;
            const double len = glm::length(d);
            if (len <= SAME_POINT) continue;
            for (const SegmentId other : segments_near(glm::min(p0, p1), glm::max(p0, p1))) {
                if (other == id) continue;
                const Segment& o = segments_.at(other);
                // Two segments that share an end meet there.
                const auto joined_at = [&](const glm::dvec2& x) {
                    for (const NodeId n : {s.a, s.b}) {
                        // A shared end node within twice the snap distance of the crossing counts
                        // as its junction. Sharing a node elsewhere is not enough: two roads that
                        // part at a node and cross again further on have not met there.
                        if ((n == o.a || n == o.b) && glm::distance(plan(nodes_.at(n).position), x) <= 2.0 * r) {
                            return true;
                        }
                    }
                    return false;
                };
                for (size_t k = 0; k + 1 < o.points.size(); ++k) {
                    const glm::dvec2 q0 = plan(o.points[k]);
                    const glm::dvec2 e = plan(o.points[k + 1]) - q0;
                    const double denom = cross(d, e);
                    if (std::abs(denom) <= 1e-12 * len * glm::length(e)) continue;  // parallel
                    const double t = cross(q0 - p0, e) / denom;
                    const double u = cross(q0 - p0, d) / denom;
                    if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0) continue;
                    const double z_made = s.points[i].z + (s.points[i + 1].z - s.points[i].z) * t;
                    const double z_other = o.points[k].z + (o.points[k + 1].z - o.points[k].z) * u;
                    if (std::abs(z_made - z_other) >= PASS_HEIGHT) continue;
                    if (!joined_at(p0 + d * t)) return false;
                }
            }
        }
    }
    return true;
}

CityNetwork::EditResult CityNetwork::lay_line(std::vector<glm::dvec3>& line, const std::vector<Lane>& lanes,
                                              int64_t flags, uint32_t access) {
    // Runs only with the journal open, as add_line arranges. An error may leave splits and new
    // segments behind, and the caller's rollback removes them.
    EditResult result;
    const std::vector<double> along = plan_along(line);
    const double total = along.back();

    // The ends and crossings are all looked up before the first split. Later splits may change the
    // segments they name, which is what the families below account for.
    const std::optional<Joint> start = end_joint(line.front());
    const std::optional<Joint> end = end_joint(line.back());
    std::vector<Joint> joints = crossings(line, along);

    // Resolve every joint to a node, splitting the segments met; both passes
    // of the line where it meets itself share one new node.
    std::map<SegmentId, std::vector<SegmentId>> families;
    std::vector<NodeId> self_nodes;
    const auto resolve = [&](const Joint& j) -> NodeId {
        if (j.self < 0) return resolve_joint(j, families);
        // Nodes for self meetings are made when first asked for; the second pass finds the slot
        // filled and gets the same node.
        if (self_nodes.size() <= size_t(j.self)) self_nodes.resize(size_t(j.self) + 1);
        NodeId& node = self_nodes[size_t(j.self)];
        if (!node) node = make_node(j.point);
        return node;
    };
    // An end that meets no other road may meet the line itself.
    const auto own_end = [&](const glm::dvec3& p, bool last) -> const Joint* {
        for (const Joint& j : joints) {
            // The meeting is found at both of its passes, and the one at the end itself is of no
            // use here. Only a pass further than the snap distance from that end tells the end
            // which part of the line it touches.
            const bool apart = last ? j.at < total - snap_distance_ : j.at > snap_distance_;
            if (j.self >= 0 && apart && plan_distance(j.point, p) <= snap_distance_) return &j;
        }
        return nullptr;
    };
    const Joint* own_start = start ? nullptr : own_end(line.front(), false);
    const Joint* own_last = end ? nullptr : own_end(line.back(), true);
    // `stops` and `at` run in step: at[k] is the distance along the line at which stops[k] is
    // reached, starting at 0 and ending at the full length.
    std::vector<NodeId> stops;
    std::vector<double> at;
    stops.push_back(start ? resolve_joint(*start, families) : own_start ? resolve(*own_start) : make_node(line.front()));
    at.push_back(0.0);
    for (const Joint& j : joints) {
        stops.push_back(resolve(j));
        at.push_back(j.at);
    }
    stops.push_back(end ? resolve_joint(*end, families) : own_last ? resolve(*own_last) : make_node(line.back()));
    at.push_back(total);
    // A missing node means that an id ran out, here or within a split.
    if (std::find(stops.begin(), stops.end(), NodeId::none()) != stops.end()) {
        result.error = "the road network is full";
        return result;
    }

    bool too_short = false;
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        std::vector<glm::dvec3> part = sub_line(line, along, at[k], at[k + 1]);
        // The cut points may lie up to about the snap distance from their nodes, so the ends are
        // moved onto the nodes, height included. This is what makes stored segments end exactly at
        // their nodes.
        part.front() = nodes_.at(stops[k]).position;
        part.back() = nodes_.at(stops[k + 1]).position;
        double plan_len = 0.0;
        for (size_t i = 1; i < part.size(); ++i) plan_len += plan_distance(part[i - 1], part[i]);
        // Stretches shorter than the snap distance are left out, and one that returns to its own
        // node needs twice that length. With a snap distance of 3, a loop of 5 m is skipped. The
        // rest of the line is still laid.
        if (plan_len < snap_distance_ || (stops[k] == stops[k + 1] && plan_len < 2.0 * snap_distance_)) {
            too_short = true;
            continue;
        }
        // A stretch that is already there is passed over, so a line drawn partly along an existing
        // road adds only its new parts.
        if (duplicates_segment(stops[k], stops[k + 1], part)) continue;
        const SegmentId id = make_segment(Segment{stops[k], stops[k + 1], std::move(part), lanes, flags, access, 0.0});
        if (!id) {
            result.error = "the road network is full";
            return result;
        }
        result.segments.push_back(id);
    }
    if (result.segments.empty()) {
        // Skipped stretches matter only when nothing at all was laid; the flag then picks which
        // reason to give.
        result.error = too_short ? "the road is too short" : "that road is already there";
        return result;
    }
    if (!meets_every_crossing(result.segments)) {
        result.error = "the road crosses a road where it cannot meet it";
        return result;
    }
    for (const auto& [id, old] : journal_->nodes) {
        // New nodes are those the journal knows as absent before the edit and that exist now,
        // including those made by splitting other roads.
        if (!old && nodes_.count(id)) result.nodes.push_back(id);
    }
    result.ok = true;
    return result;
}

CityNetwork::EditResult CityNetwork::add_line(std::vector<glm::dvec3> points, std::vector<Lane> lanes,
                                              int64_t flags, uint32_t access) {
    EditResult result;
    // The checks up to the journal refuse without touching the graph, its change record or its
    // stamp.
    if (!valid_access(access)) {
        result.error = "a road has an unknown access";
        return result;
    }
    if (points.size() < 2) {
        result.error = "a road needs at least two points";
        return result;
    }
    if (points.size() > size_t(MAX_SEGMENT_POINTS)) {
        result.error = "the road has too many points";
        return result;
    }
    for (const glm::dvec3& p : points) {
        if (!on_map(p)) {
            result.error = "a road point lies outside the map";
            return result;
        }
    }
    // One point where the line stands still.
    std::vector<glm::dvec3> line;
    line.reserve(points.size());
    for (const glm::dvec3& p : points) {
        // The comparison is made in plan, so of several points stacked above each other only the
        // first is kept, and a purely vertical line ends up too short.
        if (line.empty() || plan_distance(line.back(), p) > SAME_POINT) line.push_back(p);
    }
    if (line.size() < 2) {
        result.error = "the road is too short";
        return result;
    }

    // The counters and list lengths are noted before lay_line changes anything, since rollback
    // returns to exactly these values.
    journal_ = std::make_unique<Journal>();
    journal_->next_node = next_node_;
    journal_->next_segment = next_segment_;
    journal_->changed_segments = changes_.segments.size();
    journal_->changed_nodes = changes_.nodes.size();
    result = lay_line(line, lanes, flags, access);
    if (!result.ok) {
        rollback();
        // The ids were collected for rows that rollback has just removed, so they must not reach
        // the caller.
        result.segments.clear();
        result.nodes.clear();
    }
    journal_.reset();
    // Runs for a refused line too, so the stamp moves on even though the rows are back as they
    // were.
    edited();
    return result;
}

// ---------------------------------------------------------------------------
// Public edits.

CityNetwork::EditResult CityNetwork::add_road(std::span<const glm::dvec3> points, int forward_lanes,
                                              int backward_lanes, int64_t flags, uint32_t access) {
    EditResult result;
    // Either direction may have no lanes, which gives a one-way road, but not both.
    if (forward_lanes < 0 || backward_lanes < 0 || forward_lanes + backward_lanes == 0) {
        result.error = "a road needs a lane";
        return result;
    }
    if (forward_lanes + backward_lanes > MAX_LANES) {
        result.error = "too many lanes";
        return result;
    }
    return add_line({points.begin(), points.end()}, make_lanes(forward_lanes, backward_lanes), flags, access);
}

// Forward lanes come first: 2 and 1 give {forward, forward, backward}. same_lanes looks at the
// order, so lists built here compare equal whenever the counts do. A negative count gives no
// lanes.
std::vector<CityNetwork::Lane> CityNetwork::make_lanes(int forward_lanes, int backward_lanes) {
    std::vector<Lane> lanes;
    lanes.reserve(size_t(std::max(0, forward_lanes) + std::max(0, backward_lanes)));
    for (int i = 0; i < forward_lanes; ++i) lanes.push_back({true});
    for (int i = 0; i < backward_lanes; ++i) lanes.push_back({false});
    return lanes;
}

CityNetwork::EditResult CityNetwork::add_footpath(std::span<const glm::dvec3> points, int64_t flags,
                                                  uint32_t access) {
    // One lane each way, with no lane counts to check, so this goes straight to add_line.
    return add_line({points.begin(), points.end()}, {{true}, {false}}, flags, access);
}

CityNetwork::EditResult CityNetwork::add_curve(const Curve& curve) {
    // The names are bound by position, so this line has to follow the order of the fields in
    // Curve.
    const auto& [a, c0, c1, b, forward_lanes, backward_lanes, steps, flags, access] = curve;
    if (steps < 1 || steps > MAX_CURVE_STEPS) {
        EditResult result;
        result.error = "a curve needs 1 to 1024 steps";
        return result;
    }
    std::vector<glm::dvec3> points;
    points.reserve(size_t(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double u = 1.0 - t;
        // A cubic Bezier curve with c0 and c1 as its handles. With 2 steps the middle point has t
        // = 0.5 and the weights 1/8, 3/8, 3/8 and 1/8, which add up to 1.
        points.push_back(a * (u * u * u) + c0 * (3.0 * u * u * t) + c1 * (3.0 * u * t * t) + b * (t * t * t));
    }
    // Sets the ends to exactly the given points, so rounding in the weights cannot shift them.
    points.front() = a;
    points.back() = b;
    return add_road(points, forward_lanes, backward_lanes, flags, access);
}

CityNetwork::EditResult CityNetwork::remove_segment(SegmentId id) {
    EditResult result;
    const auto it = segments_.find(id);
    if (it == segments_.end()) {
        result.error = "no such road";
        return result;
    }
    // Copied out first, because erase_segment removes the row that `it` points to.
    const NodeId a = it->second.a;
    const NodeId b = it->second.b;
    erase_segment(id);
    for (const NodeId n : {a, b}) {
        const auto nt = nodes_.find(n);
        // Nodes left without a road are removed with it. For a segment that began and ended at one
        // node, the second round no longer finds the node and does nothing.
        if (nt != nodes_.end() && nt->second.segments.empty()) {
            touch_node(n);
            nodes_.erase(nt);
        }
    }
    edited();
    result.ok = true;
    return result;
}

CityNetwork::EditResult CityNetwork::set_segment_lanes(SegmentId id, std::vector<Lane> lanes, int64_t flags) {
    EditResult result;
    const auto it = segments_.find(id);
    if (it == segments_.end()) {
        result.error = "no such road";
        return result;
    }
    // There is no lower limit, so an empty list is accepted and leaves the road without lanes.
    if (lanes.size() > size_t(MAX_LANES)) {
        result.error = "too many lanes";
        return result;
    }
    Segment& s = it->second;
    result.ok = true;
    // Setting what is already there succeeds but records no change, so the stamp, the route graph
    // and existing patches stay valid.
    if (same_lanes(lanes, s.lanes) && flags == s.flags) return result;
    s.lanes = std::move(lanes);
    s.flags = flags;
    mark_segment(id);
    // The end nodes are marked too, since the lanes arriving at and leaving them have changed. The
    // points stay the same, so the grid needs no update.
    mark_node(s.a);
    mark_node(s.b);
    edited();
    return result;
}

bool CityNetwork::set_node_control(NodeId node, NodeControl control, int64_t flags) {
    const auto it = nodes_.find(node);
    if (it == nodes_.end() || index(control) >= NODE_CONTROL_COUNT) return false;
    if (it->second.control != control || it->second.flags != flags) {
        mark_node(node);
        it->second.control = control;
        it->second.flags = flags;
        // Takes a new stamp without dropping the route graph, because build_route_graph reads
        // neither a node's control nor its flags.
        stamp_ = next_stamp();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reads.

std::optional<CityNetwork::NodeInfo> CityNetwork::get_node(NodeId id) const {
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return std::nullopt;
    const Node& n = it->second;
    return NodeInfo{id, n.position, n.segments, n.control, n.flags};
}

std::optional<CityNetwork::SegmentInfo> CityNetwork::get_segment(SegmentId id) const {
    const auto it = segments_.find(id);
    if (it == segments_.end()) return std::nullopt;
    const Segment& s = it->second;
    return SegmentInfo{id, s.a, s.b, s.points, s.lanes, s.flags, s.access, s.length};
}

std::vector<NodeId> CityNetwork::get_node_ids() const {
    std::vector<NodeId> ids;
    ids.reserve(nodes_.size());
    for (const auto& entry : nodes_) ids.push_back(entry.first);
    return ids;
}

std::vector<SegmentId> CityNetwork::get_segment_ids() const {
    std::vector<SegmentId> ids;
    ids.reserve(segments_.size());
    for (const auto& entry : segments_) ids.push_back(entry.first);
    return ids;
}

bool CityNetwork::has_node(NodeId id) const { return nodes_.count(id) != 0; }
bool CityNetwork::has_segment(SegmentId id) const { return segments_.count(id) != 0; }
size_t CityNetwork::node_count() const { return nodes_.size(); }
size_t CityNetwork::segment_count() const { return segments_.size(); }

// Lists the arms in order of angle from the +x axis, turning towards +y, from 0 up to 2 pi. Ties
// go by segment id and then by end, so the order is the same on each call. A segment with both
// ends at the node gives two arms, and an unknown node gives none.
std::vector<CityNetwork::ControlArm> CityNetwork::get_control_arms(NodeId node) const {
    struct Keyed {
        double angle;
        SegmentId segment;
        int end;  // 0 for the a end, 1 for the b end
        ControlArm arm;
    };
    std::vector<Keyed> arms;
    const auto it = nodes_.find(node);
    if (it == nodes_.end()) return {};
    const glm::dvec2 at = plan(it->second.position);
    for (const SegmentId sid : it->second.segments) {
        const Segment& s = segments_.at(sid);
        int fwd = 0;
        int bwd = 0;
        // On a road closed to vehicles the lanes are not counted, but it still appears as an arm,
        // with 0 lanes each way.
        if ((s.access & ACCESS_VEHICLES) != 0) {
            for (const Lane& lane : s.lanes) ++(lane.forward ? fwd : bwd);
        }
        for (int end = 0; end < 2; ++end) {
            if ((end == 0 ? s.a : s.b) != node) continue;
            // Direction toward the first point that stands apart from the node.
            glm::dvec2 dir{1.0, 0.0};
            // Points are walked outwards from the node's end. If none stands apart from the node,
            // the direction stays at the default (1, 0).
            const size_t n = s.points.size();
            for (size_t k = 1; k < n; ++k) {
                const glm::dvec2 q = plan(s.points[end == 0 ? k : n - 1 - k]);
                if (glm::distance(q, at) > SAME_POINT) {
                    dir = glm::normalize(q - at);
                    break;
                }
            }
            double angle = std::atan2(dir.y, dir.x);
            // atan2 answers from -pi to pi; a direction along -y comes out as -pi/2 and becomes 3
            // pi/2.
            if (angle < 0.0) angle += 2.0 * std::numbers::pi;
            // Forward lanes run from a to b, so at the a end they leave the node and at the b end
            // they arrive. The arriving count goes first: with 2 forward lanes and 1 backward, the
            // a end gives 1 and 2, the b end 2 and 1.
            ControlArm arm{sid, end == 0 ? bwd : fwd, end == 0 ? fwd : bwd, dir};
            arms.push_back({angle, sid, end, arm});
        }
    }
    std::sort(arms.begin(), arms.end(), [](const Keyed& x, const Keyed& y) {
        if (x.angle != y.angle) return x.angle < y.angle;
        if (x.segment != y.segment) return x.segment < y.segment;
        return x.end < y.end;
    });
    std::vector<ControlArm> out;
    out.reserve(arms.size());
    for (const Keyed& k : arms) out.push_back(k.arm);
    return out;
}

// Answers the first thing missing, in the order node, serves, walk, crossing. Walking access may
// come from another road at the node, but crossing access has to be on a road that serves the
// vehicle classes in the mask and has lanes.
CityNetwork::StopCheck CityNetwork::check_stop(NodeId node, uint32_t class_mask) const {
    const auto it = nodes_.find(node);
    if (it == nodes_.end() || it->second.segments.empty()) return {false, "node"};
    bool serves = false;
    bool walk = false;
    bool cross = false;
    for (const SegmentId sid : it->second.segments) {
        const Segment& s = segments_.at(sid);
        if ((s.access & ACCESS_WALK) != 0) walk = true;
        if ((s.access & class_mask & ACCESS_VEHICLES) != 0 && !s.lanes.empty()) {
            serves = true;
            if ((s.access & ACCESS_CROSS) != 0) cross = true;
        }
    }
    if (!serves) return {false, "serves"};
    if (!walk) return {false, "walk"};
    if (!cross) return {false, "crossing"};
    return {true, ""};
}

namespace {

// The leg that a search's labels give from its source to `to`.
CityNetwork::RouteLeg leg_to(const RouteGraph& graph, const RouteSearch& search, int32_t to, int kind) {
    CityNetwork::RouteLeg leg;
    leg.kind = kind;
    const std::vector<int32_t> path = search.path_to(graph, to);
    // An empty path means that the search started at `to`, so the leg has that one node and no
    // length. Otherwise `nodes` has one entry more than `segments`: the tail of the first link and
    // then the head of each link.
    leg.nodes.push_back(graph.node_id(path.empty() ? to : graph.link_tail(path.front())));
    for (const int32_t k : path) {
        leg.segments.push_back(graph.link_segment(k));
        leg.forward.push_back(graph.link_forward(k) ? 1 : 0);
        leg.nodes.push_back(graph.node_id(graph.link_head(k)));
        leg.length += graph.link_length(k);
    }
    return leg;
}

// Each thread's scratch for routing: one search on foot, one driving.
struct RouteScratch {
    RouteSearch walk;
    RouteSearch drive;
};

// Each thread has its own pair of searches, so queries on several threads do not share labels. The
// next query on the same thread overwrites the labels, so results have to be read out before then.
RouteScratch& route_scratch() {
    thread_local RouteScratch scratch;
    return scratch;
}

// A walk's limit as a query gives it: NaN walks nowhere.
double walk_limit(double max_walk) { return std::isnan(max_walk) ? 0.0 : std::max(0.0, max_walk); }

}  // namespace

// Finds a drive, a walk, or a walk followed by a drive. Without max_walk the route is driven from
// the origin; with it, a destination within walking reach is walked to, even where driving would
// be possible.
CityNetwork::Route CityNetwork::find_route(const RouteQuery& query) const {
    Route route;
    if (!valid_vehicle(query.vehicle)) return route;
    // Holding the pointer keeps the graph alive until the query ends.
    const std::shared_ptr<const RouteGraph> shared = route_graph();
    const RouteGraph& g = *shared;
    const int32_t from = g.index_of(query.origin);
    const int32_t to = g.index_of(query.destination);
    if (from < 0 || to < 0) return route;
    // Already there: found, with no legs and no length.
    if (from == to) {
        route.found = true;
        return route;
    }
    RouteScratch& scratch = route_scratch();
    RouteSearch& walk_search = scratch.walk;
    RouteSearch& drive_search = scratch.drive;
    const uint32_t vehicle = vehicle_bit(query.vehicle);
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<int32_t, double> origin[] = {{from, 0.0}};
    if (!query.max_walk) {
        if (!drive_search.search(g, origin, to, vehicle, inf)) return route;
        route.legs.push_back(leg_to(g, drive_search, to, LEG_DRIVE));
        route.length = route.legs.back().length;
        route.found = true;
        return route;
    }
    // On foot first, as far as max_walk allows (no limit when it is infinite),
    // ending once the destination is settled: only when it is out of reach
    // are the other nodes' walks needed, and then the search has reached them all.
    walk_search.settle(g, origin, to, RouteGraph::WALKER, walk_limit(*query.max_walk));
    if (walk_search.reached(to)) {
        route.legs.push_back(leg_to(g, walk_search, to, LEG_WALK));
        route.length = route.legs.back().length;
        route.found = true;
        return route;
    }
    // Then board where allowed and drive the rest.
    std::vector<std::pair<int32_t, double>> boards;
    // Given places to board limit the choice; otherwise any node within walking reach will do.
    if (query.board_at) {
        for (const NodeId id : *query.board_at) {
            const int32_t v = g.index_of(id);
            // The walk so far becomes the starting cost of the drive, so the drive search weighs
            // both together. Boarding after 100 m with 900 m left to drive costs 1000, and loses
            // to walking 300 m and driving 500 m, which costs 800.
            if (walk_search.reached(v)) boards.emplace_back(v, walk_search.cost(v));
        }
    } else {
        for (int32_t v = 0; v < g.node_count(); ++v) {
            if (walk_search.reached(v)) boards.emplace_back(v, walk_search.cost(v));
        }
    }
    if (boards.empty() || !drive_search.search(g, boards, to, vehicle, inf)) return route;
    RouteLeg drive = leg_to(g, drive_search, to, LEG_DRIVE);
    // The drive starts at the boarding place the search picked, and the walk labels, still in the
    // scratch, give the way there.
    const int32_t board = g.index_of(drive.nodes.front());
    RouteLeg walk = leg_to(g, walk_search, board, LEG_WALK);
    // Boarding at the origin needs no walk, so the route then has the drive as its only leg.
    if (!walk.segments.empty()) {
        route.length += walk.length;
        route.legs.push_back(std::move(walk));
    }
    route.length += drive.length;
    route.legs.push_back(std::move(drive));
    route.found = true;
    return route;
}

// The length of the shortest walk, or nullopt when either node is not in the graph or the walk
// would be longer than max_walk. It uses the same scratch search as find_route's walk.
std::optional<double> CityNetwork::walk_length(NodeId origin, NodeId destination, double max_walk) const {
    const std::shared_ptr<const RouteGraph> shared = route_graph();
    const RouteGraph& g = *shared;
    const int32_t from = g.index_of(origin);
    const int32_t to = g.index_of(destination);
    if (from < 0 || to < 0) return std::nullopt;
    // The leg's length is the sum of its links from the origin on, which is
    // the cost the search gives its end; the guided search gives the same.
    RouteSearch& search = route_scratch().walk;
    const std::pair<int32_t, double> source[] = {{from, 0.0}};
    if (!search.reach(g, source, to, RouteGraph::WALKER, walk_limit(max_walk))) return std::nullopt;
    return search.cost(to);
}

// Hands the record over and starts an empty one. The sets have to be cleared together with the
// lists, or an id reported now would be taken as already marked and its next change would go
// unrecorded.
CityNetwork::Changes CityNetwork::take_changes() {
    Changes out = std::move(changes_);
    changes_ = Changes{};
    changed_segment_set_.clear();
    changed_node_set_.clear();
    return out;
}

// Ids start again at 1, so an id from before may later name a different road. The `all` flag tells
// whoever reads the changes that the whole graph is affected. The snap distance is kept.
void CityNetwork::clear() {
    nodes_.clear();
    segments_.clear();
    next_node_ = 1;
    next_segment_ = 1;
    changes_ = Changes{};
    changes_.all = true;
    changed_segment_set_.clear();
    changed_node_set_.clear();
    grid_.reset();
    route_cache_.reset();
    stamp_ = next_stamp();
}

double CityNetwork::snap_distance() const { return snap_distance_; }

void CityNetwork::set_snap_distance(double metres) {
    // NaN, infinite and negative values are ignored and the old distance stays; zero is accepted.
    // Roads already laid are not snapped again.
    if (std::isfinite(metres) && metres >= 0.0) snap_distance_ = metres;
}

}  // namespace knotwork
