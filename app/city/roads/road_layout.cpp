#include "app/city/roads/road_layout.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "knotwork/plan_geometry.hpp"
#include "knotwork/sorted_ids.hpp"

namespace quarrow {
namespace {

// Angles are worked out from plan positions: a joint drawn at exactly the
// smallest angle must not fail by a rounding error.
constexpr double ANGLE_SLACK = 1e-9;
// Pieces shorter than this count as points.
constexpr double TINY = 1e-6;

// A plan bounding box, for skipping roads that lie too far to matter.
struct Box {
    glm::dvec2 lo{std::numeric_limits<double>::infinity()};
    glm::dvec2 hi{-std::numeric_limits<double>::infinity()};

    template <typename P>
    static Box of(std::span<const P> pts) {
        Box b;
        for (const P& p : pts) {
            b.lo = glm::min(b.lo, glm::dvec2{p});
            b.hi = glm::max(b.hi, glm::dvec2{p});
        }
        return b;
    }
    bool overlaps(const Box& o) const { return lo.x <= o.hi.x && o.lo.x <= hi.x && lo.y <= o.hi.y && o.lo.y <= hi.y; }
    // Plan distance from p to the box (0 inside).
    double distance(glm::dvec2 p) const { return glm::length(glm::max(glm::dvec2{0.0}, glm::max(lo - p, p - hi))); }
};

struct Nearest {
    double distance = std::numeric_limits<double>::infinity();
    double height = 0.0;
    double heading = 0.0;
};

// The nearest point of a road's 3D polyline to a plan point: the first piece
// with a strictly smaller distance wins.
Nearest nearest_on(const std::vector<glm::dvec3>& pts, glm::dvec2 p) {
    const knotwork::NearestPiece near = knotwork::nearest_piece(pts, p);
    Nearest best;
    if (near.distance < best.distance) {
        const glm::dvec3& a = pts[near.piece];
        const glm::dvec3& b = pts[near.piece + 1];
        best.distance = near.distance;
        best.height = knotwork::height_on_piece(a, b, near.on.point);
        best.heading = knotwork::heading(glm::dvec2{a}, glm::dvec2{b});
    }
    return best;
}

// Where the plan pieces a0-a1 and b0-b1 cross (touching ends included). The
// fractions along both pieces get a sliver of slack: a road running straight
// through a bend of another would otherwise, by rounding, miss the piece
// before the bend and the piece after it alike. Found on both, it is one
// joint (the joints' keys match).
std::optional<glm::dvec2> crossing(glm::dvec2 a0, glm::dvec2 a1, glm::dvec2 b0, glm::dvec2 b1) {
    constexpr double SLACK = 1e-9;
    const glm::dvec2 da = a1 - a0;
    const glm::dvec2 db = b1 - b0;
    const double denom = knotwork::cross(da, db);
    if (std::abs(denom) <= 1e-12 * glm::length(da) * glm::length(db) || denom == 0.0) return std::nullopt;
    const glm::dvec2 w = b0 - a0;
    const double s = knotwork::cross(w, db) / denom;
    const double u = knotwork::cross(w, da) / denom;
    if (!(s >= -SLACK && s <= 1.0 + SLACK && u >= -SLACK && u <= 1.0 + SLACK)) return std::nullopt;
    return a0 + da * std::clamp(s, 0.0, 1.0);
}

// Height along a 3D piece at a plan point on it.
double height_on_piece(const glm::dvec3& a, const glm::dvec3& b, glm::dvec2 x) {
    const double len = std::max(glm::distance(glm::dvec2{a}, glm::dvec2{b}), TINY);
    return a.z + (b.z - a.z) * (glm::distance(glm::dvec2{a}, x) / len);
}

// The joint of the new road at plan point p, height z, at metres along it.
std::optional<RoadLayout::Joint> joint_at(const City& city, glm::dvec2 p, double z, double at) {
    for (const knotwork::NodeId node : city.nodes_near(p, RoadLayout::ON)) {
        if (std::abs(city.node_height(node) - z) >= RoadLayout::MEET_HEIGHT) continue;
        RoadLayout::Joint j;
        j.point = city.node_position(node);
        j.at = at;
        j.node = node;
        j.segments = city.node_segments(node);
        j.width = RoadLayout::node_width(city, node);
        j.heads = city.node_headings(node);
        return j;
    }
    for (const knotwork::SegmentId seg : city.segments_near(p, RoadLayout::ON)) {
        const Nearest n = nearest_on(city.segment_points(seg), p);
        if (n.distance > RoadLayout::ON || std::abs(n.height - z) >= RoadLayout::MEET_HEIGHT) continue;
        RoadLayout::Joint j;
        j.point = p;
        j.at = at;
        j.segment = seg;
        j.segments = {seg};
        j.width = RoadLayout::full_width(city, seg);
        j.heads = {n.heading, n.heading + std::numbers::pi};
        return j;
    }
    return std::nullopt;
}

// What tells two joints apart: the node, or for a joint inside a segment its
// point on a 0.6 m lattice.
struct JointKey {
    knotwork::NodeId node;
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const JointKey&) const = default;
};

JointKey key_of(const RoadLayout::Joint& j) {
    if (j.node) return {j.node, 0, 0};
    return {knotwork::NodeId::none(), std::llround(j.point.x / RoadLayout::ON), std::llround(j.point.y / RoadLayout::ON)};
}

std::string check_joint(const City& city, const RoadLayout::Joint& j, double width) {
    for (double d : j.dirs) {
        for (double h : j.heads) {
            if (std::abs(RoadSnapper::wrap_angle(d - h)) < RoadLayout::MIN_ANGLE - ANGLE_SLACK) {
                return std::string(RoadLayout::SHARP);
            }
        }
    }
    if (!j.node) {
        for (const knotwork::NodeId n : city.segment_ends(j.segment)) {
            const double gap = RoadLayout::junction_gap(width, std::max(j.width, RoadLayout::node_width(city, n)));
            if (glm::distance(j.point, city.node_position(n)) < gap) return std::string(RoadLayout::JUNCTION);
        }
    }
    return {};
}

std::string check_spacing(const std::vector<RoadLayout::Joint>& joints, double total, double width) {
    std::vector<const RoadLayout::Joint*> stops;
    RoadLayout::Joint start;
    start.free = true;
    RoadLayout::Joint end;
    end.free = true;
    end.at = total;
    if (joints.empty() || joints.front().at > RoadLayout::ON) stops.push_back(&start);
    for (const RoadLayout::Joint& j : joints) stops.push_back(&j);
    if (joints.empty() || joints.back().at < total - RoadLayout::ON) stops.push_back(&end);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const RoadLayout::Joint& a = *stops[i - 1];
        const RoadLayout::Joint& b = *stops[i];
        // A free end is only spaced from a crossing.
        if (a.free && b.dirs.size() < 2) continue;
        if (b.free && a.dirs.size() < 2) continue;
        if (!a.free && !b.free && a.node && a.node == b.node) continue;
        if (b.at - a.at < RoadLayout::junction_gap(width, std::max(a.width, b.width))) {
            return std::string(RoadLayout::JUNCTION);
        }
    }
    return {};
}

std::string check_clearance(const City& city, std::span<const glm::dvec3> p3, const std::vector<double>& along,
                            const std::vector<RoadLayout::Joint>& joints, double width) {
    const std::size_t n = p3.size();
    const double total = along[n - 1];
    const int steps = std::max(1, static_cast<int>(std::ceil(total / RoadLayout::STEP)));
    // Candidates must reach every road whose edge the new road could touch,
    // also one wider than the new road.
    const double widest = RoadTypes::max_width() + 2.0 * CityPlots::PAVE;
    const double search = std::max(width, (width + widest) / 2.0);
    std::size_t piece = 0;
    const double unset = std::numeric_limits<double>::quiet_NaN();
    std::array<double, 4> asked{unset, unset, unset, unset};
    struct Candidate {
        knotwork::SegmentId segment;
        double reach;
        Box box;
    };
    std::vector<Candidate> candidates;
    for (int s = 0; s <= steps; ++s) {
        const double t = total * s / steps;
        while (piece + 2 < n && along[piece + 1] < t) ++piece;
        const glm::dvec3& a = p3[piece];
        const glm::dvec3& b = p3[piece + 1];
        const double len = along[piece + 1] - along[piece];
        const double f = len < TINY ? 0.0 : std::clamp((t - along[piece]) / len, 0.0, 1.0);
        const glm::dvec2 p = glm::dvec2{a} + (glm::dvec2{b} - glm::dvec2{a}) * f;
        const double z = a.z + (b.z - a.z) * f;
        // Samples 2 m apart mostly ask the same grid cells: ask again only
        // when the square around the sample reaches other cells.
        const std::array<double, 4> cells{std::floor((p.x - search) / City::CELL), std::floor((p.x + search) / City::CELL),
                                          std::floor((p.y - search) / City::CELL), std::floor((p.y + search) / City::CELL)};
        if (cells != asked) {
            asked = cells;
            candidates.clear();
            for (const knotwork::SegmentId seg : city.segments_near(p, search)) {
                const std::vector<glm::dvec3>& pts = city.segment_points(seg);
                candidates.push_back({seg, (width + RoadLayout::full_width(city, seg)) / 2.0,
                                      Box::of(std::span<const glm::dvec3>(pts))});
            }
        }
        for (const Candidate& c : candidates) {
            const knotwork::SegmentId seg = c.segment;
            const double reach = c.reach;
            if (c.box.distance(p) >= reach - 0.05) continue;
            const Nearest near = nearest_on(city.segment_points(seg), p);
            if (near.distance >= reach - 0.05 || std::abs(near.height - z) >= RoadLayout::MEET_HEIGHT) continue;
            // Near a joint with that road the two may come close: reach / sin(MIN_ANGLE) + ON.
            const double exempt = 2.0 * reach + RoadLayout::ON;
            const bool by_joint = std::any_of(joints.begin(), joints.end(), [&](const RoadLayout::Joint& j) {
                return std::find(j.segments.begin(), j.segments.end(), seg) != j.segments.end() &&
                       glm::distance(j.point, p) <= exempt;
            });
            if (!by_joint) return std::string(RoadLayout::ROAD);
        }
    }
    return {};
}

std::vector<glm::dvec2> plan_of(std::span<const glm::dvec3> p3) {
    std::vector<glm::dvec2> line(p3.size());
    for (std::size_t i = 0; i < p3.size(); ++i) line[i] = glm::dvec2{p3[i]};
    return line;
}

// The segments filed in the cells along a plan line, ascending: asked a cell's
// length of line at a time, so that a long line does not gather the roads of
// its whole bounding square.
std::vector<knotwork::SegmentId> segments_along(const City& city, const std::vector<glm::dvec2>& line, double reach) {
    std::vector<knotwork::SegmentId> out;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const double len = glm::distance(line[i], line[i + 1]);
        const int chunks = std::max(1, static_cast<int>(std::ceil(len / City::CELL)));
        for (int c = 0; c < chunks; ++c) {
            const glm::dvec2 mid = line[i] + (line[i + 1] - line[i]) * ((c + 0.5) / chunks);
            const std::vector<knotwork::SegmentId> near = city.segments_near(mid, len / chunks / 2.0 + reach);
            out.insert(out.end(), near.begin(), near.end());
        }
    }
    knotwork::sort_unique(out);
    return out;
}

// Where the new road's pieces cross the pieces of the roads near it, more
// than ON from its ends: by road (ascending id), then by piece of the new
// road, then by piece of the road crossed.
std::vector<RoadLayout::Crossing> piece_crossings(const City& city, std::span<const glm::dvec3> p3,
                                                  const std::vector<double>& along) {
    std::vector<RoadLayout::Crossing> out;
    const std::size_t n = p3.size();
    const double total = along[n - 1];
    const std::vector<glm::dvec2> line = plan_of(p3);
    const Box bounds = Box::of(std::span<const glm::dvec2>(line));
    for (const knotwork::SegmentId seg : segments_along(city, line, 1.0)) {
        const std::vector<glm::dvec3>& old = city.segment_points(seg);
        const Box old_box = Box::of(std::span<const glm::dvec3>(old));
        if (!old_box.overlaps(bounds)) continue;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Box piece = Box::of(std::span<const glm::dvec2>(&line[i], 2));
            if (!piece.overlaps(old_box)) continue;
            for (std::size_t k = 0; k + 1 < old.size(); ++k) {
                const std::optional<glm::dvec2> x = crossing(line[i], line[i + 1], glm::dvec2{old[k]}, glm::dvec2{old[k + 1]});
                if (!x) continue;
                const double t = along[i] + glm::distance(line[i], *x);
                if (t < RoadLayout::ON || t > total - RoadLayout::ON) continue;
                RoadLayout::Crossing c;
                c.at = t;
                c.point = *x;
                c.height = height_on_piece(p3[i], p3[i + 1], *x);
                c.other = height_on_piece(old[k], old[k + 1], *x);
                c.segment = seg;
                c.piece = i;
                out.push_back(c);
            }
        }
    }
    return out;
}

std::vector<RoadLayout::Joint> find_joints(const City& city, std::span<const glm::dvec3> p3,
                                           const std::vector<double>& along) {
    std::vector<RoadLayout::Joint> out;
    std::vector<JointKey> taken;
    const std::size_t n = p3.size();
    const double total = along[n - 1];
    const std::vector<glm::dvec2> line = plan_of(p3);

    if (auto j = joint_at(city, line[0], p3[0].z, 0.0)) {
        j->dirs = {knotwork::heading(line[0], line[1])};
        taken.push_back(key_of(*j));
        out.push_back(std::move(*j));
    }

    for (const RoadLayout::Crossing& c : piece_crossings(city, p3, along)) {
        if (!c.meets()) continue;
        std::optional<RoadLayout::Joint> j = joint_at(city, c.point, c.height, c.at);
        if (!j) continue;
        const JointKey key = key_of(*j);
        if (std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
        const double d = knotwork::heading(line[c.piece], line[c.piece + 1]);
        j->dirs = {d, d + std::numbers::pi};
        taken.push_back(key);
        out.push_back(std::move(*j));
    }

    if (auto j = joint_at(city, line[n - 1], p3[n - 1].z, total)) {
        j->dirs = {knotwork::heading(line[n - 1], line[n - 2])};
        out.push_back(std::move(*j));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    return out;
}

}  // namespace

std::vector<RoadLayout::Joint> RoadLayout::joints(const City& city, std::span<const glm::dvec3> p3) {
    if (p3.size() < 2) return {};
    return find_joints(city, p3, knotwork::plan_along(p3));
}

std::string RoadLayout::check(const City& city, std::span<const glm::dvec3> p3, double width) {
    if (p3.size() < 2) return {};
    const std::vector<double> along = knotwork::plan_along(p3);
    const std::vector<Joint> found = find_joints(city, p3, along);
    for (const Joint& j : found) {
        if (std::string why = check_joint(city, j, width); !why.empty()) return why;
    }
    if (std::string why = check_spacing(found, along.back(), width); !why.empty()) return why;
    return check_clearance(city, p3, along, found, width);
}

std::vector<RoadLayout::Crossing> RoadLayout::crossings(const City& city, std::span<const glm::dvec3> p3) {
    if (p3.size() < 2) return {};
    const std::vector<double> along = knotwork::plan_along(p3);
    const double total = along.back();
    const double reach = city.network.snap_distance();
    std::vector<Crossing> found = piece_crossings(city, p3, along);
    // Near an end of the road crossed, the graph joins that end's node.
    for (Crossing& c : found) {
        for (const knotwork::NodeId node : city.segment_ends(c.segment)) {
            if (!c.node && glm::distance(city.node_position(node), c.point) <= reach) {
                c.node = node;
                c.other = city.node_height(node);
            }
        }
    }
    // The road passing by an end node of a road near it meets that node.
    const std::vector<glm::dvec2> line = plan_of(p3);
    const Box bounds = Box::of(std::span<const glm::dvec2>(line));
    std::vector<knotwork::NodeId> seen;
    for (const knotwork::SegmentId seg : segments_along(city, line, reach + 1.0)) {
        for (const knotwork::NodeId node : city.segment_ends(seg)) {
            const glm::dvec2 q = city.node_position(node);
            if (bounds.distance(q) > reach || std::find(seen.begin(), seen.end(), node) != seen.end()) continue;
            seen.push_back(node);
            for (std::size_t i = 0; i + 1 < p3.size(); ++i) {
                const Box piece = Box::of(std::span<const glm::dvec2>(&line[i], 2));
                if (piece.distance(q) > reach) continue;
                const glm::dvec2 on = knotwork::closest_on_piece(line[i], line[i + 1], q).point;
                const double at = along[i] + glm::distance(line[i], on);
                if (glm::distance(on, q) > reach || at < reach || at > total - reach) continue;
                Crossing c;
                c.at = at;
                c.point = on;
                c.height = height_on_piece(p3[i], p3[i + 1], on);
                c.other = city.node_height(node);
                c.segment = seg;
                c.node = node;
                c.piece = i;
                found.push_back(c);
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Crossing& a, const Crossing& b) {
        if (a.at != b.at) return a.at < b.at;
        return static_cast<bool>(a.node) > static_cast<bool>(b.node);
    });
    std::vector<Crossing> out;
    for (const Crossing& c : found) {
        if (!out.empty() && c.at - out.back().at < reach) {
            if (!out.back().node && c.node) out.back() = c;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

bool RoadLayout::is_reason(std::string_view why) {
    std::string lower(why);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == SHARP || lower == JUNCTION || lower == ROAD;
}

double RoadLayout::junction_gap(double width_a, double width_b) { return (width_a + width_b) / 2.0 + GAP_CLEAR; }

double RoadLayout::full_width(const City& city, knotwork::SegmentId seg) {
    return city.segment_width(seg) + 2.0 * CityPlots::PAVE;
}

double RoadLayout::node_width(const City& city, knotwork::NodeId node) {
    double widest = 0.0;
    for (const knotwork::SegmentId seg : city.node_segments(node)) widest = std::max(widest, full_width(city, seg));
    return widest;
}

}  // namespace quarrow
