#include "app/city/buildings/residential_models.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/city/buildings/residential_kit.hpp"
#include "model_harness.hpp"
#include "tests/knotwork/render/mesh_checks.hpp"

namespace quarrow {
namespace {

using knotwork::Color;
using knotwork::TrafficMeshBuffer;
using testing::triangles_in;
using Q = BuildingModels::Quality;

TEST(ResidentialModels, EveryModelPassesTheHarness) { testing::check_models(0, 17); }

TEST(ResidentialModels, BudgetRuleRaisesDetailWhileTheModelFits) {
    struct Case {
        int t0, n;
        Q q;
        int detail;
    };
    const Case cases[] = {
        {100, 20, BuildingModels::MEDIUM, 1},  // 140 fits, 180 does not
        {100, 20, BuildingModels::HIGH, 4},    // 260 fits
        {100, 0, BuildingModels::MEDIUM, 2},   // no windows: the top while t0 fits
        {175, 0, BuildingModels::MEDIUM, 2},
        {176, 0, BuildingModels::MEDIUM, 0},   // t0 over the budget stays at 0
        {170, 5, BuildingModels::MEDIUM, 0},   // t0 + 2n over the budget
        {400, 20, BuildingModels::HIGH, 2},
        {100, 20, BuildingModels::LOW, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResidentialModels::detail_for(c.t0, c.n, c.q), c.detail)
            << "t0 " << c.t0 << " n " << c.n << " at " << testing::tier_name(c.q);
    }
}

TEST(ResidentialModels, DetailedModelsCountTheirWindowsIntoTheBudget) {
    for (int k = 0; k < 18; ++k) {
        for (Q q : {BuildingModels::MEDIUM, BuildingModels::HIGH}) {
            SCOPED_TRACE(::testing::Message() << "key " << k << " at " << testing::tier_name(q));
            const int density = k / 6, variant = k % 6;
            const auto plan = ResidentialModels::plan(density, variant, q);
            TrafficMeshBuffer body, cap;
            ResidentialModels::draw(density, variant, q, body, cap);
            const int triangles = static_cast<int>(body.triangle_count() + cap.triangle_count());
            EXPECT_EQ(triangles, plan.triangles + 2 * plan.windows * plan.detail);
            const bool top = plan.detail == ResidentialModels::top_detail(q);
            EXPECT_TRUE(top || plan.triangles + 2 * plan.windows * (plan.detail + 1) > ResidentialModels::budget(q));
            if (plan.detail > 0) {
                EXPECT_LE(triangles, ResidentialModels::budget(q));
            }
            // Only the octagonal and round towers draw no window elements.
            EXPECT_EQ(plan.windows == 0, k == 14 || k == 17);
        }
    }
}

// The window element gains one quad a detail step: sill, frame, mullion, transom.
TEST(ResidentialKit, WindowElementGainsAQuadEachDetailStep) {
    const Color door = ResidentialKit::door();
    for (int detail = 0; detail <= 4; ++detail) {
        SCOPED_TRACE(detail);
        TrafficMeshBuffer body, cap;
        ResidentialKit kit(BuildingModels::HIGH, detail, body, cap);
        kit.rowp(body, 0, 0.25f, {0.33f}, 0.12f, 0, 0.5f, door);  // house 5's door
        EXPECT_EQ(kit.windows(), 1);
        EXPECT_EQ(body.triangle_count(), std::size_t(2 * (detail + 1)));
        EXPECT_EQ(triangles_in(body, door), 2u);
        EXPECT_EQ(triangles_in(body, ResidentialKit::sill()), detail >= 1 ? 2u : 0u);
        EXPECT_EQ(triangles_in(body, ResidentialKit::frame()), std::size_t(detail >= 2 ? 2 * (detail - 1) : 0));
        EXPECT_TRUE(knotwork::testing::faces_away_from(body, TrafficMeshBuffer::to3(0.33f, 0.0f, 0.25f)));
        // Every piece stands in front of the set-back wall, the pane in front of its frame.
        for (const auto& v : body.vertices) EXPECT_GT(-v.z, 0.25f);
    }
}

TEST(ResidentialKit, LowDrawsOnlyTheFrontAndThinsGrids) {
    struct Case {
        int rows;
        int low_rows;
    };
    for (const auto& c : {Case{10, 3}, Case{8, 2}, Case{5, 2}, Case{4, 2}, Case{3, 1}, Case{2, 1}, Case{1, 1}}) {
        SCOPED_TRACE(c.rows);
        TrafficMeshBuffer body, cap;
        ResidentialKit kit(BuildingModels::LOW, 0, body, cap);
        kit.grid(body, 0, {2, -0.5f, 0.5f, 0.1f, c.rows, 0.2f, 0.9f, 0.2f, 0.1f});
        EXPECT_EQ(kit.windows(), 2 * c.low_rows);
        ASSERT_EQ(body.triangle_count(), std::size_t(4 * c.low_rows));
        // Each window at least half its band high and centred in it.
        const float band = 0.7f / float(c.low_rows);
        for (std::size_t t = 0; t < body.vertices.size(); t += 6) {
            float lo = 1e9f, hi = -1e9f;
            for (std::size_t i = t; i < t + 6; ++i) {
                lo = std::min(lo, body.vertices[i].y);
                hi = std::max(hi, body.vertices[i].y);
            }
            EXPECT_NEAR(hi - lo, 0.5f * band, 1e-5f);
            const float middle = std::fmod((lo + hi) / 2 - 0.2f, band);
            EXPECT_NEAR(middle, band / 2, 1e-5f);
        }
        for (int side = 1; side < 4; ++side) {
            kit.grid(body, side, {2, -0.5f, 0.5f, 0.1f, c.rows, 0.2f, 0.9f, 0.2f});
            kit.w(body, side, -0.5f, 0.5f, 0.3f, 0.6f, ResidentialKit::trim());
        }
        EXPECT_EQ(body.triangle_count(), std::size_t(4 * c.low_rows)) << "ends and back stay plain";
    }
    // Low bands go at LOW, higher ones stay.
    TrafficMeshBuffer body, cap;
    ResidentialKit kit(BuildingModels::LOW, 0, body, cap);
    kit.w(body, 0, -0.5f, 0.5f, 0, 0.07f, ResidentialKit::trim());
    EXPECT_TRUE(body.is_empty());
    kit.w(body, 0, -0.5f, 0.5f, 0.95f, 1.0f, ResidentialKit::trim());
    EXPECT_EQ(body.triangle_count(), 2u);
    kit.chimney(0, 0, 3, ResidentialKit::trim());
    EXPECT_TRUE(cap.is_empty());
}

TEST(ResidentialModels, LowTowersShowGlassOnlyTowardTheStreet) {
    TrafficMeshBuffer body, cap;
    ResidentialModels::draw(2, 2, BuildingModels::LOW, body, cap);
    // Front (4 strips) and the two front diagonals (2 each).
    EXPECT_EQ(triangles_in(body, ResidentialKit::k(0x4d6f80)), 2u * 8);
    TrafficMeshBuffer round_body, round_cap;
    ResidentialModels::draw(2, 5, BuildingModels::LOW, round_body, round_cap);
    EXPECT_EQ(triangles_in(round_body, ResidentialKit::k(0x4d7e8f)), 2u * 5);  // one strip on each street edge
    TrafficMeshBuffer full, full_cap;
    ResidentialModels::draw(2, 5, BuildingModels::MEDIUM, full, full_cap);
    EXPECT_EQ(triangles_in(full, ResidentialKit::k(0x4d7e8f)), 2u * (5 * 9 + 2));  // 9 rows and two end strips
}

TEST(ResidentialModels, HousesHaveChimneysFromMediumOn) {
    const Color chimney = ResidentialKit::k(0x9a7f70);
    for (Q q : testing::TIERS) {
        TrafficMeshBuffer body, cap;
        ResidentialModels::draw(0, 0, q, body, cap);
        EXPECT_EQ(triangles_in(cap, chimney), q == BuildingModels::LOW ? 0u : 12u) << testing::tier_name(q);
        EXPECT_EQ(triangles_in(cap, ResidentialKit::stone()), q == BuildingModels::HIGH ? 12u : 0u);
    }
}

// The mansard's dormer panes stand in front of the roof slope and of their
// frames over their whole height, at every level.
TEST(ResidentialModels, MansardDormerPanesStayInFrontOfTheSlope) {
    for (Q q : testing::TIERS) {
        SCOPED_TRACE(testing::tier_name(q));
        TrafficMeshBuffer body, cap;
        ResidentialModels::draw(1, 2, q, body, cap);
        const Color glass = ResidentialKit::glass();
        EXPECT_EQ(triangles_in(cap, glass), 6u);
        // The roof: a square of half side 0.74 / sqrt 2 at 0 m narrowing to 0.52 / sqrt 2 at 3.2 m.
        auto slope = [](float h) { return (0.74f + (0.52f - 0.74f) * h / 3.2f) / std::sqrt(2.0f); };
        // The frame: from y(0.5) + OUT at 0.5 m to y(2.3) + OUT at 2.3 m.
        auto y_of = [](float h) { return 0.52f - 0.16f * h / 3.2f; };
        auto frame = [&](float h) {
            const float a = y_of(0.5f) + ResidentialKit::OUT, b = y_of(2.3f) + ResidentialKit::OUT;
            return a + (b - a) * (h - 0.5f) / 1.8f;
        };
        for (std::size_t i = 0; i < cap.vertices.size(); ++i) {
            if (cap.colors[i] != glass) continue;
            const float h = cap.vertices[i].y, y = -cap.vertices[i].z;
            EXPECT_GE(h, 0.8f - 1e-5f);
            EXPECT_LE(h, 2.0f + 1e-5f);
            EXPECT_GT(y, slope(h)) << "at " << h << " m";
            EXPECT_GT(y, frame(h)) << "at " << h << " m";
        }
        EXPECT_EQ(triangles_in(cap, ResidentialKit::trim()) > 0, q != BuildingModels::LOW);
    }
}

TEST(ResidentialModels, DensityAndVariantOutsideTheirRangesPickTheLastModels) {
    auto drawn = [](int density, int variant) {
        TrafficMeshBuffer body, cap;
        ResidentialModels::draw(density, variant, BuildingModels::MEDIUM, body, cap);
        return body.vertices;
    };
    EXPECT_EQ(drawn(3, 0), drawn(2, 0));
    EXPECT_EQ(drawn(1, 9), drawn(1, 5));
    EXPECT_EQ(drawn(0, -1), drawn(0, 5));
    EXPECT_NE(drawn(0, 4), drawn(0, 5));
}

}  // namespace
}  // namespace quarrow
