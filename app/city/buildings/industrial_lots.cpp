/*
 * Turns a density, variant and quality into one of 18 fenced yards and writes it as plain geometry
 * into the caller's mesh buffer. The draw call picks a row of the layout table, builds ground,
 * fences and gate through site, then runs the row's stock function and adds the oil stain. Plan
 * positions are fractions of the lot, with the back edge at y -0.5 and the front at 0.5, while
 * prop sizes and heights are metres that C::PX, C::PY and C::PR scale to the plan. Nothing is kept
 * between calls, so a yard depends on its arguments alone.
 */
#include "app/city/buildings/industrial_lots.hpp"

#include <algorithm>
#include <array>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "app/city/buildings/commercial_lots.hpp"
#include "app/city/buildings/facing_quad.hpp"

namespace quarrow {

namespace {

using B = knotwork::TrafficMeshBuffer;
using Color = knotwork::Color;
using C = CommercialLots;
using I = IndustrialLots;
using knotwork::hex;

const Color CHASSIS = hex(0x2b2e32);
const Color RED = hex(0xc24a3b);
const Color BLUE = hex(0x2f6f9f);
const Color YELLOW = hex(0xe0b23a);
const Color GATE_COLOURS[3] = {BLUE, RED, YELLOW};
// Indexed by a layout's style, which also picks the fence form in fence: 0 is the one that opens
// into two bands at HIGH, 1 and 2 are solid panels.
const Color FENCE_COLOURS[3] = {I::MESH, hex(0xa8aaa6), hex(0x5f7f63)};
const Color DRUM_COLOURS[4] = {BLUE, RED, YELLOW, hex(0x4d5a52)};
const Color TRUCK_COLOURS[5] = {hex(0xe8e6df), BLUE, RED, hex(0x3d5a45), YELLOW};

// A chassis 8 m long along x under the flatbed, tipper and bowser.
void chassis(B& b, float x, float y) { C::mbox(b, x, y, 8.0f, 2.4f, 0.5f, CHASSIS, C::G + 0.2f); }

// The cab of the flatbed, tipper and bowser, 3 m to +x.
void cab(B& b, float x, float y, const Color& col) {
    C::mbox(b, x + 3.0f * C::PX, y, 2.0f, 2.4f, 2.1f, col, C::G + 0.7f);
}

// --- the 18 layouts: site, stock, one oil stain -------------------------------

struct SiteLayout {
    Color ground;
    float gate_x;
    int style;
    // Picks the gate leaf's colour and is also passed to the two trees of the site, so a change
    // here reaches them too.
    int gate_col;
    // Must be set in each row, because draw calls it without a test. The rows use lambdas without
    // captures, since a capturing one does not convert to a plain function pointer.
    void (*stock)(B&, bool);
    glm::vec2 oil;
};

// Rows are found by position alone, density x 6 + variant, so a row moved or inserted changes the
// yard of each key after it. Stock sits at y -0.435 to -0.46 along the back edge, apart from a few
// small items at the sides, and stains at y 0.47 or 0.475.
const SiteLayout LAYOUTS[18] = {
    // low density
    {I::CONCRETE, -0.22f, 0, 0,
     [](B& b, bool hi) {
         I::lorry(b, -0.2f, -0.435f, 1, hi);
         I::drums(b, 0.36f, -0.46f, hi ? 4 : 3, hi);
     },
     {0.2f, 0.47f}},
    {I::ASPHALT, 0.0f, 1, 1,
     [](B& b, bool hi) {
         I::skip(b, 0.3f, -0.45f, RED);
         I::pallets(b, -0.3f, -0.45f, hi);
     },
     {-0.1f, 0.475f}},
    {I::GRAVEL, 0.22f, 2, 0,
     [](B& b, bool hi) {
         I::flatbed(b, 0.15f, -0.435f, hi);
         I::planks(b, -0.3f, -0.455f, hi);
     },
     {0.0f, 0.475f}},
    {hex(0xa89888), 0.0f, 0, 1,
     [](B& b, bool hi) {
         I::pallets(b, -0.25f, -0.455f, hi);
         I::pallets(b, 0.3f, -0.455f, false);  // never with the HIGH layer
         I::skip(b, 0.02f, -0.455f, hex(0x5a5f63));
     },
     {-0.2f, 0.475f}},
    {I::CONCRETE, 0.2f, 0, 0,
     [](B& b, bool hi) {
         I::container(b, -0.2f, -0.445f, RED, 0.0f, hi);
         // The lift of 2.6 m equals the height container gives its box, so this one rests exactly
         // on the red one at the same spot.
         I::container(b, -0.2f, -0.445f, BLUE, 2.6f, hi);
         I::container(b, 0.25f, -0.445f, YELLOW, 0.0f, hi);
         I::fuel_pump(b, -0.465f, 0.2f);
     },
     {0.0f, 0.475f}},
    {I::ASPHALT, -0.25f, 1, 2,
     [](B& b, bool hi) {
         C::car(b, 0.2f, -0.455f, false, 2, hi);
         C::car(b, -0.3f, -0.455f, false, 4, hi);
         I::tyres(b, 0.46f, 0.0f, hi);
     },
     {-0.1f, 0.475f}},
    // medium density
    {I::ASPHALT, 0.2f, 1, 0,
     [](B& b, bool hi) {
         I::pallets(b, -0.3f, -0.455f, hi);
         I::lorry(b, 0.15f, -0.435f, 2, hi);
     },
     {-0.2f, 0.475f}},
    {I::CONCRETE, 0.0f, 0, 1,
     [](B& b, bool hi) {
         I::trailer(b, -0.25f, -0.435f, 0, hi);
         I::trailer(b, 0.22f, -0.435f, 1, hi);
     },
     {0.0f, 0.475f}},
    {hex(0xc9c8c3), -0.2f, 2, 0,
     [](B& b, bool hi) {
         I::trailer(b, 0.1f, -0.435f, 0, hi);
         I::drums(b, -0.35f, -0.46f, 3, hi);
     },
     {0.25f, 0.475f}},
    {I::CONCRETE, 0.2f, 0, 2,
     [](B& b, bool hi) {
         I::pallets(b, -0.3f, -0.455f, hi);
         I::pallets(b, 0.0f, -0.455f, hi);
         I::skip(b, 0.35f, -0.455f, hex(0x3d5a45));
     },
     {-0.1f, 0.475f}},
    {I::GRAVEL, -0.2f, 1, 0,
     [](B& b, bool hi) {
         I::steel(b, -0.3f, -0.455f, hi);
         I::lorry(b, 0.2f, -0.435f, 3, hi);
     },
     {0.2f, 0.475f}},
    {I::ASPHALT, 0.0f, 1, 1,
     [](B& b, bool hi) {
         I::trailer(b, -0.3f, -0.435f, 1, hi);
         I::trailer(b, 0.0f, -0.435f, 0, hi);
         // The third trailer is left out below HIGH, which saves its boxes where the detail would
         // not be noticed.
         if (hi) I::trailer(b, 0.3f, -0.435f, 4, hi);
     },
     {0.0f, 0.475f}},
    // high density
    {I::CONCRETE, 0.2f, 0, 0,
     [](B& b, bool hi) {
         I::lorry(b, -0.2f, -0.435f, 4, hi);
         I::skip(b, 0.3f, -0.455f, YELLOW);
     },
     {-0.2f, 0.475f}},
    {hex(0xa9a9a4), -0.2f, 0, 1,
     [](B& b, bool hi) {
         I::bowser(b, 0.0f, -0.435f);
         I::drums(b, 0.35f, -0.46f, hi ? 3 : 2, hi);
         if (hi) I::drums(b, -0.38f, -0.46f, 3, hi);
     },
     {0.2f, 0.475f}},
    {I::ASPHALT, 0.0f, 2, 1,
     [](B& b, bool hi) {
         I::pipes(b, -0.25f, -0.455f, hi);
         I::drums(b, 0.3f, -0.46f, hi ? 3 : 2, hi);
     },
     {-0.1f, 0.475f}},
    {hex(0xb4b2ab), 0.2f, 1, 0,
     [](B& b, bool hi) {
         I::skip(b, -0.3f, -0.455f, hex(0x5a5f63));
         I::lorry(b, 0.15f, -0.435f, 0, hi);
     },
     {-0.1f, 0.475f}},
    {hex(0xc0bfb8), -0.2f, 0, 1,
     [](B& b, bool hi) {
         I::drums(b, 0.3f, -0.46f, 3, hi);
         I::pipes(b, -0.3f, -0.455f, hi);
     },
     {0.0f, 0.475f}},
    {hex(0xb6ad98), 0.22f, 2, 0,
     [](B& b, bool hi) {
         I::tipper(b, -0.2f, -0.435f, hi);
         I::heap(b, 0.28f, -0.45f, hex(0xa49a84));
     },
     {0.0f, 0.475f}},
};

}  // namespace

void IndustrialLots::draw(int density, int v, int q, const LotSpan&, Buffer& b) {
    // A density other than 0 or 1 counts as high, negative ones included. An unknown variant
    // becomes 5, so density 1 with v 9 reads row 1 * 6 + 5 = 11, and the index cannot leave the
    // table.
    const int d = density == 0 ? 0 : density == 1 ? 1 : 2;
    const int variant = v >= 0 && v <= 4 ? v : 5;
    const SiteLayout& l = LAYOUTS[d * 6 + variant];
    const bool hi = q >= 2;
    site(b, l.ground, hi, l.gate_x, l.style, l.gate_col);
    l.stock(b, hi);
    oil(b, l.oil.x, l.oil.y);
}

// Emits the same four corners twice with opposite normals, so a fence or gate leaf shows from
// inside the yard as well as from the street.
void IndustrialLots::vquad(Buffer& b, float x0, float y0, float x1, float y1, float h0, float h1,
                           const Color& col) {
    const glm::vec3 a = B::to3(x0, y0, C::G + h0), p = B::to3(x1, y1, C::G + h0),
                    c = B::to3(x1, y1, C::G + h1), d = B::to3(x0, y0, C::G + h1);
    // The plan normal of the run, level, and its opposite.
    glm::vec3 n{-(y1 - y0), 0.0f, -(x1 - x0)};
    // A run of no length has no direction, and normalising a zero vector would put NaNs in the
    // mesh. The +x axis stands in for it.
    n = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(1.0f, 0.0f, 0.0f);
    facing_quad(b, a, p, c, d, n, col);
    facing_quad(b, a, p, c, d, -n, col);
}

// At HIGH, style 0 is a low base band and a top band with open air from 0.4 to 1.5 m between them.
// In other cases one panel covers the run, 1.9 m high for style 0 and 2.2 m for the rest, and
// below HIGH no posts are drawn.
void IndustrialLots::fence(Buffer& b, float x0, float y0, float x1, float y1, const Color& col,
                           bool hi, int style, int posts) {
    if (hi && style == 0) {
        vquad(b, x0, y0, x1, y1, 0.0f, 0.4f, POST);
        vquad(b, x0, y0, x1, y1, 1.5f, 2.0f, col);
    } else {
        vquad(b, x0, y0, x1, y1, 0.0f, style == 0 ? 1.9f : 2.2f, col);
    }
    if (!hi) return;
    for (int i = 0; i < posts; ++i) {
        // Posts are spread from end to end: three give t 0, 0.5 and 1. The divisor is held at 1 or
        // more so that a single post lands on the start of the run rather than dividing by zero.
        const float t = static_cast<float>(i) / static_cast<float>(std::max(posts - 1, 1));
        b.frustum(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 0.1f * C::PR, 0.1f * C::PR, C::G, 2.2f, 3, POST);
    }
}

void IndustrialLots::site(Buffer& b, const Color& ground, bool hi, float gate_x, int style,
                          int gate_col) {
    C::ground(b, ground);
    // The gate width is metres turned into plan units. g0 and g1 are the two sides of the opening,
    // and the apron, verges, front fences and gate posts below all take their ends from them.
    const float gw = GATE_W * C::PX;
    const float g0 = gate_x - gw * 0.5f, g1 = gate_x + gw * 0.5f;
    C::flat(b, g0, 0.2f, g1, 0.5f, C::P1, hex(0x9e9d97));
    // The verges stop at the gate opening, so they share the level C::P1 with the apron without
    // overlapping it.
    C::flat(b, -0.5f, 0.468f, g0, 0.5f, C::P1, VERGE);
    C::flat(b, g1, 0.468f, 0.5f, 0.5f, C::P1, VERGE);
    const float fx = 0.5f - 0.1f * C::PX, fy = 0.462f;
    const Color& col = FENCE_COLOURS[C::wrap(style, 3)];
    fence(b, -fx, -0.5f, -fx, fy, col, hi, style, 3);
    fence(b, fx, -0.5f, fx, fy, col, hi, style, 3);
    // No posts are asked for along the back, as the side fences already put one at each rear
    // corner. The run lies 0.005 inside the lot edge and is dropped below HIGH.
    if (hi) fence(b, -fx, -0.495f, fx, -0.495f, col, hi, style, 0);
    fence(b, -fx, fy, g0, fy, col, hi, style, 2);
    fence(b, g1, fy, fx, fy, col, hi, style, 2);
    // A single leaf closes the +x half of the opening, from the middle to 0.15 m short of g1, and
    // the other half stays open.
    vquad(b, gate_x, fy, g1 - 0.15f * C::PX, fy, 0.1f, 1.8f, GATE_COLOURS[C::wrap(gate_col, 3)]);
    if (hi)
        for (const float x : {g0, g1}) b.frustum(x, fy, 0.2f * C::PR, 0.16f * C::PR, C::G, 2.0f, 3, POST);
    // Each tree moves to a nearer spot when the gate is far out on its side. The table's gates lie
    // between -0.25 and 0.22, so its yards have their trees at x -0.38 and 0.4.
    C::tree(b, gate_x <= -0.3f ? 0.3f : -0.38f, 0.485f, gate_col, hi);
    C::tree(b, gate_x >= 0.3f ? -0.3f : 0.4f, 0.485f, gate_col + 1, hi);
    if (hi) {
        light(b, -0.47f, 0.44f);
        light(b, 0.47f, 0.44f);
    }
}

void IndustrialLots::light(Buffer& b, float x, float y) {
    b.frustum(x, y, 0.12f * C::PR, 0.08f * C::PR, C::G, 5.0f, 3, POST);
    // The lamp head is a small cone that begins at 5 m, exactly where the pole ends.
    b.frustum(x, y, 0.5f * C::PR, 0.0f, C::G + 5.0f, 0.35f, 3, hex(0xe8e3b8));
}

// The stain lies on level C::P2 rather than C::P1, because at y 0.47 it can cover the apron and
// verge, and faces sharing a level would flicker.
void IndustrialLots::oil(Buffer& b, float x, float y) { b.disc(x, y, 0.9f * C::PR, C::P2, 5, OIL); }

void IndustrialLots::lorry(Buffer& b, float x, float y, int ci, bool hi) {
    // At HIGH the body starts on top of the chassis, 0.2 + 0.55 = 0.75 m. Below HIGH the chassis
    // is not drawn, and the body drops to 0.35 m so the gap beneath it stays small.
    const float base = hi ? C::G + 0.75f : C::G + 0.35f;
    if (hi) C::mbox(b, x, y, 8.0f, 2.2f, 0.55f, CHASSIS, C::G + 0.2f);
    C::mbox(b, x - 1.6f * C::PX, y, 5.4f, 2.5f, 2.6f, TRUCK_COLOURS[C::wrap(ci, 5)], base);
    C::mbox(b, x + 2.8f * C::PX, y, 2.0f, 2.4f, 2.1f, ci % 2 == 0 ? hex(0xd8d6cf) : BLUE, base);
    if (hi) C::mbox(b, x + 3.35f * C::PX, y, 0.9f, 2.1f, 0.8f, hex(0x37454f), C::G + 1.75f);
}

void IndustrialLots::trailer(Buffer& b, float x, float y, int ci, bool hi) {
    C::mbox(b, x, y, 8.0f, 2.2f, 0.5f, CHASSIS, C::G + 0.2f);
    C::mbox(b, x, y, 8.0f, 2.5f, 2.8f, TRUCK_COLOURS[C::wrap(ci, 5)], C::G + 0.7f);
    // The stripe is 0.1 m longer than the box, so its ends stand 0.05 m proud at front and rear
    // instead of sharing a plane with them.
    if (hi) C::mbox(b, x, y, 8.1f, 0.2f, 0.3f, ci % 2 != 0 ? RED : BLUE, C::G + 2.9f);
}

void IndustrialLots::flatbed(Buffer& b, float x, float y, bool hi) {
    chassis(b, x, y);
    C::mbox(b, x - 1.0f * C::PX, y, 5.0f, 2.2f, 0.15f, hex(0x8a6a46), C::G + 0.7f);
    cab(b, x, y, hex(0x3d5a45));
    if (hi) C::mbox(b, x - 1.0f * C::PX, y, 4.5f, 2.0f, 1.0f, hex(0xd9b074), C::G + 0.85f);
}

void IndustrialLots::tipper(Buffer& b, float x, float y, bool hi) {
    chassis(b, x, y);
    C::mbox(b, x - 1.2f * C::PX, y, 4.8f, 2.5f, 1.8f, YELLOW, C::G + 0.7f);
    cab(b, x, y, hex(0xe8e6df));
    // The load starts at 2.4 m, 0.1 m below the rim of the body at 0.7 + 1.8 = 2.5 m, so it looks
    // filled in rather than laid on top.
    if (hi) C::mbox(b, x - 1.2f * C::PX, y, 4.4f, 2.1f, 0.5f, hex(0xa49a84), C::G + 2.4f);
}

void IndustrialLots::bowser(Buffer& b, float x, float y) {
    chassis(b, x, y);
    C::mbox(b, x - 1.0f * C::PX, y, 5.2f, 2.3f, 2.0f, hex(0xc8cdd0), C::G + 0.7f);
    cab(b, x, y, RED);
}

void IndustrialLots::container(Buffer& b, float x, float y, const Color& col, float lift,
                               bool hi) {
    C::mbox(b, x, y, 6.0f, 2.4f, 2.6f, col, C::G + lift);
    if (hi) C::mbox(b, x, y, 6.1f, 0.3f, 0.12f, knotwork::darkened(col, 0.25f), C::G + lift + 2.5f);
}

// Each layer starts where the last one ends: 0.15 m for the base, 1.2 m of goods up to 1.35 m,
// then the HIGH layer.
void IndustrialLots::pallets(Buffer& b, float x, float y, bool hi) {
    C::mbox(b, x, y, 3.0f, 1.2f, 0.15f, hex(0xb48a54));
    C::mbox(b, x, y, 2.8f, 1.1f, 1.2f, hex(0xe5e3da), C::G + 0.15f);
    if (hi) C::mbox(b, x + 0.2f * C::PX, y, 2.2f, 1.0f, 0.9f, hex(0xc79a5e), C::G + 1.35f);
}

void IndustrialLots::drums(Buffer& b, float x, float y, int n, bool hi) {
    for (int i = 0; i < n; ++i) {
        // Drums stand 0.7 m apart, just more than their 0.64 m width. For n 4 the offsets are
        // -1.4, -0.7, 0 and 0.7 m, so the row leans half a step to -x, and odd drums shift 0.3 m
        // to the front in a zigzag.
        const float dx = (static_cast<float>(i) - static_cast<float>(n) / 2.0f) * 0.7f * C::PX;
        const float dy = static_cast<float>(i % 2) * 0.3f * C::PY;
        b.frustum(x + dx, y + dy, 0.32f * C::PR, 0.32f * C::PR, C::G, 0.9f, hi ? 5 : 4,
                  DRUM_COLOURS[C::wrap(i, 4)]);
    }
}

void IndustrialLots::skip(Buffer& b, float x, float y, const Color& col) { C::skip(b, x, y, col); }

void IndustrialLots::planks(Buffer& b, float x, float y, bool hi) {
    C::mbox(b, x, y, 4.0f, 1.4f, 1.2f, hex(0xdfb27c));
    if (hi) C::mbox(b, x + 3.5f * C::PX, y, 2.5f, 1.2f, 0.8f, hex(0xc79a5e));
}

void IndustrialLots::steel(Buffer& b, float x, float y, bool hi) {
    C::mbox(b, x, y, 4.5f, 1.2f, 0.5f, hex(0x7e868c));
    if (hi) C::mbox(b, x, y, 4.0f, 1.0f, 0.5f, hex(0x6b7378), C::G + 0.5f);
}

void IndustrialLots::pipes(Buffer& b, float x, float y, bool hi) {
    C::mbox(b, x, y, 5.0f, 0.5f, 0.45f, hex(0xb9b6ae));
    // Quality changes just the colour of the second pipe; the geometry is the same in both forms.
    C::mbox(b, x, y + 0.6f * C::PY, 5.0f, 0.5f, 0.45f, hi ? RED : hex(0xb9b6ae));
}

void IndustrialLots::heap(Buffer& b, float x, float y, const Color& col) {
    b.frustum(x, y, 1.5f * C::PR, 0.0f, C::G, 1.4f, 6, col);
}

void IndustrialLots::fuel_pump(Buffer& b, float x, float y) {
    C::mbox(b, x, y, 0.6f, 0.8f, 1.5f, RED);
}

void IndustrialLots::tyres(Buffer& b, float x, float y, bool hi) {
    b.frustum(x, y, 0.4f * C::PR, 0.4f * C::PR, C::G, hi ? 0.9f : 0.6f, 5, CHASSIS);
}

}  // namespace quarrow
