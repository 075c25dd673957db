/*
 * Builds the 18 industrial buildings, one function for each density and variant, picked from a
 * table by the draw call at the end. Each function is given two buffers: the body, whose heights
 * run from 0 at the ground to 1 at the wall top, and the cap, whose heights are metres measured
 * from that wall top. In plan a building spans -0.5 to 0.5 both ways, with the front at +y.
 * Quality adds detail in steps: plain shapes at LOW, windows, frames and bands above it, and ribs,
 * slats and small props at HIGH. No state is kept, and flat details are layered by small offsets
 * from the wall.
 */
#include "app/city/buildings/industrial_models.hpp"

#include <algorithm>
#include <cmath>

#include "app/city/buildings/industrial_kit.hpp"

namespace quarrow {

namespace {

using B = knotwork::TrafficMeshBuffer;
using Color = knotwork::Color;
using IK = IndustrialKit;
using knotwork::darkened;
using knotwork::hex;

// The plane for doors and windows on a front wall at y 0.5. Models whose wall stands further back
// pass their own plane, such as 0.012 for the wall at 0 in container_depot or 0.132 for the wall
// at 0.12 in bottling.
constexpr float FRONT = IK::FRONT;
const Color GLASS = IK::GLASS;

const Color PIPE = hex(0x9aa2a8);
const Color WORKS_YELLOW = hex(0xf0c030);
const Color STEEL = hex(0x6b747a);
const Color GUTTER = hex(0x8e969b);
const Color WORKS_PLANT = hex(0xc0c5c7);
const Color ORANGE = hex(0xf0a040);
const Color WORKS_RED = hex(0xe0584a);
const Color BAND_RED = hex(0xc0504a);
const Color BAND_BLUE = hex(0x5a8ab8);
const Color CRATE = hex(0xe6c26a);

// The skylights on the front slope of a roof over y0..y1 only: each pane
// covers the middle half of the slope between the ridge and the front eave.
void front_skylights(B& c, std::initializer_list<float> xs, float hw, float rise, float y0,
                     float y1) {
    // IK::skylights has to be told the ridge and half depth when a roof does not cover the whole
    // plan. For timber_yard, y -0.5 to 0.06, the ridge is at -0.22 and the half depth 0.28, so the
    // panes run from -0.15 to -0.01.
    const float ridge = (y0 + y1) * 0.5f, half = (y1 - y0) * 0.5f;
    IK::skylights(c, xs, hw, rise, ridge + 0.25f * half, ridge + 0.75f * half, ridge, half);
}

// A parapet of four walls t thick along the edges of x0..x1, y0..y1.
void parapet(B& c, float x0, float x1, float y0, float y1, float t, float base, float h,
             const Color& col) {
    // The front and back walls take the full length and the side walls are shortened by t at both
    // ends. The corners therefore meet without overlapping boxes.
    IK::block(c, x0, x1, y1 - t, y1, base, base + h, col);
    IK::block(c, x0, x1, y0, y0 + t, base, base + h, col);
    IK::block(c, x0, x0 + t, y0 + t, y1 - t, base, base + h, col);
    IK::block(c, x1 - t, x1, y0 + t, y1 - t, base, base + h, col);
}

// The lowest point, over y0..y1, of a gable roof over the whole plan with
// its ridge along x at y 0.
float slope_foot(float rise, float y0, float y1) {
    // The roof falls evenly from rise at y 0 to 0 at y 0.5 either way, so the edge furthest from
    // the ridge is the lowest. For rise 1.1 over -0.20 to -0.02 that is 1.1 * 0.3 / 0.5 = 0.66 m.
    // It does not hold for roofs of part depth or with the ridge along y.
    return rise * (0.5f - std::max(std::abs(y0), std::abs(y1))) / 0.5f;
}

// Roof plant from base to top that reaches down to the slope under it
// rather than hang over it.
void on_slope(B& c, float x0, float x1, float y0, float y1, float base, float top, float rise,
              const Color& col) {
    // The lower of base and slope foot is used, so a base already inside the roof is kept and one
    // above it is pulled down. The top stays as given.
    IK::block(c, x0, x1, y0, y1, std::min(base, slope_foot(rise, y0, y1)), top, col);
}

// --- low density ---------------------------------------------------------------

void workshop(B& b, B& c, int q) {
    // Two wide doors and a narrow one under a gable roof over the whole plan. The door spans are
    // held in one array because the panels, frames, lintels and slats all have to line up on them.
    const Color wall = hex(0xf0e9d3), trim = hex(0xcfd5d8);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, wall);
    IK::plinth(b, 0.12f, hex(0xb3b4ac), q);
    IK::fq(b, -0.5f, 0.5f, 0.86f, 0.94f, 0.505f, WORKS_RED);
    const float doors[2][2] = {{-0.42f, -0.08f}, {0.0f, 0.34f}};
    for (const auto& d : doors) IK::fq(b, d[0], d[1], 0.0f, 0.62f, FRONT, hex(0x7fa6c8));
    IK::fq(b, 0.40f, 0.47f, 0.0f, 0.55f, FRONT, ORANGE);
    if (q == IK::LOW) {
        // At LOW one strip of glass covers the same span as the four separate windows drawn at the
        // higher qualities.
        IK::fq(b, -0.42f, 0.34f, 0.72f, 0.82f, FRONT, GLASS);
    } else {
        for (const auto& d : doors) {
            IK::frame(b, d[0], d[1], 0.62f, trim);
            IK::fq(b, d[0], d[1], 0.62f, 0.70f, FRONT, trim);
        }
        IK::wins(b, -0.42f, 0.34f, 4, 0.72f, 0.82f, FRONT, GLASS, hi);
        // An x of 0 is what the models pass for the outer side walls, and the sign before the last
        // argument selects the -x or the +x side. Walls further in get an explicit plane, as in
        // clerestory and cooling_towers.
        IK::swins(b, 0.0f, -0.4f, 0.4f, 3, 0.50f, 0.74f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.4f, 0.4f, 3, 0.50f, 0.74f, GLASS, 1.0f, hi);
        IK::band3(b, 0.78f, 0.82f, hex(0xcfc7ae));
        IK::downpipes(b);
    }
    if (hi) {
        for (const auto& d : doors) IK::slats(b, d[0], d[1], 0.0f, 0.62f, 7, hex(0x5f86a8));
        IK::ribs_f(b, -0.5f, 0.5f, 14, 0.12f, 0.84f, darkened(wall, 0.1f));
        IK::ribs_s(b, -0.5f, 0.5f, 14, 0.12f, 0.84f, darkened(wall, 0.1f));
        // A thin ledge above the narrow orange door, clear of its top at 0.55.
        IK::block(b, 0.37f, 0.50f, 0.50f, 0.55f, 0.62f, 0.65f, STEEL);
        IK::bollards(b, {-0.45f, -0.25f, 0.0f, 0.25f, 0.45f}, 0.52f, 0.12f, WORKS_YELLOW);
    }
    c.roof(-0.5f, -0.5f, 1.0f, 1.0f, 0.0f, 1.4f, true, hex(0xa9b0b4));
    if (q > IK::LOW) {
        IK::block(c, -0.1f, 0.1f, -0.05f, 0.05f, 1.4f, 1.85f, WORKS_PLANT);
        // The pipe has to start under the slope. At y -0.25 the roof is 0.7 m up, and 0.64 m at
        // the pipe's outer edge, so a foot at 0.6 m leaves no gap. IK::seg picks the number of
        // sides from the quality.
        c.frustum(0.3f, -0.25f, 0.022f, 0.022f, 0.6f, 1.8f, IK::seg(q), hex(0xd96d58));
    }
    if (hi) {
        IK::skylights(c, {-0.38f, -0.12f, 0.14f, 0.38f}, 0.05f, 1.4f, 0.20f, 0.34f);
        IK::block(c, -0.5f, 0.5f, 0.47f, 0.50f, -0.1f, 0.0f, GUTTER);
        // The fan stands on a curb down to the back slope.
        on_slope(c, -0.3f, -0.2f, -0.35f, -0.25f, 0.9f, 0.9f, 1.4f, WORKS_PLANT);
        // The curb above is given 0.9 m as both base and top, so it gets its height from the slope
        // foot alone: 1.4 * (0.5 - 0.35) / 0.5 = 0.42 m. The fan sits on its top at 0.9 m, and the
        // two values must change together.
        IK::fan(c, -0.25f, -0.3f, 0.1f, 0.9f, WORKS_PLANT);
    }
}

// A brick row of four garage doors under a flat roof. The door positions are worked out again in
// each loop with the same formula, so a change of pitch or width has to be made in all three.
void garages(B& b, B& c, int q) {
    const Color brick = hex(0xd2806a);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, brick);
    IK::fq(b, -0.5f, 0.5f, 0.58f, 0.66f, FRONT, hex(0xd9d6cc));
    IK::fq(b, -0.5f, 0.5f, 0.0f, 0.07f, 0.505f, hex(0xa8a69e));
    const Color doors[4] = {hex(0xf1cb52), hex(0x6aa886), hex(0xecece4), hex(0xdc7260)};
    for (int i = 0; i < 4; ++i) {
        // Doors 0.2 wide at a pitch of 0.235 start at -0.46, -0.225, 0.01 and 0.245. The last ends
        // at 0.445, inside the wall's edge at 0.5.
        const float x0 = -0.46f + 0.235f * static_cast<float>(i);
        IK::fq(b, x0, x0 + 0.2f, 0.0f, 0.58f, FRONT, doors[i]);
    }
    if (q > IK::LOW) {
        for (int i = 0; i < 4; ++i) {
            const float x0 = -0.46f + 0.235f * static_cast<float>(i);
            IK::frame(b, x0, x0 + 0.2f, 0.58f, hex(0xcfcbbf), 0.507f, 0.01f);
        }
        IK::band3(b, 0.82f, 0.90f, hex(0xe8e3d5));
        for (const float f : {-1.0f, 1.0f}) {
            IK::swins(b, 0.0f, -0.3f, -0.1f, 1, 0.40f, 0.70f, GLASS, f, hi);
            IK::swins(b, 0.0f, 0.1f, 0.3f, 1, 0.40f, 0.70f, GLASS, f, hi);
        }
        IK::downpipes(b);
    }
    if (hi) {
        for (int i = 0; i < 4; ++i) {
            const float x0 = -0.46f + 0.235f * static_cast<float>(i);
            IK::slats(b, x0, x0 + 0.2f, 0.0f, 0.58f, 5, darkened(doors[i], 0.18f));
            // The small opening is centred over its door, with 0.07 left on both sides of its 0.06
            // width, and sits above the light band that ends at 0.66.
            IK::fq(b, x0 + 0.07f, x0 + 0.13f, 0.70f, 0.78f, FRONT, IK::DARK);
        }
        // Courses every 0.1 from 0.1, none where they would cross the light band.
        for (int i = 0; i <= 5; ++i) {
            const float h = 0.1f + 0.1f * static_cast<float>(i);
            // The heights tried are 0.1 to 0.6, and just 0.6 falls in the gap, so five courses are
            // drawn. The gap begins at 0.56, a little under the band at 0.58, because a course is
            // 0.012 thick, and the small tolerance absorbs float rounding.
            if (h > 0.56f - 1e-4f && h < 0.66f + 1e-4f) continue;
            IK::band3(b, h, h + 0.012f, darkened(brick, 0.14f));
        }
        IK::bollards(b, {-0.48f, -0.24f, 0.0f, 0.24f, 0.48f}, 0.53f, 0.1f, WORKS_YELLOW);
        IK::block(b, 0.46f, 0.485f, 0.50f, 0.525f, 0.0f, 0.9f, hex(0xa8a69e));
    }
    // The flat roof is a slab 0.4 m thick. Whatever stands on it, the plant, the parapet and the
    // fan, starts at 0.4 m and has to follow if the slab changes.
    IK::block(c, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.4f, hex(0xb3b1ab));
    IK::block(c, -0.30f, -0.04f, -0.30f, -0.10f, 0.4f, 1.4f, hex(0xdde0e2));
    if (q > IK::LOW) {
        IK::block(c, 0.12f, 0.32f, 0.05f, 0.21f, 0.4f, 1.1f, hex(0xd2d6d7));
        IK::block(c, 0.12f, 0.28f, -0.35f, -0.21f, 0.4f, 1.3f, hex(0xc8cccd));
    }
    if (hi) {
        parapet(c, -0.5f, 0.5f, -0.5f, 0.5f, 0.04f, 0.4f, 0.5f, hex(0xc9c6bd));
        IK::fan(c, 0.2f, -0.05f, 0.1f, 0.4f, hex(0xc8cccd));
    }
}

// A shed over the back of the plan, y -0.5 to 0.06, with timber stacks on an open yard in front.
// The stacks belong to the body buffer, so their heights are fractions of the wall height and
// scale with the building.
void timber_yard(B& b, B& c, int q) {
    const bool hi = q >= IK::HIGH;
    IK::pad(b, hex(0xcfc5a5), q);
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.06f, 0.0f, 1.0f, hex(0xdfb27c));
    // The shed's front wall is at 0.06, so its doors lie at 0.062 and its windows at 0.072. FRONT
    // would leave them hanging at the edge of the plot.
    IK::fq(b, -0.4f, 0.4f, 0.0f, 0.62f, 0.062f, hex(0x6a523c));
    IK::fq(b, -0.4f, 0.4f, 0.62f, 0.70f, 0.062f, hex(0xf0dcb0));
    IK::block(b, -0.46f, -0.04f, 0.14f, 0.44f, 0.0f, 0.26f, hex(0xb97a46));
    IK::block(b, 0.06f, 0.46f, 0.14f, 0.44f, 0.0f, 0.22f, hex(0xefd698));
    if (q > IK::LOW) {
        IK::wins(b, -0.4f, 0.4f, 4, 0.78f, 0.90f, 0.06f + 0.012f, GLASS, hi);
        // The band has to end with the shed at y 0.06. A plain IK::band3, as used on the
        // full-depth models, would carry on over the yard.
        IK::band3_to(b, 0.0f, 0.08f, hex(0x5f9a6c), -0.5f, 0.06f);
        // The second layer starts at 0.26, the top of the stack below, and is set in by 0.04 on
        // each side so that no faces coincide.
        IK::block(b, -0.42f, -0.08f, 0.18f, 0.40f, 0.26f, 0.38f, hex(0xc98b55));
        IK::block(b, 0.30f, 0.47f, 0.38f, 0.50f, 0.0f, 0.30f, hex(0x7db088));
        IK::downpipes(b, 0.96f, 0.06f);
    }
    if (hi) {
        IK::block(b, 0.10f, 0.42f, 0.18f, 0.40f, 0.22f, 0.32f, hex(0xe0c283));
        for (const float h : {0.30f, 0.33f, 0.36f})
            IK::fq(b, -0.45f, -0.07f, h, h + 0.01f, 0.4545f, hex(0x9a6538));
        IK::fq(b, -0.46f, -0.04f, 0.06f, 0.10f, 0.4545f, hex(0x8a5a30));
        IK::fq(b, 0.30f, 0.46f, 0.0f, 0.20f, 0.502f, hex(0xe8e8e0));
        // The two panels on this block are layered: white at 0.502, just off the face at 0.50, and
        // red at 0.504 in front of that.
        IK::fq(b, 0.33f, 0.43f, 0.04f, 0.12f, 0.504f, WORKS_RED);
        for (int i = 0; i < 5; ++i)
            IK::post(b, -0.48f + 0.24f * static_cast<float>(i), 0.50f, 0.02f, 0.1f, WORKS_YELLOW);
        IK::block(b, -0.5f, 0.5f, 0.48f, 0.492f, 0.0f, 0.08f, hex(0xa8a69e));
    }
    // The depth of 0.56 carries the roof from -0.5 to 0.06, the same as the walls. That puts its
    // ridge at -0.22 rather than 0, which is why the skylights go through front_skylights.
    c.roof(-0.5f, -0.5f, 1.0f, 0.56f, 0.0f, 1.5f, true, hex(0xb3bbbe));
    if (q > IK::LOW) IK::block(c, -0.1f, 0.1f, -0.28f, -0.18f, 1.5f, 1.9f, hex(0xc9cfd1));
    if (hi) {
        front_skylights(c, {-0.3f, 0.0f, 0.3f}, 0.04f, 1.5f, -0.5f, 0.06f);
        IK::block(c, -0.5f, 0.5f, -0.5f, -0.475f, -0.1f, 0.02f, GUTTER);
    }
}

// A tall hall at the back, y -0.5 to 0.2, with a lower front part 0.55 high and a 12 m chimney.
// The gable roof covers the tall hall only.
void brick_works(B& b, B& c, int q) {
    const Color brick = hex(0xcc6f54), light = hex(0xe8dfcc), cream = hex(0xeae0cb),
                vent = hex(0xc9cfd1);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.2f, 0.0f, 1.0f, brick);
    IK::block(b, -0.5f, 0.5f, 0.2f, 0.5f, 0.0f, 0.55f, hex(0xdd8663));
    IK::fq(b, -0.5f, 0.5f, 0.0f, 0.07f, 0.505f, hex(0xb0aca0));
    IK::fq(b, -0.2f, 0.2f, 0.0f, 0.38f, FRONT, hex(0x5a4a42));
    IK::fq(b, -0.46f, -0.28f, 0.0f, 0.34f, FRONT, hex(0xf0b042));
    if (q > IK::LOW) {
        IK::frame(b, -0.2f, 0.2f, 0.38f, light);
        IK::wins(b, 0.26f, 0.46f, 2, 0.14f, 0.34f, FRONT, GLASS, hi);
        IK::swins(b, 0.0f, -0.42f, 0.14f, 4, 0.55f, 0.80f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.42f, 0.14f, 4, 0.55f, 0.80f, GLASS, 1.0f, hi);
        IK::band3_to(b, 0.90f, 0.95f, cream, -0.5f, 0.2f);
        // The pipes stop at 0.53, just under the 0.55 top of the front part. The height used on
        // the full-height walls would leave them standing in the air.
        IK::downpipes(b, 0.53f);
    }
    if (hi) {
        for (int i = 0; i < 5; ++i) {
            // The five courses come at 0.10, 0.26, 0.42, 0.58 and 0.74, all below the cream band
            // that starts at 0.90.
            const float h = 0.10f + 0.16f * static_cast<float>(i);
            IK::band3_to(b, h, h + 0.012f, darkened(brick, 0.14f), -0.5f, 0.2f);
        }
        IK::slats(b, -0.2f, 0.2f, 0.0f, 0.38f, 3, hex(0x4a3a33));
        for (int i = 0; i < 4; ++i) {
            const float x0 = -0.48f + 0.3f * static_cast<float>(i);
            IK::block(b, x0, x0 + 0.025f, 0.50f, 0.525f, 0.0f, 0.28f, light);
        }
        IK::block(b, 0.36f, 0.46f, 0.52f, 0.56f, 0.0f, 0.14f, hex(0xe8c47a));
        IK::block(b, -0.10f, 0.0f, 0.52f, 0.56f, 0.0f, 0.10f, hex(0xe8c47a));
    }
    c.roof(-0.5f, -0.5f, 1.0f, 0.7f, 0.0f, 1.5f, true, hex(0xa29a94));
    // The chimney starts at the wall top, not at the roof surface. The slope is about 1.29 m up at
    // y -0.1, so the shaft's foot is buried and needs no fitting to it.
    c.frustum(0.3f, -0.1f, 0.05f, 0.034f, 0.0f, 12.0f, IK::seg(q), hex(0xc4694f));
    // The crown starts at 12 m, where the shaft ends, and its radius of 0.04 is wider than the
    // shaft's 0.034 there, so it reads as a lip.
    if (q > IK::LOW) c.frustum(0.3f, -0.1f, 0.04f, 0.04f, 12.0f, 0.7f, IK::seg(q), cream);
    if (hi) {
        IK::ring(c, 0.3f, -0.1f, 0.052f, 5.0f, 0.3f, 12, cream);
        // The vents stand on the back slope, which lies 0.43 m and 0.34 m up
        // under their lowest edges: they reach down to it.
        IK::block(c, -0.40f, -0.26f, -0.40f, -0.28f, 0.4f, 2.0f, vent);
        // This vent is in front of the ridge at y -0.15, so its lowest edge is the front one: 1.5
        // * (0.2 - 0.12) / 0.35 = 0.34 m. A base of 0.3 m goes just below that.
        IK::block(c, -0.40f, -0.26f, 0.0f, 0.12f, 0.3f, 1.5f, vent);
        // The panes cover y -0.0625 to 0.1125. Their x positions keep them between the vents,
        // which end at -0.26, and the chimney at 0.3.
        front_skylights(c, {-0.1f, 0.12f}, 0.05f, 1.5f, -0.5f, 0.2f);
    }
}

// A shed over the back half, its front wall at y 0, with coloured containers on the yard before
// it. Each container is 0.26 or 0.28 high as a fraction of the wall height, and a stacked one
// starts at the top of the one below.
void container_depot(B& b, B& c, int q) {
    const bool hi = q >= IK::HIGH;
    IK::pad(b, hex(0xb9b8b0), q);
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.0f, 0.0f, 1.0f, hex(0xdadedf));
    const float doors[2][2] = {{-0.40f, -0.12f}, {0.0f, 0.28f}};
    // Door planes here are 0.012 in front of the wall at y 0, and the frames below use 0.007,
    // between wall and door.
    for (const auto& d : doors) IK::fq(b, d[0], d[1], 0.0f, 0.60f, 0.012f, ORANGE);
    if (q == IK::LOW) IK::fq(b, -0.45f, 0.45f, 0.72f, 0.88f, 0.012f, GLASS);
    IK::block(b, -0.46f, 0.0f, 0.10f, 0.30f, 0.0f, 0.28f, hex(0x5a8cc8));
    IK::block(b, -0.46f, 0.0f, 0.10f, 0.30f, 0.28f, 0.56f, hex(0xd4784a));
    IK::block(b, 0.04f, 0.46f, 0.10f, 0.30f, 0.0f, 0.28f, hex(0x68b07a));
    if (q > IK::LOW) {
        IK::wins(b, -0.45f, 0.45f, 5, 0.72f, 0.88f, 0.012f, GLASS, hi);
        IK::band3_to(b, 0.0f, 0.10f, hex(0x8f9598), -0.5f, 0.0f);
        for (const auto& d : doors) IK::frame(b, d[0], d[1], 0.60f, hex(0xbfc4c6), 0.007f);
        IK::block(b, -0.46f, -0.16f, 0.34f, 0.50f, 0.0f, 0.26f, hex(0xe6c448));
        IK::block(b, 0.30f, 0.37f, 0.38f, 0.45f, 0.0f, 0.22f, hex(0xe85a4c));
        IK::downpipes(b, 0.96f, 0.0f);
    }
    if (hi) {
        for (int i = 0; i < 5; ++i) {
            // These stripes are upright ribs on the front of the containers, whose face is at y
            // 0.30. The 0.0015 offset keeps them from sharing its plane, and the two tiers share x
            // positions but each has its own darker shade.
            const float x0 = -0.44f + 0.09f * static_cast<float>(i);
            IK::fq(b, x0, x0 + 0.02f, 0.0f, 0.28f, 0.3015f, hex(0x3f6ea8));
            IK::fq(b, x0, x0 + 0.02f, 0.28f, 0.56f, 0.3015f, hex(0xb4603a));
        }
        for (int i = 0; i < 4; ++i) {
            const float x0 = 0.06f + 0.1f * static_cast<float>(i);
            IK::fq(b, x0, x0 + 0.02f, 0.0f, 0.28f, 0.3015f, hex(0x4a9060));
        }
        IK::fq(b, -0.44f, -0.20f, 0.05f, 0.12f, 0.5115f, WORKS_YELLOW);
        IK::block(b, 0.20f, 0.25f, 0.40f, 0.45f, 0.0f, 0.12f, hex(0xd9d6cc));
        IK::block(b, 0.42f, 0.47f, 0.40f, 0.45f, 0.0f, 0.12f, hex(0xd9d6cc));
        IK::block(b, 0.15f, 0.49f, 0.46f, 0.49f, 0.10f, 0.12f, WORKS_YELLOW);
        for (int i = 0; i < 4; ++i)
            IK::post(b, -0.45f + 0.1f * static_cast<float>(i), 0.0f, 0.02f, 0.12f, WORKS_YELLOW);
    }
    // The roof covers y -0.5 to 0 only, which gives a ridge at -0.25 and a half depth of 0.25.
    c.roof(-0.5f, -0.5f, 1.0f, 0.5f, 0.0f, 1.1f, true, hex(0xa2a8ac));
    if (q > IK::LOW) IK::block(c, -0.1f, 0.1f, -0.3f, -0.2f, 1.1f, 1.5f, hex(0xc9cfd1));
    if (hi) {
        front_skylights(c, {-0.3f, 0.0f, 0.3f}, 0.05f, 1.1f, -0.5f, 0.0f);
        IK::fan(c, 0.3f, -0.38f, 0.1f, 0.5f, hex(0xc9cfd1));
        // The front gutter hangs from the eave at y 0, where the roof ends, not at the edge of the
        // plot.
        IK::block(c, -0.5f, 0.5f, 0.0f, 0.025f, -0.1f, 0.02f, GUTTER);
    }
}

// A shed on the left, x -0.5 to 0.2, and a lower annex at the front right. The rear right corner,
// x above 0.2 and y below 0, is left empty, so the shed's +x wall shows there and needs its own
// bands and ribs.
void repair_shed(B& b, B& c, int q) {
    const Color teal = hex(0x78bab4), base = hex(0x4f8a85);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.2f, -0.5f, 0.5f, 0.0f, 1.0f, teal);
    IK::block(b, 0.2f, 0.5f, 0.0f, 0.5f, 0.0f, 0.55f, hex(0xf0e9d6));
    IK::fq(b, -0.5f, 0.2f, 0.0f, 0.10f, 0.504f, base);
    IK::fq(b, -0.40f, -0.06f, 0.0f, 0.66f, FRONT, hex(0xe2e5e6));
    IK::fq(b, -0.40f, -0.06f, 0.66f, 0.72f, FRONT, hex(0xe8a83a));
    IK::fq(b, 0.32f, 0.40f, 0.0f, 0.20f, FRONT, hex(0xee6e3a));
    if (q == IK::LOW) {
        IK::fq(b, 0.22f, 0.48f, 0.28f, 0.46f, FRONT, GLASS);
    } else {
        IK::wins(b, 0.22f, 0.48f, 2, 0.28f, 0.46f, FRONT, GLASS, hi);
        IK::frame(b, -0.40f, -0.06f, 0.66f, hex(0xc9d0d3));
        // The side walls need separate calls because they differ: the shed's at -x is full height
        // with windows at 0.74 to 0.88, while at +x it is the annex, just 0.55 high, with its
        // windows at 0.20 to 0.42.
        IK::swins(b, -0.512f, -0.4f, 0.4f, 3, 0.74f, 0.88f, hex(0xd0eaf0), -1.0f, false);
        IK::swins(b, 0.512f, 0.10f, 0.45f, 2, 0.20f, 0.42f, GLASS, 1.0f, hi);
        // The plinth band follows the shed: its whole -x side, and its own +x
        // wall behind the annex.
        IK::sq(b, -0.504f, -0.5f, 0.5f, 0.0f, 0.10f, base, -1.0f);
        IK::sq(b, 0.204f, -0.5f, 0.0f, 0.0f, 0.10f, base, 1.0f);
        IK::downpipes(b, 0.96f, 0.5f, false);
    }
    if (hi) {
        const Color rib = darkened(teal, 0.1f);
        IK::ribs_f(b, -0.5f, 0.2f, 9, 0.10f, 0.96f, rib);
        for (int i = 0; i < 8; ++i) {
            // Eight ribs at a pitch of 0.0625 fill y -0.5 to 0, with centres from about -0.469 to
            // -0.031. On the +x wall that is exactly the part not covered by the annex.
            const float y = -0.5f + 0.0625f * (static_cast<float>(i) + 0.5f);
            // The side planes are layered: plinth band at 0.504, ribs at 0.508 and windows at
            // 0.512 from the middle. The windows therefore cover the ribs behind them, and the
            // ribs start at 0.10, where the plinth ends.
            IK::sq(b, -0.508f, y - 0.005f, y + 0.005f, 0.10f, 0.96f, rib, -1.0f);
            IK::sq(b, 0.208f, y - 0.005f, y + 0.005f, 0.10f, 0.96f, rib, 1.0f);
        }
        IK::slats(b, -0.40f, -0.06f, 0.0f, 0.66f, 6, hex(0xb8c0c4));
        IK::block(b, 0.32f, 0.44f, 0.50f, 0.54f, 0.55f, 0.58f, STEEL);
        const Color cabinets[3] = {hex(0xe8662f), hex(0x4a8ac8), hex(0xe6c448)};
        for (int i = 0; i < 3; ++i) {
            const float x0 = -0.48f + 0.08f * static_cast<float>(i);
            IK::block(b, x0, x0 + 0.06f, 0.50f, 0.54f, 0.0f, 0.10f, cabinets[i]);
        }
        IK::bollards(b, {0.0f, 0.1f}, 0.52f, 0.1f, WORKS_YELLOW);
    }
    // The false turns the ridge to run along y, over the middle of the shed at x -0.15. slope_foot
    // and on_slope assume a ridge along x, so they do not fit this roof.
    c.roof(-0.5f, -0.5f, 0.7f, 1.0f, 0.0f, 1.0f, false, hex(0x8d989c));
    if (q > IK::LOW) {
        IK::block(c, -0.40f, -0.33f, -0.30f, -0.23f, 0.4f, 1.5f, WORKS_PLANT);
        IK::block(c, -0.20f, -0.13f, 0.20f, 0.27f, 0.4f, 1.5f, WORKS_PLANT);
    }
    if (hi) {
        IK::block(c, -0.48f, -0.44f, -0.48f, 0.48f, 0.0f, 0.05f, hex(0x757e83));
        IK::fan(c, -0.3f, -0.1f, 0.09f, 0.5f, WORKS_PLANT);
    }
}

// --- medium density --------------------------------------------------------------

void sawtooth(B& b, B& c, int q) {
    const Color brick = hex(0xcf8466), base = hex(0xaea89a), top = hex(0xeee6d2);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, brick);
    IK::fq(b, -0.1f, 0.1f, 0.0f, 0.42f, FRONT, ORANGE);
    if (q == IK::LOW) {
        IK::fq(b, -0.5f, 0.5f, 0.0f, 0.08f, 0.505f, base);
        IK::fq(b, -0.5f, 0.5f, 0.92f, 0.97f, 0.505f, top);
        IK::fq(b, -0.46f, 0.46f, 0.50f, 0.84f, FRONT, GLASS);
    } else {
        IK::band3(b, 0.0f, 0.08f, base);
        IK::band3(b, 0.92f, 0.97f, top);
        IK::wins(b, -0.46f, 0.46f, 5, 0.50f, 0.84f, FRONT, GLASS, hi);
        IK::swins(b, 0.0f, -0.4f, 0.4f, 4, 0.50f, 0.84f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.4f, 0.4f, 4, 0.50f, 0.84f, GLASS, 1.0f, hi);
        IK::frame(b, -0.1f, 0.1f, 0.42f, top);
        IK::downpipes(b);
    }
    if (hi) {
        for (int i = 0; i < 4; ++i) {
            // The courses lie at 0.1 to 0.4, and the highest ends at 0.412, so they stay under the
            // windows that begin at 0.50.
            const float h = 0.1f + 0.1f * static_cast<float>(i);
            IK::band3(b, h, h + 0.012f, darkened(brick, 0.12f));
        }
        IK::slats(b, -0.1f, 0.1f, 0.0f, 0.42f, 4, hex(0xc8842a));
        IK::block(b, -0.14f, 0.14f, 0.50f, 0.56f, 0.46f, 0.49f, STEEL);
        IK::bollards(b, {-0.35f, -0.2f, 0.2f, 0.35f}, 0.53f, 0.1f, WORKS_YELLOW);
        IK::block(b, -0.46f, -0.44f, 0.50f, 0.52f, 0.0f, 0.9f, base);
    }
    // LOW makes do with three teeth instead of four, over the same plan and with the same height,
    // so the outline changes little.
    IK::saw(c, -0.5f, 0.5f, -0.5f, 0.5f, q == IK::LOW ? 3 : 4, 2.6f, hex(0x9aa4ab), hex(0xc3e2ee));
    c.frustum(-0.35f, -0.38f, 0.025f, 0.02f, 0.0f, 9.0f, IK::seg(q), hex(0xc4694f));
    if (hi) {
        // The ring covers 8.4 to 8.9 m, just short of the chimney's top at 9.0.
        IK::ring(c, -0.35f, -0.38f, 0.03f, 8.4f, 0.5f, 12, top);
        IK::fan(c, 0.3f, -0.3f, 0.1f, 2.0f, WORKS_PLANT);
        IK::block(c, -0.5f, -0.475f, -0.5f, 0.5f, 0.0f, 0.3f, hex(0x848d93));
        IK::block(c, 0.475f, 0.5f, -0.5f, 0.5f, 0.0f, 0.3f, hex(0x848d93));
    }
}

// Five loading doors under one long canopy. The doors start at 0.12, the top of the grey base
// band, which gives the raised dock its height.
void dock_warehouse(B& b, B& c, int q) {
    const Color wall = hex(0xeee7d0), blue = hex(0x6a93be), hanger = hex(0xa8a69e);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, wall);
    if (q == IK::LOW) IK::fq(b, -0.5f, 0.5f, 0.78f, 0.90f, 0.504f, blue);
    IK::fq(b, -0.5f, 0.5f, 0.0f, 0.12f, 0.504f, hex(0xb3b1a8));
    for (int i = 0; i < 5; ++i) {
        // Doors 0.14 wide at a pitch of 0.19 run from -0.47 to 0.43. The frames, slats and bumpers
        // repeat this formula and must stay in step with it.
        const float x0 = -0.47f + 0.19f * static_cast<float>(i);
        IK::fq(b, x0, x0 + 0.14f, 0.12f, 0.56f, FRONT, hex(0x69737d));
    }
    IK::block(b, -0.5f, 0.5f, 0.50f, 0.56f, 0.62f, 0.66f, hex(0x959ba0));
    if (q > IK::LOW) {
        for (int i = 0; i < 5; ++i) {
            const float x0 = -0.47f + 0.19f * static_cast<float>(i);
            IK::frame(b, x0, x0 + 0.14f, 0.56f, hex(0xd8d4c6), 0.507f, 0.01f);
            // The yellow strip covers the foot of the door and uses the plane 0.516, well clear of
            // the frame at 0.507.
            IK::fq(b, x0, x0 + 0.14f, 0.12f, 0.20f, 0.516f, hex(0xf4c43c));
        }
        IK::swins(b, 0.0f, -0.35f, 0.35f, 3, 0.55f, 0.70f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.35f, 0.35f, 3, 0.55f, 0.70f, GLASS, 1.0f, hi);
        IK::band3(b, 0.78f, 0.90f, blue);
        IK::downpipes(b);
    }
    if (hi) {
        for (int i = 0; i < 5; ++i) {
            const float x0 = -0.47f + 0.19f * static_cast<float>(i);
            IK::slats(b, x0, x0 + 0.14f, 0.12f, 0.56f, 5, hex(0x858f98));
            // Two bumpers stand at the foot of each door, 0.01 in from either edge: the second
            // ends at 0.105 + 0.025 = 0.13 of the door's 0.14.
            for (const float bx : {x0 + 0.01f, x0 + 0.105f})
                IK::block(b, bx, bx + 0.025f, 0.50f, 0.54f, 0.13f, 0.20f, hex(0x2f353a));
            IK::fq(b, x0 + 0.05f, x0 + 0.09f, 0.62f, 0.70f, FRONT, hex(0xffffff));
        }
        IK::ribs_f(b, -0.5f, 0.5f, 14, 0.70f, 1.0f, darkened(wall, 0.1f));
        IK::ribs_s(b, -0.5f, 0.5f, 10, 0.12f, 1.0f, darkened(wall, 0.1f));
        // The three posts are 0.62 high, which is the underside of the canopy, so they appear to
        // carry it.
        for (int i = 0; i < 3; ++i)
            IK::post(b, -0.4f + 0.4f * static_cast<float>(i), 0.50f, 0.02f, 0.62f, hanger);
        IK::block(b, -0.5f, -0.48f, 0.50f, 0.52f, 0.0f, 1.0f, hanger);
    }
    c.roof(-0.5f, -0.5f, 1.0f, 1.0f, 0.0f, 1.5f, true, hex(0xa2a8ad));
    if (q > IK::LOW) {
        // The plant straddles the ridge. At its far edge, y -0.06, the roof is 1.5 * 0.44 / 0.5 =
        // 1.32 m up, so a base at 1.1 m is inside the roof and no gap shows.
        IK::block(c, -0.40f, -0.26f, -0.06f, 0.04f, 1.1f, 1.8f, WORKS_PLANT);
        IK::block(c, 0.22f, 0.36f, -0.06f, 0.04f, 1.1f, 1.8f, WORKS_PLANT);
    }
    if (hi) {
        IK::block(c, -0.05f, 0.05f, -0.06f, 0.04f, 1.1f, 1.8f, WORKS_PLANT);
        IK::skylights(c, {-0.35f, -0.15f, 0.15f, 0.35f}, 0.06f, 1.5f, 0.16f, 0.36f);
        // The negative range mirrors the panes to the back slope, at the same distance from the
        // ridge as those in front.
        IK::skylights(c, {-0.35f, -0.15f, 0.15f, 0.35f}, 0.06f, 1.5f, -0.36f, -0.16f);
        IK::block(c, -0.5f, 0.5f, 0.47f, 0.50f, -0.1f, 0.0f, GUTTER);
        IK::block(c, -0.5f, 0.5f, -0.50f, -0.47f, -0.1f, 0.0f, GUTTER);
    }
}

// A pale flat-roofed block with two doors and a blue band right round it above LOW. The roof is a
// slab 0.4 m thick that carries the units and fans.
void cold_store(B& b, B& c, int q) {
    const Color wall = hex(0xf1f5f7), blue = hex(0x5a9cd4), unit = hex(0xc6cdd2);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, wall);
    if (q == IK::LOW) {
        IK::fq(b, -0.5f, 0.5f, 0.50f, 0.64f, 0.504f, blue);
    } else {
        IK::band3(b, 0.50f, 0.64f, blue);
    }
    const float doors[2] = {-0.4f, 0.1f};
    for (const float x0 : doors) {
        IK::fq(b, x0, x0 + 0.3f, 0.0f, 0.40f, FRONT, hex(0xd9dfe3));
        IK::fq(b, x0, x0 + 0.3f, 0.40f, 0.45f, FRONT, hex(0xeab83a));
    }
    if (q > IK::LOW) {
        IK::band3(b, 0.0f, 0.08f, hex(0xb6bdc3));
        for (const float x0 : doors) IK::frame(b, x0, x0 + 0.3f, 0.40f, hex(0xa8b0b6));
        IK::swins(b, 0.0f, -0.3f, 0.3f, 2, 0.74f, 0.86f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.3f, 0.3f, 2, 0.74f, 0.86f, GLASS, 1.0f, hi);
        IK::downpipes(b);
    }
    if (hi) {
        for (const float x0 : doors)
            for (int j = 0; j < 4; ++j) {
                // Four strips 0.03 wide go on each door, the first 0.03 from one edge and the last
                // ending at 0.27 of 0.3, so both margins are equal.
                const float s = x0 + 0.07f * static_cast<float>(j);
                IK::fq(b, s + 0.03f, s + 0.06f, 0.04f, 0.36f, 0.5135f, hex(0xe8eef2));
            }
        const Color rib = darkened(wall, 0.07f);
        // The front ribs are drawn in two runs, 0.10 to 0.50 and 0.64 to 1.0, to leave the blue
        // band between them clear.
        IK::ribs_f(b, -0.5f, 0.5f, 16, 0.10f, 0.50f, rib);
        IK::ribs_f(b, -0.5f, 0.5f, 16, 0.64f, 1.0f, rib);
        IK::ribs_s(b, -0.5f, 0.5f, 8, 0.64f, 1.0f, rib);
        IK::block(b, -0.05f, 0.05f, 0.50f, 0.55f, 0.46f, 0.49f, STEEL);
        IK::bollards(b, {-0.45f, -0.05f, 0.05f, 0.45f}, 0.53f, 0.1f, WORKS_YELLOW);
        IK::block(b, 0.46f, 0.49f, 0.48f, 0.51f, 0.0f, 0.8f, hex(0xb3bbc0));
    }
    IK::block(c, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.4f, hex(0xd4dade));
    // LOW drops the third unit. With a pitch of 0.3 the units start at -0.42, -0.12 and 0.18, and
    // the last ends at 0.40.
    const int units = q == IK::LOW ? 2 : 3;
    for (int i = 0; i < units; ++i) {
        const float x0 = -0.42f + 0.3f * static_cast<float>(i);
        IK::block(c, x0, x0 + 0.22f, -0.25f, -0.05f, 0.4f, 1.7f, unit);
        // The dark grille lies at 1.71 m, 0.01 above the top of the unit, because two faces at the
        // same height would flicker.
        if (q > IK::LOW)
            c.flat_quad({x0 + 0.03f, -0.22f}, {x0 + 0.19f, -0.22f}, {x0 + 0.19f, -0.08f},
                        {x0 + 0.03f, -0.08f}, 1.71f, hex(0x55606a));
        if (hi) IK::block(c, x0 + 0.02f, x0 + 0.20f, -0.04f, -0.01f, 0.4f, 0.9f, hex(0xa8b0b6));
    }
    if (q > IK::LOW) IK::block(c, -0.45f, 0.45f, 0.20f, 0.24f, 0.4f, 0.7f, hex(0xb3bbc0));
    if (hi) {
        IK::block(c, -0.5f, 0.5f, -0.50f, -0.47f, 0.4f, 0.8f, hex(0xe6ebee));
        IK::block(c, -0.5f, 0.5f, 0.47f, 0.50f, 0.4f, 0.8f, hex(0xe6ebee));
        IK::fan(c, -0.3f, 0.3f, 0.14f, 0.4f, unit);
        IK::fan(c, 0.3f, 0.3f, 0.14f, 0.4f, unit);
    }
}

// A hall at the back, y -0.5 to 0.12, with three tanks on the open pad before it. The tanks are
// body geometry, with heights given as parts of the wall height, 0.9, 0.7 and 0.55.
void bottling(B& b, B& c, int q) {
    const Color green = hex(0x92c2a2), base = hex(0x6a9a7a), tank = hex(0xd8dce0);
    const bool hi = q >= IK::HIGH;
    IK::pad(b, hex(0xb9b7ae), q);
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.12f, 0.0f, 1.0f, green);
    // The front wall is at 0.12 and details are layered out from it: base band and ribs at 0.124,
    // the door frame at 0.126, door and sign at 0.132, and the sign's red edge at 0.134.
    IK::fq(b, -0.5f, 0.5f, 0.0f, 0.10f, 0.124f, base);
    IK::fq(b, 0.30f, 0.48f, 0.0f, 0.50f, 0.132f, hex(0xe9ecea));
    IK::fq(b, -0.46f, -0.10f, 0.62f, 0.78f, 0.132f, hex(0xd2e8da));
    b.frustum(-0.3f, 0.32f, 0.1f, 0.1f, 0.0f, 0.9f, IK::seg(q), tank);
    b.frustum(-0.02f, 0.32f, 0.1f, 0.1f, 0.0f, 0.7f, IK::seg(q), hex(0xe8eaeb));
    b.frustum(0.26f, 0.34f, 0.08f, 0.08f, 0.0f, 0.55f, IK::seg(q), tank);
    if (q > IK::LOW) {
        IK::frame(b, 0.30f, 0.48f, 0.50f, hex(0xc9d0cc), 0.126f);
        IK::swins(b, 0.0f, -0.4f, 0.05f, 3, 0.55f, 0.80f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.4f, 0.05f, 3, 0.55f, 0.80f, GLASS, 1.0f, hi);
        IK::band3_to(b, 0.0f, 0.10f, base, -0.5f, 0.12f);
        IK::block(b, -0.4f, 0.4f, 0.13f, 0.155f, 0.34f, 0.38f, hex(0xeab23a));
        IK::downpipes(b, 0.96f, 0.12f);
    }
    if (hi) {
        const Color ring = hex(0x5a9a6a);
        // The rings are 0.004 wider than their tanks, so they show as bands instead of being lost
        // in the tank's side.
        IK::ring(b, -0.3f, 0.32f, 0.104f, 0.70f, 0.06f, 12, ring);
        IK::ring(b, -0.02f, 0.32f, 0.104f, 0.30f, 0.06f, 12, ring);
        IK::ring(b, 0.26f, 0.34f, 0.084f, 0.25f, 0.05f, 12, ring);
        IK::post(b, -0.38f, 0.40f, 0.012f, 0.9f, STEEL);
        IK::post(b, -0.10f, 0.40f, 0.012f, 0.7f, STEEL);
        // The three posts reach 0.34, the underside of the yellow pipe that runs along the wall,
        // and stand at its two ends and middle.
        for (int i = 0; i < 3; ++i)
            IK::post(b, -0.35f + 0.35f * static_cast<float>(i), 0.13f, 0.025f, 0.34f, STEEL);
        IK::fq(b, -0.46f, -0.10f, 0.62f, 0.64f, 0.134f, WORKS_RED);
        IK::block(b, 0.20f, 0.30f, 0.20f, 0.27f, 0.0f, 0.1f, CRATE);
        IK::block(b, 0.32f, 0.42f, 0.20f, 0.27f, 0.0f, 0.1f, CRATE);
        for (int i = 0; i < 5; ++i)
            IK::post(b, -0.48f + 0.24f * static_cast<float>(i), 0.48f, 0.02f, 0.1f, WORKS_YELLOW);
        const Color rib = darkened(green, 0.08f);
        IK::ribs_s(b, -0.5f, 0.1f, 8, 0.1f, 1.0f, rib);
        IK::ribs_f(b, -0.5f, 0.5f, 8, 0.1f, 1.0f, rib, 0.124f);
    }
    // The depth of 0.62 matches the hall, which sets the ridge at -0.19 and the half depth at
    // 0.31. The call to front_skylights below must be given the same range.
    c.roof(-0.5f, -0.5f, 1.0f, 0.62f, 0.0f, 1.3f, true, hex(0x8e979b));
    if (q > IK::LOW) IK::block(c, -0.1f, 0.1f, -0.30f, -0.18f, 1.0f, 1.6f, WORKS_PLANT);
    if (hi) {
        IK::fan(c, -0.35f, -0.2f, 0.1f, 0.9f, WORKS_PLANT);
        IK::fan(c, 0.3f, -0.2f, 0.1f, 0.9f, WORKS_PLANT);
        front_skylights(c, {-0.3f, 0.0f, 0.3f}, 0.06f, 1.3f, -0.5f, 0.12f);
        IK::block(c, -0.5f, 0.5f, 0.07f, 0.10f, -0.1f, 0.0f, hex(0x757e83));
    }
}

// A tall nave between two aisles that are 0.62 high. The nave's side walls show above the aisle
// roofs, and that strip holds the high windows.
void clerestory(B& b, B& c, int q) {
    const Color sand = hex(0xe0d3b0), vent = hex(0xd0d4d6), eaves = hex(0x9a8c72);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, -0.22f, -0.5f, 0.5f, 0.0f, 0.62f, sand);
    IK::block(b, 0.22f, 0.5f, -0.5f, 0.5f, 0.0f, 0.62f, sand);
    IK::block(b, -0.22f, 0.22f, -0.5f, 0.5f, 0.0f, 1.0f, hex(0xefe6cc));
    IK::fq(b, -0.16f, 0.16f, 0.0f, 0.62f, FRONT, ORANGE);
    IK::fq(b, -0.16f, 0.16f, 0.62f, 0.70f, FRONT, eaves);
    if (q == IK::LOW) {
        IK::fq(b, -0.15f, 0.15f, 0.78f, 0.92f, FRONT, GLASS);
        // These panes belong to the nave wall at x 0.22, not the outer wall, and start at 0.68 so
        // they clear the aisle roofs.
        IK::sq(b, -0.222f, -0.42f, 0.42f, 0.68f, 0.92f, GLASS, -1.0f);
        IK::sq(b, 0.222f, -0.42f, 0.42f, 0.68f, 0.92f, GLASS, 1.0f);
    } else {
        IK::frame(b, -0.16f, 0.16f, 0.62f, hex(0xede6d2));
        IK::wins(b, -0.46f, -0.26f, 2, 0.28f, 0.48f, FRONT, GLASS, hi);
        IK::wins(b, 0.26f, 0.46f, 2, 0.28f, 0.48f, FRONT, GLASS, hi);
        IK::wins(b, -0.15f, 0.15f, 3, 0.78f, 0.92f, FRONT, GLASS, hi);
        IK::swins(b, -0.222f, -0.42f, 0.42f, 4, 0.68f, 0.92f, GLASS, -1.0f, hi);
        IK::swins(b, 0.222f, -0.42f, 0.42f, 4, 0.68f, 0.92f, GLASS, 1.0f, hi);
        IK::swins(b, 0.0f, -0.35f, 0.35f, 3, 0.22f, 0.44f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.35f, 0.35f, 3, 0.22f, 0.44f, GLASS, 1.0f, hi);
        IK::fq(b, -0.5f, -0.22f, 0.58f, 0.64f, 0.504f, hex(0xa8967a));
        IK::fq(b, 0.22f, 0.5f, 0.58f, 0.64f, 0.504f, hex(0xa8967a));
        // The pipes end at 0.6, since the outer walls they run down are those of the aisles and
        // stop at 0.62.
        IK::downpipes(b, 0.6f);
    }
    if (hi) {
        for (int i = 0; i < 6; ++i) {
            const float y0 = -0.44f + 0.16f * static_cast<float>(i);
            IK::sq(b, -0.5035f, y0, y0 + 0.02f, 0.0f, 0.62f, darkened(sand, 0.12f), -1.0f);
            IK::sq(b, 0.5035f, y0, y0 + 0.02f, 0.0f, 0.62f, darkened(sand, 0.12f), 1.0f);
        }
        IK::slats(b, -0.16f, 0.16f, 0.0f, 0.62f, 6, hex(0xc8842a));
        IK::bollards(b, {-0.12f, 0.12f}, 0.52f, 0.1f, WORKS_YELLOW);
        IK::block(b, -0.2f, 0.2f, 0.50f, 0.55f, 0.72f, 0.75f, STEEL);
        IK::block(b, 0.30f, 0.45f, 0.50f, 0.55f, 0.0f, 0.1f, CRATE);
        IK::block(b, -0.45f, -0.30f, 0.50f, 0.55f, 0.0f, 0.1f, CRATE);
        // The aisle roof slabs lie on the aisles themselves, so they go with
        // the body (0.25 m is about 0.025 of these buildings' height).
        IK::block(b, -0.5f, -0.22f, -0.5f, 0.5f, 0.62f, 0.645f, hex(0xb8a98c));
        IK::block(b, 0.22f, 0.5f, -0.5f, 0.5f, 0.62f, 0.645f, hex(0xb8a98c));
    }
    // The roof covers the nave alone, 0.44 wide, with the ridge along y from front to back.
    c.roof(-0.22f, -0.5f, 0.44f, 1.0f, 0.0f, 1.9f, false, hex(0xc47a5c));
    if (q > IK::LOW) IK::block(c, -0.04f, 0.04f, -0.20f, -0.10f, 1.9f, 2.4f, vent);
    if (hi) {
        IK::block(c, -0.04f, 0.04f, 0.10f, 0.20f, 1.9f, 2.4f, vent);
        IK::block(c, -0.04f, 0.04f, 0.35f, 0.43f, 1.9f, 2.3f, vent);
        // The eave strips straddle the nave walls at x 0.22, half inside and half out, and hang
        // just under the eaves.
        IK::block(c, -0.235f, -0.205f, -0.5f, 0.5f, -0.1f, -0.02f, eaves);
        IK::block(c, 0.205f, 0.235f, -0.5f, 0.5f, -0.1f, -0.02f, eaves);
    }
}

// A long hall with four loading doors to the right and an office block that rises from the wall
// top at the front left. The office is in the cap buffer, so its size is in metres and does not
// stretch with the walls.
void logistics(B& b, B& c, int q) {
    const Color blue = hex(0x88acd0), base = hex(0xcdd3d8), box = hex(0xc6ccd0),
                office = hex(0xe6e9eb);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, blue);
    if (q == IK::LOW) IK::fq(b, -0.5f, 0.5f, 0.0f, 0.10f, 0.504f, base);
    IK::fq(b, -0.5f, 0.5f, 0.62f, 0.68f, 0.504f, hex(0xeef2f4));
    IK::fq(b, -0.40f, 0.50f, 0.82f, 0.92f, 0.514f, hex(0xf4b948));
    for (int i = 0; i < 4; ++i) {
        // Doors 0.11 wide at a pitch of 0.14 start at -0.06, 0.08, 0.22 and 0.36, and begin at
        // 0.10, the top of the base band.
        const float x0 = -0.06f + 0.14f * static_cast<float>(i);
        IK::fq(b, x0, x0 + 0.11f, 0.10f, 0.50f, FRONT, hex(0xf3f5f6));
    }
    if (q > IK::LOW) {
        for (int i = 0; i < 4; ++i) {
            const float x0 = -0.06f + 0.14f * static_cast<float>(i);
            IK::frame(b, x0, x0 + 0.11f, 0.50f, base, 0.507f, 0.008f);
        }
        IK::swins(b, 0.0f, -0.4f, 0.4f, 4, 0.70f, 0.84f, hex(0xd4eaf2), -1.0f, hi);
        IK::swins(b, 0.0f, -0.4f, 0.4f, 4, 0.70f, 0.84f, hex(0xd4eaf2), 1.0f, hi);
        IK::band3(b, 0.0f, 0.10f, base);
        IK::downpipes(b);
    }
    if (hi) {
        for (int i = 0; i < 4; ++i) {
            const float x0 = -0.06f + 0.14f * static_cast<float>(i);
            IK::slats(b, x0, x0 + 0.11f, 0.10f, 0.50f, 4, hex(0xc9d0d4));
            for (const float bx : {x0 + 0.01f, x0 + 0.08f})
                IK::block(b, bx, bx + 0.02f, 0.50f, 0.54f, 0.12f, 0.18f, hex(0x2f353a));
        }
        IK::ribs_f(b, -0.5f, 0.5f, 14, 0.12f, 0.60f, darkened(blue, 0.1f));
        IK::ribs_s(b, -0.5f, 0.5f, 10, 0.12f, 0.80f, darkened(blue, 0.1f));
        IK::block(b, -0.08f, 0.52f, 0.50f, 0.55f, 0.56f, 0.59f, STEEL);
        IK::bollards(b, {-0.45f, -0.3f, -0.12f, 0.2f, 0.46f}, 0.53f, 0.1f, WORKS_YELLOW);
        IK::fq(b, -0.42f, -0.20f, 0.84f, 0.90f, 0.516f, hex(0xffffff));
    }
    c.roof(-0.5f, -0.5f, 1.0f, 1.0f, 0.0f, 1.1f, true, hex(0xa9b0b6));
    // The office begins at 0, the wall top, so the low front slope of the roof disappears into it.
    // Its glass is 0.01 in front of its face.
    IK::block(c, -0.5f, -0.08f, 0.18f, 0.50f, 0.0f, 3.4f, office);
    IK::fq(c, -0.47f, -0.11f, 0.7f, 2.6f, 0.51f, hex(0x7fb4d0));
    // The slope foot is 1.1 * (0.5 - 0.20) / 0.5 = 0.66 m, so the box is drawn from 0.66 m and not
    // from the 0.9 m passed in.
    if (q > IK::LOW) on_slope(c, 0.10f, 0.32f, -0.20f, -0.02f, 0.9f, 1.7f, 1.1f, box);
    if (hi) {
        for (int i = 0; i < 3; ++i) {
            // The bars are 0.01 wide and 0.12 apart, which cuts the glass into three panes of
            // 0.11, with the last bar at its right end.
            const float x0 = -0.36f + 0.12f * static_cast<float>(i);
            IK::fq(c, x0, x0 + 0.01f, 0.7f, 2.6f, 0.512f, office);
        }
        // The lid reaches 0.02 past the office on each side, so its edge throws a visible line and
        // no faces coincide.
        IK::block(c, -0.52f, -0.06f, 0.16f, 0.52f, 3.4f, 3.6f, hex(0xb6bcc0));
        on_slope(c, 0.0f, 0.18f, 0.0f, 0.16f, 0.9f, 1.6f, 1.1f, box);
        on_slope(c, 0.36f, 0.48f, -0.38f, -0.26f, 0.9f, 1.4f, 1.1f, box);
        IK::fan(c, 0.3f, 0.1f, 0.12f, 0.6f, box);
        IK::skylights(c, {0.0f, 0.25f, 0.4f}, 0.05f, 1.1f, -0.45f, -0.30f);
    }
}

// --- high density ----------------------------------------------------------------

void silos(B& b, B& c, int q) {
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, hex(0xd8d3c5));
    IK::fq(b, -0.2f, 0.2f, 0.0f, 0.55f, FRONT, hex(0x5d6469));
    IK::fq(b, -0.2f, 0.2f, 0.55f, 0.63f, FRONT, hex(0xf0be3c));
    IK::fq(b, -0.5f, 0.5f, 0.0f, 0.10f, 0.504f, hex(0xaaa69a));
    if (q > IK::LOW) {
        IK::frame(b, -0.2f, 0.2f, 0.55f, hex(0xeee6d2));
        IK::wins(b, -0.46f, -0.24f, 2, 0.50f, 0.80f, FRONT, GLASS, hi);
        IK::wins(b, 0.24f, 0.46f, 2, 0.50f, 0.80f, FRONT, GLASS, hi);
        IK::swins(b, 0.0f, -0.3f, 0.3f, 3, 0.50f, 0.80f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.3f, 0.3f, 3, 0.50f, 0.80f, GLASS, 1.0f, hi);
    }
    struct Silo { float x, y, h; Color col; };
    // The tall silos are on one diagonal and the short ones on the other. With a radius of 0.18
    // about x 0.26 the pairs leave a gap of 0.16 in the middle.
    const Silo all[4] = {{-0.26f, -0.2f, 11.0f, hex(0xd9dfe2)},
                         {0.26f, -0.2f, 9.0f, hex(0xeceff0)},
                         {-0.26f, 0.22f, 9.0f, hex(0xd9dfe2)},
                         {0.26f, 0.22f, 11.0f, hex(0xeceff0)}};
    for (const Silo& s : all) c.frustum(s.x, s.y, 0.18f, 0.18f, 0.0f, s.h, IK::seg(q), s.col);
    // The walkway lies between the front and back rows, and its top at 9.2 m is just over the
    // short silos. The rails drawn at HIGH start from that height.
    if (q > IK::LOW) IK::block(c, -0.3f, 0.3f, -0.04f, 0.04f, 8.8f, 9.2f, hex(0x959da3));
    if (!hi) return;
    for (int i = 0; i < 4; ++i) {
        const Silo& s = all[i];
        IK::ring(c, s.x, s.y, 0.184f, s.h * 0.5f, 0.4f, 12, hex(0xa8b0b5));
        // The ladder spans 0.17 to 0.182 from the silo's centre, so it is sunk into the shell of
        // radius 0.18 and just shows outside it.
        IK::block(c, s.x + 0.17f, s.x + 0.182f, s.y - 0.006f, s.y + 0.006f, 0.0f, s.h, STEEL);
        if (i % 2 == 0) c.frustum(s.x, s.y, 0.06f, 0.04f, s.h, 0.6f, 6, GUTTER);
    }
    IK::block(c, -0.3f, 0.3f, -0.04f, -0.028f, 9.2f, 9.7f, STEEL);
    IK::block(c, -0.3f, 0.3f, 0.032f, 0.044f, 9.2f, 9.7f, STEEL);
    IK::block(c, -0.5f, 0.5f, -0.50f, -0.47f, 0.0f, 0.4f, hex(0xb8b3a6));
    IK::block(c, -0.5f, 0.5f, 0.47f, 0.50f, 0.0f, 0.4f, hex(0xb8b3a6));
    IK::block(c, -0.08f, 0.08f, 0.10f, 0.24f, 0.4f, 1.3f, hex(0xa8b0b5));
    IK::bollards_cap(c, {-0.46f, 0.46f}, 0.5f);
}

// Four round tanks on an open pad. They are body geometry of differing heights, and since the
// first is exactly 1.0 high, the cap has just that one to cover.
void tank_farm(B& b, B& c, int q) {
    const Color pipe = hex(0xe4aa34), rail = hex(0xd9b83a);
    const bool hi = q >= IK::HIGH;
    IK::pad(b, hex(0xb9b6aa), q);
    // ring_h is where the coloured band starts and must stay below h, as the band is 0.04 high:
    // 0.90 + 0.04 on the tallest tank.
    struct Tank { float x, y, r, h, ring_h; Color col, ring; };
    const Tank tanks[4] = {{-0.26f, -0.24f, 0.2f, 1.0f, 0.90f, hex(0xf2efe2), BAND_RED},
                           {0.26f, -0.22f, 0.19f, 0.8f, 0.72f, hex(0xc4d2dc), BAND_BLUE},
                           {-0.27f, 0.24f, 0.17f, 0.62f, 0.55f, hex(0xdcdedc), BAND_RED},
                           {0.28f, 0.27f, 0.14f, 0.5f, 0.44f, hex(0xeec3a8), BAND_BLUE}};
    for (const Tank& t : tanks) b.frustum(t.x, t.y, t.r, t.r, 0.0f, t.h, IK::seg(q), t.col);
    if (q > IK::LOW) {
        IK::block(b, -0.02f, 0.02f, -0.40f, 0.44f, 0.3f, 0.33f, pipe);
        IK::block(b, -0.1f, 0.1f, 0.38f, 0.48f, 0.0f, 0.14f, hex(0xaab2b6));
    }
    if (hi) {
        for (const Tank& t : tanks) IK::ring(b, t.x, t.y, t.r + 0.004f, t.ring_h, 0.04f, 12, t.ring);
        IK::block(b, -0.06f, -0.048f, -0.40f, 0.44f, 0.3f, 0.33f, hex(0x9aa2a6));
        // Four short legs reach 0.3, the underside of the pipes. Their x values put two under the
        // thin HIGH pipe and two beside the main one.
        for (const glm::vec2 p : {glm::vec2(-0.06f, -0.38f), glm::vec2(-0.06f, 0.0f),
                                  glm::vec2(0.02f, -0.2f), glm::vec2(0.02f, 0.2f)})
            IK::block(b, p.x, p.x + 0.012f, p.y, p.y + 0.012f, 0.0f, 0.3f, STEEL);
        IK::block(b, -0.05f, 0.05f, -0.1f, -0.088f, 0.45f, 0.48f, pipe);
        IK::block(b, -0.07f, -0.058f, -0.5f, -0.488f, 0.0f, 1.0f, STEEL);
        IK::block(b, 0.05f, 0.062f, -0.5f, -0.488f, 0.0f, 0.8f, STEEL);
        IK::block(b, -0.3f, -0.288f, 0.488f, 0.5f, 0.0f, 0.62f, STEEL);
        // A low rail along the front, from 0.10 to 0.12, with an end post on either side as high
        // as its top.
        IK::block(b, -0.48f, 0.48f, 0.47f, 0.482f, 0.10f, 0.12f, rail);
        IK::block(b, -0.48f, -0.468f, 0.47f, 0.482f, 0.0f, 0.12f, rail);
        IK::block(b, 0.47f, 0.482f, 0.47f, 0.482f, 0.0f, 0.12f, rail);
        IK::block(b, -0.2f, -0.14f, 0.40f, 0.44f, 0.0f, 0.2f, WORKS_RED);
    }
    // The cone repeats the first tank's centre and radius and starts at 0, the wall top, where
    // that tank ends. The three lower tanks end beneath that height and get no cone.
    c.frustum(-0.26f, -0.24f, 0.2f, 0.0f, 0.0f, 1.6f, IK::seg(q), hex(0xb8bdbd));
    if (hi) {
        // The vent starts at 1.5 m, where the cone has narrowed to a radius of 0.0125, so the
        // wider vent hides its point.
        c.frustum(-0.26f, -0.24f, 0.025f, 0.02f, 1.5f, 0.5f, 6, GUTTER);
        IK::ring(c, -0.26f, -0.24f, 0.205f, 0.0f, 0.3f, 12, BAND_RED);
        IK::block(c, -0.06f, -0.048f, -0.3f, -0.288f, 0.0f, 0.4f, STEEL);
    }
}

// A plant block at the back, y -0.5 to -0.1, with a pipe rack and a tank on the ground before it,
// a 9 m column and a 15 m mast above.
void process_plant(B& b, B& c, int q) {
    const Color grey = hex(0xa1a9ae);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, -0.1f, 0.0f, 1.0f, hex(0xc6cfd5));
    // The front wall is at y -0.1 and its details step outwards: ribs at -0.098, base band at
    // -0.095, frame at -0.093, and door and windows at -0.088.
    IK::fq(b, -0.45f, -0.25f, 0.0f, 0.40f, -0.088f, ORANGE);
    IK::fq(b, -0.5f, 0.5f, 0.0f, 0.08f, -0.095f, PIPE);
    if (q == IK::LOW) IK::fq(b, -0.1f, 0.45f, 0.50f, 0.82f, -0.088f, GLASS);
    IK::block(b, -0.46f, 0.46f, 0.04f, 0.07f, 0.5f, 0.55f, hex(0xee8441));
    b.frustum(0.0f, 0.34f, 0.1f, 0.1f, 0.0f, 0.5f, IK::seg(q), hex(0xf0f2f1));
    if (q > IK::LOW) {
        IK::wins(b, -0.1f, 0.45f, 4, 0.50f, 0.82f, -0.088f, GLASS, hi);
        IK::swins(b, 0.0f, -0.4f, -0.15f, 2, 0.50f, 0.82f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.4f, -0.15f, 2, 0.50f, 0.82f, GLASS, 1.0f, hi);
        IK::frame(b, -0.45f, -0.25f, 0.40f, hex(0xebf0f2), -0.093f, 0.01f);
        // The legs are 0.5 high, the underside of the lowest pipe. The two pipes added above LOW
        // each sit 0.04 further forward and 0.06 higher, so they stay apart when seen from the
        // front.
        for (const float x : {-0.46f, -0.02f, 0.42f})
            IK::block(b, x - 0.02f, x + 0.02f, 0.04f, 0.08f, 0.0f, 0.5f, grey);
        IK::block(b, -0.46f, 0.46f, 0.08f, 0.11f, 0.56f, 0.61f, hex(0x4f90d0));
        IK::block(b, -0.46f, 0.46f, 0.12f, 0.15f, 0.62f, 0.67f, hex(0xecd04a));
        IK::block(b, -0.46f, 0.46f, 0.0f, 0.02f, 0.47f, 0.50f, grey);
    }
    if (hi) {
        for (const float x : {-0.24f, 0.06f, 0.36f})
            IK::block(b, x - 0.02f, x + 0.02f, 0.04f, 0.08f, 0.0f, 0.5f, grey);
        IK::block(b, -0.46f, 0.46f, 0.06f, 0.072f, 0.5f, 0.54f, grey);
        IK::block(b, -0.46f, 0.46f, 0.14f, 0.152f, 0.5f, 0.54f, grey);
        for (int i = 0; i < 4; ++i) {
            const float x0 = -0.36f + 0.26f * static_cast<float>(i);
            IK::block(b, x0, x0 + 0.012f, 0.04f, 0.14f, 0.7f, 0.72f, GUTTER);
        }
        IK::post(b, 0.05f, 0.42f, 0.012f, 0.5f, STEEL);
        IK::block(b, 0.30f, 0.44f, 0.22f, 0.36f, 0.0f, 0.14f, hex(0xd4d9dc));
        IK::block(b, 0.34f, 0.40f, 0.26f, 0.32f, 0.14f, 0.28f, BAND_RED);
        for (const float x : {-0.4f, 0.0f, 0.4f}) IK::post(b, x, 0.48f, 0.02f, 0.1f, WORKS_YELLOW);
        IK::ribs_f(b, -0.5f, 0.5f, 10, 0.1f, 1.0f, hex(0xb0b9bf), -0.098f);
    }
    c.frustum(-0.25f, -0.3f, 0.1f, 0.09f, 0.0f, 9.0f, IK::seg(q), hex(0xe2e6e8));
    // At LOW the mast has five sides and runs to a point; above that it has six sides and a blunt
    // tip.
    c.frustum(0.36f, -0.36f, 0.014f, q == IK::LOW ? 0.0f : 0.01f, 0.0f, 15.0f, q == IK::LOW ? 5 : 6,
              hex(0x9aa1a6));
    // The column and mast start at 0 and pass through this slab, so they need no change when it is
    // left out at LOW.
    if (q > IK::LOW) IK::block(c, -0.5f, 0.5f, -0.5f, -0.1f, 0.0f, 0.3f, grey);
    if (hi) {
        IK::ring(c, -0.25f, -0.3f, 0.104f, 3.0f, 0.3f, 12, BAND_RED);
        // The column's side moves in from x -0.15 at the foot to -0.16 at 9 m, so the straight
        // ladder is buried lower down and stands clear near the top.
        IK::block(c, -0.166f, -0.154f, -0.306f, -0.294f, 0.0f, 9.0f, STEEL);
        c.frustum(-0.25f, -0.3f, 0.05f, 0.03f, 9.0f, 0.7f, 8, grey);
        IK::fan(c, 0.2f, -0.35f, 0.12f, 0.3f, hex(0xc6cdd1));
        IK::ring(c, 0.36f, -0.36f, 0.03f, 12.0f, 0.3f, 8, hex(0xee8441));
        IK::block(c, -0.5f, 0.5f, -0.50f, -0.488f, 0.3f, 0.9f, hex(0x757e83));
    }
}

// A tall boiler hall with a half-height front part and two tapering stacks. LOW draws the stacks
// in one colour each and returns early, so code added at the end of the function does not run
// there.
void boiler_stacks(B& b, B& c, int q) {
    const Color red = hex(0xe0644a), white = hex(0xf2efe5), dark = hex(0x5a6268),
                plant = hex(0xb8bfc2);
    const bool hi = q >= IK::HIGH;
    IK::block(b, -0.5f, 0.5f, -0.5f, 0.25f, 0.0f, 1.0f, hex(0xd8d1bf));
    IK::block(b, -0.5f, 0.5f, 0.25f, 0.5f, 0.0f, 0.5f, hex(0xc6c0ae));
    IK::fq(b, -0.3f, 0.1f, 0.0f, 0.34f, FRONT, hex(0x565c61));
    IK::fq(b, 0.2f, 0.46f, 0.0f, 0.30f, FRONT, ORANGE);
    IK::fq(b, -0.5f, 0.5f, 0.0f, 0.06f, 0.505f, hex(0xa8a290));
    if (q == IK::LOW) {
        IK::fq(b, -0.46f, 0.46f, 0.38f, 0.46f, FRONT, GLASS);
    } else {
        IK::wins(b, -0.46f, 0.46f, 6, 0.38f, 0.46f, FRONT, GLASS, hi);
        IK::swins(b, 0.0f, -0.4f, 0.2f, 4, 0.50f, 0.85f, GLASS, -1.0f, hi);
        IK::swins(b, 0.0f, -0.4f, 0.2f, 4, 0.50f, 0.85f, GLASS, 1.0f, hi);
        IK::band3_to(b, 0.90f, 0.96f, hex(0x9a947f), -0.5f, 0.25f);
        IK::frame(b, -0.3f, 0.1f, 0.34f, hex(0xeee6d2));
    }
    if (hi) {
        for (int i = 0; i < 4; ++i) {
            // The courses at 0.1, 0.3, 0.5 and 0.7 go round the tall hall alone, whose front is at
            // y 0.25.
            const float h = 0.1f + 0.2f * static_cast<float>(i);
            IK::band3_to(b, h, h + 0.014f, hex(0xc0b9a6), -0.5f, 0.25f);
        }
        IK::slats(b, -0.3f, 0.1f, 0.0f, 0.34f, 4, hex(0x6a7176));
        IK::block(b, 0.30f, 0.36f, 0.52f, 0.58f, 0.0f, 0.1f, CRATE);
        IK::block(b, -0.45f, -0.33f, 0.50f, 0.58f, 0.0f, 0.16f, hex(0x5a6a7a));
        IK::block(b, -0.2f, -0.188f, 0.50f, 0.512f, 0.0f, 0.5f, STEEL);
        IK::bollards(b, {-0.4f, 0.15f}, 0.53f, 0.1f, WORKS_YELLOW);
    }
    const int n = IK::seg(q);
    if (q == IK::LOW) {
        // Without a roof slab at LOW the stacks start at the wall top. Their end heights and end
        // radii match the striped ones below, 14.4 m and 8.9 m, so the outline holds when the
        // quality changes.
        c.frustum(-0.2f, -0.2f, 0.08f, 0.052f, 0.0f, 14.4f, n, red);
        c.frustum(0.26f, -0.15f, 0.05f, 0.037f, 0.0f, 8.9f, n, white);
        return;
    }
    IK::block(c, -0.5f, 0.5f, -0.5f, 0.25f, 0.0f, 0.4f, hex(0x9d9d96));
    // The stripes are separate pieces, each starting at the height and radius where the last one
    // ended: 0.4 + 5.0 = 5.4, + 5.0 = 10.4, + 4.0 = 14.4 m. Altering one length means moving the
    // pieces above it.
    c.frustum(-0.2f, -0.2f, 0.08f, 0.07f, 0.4f, 5.0f, n, red);
    c.frustum(-0.2f, -0.2f, 0.07f, 0.06f, 5.4f, 5.0f, n, white);
    c.frustum(-0.2f, -0.2f, 0.06f, 0.052f, 10.4f, 4.0f, n, red);
    c.frustum(0.26f, -0.15f, 0.05f, 0.043f, 0.4f, 4.5f, n, white);
    c.frustum(0.26f, -0.15f, 0.043f, 0.037f, 4.9f, 4.0f, n, red);
    if (hi) {
        // The dark collars start at the stack tops and are slightly wider, 0.054 against 0.052 and
        // 0.04 against 0.037.
        c.frustum(-0.2f, -0.2f, 0.054f, 0.054f, 14.4f, 0.3f, 12, dark);
        c.frustum(0.26f, -0.15f, 0.04f, 0.04f, 8.9f, 0.3f, 12, dark);
        IK::block(c, -0.5f, 0.5f, -0.50f, -0.47f, 0.4f, 0.7f, hex(0xb0ada2));
        IK::block(c, -0.5f, 0.5f, 0.22f, 0.25f, 0.4f, 0.7f, hex(0xb0ada2));
        // The mast stands on the roof slab.
        IK::block(c, -0.126f, -0.114f, -0.196f, -0.184f, 0.4f, 14.4f, STEEL);
        IK::block(c, 0.0f, 0.2f, 0.0f, 0.12f, 0.4f, 1.0f, plant);
        IK::fan(c, 0.36f, 0.05f, 0.1f, 0.4f, plant);
        IK::block(c, 0.0f, 0.3f, -0.45f, -0.39f, 0.4f, 0.8f, hex(0xa8a69a));
    }
}

// Two cooling towers in front of a low building with a full-height block at its left end. The
// towers are body geometry and end at the wall top, and at LOW nothing is written to the cap.
void cooling_towers(B& b, B& c, int q) {
    const Color shell = hex(0xdedacd);
    const bool hi = q >= IK::HIGH;
    const int n = IK::seg(q);
    IK::pad(b, hex(0xb9b6aa), q);
    IK::block(b, -0.5f, 0.5f, -0.5f, -0.16f, 0.0f, 0.5f, hex(0xc8c1ae));
    IK::block(b, -0.5f, -0.2f, -0.5f, -0.16f, 0.0f, 1.0f, hex(0xb4bdc3));
    IK::fq(b, -0.1f, 0.1f, 0.0f, 0.28f, -0.152f, hex(0x565c61));
    if (q == IK::LOW) IK::fq(b, 0.18f, 0.46f, 0.20f, 0.36f, -0.152f, GLASS);
    for (const float x : {-0.26f, 0.26f}) {
        if (q == IK::LOW) {
            b.frustum(x, 0.2f, 0.2f, 0.15f, 0.0f, 1.0f, n, shell);
        } else {
            // Above LOW the tower has a waist: it narrows to 0.14 at 0.6 of its height and widens
            // again to 0.165 at the top. LOW draws one straight taper instead.
            b.frustum(x, 0.2f, 0.2f, 0.14f, 0.0f, 0.6f, n, shell);
            b.frustum(x, 0.2f, 0.14f, 0.165f, 0.6f, 0.4f, n, hex(0xe9e5d9));
            // The dark mouth lies at 1.003, just over the tower's top, so that it is not hidden by
            // it, and its radius of 0.12 leaves a pale rim.
            b.disc(x, 0.2f, 0.12f, 1.003f, 6, hex(0x6a747a));
        }
    }
    if (q > IK::LOW) {
        IK::wins(b, 0.18f, 0.46f, 3, 0.20f, 0.36f, -0.152f, GLASS, hi);
        IK::swins(b, 0.0f, -0.45f, -0.2f, 2, 0.20f, 0.36f, GLASS, 1.0f, hi);
        // These windows are on the tall block's +x wall at x -0.2, hence the plane -0.196. They
        // begin at 0.50, where the lower building next to it ends.
        IK::swins(b, -0.196f, -0.45f, -0.2f, 2, 0.50f, 0.82f, GLASS, 1.0f, hi);
        IK::frame(b, -0.1f, 0.1f, 0.28f, hex(0xeee6d2), -0.157f, 0.01f);
        IK::block(b, -0.04f, 0.04f, 0.20f, 0.23f, 0.2f, 0.24f, GUTTER);
    }
    if (hi) {
        for (const float x : {-0.26f, 0.26f}) {
            IK::ring(b, x, 0.2f, 0.2f, 0.0f, 0.1f, 12, BAND_BLUE);
            IK::block(b, x + 0.15f, x + 0.162f, 0.194f, 0.206f, 0.0f, 0.6f, STEEL);
        }
        IK::block(b, -0.04f, 0.04f, 0.17f, 0.182f, 0.2f, 0.24f, GUTTER);
        IK::ribs_f(b, -0.5f, -0.2f, 8, 0.0f, 1.0f, hex(0xa2abb1), -0.152f);
        for (const float x : {-0.45f, -0.15f, 0.15f}) IK::post(b, x, 0.0f, 0.04f, 0.12f, CRATE);
        for (const float x : {-0.4f, 0.0f, 0.4f}) IK::post(b, x, 0.48f, 0.02f, 0.1f, WORKS_YELLOW);
        IK::fq(b, 0.28f, 0.46f, 0.0f, 0.20f, -0.152f, WORKS_RED);
    }
    if (q == IK::LOW) return;  // nothing on the roof at LOW
    // The slab covers the tall block alone, since it is the part of the building that reaches the
    // wall top. The stack, fan and parapets stand on it at 0.4 m.
    IK::block(c, -0.5f, -0.2f, -0.5f, -0.16f, 0.0f, 0.4f, hex(0x9d9d96));
    c.frustum(-0.35f, -0.38f, 0.04f, 0.03f, 0.4f, 7.0f, n, hex(0xe0644a));
    IK::block(c, -0.2f, 0.4f, -0.45f, -0.42f, 0.0f, 0.03f, GUTTER);
    if (hi) {
        // The collar covers the last 0.3 m of the stack, which ends at 0.4 + 7.0 = 7.4 m.
        c.frustum(-0.35f, -0.38f, 0.035f, 0.035f, 7.1f, 0.3f, 12, hex(0x5a6268));
        IK::fan(c, -0.3f, -0.3f, 0.06f, 0.4f, hex(0xb8bfc2));
        IK::block(c, -0.5f, -0.2f, -0.50f, -0.47f, 0.4f, 0.8f, hex(0xb0ada2));
        IK::block(c, -0.5f, -0.2f, -0.19f, -0.16f, 0.4f, 0.8f, hex(0xb0ada2));
        IK::block(c, -0.406f, -0.394f, -0.306f, -0.294f, 0.4f, 7.4f, STEEL);
    }
}

// A square plant block at the back left, a silo at the back right, and a conveyor that climbs from
// the yard to the top of the block, past two heaps of material.
void conveyor_plant(B& b, B& c, int q) {
    const bool hi = q >= IK::HIGH;
    IK::pad(b, hex(0xc0b9a6), q);
    IK::block(b, -0.5f, 0.0f, -0.5f, 0.0f, 0.0f, 1.0f, hex(0xd4cab0));
    IK::fq(b, -0.4f, -0.1f, 0.0f, 0.40f, 0.012f, ORANGE);
    if (q == IK::LOW) IK::fq(b, -0.46f, -0.04f, 0.55f, 0.85f, 0.012f, GLASS);
    b.frustum(0.27f, -0.27f, 0.2f, 0.2f, 0.0f, 1.0f, IK::seg(q), hex(0xe2e5e6));
    // The ramp climbs from the ground at y 0.45 to the full wall height at y 0, where it meets the
    // front of the plant block.
    IK::ramp(b, -0.31f, -0.19f, 0.45f, 0.0f, 0.0f, 1.0f, 0.07f, hex(0xa8b1b6));
    // Both heaps are cones, with five sides at LOW and six above it.
    const int heap = q == IK::LOW ? 5 : 6;
    b.frustum(0.26f, 0.26f, 0.22f, 0.0f, 0.0f, 0.34f, heap, hex(0xecdba2));
    b.frustum(0.0f, 0.38f, 0.14f, 0.0f, 0.0f, 0.24f, heap, hex(0xa7a69f));
    if (q > IK::LOW) {
        const Color plinth = hex(0xaea68e);
        IK::wins(b, -0.46f, -0.04f, 3, 0.55f, 0.85f, 0.012f, GLASS, hi);
        IK::swins(b, -0.512f, -0.4f, -0.1f, 2, 0.55f, 0.85f, GLASS, -1.0f, hi);
        IK::frame(b, -0.4f, -0.1f, 0.40f, hex(0xeee6d2), 0.007f);
        // The plinth band round the plant block's three open walls.
        IK::fq(b, -0.5f, 0.0f, 0.0f, 0.10f, 0.004f, plinth);
        IK::sq(b, -0.504f, -0.5f, 0.0f, 0.0f, 0.10f, plinth, -1.0f);
        IK::sq(b, 0.004f, -0.5f, 0.0f, 0.0f, 0.10f, plinth, 1.0f);
        IK::block(b, -0.32f, -0.28f, 0.40f, 0.44f, 0.0f, 0.06f, GUTTER);
    }
    if (hi) {
        IK::ring(b, 0.27f, -0.27f, 0.204f, 0.50f, 0.04f, 12, BAND_RED);
        IK::ring(b, 0.27f, -0.27f, 0.204f, 0.90f, 0.04f, 12, BAND_RED);
        IK::post(b, 0.27f, -0.06f, 0.012f, 1.0f, STEEL);
        for (int i = 0; i < 4; ++i) {
            const float fi = static_cast<float>(i);
            const float y = 0.38f - 0.1f * fi;
            IK::post(b, -0.325f, y, 0.012f, 0.14f + 0.28f * fi, GUTTER);
            IK::post(b, -0.195f, y, 0.012f, 0.14f + 0.28f * fi, GUTTER);
            // The ramp rises 1 over 0.45 of plan, or 0.22 for each 0.1 step back, so the rungs
            // climb by 0.22 to follow it.
            const float h = 0.10f + 0.22f * fi;
            IK::block(b, -0.28f, -0.22f, y, y + 0.02f, h, h + 0.012f, hex(0xd9b83a));
        }
        IK::block(b, -0.45f, -0.33f, 0.20f, 0.32f, 0.0f, 0.1f, CRATE);
        IK::block(b, -0.45f, -0.35f, 0.35f, 0.45f, 0.0f, 0.14f, WORKS_RED);
        for (const float x : {0.0f, 0.12f, 0.24f, 0.36f}) IK::post(b, x, 0.50f, 0.02f, 0.1f, WORKS_YELLOW);
        IK::block(b, -0.1f, 0.4f, 0.10f, 0.112f, 0.0f, 0.08f, hex(0xd9b83a));
    }
    // The head house stands on the plant block, set in by 0.04 from its walls, and rises 4.5 m.
    // Its parapet repeats the same four edges and takes 4.5 as its base.
    IK::block(c, -0.46f, -0.04f, -0.46f, -0.04f, 0.0f, 4.5f, hex(0xb6bdc2));
    // The silo's cone shares the centre and radius of its body below, and begins at the wall top,
    // where that body ends.
    c.frustum(0.27f, -0.27f, 0.2f, 0.0f, 0.0f, 1.8f, IK::seg(q), hex(0xb8bdbd));
    if (q > IK::LOW) IK::block(c, -0.2f, -0.08f, -0.04f, 0.16f, 4.5f, 5.0f, hex(0x959da3));
    if (hi) {
        parapet(c, -0.46f, -0.04f, -0.46f, -0.04f, 0.03f, 4.5f, 0.3f, GUTTER);
        c.frustum(0.27f, -0.27f, 0.025f, 0.02f, 1.7f, 0.6f, 6, GUTTER);
        IK::fan(c, -0.25f, -0.25f, 0.1f, 5.0f, hex(0xc6ccd0));
        // The mast stands on the head house's roof.
        IK::block(c, -0.256f, -0.244f, -0.056f, -0.044f, 4.5f, 9.0f, STEEL);
    }
}

using Model = void (*)(B&, B&, int);

// The order is the lookup key: six low, six medium and six high density models, read as d * 6 +
// variant. Density 1 with variant 2 gives 8, cold_store.
constexpr Model MODELS[18] = {workshop,      garages,        timber_yard,    brick_works,
                              container_depot, repair_shed,  sawtooth,       dock_warehouse,
                              cold_store,    bottling,       clerestory,     logistics,
                              silos,         tank_farm,      process_plant,  boiler_stacks,
                              cooling_towers, conveyor_plant};

}  // namespace

// Clamps its three inputs before the lookup, so density 5 with variant -1 becomes 2 and 0 and
// draws entry 12, silos. The clamp on q also matters to the models: a value below LOW would match
// neither their test for LOW nor the one for more than LOW.
void IndustrialModels::draw(int density, int v, int q, Buffer& body, Buffer& cap) {
    const int d = std::clamp(density, 0, 2);
    const int variant = std::clamp(v, 0, 5);
    MODELS[d * 6 + variant](body, cap, std::clamp(q, IK::LOW, IK::HIGH));
}

}  // namespace quarrow
