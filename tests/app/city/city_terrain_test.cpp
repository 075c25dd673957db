/*
 * Builds terrains in three ways (new and flat, shaped sample by sample, generated from a seed) and
 * checks what the queries and the save section make of them. Heights go in through set_sample as
 * fixed-point integers. The point and line queries work from a cache that refresh() brings up to
 * date, so a test that edits samples has to refresh before it asks for heights, water or land
 * reasons. The save tests turn a terrain into 25 deflated tile chunks and back, then damage a good
 * section one field at a time and expect it to be refused. Several tests pin exact integers, so
 * they fail on a change of rounding or layout as well as on a change of behaviour.
 */
#include "app/city/city_terrain.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/core/base64.hpp"

namespace quarrow {
namespace {

using Json = CityTerrain::Json;
using P = PlanPoint;

// Samples sit on the corners of the 250 x 250 cells, so a side has 251 of them, and valid indices
// run from 0 to 250. Row-major access to heights() must use S as its stride, while water() and
// resources() use 250.
constexpr int S = CityTerrain::SIDE;

// A checksum of everything generation decides, to pin a map bit for bit.
uint64_t map_checksum(const CityTerrain& t) {
    uint64_t h = 1469598103934665603ull;
    const auto feed = [&](uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    // Heights are fed lowest byte first through an unsigned cast, so the result does not depend on
    // the machine's byte order or on shifting a negative number. Feeding heights, then water, then
    // resources is part of the pinned values: another order gives another checksum for the same
    // map. The seed and the owned tiles are not fed.
    for (const int32_t v : t.heights())
        for (int b = 0; b < 4; ++b) feed(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    for (const uint8_t v : t.water()) feed(v);
    for (const uint8_t v : t.resources()) feed(v);
    return h;
}

// A hilly terrain whose samples follow f(x, y) in metres.
CityTerrain shaped(const std::function<double(double, double)>& f) {
    CityTerrain t;
    for (int j = 0; j < S; ++j)
        for (int i = 0; i < S; ++i) {
            const P p = CityTerrain::sample_pos(i, j);
            t.set_sample(i, j, f(p.x, p.y));
        }
    // set_sample changes only the stored sample as far as height_at is concerned. Without this
    // call the returned terrain would still answer with its old, flat heights.
    t.refresh();
    return t;
}

TEST(CityTerrainTest, NewTerrainIsFlatWithOnlyTheCentreTileOwned) {
    const CityTerrain t;
    EXPECT_TRUE(t.flat());
    EXPECT_EQ(t.terrain_seed(), 0);
    EXPECT_EQ(t.heights().size(), static_cast<size_t>(S * S));
    EXPECT_EQ(t.water().size(), 250u * 250u);
    EXPECT_EQ(t.resources().size(), 4u * 250u * 250u);
    // active() holds one entry a tile, 5 tiles to a row, so the centre tile (2, 2) is 2 * 5 + 2 =
    // 12.
    for (int k = 0; k < 25; ++k) EXPECT_EQ(t.active()[k], k == CityTerrain::centre_tile() ? 1 : 0) << k;
    EXPECT_EQ(CityTerrain::centre_tile(), 12);

    EXPECT_EQ(t.height_at(300, -200), 0.0);
    EXPECT_EQ(t.slope_at(300, -200), 0.0);
    EXPECT_FALSE(t.is_water(0, 0));
    // Owned land still counts on a flat map; the line and point checks pass everything.
    EXPECT_EQ(t.blocked_at(999, -999), "");
    EXPECT_EQ(t.blocked_at(1500, 0), "outside the city's land");
    EXPECT_TRUE(t.is_active(-1000, 999.9));
    EXPECT_FALSE(t.is_active(1000, 0));  // x = 1000 is the next tile's first metre
    const std::vector<P> far{{3000, 3000}, {4000, 3000}};
    EXPECT_EQ(t.check_line(far, 20.0), "");
    EXPECT_TRUE(t.buildable_points(far));
    EXPECT_EQ(t.min_height(far), 0.0);

    const CityTerrain::ActiveStats st = t.active_stats();
    // One tile is 2000 m a side and a cell 40 m, which gives 50 * 50 = 2500 cells.
    EXPECT_EQ(st.cells, 2500);
    EXPECT_EQ(st.water, 0);
    for (const int64_t n : st.layers) EXPECT_EQ(n, 0);
}

TEST(CityTerrainTest, HashMatchesItsFixedValues) {
    EXPECT_EQ(CityTerrain::_hash(0, 0, 0), 0);
    EXPECT_EQ(CityTerrain::_hash(7, 11, 1), 697526626);
    EXPECT_EQ(CityTerrain::_hash(13, 17, 1), 821411999);
    // Only the low bits of each argument count.
    EXPECT_EQ(CityTerrain::_hash(7 + (1 << 24), 11 - (1 << 24), 1 + (int64_t{1} << 30)), 697526626);
}

TEST(CityTerrainTest, NoiseStaysWithinItsRangeAndSize) {
    const CityTerrain::Noise n(1, 2, 420.0);
    EXPECT_EQ(n.size(), 45);  // ceil(18000 / 420) + 2
    const CityTerrain::Noise line(1, 4, 900.0, false);
    EXPECT_EQ(line.size(), 22);
    // The lattice starts at -9000 m and covers 18000 m, so this sweep to 12000 m either way also
    // asks for points beyond it. The noise has to stay within 0 to 1 there too.
    for (double x = -12000; x <= 12000; x += 137.0) {
        const double a = n.at(x, -x * 0.7);
        const double b = line.at1(x);
        EXPECT_GE(a, 0.0);
        EXPECT_LE(a, 1.0);
        EXPECT_GE(b, 0.0);
        EXPECT_LE(b, 1.0);
    }
    // On a lattice point the noise is the hashed value itself.
    const int64_t salt = (1 * 31 + 2 * 7919) & 0x3FFFFFFF;
    // Lattice point (3, 5) lies at (-7740, -6900). No neighbour has any weight there, so the
    // result is the low 16 bits of the hash scaled by 65535, which is why 0 and 1 are both within
    // the range. The salt mixes the first two constructor arguments: 31 + 15838 = 15869.
    EXPECT_DOUBLE_EQ(n.at(3 * 420.0 - 9000.0, 5 * 420.0 - 9000.0),
                     static_cast<double>(CityTerrain::_hash(3, 5, salt) & 0xFFFF) / 65535.0);
}

TEST(CityTerrainTest, SeedOneLaysItsRiverAndLakeAsPlanned) {
    // The plan can be had from the seed without generating a map, so the test reads where river
    // and lake should be and then looks for them in the generated terrain.
    const CityTerrain::WaterPlan plan = CityTerrain::water_plan(1);
    EXPECT_EQ(plan.river_dir, 2);  // 45 degrees
    EXPECT_EQ(plan.river_offset, 858.0);
    EXPECT_NEAR(plan.lake_centre.x, 922.96, 0.005);
    EXPECT_NEAR(plan.lake_centre.y, -382.30, 0.005);
    EXPECT_EQ(plan.lake_radius, 210.0);

    const CityTerrain t = CityTerrain::generate(1);
    EXPECT_FALSE(t.flat());
    EXPECT_EQ(t.terrain_seed(), 1);
    EXPECT_TRUE(t.is_water(plan.lake_centre.x, plan.lake_centre.y));
    EXPECT_LT(t.height_at(plan.lake_centre.x, plan.lake_centre.y), 0.0);
    // The river's middle line (858 m along the normal of 45 degrees) meanders
    // at most 110 m off it; somewhere within that band every 200 m is water.
    const P along = CityTerrain::DIRS[2];
    const P normal{-along.y, along.x};
    // The stops remain inside the map: at a = 4000 with the largest offset of 968 m the point is
    // about (2144, 3513), well short of the 5000 m border. Beyond the border the queries would
    // clamp and tell nothing about the river.
    for (double a = -4000; a <= 4000; a += 200) {
        bool wet = false;
        for (double off = -110; off <= 110 && !wet; off += 5) {
            const P p = along * a + normal * (858.0 + off);
            wet = t.is_water(p.x, p.y);
        }
        EXPECT_TRUE(wet) << a;
    }
    // The plateau keeps the centre dry and gentle.
    EXPECT_EQ(t.blocked_at(0, 0), "");
}

TEST(CityTerrainTest, GenerationIsPinned) {
    const CityTerrain t = CityTerrain::generate(1);
    // The checksum catches a difference of a single height step or resource byte, but not where it
    // is. The centre height and the water count below help to tell whether the heights or the
    // water moved.
    EXPECT_EQ(map_checksum(t), 6405506380073616646u);
    // Index 125 * S + 125 is the sample at (0, 0). Heights are in 1/65536 m, so 1106048 / 65536 =
    // 16.876953125.
    EXPECT_EQ(t.heights()[125 * S + 125], 1106048);  // 16.876953125 m at the centre
    int64_t water = 0;
    for (const uint8_t w : t.water()) water += w;
    EXPECT_EQ(water, 1400);
    EXPECT_EQ(map_checksum(CityTerrain::generate(123456789)), 38863677716323512u);
}

TEST(CityTerrainTest, GeneratedMapsKeepTheirInvariants) {
    const CityTerrain t = CityTerrain::generate(99);
    size_t water = 0;
    for (int cj = 0; cj < 250; ++cj)
        for (int ci = 0; ci < 250; ++ci) {
            const size_t c = static_cast<size_t>(cj) * 250 + ci;
            if (!t.water()[c]) continue;
            ++water;
            // The resource layers lie one after another, 250 * 250 = 62500 bytes each, so layer l
            // of cell c is at l * 62500 + c. A water cell must hold nothing in any layer.
            for (int l = 0; l < CityTerrain::LAYERS; ++l) EXPECT_EQ(t.resources()[l * 62500 + c], 0);
        }
    // Without a water cell the loop above would have checked nothing.
    EXPECT_GT(water, 0u);
    // Stored heights are whole multiples of the quantum of 64, which is 65536 / 1024, a step of
    // 1/1024 m. The remainder is 0 for negative multiples as well.
    for (const int32_t h : t.heights()) ASSERT_EQ(h % CityTerrain::HEIGHT_QUANTUM, 0);
    // The cache can be compared exactly: dividing by 65536 in double loses nothing, so the cast to
    // float is the one rounding, and it is the same on both sides.
    for (size_t k = 0; k < t.heights().size(); ++k)
        ASSERT_EQ(t.height_cache()[k], static_cast<float>(t.heights()[k] / 65536.0));
    int64_t rich = 0;
    for (const uint8_t v : t.resources()) rich += v > 0;
    EXPECT_GT(rich, 0);
}

TEST(CityTerrainTest, SeedZeroIsSeedOneAndHighBitsDoNotShapeTheMap) {
    const CityTerrain one = CityTerrain::generate(1);
    const CityTerrain zero = CityTerrain::generate(0);
    // Seed 0 is stored as 1, which leaves a terrain_seed of 0 to terrains that were not generated,
    // such as a new one or a save without a seed.
    EXPECT_EQ(zero.terrain_seed(), 1);
    EXPECT_TRUE(zero.equals(one));

    const CityTerrain a = CityTerrain::generate(5);
    // This seed and the next agree with 5 in their low 30 bits, the negative one because of two's
    // complement. They therefore give the same map, although each terrain keeps its full seed and
    // equals() compares it.
    const CityTerrain b = CityTerrain::generate(5 + (int64_t{1} << 30));
    const CityTerrain c = CityTerrain::generate(-(int64_t{1} << 40) + 5);
    EXPECT_NE(a.terrain_seed(), b.terrain_seed());
    EXPECT_FALSE(a.equals(b));  // the seed differs
    for (const CityTerrain* o : {&b, &c}) {
        EXPECT_EQ(a.heights(), o->heights());
        EXPECT_EQ(a.water(), o->water());
        EXPECT_EQ(a.resources(), o->resources());
    }
    // Guards against the checks above passing because every seed gives the same map.
    EXPECT_NE(a.heights(), one.heights());
}

TEST(CityTerrainTest, HeightFollowsTheTwoTrianglesOfACell) {
    CityTerrain t;
    // Cell (125, 125) spans x and y 0..40: corners h00 1, h10 3, h01 2, h11 7.
    t.set_sample(125, 125, 1.0);
    t.set_sample(126, 125, 3.0);
    t.set_sample(125, 126, 2.0);
    t.set_sample(126, 126, 7.0);
    EXPECT_FALSE(t.flat());
    EXPECT_EQ(t.height_at(20, 20), 0.0);  // the cache waits for refresh()
    t.refresh();
    EXPECT_DOUBLE_EQ(t.sample(126, 126), 7.0);
    struct Case {
        double x, y, h, slope;
    };
    const Case cases[] = {
        {0, 0, 1.0, std::sqrt(2.0 * 2.0 + 4.0 * 4.0) / 40.0},
        {30, 10, 1.0 + 2.0 * 0.75 + 4.0 * 0.25, std::sqrt(20.0) / 40.0},  // fx >= fy
        {20, 20, 1.0 + 1.0 + 2.0, std::sqrt(20.0) / 40.0},                 // on the diagonal
        {10, 30, 1.0 + 5.0 * 0.25 + 1.0 * 0.75, std::sqrt(26.0) / 40.0},  // fx < fy
        {40, 40, 7.0, 0.0},
    };
    // With fx and fy as the shares of 40 m into the cell, the height is h00 + (h10 - h00) * fx +
    // (h11 - h10) * fy where fx >= fy, and h00 + (h11 - h01) * fx + (h01 - h00) * fy otherwise. At
    // (30, 10) that is 1 + 1.5 + 1 = 3.5, at (10, 30) it is 1 + 1.25 + 0.75 = 3. On the diagonal
    // both forms give 4, so the surface has no gap.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(t.height_at(c.x, c.y), c.h) << c.x << "," << c.y;
        // A slope of 0 in the table means "not checked". The point (40, 40) belongs to the next
        // cell, which falls from 7 m to its untouched corners at 0 m, so its real slope is not 0.
        if (c.slope > 0) {
            EXPECT_DOUBLE_EQ(t.slope_at(c.x, c.y), c.slope) << c.x << "," << c.y;
        }
    }
    EXPECT_DOUBLE_EQ(t.height_at(P{30, 10}), t.height_at(30, 10));
    const std::vector<P> pts{{30, 10}, {0, 0}, {40, 40}};
    EXPECT_DOUBLE_EQ(t.min_height(pts), 1.0);
    // No points give 0 rather than an infinite minimum.
    EXPECT_EQ(t.min_height({}), 0.0);
    EXPECT_EQ(t.sample(-1, 0), 0.0);
    EXPECT_EQ(t.sample(0, 251), 0.0);
    EXPECT_EQ(t.heights()[125 * S + 126], 3 * 65536);
    // Steps of 1/1024 m, rounded halves away from zero.
    t.set_sample(0, 0, -1.5 / 1024.0);
    // -1.5 steps round to -2 steps, and a step is 64 units, so the sample holds -128. Rounding
    // halves upwards would have given -64.
    EXPECT_EQ(t.heights()[0], -2 * 64);
    t.set_sample(251, 0, 5.0);  // outside the grid: nothing
}

TEST(CityTerrainTest, HeightOutsideTheMapIsTheBorderHeight) {
    // The two axes rise at different rates, so swapped coordinates would show. (-7000, -6000)
    // clamps to the corner (-5000, -5000) and gives -5 - 10 = -15.
    const CityTerrain t = shaped([](double x, double y) { return x / 1000.0 + y / 500.0; });
    EXPECT_DOUBLE_EQ(t.height_at(5000, 0), 5.0);
    EXPECT_DOUBLE_EQ(t.height_at(9000, 0), 5.0);
    EXPECT_DOUBLE_EQ(t.height_at(-7000, -6000), -15.0);
    EXPECT_DOUBLE_EQ(t.height_at(5000, 5000), 15.0);
    // A coordinate that is not a number ends at the low border instead of giving an invalid index.
    EXPECT_EQ(t.height_at(std::nan(""), 0), t.height_at(-5000, 0));
    // At x = 5000 the last cell is used with fx = 1.
    EXPECT_DOUBLE_EQ(t.height_at(5000, 20), t.sample(250, 125) + 0.5 * (t.sample(250, 126) - t.sample(250, 125)));
}

TEST(CityTerrainTest, CellsTilesAndSamplePositionsClampToTheGrid) {
    EXPECT_EQ(CityTerrain::cell_of(0, 0), (CityTerrain::Cell{125, 125}));
    EXPECT_EQ(CityTerrain::cell_of(-0.01, 39.99), (CityTerrain::Cell{124, 125}));
    EXPECT_EQ(CityTerrain::cell_of(-9000, 9000), (CityTerrain::Cell{0, 249}));
    // The border at 5000 m would be cell 250, one past the last, and is taken into cell 249.
    EXPECT_EQ(CityTerrain::cell_of(5000, -5000), (CityTerrain::Cell{249, 0}));
    EXPECT_EQ(CityTerrain::tile_of(0, 0), (CityTerrain::Tile{2, 2}));
    EXPECT_EQ(CityTerrain::tile_of(-1000.01, 1000), (CityTerrain::Tile{1, 3}));
    EXPECT_EQ(CityTerrain::tile_of(1e9, -1e9), (CityTerrain::Tile{4, 0}));
    EXPECT_EQ(CityTerrain::tile_of(std::nan(""), 0), (CityTerrain::Tile{0, 2}));
    EXPECT_EQ(CityTerrain::sample_pos(0, 250), (P{-5000, 5000}));
    EXPECT_EQ(CityTerrain::sample_pos(126, 125), (P{40, 0}));

    CityTerrain t;
    t.set_active(4, 4);
    t.set_active(5, 0);  // off the grid: nothing
    EXPECT_TRUE(t.is_active(5000, 5000));
    // Unlike tile_of, which clamps a far point into a border tile, is_active treats a point past
    // the border as not owned. The border itself, at 5000 m, still counts.
    EXPECT_FALSE(t.is_active(5000.01, 5000));
    EXPECT_FALSE(t.is_active(std::nan(""), 0));
    EXPECT_EQ(t.resource_at(-1, 0, 0), 0);
    EXPECT_EQ(t.resource_at(4, 0, 0), 0);
}

TEST(CityTerrainTest, WaterIsACellWithACornerBelowTheWaterLevel) {
    CityTerrain t = shaped([](double, double) { return 0.0; });
    EXPECT_FALSE(t.is_water(20, 20));  // all four corners exactly 0 m
    // -0.001 m is 1.024 steps and is stored as one step below 0. Anything nearer to 0 than half a
    // step, about 0.0005 m, would be stored as 0 and make no water.
    t.set_sample(126, 126, -0.001);
    t.refresh();
    EXPECT_TRUE(t.is_water(20, 20));
    EXPECT_TRUE(t.is_water(60, 60));   // the corner is shared by four cells
    EXPECT_FALSE(t.is_water(100, 20));
    EXPECT_LT(t.height_at(39, 39), 0.0);
    // height_at gives the ground under the water, while surface_at does not go below the water
    // level.
    EXPECT_EQ(t.surface_at(39, 39), 0.0);
    EXPECT_EQ(t.blocked_at(20, 20), "water");
    EXPECT_EQ(t.active_stats().water, 4);
}

TEST(CityTerrainTest, LandReasonsComeInTheirOrder) {
    // A ramp rising 6 m per 40 m sample (slope 0.15) east of x = 0, steeper
    // beyond x = 400, and a pond at the far west of the centre tile.
    CityTerrain t = shaped([](double x, double) {
        if (x <= 0) return 10.0;
        if (x <= 400) return 10.0 + x * 0.15;
        // The extra 1/1024 of slope adds 40/1024 m over a 40 m cell, exactly 40 height steps. It
        // is not lost to rounding, so these cells lie just above the limit of 0.15.
        return 70.0 + (x - 400) * (0.15 + 1.0 / 1024.0);
    });
    // Lowering sample column 100 wets the cells on both sides of it, from x = -1040 to -960. The
    // western half is outside the centre tile, which gives a place that is both unowned and wet.
    for (int j = 0; j < S; ++j) t.set_sample(100, j, -1.0);  // x = -1000
    t.refresh();
    struct Case {
        double x, y;
        const char* reason;
    };
    const Case cases[] = {
        {-500, 0, ""},
        {200, 0, ""},  // a slope of exactly 0.15 is buildable
        {500, 0, "too steep"},
        {-990, 0, "water"},
        {-1010, 0, "outside the city's land"},  // unowned beats water
        {1500, 0, "outside the city's land"},   // unowned beats steep
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.blocked_at(c.x, c.y), c.reason) << c.x;
        EXPECT_EQ(t.buildable(c.x, c.y), std::string(c.reason).empty()) << c.x;
    }
    EXPECT_DOUBLE_EQ(t.slope_at(200, 0), 0.15);
    EXPECT_TRUE(t.buildable_points(std::vector<P>{{-500, 0}, {200, 10}}));
    EXPECT_FALSE(t.buildable_points(std::vector<P>{{-500, 0}, {500, 10}}));

    const std::vector<P> across{{-500, 0}, {200, 0}, {600, 0}};
    EXPECT_EQ(t.check_line(across), "too steep");
    EXPECT_EQ(t.check_line(std::vector<P>{{-500, 0}, {200, 0}}), "");
    // x = -960 is the first metre of the next, dry cell, so a line with no width starting there
    // passes.
    EXPECT_EQ(t.check_line(std::vector<P>{{-960, 0}, {-500, 0}}), "");
    // Only the edge 30 m to the west reaches the pond.
    EXPECT_EQ(t.check_line(std::vector<P>{{-960, 100}, {-960, -100}}, 60.0), "water");
    EXPECT_EQ(t.check_line(std::vector<P>{{0, 0}}), "");
    // The line reaches steep ground after x = 400, before it leaves the owned tile at x = 1000.
    // The reason given is the first one met along the way, so the order of reasons at one point
    // does not decide it.
    EXPECT_EQ(t.check_line(std::vector<P>{{0, 0}, {1200, 0}}), "too steep");
    EXPECT_EQ(t.check_line(std::vector<P>{{-2000, 0}, {0, 0}}), "outside the city's land");
}

TEST(CityTerrainTest, LineChecksTestEveryFourMetresAndEachJointOnce) {
    // A 10 m line: 3 pieces of 3.33 m, both ends included.
    const std::vector<P> ten{{0, 0}, {10, 0}};
    const std::vector<P> centre = CityTerrain::check_points(ten);
    ASSERT_EQ(centre.size(), 4u);
    EXPECT_DOUBLE_EQ(centre[1].x, 10.0 / 3.0);
    EXPECT_EQ(centre[3], (P{10, 0}));

    const std::vector<P> wide = CityTerrain::check_points(ten, 6.0);
    // A width adds two points to each of the 4 places: centre, then 3 m to the left, then 3 m to
    // the right.
    ASSERT_EQ(wide.size(), 12u);
    EXPECT_EQ(wide[0], (P{0, 0}));
    EXPECT_EQ(wide[1], (P{0, 3}));  // left of the way first
    EXPECT_EQ(wide[2], (P{0, -3}));

    // Two pieces: the joint is tested once; a piece of no length has no normal.
    const std::vector<P> bent{{0, 0}, {8, 0}, {8, 0}, {8, 4}};
    const std::vector<P> b = CityTerrain::check_points(bent, 2.0);
    // 8 m: steps 2 (s 0, 1); 0 m: steps 1 (s 0); 4 m: steps 1 (s 0, 1).
    ASSERT_EQ(b.size(), 5u * 3u);
    // The places are (0, 0), (4, 0), (8, 0) of the empty piece, (8, 0) of the last piece and (8,
    // 4). With three points a place, indices 6 to 8 belong to the empty piece and 9 to 11 to the
    // start of the last one.
    EXPECT_EQ(b[6], (P{8, 0}));
    EXPECT_EQ(b[7], (P{8, 0}));  // the empty piece's edges stay on the point
    EXPECT_EQ(b[10], (P{7, 0}));  // the last piece points north: left is west
    EXPECT_TRUE(CityTerrain::check_points(std::vector<P>{{1, 1}}).empty());

    // The end of a 10 m line that reaches past the owned tile is found.
    const CityTerrain hilly = shaped([](double, double) { return 5.0; });
    // Of the points at 990, 993.3, 996.7 and 1000 only the last is in the next tile, so leaving
    // out the end of the line would miss it. The shaped terrain is needed because line checks pass
    // everything on a flat one.
    EXPECT_EQ(hilly.check_line(std::vector<P>{{990, 0}, {1000, 0}}), "outside the city's land");
}

TEST(CityTerrainTest, DensifyCutsPiecesIntoEqualParts) {
    const std::vector<P> line{{0, 0}, {100, 0}, {100, 10}};
    const std::vector<P> d = CityTerrain::densify(line, 20.0);
    // 100 m: 5 pieces; 10 m: 1 piece.
    ASSERT_EQ(d.size(), 7u);
    EXPECT_EQ(d[1], (P{20, 0}));
    EXPECT_EQ(d[5], (P{100, 0}));
    EXPECT_EQ(d[6], (P{100, 10}));
    const std::vector<P> odd = CityTerrain::densify(std::vector<P>{{0, 0}, {0, 45}}, 20.0);
    ASSERT_EQ(odd.size(), 4u);
    // 45 / 20 is rounded up to 3 pieces of 15 m, so no piece is longer than the step asked for.
    EXPECT_DOUBLE_EQ(odd[1].y, 15.0);
    // Short lines and a step that is not above 0 come back as they are.
    const std::vector<P> one{{3, 4}};
    EXPECT_EQ(CityTerrain::densify(one, 20.0), one);
    EXPECT_EQ(CityTerrain::densify(line, 0.0), line);
    EXPECT_EQ(CityTerrain::densify(line, std::nan("")), line);
    // Repeated points stay: a piece of no length is one piece.
    EXPECT_EQ(CityTerrain::densify(std::vector<P>{{1, 1}, {1, 1}}, 8.0).size(), 2u);
}

TEST(CityTerrainTest, ActiveStatsCountTheOwnedCells) {
    const CityTerrain g = CityTerrain::generate(1);
    CityTerrain t = g;
    const CityTerrain::ActiveStats centre = t.active_stats();
    EXPECT_EQ(centre.cells, 2500);
    t.set_active(3, 2);  // the lake of seed 1 lies east of the centre
    const CityTerrain::ActiveStats two = t.active_stats();
    EXPECT_EQ(two.cells, 5000);
    EXPECT_GE(two.water, centre.water);
    int64_t water = 0;
    std::array<int64_t, 4> layers{};
    // Tiles (2, 2) and (3, 2) cover cell rows 100 to 149 and columns 100 to 199, so this counts
    // the same land straight from the planes.
    for (int cj = 100; cj < 150; ++cj)
        for (int ci = 100; ci < 200; ++ci) {
            const size_t c = static_cast<size_t>(cj) * 250 + ci;
            water += t.water()[c];
            // A layer counts cells that hold any of the resource, not the amounts in them.
            for (int l = 0; l < 4; ++l) layers[l] += t.resources()[l * 62500 + c] > 0;
        }
    EXPECT_EQ(two.water, water);
    EXPECT_EQ(two.layers, layers);
    EXPECT_GT(water, 0);
    EXPECT_FALSE(t.equals(g));  // owned land counts
    EXPECT_FALSE(t.equals(nullptr));
    EXPECT_TRUE(g.equals(&g));
}

// ---- save

Json saved_map() {
    CityTerrain t = CityTerrain::generate(1);
    t.set_active(3, 2);
    t.set_active(2, 1);
    return t.to_save();
}

std::string deflated(const std::vector<uint8_t>& raw) {
    // compressBound gives room for the worst case, and compress2 then sets size to what it wrote.
    // The buffer has to be cut to that length before encoding, or unused bytes would follow the
    // stream.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    // A fatal ASSERT returns without a value, so it cannot be used in a helper that returns a
    // string.
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
    out.resize(size);
    return engine::Base64::encode(out);
}

// Every integer of a JSON value turned into a real, as a JSON reader may give them back.
Json as_reals(const Json& v) {
    // Working on a copy keeps the keys and their order, so only the number types differ from the
    // input.
    if (v.is_array() || v.is_object()) {
        Json out = v;
        for (auto& child : out) child = as_reals(child);
        return out;
    }
    if (v.is_number_integer()) return Json(static_cast<double>(v.get<int64_t>()));
    return v;
}

TEST(CityTerrainTest, SaveSectionHoldsTheFormatItPromises) {
    const Json d = saved_map();
    std::vector<std::string> keys;
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "seed", "tiles", "tile", "cells", "water_level", "codec",
                                              "active", "chunks"}));
    EXPECT_EQ(d["version"], 1);
    EXPECT_EQ(d["seed"], 1);
    EXPECT_EQ(d["tiles"], 5);
    // Lengths are saved in the fixed-point unit of the heights: 2000 m * 65536 = 131072000.
    EXPECT_EQ(d["tile"], 131072000);
    EXPECT_EQ(d["cells"], 50);
    EXPECT_EQ(d["water_level"], 0);
    EXPECT_EQ(d["codec"], "deflate");
    EXPECT_EQ(d["active"], Json::parse("[[2,1],[2,2],[3,2]]"));
    ASSERT_EQ(d["chunks"].size(), 25u);
    // Chunk 7 is the tile at x 2, y 1, since 1 * 5 + 2 = 7. Its data text is copied from the
    // section itself, so this checks the other fields and that there are no more of them.
    EXPECT_EQ(d["chunks"][7], Json::parse(R"({"x":2,"y":1,"size":22908,"data":")" +
                                          d["chunks"][7]["data"].get<std::string>() + "\"}"));
    // 4 bytes of magic, 51 * 51 * 4 = 10404 bytes of heights and 5 planes of 2500 bytes make
    // 22908.
    EXPECT_EQ(CityTerrain::chunk_size(), 22908u);
}

TEST(CityTerrainTest, ChunkBytesLayOutOneTile) {
    const CityTerrain t = CityTerrain::generate(3);
    const std::vector<uint8_t> raw = t.chunk_bytes(3, 1);
    ASSERT_EQ(raw.size(), CityTerrain::chunk_size());
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "QWT1");
    const auto height = [&](int i, int j) {
        const size_t at = 4 + (static_cast<size_t>(j) * 51 + i) * 4;
        // The bytes are stored lowest first. The top byte is widened to unsigned before the shift,
        // because as a plain int a byte of 128 or more would be shifted into the sign bit.
        return static_cast<int32_t>(raw[at] | raw[at + 1] << 8 | raw[at + 2] << 16 | uint32_t{raw[at + 3]} << 24);
    };
    // Tile (3, 1) begins at sample column 3 * 50 = 150 and row 1 * 50 = 50. Its 51st row and
    // column, checked next, are also the first ones of the tiles beyond.
    EXPECT_EQ(height(0, 0), t.heights()[50 * S + 150]);
    EXPECT_EQ(height(50, 50), t.heights()[100 * S + 200]);
    EXPECT_EQ(height(7, 3), t.heights()[53 * S + 157]);
    const size_t planes = 4 + 51 * 51 * 4;
    // l = -1 stands for the water plane, which comes before the four resource planes. The probed
    // cell is column 4, row 9 of the tile, so cell (154, 59) of the map.
    for (int l = -1; l < 4; ++l) {
        const std::vector<uint8_t>& src = l < 0 ? t.water() : t.resources();
        const size_t base = l < 0 ? 0 : static_cast<size_t>(l) * 62500;
        const size_t at = planes + static_cast<size_t>(l + 1) * 2500 + 9 * 50 + 4;
        EXPECT_EQ(raw[at], src[base + 59 * 250 + 154]) << l;
    }
    // Neighbouring tiles repeat their shared edge.
    const std::vector<uint8_t> west = t.chunk_bytes(2, 1);
    for (int j = 0; j < 51; ++j) {
        // The first height of a row here must equal the last one, 50 samples on, of the same row
        // in the tile to the west.
        const size_t mine = 4 + static_cast<size_t>(j) * 51 * 4;
        const size_t theirs = mine + 50 * 4;
        EXPECT_TRUE(std::equal(raw.begin() + mine, raw.begin() + mine + 4, west.begin() + theirs));
    }
    EXPECT_TRUE(t.chunk_bytes(5, 0).empty());
}

TEST(CityTerrainTest, SaveRoundTripsThroughJsonText) {
    CityTerrain t = CityTerrain::generate(424242);
    t.set_active(1, 2);
    const Json text = Json::parse(t.to_save().dump());
    const std::unique_ptr<CityTerrain> back = CityTerrain::from_save(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->equals(t));
    // The cache is not part of a chunk, so equality here shows that loading rebuilds it without a
    // call to refresh().
    EXPECT_EQ(back->height_cache(), t.height_cache());
    EXPECT_EQ(back->height_at(123.4, -567.8), t.height_at(123.4, -567.8));

    // A changed copy saves its own heights; the original keeps its own.
    CityTerrain changed = t;
    changed.set_sample(125, 125, 99.0);
    changed.refresh();
    const std::unique_ptr<CityTerrain> changed_back = CityTerrain::from_save(changed.to_save());
    ASSERT_TRUE(changed_back);
    EXPECT_EQ(changed_back->sample(125, 125), 99.0);
    EXPECT_TRUE(CityTerrain::from_save(t.to_save())->equals(t));

    // A reader that gives every number back as a real is fine too.
    const std::unique_ptr<CityTerrain> reals = CityTerrain::from_save(as_reals(text));
    ASSERT_TRUE(reals);
    EXPECT_TRUE(reals->equals(t));

    // Water is taken as saved, not derived again from the heights.
    Json d = t.to_save();
    std::vector<uint8_t> raw = t.chunk_bytes(0, 0);
    std::fill(raw.begin() + 4 + 51 * 51 * 4, raw.begin() + 4 + 51 * 51 * 4 + 2500, uint8_t{0});
    // The chunk's stated size stays right because only bytes within the raw data were changed. The
    // edit therefore has to load and not be refused as damage.
    d["chunks"][0]["data"] = deflated(raw);
    const std::unique_ptr<CityTerrain> edited = CityTerrain::from_save(d);
    ASSERT_TRUE(edited);
    for (int cj = 0; cj < 50; ++cj)
        for (int ci = 0; ci < 50; ++ci) EXPECT_EQ(edited->water()[cj * 250 + ci], 0);
}

TEST(CityTerrainTest, SaveWithNoOwnedTilesOrSeedLoads) {
    Json d = saved_map();
    d["active"] = Json::array();
    d.erase("seed");
    // Repeated tiles are harmless.
    const std::unique_ptr<CityTerrain> none = CityTerrain::from_save(d);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->flat());
    // A missing seed reads as 0 and is not turned into 1 as generate() does. The terrain still
    // counts as hilly, so its land checks apply.
    EXPECT_EQ(none->terrain_seed(), 0);
    for (const uint8_t a : none->active()) EXPECT_EQ(a, 0);
    EXPECT_EQ(none->blocked_at(0, 0), "outside the city's land");
    // The same tile twice, once with a whole number written as a real: both forms are accepted,
    // and the tile's 2500 cells are counted once.
    d["active"] = Json::parse("[[4,0],[4,0.0]]");
    const std::unique_ptr<CityTerrain> one = CityTerrain::from_save(d);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->active_stats().cells, 2500);
    EXPECT_TRUE(one->is_tile_active(4, 0));
}

TEST(CityTerrainTest, DamagedSectionsAreRefusedAndTheLiveTerrainStays) {
    CityTerrain live = CityTerrain::generate(1);
    live.set_active(3, 2);
    const CityTerrain before = live;
    const Json good = live.to_save();
    // The unedited section must load, otherwise the refusals below would prove nothing about the
    // edits.
    ASSERT_TRUE(CityTerrain::from_save(good));

    const std::vector<uint8_t> raw = live.chunk_bytes(0, 0);
    std::vector<uint8_t> longer = raw;
    longer.push_back(0);
    std::vector<uint8_t> shorter(raw.begin(), raw.end() - 1);
    std::vector<uint8_t> magic = raw;
    magic[3] = '2';
    std::vector<uint8_t> puddle = raw;
    // A water byte may be 0 or 1. This puts a 2 in the middle of the water plane, with length and
    // magic still right.
    puddle[4 + 51 * 51 * 4 + 1234] = 2;
    // A small stream that would inflate to 16 MiB.
    const std::string bomb = deflated(std::vector<uint8_t>(16u << 20, 0));
    // Keeps the text under 45816 characters, so the case turns on how much the stream inflates to
    // and not on a long text.
    ASSERT_LT(bomb.size(), 2 * CityTerrain::chunk_size());

    using Edit = std::function<void(Json&)>;
    struct Case {
        const char* name;
        Edit edit;
    };
    // Makes an edit that replaces only the data of the first chunk. The value is captured by copy
    // because the edit runs later, after the argument is gone.
    const auto chunk0 = [](Json v) { return Edit([v](Json& d) { d["chunks"][0]["data"] = v; }); };
    const Case cases[] = {
        {"not an object", [](Json& d) { d = Json::array(); }},
        {"version 2", [](Json& d) { d["version"] = 2; }},
        {"version missing", [](Json& d) { d.erase("version"); }},
        {"version fraction", [](Json& d) { d["version"] = 1.5; }},
        {"version as text", [](Json& d) { d["version"] = "1"; }},
        {"tiles 4", [](Json& d) { d["tiles"] = 4; }},
        {"cells fraction", [](Json& d) { d["cells"] = 50.25; }},
        {"tile in metres", [](Json& d) { d["tile"] = 2000; }},
        {"water level 1 m", [](Json& d) { d["water_level"] = 65536; }},
        {"water level fraction", [](Json& d) { d["water_level"] = 0.5; }},
        {"codec zstd", [](Json& d) { d["codec"] = "zstd"; }},
        {"codec missing", [](Json& d) { d.erase("codec"); }},
        {"seed fraction", [](Json& d) { d["seed"] = 1.25; }},
        {"seed as text", [](Json& d) { d["seed"] = "1"; }},
        {"24 chunks", [](Json& d) { d["chunks"].erase(24); }},
        {"26 chunks", [](Json& d) { d["chunks"].push_back(d["chunks"][0]); }},
        {"chunks not a list", [](Json& d) { d["chunks"] = Json::object(); }},
        {"active not a list", [](Json& d) { d["active"] = 12; }},
        {"active missing", [](Json& d) { d.erase("active"); }},
        {"active pair of three", [](Json& d) { d["active"][0] = Json::parse("[2,2,0]"); }},
        {"active not a pair", [](Json& d) { d["active"][0] = 12; }},
        {"active off the grid", [](Json& d) { d["active"][0] = Json::parse("[5,2]"); }},
        {"active negative", [](Json& d) { d["active"][0] = Json::parse("[2,-1]"); }},
        {"active fraction", [](Json& d) { d["active"][0] = Json::parse("[2.5,2]"); }},
        {"chunk not a record", [](Json& d) { d["chunks"][3] = "x"; }},
        {"data missing", [](Json& d) { d["chunks"][3].erase("data"); }},
        {"data not text", chunk0(Json(17))},
        {"x missing", [](Json& d) { d["chunks"][3].erase("x"); }},
        {"y off the grid", [](Json& d) { d["chunks"][3]["y"] = 5; }},
        {"x fraction", [](Json& d) { d["chunks"][3]["x"] = 3.5; }},
        {"tile repeated", [](Json& d) { d["chunks"][1]["x"] = 0; }},
        {"size wrong", [](Json& d) { d["chunks"][3]["size"] = 22907; }},
        {"size missing", [](Json& d) { d["chunks"][3].erase("size"); }},
        {"size fraction", [](Json& d) { d["chunks"][3]["size"] = 22908.5; }},
        {"base64 bad character", chunk0(Json("eJz@AAAA"))},
        {"base64 bad length", chunk0(Json("eJzt7"))},
        {"base64 empty", chunk0(Json(""))},
        {"not deflate", chunk0(Json(engine::Base64::encode(raw)))},
        {"truncated stream", chunk0(Json(deflated(raw).substr(0, 400)))},
        {"inflates one byte long", chunk0(Json(deflated(longer)))},
        {"inflates one byte short", chunk0(Json(deflated(shorter)))},
        {"inflates to 16 MiB", chunk0(Json(bomb))},
        {"wrong magic", chunk0(Json(deflated(magic)))},
        {"water byte 2", chunk0(Json(deflated(puddle)))},
    };
    for (const Case& c : cases) {
        // Starting from the good section again keeps the damage of one case out of the next, so a
        // refusal belongs to the named edit.
        Json d = good;
        c.edit(d);
        EXPECT_FALSE(CityTerrain::from_save(d)) << c.name;
        // from_save reports damage by a null result, read_section by a false ok, one fixed message
        // and no terrain. Both ways in must refuse the same sections.
        const CityTerrainRead read = CityTerrain::read_section(&d);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_EQ(read.error, "The save's terrain is damaged.") << c.name;
        EXPECT_FALSE(read.terrain) << c.name;
    }
    EXPECT_TRUE(live.equals(before));
    EXPECT_EQ(live.to_save(), good);
}

TEST(CityTerrainTest, AbsentSectionReadsAsANewFlatTerrain) {
    // A null section means the save has none, which is not damage: the result is ok and holds a
    // terrain equal to a new one. A section that is present but malformed is refused instead of
    // falling back to this.
    const CityTerrainRead none = CityTerrain::read_section(nullptr);
    ASSERT_TRUE(none.ok);
    ASSERT_TRUE(none.terrain);
    EXPECT_TRUE(none.terrain->equals(CityTerrain()));
    EXPECT_TRUE(none.error.empty());
    const Json good = saved_map();
    const CityTerrainRead read = CityTerrain::read_section(&good);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.terrain->terrain_seed(), 1);
}

}  // namespace
}  // namespace quarrow
