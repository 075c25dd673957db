#include "knotwork/render/traffic_mesh_buffer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include <glm/geometric.hpp>

#include "engine/core/log.hpp"
#include "engine/scene/material.hpp"
#include "engine/scene/mesh.hpp"

namespace knotwork {

namespace {

constexpr glm::vec3 UP{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 DOWN{0.0f, -1.0f, 0.0f};

// The unit vector along v, or fallback when v has (almost) no length.
glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float len = glm::length(v);
    if (!(len > 1e-12f) || !std::isfinite(len)) return fallback;
    return v / len;
}

// The unit plan direction (dx, dy); +x when it has no length.
glm::vec2 plan_dir(float dx, float dy) {
    const float len = std::hypot(dx, dy);
    if (!(len > 1e-12f) || !std::isfinite(len)) return {1.0f, 0.0f};
    return {dx / len, dy / len};
}

// A plan normal (x, y) as a level world direction.
glm::vec3 plan_normal3(glm::vec2 n) { return {n.x, 0.0f, -n.y}; }

int side_count(int sides) { return std::max(3, sides); }

// Twice the signed area of a plan polygon (positive when counter-clockwise).
float signed_area2(std::span<const glm::vec2> p) {
    float a = 0.0f;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const glm::vec2& u = p[i];
        const glm::vec2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a;
}

// The four plan corners, counter-clockwise, of a rectangle centred on c with
// length along the unit direction u and width across it.
std::array<glm::vec2, 4> rect_corners(glm::vec2 c, glm::vec2 u, float length, float width) {
    const glm::vec2 along = u * (length * 0.5f);
    const glm::vec2 across = glm::vec2(-u.y, u.x) * (width * 0.5f);
    return {c - along - across, c + along - across, c + along + across, c - along + across};
}

}  // namespace

void TrafficMeshBuffer::emit(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n,
                             const Color& col) {
    // Fronts are clockwise seen from the front: the right-handed cross product
    // of the corners points away from the normal.
    if (glm::dot(glm::cross(b - a, c - a), n) > 0.0f) std::swap(b, c);
    vertices.insert(vertices.end(), {a, b, c});
    normals.insert(normals.end(), {n, n, n});
    colors.insert(colors.end(), {col, col, col});
}

void TrafficMeshBuffer::emit_quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
                                  glm::vec3 n, const Color& col) {
    emit(a, b, c, n, col);
    emit(a, c, d, n, col);
}

void TrafficMeshBuffer::outward_quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
                                     glm::vec3 inside, const Color& col) {
    const glm::vec3 centre = (a + b + c + d) * 0.25f;
    // The cross product of the diagonals stays sound when one edge collapses.
    glm::vec3 n = unit_or(glm::cross(c - a, d - b), unit_or(centre - inside, UP));
    if (glm::dot(n, centre - inside) < 0.0f) n = -n;
    emit_quad(a, b, c, d, n, col);
}

// --- solids ---------------------------------------------------------------

namespace {

// Side walls of an upright extrusion of a counter-clockwise plan ring.
void extrusion_sides(TrafficMeshBuffer& buf, std::span<const glm::vec2> ring, float bottom,
                     float top, const Color& col) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const glm::vec2 p = ring[i];
        const glm::vec2 q = ring[(i + 1) % ring.size()];
        // A repeated corner still gives its (empty) wall, so that the count
        // of a shape never depends on its sizes.
        const glm::vec2 e = q - p;
        const glm::vec2 u = plan_dir(e.x, e.y);
        const glm::vec3 n = plan_normal3({u.y, -u.x});  // right of a counter-clockwise edge
        buf.tri(TrafficMeshBuffer::to3(p.x, p.y, bottom), TrafficMeshBuffer::to3(q.x, q.y, bottom),
                TrafficMeshBuffer::to3(q.x, q.y, top), n, col);
        buf.tri(TrafficMeshBuffer::to3(p.x, p.y, bottom), TrafficMeshBuffer::to3(q.x, q.y, top),
                TrafficMeshBuffer::to3(p.x, p.y, top), n, col);
    }
}

// A flat fan over a plan ring at height h facing along n (up or down).
void flat_fan(TrafficMeshBuffer& buf, std::span<const glm::vec2> ring, float h, glm::vec3 n,
              const Color& col) {
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        buf.tri(TrafficMeshBuffer::to3(ring[0].x, ring[0].y, h),
                TrafficMeshBuffer::to3(ring[i].x, ring[i].y, h),
                TrafficMeshBuffer::to3(ring[i + 1].x, ring[i + 1].y, h), n, col);
    }
}

// An extrusion of a plan polygon between two heights, the polygon taken in
// either turning sense, with or without its underside.
void extrusion(TrafficMeshBuffer& buf, std::span<const glm::vec2> points, float bottom,
               float top, bool with_bottom, const Color& col) {
    if (points.size() < 3) return;
    std::vector<glm::vec2> ring(points.begin(), points.end());
    if (signed_area2(ring) < 0.0f) std::reverse(ring.begin(), ring.end());
    if (top < bottom) std::swap(top, bottom);
    extrusion_sides(buf, ring, bottom, top, col);
    flat_fan(buf, ring, top, UP, col);
    if (with_bottom) flat_fan(buf, ring, bottom, DOWN, col);
}

}  // namespace

void TrafficMeshBuffer::box(float x, float y, float w, float d, float h, const Color& col,
                            float base) {
    const std::array<glm::vec2, 4> ring{glm::vec2{x, y}, glm::vec2{x + w, y},
                                        glm::vec2{x + w, y + d}, glm::vec2{x, y + d}};
    extrusion(*this, ring, base, base + h, true, col);
}

void TrafficMeshBuffer::oriented_box(float cx, float cy, float dir_x, float dir_y, float length,
                                     float width, float height, const Color& col, float base) {
    const auto ring = rect_corners({cx, cy}, plan_dir(dir_x, dir_y), length, width);
    extrusion(*this, ring, base, base + height, true, col);
}

void TrafficMeshBuffer::prism(std::span<const glm::vec2> points, float bottom, float top,
                              const Color& col) {
    extrusion(*this, points, bottom, top, false, col);
}

void TrafficMeshBuffer::frustum(float cx, float cy, float r_bottom, float r_top, float base,
                                float height, int sides, const Color& col, float rot) {
    const int n = side_count(sides);
    const float top = base + height;
    const glm::vec3 inside = to3(cx, cy, base + height * 0.5f);
    auto corner = [&](int i, float r, float h) {
        const float a = rot + 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                  static_cast<float>(n);
        return to3(cx + r * std::cos(a), cy + r * std::sin(a), h);
    };
    for (int i = 0; i < n; ++i) {
        const glm::vec3 b0 = corner(i, r_bottom, base);
        const glm::vec3 b1 = corner((i + 1) % n, r_bottom, base);
        const glm::vec3 t1 = corner((i + 1) % n, r_top, top);
        const glm::vec3 t0 = corner(i, r_top, top);
        // A side face leans outward from the axis even when it has no extent.
        const glm::vec3 mid = (b0 + b1 + t0 + t1) * 0.25f;
        const glm::vec3 radial = unit_or(glm::vec3(mid.x - inside.x, 0.0f, mid.z - inside.z), UP);
        if (r_top == 0.0f) {
            glm::vec3 nrm = unit_or(glm::cross(b1 - b0, t0 - b0), radial);
            if (glm::dot(nrm, radial) < 0.0f) nrm = -nrm;
            emit(b0, b1, t0, nrm, col);
        } else {
            glm::vec3 nrm = unit_or(glm::cross(t1 - b0, t0 - b1), radial);
            if (glm::dot(nrm, radial) < 0.0f) nrm = -nrm;
            emit_quad(b0, b1, t1, t0, nrm, col);
        }
    }
    if (r_top != 0.0f) {
        const glm::vec3 c = to3(cx, cy, top);
        for (int i = 0; i < n; ++i)
            emit(c, corner(i, r_top, top), corner((i + 1) % n, r_top, top), UP, col);
    }
}

void TrafficMeshBuffer::roof(float x, float y, float w, float d, float base, float rise,
                             bool along_x, const Color& col) {
    const float ridge = base + rise;
    // Every piece faces away from this point, whatever the signs of the sizes.
    const glm::vec3 inside = to3(x + w * 0.5f, y + d * 0.5f, base + rise / 3.0f);
    // Corners of the eaves, counter-clockwise from the minimum corner.
    const glm::vec3 e0 = to3(x, y, base), e1 = to3(x + w, y, base);
    const glm::vec3 e2 = to3(x + w, y + d, base), e3 = to3(x, y + d, base);
    auto gable = [&](glm::vec3 a, glm::vec3 b, glm::vec3 top) {
        const std::array<glm::vec3, 3> end{a, b, top};
        face(end, col, inside);
    };
    if (along_x) {
        const glm::vec3 r0 = to3(x, y + d * 0.5f, ridge), r1 = to3(x + w, y + d * 0.5f, ridge);
        outward_quad(e0, e1, r1, r0, inside, col);  // south slope
        outward_quad(e2, e3, r0, r1, inside, col);  // north slope
        gable(e3, e0, r0);                          // west gable
        gable(e1, e2, r1);                          // east gable
    } else {
        const glm::vec3 r0 = to3(x + w * 0.5f, y, ridge), r1 = to3(x + w * 0.5f, y + d, ridge);
        outward_quad(e1, e2, r1, r0, inside, col);  // east slope
        outward_quad(e3, e0, r0, r1, inside, col);  // west slope
        gable(e0, e1, r0);                          // south gable
        gable(e2, e3, r1);                          // north gable
    }
    // The underside closes the roof: eaves that stand out over the walls
    // are seen from below by a low camera.
    outward_quad(e0, e1, e2, e3, inside, col);
}

// --- flat shapes ----------------------------------------------------------

void TrafficMeshBuffer::up_quad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d, float h,
                                const Color& col) {
    emit_quad(to3(a.x, a.y, h), to3(b.x, b.y, h), to3(c.x, c.y, h), to3(d.x, d.y, h), UP, col);
}

void TrafficMeshBuffer::flat_quad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d, float h,
                                  const Color& col) {
    if (c == d) {
        emit(to3(a.x, a.y, h), to3(b.x, b.y, h), to3(c.x, c.y, h), UP, col);
    } else {
        up_quad(a, b, c, d, h, col);
    }
}

void TrafficMeshBuffer::flat_rect(float cx, float cy, float dir_x, float dir_y, float length,
                                  float width, float h, const Color& col) {
    const auto q = rect_corners({cx, cy}, plan_dir(dir_x, dir_y), length, width);
    up_quad(q[0], q[1], q[2], q[3], h, col);
}

void TrafficMeshBuffer::flat_segment(glm::vec2 a, glm::vec2 b, float width, float h,
                                     const Color& col) {
    const glm::vec2 u = plan_dir(b.x - a.x, b.y - a.y);
    const glm::vec2 half = glm::vec2(-u.y, u.x) * (width * 0.5f);
    up_quad(a - half, b - half, b + half, a + half, h, col);
}

namespace {

glm::vec2 ring_point(float cx, float cy, float r, int i, int n) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    return {cx + r * std::cos(a), cy + r * std::sin(a)};
}

}  // namespace

void TrafficMeshBuffer::disc(float cx, float cy, float r, float h, int sides, const Color& col) {
    const int n = side_count(sides);
    const glm::vec3 c = to3(cx, cy, h);
    for (int i = 0; i < n; ++i) {
        const glm::vec2 p = ring_point(cx, cy, r, i, n);
        const glm::vec2 q = ring_point(cx, cy, r, (i + 1) % n, n);
        emit(c, to3(p.x, p.y, h), to3(q.x, q.y, h), UP, col);
    }
}

void TrafficMeshBuffer::annulus(float cx, float cy, float r_inner, float r_outer, float h,
                                int sides, const Color& col) {
    const int n = side_count(sides);
    for (int i = 0; i < n; ++i) {
        up_quad(ring_point(cx, cy, r_inner, i, n), ring_point(cx, cy, r_outer, i, n),
                  ring_point(cx, cy, r_outer, (i + 1) % n, n),
                  ring_point(cx, cy, r_inner, (i + 1) % n, n), h,
                  col);
    }
}

// --- free faces -----------------------------------------------------------

void TrafficMeshBuffer::face(std::span<const glm::vec3> points, const Color& col,
                             glm::vec3 inside) {
    if (points.size() < 3) return;
    glm::vec3 centre(0.0f);
    glm::vec3 newell(0.0f);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const glm::vec3& p = points[i];
        const glm::vec3& q = points[(i + 1) % points.size()];
        newell += glm::cross(p, q);
        centre += p;
    }
    centre /= static_cast<float>(points.size());
    const glm::vec3 away = centre - inside;
    glm::vec3 n = unit_or(newell, unit_or(away, UP));
    if (glm::dot(n, away) < 0.0f) n = -n;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) emit(points[0], points[i], points[i + 1], n, col);
}

void TrafficMeshBuffer::tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 normal,
                            const Color& col) {
    // Without a usable normal the corners' own clockwise side is the front.
    const glm::vec3 n = unit_or(normal, unit_or(-glm::cross(b - a, c - a), UP));
    emit(a, b, c, n, col);
}

// --- upload ----------------------------------------------------------------

bool TrafficMeshBuffer::commit_to(engine::Mesh& mesh, const engine::Material& material) const {
    if (is_empty()) return true;
    if (mesh.add_surface(vertices, normals, colors, material)) return true;
    engine::Log::warning(
        "TrafficMeshBuffer: a surface of %zu vertices was left out (arrays not parallel "
        "triangles, or a vertex not finite)",
        vertices.size());
    return false;
}

}  // namespace knotwork
