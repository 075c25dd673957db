/*
 * Builds the geometry of eighteen commercial buildings, six per density group, and writes each one
 * into two buffers. CommercialModels::draw picks the group from the density, low, medium or high
 * then looks up the variant in a table of function pointers and clamps the detail level before
 * calling the model. A model puts the building's walls into the first buffer with heights from 0
 * to 1, and the roof items into the second with heights in metres that start again from 0. The two
 * scales must not be mixed, so a part has to go to the buffer its heights were written for. The
 * models keep no state between calls, and their detail grows in steps as q goes from LOW to HIGH.
 */
#include "app/city/buildings/commercial_models.hpp"

#include <algorithm>
#include <array>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "app/city/buildings/commercial_kit.hpp"
#include "app/city/buildings/facing_quad.hpp"

namespace quarrow {

namespace {

using B = knotwork::TrafficMeshBuffer;
using Color = knotwork::Color;
using CK = CommercialKit;
using knotwork::hex;

// In plan the front is +y, the back -y, east +x and west -x. The number after the face in a wall
// call is the plane's signed coordinate, not a half size: the outer walls pass 0.5 for F and E and
// -0.5 for BK and W, while twin_blocks passes -0.05 with E for a wall that looks into its gap.
constexpr int F = CK::FRONT;
constexpr int BK = CK::BACK;
constexpr int W = CK::WEST;
constexpr int E = CK::EAST;

const Color SHOP_RED = hex(0xe0493f);
const Color SHOP_YELLOW = hex(0xf4c93a);
const Color POLE = hex(0xa2a6a8);
const Color CHIMNEY = hex(0xb4543f);
const Color POT = hex(0x8a3a2b);
const Color SHOP_PLANT = hex(0xc3c8cb);
const Color PLANT_2 = hex(0xaab0b4);
const Color PLANT_3 = hex(0x9aa0a4);
using knotwork::WHITE;

// The frame or sill colour of a window grid: only at HIGH.
Color at_high(int q, const Color& c) { return q >= CK::HIGH ? c : CK::NONE; }

// --- shops (density 0) ------------------------------------------------------

void brick_shop(B& b, B& c, int q) {
    const Color brick = hex(0xd68f6c), cream = hex(0xf5ecd6), glass = hex(0xa9dbe6),
                upper = hex(0x8fb4c9), sill = hex(0xe8dcc4);
    // The block spans the full plan square from -0.5 to 0.5 and the full body height from 0 to 1.
    // The wall details below are placed against its faces, so a change of the box's size means
    // changing the 0.5 in those calls too.
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, brick);
    // LOW swaps the window grids for single flat panels and covers the front and the +x side only.
    // The west and back walls stay bare brick at this level.
    if (q == CK::LOW) {
        CK::wall(b, F, 0.5f, -0.44f, 0.44f, 0.04f, 0.38f, glass);
        CK::awning(b, -0.46f, 0.46f, 0.46f, 0.045f, 0.055f, SHOP_RED, SHOP_RED, 1, q);
        CK::wall(b, F, 0.5f, -0.4f, 0.4f, 0.6f, 0.88f, upper);
        CK::wall(b, E, 0.5f, -0.4f, 0.4f, 0.6f, 0.88f, upper);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.93f, 0.98f, cream, 0.008f);
    } else {
        // Between LOW and HIGH both colours come back as CK::NONE, so the same grid calls serve
        // both levels and only HIGH passes real frame and sill colours.
        const Color fr = at_high(q, cream), sl = at_high(q, sill);
        CK::shopfront(b, -0.44f, 0.44f, 0.38f, glass, cream, 0.3f, SHOP_RED, 3, q);
        CK::awning(b, -0.46f, 0.46f, 0.46f, 0.045f, 0.055f, SHOP_RED, hex(0xfbf6ea), 8, q);
        CK::grid(b, F, 0.5f, -0.4f, 0.4f, 0.62f, 0.88f, 4, 1, 0.6f, 0.8f, upper, fr, sl);
        CK::grid(b, W, -0.5f, -0.4f, 0.4f, 0.62f, 0.88f, 3, 1, 0.55f, 0.8f, upper, fr, sl);
        CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.62f, 0.88f, 3, 1, 0.55f, 0.8f, upper, fr, sl);
        CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.1f, 0.34f, 3, 1, 0.55f, 0.8f, glass, fr, sl);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.93f, 0.98f, cream, 0.008f);
        CK::wall(b, F, 0.5f, -0.5f, -0.46f, 0.0f, 0.93f, cream);
        CK::wall(b, F, 0.5f, 0.46f, 0.5f, 0.0f, 0.93f, cream);
        CK::cornice(b, cream, 0.95f);
        CK::planter(b, -0.4f, 0.14f);
        if (q < CK::HIGH) {
            // The sign is two layers: the cream board at 0.01 and the yellow face at 0.012, which
            // has to stay the larger number to lie in front. The face is inset by 0.035 at the
            // ends and 0.015 above and below, and that margin is the visible border.
            CK::wall(b, F, 0.5f, -0.215f, 0.215f, 0.485f, 0.575f, cream, 0.01f);
            CK::wall(b, F, 0.5f, -0.18f, 0.18f, 0.5f, 0.56f, SHOP_YELLOW, 0.012f);
        } else {
            // At HIGH the yellow face becomes a real box, 0.02 deep from the wall at 0.5 to 0.52,
            // so it still stands in front of the cream board at 0.012.
            CK::block(b, -0.2f, 0.2f, 0.5f, 0.52f, 0.49f, 0.56f, SHOP_YELLOW);
            CK::wall(b, F, 0.5f, -0.215f, 0.215f, 0.475f, 0.575f, cream, 0.012f);
            CK::grid(b, BK, -0.5f, -0.4f, 0.4f, 0.15f, 0.88f, 4, 2, 0.5f, 0.5f, upper);
            CK::planter(b, 0.3f, 0.14f);
            CK::bench(b, -0.1f, 0.2f);
        }
    }
    // From here on the parts go to the cap buffer, so heights are metres above the roof and no
    // longer fractions of the body. Behind the lip the roof items start at 0.5.
    CK::lip(c, sill, hex(0x8d8f93), q);
    CK::block(c, 0.25f, 0.35f, -0.35f, -0.25f, 0.5f, 2.1f, CHIMNEY);
    if (q >= CK::HIGH) {
        CK::block(c, 0.28f, 0.32f, -0.32f, -0.28f, 2.1f, 2.6f, POT);
        CK::block(c, 0.3f, 0.34f, -0.38f, -0.34f, 2.1f, 2.6f, POT);
        CK::fan(c, -0.25f, -0.2f, 0.07f, 0.5f);
        CK::block(c, -0.1f, 0.06f, -0.35f, -0.23f, 0.5f, 1.1f, SHOP_PLANT);
    }
}

// Unlike brick_shop, this one has ground floor glass on two sides, front and +x, at every level.
// The extra side awning at HIGH hangs over that second glass wall.
void cafe(B& b, B& c, int q) {
    const Color cream = hex(0xf6ecd0), glass = hex(0xb4e3e8), teal = hex(0x3fb2ac),
                upper = hex(0x8ec5c4);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, cream);
    if (q == CK::LOW) {
        CK::wall(b, F, 0.5f, -0.44f, 0.44f, 0.04f, 0.4f, glass);
        CK::wall(b, E, 0.5f, -0.44f, 0.44f, 0.04f, 0.4f, glass);
        CK::awning(b, -0.46f, 0.46f, 0.46f, 0.045f, 0.055f, teal, teal, 1, q);
        CK::wall(b, F, 0.5f, -0.4f, 0.4f, 0.58f, 0.86f, upper);
    } else {
        const Color fr = at_high(q, WHITE), sl = at_high(q, hex(0xe4ece8));
        CK::shopfront(b, -0.44f, 0.44f, 0.4f, glass, WHITE, 0.34f, teal, 3, q);
        CK::wall(b, E, 0.5f, -0.44f, 0.44f, 0.035f, 0.4f, glass);
        CK::vlines(b, E, 0.5f, -0.44f, 0.44f, 0.035f, 0.4f, 4, 0.012f, WHITE, 0.016f);
        CK::awning(b, -0.46f, 0.46f, 0.46f, 0.045f, 0.055f, teal, WHITE, 6, q);
        CK::grid(b, F, 0.5f, -0.4f, 0.4f, 0.58f, 0.86f, 3, 1, 0.7f, 0.8f, upper, fr, sl);
        CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.58f, 0.86f, 3, 1, 0.55f, 0.8f, upper, fr, sl);
        CK::grid(b, W, -0.5f, -0.4f, 0.4f, 0.58f, 0.86f, 3, 1, 0.55f, 0.8f, upper, fr, sl);
        CK::wall(b, F, 0.5f, 0.44f, 0.5f, 0.0f, 1.0f, teal, 0.008f);
        CK::wall(b, E, 0.5f, -0.5f, -0.46f, 0.0f, 1.0f, teal, 0.008f);
        CK::cornice(b, WHITE, 0.95f);
        CK::planter(b, -0.42f, 0.12f);
        if (q >= CK::HIGH) {
            // The side awning: four pieces sloping from the +x wall, each with its valance.
            const glm::vec3 up_out = glm::normalize(glm::vec3(0.045f, 0.055f, 0.0f));
            // The four pieces are 0.22 deep and run from y -0.44 to 0.44, the same range as the
            // side glass: k = 0 covers -0.44 to -0.22 and k = 3 covers 0.22 to 0.44. Even pieces
            // are teal and odd ones white.
            for (int k = 0; k < 4; ++k) {
                const float y0 = -0.44f + 0.22f * static_cast<float>(k), y1 = y0 + 0.22f;
                const Color& col = k % 2 == 0 ? teal : WHITE;
                // The slope starts on the wall at height 0.46 and ends at x 0.555, height 0.415,
                // so it drops 0.045 over 0.055, the same pair of numbers the front awning gets.
                // The normal (0.045, 0.055) is at right angles to that slope (0.055, -0.045): the
                // products cancel to 0. Change the slope and up_out must change with it.
                facing_quad(b, B::to3(0.5f, y0, 0.46f), B::to3(0.5f, y1, 0.46f),
                            B::to3(0.555f, y1, 0.415f), B::to3(0.555f, y0, 0.415f), up_out, col);
                // The valance hangs from the slope's outer edge, from 0.415 down to 0.39. The last
                // argument is 0 because the plane 0.555 is already the exact place, and an extra
                // offset would open a gap to the awning.
                CK::wall(b, E, 0.555f, y0, y1, 0.39f, 0.415f, col, 0.0f);
            }
            CK::planter(b, 0.05f, 0.12f);
            CK::planter(b, 0.5f, 0.12f, true);
        }
    }
    CK::lip(c, WHITE, POLE, q);
    CK::block(c, -0.3f, 0.3f, 0.38f, 0.44f, 0.5f, 1.6f, teal);
    if (q > CK::LOW) CK::block(c, -0.4f, -0.2f, -0.3f, -0.1f, 0.5f, 1.7f, hex(0xd6d9db));
    if (q >= CK::HIGH) {
        CK::fan(c, 0.3f, -0.25f, 0.06f, 0.5f);
        CK::block(c, 0.15f, 0.35f, 0.05f, 0.23f, 0.5f, 1.4f, SHOP_PLANT);
        CK::block(c, -0.45f, 0.45f, 0.43f, 0.442f, 0.5f, 1.0f, hex(0xb4bcbc));
    }
}

void glass_shop(B& b, B& c, int q) {
    const Color panel = hex(0xeceef0), green = hex(0x52c277), glass = hex(0xa4d5e6),
                base = hex(0x90979c), trim = hex(0xd3d7da);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, panel);
    // The green band, the glass and the sign on its pole are drawn at every level, so the shop
    // keeps its main shapes at LOW; the later branches only add to them.
    CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.78f, 1.0f, green, 0.008f);
    CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.04f, 0.68f, glass);
    if (q > CK::LOW) {
        CK::vlines(b, F, 0.5f, -0.46f, 0.46f, 0.04f, 0.68f, 5, 0.012f, WHITE, 0.016f);
        CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.0f, 0.04f, base, 0.012f);
        // The door is layered by its last argument: glass bars at 0.016, the white frame at 0.018,
        // the leaf at 0.02. The frame therefore covers the bars behind it, and the leaf covers the
        // frame except for a 0.02 border at the sides and top.
        CK::wall(b, F, 0.5f, -0.14f, 0.14f, 0.0f, 0.62f, WHITE, 0.018f);
        CK::wall(b, F, 0.5f, -0.12f, 0.12f, 0.0f, 0.6f, hex(0x6b8a9a), 0.02f);
        CK::block(b, -0.2f, 0.2f, 0.5f, 0.55f, 0.66f, 0.685f, trim);
        CK::wall(b, W, -0.5f, -0.5f, 0.5f, 0.78f, 1.0f, green, 0.008f);
        CK::wall(b, E, 0.5f, -0.5f, 0.5f, 0.78f, 1.0f, green, 0.008f);
        CK::wall(b, BK, -0.5f, -0.5f, 0.5f, 0.78f, 1.0f, green, 0.008f);
        CK::wall(b, E, 0.5f, -0.5f, 0.5f, 0.0f, 0.05f, base, 0.008f);
        CK::wall(b, E, 0.5f, -0.4f, -0.1f, 0.12f, 0.5f, glass);
        CK::cornice(b, trim, 0.96f);
        CK::planter(b, -0.42f, 0.14f);
    }
    if (q >= CK::HIGH) {
        CK::hlines(b, F, 0.5f, -0.46f, 0.46f, 0.04f, 0.68f, 1, 0.014f, WHITE, 0.016f);
        CK::vlines(b, E, 0.5f, -0.4f, -0.1f, 0.12f, 0.5f, 3, 0.012f, WHITE, 0.016f);
        CK::vlines(b, W, -0.5f, -0.5f, 0.5f, 0.05f, 0.76f, 7, 0.01f, trim, 0.012f);
        CK::vlines(b, BK, -0.5f, -0.5f, 0.5f, 0.05f, 0.76f, 7, 0.01f, trim, 0.012f);
        CK::block(b, 0.22f, 0.42f, 0.5f, 0.55f, 0.0f, 0.05f, PLANT_3);
        CK::block(b, 0.22f, 0.42f, 0.5f, 0.55f, 0.06f, 0.08f, green);
        CK::planter(b, 0.43f, 0.1f);
        CK::bench(b, -0.25f, 0.2f);
    }
    CK::lip(c, trim, hex(0x9ea3a6), q);
    CK::block(c, 0.43f, 0.47f, 0.42f, 0.46f, 0.5f, 3.7f, POLE);
    // The board is centred on the pole: x 0.33 to 0.57 around 0.45, and its base at 3.7 is the
    // pole's top. It reaches 0.07 past the wall plane at x 0.5. The pole height and the board's
    // base must move together.
    CK::block(c, 0.33f, 0.57f, 0.405f, 0.475f, 3.7f, 4.7f, SHOP_YELLOW);
    if (q > CK::LOW) {
        CK::block(c, -0.35f, -0.13f, -0.3f, -0.12f, 0.5f, 1.8f, SHOP_PLANT);
        CK::block(c, 0.05f, 0.27f, -0.3f, -0.12f, 0.5f, 1.5f, SHOP_PLANT);
    }
    if (q >= CK::HIGH) {
        CK::fan(c, -0.1f, 0.05f, 0.08f, 0.5f);
        CK::fan(c, 0.25f, -0.2f, 0.08f, 0.5f);
        CK::block(c, -0.45f, 0.45f, 0.45f, 0.462f, 0.5f, 1.0f, hex(0xb4b9bc));
        CK::block(c, 0.37f, 0.42f, 0.4f, 0.415f, 0.5f, 3.7f, green);
    }
}

void plinth_shop(B& b, B& c, int q) {
    const Color cream = hex(0xf8f0da), red = hex(0xe05a55), glass = hex(0xadd9e6),
                light = hex(0xfdf9ee), upper = hex(0x95bfd0), grey = hex(0xc9ccce);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, cream);
    // The red foot ends at 0.2 and the glass starts at 0.26, which leaves a strip of cream wall
    // between them. The front foot and the front and +x glass are there at all levels, while the
    // side feet wait for the branch below.
    CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.0f, 0.2f, red, 0.008f);
    CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.26f, 0.62f, glass);
    CK::wall(b, E, 0.5f, -0.4f, 0.4f, 0.26f, 0.62f, glass);
    if (q > CK::LOW) {
        const Color fr = at_high(q, light), sl = at_high(q, hex(0xe8e2cc));
        CK::wall(b, W, -0.5f, -0.5f, 0.5f, 0.0f, 0.2f, red, 0.008f);
        CK::wall(b, E, 0.5f, -0.5f, 0.5f, 0.0f, 0.2f, red, 0.008f);
        CK::vlines(b, F, 0.5f, -0.46f, 0.46f, 0.26f, 0.62f, 7, 0.012f, light, 0.016f);
        // The frame runs from x -0.07 to 0.21 and so is centred on 0.07, not on the wall. The leaf
        // below keeps that centre with 0.02 less on either side, and the awning added at HIGH,
        // from -0.1 to 0.24, is centred on the same 0.07.
        CK::wall(b, F, 0.5f, -0.07f, 0.21f, 0.0f, 0.52f, light, 0.018f);
        CK::wall(b, F, 0.5f, -0.05f, 0.19f, 0.0f, 0.5f, hex(0x6b95a8), 0.02f);
        CK::wall(b, W, -0.5f, -0.4f, 0.4f, 0.26f, 0.62f, glass);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.68f, 0.76f, red, 0.008f);
        CK::wall(b, W, -0.5f, -0.5f, 0.5f, 0.68f, 0.76f, red, 0.008f);
        CK::wall(b, E, 0.5f, -0.5f, 0.5f, 0.68f, 0.76f, red, 0.008f);
        CK::grid(b, F, 0.5f, -0.4f, 0.4f, 0.8f, 0.94f, 4, 1, 0.5f, 0.8f, upper, fr, sl);
        CK::cornice(b, red, 0.96f);
        CK::planter(b, -0.42f, 0.12f);
        if (q >= CK::HIGH) {
            CK::grid(b, W, -0.5f, -0.4f, 0.4f, 0.8f, 0.94f, 3, 1, 0.5f, 0.8f, upper, fr, sl);
            CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.8f, 0.94f, 3, 1, 0.5f, 0.8f, upper, fr, sl);
            CK::hlines(b, F, 0.5f, -0.46f, 0.46f, 0.26f, 0.62f, 1, 0.014f, light, 0.016f);
            CK::hlines(b, E, 0.5f, -0.4f, 0.4f, 0.26f, 0.62f, 1, 0.014f, light, 0.016f);
            CK::awning(b, -0.1f, 0.24f, 0.55f, 0.03f, 0.05f, red, light, 4, q);
            CK::planter(b, 0.3f, 0.12f);
        }
    }
    CK::lip(c, red, grey, q);
    CK::block(c, 0.37f, 0.4f, 0.4f, 0.43f, 0.5f, 4.5f, POLE);
    // The sign is a stack of parts that share their end heights: pole 0.5 to 4.5, blue board 4.5
    // to 5.7 and, above LOW, a yellow strip 5.7 to 6.1. Raising one part means raising those above
    // it.
    CK::block(c, 0.27f, 0.5f, 0.385f, 0.445f, 4.5f, 5.7f, hex(0x4a86e0));
    if (q > CK::LOW) CK::block(c, 0.27f, 0.5f, 0.385f, 0.445f, 5.7f, 6.1f, SHOP_YELLOW);
    if (q >= CK::HIGH) {
        CK::fan(c, -0.25f, -0.15f, 0.07f, 0.5f);
        CK::block(c, 0.0f, 0.2f, -0.3f, -0.14f, 0.5f, 1.3f, grey);
        CK::block(c, -0.4f, 0.1f, 0.38f, 0.392f, 0.5f, 1.0f, red);
    }
}

void gabled_shop(B& b, B& c, int q) {
    const Color ochre = hex(0xddbe73), glass = hex(0xb2dae6), blue = hex(0x4a82d6),
                upper = hex(0x8fb4c9), light = hex(0xfbf7ec), string = hex(0xf3e7c4);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, ochre);
    if (q == CK::LOW) {
        CK::wall(b, F, 0.5f, -0.44f, 0.44f, 0.04f, 0.3f, glass);
        CK::awning(b, -0.46f, 0.46f, 0.34f, 0.04f, 0.055f, blue, blue, 1, q);
        CK::wall(b, F, 0.5f, -0.42f, 0.42f, 0.46f, 0.9f, upper);
        CK::wall(b, E, 0.5f, -0.4f, 0.4f, 0.46f, 0.9f, upper);
    } else {
        const Color fr = at_high(q, light), sl = at_high(q, hex(0xe8dcb4));
        CK::shopfront(b, -0.44f, 0.44f, 0.3f, glass, light, -0.3f, blue, 2, q);
        CK::awning(b, -0.46f, 0.46f, 0.34f, 0.04f, 0.055f, blue, light, 4, q);
        CK::grid(b, F, 0.5f, -0.42f, 0.42f, 0.44f, 0.9f, 4, 2, 0.5f, 0.6f, upper, fr, sl);
        CK::grid(b, W, -0.5f, -0.4f, 0.4f, 0.44f, 0.9f, 3, 2, 0.5f, 0.6f, upper, fr, sl);
        CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.44f, 0.9f, 3, 2, 0.5f, 0.6f, upper, fr, sl);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.4875f, 0.5125f, string, 0.008f);
        CK::wall(b, F, 0.5f, -0.5f, -0.47f, 0.0f, 1.0f, hex(0xc9a860));
        CK::wall(b, F, 0.5f, 0.47f, 0.5f, 0.0f, 1.0f, hex(0xc9a860));
        CK::cornice(b, string, 0.955f);
        CK::planter(b, -0.45f, 0.12f);
        if (q >= CK::HIGH) {
            CK::grid(b, BK, -0.5f, -0.42f, 0.42f, 0.44f, 0.9f, 4, 2, 0.5f, 0.6f, upper);
            // This strip lies around 0.67, the middle of the window range 0.44 to 0.9, so it runs
            // between the two rows of the front grid. A different range or row count needs a new
            // height here.
            CK::wall(b, F, 0.5f, -0.42f, 0.42f, 0.664f, 0.676f, string, 0.01f);
            CK::block(b, -0.36f, -0.16f, 0.5f, 0.525f, 0.62f, 0.67f, hex(0x6a7078));
            CK::block(b, 0.16f, 0.36f, 0.5f, 0.525f, 0.62f, 0.67f, hex(0x6a7078));
            CK::planter(b, 0.36f, 0.12f);
        }
    }
    // There is no lip on this shop. The gable starts at 0 and rises 3.2 over the whole plan, with
    // its ridge along x at y 0. From the eaves at y 0.5 the slope gains 6.4 per unit of depth, the
    // figure needed to place anything on it.
    c.roof(-0.5f, -0.5f, 1.0f, 1.0f, 0.0f, 3.2f, true, hex(0x94899a));
    CK::block(c, -0.3f, -0.22f, -0.12f, -0.04f, 0.0f, 4.2f, CHIMNEY);
    // The ridge strip starts at 3.2, exactly the top of the roof, so it has to follow any change
    // of the roof's rise.
    if (q > CK::LOW) CK::block(c, -0.5f, 0.5f, 0.0f, 0.012f, 3.2f, 3.45f, hex(0xb4aab8));
    if (q >= CK::HIGH) {
        // The two dormers sit in the front slope. At their back wall, y 0.22, the slope is (0.5 -
        // 0.22) * 6.4 = 1.79 high, above the wall's top at 1.4, so the back is inside the main
        // roof. At the front, y 0.34, the slope is only 1.02 high and the wall shows above it.
        for (const float x0 : {-0.28f, 0.14f}) {
            CK::block(c, x0, x0 + 0.14f, 0.22f, 0.34f, 0.4f, 1.4f, ochre);
            // The small roof starts at the dormer's wall top, 1.4, and is larger than the walls on
            // all sides: 0.01 left and right, 0.02 front and back.
            c.roof(x0 - 0.01f, 0.2f, 0.16f, 0.16f, 1.4f, 0.5f, true, hex(0x7a7080));
            CK::wall(c, F, 0.343f, x0 + 0.02f, x0 + 0.12f, 0.6f, 1.2f, upper, 0.0f);
        }
        // The pot rises out of the back slope, which lies 1.3 m to 1.7 m up there.
        CK::block(c, 0.2f, 0.27f, -0.3f, -0.23f, 1.3f, 3.6f, POT);
    }
}

void twin_gabled_shop(B& b, B& c, int q) {
    const Color white = hex(0xf4f6f7), glass = hex(0xa6d6e8), yellow = hex(0xf6cc45),
                grey = hex(0xc0c4c8), green = hex(0x52c277);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, white);
    CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.04f, 0.6f, glass);
    if (q == CK::LOW) {
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.7f, 0.95f, yellow, 0.008f);
    } else {
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.7f, 0.95f, yellow, 0.008f);
        CK::wall(b, W, -0.5f, -0.5f, 0.5f, 0.7f, 0.95f, yellow, 0.008f);
        CK::wall(b, E, 0.5f, -0.5f, 0.5f, 0.7f, 0.95f, yellow, 0.008f);
        CK::vlines(b, F, 0.5f, -0.46f, 0.46f, 0.04f, 0.6f, 3, 0.014f, white, 0.016f);
        CK::wall(b, F, 0.5f, 0.06f, 0.32f, 0.0f, 0.52f, white, 0.018f);
        CK::wall(b, F, 0.5f, 0.08f, 0.3f, 0.0f, 0.5f, hex(0x6b8fa0), 0.02f);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.0f, 0.04f, SHOP_RED, 0.01f);
        CK::wall(b, W, -0.5f, -0.3f, 0.3f, 0.2f, 0.58f, glass);
        CK::wall(b, E, 0.5f, -0.3f, 0.3f, 0.2f, 0.58f, glass);
        CK::block(b, -0.47f, 0.47f, 0.5f, 0.56f, 0.62f, 0.655f, hex(0x4a82d6));
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.64f, 0.7f, SHOP_RED, 0.008f);
        CK::planter(b, -0.44f, 0.1f);
    }
    if (q >= CK::HIGH) {
        // Posts for the blue canopy box above. They stand at depth 0.535 to 0.555, inside the
        // canopy's 0.5 to 0.56, and end at 0.62, the height of its underside.
        for (const float x : {-0.44f, -0.15f, 0.15f, 0.44f})
            CK::block(b, x - 0.012f, x + 0.012f, 0.535f, 0.555f, 0.0f, 0.62f, grey);
        CK::vlines(b, W, -0.5f, -0.3f, 0.3f, 0.2f, 0.58f, 3, 0.012f, white, 0.016f);
        CK::vlines(b, E, 0.5f, -0.3f, 0.3f, 0.2f, 0.58f, 3, 0.012f, white, 0.016f);
        // The left edges of four panels, each 0.07 wide with a 0.05 gap. The last one ends at
        // 0.03, short of the door frame that begins at x 0.06.
        const float starts[4] = {-0.4f, -0.28f, -0.16f, -0.04f};
        for (int i = 0; i < 4; ++i)
            CK::wall(b, F, 0.5f, starts[i], starts[i] + 0.07f, 0.2f, 0.46f, i % 2 == 0 ? SHOP_RED : green,
                    0.012f);
        CK::hlines(b, F, 0.5f, -0.46f, 0.46f, 0.04f, 0.6f, 1, 0.014f, white, 0.016f);
        CK::bench(b, 0.36f, 0.14f);
    }
    // Two gables side by side, each over half the depth. Their ridges run along x at y -0.25 and
    // 0.25, with a valley at y 0. Each slope therefore rises its 1.6 over a depth of 0.25.
    c.roof(-0.5f, -0.5f, 1.0f, 0.5f, 0.0f, 1.6f, true, grey);
    c.roof(-0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 1.6f, true, grey);
    // The foot starts at 0, below the slope, which at y 0.43 to 0.46 is about 0.45 to 0.26 high.
    // The pole thus comes out of the roof without a gap, and the board continues from its top at
    // 3.0.
    CK::block(c, 0.36f, 0.39f, 0.43f, 0.46f, 0.0f, 3.0f, POLE);
    CK::block(c, 0.28f, 0.47f, 0.42f, 0.47f, 3.0f, 3.9f, SHOP_RED);
    if (q >= CK::HIGH) {
        // The box sits across the back ridge. The slope is 1.28 high at y -0.3 and about 1.15 at y
        // -0.18, so a base at 1.0 keeps the whole foot below the roof surface, and the top at 1.6
        // is level with the ridge.
        CK::block(c, 0.0f, 0.14f, -0.3f, -0.18f, 1.0f, 1.6f, POLE);
        // The rod beside the board's -x end, held to it by a short bracket.
        CK::block(c, 0.25f, 0.262f, 0.41f, 0.422f, 3.0f, 4.6f, POLE);
        CK::block(c, 0.262f, 0.28f, 0.41f, 0.422f, 3.86f, 3.9f, POLE);
    }
}

// --- offices (density 1) ----------------------------------------------------

void stone_office(B& b, B& c, int q) {
    const Color stone = hex(0xd6dade), glass = hex(0xa9dbe6), green = hex(0x4aa86a),
                blue = hex(0x7eb1d6), corner = hex(0xc3c7cb);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, stone);
    if (q == CK::LOW) {
        CK::wall(b, F, 0.5f, -0.45f, 0.45f, 0.03f, 0.17f, glass);
        CK::awning(b, -0.46f, 0.46f, 0.2f, 0.025f, 0.055f, green, green, 1, q);
        // Two panels with a gap from 0.58 to 0.62 stand in for the upper storeys. The +x wall gets
        // one panel over the whole range instead.
        CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.26f, 0.58f, blue);
        CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.62f, 0.94f, blue);
        CK::wall(b, E, 0.5f, -0.46f, 0.46f, 0.26f, 0.94f, blue);
    } else {
        CK::shopfront(b, -0.45f, 0.45f, 0.17f, glass, WHITE, 0.36f, green, 4, q);
        CK::awning(b, -0.46f, 0.46f, 0.2f, 0.025f, 0.055f, green, hex(0xf6f6ee), 6, q);
        // The ribbons, the front bars and the back panel share the range 0.26 to 0.94, and so do
        // the bars added at HIGH. Changing one range means changing them all, or the bars run past
        // the glass.
        CK::ribbons(b, 0.0f, 0.5f, 0.5f, 0.26f, 0.94f, 4, 0.62f, blue, q >= CK::HIGH);
        CK::vlines(b, F, 0.5f, -0.46f, 0.46f, 0.26f, 0.94f, 5, 0.012f, stone, 0.016f);
        CK::wall(b, BK, -0.5f, -0.46f, 0.46f, 0.26f, 0.94f, blue);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.22f, 0.25f, WHITE, 0.008f);
        CK::wall(b, F, 0.5f, -0.5f, -0.47f, 0.0f, 1.0f, corner);
        CK::wall(b, F, 0.5f, 0.47f, 0.5f, 0.0f, 1.0f, corner);
        CK::cornice(b, WHITE, 0.965f);
        CK::planter(b, -0.44f, 0.1f);
    }
    if (q >= CK::HIGH) {
        CK::vlines(b, W, -0.5f, -0.46f, 0.46f, 0.26f, 0.94f, 4, 0.012f, WHITE, 0.016f);
        CK::vlines(b, E, 0.5f, -0.46f, 0.46f, 0.26f, 0.94f, 4, 0.012f, WHITE, 0.016f);
        CK::hlines(b, F, 0.5f, -0.46f, 0.46f, 0.26f, 0.94f, 3, 0.01f, WHITE, 0.016f);
        CK::hlines(b, E, 0.5f, -0.46f, 0.46f, 0.26f, 0.94f, 3, 0.01f, WHITE, 0.016f);
        CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.04f, 0.16f, 3, 1, 0.6f, 0.8f, glass, WHITE);
        CK::planter(b, 0.36f, 0.1f);
    }
    CK::lip(c, corner, hex(0x9a9ea2), q);
    // This roof box appears at every level, a second one joins above LOW, and the fans and thin
    // parts come only at HIGH.
    CK::block(c, -0.35f, -0.1f, -0.3f, -0.1f, 0.5f, 2.3f, SHOP_PLANT);
    if (q > CK::LOW) CK::block(c, 0.2f, 0.38f, -0.4f, -0.22f, 0.5f, 3.1f, PLANT_2);
    if (q >= CK::HIGH) {
        CK::fan(c, 0.3f, -0.1f, 0.08f, 0.5f);
        CK::fan(c, -0.1f, 0.1f, 0.07f, 0.5f);
        CK::block(c, -0.45f, 0.45f, 0.45f, 0.462f, 0.5f, 1.4f, PLANT_3);
        CK::block(c, 0.01f, 0.022f, -0.45f, -0.438f, 0.5f, 4.0f, SHOP_RED);
    }
}

void sandstone_office(B& b, B& c, int q) {
    const Color sand = hex(0xf0dcae), shop = hex(0xa9d6e6), red = hex(0xe4574c),
                glass = hex(0x8fb4c9), light = hex(0xfff7e0);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, sand);
    // The shop glass and the red band are outside the branches because both levels of detail need
    // them on the front. The sides get their own red band only above LOW.
    CK::wall(b, F, 0.5f, -0.48f, 0.48f, 0.03f, 0.15f, shop);
    CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.81f, 0.93f, red);
    if (q == CK::LOW) {
        CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.26f, 0.74f, glass);
        CK::wall(b, E, 0.5f, -0.4f, 0.4f, 0.26f, 0.74f, glass);
    } else {
        const Color fr = at_high(q, light), sl = at_high(q, hex(0xe4cf9c));
        CK::vlines(b, F, 0.5f, -0.48f, 0.48f, 0.03f, 0.15f, 5, 0.014f, light, 0.016f);
        // The leaf is written before its frame, but its 0.02 against the frame's 0.018 puts it in
        // front. It is 0.02 narrower at either side and 0.015 lower, which leaves the frame
        // visible around it.
        CK::wall(b, F, 0.5f, -0.1f, 0.1f, 0.0f, 0.14f, hex(0x6c8c9a), 0.02f);
        CK::wall(b, F, 0.5f, -0.12f, 0.12f, 0.0f, 0.155f, light, 0.018f);
        CK::grid(b, F, 0.5f, -0.42f, 0.42f, 0.26f, 0.74f, 6, 3, 0.55f, 0.55f, glass, fr, sl);
        CK::grid(b, W, -0.5f, -0.4f, 0.4f, 0.26f, 0.74f, 4, 3, 0.5f, 0.55f, glass, fr, sl);
        CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.26f, 0.74f, 4, 3, 0.5f, 0.55f, glass, fr, sl);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.18f, 0.22f, light, 0.008f);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.78f, 0.81f, light, 0.012f);
        CK::wall(b, W, -0.5f, -0.5f, 0.5f, 0.81f, 0.93f, red, 0.008f);
        CK::wall(b, E, 0.5f, -0.5f, 0.5f, 0.81f, 0.93f, red, 0.008f);
        CK::cornice(b, light, 0.95f);
        CK::planter(b, -0.36f, 0.12f);
    }
    if (q >= CK::HIGH) {
        CK::grid(b, BK, -0.5f, -0.42f, 0.42f, 0.26f, 0.74f, 6, 3, 0.55f, 0.55f, glass);
        CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.04f, 0.16f, 4, 1, 0.6f, 0.8f, shop, light);
        CK::block(b, -0.2f, 0.2f, 0.5f, 0.55f, 0.18f, 0.21f, red);
        CK::block(b, -0.47f, -0.43f, 0.5f, 0.53f, 0.0f, 0.8f, light);
        CK::block(b, 0.43f, 0.47f, 0.5f, 0.53f, 0.0f, 0.8f, light);
        CK::planter(b, 0.24f, 0.12f);
    }
    CK::lip(c, hex(0xe6d3a2), hex(0xa4a7a9), q);
    CK::block(c, -0.25f, 0.25f, 0.4f, 0.46f, 0.5f, 1.8f, red);
    if (q > CK::LOW) CK::block(c, -0.2f, 0.1f, -0.3f, 0.0f, 0.5f, 2.0f, SHOP_PLANT);
    if (q >= CK::HIGH) {
        CK::fan(c, 0.25f, -0.2f, 0.08f, 0.5f);
        CK::block(c, -0.4f, -0.25f, -0.4f, -0.25f, 0.5f, 2.3f, PLANT_2);
        CK::block(c, 0.01f, 0.022f, -0.45f, -0.438f, 0.5f, 4.0f, red);
    }
}

void ribbon_office(B& b, B& c, int q) {
    const Color white = hex(0xe9edf0), trim = hex(0xc6cbd0);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, white);
    CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.02f, 0.14f, hex(0x7694b0));
    // Five ribbon rows are drawn even at LOW, unlike in the other offices. Only the last flag
    // changes with the detail level, so the building keeps its striped look at a distance.
    CK::ribbons(b, 0.0f, 0.5f, 0.5f, 0.2f, 0.96f, 5, 0.6f, hex(0x6fa6d6), q > CK::LOW);
    CK::wall(b, F, 0.5f, 0.38f, 0.45f, 0.0f, 1.0f, hex(0xf28d36), 0.014f);
    if (q > CK::LOW) {
        CK::vlines(b, F, 0.5f, -0.46f, 0.46f, 0.02f, 0.14f, 3, 0.014f, white, 0.016f);
        CK::vlines(b, F, 0.5f, -0.46f, 0.46f, 0.2f, 0.96f, 7, 0.012f, white, 0.016f);
        CK::block(b, -0.2f, 0.2f, 0.5f, 0.55f, 0.16f, 0.18f, trim);
        CK::cornice(b, trim, 0.965f);
        CK::planter(b, -0.44f, 0.1f);
    }
    if (q >= CK::HIGH) {
        CK::vlines(b, W, -0.5f, -0.46f, 0.46f, 0.2f, 0.96f, 5, 0.012f, white, 0.016f);
        CK::vlines(b, E, 0.5f, -0.46f, 0.46f, 0.2f, 0.96f, 5, 0.012f, white, 0.016f);
        CK::vlines(b, BK, -0.5f, -0.46f, 0.46f, 0.2f, 0.96f, 7, 0.012f, white, 0.016f);
        CK::hlines(b, F, 0.5f, -0.46f, 0.46f, 0.02f, 0.14f, 1, 0.012f, white, 0.016f);
        CK::planter(b, 0.2f, 0.1f);
        CK::bench(b, -0.1f, 0.16f);
    }
    CK::lip(c, trim, hex(0x9aa0a6), q);
    // The block stands on the corner at x 0.5 and y -0.5, flush with the east and back walls. It
    // starts at 0 so that its outer faces carry on from the walls, while the boxes further in
    // start at 0.5.
    CK::block(c, 0.2f, 0.5f, -0.5f, -0.2f, 0.0f, 3.0f, hex(0xd6dade));
    if (q > CK::LOW) CK::block(c, -0.4f, -0.1f, -0.3f, -0.1f, 0.5f, 1.9f, PLANT_2);
    if (q >= CK::HIGH) {
        CK::fan(c, -0.1f, 0.2f, 0.08f, 0.5f);
        CK::fan(c, 0.0f, -0.1f, 0.08f, 0.5f);
        CK::block(c, -0.45f, 0.45f, 0.45f, 0.462f, 0.5f, 1.4f, hex(0x9aa0a6));
        // The thin red mast starts at 3.0, the top of the corner block, and stands near the middle
        // of it. It would float or sink if that block's height changed.
        CK::block(c, 0.35f, 0.362f, -0.35f, -0.338f, 3.0f, 7.0f, SHOP_RED);
    }
}

void brick_office(B& b, B& c, int q) {
    const Color brick = hex(0xd68068), glass = hex(0x7ea2ba), light = hex(0xe0b4a0),
                dark = hex(0x6a6f76), roofs = hex(0x8a9097), flue = hex(0xa56a50),
                chimney = hex(0xa5543f);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, brick);
    CK::wall(b, F, 0.5f, -0.1f, 0.18f, 0.0f, 0.15f, hex(0xe8b13a), 0.02f);
    if (q == CK::LOW) {
        CK::wall(b, F, 0.5f, -0.43f, 0.43f, 0.26f, 0.92f, glass);
        CK::wall(b, E, 0.5f, -0.4f, 0.4f, 0.26f, 0.92f, glass);
    } else {
        const Color fr = at_high(q, hex(0xe8c8b0)), sl = at_high(q, hex(0xc9a890));
        CK::grid(b, F, 0.5f, -0.43f, 0.43f, 0.26f, 0.92f, 4, 2, 0.55f, 0.42f, glass, fr, sl);
        CK::grid(b, W, -0.5f, -0.4f, 0.4f, 0.26f, 0.92f, 3, 2, 0.55f, 0.42f, glass, fr, sl);
        CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.26f, 0.92f, 3, 2, 0.55f, 0.42f, glass, fr, sl);
        CK::wall(b, F, 0.5f, -0.43f, 0.43f, 0.04f, 0.16f, glass);
        CK::vlines(b, F, 0.5f, -0.43f, 0.43f, 0.04f, 0.16f, 3, 0.012f, light, 0.014f);
        CK::wall(b, F, 0.5f, -0.12f, 0.2f, 0.0f, 0.16f, hex(0xc9892a), 0.018f);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.49f, 0.51f, light, 0.008f);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.94f, 0.98f, light, 0.008f);
        CK::planter(b, -0.45f, 0.12f);
    }
    if (q >= CK::HIGH) {
        CK::grid(b, BK, -0.5f, -0.43f, 0.43f, 0.26f, 0.92f, 4, 2, 0.55f, 0.42f, glass);
        // Both strips lie around 0.59, the middle of the window range 0.26 to 0.92, and so pass
        // between the two rows of windows on the front and the +x side.
        CK::wall(b, F, 0.5f, -0.43f, 0.43f, 0.583f, 0.597f, light, 0.012f);
        CK::wall(b, E, 0.5f, -0.4f, 0.4f, 0.583f, 0.597f, light, 0.012f);
        CK::block(b, -0.2f, 0.2f, 0.5f, 0.54f, 0.17f, 0.19f, dark);
        CK::planter(b, 0.3f, 0.12f);
        CK::bench(b, 0.4f, 0.14f);
    }
    // LOW has its own complete roof and returns, because the fuller version lifts everything by a
    // 0.4 high base block. The parts must not be mixed: here the roofs and the chimney start at 0,
    // there at 0.4.
    if (q == CK::LOW) {
        c.roof(-0.5f, -0.5f, 1.0f, 0.5f, 0.0f, 2.2f, true, roofs);
        c.roof(-0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 2.2f, true, roofs);
        c.frustum(0.3f, -0.25f, 0.07f, 0.07f, 0.0f, 3.0f, 6, flue);
        CK::block(c, -0.35f, -0.29f, -0.3f, -0.24f, 0.0f, 4.5f, chimney);
        return;
    }
    // This slab fills the space from 0 to 0.4 under the two gables. The chimney below keeps its
    // length of 4.5 and is only moved up, from 0 to 4.5 at LOW to 0.4 to 4.9 here.
    CK::block(c, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.4f, hex(0xd6c3b0));
    c.roof(-0.5f, -0.5f, 1.0f, 0.5f, 0.4f, 2.2f, true, roofs);
    c.roof(-0.5f, 0.0f, 1.0f, 0.5f, 0.4f, 2.2f, true, roofs);
    // The fifth and sixth numbers are base and height, so the drum runs from 2.4 to 5.4. Its
    // centre is over the back ridge at y -0.25, which is 0.4 + 2.2 = 2.6 high, so the drum meets
    // the ridge even between LOW and HIGH, where it has no legs.
    c.frustum(0.3f, -0.25f, 0.07f, 0.07f, 2.4f, 3.0f, 8, flue);
    CK::block(c, -0.35f, -0.29f, -0.3f, -0.24f, 0.4f, 4.9f, chimney);
    if (q >= CK::HIGH) {
        // Four legs placed 0.05 from the drum's centre (0.3, -0.25) in both directions. That is
        // about 0.071 along the diagonal, close to the drum's radius of 0.07, and they end at 2.4,
        // where the drum begins.
        for (const glm::vec2 p : {glm::vec2(0.25f, -0.3f), glm::vec2(0.35f, -0.3f),
                                  glm::vec2(0.25f, -0.2f), glm::vec2(0.35f, -0.2f)})
            CK::block(c, p.x - 0.006f, p.x + 0.006f, p.y - 0.006f, p.y + 0.006f, 0.4f, 2.4f, dark);
        CK::block(c, 0.38f, 0.39f, -0.25f, -0.24f, 0.4f, 4.4f, dark);
    }
}

void teal_office(B& b, B& c, int q) {
    const Color teal = hex(0x63c9c2), glass = hex(0xb4e6ea), line = hex(0xf4fbfa),
                trim = hex(0xd6dfdf);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, teal);
    if (q == CK::LOW) {
        CK::wall(b, F, 0.5f, -0.45f, 0.45f, 0.03f, 0.17f, glass);
        // LOW keeps only the horizontal lines, wider than in the full version (0.03 against 0.022)
        // and four instead of five, on the front and the +x side.
        CK::hlines(b, F, 0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 4, 0.03f, line, 0.012f);
        CK::hlines(b, E, 0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 4, 0.03f, line, 0.012f);
    } else {
        CK::shopfront(b, -0.45f, 0.45f, 0.17f, glass, WHITE, -0.36f, hex(0xf08d3a), 3, q);
        CK::hlines(b, F, 0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 5, 0.022f, line, 0.01f);
        CK::hlines(b, W, -0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 5, 0.022f, line, 0.01f);
        CK::hlines(b, E, 0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 5, 0.022f, line, 0.01f);
        CK::vlines(b, F, 0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 6, 0.016f, line, 0.014f);
        CK::vlines(b, W, -0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 3, 0.016f, line, 0.014f);
        CK::vlines(b, E, 0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 3, 0.016f, line, 0.014f);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.17f, 0.2f, WHITE, 0.012f);
        CK::cornice(b, WHITE, 0.965f);
        CK::planter(b, -0.2f, 0.12f);
    }
    if (q >= CK::HIGH) {
        // The finer bars reach out only 0.012, between the horizontal lines at 0.01 and the main
        // bars at 0.014. Where a fine bar meets a main one, the wider main bar stays in front.
        CK::vlines(b, F, 0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 12, 0.008f, line, 0.012f);
        CK::vlines(b, W, -0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 8, 0.008f, line, 0.012f);
        CK::vlines(b, E, 0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 8, 0.008f, line, 0.012f);
        CK::hlines(b, BK, -0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 5, 0.022f, line, 0.01f);
        CK::vlines(b, BK, -0.5f, -0.5f, 0.5f, 0.2f, 1.0f, 6, 0.016f, line, 0.014f);
        CK::block(b, -0.2f, 0.2f, 0.5f, 0.55f, 0.19f, 0.21f, trim);
        CK::planter(b, 0.3f, 0.12f);
    }
    CK::lip(c, hex(0xf1f5f5), hex(0x8fb0b0), q);
    CK::block(c, -0.4f, -0.05f, -0.35f, -0.05f, 0.5f, 2.1f, trim);
    if (q > CK::LOW) CK::block(c, 0.15f, 0.45f, 0.2f, 0.4f, 0.5f, 1.4f, hex(0xb9e3e0));
    if (q >= CK::HIGH) {
        CK::fan(c, 0.3f, -0.1f, 0.07f, 0.5f);
        CK::fan(c, -0.1f, 0.2f, 0.07f, 0.5f);
        CK::block(c, -0.45f, 0.45f, 0.45f, 0.462f, 0.5f, 1.4f, hex(0x9fc0c0));
    }
}

void arcade_office(B& b, B& c, int q) {
    const Color sand = hex(0xf0dca4), dark = hex(0x8a6a5c), glass = hex(0x5d9a82),
                light = hex(0xfff7e4), corner = hex(0xd6bf84);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, sand);
    if (q == CK::LOW) {
        CK::wall(b, F, 0.5f, -0.45f, 0.45f, 0.0f, 0.15f, dark);
        CK::wall(b, F, 0.5f, -0.42f, 0.42f, 0.26f, 0.58f, glass);
        CK::wall(b, F, 0.5f, -0.42f, 0.42f, 0.62f, 0.92f, glass);
        CK::wall(b, E, 0.5f, -0.4f, 0.4f, 0.26f, 0.92f, glass);
    } else {
        const Color fr = at_high(q, light), sl = at_high(q, corner);
        // Five openings 0.2 apart. Each is a light panel 0.15 wide and 0.16 high with a dark one
        // 0.13 wide and 0.15 high in front, at 0.014 against 0.01, so a light border of 0.01 is
        // left at the sides and top.
        for (const float x : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
            CK::wall(b, F, 0.5f, x - 0.075f, x + 0.075f, 0.0f, 0.16f, light, 0.01f);
            CK::wall(b, F, 0.5f, x - 0.065f, x + 0.065f, 0.0f, 0.15f, dark, 0.014f);
        }
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.17f, 0.2f, light, 0.008f);
        CK::grid(b, F, 0.5f, -0.42f, 0.42f, 0.26f, 0.92f, 5, 3, 0.5f, 0.5f, glass, fr, sl);
        CK::grid(b, W, -0.5f, -0.4f, 0.4f, 0.26f, 0.92f, 3, 3, 0.5f, 0.5f, glass, fr, sl);
        CK::grid(b, E, 0.5f, -0.4f, 0.4f, 0.26f, 0.92f, 3, 3, 0.5f, 0.5f, glass, fr, sl);
        CK::wall(b, E, 0.5f, -0.4f, 0.4f, 0.0f, 0.15f, dark);
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.95f, 0.99f, light, 0.008f);
        CK::wall(b, F, 0.5f, -0.5f, -0.47f, 0.0f, 0.99f, corner);
        CK::wall(b, F, 0.5f, 0.47f, 0.5f, 0.0f, 0.99f, corner);
        CK::cornice(b, light, 0.96f);
        CK::planter(b, -0.48f, 0.1f);
    }
    if (q >= CK::HIGH) {
        CK::grid(b, BK, -0.5f, -0.42f, 0.42f, 0.26f, 0.92f, 5, 3, 0.5f, 0.5f, glass);
        // The step of 0.168 is the front grid's width of 0.84 divided by its five columns, and the
        // values are the column centres. They are written out by hand, so a change of the grid's
        // range or column count needs a new list.
        for (const float col : {-0.336f, -0.168f, 0.0f, 0.168f, 0.336f})
            CK::block(b, col - 0.05f, col - 0.02f, 0.5f, 0.51f, 0.4f, 0.6f, hex(0x78ab94));
        for (const float x0 : {-0.15f, 0.0f, 0.15f})
            CK::block(b, x0, x0 + 0.1f, 0.5f, 0.52f, 0.27f, 0.295f, hex(0x6a7078));
        CK::planter(b, 0.38f, 0.1f);
    }
    // One gable over the full plan with its ridge along x at y 0, 3.0 high, so a slope gains 6 per
    // unit of depth. The chimneys that start at 0 pass through it and show only from the slope
    // upwards.
    c.roof(-0.5f, -0.5f, 1.0f, 1.0f, 0.0f, 3.0f, true, hex(0xcf6b48));
    CK::block(c, 0.2f, 0.27f, -0.2f, -0.13f, 0.0f, 4.2f, CHIMNEY);
    if (q > CK::LOW) CK::block(c, -0.5f, 0.5f, 0.0f, 0.012f, 3.0f, 3.25f, hex(0xa8502f));
    if (q >= CK::HIGH) {
        CK::block(c, -0.3f, -0.23f, -0.35f, -0.28f, 0.0f, 3.2f, CHIMNEY);
        // Its foot in the front slope, which lies 0.8 m to 1.2 m up there.
        CK::block(c, 0.3f, 0.37f, 0.3f, 0.37f, 0.8f, 3.0f, CHIMNEY);
    }
}

// --- towers (any other density) ----------------------------------------------

// The podium's HIGH furniture shared by the towers: a door canopy, planters
// at x -0.46 and 0.36 and (when bench_w is above 0) a bench.
void podium_front(B& b, float canopy_h, float canopy_d, const Color& canopy, float bench_x,
                  float bench_w) {
    // The canopy is a plate 0.012 thick and 0.4 wide that projects canopy_d from the front plane
    // at y 0.5. The caller's podium must therefore have its front at 0.5, and canopy_h is a body
    // height between 0 and 1.
    CK::block(b, -0.2f, 0.2f, 0.5f, 0.5f + canopy_d, canopy_h, canopy_h + 0.012f, canopy);
    CK::planter(b, -0.46f, 0.1f);
    CK::planter(b, 0.36f, 0.1f);
    // stepped_tower passes a width of 0 and gets no bench; bench_x is then ignored.
    if (bench_w > 0.0f) CK::bench(b, bench_x, bench_w);
}

// A box 0.012 thick standing on the roof along one edge, 1.0 m high from base.
void screen(B& c, float x0, float x1, float y0, float y1, float base, const Color& col) {
    CK::block(c, x0, x1, y0, y1, base, base + 1.0f, col);
}

// The tower is a podium over the full plan up to 0.14 and a narrower shaft of half size 0.4 above
// it. Parts on the shaft use 0.4 as their plane and parts on the podium 0.5, so the plane tells
// which of the two a line belongs to.
void glass_tower(B& b, B& c, int q) {
    const Color light = hex(0xeef3f8), shop = hex(0x8bb4cf);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.14f, hex(0xddd7ca));
    CK::block(b, -0.4f, 0.4f, -0.4f, 0.4f, 0.14f, 1.0f, hex(0x6c9fd6));
    if (q == CK::LOW) {
        CK::ribbons(b, 0.0f, 0.4f, 0.4f, 0.17f, 0.99f, 3, 0.8f, hex(0xa4cbf0), false);
    } else {
        CK::wall(b, F, 0.5f, -0.44f, 0.44f, 0.02f, 0.12f, shop);
        CK::wall(b, F, 0.5f, -0.44f, 0.44f, 0.12f, 0.14f, light, 0.012f);
        // The ribbons cover the same 0.17 to 0.99 as at LOW, but with eight rows in place of three
        // and a little less glass per row.
        CK::ribbons(b, 0.0f, 0.4f, 0.4f, 0.17f, 0.99f, 8, 0.7f, hex(0xa4cbf0), false);
        CK::vlines(b, F, 0.4f, -0.38f, 0.38f, 0.16f, 1.0f, 7, 0.018f, light, 0.016f);
        CK::vlines(b, W, -0.4f, -0.38f, 0.38f, 0.16f, 1.0f, 5, 0.018f, light, 0.016f);
        CK::vlines(b, E, 0.4f, -0.38f, 0.38f, 0.16f, 1.0f, 5, 0.018f, light, 0.016f);
        CK::cornice(b, light, 0.97f, 0.4f, 0.4f);
    }
    if (q >= CK::HIGH) {
        CK::vlines(b, BK, -0.4f, -0.38f, 0.38f, 0.16f, 1.0f, 7, 0.018f, light, 0.016f);
        CK::hlines(b, F, 0.4f, -0.38f, 0.38f, 0.16f, 1.0f, 8, 0.012f, light, 0.014f);
        // The last argument repeats the podium's top, 0.14, and the two 0.5 values its half size,
        // against 0.4 for the shaft's own cornice above. Keep them in step with the first block.
        CK::cornice(b, hex(0xccd6df), 0.0f, 0.5f, 0.5f, 0.14f);
        CK::vlines(b, F, 0.5f, -0.44f, 0.44f, 0.02f, 0.12f, 6, 0.012f, light, 0.016f);
        podium_front(b, 0.1f, 0.06f, hex(0xc3ccd4), 0.0f, 0.14f);
        CK::grid(b, W, -0.5f, -0.44f, 0.44f, 0.02f, 0.12f, 5, 1, 0.7f, 0.8f, shop, light);
        CK::grid(b, E, 0.5f, -0.44f, 0.44f, 0.02f, 0.12f, 5, 1, 0.7f, 0.8f, shop, light);
    }
    CK::lip(c, hex(0xdfe6ec), hex(0xa4abb0), q, 0.4f, 0.4f);
    CK::block(c, -0.25f, 0.25f, -0.25f, 0.25f, 0.5f, 4.5f, hex(0x8bb4e0));
    // At LOW the mast is one flat strip facing the front, starting at 4.5 on the box below it. The
    // return skips the plate at 4.5 to 5.0 that the full mast needs as its foot.
    if (q == CK::LOW) {
        CK::wall(c, F, 0.0f, -0.02f, 0.02f, 4.5f, 12.0f, SHOP_RED, 0.0f);
        return;
    }
    CK::block(c, -0.2f, 0.2f, -0.2f, 0.2f, 4.5f, 5.0f, light);
    CK::block(c, -0.012f, 0.012f, -0.012f, 0.012f, 5.0f, 14.0f, SHOP_RED);
    if (q >= CK::HIGH) {
        const Color scr = hex(0x9aa6b0);
        CK::block(c, -0.22f, 0.22f, -0.22f, 0.22f, 5.0f, 5.3f, hex(0x5f86b8));
        CK::fan(c, -0.3f, 0.1f, 0.07f, 0.5f);
        CK::fan(c, 0.3f, -0.2f, 0.07f, 0.5f);
        CK::block(c, 0.2f, 0.35f, 0.15f, 0.3f, 0.5f, 1.7f, hex(0xc3ccd4));
        // The three screens run just inside the shaft's edge of 0.4, at the front, west and east.
        // The back has none.
        screen(c, -0.38f, 0.38f, 0.37f, 0.382f, 0.5f, scr);
        screen(c, -0.38f, -0.368f, -0.38f, 0.38f, 0.5f, scr);
        screen(c, 0.37f, 0.382f, -0.38f, 0.38f, 0.5f, scr);
        CK::block(c, -0.08f, 0.08f, -0.012f, 0.0f, 8.0f, 8.2f, SHOP_RED);
        CK::block(c, -0.012f, 0.0f, -0.08f, 0.08f, 10.0f, 10.2f, SHOP_RED);
    }
}

void green_slab(B& b, B& c, int q) {
    const Color shop = hex(0x8cc4a8), light = hex(0xf4f9f6), white = hex(0xf4f6f4),
                yellow = hex(0xe8b83a);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.12f, hex(0xe2d8c4));
    // The slab is wide but shallow, 0.46 by 0.28 in half sizes. Calls for its walls therefore use
    // 0.28 with F and BK but 0.46 with W and E, and the cornice and lip take both values in that
    // order.
    CK::block(b, -0.46f, 0.46f, -0.28f, 0.28f, 0.12f, 1.0f, hex(0x74c9a4));
    CK::wall(b, F, 0.5f, -0.44f, 0.44f, 0.02f, 0.1f, shop);
    if (q == CK::LOW) {
        CK::ribbons(b, 0.0f, 0.46f, 0.28f, 0.15f, 0.99f, 3, 0.8f, hex(0xa6e4c8), false);
    } else {
        CK::ribbons(b, 0.0f, 0.46f, 0.28f, 0.15f, 0.99f, 9, 0.62f, hex(0xa6e4c8), true);
        CK::wall(b, F, 0.28f, -0.1f, 0.1f, 0.12f, 0.3f, light, 0.014f);
        CK::cornice(b, light, 0.97f, 0.46f, 0.28f);
    }
    if (q >= CK::HIGH) {
        CK::vlines(b, F, 0.28f, -0.44f, 0.44f, 0.15f, 0.99f, 9, 0.012f, light, 0.016f);
        CK::vlines(b, BK, -0.28f, -0.44f, 0.44f, 0.15f, 0.99f, 9, 0.012f, light, 0.016f);
        CK::vlines(b, W, -0.46f, -0.24f, 0.24f, 0.15f, 0.99f, 3, 0.012f, light, 0.016f);
        CK::vlines(b, E, 0.46f, -0.24f, 0.24f, 0.15f, 0.99f, 3, 0.012f, light, 0.016f);
        CK::grid(b, F, 0.5f, -0.44f, 0.44f, 0.02f, 0.1f, 6, 1, 0.8f, 0.8f, shop, light);
        CK::cornice(b, hex(0xc8dcd0), 0.0f, 0.5f, 0.5f, 0.12f);
        podium_front(b, 0.1f, 0.06f, hex(0xc3d4ca), 0.15f, 0.14f);
    }
    CK::lip(c, hex(0xe6f0ea), hex(0xa8b3ad), q, 0.46f, 0.28f);
    // The discs share one centre and lie 0.02 apart, at 0.6, 0.62 and at HIGH 0.64. Two of them at
    // the same height would share a plane and flicker, so a further disc needs a height of its
    // own. LOW saves triangles with 6 sides instead of 10.
    c.disc(-0.15f, 0.0f, 0.17f, 0.6f, q == CK::LOW ? 6 : 10, white);
    CK::block(c, 0.15f, 0.4f, -0.2f, 0.05f, 0.5f, 2.5f, hex(0xc3cdc8));
    if (q == CK::LOW) return;
    c.disc(-0.15f, 0.0f, 0.11f, 0.62f, 10, yellow);
    CK::block(c, 0.2f, 0.38f, 0.0f, 0.15f, 0.5f, 1.7f, hex(0xaab4af));
    if (q >= CK::HIGH) {
        c.disc(-0.15f, 0.0f, 0.14f, 0.64f, 10, white);
        // Three bars form a letter H: two uprights along y and a crossbar that spans from the
        // outer edge of one to that of the other. They start at 0.66, just above the top disc at
        // 0.64.
        CK::block(c, -0.19f, -0.17f, -0.05f, 0.05f, 0.66f, 0.71f, yellow);
        CK::block(c, -0.11f, -0.09f, -0.05f, 0.05f, 0.66f, 0.71f, yellow);
        CK::block(c, -0.19f, -0.09f, -0.01f, 0.01f, 0.66f, 0.71f, yellow);
        CK::fan(c, 0.3f, 0.15f, 0.06f, 0.5f);
        CK::block(c, -0.44f, 0.44f, 0.25f, 0.262f, 0.5f, 1.5f, hex(0x9ab0a4));
        CK::block(c, -0.44f, 0.44f, -0.26f, -0.248f, 0.5f, 1.5f, hex(0x9ab0a4));
        CK::block(c, 0.4f, 0.412f, -0.012f, 0.0f, 0.5f, 6.5f, SHOP_RED);
        CK::block(c, 0.36f, 0.372f, -0.012f, 0.0f, 0.5f, 4.5f, hex(0xc3cdc8));
    }
}

void stepped_tower(B& b, B& c, int q) {
    const Color brown = hex(0xc28e60), shop = hex(0x8b6a4e), glass = hex(0xebc994),
                light = hex(0xebd0aa);
    // Three blocks stand on each other, with half sizes 0.5, 0.43 and 0.35 and joints at 0.3 and
    // 0.65. The same numbers come back in the ribbons, the tiers table and the cornices below, so
    // a new step height has to be changed in all of them.
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.3f, brown);
    CK::block(b, -0.43f, 0.43f, -0.43f, 0.43f, 0.3f, 0.65f, brown);
    CK::block(b, -0.35f, 0.35f, -0.35f, 0.35f, 0.65f, 1.0f, brown);
    CK::wall(b, F, 0.5f, -0.44f, 0.44f, 0.02f, 0.1f, shop);
    if (q == CK::LOW) {
        CK::ribbons(b, 0.0f, 0.5f, 0.5f, 0.12f, 0.28f, 1, 0.8f, glass, false);
        CK::ribbons(b, 0.0f, 0.43f, 0.43f, 0.33f, 0.62f, 1, 0.7f, glass, false);
        CK::ribbons(b, 0.0f, 0.35f, 0.35f, 0.68f, 0.97f, 1, 0.7f, glass, false);
    } else {
        CK::ribbons(b, 0.0f, 0.5f, 0.5f, 0.12f, 0.28f, 2, 0.6f, glass, false);
        CK::ribbons(b, 0.0f, 0.43f, 0.43f, 0.33f, 0.62f, 3, 0.62f, glass, false);
        CK::ribbons(b, 0.0f, 0.35f, 0.35f, 0.68f, 0.97f, 3, 0.62f, glass, true);
        // The mullions of each block: its half size, their range, count and width.
        struct Tier { float e, a, h0, h1; int n; float w; };
        // Each row matches the ribbon call for its block: 0.12 to 0.28, 0.33 to 0.62 and 0.68 to
        // 0.97. The range a stays below the half size e, so the bars end before the corners.
        const Tier tiers[3] = {{0.5f, 0.44f, 0.12f, 0.28f, 3, 0.02f},
                               {0.43f, 0.38f, 0.33f, 0.62f, 5, 0.016f},
                               {0.35f, 0.3f, 0.68f, 0.97f, 5, 0.016f}};
        // Above LOW the front bars are drawn for the three blocks; HIGH repeats them on the sides,
        // where the west plane is the negated half size. The back gets no bars.
        for (const Tier& t : tiers) {
            CK::vlines(b, F, t.e, -t.a, t.a, t.h0, t.h1, t.n, t.w, light, 0.016f);
            if (q >= CK::HIGH) {
                CK::vlines(b, W, -t.e, -t.a, t.a, t.h0, t.h1, t.n, t.w, light, 0.016f);
                CK::vlines(b, E, t.e, -t.a, t.a, t.h0, t.h1, t.n, t.w, light, 0.016f);
            }
        }
        CK::cornice(b, light, 0.97f, 0.35f, 0.35f);
    }
    if (q >= CK::HIGH) {
        // These two cornices mark the ledges, with half sizes and tops taken from the lower and
        // middle blocks. The top block has its own at 0.97 above.
        CK::cornice(b, light, 0.0f, 0.5f, 0.5f, 0.3f);
        CK::cornice(b, light, 0.0f, 0.43f, 0.43f, 0.65f);
        CK::grid(b, F, 0.5f, -0.44f, 0.44f, 0.02f, 0.1f, 5, 1, 0.7f, 0.8f, shop, light);
        podium_front(b, 0.1f, 0.06f, light, 0.0f, 0.0f);
    }
    CK::lip(c, hex(0xe2c8a0), hex(0xa58a6a), q, 0.35f, 0.35f);
    // Four sides, a radius going from 0.2 to 0, a base at 0.5 and a height of 5.0 make a pyramid
    // with its tip at 5.5. That is where the mast in the next call begins.
    c.frustum(0.0f, 0.0f, 0.2f, 0.0f, 0.5f, 5.0f, 4, hex(0x9f7650),
              std::numbers::pi_v<float> / 4.0f);
    if (q > CK::LOW) CK::block(c, -0.012f, 0.012f, -0.012f, 0.012f, 5.5f, 11.5f, hex(0xf0d26a));
    if (q >= CK::HIGH) {
        CK::fan(c, 0.25f, 0.2f, 0.05f, 0.5f);
        CK::block(c, -0.3f, -0.2f, -0.3f, -0.2f, 0.5f, 1.9f, hex(0xc3a07a));
        CK::block(c, 0.2f, 0.3f, -0.3f, -0.2f, 0.5f, 1.5f, hex(0xc3a07a));
    }
}

void slot_tower(B& b, B& c, int q) {
    const Color white = hex(0xeef0f2), slot = hex(0x6f8ea8), grey = hex(0xc3c8cc),
                orange = hex(0xf08d3a), bars = hex(0xdde1e4);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 1.0f, white);
    CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.02f, 0.08f, hex(0x8aa3b4));
    if (q == CK::LOW) {
        // LOW shows half as many front slots, 0.24 apart and 0.1 wide, and a single panel for the
        // +x side.
        for (const float x : {-0.36f, -0.12f, 0.12f, 0.36f})
            CK::wall(b, F, 0.5f, x - 0.05f, x + 0.05f, 0.1f, 0.96f, slot);
        CK::wall(b, E, 0.5f, -0.4f, 0.4f, 0.1f, 0.96f, slot);
    } else {
        // Eight slots 0.12 apart with centres from -0.42 to 0.42. Each is 0.06 wide, so slot and
        // wall between them have equal widths. The side walls below use six slots, 0.16 apart and
        // 0.08 wide, again as wide as the gaps.
        for (int i = 0; i < 8; ++i) {
            const float x = -0.42f + 0.12f * static_cast<float>(i);
            CK::wall(b, F, 0.5f, x - 0.03f, x + 0.03f, 0.1f, 0.96f, slot);
        }
        for (int i = 0; i < 6; ++i) {
            const float y = -0.4f + 0.16f * static_cast<float>(i);
            CK::wall(b, W, -0.5f, y - 0.04f, y + 0.04f, 0.1f, 0.96f, slot);
            CK::wall(b, E, 0.5f, y - 0.04f, y + 0.04f, 0.1f, 0.96f, slot);
        }
        CK::wall(b, F, 0.5f, -0.5f, 0.5f, 0.0f, 0.03f, orange, 0.012f);
        CK::cornice(b, grey, 0.97f);
    }
    if (q >= CK::HIGH) {
        CK::hlines(b, F, 0.5f, -0.46f, 0.46f, 0.1f, 0.96f, 9, 0.012f, bars, 0.014f);
        CK::hlines(b, W, -0.5f, -0.4f, 0.4f, 0.1f, 0.96f, 9, 0.012f, bars, 0.014f);
        CK::hlines(b, E, 0.5f, -0.4f, 0.4f, 0.1f, 0.96f, 9, 0.012f, bars, 0.014f);
        for (int i = 0; i < 8; ++i) {
            const float x = -0.42f + 0.12f * static_cast<float>(i);
            // A sill at the foot of each front slot, from the same centres as the slot loop above,
            // so both formulas must change together. It is 0.015 wider than the slot on either
            // side, which leaves 0.03 between neighbours.
            CK::wall(b, F, 0.5f, x - 0.045f, x + 0.045f, 0.1f, 0.105f, grey, 0.012f);
        }
        for (int i = 0; i < 6; ++i) {
            const float x = -0.4f + 0.16f * static_cast<float>(i);
            CK::wall(b, BK, -0.5f, x - 0.04f, x + 0.04f, 0.1f, 0.96f, slot);
        }
        CK::cornice(b, grey, 0.0f, 0.5f, 0.5f, 0.08f);
        // The canopy is 0.5 wide, against the 0.4 that podium_front would give, so this tower
        // places its canopy, planters and bench itself. The planters use the same positions as
        // there.
        CK::block(b, -0.25f, 0.25f, 0.5f, 0.56f, 0.075f, 0.087f, orange);
        CK::planter(b, -0.46f, 0.1f);
        CK::planter(b, 0.36f, 0.1f);
        CK::bench(b, -0.1f, 0.16f);
    }
    CK::lip(c, bars, hex(0xa3a8ac), q);
    CK::block(c, -0.4f, 0.1f, -0.35f, 0.1f, 0.5f, 3.5f, hex(0xcfd4d8));
    if (q > CK::LOW) {
        CK::block(c, 0.25f, 0.4f, -0.3f, -0.15f, 0.5f, 2.1f, PLANT_2);
        CK::block(c, 0.25f, 0.4f, 0.05f, 0.2f, 0.5f, 1.7f, PLANT_2);
    }
    if (q >= CK::HIGH) {
        CK::fan(c, 0.3f, -0.05f, 0.06f, 0.5f);
        screen(c, -0.4f, 0.1f, -0.35f, -0.338f, 3.5f, hex(0xa3a8ac));
        screen(c, -0.4f, 0.1f, 0.1f, 0.112f, 3.5f, hex(0xa3a8ac));
        // The mast starts at 3.5, the top of the large roof box, as do the two screens.
        CK::block(c, -0.012f, 0.0f, -0.012f, 0.0f, 3.5f, 10.5f, SHOP_RED);
        CK::block(c, 0.4f, 0.44f, -0.45f, -0.41f, 0.5f, 2.5f, hex(0xb4babe));
    }
}

void twin_blocks(B& b, B& c, int q) {
    const Color tall_glass = hex(0xa0e1ea), low_glass = hex(0xb4c6e0), shop = hex(0x7fb0b8),
                bridge = hex(0xe6eaec), fin = hex(0xe6f4f6), slab = hex(0xc5d8dc);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.12f, hex(0xd9d6cc));
    CK::block(b, -0.45f, -0.05f, -0.3f, 0.3f, 0.12f, 1.0f, hex(0x55bdc9));
    CK::block(b, 0.05f, 0.45f, -0.3f, 0.3f, 0.12f, 0.78f, hex(0x7e98ba));
    CK::wall(b, F, 0.5f, -0.44f, 0.44f, 0.02f, 0.1f, shop);
    // The bridge fills the gap from x -0.05 to 0.05 exactly, so its ends touch the inner walls of
    // both blocks. It lies at 0.5 to 0.57, below the lower block's top at 0.78.
    if (q > CK::LOW) CK::block(b, -0.05f, 0.05f, -0.1f, 0.1f, 0.5f, 0.57f, bridge);
    // The taller block gets more rows than the lower one above LOW, 8 against 6, since its glass
    // runs up to 0.99 and the other's stops at 0.77.
    const int tall_rows = q == CK::LOW ? 2 : 8, low_rows = q == CK::LOW ? 2 : 6;
    const float fill = q == CK::LOW ? 0.8f : 0.6f;
    CK::ribbons(b, -0.25f, 0.2f, 0.3f, 0.16f, 0.99f, tall_rows, fill, tall_glass, false);
    CK::ribbons(b, 0.25f, 0.2f, 0.3f, 0.16f, 0.77f, low_rows, fill, low_glass, false);
    if (q >= CK::HIGH) {
        CK::vlines(b, F, 0.3f, -0.45f, -0.05f, 0.16f, 0.99f, 6, 0.012f, fin, 0.016f);
        CK::vlines(b, F, 0.3f, 0.05f, 0.45f, 0.16f, 0.77f, 6, 0.012f, hex(0xeef2f8), 0.016f);
        // Glass strips on the two walls that face each other over the gap: the tall block's east
        // wall at x -0.05 and the low block's west wall at 0.05. They are 0.06 wide with gaps of
        // 0.04, the first from y -0.26 to -0.2 and the last from 0.14 to 0.2.
        for (int i = 0; i < 5; ++i) {
            const float y0 = -0.26f + 0.1f * static_cast<float>(i), y1 = y0 + 0.06f;
            CK::wall(b, E, -0.05f, y0, y1, 0.16f, 0.99f, tall_glass);
            CK::wall(b, W, 0.05f, y0, y1, 0.16f, 0.77f, low_glass);
        }
        CK::wall(b, F, 0.3f, -0.04f, 0.04f, 0.5f, 0.57f, hex(0xc8dde0), 0.012f);
        CK::cornice(b, slab, 0.0f, 0.5f, 0.5f, 0.12f);
        CK::planter(b, -0.46f, 0.1f);
        CK::planter(b, 0.0f, 0.1f);
        CK::planter(b, 0.36f, 0.1f);
        CK::bench(b, -0.25f, 0.12f);
        CK::grid(b, F, 0.5f, -0.44f, 0.44f, 0.02f, 0.1f, 6, 1, 0.7f, 0.8f, shop, bridge);
        CK::block(b, -0.2f, 0.2f, 0.5f, 0.56f, 0.1f, 0.112f, slab);
        // The lower block's roof is at 0.78 of the body height, not at the top, so its rims and
        // roof boxes go to the body buffer with body heights. In the cap buffer they would be
        // placed by metres.
        CK::block(b, 0.05f, 0.45f, -0.3f, -0.288f, 0.78f, 0.8f, hex(0xa6b4c8));
        CK::block(b, 0.05f, 0.45f, 0.288f, 0.3f, 0.78f, 0.8f, hex(0xa6b4c8));
        CK::block(b, 0.1f, 0.22f, -0.2f, -0.08f, 0.78f, 0.81f, hex(0x8a9bb4));
        CK::block(b, 0.3f, 0.4f, 0.0f, 0.1f, 0.78f, 0.81f, hex(0x8a9bb4));
        // One more fin at the middle of the taller block's -x wall.
        CK::wall(b, W, -0.45f, -0.006f, 0.006f, 0.16f, 0.99f, fin, 0.016f);
    }
    // The lip belongs to the taller block alone: half sizes 0.2 and 0.3 and a centre at x -0.25
    // match that block's -0.45 to -0.05 by -0.3 to 0.3.
    CK::lip(c, hex(0xe2f0f2), hex(0x9fb4b6), q, 0.2f, 0.3f, 0.5f, -0.25f, 0.0f);
    if (q == CK::LOW) {
        CK::wall(c, F, 0.0f, -0.27f, -0.23f, 0.5f, 8.0f, SHOP_RED, 0.0f);
        return;
    }
    CK::block(c, -0.4f, -0.1f, -0.15f, 0.15f, 0.5f, 3.5f, hex(0xc8dde0));
    CK::block(c, -0.262f, -0.238f, -0.012f, 0.012f, 3.5f, 11.5f, SHOP_RED);
    if (q >= CK::HIGH) {
        CK::block(c, -0.4f, -0.28f, 0.1f, 0.22f, 0.5f, 2.1f, hex(0xc3d4d8));
        CK::block(c, -0.44f, -0.06f, 0.27f, 0.282f, 0.5f, 1.5f, hex(0x9fb4b6));
        CK::block(c, -0.33f, -0.17f, -0.012f, 0.0f, 5.0f, 5.2f, SHOP_RED);
        CK::block(c, -0.262f, -0.25f, -0.08f, 0.08f, 6.5f, 6.7f, SHOP_RED);
    }
}

// A vertical strip between plan points a and b from h0 to h1 facing along the
// plan direction n.
void plan_strip(B& b, glm::vec2 a, glm::vec2 p, float h0, float h1, glm::vec2 n,
                const Color& col) {
    // The four corners go round the strip's edge, two at the bottom and then two at the top in
    // reverse. Plan y turns into negative z in the 3D frame, hence -n.y in the normal. n should
    // have length 1, as both callers' directions do.
    facing_quad(b, B::to3(a.x, a.y, h0), B::to3(p.x, p.y, h0), B::to3(p.x, p.y, h1),
                B::to3(a.x, a.y, h1), {n.x, 0.0f, -n.y}, col);
}

void hex_tower(B& b, B& c, int q) {
    const Color band = hex(0xc4d8f0), glass = hex(0x8aa3b4), light = hex(0xdde6f2),
                slab = hex(0xc9bfa8), plant = hex(0xa6b4c8);
    CK::block(b, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.1f, hex(0xe0d8c8));
    // One ring serves both the solid shaft and the strips laid on its walls, so the strips follow
    // when its size changes.
    const auto ring = CK::hexagon(0.44f, 0.4f);
    b.prism(ring, 0.1f, 1.0f, hex(0x9eaec4));
    const int bands = q == CK::LOW ? 1 : 3;
    // The walls' 0.84 is shared by the bands. With three, span is 0.28 and they start at 0.14,
    // 0.42 and 0.7; each fills 78 percent, about 0.218, so the last ends near 0.918. With the
    // single LOW band it runs from 0.14 to about 0.795.
    const float span = 0.84f / static_cast<float>(bands);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // The remainder joins the last corner back to the first one, which closes the ring.
        const glm::vec2 p = ring[i], p2 = ring[(i + 1) % ring.size()];
        // The outward direction is taken from the middle of the edge, seen from the origin. That
        // only works for a ring around the origin; an edge whose middle lay at the origin would
        // have no direction to normalise.
        const glm::vec2 n = glm::normalize((p + p2) * 0.5f);
        const glm::vec2 o = n * 0.008f;
        for (int j = 0; j < bands; ++j) {
            const float h0 = 0.14f + span * static_cast<float>(j);
            // The band leaves out 12 percent of the edge at both ends and stands 0.008 off the
            // wall, so it does not share the wall's plane.
            plan_strip(b, p + 0.12f * (p2 - p) + o, p + 0.88f * (p2 - p) + o, h0, h0 + 0.78f * span,
                       n, band);
        }
        // The strips are stepped outwards by multiples of o: bands 1.0, middle fins 1.2, corner
        // fins 1.4 and this top strip 1.6, which is 0.0128 from the wall. The different depths
        // keep overlapping strips from flickering.
        if (q > CK::LOW) plan_strip(b, p + 1.6f * o, p2 + 1.6f * o, 0.96f, 0.99f, n, hex(0xf28d3a));
        if (q >= CK::HIGH) {
            const glm::vec2 f = p + 1.4f * o;
            // The corner fin faces straight to the front or the back, not along the edge's own
            // direction n, since it is laid out along x. A corner at y 0 counts as front.
            const glm::vec2 fy{0.0f, f.y < 0.0f ? -1.0f : 1.0f};
            plan_strip(b, {f.x - 0.012f, f.y}, {f.x + 0.012f, f.y}, 0.12f, 0.97f, fy, light);
            // This fin starts at the middle of the edge and runs towards p2 by 0.012 of the edge's
            // length, so its width follows the edge, unlike the corner fin's fixed 0.024.
            const glm::vec2 m = (p + p2) * 0.5f + 1.2f * o;
            plan_strip(b, m, m + 0.012f * (p2 - p), 0.14f, 0.95f, n, light);
        }
    }
    if (q == CK::LOW) CK::wall(b, F, 0.5f, -0.46f, 0.46f, 0.02f, 0.08f, glass);
    if (q >= CK::HIGH) {
        CK::wall(b, F, 0.5f, -0.44f, 0.44f, 0.0f, 0.1f, glass, 0.012f);
        CK::vlines(b, F, 0.5f, -0.44f, 0.44f, 0.0f, 0.1f, 6, 0.012f, hex(0xe0d8c8), 0.016f);
        CK::cornice(b, slab, 0.0f, 0.5f, 0.5f, 0.1f);
        CK::block(b, -0.2f, 0.2f, 0.5f, 0.55f, 0.09f, 0.102f, slab);
        CK::planter(b, -0.46f, 0.1f);
        CK::planter(b, 0.36f, 0.1f);
        CK::bench(b, 0.0f, 0.14f);
    }
    // LOW replaces the stacked roof with one larger prism from 0 to 3.5 and a flat mast facing the
    // front, then returns so that the parts below are not added to it.
    if (q == CK::LOW) {
        c.prism(CK::hexagon(0.3f, 0.27f), 0.0f, 3.5f, plant);
        CK::wall(c, F, 0.0f, -0.01f, 0.01f, 3.5f, 8.0f, SHOP_RED, 0.0f);
        return;
    }
    // The roof is stacked: a low ring 0 to 0.5, a narrower prism 0.5 to 3.5 and the mast from 3.5
    // up. At HIGH a wider rim from 3.5 to 4.0 goes round the mast's foot.
    c.prism(CK::hexagon(0.36f, 0.32f), 0.0f, 0.5f, hex(0xe4e9f0));
    c.prism(CK::hexagon(0.26f, 0.23f), 0.5f, 3.5f, plant);
    CK::block(c, -0.012f, 0.012f, -0.012f, 0.012f, 3.5f, 11.5f, SHOP_RED);
    if (q >= CK::HIGH) {
        c.prism(CK::hexagon(0.3f, 0.27f), 3.5f, 4.0f, hex(0xdde4ee));
        CK::block(c, 0.15f, 0.25f, 0.1f, 0.2f, 0.5f, 1.5f, hex(0xc0cad8));
        CK::block(c, -0.3f, 0.3f, 0.25f, 0.262f, 0.5f, 1.5f, hex(0x9aa8bc));
        CK::block(c, -0.06f, 0.06f, -0.012f, 0.0f, 6.0f, 6.2f, SHOP_RED);
        CK::block(c, -0.012f, 0.0f, -0.06f, 0.06f, 7.5f, 7.7f, SHOP_RED);
    }
}

using Model = void (*)(B&, B&, int);

// The position in the table is the variant number, so reordering the entries changes which
// building a given variant shows. All six places must be filled: a missing entry would be a null
// pointer and the call through it would crash. The last entry also stands in for variants out of
// range.
constexpr Model SHOPS[6] = {brick_shop, cafe, glass_shop, plinth_shop, gabled_shop,
                            twin_gabled_shop};
constexpr Model OFFICES[6] = {stone_office, sandstone_office, ribbon_office, brick_office,
                              teal_office, arcade_office};
constexpr Model TOWERS[6] = {glass_tower, green_slab, stepped_tower, slot_tower, twin_blocks,
                             hex_tower};

// Variants 0 to 4 pick their own model, every other value the sixth.
std::size_t pick(int v) { return v >= 0 && v <= 4 ? static_cast<std::size_t>(v) : 5u; }

}  // namespace

// Density 0 means shops and 1 offices; any other value, negative ones included, ends in the
// towers. The variant and detail level pass through unchanged, because low, medium and high each
// do their own limiting.
void CommercialModels::draw(int density, int v, int q, Buffer& body, Buffer& cap) {
    if (density == 0) {
        low(v, q, body, cap);
    } else if (density == 1) {
        medium(v, q, body, cap);
    } else {
        high(v, q, body, cap);
    }
}

void CommercialModels::low(int v, int q, Buffer& body, Buffer& cap) {
    // The clamp matters because the models test q == CK::LOW for the simple form. A q below LOW
    // would fail that test and brick_shop would draw its detailed front. The variant needs no
    // check by the caller: -1 and 40 both give entry 5, twin_gabled_shop.
    SHOPS[pick(v)](body, cap, std::clamp(q, CK::LOW, CK::HIGH));
}

void CommercialModels::medium(int v, int q, Buffer& body, Buffer& cap) {
    // Variants out of range end at arcade_office here, the sixth entry of this table.
    OFFICES[pick(v)](body, cap, std::clamp(q, CK::LOW, CK::HIGH));
}

void CommercialModels::high(int v, int q, Buffer& body, Buffer& cap) {
    // The fallback here is hex_tower. Together with draw this means an unknown density with an
    // unknown variant still gives a building.
    TOWERS[pick(v)](body, cap, std::clamp(q, CK::LOW, CK::HIGH));
}

}  // namespace quarrow
