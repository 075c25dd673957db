/*
 * Builds walls, strips, roofs and round parts by adding triangles to the buffer the caller passes
 * in. Window rows, ribs, slats and bands come down to fq and sq, which give facing_quad a fixed
 * normal, while posts and pipes come down to block. Sloped pieces go through the buffer's face
 * with a point on their inner side instead of a normal. Nothing is remembered between calls, so
 * pieces may be added in any order; what lies over what is decided by small offsets between
 * planes.
 */
#include "app/city/buildings/industrial_kit.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "app/city/buildings/facing_quad.hpp"

namespace quarrow {

namespace {

using knotwork::hex;

// Height of a gable roof's slope over plan y: rise at the ridge, 0 at the eaves.
float slope_height(float y, float rise, float ridge_y, float half_depth) {
    // With rise 2, ridge_y 0 and half_depth 0.5, y 0.1 gives 1.6 and y 0.3 gives 0.8. Past the
    // eaves the result turns negative, and half_depth must not be 0.
    return rise * (half_depth - std::abs(y - ridge_y)) / half_depth;
}

}  // namespace

int IndustrialKit::seg(int q) { return q <= LOW ? 5 : q == MED ? 8 : 12; }

void IndustrialKit::block(Buffer& b, float x0, float x1, float y0, float y1, float h0, float h1,
                          const Color& col) {
    // The buffer's box takes a corner, sizes and, last, the base height, so the bounds are turned
    // into differences here and must come in ascending order.
    b.box(x0, y0, x1 - x0, y1 - y0, h1 - h0, col, h0);
}

void IndustrialKit::post(Buffer& b, float x, float y, float s, float h, const Color& col,
                         float base) {
    // Only x is centred: y is the edge of the post away from the street, so a post at y 0.5
    // occupies 0.5 to 0.5 + s.
    block(b, x - s * 0.5f, x + s * 0.5f, y, y + s, base, base + h, col);
}

void IndustrialKit::fq(Buffer& b, float x0, float x1, float h0, float h1, float y,
                       const Color& col, float f) {
    // Plan y runs along negative world z, hence -1 for a face towards the street. Only the sign of
    // f counts, and 0 is taken as positive.
    facing_quad(b, lot_vertex(x0, y, h0), lot_vertex(x1, y, h0), lot_vertex(x1, y, h1), lot_vertex(x0, y, h1),
                {0.0f, 0.0f, f < 0.0f ? 1.0f : -1.0f}, col);
}

void IndustrialKit::sq(Buffer& b, float x, float y0, float y1, float h0, float h1,
                       const Color& col, float f) {
    facing_quad(b, lot_vertex(x, y0, h0), lot_vertex(x, y1, h0), lot_vertex(x, y1, h1), lot_vertex(x, y0, h1),
                {f < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f}, col);
}

void IndustrialKit::wins(Buffer& b, float x0, float x1, int n, float h0, float h1, float y,
                         const Color& col, bool frame) {
    if (n <= 0) return;
    // Each pane fills 0.64 of its cell and the surround 0.72. For x0 -0.4, x1 0.4 and n 4, s is
    // 0.2, the centres are -0.3, -0.1, 0.1 and 0.3, and the panes are 0.128 wide.
    const float s = (x1 - x0) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float c = x0 + s * (static_cast<float>(i) + 0.5f);
        // The surround sits 0.003 behind the pane, so only its rim shows; on one shared plane the
        // two would flicker.
        if (frame) fq(b, c - 0.36f * s, c + 0.36f * s, h0 - 0.02f, h1 + 0.02f, y - 0.003f, DARK);
        fq(b, c - 0.32f * s, c + 0.32f * s, h0, h1, y, col);
    }
}

void IndustrialKit::swins(Buffer& b, float x, float y0, float y1, int n, float h0, float h1,
                          const Color& col, float f, bool frame) {
    if (n <= 0) return;
    // Here f is a factor and not just a sign, so it must be 1 or -1: it places the default plane
    // and moves the surround inwards on either side. A row on the plane x 0 itself cannot be asked
    // for.
    const float px = x == 0.0f ? f * SIDE : x;
    const float s = (y1 - y0) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float c = y0 + s * (static_cast<float>(i) + 0.5f);
        if (frame)
            sq(b, px - 0.003f * f, c - 0.36f * s, c + 0.36f * s, h0 - 0.02f, h1 + 0.02f, DARK, f);
        sq(b, px, c - 0.32f * s, c + 0.32f * s, h0, h1, col, f);
    }
}

void IndustrialKit::frame(Buffer& b, float x0, float x1, float h1, const Color& col, float y,
                          float m) {
    // The surround is one full face, not a border: the door must be drawn on a plane further out,
    // as FRONT is from the default 0.507. It has no margin below, since it starts at the ground.
    fq(b, x0 - m, x1 + m, 0.0f, h1 + 1.6f * m, y, col);
}

void IndustrialKit::slats(Buffer& b, float x0, float x1, float h0, float h1, int n,
                          const Color& col, float y) {
    for (int i = 0; i < n; ++i) {
        // Dividing by n + 1 keeps strips off both ends: three slats over 0 to 0.4 are centred at
        // 0.1, 0.2 and 0.3. With n 0 or less the loop never runs.
        const float c = h0 + (h1 - h0) * static_cast<float>(i + 1) / static_cast<float>(n + 1);
        fq(b, x0, x1, c - 0.006f, c + 0.006f, y, col);
    }
}

void IndustrialKit::ribs_f(Buffer& b, float x0, float x1, int n, float h0, float h1,
                           const Color& col, float y) {
    if (n <= 0) return;
    const float s = (x1 - x0) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float c = x0 + s * (static_cast<float>(i) + 0.5f);
        fq(b, c - 0.005f, c + 0.005f, h0, h1, y, col);
    }
}

void IndustrialKit::ribs_s(Buffer& b, float y0, float y1, int n, float h0, float h1,
                           const Color& col) {
    if (n <= 0) return;
    const float s = (y1 - y0) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float c = y0 + s * (static_cast<float>(i) + 0.5f);
        sq(b, -0.508f, c - 0.005f, c + 0.005f, h0, h1, col, -1.0f);
        sq(b, 0.508f, c - 0.005f, c + 0.005f, h0, h1, col, 1.0f);
    }
}

void IndustrialKit::downpipes(Buffer& b, float h, float y, bool both) {
    const Color pipe = hex(0x9aa2a8);
    block(b, -0.495f, -0.473f, y, y + 0.022f, 0.0f, h, pipe);
    if (both) block(b, 0.473f, 0.495f, y, y + 0.022f, 0.0f, h, pipe);
}

void IndustrialKit::plinth(Buffer& b, float h, const Color& col, int q) {
    if (q <= LOW) {
        fq(b, -0.5f, 0.5f, 0.0f, h, 0.504f, col);
    } else {
        band3(b, 0.0f, h, col);
    }
}

void IndustrialKit::pad(Buffer& b, const Color& col, int q) {
    if (q <= LOW) {
        b.flat_quad({-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, 0.01f, col);
    } else {
        block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.02f, col);
    }
}

void IndustrialKit::bollards(Buffer& b, std::initializer_list<float> xs, float y, float h,
                             const Color& col) {
    for (const float x : xs) post(b, x, y, 0.024f, h, col);
}

void IndustrialKit::bollards_cap(Buffer& c, std::initializer_list<float> xs, float h) {
    bollards(c, xs, 0.0f, h, hex(0xf0c030));
}

void IndustrialKit::fan(Buffer& c, float x, float y, float s, float base, const Color& col) {
    block(c, x - s * 0.5f, x + s * 0.5f, y - s * 0.5f, y + s * 0.5f, base, base + 0.5f, col);
    const float g = 0.35f * s;
    // The grille lies 0.005 above the lid to avoid flickering against it.
    c.flat_quad({x - g, y - g}, {x + g, y - g}, {x + g, y + g}, {x - g, y + g}, base + 0.505f, DARK);
}

void IndustrialKit::skylights(Buffer& c, std::initializer_list<float> xs, float hw, float rise,
                              float ya, float yb, float ridge_y, float half_depth) {
    // Each pane is a straight plane between its two edge heights, so ya and yb must lie on the
    // same side of the ridge; a pane spanning the ridge would cut through the roof.
    const float ha = slope_height(ya, rise, ridge_y, half_depth) + 0.03f;
    const float hb = slope_height(yb, rise, ridge_y, half_depth) + 0.03f;
    for (const float x : xs) {
        const std::array<glm::vec3, 4> pane{lot_vertex(x - hw, ya, ha), lot_vertex(x + hw, ya, ha), lot_vertex(x + hw, yb, hb),
                                            lot_vertex(x - hw, yb, hb)};
        // Below the pane, inside the roof: the pane faces up and out.
        c.face(pane, GLASS, lot_vertex(x, (ya + yb) * 0.5f, (ha + hb) * 0.5f - 1.0f));
    }
}

void IndustrialKit::band3(Buffer& b, float h0, float h1, const Color& col) {
    band3_to(b, h0, h1, col, -0.5f, 0.5f);
}

void IndustrialKit::band3_to(Buffer& b, float h0, float h1, const Color& col, float y0,
                             float y1) {
    fq(b, -0.5f, 0.5f, h0, h1, y1 + 0.004f, col);
    sq(b, -0.504f, y0, y1, h0, h1, col, -1.0f);
    sq(b, 0.504f, y0, y1, h0, h1, col, 1.0f);
}

void IndustrialKit::ring(Buffer& b, float x, float y, float r, float base, float h, int n,
                         const Color& col) {
    // Fewer than three sides would enclose nothing.
    if (n < 3) n = 3;
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
        const glm::vec2 p0{x + r * std::cos(a0), y + r * std::sin(a0)};
        const glm::vec2 p1{x + r * std::cos(a1), y + r * std::sin(a1)};
        // One normal at the middle angle gives each side flat shading. With n 8 the first side
        // spans 0 to 45 degrees and faces 22.5. The corners lie on the circle, so the flats run
        // slightly inside r.
        const float am = (a0 + a1) * 0.5f;
        facing_quad(b, lot_vertex(p0.x, p0.y, base), lot_vertex(p1.x, p1.y, base), lot_vertex(p1.x, p1.y, base + h),
                    lot_vertex(p0.x, p0.y, base + h), {std::cos(am), 0.0f, -std::sin(am)}, col);
    }
}

void IndustrialKit::saw(Buffer& c, float x0, float x1, float y0, float y1, int n, float rise,
                        const Color& slope, const Color& glass) {
    if (n <= 0) return;
    const float w = (y1 - y0) / static_cast<float>(n);
    const float xm = (x0 + x1) * 0.5f;
    for (int i = 0; i < n; ++i) {
        const float ya = y0 + w * static_cast<float>(i), yb = ya + w;
        // This point is inside the bay's triangular section because 0.3 + 0.3 is below 1, and
        // midway between the ends, so one point orients the slope, the glazing and both end
        // triangles outwards.
        const glm::vec3 inside = lot_vertex(xm, ya + 0.3f * w, 0.3f * rise);
        const std::array<glm::vec3, 4> top{lot_vertex(x0, ya, rise), lot_vertex(x1, ya, rise), lot_vertex(x1, yb, 0.0f),
                                           lot_vertex(x0, yb, 0.0f)};
        c.face(top, slope, inside);
        // The upright glazing stands at the bay's low-y edge and the roof falls from its top to 0
        // at yb. Over -0.5 to 0.5 with n 4, the first bay is glazed at -0.5 and reaches 0 at
        // -0.25.
        const std::array<glm::vec3, 4> pane{lot_vertex(x0, ya, 0.0f), lot_vertex(x1, ya, 0.0f), lot_vertex(x1, ya, rise),
                                            lot_vertex(x0, ya, rise)};
        c.face(pane, glass, inside);
        for (const float x : {x0, x1}) {
            const std::array<glm::vec3, 3> end{lot_vertex(x, ya, 0.0f), lot_vertex(x, yb, 0.0f), lot_vertex(x, ya, rise)};
            c.face(end, slope, inside);
        }
    }
}

void IndustrialKit::ramp(Buffer& b, float x0, float x1, float ya, float ha, float yb, float hb,
                         float t, const Color& col) {
    // Written as a negation so that a NaN thickness is rejected too.
    if (!(t > 0.0f)) return;
    // The side normals are fixed, so x0 must be the smaller x. Thickness is measured straight up,
    // not across the slope, and the ends and underside stay open.
    facing_quad(b, lot_vertex(x0, ya, ha), lot_vertex(x0, yb, hb), lot_vertex(x0, yb, hb + t), lot_vertex(x0, ya, ha + t),
                {-1.0f, 0.0f, 0.0f}, col);
    facing_quad(b, lot_vertex(x1, ya, ha), lot_vertex(x1, yb, hb), lot_vertex(x1, yb, hb + t), lot_vertex(x1, ya, ha + t),
                {1.0f, 0.0f, 0.0f}, col);
    const std::array<glm::vec3, 4> top{lot_vertex(x0, ya, ha + t), lot_vertex(x1, ya, ha + t), lot_vertex(x1, yb, hb + t),
                                       lot_vertex(x0, yb, hb + t)};
    const float ym = (ya + yb) * 0.5f, hm = (ha + hb) * 0.5f;
    b.face(top, knotwork::lightened(col, 0.15f), lot_vertex((x0 + x1) * 0.5f, ym, hm - 1.0f));
}

}  // namespace quarrow
