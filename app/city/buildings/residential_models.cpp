/*
 * Builds the wall and roof meshes of eighteen residential buildings, six for each of three
 * densities, in plan units where the lot runs from -0.5 to 0.5 and the street lies at y = 0.5.
 * Heights in the body buffer are shares of the wall height, 0 to 1, while heights in the cap
 * buffer count metres up from the wall top. A draw first runs the chosen model into scratch
 * buffers to count triangles and windows, turns the count into a window detail level, then runs
 * the same model again into the caller's buffers. Models hold no state between calls; a kit
 * carries quality, detail and both buffers through each run.
 */
#include "app/city/buildings/residential_models.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/city/buildings/residential_kit.hpp"

namespace quarrow {

namespace {

using RK = ResidentialKit;
using Buffer = knotwork::TrafficMeshBuffer;
using Centres = RK::Centres;
using Grid = RK::Grid;
using glm::vec2;
using glm::vec3;

// Standoff that keeps a flat piece in front of the wall it lies on. Pieces that overlap take
// different multiples: in med2 the dormer frames stand at OUT and their panes at 2 * OUT, so
// neither surface shares a plane with the other.
constexpr float OUT = RK::OUT;
constexpr float PI = std::numbers::pi_v<float>;

knotwork::Color k(std::uint32_t rgb) { return RK::k(rgb); }

// The two window rows of a house: ground storey and upper storey.
void both(RK& m, int side, Centres u, float width, float g0 = 0.18f, float g1 = 0.5f,
          float u0 = 0.6f, float u1 = 0.88f) {
    // The gap between the rows, 0.5 to 0.6 by default, is where the upper floor lies. Models with
    // a band at that height pass their own limits, as low5 does to clear its strip at 0.55 to
    // 0.62.
    m.row(m.body, side, u, width, g0, g1);
    m.row(m.body, side, u, width, u0, u1);
}

// The same two rows on a wall that is not on the lot's edge. The plane is the wall's own
// coordinate, y for side 0 and x for sides 2 and 3, without OUT; calls to pq, in contrast, add the
// standoff themselves. The heights repeat the defaults of both(), so a change there must be made
// here too, or the storeys of one house stop lining up.
void bothp(RK& m, int side, float plane, Centres u, float width) {
    m.rowp(m.body, side, plane, u, width, 0.18f, 0.5f);
    m.rowp(m.body, side, plane, u, width, 0.6f, 0.88f);
}

// The whole footprint as one box of body height 1.
void block(RK& m, const knotwork::Color& wall) { RK::blk(m.body, -0.5f, 0.5f, -0.5f, 0.5f, 0, 1, wall); }

// The ten floor-band rows of the towers: h = 0.09 + 0.089 j.
float tower_row(int j) { return 0.09f + 0.089f * static_cast<float>(j); }

}  // namespace

// ---- entry and budget -------------------------------------------------------

int ResidentialModels::top_detail(Quality q) {
    // The highest window detail each quality may reach, whatever room the budget leaves. LOW stays
    // at 0, which lets draw() skip the counting run for it.
    return q == BuildingModels::HIGH ? 4 : q == BuildingModels::MEDIUM ? 2 : 0;
}

// The budget covers body and cap together, as plan() adds up both buffers before it compares.
int ResidentialModels::budget(Quality q) {
    return q == BuildingModels::HIGH ? BUDGET_HIGH : q == BuildingModels::MEDIUM ? BUDGET_MEDIUM : 0;
}

// Each detail step is charged two triangles for each window, and the loop climbs while the next
// step still fits. Say the budget is 1000, t0 is 700 and n is 40: steps cost 80, so 780, 860 and
// 940 fit and 1020 does not, which gives 3 at HIGH, while the cap of 2 would stop MEDIUM earlier.
// A t0 already over the budget gives 0, but the base model is still drawn whole. With no windows
// the top step is reached as soon as t0 fits.
int ResidentialModels::detail_for(int t0, int n, Quality q) {
    int d = 0;
    while (d < top_detail(q) && t0 + n * 2 * (d + 1) <= budget(q)) ++d;
    return d;
}

// Measures a model by drawing it at detail 0 into two buffers that are dropped on return, so a
// changed model needs no table of counts kept in step. The estimate holds only if a model places
// the same windows in both runs: it may branch on quality, but not on the detail chosen here.
ResidentialModels::Plan ResidentialModels::plan(int density, int variant, Quality q) {
    q = BuildingModels::quality_of(q);
    Buffer body, cap;
    // Detail 0 matters here: detail_for() adds the cost of the steps on top of this count, and a
    // higher level would charge them twice.
    ResidentialKit kit(q, 0, body, cap);
    draw_with(density, variant, kit);
    Plan p;
    p.triangles = static_cast<int>(body.triangle_count() + cap.triangle_count());
    p.windows = kit.windows();
    p.detail = detail_for(p.triangles, p.windows, q);
    return p;
}

// Above LOW the model runs twice, once inside plan() and once into the caller's buffers. The
// quality is normalised first so that the test against LOW and the kit see the same value that
// plan() works with.
void ResidentialModels::draw(int density, int variant, Quality q, Buffer& body, Buffer& cap) {
    q = BuildingModels::quality_of(q);
    const int detail = q == BuildingModels::LOW ? 0 : plan(density, variant, q).detail;
    ResidentialKit kit(q, detail, body, cap);
    draw_with(density, variant, kit);
}

// The one place where a key becomes a model, shared by the counting run and the real one, so both
// are bound to draw the same building.
void ResidentialModels::draw_with(int density, int variant, ResidentialKit& kit) {
    using Model = void (*)(ResidentialKit&);
    // Rows are densities and columns are variants, and position is the only link between key and
    // model: swapping two entries changes the building on each lot that uses those keys.
    static constexpr std::array<std::array<Model, 6>, 3> MODELS{{
        {low0, low1, low2, low3, low4, low5},
        {med0, med1, med2, med3, med4, med5},
        {high0, high1, high2, high3, high4, high5},
    }};
    // Out-of-range keys are folded in, so the table index stays valid. Densities of 0 or less give
    // houses, 1 gives blocks and the rest towers. Variants outside 0 to 4 share the last column,
    // so -1, 5 and 9 all draw the sixth model.
    const std::size_t d = density <= 0 ? 0 : density == 1 ? 1 : 2;
    const std::size_t v = variant >= 0 && variant <= 4 ? static_cast<std::size_t>(variant) : 5;
    MODELS[d][v](kit);
}

// ---- houses -------------------------------------------------------------------

// L-plan hipped house.
void ResidentialModels::low0(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto wall = k(0xece5d2), roof = k(0x50555d), tiles = k(0x676c74);
    // The two boxes leave the front right corner free, x 0.15 to 0.5 and y 0.2 to 0.5. The wing's
    // front wall therefore stands at y = 0.2, and its windows need bothp with that plane.
    RK::blk(b, -0.5f, 0.15f, -0.5f, 0.5f, 0, 1, wall);
    RK::blk(b, 0.15f, 0.5f, -0.5f, 0.2f, 0, 1, wall);
    m.w(b, 0, -0.5f, 0.15f, 0, 0.05f, k(0xa9a396));
    m.w(b, 0, -0.26f, -0.1f, 0, 0.52f, RK::door());
    m.row(b, 0, {-0.4f, 0.03f}, 0.16f, 0.18f, 0.5f);
    // The upper row has a third window at -0.18, above the door, where the ground row must leave a
    // gap.
    m.row(b, 0, {-0.4f, -0.18f, 0.03f}, 0.14f, 0.6f, 0.88f);
    bothp(m, 0, 0.2f, {0.32f}, 0.2f);
    both(m, 2, {-0.2f, 0.2f}, 0.2f);
    both(m, 1, {-0.3f, 0.1f, 0.35f}, 0.16f);
    bothp(m, 3, 0.5f, {-0.15f}, 0.2f);
    // Each roof overhangs its walls by 0.05. The long part's ridge runs along y and the wing's
    // along x, and the last number before the colour is how far the ridge ends are drawn in from
    // the eaves. The wing's roof starts at x = 0.1, inside the main one, so the two meet without a
    // gap.
    RK::hipy(c, -0.55f, -0.55f, 0.2f, 0.55f, 0, 2.8f, 0.28f, roof);
    RK::hip(c, 0.1f, -0.55f, 0.55f, 0.25f, 0, 1.7f, 0.12f, roof);
    // The fifth and sixth values are the y of the wing roof's eave and ridge, 0.25 and (-0.55 +
    // 0.25) / 2 = -0.15, and the last two are their heights. They must follow the hip above, or
    // the panel leaves the slope.
    m.solar(0.23f, 0.42f, -0.02f, 0.21f, 0.25f, -0.15f, 0, 1.7f);
    m.chimney(-0.38f, -0.2f, 3.5f, k(0x9a7f70));
    if (m.detailed()) {
        m.w(b, 0, -0.26f, -0.1f, 0.5f, 0.53f, RK::trim());
        // This bay hides the ground window at -0.4, which spans -0.48 to -0.32, so it carries a
        // pane of the same width on its own front, at 0.55 + OUT. The window behind stays in the
        // model because LOW has no bay.
        RK::blk(b, -0.5f, -0.3f, 0.5f, 0.55f, 0, 0.5f, wall);
        m.pq(b, 0, 0.55f + OUT, -0.48f, -0.32f, 0.12f, 0.45f, RK::glass());
    }
    if (m.high()) {
        m.porch(-0.18f, 0.12f, 0.56f, k(0x6a6e75));
        m.eaves(RK::trim());
        RK::courses(c, -0.55f, -0.55f, 0.2f, 0.55f, 0, 2.8f, false, 5, tiles, 0.28f);
        // Ridge caps repeat figures derived from the hips: -0.55 + 0.28 = -0.27 to 0.55 - 0.28 =
        // 0.27, at the middle x, (-0.55 + 0.2) / 2 = -0.175. The wing's ridge gives 0.1 + 0.12 =
        // 0.22 to 0.55 - 0.12 = 0.43 in the same way. Moving a roof means working these out again.
        RK::ridge_y(c, -0.27f, 0.27f, -0.175f, 2.8f, tiles);
        RK::ridge_x(c, 0.22f, 0.43f, -0.15f, 1.7f, tiles);
        RK::blk(b, -0.5f, -0.3f, 0.5f, 0.55f, 0.5f, 0.52f, RK::stone());
        m.rail(-0.5f, -0.3f, 0.55f + OUT, 0, 0.06f, 4);
    }
}

// T-plan hipped house.
void ResidentialModels::low1(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto wall = k(0xe4d6ba), roof = k(0xb5694d), tiles = k(0xa05a40);
    // The wide front bar covers y 0 to 0.5 and the narrower stem runs back from it. On sides 2 and
    // 3, u is a y position: 0.25 falls on the bar at the lot's edge, while -0.25 falls on the
    // stem, whose walls stand at x = -0.25 and x = 0.3.
    RK::blk(b, -0.5f, 0.5f, 0, 0.5f, 0, 1, wall);
    RK::blk(b, -0.25f, 0.3f, -0.5f, 0, 0, 1, wall);
    m.w(b, 0, -0.5f, 0.5f, 0, 0.05f, k(0xa39d8c));
    m.w(b, 0, -0.07f, 0.07f, 0, 0.52f, RK::door());
    m.row(b, 0, {-0.33f, 0.33f}, 0.2f, 0.18f, 0.5f);
    m.row(b, 0, {-0.33f, 0, 0.33f}, 0.18f, 0.6f, 0.88f);
    both(m, 2, {0.25f}, 0.2f);
    m.row(b, 3, {0.25f}, 0.2f, 0.18f, 0.5f);
    bothp(m, 2, -0.25f, {-0.25f}, 0.2f);
    m.rowp(b, 3, 0.3f, {-0.25f}, 0.2f, 0.18f, 0.5f);
    both(m, 1, {-0.1f, 0.15f}, 0.16f);
    RK::hip(c, -0.55f, -0.05f, 0.55f, 0.55f, 0, 2.2f, 0.2f, roof);
    RK::hipy(c, -0.3f, -0.55f, 0.35f, 0.05f, 0, 2.7f, 0.14f, roof);
    m.chimney(0.18f, -0.3f, 3.5f, k(0xa07a68));
    if (m.detailed()) {
        m.w(b, 0, -0.07f, 0.07f, 0.5f, 0.53f, RK::trim());
        m.w(b, 0, -0.5f, 0.5f, 0.965f, 1.0f, RK::trim());
    }
    if (m.high()) {
        m.porch(0, 0.14f, 0.56f, k(0x7c5a48));
        // The flag tells which way the ridge runs, true along x for the bar and false along y for
        // the stem. Corners, height and inset repeat those of the hip and hipy calls, so that the
        // courses lie on the slopes.
        RK::courses(c, -0.55f, -0.05f, 0.55f, 0.55f, 0, 2.2f, true, 4, tiles, 0.2f);
        RK::courses(c, -0.3f, -0.55f, 0.35f, 0.05f, 0, 2.7f, false, 4, tiles, 0.14f);
        RK::ridge_x(c, -0.35f, 0.35f, 0.25f, 2.2f, tiles);
        RK::ridge_y(c, -0.41f, -0.09f, 0.025f, 2.7f, tiles);
        // The corner boards cross the fascia between 0.965 and 1.0, so they stand at three times
        // the standoff to pass in front of it.
        m.pq(b, 0, 0.5f + 3 * OUT, -0.5f, -0.46f, 0.05f, 1.0f, RK::trim());
        m.pq(b, 0, 0.5f + 3 * OUT, 0.46f, 0.5f, 0.05f, 1.0f, RK::trim());
    }
}

// Flat-roofed house with a glazed top storey.
void ResidentialModels::low2(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto wall = k(0xf0eeea), slab = k(0x5c5e62), dark = k(0x3f4145), pale = k(0x7897ad);
    RK::blk(b, -0.5f, 0.5f, -0.5f, 0.2f, 0, 1, wall);
    RK::blk(b, 0, 0.5f, 0.2f, 0.5f, 0, 1, wall);
    m.w(b, 0, 0.04f, 0.28f, 0, 0.45f, k(0xc9c9c6));
    m.w(b, 0, 0.34f, 0.44f, 0, 0.52f, dark);
    m.w(b, 0, 0.04f, 0.46f, 0.58f, 0.84f, RK::glass());
    m.rowp(b, 0, 0.2f, {-0.26f}, 0.38f, 0.12f, 0.6f, pale);
    m.rowp(b, 0, 0.2f, {-0.26f}, 0.38f, 0.68f, 0.9f);
    m.row(b, 2, {-0.2f, 0.1f}, 0.22f, 0.2f, 0.7f);
    m.row(b, 1, {-0.25f, 0.25f}, 0.3f, 0.2f, 0.7f);
    m.row(b, 3, {-0.1f}, 0.3f, 0.2f, 0.7f);
    RK::blk(c, -0.52f, 0.52f, -0.52f, 0.22f, 0, 0.35f, slab);
    // The top storey rests on the roof slab, whose upper face is at 0.35. It ends at x = 0.15,
    // which leaves the right of the roof open for the parasols and the planter.
    RK::blk(c, -0.4f, 0.15f, -0.35f, 0.1f, 0.35f, 3.05f, k(0xdedcd7));
    m.pq(c, 0, 0.1f + OUT, -0.34f, 0.1f, 1.0f, 2.4f, pale);
    m.solar_flat(-0.3f, -0.3f, -0.05f, -0.05f, 3.05f);
    // One list serves both levels: the canopies come with the detailed form and the poles and
    // tables with HIGH. A pole starts at 0.35 and is 1.0 tall, so it ends at 1.35, exactly where
    // the canopy begins; frustum takes a height, not a top.
    const std::array<vec2, 2> parasols{vec2(0.3f, -0.25f), vec2(0.3f, 0)};
    if (m.detailed()) {
        RK::blk(c, -0.02f, 0.52f, 0.18f, 0.52f, 0, 0.3f, slab);
        m.w(b, 0, 0.34f, 0.44f, 0.52f, 0.55f, dark);
        for (vec2 p : parasols) c.frustum(p.x, p.y, 0.06f, 0, 1.35f, 0.18f, 6, k(0xd8d0bc));
    }
    if (m.high()) {
        RK::parapet(c, -0.52f, -0.52f, 0.52f, 0.22f, 0.35f, 0.12f, k(0x77797d));
        for (vec2 p : parasols) {
            c.frustum(p.x, p.y, 0.005f, 0.005f, 0.35f, 1.0f, 3, RK::iron());
            RK::post(c, p.x, p.y, 0.14f, 0.35f, 0.7f, RK::stone());
        }
        RK::blk(c, 0.38f, 0.48f, -0.45f, -0.35f, 0.35f, 0.75f, RK::hedge());
        m.solar_flat(-0.28f, -0.28f, -0.07f, -0.07f, 3.05f);
        for (int i = 0; i < 5; ++i) {
            // The slats sit at x = -0.38, -0.28, -0.18, -0.08 and 0.02. Half the standoff puts
            // them behind the pane at OUT, so the last four show only below 1.0 and above 2.4,
            // while the first lies left of the pane's edge at -0.34 and shows in full.
            const float x = -0.38f + 0.1f * static_cast<float>(i);
            m.pq(c, 0, 0.1f + OUT / 2, x, x + 0.012f, 0.4f, 3.0f, k(0x9a7a58));
        }
        RK::blk(b, 0.18f, 0.38f, 0.5f, 0.56f, 0.55f, 0.58f, dark);
        RK::blk(b, 0.3f, 0.46f, 0.5f, 0.55f, 0, 0.02f, RK::stone());
        RK::aerial(c, 0.4f, -0.4f, 0.35f, 2.0f);
    }
}

// Gabled house with a front gable projection.
void ResidentialModels::low3(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto wall = k(0xd8d2c4), roof = k(0x565a62), tiles = k(0x6c7078);
    RK::blk(b, -0.5f, 0.5f, -0.5f, 0.3f, 0, 1, wall);
    RK::blk(b, -0.2f, 0.3f, 0.3f, 0.5f, 0, 1, wall);
    m.w(b, 0, -0.2f, 0.3f, 0.05f, 1.0f, k(0x9b8264));
    m.w(b, 0, -0.2f, 0.3f, 0, 0.05f, k(0xa39d8c));
    m.w(b, 0, -0.03f, 0.13f, 0, 0.52f, RK::door());
    m.row(b, 0, {-0.13f, 0.23f}, 0.1f, 0.18f, 0.5f);
    m.row(b, 0, {0.05f}, 0.2f, 0.6f, 0.88f);
    bothp(m, 0, 0.3f, {-0.35f, 0.4f}, 0.18f);
    both(m, 2, {-0.2f, 0.1f}, 0.2f);
    both(m, 1, {-0.3f, 0, 0.3f}, 0.18f);
    m.row(b, 3, {-0.2f, 0.1f}, 0.2f, 0.18f, 0.5f);
    // roof takes a corner with a width and a depth, whereas hip and courses take two opposite
    // corners: -0.55 + 1.1 and -0.55 + 0.9 become the 0.55 and 0.35 passed to courses below.
    c.roof(-0.55f, -0.55f, 1.1f, 0.9f, 0, 2.6f, true, roof);
    // The cross gable starts at y = 0, behind the front slope of the main roof. That slope is 2.6
    // * 0.35 / 0.45, about 2.02, high there, above this ridge at 1.9, so the gable's rear end is
    // buried. Raising this roof or lowering the main one would expose it.
    c.roof(-0.25f, 0, 0.6f, 0.5f, 0, 1.9f, false, roof);
    m.solar(-0.5f, -0.28f, 0.1f, 0.32f, 0.35f, -0.1f, 0, 2.6f);
    m.chimney(0.38f, -0.3f, 3.2f, k(0x8d8780));
    if (m.detailed()) {
        m.w(b, 0, -0.03f, 0.13f, 0.52f, 0.55f, RK::trim());
        m.w(b, 0, -0.2f, 0.3f, 0.965f, 1.0f, RK::trim());
    }
    if (m.high()) {
        m.porch(0.05f, 0.12f, 0.56f, k(0x6a6e75));
        RK::courses(c, -0.55f, -0.55f, 0.55f, 0.35f, 0, 2.6f, true, 5, tiles);
        RK::ridge_x(c, -0.55f, 0.55f, -0.1f, 2.6f, tiles);
        // A point within the roof, on the inner side of both boards. The boards list their corners
        // in mirrored order and stand at y = 0.51, just ahead of the gable face at 0.5.
        const vec3 behind(0, 0, 1.0f);
        RK::quad(c, {-0.25f, 0.51f, 0}, {-0.21f, 0.51f, 0}, {0.05f, 0.51f, 1.8f},
                {0.05f, 0.51f, 1.9f}, behind, RK::trim());
        RK::quad(c, {0.35f, 0.51f, 0}, {0.31f, 0.51f, 0}, {0.05f, 0.51f, 1.8f},
                {0.05f, 0.51f, 1.9f}, behind, RK::trim());
        m.pq(c, 0, 0.5f + OUT, -0.06f, 0.16f, 0.5f, 1.4f, RK::glass());
    }
}

// House with a recessed front under a pergola.
void ResidentialModels::low4(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto wall = k(0xefe4d2), roof = k(0xc28b76), tiles = k(0xb07c68), wood = k(0x8a7258);
    RK::blk(b, -0.5f, 0.5f, -0.5f, 0.15f, 0, 1, wall);
    RK::blk(b, -0.5f, -0.05f, 0.15f, 0.5f, 0, 1, wall);
    m.w(b, 0, -0.5f, -0.05f, 0, 0.05f, k(0xa9a396));
    m.w(b, 0, -0.2f, -0.08f, 0, 0.52f, RK::door());
    m.row(b, 0, {-0.38f}, 0.14f, 0.18f, 0.5f);
    m.row(b, 0, {-0.27f}, 0.2f, 0.6f, 0.88f);
    // The recessed wall at y = 0.15 needs rowp; a plain row would put these windows on the lot's
    // front edge, floating over the terrace.
    m.rowp(b, 0, 0.15f, {0.25f}, 0.4f, 0.1f, 0.5f, k(0x7897ad));
    m.rowp(b, 0, 0.15f, {0.12f, 0.38f}, 0.16f, 0.6f, 0.88f);
    both(m, 2, {-0.2f, 0.2f}, 0.2f);
    both(m, 1, {-0.3f, 0, 0.3f}, 0.18f);
    m.row(b, 3, {-0.2f, 0}, 0.2f, 0.18f, 0.5f);
    RK::hip(c, -0.55f, -0.55f, 0.55f, 0.2f, 0, 2.1f, 0.25f, roof);
    RK::hipy(c, -0.55f, 0, 0, 0.55f, 0, 1.9f, 0.12f, roof);
    m.chimney(0.3f, -0.25f, 3.0f, k(0xa58a7a));
    if (m.detailed()) {
        m.w(b, 0, -0.2f, -0.08f, 0.52f, 0.55f, RK::trim());
        RK::flat(b, 0, 0.48f, 0.18f, 0.48f, 0.03f, k(0xcbc1ae));
        m.w(b, 0, -0.5f, -0.05f, 0.965f, 1.0f, RK::trim());
    }
    if (m.high()) {
        // The posts stand on the terrace laid at 0.03 and end at 0.53, inside the beams that run
        // from 0.52 to 0.545, so no gap shows at the joint.
        for (vec2 p : {vec2(0.02f, 0.2f), vec2(0.46f, 0.2f), vec2(0.02f, 0.46f), vec2(0.46f, 0.46f)})
            RK::post(b, p.x, p.y, 0.02f, 0.03f, 0.53f, wood);
        RK::blk(b, 0, 0.5f, 0.18f, 0.2f, 0.52f, 0.545f, wood);
        RK::blk(b, 0, 0.5f, 0.46f, 0.48f, 0.52f, 0.545f, wood);
        m.porch(-0.14f, 0.1f, 0.56f, k(0x8a6a58));
        RK::courses(c, -0.55f, -0.55f, 0.55f, 0.2f, 0, 2.1f, true, 4, tiles, 0.25f);
        RK::ridge_x(c, -0.3f, 0.3f, -0.175f, 2.1f, tiles);
    }
}

// Gabled house with a hipped wing and a balcony over a recessed porch.
void ResidentialModels::low5(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto wall = k(0xf1efe9), roof = k(0x42474f), tiles = k(0x565b63);
    RK::blk(b, -0.5f, 0.15f, -0.5f, 0.5f, 0, 1, wall);
    RK::blk(b, 0.15f, 0.5f, -0.5f, 0.25f, 0, 1, wall);
    // The balcony floor spans the free front right corner and roofs the porch below. The porch's
    // back wall is at y = 0.25, where the door and upper window are placed.
    RK::blk(b, 0.15f, 0.5f, 0.25f, 0.5f, 0.5f, 0.52f, wall);
    m.w(b, 0, -0.5f, 0.15f, 0, 0.05f, k(0xa39d8c));
    m.w(b, 0, -0.5f, 0.15f, 0.55f, 0.62f, k(0x8c7f6e));
    both(m, 0, {-0.36f, -0.04f}, 0.2f, 0.18f, 0.5f, 0.66f, 0.9f);
    // The door is a window element: it takes a sill and a frame with the detail.
    m.rowp(b, 0, 0.25f, {0.33f}, 0.12f, 0, 0.5f, RK::door());
    m.rowp(b, 0, 0.25f, {0.33f}, 0.2f, 0.55f, 0.88f);
    both(m, 2, {-0.2f, 0.2f}, 0.2f, 0.18f, 0.5f, 0.62f, 0.9f);
    both(m, 1, {-0.3f, 0, 0.3f}, 0.18f, 0.18f, 0.5f, 0.62f, 0.9f);
    m.row(b, 3, {-0.2f, 0.1f}, 0.2f, 0.18f, 0.5f);
    c.roof(-0.55f, -0.55f, 0.75f, 1.1f, 0, 2.8f, true, roof);
    RK::hip(c, 0.1f, -0.55f, 0.55f, 0.3f, 0, 1.8f, 0.14f, roof);
    m.solar(-0.45f, -0.1f, 0.06f, 0.38f, 0.55f, 0, 0, 2.8f);
    m.chimney(-0.4f, -0.25f, 3.4f, k(0x8d8780));
    if (m.detailed()) {
        RK::blk(b, 0.16f, 0.18f, 0.46f, 0.48f, 0, 0.5f, RK::frame());
        RK::blk(b, 0.45f, 0.47f, 0.46f, 0.48f, 0, 0.5f, RK::frame());
    }
    if (m.high()) {
        // The rail's foot is the top of the balcony floor, 0.52, and its height is 0.07. The side
        // panel below ends at 0.59 for the same reason, so changing one height means changing the
        // other.
        m.rail(0.15f, 0.5f, 0.5f + OUT, 0.52f, 0.07f, 9);
        m.pq(b, 3, 0.5f + 2 * OUT, 0.25f, 0.5f, 0.52f, 0.59f, RK::iron());
        RK::blk(b, 0.2f, 0.4f, 0.5f, 0.54f, 0, 0.02f, RK::stone());
        RK::courses(c, -0.55f, -0.55f, 0.2f, 0.55f, 0, 2.8f, true, 5, tiles);
        RK::ridge_x(c, -0.55f, 0.2f, 0, 2.8f, tiles);
        m.eaves(RK::trim());
    }
}

// ---- blocks -------------------------------------------------------------------

// Terrace of four houses.
void ResidentialModels::med0(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto tiles = k(0x747b86);
    block(m, k(0xb98270));
    m.w(b, 0, -0.5f, 0.5f, 0, 0.05f, k(0x9b8f86));
    if (m.detailed()) {
        for (float x : {-0.25f, 0.0f, 0.25f}) m.w(b, 0, x - 0.012f, x + 0.012f, 0, 1.0f, k(0xa2685a));
        m.w(b, 0, -0.5f, 0.5f, 0.2f, 0.215f, RK::trim());
    }
    // Centres of the four houses: -0.375, -0.125, 0.125 and 0.375. The dividing strips at -0.25, 0
    // and 0.25 lie midway between them, and the doors, ground windows, canopies and steps are all
    // placed from these centres.
    auto house = [](int i) { return -0.375f + 0.25f * static_cast<float>(i); };
    for (int i = 0; i < 4; ++i) {
        const float cx = house(i);
        m.w(b, 0, cx - 0.09f, cx - 0.01f, 0.04f, 0.17f, RK::door());
        m.row(b, 0, {cx + 0.06f}, 0.06f, 0.05f, 0.16f);
    }
    m.grid(b, 0, {4, -0.5f, 0.5f, 0.12f, 4, 0.22f, 0.98f, 0.5f});
    m.grid(b, 2, {1, 0, 0, 0.3f, 4, 0.22f, 0.98f, 0.5f});
    m.grid(b, 3, {1, 0, 0, 0.3f, 4, 0.22f, 0.98f, 0.5f});
    m.grid(b, 1, {2, -0.5f, 0.5f, 0.12f, 4, 0.22f, 0.98f, 0.5f});
    c.roof(-0.54f, -0.54f, 1.08f, 1.08f, 0, 2.8f, true, k(0x5d6470));
    m.chimney(-0.41f, -0.2f, 3.6f, k(0xa8695a));
    m.chimney(0.34f, -0.2f, 3.6f, k(0xa8695a));
    if (m.detailed())
        for (int i = 0; i < 4; ++i) m.w(b, 0, house(i) - 0.09f, house(i) - 0.01f, 0.17f, 0.185f, RK::trim());
    if (m.high()) {
        for (int i = 0; i < 4; ++i) {
            const float cx = house(i);
            RK::blk(b, cx - 0.1f, cx, 0.5f, 0.55f, 0.19f, 0.205f, RK::stone());
            RK::blk(b, cx - 0.095f, cx - 0.005f, 0.5f, 0.535f, 0, 0.02f, RK::stone());
        }
        m.eaves(RK::trim());
        RK::courses(c, -0.54f, -0.54f, 0.54f, 0.54f, 0, 2.8f, true, 4, tiles);
        RK::ridge_x(c, -0.54f, 0.54f, 0, 2.8f, tiles);
    }
}

// Block with balcony bands.
void ResidentialModels::med1(RK& m) {
    auto &b = m.body, &c = m.cap;
    block(m, k(0xf1ead6));
    m.w(b, 0, -0.5f, 0.5f, 0, 0.05f, k(0x9aa097));
    m.w(b, 0, -0.07f, 0.07f, 0, 0.17f, RK::door());
    m.row(b, 0, {-0.35f, 0.35f}, 0.22f, 0.05f, 0.17f, k(0x8ca7b6));
    // LOW draws three columns by two rows in place of the four balcony storeys below; the two
    // branches must not both run, or windows would be doubled on the front.
    if (m.low()) m.grid(b, 0, {3, -0.4f, 0.4f, 0.18f, 2, 0.22f, 0.95f, 0.5f});
    // Foot of each balcony storey: 0.22, 0.41, 0.6 and 0.79. The step of 0.19 is a quarter of 0.22
    // to 0.98, the range of the four-row grids on the ends, so front and sides keep the same
    // floors. The top windows end at 0.79 + 0.17 = 0.96, under the wall top.
    auto storey = [](int j) { return 0.22f + 0.19f * static_cast<float>(j); };
    if (m.detailed()) {
        for (int j = 0; j < 4; ++j) {
            const float h = storey(j);
            RK::blk(b, -0.42f, 0.42f, 0.5f, 0.555f, h, h + 0.016f, k(0xd8d0bd));
            m.w(b, 0, -0.42f, 0.42f, h + 0.016f, h + 0.085f, k(0x7f938d));
            m.row(b, 0, {-0.28f, 0, 0.28f}, 0.18f, h + 0.095f, h + 0.17f);
        }
    }
    m.grid(b, 2, {1, 0, 0, 0.3f, 4, 0.22f, 0.98f, 0.5f});
    m.grid(b, 3, {1, 0, 0, 0.3f, 4, 0.22f, 0.98f, 0.5f});
    m.grid(b, 1, {2, -0.5f, 0.5f, 0.16f, 5, 0.06f, 0.98f, 0.5f});
    RK::blk(c, -0.52f, 0.52f, -0.52f, 0.52f, 0, 0.55f, k(0xe5ddc8));
    RK::blk(c, -0.2f, 0.1f, -0.3f, 0, 0.55f, 3.35f, k(0xdcd4c0));
    if (m.detailed()) {
        RK::blk(c, 0.22f, 0.42f, 0, 0.14f, 0.55f, 1.35f, k(0x8d9097));
        m.w(b, 0, -0.07f, 0.07f, 0.17f, 0.19f, RK::trim());
    }
    if (m.high()) {
        // Rails stand just ahead of the slab edge at 0.555 and start at the slab's upper face,
        // 0.016 above the storey's foot.
        for (int j = 0; j < 4; ++j) m.rail(-0.42f, 0.42f, 0.555f + OUT, storey(j) + 0.016f, 0.07f, 10);
        RK::parapet(c, -0.52f, -0.52f, 0.52f, 0.52f, 0.55f, 0.2f, k(0xcfc7b2));
        RK::aerial(c, 0.35f, -0.3f, 0.55f, 2.2f);
        RK::blk(b, -0.12f, 0.12f, 0.5f, 0.56f, 0.2f, 0.22f, k(0x8d9097));
        RK::blk(b, -0.1f, 0.1f, 0.5f, 0.54f, 0, 0.03f, RK::stone());
        // The 0 is the front of the roof box, which spans y -0.3 to 0; OUT sets the door off that
        // wall.
        m.pq(c, 0, 0 + OUT, -0.1f, 0, 0.75f, 2.2f, RK::iron());
    }
}

// Mansard block with dormers.
void ResidentialModels::med2(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto pale = k(0xece3cc);
    block(m, k(0xd9ccae));
    m.w(b, 0, -0.5f, 0.5f, 0, 0.07f, k(0xa89c88));
    m.w(b, 0, -0.5f, -0.45f, 0.07f, 1.0f, pale);
    m.w(b, 0, 0.45f, 0.5f, 0.07f, 1.0f, pale);
    m.w(b, 0, -0.07f, 0.07f, 0.07f, 0.2f, RK::door());
    m.row(b, 0, {-0.3f, 0.3f}, 0.16f, 0.08f, 0.2f);
    m.grid(b, 0, {3, -0.45f, 0.45f, 0.14f, 4, 0.22f, 0.97f, 0.58f});
    m.grid(b, 2, {1, 0, 0, 0.3f, 5, 0.04f, 0.97f, 0.5f});
    m.grid(b, 3, {1, 0, 0, 0.3f, 5, 0.04f, 0.97f, 0.5f});
    m.grid(b, 1, {2, -0.5f, 0.5f, 0.16f, 5, 0.04f, 0.97f, 0.5f});
    if (m.detailed()) RK::blk(b, -0.25f, 0.25f, 0.5f, 0.55f, 0.4f, 0.415f, k(0x4a4a4f));
    m.w(b, 0, -0.5f, 0.5f, 0.965f, 1.0f, pale);
    // The radii run to the corners, so four sides turned by PI / 4 give a square set parallel to
    // the walls. Its half side is the radius times 0.707: about 0.52 at the foot and 0.37 at the
    // top.
    c.frustum(0, 0, 0.74f, 0.52f, 0, 3.2f, 4, k(0x5a6275), PI / 4);
    // The front slope's position at height h m (the roof's own slope lies a
    // little behind it, so everything drawn by it stands clear).
    auto slope_y = [](float h) { return 0.52f - 0.16f * h / 3.2f; };
    const vec3 behind(0, 0, 1.0f);
    for (float x : {-0.28f, 0.0f, 0.28f}) {
        if (m.detailed())
            RK::quad(c, {x - 0.11f, slope_y(0.5f) + OUT, 0.5f}, {x + 0.11f, slope_y(0.5f) + OUT, 0.5f},
                    {x + 0.11f, slope_y(2.3f) + OUT, 2.3f}, {x - 0.11f, slope_y(2.3f) + OUT, 2.3f},
                    behind, RK::trim());
        // The pane follows the slope over its own span, 0.8 m to 2.0 m, twice
        // the standoff out, so that it stays in front of the frame and the
        // roof along its whole height.
        RK::quad(c, {x - 0.07f, slope_y(0.8f) + 2 * OUT, 0.8f}, {x + 0.07f, slope_y(0.8f) + 2 * OUT, 0.8f},
                {x + 0.07f, slope_y(2.0f) + 2 * OUT, 2.0f}, {x - 0.07f, slope_y(2.0f) + 2 * OUT, 2.0f},
                behind, RK::glass());
    }
    m.chimney(-0.4f, -0.25f, 3.8f, k(0xa86a58));
    m.chimney(0.32f, -0.25f, 3.8f, k(0xa86a58));
    if (m.detailed()) m.w(b, 0, -0.07f, 0.07f, 0.2f, 0.215f, RK::trim());
    if (m.high()) {
        m.rail(-0.25f, 0.25f, 0.55f + OUT, 0.415f, 0.06f, 8);
        m.porch(0, 0.1f, 0.24f, k(0x6b6f78));
        RK::blk(c, -0.54f, 0.54f, -0.54f, 0.54f, 0, 0.12f, pale);
        for (float h : {1.1f, 1.9f, 2.7f}) {
            const float y = slope_y(h) + OUT / 2;
            RK::quad(c, {-0.52f, y, h}, {0.52f, y, h}, {0.52f, y, h + 0.07f}, {-0.52f, y, h + 0.07f},
                    behind, k(0x4a5062));
        }
        RK::aerial(c, 0, 0, 3.2f, 2.0f);
    }
}

// Ribbon-windowed block with two setback storeys.
void ResidentialModels::med3(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto ribbon = k(0x46657b);
    block(m, k(0xcbcbc8));
    m.w(b, 0, -0.5f, 0.5f, 0, 0.07f, k(0x8d8f92));
    m.w(b, 0, -0.07f, 0.07f, 0, 0.17f, k(0x3a3d42));
    // This vertical strip and the ribbon below both lie on the street front; like the other wall
    // pieces they are given in shares of the wall height, so they stretch with the building.
    m.w(b, 0, 0.36f, 0.44f, 0.07f, 1.0f, k(0xaeb0b0));
    m.grid(b, 0, {1, 0, 0, 0.84f, 5, 0.2f, 0.97f, 0.44f}, ribbon);
    if (m.detailed()) m.grid(b, 0, {1, 0, 0, 0.84f, 5, 0.2f, 0.97f, 0.06f, 0}, k(0xe9e9e4));
    m.row(b, 0, {-0.3f, 0.3f}, 0.2f, 0.08f, 0.17f);
    for (int side : {2, 3, 1}) m.grid(b, side, {1, 0, 0, 0.8f, 5, 0.2f, 0.97f, 0.44f}, ribbon);
    // Without its roof slab at LOW the first setback stands on the wall top.
    const float slab = m.detailed() ? 0.3f : 0.0f;
    if (m.detailed()) RK::blk(c, -0.52f, 0.52f, -0.52f, 0.52f, 0, 0.3f, k(0xa9abab));
    // The lower setback starts at the slab's top when there is one but ends at 3.3 either way, so
    // the second setback above it needs no case of its own.
    RK::blk(c, -0.38f, 0.38f, -0.38f, 0.38f, slab, 3.3f, k(0xc4c5c2));
    m.pq(c, 0, 0.38f + OUT, -0.32f, 0.32f, 0.9f, 2.3f, ribbon);
    RK::blk(c, -0.22f, 0.22f, -0.22f, 0.22f, 3.3f, 6.1f, k(0xd1d2cf));
    m.pq(c, 0, 0.22f + OUT, -0.16f, 0.16f, 4.1f, 5.5f, ribbon);
    if (m.detailed()) {
        // Sits at 0.3 on the roof slab, behind the setback, and is therefore drawn only where the
        // slab is.
        RK::blk(c, -0.42f, 0.42f, -0.42f, -0.32f, 0.3f, 0.8f, k(0x8f9f84));
        m.w(b, 0, -0.1f, 0.1f, 0.17f, 0.19f, RK::trim());
    }
    if (m.high()) {
        for (float x : {-0.3f, -0.1f, 0.1f, 0.28f}) RK::blk(b, x, x + 0.025f, 0.5f, 0.53f, 0.2f, 0.98f, k(0xb9bab6));
        RK::parapet(c, -0.22f, -0.22f, 0.22f, 0.22f, 6.1f, 0.2f, k(0xa9aaa6));
        RK::blk(c, -0.38f, 0.38f, 0.36f, 0.38f, 3.3f, 3.48f, RK::iron());
        RK::blk(c, -0.1f, 0.1f, -0.1f, 0.1f, 6.1f, 7.0f, k(0x8d9097));
        RK::aerial(c, 0.1f, 0.1f, 6.1f, 2.2f);
        RK::blk(b, -0.12f, 0.12f, 0.5f, 0.56f, 0.19f, 0.21f, k(0x3a3d42));
        RK::blk(b, -0.1f, 0.1f, 0.5f, 0.54f, 0, 0.03f, RK::stone());
    }
}

// Front-gabled block with balconies on one side.
void ResidentialModels::med4(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto cornice = k(0xe8e0c6), dark = k(0x445a6a), tiles = k(0x5a3a34);
    block(m, k(0xd4c6a4));
    m.w(b, 0, -0.5f, 0.5f, 0, 0.07f, k(0x9a8a70));
    for (int side : {0, 2, 3}) m.w(b, side, -0.5f, 0.5f, 0.94f, 0.985f, cornice);
    m.w(b, 0, -0.07f, 0.07f, 0.07f, 0.19f, RK::door());
    m.w(b, 0, -0.4f, -0.2f, 0.08f, 0.18f, RK::glass());
    // LOW draws floors 0 and 2 only, at h = 0.22 and 0.58. The others draw all four, 0.22 to 0.76
    // in steps of 0.18. The balcony slabs are left out at LOW, so the dark panels alone mark the
    // balconies there.
    for (int j = 0; j < 4; j += m.low() ? 2 : 1) {
        const float h = 0.22f + 0.18f * static_cast<float>(j);
        m.row(b, 0, {-0.3f, 0}, 0.16f, h + 0.04f, h + 0.13f);
        if (m.detailed()) RK::blk(b, 0.12f, 0.42f, 0.5f, 0.55f, h + 0.015f, h + 0.031f, k(0xc8bda4));
        m.w(b, 0, 0.12f, 0.42f, h + 0.03f, h + 0.1f, dark);
        m.row(b, 0, {0.27f}, 0.1f, h + 0.115f, h + 0.17f);
    }
    m.grid(b, 2, {1, 0, 0, 0.3f, 5, 0.05f, 0.94f, 0.5f});
    m.grid(b, 3, {1, 0, 0, 0.3f, 5, 0.05f, 0.94f, 0.5f});
    m.grid(b, 1, {2, -0.5f, 0.5f, 0.16f, 5, 0.05f, 0.94f, 0.5f});
    c.roof(-0.55f, -0.5f, 1.1f, 1.0f, 0, 3.6f, false, k(0x7b4d44));
    // The ridge runs along y, so the gable end faces the street at y = 0.5, and this triangle lies
    // one standoff ahead of it. Unlike quad, tri takes points already converted by to3 and an
    // explicit normal; street-facing is -z in that space.
    c.tri(Buffer::to3(-0.1f, 0.5f + OUT, 0.4f), Buffer::to3(0.1f, 0.5f + OUT, 0.4f),
          Buffer::to3(0, 0.5f + OUT, 1.2f), vec3(0, 0, -1), dark);
    m.chimney(-0.35f, -0.3f, 3.8f, k(0xa8695a));
    if (m.detailed()) m.w(b, 0, -0.07f, 0.07f, 0.19f, 0.205f, RK::trim());
    if (m.high()) {
        // The foot, 0.246 + 0.18 j, is the floor's h plus 0.026, within the slab's 0.015 to 0.031,
        // so the rail grows out of the slab.
        for (int j = 0; j < 4; ++j) m.rail(0.12f, 0.42f, 0.55f + OUT, 0.246f + 0.18f * static_cast<float>(j), 0.05f, 7);
        m.porch(0, 0.1f, 0.22f, k(0x6a4a44));
        m.eaves(cornice);
        RK::courses(c, -0.55f, -0.5f, 0.55f, 0.5f, 0, 3.6f, false, 5, tiles);
        RK::ridge_y(c, -0.5f, 0.5f, 0, 3.6f, tiles);
    }
}

// Mono-pitch block with timber ends.
void ResidentialModels::med5(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto wall = k(0xc4cdc0), timber = k(0xb09a78);
    block(m, wall);
    m.w(b, 0, -0.5f, 0.5f, 0, 0.07f, k(0x7e8579));
    m.w(b, 0, -0.5f, -0.38f, 0.07f, 1.0f, timber);
    m.w(b, 0, 0.34f, 0.5f, 0.07f, 1.0f, timber);
    m.w(b, 0, -0.07f, 0.07f, 0.07f, 0.19f, RK::door());
    m.row(b, 0, {-0.26f}, 0.2f, 0.08f, 0.18f);
    // Five storeys at 0.22, 0.375, 0.53, 0.685 and 0.84; the last windows end at 0.96. LOW takes j
    // = 0, 2 and 4, which keeps the top and bottom floors.
    auto storey = [](int j) { return 0.22f + 0.155f * static_cast<float>(j); };
    for (int j = 0; j < 5; j += m.low() ? 2 : 1) {
        const float h = storey(j);
        m.row(b, 0, {-0.26f, 0, 0.2f}, 0.16f, h + 0.03f, h + 0.12f);
        if (m.detailed()) m.w(b, 0, 0.1f, 0.3f, h, h + 0.025f, RK::trim());
    }
    m.grid(b, 2, {1, 0, 0, 0.3f, 5, 0.05f, 0.97f, 0.5f});
    m.grid(b, 3, {1, 0, 0, 0.3f, 5, 0.05f, 0.97f, 0.5f});
    m.grid(b, 1, {2, -0.5f, 0.5f, 0.16f, 5, 0.05f, 0.97f, 0.5f});
    // One slope rises from the street eave at y = 0.52 to 2.8 at the back. The wall box stops at
    // height 0 of the cap, so a rear wall and two side triangles are added to close the space
    // under the roof.
    RK::quad(c, {-0.52f, 0.52f, 0}, {0.52f, 0.52f, 0}, {0.52f, -0.52f, 2.8f}, {-0.52f, -0.52f, 2.8f},
            {0, 0, 0.5f}, k(0x56626c));
    RK::quad(c, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, -0.5f, 2.8f}, {-0.5f, -0.5f, 2.8f},
            {0, 0, 1.4f}, wall);
    // Doubling x turns -0.5 and 0.5 into the unit normals -1 and 1, each pointing out of its own
    // side.
    for (float x : {-0.5f, 0.5f})
        c.tri(Buffer::to3(x, 0.5f, 0), Buffer::to3(x, -0.5f, 0), Buffer::to3(x, -0.5f, 2.8f),
              vec3(x * 2, 0, 0), wall);
    if (m.detailed()) {
        // Height of the roof plane at y, lifted by 0.02 so the panels do not share its surface. At
        // y = 0.3 this is 0.22 * 2.8 / 1.04 + 0.02, about 0.61, and at y = -0.2 about 1.96. It
        // must match the roof quad's corners.
        auto slope = [](float y) { return (0.52f - y) * 2.8f / 1.04f + 0.02f; };
        for (vec2 x : {vec2(-0.3f, 0), vec2(0.05f, 0.35f)})
            RK::quad(c, {x.x, 0.3f, slope(0.3f)}, {x.y, 0.3f, slope(0.3f)}, {x.y, -0.2f, slope(-0.2f)},
                    {x.x, -0.2f, slope(-0.2f)}, {(x.x + x.y) / 2, 0.05f, 0}, k(0x2f4863));
        m.w(b, 0, -0.07f, 0.07f, 0.19f, 0.205f, RK::trim());
    }
    if (m.high()) {
        for (int j = 0; j < 5; ++j) m.rail(0.1f, 0.3f, 0.55f + OUT, storey(j) + 0.027f, 0.05f, 5);
        m.porch(0, 0.1f, 0.22f, k(0x78827a));
        // Cap heights may go below 0: this edge strip starts 0.04 under the wall top to wrap the
        // eave.
        RK::blk(c, -0.52f, 0.52f, 0.5f, 0.54f, -0.04f, 0.08f, RK::trim());
        // At y = -0.4 the roof is about 2.48 high, so a foot at 2.4 sinks slightly into the slope
        // and leaves no gap.
        RK::aerial(c, 0.3f, -0.4f, 2.4f, 2.0f);
    }
}

// ---- towers -------------------------------------------------------------------

// Glazed slab.
void ResidentialModels::high0(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto ribbon = k(0x4e6c86);
    block(m, k(0xefece4));
    m.w(b, 0, -0.5f, 0.5f, 0, 0.07f, k(0x8e9498));
    if (m.detailed()) {
        m.w(b, 0, -0.44f, -0.08f, 0.01f, 0.06f, RK::glass_light());
        m.w(b, 0, 0.08f, 0.44f, 0.01f, 0.06f, RK::glass_light());
    }
    m.w(b, 0, -0.05f, 0.05f, 0, 0.05f, RK::door());
    // Each ribbon's width equals its span, 0.41, so one column fills it. The pair leaves the
    // middle 0.1 of the front free of glass at all floors.
    m.grid(b, 0, {1, -0.46f, -0.05f, 0.41f, 10, 0.09f, 0.98f, 0.4f, 0.3f}, ribbon);
    m.grid(b, 0, {1, 0.05f, 0.46f, 0.41f, 10, 0.09f, 0.98f, 0.4f, 0.3f}, ribbon);
    if (m.detailed()) m.grid(b, 0, {1, 0, 0, 0.92f, 10, 0.09f, 0.98f, 0.2f, 0}, k(0x93aba5));
    m.grid(b, 2, {1, 0, 0, 0.8f, 10, 0.09f, 0.98f, 0.4f, 0.3f}, ribbon);
    m.grid(b, 3, {1, 0, 0, 0.8f, 10, 0.09f, 0.98f, 0.4f, 0.3f}, ribbon);
    m.row(b, 1, {-0.3f, 0, 0.3f}, 0.12f, 0.09f, 0.98f, ribbon);
    RK::blk(c, -0.52f, 0.52f, -0.52f, 0.52f, 0, 0.6f, k(0xdcd9d0));
    RK::blk(c, -0.3f, 0, -0.25f, 0.07f, 0.6f, 3.8f, k(0xe4e1d8));
    if (m.detailed()) {
        c.frustum(0.26f, -0.1f, 0.12f, 0.12f, 0.6f, 2.6f, 6, k(0x8f959c));
        m.w(b, 0, -0.5f, -0.46f, 0.07f, 1.0f, RK::trim());
        m.w(b, 0, 0.46f, 0.5f, 0.07f, 1.0f, RK::trim());
    }
    if (m.high()) {
        // tower_row() splits 0.09 to 0.98 into ten steps of 0.089, the same range and count as the
        // window grids here, so the trim lines fall on the foot of each row.
        for (int j = 0; j < 10; ++j) m.w(b, 0, -0.46f, 0.46f, tower_row(j), tower_row(j) + 0.008f, RK::trim());
        RK::parapet(c, -0.52f, -0.52f, 0.52f, 0.52f, 0.6f, 0.16f, k(0xc9c6bc));
        RK::aerial(c, -0.4f, 0.3f, 0.6f, 2.5f);
        m.pq(c, 0, 0.07f + OUT, -0.2f, -0.1f, 0.8f, 2.6f, RK::iron());
        // The pane goes beside the door, on the plant room's own front.
        m.pq(c, 0, 0.07f + OUT, -0.09f, -0.01f, 1.2f, 2.4f, RK::glass());
        RK::blk(b, -0.15f, 0.15f, 0.5f, 0.56f, 0.06f, 0.072f, k(0x3f4348));
        RK::blk(b, -0.12f, 0.12f, 0.5f, 0.54f, 0, 0.01f, RK::stone());
    }
}

// Cruciform glass tower.
void ResidentialModels::high1(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto wall = k(0x8aa5ba), base = k(0x52606b), line = k(0xe6eff4), win = k(0x566f85);
    RK::blk(b, -0.25f, 0.25f, -0.5f, 0.5f, 0, 1, wall);
    RK::blk(b, -0.5f, -0.25f, -0.25f, 0.25f, 0, 1, wall);
    RK::blk(b, 0.25f, 0.5f, -0.25f, 0.25f, 0, 1, wall);
    m.w(b, 0, -0.25f, 0.25f, 0, 0.07f, base);
    if (m.detailed()) m.grid(b, 0, {1, 0, 0, 0.5f, 8, 0.08f, 1.0f, 0.14f, 0}, line);
    m.grid(b, 0, {1, 0, 0, 0.4f, 8, 0.08f, 1.0f, 0.5f, 0.3f}, win);
    // The wings' street faces are at y = 0.25, not on the lot's front, so grids drawn on them must
    // be given this plane. The standoff is included here because pq and the grid's last field take
    // it as part of the plane.
    const float wing_front = 0.25f + OUT;
    for (float x0 : {-0.5f, 0.25f}) {
        // At LOW the wings stay plain boxes. Otherwise they get a base and floor lines here, and
        // the windows follow only at HIGH.
        if (m.low()) continue;
        const int end = x0 < 0 ? 2 : 3;
        // Middle of the wing, -0.375 or 0.375. Passing it as both ends of the span makes a single
        // centred column, and the outer wall of the left wing is side 2, of the right wing side 3.
        const float u = x0 + 0.125f;
        m.pq(b, 0, wing_front, x0, x0 + 0.25f, 0, 0.07f, base);
        m.grid(b, 0, {1, u, u, 0.25f, 8, 0.08f, 1.0f, 0.14f, 0, wing_front}, line);
        m.grid(b, end, {1, 0, 0, 0.5f, 8, 0.08f, 1.0f, 0.14f, 0}, line);
    }
    RK::blk(c, -0.2f, 0.2f, -0.2f, 0.2f, 0, 0.5f, k(0xc9d6de));
    RK::blk(c, -0.12f, 0.12f, -0.12f, 0.12f, 0.5f, 3.9f, k(0x8d9aa4));
    if (m.high()) {
        for (float x0 : {-0.5f, 0.25f}) {
            const int end = x0 < 0 ? 2 : 3;
            const float u = x0 + 0.125f;
            m.grid(b, 0, {1, u, u, 0.2f, 8, 0.08f, 1.0f, 0.5f, 0.3f, wing_front}, win);
            m.grid(b, end, {1, 0, 0, 0.4f, 8, 0.08f, 1.0f, 0.5f, 0.3f}, win);
        }
        for (float x : {-0.12f, 0.12f}) m.w(b, 0, x - 0.004f, x + 0.004f, 0.07f, 1.0f, line);
        RK::parapet(c, -0.25f, -0.25f, 0.25f, 0.25f, 0, 0.16f, k(0xb9c6ce));
        RK::aerial(c, 0.1f, 0.1f, 3.9f, 3.0f);
        RK::blk(c, -0.4f, -0.26f, -0.08f, 0.06f, 0, 0.9f, k(0x8d9aa4));
        RK::blk(b, -0.15f, 0.15f, 0.5f, 0.56f, 0.06f, 0.072f, k(0x3f4348));
    }
}

// Octagonal tower with a spire.
void ResidentialModels::high2(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto sand = k(0xdfd6bd), glass = k(0x4d6f80), band = k(0x8b8577), line = k(0xf1ebd9);
    // The corners run from the back left along the back wall and round by the right side. Faces
    // are picked by index below: 0 to 1 is the back and 4 to 5 the street front, so reordering the
    // list would move bands, lines and posts to other faces.
    const std::array<vec2, 8> p{vec2(-0.3f, -0.5f), vec2(0.3f, -0.5f), vec2(0.5f, -0.3f),
                                vec2(0.5f, 0.3f),   vec2(0.3f, 0.5f),  vec2(-0.3f, 0.5f),
                                vec2(-0.5f, 0.3f),  vec2(-0.5f, -0.3f)};
    b.prism(p, 0, 1, sand);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const vec2 a = p[i], e = p[(i + 1) % p.size()];
        // Skips the back and its two slanted neighbours, whose corner y values add up to -1.0 and
        // -0.8. The sides add up to 0 and the front faces to 0.8 and 1.0, so they stay. Straight
        // faces are 0.6 long and get four columns; slanted ones are about 0.28 and get two. The
        // back is glazed separately, with three.
        if (a.y + e.y < -0.2f) continue;
        m.edge_grid(b, a, e, glm::length(e - a) > 0.5f ? 4 : 2, 0.5f, 1, 0.1f, 0.98f, 1.0f, glass);
    }
    m.edge_grid(b, p[1], p[0], 3, 0.5f, 1, 0.1f, 0.98f, 1.0f, glass);
    m.edge(b, p[5], p[4], 0, 1, 0, 0.08f, band);
    if (m.detailed()) {
        for (int j = 0; j < 10; ++j) m.edge(b, p[5], p[4], 0, 1, tower_row(j) + 0.07f, tower_row(j) + 0.082f, line);
        m.edge(b, p[4], p[3], 0, 1, 0, 0.08f, band);
        m.edge(b, p[3], p[2], 0, 1, 0, 0.08f, band);
    }
    RK::blk(c, -0.36f, 0.36f, -0.36f, 0.36f, 0, 2.6f, k(0xd6cdb4));
    RK::blk(c, -0.22f, 0.22f, -0.22f, 0.22f, 2.6f, 5.2f, sand);
    // A four-sided spire turned like the box under it: 0.3 * 0.707 is about 0.21, just inside the
    // box's half width of 0.22. It ends at 5.2 + 5.0 = 10.2.
    c.frustum(0, 0, 0.3f, 0, 5.2f, 5.0f, 4, k(0x8aa39a), PI / 4);
    m.pq(c, 0, 0.36f + OUT, -0.26f, 0.26f, 0.8f, 2.0f, glass);
    if (m.high()) {
        // Starting at corner 2 leaves the two back corners without posts.
        for (std::size_t i = 2; i < 8; ++i) RK::post(b, p[i].x, p[i].y, 0.03f, 0, 1, k(0xbdb392));
        for (int j = 0; j < 10; ++j) {
            const float h = tower_row(j) + 0.075f;
            m.edge(b, p[4], p[3], 0, 1, h, h + 0.008f, line);
            m.edge(b, p[5], p[6], 0, 1, h, h + 0.008f, line);
        }
        std::array<vec2, 8> crown;
        for (std::size_t i = 0; i < p.size(); ++i) crown[i] = p[i] * 1.05f;
        c.prism(crown, 0, 0.4f, k(0xd6cdb4));
        // The finial starts 0.2 below the spire's tip at 10.2, where the spire is still narrow but
        // no longer a point, so the two join.
        RK::post(c, 0, 0, 0.024f, 10.0f, 12.5f, k(0xc9ab72));
        m.pq(c, 0, 0.22f + OUT, -0.12f, 0.12f, 3.3f, 4.7f, RK::glass());
        RK::blk(b, -0.2f, 0.2f, 0.5f, 0.56f, 0.12f, 0.15f, k(0x6e6a60));
        RK::blk(b, -0.16f, 0.16f, 0.5f, 0.54f, 0, 0.02f, RK::stone());
        RK::blk(b, -0.13f, 0.13f, 0.5f, 0.525f, 0, 0.04f, RK::stone());
    }
}

// U-plan tower around a front court.
void ResidentialModels::high3(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto wall = k(0xcdb09a), win = k(0x60768a), panel = k(0xb9917a);
    // A rear slab and two arms enclose a court open to the street, x -0.15 to 0.15 and y 0 to 0.5.
    // Its three inner walls lie off the lot's edges, so the pieces on them name their planes.
    RK::blk(b, -0.5f, 0.5f, -0.5f, 0, 0, 1, wall);
    RK::blk(b, -0.5f, -0.15f, 0, 0.5f, 0, 1, wall);
    RK::blk(b, 0.15f, 0.5f, 0, 0.5f, 0, 1, wall);
    m.w(b, 0, -0.495f, -0.155f, 0, 0.07f, k(0x8a7a6e));
    m.w(b, 0, 0.155f, 0.495f, 0, 0.07f, k(0x8a7a6e));
    for (float u : {-0.325f, 0.325f}) m.grid(b, 0, {1, u, u, 0.3f, 10, 0.09f, 1.0f, 0.4f, 0.3f}, win);
    if (m.detailed()) m.grid(b, 0, {1, 0, 0, 0.26f, 10, 0.09f, 1.0f, 0.4f, 0.3f, 0 + OUT}, win);
    // The left arm's inner wall faces right, so it counts as side 3 and moves out by +OUT. The
    // right arm's inner wall faces left, side 2, and moves out by -OUT. A wrong sign would hide
    // the panel inside the wall.
    m.pq(b, 3, -0.15f + OUT, 0.02f, 0.48f, 0.09f, 1.0f, panel);
    m.pq(b, 2, 0.15f - OUT, 0.02f, 0.48f, 0.09f, 1.0f, panel);
    m.row(b, 2, {-0.3f, 0, 0.3f}, 0.14f, 0.09f, 1.0f, win);
    m.row(b, 3, {-0.3f, 0, 0.3f}, 0.14f, 0.09f, 1.0f, win);
    m.row(b, 1, {-0.3f, -0.1f, 0.1f, 0.3f}, 0.12f, 0.09f, 1.0f, win);
    RK::blk(c, -0.2f, 0.06f, -0.4f, -0.1f, 0, 2.8f, k(0xcfc7b8));
    if (m.detailed()) {
        c.frustum(0.3f, -0.3f, 0.09f, 0.09f, 0, 2.2f, 6, k(0x8f959c));
        // This beam runs the full width at the wall top and so bridges the mouth of the court,
        // tying the two arms together.
        RK::blk(c, -0.52f, 0.52f, 0.45f, 0.52f, 0, 0.6f, k(0xc4a08a));
        m.w(b, 0, -0.5f, -0.15f, 0.07f, 0.085f, RK::trim());
        m.w(b, 0, 0.15f, 0.5f, 0.07f, 0.085f, RK::trim());
    }
    if (m.high()) {
        for (int j = 0; j < 10; ++j) {
            m.w(b, 0, -0.48f, -0.17f, tower_row(j), tower_row(j) + 0.008f, k(0xf4eee0));
            m.w(b, 0, 0.17f, 0.48f, tower_row(j), tower_row(j) + 0.008f, k(0xf4eee0));
        }
        RK::blk(b, -0.12f, -0.04f, 0.12f, 0.32f, 0, 0.04f, RK::hedge());
        RK::blk(b, 0.04f, 0.12f, 0.12f, 0.32f, 0, 0.04f, RK::hedge());
        RK::blk(b, -0.1f, 0.1f, 0, 0.05f, 0.12f, 0.15f, k(0x6a5a4e));
        // The door shares the court's back wall with the window grid at OUT; 1.2 times the
        // standoff brings it forward of that glass.
        m.pq(b, 0, 1.2f * OUT, -0.07f, 0.07f, 0, 0.1f, RK::door());
        // No roof slab on this tower: the parapet stands on the roof itself.
        RK::parapet(c, -0.52f, -0.52f, 0.52f, 0, 0, 0.16f, k(0xb0735f));
        RK::aerial(c, -0.35f, -0.3f, 0, 2.5f);
        RK::blk(c, -0.12f, -0.02f, -0.3f, -0.2f, 2.8f, 3.6f, k(0x8d9097));
    }
}

// Slab with a service core.
void ResidentialModels::high4(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto slot = k(0x323f4c), band = k(0xd6d3cb), dark = k(0x3e4146);
    RK::blk(b, -0.5f, 0.22f, -0.5f, 0.5f, 0, 1, k(0xbdbab2));
    RK::blk(b, 0.22f, 0.5f, -0.5f, 0.5f, 0, 1, k(0xa29f98));
    m.w(b, 0, -0.5f, 0.22f, 0, 0.07f, k(0x77746e));
    // Two columns instead of three at LOW save a third of this front's windows.
    m.grid(b, 0, {m.low() ? 2 : 3, -0.5f, 0.22f, 0.17f, 10, 0.09f, 0.98f, 0.5f, 0.2f}, slot);
    m.w(b, 0, 0.3f, 0.42f, 0, 0.07f, dark);
    // Core slot panels; the upper ones run onto the core above the wall top,
    // kept below 1.05 so that they stay on it.
    auto slot_panel = [&](float h0, float h1) { m.w(b, 0, 0.3f, 0.42f, h0, std::min(h1, 1.05f), slot); };
    if (m.detailed())
        for (int j = 0; j < 3; ++j) slot_panel(0.2f + 0.3f * static_cast<float>(j), 0.45f + 0.3f * static_cast<float>(j));
    m.grid(b, 2, {1, 0, 0, 0.7f, 10, 0.09f, 0.98f, 0.5f, 0.2f}, slot);
    m.row(b, 1, {-0.35f, -0.1f, 0.1f}, 0.1f, 0.09f, 0.98f, slot);
    m.row(b, 3, {0}, 0.1f, 0.09f, 0.98f, slot);
    if (m.detailed()) RK::blk(c, -0.5f, 0.22f, -0.5f, 0.5f, 0, 0.5f, k(0xa6a39c));
    RK::blk(c, 0.22f, 0.5f, -0.5f, 0.5f, 0, 4.2f, k(0x9a978f));
    // Without the slab at LOW the roof box stands on the wall top.
    RK::blk(c, -0.3f, 0, -0.25f, 0.05f, m.detailed() ? 0.5f : 0.0f, 2.5f, k(0xc5c2ba));
    if (m.detailed()) {
        RK::blk(c, -0.1f, 0, 0.1f, 0.2f, 0.5f, 5.5f, k(0x7e7b75));
        m.w(b, 0, -0.5f, 0.5f, 0.07f, 0.085f, band);
    }
    if (m.high()) {
        for (int j = 0; j < 10; ++j) m.w(b, 0, -0.5f, 0.22f, tower_row(j) - 0.01f, tower_row(j), band);
        // Shorter panels added for the upper floors, from h0 = 0.464 at j = 3 to 0.992 at j = 9.
        // The last two would end at 1.054 and 1.142 and are cut to 1.05 by slot_panel. They
        // overlap one another and the three long panels, all in the same colour.
        for (int j = 3; j < 10; ++j) slot_panel(0.2f + 0.088f * static_cast<float>(j), 0.35f + 0.088f * static_cast<float>(j));
        for (float x : {-0.34f, -0.12f, 0.1f}) RK::blk(b, x, x + 0.02f, 0.5f, 0.525f, 0.08f, 0.98f, k(0xcfccc4));
        RK::parapet(c, -0.5f, -0.5f, 0.22f, 0.5f, 0.5f, 0.18f, k(0xb5b2aa));
        RK::aerial(c, 0.36f, 0, 4.2f, 4.0f);
        RK::blk(c, -0.4f, -0.2f, 0.2f, 0.35f, 0.5f, 1.5f, k(0x8d9097));
        RK::blk(b, -0.1f, 0.1f, 0.5f, 0.56f, 0.07f, 0.082f, dark);
    }
}

// Round tower.
void ResidentialModels::high5(RK& m) {
    auto &b = m.body, &c = m.cap;
    const auto win = k(0x4d7e8f);
    // Half of one face's 30 degrees. The turn puts a flat face, not a corner, square to the
    // street.
    const float first = PI / 12;  // 15 degrees
    b.frustum(0, 0, 0.5f, 0.5f, 0, 1, 12, k(0xdfe6e8), first);
    // The frustum's corners, by the mesh buffer's own rule.
    auto corner = [&](int i) {
        // The remainder lets callers ask for corner(12), the far end of the last face, and get
        // corner(0).
        const float a = first + 2.0f * PI * static_cast<float>(i % 12) / 12.0f;
        return vec2(0.5f * std::cos(a), 0.5f * std::sin(a));
    };
    // Corners lie at 15 + 30 i degrees, so the middle of face i is at 30 (i + 1) degrees and its
    // sine tells how far it faces the street. Faces 0 to 4, at 30 to 150 degrees, have sines of
    // 0.5 or more and pass.
    auto street = [](int i) { return std::sin(PI / 6 * static_cast<float>(i + 1)) >= 0.4f; };
    // Takes the faces that look sideways: i = 5 at 180 degrees and i = 11 at 360, both with a sine
    // of about 0. Faces 6 to 10 have sines of -0.5 or less, fail both tests and stay without
    // windows. No face passes both, as the limits meet at 0.4.
    auto end = [](int i) {
        const float s = std::sin(PI / 6 * static_cast<float>(i + 1));
        return s > -0.3f && s < 0.4f;
    };
    for (int i = 0; i < 12; ++i) {
        // Street faces get nine rows of wide panes, one each 0.1 of the wall height, while end
        // faces get a single tall strip, which keeps the window count and so the detail cost down.
        if (street(i)) m.edge_grid(b, corner(i), corner(i + 1), 1, 0.76f, 9, 0.08f, 0.98f, 0.58f, win);
        if (end(i)) m.edge_grid(b, corner(i), corner(i + 1), 1, 0.4f, 1, 0.08f, 0.98f, 1.0f, win);
    }
    c.frustum(0, 0, 0.3f, 0.3f, 0, 2.2f, 6, k(0x9fb0b6));
    c.frustum(0, 0, 0.3f, 0, 2.2f, 1.4f, 6, k(0x6f8a93));
    // Starts at the tip of the cone below, 2.2 + 1.4 = 3.6.
    if (m.detailed()) RK::post(c, 0, 0, 0.08f, 3.6f, 6.6f, k(0x7e8588));
    if (m.high()) {
        for (int i = 0; i < 12; ++i) {
            for (float h : {0.33f, 0.66f, 0.975f}) m.edge(b, corner(i), corner(i + 1), 0, 1, h, h + 0.014f, k(0xc9d4d6));
            if (street(i)) m.edge(b, corner(i), corner(i + 1), 0.48f, 0.52f, 0.08f, 0.98f, k(0xe6eef0));
        }
        // The rim must take the same turn as the tower, or its corners would stand over the
        // middles of the faces.
        c.frustum(0, 0, 0.52f, 0.52f, 0, 0.3f, 12, k(0xc4cdd0), first);
        RK::aerial(c, 0.15f, 0, 2.2f, 2.5f);
        RK::blk(b, -0.12f, 0.12f, 0.5f, 0.55f, 0.07f, 0.082f, k(0x3f4348));
        RK::blk(b, -0.1f, 0.1f, 0.5f, 0.53f, 0, 0.01f, RK::stone());
    }
}

}  // namespace quarrow
