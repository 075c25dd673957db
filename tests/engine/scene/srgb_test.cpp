/*
 * Checks the decoding of stored sRGB values to linear light at known points and across the knee,
 * and the unpacking of hex colours, which are split into channels without being linearised.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/srgb.hpp"

namespace {

TEST(Srgb, DecodesTheStandardCurve) {
    struct Case {
        float stored;
        float linear;
    };
    // Both sides of the knee at 0.04045 and the published mid-grey.
    const Case cases[] = {{0.0f, 0.0f},         {0.04045f, 0.0031308f}, {0.02f, 0.02f / 12.92f},
                          {0.5f, 0.21404114f},  {1.0f, 1.0f},           {-0.5f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(engine::srgb_to_linear(c.stored), c.linear, 1e-6f) << c.stored;
    }
    const glm::vec3 v = engine::srgb_to_linear(glm::vec3(0.0f, 0.5f, 1.0f));
    EXPECT_NEAR(v.g, 0.21404114f, 1e-6f);
    EXPECT_EQ(v.r, 0.0f);
    EXPECT_EQ(v.b, 1.0f);
}

TEST(Srgb, TheCurveIsContinuousAndRisingAcrossTheKnee) {
    // Starts below the curve's first value, 0, so the strict comparison also holds at i = 0.
    float last = -1.0f;
    for (int i = 0; i <= 1000; ++i) {
        const float v = engine::srgb_to_linear(static_cast<float>(i) / 1000.0f);
        EXPECT_GT(v, last) << i;
        last = v;
    }
    // The straight piece ends at 0.04045 / 12.92 = 0.0031308, and the power piece must take over
    // there without a step.
    EXPECT_NEAR(engine::srgb_to_linear(0.04045f), engine::srgb_to_linear(0.040451f), 1e-6f);
}

TEST(Srgb, HexTripletsUnpackRedGreenBlueInThatOrder) {
    constexpr glm::vec4 c = engine::srgb_hex(0xff8000, 0.25f);
    // Evaluated by the compiler, so srgb_hex must stay constexpr.
    static_assert(c.x == 1.0f && c.z == 0.0f);
    EXPECT_FLOAT_EQ(c.g, 128.0f / 255.0f);
    EXPECT_EQ(c.a, 0.25f);
    EXPECT_EQ(engine::srgb_hex(0x123456).a, 1.0f);
    EXPECT_EQ(engine::srgb_hex(0xff000000u), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));  // only the low 24 bits
}

}  // namespace
