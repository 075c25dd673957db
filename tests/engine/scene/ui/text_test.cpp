/*
 * Checks text from the font file up to finished lines: loading and shaping in Font, single glyphs
 * in the atlas, then wrapping, clipping and alignment in TextLayout. Expected sizes are mostly
 * taken from the font itself through width() and height(), so the tests do not depend on the exact
 * measures of the typeface. One test drives the font's shape cache to its limit, because a layout
 * shapes more than one text and the cache can be cleared in between.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/resources.hpp"
#include "engine/scene/ui/font.hpp"
#include "engine/scene/ui/glyph_atlas.hpp"
#include "engine/scene/ui/text_layout.hpp"

namespace engine::ui {
namespace {

// Loads a bundled face, with figures of equal width unless told otherwise. A failed load is
// recorded with EXPECT, since ASSERT cannot be used in a function that returns a value. The caller
// then gets null and has to stop by itself, hence the ASSERT_TRUE after most calls.
std::shared_ptr<Font> inter(const char* file = "Inter-Regular.otf", std::vector<FontFeature> features = {{"tnum", 1}}) {
    std::string error;
    auto font = Font::load(Resources::path(std::string("app/ui/fonts/") + file), std::move(features), &error);
    EXPECT_TRUE(font) << error;
    return font;
}

TEST(Font, TabularFiguresGiveEveryDigitOneAdvance) {
    auto tnum = inter();
    ASSERT_TRUE(tnum);
    const float one = tnum->width("1", 13.0f);
    // Equal widths would prove nothing if every digit measured zero.
    ASSERT_GT(one, 0.0f);
    for (char d = '0'; d <= '9'; ++d) {
        EXPECT_FLOAT_EQ(tnum->width(std::string(1, d), 13.0f), one) << d;
    }
    EXPECT_FLOAT_EQ(tnum->width("1111", 13.0f), tnum->width("8080", 13.0f));
    // Without the feature Inter's figures are proportional: "1" is narrower than "0".
    auto plain = tnum->with_features({});
    EXPECT_LT(plain->width("1", 13.0f), plain->width("0", 13.0f));
}

TEST(Font, BothInterFacesLoadAndScaleWithSize) {
    auto regular = inter();
    auto bold = inter("Inter-SemiBold.otf");
    ASSERT_TRUE(regular && bold);
    EXPECT_GT(bold->width("Budget", 13.0f), regular->width("Budget", 13.0f));
    for (int size = 11; size <= 18; ++size) {
        const float s = static_cast<float>(size);
        // Widths grow in proportion to the size, so the one at 13 is 1.3 times the one at 10.
        // Rounding advances to whole pixels at each size would break this.
        EXPECT_NEAR(regular->width("Population", s), regular->width("Population", 10.0f) * s / 10.0f, 1e-3f);
        EXPECT_GT(regular->ascent(s), 0.0f);
        EXPECT_GT(regular->descent(s), 0.0f);
    }
}

TEST(Font, SpecialGlyphsComeFromInterItself) {
    auto font = inter();
    ASSERT_TRUE(font);
    // "—", "−", "°", "·"
    for (const char* text : {"\xe2\x80\x94", "\xe2\x88\x92", "\xc2\xb0", "\xc2\xb7"}) {
        const ShapedText& s = font->shape(text);
        // Each text is several bytes but one character, so it must shape to exactly one glyph; the
        // lines below then index glyph 0 freely.
        ASSERT_EQ(s.glyphs.size(), 1u) << text;
        EXPECT_NE(s.glyphs[0].glyph, 0u) << text;   // not the missing-glyph box
        EXPECT_EQ(s.glyphs[0].face, 0u) << text;    // not a fallback face
        EXPECT_GT(s.advance, 0.0f) << text;
        EXPECT_TRUE(GlyphAtlas::shared().get(*font->faces()[0], s.glyphs[0].glyph, 13)) << text;
    }
}

TEST(Font, MissingOrBrokenFilesAreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(Font::load("/nonexistent/font.otf", {}, &error));
    EXPECT_FALSE(error.empty());
    // Cleared so that the next check cannot pass on the message left by the first call.
    error.clear();
    EXPECT_FALSE(FontFace::from_bytes({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}, "junk", &error));
    EXPECT_FALSE(error.empty());
    // The engine font always exists; it may have no faces on a bare system.
    auto fb = Font::fallback();
    ASSERT_TRUE(fb);
    // Zero is allowed here, as a font without faces has nothing to measure.
    EXPECT_GE(fb->width("abc", 13.0f), 0.0f);
}

TEST(Font, MalformedUtf8NeverBreaksShaping) {
    auto font = inter();
    ASSERT_TRUE(font);
    // The literal is split because b is also a hex digit and would be read as part of the escape
    // before it. The text holds a byte that UTF-8 never uses, a lead byte without its
    // continuation, and a three-byte sequence cut short at the end.
    const std::string bad = "a\xff\xc3" "b\xe2\x82";
    const ShapedText& s = font->shape(bad);
    EXPECT_GE(s.glyphs.size(), 2u);
    // Index 1 is the invalid byte. Decoding must give the replacement character and still move on
    // by one byte, or a loop over the text would never end.
    std::size_t i = 1;
    EXPECT_EQ(next_utf8(bad, i), U'\xfffd');
    EXPECT_EQ(i, 2u);
}

TEST(TextLayout, MeasuresOneLineAndBreaksParagraphs) {
    auto font = inter();
    ASSERT_TRUE(font);
    TextStyle style;
    style.size = 16;
    const TextLayout one(font, "Statistics", style);
    ASSERT_EQ(one.lines().size(), 1u);
    EXPECT_NEAR(one.size().x, font->width("Statistics", 16.0f), 0.01f);
    EXPECT_NEAR(one.size().y, font->height(16.0f), 0.01f);
    const TextLayout two(font, "Budget\nStatistics", style);
    ASSERT_EQ(two.lines().size(), 2u);
    EXPECT_NEAR(two.size().y, 2.0f * font->height(16.0f), 0.01f);
    EXPECT_GT(two.lines()[1].baseline, two.lines()[0].baseline);
    // Empty text still takes the height of one line, so a label does not collapse when its text is
    // cleared.
    EXPECT_EQ(TextLayout(font, "", style).size(), glm::vec2(0.0f, font->height(16.0f)));
}

TEST(TextLayout, WrapsAtSpacesInsideTheWidth) {
    auto font = inter();
    ASSERT_TRUE(font);
    TextStyle style;
    style.size = 13;
    style.wrap = TextWrap::Word;
    // The extra pixel keeps a rounding error from pushing the third word onto the next line.
    style.width = font->width("Fire stations near", 13.0f) + 1.0f;
    const TextLayout layout(font, "Fire stations near it put fires out", style);
    ASSERT_GE(layout.lines().size(), 2u);
    for (const TextLine& l : layout.lines()) EXPECT_LE(l.width, style.width + 0.01f);
    // A word longer than the width stays whole on its own line; arbitrary wrapping cuts it.
    style.width = 20.0f;
    const TextLayout word(font, "Unemployment", style);
    EXPECT_EQ(word.lines().size(), 1u);
    style.wrap = TextWrap::Arbitrary;
    const TextLayout cut(font, "Unemployment", style);
    EXPECT_GT(cut.lines().size(), 1u);
    // Even where the width is tight, each line has to take something; an empty line would mean
    // that cutting makes no progress.
    for (const TextLine& l : cut.lines()) EXPECT_GT(l.count, 0u);
}

TEST(TextLayout, EllipsisAndLineLimitClipTheText) {
    auto font = inter();
    ASSERT_TRUE(font);
    TextStyle style;
    style.size = 13;
    style.overrun = TextOverrun::Ellipsis;
    style.width = 60.0f;
    const TextLayout clipped(font, "Congested roads this month", style);
    ASSERT_EQ(clipped.lines().size(), 1u);
    // The ellipsis counts towards the width, so the clipped line with its dots still has to fit in
    // 60.
    EXPECT_LE(clipped.size().x, 60.01f);
    EXPECT_TRUE(clipped.truncated());
    const TextLayout fits(font, "Roads", style);
    EXPECT_FALSE(fits.truncated());

    style.overrun = TextOverrun::None;
    style.wrap = TextWrap::Word;
    // The width of 60 still applies. The words need more than two lines, so the rest is dropped
    // and reported as truncated.
    style.max_lines = 2;
    const TextLayout two(font, "one two three four five six seven eight nine", style);
    EXPECT_EQ(two.lines().size(), 2u);
    EXPECT_TRUE(two.truncated());
}

TEST(TextLayout, EllipsisStaysSoundWhenTheShapeCacheFillsUp) {
    auto fresh = inter();
    ASSERT_TRUE(fresh);
    TextStyle style;
    style.size = 13;
    style.overrun = TextOverrun::Ellipsis;
    style.width = 60.0f;
    const std::string text = "Congested roads this month";
    // The reference layout, made with a font whose cache is nowhere near its limit.
    const TextLayout expected(fresh, text, style);

    // Fill the cache to one below its limit with texts other than the
    // ellipsis, so shaping the line fills it and shaping the dots clears it.
    auto font = fresh->with_features({{"tnum", 1}});
    std::size_t last = 0;
    // Each new text adds an entry, so the loop runs while the size grows. Sizes go 0, 1, 2 and so
    // on up to the limit; the next text clears the cache, the size falls below `last`, and `last`
    // is left holding the limit.
    for (int i = 0; font->cache_size() >= last; ++i) {
        last = font->cache_size();
        font->width(std::string("n").append(std::to_string(i)), 13.0f);
    }
    // The cache was just cleared at its limit of `last` entries: refill it
    // to one below.
    const std::size_t limit = last;
    // Another first letter is used so that these texts are not in the cache yet and each one adds
    // an entry.
    for (int i = 0; font->cache_size() + 1 < limit; ++i) font->width(std::string("m").append(std::to_string(i)), 13.0f);
    ASSERT_EQ(font->cache_size() + 1, limit);

    const TextLayout clipped(font, text, style);
    // Stops here if the counts differ, as the loop reads both lists with one index.
    ASSERT_EQ(clipped.glyphs().size(), expected.glyphs().size());
    for (std::size_t i = 0; i < expected.glyphs().size(); ++i) {
        EXPECT_EQ(clipped.glyphs()[i].glyph, expected.glyphs()[i].glyph) << i;
        // Positions are compared as well, since the right glyphs with wrong advances would
        // otherwise go unnoticed.
        EXPECT_FLOAT_EQ(clipped.glyphs()[i].pen.x, expected.glyphs()[i].pen.x) << i;
    }
    EXPECT_FLOAT_EQ(clipped.size().x, expected.size().x);
}

TEST(TextLayout, AlignsLinesInTheWidth) {
    auto font = inter();
    ASSERT_TRUE(font);
    TextStyle style;
    style.size = 13;
    style.width = 200.0f;
    style.align = HAlign::Center;
    const TextLayout c(font, "Close", style);
    EXPECT_NEAR(c.lines()[0].x, (200.0f - c.lines()[0].width) / 2.0f, 0.01f);
    style.align = HAlign::Right;
    const TextLayout r(font, "Close", style);
    // For right alignment the start of the line plus its width must meet the full 200.
    EXPECT_NEAR(r.lines()[0].x + r.lines()[0].width, 200.0f, 0.01f);
}

}  // namespace
}  // namespace engine::ui
