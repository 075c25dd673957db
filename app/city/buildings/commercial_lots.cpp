/*
 * Turns a density, variant and quality into the coloured boxes, quads and frustums of one plot's
 * yard. The draw entry point bundles the buffer, the two strip edges and the detail flag into a
 * Yard and calls one of eighteen layout functions through a table. Each layout first lays its
 * ground colours, then places props by calling the public kit functions further down, which append
 * to the caller's buffer. Flat layers are kept apart by their heights, so surfaces, markings and
 * standing props must stay on their own levels. Positions are in lot units while most prop sizes
 * are in metres, and nothing is kept between calls.
 */
#include "app/city/buildings/commercial_lots.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/city/buildings/lot_models.hpp"

namespace quarrow {

namespace {

using B = knotwork::TrafficMeshBuffer;
using Color = knotwork::Color;
using L = CommercialLots;
using knotwork::hex;

// The three heights rise in steps, 0.10, 0.12 and 0.13 m, so a marking shows over its surface and
// a prop stands clear of both. Two flats at one height must not overlap.
constexpr float PX = L::PX, PY = L::PY, PR = L::PR, P1 = L::P1, P2 = L::P2, G = L::G;

// Picked by a colour index wrapped at 8 in car(), so the table's length and that 8 must change
// together.
const Color CAR_COLOURS[8] = {hex(0xe9eaea), hex(0xa9aeb3), hex(0x33373c), hex(0x27384f),
                              hex(0xa3312d), hex(0xdfe0dc), hex(0x5a6670), hex(0x3d5a45)};
// Picked by wrap(colour, 4) in tree(); the length and that 4 belong together.
const Color TREE_GREENS[4] = {hex(0x4d8a3b), hex(0x5b9444), hex(0x3f7a3a), hex(0x66a04a)};
const Color BIN_GREEN = hex(0x3f5f47);
const Color BIN_GREY = hex(0x3a4a52);
const Color YELLOW_MARK = hex(0xe8c43a);
const Color GREEN = hex(0x73a052);
const Color CREAM_UMBRELLA = hex(0xe8e3d2);
const Color TEAL_UMBRELLA = hex(0x2f8f8a);

// The slab, then the front strip (sf..0.5) and, unless the layout lays its
// own, the back area (-0.5..sb) on P1.
struct Yard {
    // Borrowed from the caller of draw(); a Yard lives only for that one call.
    B& b;
    // Lot units along y: the front strip begins at sf and runs to the street, and the back area
    // ends at sb. Props placed relative to them follow a building of another depth.
    float sf, sb;
    bool hi;

    // A null back leaves the slab's own colour showing behind the building, and the layout then
    // adds its own surfaces there at P1. The pointer is read only during the call, so a layout may
    // pass the address of a local colour.
    void lay(const Color& ground, const Color& front, const Color* back) const {
        L::ground(b, ground);
        L::flat(b, -0.5f, sf, 0.5f, 0.5f, P1, front);
        if (back) L::flat(b, -0.5f, -0.5f, 0.5f, sb, P1, *back);
    }
    // A car standing along y in a bay, dx metres across from the bays' centre.
    void bay_car(float cx, float dx, float y, int colour) const {
        // cx is in lot units but dx is in metres. The middles of n bays of w metres lie at (i +
        // 0.5 - n / 2) * w, so five bays of 2.6 m give -5.2, -2.6, 0, 2.6 and 5.2, and four give
        // -3.9, -1.3, 1.3 and 3.9. A dx must come from the same n and w as the bays() call.
        L::car(b, cx + dx * PX, y, true, colour, hi);
    }
};

// --- low density -------------------------------------------------------------

void low_car_park(const Yard& y) {
    y.lay(hex(0xbdb7a8), L::PAVER, &L::ASPHALT);
    L::bays(y.b, -0.5f, 4.2f, 5, 2.6f);
    // A car is 3.7 m long, so a centre 2.3 m in from the rear edge makes it span 0.45 to 4.15 m,
    // inside the 4.2 m bay.
    y.bay_car(0.0f, -5.2f, -0.5f + 2.3f * PY, 1);
    y.bay_car(0.0f, 0.0f, -0.5f + 2.3f * PY, 4);
    L::bike_rack(y.b, -0.25f, 0.45f, y.hi);
    // 0.025 in depth is 0.45 m, just more than half the bin's 0.8 m, so the bin stays behind the
    // back area's edge.
    L::bin(y.b, 0.38f, y.sb - 0.025f, BIN_GREEN);
    L::tree(y.b, -0.41f, 0.46f, 0, y.hi);
    L::tree(y.b, 0.41f, 0.46f, 1, y.hi);
    L::side_hedges(y.b, -0.18f, 0.34f, y.hi);
}

void low_cafe(const Yard& y) {
    y.lay(hex(0xc1b9a5), L::PAVER, &L::PAVER_D);
    L::table_set(y.b, -0.28f, 0.43f, TEAL_UMBRELLA, y.hi);
    L::table_set(y.b, 0.02f, 0.43f, CREAM_UMBRELLA, y.hi);
    L::planter(y.b, -0.46f, 0.47f, 1.4f, 0.7f, y.hi);
    L::bin(y.b, 0.4f, y.sb - 0.03f, BIN_GREY);
    L::car(y.b, -0.2f, -0.38f, false, 3, y.hi);
    L::tree(y.b, 0.42f, 0.455f, 2, y.hi);
    L::side_hedges(y.b, -0.25f, 0.34f, y.hi);
    // A third table for the detailed form alone, between the second table and the tree.
    if (y.hi) L::table_set(y.b, 0.3f, 0.43f, TEAL_UMBRELLA, y.hi);
}

void low_store_car_park(const Yard& y) {
    y.lay(hex(0xa9a8a3), L::ASPHALT_L, &L::ASPHALT);
    L::bays(y.b, -0.5f, 4.8f, 5, 2.6f);
    // These bays are 4.8 m deep, so the centre moves to 2.6 m and the car spans 0.75 to 4.45 m.
    y.bay_car(0.0f, -5.2f, -0.5f + 2.6f * PY, 0);
    y.bay_car(0.0f, 0.0f, -0.5f + 2.6f * PY, 1);
    L::trolley_bay(y.b, 0.4f, y.sf + 0.03f);
    L::tree(y.b, -0.42f, 0.455f, 0, y.hi);
    L::tree(y.b, -0.42f, y.sb + 0.03f, 3, y.hi);
    // Starts from sf so the strip stays at the building's side of the forecourt, and lies at P2 to
    // show over the asphalt.
    L::flat(y.b, -0.28f, y.sf + 0.01f, 0.1f, y.sf + 0.045f, P2, hex(0xf2c230));
    if (y.hi) y.bay_car(0.0f, 5.2f, -0.5f + 2.6f * PY, 4);
}

void low_drive_up(const Yard& y) {
    y.lay(hex(0xaaa8a0), L::ASPHALT_L, &L::ASPHALT);
    L::flat(y.b, -0.5f, 0.4f, 0.5f, 0.41f, P2, L::LINE);
    L::car(y.b, -0.25f, 0.45f, false, 4, y.hi);
    L::car(y.b, 0.2f, 0.45f, false, 2, y.hi);
    L::bays(y.b, -0.5f, 4.2f, 4, 2.6f);
    // The second of four bays, whose middles are at -3.9, -1.3, 1.3 and 3.9 m.
    y.bay_car(0.0f, -1.3f, -0.5f + 2.3f * PY, 3);
    L::bin(y.b, 0.4f, y.sb - 0.03f, hex(0x6b6e72));
    L::tree(y.b, 0.0f, 0.49f, 1, false);  // the MEDIUM form at both levels
    L::side_hedges(y.b, -0.16f, 0.34f, y.hi);
}

void low_garden(const Yard& y) {
    // No back colour is passed, so the lawn of the slab stays visible around the path and the
    // green below.
    y.lay(L::LAWN, L::PAVER, nullptr);
    L::flat(y.b, -0.18f, -0.5f, 0.18f, y.sb, P1, L::PAVER_D);
    // Ends at x -0.2, short of the path's edge at -0.18, because both lie at P1 and would fight
    // for the same height if they overlapped.
    L::flat(y.b, -0.48f, -0.48f, -0.2f, y.sb - 0.02f, P1, GREEN);
    L::tree(y.b, -0.33f, -0.38f, 3, y.hi);
    L::tree(y.b, 0.32f, -0.3f, 0, y.hi);
    L::bin(y.b, 0.1f, y.sb - 0.03f, BIN_GREEN);
    L::side_hedges(y.b, -0.5f, 0.34f, y.hi);
    L::hedge_row(y.b, -0.5f, 0.5f, -0.49f, y.hi);
    L::planter(y.b, -0.4f, 0.46f, 1.2f, 0.7f, y.hi);
    L::bike_rack(y.b, 0.3f, 0.45f, y.hi);
    if (y.hi) {
        L::tree(y.b, 0.38f, -0.44f, 2, y.hi);
        L::bench(y.b, 0.0f, -0.44f, true);
    }
}

void low_delivery_yard(const Yard& y) {
    y.lay(hex(0xb2ad9e), L::CONCRETE, &L::ASPHALT);
    L::flat(y.b, -0.35f, -0.49f, 0.35f, -0.455f, P2, YELLOW_MARK);
    // Tied to sb while the first stripe is fixed near the rear edge, so the two marks bracket the
    // yard whatever the building's depth.
    L::flat(y.b, -0.35f, y.sb - 0.045f, 0.35f, y.sb - 0.01f, P2, YELLOW_MARK);
    L::car(y.b, -0.3f, 0.45f, false, 0, y.hi);
    L::car(y.b, 0.15f, 0.45f, false, 6, y.hi);
    L::crates(y.b, 0.4f, -0.42f, y.hi);
    L::bin(y.b, -0.4f, -0.35f, BIN_GREY);
    L::tree(y.b, 0.42f, 0.455f, 2, y.hi);
    L::side_hedges(y.b, -0.2f, 0.34f, y.hi);
}

// --- mid density: side hedges -0.2..0.36, bays from -0.5, 3.6 m deep ---------

constexpr float MID_CAR_Y = -0.5f + 2.0f * PY;

// Shared by the mid layouts with parking. The caller passes the same n and w that its bay_car
// offsets were worked out from.
void mid_bays(const Yard& y, int n, float w) {
    L::bays(y.b, -0.5f, 3.6f, n, w);
    L::side_hedges(y.b, -0.2f, 0.36f, y.hi);
}

void mid_0(const Yard& y) {
    y.lay(hex(0xbcb6a8), L::PAVER, &L::ASPHALT);
    mid_bays(y, 5, 2.6f);
    // At MID_CAR_Y the centre is 2.0 m in, which leaves 0.15 m between the car's end and the rear
    // edge.
    y.bay_car(0.0f, -5.2f, MID_CAR_Y, 2);
    y.bay_car(0.0f, 2.6f, MID_CAR_Y, 5);
    L::bike_rack(y.b, -0.3f, 0.46f, y.hi);
    L::tree(y.b, 0.4f, 0.465f, 1, y.hi);
}

void mid_1(const Yard& y) {
    y.lay(hex(0xa9a7a1), L::PAVER, &L::ASPHALT);
    mid_bays(y, 6, 2.3f);
    // Six bays of 2.3 m have their middles at -5.75, -3.45, -1.15, 1.15, 3.45 and 5.75 m, so these
    // cars take the first and third, and the detailed form adds one in the fifth.
    y.bay_car(0.0f, -5.75f, MID_CAR_Y, 1);
    y.bay_car(0.0f, -1.15f, MID_CAR_Y, 4);
    L::tree(y.b, -0.46f, y.sb + 0.04f, 0, y.hi);
    L::tree(y.b, 0.44f, 0.465f, 3, y.hi);
    L::planter(y.b, -0.3f, 0.47f, 1.6f, 0.7f, y.hi);
    if (y.hi) y.bay_car(0.0f, 3.45f, MID_CAR_Y, 0);
}

void mid_2(const Yard& y) {
    y.lay(hex(0xc6c1b4), L::PAVER, &L::ASPHALT_L);
    // A band about 0.2 m deep along the building's side of the front strip, raised to P2 so it
    // covers the paving.
    L::flat(y.b, -0.5f, y.sf, 0.5f, y.sf + 0.012f, P2, L::PAVER_D);
    mid_bays(y, 4, 2.6f);
    y.bay_car(0.0f, -1.3f, MID_CAR_Y, 3);
    L::planter(y.b, -0.36f, 0.465f, 1.8f, 0.8f, y.hi);
    L::planter(y.b, 0.36f, 0.465f, 1.8f, 0.8f, y.hi);
    L::bike_rack(y.b, 0.0f, 0.465f, y.hi);
    L::tree(y.b, -0.46f, y.sb + 0.04f, 2, y.hi);
}

void mid_service_yard(const Yard& y) {
    // A local colour is enough here, since lay() has finished with the pointer when it returns.
    const Color back = hex(0x8d8479);
    y.lay(hex(0xa89d8d), hex(0xa3978a), &back);
    L::side_hedges(y.b, -0.2f, 0.36f, y.hi);
    L::flat(y.b, -0.3f, -0.49f, 0.1f, -0.46f, P2, YELLOW_MARK);
    L::flat(y.b, -0.3f, y.sb - 0.04f, 0.1f, y.sb - 0.01f, P2, YELLOW_MARK);
    L::crates(y.b, 0.28f, -0.42f, y.hi);
    L::skip(y.b, -0.38f, -0.4f, hex(0x3f6b8f));
    L::car(y.b, 0.33f, 0.46f, false, 6, y.hi);
    L::bike_rack(y.b, -0.25f, 0.465f, y.hi);
    L::tree(y.b, 0.44f, y.sb + 0.04f, 3, y.hi);
}

void mid_4(const Yard& y) {
    y.lay(hex(0xbdbcb4), hex(0xcfd1cd), &L::ASPHALT);
    L::flat(y.b, -0.5f, y.sf, 0.5f, y.sf + 0.012f, P2, L::PAVER_D);
    mid_bays(y, 4, 2.6f);
    y.bay_car(0.0f, 1.3f, MID_CAR_Y, 0);
    L::tree(y.b, -0.4f, 0.455f, 0, y.hi);
    L::tree(y.b, 0.4f, 0.455f, 1, y.hi);
    L::bench(y.b, 0.0f, 0.465f, true);
    L::planter(y.b, -0.2f, 0.465f, 1.2f, 0.7f, y.hi);
}

void mid_5(const Yard& y) {
    y.lay(hex(0xc0b9a8), hex(0xd8cdb2), &L::ASPHALT);
    mid_bays(y, 4, 2.6f);
    y.bay_car(0.0f, -3.9f, MID_CAR_Y, 4);
    L::table_set(y.b, -0.3f, 0.465f, hex(0xc24a3b), y.hi);
    L::table_set(y.b, 0.25f, 0.465f, CREAM_UMBRELLA, y.hi);
    L::bin(y.b, 0.42f, y.sb - 0.03f, BIN_GREEN);
    L::tree(y.b, 0.44f, 0.455f, 2, y.hi);
}

// --- high density: side hedges -0.28..0.4 -------------------------------------

constexpr float HIGH_CAR_Y = -0.5f + 1.9f * PY;

void high_paved_square(const Yard& y) {
    y.lay(hex(0xc9c4b6), hex(0xd9d3c3), &L::ASPHALT);
    // Fourteen columns over the 14 m width make each one 1 m wide.
    L::checker(y.b, -0.5f, y.sf, 0.5f, 0.5f, 14, y.hi);
    L::side_hedges(y.b, -0.28f, 0.4f, y.hi);
    L::flat(y.b, -0.3f, -0.4f, 0.3f, -0.39f, P2, L::LINE);
    L::car(y.b, -0.15f, -0.44f, false, 2, y.hi);
    L::bench(y.b, -0.3f, 0.465f, true);
    L::planter(y.b, 0.0f, 0.47f, 2.4f, 0.7f, y.hi);
    L::tree(y.b, -0.47f, y.sb + 0.04f, 0, y.hi);
    L::tree(y.b, 0.46f, y.sb + 0.04f, 1, y.hi);
    if (y.hi) L::bench(y.b, 0.3f, 0.465f, true);
}

void high_green_and_parking(const Yard& y) {
    y.lay(L::LAWN, L::PAVER, nullptr);
    // The green stops at x -0.1 and the asphalt starts at 0, leaving a strip of the slab's lawn
    // between them.
    L::flat(y.b, -0.5f, -0.5f, -0.1f, y.sb, P1, GREEN);
    L::flat(y.b, 0.0f, -0.5f, 0.5f, y.sb, P1, L::ASPHALT);
    L::side_hedges(y.b, -0.28f, 0.4f, y.hi);
    L::bays(y.b, -0.5f, 3.4f, 3, 2.6f, 0.2f);
    // The first argument repeats the 0.2 passed to bays() as their centre; move one and the other
    // must follow, or the car leaves its bay.
    y.bay_car(0.2f, 0.0f, HIGH_CAR_Y, 1);
    L::tree(y.b, -0.38f, -0.4f, 3, y.hi);
    L::tree(y.b, -0.2f, -0.46f, 0, y.hi);
    L::planter(y.b, -0.3f, 0.47f, 2.0f, 0.7f, y.hi);
    L::planter(y.b, 0.3f, 0.47f, 2.0f, 0.7f, y.hi);
    if (y.hi) L::tree(y.b, -0.45f, -0.25f, 2, y.hi);
}

void high_round_court(const Yard& y) {
    const Color back = hex(0xb4a688);
    y.lay(hex(0xcbbfa3), hex(0xd9cba9), &back);
    L::side_hedges(y.b, -0.28f, 0.4f, y.hi);
    if (y.hi) {
        // The ring needs an inner and an outer edge, so the plain form swaps it for a six-sided
        // disc at the same centre.
        L::annulus(y.b, 0.0f, -0.4f, 0.07f, 0.1f, P2, 10, L::PAVER_D);
        L::bench(y.b, -0.3f, -0.42f, true);
        L::bench(y.b, 0.3f, -0.42f, true);
    } else {
        L::disc(y.b, 0.0f, -0.4f, 0.09f, P2, 6, L::PAVER_D);
    }
    // Five posts over 0.8 of the width stand 0.2 apart.
    L::bollards(y.b, -0.4f, 0.4f, 0.472f, 5);
    L::planter(y.b, 0.0f, 0.47f, 1.6f, 0.7f, y.hi);
    L::tree(y.b, -0.46f, y.sb + 0.05f, 1, y.hi);
    L::tree(y.b, 0.46f, y.sb + 0.05f, 3, y.hi);
    L::car(y.b, 0.34f, -0.45f, false, 2, y.hi);
}

void high_fountain_court(const Yard& y) {
    const Color back = hex(0xd2d2cd);
    y.lay(hex(0xc8c8c4), hex(0xdcdcd8), &back);
    L::side_hedges(y.b, -0.28f, 0.4f, y.hi);
    L::fountain(y.b, 0.0f, -0.4f, y.hi);
    L::planter(y.b, -0.3f, 0.47f, 2.0f, 0.7f, y.hi);
    L::planter(y.b, 0.3f, 0.47f, 2.0f, 0.7f, y.hi);
    L::bench(y.b, -0.34f, -0.4f, false);
    L::tree(y.b, -0.46f, y.sb + 0.04f, 0, y.hi);
    L::tree(y.b, 0.46f, y.sb + 0.04f, 1, y.hi);
    if (y.hi) L::bench(y.b, 0.34f, -0.4f, false);
}

void high_4(const Yard& y) {
    y.lay(hex(0xbebdb6), hex(0xd3d2cb), &L::ASPHALT);
    L::side_hedges(y.b, -0.28f, 0.4f, y.hi);
    L::bays(y.b, -0.5f, 3.4f, 4, 2.6f);
    y.bay_car(0.0f, -3.9f, HIGH_CAR_Y, 3);
    L::tree(y.b, -0.4f, 0.465f, 2, y.hi);
    L::tree(y.b, 0.4f, 0.465f, 3, y.hi);
    L::bench(y.b, 0.0f, 0.47f, true);
    L::planter(y.b, -0.2f, 0.47f, 1.2f, 0.7f, y.hi);
    L::planter(y.b, 0.2f, 0.47f, 1.2f, 0.7f, y.hi);
    if (y.hi) y.bay_car(0.0f, 1.3f, HIGH_CAR_Y, 0);
}

void high_tree_circle(const Yard& y) {
    const Color plaza = hex(0xd8d2c0), back = hex(0xc0baa8);
    y.lay(hex(0xc7c3b6), plaza, &back);
    L::side_hedges(y.b, -0.28f, 0.4f, y.hi);
    L::disc(y.b, 0.0f, -0.4f, 0.2f, P1 + 0.005f, 8, plaza);
    // At P2 the ring shows over the disc, which itself lies 0.005 above the P1 surface so that it
    // is not level with the back area.
    L::annulus(y.b, 0.0f, -0.4f, 0.12f, 0.15f, P2, y.hi ? 10 : 8, hex(0xa89e88));
    if (y.hi) {
        for (int i = 0; i < 4; ++i) {
            const float a = 0.4f + static_cast<float>(i) * std::numbers::pi_v<float> / 2.0f;
            // The index doubles as the colour, so the four trees take the four greens and each
            // crown is turned differently.
            L::tree(y.b, 0.3f * std::cos(a), -0.4f + 0.2f * std::sin(a), i, true);
        }
    } else {
        L::tree(y.b, -0.3f, -0.4f, 0, false);
        L::tree(y.b, 0.3f, -0.4f, 1, false);
    }
    L::planter(y.b, 0.0f, 0.47f, 2.4f, 0.7f, y.hi);
    L::bench(y.b, -0.3f, 0.47f, true);
    if (y.hi) L::car(y.b, 0.38f, 0.46f, false, 4, y.hi);
}

using YardLayout = void (*)(const Yard&);

// The position in each table is the variant number, so reordering entries changes which yard a
// given variant gets. All three tables need six entries, because draw() indexes them with 0 to 5
// and has no further check.
constexpr YardLayout LOW_LAYOUTS[6] = {low_car_park, low_cafe,   low_store_car_park,
                                   low_drive_up, low_garden, low_delivery_yard};
constexpr YardLayout MID_LAYOUTS[6] = {mid_0, mid_1, mid_2, mid_service_yard, mid_4, mid_5};
constexpr YardLayout HIGH_LAYOUTS[6] = {high_paved_square,  high_green_and_parking, high_round_court,
                                    high_fountain_court, high_4,                high_tree_circle};

}  // namespace

// Picks one layout and runs it once; geometry is added to b by the kit calls the layout makes.
void CommercialLots::draw(int density, int variant, int quality, const LotSpan& span, Buffer& b) {
    const Yard yard{b, span.front, span.back, quality >= 2};
    // Variants 0 to 4 index directly and everything else, 5 included, falls to the last layout: 7
    // and -1 both give 5. No value can therefore index past the table.
    const std::size_t v = variant >= 0 && variant <= 4 ? static_cast<std::size_t>(variant) : 5u;
    // Density 0 is low and 1 is mid; any other value, negative ones too, takes the high table.
    const YardLayout* layouts = density == 0 ? LOW_LAYOUTS : density == 1 ? MID_LAYOUTS : HIGH_LAYOUTS;
    layouts[v](yard);
}

// --- the prop kit -------------------------------------------------------------

void CommercialLots::ground(Buffer& b, const Color& col) {
    b.box(-0.5f, -0.5f, 1.0f, 1.0f, LotModels::GROUND_H, col, 0.0f);
}

void CommercialLots::flat(Buffer& b, float x0, float y0, float x1, float y1, float h,
                          const Color& col) {
    // Corners run counter-clockwise seen from above as long as x0 < x1 and y0 < y1. Swapping the
    // ends of one axis would reverse the winding.
    b.flat_quad({x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, h, col);
}

void CommercialLots::mbox(Buffer& b, float x, float y, float w, float d, float h,
                          const Color& col, float base) {
    // Width and depth scale differently because the plot is 14 m by 18 m: a 1.4 x 1.8 m box
    // becomes 0.1 x 0.1 in lot units. The height is passed on in metres.
    const float hw = 0.5f * w * PX, hd = 0.5f * d * PY;
    b.box(x - hw, y - hd, 2.0f * hw, 2.0f * hd, h, col, base);
}

void CommercialLots::disc(Buffer& b, float x, float y, float r, float h, int sides,
                          const Color& col) {
    // The radius is in lot units here, not metres as with the props scaled by PR. On the 14 x 18 m
    // plot a radius of 0.09 reaches 1.26 m across and 1.62 m in depth.
    b.disc(x, y, r, h, sides, col);
}

void CommercialLots::annulus(Buffer& b, float x, float y, float r_in, float r_out, float h,
                             int sides, const Color& col) {
    b.annulus(x, y, r_in, r_out, h, sides, col);
}

void CommercialLots::bays(Buffer& b, float y0, float depth, int n, float w, float x) {
    const float half = 0.05f * PX;
    for (int i = 0; i <= n; ++i) {
        // For five bays of 2.6 m centred on 0, the six lines run from -6.5 m to 6.5 m, or about
        // -0.464 to 0.464 in lot units.
        const float lx = x + (-static_cast<float>(n) * w * 0.5f + static_cast<float>(i) * w) * PX;
        // The line starts 0.01 in from y0, but its far end is measured from y0 itself, so the
        // inset shortens the line without moving the bay's mouth.
        flat(b, lx - half, y0 + 0.01f, lx + half, y0 + depth * PY, P2, LINE);
    }
}

void CommercialLots::car(Buffer& b, float x, float y, bool along_y, int colour, bool hi) {
    // Wrapping accepts any index, negative ones included: -1 gives the last colour and 9 the
    // second.
    const Color body = CAR_COLOURS[wrap(colour, 8)];
    const Color cabin = hex(0x37454f);
    // Sizes along the car and across it, turned onto the plot's axes.
    auto part = [&](float along, float across, float h, const Color& col, float base,
                    float shift) {
        // Turning the car swaps which size goes across the plot, and a positive shift moves the
        // part toward -y or -x, the car's rear. Sizes stay in metres here, as mbox() does the
        // scaling for each axis.
        if (along_y) {
            mbox(b, x, y - shift * PY, across, along, h, col, base);
        } else {
            mbox(b, x - shift * PX, y, along, across, h, col, base);
        }
    };
    // The parts stack without gaps: the body fills 0.22 to 0.72 m above G and the cabin starts at
    // 0.72 and ends at 1.17. Changing one height means moving the bases above it.
    part(3.7f, 1.65f, 0.5f, body, G + 0.22f, 0.0f);
    part(1.85f, 1.55f, 0.45f, cabin, G + 0.72f, 0.1f);
    if (hi) {
        // The roof plate sits on the cabin at 1.17 m in the body colour. The dark part after it
        // fills the 0.22 m under the body, which the plain form leaves open.
        part(1.75f, 1.5f, 0.05f, body, G + 1.17f, 0.1f);
        part(3.3f, 1.55f, 0.22f, hex(0x23262a), G, 0.0f);
    }
}

void CommercialLots::tree(Buffer& b, float x, float y, int colour, bool hi) {
    const float fi = static_cast<float>(colour);
    // The trunk is 1.5 m high but the crown begins at 1.2 m, so the trunk's top is hidden inside
    // the cone and no gap shows.
    b.frustum(x, y, 0.18f * PR, 0.14f * PR, G, 1.5f, 3, hex(0x6b4f36));
    const Color crown = TREE_GREENS[wrap(colour, 4)];
    // A top radius of 0 makes a cone. The last argument turns it by the raw colour index, so trees
    // of the same green can still differ, as indices 0 and 4 would.
    b.frustum(x, y, 1.3f * PR, 0.0f, G + 1.2f, 2.8f, 6, crown, 0.3f * fi);
    // The second cone starts at 2.6 m, where the lower one has narrowed to 0.65 m, so its 0.9 m
    // base overhangs as a separate tier. It ends at 4.6 m against 4.0 for the lower cone.
    if (hi)
        b.frustum(x, y, 0.9f * PR, 0.0f, G + 2.6f, 2.0f, 6, knotwork::lightened(crown, 0.08f),
                  0.3f * fi + 0.5f);
}

void CommercialLots::side_hedges(Buffer& b, float y0, float y1, bool hi) {
    const float cx = 0.5f - 0.3f * PX;
    // Mirrored about x 0, so both side edges get the same hedge from one centre distance.
    for (const float x : {-cx, cx}) {
        // The detailed form is a box standing 0.8 m on G; the plain one is a single quad at
        // marking height for each side.
        if (hi) {
            const float hw = 0.25f * PX;
            b.box(x - hw, y0, 2.0f * hw, y1 - y0, 0.8f, HEDGE, G);
        } else {
            const float hw = 0.35f * PX;
            flat(b, x - hw, y0, x + hw, y1, P2, hex(0x5f8a47));
        }
    }
}

void CommercialLots::hedge_row(Buffer& b, float x0, float x1, float y, bool hi) {
    // Each end is pulled in by 0.5 m, so x1 - x0 must be more than 1 m in lot units, about 0.071,
    // for the box to have a positive width.
    const float a = x0 + 0.5f * PX, c = x1 - 0.5f * PX;
    // y is the hedge's rear edge, not its centre: the box grows 0.5 m toward the street from
    // there.
    b.box(a, y, c - a, 0.5f * PY, hi ? 0.8f : 0.6f, HEDGE, G);
}

void CommercialLots::bin(Buffer& b, float x, float y, const Color& col) {
    mbox(b, x, y, 0.9f, 0.8f, 1.1f, col);
}

void CommercialLots::planter(Buffer& b, float x, float y, float w, float d, bool hi) {
    const Color bed = hex(0x5b8c45);
    // The bed must come out above this 0.4 m tub to be seen: the detailed bed is a box 0.42 m
    // high, the plain one a quad at 0.41 m.
    mbox(b, x, y, w, d, 0.4f, hex(0xb9b6ae));
    if (hi) {
        mbox(b, x, y, w - 0.2f, d - 0.2f, 0.42f, bed);
        // The depth loses 0.3 m, so d has to be larger than that. The 1.2 x 0.7 m planter gets a
        // shrub of 0.48 x 0.4 m.
        mbox(b, x, y, 0.4f * w, d - 0.3f, 0.9f, hex(0x4f8240));
    } else {
        const float hw = 0.5f * (w - 0.2f) * PX, hd = 0.5f * (d - 0.2f) * PY;
        flat(b, x - hw, y - hd, x + hw, y + hd, G + 0.41f, bed);
    }
}

void CommercialLots::bench(Buffer& b, float x, float y, bool along_x) {
    const Color seat = hex(0x8a6a46), back = hex(0x6f5336);
    if (along_x) {
        mbox(b, x, y, 1.6f, 0.5f, 0.45f, seat);
        // The backrest stands on the -y side, so a bench along x faces the street; one along y has
        // it on the -x side and faces +x. Its near face lies 0.23 m from the centre, just inside
        // the seat's 0.25 m edge, which closes the joint.
        mbox(b, x, y - 0.28f * PY, 1.6f, 0.1f, 0.9f, back);
    } else {
        mbox(b, x, y, 0.5f, 1.6f, 0.45f, seat);
        mbox(b, x - 0.28f * PX, y, 0.1f, 1.6f, 0.9f, back);
    }
}

void CommercialLots::bike_rack(Buffer& b, float x, float y, bool hi) {
    mbox(b, x, y, 2.0f, 0.12f, 0.9f, hex(0x8e959b));
    // The plain form is the rail alone; the two coloured boxes across it are added for the
    // detailed form.
    if (!hi) return;
    mbox(b, x - 0.5f * PX, y + 0.1f * PY, 0.1f, 1.5f, 0.5f, hex(0xc24a3b));
    mbox(b, x + 0.4f * PX, y + 0.1f * PY, 0.1f, 1.5f, 0.5f, hex(0x2f6f9f));
}

void CommercialLots::table_set(Buffer& b, float x, float y, const Color& umbrella, bool hi) {
    mbox(b, x, y, 0.8f, 0.8f, 0.75f, hex(0xe9e6dc));
    // A cone whose rim is 1.9 m above G. In the plain form it hangs over the table with no pole.
    b.frustum(x, y, 1.1f * PR, 0.0f, G + 1.9f, 0.45f, 6, umbrella);
    if (!hi) return;
    // The pole is 2.1 m high and so ends 0.2 m inside the canopy, out of sight.
    b.frustum(x, y, 0.05f * PR, 0.05f * PR, G, 2.1f, 3, hex(0x8e959b));
    mbox(b, x - 0.8f * PX, y, 0.4f, 0.4f, 0.45f, hex(0x4f5459));
    mbox(b, x + 0.8f * PX, y, 0.4f, 0.4f, 0.45f, hex(0x4f5459));
}

void CommercialLots::trolley_bay(Buffer& b, float x, float y) {
    mbox(b, x, y, 3.0f, 0.9f, 0.9f, hex(0x9aa1a6));
    // The roof overhangs the block by 0.1 m on each side and starts 0.2 m above its top, with
    // nothing drawn between them.
    mbox(b, x, y, 3.2f, 1.1f, 0.08f, hex(0x2f6f9f), G + 1.1f);
}

void CommercialLots::crates(Buffer& b, float x, float y, bool hi) {
    mbox(b, x, y, 1.6f, 1.2f, 0.9f, hex(0xc79a5e));
    // The base equals the lower crate's 0.9 m height, so the two must change together.
    if (hi) mbox(b, x + 0.1f * PX, y, 1.0f, 1.0f, 0.8f, hex(0xd9b074), G + 0.9f);
}

void CommercialLots::skip(Buffer& b, float x, float y, const Color& col) {
    mbox(b, x, y, 3.0f, 1.5f, 0.9f, col);
}

void CommercialLots::bollards(Buffer& b, float x0, float x1, float y, int n) {
    for (int i = 0; i < n; ++i) {
        // The posts include both ends: with n 5, t runs 0, 0.25, 0.5, 0.75, 1. For a single post
        // the divisor is held at 1, which avoids dividing by zero and puts the post at x0. With n
        // 0 or less the loop draws nothing.
        const float t = static_cast<float>(i) / static_cast<float>(std::max(n - 1, 1));
        b.frustum(x0 + (x1 - x0) * t, y, 0.14f * PR, 0.14f * PR, G, 0.7f, 3, hex(0x5e6469));
    }
}

void CommercialLots::checker(Buffer& b, float x0, float y0, float x1, float y1, int n, bool hi) {
    // Stops before the division by n below.
    if (n <= 0) return;
    const float cw = (x1 - x0) / static_cast<float>(n);
    const float mid = (y0 + y1) * 0.5f;
    for (int i = 0; i < n; ++i) {
        const float a = x0 + cw * static_cast<float>(i);
        if (hi) {
            // Even columns fill the half nearer y0 and odd ones the half nearer y1, giving a
            // two-row chequer from one quad per column.
            if (i % 2 == 0) {
                flat(b, a, y0, a + cw, mid, P2, PAVER_D);
            } else {
                flat(b, a, mid, a + cw, y1, P2, PAVER_D);
            }
        } else if (i % 4 == 0) {
            // The plain form draws full-depth strips two columns wide at every fourth column. With
            // n 14 they start at 0, 4, 8 and 12, and the last ends exactly at x1. An n one above a
            // multiple of 4 does not fit this step, as its last strip needs a second column.
            flat(b, a, y0, a + 2.0f * cw, y1, P2, PAVER_D);
        }
    }
}

void CommercialLots::fountain(Buffer& b, float x, float y, bool hi) {
    // Basin and water share this side count so that their edges run parallel.
    const int n = hi ? 8 : 6;
    // The basin's foot is set 0.02 below G, at 0.11, which is under the marking height but still
    // above the P1 surface. Its radius is in lot units, while the column in the middle is sized in
    // metres through PR.
    b.frustum(x, y, 0.17f, 0.17f, G - 0.02f, 0.35f, n, hex(0xb9b6ae));
    // The water lies just over the basin's closed top (at 0.3 m it would sit
    // inside the basin and never show).
    b.disc(x, y, 0.15f, G - 0.02f + 0.355f, n, hex(0x5fa8c9));
    if (hi) b.frustum(x, y, 0.5f * PR, 0.2f * PR, G, 1.2f, 4, hex(0xd6d8d4));
}

}  // namespace quarrow
