/*
 * Feeds short SVG texts to the rasteriser and checks the pixel size, the colours and the refusals.
 * A result that tests false means the markup or the scale was refused; the optional string then
 * carries the reason.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/scene/ui/svg_rasterizer.hpp"

namespace engine::ui {
namespace {

const char* DISC =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
    "<circle cx=\"12\" cy=\"12\" r=\"8\" fill=\"#ff0000\"/></svg>";

TEST(SvgRasterizer, DrawsAtTheAskedScaleWithStraightAlpha) {
    std::string error;
    auto img = SvgRasterizer::rasterize(DISC, 4.0f, &error);
    ASSERT_TRUE(img) << error;
    EXPECT_EQ(img->width, 96);
    EXPECT_EQ(img->height, 96);
    // At scale 4 the disc has its centre at 48 and a radius of 32. It covers 16 to 80 along the
    // middle, which leaves the pixel at (2, 2) clear.
    EXPECT_EQ(img->at(48, 48), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(img->at(2, 2).a, 0);
    // An edge pixel is partly covered but keeps its full red (not premultiplied).
    bool found_edge = false;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            const auto p = img->at(x, y);
            if (p.a > 20 && p.a < 235) {
                found_edge = true;
                EXPECT_GE(p.r, 250);
            }
        }
    }
    EXPECT_TRUE(found_edge);
}

TEST(SvgRasterizer, ViewBoxAloneGivesTheSize) {
    auto img = SvgRasterizer::rasterize(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 5\"><rect width=\"10\" height=\"5\"/></svg>", 2.0f);
    // With no width or height the view box stands in: 10 by 5 at scale 2 gives 20 by 10.
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 20);
    EXPECT_EQ(img->height, 10);
}

TEST(SvgRasterizer, RefusesBadMarkupAndHugeImages) {
    std::string error;
    EXPECT_FALSE(SvgRasterizer::rasterize("", 1.0f, &error));
    EXPECT_FALSE(SvgRasterizer::rasterize("<svg", 1.0f, &error));
    EXPECT_FALSE(error.empty());
    // A scale of zero would give an image without pixels. The error string may be left out.
    EXPECT_FALSE(SvgRasterizer::rasterize(DISC, 0.0f));
    EXPECT_FALSE(SvgRasterizer::rasterize(DISC, 1000.0f, &error));  // 24000 pixels a side
    EXPECT_FALSE(SvgRasterizer::rasterize(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000000\" height=\"100000000\"/>", 1.0f));
}

}  // namespace
}  // namespace engine::ui
