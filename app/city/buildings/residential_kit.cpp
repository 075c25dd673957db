/*
 * Turns facade, roof and prop requests into boxes and quads in the caller's two buffers. Window
 * requests run from rows and grids down to one window element, which stacks its layers as quads on
 * a side's plane. The graphics level thins or drops pieces on the way, and the detail number
 * decides how many layers a window gets. Single faces are given a point on their inner side to
 * face away from. The only state of its own that changes between calls is the window count.
 */
#include "app/city/buildings/residential_kit.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/geometric.hpp>

namespace quarrow {

namespace {

using Buffer = knotwork::TrafficMeshBuffer;
using knotwork::Color;

// The sRGB encoding of a linear channel.
float encode(float x) {
    return x < 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

// The plan point at across u on a side's plane.
glm::vec2 on_side(int side, float plane, float u) {
    return side <= 1 ? glm::vec2(u, plane) : glm::vec2(plane, u);
}

// The side's outward plan direction.
glm::vec2 outward(int side) {
    static constexpr std::array<glm::vec2, 4> dirs{glm::vec2(0, 1), glm::vec2(0, -1),
                                                   glm::vec2(-1, 0), glm::vec2(1, 0)};
    return dirs[static_cast<std::size_t>(std::clamp(side, 0, 3))];
}

// How far along a side's outward way its plane coordinate grows.
float out_sign(int side) { return (side == 0 || side == 3) ? 1.0f : -1.0f; }

glm::vec3 p3(glm::vec2 p, float h) { return Buffer::to3(p.x, p.y, h); }

}  // namespace

Color ResidentialKit::k(std::uint32_t rgb) {
    const Color c = knotwork::hex(rgb);
    // A linear 0.214 encodes to about 0.5, so it comes out near 0.41; 0 and 1 stay where they are,
    // so black and white are unchanged.
    auto lift = [](float x) { return x + 0.7f * (encode(x) - x); };
    return Color(lift(c.r), lift(c.g), lift(c.b), 1.0f);
}

// Each accessor makes its colour on the first call and keeps it for the rest of the run, so the
// returned reference stays valid and the conversion happens once.
#define QUARROW_NAMED_COLOUR(name, rgb)        \
    const Color& ResidentialKit::name() {      \
        static const Color c = k(rgb);         \
        return c;                              \
    }
QUARROW_NAMED_COLOUR(glass, 0x5a7a94)
QUARROW_NAMED_COLOUR(glass_light, 0x9cc4de)
QUARROW_NAMED_COLOUR(door, 0x6e4a34)
QUARROW_NAMED_COLOUR(trim, 0xf4f0e6)
QUARROW_NAMED_COLOUR(sill, 0xe0dbcf)
QUARROW_NAMED_COLOUR(frame, 0xf6f2e8)
QUARROW_NAMED_COLOUR(iron, 0x45474c)
QUARROW_NAMED_COLOUR(hedge, 0x68a35c)
QUARROW_NAMED_COLOUR(stone, 0xbbb5a6)
#undef QUARROW_NAMED_COLOUR

ResidentialKit::ResidentialKit(Quality q, int detail, Buffer& body_buffer, Buffer& cap_buffer)
    : body(body_buffer), cap(cap_buffer), q_(q), wd_(detail) {}

float ResidentialKit::wall(int side) { return out_sign(side) * (0.5f + OUT); }

// ---- shapes ---------------------------------------------------------------

void ResidentialKit::blk(Buffer& b, float x0, float x1, float y0, float y1, float h0, float h1,
                         const Color& col) {
    b.box(x0, y0, x1 - x0, y1 - y0, h1 - h0, col, h0);
}

void ResidentialKit::post(Buffer& b, float x, float y, float s, float h0, float h1,
                          const Color& col) {
    blk(b, x - s / 2, x + s / 2, y - s / 2, y + s / 2, h0, h1, col);
}

void ResidentialKit::flat(Buffer& b, float x0, float x1, float y0, float y1, float h,
                          const Color& col) {
    b.flat_quad({x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, h, col);
}

void ResidentialKit::quad(Buffer& b, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3w,
                          glm::vec3 inside, const Color& col) {
    const std::array<glm::vec3, 4> pts{Buffer::to3(p0.x, p0.y, p0.z), Buffer::to3(p1.x, p1.y, p1.z),
                                       Buffer::to3(p2.x, p2.y, p2.z),
                                       Buffer::to3(p3w.x, p3w.y, p3w.z)};
    b.face(pts, col, Buffer::to3(inside.x, inside.y, inside.z));
}

// ---- facades --------------------------------------------------------------

void ResidentialKit::pq(Buffer& b, int side, float plane, float u0, float u1, float h0, float h1,
                        const Color& col) {
    // This one test thins whatever reaches it at LOW, so the bands and window layers that go
    // through here need no side check of their own.
    if (low() && side != 0) return;
    const glm::vec2 a = on_side(side, plane, u0);
    const glm::vec2 e = on_side(side, plane, u1);
    // A point one unit inward from the quad's middle makes it face outward on whatever plane it
    // stands, in front of the wall or behind it.
    const glm::vec2 behind = (a + e) * 0.5f - outward(side);
    const std::array<glm::vec3, 4> pts{p3(a, h0), p3(e, h0), p3(e, h1), p3(a, h1)};
    b.face(pts, col, p3(behind, (h0 + h1) * 0.5f));
}

void ResidentialKit::w(Buffer& b, int side, float u0, float u1, float h0, float h1,
                       const Color& col) {
    if (low() && h1 < 0.1f) return;
    pq(b, side, wall(side), u0, u1, h0, h1, col);
}

void ResidentialKit::win(Buffer& b, int side, float plane, float u0, float u1, float h0,
                         float h1, const Color& col) {
    // The count rises before any quad is tried, so callers must turn away hidden sides first, as
    // rowp and grid do; otherwise LOW would count windows that pq drops.
    ++nwin_;
    const float s = out_sign(side);
    // The layers stand at different depths so that they don't fight for the same pixels: from the
    // plane outward, frame at 0, sill at 0.3, pane at 0.7 and bars at 1.3 times OUT. With no frame
    // behind it, the pane can lie on the plane itself.
    const float pane_at = wd_ >= 2 ? plane + s * 0.7f * OUT : plane;
    // A door drawn as a window stands on the ground: its frame and sill
    // go no lower (the sill flattens into a threshold), and keep their quads.
    auto above_ground = [](float h) { return std::max(h, 0.0f); };
    if (wd_ >= 2)
        pq(b, side, plane, u0 - MU, u1 + MU, above_ground(h0 - MH), h1 + MH, frame());
    pq(b, side, pane_at, u0, u1, h0, h1, col);
    // The sill lies below the pane and is wider than the frame: for a pane starting at 0.2 it runs
    // from about 0.171 to 0.189 and sticks out 0.0176 on each side.
    if (wd_ >= 1)
        pq(b, side, plane + s * 0.3f * OUT, u0 - 1.6f * MU, u1 + 1.6f * MU,
           above_ground(h0 - 2.4f * MH), above_ground(h0 - 0.9f * MH), sill());
    const float front = plane + s * 1.3f * OUT;
    const float um = (u0 + u1) * 0.5f, hm = (h0 + h1) * 0.5f;
    if (wd_ >= 3) pq(b, side, front, um - 0.005f, um + 0.005f, h0, h1, frame());
    if (wd_ >= 4) {
        const float half = 0.03f * (h1 - h0);
        pq(b, side, front, u0, u1, hm - half, hm + half, frame());
    }
}

void ResidentialKit::row(Buffer& b, int side, Centres centres, float width, float h0, float h1,
                         const Color& col) {
    // rowp pushes its plane out by OUT, so OUT is taken off first: on the front 0.508 becomes 0.5
    // and ends at 0.508 again.
    rowp(b, side, wall(side) - out_sign(side) * OUT, centres, width, h0, h1, col);
}

void ResidentialKit::rowp(Buffer& b, int side, float plane, Centres centres, float width,
                          float h0, float h1, const Color& col) {
    if (low() && side != 0) return;
    const float at = plane + out_sign(side) * OUT;
    for (float u : centres) win(b, side, at, u - width / 2, u + width / 2, h0, h1, col);
}

void ResidentialKit::grid(Buffer& b, int side, const Grid& g, const Color& col) {
    if (low() && side != 0) return;
    int rows = std::max(1, g.rows);
    float fill = g.fill;
    float offset = g.offset;
    if (low()) {
        // LOW merges storeys: 12 rows become 4, 6 become 3 and 1 stays 1. The windows left fill at
        // least half of their taller bands and are centred, since a given offset might not suit
        // the enlarged fill.
        rows = std::max(1, rows >= 8 ? rows / 3 : rows / 2);
        fill = std::max(fill, 0.5f);
        offset = -1.0f;
    }
    // A given plane is used as it stands; grid adds no OUT to it, unlike rowp.
    const float plane = g.plane.value_or(wall(side));
    const float band = (g.h1 - g.h0) / static_cast<float>(rows);
    const float high = fill * band;
    for (int r = 0; r < rows; ++r) {
        const float bottom = g.h0 + band * static_cast<float>(r);
        // With h0 0.1, h1 0.9, 4 rows and fill 0.6, a band is 0.2 and a window 0.12 high: in the
        // first band it starts at 0.14 when centred and at 0.15 with offset 0.25.
        const float h0 = offset < 0.0f ? bottom + (band - high) * 0.5f : bottom + offset * band;
        for (int i = 0; i < g.n; ++i) {
            const float u = g.u0 + (g.u1 - g.u0) * (static_cast<float>(i) + 0.5f) /
                                       static_cast<float>(g.n);
            win(b, side, plane, u - g.width / 2, u + g.width / 2, h0, h0 + high, col);
        }
    }
}

void ResidentialKit::edge(Buffer& b, glm::vec2 a, glm::vec2 e, float t0, float t1, float h0,
                          float h1, const Color& col) {
    if (low() && a.y + e.y < 0.4f) return;
    const glm::vec2 d = e - a;
    const float len = glm::length(d);
    // A zero length has no normal and would divide by zero below; written this way the test also
    // turns away NaN.
    if (!(len > 0.0f)) return;
    glm::vec2 n(d.y / len, -d.x / len);
    const glm::vec2 mid = (a + e) * 0.5f;
    // The normal is flipped to point away from the plan's origin, so an edge may be given in
    // either direction as long as the shape surrounds the origin. From (-0.5, 0.5) to (0.5, 0.5)
    // it starts as (0, -1) and is turned to (0, 1).
    if (glm::dot(n, mid) < 0.0f) n = -n;
    const glm::vec2 p = a + d * t0 + n * OUT;
    const glm::vec2 q = a + d * t1 + n * OUT;
    const std::array<glm::vec3, 4> pts{p3(p, h0), p3(q, h0), p3(q, h1), p3(p, h1)};
    b.face(pts, col, p3((p + q) * 0.5f - n, (h0 + h1) * 0.5f));
}

void ResidentialKit::edge_grid(Buffer& b, glm::vec2 a, glm::vec2 e, int n, float fill, int rows,
                               float h0, float h1, float fill_h, const Color& col) {
    // LOW replaces the bands with one strip of full height per column at half the width: with 4
    // columns and fill 0.6 each takes 0.075 of the edge instead of 0.15.
    if (low()) {
        rows = 1;
        fill_h = 1.0f;
        fill *= 0.5f;
    }
    rows = std::max(1, rows);
    const float band = (h1 - h0) / static_cast<float>(rows);
    const float high = fill_h * band;
    const float half = fill / static_cast<float>(n) * 0.5f;
    for (int r = 0; r < rows; ++r) {
        const float bottom = h0 + band * static_cast<float>(r) + (band - high) * 0.5f;
        for (int i = 0; i < n; ++i) {
            const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
            edge(b, a, e, t - half, t + half, bottom, bottom + high, col);
        }
    }
}

// ---- roofs ----------------------------------------------------------------

namespace {

// A hipped roof over x0..x1, y0..y1 with its ridge along x (or along y),
// drawn in (along, across) coordinates and mapped back to the plan.
void hipped(Buffer& c, float x0, float y0, float x1, float y1, float base, float rise,
            float inset, bool along_x, const Color& col) {
    const float a0 = along_x ? x0 : y0, a1 = along_x ? x1 : y1;
    const float b0 = along_x ? y0 : x0, b1 = along_x ? y1 : x1;
    const float bm = (b0 + b1) * 0.5f, top = base + rise;
    auto at = [&](float a, float b, float h) {
        return along_x ? Buffer::to3(a, b, h) : Buffer::to3(b, a, h);
    };
    // A third of the way up on the centre line is inside the roof, so each face turns outward. An
    // inset of 0 makes the ends upright gables, and an inset of half the length brings both ridge
    // ends together in a pyramid.
    const glm::vec3 inside = at((a0 + a1) * 0.5f, bm, base + rise / 3.0f);
    const glm::vec3 ra = at(a0 + inset, bm, top), rb = at(a1 - inset, bm, top);
    const std::array<glm::vec3, 4> slope1{at(a0, b1, base), at(a1, b1, base), rb, ra};
    const std::array<glm::vec3, 4> slope0{at(a1, b0, base), at(a0, b0, base), ra, rb};
    const std::array<glm::vec3, 3> end0{at(a0, b0, base), at(a0, b1, base), ra};
    const std::array<glm::vec3, 3> end1{at(a1, b1, base), at(a1, b0, base), rb};
    c.face(slope1, col, inside);
    c.face(slope0, col, inside);
    c.face(end0, col, inside);
    c.face(end1, col, inside);
}

}  // namespace

void ResidentialKit::hip(Buffer& c, float x0, float y0, float x1, float y1, float base,
                         float rise, float inset, const Color& col) {
    hipped(c, x0, y0, x1, y1, base, rise, inset, true, col);
}

void ResidentialKit::hipy(Buffer& c, float x0, float y0, float x1, float y1, float base,
                          float rise, float inset, const Color& col) {
    hipped(c, x0, y0, x1, y1, base, rise, inset, false, col);
}

void ResidentialKit::courses(Buffer& c, float x0, float y0, float x1, float y1, float base,
                             float rise, bool along_x, int n, const Color& col, float inset) {
    const glm::vec3 in((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, base + rise / 3.0f);
    for (int i = 0; i < n; ++i) {
        // t is the way from eave to ridge: 3 courses lie at 0.25, 0.5 and 0.75, leaving both ends
        // free. Each strip covers 0.04 of that way, so with more than 24 courses the top one would
        // pass the ridge.
        const float t = static_cast<float>(i + 1) / static_cast<float>(n + 1);
        const float t2 = t + 0.04f;
        const float ha = base + rise * t + 0.03f, hb = base + rise * t2 + 0.03f;
        if (along_x) {
            const float ym = in.y;
            for (float eave : {y1, y0}) {
                const float ya = eave + (ym - eave) * t, yb = eave + (ym - eave) * t2;
                // Going up, the strip shortens by inset x t at each end, as the hipped slope does;
                // with inset 0 it keeps the full length.
                quad(c, {x0 + inset * t, ya, ha}, {x1 - inset * t, ya, ha},
                     {x1 - inset * t2, yb, hb}, {x0 + inset * t2, yb, hb}, in, col);
            }
        } else {
            const float xm = in.x;
            for (float eave : {x0, x1}) {
                const float xa = eave + (xm - eave) * t, xb = eave + (xm - eave) * t2;
                quad(c, {xa, y0 + inset * t, ha}, {xa, y1 - inset * t, ha},
                     {xb, y1 - inset * t2, hb}, {xb, y0 + inset * t2, hb}, in, col);
            }
        }
    }
}

void ResidentialKit::ridge_x(Buffer& c, float x0, float x1, float y, float top,
                             const Color& col) {
    blk(c, x0, x1, y - 0.015f, y + 0.015f, top - 0.05f, top + 0.07f, col);
}

void ResidentialKit::ridge_y(Buffer& c, float y0, float y1, float x, float top,
                             const Color& col) {
    blk(c, x - 0.015f, x + 0.015f, y0, y1, top - 0.05f, top + 0.07f, col);
}

void ResidentialKit::chimney(float x, float y, float top, const Color& col) {
    if (low()) return;
    // x and y are the shaft's low corner, not its centre. The shaft starts at the wall top, not on
    // the roof face, so it passes through a slope without a gap; HIGH adds a slab 0.008 wider all
    // round and a pot 0.4 m tall.
    blk(cap, x, x + 0.07f, y, y + 0.08f, 0.0f, top, col);
    if (!high()) return;
    blk(cap, x - 0.008f, x + 0.078f, y - 0.008f, y + 0.088f, top, top + 0.1f, stone());
    blk(cap, x + 0.02f, x + 0.05f, y + 0.025f, y + 0.055f, top + 0.1f, top + 0.5f, k(0xb8664f));
}

void ResidentialKit::solar(float x0, float x1, float ya, float yb, float eave, float ym,
                           float base, float rise) {
    // Height grows in proportion from eave to ridge, on either slope: with eave 0.5, ym 0, base 0
    // and rise 2, y 0.25 gives 1 m. eave and ym must differ.
    auto slope = [&](float y) { return base + rise * (eave - y) / (eave - ym); };
    auto panel = [&](float m, float lift, const Color& col) {
        const float y_lo = std::min(ya, yb) - m, y_hi = std::max(ya, yb) + m;
        const float xl = x0 - m, xr = x1 + m;
        const glm::vec3 below((xl + xr) * 0.5f, (y_lo + y_hi) * 0.5f,
                              slope((y_lo + y_hi) * 0.5f) - 1.0f);
        quad(cap, {xl, y_lo, slope(y_lo) + lift}, {xr, y_lo, slope(y_lo) + lift},
             {xr, y_hi, slope(y_hi) + lift}, {xl, y_hi, slope(y_hi) + lift}, below, col);
    };
    // The frame is the same panel 0.012 larger and 0.01 m lower, so it shows as a rim around the
    // dark one.
    if (detailed()) panel(0.012f, 0.03f, k(0xc9ccd0));
    panel(0.0f, 0.04f, k(0x2f3f55));
}

void ResidentialKit::solar_flat(float x, float y, float half_x, float half_y, float h) {
    const float hx = std::abs(half_x) + 0.1f, hy = std::abs(half_y) + 0.07f;
    flat(cap, x - hx, x + hx, y - hy, y + hy, h + 0.05f, k(0x2f3f55));
}

void ResidentialKit::parapet(Buffer& c, float x0, float y0, float x1, float y1, float base,
                             float h, const Color& col) {
    constexpr float T = 0.025f;
    blk(c, x0, x1, y1 - T, y1, base, base + h, col);
    blk(c, x0, x1, y0, y0 + T, base, base + h, col);
    // The end walls stop short of the long ones, so no two boxes fill the same corner.
    blk(c, x0, x0 + T, y0 + T, y1 - T, base, base + h, col);
    blk(c, x1 - T, x1, y0 + T, y1 - T, base, base + h, col);
}

void ResidentialKit::aerial(Buffer& c, float x, float y, float base, float h) {
    blk(c, x, x + 0.012f, y, y + 0.012f, base, base + h, iron());
    blk(c, x - 0.03f, x + 0.042f, y - 0.002f, y + 0.014f, base + 0.7f * h, base + 0.7f * h + 0.05f,
        iron());
}

// ---- wall props -------------------------------------------------------------

void ResidentialKit::eaves(const Color& col) {
    for (int side = 0; side < 4; ++side) w(body, side, -0.5f, 0.5f, 0.968f, 1.0f, col);
}

void ResidentialKit::porch(float cx, float hw, float canopy, const Color& col) {
    blk(body, cx - hw, cx + hw, 0.5f, 0.56f, canopy, canopy + 0.022f, col);
    for (float s : {-1.0f, 1.0f}) post(body, cx + s * (hw - 0.012f), 0.545f, 0.02f, 0.0f, canopy, frame());
    // Two overlapping boxes form two steps: the wider reaches 0.05 out and 0.02 up, the narrower
    // 0.03 out and 0.04 up.
    blk(body, cx - 0.8f * hw, cx + 0.8f * hw, 0.5f, 0.55f, 0.0f, 0.02f, stone());
    blk(body, cx - 0.6f * hw, cx + 0.6f * hw, 0.5f, 0.53f, 0.0f, 0.04f, stone());
}

void ResidentialKit::rail(float x0, float x1, float plane, float h, float rh, int n) {
    pq(body, 0, plane, x0, x1, h + rh - 0.008f, h + rh, iron());
    pq(body, 0, plane, x0, x1, h, h + 0.006f, iron());
    for (int i = 0; i < n; ++i) {
        const float c = x0 + (x1 - x0) * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        pq(body, 0, plane, c - 0.004f, c + 0.004f, h, h + rh, iron());
    }
}

}  // namespace quarrow
