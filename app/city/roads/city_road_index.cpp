/*
 * Keeps a searchable copy of the road network: segments and nodes by id, a grid of the cells each
 * segment touches, running totals of length and upkeep, and a hash of all lines. reindex() brings
 * it up to date, either from the listed changes or from scratch, and records in the run what was
 * there before. index_segment() and drop_segment() are exact opposites, so grid, totals and hash
 * stay in step with the stored segments. The queries read this copy, not the network, and are only
 * as fresh as the last reindex.
 */
#include "app/city/roads/city_road_index.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_reindex_run.hpp"
#include "engine/core/stable_hash.hpp"
#include "knotwork/plan_geometry.hpp"
#include "knotwork/sorted_ids.hpp"

namespace quarrow {
namespace {

using Network = knotwork::CityNetwork;
using knotwork::erase_sorted;
using knotwork::insert_sorted;

std::uint64_t hash_line(knotwork::SegmentId id, const std::vector<glm::dvec2>& line) {
    engine::StableHasher h;
    // With the id in the hash, two segments on the same line don't cancel out when the hashes are
    // XORed together.
    h.add_int(id.value());
    for (const glm::dvec2& p : line) h.add_real(p.x).add_real(p.y);
    return h.digest();
}

// Fixed point of 2^-64 (two's complement in 128 bits): exact for every value
// of 2^-12 and more, the finer bits of smaller ones cut off. Magnitudes past
// 2^62 (and NaN, as 0) are held at that bound.
absl::uint128 fixed_point(double v) {
    constexpr double bound = 4611686018427387904.0;  // 2^62
    const double a = std::isnan(v) ? 0.0 : std::min(std::abs(v), bound);
    if (a == 0.0) return 0;
    int e = 0;
    const double m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 53));
    // For 1.5, frexp gives 0.75 and e = 1, so the 53-bit mantissa moves up by 12 and the result is
    // 1.5 x 2^64.
    const int shift = e - 53 + 64;
    absl::uint128 f = 0;
    if (shift >= 0) {
        // At the bound of 2^62 the result is 2^126, which still fits a signed 128-bit number.
        f = absl::uint128(mantissa) << shift;
    } else if (shift > -64) {
        f = absl::uint128(mantissa >> -shift);
    }
    return v < 0.0 ? -f : f;
}

double from_fixed_point(absl::uint128 f) { return std::ldexp(static_cast<double>(absl::int128(f)), -64); }

}  // namespace

CityRoadIndex::CityRoadIndex()
    : grid_(City::CELL, static_cast<int>(-CityRoadIndex::GRID_REACH / City::CELL) - 1,
            static_cast<int>(CityRoadIndex::GRID_REACH / City::CELL)) {}

// ---------------------------------------------------------------- queries

const CityRoadIndex::Segment* CityRoadIndex::segment(knotwork::SegmentId id) const {
    // The pointer holds only until the next reindex, which may erase or replace the entry.
    auto it = segments_.find(id);
    return it == segments_.end() ? nullptr : &it->second;
}

const CityRoadIndex::Node* CityRoadIndex::node(knotwork::NodeId id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

// One heading for each usable segment at the node, in radians counterclockwise from +x: a road
// leaving due north gives about 1.571. An unknown node gives none.
std::vector<double> CityRoadIndex::node_headings(knotwork::NodeId id) const {
    std::vector<double> out;
    const Node* n = node(id);
    if (n == nullptr) return out;
    for (const knotwork::SegmentId s : n->segments) {
        const Segment* r = segment(s);
        if (r == nullptr || r->line.size() < 2) continue;
        const auto& line = r->line;
        // A line may start or finish at this node, so the nearer end decides which neighbouring
        // point shows the way out.
        const bool from_first = glm::distance(line.front(), n->position) < glm::distance(line.back(), n->position);
        const glm::dvec2 neighbour = from_first ? line[1] : line[line.size() - 2];
        const glm::dvec2 d = neighbour - n->position;
        out.push_back(std::atan2(d.y, d.x));
    }
    return out;
}

// A coarse search: it returns, in id order, whatever is filed in the cells under the square around
// p, including segments farther away than the radius. Callers that need the true distance must
// measure it. A negative or NaN radius finds nothing.
std::vector<knotwork::SegmentId> CityRoadIndex::segments_near(glm::dvec2 p, double radius) const {
    if (!(radius >= 0.0)) return {};
    std::vector<std::int64_t> found;
    grid_.add_ids_in(grid_.cells_of(p - glm::dvec2{radius}, p + glm::dvec2{radius}), found);
    knotwork::sort_unique(found);
    return knotwork::ids_from<knotwork::SegmentId>(found);
}

// Finds nodes through the ends of nearby segments, so a node without roads is not found. The
// result runs from nearest to farthest, equal distances by id.
std::vector<knotwork::NodeId> CityRoadIndex::nodes_near(glm::dvec2 p, double radius) const {
    std::vector<std::pair<double, knotwork::NodeId>> found;
    for (const knotwork::SegmentId s : segments_near(p, radius)) {
        const Segment* r = segment(s);
        // The segment is there without a check, because the grid and segments_ gain and lose ids
        // together.
        for (const knotwork::NodeId id : {r->a, r->b}) {
            const Node* n = node(id);
            if (n == nullptr) continue;
            const double d = glm::distance(n->position, p);
            if (d <= radius) found.emplace_back(d, id);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<knotwork::NodeId> out;
    for (const auto& [d, id] : found) {
        // A junction of three roads is found up to three times; only its first entry is kept.
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

std::map<std::string, double> CityRoadIndex::length_by_type() const {
    std::map<std::string, double> out;
    // Adding in id order makes the rounding of the sums the same whatever order the hash table
    // holds.
    for (const knotwork::SegmentId id : segment_order_) {
        const Segment& s = segments_.find(id)->second;
        out[s.type->id] += s.length;
    }
    return out;
}

// ---------------------------------------------------------------- re-index

void CityRoadIndex::reindex(City& city, CityReindexRun& run) {
    if (run.full) {
        reindex_full(city, run);
    } else {
        reindex_incremental(city, run);
    }
    // The public totals are taken from the exact sums, so a series of small updates ends at the
    // same figures as a full rebuild.
    road_length_ = from_fixed_point(length_sum_);
    road_upkeep_ = from_fixed_point(upkeep_sum_);
}

// A listed id that the network no longer knows has been removed; the others are new or changed.
// Changed segments are dropped and indexed afresh rather than patched.
void CityRoadIndex::reindex_incremental(const City& city, CityReindexRun& run) {
    const Network& network = city.network;
    run.nodes = run.changes.nodes;
    run.segments = run.changes.segments;
    for (const knotwork::NodeId id : run.nodes) {
        if (auto info = network.get_node(id)) {
            store_node(id, *info);
        } else {
            drop_node(id);
        }
    }
    for (const knotwork::SegmentId id : run.segments) {
        if (const Segment* old = segment(id)) {
            run.old_ids.push_back(id);
            // The old line and type must be saved before drop_segment(), which destroys what old
            // points to. The three old_ lists run in parallel.
            run.old_lines.push_back(old->line);
            run.old_types.push_back(old->type);
            drop_segment(id);
        }
        if (auto info = network.get_segment(id)) index_segment(city, id, *info);
    }
}

void CityRoadIndex::reindex_full(const City& city, CityReindexRun& run) {
    const Network& network = city.network;
    for (const knotwork::SegmentId id : segment_order_) {
        // The run lists the old ids and later the current ones, so removed segments are reported
        // too and surviving ones appear twice.
        run.segments.push_back(id);
        run.old_ids.push_back(id);
        const Segment& old = segments_.find(id)->second;
        run.old_lines.push_back(old.line);
        run.old_types.push_back(old.type);
    }
    segments_.clear();
    nodes_.clear();
    segment_order_.clear();
    // Sums and hash must restart at zero along with the maps, since index_segment() only adds to
    // them.
    length_sum_ = 0;
    upkeep_sum_ = 0;
    node_order_.clear();
    grid_.clear();
    roads_hash_ = 0;
    segments_.reserve(network.segment_count());
    nodes_.reserve(network.node_count());
    for (const knotwork::NodeId id : network.get_node_ids()) {
        if (auto info = network.get_node(id)) store_node(id, *info);
        run.nodes.push_back(id);
    }
    for (const knotwork::SegmentId id : network.get_segment_ids()) {
        if (auto info = network.get_segment(id)) index_segment(city, id, *info);
        run.segments.push_back(id);
    }
}

void CityRoadIndex::store_node(knotwork::NodeId id, const Network::NodeInfo& info) {
    Node& n = nodes_[id];
    n.position = glm::dvec2{info.position.x, info.position.y};
    n.height = info.position.z;
    n.segments = info.segments;
    insert_sorted(node_order_, id);
}

void CityRoadIndex::drop_node(knotwork::NodeId id) {
    nodes_.erase(id);
    erase_sorted(node_order_, id);
}

// The id must not be indexed already, or its length, upkeep and hash would be counted twice.
void CityRoadIndex::index_segment(const City& city, knotwork::SegmentId id, const Network::SegmentInfo& info) {
    Segment s;
    s.points = info.points;
    s.line.reserve(info.points.size());
    for (const glm::dvec3& p : info.points) s.line.emplace_back(p.x, p.y);
    s.a = info.a;
    s.b = info.b;
    s.grade = city.grade_lengths(s.points);
    s.forward = static_cast<int>(std::count_if(info.lanes.begin(), info.lanes.end(), [](const auto& l) { return l.forward; }));
    s.backward = static_cast<int>(info.lanes.size()) - s.forward;
    s.type = &RoadTypes::of(info.flags, s.forward, s.backward);
    // The type's width holds only for its own lane count. A segment with 3 lanes under a 2-lane
    // type is 3 x LANE_WIDTH wide instead.
    s.width = s.forward + s.backward == s.type->lanes() ? s.type->width : (s.forward + s.backward) * City::LANE_WIDTH;
    s.length = knotwork::plan_length(s.line);
    s.upkeep = s.type->upkeep * (s.grade[0] + s.grade[1] * RoadTypes::grade_upkeep(true) +
                                 s.grade[2] * RoadTypes::grade_upkeep(false));
    // File it in the cells under each piece's bounding box.
    for (std::size_t i = 1; i < s.line.size(); ++i) {
        const glm::dvec2& a = s.line[i - 1];
        const glm::dvec2& b = s.line[i];
        // Using a box for each piece rather than one for the whole line keeps a long bent road out
        // of most cells it never comes near.
        const knotwork::IdGrid::Cells c = grid_.cells_of(glm::min(a, b), glm::max(a, b));
        for (int ix = c.x0; ix <= c.x1; ++ix) {
            for (int iy = c.y0; iy <= c.y1; ++iy) s.cells.push_back(knotwork::cell_key(ix, iy));
        }
    }
    // Neighbouring pieces share the cell of their common point; without duplicates each cell gets
    // one insert here and one erase in drop_segment().
    knotwork::sort_unique(s.cells);
    for (std::int64_t key : s.cells) grid_.insert(id.value(), key);
    s.line_hash = hash_line(id, s.line);
    // XOR doesn't depend on order and undoes itself, so drop_segment() removes this line by
    // applying the same hash again.
    roads_hash_ ^= s.line_hash;
    insert_sorted(segment_order_, id);
    count_totals(s, 1);
    // Moving s empties it, so this comes after everything that reads it.
    segments_[id] = std::move(s);
}

// Undoes index_segment() from the values stored then, as the network may already hold a new shape
// for this id. An unknown id changes nothing.
void CityRoadIndex::drop_segment(knotwork::SegmentId id) {
    auto it = segments_.find(id);
    if (it == segments_.end()) return;
    for (std::int64_t key : it->second.cells) grid_.erase(id.value(), key);
    roads_hash_ ^= it->second.line_hash;
    count_totals(it->second, -1);
    segments_.erase(it);
    erase_sorted(segment_order_, id);
}

// Integers make removal exact: in doubles 0.1 + 0.2 - 0.2 leaves slightly more than 0.1, while
// here the same value always converts to the same number and cancels fully.
void CityRoadIndex::count_totals(const Segment& s, int sign) {
    const absl::uint128 length = fixed_point(s.length);
    const absl::uint128 upkeep = fixed_point(s.upkeep);
    if (sign > 0) {
        length_sum_ += length;
        upkeep_sum_ += upkeep;
    } else {
        length_sum_ -= length;
        upkeep_sum_ -= upkeep;
    }
}

}  // namespace quarrow
