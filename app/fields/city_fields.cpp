/*
 * Holds the city's value grids: diffusing fields that spread and decay step by step, and coverage
 * fields that show what was painted. Painting goes into sources; step turns sources and the old
 * values into new ones for a diffusing field, while sync_coverage copies sources to current for a
 * coverage field. Flags per chunk mark where a grid may hold something other than 0, so that steps
 * and saves skip the rest, and each writer must set them. The bounded marks let a step choose
 * 32-bit arithmetic. decode checks saved data before load_decoded puts it in place.
 */
#include "app/fields/city_fields.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/city/save/city_save.hpp"
#include "engine/core/base64.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/round_half_away.hpp"

namespace quarrow {
namespace {

using Json = CityFields::Json;

// std::round(v) (halves away from 0) clamped to 0..MAX, without a library
// call: the whole part of a positive v below MAX is exact, and so is its
// fraction.
std::int32_t rounded_value(double v) {
    // Written as a negation so that NaN gives 0 too; the next test keeps numbers too big for 32
    // bits away from the cast.
    if (!(v > 0.0)) return 0;
    if (v >= CityFields::MAX) return CityFields::MAX;
    return static_cast<std::int32_t>(engine::round_half_away(v));
}

std::int32_t clamp_value(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, CityFields::MAX));
}

bool any_set(const CityFields::Flags& flags) {
    return std::any_of(flags.begin(), flags.end(), [](std::uint8_t f) { return f != 0; });
}

// The storage index of a chunk's south-west cell.
int chunk_base(int chunk) {
    const int cx = chunk % CityFields::CHUNKS;
    const int cy = chunk / CityFields::CHUNKS;
    return CityFields::at({cx * CityFields::CHUNK, cy * CityFields::CHUNK});
}

// The sinks of a step that take anything, in order: a weight of 0 takes
// nothing, a zero first weight switches all four off and a zero third
// weight the fourth.
struct StepSinks {
    std::array<const std::int32_t*, CityFields::MAX_SINKS> grid{};
    std::array<std::int64_t, CityFields::MAX_SINKS> weight{};
    int count = 0;
};

// One chunk of a diffusion step in the arithmetic of T; answers whether any
// of its cells came out positive. Rows of CHUNK cells lie one after another,
// so the loop over a row vectorises.
template <typename T, int SINKS>
[[gnu::always_inline]] inline bool diffuse_chunk(const std::int32_t* __restrict cur, const std::int32_t* __restrict src,
                   std::int32_t* __restrict next, const StepSinks& sinks, int base, T r, T k) {
    std::array<const std::int32_t* __restrict, CityFields::MAX_SINKS> g{};
    std::array<T, CityFields::MAX_SINKS> w{};
    for (int s = 0; s < SINKS; ++s) {
        g[static_cast<std::size_t>(s)] = sinks.grid[static_cast<std::size_t>(s)];
        w[static_cast<std::size_t>(s)] = static_cast<T>(sinks.weight[static_cast<std::size_t>(s)]);
    }
    T live = 0;
    for (int y = 0; y < CityFields::CHUNK; ++y) {
        const int row = base + y * CityFields::STRIDE;
        for (int q = row; q < row + CityFields::CHUNK; ++q) {
            const T c = cur[q];
            // Cells on the grid's edge read the border around it, which holds 0, so no bounds test
            // is needed and what flows over the edge is lost.
            const T around = T{cur[q - 1]} + T{cur[q + 1]} + T{cur[q - CityFields::STRIDE]} + T{cur[q + CityFields::STRIDE]};
            // The rate is a share in 256ths of the difference to the four neighbours, and the
            // shift rounds down. With rate 24 and decay 4, a lone cell of 100 becomes 100 + ((-400
            // * 24) >> 8) = 62 and, after the decay, 61; an empty neighbour gets (100 * 24) >> 8 =
            // 9 and keeps 8.
            T v = c + (((around - 4 * c) * r) >> 8) + T{src[q]};
            for (int s = 0; s < SINKS; ++s) v -= (T{g[static_cast<std::size_t>(s)][q]} * w[static_cast<std::size_t>(s)]) >> 8;
            // Adding 255 rounds the loss up: with a decay of 1 or more, a positive value loses at
            // least 1 a step, so traces that nothing feeds reach 0 and their chunks can be
            // skipped. At decay 4, a value of 1 loses (4 + 255) >> 8 = 1. A decay of 0 takes
            // nothing.
            v -= (v * k + 255) >> 8;
            v = std::min<T>(std::max<T>(v, 0), CityFields::MAX);
            // No value is negative after the clamp, so the OR of them is 0 just when the whole
            // chunk is 0, found without a branch in the loop.
            live |= v;
            next[q] = static_cast<std::int32_t>(v);
        }
    }
    return live != 0;
}

template <typename T>
[[gnu::always_inline]] inline bool diffuse_sinks(const std::int32_t* cur, const std::int32_t* src, std::int32_t* next,
                                                 const StepSinks& sinks, int base, T r, T k) {
    switch (sinks.count) {
        case 0:
            return diffuse_chunk<T, 0>(cur, src, next, sinks, base, r, k);
        case 1:
            return diffuse_chunk<T, 1>(cur, src, next, sinks, base, r, k);
        case 2:
            return diffuse_chunk<T, 2>(cur, src, next, sinks, base, r, k);
        case 3:
            return diffuse_chunk<T, 3>(cur, src, next, sinks, base, r, k);
        default:
            return diffuse_chunk<T, 4>(cur, src, next, sinks, base, r, k);
    }
}

// x86-64 machines with AVX2 run the 32-bit loop eight cells to an
// instruction, in a copy of it made for them; elsewhere it runs as the
// baseline instruction set allows. The numbers are the same either way.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUARROW_AVX2_COPY 1
// The always_inline templates are compiled again inside this function, and so with its instruction
// set. It must be called only after has_avx2 has answered true: on a processor without AVX2 its
// instructions would stop the program.
__attribute__((target("avx2"))) bool diffuse_narrow_avx2(const std::int32_t* cur, const std::int32_t* src,
                                                         std::int32_t* next, const StepSinks& sinks, int base,
                                                         std::int32_t r, std::int32_t k) {
    return diffuse_sinks<std::int32_t>(cur, src, next, sinks, base, r, k);
}

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

bool diffuse_narrow(const std::int32_t* cur, const std::int32_t* src, std::int32_t* next, const StepSinks& sinks,
                    int base, std::int32_t r, std::int32_t k) {
#ifdef QUARROW_AVX2_COPY
    if (has_avx2()) return diffuse_narrow_avx2(cur, src, next, sinks, base, r, k);
#endif
    return diffuse_sinks<std::int32_t>(cur, src, next, sinks, base, r, k);
}

bool diffuse_wide(const std::int32_t* cur, const std::int32_t* src, std::int32_t* next, const StepSinks& sinks, int base,
                  std::int64_t r, std::int64_t k) {
    return diffuse_sinks<std::int64_t>(cur, src, next, sinks, base, r, k);
}

// The step's arithmetic is that of signed 64-bit numbers. While the field's
// own values lie in 0..MAX (a step's clamp, a load's 16 bits), its sources
// and its sinks' values in -MAX..MAX (what painting and adding give) and
// every sink weight within NARROW_WEIGHT, no sum or product of a cell leaves
// 32 bits, so 32-bit arithmetic gives the same numbers, four or eight cells
// to an instruction. Any other step runs in 64 bits.
constexpr std::int64_t NARROW_WEIGHT = 4096;
constexpr std::int64_t INT32_TOP = 2147483647;
constexpr std::int64_t M = CityFields::MAX;
constexpr std::int64_t NARROW_SPREAD = 4 * M * CityFields::MAX_RATE;  // |around - 4c| <= 4 MAX, times the rate
constexpr std::int64_t NARROW_SINK = M * NARROW_WEIGHT;
// The largest size a cell's sum can reach before the decay: its own value, the spread, the source
// and MAX_SINKS sinks at full weight.
constexpr std::int64_t NARROW_V = M + (NARROW_SPREAD >> 8) + M + CityFields::MAX_SINKS * (NARROW_SINK >> 8);
// If a larger MAX, rate, weight or decay limit no longer fits 32 bits, the build stops here
// instead of the numbers overflowing in a running city.
static_assert(8 * M <= INT32_TOP && NARROW_SPREAD <= INT32_TOP && NARROW_SINK <= INT32_TOP);
static_assert(NARROW_V * CityFields::MAX_DECAY + 255 <= INT32_TOP);

// The cells of the box p +- radius, clipped to the grid; empty (lo > hi)
// when it misses the grid.
[[gnu::always_inline]] inline std::pair<CityFields::Cell, CityFields::Cell> box(glm::dvec2 p, double radius) {
    // Each corner is clipped on one side only: a box wholly west of the grid keeps a hi.x below 0
    // while lo.x becomes 0, which makes it empty for the loops that walk it.
    const CityFields::Cell lo = CityFields::cell_of(p - glm::dvec2(radius));
    const CityFields::Cell hi = CityFields::cell_of(p + glm::dvec2(radius));
    constexpr int top = CityFields::SIZE - 1;
    return {{std::max(lo.x, 0), std::max(lo.y, 0)}, {std::min(hi.x, top), std::min(hi.y, top)}};
}

bool finite(glm::dvec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// ---------------------------------------------------------------- definitions

CityFields CityFields::standard() {
    CityFields f;
    f.add_standard();
    return f;
}

// The order counts: land value looks up the pollutions by name and takes garbage and crime by
// index, and add_field refuses a sink that has not been added yet.
void CityFields::add_standard() {
    add_field("ground_pollution", "Ground pollution", DIFFUSE, 24, 4, {}, 6000, {0xefe3c2, 0xc48a3c, 0x5e3a1c});
    add_field("air_pollution", "Air pollution", DIFFUSE, 64, 8, {}, 3000, {0xe6def0, 0xa678b8, 0x4b2560});
    const int noise = add_field("noise", "Noise", DIFFUSE, 64, 24, {}, 6000, {0xfff2a8, 0xf59a3a, 0xc8285a});
    set_floor(noise, 0.25);
    const int garbage = add_field("garbage", "Garbage", COVERAGE, 0, 0, {}, 3000, {0xece6d2, 0xa89a5c, 0x5b4a1e});
    set_floor(garbage, 0.2);
    const int crime = add_field("crime", "Crime", COVERAGE, 0, 0, {}, 2000, {0xf1e4e4, 0xc0606a, 0x5a1426});
    set_floor(crime, 0.1);
    // Weights are in 256ths of the sink's value: ground pollution of 1000 takes (1000 * 10) >> 8 =
    // 39 from a land value cell at each step.
    const std::array<Sink, 4> land_sinks{{{index("ground_pollution"), 10}, {index("air_pollution"), 6}, {garbage, 8}, {crime, 6}}};
    add_field("land_value", "Land value", DIFFUSE, 56, 6, land_sinks, 5000, {0xf3efc4, 0x7cc47a, 0x12705f});
    add_field("water_pollution", "Water pollution", DIFFUSE, 48, 6, {}, 6000, {0xd9ead0, 0x8a9a3c, 0x4a3a1c});
    // Its scale is the value a powered building is stamped with.
    const int electricity = add_field("electricity", "Electricity", COVERAGE, 0, 0, {}, 1000, {0xd8452f, 0xe8b13a, 0x2f9e6a});
    set_floor(electricity, 0.0);
}

// Answers the new field's index, or -1 with nothing changed when the name is empty or taken, the
// rate or decay is out of range, or the sinks are too many or unknown. The limits on rate and
// decay are the ones the 32-bit bounds above build on.
int CityFields::add_field(std::string_view name, std::string_view label, Kind kind, int rate, int decay,
                          std::span<const Sink> sinks, std::int32_t scale, std::array<Color, 3> colors) {
    if (name.empty() || index(name) >= 0) return -1;
    if (rate < 0 || rate > MAX_RATE || decay < 0 || decay > MAX_DECAY) return -1;
    if (sinks.size() > static_cast<std::size_t>(MAX_SINKS)) return -1;
    const int self = count();
    for (const Sink& s : sinks) {
        // An index equal to self passes, so a field may be its own sink.
        if (s.field < 0 || s.field > self) return -1;
    }
    Field f;
    f.def.name = std::string(name);
    f.def.label = std::string(label);
    f.def.kind = kind;
    f.def.rate = rate;
    f.def.decay = decay;
    f.def.sinks.assign(sinks.begin(), sinks.end());
    f.def.scale = scale;
    f.def.colors = colors;
    f.current.assign(STORED, 0);
    f.spare.assign(STORED, 0);
    f.sources.assign(STORED, 0);
    fields_.push_back(std::move(f));
    if (kind == DIFFUSE) diffusing_.push_back(self);
    return self;
}

int CityFields::index(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].def.name == name) return static_cast<int>(i);
    }
    return -1;
}

void CityFields::set_floor(int i, double floor) {
    if (valid(i)) field(i).def.floor = std::clamp(floor, 0.0, 1.0);
}

// ---------------------------------------------------------------- reading

std::int32_t CityFields::value(int i, glm::dvec2 p) const { return value_at_cell(i, cell_of(p)); }

std::int32_t CityFields::value_at_cell(int i, Cell c) const {
    if (!valid(i) || !in_grid(c)) return 0;
    return field(i).current[static_cast<std::size_t>(at(c))];
}

double CityFields::level(int i, glm::dvec2 p) const { return level_at_cell(i, cell_of(p)); }

double CityFields::level_at_cell(int i, Cell c) const {
    if (!valid(i)) return 0.0;
    const std::int32_t scale = field(i).def.scale;
    // Without a positive scale there is nothing to divide by, and the level just tells whether a
    // value is there. With scale 6000, a value of 1500 gives 0.25 and one of 9000 is cut to 1.
    if (scale <= 0) return value_at_cell(i, c) > 0 ? 1.0 : 0.0;
    return std::clamp(static_cast<double>(value_at_cell(i, c)) / scale, 0.0, 1.0);
}

std::int64_t CityFields::total(int i) const {
    if (!valid(i)) return 0;
    std::int64_t sum = 0;
    for (std::int32_t v : field(i).current) sum += v;
    return sum;
}

bool CityFields::is_empty() const {
    // Coverage fields are left out: their values are copies of painted sources, not something that
    // has built up.
    return std::none_of(fields_.begin(), fields_.end(),
                        [](const Field& f) { return f.def.kind == DIFFUSE && any_set(f.current_flags); });
}

glm::dvec2 CityFields::cell_centre(Cell c) { return {ORIGIN + (c.x + 0.5) * CELL, ORIGIN + (c.y + 0.5) * CELL}; }

// ---------------------------------------------------------------- sources

bool CityFields::takes_sources(int i) const {
    if (!valid(i)) return false;
    // An empty mask lets all fields take sources; once it has entries, a field beyond its end
    // takes none.
    return source_mask.empty() || (static_cast<std::size_t>(i) < source_mask.size() && source_mask[static_cast<std::size_t>(i)] != 0);
}

void CityFields::clear_sources(int i, bool sync) {
    if (!valid(i)) return;
    Field& f = field(i);
    std::fill(f.sources.begin(), f.sources.end(), 0);
    f.source_flags.fill(0);
    f.sources_bounded = true;
    if (sync && f.def.kind == COVERAGE) sync_coverage(i);
}

CityFields::SourcesSnapshot CityFields::sources_snapshot(int i) const {
    if (!valid(i)) return {Grid(STORED, 0), {}};
    return {field(i).sources, field(i).source_flags};
}

void CityFields::set_sources(int i, const SourcesSnapshot& snapshot) {
    // A grid of another size would break the index arithmetic of its readers, so it is turned down
    // and the field keeps what it has.
    if (!valid(i) || snapshot.sources.size() != static_cast<std::size_t>(STORED)) return;
    Field& f = field(i);
    f.sources = snapshot.sources;
    f.source_flags = snapshot.flags;
    // The border always holds 0.
    for (int k = 0; k < STRIDE; ++k) {
        f.sources[static_cast<std::size_t>(k)] = 0;
        f.sources[static_cast<std::size_t>(STORED - STRIDE + k)] = 0;
        f.sources[static_cast<std::size_t>(k * STRIDE)] = 0;
        f.sources[static_cast<std::size_t>(k * STRIDE + STRIDE - 1)] = 0;
    }
    // The adding methods clamp as they go, but a snapshot may hold anything, so its range is
    // measured; a value outside sends later steps to 64 bits.
    f.sources_bounded = std::all_of(f.sources.begin(), f.sources.end(), [](std::int32_t v) { return v >= -MAX && v <= MAX; });
}

void CityFields::add_source(int i, glm::dvec2 p, std::int64_t amount) {
    if (amount == 0 || !takes_sources(i)) return;
    add_source_at(field(i), p, amount);
}

void CityFields::add_source_at(Field& f, glm::dvec2 p, std::int64_t amount) {
    const Cell c = cell_of(p);
    if (!in_grid(c)) return;
    std::int32_t& s = f.sources[static_cast<std::size_t>(at(c))];
    // The amount is cut first so that the sum can't overflow 64 bits. 2 * MAX is enough to carry a
    // cell from one limit to the other, so the cut does not change where a cell within the limits
    // ends up.
    const std::int64_t next = std::clamp<std::int64_t>(std::int64_t{s} + std::clamp<std::int64_t>(amount, -2 * MAX, 2 * MAX), -MAX, MAX);
    s = static_cast<std::int32_t>(next);
    // Set even when the sum comes back to 0: a set flag means the chunk may hold something, a
    // clear one that it holds nothing.
    f.source_flags[static_cast<std::size_t>(chunk_of(c))] = 1;
}

void CityFields::add_line_source(int i, std::span<const glm::dvec2> line, double per_metre) {
    if (!takes_sources(i)) return;
    LineCells cells;
    add_line_cells(i, cells, cells.add(line), per_metre);
}

void CityFields::add_line_cells(int i, const LineCells& cells, std::size_t k, double per_metre) {
    if (!takes_sources(i) || k >= cells.count()) return;
    Field& f = field(i);
    for (const LineCells::Piece& piece : cells.pieces(k)) {
        // std::round of the amount, clamped: the same as rounding it clamped.
        const double amount = per_metre * piece.length / static_cast<double>(piece.points);
        // A piece with no points may give infinity or NaN, which can't be rounded to a whole
        // number.
        if (!std::isfinite(amount)) continue;
        const std::int64_t whole = engine::round_half_away(std::clamp(amount, -2.0 * MAX, 2.0 * MAX));
        if (whole == 0) continue;
        // As add_source adds the points one after another: once the first
        // has brought the cell within -MAX..MAX, adding the same amount
        // again only moves it one way, so the rest clamp once.
        for (const LineCells::Run& run : cells.runs(piece)) {
            std::int32_t& s = f.sources[static_cast<std::size_t>(run.at)];
            std::int64_t v = std::clamp<std::int64_t>(std::int64_t{s} + whole, -MAX, MAX);
            // From 0, a run of 3 points at 20 each gives 20 and then 20 + 20 * 2 = 60.
            if (run.count > 1) v = std::clamp<std::int64_t>(v + whole * (run.count - 1), -MAX, MAX);
            s = static_cast<std::int32_t>(v);
            f.source_flags[static_cast<std::size_t>(run.chunk)] = 1;
        }
    }
}

// ---------------------------------------------------------------- painting

void CityFields::add_coverages(int i, std::span<const glm::dvec2> points, std::span<const std::int32_t> strengths,
                               double radius, int from, int to) {
    // Tested as a negation so that a NaN radius is refused too. Painting reaches sources alone: a
    // coverage field shows it after sync_coverage.
    if (!valid(i) || !(radius > 0.0)) return;
    const int n = static_cast<int>(std::min(points.size(), strengths.size()));
    paint_cones(field(i), points, strengths, radius, std::max(0, from), to < 0 ? n : std::min(to, n),
                {{0, 0}, {SIZE - 1, SIZE - 1}});
}

std::pair<CityFields::Cell, CityFields::Cell> CityFields::cone_cells(glm::dvec2 p, double radius) { return box(p, radius); }

void CityFields::repaint_coverages(int i, std::span<const std::pair<Cell, Cell>> boxes, std::span<const glm::dvec2> points,
                                   std::span<const std::int32_t> strengths, double radius) {
    // Gives what clearing, painting all points and syncing would give, but works on the boxes
    // alone. For that the field must have been synced before, points must be the full new list,
    // and boxes must cover each cell where the old and new paintings may differ: for a moved
    // point, the cone_cells of the old place and of the new one.
    if (!valid(i) || def(i).kind != COVERAGE || !(radius > 0.0)) return;
    Field& f = field(i);
    const int n = static_cast<int>(std::min(points.size(), strengths.size()));
    std::array<bool, CHUNK_COUNT> touched{};
    for (auto [lo, hi] : boxes) {
        lo = {std::max(lo.x, 0), std::max(lo.y, 0)};
        hi = {std::min(hi.x, SIZE - 1), std::min(hi.y, SIZE - 1)};
        if (lo.x > hi.x || lo.y > hi.y) continue;
        for (int cy = lo.y; cy <= hi.y; ++cy) {
            // Cones only raise cells, so the old painting must go first or a removed point would
            // leave its value behind. Boxes that overlap do no harm: the second repaints the
            // shared cells to the same values.
            std::fill_n(f.sources.data() + at({lo.x, cy}), hi.x - lo.x + 1, 0);
        }
        paint_cones(f, points, strengths, radius, 0, n, {lo, hi});
        for (int cy = lo.y / CHUNK; cy <= hi.y / CHUNK; ++cy) {
            for (int cx = lo.x / CHUNK; cx <= hi.x / CHUNK; ++cx) touched[static_cast<std::size_t>(cy * CHUNKS + cx)] = true;
        }
        for (int cy = lo.y; cy <= hi.y; ++cy) {
            const std::size_t from = static_cast<std::size_t>(at({lo.x, cy}));
            std::copy_n(f.sources.begin() + static_cast<std::ptrdiff_t>(from), hi.x - lo.x + 1,
                        f.current.begin() + static_cast<std::ptrdiff_t>(from));
        }
    }
    // A whole painting flags the chunks it raised a cell in: those that hold
    // a value above 0.
    for (int c = 0; c < CHUNK_COUNT; ++c) {
        if (!touched[static_cast<std::size_t>(c)]) continue;
        // Looks at the whole chunk, not just the box, because cells outside the box may still hold
        // a value.
        const std::int32_t* base = f.sources.data() + chunk_base(c);
        bool live = false;
        for (int y = 0; y < CHUNK && !live; ++y) {
            live = std::any_of(base + y * STRIDE, base + y * STRIDE + CHUNK, [](std::int32_t v) { return v != 0; });
        }
        f.source_flags[static_cast<std::size_t>(c)] = live ? 1 : 0;
    }
    // Copying all flags is right only because current and sources already agreed outside the
    // boxes.
    f.current_flags = f.source_flags;
    f.current_bounded = f.sources_bounded;
    changed.emit(i);
}

// Each point paints a cone: its strength at the centre, falling in a straight line to 0 at the
// radius. Cones don't add up, the highest wins: with strength 1000 and radius 100, a cell 25 away
// gets 750, and a second cone worth 600 there changes nothing. The result is thus the same in any
// order of points.
void CityFields::paint_cones(Field& f, std::span<const glm::dvec2> points, std::span<const std::int32_t> strengths,
                             double radius, int from, int end, std::pair<Cell, Cell> clip) {
    const double outside = radius * radius * (1.0 + 1e-9);
    const double inner = radius * (1.0 - 1e-12);
    for (int k = from; k < end; ++k) {
        const glm::dvec2 p = points[static_cast<std::size_t>(k)];
        // A point off the grid paints nothing, not even the border cells near it.
        if (!finite(p) || !in_grid(cell_of(p))) continue;
        const double s = strengths[static_cast<std::size_t>(k)];
        // Far wider than the few ulps of strength the square root can move a value by.
        const double margin = 1e-9 * (std::abs(s) + 1.0);
        auto [lo, hi] = box(p, radius);
        lo = {std::max(lo.x, clip.first.x), std::max(lo.y, clip.first.y)};
        hi = {std::min(hi.x, clip.second.x), std::min(hi.y, clip.second.y)};
        for (int cy = lo.y; cy <= hi.y; ++cy) {
            const double dy = cell_centre({0, cy}).y - p.y;
            std::int32_t* row = f.sources.data() + at({0, cy});
            std::uint8_t* flags = f.source_flags.data() + static_cast<std::ptrdiff_t>((cy / CHUNK) * CHUNKS);
            for (int cx = lo.x; cx <= hi.x; ++cx) {
                const double dx = cell_centre({cx, 0}).x - p.x;
                // The box's corners: surely outside the disc, where hypot
                // (within an ulp) could not come under the radius either.
                const double d2 = dx * dx + dy * dy;
                if (d2 > outside) continue;
                // The square root lies within a few ulps of hypot: where that
                // cannot move the cell across the rim nor its value across a
                // rounding half, it gives hypot's value without the call.
                const double root = std::sqrt(d2);
                std::int32_t v = 0;
                const double t = s * (1.0 - root / radius);
                // With t = 749.8 the fraction is 0.3 away from a half and the quick value stands;
                // with 749.5 a last-bit error could turn 750 into 749, so hypot decides. A
                // negative t gives 0 either way.
                if (root < inner && (t < 0.0 || std::abs(t - static_cast<double>(static_cast<std::int64_t>(t)) - 0.5) >= margin)) {
                    v = rounded_value(t);
                } else {
                    const double dist = std::hypot(dx, dy);
                    if (dist >= radius) continue;
                    v = rounded_value(s * (1.0 - dist / radius));
                }
                if (v <= row[cx]) continue;
                row[cx] = v;
                flags[cx / CHUNK] = 1;
            }
        }
    }
}

void CityFields::add_coverage(int i, glm::dvec2 p, double radius, std::int32_t strength, bool sync) {
    if (!valid(i)) return;
    add_coverages(i, std::span<const glm::dvec2>(&p, 1), std::span<const std::int32_t>(&strength, 1), radius);
    // The copy covers the whole grid, so many cones are cheaper through add_coverages with one
    // sync after them.
    if (sync && def(i).kind == COVERAGE) sync_coverage(i);
}

void CityFields::stamps(int i, std::span<const glm::dvec2> points, std::span<const std::int32_t> values, double radius) {
    // Paints a flat value over a disc, keeping the higher value where discs meet. The cell that
    // holds the point is in the disc whatever the radius, so a radius of 0 still marks one cell.
    if (!valid(i)) return;
    Field& f = field(i);
    const double r = radius > 0.0 ? radius : 0.0;  // NaN too
    const double inside = r * r * (1.0 - 1e-9);
    const double outside = r * r * (1.0 + 1e-9);
    const std::size_t n = std::min(points.size(), values.size());
    for (std::size_t k = 0; k < n; ++k) {
        const glm::dvec2 p = points[k];
        const Cell own = cell_of(p);
        if (!finite(p) || !in_grid(own)) continue;
        const std::int32_t v = clamp_value(std::int64_t{values[k]});
        const auto [lo, hi] = box(p, r);
        for (int cy = lo.y; cy <= hi.y; ++cy) {
            const double dy = cell_centre({0, cy}).y - p.y;
            const double dy2 = dy * dy;
            // A row whose centre line lies off the disc has no cell in it
            // (a square sum is never below its second term) but its own.
            if (cy != own.y && dy2 > outside) continue;
            std::int32_t* row = f.sources.data() + at({0, cy});
            std::uint8_t* flags = f.source_flags.data() + static_cast<std::ptrdiff_t>((cy / CHUNK) * CHUNKS);
            for (int cx = lo.x; cx <= hi.x; ++cx) {
                const double dx = cell_centre({cx, 0}).x - p.x;
                // Only cells near the rim need the exact distance: hypot
                // (within an ulp) cannot cross the radius for the others.
                const double d2 = dx * dx + dy2;
                // Own cell first, then the quick tests, and hypot for the thin ring between them.
                // The rim belongs to the disc: with radius 50, a cell centre 30 and 40 away has d2
                // = 2500, lies between the two limits, and hypot's 50 <= 50 lets it in.
                if ((cx != own.x || cy != own.y) && !(d2 < inside) && (d2 > outside || !(std::hypot(dx, dy) <= r))) continue;
                if (v <= row[cx]) continue;
                row[cx] = v;
                flags[cx / CHUNK] = 1;
            }
        }
    }
}

void CityFields::stamp(int i, glm::dvec2 p, double radius, std::int32_t value) {
    stamps(i, std::span<const glm::dvec2>(&p, 1), std::span<const std::int32_t>(&value, 1), radius);
}

void CityFields::sync_coverage(int i) {
    // A diffusing field is refused: copying would wipe out what its steps have built up.
    if (!valid(i) || def(i).kind != COVERAGE) return;
    Field& f = field(i);
    std::copy(f.sources.begin(), f.sources.end(), f.current.begin());
    f.current_flags = f.source_flags;
    f.current_bounded = f.sources_bounded;
    changed.emit(i);
}

// ---------------------------------------------------------------- stepping

void CityFields::step(int i, bool full) {
    // Works out one step into spare and swaps at the end. Reading and writing separate grids keeps
    // the result free of the order of the chunks.
    if (!valid(i) || def(i).kind != DIFFUSE) return;
    Field& f = field(i);
    StepSinks sinks;
    bool narrow = f.sources_bounded;
    const std::size_t listed = std::min(f.def.sinks.size(), static_cast<std::size_t>(MAX_SINKS));
    const auto weight = [&](std::size_t s) { return s < listed ? std::int64_t{f.def.sinks[s].weight} : 0; };
    for (std::size_t s = 0; s < listed; ++s) {
        // Weights 10, 0, 8, 6 leave the first, third and fourth sink on; 10, 6, 0, 6 leave the
        // first two.
        const bool on = weight(0) != 0 && weight(s) != 0 && (s < 3 || weight(2) != 0);
        if (!on) continue;
        // The sink's values are taken as they stand now, so whether it has already stepped this
        // round changes the result.
        const Field& g = field(f.def.sinks[s].field);
        sinks.grid[static_cast<std::size_t>(sinks.count)] = g.current.data();
        sinks.weight[static_cast<std::size_t>(sinks.count)] = weight(s);
        ++sinks.count;
        narrow = narrow && g.current_bounded && std::abs(weight(s)) <= NARROW_WEIGHT;
    }
    const std::int32_t* cur = f.current.data();
    const std::int32_t* src = f.sources.data();
    std::int32_t* next = f.spare.data();

    for (int chunk = 0; chunk < CHUNK_COUNT; ++chunk) {
        const int cx = chunk % CHUNKS;
        const int cy = chunk / CHUNKS;
        // Values spread one cell a step, so the test looks at the flags of the chunk and of those
        // around it, values and sources alike; with all of them clear the chunk is left at 0. full
        // skips the test.
        bool work = full;
        for (int ny = std::max(0, cy - 1); !work && ny <= std::min(CHUNKS - 1, cy + 1); ++ny) {
            for (int nx = std::max(0, cx - 1); nx <= std::min(CHUNKS - 1, cx + 1); ++nx) {
                const auto n = static_cast<std::size_t>(ny * CHUNKS + nx);
                if (f.current_flags[n] != 0 || f.source_flags[n] != 0) {
                    work = true;
                    break;
                }
            }
        }
        const int base = chunk_base(chunk);
        std::uint8_t& out_flag = f.spare_flags[static_cast<std::size_t>(chunk)];
        if (!work) {
            // spare still holds the values from before the last step. Where its flag is set they
            // must be wiped, or the swap would bring them back; where it is clear the chunk is 0
            // already.
            if (out_flag != 0) {
                for (int y = 0; y < CHUNK; ++y) std::fill_n(next + base + y * STRIDE, CHUNK, 0);
                out_flag = 0;
            }
            continue;
        }
        const bool live = narrow ? diffuse_narrow(cur, src, next, sinks, base, f.def.rate, f.def.decay)
                                 : diffuse_wide(cur, src, next, sinks, base, f.def.rate, f.def.decay);
        out_flag = live ? 1 : 0;
    }
    // Grid and flags must change places together, as each set of flags describes one buffer.
    std::swap(f.current, f.spare);
    std::swap(f.current_flags, f.spare_flags);
    ++f.steps;
    changed.emit(i);
}

void CityFields::reset_values() {
    // Sources are kept, so diffusing fields grow again from 0 and coverage fields show their
    // painting at once. No signal goes out from here: clear and load_decoded send one when they
    // are done.
    for (Field& f : fields_) {
        std::fill(f.current.begin(), f.current.end(), 0);
        // A clear spare flag promises zeros, on which step relies when it skips a chunk, so the
        // grid is wiped along with its flags.
        std::fill(f.spare.begin(), f.spare.end(), 0);
        f.current_flags.fill(0);
        f.spare_flags.fill(0);
        f.steps = 0;
        f.current_bounded = true;
        if (f.def.kind == COVERAGE) {
            std::copy(f.sources.begin(), f.sources.end(), f.current.begin());
            f.current_flags = f.source_flags;
            f.current_bounded = f.sources_bounded;
        }
    }
}

void CityFields::clear() {
    reset_values();
    changed.emit(-1);
}

// ---------------------------------------------------------------- the save section

Json CityFields::to_dict() const {
    Json d = Json::object();
    d["cell"] = CitySave::fx(CELL);
    d["size"] = SIZE;
    d["chunk"] = CHUNK;
    Json values = Json::object();
    std::vector<std::uint8_t> bytes;
    for (const Field& f : fields_) {
        // Coverage fields are not saved, nor is a field with no live chunk; a load leaves those at
        // what reset_values gives.
        if (f.def.kind != DIFFUSE || !any_set(f.current_flags)) continue;
        Json chunks = Json::array();
        bytes.clear();
        for (int chunk = 0; chunk < CHUNK_COUNT; ++chunk) {
            // Walking the chunks in rising order gives the strictly rising list that decode
            // insists on.
            if (f.current_flags[static_cast<std::size_t>(chunk)] == 0) continue;
            chunks.push_back(chunk);
            const int base = chunk_base(chunk);
            for (int y = 0; y < CHUNK; ++y) {
                for (int x = 0; x < CHUNK; ++x) {
                    const auto v = static_cast<std::uint16_t>(clamp_value(std::int64_t{f.current[static_cast<std::size_t>(base + y * STRIDE + x)]}));
                    // Low byte first: 1000 is 0x03e8 and is stored as e8, 03.
                    bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
                    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
                }
            }
        }
        Json entry = Json::object();
        entry["chunks"] = std::move(chunks);
        entry["data"] = engine::Base64::encode(bytes);
        values[f.def.name] = std::move(entry);
    }
    d["values"] = std::move(values);
    return d;
}

std::optional<CityFields::Decoded> CityFields::decode(const Json& d, const CityFields& into) {
    // Three outcomes: nothing for damaged data, same_grid false for data of another grid, else the
    // checked entries. into is only read, so a bad save is found out before the running values are
    // touched.
    if (!d.is_object()) return std::nullopt;
    const auto whole = [&](std::string_view key) {
        const Json* v = engine::find_member(d, key);
        const auto n = v ? engine::whole_number(*v) : std::nullopt;
        // -1 stands for a missing or broken number; it matches none of the measures, so such a
        // save counts as one of another grid.
        return n.value_or(-1);
    };
    if (whole("cell") != CitySave::fx(CELL) || whole("size") != SIZE || whole("chunk") != CHUNK) {
        Decoded other;
        other.same_grid = false;
        return other;
    }
    const Json* values = engine::find_member(d, "values");
    if (values == nullptr || !values->is_object()) return std::nullopt;
    Decoded out;
    for (auto it = values->begin(); it != values->end(); ++it) {
        const int i = into.index(it.key());
        // Names that into does not know and coverage fields are passed over without looking at
        // their contents, so they can't spoil the rest.
        if (i < 0 || into.def(i).kind != DIFFUSE) continue;
        const Json* chunks = engine::find_member(*it, "chunks");
        const Json* data = engine::find_member(*it, "data");
        if (chunks == nullptr || !chunks->is_array() || data == nullptr || !data->is_string()) return std::nullopt;
        Decoded::Entry entry;
        int before = -1;
        for (const Json& c : *chunks) {
            // The lower bound is one past the chunk before, so the list must rise without repeats:
            // after 3 and 5, a second 5 is refused.
            const auto n = engine::whole_number(c, before + 1, CHUNK_COUNT - 1);
            if (!n) return std::nullopt;
            before = static_cast<int>(*n);
            entry.chunks.push_back(before);
        }
        const std::string& text = data->get_ref<const std::string&>();
        const std::size_t want = entry.chunks.size() * CHUNK_BYTES;
        const auto size = engine::Base64::decoded_size(text);
        // The length is compared before the buffer is made, so a wrong one is refused without
        // decoding the text.
        if (!size || *size != want) return std::nullopt;
        entry.bytes.resize(want);
        const auto got = engine::Base64::decode_to(text, entry.bytes);
        if (!got || *got != want) return std::nullopt;
        out.values[i] = std::move(entry);
    }
    return out;
}

void CityFields::load_decoded(const Decoded& r) {
    // Starts from zeros because the entries list live chunks alone; what they leave out must not
    // keep old values. A Decoded of another grid has no entries and so empties the diffusing
    // fields.
    reset_values();
    for (const auto& [i, entry] : r.values) {
        if (!valid(i) || def(i).kind != DIFFUSE || entry.bytes.size() < entry.chunks.size() * CHUNK_BYTES) continue;
        Field& f = field(i);
        for (std::size_t j = 0; j < entry.chunks.size(); ++j) {
            const int chunk = entry.chunks[j];
            if (chunk < 0 || chunk >= CHUNK_COUNT) continue;
            const int base = chunk_base(chunk);
            const std::uint8_t* b = entry.bytes.data() + j * CHUNK_BYTES;
            bool any = false;
            for (int y = 0; y < CHUNK; ++y) {
                for (int x = 0; x < CHUNK; ++x, b += 2) {
                    // The bytes e8, 03 give 232 + 768 = 1000. The chunk's flag then follows from
                    // the values read, not from its being listed.
                    const std::int32_t v = b[0] | (b[1] << 8);
                    f.current[static_cast<std::size_t>(base + y * STRIDE + x)] = v;
                    any = any || v != 0;
                }
            }
            f.current_flags[static_cast<std::size_t>(chunk)] = any ? 1 : 0;
        }
    }
    // Sent once after the last field, so a listener doesn't see a half-loaded state; -1 stands for
    // all fields.
    changed.emit(-1);
}

}  // namespace quarrow
