/*
 * Turns the city's road segments and nodes into triangles, and draws the road tool's preview
 * shapes with the same helpers. `build` first resolves the segments into `Road` records, reserves
 * the buffers from them, then draws segments and nodes at heights relative to the ground; draping
 * onto the terrain is the last step. A separated road is drawn flat like the others, then its own
 * vertices are lifted by `raise_along` and its walls and piers added by `structure`. Bands, offset
 * lines and the ghost share one corner calculation, `distinct` followed by `corner_offsets`, so
 * their edges agree at bends. No state is kept between calls: the helpers append to the buffer
 * they are given.
 */
#include "app/city/view/city_road_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_terrain.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "app/ui/ui_tokens.hpp"
#include "knotwork/plan_geometry.hpp"
#include "knotwork/render/traffic_palette.hpp"
#include "knotwork/traffic_polyline.hpp"

namespace quarrow {

namespace {

using knotwork::TrafficPalette;
using Buffer = CityRoadMesh::Buffer;
using Color = CityRoadMesh::Color;

float f(double v) { return static_cast<float>(v); }
glm::vec2 fv(glm::dvec2 p) { return {f(p.x), f(p.y)}; }
glm::vec3 world(glm::dvec2 p, double h) { return Buffer::to3(f(p.x), f(p.y), f(h)); }

// The unit vector along d, or zero when d has (almost) no length.
glm::dvec2 unit_or_zero(glm::dvec2 d) {
    const double len = glm::length(d);
    // The finite check sends a NaN or infinite difference to zero as well, so callers have one
    // value to test for "no direction".
    return len > CityRoadMesh::SAME_POINT && std::isfinite(len) ? d / len : glm::dvec2(0.0);
}

// The points of a line without those closer than SAME_POINT to the one
// kept before them, and for every input point the index of the kept point
// that stands for it.
struct Distinct {
    std::vector<glm::dvec2> points;
    std::vector<std::size_t> of_input;
};

// With x at 0, 0.00005 and 10 the kept points are 0 and 10 and `of_input` is 0, 0, 1. The
// comparison is with the last kept point, not the last input point, so a run of tiny steps still
// yields a new point once it has moved far enough.
Distinct distinct(CityRoadMesh::Line line) {
    Distinct d;
    d.points.reserve(line.size());
    d.of_input.reserve(line.size());
    for (const glm::dvec2& p : line) {
        if (d.points.empty() || glm::distance(d.points.back(), p) >= CityRoadMesh::SAME_POINT)
            d.points.push_back(p);
        d.of_input.push_back(d.points.size() - 1);
    }
    return d;
}

// The left offset of every point of a line of distinct points for a band
// of unit half width: the corner's left normal, stretched at a bend so that
// the band keeps its width along both pieces (at most twice). A reversal
// keeps the incoming direction's normal.
std::vector<glm::dvec2> corner_offsets(const std::vector<glm::dvec2>& p) {
    // For a right-angle left turn, in (1, 0) and on (0, 1), the normal is (-0.707, 0.707), its dot
    // with the incoming left (0, 1) is 0.707 and the stretch 1.414. The offset is then (-1, 1),
    // which lies one unit from both pieces.
    std::vector<glm::dvec2> out(p.size(), glm::dvec2(0.0));
    for (std::size_t i = 0; i < p.size(); ++i) {
        const glm::dvec2 in = i > 0 ? unit_or_zero(p[i] - p[i - 1]) : glm::dvec2(0.0);
        const glm::dvec2 on = i + 1 < p.size() ? unit_or_zero(p[i + 1] - p[i]) : glm::dvec2(0.0);
        glm::dvec2 dir = unit_or_zero(in + on);
        // The sum is zero at a reversal, where the incoming direction is taken. The first point
        // has no incoming direction and the last no outgoing one, so there the sum is already the
        // one piece's direction.
        if (dir == glm::dvec2(0.0)) dir = in != glm::dvec2(0.0) ? in : on;
        const glm::dvec2 normal = knotwork::left_of(dir);
        double stretch = 1.0;
        // The dot is the cosine of half the turn. The floor of 0.5 takes effect for turns sharper
        // than 120 degrees, where an uncapped corner would shoot far out; the band gets narrower
        // there instead.
        if (in != glm::dvec2(0.0) && on != glm::dvec2(0.0))
            stretch = 1.0 / std::max(0.5, glm::dot(normal, knotwork::left_of(in)));
        out[i] = normal * stretch;
    }
    return out;
}

// A line's distinct points and their corner offsets, which every band of
// any width along that line shares.
struct Band {
    std::vector<glm::dvec2> points;
    std::vector<glm::dvec2> off;
};

// Computing this once lets `segment` lay pavement and asphalt along the same corners without
// repeating the work. The input index map is dropped, as a band has no need of it.
Band band_of(CityRoadMesh::Line line) {
    Band s{std::move(distinct(line).points), {}};
    s.off = corner_offsets(s.points);
    return s;
}

// A flat band of that width along the line at height h (see `strip`).
void band(Buffer& b, const Band& s, double width, double h, const Color& col) {
    if (s.points.size() < 2) return;
    const double half = width * 0.5;
    for (std::size_t i = 0; i + 1 < s.points.size(); ++i) {
        const glm::dvec2 a = s.points[i], c = s.points[i + 1];
        // Both pieces at a corner use that corner's one offset, so neighbouring quads share an
        // edge and leave no gap or overlap at a bend.
        const glm::dvec2 la = s.off[i] * half, lc = s.off[i + 1] * half;
        b.flat_quad(fv(a + la), fv(a - la), fv(c - lc), fv(c + lc), f(h), col);
    }
}

// The closest point of the piece a..c to p as the distance from a along it.
double along_piece(glm::dvec2 a, glm::dvec2 c, glm::dvec2 p) {
    const glm::dvec2 d = c - a;
    const double len2 = glm::dot(d, d);
    // Written as a negated test so that a NaN length also returns here, before the division.
    if (!(len2 > 0.0)) return 0.0;
    // The clamp keeps the result on the piece: for a 10 m piece, a point 3 m behind a gives 0 and
    // one 4 m past c gives 10.
    const double t = std::clamp(glm::dot(p - a, d) / len2, 0.0, 1.0);
    return t * std::sqrt(len2);
}

// An upright quad between two plan points from their bottoms to their tops,
// facing along the level direction n.
void wall(Buffer& b, glm::dvec2 p, glm::dvec2 q, double bottom_p, double bottom_q, double top_p, double top_q,
          glm::dvec2 n, const Color& col) {
    // Bottom and top are given separately for the two ends, so the quad can follow a slope. The
    // normal is passed in, not derived from the corners, which lets the caller choose the lit
    // side.
    const glm::vec3 normal = Buffer::to3(n);
    b.tri(world(p, bottom_p), world(q, bottom_q), world(q, top_q), normal, col);
    b.tri(world(p, bottom_p), world(q, top_q), world(p, top_p), normal, col);
}

// Dashes (or, with no gap, solid pieces drawn a little longer) of a lane
// line at offset d along the polyline, between the trims.
void lane_line(Buffer& b, const knotwork::TrafficPolyline& pl, double d, double piece, double drawn, double step,
               double from, double to) {
    // The tolerance keeps a last piece that ends exactly at `to` despite rounding in the running
    // sum; a remainder shorter than a piece stays bare. Dashes of 3 with a step of 6 from 1 to 19
    // start at 1, 7 and 13. The step must be positive or the loop would not end.
    for (double s = from; s + piece <= to + 1e-9; s += step) {
        // The pose is taken at the piece's middle because `flat_rect` is given a centre and a
        // direction. On a curve each piece is therefore a short straight chord.
        const glm::dvec4 pose = pl.pose_at(s + piece * 0.5);
        const glm::dvec2 dir{pose.z, pose.w};
        const glm::dvec2 c = glm::dvec2(pose.x, pose.y) + knotwork::left_of(dir) * d;
        b.flat_rect(f(c.x), f(c.y), f(dir.x), f(dir.y), f(drawn), f(CityRoadMesh::MARK_WIDTH),
                    f(CityRoadMesh::H_MARK), TrafficPalette::MARK);
    }
}

// The trim of each end of a segment: the default, or more where the end
// meets a junction of three or more roads.
std::pair<double, double> end_trims(const City& city, const CityRoadIndex::Segment& s,
                                    const std::vector<glm::dvec2>& line) {
    // Nodes are matched to line ends by position, so the result doesn't depend on which of a and b
    // the line starts from, and a loop on one junction gets both ends trimmed. At a junction 14 m
    // wide the trim is 7 + 1 = 8 m.
    double trims[2] = {CityRoadMesh::END_TRIM, CityRoadMesh::END_TRIM};
    const glm::dvec2 ends[2] = {line.front(), line.back()};
    for (const knotwork::NodeId id : {s.a, s.b}) {
        const CityRoadIndex::Node* node = city.roads().node(id);
        if (node == nullptr || node->segments.size() < 3) continue;
        for (int k = 0; k < 2; ++k) {
            if (glm::distance(node->position, ends[k]) <= CityRoadMesh::JUNCTION_REACH)
                trims[k] = city.node_width(id) * 0.5 + CityRoadMesh::JUNCTION_TRIM;
        }
    }
    return {trims[0], trims[1]};
}

}  // namespace

// --- bands and lines --------------------------------------------------------

void CityRoadMesh::strip(Buffer& b, Line line, double width, double h, const Color& col) {
    band(b, band_of(line), width, h, col);
}

// Returns one point per input point, duplicates included, so indices into the result match indices
// into the line. `ghost` relies on this when it cuts the same run out of the line and its edges.
std::vector<glm::dvec2> CityRoadMesh::offset_line(Line line, double d) {
    const Distinct dist = distinct(line);
    const std::vector<glm::dvec2> off = corner_offsets(dist.points);
    std::vector<glm::dvec2> out;
    out.reserve(line.size());
    for (const std::size_t k : dist.of_input) out.push_back(dist.points[k] + off[k] * d);
    return out;
}

std::vector<glm::dvec3> CityRoadMesh::densify3(Profile p3, double step) {
    std::vector<glm::dvec3> out;
    if (p3.empty()) return out;
    out.push_back(p3[0]);
    for (std::size_t i = 0; i + 1 < p3.size(); ++i) {
        const glm::dvec3 a = p3[i], c = p3[i + 1];
        const double len = glm::distance(glm::dvec2(a), glm::dvec2(c));
        // A 20 m piece with a step of 8 gives ceil(2.5) = 3 parts of 6.67 m. The minimum of one
        // keeps the end point of a zero-length piece, and a step of zero or less leaves the
        // profile as it was.
        const int pieces = step > 0.0 ? std::max(1, static_cast<int>(std::ceil(len / step))) : 1;
        for (int k = 1; k <= pieces; ++k) out.push_back(glm::mix(a, c, double(k) / double(pieces)));
    }
    return out;
}

// --- bridges and tunnels ----------------------------------------------------

void CityRoadMesh::raise_along(Buffer& b, Profile p3, const CityTerrain& terrain, std::size_t from) {
    if (p3.empty()) return;
    // Rise, not elevation, is added to the vertices, because draping supplies the terrain height
    // later. Adding the elevation here would count the terrain twice.
    std::vector<double> rise(p3.size());
    for (std::size_t i = 0; i < p3.size(); ++i) rise[i] = p3[i].z - terrain.height_at(p3[i].x, p3[i].y);
    for (std::size_t v = from; v < b.vertices.size(); ++v) {
        // World z is minus plan y, so the sign is flipped back before measuring against the
        // profile.
        const glm::dvec2 q{b.vertices[v].x, -b.vertices[v].z};
        // This value stands for a profile of one point, where the loop below doesn't run.
        // Otherwise the nearest piece replaces it, the first one winning a tie.
        double lift = rise[0];
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < p3.size(); ++i) {
            const glm::dvec2 a(p3[i]), c(p3[i + 1]);
            const double s = along_piece(a, c, q);
            const double len = glm::distance(a, c);
            const glm::dvec2 closest = len > 0.0 ? a + (c - a) * (s / len) : a;
            const double dist = glm::distance(closest, q);
            if (dist < best) {
                best = dist;
                // Between rises of 2 and 6 on a 20 m piece, a vertex nearest to s = 5 is lifted by
                // 3. The short-piece case avoids dividing by a length close to zero.
                lift = len < 3e-5 ? rise[i] : rise[i] + (rise[i + 1] - rise[i]) * (s / len);
            }
        }
        // Added to the height already there, so the small gaps between pavement, asphalt and
        // markings survive the lift.
        b.vertices[v].y += f(lift);
    }
}

// Walls and piers are placed at their final rise above the ground here, so this output must not go
// through `raise_along` as well.
void CityRoadMesh::structure(Buffer& b, Profile p3, double width, const CityTerrain& terrain) {
    const std::size_t n = p3.size();
    if (n < 2) return;
    const double half = width * 0.5;
    std::vector<glm::dvec2> p(n), left(n);
    std::vector<double> r(n);
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = glm::dvec2(p3[i]);
        r[i] = p3[i].z - terrain.height_at(p[i].x, p[i].y);
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Inner points take the direction from the point before to the point after, end points
        // that of their single piece. One normal per point makes the walls of neighbouring pieces
        // meet along the same edge.
        const glm::dvec2 d = p[std::min(i + 1, n - 1)] - p[i > 0 ? i - 1 : 0];
        left[i] = knotwork::left_of(unit_or_zero(d));
    }
    // Distance walked and the next pier's position carry over from piece to piece, so piers are
    // spaced along the whole road however finely the profile is cut.
    double walked = 0.0;
    double next_pier = PIER_FIRST;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const glm::dvec2 a = p[i], c = p[i + 1];
        const double ra = r[i], rc = r[i + 1];
        const double len = glm::distance(a, c);
        const glm::dvec2 dir = unit_or_zero(c - a);
        for (const double side : {1.0, -1.0}) {
            const glm::dvec2 out = left[i] * side;
            const glm::dvec2 ea = a + left[i] * half * side, ec = c + left[i + 1] * half * side;
            if (ra > DECK_FROM || rc > DECK_FROM) {
                // Clamping to zero stops the sides at the ground on a ramp. A rise of 3 gives a
                // wall from 1.8 to 3.12, a rise of 0.5 one from 0 to 0.62.
                const double bot_a = std::max(ra - DECK_DEPTH, 0.0), bot_c = std::max(rc - DECK_DEPTH, 0.0);
                const double top_a = std::max(ra, 0.0) + H_PAVE, top_c = std::max(rc, 0.0) + H_PAVE;
                if (top_a - bot_a >= FLAT_RISE || top_c - bot_c >= FLAT_RISE)
                    wall(b, ea, ec, bot_a, bot_c, top_a, top_c, out, TrafficPalette::ISLAND);
            }
            // Both ends must be high enough, so on a ramp the parapet begins with the first whole
            // piece above the limit. It stands on the pavement surface and is built from an outer
            // face, an inner face and a top.
            if (ra > PARAPET_MIN && rc > PARAPET_MIN) {
                const double base_a = ra + H_PAVE, base_c = rc + H_PAVE;
                const glm::dvec2 ia = ea - left[i] * PARAPET_W * side, ic = ec - left[i + 1] * PARAPET_W * side;
                wall(b, ea, ec, base_a, base_c, base_a + PARAPET_H, base_c + PARAPET_H, out,
                     TrafficPalette::BUILDING);
                wall(b, ia, ic, base_a, base_c, base_a + PARAPET_H, base_c + PARAPET_H, -out,
                     TrafficPalette::BUILDING);
                b.tri(world(ea, base_a + PARAPET_H), world(ec, base_c + PARAPET_H), world(ic, base_c + PARAPET_H),
                      Buffer::UP, TrafficPalette::BUILDING);
                b.tri(world(ea, base_a + PARAPET_H), world(ic, base_c + PARAPET_H), world(ia, base_a + PARAPET_H),
                      Buffer::UP, TrafficPalette::BUILDING);
            }
        }
        // Several piers may fall in one long piece, or none in a short one. With 8 m pieces the
        // first pier, at 15 m, lies in the second piece at t = (15 - 8) / 8 = 0.875.
        for (; next_pier <= walked + len; next_pier += PIER_EVERY) {
            const double t = len > 0.0 ? (next_pier - walked) / len : 0.0;
            const double rise = ra + (rc - ra) * t;
            // A place that is too low is skipped, but the loop still advances by the full spacing,
            // so the later piers keep their positions.
            if (!(rise > PIER_MIN)) continue;
            const glm::dvec2 at = a + (c - a) * t;
            // The shaft ends at the underside of the deck and the wider head fills its top part:
            // at a rise of 5 the shaft reaches 3.8 and the head spans 3.2 to 3.8.
            const float top = f(rise - DECK_DEPTH);
            b.oriented_box(f(at.x), f(at.y), f(dir.x), f(dir.y), f(PIER_LEN), f(PIER_ACROSS * width), top,
                           TrafficPalette::TRUNK);
            b.oriented_box(f(at.x), f(at.y), f(dir.x), f(dir.y), f(PIER_HEAD_LEN), f(PIER_HEAD_ACROSS * width),
                           f(PIER_HEAD_H), TrafficPalette::TRUNK, top - f(PIER_HEAD_H));
        }
        // Must come before the `continue` below, which most pieces take; otherwise their length
        // would be lost and the pier spacing would drift.
        walked += len;
        // A portal stands where the profile crosses PORTAL_AT. A point exactly at that depth
        // counts as below, so a crossing that lands on a shared point is found in one piece and
        // not in both.
        const bool enters = ra > PORTAL_AT && rc <= PORTAL_AT;
        const bool leaves = rc > PORTAL_AT && ra <= PORTAL_AT;
        if (!enters && !leaves) continue;
        // The two ends lie on different sides of the threshold, so the divisor is not zero. From a
        // rise of 0.5 to -1.5 this gives 0.8 / 2 = 0.4.
        const double t = (ra - PORTAL_AT) / (ra - rc);
        const glm::dvec2 at = a + (c - a) * t;
        // Points into the tunnel whichever way the line runs, so the frame and the dark wall below
        // need no separate case for entry and exit.
        const glm::dvec2 in = enters ? dir : -dir;
        const glm::dvec2 across = knotwork::left_of(in);
        const glm::dvec2 post_line = at + in * (PORTAL_POST * 0.5);
        for (const double side : {1.0, -1.0}) {
            // The posts stand just outside the structure's width and leave it clear. The beam
            // between them starts at the opening's height and ends level with their tops.
            const glm::dvec2 post = post_line + across * ((half + PORTAL_POST * 0.5) * side);
            b.oriented_box(f(post.x), f(post.y), f(in.x), f(in.y), f(PORTAL_POST), f(PORTAL_POST), f(PORTAL_H),
                           TrafficPalette::LOT, f(PORTAL_AT));
        }
        b.oriented_box(f(post_line.x), f(post_line.y), f(in.x), f(in.y), f(PORTAL_POST), f(2.0 * half),
                       f(PORTAL_H - PORTAL_OPEN), TrafficPalette::LOT, f(PORTAL_AT + PORTAL_OPEN));
        // The posts reach 1.0 m inwards, so a depth of 1.05 puts the wall just behind them, and it
        // faces back out towards the road.
        const glm::dvec2 back = at + in * PORTAL_DARK;
        wall(b, back + across * half, back - across * half, PORTAL_AT, PORTAL_AT, PORTAL_AT + PORTAL_OPEN,
             PORTAL_AT + PORTAL_OPEN, -in, TrafficPalette::LAMP_BACK);
    }
}

// --- markings ---------------------------------------------------------------

void CityRoadMesh::markings(Buffer& b, Line line, double w, int forward, int backward, double trim_start,
                            double trim_end) {
    const int n = forward + backward;
    // Returning on no lanes also protects the division of the width by n below.
    if (n <= 0 || line.size() < 2) return;
    const knotwork::TrafficPolyline pl(line);
    const double from = trim_start;
    const double to = pl.length() - trim_end;
    const double lw = w / n;
    for (int i = 1; i < n; ++i) {
        // Offsets run from left to right: four lanes on 12 m give lines at 3, 0 and -3.
        const double d = (n * 0.5 - i) * lw;
        // The backward lanes lie on the left, so line number `backward` divides the two directions
        // and is solid. A plain two-lane road has a dashed centre instead.
        if (i == backward && forward > 0 && n > 2) {
            lane_line(b, pl, d, SOLID, SOLID_DRAWN, SOLID, from, to);
        } else {
            lane_line(b, pl, d, DASH, DASH, DASH + GAP, from, to);
        }
    }
    if (forward > 0 && backward > 0) return;
    const double sense = forward > 0 ? 1.0 : -1.0;
    // Positions are arrow centres measured from the line's start, also when traffic runs backward;
    // the sense turns just the tip. On a 100 m line with trims of 1 they are 16, 46 and 76.
    for (double s = from + ARROW_FIRST; s <= to - ARROW_LEN; s += ARROW_EVERY) {
        const glm::dvec4 pose = pl.pose_at(s);
        const glm::dvec2 dir = glm::dvec2(pose.z, pose.w);
        const glm::dvec2 lft = knotwork::left_of(dir);
        const glm::dvec2 tipward = dir * sense;
        for (int i = 0; i < n; ++i) {
            // Half a lane in from the dividing lines: two lanes of 3.5 m have their centres at
            // 1.75 and -1.75.
            const glm::dvec2 c = glm::dvec2(pose.x, pose.y) + lft * ((n * 0.5 - i - 0.5) * lw);
            const glm::dvec2 tip = c + tipward * (ARROW_LEN * 0.5);
            const glm::dvec2 back = c - tipward * (ARROW_LEN * 0.5);
            const glm::dvec2 wing = knotwork::left_of(tipward) * (ARROW_WIDTH * 0.5);
            // The last corner is given twice, which reduces the quad to a triangle. The wing is
            // derived from the tip's direction, so the corners go round the same way for both
            // senses.
            b.flat_quad(fv(back - wing), fv(tip), fv(back + wing), fv(back + wing), f(H_MARK), TrafficPalette::MARK);
        }
    }
}

// --- the city's roads -------------------------------------------------------

namespace {

// A segment as it is drawn: its line cut to DRAPE_STEP pieces where it is
// draped or raised.
struct Road {
    // Null when the index has no segment of that id. The entry then stays in the list with an
    // empty line, and the functions that use it skip it.
    const CityRoadIndex::Segment* record = nullptr;
    bool separated = false;
    std::vector<glm::dvec2> line;
};

Road road_of(const City& city, knotwork::SegmentId id) {
    Road r{city.roads().segment(id), city.segment_separated(id), {}};
    if (r.record == nullptr) return r;
    const std::vector<glm::dvec2>& raw = r.record->line;
    // On flat ground a straight piece needs no points in between, so the raw line is kept and the
    // mesh stays small.
    r.line = !city.terrain.flat() || r.separated ? CityTerrain::densify(raw, CityRoadMesh::DRAPE_STEP) : raw;
    return r;
}

// At least as many triangles as the roads and nodes will take, so that each
// buffer grows once: two strips a piece, markings every 6 m of each lane
// line, arrows every 30 m of each lane, structure walls along raised pieces
// and piers, discs and a column at each node.
void reserve_for(CityRoadMesh::Built& out, const City& city, const std::vector<Road>& roads) {
    using M = CityRoadMesh;
    // These counts set capacity and nothing else; an estimate that is too low costs a
    // reallocation, not geometry.
    std::size_t lit = city.node_count() * (2 * M::DISC_SIDES + 3 * M::COLUMN_SIDES);
    std::size_t unlit = 0;
    for (const Road& r : roads) {
        const std::size_t pieces = r.line.size() > 1 ? r.line.size() - 1 : 0;
        double len = 0.0;
        for (std::size_t i = 0; i < pieces; ++i) len += glm::distance(r.line[i], r.line[i + 1]);
        if (r.record == nullptr) continue;
        const int forward = r.record->forward, backward = r.record->backward;
        const std::size_t lanes = static_cast<std::size_t>(std::max(0, forward + backward));
        lit += 4 * pieces;
        // A raised piece draws at most 16 triangles, eight on each side, so 32 leaves room for a
        // profile cut differently from the line. The 24 allows for the two boxes of a pier, and 2
        // * 38 for two portals of three boxes and a wall.
        if (r.separated) lit += 32 * pieces + 24 * (static_cast<std::size_t>(len / M::PIER_EVERY) + 1) + 2 * 38;
        unlit += 2 * (lanes > 0 ? lanes - 1 : 0) * (static_cast<std::size_t>(len / M::SOLID) + 1);
        if (forward == 0 || backward == 0) unlit += lanes * (static_cast<std::size_t>(len / M::ARROW_EVERY) + 1);
    }
    for (auto [b, triangles] : {std::pair{&out.lit, lit}, std::pair{&out.unlit, unlit}}) {
        // Three entries per triangle, as corners are not shared between triangles.
        b->vertices.reserve(3 * triangles);
        b->normals.reserve(3 * triangles);
        b->colors.reserve(3 * triangles);
    }
}

void segment(CityRoadMesh::Built& out, const City& city, const Road& road) {
    using M = CityRoadMesh;
    const CityRoadIndex::Segment* rec = road.record;
    if (rec == nullptr) return;
    const std::vector<glm::dvec2>& line = road.line;
    const double w = rec->width;
    const bool footpath = rec->type != nullptr && rec->type->footpath;
    // A footpath on the ground is a single pavement strip without asphalt or markings. A separated
    // one goes on, since it needs the lift and the structure below.
    if (footpath && !road.separated) {
        M::strip(out.lit, line, w, M::H_PAVE, TrafficPalette::PAVE);
        return;
    }
    // Taken before anything is drawn, so that the lift further down touches this road's vertices
    // and not those of roads already in the buffers.
    const std::size_t lit_from = out.lit.vertices.size();
    const std::size_t unlit_from = out.unlit.vertices.size();
    const Band along = band_of(line);
    // The wider pavement lies lower and the asphalt covers its middle: a 7 m carriageway gives
    // bands of 11 and 7.25 m.
    band(out.lit, along, w + 2.0 * M::PAVE, M::H_PAVE, TrafficPalette::PAVE);
    band(out.lit, along, w + M::KERB, M::H_ROAD, TrafficPalette::ASPHALT);
    // `end_trims` reads the first and last point, so the line must not be empty here.
    if (line.size() >= 2) {
        const auto [trim_start, trim_end] = end_trims(city, *rec, line);
        M::markings(out.unlit, line, w, rec->forward, rec->backward, trim_start, trim_end);
    }
    if (!road.separated) return;
    const std::vector<glm::dvec3>& p3 = rec->points;
    M::raise_along(out.lit, p3, city.terrain, lit_from);
    M::raise_along(out.unlit, p3, city.terrain, unlit_from);
    // Comes after the lift because it adds to the same lit buffer at heights that already include
    // the rise; the other order would raise the walls twice. The finer profile lets walls and
    // piers follow the ground between the road's own points.
    M::structure(out.lit, M::densify3(p3, M::DRAPE_STEP), w + 2.0 * M::PAVE, city.terrain);
}

void node(CityRoadMesh::Built& out, const City& city, knotwork::NodeId id) {
    using M = CityRoadMesh;
    const CityRoadIndex::Node* n = city.roads().node(id);
    if (n == nullptr) return;
    const glm::dvec2 p = n->position;
    double rise = n->height - city.terrain.height_at(p.x, p.y);
    // Treats a tiny difference between node and terrain as none, so a junction on the ground stays
    // level with its roads.
    if (std::abs(rise) < M::FLAT_RISE) rise = 0.0;
    // The widest carriageway meeting here, and whether only footpaths do.
    double w = 0.0;
    // Starts true and is cleared by a segment that isn't a footpath or has no type. A node without
    // segments therefore takes the footpath case with a radius of zero.
    bool paths_only = true;
    for (const knotwork::SegmentId s : n->segments) {
        const CityRoadIndex::Segment* seg = city.roads().segment(s);
        if (seg == nullptr) continue;
        w = std::max(w, seg->width);
        paths_only = paths_only && seg->type != nullptr && seg->type->footpath;
    }
    const float x = f(p.x), y = f(p.y);
    if (paths_only) {
        out.lit.disc(x, y, f(w * 0.5), f(M::H_PAVE + rise), M::DISC_SIDES, TrafficPalette::PAVE);
        return;
    }
    // The radii are half the widths of the widest road's bands and the heights are the same
    // layers, so the discs fill the wedges between road ends without a visible step.
    out.lit.disc(x, y, f(w * 0.5 + M::PAVE), f(M::H_PAVE + rise), M::DISC_SIDES, TrafficPalette::PAVE);
    out.lit.disc(x, y, f((w + M::KERB) * 0.5), f(M::H_ROAD + rise), M::DISC_SIDES, TrafficPalette::ASPHALT);
    // The column runs from the ground to the underside of the deck: 4.8 m tall at a rise of 6.
    if (rise > M::PIER_MIN)
        out.lit.frustum(x, y, f(M::COLUMN_R), f(M::COLUMN_R), 0.0f, f(rise - M::DECK_DEPTH), M::COLUMN_SIDES,
                        TrafficPalette::TRUNK);
}

}  // namespace

CityRoadMesh::Built CityRoadMesh::build(const City& city) {
    Built out;
    std::vector<Road> roads;
    roads.reserve(city.segment_count());
    for (const knotwork::SegmentId id : city.segment_ids()) roads.push_back(road_of(city, id));
    reserve_for(out, city, roads);
    for (const Road& r : roads) segment(out, city, r);
    for (const knotwork::NodeId id : city.node_ids()) node(out, city, id);
    // Must be last: the drawing above works with heights relative to the ground, and a later
    // addition would miss the terrain.
    CityTerrainMesh::drape(out.lit, &city.terrain);
    CityTerrainMesh::drape(out.unlit, &city.terrain);
    return out;
}

CityRoadMesh::Built CityRoadMesh::ground(double half, double step) {
    Built out;
    const float h = f(half);
    out.lit.flat_quad({-h, -h}, {h, -h}, {h, h}, {-h, h}, 0.0f, TrafficPalette::GROUND);
    // A step of zero, a negative one or NaN leaves the plain square; the loop below would not
    // advance with a step of zero.
    if (!(step > 0.0)) return out;
    const Color grid = knotwork::darkened(TrafficPalette::GROUND, f(GRID_DARKEN));
    // One counter places a line in both directions. The tolerance keeps the line at the far edge
    // when the running sum lands slightly past `half`.
    for (double x = -half; x <= half + GRID_TOLERANCE; x += step) {
        out.unlit.flat_segment({f(x), -h}, {f(x), h}, f(GRID_LINE), f(H_GRID), grid);
        out.unlit.flat_segment({-h, f(x)}, {h, f(x)}, f(GRID_LINE), f(H_GRID), grid);
    }
    return out;
}

// --- the road tool's preview ------------------------------------------------

CityRoadMesh::Buffer CityRoadMesh::highlight(Line line, double width, const Color& col) {
    Buffer b;
    // Two points in the same place pass this test; `strip` then draws nothing, but the end discs
    // still mark the spot.
    if (line.size() < 2) return b;
    strip(b, line, width, H_PREVIEW, col);
    for (const glm::dvec2 end : {line.front(), line.back()})
        b.disc(f(end.x), f(end.y), f(width * 0.5), f(H_PREVIEW), DISC_SIDES, col);
    return b;
}

void CityRoadMesh::ghost(Buffer& b, Line line, std::span<const std::uint8_t> bad, double width, const Color& col,
                         const Color& bad_col) {
    ghost(b, line, bad, width, col, bad_col, UiTokens::GHOST_CASING.vec4());
}

void CityRoadMesh::ghost(Buffer& b, Line line, std::span<const std::uint8_t> bad, double width, const Color& col,
                         const Color& bad_col, const Color& casing) {
    if (line.size() < 2) return;
    const std::vector<glm::dvec2> edges[2] = {offset_line(line, width * 0.5), offset_line(line, -width * 0.5)};
    if (casing.a > 0.0f) {
        // Goes in before the coloured strips, which share its height, and is wider than the edge
        // lines, so it shows as a rim on both sides of them.
        for (const auto& e : edges) strip(b, e, GHOST_CASING, H_PREVIEW, casing);
    }
    const std::size_t pieces = line.size() - 1;
    auto is_bad = [&](std::size_t i) { return i < bad.size() && bad[i] != 0; };
    for (std::size_t start = 0; start < pieces;) {
        // Neighbouring pieces with the same flag are joined into one strip to keep their corners
        // mitred. Five pieces with flags 0, 0, 1, 1 form the runs 0-1, 2-3 and 4, the last one
        // good for want of a flag.
        std::size_t end = start + 1;
        while (end < pieces && is_bad(end) == is_bad(start)) ++end;
        const Color run = is_bad(start) ? bad_col : col;
        const Color edge(run.r, run.g, run.b, run.a * f(GHOST_EDGE_ALPHA));
        // A run of k pieces has k + 1 points, and the next run starts at this one's last point, so
        // the colour changes without a gap.
        strip(b, line.subspan(start, end - start + 1), GHOST_LINE, H_PREVIEW, run);
        for (const auto& e : edges)
            strip(b, std::span<const glm::dvec2>(e).subspan(start, end - start + 1), GHOST_EDGE, H_PREVIEW, edge);
        start = end;
    }
}

void CityRoadMesh::dashed(Buffer& b, glm::dvec2 a, glm::dvec2 c, double width, const Color& col) {
    const double len = glm::distance(a, c);
    // Also stops a NaN distance, and keeps the division below away from zero.
    if (!(len >= 0.01)) return;
    const glm::dvec2 u = (c - a) / len;
    for (double s = 0.0; s < len; s += GUIDE_DASH + GUIDE_GAP) {
        // The last dash is cut off at the end point: over 8 m the dashes are 0 to 3 and 6 to 8.
        const double e = std::min(s + GUIDE_DASH, len);
        b.flat_segment(fv(a + u * s), fv(a + u * e), f(width), f(H_GUIDE), col);
    }
}

void CityRoadMesh::ring(Buffer& b, glm::dvec2 p, double r, double width, const Color& col) {
    // The width is centred on the radius. The inner radius stops at zero when the band is wider
    // than the ring: radius 1 and width 3 give a full disc of 2.5.
    b.annulus(f(p.x), f(p.y), f(std::max(0.0, r - width * 0.5)), f(r + width * 0.5), f(H_HANDLE), DISC_SIDES, col);
}

void CityRoadMesh::handle(Buffer& b, glm::dvec2 p, double r, const Color& col) {
    marker(b, p, r, col);
    // Lies one layer above the marker so that the two discs don't share a plane and flicker.
    b.disc(f(p.x), f(p.y), f(r * HANDLE_CENTRE), f(H_HANDLE_CENTRE), DISC_SIDES, HANDLE_CENTRE_COLOUR);
}

void CityRoadMesh::marker(Buffer& b, glm::dvec2 p, double r, const Color& col) {
    b.disc(f(p.x), f(p.y), f(r), f(H_HANDLE), DISC_SIDES, col);
}

}  // namespace quarrow
