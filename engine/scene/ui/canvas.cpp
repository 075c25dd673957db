/*
 * Turns shapes, pictures and text into vertices, indices and commands appended to a DrawChunk. A
 * shape first calls use, which continues the last command or opens a new one when texture or clip
 * differ, and then adds its vertices and triangles to that command. Rounded rectangles and discs
 * go through a contour, a closed list of points with normals, which fill_contour and strip turn
 * into a body and a soft fringe. Arcs and lines end in polyline, as do rings with a hole. Two
 * scratch buffers hold the points and are overwritten by the next shape that needs them.
 */
#include "engine/scene/ui/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "engine/scene/ui/glyph_atlas.hpp"
#include "engine/scene/ui/style_box.hpp"

namespace engine::ui {

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Segments of a full circle of radius r, so that no chord strays more than
// a quarter pixel from the curve.
int circle_segments(float r) {
    if (r <= 0.5f) return 8;
    // A chord spanning twice the angle t strays r * (1 - cos t) from the circle, so t is acos(1 -
    // 0.25 / r). Radius 10 gives 14.02, rounded up to 15 segments; radius 100 gives 45.
    const float step = 2.0f * std::acos(std::max(0.0f, 1.0f - 0.25f / r));
    return std::clamp(static_cast<int>(std::ceil(2.0f * PI / step)), 8, 128);
}

// A quarter turn: a step to the right (1, 0) gives (0, -1), up on screen, so the result points to
// the left of the direction of travel.
glm::vec2 perp(glm::vec2 d) { return glm::vec2(d.y, -d.x); }

}  // namespace

Corners Corners::clamped(glm::vec2 size) const {
    const float lim = std::max(0.0f, std::min(size.x, size.y) * 0.5f);
    // Infinite and NaN radii become 0, not the limit. A radius of 999 on 100 x 40 becomes 20.
    auto c = [lim](float r) { return std::clamp(std::isfinite(r) ? r : 0.0f, 0.0f, lim); };
    return Corners(c(top_left), c(top_right), c(bottom_right), c(bottom_left));
}

// The chunk is held by reference and must outlive the canvas. A scale of 0, below 0 or NaN becomes
// 1, since glyphs divides by it.
Canvas::Canvas(DrawChunk& out, float raster_scale)
    : out_(out),
      raster_scale_(raster_scale > 0.0f ? raster_scale : 1.0f),
      white_(GlyphAtlas::shared().white_page()),
      white_uv_(GlyphAtlas::white_uv()) {}

// Takes effect at the next use, which opens a new command when the clip differs; what is already
// drawn keeps its own clip.
void Canvas::set_clip(std::optional<Rect2> rect) { clip_ = rect; }

// Must come before vertex and tri, which write to the last command. Only that last one is
// compared, so drawing with textures A, B, A makes three commands and keeps the order of painting.
void Canvas::use(const std::shared_ptr<const Texture>& tex) {
    if (!out_.commands.empty()) {
        const DrawChunk::Command& last = out_.commands.back();
        if (last.texture == tex && last.clip == clip_) return;
    }
    DrawChunk::Command c;
    c.texture = tex;
    c.clip = clip_;
    c.first_vertex = static_cast<std::uint32_t>(out_.vertices.size());
    c.first_index = static_cast<std::uint32_t>(out_.indices.size());
    out_.commands.push_back(std::move(c));
}

std::uint32_t Canvas::vertex(glm::vec2 p, const Color& c, glm::vec2 uv) {
    DrawChunk::Command& cmd = out_.commands.back();
    // The list wants premultiplied colours.
    out_.vertices.push_back({p, uv, glm::vec4(c.r * c.a, c.g * c.a, c.b * c.a, c.a)});
    // The index counts from the command's first vertex, not from the start of the chunk, so it
    // must not be carried across a use that opens a new command.
    return cmd.vertex_count++;
}

void Canvas::tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    out_.indices.push_back(a);
    out_.indices.push_back(b);
    out_.indices.push_back(c);
    out_.commands.back().index_count += 3;
}

void Canvas::rect(const Rect2& r, const Color& c) {
    if (!r.has_area() || c.a <= 0.0f) return;
    use(white_);
    const glm::vec2 a = r.position;
    const glm::vec2 b = r.end();
    quad(vertex(a, c), vertex({b.x, a.y}, c), vertex(b, c), vertex({a.x, b.y}, c));
}

void Canvas::rect_outline(const Rect2& r, const Color& c, float width) {
    if (width <= 0.0f) return;
    // Strips thicker than half the rectangle would overlap. For 10 x 4 and width 3, w is 2 and the
    // side strips are 0 high.
    const float w = std::min({width, r.size.x * 0.5f, r.size.y * 0.5f});
    rect(Rect2(r.position, {r.size.x, w}), c);
    rect(Rect2({r.position.x, r.end().y - w}, {r.size.x, w}), c);
    // The sides leave out the corners that top and bottom already cover, so a translucent colour
    // is not blended twice there.
    rect(Rect2({r.position.x, r.position.y + w}, {w, r.size.y - 2.0f * w}), c);
    rect(Rect2({r.end().x - w, r.position.y + w}, {w, r.size.y - 2.0f * w}), c);
}

void Canvas::gradient_rect(const Rect2& r, const Color& from, const Color& to, bool horizontal) {
    if (!r.has_area()) return;
    use(white_);
    const glm::vec2 a = r.position;
    const glm::vec2 b = r.end();
    const Color& tr = horizontal ? to : from;
    const Color& bl = horizontal ? from : to;
    quad(vertex(a, from), vertex({b.x, a.y}, tr), vertex(b, to), vertex({a.x, b.y}, bl));
}

int Canvas::corner_detail(const Corners& radii) {
    const float r = std::max({radii.top_left, radii.top_right, radii.bottom_right, radii.bottom_left});
    if (r < 0.5f) return 1;
    // Steps per quarter circle: radius 10 has 15 segments, so 3 steps and 4 points at each corner.
    return std::clamp(circle_segments(r) / 4, 2, 32);
}

// Puts detail + 1 points at each of the four corners, whatever their radii, so two contours of the
// same detail have the same count and can be paired by index, as rounded_border does.
void Canvas::rounded_contour(const Rect2& r, const Corners& radii, int detail, std::vector<Point>& out) {
    out.clear();
    const Corners k = radii.clamped(r.size);
    const glm::vec2 lo = r.position;
    const glm::vec2 hi = r.end();
    struct Corner {
        float radius;
        glm::vec2 center;
        float start;  // angle of the arc's first point
        glm::vec2 miter;
    };
    // Clockwise on screen (y down): top left, top right, bottom right, bottom left.
    const Corner corners[4] = {
        {k.top_left, {lo.x + k.top_left, lo.y + k.top_left}, PI, {-1.0f, -1.0f}},
        {k.top_right, {hi.x - k.top_right, lo.y + k.top_right}, 1.5f * PI, {1.0f, -1.0f}},
        {k.bottom_right, {hi.x - k.bottom_right, hi.y - k.bottom_right}, 0.0f, {1.0f, 1.0f}},
        {k.bottom_left, {lo.x + k.bottom_left, hi.y - k.bottom_left}, 0.5f * PI, {-1.0f, 1.0f}},
    };
    for (const Corner& c : corners) {
        for (int i = 0; i <= detail; ++i) {
            // The point is repeated detail + 1 times to keep the count; triangles between the
            // copies have no area. Its normal is 1.41 long, so an offset of 1 moves both adjoining
            // edges by 1.
            if (c.radius < 0.5f) {
                out.push_back({c.center, c.miter});  // a sharp corner: one point, mitred
                continue;
            }
            const float a = c.start + 0.5f * PI * static_cast<float>(i) / static_cast<float>(detail);
            const glm::vec2 n(std::cos(a), std::sin(a));
            out.push_back({c.center + n * c.radius, n});
        }
    }
}

// Fans triangles out from the mean of the points, so the contour must be convex or at least fully
// visible from there. With aa the solid body stops half of aa_width inside the edge, and the strip
// fades from there to as far outside.
void Canvas::fill_contour(std::span<const Point> contour, const Color& c, bool aa) {
    if (contour.size() < 3 || c.a <= 0.0f) return;
    use(white_);
    glm::vec2 mid(0.0f);
    for (const Point& p : contour) mid += p.p;
    mid /= static_cast<float>(contour.size());
    const std::uint32_t center = vertex(mid, c);
    const auto n = static_cast<std::uint32_t>(contour.size());
    const float h = aa ? aa_width * 0.5f : 0.0f;
    const std::uint32_t first = vertex(contour[0].p - contour[0].n * h, c);
    for (std::uint32_t i = 1; i < n; ++i) vertex(contour[i].p - contour[i].n * h, c);
    for (std::uint32_t i = 0; i < n; ++i) tri(center, first + i, first + (i + 1) % n);
    if (aa) strip(contour, -h, h, c, c.with_alpha(0.0f), true);
}

// Lays a band between two offsets along the normals, blending c_in into c_out. Vertices come in
// pairs: point i has first + 2 * i at the in offset and the next index at the out offset. A closed
// contour of n points makes n quads, an open one n - 1.
void Canvas::strip(std::span<const Point> contour, float in, float out, const Color& c_in, const Color& c_out,
                   bool closed) {
    if (contour.size() < 2) return;
    use(white_);
    const auto n = static_cast<std::uint32_t>(contour.size());
    const std::uint32_t first = vertex(contour[0].p + contour[0].n * in, c_in);
    vertex(contour[0].p + contour[0].n * out, c_out);
    for (std::uint32_t i = 1; i < n; ++i) {
        vertex(contour[i].p + contour[i].n * in, c_in);
        vertex(contour[i].p + contour[i].n * out, c_out);
    }
    const std::uint32_t segs = closed ? n : n - 1;
    for (std::uint32_t i = 0; i < segs; ++i) {
        const std::uint32_t a = first + 2 * i;
        const std::uint32_t b = first + 2 * ((i + 1) % n);
        quad(a, a + 1, b + 1, b);
    }
}

void Canvas::rounded_rect(const Rect2& r, const Corners& radii, const Color& c, bool aa) {
    if (!r.has_area() || c.a <= 0.0f) return;
    // Radii are clamped before the detail is chosen, so 999 on 100 x 40 gets the 5 steps of a 20
    // pixel corner rather than those of a huge circle.
    rounded_contour(r, radii, corner_detail(radii.clamped(r.size)), scratch_a_);
    fill_contour(scratch_a_, c, aa);
}

void Canvas::rounded_border(const Rect2& outer, const Corners& outer_radii, const Rect2& inner,
                            const Corners& inner_radii, const Color& c, bool aa) {
    if (!outer.has_area() || c.a <= 0.0f) return;
    if (!inner.has_area()) {
        rounded_rect(outer, outer_radii, c, aa);
        return;
    }
    const int detail = corner_detail(outer_radii.clamped(outer.size));
    rounded_contour(outer, outer_radii, detail, scratch_a_);
    // The inner contour takes the outer one's detail, since the loop below reads both by the same
    // index.
    rounded_contour(inner, inner_radii, detail, scratch_b_);
    use(white_);
    const float h = aa ? aa_width * 0.5f : 0.0f;
    const Color clear = c.with_alpha(0.0f);
    const auto n = static_cast<std::uint32_t>(scratch_a_.size());
    // Per point: outer fringe, outer edge, inner edge, inner fringe.
    std::uint32_t first = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Point& o = scratch_a_[i];
        const Point& q = scratch_b_[i];
        const std::uint32_t v = vertex(o.p + o.n * h, aa ? clear : c);
        if (i == 0) first = v;
        vertex(o.p - o.n * h, c);
        vertex(q.p + q.n * h, c);
        vertex(q.p - q.n * h, aa ? clear : c);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t a = first + 4 * i;
        const std::uint32_t b = first + 4 * ((i + 1) % n);
        quad(a + 1, a + 2, b + 2, b + 1);
        // With aa each edge fades over half of aa_width to both sides; without it h is 0 and the
        // fringe vertices fall onto the edges and stay unused.
        if (aa) {
            quad(a, a + 1, b + 1, b);
            quad(a + 2, a + 3, b + 3, b + 2);
        }
    }
}

void Canvas::rounded_shadow(const Rect2& r, const Corners& radii, float size, const Color& c) {
    if (!r.has_area() || c.a <= 0.0f) return;
    const Corners k = radii.clamped(r.size);
    // The outer rim of the fade has the larger radius and sets the detail: a corner of 4 with size
    // 16 gets 5 steps, as for radius 20, instead of 2.
    rounded_contour(r, k, corner_detail(Corners(std::max(k.top_left, 0.0f) + size)), scratch_a_);
    fill_contour(scratch_a_, c, false);
    if (size > 0.0f) {
        // Corners of radius 0 still fade round: their normals are mitred, so
        // the fringe is pushed out by the miter length; close enough for a shadow.
        strip(scratch_a_, 0.0f, size, c, c.with_alpha(0.0f), true);
    }
}

void Canvas::style_box(const StyleBox& box, const Rect2& r) { box.draw(*this, r); }

void Canvas::disc(glm::vec2 center, float radius, const Color& c, bool aa) {
    if (radius <= 0.0f || c.a <= 0.0f) return;
    const int n = circle_segments(radius);
    scratch_a_.clear();
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * PI * static_cast<float>(i) / static_cast<float>(n);
        const glm::vec2 d(std::cos(a), std::sin(a));
        scratch_a_.push_back({center + d * radius, d});
    }
    fill_contour(scratch_a_, c, aa);
}

void Canvas::ring(glm::vec2 center, float inner_radius, float outer_radius, const Color& c, bool aa) {
    inner_radius = std::max(0.0f, inner_radius);
    if (outer_radius <= inner_radius || c.a <= 0.0f) return;
    if (inner_radius <= 0.0f) {
        disc(center, outer_radius, c, aa);
        return;
    }
    const float mid = (inner_radius + outer_radius) * 0.5f;
    const float width = outer_radius - inner_radius;
    const int n = circle_segments(outer_radius);
    std::vector<glm::vec2> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * PI * static_cast<float>(i) / static_cast<float>(n);
        pts.emplace_back(center + glm::vec2(std::cos(a), std::sin(a)) * mid);
    }
    polyline(pts, c, width, true, aa);
}

void Canvas::arc(glm::vec2 center, float radius, float a0, float a1, float width, const Color& c, bool aa) {
    if (radius <= 0.0f || width <= 0.0f) return;
    const float span = a1 - a0;
    // The arc's share of a full circle's segments, plus one for the end point: half a circle of
    // radius 10 takes 7.5 of 15, so 8 segments and 9 points. At least two points keep n - 1 below
    // from being 0.
    const int n = std::max(2, static_cast<int>(std::ceil(static_cast<float>(circle_segments(radius)) *
                                                         std::abs(span) / (2.0f * PI))) + 1);
    std::vector<glm::vec2> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = a0 + span * static_cast<float>(i) / static_cast<float>(n - 1);
        pts.emplace_back(center + glm::vec2(std::cos(a), std::sin(a)) * radius);
    }
    polyline(pts, c, width, false, aa);
}

void Canvas::polyline(std::span<const glm::vec2> points, const Color& c, float width, bool closed, bool aa) {
    if (width <= 0.0f || c.a <= 0.0f) return;
    // Repeated points make no direction: keep one of each.
    std::vector<glm::vec2> pts;
    pts.reserve(points.size());
    for (const glm::vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (pts.empty() || glm::distance(pts.back(), p) > 1e-4f) pts.push_back(p);
    }
    // A closed line whose last point repeats its first would get a closing segment with no
    // direction to normalize.
    if (closed && pts.size() > 2 && glm::distance(pts.front(), pts.back()) <= 1e-4f) pts.pop_back();
    if (pts.size() < 2) return;
    const std::size_t n = pts.size();
    scratch_a_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const bool has_prev = closed || i > 0;
        const bool has_next = closed || i + 1 < n;
        glm::vec2 n_prev(0.0f);
        glm::vec2 n_next(0.0f);
        if (has_prev) n_prev = glm::normalize(perp(pts[i] - pts[(i + n - 1) % n]));
        if (has_next) n_next = glm::normalize(perp(pts[(i + 1) % n] - pts[i]));
        if (!has_prev) n_prev = n_next;
        if (!has_next) n_next = n_prev;
        glm::vec2 m = n_prev + n_next;
        const float len = glm::length(m);
        // Where the line doubles straight back the two normals cancel out, so the next segment's
        // normal stands in.
        m = len > 1e-4f ? m / len : n_next;
        // Dividing by the cosine keeps the width even through a bend: a right angle gives 0.707
        // and an offset of 1.41 half widths.
        const float cosine = std::max(glm::dot(m, n_next), 0.25f);  // miter limit of 4
        scratch_a_.push_back({pts[i], m / cosine});
    }
    Color core = c;
    float half = width * 0.5f;
    const float h = aa ? aa_width * 0.5f : 0.0f;
    // Lines thinner than the fringe are drawn fainter instead of thinner: width 0.5 with aa_width
    // 1 has half the alpha.
    if (aa && width < aa_width) {
        core.a *= width / aa_width;
        half = h;
    }
    // With aa_width 1, a line of width 4 is solid up to 1.5 from its middle and clear at 2.5, so
    // it is half faded at 2, its nominal edge. Width 1 has no solid core: in is 0 and the middle
    // quad is skipped.
    const float in = std::max(0.0f, half - h);
    const Color clear = core.with_alpha(0.0f);
    // Left fringe, left edge, right edge, right fringe per point.
    use(white_);
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = scratch_a_[i];
        const std::uint32_t v = vertex(p.p + p.n * (in + 2.0f * h), aa ? clear : core);
        if (i == 0) first = v;
        vertex(p.p + p.n * in, core);
        vertex(p.p - p.n * in, core);
        vertex(p.p - p.n * (in + 2.0f * h), aa ? clear : core);
    }
    const std::size_t segs = closed ? n : n - 1;
    for (std::size_t i = 0; i < segs; ++i) {
        const auto a = first + static_cast<std::uint32_t>(4 * i);
        const auto b = first + static_cast<std::uint32_t>(4 * ((i + 1) % n));
        if (in > 0.0f) quad(a + 1, a + 2, b + 2, b + 1);
        if (aa) {
            quad(a, a + 1, b + 1, b);
            quad(a + 2, a + 3, b + 3, b + 2);
        }
    }
}

void Canvas::polygon(std::span<const glm::vec2> points, const Color& c, bool aa) {
    std::vector<glm::vec2> pts;
    for (const glm::vec2& p : points) {
        if (pts.empty() || glm::distance(pts.back(), p) > 1e-4f) pts.push_back(p);
    }
    if (pts.size() > 2 && glm::distance(pts.front(), pts.back()) <= 1e-4f) pts.pop_back();
    if (pts.size() < 3) return;
    // Orientation: the normals must point out of the polygon.
    float area = 0.0f;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const glm::vec2& a = pts[i];
        const glm::vec2& b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
    }
    const float side = area >= 0.0f ? 1.0f : -1.0f;
    const std::size_t n = pts.size();
    std::vector<Point> contour;
    contour.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 n0 = glm::normalize(perp(pts[i] - pts[(i + n - 1) % n])) * -side;
        const glm::vec2 n1 = glm::normalize(perp(pts[(i + 1) % n] - pts[i])) * -side;
        glm::vec2 m = n0 + n1;
        const float len = glm::length(m);
        m = len > 1e-4f ? m / len : n1;
        contour.push_back({pts[i], m / std::max(glm::dot(m, n1), 0.25f)});
    }
    fill_contour(contour, c, aa);
}

void Canvas::fan(std::span<const glm::vec2> points, std::span<const Color> colors) {
    if (points.size() < 3 || colors.size() < points.size()) return;
    use(white_);
    const std::uint32_t first = vertex(points[0], colors[0]);
    for (std::size_t i = 1; i < points.size(); ++i) vertex(points[i], colors[i]);
    // Five points make three triangles, all sharing points[0], so the whole shape must be visible
    // from that point.
    for (std::uint32_t i = 1; i + 1 < points.size(); ++i) tri(first, first + i, first + i + 1);
}

void Canvas::texture(const std::shared_ptr<const Texture>& tex, const Rect2& r, const Color& tint, glm::vec2 uv0,
                     glm::vec2 uv1) {
    if (!tex || !r.has_area() || tint.a <= 0.0f) return;
    use(tex);
    const glm::vec2 a = r.position;
    const glm::vec2 b = r.end();
    quad(vertex(a, tint, uv0), vertex({b.x, a.y}, tint, {uv1.x, uv0.y}), vertex(b, tint, uv1),
         vertex({a.x, b.y}, tint, {uv0.x, uv1.y}));
}

void Canvas::sprite(const Sprite& s, const Rect2& r, const Color& tint) { texture(s.texture, r, tint); }

void Canvas::sprite(const Sprite& s, glm::vec2 top_left, const Color& tint) {
    texture(s.texture, Rect2(top_left, s.size), tint);
}

void Canvas::text(const TextLayout& layout, glm::vec2 pos, const Color& c, float outline_size,
                  const Color& outline_color) {
    glyphs(layout, pos, c, outline_size, outline_color, 0, layout.glyphs().size());
}

void Canvas::text_lines(const TextLayout& layout, glm::vec2 pos, const Color& c, std::size_t first, std::size_t count) {
    const auto& lines = layout.lines();
    if (first >= lines.size() || count == 0) return;
    const std::size_t last = std::min(lines.size(), first + count) - 1;
    const std::size_t g0 = lines[first].first;
    const std::size_t g1 = lines[last].first + lines[last].count;
    // Pen positions are relative to the whole layout, so pos is where its first line would begin,
    // even when that line is not drawn.
    glyphs(layout, pos, c, 0.0f, Color(), g0, g1);
}

void Canvas::glyphs(const TextLayout& layout, glm::vec2 pos, const Color& c, float outline_size,
                    const Color& outline_color, std::size_t from, std::size_t to) {
    const auto& font = layout.font();
    if (!font || layout.empty()) return;
    const auto& faces = font->faces();
    // Glyphs are fetched at window size and scaled back by inv: size 14 at scale 1.5 asks the
    // atlas for 21 pixels, drawn as 14 units.
    const int px = std::max(1, static_cast<int>(std::lround(static_cast<float>(layout.style().size) * raster_scale_)));
    const float inv = 1.0f / raster_scale_;
    GlyphAtlas& atlas = GlyphAtlas::shared();
    auto pass = [&](float outline, const Color& color) {
        if (color.a <= 0.0f) return;
        const auto& all = layout.glyphs();
        for (std::size_t i = from; i < to && i < all.size(); ++i) {
            const LaidGlyph& g = all[i];
            if (g.face >= faces.size()) continue;
            const AtlasGlyph* e = atlas.get(*faces[g.face], g.glyph, px, outline * raster_scale_);
            if (e == nullptr || !e->page) continue;
            // Pen positions land on whole pixels, so glyphs stay sharp.
            const glm::vec2 pen = glm::round((pos + g.pen) * raster_scale_) * inv;
            use(e->page);
            const glm::vec2 a = pen + e->offset * inv;
            const glm::vec2 b = a + e->size * inv;
            quad(vertex(a, color, e->uv0), vertex({b.x, a.y}, color, {e->uv1.x, e->uv0.y}), vertex(b, color, e->uv1),
                 vertex({a.x, b.y}, color, {e->uv0.x, e->uv1.y}));
        }
    };
    // The outlines of the whole run go first, so no outline covers a neighbouring glyph's fill.
    if (outline_size > 0.0f) pass(outline_size, outline_color);
    pass(0.0f, c);
}

void Canvas::string(const std::shared_ptr<const Font>& font, glm::vec2 baseline_pos, std::string_view str, int size,
                    const Color& c) {
    if (!font) return;
    TextStyle style;
    style.size = size;
    const TextLayout layout(font, str, style);
    // The layout is placed by its top left, so the ascent is taken off: a baseline at 40 with an
    // ascent of 12 starts at 28.
    text(layout, baseline_pos - glm::vec2(0.0f, font->ascent(static_cast<float>(size))), c);
}

}  // namespace engine::ui
