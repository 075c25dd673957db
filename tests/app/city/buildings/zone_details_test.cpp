#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/buildings/commercial_kit.hpp"
#include "app/city/buildings/commercial_lots.hpp"
#include "app/city/buildings/commercial_models.hpp"
#include "app/city/buildings/industrial_kit.hpp"
#include "app/city/buildings/industrial_lots.hpp"
#include "app/city/buildings/industrial_models.hpp"
#include "app/city/city.hpp"
#include "model_harness.hpp"

namespace quarrow {
namespace {

using namespace quarrow::testing;
using knotwork::Color;
using knotwork::hex;

// The plan y (toward the street) of a world point.
float plan_y(const glm::vec3& v) { return -v.z; }

struct Extent {
    glm::vec3 lo{std::numeric_limits<float>::max()};
    glm::vec3 hi{std::numeric_limits<float>::lowest()};
    std::size_t triangles = 0;
};

// The box around every triangle of colour c (and, when given, normal n).
Extent extent_of(const Buffer& b, const Color& c, const glm::vec3* n = nullptr) {
    Extent e;
    for (std::size_t i = 0; i < b.vertices.size(); i += 3) {
        if (glm::length(b.colors[i] - c) > 1e-4f) continue;
        if (n && glm::length(b.normals[i] - *n) > 1e-4f) continue;
        ++e.triangles;
        for (std::size_t j = i; j < i + 3; ++j) {
            e.lo = glm::min(e.lo, b.vertices[j]);
            e.hi = glm::max(e.hi, b.vertices[j]);
        }
    }
    return e;
}

const glm::vec3 FACING_STREET{0.0f, 0.0f, -1.0f};

// --- the commercial wall kit -------------------------------------------------

TEST(CommercialKit, GridStandoffsPutFramedGlassBeforeItsFrameAndSill) {
    const Color glass = hex(0x8fb4c9), frame = hex(0xf5ecd6), sill = hex(0xe8dcc4);
    Buffer plain, framed;
    CommercialKit::grid(plain, CommercialKit::FRONT, 0.5f, -0.4f, 0.4f, 0.6f, 0.9f, 2, 1, 0.5f,
                        0.5f, glass);
    CommercialKit::grid(framed, CommercialKit::FRONT, 0.5f, -0.4f, 0.4f, 0.6f, 0.9f, 2, 1, 0.5f,
                        0.5f, glass, frame, sill);
    EXPECT_EQ(plain.triangle_count(), 4u);  // only the two panes
    EXPECT_NEAR(plan_y(extent_of(plain, glass).lo), 0.51f, 1e-6f);
    EXPECT_NEAR(plan_y(extent_of(framed, glass).lo), 0.512f, 1e-6f);
    EXPECT_NEAR(plan_y(extent_of(framed, frame).lo), 0.508f, 1e-6f);
    const Extent s = extent_of(framed, sill);
    EXPECT_NEAR(plan_y(s.lo), 0.516f, 1e-6f);
    // Pane 0 is centred at -0.2, 0.2 wide: its sill reaches 0.018 beyond it,
    // from 0.016 to 0.006 under the pane's foot at 0.675.
    EXPECT_NEAR(s.lo.x, -0.318f, 1e-6f);
    EXPECT_NEAR(s.lo.y, 0.659f, 1e-6f);
    EXPECT_NEAR(s.hi.y, 0.669f, 1e-6f);
}

TEST(CommercialKit, SingleLinesLieAtTheMiddleAndCorniceBaseOverridesItsHeight) {
    Buffer v, h, c;
    const Color col = hex(0xffffff);
    CommercialKit::vlines(v, CommercialKit::FRONT, 0.5f, -0.2f, 0.6f, 0.0f, 1.0f, 1, 0.02f, col, 0.016f);
    EXPECT_NEAR((extent_of(v, col).lo.x + extent_of(v, col).hi.x) * 0.5f, 0.2f, 1e-6f);
    CommercialKit::hlines(h, CommercialKit::EAST, 0.5f, -0.4f, 0.4f, 0.2f, 0.6f, 1, 0.02f, col, 0.016f);
    EXPECT_NEAR((extent_of(h, col).lo.y + extent_of(h, col).hi.y) * 0.5f, 0.4f, 1e-6f);
    EXPECT_NEAR(extent_of(h, col).lo.x, 0.516f, 1e-6f);
    CommercialKit::cornice(c, col, 0.95f, 0.5f, 0.5f, 0.14f);
    EXPECT_NEAR(extent_of(c, col).lo.y, 0.14f, 1e-6f);
    EXPECT_NEAR(extent_of(c, col).hi.x, 0.515f, 1e-6f);
}

TEST(CommercialKit, LowAwningIsOnePieceInItsFirstColourAndLipOneRoofBox) {
    const Color c1 = hex(0xe0493f), c2 = hex(0xfbf6ea), trim = hex(0xe8dcc4), roof = hex(0x8d8f93);
    Buffer low, med, lip;
    CommercialKit::awning(low, -0.46f, 0.46f, 0.46f, 0.045f, 0.055f, c1, c2, 8, 0);
    EXPECT_EQ(low.triangle_count(), 2u);
    EXPECT_EQ(triangles_in(low, c2), 0u);
    CommercialKit::awning(med, -0.46f, 0.46f, 0.46f, 0.045f, 0.055f, c1, c2, 8, 1);
    EXPECT_EQ(triangles_in(med, c2), 8u);   // four of the eight pieces
    EXPECT_EQ(triangles_in(med, c1), 10u);  // the other four and one valance
    CommercialKit::lip(lip, trim, roof, 0);
    EXPECT_EQ(triangles_in(lip, trim), 0u);
    EXPECT_EQ(triangles_in(lip, roof), 12u);
}

// --- the shops, offices and towers ---------------------------------------------

// The three display panels of a HIGH shopfront step 0.05 from the end away
// from the door; the middle (orange) one pins the rule.
TEST(CommercialModels, DisplayPanelsStartAwayFromTheDoor) {
    const Color orange = hex(0xe0693f);
    const Extent brick = extent_of(draw_model(18, 2).body, orange);
    EXPECT_NEAR(brick.lo.x, 0.19f, 1e-6f);
    EXPECT_NEAR(brick.hi.x, 0.23f, 1e-6f);
    const Extent gabled = extent_of(draw_model(22, 2).body, orange);
    EXPECT_NEAR(gabled.lo.x, -0.09f, 1e-6f);
    EXPECT_NEAR(gabled.hi.x, -0.05f, 1e-6f);
    EXPECT_EQ(triangles_in(draw_model(18, 1).body, orange), 0u);
}

TEST(CommercialModels, OutOfRangeDensityAndVariantPickTheLastModels) {
    Buffer b1, c1, b2, c2, b3, c3, b4, c4;
    CommercialModels::draw(0, 9, 2, b1, c1);
    CommercialModels::draw(0, 5, 2, b2, c2);
    EXPECT_TRUE(same_arrays(b1, b2) && same_arrays(c1, c2));
    CommercialModels::draw(7, 1, 1, b3, c3);
    CommercialModels::draw(2, 1, 1, b4, c4);
    EXPECT_TRUE(same_arrays(b3, b4) && same_arrays(c3, c4));
}

// At LOW the masts of the glass tower, the twin blocks and the hexagonal
// tower are single flat strips in the plane y 0 facing the street.
TEST(CommercialModels, LowMastsAreFlatStripsFacingTheStreet) {
    const Color red = hex(0xe0493f);
    struct Mast { int key; float top; };
    for (const Mast m : {Mast{30, 12.0f}, Mast{34, 8.0f}, Mast{35, 8.0f}}) {
        const Buffer cap = draw_model(m.key, 0).cap;
        const Extent e = extent_of(cap, red);
        EXPECT_EQ(e.triangles, 2u) << m.key;
        EXPECT_EQ(extent_of(cap, red, &FACING_STREET).triangles, 2u) << m.key;
        EXPECT_FLOAT_EQ(e.lo.z, 0.0f);
        EXPECT_FLOAT_EQ(e.hi.z, 0.0f);
        EXPECT_NEAR(e.hi.y, m.top, 1e-5f) << m.key;
        EXPECT_GT(triangles_in(draw_model(m.key, 1).cap, red), 2u) << m.key;
    }
}

TEST(CommercialModels, TierDifferencesOfTheTowers) {
    // The sky bridge of the twin blocks from MEDIUM on only.
    const Color bridge = hex(0xe6eaec);
    EXPECT_EQ(triangles_in(draw_model(34, 0).body, bridge), 0u);
    EXPECT_EQ(triangles_in(draw_model(34, 1).body, bridge), 12u);
    // The glass tower has no podium glass at LOW; the hexagonal tower has
    // podium glass at LOW and HIGH but none at MEDIUM.
    EXPECT_EQ(triangles_in(draw_model(30, 0).body, hex(0x8bb4cf)), 0u);
    EXPECT_GT(triangles_in(draw_model(30, 1).body, hex(0x8bb4cf)), 0u);
    const Color podium_glass = hex(0x8aa3b4);
    EXPECT_GT(triangles_in(draw_model(35, 0).body, podium_glass), 0u);
    EXPECT_EQ(triangles_in(draw_model(35, 1).body, podium_glass), 0u);
    EXPECT_GT(triangles_in(draw_model(35, 2).body, podium_glass), 0u);
    // The helipad: a yellow disc from MEDIUM, the letter H only at HIGH.
    const Color yellow = hex(0xe8b83a);
    EXPECT_EQ(triangles_in(draw_model(31, 0).cap, yellow), 0u);
    EXPECT_EQ(triangles_in(draw_model(31, 1).cap, yellow), 10u);
    EXPECT_EQ(triangles_in(draw_model(31, 2).cap, yellow), 10u + 3u * 12u);
}

// The hexagonal tower's window bands: one a face at LOW from 0.14 to
// 0.7952, three at MEDIUM, the top one ending at 0.9184.
TEST(CommercialModels, HexagonalTowerBandsSpanTheirRows) {
    const Color band = hex(0xc4d8f0);
    const Extent low = extent_of(draw_model(35, 0).body, band);
    EXPECT_EQ(low.triangles, 6u * 2u);
    EXPECT_NEAR(low.lo.y, 0.14f, 1e-5f);
    EXPECT_NEAR(low.hi.y, 0.7952f, 1e-5f);
    const Extent med = extent_of(draw_model(35, 1).body, band);
    EXPECT_EQ(med.triangles, 6u * 3u * 2u);
    EXPECT_NEAR(med.hi.y, 0.9184f, 1e-5f);
}

// --- the industrial kit and models ---------------------------------------------

TEST(IndustrialKit, SideWindowsAtZeroStandOnTheSidePlaneAndAFlatRampIsNothing) {
    Buffer w, r;
    IndustrialKit::swins(w, 0.0f, -0.4f, 0.4f, 2, 0.5f, 0.7f, IndustrialKit::GLASS, -1.0f, true);
    const Extent pane = extent_of(w, IndustrialKit::GLASS);
    EXPECT_FLOAT_EQ(pane.lo.x, -0.512f);
    EXPECT_FLOAT_EQ(extent_of(w, IndustrialKit::DARK).lo.x, -0.509f);
    IndustrialKit::ramp(r, -0.3f, -0.2f, 0.45f, 0.0f, 0.0f, 1.0f, 0.0f, hex(0xa8b1b6));
    EXPECT_TRUE(r.is_empty());
    EXPECT_EQ(IndustrialKit::seg(-3), 5);
    EXPECT_EQ(IndustrialKit::seg(1), 8);
    EXPECT_EQ(IndustrialKit::seg(7), 12);
}

TEST(IndustrialModels, OutOfRangeArgumentsAreClamped) {
    Buffer a, ac, b, bc;
    IndustrialModels::draw(7, 9, 1, a, ac);
    IndustrialModels::draw(2, 5, 1, b, bc);
    EXPECT_TRUE(same_arrays(a, b) && same_arrays(ac, bc));
    Buffer lo, loc, lo2, lo2c;
    IndustrialModels::draw(0, 0, -4, lo, loc);
    IndustrialModels::draw(0, 0, 0, lo2, lo2c);
    EXPECT_TRUE(same_arrays(lo, lo2) && same_arrays(loc, lo2c));
    Buffer hi, hic, hi2, hi2c;
    IndustrialModels::draw(1, 3, 9, hi, hic);
    IndustrialModels::draw(1, 3, 2, hi2, hi2c);
    EXPECT_TRUE(same_arrays(hi, hi2) && same_arrays(hic, hi2c));
}

// The sawtooth roof: 3 bays at LOW, 4 above, glazing facing away from the
// street and rising 2.6 m.
TEST(IndustrialModels, SawtoothBaysAndTheirGlazing) {
    const Color glass = hex(0xc3e2ee);
    const glm::vec3 back{0.0f, 0.0f, 1.0f};
    for (int q = 0; q <= 2; ++q) {
        const Buffer cap = draw_model(42, q).cap;
        const std::size_t bays = q == 0 ? 3 : 4;
        EXPECT_EQ(triangles_in(cap, glass), 2 * bays) << q;
        EXPECT_EQ(extent_of(cap, glass, &back).triangles, 2 * bays) << q;
        EXPECT_NEAR(extent_of(cap, glass).hi.y, 2.6f, 1e-5f);
    }
}

TEST(IndustrialModels, RoofCoolersAndFlareStackByTier) {
    // Cold store: 2 coolers at LOW, 3 with dark fan faces above.
    const Color unit = hex(0xc6cdd2), face = hex(0x55606a);
    EXPECT_EQ(triangles_in(draw_model(44, 0).cap, unit), 2u * 12u);
    EXPECT_EQ(triangles_in(draw_model(44, 0).cap, face), 0u);
    EXPECT_EQ(triangles_in(draw_model(44, 1).cap, face), 3u * 2u);
    // Process plant: the flare stack is a 5-sided cone at LOW and a 6-sided
    // frustum above, 15 m tall.
    const Color flare = hex(0x9aa1a6);
    EXPECT_EQ(triangles_in(draw_model(50, 0).cap, flare), 5u);
    EXPECT_EQ(triangles_in(draw_model(50, 1).cap, flare), 6u * 2u + 6u);
    EXPECT_NEAR(extent_of(draw_model(50, 1).cap, flare).hi.y, 15.0f, 1e-5f);
}

TEST(IndustrialModels, BoilerStacksKeepTheirTopsWhenBanded) {
    const Color red = hex(0xe0644a), white = hex(0xf2efe5);
    for (int q = 0; q <= 1; ++q) {
        const Buffer cap = draw_model(51, q).cap;
        EXPECT_NEAR(std::max(extent_of(cap, red).hi.y, extent_of(cap, white).hi.y), 14.4f, 1e-5f);
    }
    // The small stack is white at LOW and its top section red from MEDIUM.
    EXPECT_NEAR(extent_of(draw_model(51, 0).cap, white).hi.y, 8.9f, 1e-5f);
    EXPECT_NEAR(extent_of(draw_model(51, 1).cap, white).hi.y, 10.4f, 1e-5f);
}

TEST(IndustrialModels, GaragesHaveFiveBrickCoursesAndNoneInTheLightBand) {
    const Color course = knotwork::darkened(hex(0xd2806a), 0.14f);
    const Buffer body = draw_model(37, 2).body;
    EXPECT_EQ(triangles_in(body, course), 5u * 3u * 2u);
    EXPECT_NEAR(extent_of(body, course).hi.y, 0.512f, 1e-5f);
    EXPECT_EQ(triangles_in(draw_model(37, 1).body, course), 0u);
}

TEST(IndustrialModels, SilosHaveNoWindowsAtLowAndTheTankFarmItsConeAtEveryTier) {
    EXPECT_EQ(triangles_in(draw_model(48, 0).body, IndustrialKit::GLASS), 0u);
    EXPECT_GT(triangles_in(draw_model(48, 1).body, IndustrialKit::GLASS), 0u);
    for (int q = 0; q <= 2; ++q)
        EXPECT_EQ(triangles_in(draw_model(49, q).cap, hex(0xb8bdbd)),
                  static_cast<std::size_t>(IndustrialKit::seg(q)));
}

// --- lots ----------------------------------------------------------------------

TEST(ZoneLots, OutOfRangeDensityAndVariantPickTheLastLayouts) {
    for (const bool commercial : {true, false}) {
        Buffer a, b, c, d;
        auto draw = [&](int density, int v, Buffer& out) {
            if (commercial) {
                CommercialLots::draw(density, v, 2, LotModels::span(index(City::COMMERCIAL), density), out);
            } else {
                IndustrialLots::draw(density, v, 2, LotModels::span(index(City::INDUSTRIAL), density), out);
            }
        };
        draw(3, 1, a);
        draw(2, 1, b);
        EXPECT_TRUE(same_arrays(a, b)) << commercial;
        draw(0, 7, c);
        draw(0, 5, d);
        EXPECT_TRUE(same_arrays(c, d)) << commercial;
    }
}

TEST(CommercialLots, BaysDrawOneLineMoreThanBays) {
    for (const int n : {1, 4, 6}) {
        Buffer b;
        CommercialLots::bays(b, -0.5f, 3.6f, n, 2.6f);
        EXPECT_EQ(triangles_in(b, CommercialLots::LINE), 2u * static_cast<std::size_t>(n + 1));
        const Extent e = extent_of(b, CommercialLots::LINE);
        EXPECT_NEAR(e.hi.x - e.lo.x, (n * 2.6f + 0.1f) / 14.0f, 1e-5f);
        EXPECT_NEAR(plan_y(e.lo), -0.5f + 3.6f / 18.0f, 1e-5f);
    }
}

// Shapes are not clipped: the plaza disc reaches to y -0.6 and the fountain
// basin to -0.57.
TEST(CommercialLots, PlazaAndFountainReachBehindThePlot) {
    EXPECT_NEAR(plan_y(extent_of(draw_lot(35, 1), hex(0xd8d2c0)).hi), -0.6f, 1e-4f);
    EXPECT_NEAR(plan_y(extent_of(draw_lot(33, 2), hex(0xb9b6ae)).hi), -0.57f, 1e-4f);
}

TEST(CommercialLots, TreeFormsByTier) {
    // The drive-up's tree keeps the MEDIUM form at HIGH: no lightened top.
    const Color top = knotwork::lightened(hex(0x5b9444), 0.08f);
    EXPECT_EQ(triangles_in(draw_lot(21, 2), top), 0u);
    EXPECT_EQ(triangles_in(draw_lot(18, 2), top), 6u);  // the car park's second tree
    EXPECT_EQ(triangles_in(draw_lot(18, 1), top), 0u);
}

TEST(CommercialLots, DrumRowsCentreHalfAStepToMinusX) {
    Buffer b;
    IndustrialLots::drums(b, 0.3f, -0.46f, 3, false);
    // Three 4-sided drums with tops: 12 triangles each.
    ASSERT_EQ(b.triangle_count(), 36u);
    const float step = 0.7f / 14.0f;
    for (int i = 0; i < 3; ++i) {
        const Extent e = [&] {
            Extent x;
            for (std::size_t j = 36u * i; j < 36u * (i + 1); ++j) {
                x.lo = glm::min(x.lo, b.vertices[j]);
                x.hi = glm::max(x.hi, b.vertices[j]);
            }
            return x;
        }();
        EXPECT_NEAR((e.lo.x + e.hi.x) * 0.5f, 0.3f + (i - 1.5f) * step, 1e-5f) << i;
    }
}

TEST(IndustrialLots, MediumHasNoPostsLampsOrBackFence) {
    const Color lamp = hex(0xe8e3b8);
    for (int k = 36; k <= 53; ++k) {
        EXPECT_EQ(triangles_in(draw_lot(k, 1), lamp), 0u) << k;
        EXPECT_EQ(triangles_in(draw_lot(k, 1), IndustrialLots::POST), 0u) << k;
        EXPECT_EQ(triangles_in(draw_lot(k, 2), lamp), 6u) << k;
    }
    // Style 0 at HIGH: the base and top band only; at MEDIUM one 1.9 m panel.
    const Extent mesh = extent_of(draw_lot(36, 1), IndustrialLots::MESH);
    EXPECT_NEAR(mesh.hi.y, 0.13f + 1.9f, 1e-5f);
    const Extent band = extent_of(draw_lot(36, 2), IndustrialLots::MESH);
    EXPECT_NEAR(band.lo.y, 0.13f + 1.5f, 1e-5f);
    EXPECT_NEAR(band.hi.y, 0.13f + 2.0f, 1e-5f);
}

// One leaf over the +x half of every 5 m gate, 0.15 m short of its post.
TEST(IndustrialLots, GateLeafCoversThePlusXHalfOfTheOpening) {
    const float gate_x[18] = {-0.22f, 0.0f, 0.22f, 0.0f, 0.2f, -0.25f, 0.2f, 0.0f, -0.2f,
                              0.2f,   -0.2f, 0.0f, 0.2f, -0.2f, 0.0f, 0.2f, -0.2f, 0.22f};
    const Color leaves[3] = {hex(0x2f6f9f), hex(0xc24a3b), hex(0xe0b23a)};
    const int gate_col[18] = {0, 1, 0, 1, 0, 2, 0, 1, 0, 2, 0, 1, 0, 1, 1, 0, 1, 0};
    for (int i = 0; i < 18; ++i) {
        // The leaf is the only vertical piece at the front fence line in its colour.
        const Buffer lot = draw_lot(36 + i, 1);
        Extent e;
        for (std::size_t j = 0; j < lot.vertices.size(); j += 3) {
            if (glm::length(lot.colors[j] - leaves[gate_col[i]]) > 1e-4f) continue;
            if (std::abs(lot.normals[j].y) > 1e-4f) continue;
            if (std::abs(plan_y(lot.vertices[j]) - 0.462f) > 1e-5f) continue;
            for (std::size_t m = j; m < j + 3; ++m) {
                e.lo = glm::min(e.lo, lot.vertices[m]);
                e.hi = glm::max(e.hi, lot.vertices[m]);
            }
        }
        EXPECT_NEAR(e.lo.x, gate_x[i], 1e-5f) << i;
        EXPECT_NEAR(e.hi.x, gate_x[i] + 2.35f / 14.0f, 1e-5f) << i;
        EXPECT_NEAR(plan_y(e.lo), 0.462f, 1e-5f) << i;
    }
}

TEST(IndustrialLots, TrailersOfMediumVariantFiveByTier) {
    const Color chassis = hex(0x2b2e32);
    EXPECT_EQ(triangles_in(draw_lot(47, 1), chassis), 2u * 12u);
    EXPECT_EQ(triangles_in(draw_lot(47, 2), chassis), 3u * 12u);
}

}  // namespace
}  // namespace quarrow
