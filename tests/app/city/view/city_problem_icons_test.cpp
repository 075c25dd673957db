/*
 * Checks the badges that float over buildings lacking a utility. The tests write decline's two
 * tables directly; problems() turns their rows into a building, an icon cell and a warned flag,
 * and fill() makes an instance of each one whose building exists. The instance colour carries the
 * state in its rgb and the icon cell in its alpha, which ties colour(), the atlas layout and the
 * material's uniforms together.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/view/city_problem_icons.hpp"
#include "engine/scene/shader.hpp"
#include "tests/app/city/plots_fixtures.hpp"

namespace quarrow {
namespace {

using Icons = CityProblemIcons;

constexpr UtilitySet POWER{Utility::POWER}, WATER{Utility::WATER}, SEWAGE{Utility::SEWAGE},
    GARBAGE{Utility::GARBAGE};

// A building decline counts as lacking bits for so many ticks.
void lacks(City& city, BuildingId id, UtilitySet bits, std::int64_t ticks) {
    // With zero ticks only the bits are written. An older tick count for the same id stays, so a
    // test that reuses an id has to clear the tables first.
    city.decline.missing_bits[id] = bits;
    if (ticks > 0) city.decline.missing_ticks[id] = ticks;
}

TEST(CityProblemIcons, TheFirstLackInPriorityOrderPicksTheIcon) {
    struct Case {
        UtilitySet bits;
        int cell;
    };
    // Priority runs power, water, sewage, garbage, whatever else is missing: WATER | GARBAGE gives
    // 1. No bits, or only a bit outside these four, gives -1.
    for (const Case c : {Case{{}, -1}, Case{POWER, 0}, Case{POWER | WATER, 0}, Case{WATER | GARBAGE, 1},
                         Case{SEWAGE | GARBAGE, 2}, Case{GARBAGE, 3}, Case{UtilitySet(1 << 7), -1}}) {
        EXPECT_EQ(Icons::icon_for(c.bits), c.cell) << c.bits;
    }
}

TEST(CityProblemIcons, ALackShowsAmberAfterFortyTicksAndRedOnceWarned) {
    City city;
    struct Case {
        std::int64_t ticks;
        bool shown, warned;
    };
    // The pairs 39/40 and 239/240 sit on either side of the two thresholds, and both limits are
    // inclusive.
    for (const Case c : {Case{0, false, false}, Case{39, false, false}, Case{40, true, false},
                         Case{239, true, false}, Case{240, true, true}, Case{5000, true, true}}) {
        city.decline.clear();
        lacks(city, BuildingId(7), WATER, c.ticks);
        const auto p = Icons::problems(city);
        ASSERT_EQ(p.size(), c.shown ? 1u : 0u) << c.ticks;
        if (c.shown) {
            EXPECT_EQ(p[0], (Icons::Problem{BuildingId(7), 1, c.warned})) << c.ticks;
        }
    }
    // The alpha is (cell + 0.5) / 8. The half puts it in the middle of its step, so slight
    // rounding does not turn it into a neighbouring cell.
    EXPECT_EQ(Icons::colour(1, false), knotwork::Color(glm::vec3(Icons::AMBER), 1.5f / 8.0f));
    EXPECT_EQ(Icons::colour(3, true), knotwork::Color(glm::vec3(Icons::RED), 3.5f / 8.0f));
}

TEST(CityProblemIcons, TheSixHundredAndFirstProblemGetsNoBadge) {
    City city;
    // Ids 11 to 611 make 601 rows, each past the 40 ticks. The first 600 in id order end at 610.
    for (std::int64_t id = 11; id <= 611; ++id) lacks(city, BuildingId(id), POWER, 100);
    const auto p = Icons::problems(city);
    ASSERT_EQ(p.size(), 600u);
    EXPECT_EQ(p.back().building, BuildingId(610));
    // Rows skipped for being too young or lacking nothing known do not count.
    lacks(city, BuildingId(1), POWER, 3);
    lacks(city, BuildingId(2), UtilitySet(1 << 9), 300);
    // Ids 1 and 2 come before 11 in the table. Had they used up places, the last badge would be
    // 608 and not 610.
    EXPECT_EQ(Icons::problems(city).back().building, BuildingId(610));
}

TEST(CityProblemIcons, EverythingSuppliedShowsNothing) {
    City city;
    plots_fixtures::lay_road(city, {{-60.0, 0.0}, {60.0, 0.0}});
    plots_fixtures::house_on(city, 0);
    EXPECT_TRUE(Icons::problems(city).empty());
    auto mm = Icons::multimesh();
    Icons::fill(*mm, city);
    EXPECT_EQ(mm->drawn_count(), 0);
}

TEST(CityProblemIcons, BadgesFloatOverTheirBuildingsInDeclinesOrder) {
    City city;
    city.set_terrain(CityTerrain::generate(1));
    plots_fixtures::lay_road(city, {{-60.0, 300.0}, {60.0, 300.0}});
    const BuildingId a = plots_fixtures::house_on(city, 0), b = plots_fixtures::house_on(city, 1);
    ASSERT_GT(a.value(), 0);
    ASSERT_GT(b.value(), 0);
    // Decline's table runs by id: a, then b, then one that is gone.
    ASSERT_LT(a, b);
    // At 300 ticks a is past 240 and turns red; b at 50 is amber and shows power, which comes
    // before sewage.
    lacks(city, a, GARBAGE, 300);
    lacks(city, b, POWER | SEWAGE, 50);
    // problems() does not look the building up, as the earlier tests on an empty city show; it is
    // fill() that drops this row.
    lacks(city, BuildingId(12345), POWER, 300);
    auto mm = Icons::multimesh();
    Icons::fill(*mm, city);
    ASSERT_EQ(mm->drawn_count(), 2);  // the building that is gone is skipped
    const auto rb = std::size_t(city.buildings.row(a));
    const glm::dvec2 c = city.buildings.centre[rb];
    const engine::Transform3D t = mm->instance_transform(0);
    EXPECT_EQ(t.basis, glm::mat3(1.0f));
    EXPECT_NEAR(t.origin.x, c.x, 1e-4);
    EXPECT_NEAR(t.origin.z, -c.y, 1e-4);
    // The badge stands 4 above the roof, and the roof is the ground height at the centre plus the
    // building's own height.
    EXPECT_NEAR(t.origin.y, city.terrain.height_at(c) + city.buildings.height[rb] + 4.0, 1e-3);
    EXPECT_EQ(mm->instance_color(0), Icons::colour(3, true));
    EXPECT_EQ(mm->instance_color(1), Icons::colour(0, false));
    // Refilled with fewer problems, the rest go.
    city.decline.missing_bits.erase(b);
    // The tick count of b is still in its table, but without bits it makes no problem.
    Icons::fill(*mm, city);
    EXPECT_EQ(mm->drawn_count(), 1);
}

TEST(CityProblemIcons, NoticesNameEachProblem) {
    struct Case {
        int cell;
        const char* title;
        const char* starts;
    };
    for (const Case c : {Case{0, "No power", "Some buildings have had no power for a month."},
                         Case{1, "No water", "Some buildings have had no water for a month."},
                         Case{2, "No sewage", "Some buildings have had no sewage for a month."},
                         Case{3, "Garbage piling up", "Some buildings have had no garbage collection"}}) {
        const auto w = Icons::warning(c.cell);
        EXPECT_EQ(w.title, c.title);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(std::string(w.text).rfind(c.starts, 0), 0u) << w.text;
        EXPECT_NE(w.text.find("or people will leave."), std::string_view::npos);
    }
    // -1 is what icon_for() returns for no icon; it and cells past the last get empty texts.
    for (const int cell : {-1, 4, 99}) {
        EXPECT_TRUE(Icons::warning(cell).title.empty());
        EXPECT_TRUE(Icons::warning(cell).text.empty());
    }
}

TEST(CityProblemIcons, TheAtlasHoldsEveryIconInItsOwnCell) {
    const auto atlas = Icons::atlas();
    ASSERT_NE(atlas, nullptr);
    const int px = Icons::cell_px();
    EXPECT_EQ(px, 96);
    EXPECT_EQ(atlas->width(), 4 * px);
    EXPECT_EQ(atlas->height(), px);
    EXPECT_TRUE(atlas->mipmaps);
    const auto pixels = atlas->pixels();
    for (int cell = 0; cell < Icons::CELLS; ++cell) {
        int covered = 0;
        for (int y = 0; y < px; ++y)
            for (int x = cell * px; x < (cell + 1) * px; ++x)
                covered += pixels[std::size_t(4 * (y * atlas->width() + x) + 3)] > 128;
        // Of a cell's 9216 pixels, between 230 and 4608 must be more than half opaque, which
        // catches both a blank cell and a filled one.
        EXPECT_GT(covered, px * px / 40) << Icons::ICONS[std::size_t(cell)];
        EXPECT_LT(covered, px * px / 2) << Icons::ICONS[std::size_t(cell)];
    }
}

TEST(CityProblemIcons, TheBadgeDrawsOverEverythingWithoutShadowOrFog) {
    const auto mm = Icons::multimesh();
    EXPECT_TRUE(mm->use_colors());
    EXPECT_EQ(mm->cast_shadow, engine::ShadowCasting::Off);
    ASSERT_NE(mm->mesh(), nullptr);
    ASSERT_EQ(mm->mesh()->surface_count(), 1u);
    const engine::Surface& s = mm->mesh()->surface(0);
    EXPECT_EQ(s.triangle_count(), 2u);
    // Six uvs for two triangles: the corners are listed per triangle, with none shared through an
    // index.
    EXPECT_EQ(s.uvs.size(), 6u);
    const engine::Material& m = s.material;
    EXPECT_FALSE(m.depth_test);
    EXPECT_FALSE(m.fog);
    EXPECT_EQ(m.cull, engine::Material::Cull::Disabled);
    EXPECT_EQ(m.shading, engine::Material::Shading::Unlit);
    ASSERT_NE(m.shader, nullptr);
    ASSERT_NE(m.uniform("cells"), nullptr);
    // These have to match the atlas of four cells in a row and the divisor 8 in the alpha of
    // colour(); changing one side alone would show the wrong icon.
    EXPECT_EQ(std::get<float>(*m.uniform("cells")), 4.0f);
    EXPECT_EQ(std::get<float>(*m.uniform("code")), 8.0f);
}

}  // namespace
}  // namespace quarrow
