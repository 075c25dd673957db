/*
 * Provides the parts that commercial models are put together from, such as window grids,
 * shopfronts, awnings and roof edges. Flat details go through wall(), which lifts a quad off its
 * wall plane by a small distance, and solid ones through block(). Where details overlap, the one
 * meant to be seen gets the larger distance, so these offsets have to keep their order. The
 * functions hold no state: each appends to the buffer it is given, and those that take q add or
 * drop detail by quality level.
 */
#include "app/city/buildings/commercial_kit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "app/city/buildings/facing_quad.hpp"

namespace quarrow {

namespace {

using knotwork::hex;

// A colour with zero alpha means the optional part, a frame or a sill, is left out.
bool used(const CommercialKit::Color& c) { return c.a > 0.0f; }

}  // namespace

std::array<glm::vec2, 6> CommercialKit::hexagon(float rx, float ry) {
    std::array<glm::vec2, 6> p{};
    for (int i = 0; i < 6; ++i) {
        // Corners are 60 degrees apart, starting at (rx, 0); the second is at (0.5 * rx, 0.866 *
        // ry). Unequal radii stretch the hexagon.
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 3.0f;
        p[static_cast<std::size_t>(i)] = {rx * std::cos(a), ry * std::sin(a)};
    }
    return p;
}

void CommercialKit::block(Buffer& b, float x0, float x1, float y0, float y1, float h0, float h1,
                          const Color& col) {
    // Callers give both ends of each range, while box() takes a corner, sizes and, last, the base
    // height. Heights 0.2 to 0.5 become a height of 0.3 on a base of 0.2.
    b.box(x0, y0, x1 - x0, y1 - y0, h1 - h0, col, h0);
}

void CommercialKit::wall(Buffer& b, int plane, float pos, float a0, float a1, float h0, float h1,
                         const Color& col, float out) {
    // For FRONT and BACK, pos is a plan y and a0 to a1 runs along x; for the two sides it is the
    // other way round. A positive out moves the quad away from the building on each plane.
    switch (plane) {
        case FRONT: {
            // Plan +y is world -z, which is why the front's facing direction is (0, 0, -1)
            // although its offset is added.
            const float y = pos + out;
            facing_quad(b, lot_vertex(a0, y, h0), lot_vertex(a1, y, h0), lot_vertex(a1, y, h1), lot_vertex(a0, y, h1), {0, 0, -1}, col);
            break;
        }
        case BACK: {
            const float y = pos - out;
            facing_quad(b, lot_vertex(a0, y, h0), lot_vertex(a1, y, h0), lot_vertex(a1, y, h1), lot_vertex(a0, y, h1), {0, 0, 1}, col);
            break;
        }
        case WEST: {
            const float x = pos - out;
            facing_quad(b, lot_vertex(x, a0, h0), lot_vertex(x, a1, h0), lot_vertex(x, a1, h1), lot_vertex(x, a0, h1), {-1, 0, 0}, col);
            break;
        }
        // EAST ends up here, as does any value that is not one of the three planes above.
        default: {
            const float x = pos + out;
            facing_quad(b, lot_vertex(x, a0, h0), lot_vertex(x, a1, h0), lot_vertex(x, a1, h1), lot_vertex(x, a0, h1), {1, 0, 0}, col);
            break;
        }
    }
}

void CommercialKit::grid(Buffer& b, int plane, float pos, float a0, float a1, float h0, float h1,
                         int nx, int ny, float fx, float fy, const Color& col, const Color& frame,
                         const Color& sill) {
    // Also keeps the cell sizes below from dividing by zero.
    if (nx <= 0 || ny <= 0) return;
    const float cw = (a1 - a0) / static_cast<float>(nx);
    const float ch = (h1 - h0) / static_cast<float>(ny);
    // fx and fy are the shares of a cell that the pane fills. Four columns over 0 to 1 with fx 0.6
    // give cells of 0.25 and a half width of 0.075, so the first pane runs from 0.05 to 0.2.
    const float hw = cw * fx * 0.5f;
    const float hh = ch * fy * 0.5f;
    for (int i = 0; i < nx; ++i) {
        const float c = a0 + cw * (static_cast<float>(i) + 0.5f);
        for (int j = 0; j < ny; ++j) {
            const float m = h0 + ch * (static_cast<float>(j) + 0.5f);
            // The frame is a larger quad behind the pane, not a ring around it: it sits at 0.008,
            // the pane at 0.012 and the sill at 0.016. With the first two swapped, the frame would
            // hide the pane.
            if (used(frame))
                wall(b, plane, pos, c - hw - 0.012f, c + hw + 0.012f, m - hh - 0.008f,
                     m + hh + 0.008f, frame, 0.008f);
            wall(b, plane, pos, c - hw, c + hw, m - hh, m + hh, col,
                 used(frame) ? 0.012f : GLASS_LINE);
            if (used(sill))
                wall(b, plane, pos, c - hw - 0.018f, c + hw + 0.018f, m - hh - 0.016f,
                     m - hh - 0.006f, sill, 0.016f);
        }
    }
}

void CommercialKit::vlines(Buffer& b, int plane, float pos, float a0, float a1, float h0,
                           float h1, int n, float w, const Color& col, float out) {
    for (int i = 0; i < n; ++i) {
        // The n lines split the span into n + 1 equal gaps and leave its ends free: three over 0
        // to 1 stand at 0.25, 0.5 and 0.75. An n of 0 or less draws nothing.
        const float c = a0 + (a1 - a0) * static_cast<float>(i + 1) / static_cast<float>(n + 1);
        wall(b, plane, pos, c - w * 0.5f, c + w * 0.5f, h0, h1, col, out);
    }
}

void CommercialKit::hlines(Buffer& b, int plane, float pos, float a0, float a1, float h0,
                           float h1, int n, float t, const Color& col, float out) {
    for (int i = 0; i < n; ++i) {
        // Spaced like the lines of vlines(), but up the height, with t as the thickness.
        const float c = h0 + (h1 - h0) * static_cast<float>(i + 1) / static_cast<float>(n + 1);
        wall(b, plane, pos, a0, a1, c - t * 0.5f, c + t * 0.5f, col, out);
    }
}

void CommercialKit::ribbons(Buffer& b, float cx, float ex, float ey, float h0, float h1, int rows,
                            float fill, const Color& col, bool back) {
    if (rows <= 0) return;
    const float row = (h1 - h0) / static_cast<float>(rows);
    for (int j = 0; j < rows; ++j) {
        // Half of the unfilled share goes below the band and half above. Two rows over 0 to 1 with
        // fill 0.5 put the first band at 0.125 to 0.375.
        const float lo = h0 + row * (static_cast<float>(j) + (1.0f - fill) * 0.5f);
        const float hi = lo + row * fill;
        // Bands stop 0.04 short of the corners. The block they wrap may be shifted along x by cx
        // but is centred on y = 0.
        wall(b, FRONT, ey, cx - ex + 0.04f, cx + ex - 0.04f, lo, hi, col);
        wall(b, WEST, cx - ex, -ey + 0.04f, ey - 0.04f, lo, hi, col);
        wall(b, EAST, cx + ex, -ey + 0.04f, ey - 0.04f, lo, hi, col);
        if (back) wall(b, BACK, -ey, cx - ex + 0.04f, cx + ex - 0.04f, lo, hi, col);
    }
}

void CommercialKit::shopfront(Buffer& b, float a0, float a1, float h1, const Color& glass,
                              const Color& frame, float door_a, const Color& door_col,
                              int mullions, int q) {
    wall(b, FRONT, 0.5f, a0, a1, 0.0f, 0.03f, frame, 0.012f);
    wall(b, FRONT, 0.5f, a0, a1, 0.03f, h1, glass);
    vlines(b, FRONT, 0.5f, a0, a1, 0.03f, h1, mullions, 0.012f, frame, 0.015f);
    // The door lies over the glass and mullions, so its layers go further out: surround 0.017,
    // leaf 0.02, then at HIGH its pane 0.022 and the narrow strip beside it 0.024.
    wall(b, FRONT, 0.5f, door_a - 0.06f, door_a + 0.06f, 0.0f, 0.95f * h1, frame, 0.017f);
    wall(b, FRONT, 0.5f, door_a - 0.05f, door_a + 0.05f, 0.0f, 0.92f * h1, door_col, 0.02f);
    wall(b, FRONT, 0.5f, a0, a1, h1, h1 + 0.015f, frame, 0.012f);
    // Lower levels end with the plain shopfront; what follows is small detail.
    if (q < HIGH) return;
    wall(b, FRONT, 0.5f, door_a - 0.035f, door_a + 0.035f, 0.4f * h1, 0.85f * h1, glass, 0.022f);
    wall(b, FRONT, 0.5f, door_a + 0.03f, door_a + 0.042f, 0.42f * h1, 0.52f * h1, frame, 0.024f);
    hlines(b, FRONT, 0.5f, a0, a1, 0.03f, h1, 1, 0.012f, frame, 0.015f);
    block(b, door_a - 0.07f, door_a + 0.07f, 0.5f, 0.53f, 0.0f, 0.012f, hex(0xa8adb2));
    const Color panels[3] = {hex(0xf4c93a), hex(0xe0693f), hex(0xf4c93a)};
    for (int i = 0; i < 3; ++i) {
        const float fi = static_cast<float>(i);
        // With a0 = -0.5 and a door left of centre, the panels start at -0.2, -0.15 and -0.1;
        // otherwise, with a1 = 0.5, at 0.3, 0.25 and 0.2. Each is 0.04 wide, which leaves gaps of
        // 0.01.
        const float start = door_a < 0.0f ? a0 + 0.3f + 0.05f * fi : a1 - 0.2f - 0.05f * fi;
        wall(b, FRONT, 0.5f, start, start + 0.04f, 0.05f, 0.05f + 0.25f * h1, panels[i], 0.012f);
    }
}

void CommercialKit::awning(Buffer& b, float a0, float a1, float h, float drop, float depth,
                           const Color& c1, const Color& c2, int stripes, int q) {
    // LOW gets one undivided slope in c1. Elsewhere at least one stripe is kept, so the width
    // never divides by zero.
    const int n = q <= LOW ? 1 : std::max(1, stripes);
    const float w = (a1 - a0) / static_cast<float>(n);
    const float yo = 0.5f + depth;
    const float lo = h - drop;
    // Up and out of the slope from the wall toward the street.
    const glm::vec3 up_out = glm::normalize(glm::vec3(0.0f, depth, -drop));
    for (int k = 0; k < n; ++k) {
        const float x0 = a0 + w * static_cast<float>(k);
        const float x1 = x0 + w;
        const Color& col = k % 2 == 0 ? c1 : c2;
        facing_quad(b, lot_vertex(x0, 0.5f, h), lot_vertex(x1, 0.5f, h), lot_vertex(x1, yo, lo), lot_vertex(x0, yo, lo), up_out, col);
        // At HIGH the hanging edge is drawn stripe by stripe so that it carries the colours of the
        // slope above it.
        if (q >= HIGH)
            facing_quad(b, lot_vertex(x0, yo, lo - 0.022f), lot_vertex(x1, yo, lo - 0.022f), lot_vertex(x1, yo, lo),
                        lot_vertex(x0, yo, lo), {0, 0, -1}, col);
    }
    // MEDIUM makes do with a single edge strip in c1 across the full width; LOW has none.
    if (q == MEDIUM)
        facing_quad(b, lot_vertex(a0, yo, lo - 0.02f), lot_vertex(a1, yo, lo - 0.02f), lot_vertex(a1, yo, lo), lot_vertex(a0, yo, lo),
                    {0, 0, -1}, c1);
    if (q >= HIGH) {
        // Triangles close the two open ends between the slope and the wall.
        b.tri(lot_vertex(a0, 0.5f, h), lot_vertex(a0, yo, lo), lot_vertex(a0, 0.5f, lo), {-1, 0, 0}, c1);
        b.tri(lot_vertex(a1, 0.5f, h), lot_vertex(a1, yo, lo), lot_vertex(a1, 0.5f, lo), {1, 0, 0}, c1);
    }
}

void CommercialKit::cornice(Buffer& b, const Color& col, float h, float ex, float ey, float base) {
    // A negative base means the cornice starts at h; zero is a real base and is used as given.
    const float from = base >= 0.0f ? base : h;
    block(b, -ex - 0.015f, ex + 0.015f, -ey - 0.015f, ey + 0.015f, from, from + 0.03f, col);
}

void CommercialKit::planter(Buffer& b, float a, float w, bool side) {
    const Color box = hex(0x8a6a5c);
    const Color green = hex(0x5fa05a);
    const float lo = a - w * 0.5f;
    const float hi = a + w * 0.5f;
    // On the side, a runs along y and the planter stands against x = 0.5; otherwise a runs along x
    // at the front. The green starts at 0.025, the top of the box, and is inset by 0.01.
    if (side) {
        block(b, 0.5f, 0.545f, lo, hi, 0.0f, 0.025f, box);
        block(b, 0.51f, 0.535f, lo + 0.01f, hi - 0.01f, 0.025f, 0.055f, green);
    } else {
        block(b, lo, hi, 0.5f, 0.545f, 0.0f, 0.025f, box);
        block(b, lo + 0.01f, hi - 0.01f, 0.51f, 0.535f, 0.025f, 0.055f, green);
    }
}

void CommercialKit::bench(Buffer& b, float a, float w) {
    const Color wood = hex(0x8a6a4a);
    block(b, a - w * 0.5f, a + w * 0.5f, 0.5f, 0.535f, 0.015f, 0.027f, wood);
    // The backrest is a thin slab on the wall side of the seat, starting at 0.027 where the seat
    // ends.
    block(b, a - w * 0.5f, a + w * 0.5f, 0.5f, 0.508f, 0.027f, 0.047f, wood);
}

void CommercialKit::fan(Buffer& c, float x, float y, float r, float base) {
    c.frustum(x, y, r, 0.9f * r, base, 0.5f, 6, hex(0xa8aeb2));
    const Color blade = hex(0x5d6368);
    // Must match the height of 0.5 given to the frustum, or the two crossed blades would float
    // above the housing or sink into it.
    const float top = base + 0.5f;
    block(c, x - 0.9f * r, x + 0.9f * r, y - 0.006f, y + 0.006f, top, top + 0.04f, blade);
    block(c, x - 0.006f, x + 0.006f, y - 0.9f * r, y + 0.9f * r, top, top + 0.04f, blade);
}

void CommercialKit::lip(Buffer& c, const Color& trim, const Color& roof, int q, float ex, float ey,
                        float lip_h, float cx, float cy, float inset) {
    if (q <= LOW) {
        block(c, cx - ex, cx + ex, cy - ey, cy + ey, 0.0f, lip_h, roof);
        return;
    }
    block(c, cx - ex, cx + ex, cy - ey, cy + ey, 0.0f, lip_h, trim);
    // The roof slab lies on top of the trim box and leaves a border of trim as wide as inset. The
    // inset has to stay below both ex and ey, or the slab's sizes turn negative.
    block(c, cx - ex + inset, cx + ex - inset, cy - ey + inset, cy + ey - inset, lip_h,
          lip_h + 0.04f, roof);
}

}  // namespace quarrow
