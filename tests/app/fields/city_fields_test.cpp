/*
 * Checks the fields' grid by exact integers: field definitions and cell lookup first, then the
 * step that spreads, sinks and decays values, then sources, lines, cones and discs, and the save
 * section at the end. Sources and coverage paintings go into one grid and readers see another:
 * step() carries a diffusing field's sources into its values, sync_coverage() a coverage field's
 * painting. A test that reads a value must therefore make one of these calls first, or one that
 * includes it. The harder tests draw random input from fixed seeds and compare each result with a
 * plain reference calculation written out here.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/fields/city_fields.hpp"
#include "engine/core/base64.hpp"
#include "engine/core/rng.hpp"
#include "engine/core/signal.hpp"

namespace quarrow {
namespace {

using Cell = CityFields::Cell;

// One DIFFUSE field of the given rate and decay, and a COVERAGE field.
struct OneField : ::testing::Test {
    CityFields f;
    // Both indices stay -1 until make() runs, so a test that uses put_source() or at() has to call
    // it first.
    int d = -1;
    int cov = -1;
    // The diffusing field is added first and so takes index 0, the coverage field index 1; the
    // source mask test relies on that order.
    void make(int rate, int decay) {
        d = f.add_field("heat", "Heat", CityFields::DIFFUSE, rate, decay);
        cov = f.add_field("cover", "Cover", CityFields::COVERAGE);
    }
    // Sources are placed by position, so the cell goes through its centre, well away from the
    // edges where rounding could pick a neighbour.
    void put_source(Cell c, std::int64_t amount) { f.add_source(d, CityFields::cell_centre(c), amount); }
    std::int32_t at(Cell c) const { return f.value_at_cell(d, c); }
};

// The order is part of the contract: sinks name their fields by index, and tests below use 0 and 5
// as plain numbers for ground pollution and land value. The three indices absent from diffusing(),
// 3, 4 and 7, are never spread by a step.
TEST(CityFields, StandardFieldsInTheirOrder) {
    const CityFields f = CityFields::standard();
    ASSERT_EQ(f.count(), 8);
    const std::array<std::string, 8> names{"ground_pollution", "air_pollution", "noise", "garbage", "crime",
                                           "land_value", "water_pollution", "electricity"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.index(names[static_cast<std::size_t>(i)]), i);
    EXPECT_EQ(f.diffusing(), (std::vector<std::int32_t>{0, 1, 2, 5, 6}));
    const CityFields::Def& land = f.def(5);
    EXPECT_EQ(land.label, "Land value");
    EXPECT_EQ(land.rate, 56);
    EXPECT_EQ(land.decay, 6);
    ASSERT_EQ(land.sinks.size(), 4U);
    EXPECT_EQ(land.sinks[2].field, 3);
    EXPECT_EQ(land.sinks[2].weight, 8);
    EXPECT_EQ(f.def(7).scale, 1000);
    EXPECT_DOUBLE_EQ(f.def(7).floor, 0.0);
    EXPECT_DOUBLE_EQ(f.def(2).floor, 0.25);
    EXPECT_EQ(f.def(0).colors[1], 0xc48a3cU);
    EXPECT_EQ(f.index("nothing"), -1);
    EXPECT_TRUE(f.is_empty());
}

// A refused definition returns -1 and takes no index. The bounds are a rate of 0 to 64, a decay of
// 0 to 256 and at most four sinks, each naming a field that already exists. The last call sits on
// all three upper bounds and still gets index 1, the next free one after "a".
TEST(CityFields, BadDefinitionsAreRefusedAndAddNothing) {
    CityFields f;
    ASSERT_EQ(f.add_field("a", "A", CityFields::DIFFUSE), 0);
    const std::array<CityFields::Sink, 5> five{{{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}};
    const std::array<CityFields::Sink, 1> nowhere{{{7, 1}}};
    EXPECT_EQ(f.add_field("a", "again", CityFields::DIFFUSE), -1);
    EXPECT_EQ(f.add_field("b", "B", CityFields::DIFFUSE, 65), -1);
    EXPECT_EQ(f.add_field("b", "B", CityFields::DIFFUSE, -1), -1);
    EXPECT_EQ(f.add_field("b", "B", CityFields::DIFFUSE, 0, 257), -1);
    EXPECT_EQ(f.add_field("b", "B", CityFields::DIFFUSE, 0, 0, five), -1);
    EXPECT_EQ(f.add_field("b", "B", CityFields::DIFFUSE, 0, 0, nowhere), -1);
    EXPECT_EQ(f.count(), 1);
    EXPECT_EQ(f.add_field("b", "B", CityFields::DIFFUSE, 64, 256, std::span(five).first(4)), 1);
}

// The grid has 128 cells of 16 m a side from -1024 to 1024, the upper edge excluded: (1023.99 +
// 1024) / 16 = 127.99 falls in cell 127. Storage adds a border one cell wide, so a row is 130 long
// and cell (0, 0) sits at 1 x 130 + 1 = 131. Chunks are 16 cells wide, eight to a row: cell (17,
// 33) is in column 1 of row 2.
TEST(CityFields, CellsAndTheGridEdge) {
    EXPECT_EQ(CityFields::cell_of({-1024.0, -1024.0}), Cell(0, 0));
    EXPECT_EQ(CityFields::cell_of({1023.99, 0.0}), Cell(127, 64));
    EXPECT_FALSE(CityFields::in_grid(CityFields::cell_of({1024.0, 0.0})));
    EXPECT_FALSE(CityFields::in_grid(CityFields::cell_of({-1024.01, 0.0})));
    // Casting a NaN or a double this large to int is undefined, so cell_of() has to settle both
    // before any cast.
    EXPECT_FALSE(CityFields::in_grid(CityFields::cell_of({1e300, std::nan("")})));
    EXPECT_EQ(CityFields::cell_centre({0, 0}), glm::dvec2(-1016.0, -1016.0));
    EXPECT_EQ(CityFields::at({0, 0}), 131);
    EXPECT_EQ(CityFields::chunk_of({17, 33}), 2 * 8 + 1);

    CityFields f;
    const int i = f.add_field("v", "V", CityFields::COVERAGE, 0, 0, {}, 100);
    // The stamp lands in cell (0, 64), which runs from x = -1024 to -1008, so the reading exactly
    // on the west edge finds it and the one 0.01 m further west finds nothing.
    f.stamp(i, {-1020.0, 0.0}, 0.0, 250);
    f.sync_coverage(i);
    EXPECT_DOUBLE_EQ(f.level(i, {-1024.0, 0.0}), 1.0);  // above the scale reads 1
    EXPECT_EQ(f.value(i, {-1024.01, 0.0}), 0);
    EXPECT_EQ(f.value(i, {1024.0, 0.0}), 0);
}

// A cell's index is the floor of its coordinate in cells, -1 below the
// grid and SIZE above it: at every cell edge, just either side of it and
// inside, from beyond the west edge to beyond the east.
TEST(CityFields, CellsAreTheFloorOfTheirCoordinates) {
    // A bare cast rounds towards zero and would put -0.5 in cell 0, inside the grid; the floor
    // puts it in -1, outside.
    const auto expect = [](double v) {
        const double c = std::floor((v - CityFields::ORIGIN) / CityFields::CELL);
        // Written as a negated comparison so that a NaN would also end at -1 and never reach the
        // cast.
        if (!(c >= -1.0)) return -1;
        return c >= CityFields::SIZE ? CityFields::SIZE : static_cast<int>(c);
    };
    for (int edge = -3; edge <= CityFields::SIZE + 3; ++edge) {
        const double x = CityFields::ORIGIN + edge * CityFields::CELL;
        // The neighbouring doubles on each side of an edge catch a shortcut that rounds the
        // division up to the next cell; plus and minus 8 m are the middles of the two cells that
        // meet there.
        for (const double v : {x, std::nextafter(x, -1e9), std::nextafter(x, 1e9), x - 0.01, x + 0.01, x + 8.0, x - 8.0}) {
            // Passing v and -v tests both axes at once, with y running through the same edges from
            // the other end.
            EXPECT_EQ(CityFields::cell_of({v, -v}), Cell(expect(v), expect(-v))) << v;
        }
    }
}

// A rate is in 256ths for each neighbour, so 64 is a quarter. The first step only brings the
// source in, because the spread is worked out from the values before the step. In the second the
// cell gives away 4 x 250 and gets its 1000 back from the source. The diagonal cell would need a
// third step, as value moves one cell a step and never diagonally.
TEST_F(OneField, ASourceSpreadsAQuarterToEachNeighbour) {
    make(64, 0);
    put_source({40, 40}, 1000);
    f.step(d);
    EXPECT_EQ(at({40, 40}), 1000);
    EXPECT_EQ(at({41, 40}), 0);
    f.step(d);
    EXPECT_EQ(at({40, 40}), 1000);
    for (const Cell n : {Cell(39, 40), Cell(41, 40), Cell(40, 39), Cell(40, 41)}) EXPECT_EQ(at(n), 250);
    EXPECT_EQ(at({41, 41}), 0);
    EXPECT_EQ(f.steps(d), 2);
}

// Decay is in 256ths and the loss is rounded up: at 8, (1000 x 8 + 255) >> 8 = 32 leaves 968; at
// 1, 1255 >> 8 = 4 leaves 996; at 256 all of it goes.
TEST_F(OneField, DecayIsTakenToTheBit) {
    struct Case {
        int decay;
        std::int32_t first;
    };
    for (const Case c : {Case{8, 968}, Case{256, 0}, Case{1, 996}}) {
        CityFields g;
        const int i = g.add_field("x", "X", CityFields::DIFFUSE, 64, c.decay);
        g.add_source(i, {0.0, 0.0}, 1000);
        g.step(i);
        EXPECT_EQ(g.value(i, {0.0, 0.0}), c.first) << "decay " << c.decay;
    }
}

// Without decay a leftover 1 could stay for good if the spread rounded towards zero. The shift
// rounds down: at rate 1 the cell changes by (-4 x 1) >> 8 = -1 and becomes 0, while each
// neighbour gets 1 >> 8 = 0. The same holds up to rate 64.
TEST_F(OneField, ALoneOneVanishesAtEveryRate) {
    for (int rate = 1; rate <= 64; ++rate) {
        CityFields g;
        const int i = g.add_field("x", "X", CityFields::DIFFUSE, rate, 0);
        g.add_source(i, {0.0, 0.0}, 1);
        g.step(i);  // 1 in the cell
        // With the source still in place the second step would put the 1 straight back.
        g.clear_sources(i);
        g.step(i);
        EXPECT_EQ(g.total(i), 0) << "rate " << rate;
    }
}

// The second step is a full one, over every chunk whatever its flags say; chunks that come out all
// zero must still not be marked.
TEST_F(OneField, AQuietFieldComputesNothingAndKeepsItsFlagsClear) {
    make(64, 0);
    f.step(d);
    f.step(d, true);
    for (std::uint8_t flag : f.value_flags(d)) EXPECT_EQ(flag, 0);
    EXPECT_TRUE(f.is_empty());
}

// Cell (0, 0) gives 250 to each of four sides, but two of them are border, so 500 leaves the grid.
// The border has to stay zero because edge cells read it as a neighbour, and anything kept there
// would flow back in.
TEST_F(OneField, AnEdgeSourceLosesValueIntoABorderThatStaysZero) {
    make(64, 0);
    put_source({0, 0}, 1000);
    f.step(d);
    f.step(d);
    EXPECT_EQ(at({1, 0}), 250);
    EXPECT_EQ(at({0, 1}), 250);
    const CityFields::Grid& g = f.values(d);
    // Row 0 and column 0 of the stored grid are the two border sides next to the source.
    for (int k = 0; k < CityFields::STRIDE; ++k) {
        EXPECT_EQ(g[static_cast<std::size_t>(k)], 0);
        EXPECT_EQ(g[static_cast<std::size_t>(k * CityFields::STRIDE)], 0);
    }
}

// Once the source is gone the total at least halves each step at decay 128, so 4000 is below 1
// after 12 halvings and 40 steps leave ample room. The last 1 goes too, since (1 x 128 + 255) >> 8
// = 1. An old value left behind in a chunk that is no longer computed would show up in the total.
TEST_F(OneField, ValuesFarFromTheSourceAreWipedFromTheSpareBuffer) {
    make(64, 128);
    put_source({5, 5}, 4000);
    for (int s = 0; s < 4; ++s) f.step(d);
    f.clear_sources(d);
    for (int s = 0; s < 40; ++s) f.step(d);
    EXPECT_EQ(f.total(d), 0);
    EXPECT_TRUE(f.is_empty());
    // A full step over the same state agrees with the flagged ones.
    f.step(d, true);
    EXPECT_EQ(f.total(d), 0);
}

// A sink takes (its value x weight) >> 8, and at 256 that is the weight itself. The first weight
// gates all four and the third gates the fourth: {64, 0, 0, 64} takes 64 alone and gives 936, {64,
// 64, 0, 64} takes 128 and gives 872. A negative weight adds, hence 1064.
TEST(CityFieldsSinks, SinksFollowTheirWeightsAndAZeroFirstWeightSwitchesAllOff) {
    struct Case {
        std::array<int, 4> weights;
        std::int32_t expect;
    };
    // Each sink field holds 256 at the cell; the target has a source of 1000
    // and no spread or decay.
    for (const Case c : {Case{{0, 64, 64, 64}, 1000}, Case{{64, 0, 0, 64}, 936}, Case{{64, 64, 64, 64}, 744},
                         Case{{64, 64, 0, 64}, 872}, Case{{-64, 0, 0, 0}, 1064}}) {
        CityFields f;
        std::array<CityFields::Sink, 4> sinks{};
        for (int s = 0; s < 4; ++s) {
            // The sink fields come before the target, because a definition that names a field not
            // yet added is refused.
            const int g = f.add_field("s" + std::to_string(s), "S", CityFields::COVERAGE);
            f.stamp(g, {0.0, 0.0}, 0.0, 256);
            // A step reads the sinks' values, not their paintings, so without this the target
            // would stay at 1000 in every case.
            f.sync_coverage(g);
            sinks[static_cast<std::size_t>(s)] = {g, c.weights[static_cast<std::size_t>(s)]};
        }
        const int t = f.add_field("t", "T", CityFields::DIFFUSE, 0, 0, sinks);
        f.add_source(t, {0.0, 0.0}, 1000);
        f.step(t);
        EXPECT_EQ(f.value(t, {0.0, 0.0}), c.expect) << c.weights[0] << " " << c.weights[1] << " " << c.weights[2];
    }
}

// The step written out in 64-bit arithmetic over every cell, for a field
// whose sinks are given as (grid, weight) in the definition's order.
CityFields::Grid step_in_64_bits(const CityFields::Grid& cur, const CityFields::Grid& src,
                                 const std::vector<std::pair<const CityFields::Grid*, int>>& sinks, std::int64_t r,
                                 std::int64_t k) {
    constexpr int S = CityFields::STRIDE;
    CityFields::Grid out(CityFields::STORED, 0);
    // A sink that was not given counts as weight 0, which closes the gates below just as a given
    // zero does.
    const auto w = [&](std::size_t j) { return j < sinks.size() ? std::int64_t{sinks[j].second} : 0; };
    // The shift rounds down for negative products as well: a value of 1 at weight -1 gives -1 >> 8
    // = -1 and so adds 1, where a division would give 0.
    const auto take = [&](std::size_t j, std::size_t q) { return ((*sinks[j].first)[q] * w(j)) >> 8; };
    for (int y = 1; y <= CityFields::SIZE; ++y) {
        for (int x = 1; x <= CityFields::SIZE; ++x) {
            const auto q = static_cast<std::size_t>(y * S + x);
            const std::int64_t c = cur[q];
            // Neighbours come from cur and never from out, so the order in which cells are visited
            // cannot change the result.
            const std::int64_t around = std::int64_t{cur[q - 1]} + cur[q + 1] + cur[q - S] + cur[q + S];
            std::int64_t v = c + (((around - 4 * c) * r) >> 8) + src[q];
            // The nesting is the rule itself and not a shortcut: a zero first weight skips all
            // sinks, a zero second skips only its own, and a zero third also skips the fourth.
            if (w(0) != 0) {
                v -= take(0, q);
                if (w(1) != 0) v -= take(1, q);
                if (w(2) != 0) {
                    v -= take(2, q);
                    if (w(3) != 0) v -= take(3, q);
                }
            }
            // Decay comes after sources and sinks and works on the unclamped value. This product
            // is the largest: four sinks at 65535 with weight 30000 take about 30.7 million, and
            // 256 times that is near 7.9 billion, beyond 32 bits. With weights of 4096 it stays
            // near 1.1 billion and fits.
            v -= (v * k + 255) >> 8;
            out[q] = static_cast<std::int32_t>(v <= 0 ? 0 : std::min<std::int64_t>(v, CityFields::MAX));
        }
    }
    return out;
}

// Steps over random grids give what 64-bit arithmetic gives, at the edges
// of what the values can be (sources and sinks at -MAX and MAX, the largest
// rate and decay) and beyond them (sources set back from outside the range,
// weights in the tens of thousands).
TEST(CityFieldsStep, EveryCellIsWhatSixtyFourBitArithmeticGives) {
    constexpr std::int32_t M = CityFields::MAX;
    struct Case {
        int rate;
        int decay;
        std::array<int, 4> weights;  // 0: no sink
        std::int32_t low;            // sources and sink values drawn from low..high
        std::int32_t high;
        bool extremes;  // every value at low or high
    };
    for (const Case c : {Case{24, 4, {0, 0, 0, 0}, -M, M, false}, Case{64, 256, {4096, 4096, 4096, 4096}, -M, M, true},
                         Case{64, 0, {-4096, -4096, -4096, -4096}, -M, M, true}, Case{56, 6, {10, 6, 8, 6}, 0, M, false},
                         Case{64, 255, {4096, 0, -4096, 4096}, -M, M, true}, Case{1, 1, {4097, 20000, 0, 0}, -M, M, true},
                         Case{64, 256, {30000, 30000, 30000, 30000}, -M, M, true},
                         Case{48, 128, {64, 64, 64, 64}, -40 * M, 40 * M, true}}) {
        // Seeding from the case gives each one its own draws, the same on every run, so a failing
        // cell can be found again.
        engine::Rng rng = engine::Rng::from_values({c.rate, c.decay, c.weights[0]});
        const auto draw = [&] {
            if (!c.extremes) return static_cast<std::int32_t>(rng.range(c.low, c.high));
            return rng.range(0, 1) == 0 ? c.low : c.high;
        };
        const auto grid = [&] {
            // Only the inner cells are filled. The border stays zero, as the step reads it as the
            // neighbour of the edge cells.
            CityFields::SourcesSnapshot s{CityFields::Grid(CityFields::STORED, 0), {}};
            for (int y = 1; y <= CityFields::SIZE; ++y) {
                for (int x = 1; x <= CityFields::SIZE; ++x) s.sources[static_cast<std::size_t>(y * CityFields::STRIDE + x)] = draw();
            }
            // The cells are written directly and not through add_source(), so the chunks have to
            // be marked by hand.
            s.flags.fill(1);
            return s;
        };
        CityFields f;
        std::vector<CityFields::Sink> sinks;
        // Sinks of weight 0 get a full grid as well, so a step that wrongly took one would give a
        // different result.
        for (int j = 0; j < 4; ++j) {
            const int g = f.add_field("s" + std::to_string(j), "S", CityFields::COVERAGE);
            f.set_sources(g, grid());
            sinks.push_back({g, c.weights[static_cast<std::size_t>(j)]});
        }
        const int t = f.add_field("t", "T", CityFields::DIFFUSE, c.rate, c.decay, sinks);
        f.set_sources(t, grid());
        CityFields::Decoded values;
        auto& entry = values.values[t];
        // Builds the decoded form by hand: chunks in rising order, then for each of their cells
        // two bytes, the low one first. A value of 65535 just fits.
        for (int chunk = 0; chunk < CityFields::CHUNK_COUNT; ++chunk) {
            entry.chunks.push_back(chunk);
            for (int cell = 0; cell < CityFields::CHUNK * CityFields::CHUNK; ++cell) {
                const auto v = static_cast<std::uint16_t>(c.extremes ? rng.range(0, 1) * M : rng.range(0, M));
                entry.bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
                entry.bytes.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        }
        f.load_decoded(values);  // also shows the sinks' sources
        // These point at grids inside f, so they are taken after the last field is added and the
        // values are loaded. Only the target is stepped afterwards, which leaves the sinks as they
        // are.
        std::vector<std::pair<const CityFields::Grid*, int>> given;
        for (const CityFields::Sink& s : sinks) given.emplace_back(&f.values(s.field), s.weight);
        for (int round = 0; round < 3; ++round) {
            // The expectation is worked out first, because the step replaces the values it starts
            // from. Later rounds start from the result of the one before, so they also cover grids
            // that a step has produced.
            const CityFields::Grid expect = step_in_64_bits(f.values(t), f.sources(t), given, c.rate, c.decay);
            f.step(t, true);
            EXPECT_EQ(f.values(t), expect) << "rate " << c.rate << ", decay " << c.decay << ", weights " << c.weights[0]
                                           << ", sources up to " << c.high << ", step " << round;
        }
    }
}

TEST_F(OneField, SourcesClampAndRespectTheMask) {
    make(0, 0);
    // The cell is clamped at each addition: 60000 + 60000 stops at 65535, and 65535 - 200000 =
    // -134465 stops at -65535. Sources may be negative, unlike a stepped field's values.
    put_source({3, 3}, 60000);
    put_source({3, 3}, 60000);
    EXPECT_EQ(f.sources(d)[static_cast<std::size_t>(CityFields::at({3, 3}))], 65535);
    put_source({3, 3}, -200000);
    EXPECT_EQ(f.sources(d)[static_cast<std::size_t>(CityFields::at({3, 3}))], -65535);
    f.add_source(d, {5000.0, 0.0}, 10);  // off the grid
    // The mask has one entry per field in index order; the 0 keeps new sources out of the
    // diffusing field, while what it already holds stays.
    f.source_mask = {0, 1};
    put_source({9, 9}, 10);
    EXPECT_EQ(f.sources(d)[static_cast<std::size_t>(CityFields::at({9, 9}))], 0);
    f.source_mask.clear();
    // The snapshot is a copy of the sources and their flags, so it survives clear_sources(). Cell
    // (3, 3) lies in chunk 0, whose flag must go and come back with the values.
    const CityFields::SourcesSnapshot snap = f.sources_snapshot(d);
    f.clear_sources(d);
    EXPECT_EQ(f.source_flags(d)[0], 0);
    f.set_sources(d, snap);
    EXPECT_EQ(f.sources(d)[static_cast<std::size_t>(CityFields::at({3, 3}))], -65535);
    EXPECT_EQ(f.source_flags(d)[0], 1);
}

TEST_F(OneField, ALineSourceSpreadsItsAmountEveryFourMetres) {
    make(0, 0);
    // 10 m: 3 points of round(2 x 10 / 3) = 7.
    const std::array<glm::dvec2, 2> line{glm::dvec2{0.5, 0.5}, glm::dvec2{10.5, 0.5}};
    f.add_line_source(d, line, 2.0);
    std::int64_t sum = 0;
    for (std::int32_t v : f.sources(d)) sum += v;
    // Each point is rounded by itself, so the line adds 21 and not 2 x 10 = 20. The points are the
    // middles of three equal pieces, at x = 2.17, 5.5 and 8.83, all inside one cell.
    EXPECT_EQ(sum, 21);
    EXPECT_EQ(f.sources(d)[static_cast<std::size_t>(CityFields::at(CityFields::cell_of({1.0, 0.5})))], 21);
}

// Line sources painted from their kept cells, at strength after strength,
// equal the points added one by one where the line says: random polylines
// on and off the grid, with pieces of no length or not a number, strengths
// of either sign and large enough to clamp, over sources already there.
TEST(CityFieldsLines, KeptCellsPaintWhatAddingEveryPointGives) {
    // The reference for line painting: it adds each point through add_source(), which leaves the
    // clamping and the grid's edge to that method.
    const auto paint_points = [](CityFields& f, int i, std::span<const glm::dvec2> line, double per_metre) {
        for (std::size_t k = 1; k < line.size(); ++k) {
            const glm::dvec2 a = line[k - 1];
            const glm::dvec2 b = line[k];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (!std::isfinite(length)) continue;
            // A piece of no length would get 0 points and a division by zero below; with at least
            // one point its amount is 0 and it adds nothing.
            const auto n = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(length / 4.0)));
            const double amount = std::round(per_metre * length / static_cast<double>(n));
            if (!std::isfinite(amount)) continue;
            for (std::int64_t j = 0; j < n; ++j) {
                // The clamp comes before the cast because a double beyond the 64-bit range has no
                // defined conversion; 1e12 is still far more than a cell can hold.
                f.add_source(i, a + (b - a) * ((static_cast<double>(j) + 0.5) / static_cast<double>(n)),
                             static_cast<std::int64_t>(std::clamp(amount, -1e12, 1e12)));
            }
        }
    };
    for (std::int64_t seed = 1; seed <= 4; ++seed) {
        engine::Rng rng = engine::Rng::from_values({"lines", seed});
        std::vector<std::vector<glm::dvec2>> lines(40);
        LineCells cells;
        for (std::vector<glm::dvec2>& line : lines) {
            const auto points = rng.range(1, 5);
            // One line in four may reach past the grid's edge at 1024 m, so some points fall
            // outside and must be dropped without moving those inside.
            const double reach = rng.range(0, 3) == 0 ? 1400.0 : 900.0;
            for (std::int64_t k = 0; k < points; ++k) {
                // One time in ten the last point is repeated, which makes a piece of no length.
                line.push_back(rng.range(0, 9) == 0 && !line.empty() ? line.back()
                                                                     : glm::dvec2{rng.real(-reach, reach), rng.real(-reach, reach)});
            }
            if (rng.range(0, 19) == 0) line.push_back({std::nan(""), 0.0});
            cells.add(line);
        }
        // A line of a single point has no piece to paint but still takes its place, since lines
        // are looked up below by their position in the list.
        ASSERT_EQ(cells.count(), lines.size());
        CityFields kept;
        CityFields each;
        const int a = kept.add_field("heat", "Heat", CityFields::DIFFUSE);
        ASSERT_EQ(each.add_field("heat", "Heat", CityFields::DIFFUSE), a);
        for (int round = 0; round < 6; ++round) {
            for (std::size_t k = 0; k < lines.size(); ++k) {
                // One strength in eight can be huge: 40000 a metre over 4 m is 160000, past the
                // limit of 65535.
                const double per_metre = rng.range(0, 7) == 0 ? rng.real(-40000.0, 40000.0) : rng.real(-60.0, 400.0);
                // Both sides add the lines in the same order, and they must, as clamping makes the
                // order count: a cell at 65535 given 10 and then -10 ends at 65525, but given -10
                // first it ends at 65535.
                kept.add_line_cells(a, cells, k, per_metre);
                paint_points(each, a, lines[k], per_metre);
            }
            ASSERT_EQ(kept.sources(a), each.sources(a)) << "seed " << seed << ", round " << round;
            ASSERT_EQ(kept.source_flags(a), each.source_flags(a)) << "seed " << seed << ", round " << round;
        }
        // The painting of one line alone is what add_line_source paints.
        kept.clear_sources(a);
        each.clear_sources(a);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            kept.add_line_source(a, lines[k], 75.5);
            paint_points(each, a, lines[k], 75.5);
        }
        EXPECT_EQ(kept.sources(a), each.sources(a)) << "seed " << seed;
    }
}

// Cones are combined by maximum and never by sum: the first gives its own cell 500, the second, 8
// m away, would give it 400, and 500 stays.
TEST_F(OneField, ConesKeepTheLargestValueAndSkipPointsOffTheGrid) {
    make(0, 0);
    const glm::dvec2 p = CityFields::cell_centre({20, 20});
    f.add_coverage(cov, p, 40.0, 500, false);
    // The last argument shows the painting in the values. The first call passes false, so both
    // cones appear together here and the loop below can read them without sync_coverage().
    f.add_coverage(cov, p + glm::dvec2(8.0, 0.0), 40.0, 500, true);
    std::int32_t top = 0;
    for (std::int32_t v : f.values(cov)) top = std::max(top, v);
    EXPECT_EQ(top, 500);
    // This is cell (19, 20), 16 m from the first point and 24 m from the second. The cones give it
    // 500 x (1 - 16 / 40) = 300 and 500 x (1 - 24 / 40) = 200, and the larger stays.
    EXPECT_EQ(f.value(cov, p - glm::dvec2(16.0, 0.0)), 300);  // round(500 x (1 - 8 / 40))

    // A cone whose radius does not reach its own cell's centre paints nothing.
    CityFields g;
    const int c = g.add_field("c", "C", CityFields::COVERAGE);
    // The point is 8.5 m from its cell's centre and the radius is 2 m. A disc would mark the cell
    // all the same.
    g.add_coverage(c, CityFields::cell_centre({3, 3}) + glm::dvec2(6.0, 6.0), 2.0, 500);
    EXPECT_EQ(g.total(c), 0);
    // Points just off the grid do not paint its edge.
    g.add_coverage(c, {-1030.0, 0.0}, 40.0, 500);
    g.add_coverage(c, {0.0, 1024.5}, 40.0, 500);
    g.stamp(c, {5000.0, 5000.0}, 0.0, 900);
    // The nearest cell's centre is only 12 m away, well within the 30 m, so it is the point lying
    // off the grid that stops the painting and not the distance.
    g.stamp(c, {-1024.5, -1024.5}, 30.0, 900);
    g.sync_coverage(c);
    EXPECT_EQ(g.total(c), 0);
}

// Cones painted over one another keep, in every cell, the largest of
// round(strength x (1 - distance / radius)) by hypot of the cones whose
// radius the cell's centre lies within: random cones of any strength,
// halves and rims included, on and off the grid, at radii whole and not.
TEST(CityFieldsCones, EveryCellTakesTheLargestRoundedCone) {
    constexpr std::array<double, 6> RADII{16.0, 24.0, 40.0, 32.0, 37.3, 55.5};
    for (std::int64_t seed = 1; seed <= static_cast<std::int64_t>(RADII.size()); ++seed) {
        engine::Rng rng = engine::Rng::from_values({"cones", seed});
        CityFields f;
        const int i = f.add_field("v", "V", CityFields::COVERAGE);
        CityFields::Grid want(CityFields::STORED, 0);
        std::vector<glm::dvec2> points;
        std::vector<std::int32_t> strengths;
        for (int k = 0; k < 300; ++k) {
            // Centres on cell corners and centres too, so that distances
            // come out whole and values land on halves.
            const glm::dvec2 at = rng.range(0, 2) == 0 ? CityFields::cell_centre({static_cast<int>(rng.range(-2, 129)), static_cast<int>(rng.range(-2, 129))}) +
                                                             glm::dvec2(8.0 * static_cast<double>(rng.range(0, 1)), 0.0)
                                                       : glm::dvec2{rng.real(-1040.0, 1040.0), rng.real(-1040.0, 1040.0)};
            points.push_back(at);
            // One strength in ten may be negative or far above 65535, so both ends of the clamp
            // are met; a cone of negative strength leaves its cells at 0.
            strengths.push_back(static_cast<std::int32_t>(rng.range(0, 9) == 0 ? rng.range(-500, 200000) : rng.range(0, 2040)));
        }
        const double radius = RADII[static_cast<std::size_t>(seed - 1)];
        f.add_coverages(i, points, strengths, radius);
        for (std::size_t k = 0; k < points.size(); ++k) {
            const glm::dvec2 p = points[k];
            const CityFields::Cell c = CityFields::cell_of(p);
            if (!CityFields::in_grid(c)) continue;
            // Four cells each way are enough: a centre five cells off is at least 4.5 x 16 = 72 m
            // from the point, beyond the largest radius of 55.5 m.
            for (int cy = std::max(0, c.y - 4); cy <= std::min(CityFields::SIZE - 1, c.y + 4); ++cy) {
                for (int cx = std::max(0, c.x - 4); cx <= std::min(CityFields::SIZE - 1, c.x + 4); ++cx) {
                    const glm::dvec2 d = CityFields::cell_centre({cx, cy}) - p;
                    const double dist = std::hypot(d.x, d.y);
                    if (dist >= radius) continue;
                    // Halves round away from zero: strength 5 at half the radius is 2.5 and paints
                    // 3.
                    const double v = std::round(strengths[k] * (1.0 - dist / radius));
                    std::int32_t& cell = want[static_cast<std::size_t>(CityFields::at({cx, cy}))];
                    // Each cone is rounded and clamped before the maximum is taken, so the order
                    // of the cones makes no difference.
                    cell = std::max(cell, static_cast<std::int32_t>(std::clamp(v, 0.0, 65535.0)));
                }
            }
        }
        EXPECT_EQ(f.sources(i), want) << "seed " << seed;
        // A chunk is marked where a cone raised a cell of it.
        for (int chunk = 0; chunk < CityFields::CHUNK_COUNT; ++chunk) {
            bool any = false;
            for (int cy = 0; cy < CityFields::SIZE; ++cy) {
                for (int cx = 0; cx < CityFields::SIZE; ++cx) {
                    // A cone whose cells all round to 0 raises nothing, and its chunk has to stay
                    // unmarked.
                    any = any || (CityFields::chunk_of({cx, cy}) == chunk && want[static_cast<std::size_t>(CityFields::at({cx, cy}))] > 0);
                }
            }
            EXPECT_EQ(f.source_flags(i)[static_cast<std::size_t>(chunk)], any ? 1 : 0) << "seed " << seed << ", chunk " << chunk;
        }
    }
}

// A painting kept by repainting the cells of the cones that moved equals a
// whole painting of the cones as they stand, values and flags: random
// steps move, add, remove and reweigh a few of 200 cones (near one another,
// far apart, on the grid's edge and off it), each followed by one repaint.
TEST(CityFieldsCones, RepaintingWhereConesMovedEqualsAWholePainting) {
    for (const double radius : {40.0, 23.5}) {
        engine::Rng rng = engine::Rng::from_values({"repaint", radius});
        CityFields kept;
        const int i = kept.add_field("v", "V", CityFields::COVERAGE);
        std::vector<glm::dvec2> points;
        std::vector<std::int32_t> strengths;
        const auto draw_point = [&] {
            return rng.range(0, 5) == 0 ? glm::dvec2{rng.real(-1060.0, 1060.0), rng.real(-1060.0, 1060.0)}
                                        : glm::dvec2{rng.real(-300.0, 300.0), rng.real(-300.0, 300.0)};
        };
        for (int k = 0; k < 200; ++k) {
            points.push_back(draw_point());
            strengths.push_back(static_cast<std::int32_t>(rng.range(1, 2040)));
        }
        kept.add_coverages(i, points, strengths, radius);
        kept.sync_coverage(i);
        int signals = 0;
        // Connected after the first painting is shown, so only the signals of the repaints are
        // counted.
        const engine::ScopedConnection counted = kept.changed.connect_scoped([&](int) { ++signals; });
        for (int step = 0; step < 60; ++step) {
            std::vector<std::pair<CityFields::Cell, CityFields::Cell>> boxes;
            // Notes the range of cells a cone at this point can reach. A cell outside every noted
            // range is not repainted, so a change without its box would leave an old value behind.
            const auto moved = [&](glm::dvec2 p) { boxes.push_back(CityFields::cone_cells(p, radius)); };
            for (int n = static_cast<int>(rng.range(1, 6)); n > 0; --n) {
                const auto k = static_cast<std::size_t>(rng.below(points.size()));
                switch (rng.range(0, 3)) {
                    case 0:  // moved a little or far
                        // Both places are noted: cells at the old one may have to fall, cells at
                        // the new one to rise.
                        moved(points[k]);
                        points[k] = rng.range(0, 1) == 0 ? points[k] + glm::dvec2{rng.real(-20.0, 20.0), rng.real(-20.0, 20.0)} : draw_point();
                        moved(points[k]);
                        break;
                    case 1:  // another strength, weaker or stronger
                        strengths[k] = static_cast<std::int32_t>(rng.range(1, 2040));
                        // The cone stays where it is, so one box covers both strengths. A weaker
                        // cone needs it most, as keeping the larger value could never lower a
                        // cell.
                        moved(points[k]);
                        break;
                    case 2:  // gone
                        // Noted before the erase, which drops the point and moves the later ones
                        // down by one.
                        moved(points[k]);
                        points.erase(points.begin() + static_cast<std::ptrdiff_t>(k));
                        strengths.erase(strengths.begin() + static_cast<std::ptrdiff_t>(k));
                        break;
                    default:  // a new one
                        points.push_back(draw_point());
                        strengths.push_back(static_cast<std::int32_t>(rng.range(1, 2040)));
                        moved(points.back());
                        break;
                }
            }
            // Called once, after all of the step's changes, with the cones as they now stand. If a
            // cone of 500 goes and one of 300 still covers the cell, the cell must fall to 300,
            // which takes the full list and not just the cones that changed.
            kept.repaint_coverages(i, boxes, points, strengths, radius);
            CityFields whole;
            const int w = whole.add_field("v", "V", CityFields::COVERAGE);
            whole.add_coverages(w, points, strengths, radius);
            whole.sync_coverage(w);
            ASSERT_EQ(kept.sources(i), whole.sources(w)) << "radius " << radius << ", step " << step;
            ASSERT_EQ(kept.values(i), whole.values(w)) << "radius " << radius << ", step " << step;
            // Flags are compared too, since a chunk that lost its last cone has to lose its mark.
            ASSERT_EQ(kept.source_flags(i), whole.source_flags(w)) << "radius " << radius << ", step " << step;
            ASSERT_EQ(kept.value_flags(i), whole.value_flags(w)) << "radius " << radius << ", step " << step;
        }
        // One signal for each repaint, however many boxes it was given.
        EXPECT_EQ(signals, 60);
    }
}

TEST_F(OneField, ADiscAlwaysMarksItsOwnCell) {
    make(0, 0);
    // The radius is 0 and the point is 9.9 m from the centre, so no distance test would let the
    // cell in; it is marked for holding the point. The strength of 70000 is capped at 65535.
    f.stamp(cov, CityFields::cell_centre({10, 10}) + glm::dvec2(7.0, 7.0), 0.0, 70000);
    f.stamp(cov, CityFields::cell_centre({30, 30}), 16.0, 200);
    f.sync_coverage(cov);
    EXPECT_EQ(f.value_at_cell(cov, {10, 10}), 65535);
    EXPECT_EQ(f.total(cov), 65535 + 5 * 200);  // own cell and its four neighbours at 16 m
}

// A disc marks its own cell and exactly the cells whose centres hypot puts
// within the radius: radii that pass through cell centres, just short of
// and beyond them, from points at a centre, a corner and in between.
TEST(CityFieldsDiscs, ADiscMarksTheCellsHypotPutsWithinItsRadius) {
    const glm::dvec2 centre = CityFields::cell_centre({40, 40});
    // The corner belongs to cell (41, 41), as a cell includes its lower edges, so the disc's own
    // cell is not the one the point was measured from.
    for (const glm::dvec2 p : {centre, centre + glm::dvec2(8.0, 8.0), centre + glm::dvec2(3.3, -5.1)}) {
        // At 16 m from a centre the four neighbours are exactly on the rim and count. One double
        // less leaves them out, and 16 x sqrt(2) brings in the diagonal ones if hypot does not
        // come out above it.
        for (const double radius : {0.0, 8.0, 16.0, std::nextafter(16.0, 0.0), std::nextafter(16.0, 99.0), 16.0 * std::sqrt(2.0),
                                    22.627416997969522, 24.0, 32.0, 40.0, 47.9}) {
            CityFields f;
            const int i = f.add_field("v", "V", CityFields::COVERAGE);
            f.stamp(i, p, radius, 9);
            const CityFields::Cell own = CityFields::cell_of(p);
            // The window reaches about ten cells each way while the largest radius is under three,
            // so cells marked too far out would show as well.
            for (int cy = 30; cy <= 50; ++cy) {
                for (int cx = 30; cx <= 50; ++cx) {
                    const glm::dvec2 d = CityFields::cell_centre({cx, cy}) - p;
                    const bool in = (cx == own.x && cy == own.y) || std::hypot(d.x, d.y) <= radius;
                    EXPECT_EQ(f.sources(i)[static_cast<std::size_t>(CityFields::at({cx, cy}))], in ? 9 : 0)
                        << "radius " << radius << " at " << p.x << ", " << p.y << ": cell " << cx << ", " << cy;
                }
            }
        }
    }
}

TEST_F(OneField, ClearKeepsSourcesAndShowsCoveragePaintings) {
    make(64, 0);
    put_source({4, 4}, 100);
    f.step(d);
    // Stamped but not synced: the 7 is only in the painting until clear() shows it.
    f.stamp(cov, {0.0, 0.0}, 0.0, 7);
    int signals = 0;
    int last = 99;
    auto on = f.changed.connect_scoped([&](int i) {
        ++signals;
        last = i;
    });
    f.clear();
    // A single signal with -1 stands for all fields, where a signal for each field would give its
    // index.
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(f.total(d), 0);
    EXPECT_EQ(f.steps(d), 0);
    EXPECT_EQ(f.value(cov, {0.0, 0.0}), 7);
    // The source was kept, so one step from empty values gives the 100 again, with the step count
    // started over.
    f.step(d);
    EXPECT_EQ(at({4, 4}), 100);
}

// ---------------------------------------------------------------- the save section

struct FieldsSave : ::testing::Test {
    CityFields f = CityFields::standard();
    // Only ground pollution and land value get sources and steps, so they are the only fields with
    // anything to save. Three steps let the value spread beyond the source's cell.
    void SetUp() override {
        f.add_source(0, {100.0, 100.0}, 3000);
        f.add_source(5, {-900.0, 800.0}, 800);
        for (int s = 0; s < 3; ++s) {
            f.step(0);
            f.step(5);
        }
    }
    CityFields::Json saved() const { return f.to_dict(); }
};

// g is given no sources and still writes the same section, so the section holds values alone and
// the sources have to be put in again after a load.
TEST_F(FieldsSave, RoundTripGivesTheSameValuesAndFlags) {
    const CityFields::Json d = saved();
    EXPECT_EQ(d["cell"], 1048576);
    ASSERT_TRUE(d["values"].contains("ground_pollution"));
    // Garbage is not a diffusing field, and noise is one but is all zero; neither gets an entry.
    EXPECT_FALSE(d["values"].contains("garbage"));
    EXPECT_FALSE(d["values"].contains("noise"));
    CityFields g = CityFields::standard();
    // Going through text and back makes sure that nothing depends on the JSON object in memory.
    const std::optional<CityFields::Decoded> r = CityFields::decode(CityFields::Json::parse(d.dump()), g);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->same_grid);
    // Loading takes two stages: decode() checks the section and changes no field, and
    // load_decoded() then puts the values in place.
    g.load_decoded(*r);
    for (int i = 0; i < f.count(); ++i) {
        EXPECT_EQ(g.values(i), f.values(i)) << i;
        EXPECT_EQ(g.value_flags(i), f.value_flags(i)) << i;
    }
    EXPECT_EQ(g.to_dict(), d);
}

TEST_F(FieldsSave, AnEmptyCityWritesNothingAndOtherGridsLoadEmpty) {
    CityFields empty = CityFields::standard();
    EXPECT_TRUE(empty.is_empty());
    EXPECT_FALSE(f.is_empty());
    // A section from a grid of another shape is not damage: decode() still gives a result, marked
    // as not the same grid, and loading it leaves the fields empty instead of putting values in
    // the wrong cells. Any one of the three keys is enough.
    for (const char* key : {"cell", "size", "chunk"}) {
        CityFields::Json d = saved();
        d[key] = 8;
        const std::optional<CityFields::Decoded> r = CityFields::decode(d, f);
        ASSERT_TRUE(r) << key;
        EXPECT_FALSE(r->same_grid) << key;
        f.load_decoded(*r);
        EXPECT_TRUE(f.is_empty()) << key;
    }
}

TEST_F(FieldsSave, DamageIsRefusedAndChangesNothing) {
    const CityFields::Json good = saved();
    const std::string data = good["values"]["ground_pollution"]["data"].get<std::string>();
    std::vector<CityFields::Json> bad;
    // Each bad section is a copy of the good one with one key of one field replaced, so a refusal
    // comes from that change.
    const auto with = [&](const char* key, CityFields::Json v) {
        CityFields::Json d = good;
        d["values"]["ground_pollution"][key] = std::move(v);
        bad.push_back(d);
    };
    const CityFields::Json chunks = good["values"]["ground_pollution"]["chunks"];
    const std::size_t n = chunks.size();
    // Chunk indices must be whole numbers from 0 to 63 in strictly rising order; these break that
    // by a repeat, a fall, one past the end, a negative and a fraction.
    with("chunks", CityFields::Json::array({3, 3}));
    with("chunks", CityFields::Json::array({5, 2}));
    with("chunks", CityFields::Json::array({64}));
    with("chunks", CityFields::Json::array({-1}));
    with("chunks", CityFields::Json::array({0.5}));
    with("chunks", "0");
    with("data", 7);
    with("data", data.substr(0, data.size() - 4));                     // a chunk short
    with("data", std::string(data).replace(10, 1, "!"));             // not Base64
    // A chunk is 16 x 16 cells of two bytes, 512 in all, so n chunks need exactly n x 512 bytes.
    with("data", engine::Base64::encode(std::vector<std::uint8_t>(n * 512 - 1, 1)));  // one byte short
    {
        CityFields::Json d = good;
        d["values"] = CityFields::Json::array();
        bad.push_back(d);
    }
    bad.push_back(CityFields::Json::array());
    ASSERT_EQ(n, chunks.size());
    const CityFields::Grid before = f.values(0);
    for (std::size_t k = 0; k < bad.size(); ++k) {
        // A refusal is an empty optional, given before anything is loaded, so the fields keep what
        // they had.
        EXPECT_FALSE(CityFields::decode(bad[k], f)) << k;
        EXPECT_EQ(f.values(0), before) << k;
    }
}

// An unknown name must not spoil the rest of the section, and its entry is not even looked at: a
// plain string in place of an object is accepted.
TEST_F(FieldsSave, UnknownAndCoverageNamesAreIgnored) {
    CityFields::Json d = saved();
    d["values"]["no_such_field"] = "anything";
    // Crime is a coverage field and takes no saved values. These few bytes, far short of a chunk's
    // 512, would be refused for a field that does.
    d["values"]["crime"] = {{"chunks", {0}}, {"data", "AAAA"}};
    const std::optional<CityFields::Decoded> r = CityFields::decode(d, f);
    ASSERT_TRUE(r);
    // The two left are ground pollution and land value from SetUp().
    EXPECT_EQ(r->values.size(), 2U);
    EXPECT_EQ(r->values.count(f.index("crime")), 0U);
}

}  // namespace
}  // namespace quarrow
