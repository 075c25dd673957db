#include "engine/scene/ui/font_face.hpp"

#include <string>

#include <gtest/gtest.h>

#include "engine/core/files.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/resources.hpp"
#include "engine/scene/ui/font_face_impl.hpp"
#include "support/peak_memory.hpp"

namespace engine::ui {
namespace {

using quarrow::testing::peak_growth_mib;

// The bytes of the interface font, with the font's units per em set to
// `units_per_em` when that is not 0 (the "head" table holds it).
std::vector<std::uint8_t> inter_bytes(int units_per_em = 0) {
    const FileRead read = Files::read_text(Resources::path("app/ui/fonts/Inter-Regular.otf"));
    EXPECT_TRUE(read.ok()) << read.error;
    std::vector<std::uint8_t> bytes(read.text->begin(), read.text->end());
    if (units_per_em == 0) return bytes;
    const auto be = [&](std::size_t at, int n) {
        std::size_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | bytes.at(at + static_cast<std::size_t>(i));
        return v;
    };
    const std::size_t tables = be(4, 2);
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * i;
        const auto tag = bytes.begin() + static_cast<long>(record);
        if (std::string(tag, tag + 4) != "head") continue;
        const std::size_t head = be(record + 8, 4);
        bytes.at(head + 18) = static_cast<std::uint8_t>(units_per_em >> 8);
        bytes.at(head + 19) = static_cast<std::uint8_t>(units_per_em);
        return bytes;
    }
    ADD_FAILURE() << "no head table";
    return bytes;
}

std::uint32_t glyph_of(const FontFace& face, char32_t c) {
    return FT_Get_Char_Index(face.impl().face, static_cast<FT_ULong>(c));
}

TEST(FontFace, TheLargestSizesAndOutlinesOfRealGlyphsAreDrawn) {
    const auto face = FontFace::from_bytes(inter_bytes(), "Inter");
    ASSERT_TRUE(face);
    LogCapture log;
    for (const char32_t c : {U'W', U'@', U'|', U'\u2014', U'g'}) {
        for (const float outline : {0.0f, 64.0f}) {
            const auto bitmap = face->render(glyph_of(*face, c), 512, outline);
            ASSERT_TRUE(bitmap) << static_cast<int>(c);
            EXPECT_GT(bitmap->width, 0) << static_cast<int>(c);
            EXPECT_GT(bitmap->height, 0) << static_cast<int>(c);
            EXPECT_EQ(bitmap->alpha.size(), static_cast<std::size_t>(bitmap->width * bitmap->height));
        }
    }
    EXPECT_EQ(log.count(Log::Level::WARNING), 0u);
}

TEST(FontFace, AGlyphOfADamagedFontAskingForAHugeBitmapIsDrawnEmpty) {
    // Forty-eight units to the em instead of 2816 blow every glyph up some
    // sixty times: an "@" at 512 px would ask for 25217 x 26796 pixels.
    const auto face = FontFace::from_bytes(inter_bytes(48), "damaged.otf");
    ASSERT_TRUE(face);
    const std::uint32_t at = glyph_of(*face, U'@');
    ASSERT_NE(at, 0u);
    LogCapture log;
    const long growth = peak_growth_mib([&] {
        for (const float outline : {0.0f, 4.0f}) {
            const auto bitmap = face->render(at, 512, outline);
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(bitmap->width, 0);
            EXPECT_EQ(bitmap->height, 0);
            EXPECT_TRUE(bitmap->alpha.empty());
        }
    });
    EXPECT_LT(growth, 64);
    EXPECT_EQ(log.count(Log::Level::WARNING), 2u);
    EXPECT_TRUE(log.contains(Log::Level::WARNING, "damaged.otf at 512 px"));
    // At the smallest size even the blown-up glyph fits the bound and is drawn.
    const auto small = face->render(glyph_of(*face, U'.'), 1);
    ASSERT_TRUE(small);
    EXPECT_GT(small->width, 0);
}

}  // namespace
}  // namespace engine::ui
