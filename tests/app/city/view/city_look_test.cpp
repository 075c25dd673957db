/*
 * Pins what the map looks like: ground colour, hillshade, noise, distance to water, the opening
 * camera pose, materials, lights and fog. The tests call static functions of CityLook with small
 * hand-made inputs and compare the results with literal values, with the same formula written out
 * here, or with a brute-force second computation. Two pieces of state outlive a call: the kept
 * water distance, and the map saturation, which the material test expects at 1.0 on entry and puts
 * back at its end.
 */
#include "app/city/view/city_look.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city_terrain.hpp"
#include "engine/scene/shader_globals.hpp"
#include "engine/scene/srgb.hpp"
#include "knotwork/render/traffic_palette.hpp"

namespace quarrow {
namespace {

using knotwork::Color;

// Alpha is compared as well as the colour, so a step that scaled all four channels would fail
// here.
void expect_color(const Color& got, const Color& want, float tol = 1e-6f) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], tol) << "channel " << k;
}

TEST(CityLookGround, LevelBarrenGroundIsGrassMostlyDry) {
    const Color c = CityLook::ground({.wet = 6.0});
    // A wet of 6 is the cap of the water distance, meaning far from water. The result lies 85% of
    // the way from GRASS to DRY, and equality is exact because the same float mix is done on both
    // sides.
    EXPECT_EQ(c, knotwork::mix(CityLook::GRASS, CityLook::DRY, 0.85f));
}

TEST(CityLookGround, WaterCornerIsSandBeforeRockNoiseAndShade) {
    // Up to a height of 1.5 neither fertility nor a forest of 0.8 shows through the sand.
    for (double h : {-2.0, 0.0, 1.0, 1.5}) {
        for (double fertile : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE(testing::Message() << "h " << h << " fertile " << fertile);
            expect_color(CityLook::ground({.height = h, .fertile = fertile, .forest = 0.8}), CityLook::SAND);
        }
    }
    // Higher up the shore fades out of sand.
    EXPECT_NE(CityLook::ground({.height = 3.0}), CityLook::SAND);
}

TEST(CityLookGround, LaterStepsApplyInOrder) {
    // Steep ground is rock; then noise lightens or darkens; then the shade.
    CityLook::Sample steep{.height = 10.0, .slope = 0.3, .wet = 6.0, .fertile = 0.5};
    expect_color(CityLook::ground(steep), CityLook::ROCK);
    steep.noise = 1.0;
    expect_color(CityLook::ground(steep), knotwork::lightened(CityLook::ROCK, 0.06f));
    // Noise scales the 0.06 step and its sign picks the direction: -0.5 darkens by 0.5 x 0.06 =
    // 0.03.
    steep.noise = -0.5;
    expect_color(CityLook::ground(steep), knotwork::darkened(CityLook::ROCK, 0.03f));
    // Noise goes back to zero so that the shade is measured on plain rock.
    steep.noise = 0.0;
    steep.shade = 0.8;
    const Color shaded = CityLook::ground(steep);
    expect_color(shaded, Color(CityLook::ROCK.r * 0.8f, CityLook::ROCK.g * 0.8f,
                               CityLook::ROCK.b * 0.8f, 1.0f));
    // The tint is taken of the shaded colour, so locking has to come after the shade.
    steep.locked = true;
    expect_color(CityLook::ground(steep), CityLook::locked_tint(shaded));
    // Dense forest on moist fertile ground is forest floor.
    expect_color(CityLook::ground({.height = 10.0, .wet = 6.0, .fertile = 1.0, .forest = 1.0}), CityLook::FOREST_FLOOR);
}

TEST(CityLookGround, LockedTintGreysThenDarkens) {
    const Color c(0.8f, 0.4f, 0.2f, 1.0f);
    // The grey is the luminance, 0.1701 + 0.2861 + 0.0144 = 0.4706. Red then moves 35% of the way
    // to it, 0.8 to 0.6847, and is darkened to 0.6847 x 0.92 = 0.6299.
    const float grey = 0.2126f * 0.8f + 0.7152f * 0.4f + 0.0722f * 0.2f;
    const Color t = CityLook::locked_tint(c);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[k], (c[k] + (grey - c[k]) * 0.35f) * 0.92f, 1e-6f);
    EXPECT_EQ(t.a, 1.0f);
}

TEST(CityLookShade, HillshadeStaysWithinItsBounds) {
    // Level ground gets exactly 1, so the shade leaves its colour alone.
    EXPECT_EQ(CityLook::hillshade({0.0, 1.0, 0.0}), 1.0);
    EXPECT_DOUBLE_EQ(CityLook::hillshade(glm::normalize(CityLook::SUN_DIR)), CityLook::SHADE_MAX);
    EXPECT_DOUBLE_EQ(CityLook::hillshade(-glm::normalize(CityLook::SUN_DIR)), CityLook::SHADE_MIN);
    for (int k = 0; k < 64; ++k) {
        const double a = k * 0.7, b = k * 0.31;
        // These normals have unit length by construction and wind round the whole sphere,
        // including downward ones that a height field would not give.
        const glm::dvec3 n(std::cos(a) * std::sin(b), std::cos(b), std::sin(a) * std::sin(b));
        const double s = CityLook::hillshade(n);
        EXPECT_GE(s, 0.7);
        EXPECT_LE(s, 1.12);
    }
}

TEST(CityLookShade, SlopeOfNormal) {
    EXPECT_EQ(CityLook::slope_of({0.0, 1.0, 0.0}), 0.0);
    // The slope is the horizontal part of the normal over its vertical part, so this 45 degree
    // normal gives 1.
    EXPECT_NEAR(CityLook::slope_of(glm::normalize(glm::dvec3(1.0, 1.0, 0.0))), 1.0, 1e-12);
    const double wall = CityLook::slope_of({1.0, 0.0, 0.0});
    EXPECT_TRUE(std::isfinite(wall));
    // A vertical wall has a normal with y = 0; the slope stops at 1e6 instead of dividing by zero.
    EXPECT_DOUBLE_EQ(wall, 1e6);
}

TEST(CityLookNoise, PinnedValuesAndRange) {
    // Lattice points take the hash alone; between them it is eased.
    EXPECT_DOUBLE_EQ(CityLook::noise(0, 0, 0), -1.0);
    // A tolerance of 1e-12 leaves room for rounding only; a change to the hash or to the easing
    // moves these values.
    EXPECT_NEAR(CityLook::noise(3, 6, 7), -0.9906309605554284, 1e-12);
    EXPECT_NEAR(CityLook::noise(4, 5, 123456789), -0.000801192841069609, 1e-12);
    EXPECT_NEAR(CityLook::noise(250, 1, -5), 0.12392429390132009, 1e-12);
    for (int64_t i = 0; i < 60; ++i) {
        for (int64_t j = 0; j < 60; j += 7) {
            const double v = CityLook::noise(i, j, 99);
            ASSERT_GE(v, -1.0);
            ASSERT_LE(v, 1.0);
        }
    }
}

// Distance from every sample to the nearest water corner, by brute force.
std::vector<uint8_t> brute_distance(const std::vector<uint8_t>& water, int cells) {
    // Distances belong to the corners of cells, and a row of n cells has n + 1 corners.
    const int side = cells + 1;
    // Starting at 6 builds in the cap: a corner with no water nearer keeps it.
    std::vector<uint8_t> out(static_cast<size_t>(side * side), 6);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            for (int cj = 0; cj < cells; ++cj)
                for (int ci = 0; ci < cells; ++ci) {
                    if (!water[static_cast<size_t>(cj * cells + ci)]) continue;
                    for (int c = 0; c < 4; ++c) {
                        // The bits of c pick one of the cell's four corners, c % 2 along x and c /
                        // 2 along y. The larger of the two offsets is the distance when a diagonal
                        // step costs one.
                        const int d = std::max(std::abs(i - (ci + c % 2)), std::abs(j - (cj + c / 2)));
                        auto& o = out[static_cast<size_t>(j * side + i)];
                        o = static_cast<uint8_t>(std::min<int>(o, d));
                    }
                }
    return out;
}

TEST(CityLookWater, DistanceCountsDiagonalStepsAsOneUpToSix) {
    const int cells = 24;
    std::vector<uint8_t> water(static_cast<size_t>(cells * cells), 0);
    // The wet cell is column 3, row 12, so corners (3, 12) to (4, 13) are at distance 0. Corner
    // (9, 18) is five diagonal steps from (4, 13), and (24, 0) is 20 away but reads 6.
    water[static_cast<size_t>(12 * cells + 3)] = 1;
    const auto one = CityLook::water_distance_of(water, cells);
    const int side = cells + 1;
    EXPECT_EQ(one[static_cast<size_t>(12 * side + 3)], 0);
    EXPECT_EQ(one[static_cast<size_t>(13 * side + 4)], 0);
    EXPECT_EQ(one[static_cast<size_t>(14 * side + 5)], 1);
    EXPECT_EQ(one[static_cast<size_t>(18 * side + 9)], 5);
    EXPECT_EQ(one[static_cast<size_t>(19 * side + 10)], 6);
    EXPECT_EQ(one[static_cast<size_t>(0 * side + 24)], 6);
    EXPECT_EQ(one, brute_distance(water, cells));

    // A fixed seed and wrapping unsigned arithmetic give the same scattered water on each run,
    // with roughly one cell in 23 wet.
    uint32_t r = 12345;
    for (auto& w : water) {
        r = r * 1103515245u + 12345u;
        w = ((r >> 16) % 23) == 0 ? 1 : 0;
    }
    EXPECT_EQ(CityLook::water_distance_of(water, cells), brute_distance(water, cells));
    // A grid of the wrong size counts as dry.
    const auto dry = CityLook::water_distance_of(std::vector<uint8_t>(5, 1), cells);
    // The result still has one entry per corner, so indexing by corner stays in range even for a
    // bad grid.
    EXPECT_EQ(dry.size(), static_cast<size_t>(side * side));
    EXPECT_TRUE(std::all_of(dry.begin(), dry.end(), [](uint8_t v) { return v == 6; }));
}

TEST(CityLookWater, TerrainDistanceIsKeptByItsWater) {
    const CityTerrain flat;
    const auto f = CityLook::water_distance(flat);
    // The terrain has 250 cells a side, hence 251 corners.
    ASSERT_EQ(f->size(), 251u * 251u);
    EXPECT_TRUE(std::all_of(f->begin(), f->end(), [](uint8_t v) { return v == 6; }));

    const CityTerrain hilly = CityTerrain::generate(1);
    // The checks against a below compare the handle and not the contents, so they pass only if the
    // kept result itself is handed out again.
    const auto a = CityLook::water_distance(hilly);
    EXPECT_EQ(CityLook::water_distance(hilly), a);           // kept
    const CityTerrain copy = hilly;
    EXPECT_EQ(CityLook::water_distance(copy), a);            // same water, same result
    EXPECT_EQ(*a, CityLook::water_distance_of(hilly.water(), 250));
    // Guards the comparison above: on a map without water it would hold with nothing but sixes.
    EXPECT_EQ(std::count(a->begin(), a->end(), 0) > 0, true);
    EXPECT_NE(CityLook::water_distance(CityTerrain::generate(2)), a);
    EXPECT_EQ(*CityLook::water_distance(flat), *f);  // a new terrain is not confused with the old
}

CityLook::Pose fallback_pose() { return {0.0, 0.0, -0.38, 0.95, 180.0}; }

TEST(CityLookStart, FlatOrDryMapsOpenAtTheFallback) {
    const CityLook::Pose home = fallback_pose();
    CityLook::Pose got = CityLook::start_view(CityTerrain(), home);
    EXPECT_EQ(got, home);
    got.x = 99.0;
    EXPECT_EQ(home, fallback_pose());

    // Relief and full forest earn nothing by themselves; without water in some direction the pose
    // passed in comes back.
    CityLook::StartGround dry;
    dry.is_water = [](double, double) { return false; };
    dry.height = [](double x, double) { return x * 0.01; };
    dry.forest = [](double, double) { return 255.0; };
    EXPECT_EQ(CityLook::start_view(dry, home), home);
}

TEST(CityLookStart, BestDirectionSetsFocusDistanceAndYaw) {
    // Water 400 m north and 800 m west; forest only toward the west.
    CityLook::StartGround g;
    // The water is tested in bands a metre to each side of the axes, so sample points that miss an
    // axis by rounding still hit it.
    g.is_water = [](double x, double y) {
        return (std::abs(x) < 1 && y >= 399) || (x <= -799 && std::abs(y) < 1);
    };
    g.height = [](double, double) { return 5.0; };
    // A value of 255 counts as 1 per point. With steps of 40 m, water at 800 m leaves 800 / 40 - 1
    // = 19 dry points on the way.
    g.forest = [](double x, double) { return x < -1 ? 255.0 : 0.0; };
    // North: -4 + 0; west: -8 + 0.5 x 19 points = 1.5: west wins.
    const CityLook::Pose p = CityLook::start_view(g, fallback_pose());
    // The focus lies at 0.6 of the way to the water, 0.6 x 800 = 480, and the camera distance is
    // three quarters of it, 600.
    EXPECT_NEAR(p.x, -480.0, 1e-9);
    EXPECT_NEAR(p.z, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(p.dist, 600.0);
    EXPECT_DOUBLE_EQ(p.pitch, 0.72);
    // It looks west: along world (-sin yaw, -cos yaw) = (-1, 0).
    EXPECT_NEAR(-std::sin(p.yaw), -1.0, 1e-12);
    EXPECT_NEAR(-std::cos(p.yaw), 0.0, 1e-12);

    // Without forest the nearer water wins; the distance is clamped below.
    g.forest = [](double, double) { return 0.0; };
    const CityLook::Pose n = CityLook::start_view(g, fallback_pose());
    EXPECT_NEAR(n.x, 0.0, 1e-9);
    // North is +y on the map but -z in the world, so 0.6 x 400 comes out as -240.
    EXPECT_NEAR(n.z, -240.0, 1e-9);
    EXPECT_DOUBLE_EQ(n.dist, 300.0);
    EXPECT_NEAR(n.yaw, 0.0, 1e-12);
}

TEST(CityLookStart, WaterAtTheFirstStepScoresWithoutRange) {
    // Only east has water, right at 40 m: no dry point, so no range term.
    CityLook::StartGround g;
    g.is_water = [](double x, double y) { return x > 39 && std::abs(y) < 1; };
    // With no dry point there is no lowest or highest height to subtract; the finite yaw below
    // shows that the empty range did not spoil the result.
    g.height = [](double, double) { return 1e6; };
    g.forest = [](double, double) { return 0.0; };
    const CityLook::Pose p = CityLook::start_view(g, fallback_pose());
    EXPECT_NEAR(p.x, 24.0, 1e-9);
    // Three quarters of 40 m would be 30, so the lower limit of 260 applies.
    EXPECT_DOUBLE_EQ(p.dist, 260.0);
    EXPECT_TRUE(std::isfinite(p.yaw));
}

TEST(CityLookStart, GeneratedMapLooksTowardWater) {
    const CityTerrain t = CityTerrain::generate(1);
    const CityLook::Pose p = CityLook::start_view(t, fallback_pose());
    EXPECT_NE(p, fallback_pose());
    EXPECT_LE(std::hypot(p.x, p.z), 0.6 * 920 + 1e-6);
    EXPECT_GE(p.dist, 260.0);
    EXPECT_LE(p.dist, 650.0);
    // The water lies ahead: 2/3 of the focus distance further along the view.
    const double d = std::hypot(p.x, p.z) / 0.6;
    // The view runs along world (-sin yaw, -cos yaw); turning z into map y flips the second sign.
    EXPECT_TRUE(t.is_water(-std::sin(p.yaw) * d, std::cos(p.yaw) * d));
}

TEST(CityLookMaterials, MapMaterialsShareOneShaderAndGreyBySaturation) {
    EXPECT_EQ(CityLook::map_saturation(), 1.0);  // the stored value starts full
    const engine::Material lit = CityLook::map_lit();
    const engine::Material unlit = CityLook::map_unlit();
    // The parameter exists before any map shader is used.
    ASSERT_TRUE(engine::ShaderGlobals::is_declared("map_saturation"));
    EXPECT_EQ(lit.shading, engine::Material::Shading::Lit);
    EXPECT_EQ(unlit.shading, engine::Material::Shading::Unlit);
    for (const auto* m : {&lit, &unlit}) {
        EXPECT_EQ(m->cull, engine::Material::Cull::Back);
        EXPECT_FALSE(m->is_translucent());
        ASSERT_TRUE(m->shader);
        EXPECT_NE(m->shader->code().fragment.find("map_saturation"), std::string::npos);
    }
    // Lit and unlit differ in their shading setting, not in their shader, so both follow the one
    // saturation parameter.
    EXPECT_EQ(lit.shader, unlit.shader);
    EXPECT_EQ(CityLook::map_lit().shader, lit.shader);  // built once

    CityLook::set_map_saturation(0.35);
    EXPECT_EQ(CityLook::map_saturation(), 0.35);
    // One call has to change both the stored double and the float that the shaders read.
    EXPECT_FLOAT_EQ(*engine::ShaderGlobals::get("map_saturation"), 0.35f);
    // The value is shared by the whole process, so leaving it at 0.35 would grey the map for later
    // tests.
    CityLook::set_map_saturation(1.0);
    EXPECT_FLOAT_EQ(*engine::ShaderGlobals::get("map_saturation"), 1.0f);
}

TEST(CityLookMaterials, WaterMaterialCarriesLinearColoursAndDepth) {
    const engine::Material w = CityLook::water_material();
    EXPECT_EQ(w.shading, engine::Material::Shading::Unlit);
    EXPECT_EQ(w.cull, engine::Material::Cull::Disabled);
    ASSERT_TRUE(w.shader);
    EXPECT_NE(w.shader, CityLook::map_lit().shader);
    EXPECT_EQ(CityLook::water_material().shader, w.shader);
    const auto* deep_at = w.uniform("deep_at");
    ASSERT_NE(deep_at, nullptr);
    EXPECT_FLOAT_EQ(std::get<float>(*deep_at), 6.0f);
    const auto* shallow = w.uniform("water_shallow");
    ASSERT_NE(shallow, nullptr);
    const glm::vec3 s = std::get<glm::vec3>(*shallow);
    // The palette holds sRGB values, but the uniforms carry linear ones, so each channel is
    // converted on the way in.
    EXPECT_NEAR(s.r, engine::srgb_to_linear(CityLook::WATER_SHALLOW.r), 1e-6f);
    EXPECT_NEAR(s.b, engine::srgb_to_linear(CityLook::WATER_SHALLOW.b), 1e-6f);
    const glm::vec3 d = std::get<glm::vec3>(*w.uniform("water_deep"));
    EXPECT_NEAR(d.g, engine::srgb_to_linear(CityLook::WATER_DEEP.g), 1e-6f);
}

TEST(CityLookLights, SunTakesTheLookColourAndDirection) {
    const auto lights = CityLook::lights();
    ASSERT_GE(lights.size(), 2u);
    EXPECT_EQ(lights[0]->name(), "Sun");
    EXPECT_EQ(lights[0]->color, glm::vec3(CityLook::SUN_COLOUR.r, CityLook::SUN_COLOUR.g,
                                          CityLook::SUN_COLOUR.b));
    // SUN_DIR points toward the sun, as the hillshade maximum shows, while a light's direction is
    // the way it shines, hence the minus.
    const glm::vec3 want = -glm::normalize(glm::vec3(CityLook::SUN_DIR));
    EXPECT_NEAR(glm::length(lights[0]->direction() - want), 0.0f, 1e-5f);
}

TEST(CityLookFog, FollowsTheCameraDistance) {
    const auto env = CityLook::environment();
    EXPECT_FLOAT_EQ(env->fog_depth_begin, 720.0f);
    EXPECT_FLOAT_EQ(env->fog_depth_end, 2100.0f);
    EXPECT_FLOAT_EQ(env->fog_density, 0.55f);
    EXPECT_TRUE(env->fog_enabled);
    EXPECT_EQ(env->fog_color, glm::vec3(CityLook::FOG.r, CityLook::FOG.g, CityLook::FOG.b));
    const auto base = knotwork::TrafficPalette::environment();
    const glm::vec3 sky(CityLook::SKY_AMBIENT.r, CityLook::SKY_AMBIENT.g, CityLook::SKY_AMBIENT.b);
    // The ambient light starts from the traffic palette's and goes 35% of the way to SKY_AMBIENT.
    const glm::vec3 want = base->ambient_color + (sky - base->ambient_color) * 0.35f;
    EXPECT_NEAR(glm::length(env->ambient_color - want), 0.0f, 1e-6f);

    engine::Environment e;
    CityLook::fog(e, 300.0);
    EXPECT_FLOAT_EQ(e.fog_depth_begin, 720.0f);
    EXPECT_FLOAT_EQ(e.fog_depth_end, 2100.0f);
    // Fog begins at 2.4 and ends at 7 times the camera distance: 50 gives 120 and 350, and 300
    // gives the 720 and 2100 of the default environment.
    CityLook::fog(e, 50.0);
    EXPECT_FLOAT_EQ(e.fog_depth_begin, 120.0f);
    EXPECT_FLOAT_EQ(e.fog_depth_end, 350.0f);
    // Zero, negative and NaN distances leave the 120 and 350 set just before.
    for (double bad : {0.0, -10.0, std::nan("")}) {
        CityLook::fog(e, bad);
        EXPECT_FLOAT_EQ(e.fog_depth_begin, 120.0f);
        EXPECT_FLOAT_EQ(e.fog_depth_end, 350.0f);
    }
}

}  // namespace
}  // namespace quarrow
