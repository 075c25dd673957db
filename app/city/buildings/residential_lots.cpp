/*
 * Draws the gardens around residential buildings from a table of eighteen layouts. A layout is a
 * lawn colour and a list of pieces; small constructors pack a piece's positions, sizes and colours
 * into one common record, and a single switch unpacks it and draws boxes, round parts and flat
 * quads. Positions are in metres about the plot's centre, with +y toward the road, and are scaled
 * to lot space only on entering the buffer. The table is built on first use and then shared;
 * density and variant pick the layout, and the quality decides whether the HIGH detail is added.
 */
#include "app/city/buildings/residential_lots.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace quarrow {

namespace {

using Buffer = knotwork::TrafficMeshBuffer;
using knotwork::Color;
using knotwork::hex;
using knotwork::lightened;

// Positions and sizes along x are divided by W and along y by D, and radii by ROUND, since a round
// part takes one radius for both ways.
constexpr float LOT_W = ResidentialLots::W;
constexpr float LOT_D = ResidentialLots::D;
constexpr float ROUND = ResidentialLots::ROUND;

// Colours (sRGB, not graded).
constexpr Color HEDGE = hex(0x4d7d41);
constexpr Color HEDGE_L = hex(0x5a8c4a);
constexpr Color WALL = hex(0xdcd5c6);
constexpr Color FENCE = hex(0xb08a5e);
constexpr Color FENCE_W = hex(0xe4e0d6);
constexpr Color TRUNK = hex(0x6b4f3a);
constexpr Color DRIVE = hex(0xc4bfb4);
constexpr Color PATH = hex(0xd6d0c2);
constexpr Color PATIO = hex(0xd9ceb6);
constexpr Color COPING = hex(0xe8e6de);
constexpr Color WATER = hex(0x6db4d6);
constexpr Color LINE = hex(0xeeeeea);
constexpr Color SOIL = hex(0x7a5c44);
constexpr Color WOOD = hex(0x9c7a52);
constexpr Color ROOF = hex(0x5d6168);
constexpr Color SAND = hex(0xe0cf9c);
constexpr Color PLAY_RED = hex(0xc85a4a);
constexpr Color DARK = hex(0x4a4e55);
constexpr std::array<Color, 4> GREENS{hex(0x4f8a45), hex(0x3f7a40), hex(0x5c9a4c), hex(0x468246)};
constexpr std::array<Color, 3> AUTUMN{hex(0xd98a2b), hex(0xe0b13a), hex(0xc4602a)};
constexpr std::array<Color, 4> SHADES{hex(0xd96a5a), hex(0xf0d36a), hex(0x6fa8c8), hex(0xece8de)};

// ---- the kit, in garden metres ----------------------------------------------

// The height of flat level n.
float level(float n) { return LotModels::GROUND_H + ResidentialLots::STEP * n; }

// Takes the height itself in metres; rect goes through it with a level, and the planter calls it
// directly to lay its flowers on top of a box.
void rect_at(Buffer& b, float x0, float x1, float y0, float y1, float h, const Color& col) {
    b.flat_quad({x0 / LOT_W, y0 / LOT_D}, {x1 / LOT_W, y0 / LOT_D}, {x1 / LOT_W, y1 / LOT_D}, {x0 / LOT_W, y1 / LOT_D}, h, col);
}

// The level decides which of two overlapping flat pieces shows: for example the lawn is at 0, a
// patio at 1, a pool's coping at 2 and its water at 3.
void rect(Buffer& b, float x0, float x1, float y0, float y1, float n, const Color& col) {
    rect_at(b, x0, x1, y0, y1, level(n), col);
}

// A closed box from the lawn plus base, height tall.
void blk(Buffer& b, float x0, float x1, float y0, float y1, float height, const Color& col,
         float base = 0.0f) {
    b.box(x0 / LOT_W, y0 / LOT_D, (x1 - x0) / LOT_W, (y1 - y0) / LOT_D, height, col, LotModels::GROUND_H + base);
}

// Upright round parts: radius r metres, from base above the lawn.
void cone(Buffer& b, float x, float y, float r, float base, float height, int sides, const Color& col) {
    b.frustum(x / LOT_W, y / LOT_D, r / ROUND, 0.0f, LotModels::GROUND_H + base, height, sides, col);
}

void cylinder(Buffer& b, float x, float y, float r, float base, float height, int sides,
              const Color& col) {
    b.frustum(x / LOT_W, y / LOT_D, r / ROUND, r / ROUND, LotModels::GROUND_H + base, height, sides, col);
}

// Only the radius varies; a shrub is 0.9 m tall whatever its width.
void shrub(Buffer& b, float x, float y, float r, const Color& col) { cone(b, x, y, r, 0, 0.9f, 5, col); }

// paint switches over these without a default, so a new kind also needs a case there, or its
// pieces draw nothing.
enum class Op : std::uint8_t {
    Rect, Disc, Edges, Front, Corner, Tree, Slim, Shrub, Shed, Pool, Parasol, Lounger, Table,
    Trampoline, Playhouse, Swings, Pergola, Veg, Planter, Bench, Bikes, Bins, Bays,
};

// One piece of a layout: its kind, up to five numbers (positions and sizes
// in garden metres, a level, a count) and up to two colours.
struct Piece {
    // The meaning of a to e depends on the kind and is agreed only between its constructor and its
    // case in paint, so the two must change together. The constructors fill the fields by
    // position, so their order here matters too.
    Op op;
    float a = 0, b = 0, c = 0, d = 0, e = 0;
    Color col{1.0f};
    Color col2{1.0f};
    bool high_only = false;
};

// ---- piece constructors, one per kit entry ----------------------------------

Piece hi(Piece p) {
    // The piece comes in by value, so the flag is set on a copy, and the wrapped piece can be of
    // any kind.
    p.high_only = true;
    return p;
}
// The level goes into e although it comes last in the call; the default 1 puts the piece just
// above the lawn.
Piece area(float x0, float x1, float y0, float y1, Color col, float n = 1) {
    return {Op::Rect, x0, x1, y0, y1, n, col};
}
// The side count travels as a float in d and is turned back into an int when drawn.
Piece disc(float x, float y, float r, int sides, float n, Color col) {
    return {Op::Disc, x, y, r, static_cast<float>(sides), n, col};
}
Piece edges(Color side, float side_h, Color back, float back_h) {
    return {Op::Edges, side_h, back_h, 0, 0, 0, side, back};
}
Piece front(float x0, float x1, Color col = HEDGE_L) { return {Op::Front, x0, x1, 0, 0, 0, col}; }
Piece corner(float x, float y, Color col) { return {Op::Corner, x, y, 0, 0, 0, col}; }
Piece tree(float x, float y, float r, float h, Color col) { return {Op::Tree, x, y, r, h, 0, col}; }
// The flats' narrow trees, radius 0.9; extra ones stand at HIGH only.
Piece slim(float x, float y, float h, Color col, bool extra = false) {
    // The colour is given twice only to reach high_only, the last field of the positional list.
    return {Op::Slim, x, y, 0.9f, h, 0, col, col, extra};
}
Piece bush(float x, float y, float r, Color col) { return {Op::Shrub, x, y, r, 0, 0, col}; }
Piece shed(float x0, float x1, float y0, float y1, Color col) { return {Op::Shed, x0, x1, y0, y1, 0, col}; }
Piece pool(float x0, float x1, float y0, float y1) { return {Op::Pool, x0, x1, y0, y1}; }
Piece parasol(float x, float y, Color col) { return {Op::Parasol, x, y, 0, 0, 0, col}; }
Piece lounger(float x, float y) { return {Op::Lounger, x, y}; }
Piece table(float x, float y) { return {Op::Table, x, y}; }
Piece trampoline(float x, float y) { return {Op::Trampoline, x, y}; }
Piece playhouse(float x, float y, Color col) { return {Op::Playhouse, x, y, 0, 0, 0, col}; }
// Built with high_only already set, so swings need no hi around them and don't appear at MEDIUM.
Piece swings(float x, float y) { return {Op::Swings, x, y, 0, 0, 0, PLAY_RED, PLAY_RED, true}; }
Piece pergola(float x0, float x1, float y0, float y1) { return {Op::Pergola, x0, x1, y0, y1}; }
Piece veg(float x0, float x1, float y0, float y1) { return {Op::Veg, x0, x1, y0, y1}; }
Piece planter(float x0, float x1, float y0, float y1, Color flowers) {
    return {Op::Planter, x0, x1, y0, y1, 0, flowers};
}
Piece bench(float x, float y) { return {Op::Bench, x, y}; }
Piece bikes(float x0, float x1, float y0, float y1) { return {Op::Bikes, x0, x1, y0, y1}; }
Piece bins(float x0, float x1, float y0, float y1) { return {Op::Bins, x0, x1, y0, y1}; }
// n counts bays, not lines, and must be at least 1 because the width is divided by it.
Piece bays(float x0, float x1, float y0, float y1, int n) {
    return {Op::Bays, x0, x1, y0, y1, static_cast<float>(n)};
}

struct GardenLayout {
    Color lawn;
    std::vector<Piece> pieces;
};

// ---- the eighteen gardens: houses, terraces, flats, each variants 0 to 5 ----

const std::array<GardenLayout, 18>& layouts() {
    // Five of the six flats gardens share this hedge; the one with stores has a wall at the back
    // instead.
    const Piece flats_edges = edges(HEDGE, 0.9f, HEDGE, 0.9f);
    // Made on the first call and kept, so callers may hold the reference. The place in the list is
    // density x 6 + variant, so reordering entries changes which garden a building gets: density 1
    // with variant 3 is entry 9, the terraces with bikes.
    static const std::array<GardenLayout, 18> all{{
        // houses: classic
        {hex(0x7fa35a),
         {area(3.6f, 6.2f, -1.0f, 9.0f, DRIVE), area(-4.0f, 2.5f, -6.8f, -3.0f, PATIO),
          edges(HEDGE, 1.0f, HEDGE, 1.0f), parasol(-0.8f, -5.0f, SHADES[0]), table(-0.8f, -5.0f),
          tree(-5.2f, -6.8f, 2.0f, 6.0f, GREENS[0]), tree(5.4f, -7.0f, 1.7f, 5.0f, AUTUMN[0]),
          bush(-5.0f, 8.0f, 0.8f, GREENS[1]), bush(-3.6f, 8.0f, 0.7f, GREENS[3]),
          front(-7.0f, -2.4f), front(0.0f, 3.4f), hi(bush(1.0f, 8.0f, 0.7f, GREENS[2])),
          hi(area(-6.4f, -4.2f, 7.4f, 8.4f, SOIL)), corner(-6.0f, -8.0f, SHADES[0])}},
        // houses: modern with a pool
        {hex(0x86a85d),
         {area(-6.2f, -3.6f, 0.0f, 9.0f, DRIVE), area(-4.6f, 5.2f, -8.4f, -3.0f, PATIO),
          pool(-3.6f, 2.4f, -7.6f, -5.0f), edges(HEDGE, 0.9f, WALL, 1.5f), lounger(3.4f, -4.4f),
          lounger(3.4f, -6.0f), parasol(4.0f, -7.4f, SHADES[3]),
          tree(-5.8f, -7.4f, 1.5f, 5.5f, GREENS[2]), tree(5.9f, -5.5f, 1.1f, 5.0f, GREENS[0]),
          bush(3.6f, 8.0f, 0.8f, GREENS[1]), bush(5.0f, 8.0f, 0.7f, GREENS[3]), front(-2.4f, -0.8f),
          hi(planter(0.8f, 2.2f, 7.9f, 8.5f, SHADES[1])), hi(area(2.6f, 5.8f, 7.4f, 8.4f, hex(0xc9c1b0))),
          corner(-6.0f, -8.0f, SHADES[0])}},
        // houses: play
        {hex(0x7ba060),
         {area(3.8f, 6.4f, -1.0f, 9.0f, DRIVE), area(-1.0f, 2.0f, -5.0f, -3.0f, PATIO),
          edges(FENCE, 1.2f, HEDGE, 1.0f), trampoline(-3.8f, -6.2f), playhouse(1.0f, -7.4f, hex(0xd8b46a)),
          shed(4.6f, 6.5f, -8.5f, -7.0f, hex(0x8b6b4a)), tree(-5.8f, -4.5f, 1.2f, 5.0f, AUTUMN[1]),
          bush(-4.8f, 8.0f, 0.8f, GREENS[3]), bush(-3.2f, 8.0f, 0.7f, GREENS[1]), swings(4.0f, -6.0f),
          hi(area(-4.0f, -3.4f, -4.0f, -3.4f, PATH)), hi(area(-3.0f, -2.4f, -3.6f, -3.0f, PATH)),
          front(-7.0f, -2.4f, hex(0xc8c0ae)), corner(-6.0f, -8.0f, SHADES[3])}},
        // houses: pergola and vegetables (no corner bed)
        {hex(0x80a35c),
         {area(-6.2f, -3.8f, 2.0f, 9.0f, DRIVE), area(-1.0f, 4.2f, -7.2f, -3.0f, PATIO),
          edges(HEDGE, 1.0f, HEDGE, 1.0f), pergola(0.4f, 3.8f, -6.8f, -4.2f), table(2.1f, -5.5f),
          veg(-6.0f, -2.0f, -8.2f, -6.6f), veg(-6.0f, -2.0f, -5.9f, -4.4f),
          tree(6.0f, -5.8f, 1.2f, 5.2f, AUTUMN[2]), tree(5.0f, -8.0f, 1.5f, 5.5f, AUTUMN[0]),
          tree(-5.8f, -8.4f, 1.0f, 4.0f, GREENS[2]), bush(2.8f, 8.0f, 0.8f, GREENS[0]),
          bush(4.2f, 8.0f, 0.8f, GREENS[3]), front(4.6f, 7.0f)}},
        // houses: pond
        {hex(0x78a15a),
         {area(-6.2f, -3.8f, 0.0f, 9.0f, DRIVE), area(-3.0f, 0.5f, -7.0f, -3.0f, PATIO),
          edges(FENCE_W, 1.1f, HEDGE, 1.0f), disc(3.4f, -6.0f, 1.9f, 7, 1, hex(0xb9b5a7)),
          disc(3.4f, -6.0f, 1.45f, 7, 2, WATER), table(-1.2f, -5.4f), bench(-1.2f, -7.4f),
          tree(-5.8f, -6.6f, 2.2f, 7.0f, GREENS[1]), tree(5.8f, -3.8f, 1.0f, 4.5f, AUTUMN[1]),
          bush(0.6f, 8.0f, 0.8f, GREENS[2]), bush(4.4f, 8.0f, 0.8f, GREENS[1]),
          hi(bush(5.8f, 7.6f, 0.6f, hex(0xb04a58))), front(3.2f, 7.0f), corner(-6.0f, -8.0f, SHADES[0])}},
        // houses: small pool
        {hex(0x82a65c),
         {area(3.8f, 6.2f, -1.0f, 9.0f, DRIVE), area(-5.0f, 1.0f, -7.8f, -3.0f, PATIO),
          pool(-3.8f, -0.2f, -7.0f, -4.6f), edges(HEDGE, 1.0f, WALL, 1.3f), parasol(-4.4f, -4.0f, SHADES[2]),
          lounger(-1.8f, -3.9f), shed(5.0f, 6.5f, -8.5f, -6.6f, hex(0x7d8a74)),
          tree(2.6f, -6.8f, 1.7f, 5.5f, AUTUMN[0]), tree(6.0f, -4.8f, 1.0f, 4.5f, GREENS[0]),
          bush(-4.6f, 8.0f, 0.8f, GREENS[1]), bush(-3.2f, 8.0f, 0.7f, GREENS[3]), front(-7.0f, -3.0f),
          hi(area(-1.8f, 1.4f, 7.4f, 8.4f, SOIL)), corner(-6.0f, -8.0f, SHADES[1])}},
        // terraces: parking pad
        {hex(0x7ea55b),
         {area(-5.5f, -1.2f, 6.5f, 9.0f, DRIVE), area(-4.0f, 1.0f, -7.5f, -4.5f, PATIO),
          edges(HEDGE, 1.0f, HEDGE, 1.0f), parasol(-1.5f, -6.0f, SHADES[1]), table(-1.5f, -6.0f),
          shed(4.0f, 5.6f, -8.5f, -7.0f, hex(0x8b6b4a)), tree(-5.8f, -7.0f, 1.4f, 5.0f, GREENS[0]),
          tree(6.0f, -5.6f, 1.0f, 4.5f, AUTUMN[0]), bush(5.0f, 8.0f, 0.7f, GREENS[1]),
          bush(6.2f, 8.0f, 0.6f, GREENS[3]), corner(6.0f, -8.0f, SHADES[0])}},
        // terraces: side drive
        {hex(0x88a95f),
         {area(5.5f, 6.5f, -9.0f, 9.0f, DRIVE), area(-3.5f, 2.5f, -7.0f, -5.4f, PATIO),
          edges(FENCE, 1.1f, HEDGE, 1.0f), bench(-0.6f, -6.2f), tree(-5.8f, -7.4f, 1.5f, 5.5f, GREENS[2]),
          tree(3.8f, -8.0f, 1.2f, 4.5f, AUTUMN[1]), bush(-4.6f, 8.0f, 0.8f, GREENS[1]),
          bush(-3.2f, 8.0f, 0.7f, GREENS[3]), bush(2.0f, 8.0f, 0.7f, GREENS[0]),
          hi(planter(-6.4f, -5.6f, 7.8f, 8.8f, SHADES[0])), corner(-6.0f, -8.0f, SHADES[1])}},
        // terraces: benches
        {hex(0x7da25f),
         {area(-0.6f, 0.6f, -8.0f, 9.0f, PATH), area(-2.4f, 2.4f, -7.8f, -6.4f, PATIO),
          edges(HEDGE, 1.0f, WALL, 1.2f), bench(-1.4f, -7.0f), bench(1.4f, -7.0f),
          planter(-5.8f, -4.2f, -8.0f, -7.0f, SHADES[1]), planter(4.2f, 5.8f, -8.0f, -7.0f, SHADES[0]),
          tree(-5.4f, 7.9f, 1.2f, 4.8f, GREENS[0]), tree(5.8f, -5.8f, 1.0f, 4.5f, AUTUMN[2]),
          bush(4.6f, 8.0f, 0.7f, GREENS[3]), bush(-3.4f, 8.0f, 0.7f, GREENS[1])}},
        // terraces: bikes
        {hex(0x84a65e),
         {area(-5.5f, 5.5f, 6.5f, 9.0f, PATH), edges(HEDGE, 1.0f, HEDGE, 1.0f),
          bikes(-4.6f, -1.4f, -8.4f, -6.6f), bins(1.2f, 3.6f, -8.4f, -7.4f),
          tree(5.9f, -6.8f, 1.0f, 4.5f, GREENS[1]), tree(-6.0f, -5.4f, 1.0f, 4.0f, AUTUMN[0]),
          planter(-5.2f, -3.6f, 7.6f, 8.4f, SHADES[2]), planter(3.6f, 5.2f, 7.6f, 8.4f, SHADES[1]),
          hi(bush(1.8f, 8.0f, 0.7f, GREENS[2])), corner(6.0f, -8.0f, SHADES[0])}},
        // terraces: sand pit
        {hex(0x7ba35c),
         {area(-4.5f, -1.0f, -8.0f, -5.5f, SAND), edges(FENCE_W, 1.1f, HEDGE, 1.0f),
          playhouse(2.4f, -7.2f, hex(0x7fb0c8)), tree(-5.8f, -8.0f, 1.3f, 5.0f, GREENS[3]),
          tree(-6.0f, -5.2f, 0.9f, 4.0f, AUTUMN[1]), bush(-4.6f, 8.0f, 0.8f, GREENS[0]),
          bush(-3.2f, 8.0f, 0.7f, GREENS[2]), bush(4.6f, 8.0f, 0.8f, GREENS[1]), swings(5.2f, -6.8f),
          corner(6.0f, -8.0f, SHADES[1])}},
        // terraces: plunge pool
        {hex(0x86a75e),
         {area(3.8f, 6.5f, 6.5f, 9.0f, DRIVE), area(-4.2f, 3.6f, -8.0f, -5.2f, PATIO),
          pool(-2.8f, 0.8f, -7.6f, -5.6f), edges(HEDGE, 1.0f, WALL, 1.3f), lounger(2.4f, -6.2f),
          parasol(2.6f, -7.4f, SHADES[0]), tree(-5.8f, -7.0f, 1.3f, 5.0f, AUTUMN[0]),
          tree(5.8f, -5.4f, 1.0f, 4.5f, AUTUMN[1]), bush(-3.6f, 8.0f, 0.8f, GREENS[1]),
          bush(1.4f, 8.0f, 0.7f, GREENS[3]), corner(6.0f, -8.0f, SHADES[1])}},
        // flats: parking
        {hex(0x7ea05c),
         {area(-1.0f, 1.0f, 6.0f, 9.0f, PATH), flats_edges, bays(-5.5f, 5.5f, -8.4f, -5.6f, 5),
          slim(-6.3f, -3.0f, 4.0f, GREENS[0]), slim(-6.3f, 1.5f, 4.0f, GREENS[0]),
          slim(-6.3f, 6.0f, 4.0f, GREENS[0]), slim(6.3f, -2.0f, 4.0f, GREENS[2]),
          planter(-4.6f, -2.6f, 7.9f, 8.7f, SHADES[1]), planter(2.6f, 4.6f, 7.9f, 8.7f, SHADES[0]),
          slim(6.3f, 2.5f, 4.0f, GREENS[2], true), slim(6.3f, 7.0f, 4.0f, GREENS[2], true)}},
        // flats: play
        {hex(0x85a85e),
         {area(-1.0f, 1.0f, 6.0f, 9.0f, PATH), flats_edges, area(-5.4f, 5.4f, -8.6f, -5.8f, hex(0xc9a98a)),
          area(-3.8f, -0.6f, -8.2f, -6.2f, SAND, 2), playhouse(2.0f, -7.2f, hex(0x7fb0c8)),
          slim(-6.3f, -2.0f, 4.0f, AUTUMN[1]), slim(6.3f, -2.0f, 4.0f, GREENS[1]), bench(3.6f, 8.1f),
          planter(-4.4f, -2.4f, 7.9f, 8.7f, SHADES[2]), swings(4.4f, -7.4f),
          slim(6.3f, 3.0f, 4.0f, AUTUMN[0], true), slim(-6.3f, 4.0f, 4.0f, GREENS[0], true)}},
        // flats: garden
        {hex(0x7aa15b),
         {area(-1.0f, 1.0f, 4.0f, 9.0f, PATH), area(-6.0f, 6.0f, -8.0f, -7.2f, PATH),
          area(-0.5f, 0.5f, -8.0f, -5.5f, PATH), flats_edges, disc(-3.2f, -6.4f, 1.1f, 6, 2, WATER),
          bench(3.0f, -6.2f), bench(-3.0f, 8.0f), tree(-5.8f, -6.4f, 1.1f, 4.8f, GREENS[1]),
          tree(5.8f, -8.0f, 1.0f, 4.2f, AUTUMN[2]), slim(-6.3f, 0.0f, 4.0f, GREENS[2]),
          bush(3.6f, 8.2f, 0.7f, GREENS[3]), slim(6.3f, 1.0f, 4.0f, GREENS[0], true),
          slim(6.3f, 5.0f, 4.0f, AUTUMN[0], true)}},
        // flats: stores
        {hex(0x7fa45d),
         {area(-1.0f, 1.0f, 5.5f, 9.0f, PATH), area(-6.0f, 6.0f, -8.4f, -5.8f, DRIVE),
          edges(HEDGE, 0.9f, WALL, 1.3f), bikes(-5.6f, -1.6f, -8.2f, -6.2f), bins(1.0f, 3.6f, -8.2f, -7.2f),
          slim(5.9f, -7.2f, 4.0f, GREENS[3]), slim(-6.3f, 0.0f, 4.2f, GREENS[1]),
          slim(-6.3f, 5.0f, 4.2f, AUTUMN[0]), planter(2.6f, 4.6f, 7.9f, 8.7f, SHADES[1]),
          slim(6.3f, 1.0f, 4.2f, AUTUMN[1], true), slim(6.3f, 5.0f, 4.2f, GREENS[0], true)}},
        // flats: court
        {hex(0x82a65e),
         {area(-1.0f, 1.0f, 6.0f, 9.0f, PATH), flats_edges, area(-4.0f, 4.0f, -8.4f, -5.8f, PATIO),
          bench(-2.0f, -7.6f), bench(2.0f, -7.6f), parasol(0.0f, -6.6f, SHADES[1]), table(0.0f, -6.6f),
          tree(-5.8f, -7.0f, 1.4f, 5.2f, AUTUMN[0]), tree(5.8f, -7.0f, 1.4f, 5.2f, AUTUMN[2]),
          planter(-4.6f, -2.6f, 7.9f, 8.7f, SHADES[0]), planter(2.6f, 4.6f, 7.9f, 8.7f, SHADES[2]),
          slim(-6.3f, 2.0f, 4.0f, GREENS[0], true), slim(6.3f, 2.0f, 4.0f, GREENS[1], true)}},
        // flats: mixed
        {hex(0x7ba35c),
         {area(-1.0f, 1.0f, 6.0f, 9.0f, PATH), flats_edges, bays(-5.8f, 1.0f, -8.4f, -5.6f, 3),
          bikes(2.0f, 5.6f, -8.2f, -6.4f), bench(-3.6f, 8.1f), slim(-6.3f, 0.0f, 4.2f, GREENS[2]),
          slim(-6.3f, 4.5f, 4.2f, AUTUMN[1]), planter(2.6f, 4.6f, 7.9f, 8.7f, SHADES[1]),
          slim(6.3f, 1.0f, 4.2f, GREENS[0], true), slim(6.3f, 5.0f, 4.2f, GREENS[3], true)}},
    }};
    return all;
}

// At HIGH the 18 m depth is cut into six stripes of 3 m, the first from -9 to -6 and the last from
// 6 to 9, with every second one slightly lighter; below HIGH one quad does.
void lawn(Buffer& b, const Color& col, bool high) {
    if (!high) {
        rect(b, -7.0f, 7.0f, -9.0f, 9.0f, 0, col);
        return;
    }
    for (int i = 0; i < 6; ++i) {
        const float y0 = -9.0f + 3.0f * static_cast<float>(i);
        rect(b, -7.0f, 7.0f, y0, y0 + 3.0f, 0, i % 2 == 0 ? col : lightened(col, 0.05f));
    }
}

// Draws one piece; `high` is the HIGH level's detail.
void paint(Buffer& b, const Piece& p, bool high) {
    if (p.high_only && !high) return;
    // Both readings use the same fields, so x1 and y are the same number; a case may use just the
    // reading its constructor filled.
    const float x = p.a, y = p.b;                            // a point
    const float x0 = p.a, x1 = p.b, y0 = p.c, y1 = p.d;      // or a rectangle
    switch (p.op) {
    case Op::Rect:
        rect(b, x0, x1, y0, y1, p.e, p.col);
        break;
    case Op::Disc:
        b.disc(x / LOT_W, y / LOT_D, p.c / ROUND, level(p.e), static_cast<int>(p.d), p.col);
        break;
    case Op::Edges:
        // The side strips stop at -8.6, where the back strip begins, so they meet without
        // overlapping. The road side stays open for the Front pieces.
        blk(b, -7.0f, -6.6f, -8.6f, 9.0f, p.a, p.col);
        blk(b, 6.6f, 7.0f, -8.6f, 9.0f, p.a, p.col);
        blk(b, -7.0f, 7.0f, -9.0f, -8.6f, p.b, p.col2);
        break;
    case Op::Front:
        if (high) blk(b, x0, x1, 8.6f, 9.0f, 0.7f, p.col);
        break;
    case Op::Corner:
        if (!high) break;
        // A soil square 1.4 m wide carries two flower patches one level higher in opposite
        // quarters; the shrub is centred in one of the two quarters left.
        rect(b, x - 0.7f, x + 0.7f, y - 0.7f, y + 0.7f, 1, SOIL);
        rect(b, x - 0.55f, x - 0.05f, y - 0.55f, y - 0.05f, 2, p.col);
        rect(b, x + 0.05f, x + 0.55f, y + 0.05f, y + 0.55f, 2, lightened(p.col, 0.15f));
        shrub(b, x + 0.2f, y - 0.3f, 0.45f, GREENS[1]);
        break;
    case Op::Tree: {
        // base is where the crown begins, and the trunk runs 0.6 m on into it so that no gap
        // shows: a 6 m tree has its crown from 1.68 m and its trunk up to 2.28 m.
        const float r = p.c, h = p.d, base = 0.28f * h;
        cone(b, x, y, 0.13f, 0, base + 0.6f, 3, TRUNK);
        if (high) {
            // The HIGH crown has two overlapping parts. For a 6 m tree the lower one runs from
            // 1.68 to 4.2 m and the upper cone from 3.48 to about 6.17 m; the tip lands a tenth of
            // base above h.
            b.frustum(x / LOT_W, y / LOT_D, r / ROUND, 0.6f * r / ROUND, LotModels::GROUND_H + base, 0.42f * h, 6, p.col);
            cone(b, x, y, 0.75f * r, base + 0.3f * h, 0.7f * h - 0.9f * base, 6, lightened(p.col, 0.1f));
        } else {
            cone(b, x, y, r, base, h - base, 5, p.col);
        }
        break;
    }
    case Op::Slim:
        // The trunk ends inside the crown: at a height of 4 m it reaches 1.6 m, while the crown
        // runs from 1 to 4 m.
        cone(b, x, y, 0.12f, 0, 0.4f * p.d, 3, TRUNK);
        cone(b, x, y, p.c, 0.25f * p.d, 0.75f * p.d, high ? 6 : 5, p.col);
        break;
    case Op::Shrub:
        shrub(b, x, y, p.c, p.col);
        break;
    case Op::Shed:
        blk(b, x0, x1, y0, y1, 2.1f, p.col);
        // The roof starts at the top of the box and hangs 0.15 m over on each side; below HIGH the
        // box's flat top has to do.
        if (high)
            b.roof((x0 - 0.15f) / LOT_W, (y0 - 0.15f) / LOT_D, (x1 - x0 + 0.3f) / LOT_W, (y1 - y0 + 0.3f) / LOT_D,
                   LotModels::GROUND_H + 2.1f, 0.5f, true, ROOF);
        break;
    case Op::Pool:
        // The water is laid a level above the coping, not sunk below it, and the coping lies above
        // a patio at level 1. The 0.5 m rim means a pool must be more than 1 m wide both ways; one
        // of 6 by 2.6 m gets 5 by 1.6 m of water.
        rect(b, x0, x1, y0, y1, 2, COPING);
        rect(b, x0 + 0.5f, x1 - 0.5f, y0 + 0.5f, y1 - 0.5f, 3, WATER);
        break;
    case Op::Parasol:
        // The canopy spans 1.9 to 2.4 m, so the 2.2 m pole ends inside it; the pole is drawn at
        // HIGH alone.
        cone(b, x, y, 1.3f, 1.9f, 0.5f, 6, p.col);
        if (high) cone(b, x, y, 0.05f, 0, 2.2f, 3, WOOD);
        break;
    case Op::Lounger:
        if (high) {
            blk(b, x - 0.95f, x + 0.95f, y - 0.35f, y + 0.35f, 0.3f, hex(0xefece4));
        } else {
            // Level 2 keeps the flat form above a patio, which lies at level 1; the flat table
            // does the same.
            rect(b, x - 0.95f, x + 0.95f, y - 0.35f, y + 0.35f, 2, hex(0xefece4));
        }
        break;
    case Op::Table:
        if (high) {
            blk(b, x - 0.6f, x + 0.6f, y - 0.6f, y + 0.6f, 0.75f, WOOD);
        } else {
            rect(b, x - 0.6f, x + 0.6f, y - 0.6f, y + 0.6f, 2, WOOD);
        }
        break;
    case Op::Trampoline:
        // HIGH gets a thin drum from 0.5 to 0.62 m; otherwise a single disc at 0.3 m stands for
        // it, with no sides to draw.
        if (high) {
            cylinder(b, x, y, 1.5f, 0.5f, 0.12f, 6, hex(0x3d4a56));
        } else {
            b.disc(x / LOT_W, y / LOT_D, 1.5f / ROUND, LotModels::GROUND_H + 0.3f, 5, hex(0x3d4a56));
        }
        break;
    case Op::Playhouse:
        // x and y are the middle of the 1.6 m square; the roof is 1.9 m wide, so it hangs 0.15 m
        // over on each side.
        blk(b, x - 0.8f, x + 0.8f, y - 0.8f, y + 0.8f, 1.3f, p.col);
        b.roof((x - 0.95f) / LOT_W, (y - 0.95f) / LOT_D, 1.9f / LOT_W, 1.9f / LOT_D, LotModels::GROUND_H + 1.3f, 0.6f,
               true, PLAY_RED);
        break;
    case Op::Swings:
        for (float s : {-1.1f, 1.1f}) cylinder(b, x + s, y, 0.08f, 0, 2.1f, 3, PLAY_RED);
        blk(b, x - 1.2f, x + 1.2f, y - 0.05f, y + 0.05f, 0.1f, PLAY_RED, 2.1f);
        break;
    case Op::Pergola:
        // The slab starts at 2.4 m, the height at which the four HIGH posts end, so the two
        // numbers must change together.
        blk(b, x0, x1, y0, y1, 0.14f, WOOD, 2.4f);
        if (high)
            for (float px : {x0 + 0.1f, x1 - 0.1f})
                for (float py : {y0 + 0.1f, y1 - 0.1f}) cylinder(b, px, py, 0.09f, 0, 2.4f, 3, WOOD);
        break;
    case Op::Veg: {
        rect(b, x0, x1, y0, y1, 1, SOIL);
        // The rows start at 0.5 and 1.6 thirds of the depth. A bed from -8.2 to -6.6 has thirds of
        // 0.533 m, so its rows begin at about -7.93 and -7.35, each 0.35 m wide.
        const float t = (y1 - y0) / 3.0f;
        if (high) {
            rect(b, x0 + 0.2f, x1 - 0.2f, y0 + 0.5f * t, y0 + 0.5f * t + 0.35f, 2, hex(0x5c9a4c));
            rect(b, x0 + 0.2f, x1 - 0.2f, y0 + 1.6f * t, y0 + 1.6f * t + 0.35f, 2, hex(0x7aa84a));
        }
        break;
    }
    case Op::Planter:
        blk(b, x0, x1, y0, y1, 0.45f, hex(0x8a5a3c));
        // The flowers lie 0.01 m above the box's top so that the two faces don't coincide; 0.08 m
        // of the box shows as a rim.
        rect_at(b, x0 + 0.08f, x1 - 0.08f, y0 + 0.08f, y1 - 0.08f, LotModels::GROUND_H + 0.46f, p.col);
        break;
    case Op::Bench:
        blk(b, x - 0.8f, x + 0.8f, y - 0.25f, y + 0.25f, 0.45f, WOOD);
        // The backrest is on the -y side, so a bench looks toward the road wherever it stands.
        if (high) blk(b, x - 0.8f, x + 0.8f, y - 0.3f, y - 0.2f, 0.9f, WOOD);
        break;
    case Op::Bikes:
        rect(b, x0, x1, y0, y1, 1, DRIVE);
        // The wall closes the -y side up to 1.7 m, leaving a gap under the roof slab at 2.1 m.
        blk(b, x0, x1, y0, y0 + 0.15f, 1.7f, hex(0x7d8890));
        blk(b, x0, x1, y0, y1, 0.12f, hex(0x5f7f6a), 2.1f);
        // Stands come every 0.7 m and begin no later than 0.3 m before the end: a shelter from
        // -4.6 to -1.4 gets four, at -4.1, -3.4, -2.7 and -2.
        if (high)
            for (float sx = x0 + 0.5f; sx < x1 - 0.3f; sx += 0.7f)
                rect(b, sx, sx + 0.1f, y0 + 0.3f, y1 - 0.2f, 2, DARK);
        break;
    case Op::Bins:
        blk(b, x0, x1, y0, y1, 1.4f, hex(0x8b8f94));
        // The bins have fixed places measured from x0, outside the store on its -y side, so a
        // store needs at least 1.6 m of width to stand behind both.
        if (high) {
            rect(b, x0 + 0.2f, x0 + 0.9f, y0 - 0.5f, y0 - 0.05f, 1, DARK);
            blk(b, x0 + 0.3f, x0 + 0.8f, y0 - 0.45f, y0 - 0.15f, 1.0f, hex(0x3f6b4a));
            blk(b, x0 + 1.1f, x0 + 1.6f, y0 - 0.45f, y0 - 0.15f, 1.0f, hex(0x3a5a8a));
        }
        break;
    case Op::Bays: {
        rect(b, x0, x1, y0, y1, 1, hex(0x8d9096));
        const int n = static_cast<int>(p.e);
        // n bays need n + 1 lines; below HIGH the last is left out. Five bays from -5.5 to 5.5 are
        // 2.2 m wide and have lines from -5.5 up to 5.5 at HIGH, up to 3.3 otherwise.
        for (int i = 0; i <= (high ? n : n - 1); ++i) {
            const float cx = x0 + static_cast<float>(i) * (x1 - x0) / static_cast<float>(n);
            rect(b, cx - 0.05f, cx + 0.05f, y0, y1 - 0.3f, 2, LINE);
        }
        break;
    }
    }
}

}  // namespace

void ResidentialLots::draw(int density, int variant, BuildingModels::Quality q,
                           const LotModels::Span& /*span*/, Buffer& buffer) {
    // LOW counts as not high here and would get the plainer garden; LotModels::draw returns before
    // calling at that level.
    const bool high = q >= BuildingModels::HIGH;
    // Density is clamped, but a variant out of range, even a negative one, becomes 5, so the index
    // stays within 0 to 17: density 7 with variant -1 gives 17, the mixed flats.
    const int d = density <= 0 ? 0 : density == 1 ? 1 : 2;
    const int v = variant >= 0 && variant <= 4 ? variant : 5;
    const GardenLayout& layout = layouts()[static_cast<std::size_t>(d * 6 + v)];
    lawn(buffer, layout.lawn, high);
    for (const Piece& p : layout.pieces) paint(buffer, p, high);
}

}  // namespace quarrow
