/*
 * Checks the numbering, drawing and caching of the building models. A style and a building id hash
 * to a variant, which joins zone and density in one key, and that key then selects the doors, the
 * drawn triangles and the cached meshes. Drawing fills buffers the caller owns, while body and cap
 * hand out meshes kept for the whole process. The chosen quality is process-wide too, so the cache
 * test at the end relies on the tests before it leaving MEDIUM set and no level made.
 */
#include "app/city/buildings/building_models.hpp"

#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "model_harness.hpp"

namespace quarrow {
namespace {

using knotwork::Color;
using knotwork::TrafficMeshBuffer;

TEST(BuildingModels, VariantHashesIdAndStyle) {
    struct Case {
        std::int64_t id;
        int style;
        int variant;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 5}, {1, 1, 3}, {1, 2, 2}, {1, 3, 0}, {2, 0, 4}, {7, 0, 3},
        // Only the low 31 bits of the product survive: large ids wrap.
        {(std::int64_t{1} << 40) + 5, 0, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildingModels::variant(c.style, c.id), c.variant) << "id " << c.id << " style " << c.style;
    }
    // The variant is the last digit of a key, so it must stay within 0 to 5: a 6 at residential
    // LOW would give key 6, which belongs to residential MEDIUM.
    for (std::int64_t id = 1; id < 2000; id += 37)
        for (int style = 0; style < 4; ++style) {
            const int v = BuildingModels::variant(style, id);
            EXPECT_GE(v, 0);
            EXPECT_LT(v, BuildingModels::VARIANTS);
        }
}

TEST(BuildingModels, KeysByZoneDensityAndVariant) {
    // A key is ((zone - 1) * 3 + density) * 6 + variant. Id 1 in style 0 has variant 5, so
    // residential LOW gives 5; commercial MEDIUM starts at (3 + 1) * 6 = 24.
    EXPECT_EQ(BuildingModels::key(index(City::RESIDENTIAL), index(City::LOW), 0, 1), 5);
    EXPECT_EQ(BuildingModels::key(index(City::COMMERCIAL), index(City::MEDIUM), 3, 1000), 24);
    EXPECT_EQ(BuildingModels::key(index(City::INDUSTRIAL), 5, 2, 4096), 48);  // density clamped to HIGH
    EXPECT_EQ(BuildingModels::key(index(City::RESIDENTIAL), -1, 0, 1), BuildingModels::key(index(City::RESIDENTIAL), 0, 0, 1));
    // Unzoned buildings have no model rather than a key below 0.
    EXPECT_EQ(BuildingModels::key(index(City::NONE), index(City::LOW), 0, 1), std::nullopt);
    // Unlike density, a zone past either end is refused, not clamped.
    EXPECT_EQ(BuildingModels::key(4, index(City::LOW), 0, 1), std::nullopt);
    EXPECT_EQ(BuildingModels::key(-3, index(City::HIGH), 0, 1), std::nullopt);

    EXPECT_EQ(BuildingModels::zone_of(18), 2);
    EXPECT_EQ(BuildingModels::density_of(18), 0);
    EXPECT_EQ(BuildingModels::zone_of(53), 3);
    EXPECT_EQ(BuildingModels::density_of(53), 2);
    EXPECT_EQ(BuildingModels::variant_of(53), 5);
    // The three decoders must undo the packing for every key: 40 splits into zone 3, density 0 and
    // variant 4, and (2 * 3 + 0) * 6 + 4 is 40 again.
    for (int k = 0; k < BuildingModels::KEYS; ++k) {
        const int zone = BuildingModels::zone_of(k), density = BuildingModels::density_of(k);
        EXPECT_EQ(((zone - 1) * 3 + density) * 6 + BuildingModels::variant_of(k), k);
    }
}

TEST(BuildingModels, DoorsOfEveryKey) {
    for (int k = 0; k < BuildingModels::KEYS; ++k) {
        SCOPED_TRACE(k);
        const auto doors = BuildingModels::doors(k);
        const std::size_t want = k == 6 ? 4 : (k == 40 || k == 44) ? 2 : 1;
        // Fatal, so the indexing of the terrace's doors further down is reached only once key 6 is
        // known to have four.
        ASSERT_EQ(doors.size(), want);
        for (const auto& p : doors) {
            EXPECT_LE(std::abs(p.x), 0.5f);
            EXPECT_LE(std::abs(p.y), 0.5f);
        }
    }
    const auto terrace = BuildingModels::doors(6);
    EXPECT_EQ(terrace[0], glm::vec2(-0.425f, 0.5f));
    EXPECT_EQ(terrace[3], glm::vec2(0.325f, 0.5f));
    EXPECT_EQ(BuildingModels::doors(15)[0], glm::vec2(0.0f, 0.0f));  // the back of the court
    EXPECT_EQ(BuildingModels::doors(5)[0], glm::vec2(0.33f, 0.25f));
    // Keys outside the table have no doors instead of reading past it.
    EXPECT_TRUE(BuildingModels::doors(-1).empty());
    EXPECT_TRUE(BuildingModels::doors(54).empty());
}

// Of the 162 caps (54 keys at three tiers) only the cooling towers' at LOW
// hold nothing.
TEST(BuildingModels, OnlyTheCoolingTowersAtLowHaveNothingInTheCap) {
    // Comparing two truth values checks both directions: key 52 must be empty at LOW, and no other
    // pair of key and tier may be.
    for (int k = 0; k < BuildingModels::KEYS; ++k)
        for (const auto q : testing::TIERS)
            EXPECT_EQ(testing::draw_model(k, q).cap.is_empty(), k == 52 && q == BuildingModels::LOW)
                << "key " << k << " at " << testing::tier_name(q);
}

TEST(BuildingModels, GradeKeepsGreysAndMutesColour) {
    TrafficMeshBuffer b;
    b.tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, Color(1, 0, 0, 0.5f));
    b.tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, Color(0.4f, 0.4f, 0.4f, 1));
    BuildingModels::grade(b);
    // The gap between red and the other channels shrinks from 1 to 0.72 while green and blue rise
    // to 0.0595; alpha stays as it was.
    EXPECT_NEAR(b.colors[0].r, 0.7795f, 1e-4f);
    EXPECT_NEAR(b.colors[0].g, 0.0595f, 1e-4f);
    EXPECT_NEAR(b.colors[0].b, 0.0595f, 1e-4f);
    EXPECT_EQ(b.colors[0].a, 0.5f);
    // Colours are stored per vertex, so index 3 is the first corner of the second, grey triangle.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(b.colors[3][k], 0.4f, 1e-6f);
}

TEST(BuildingModels, QualityDefaultsToMediumAndClamps) {
    EXPECT_EQ(BuildingModels::quality(), BuildingModels::MEDIUM);
    BuildingModels::set_quality(BuildingModels::quality_of(7));
    EXPECT_EQ(BuildingModels::quality(), BuildingModels::HIGH);
    BuildingModels::set_quality(BuildingModels::quality_of(-2));
    EXPECT_EQ(BuildingModels::quality(), BuildingModels::LOW);
    // Put back because the setting outlives this test, and the cache test asks for a body without
    // naming a tier and expects the MEDIUM one.
    BuildingModels::set_quality(BuildingModels::MEDIUM);
}

// One test for the process-wide cache, so that the order of the levels made
// is known.
TEST(BuildingModels, LevelsAreMadeOnceAndKept) {
    ASSERT_EQ(BuildingModels::levels_made(), 0);
    const auto medium = BuildingModels::body(0);
    ASSERT_NE(medium, nullptr);
    EXPECT_EQ(BuildingModels::levels_made(), 1);
    EXPECT_EQ(BuildingModels::body(0, BuildingModels::MEDIUM), medium);

    std::set<const engine::Mesh*> high_bodies;
    for (int k = 0; k < BuildingModels::KEYS; ++k) {
        const auto body = BuildingModels::body(k, BuildingModels::HIGH);
        ASSERT_NE(body, nullptr) << k;  // a body is never none
        // Bare addresses stay distinct only because the cache keeps each mesh alive after the
        // local pointer goes.
        high_bodies.insert(body.get());
    }
    EXPECT_EQ(high_bodies.size(), std::size_t(BuildingModels::KEYS));
    // All 54 bodies at HIGH raise the count by one, so a level is a whole tier, not a single
    // model.
    EXPECT_EQ(BuildingModels::levels_made(), 2);
    for (int k = 0; k < BuildingModels::KEYS; ++k)
        EXPECT_TRUE(high_bodies.count(BuildingModels::body(k, BuildingModels::HIGH).get()));
    EXPECT_EQ(BuildingModels::body(0, BuildingModels::MEDIUM), medium);
    EXPECT_EQ(BuildingModels::levels_made(), 2);

    // Every model is graded and committed as one surface, and a cap is none
    // exactly when its model drew nothing there.
    for (int k = 0; k < BuildingModels::KEYS; ++k) {
        const auto body = BuildingModels::body(k, BuildingModels::HIGH);
        ASSERT_EQ(body->surface_count(), 1u) << k;
        TrafficMeshBuffer b, c;
        BuildingModels::draw(k, b, c, BuildingModels::HIGH);
        EXPECT_EQ(body->triangle_count(), b.triangle_count()) << k;
        // The draw gives ungraded colours and the kept body holds graded ones, so the buffer must
        // be graded before the two are compared.
        BuildingModels::grade(b);
        EXPECT_EQ(body->surface(0).colors, b.colors) << k;
        EXPECT_EQ(BuildingModels::cap(k, BuildingModels::HIGH) == nullptr, c.is_empty()) << k;
    }
    // Keys out of range reach no cache.
    EXPECT_EQ(BuildingModels::body(-1), nullptr);
    EXPECT_EQ(BuildingModels::cap(54, BuildingModels::LOW), nullptr);
    // LOW has not been asked for with a valid key, so a count of 3 here would mean that the bad
    // key had made that tier.
    EXPECT_EQ(BuildingModels::levels_made(), 2);
    TrafficMeshBuffer b, c;
    BuildingModels::draw(99, b, c, BuildingModels::HIGH);
    EXPECT_TRUE(b.is_empty());
    EXPECT_TRUE(c.is_empty());
}

}  // namespace
}  // namespace quarrow
