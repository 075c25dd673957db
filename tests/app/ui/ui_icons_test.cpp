/*
 * Checks the built-in icons from their names to finished textures. A name leads to inner shapes,
 * svg wraps these in a full document, the rasteriser turns that into pixels, and icon keeps the
 * result as a texture for each name and size. The first tests look at names and markup, the middle
 * ones rasterise directly and judge the pixels, and the last two watch the rasterise counter to
 * see the cache at work. That counter is static and shared by the whole process, so they compare
 * it with a value read at their start.
 */
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/ui/ui_icons.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/scene/texture.hpp"
#include "engine/scene/ui/svg_rasterizer.hpp"

namespace quarrow {
namespace {

TEST(UiIcons, FiftyNineNamedIcons) {
    const auto names = UiIcons::names();
    EXPECT_EQ(names.size(), 59u);
    // A set drops duplicates, so equal sizes prove that no name occurs twice. The same is done
    // with the shapes below.
    std::set<std::string_view> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    std::set<std::string_view> bodies;
    for (auto n : names) bodies.insert(UiIcons::inner(n));
    EXPECT_EQ(bodies.size(), names.size());  // no two icons alike
    for (const char* n : {"road", "roundabout", "paint_span", "bulldoze", "redo", "deathcare", "other", "speed3",
                          "chevron_down", "settings", "close"}) {
        EXPECT_TRUE(unique.count(n)) << n;
    }
}

TEST(UiIcons, MarkupWrapsTheInnerShapes) {
    const std::string s = UiIcons::svg("plus");
    // rfind with position 0 matches only at the very start, so this is a test for a prefix.
    EXPECT_EQ(s.rfind("<svg ", 0), 0u);
    for (const char* part : {"xmlns=\"http://www.w3.org/2000/svg\"", "width=\"24\"", "height=\"24\"",
                             "viewBox=\"0 0 24 24\"", "fill=\"none\"", "stroke=\"#ffffff\"", "stroke-width=\"2\"",
                             "stroke-linecap=\"round\"", "stroke-linejoin=\"round\""}) {
        EXPECT_NE(s.find(part), std::string::npos) << part;
    }
    EXPECT_NE(s.find(std::string(UiIcons::inner("plus"))), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 6), "</svg>");
    EXPECT_EQ(UiIcons::svg("no-such-icon"), "");
}

// Every icon draws in white, inside its box, with some stroke to show.
TEST(UiIcons, EveryIconRasterisesWhiteInsideItsBox) {
    for (auto name : UiIcons::names()) {
        std::string error;
        auto img = engine::ui::SvgRasterizer::rasterize(UiIcons::svg(name), UiIcons::SCALE, &error);
        ASSERT_TRUE(img) << name << ": " << error;
        ASSERT_EQ(img->width, 96) << name;
        ASSERT_EQ(img->height, 96) << name;
        int covered = 0;
        int on_rim = 0;
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 96; ++x) {
                const auto p = img->at(x, y);
                // Clear pixels are skipped, so both counts below are of pixels with some ink.
                if (p.a == 0) continue;
                ++covered;
                // The rim is the outer two pixels on each side, half a unit at 96 pixels for 24
                // units. Ink there would mean a stroke that touches the box and may be cut off.
                if (x < 2 || y < 2 || x > 93 || y > 93) ++on_rim;
                // The colour of very faint edge pixels is not judged.
                if (p.a > 16) {
                    ASSERT_GE(p.r, 250) << name;
                    ASSERT_GE(p.g, 250) << name;
                    ASSERT_GE(p.b, 250) << name;
                }
            }
        }
        EXPECT_GT(covered, 300) << name;
        EXPECT_EQ(on_rim, 0) << name;
    }
}

// The dashed square of "zone" (its bottom right one) shows gaps at the
// toolbar's icon size, where its solid squares show none.
TEST(UiIcons, ZoneDashesReadAtToolbarSize) {
    constexpr float PX = 26.0f;
    std::string error;
    auto img = engine::ui::SvgRasterizer::rasterize(UiIcons::svg("zone"), PX / UiIcons::UNIT, &error);
    ASSERT_TRUE(img) << error;
    // Alpha along the top edge of a square from x0 + 2 to x0 + 5 units
    // (between the rounded corners), at its stroke's centre line y0.
    const auto edge = [&](float x0, float y0) {
        std::vector<int> alphas;
        const int y = static_cast<int>(y0 * PX / UiIcons::UNIT);
        // At 26 pixels for 24 units, the solid square's edge covers x from 5 x 26 / 24 = 5.4 to
        // 8.7, which is pixels 5 to 8 in row 3. The dashed one covers 17 to 20 in row 15.
        for (int x = static_cast<int>((x0 + 2.0f) * PX / UiIcons::UNIT); x <= static_cast<int>((x0 + 5.0f) * PX / UiIcons::UNIT); ++x) {
            alphas.push_back(img->at(x, y).a);
        }
        return alphas;
    };
    const auto solid = edge(3.0f, 3.0f);
    const auto dashed = edge(14.0f, 14.0f);
    EXPECT_GT(*std::min_element(solid.begin(), solid.end()), 200);
    EXPECT_GT(*std::max_element(dashed.begin(), dashed.end()), 160);
    // The brightest pixel shows a dash is there, the faintest that a gap is.
    EXPECT_LT(*std::min_element(dashed.begin(), dashed.end()), 64);
}

TEST(UiIcons, TexturesAreCachedPerNameAndSize) {
    const std::size_t before = UiIcons::rasterise_count();
    // Called without a size, icon uses 24, so asking for 24 outright further down must return this
    // same texture.
    auto a24 = UiIcons::icon("fire");
    auto a20 = UiIcons::icon("fire", 20);
    ASSERT_TRUE(a24 && a20);
    EXPECT_NE(a24, a20);
    EXPECT_EQ(a24->size, glm::vec2(24.0f));
    EXPECT_EQ(a20->size, glm::vec2(20.0f));
    for (const auto& s : {a24, a20}) {
        // The size is only what the icon is drawn at; the pixels behind it are 96 x 96 for either.
        EXPECT_EQ(s->texture->width(), 96);
        EXPECT_EQ(s->texture->height(), 96);
    }
    EXPECT_EQ(UiIcons::rasterise_count(), before + 2);
    EXPECT_EQ(UiIcons::icon("fire", 24), a24);
    EXPECT_EQ(UiIcons::icon("fire", 20), a20);
    EXPECT_EQ(UiIcons::rasterise_count(), before + 2);
}

TEST(UiIcons, UnknownIconIsTriedOnceAndAnswersNothing) {
    engine::LogCapture log;
    const std::size_t before = UiIcons::rasterise_count();
    EXPECT_EQ(UiIcons::icon("no-such-icon", 26), nullptr);
    // The failed attempt counts once and its null result is remembered, so the second request does
    // no work.
    EXPECT_EQ(UiIcons::rasterise_count(), before + 1);
    EXPECT_EQ(UiIcons::icon("no-such-icon", 26), nullptr);
    EXPECT_EQ(UiIcons::rasterise_count(), before + 1);
    EXPECT_EQ(log.count(engine::Log::Level::WARNING), 0u);
}

}  // namespace
}  // namespace quarrow
