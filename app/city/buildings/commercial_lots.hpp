#pragma once
#include <cstddef>

#include "app/city/buildings/lot_span.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The yards of the commercial model keys (car parks, cafe terraces,
// forecourts, service yards, plazas), six for each density, and the prop kit
// they and the industrial yards are built from. Lot space is the 14 x 18 m
// plot as the unit square (+y the street front), heights in metres; prop
// sizes are metres, turned into lot units by PX across, PY in depth and PR
// for radii. HIGH detail is on from quality 2; anything lower draws the
// MEDIUM form. Stateless and deterministic; colours go in ungraded.
class CommercialLots {
public:
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;

    static constexpr float PX = 1.0f / 14.0f;
    static constexpr float PY = 1.0f / 18.0f;
    static constexpr float PR = 1.0f / 16.0f;
    static constexpr float P1 = 0.10f;    // surfaces
    static constexpr float P2 = 0.12f;    // markings, kerbs, low hedges
    static constexpr float G = 0.13f;     // what stands on the lot

    // Index into a table of n, modulo n and never negative.
    static std::size_t wrap(int i, int n) { return static_cast<std::size_t>(((i % n) + n) % n); }

    static constexpr Color ASPHALT = knotwork::hex(0x4b4e53);
    static constexpr Color ASPHALT_L = knotwork::hex(0x5c6065);
    static constexpr Color CONCRETE = knotwork::hex(0xc8c6bf);
    static constexpr Color PAVER = knotwork::hex(0xd6cbb6);
    static constexpr Color PAVER_D = knotwork::hex(0xb9b09f);
    static constexpr Color LINE = knotwork::hex(0xeeeeea);
    static constexpr Color HEDGE = knotwork::hex(0x557c3f);
    static constexpr Color LAWN = knotwork::hex(0x7fa35a);

    // Draws the yard of (density, variant) at that quality into b, placing
    // the front strip and back area by the span's front and back.
    static void draw(int density, int variant, int quality, const LotSpan& span, Buffer& b);

    // --- the prop kit ---
    // The slab over the whole unit square, 0 to LotModels::GROUND_H.
    static void ground(Buffer& b, const Color& col);
    // One upward quad over a lot-unit rectangle.
    static void flat(Buffer& b, float x0, float y0, float x1, float y1, float h, const Color& col);
    // A closed box centred on (x, y), w x d metres, from base up by h metres.
    static void mbox(Buffer& b, float x, float y, float w, float d, float h, const Color& col,
                     float base = G);
    static void disc(Buffer& b, float x, float y, float r, float h, int sides, const Color& col);
    static void annulus(Buffer& b, float x, float y, float r_in, float r_out, float h, int sides,
                        const Color& col);
    // n bays of w metres centred on x: n + 1 lines from y0 over depth metres.
    static void bays(Buffer& b, float y0, float depth, int n, float w, float x = 0.0f);
    // A car 3.7 m long nose-in along y, or along x.
    static void car(Buffer& b, float x, float y, bool along_y, int colour, bool hi);
    static void tree(Buffer& b, float x, float y, int colour, bool hi);
    static void side_hedges(Buffer& b, float y0, float y1, bool hi);
    static void hedge_row(Buffer& b, float x0, float x1, float y, bool hi);
    static void bin(Buffer& b, float x, float y, const Color& col);
    static void planter(Buffer& b, float x, float y, float w, float d, bool hi);
    static void bench(Buffer& b, float x, float y, bool along_x);
    static void bike_rack(Buffer& b, float x, float y, bool hi);
    static void table_set(Buffer& b, float x, float y, const Color& umbrella, bool hi);
    static void trolley_bay(Buffer& b, float x, float y);
    static void crates(Buffer& b, float x, float y, bool hi);
    static void skip(Buffer& b, float x, float y, const Color& col);
    static void bollards(Buffer& b, float x0, float x1, float y, int n);
    static void checker(Buffer& b, float x0, float y0, float x1, float y1, int n, bool hi);
    static void fountain(Buffer& b, float x, float y, bool hi);
};

}  // namespace quarrow
