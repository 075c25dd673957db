/*
 * Holds the ground of a city map: whole-number heights on the corners of a square grid, a water
 * flag and resource bytes for the cells between them, and the tiles that count as the city's land.
 * A map is built from a seed by layered noise with a river and a lake cut into it, or read back
 * from a save. Height and slope queries use a float copy of the heights, so a changed sample shows
 * in them, and in the water flags, after refresh has run. Saving packs the map tile by tile and
 * keeps the packed text until the stored ground changes.
 */
#include "app/city/city_terrain.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "app/city/save/city_save.hpp"
#include "app/city/save/deflate_codec.hpp"
#include "engine/core/base64.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {

namespace {

constexpr size_t CELL_COUNT = static_cast<size_t>(CityTerrain::CELL_SIDE) * CityTerrain::CELL_SIDE;
constexpr size_t SAMPLE_COUNT = static_cast<size_t>(CityTerrain::SIDE) * CityTerrain::SIDE;
constexpr int TILE_SAMPLES = CityTerrain::CELLS + 1;

// v clamped to lo..hi, with NaN taken as lo, so that every later conversion
// to a whole number is defined.
double clamp_real(double v, double lo, double hi) {
    // Comparisons with NaN are false, so the negated test catches it here; a plain v < lo would
    // let it through.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// floor(v) clamped to 0..hi, NaN giving 0.
int clamp_floor(double v, int hi) {
    return static_cast<int>(std::floor(clamp_real(v, 0.0, static_cast<double>(hi))));
}

// Rises from 0 at a to 1 at b and is level at both ends, so that blended ground joins without a
// crease. A quarter of the way along, t is 0.25 and the result 0.0625 * 2.5 = 0.156.
double smooth(double a, double b, double x) {
    const double t = clamp_real((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

int64_t generation_seed(int64_t seed) {
    return seed == 0 ? 1 : seed;
}

// The bits of the seed that shape the map. They are taken after seed 0 has
// become 1, so that both give one map.
int64_t shape_bits(int64_t seed) {
    // Seeds that differ only above the low 30 bits shape the same map: 0x40000005 gives the ground
    // of seed 5, although generate records each seed whole.
    return generation_seed(seed) & 0x3FFFFFFF;
}

// Lowers the ground towards a water edge: d is the distance outside the edge
// (negative inside the water). The banks fall smoothly to 1 m over `valley`
// metres, and the bed drops from 1 m to 1 - depth over `ramp` metres inside.
double carve(double h, double d, double valley, double ramp, double depth) {
    if (d >= valley) return h;
    // Halfway up the banks, ground of 21 m becomes 1 + 20 * 0.5 = 11 m. The min matters for ground
    // already under 1 m, which the blend would otherwise raise.
    if (d >= 0.0) return std::min(h, 1.0 + (h - 1.0) * smooth(0.0, valley, d));
    // With ramp 20 and depth 4, a point 10 m inside the edge lies at 1 - 4 * 0.5 = -1 m, and from
    // 20 m inwards the bed stays at -3 m.
    return std::min(h, 1.0 - depth * std::min(1.0, -d / ramp));
}

// Metres to the stored whole number: steps of 1/1024 m, times 64. Heights
// beyond what 32 bits hold are clamped to the nearest storable one.
int32_t stored_height(double metres) {
    // The limit is divided by the quantum first, so that the multiplication below cannot overflow
    // 32 bits. A NaN height ends up at the lower limit.
    constexpr double limit = static_cast<double>(std::numeric_limits<int32_t>::max() / CityTerrain::HEIGHT_QUANTUM);
    // A height of 1.5 m makes 1536 steps and is stored as 98304.
    const double steps = std::round(clamp_real(metres * 1024.0, -limit, limit));
    return static_cast<int32_t>(steps) * CityTerrain::HEIGHT_QUANTUM;
}

// The largest Base64 payload a chunk may decode to: any sound deflate writer
// stays within compressBound of the raw chunk; twice the raw size leaves room.
constexpr size_t MAX_PACKED_CHUNK = 2 * CityTerrain::chunk_size();

// A member read as a whole number, `absent` when the key is missing; nothing
// when it is present and not a whole number.
std::optional<int64_t> whole_or(const CityTerrain::Json& d, std::string_view key, int64_t absent) {
    const CityTerrain::Json* v = engine::find_member(d, key);
    if (!v) return absent;
    return engine::whole_number(*v);
}

bool whole_equals(const CityTerrain::Json& d, std::string_view key, int64_t want) {
    // A missing key reads as -1, so it fails the comparison unless -1 is the value wanted.
    const std::optional<int64_t> v = whole_or(d, key, -1);
    return v && *v == want;
}

// Visits the points `check_line` tests, in order; stops when `visit` answers
// true and then answers true itself.
template <typename Visit>
bool visit_check_points(std::span<const PlanPoint> line, double width, Visit&& visit) {
    const double half = width / 2.0;
    // The line needs at least two points, which both callers check first; for an empty line size()
    // - 1 would wrap round to a huge count.
    const size_t pieces = line.size() - 1;
    for (size_t k = 0; k < pieces; ++k) {
        const PlanPoint a = line[k];
        const PlanPoint d = line[k + 1] - a;
        const double len = glm::length(d);
        // A piece with almost no length has no direction to divide by; its normal becomes zero and
        // its side points fall on the centre line.
        const PlanPoint n = len > 0.000001 ? PlanPoint(-d.y / len, d.x / len) : PlanPoint(0.0);
        const double want = std::ceil(len / CityTerrain::CHECK_STEP);
        // A line that leaves the map is refused long before its end, so
        // the count only needs to stay a defined whole number.
        const int64_t steps = want >= 1.0 && want < 1e15 ? static_cast<int64_t>(want) : 1;
        // The end of a piece is left to the next piece, which starts there, so a joint is visited
        // once, with the later piece's normal. Two pieces of 2 steps give centre points 0, 1 and
        // then 0, 1, 2: five in all.
        const int64_t last = k + 1 == pieces ? steps : steps - 1;
        for (int64_t s = 0; s <= last; ++s) {
            const PlanPoint p = a + d * (static_cast<double>(s) / static_cast<double>(steps));
            if (visit(p)) return true;
            // At width 0 both side points would repeat the centre point.
            if (half != 0.0) {
                if (visit(p + n * half)) return true;
                if (visit(p + n * -half)) return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---- hash and noise

int64_t CityTerrain::_hash(int64_t x, int64_t y, int64_t s) {
    // The masks fold negative coordinates into 24 bits (-1 becomes 0xFFFFFF) and keep every
    // product here within 64 bits. The result is never negative, which water_plan needs when it
    // takes remainders and shifts of it.
    int64_t h = ((x & 0xFFFFFF) * 73856093) ^ ((y & 0xFFFFFF) * 19349663) ^ ((s & 0x3FFFFFFF) * 83492791);
    h &= 0x7FFFFFFF;
    h = (((h >> 15) ^ h) * 739982445) & 0x7FFFFFFF;
    h = (((h >> 12) ^ h) * 695872825) & 0x7FFFFFFF;
    return (h >> 15) ^ h;
}

// Fills a lattice of pseudo-random values from 0 to 1, spaced `scale` metres apart from -ORIGIN to
// past +ORIGIN. A one-dimensional noise has a single row. The octave goes into the salt, so that
// noises made from the same seed get different lattices.
CityTerrain::Noise::Noise(int64_t s, int64_t octave, double scale, bool two_d)
    : scale_(scale), n_(static_cast<int>(std::ceil(2.0 * ORIGIN / scale)) + 2), two_d_(two_d) {
    const int64_t salt = (s * 31 + octave * 7919) & 0x3FFFFFFF;
    const int rows = two_d ? n_ : 1;
    lattice_.resize(static_cast<size_t>(n_) * static_cast<size_t>(rows));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < n_; ++i)
            lattice_[static_cast<size_t>(j) * n_ + i] = static_cast<double>(_hash(i, j, salt) & 0xFFFF) / 65535.0;
}

// Blends the four lattice values around the point, so the result stays within 0 to 1. A
// one-dimensional noise ignores y. Points beyond the lattice take the value at its edge.
double CityTerrain::Noise::at(double x, double y) const {
    if (!two_d_) return at1(x);
    // Stopping just short of the last lattice point keeps i + 1 and j + 1 inside the lattice: with
    // 10 points top is 8.999, so i is at most 8.
    const double top = n_ - 1.001;
    const double u = clamp_real((x + ORIGIN) / scale_, 0.0, top);
    const double v = clamp_real((y + ORIGIN) / scale_, 0.0, top);
    const int i = static_cast<int>(u);
    const int j = static_cast<int>(v);
    double fu = u - i;
    double fv = v - j;
    // Easing the fractions levels the noise off at the lattice points, which hides the grid lines
    // that a plain linear blend would show as creases.
    fu = fu * fu * (3.0 - 2.0 * fu);
    fv = fv * fv * (3.0 - 2.0 * fv);
    const size_t row = static_cast<size_t>(j) * n_ + i;
    const double a00 = lattice_[row];
    const double a10 = lattice_[row + 1];
    const double a01 = lattice_[row + n_];
    const double a11 = lattice_[row + n_ + 1];
    const double south = a00 + (a10 - a00) * fu;
    const double north = a01 + (a11 - a01) * fu;
    return south + (north - south) * fv;
}

// The same blend along one row; generate calls it with the distance along the river.
double CityTerrain::Noise::at1(double x) const {
    const double u = clamp_real((x + ORIGIN) / scale_, 0.0, n_ - 1.001);
    const int i = static_cast<int>(u);
    double fu = u - i;
    fu = fu * fu * (3.0 - 2.0 * fu);
    return lattice_[i] + (lattice_[i + 1] - lattice_[i]) * fu;
}

// ---- construction

CityTerrain::CityTerrain()
    : heights_(SAMPLE_COUNT, 0),
      water_(CELL_COUNT, 0),
      resources_(CELL_COUNT * LAYERS, 0),
      h_(SAMPLE_COUNT, 0.0f) {
    // A new map has just its centre tile as city land; set_active adds others.
    active_[CENTRE_TILE] = 1;
}

// ---- queries

CityTerrain::Spot CityTerrain::locate(double x, double y) const {
    // Points off the map are moved to its edge. Exactly on the far edge u equals CELL_SIDE, so the
    // index is held at the last cell and the fraction becomes 1, which still reads existing
    // corners.
    const double u = clamp_real((x + HALF) / STEP, 0.0, CELL_SIDE);
    const double v = clamp_real((y + HALF) / STEP, 0.0, CELL_SIDE);
    const int i = std::min(static_cast<int>(u), CELL_SIDE - 1);
    const int j = std::min(static_cast<int>(v), CELL_SIDE - 1);
    return {u - i, v - j, h(i, j), h(i + 1, j), h(i, j + 1), h(i + 1, j + 1)};
}

// Each cell is two flat triangles that meet on the diagonal from h00 to h11, where both formulas
// agree, so the ground has no steps. With h00 = 0, h10 = 4 and h11 = 6, the point fx = 0.5, fy =
// 0.25 lies at 4 * 0.5 + 2 * 0.25 = 2.5 m.
double CityTerrain::height_at(double x, double y) const {
    if (flat_) return 0.0;
    const Spot s = locate(x, y);
    if (s.fx >= s.fy) return s.h00 + (s.h10 - s.h00) * s.fx + (s.h11 - s.h10) * s.fy;
    return s.h00 + (s.h11 - s.h01) * s.fx + (s.h01 - s.h00) * s.fy;
}

double CityTerrain::surface_at(double x, double y) const {
    const double ground = height_at(x, y);
    // A water cell may have corners above the water level; the max keeps that part of the bank at
    // its own height.
    return is_water(x, y) ? std::max(ground, WATER_LEVEL) : ground;
}

double CityTerrain::slope_at(double x, double y) const {
    if (flat_) return 0.0;
    const Spot s = locate(x, y);
    // The triangle must be picked as in height_at, so that the slope belongs to the surface whose
    // height is reported. It is constant within one triangle.
    const bool lower = s.fx >= s.fy;
    const double gx = lower ? s.h10 - s.h00 : s.h11 - s.h01;
    const double gy = lower ? s.h11 - s.h10 : s.h01 - s.h00;
    return std::sqrt(gx * gx + gy * gy) / STEP;
}

// Answers the nearest edge cell for a point off the map, so callers that care about the border
// have to test it themselves, as is_active does.
CityTerrain::Cell CityTerrain::cell_of(double x, double y) {
    return {clamp_floor((x + HALF) / STEP, CELL_SIDE - 1), clamp_floor((y + HALF) / STEP, CELL_SIDE - 1)};
}

CityTerrain::Tile CityTerrain::tile_of(double x, double y) {
    return {clamp_floor((x + HALF) / TILE, TILES - 1), clamp_floor((y + HALF) / TILE, TILES - 1)};
}

bool CityTerrain::is_water(double x, double y) const {
    if (flat_) return false;
    const Cell c = cell_of(x, y);
    return water_[static_cast<size_t>(c.cj) * CELL_SIDE + c.ci] != 0;
}

bool CityTerrain::is_active(double x, double y) const {
    // The bounds come first because tile_of would move an outside point into an edge tile. The
    // negated form also turns NaN away.
    if (!(std::abs(x) <= HALF && std::abs(y) <= HALF)) return false;
    const Tile t = tile_of(x, y);
    return is_tile_active(t.tx, t.ty);
}

bool CityTerrain::is_tile_active(int tx, int ty) const {
    if (tx < 0 || ty < 0 || tx >= TILES || ty >= TILES) return false;
    return active_[static_cast<size_t>(ty) * TILES + tx] != 0;
}

// The layers lie one after another, each a full map of cells row by row. An unknown layer answers
// 0; a point off the map answers for the nearest edge cell.
int CityTerrain::resource_at(int layer, double x, double y) const {
    if (layer < 0 || layer >= LAYERS) return 0;
    const Cell c = cell_of(x, y);
    return resources_[static_cast<size_t>(layer) * CELL_COUNT + static_cast<size_t>(c.cj) * CELL_SIDE + c.ci];
}

double CityTerrain::sample(int i, int j) const {
    if (i < 0 || j < 0 || i >= SIDE || j >= SIDE) return 0.0;
    return h(i, j);
}

PlanPoint CityTerrain::sample_pos(int i, int j) {
    return {i * STEP - HALF, j * STEP - HALF};
}

std::string CityTerrain::blocked_at(double x, double y) const {
    // Land is tested first, since the water and slope tests would answer for the map's edge when
    // the point lies beyond it. The first reason found is the one reported, and an empty text
    // means the point can be built on.
    if (!is_active(x, y)) return "outside the city's land";
    if (is_water(x, y)) return "water";
    // The small margin lets ground of exactly the permitted slope pass in spite of rounding.
    if (slope_at(x, y) > MAX_SLOPE + 0.000001) return "too steep";
    return {};
}

bool CityTerrain::buildable(double x, double y) const {
    return blocked_at(x, y).empty();
}

std::string CityTerrain::check_line(std::span<const PlanPoint> line, double width) const {
    // On a flat map any line passes here without a look at the active tiles, which blocked_at does
    // test.
    if (flat_ || line.size() < 2) return {};
    std::string reason;
    // The walk stops at the first blocked point, so the reason is that of the earliest one along
    // the line; if none is blocked, the last assignment has left it empty.
    visit_check_points(line, width, [&](PlanPoint p) {
        reason = blocked_at(p);
        return !reason.empty();
    });
    return reason;
}

std::vector<PlanPoint> CityTerrain::check_points(std::span<const PlanPoint> line, double width) {
    std::vector<PlanPoint> out;
    if (line.size() < 2) return out;
    visit_check_points(line, width, [&](PlanPoint p) {
        out.push_back(p);
        // Answering false keeps the walk going to the end, so the list holds the same points, in
        // the same order, that check_line would test.
        return false;
    });
    return out;
}

bool CityTerrain::buildable_points(std::span<const PlanPoint> points) const {
    if (flat_) return true;
    return std::all_of(points.begin(), points.end(), [&](PlanPoint p) { return buildable(p.x, p.y); });
}

double CityTerrain::min_height(std::span<const PlanPoint> points) const {
    // An empty list answers 0 instead of the infinity the search starts from.
    if (flat_ || points.empty()) return 0.0;
    double lowest = std::numeric_limits<double>::infinity();
    for (const PlanPoint p : points) lowest = std::min(lowest, height_at(p));
    return lowest;
}

std::vector<PlanPoint> CityTerrain::densify(std::span<const PlanPoint> line, double step) {
    std::vector<PlanPoint> out(line.begin(), line.end());
    // A line with no pieces, or a step that is zero, negative or NaN, comes back as it was.
    if (line.size() < 2 || !(step > 0.0)) return out;
    // A piece is never cut into more than this many parts, so that a stray
    // step or point cannot ask for an unbounded number of points.
    constexpr double MAX_PARTS = 1 << 20;
    out.clear();
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const PlanPoint a = line[k];
        const PlanPoint d = line[k + 1] - a;
        const double want = std::ceil(glm::length(d) / step);
        const int64_t n = want >= 1.0 ? static_cast<int64_t>(std::min(want, MAX_PARTS)) : 1;
        // Only the start and inner points are added, as the end is the next piece's start. A 25 m
        // piece with step 10 is cut into 3 equal parts, giving points at 0, 8.33 and 16.67 m.
        for (int64_t s = 0; s < n; ++s) out.push_back(a + d * (static_cast<double>(s) / static_cast<double>(n)));
    }
    out.push_back(line.back());
    return out;
}

// Counts over the active tiles alone. Water cells are part of the total as well, and a cell counts
// for a layer as soon as its byte is above 0, however small.
CityTerrain::ActiveStats CityTerrain::active_stats() const {
    ActiveStats stats;
    for (int ty = 0; ty < TILES; ++ty) {
        for (int tx = 0; tx < TILES; ++tx) {
            if (!is_tile_active(tx, ty)) continue;
            for (int cj = ty * CELLS; cj < (ty + 1) * CELLS; ++cj) {
                for (int ci = tx * CELLS; ci < (tx + 1) * CELLS; ++ci) {
                    const size_t cell = static_cast<size_t>(cj) * CELL_SIDE + ci;
                    ++stats.cells;
                    if (water_[cell]) ++stats.water;
                    for (int l = 0; l < LAYERS; ++l)
                        if (resources_[static_cast<size_t>(l) * CELL_COUNT + cell] > 0) ++stats.layers[l];
                }
            }
        }
    }
    return stats;
}

bool CityTerrain::equals(const CityTerrain& other) const {
    // Compares what is stored and leaves out the float heights and the packed text, which are
    // derived; two equal maps may differ in whether they have been packed yet.
    return flat_ == other.flat_ && terrain_seed_ == other.terrain_seed_ && heights_ == other.heights_ &&
           water_ == other.water_ && resources_ == other.resources_ && active_ == other.active_;
}

// ---- changes

void CityTerrain::set_sample(int i, int j, double metres) {
    if (i < 0 || j < 0 || i >= SIDE || j >= SIDE) return;
    // While the flag is set, height_at and the other flat-map shortcuts ignore the samples
    // altogether.
    flat_ = false;
    // The float heights and water flags still show the old ground after this. One refresh after a
    // batch of samples brings both up to date.
    heights_[static_cast<size_t>(j) * SIDE + i] = stored_height(metres);
    packed_.reset();
}

void CityTerrain::refresh_cache() {
    // Undoes the scale of stored_height, in which 1 m is 1024 * 64 = 65536.
    constexpr double unit = 1.0 / static_cast<double>(CitySave::ONE);
    for (size_t k = 0; k < SAMPLE_COUNT; ++k) h_[k] = static_cast<float>(heights_[k] * unit);
}

void CityTerrain::refresh() {
    // Has to run before the loop, because h() reads the float heights that the water test depends
    // on.
    refresh_cache();
    packed_.reset();
    for (int cj = 0; cj < CELL_SIDE; ++cj) {
        for (int ci = 0; ci < CELL_SIDE; ++ci) {
            // One corner below the water level makes the whole cell water; a corner exactly at
            // that level does not.
            const float lowest = std::min({h(ci, cj), h(ci + 1, cj), h(ci, cj + 1), h(ci + 1, cj + 1)});
            water_[static_cast<size_t>(cj) * CELL_SIDE + ci] = lowest < WATER_LEVEL ? 1 : 0;
        }
    }
}

void CityTerrain::set_resource(int layer, int ci, int cj, uint8_t value) {
    if (layer < 0 || layer >= LAYERS || ci < 0 || cj < 0 || ci >= CELL_SIDE || cj >= CELL_SIDE) return;
    resources_[static_cast<size_t>(layer) * CELL_COUNT + static_cast<size_t>(cj) * CELL_SIDE + ci] = value;
    packed_.reset();
}

void CityTerrain::set_active(int tx, int ty) {
    if (tx < 0 || ty < 0 || tx >= TILES || ty >= TILES) return;
    // The packed text can stay, since chunks do not hold the active flags; to_save writes those
    // afresh. Activating a tile twice changes nothing.
    active_[static_cast<size_t>(ty) * TILES + tx] = 1;
}

CityTerrain::WaterPlan CityTerrain::water_plan(int64_t seed) {
    const int64_t s = shape_bits(seed);
    WaterPlan plan;
    // The river runs straight across the map in one of eight directions,
    // beside the centre (it meanders about that middle line).
    const int64_t r = _hash(7, 11, s);
    // One hash serves several choices through different bits: the low three pick the direction,
    // the bits from 3 up the distance of 650 to 869 m, and bit 12 the side of the centre.
    plan.river_dir = static_cast<int>(r % 8);
    plan.river_offset = 650.0 + static_cast<double>((r >> 3) % 220);
    if ((r >> 12) % 2 != 0) plan.river_offset = -plan.river_offset;
    // The lake lies away from the river's side of the centre.
    const PlanPoint t = DIRS[static_cast<size_t>(plan.river_dir)];
    const int64_t r2 = _hash(13, 17, s);
    PlanPoint lake_dir = DIRS[static_cast<size_t>(r2 % 8)];
    // A positive product means that the lake would lie on the river's side. With the river at 700
    // and a lake direction 0.7 across it, 0.7 * 700 is positive and the direction is reversed. A
    // lake exactly along the river's direction gives 0 and stays.
    if (glm::dot(lake_dir, PlanPoint(-t.y, t.x)) * plan.river_offset > 0.0) lake_dir = lake_dir * -1.0;
    // The centre lies 750 to 999 m out and the radius is 170 to 249 m, taken from separate bits of
    // the second hash.
    plan.lake_centre = lake_dir * (750.0 + static_cast<double>((r2 >> 3) % 250));
    plan.lake_radius = 170.0 + static_cast<double>((r2 >> 11) % 80);
    return plan;
}

CityTerrain CityTerrain::generate(int64_t seed) {
    CityTerrain t;
    t.terrain_seed_ = generation_seed(seed);
    t.flat_ = false;
    const int64_t s = shape_bits(seed);

    const Noise hill1(s, 1, 1500.0);
    const Noise hill2(s, 2, 420.0);
    const Noise hill3(s, 3, 170.0);
    const auto hills = [&](PlanPoint p) {
        // The noises run from 0 to 1, so hills lie between 4 and 56 m before any water is carved.
        return 4.0 + 30.0 * hill1.at(p.x, p.y) + 16.0 * hill2.at(p.x, p.y) + 6.0 * hill3.at(p.x, p.y);
    };

    const WaterPlan plan = water_plan(seed);
    const PlanPoint along_dir = DIRS[static_cast<size_t>(plan.river_dir)];
    const PlanPoint across_dir{-along_dir.y, along_dir.x};
    const Noise meander1(s, 4, 900.0, false);
    const Noise meander2(s, 5, 300.0, false);
    const Noise meander3(s, 6, 500.0, false);
    const Noise wobble(s, 7, 180.0);

    const double origin = hills(PlanPoint(0.0));
    for (int j = 0; j < SIDE; ++j) {
        for (int i = 0; i < SIDE; ++i) {
            const PlanPoint p = sample_pos(i, j);
            double h = hills(p);
            const double w = smooth(PLATEAU_IN, PLATEAU_OUT, glm::length(p));
            // Near the centre only a fifth of the height difference is left, to give fairly level
            // ground to start on. With 30 m at the centre, a 40 m hill becomes 32 m within
            // PLATEAU_IN and keeps its 40 m beyond PLATEAU_OUT.
            h = origin + (h - origin) * (0.2 + 0.8 * w);

            const double along = glm::dot(p, along_dir);
            const double across = glm::dot(p, across_dir);
            // The middle of the river wanders by at most 80 + 30 = 110 m to either side of its
            // straight line.
            const double m = 160.0 * (meander1.at1(along) - 0.5) + 60.0 * (meander2.at1(along) - 0.5);
            const double half_width = 50.0 + 16.0 * meander3.at1(along);
            // The distance passed is that from the river's edge. With offset 700, meander 20 and
            // half width 55, a point at 800 across is 80 - 55 = 25 m outside the water.
            h = carve(h, std::abs(across - plan.river_offset - m) - half_width, RIVER_VALLEY, 20.0, 4.0);

            const double dl = glm::length(p - plan.lake_centre) - plan.lake_radius;
            // The wobble shifts the shore by up to 25 m either way, so from dl = 245 on the
            // distance is at least 220 m. Skipping those points changes nothing as long as
            // LAKE_VALLEY is no greater than that; a wider valley needs a larger bound.
            if (dl < 245.0) h = carve(h, dl - 50.0 * (wobble.at(p.x, p.y) - 0.5), LAKE_VALLEY, 60.0, 6.0);

            t.heights_[static_cast<size_t>(j) * SIDE + i] = stored_height(h);
        }
    }
    // The resources read the float heights and the water flags, so both must be built first.
    t.refresh();
    t.generate_resources(s);
    return t;
}

void CityTerrain::generate_resources(int64_t s) {
    const Noise fertile_noise(s, 20, 300.0);
    const Noise ore_noise(s, 21, 350.0);
    const Noise oil_noise(s, 22, 500.0);
    const Noise forest_noise(s, 23, 260.0);
    const auto to_byte = [](double v) { return static_cast<uint8_t>(clamp_real(std::round(v * 255.0), 0.0, 255.0)); };

    for (int cj = 0; cj < CELL_SIDE; ++cj) {
        for (int ci = 0; ci < CELL_SIDE; ++ci) {
            const size_t cell = static_cast<size_t>(cj) * CELL_SIDE + ci;
            // Water cells keep the zeros the constructor gave them.
            if (water_[cell]) continue;
            const double h00 = h(ci, cj);
            const double h10 = h(ci + 1, cj);
            const double h01 = h(ci, cj + 1);
            const double h11 = h(ci + 1, cj + 1);
            const double hc = (h00 + h10 + h01 + h11) / 4.0;
            // The differences along two opposite edges are added, so dividing by 80 gives their
            // mean slope over a 40 m cell.
            const double gx = (h10 + h11 - h00 - h01) / 80.0;
            const double gy = (h01 + h11 - h00 - h10) / 80.0;
            const double slope = std::sqrt(gx * gx + gy * gy);
            const PlanPoint p = sample_pos(ci, cj) + PlanPoint(20.0);

            // Low ground counts fully up to 1 m and not at all from 19 m; at 10 m it is 0.5. The
            // next factor falls to 0 at a slope of 0.15.
            const double low = clamp_real(1.0 - (hc - 1.0) / 18.0, 0.0, 1.0);
            const double level = 1.0 - clamp_real(slope / 0.15, 0.0, 1.0);
            const double fertile = low * level * (0.6 + 0.4 * fertile_noise.at(p.x, p.y));
            // Height favours ore: where the noise is 0.8 or more, a cell at 45 m gets 255, and one
            // at 20 m or lower 0.4, stored as 102.
            const double ore =
                smooth(0.55, 0.8, ore_noise.at(p.x, p.y)) * (0.4 + 0.6 * clamp_real((hc - 20.0) / 25.0, 0.0, 1.0));
            const double oil = smooth(0.62, 0.85, oil_noise.at(p.x, p.y)) * (hc < 20.0 ? 1.0 : 0.4);
            // Uses the fertility found above, so the best farmland has its forest halved.
            const double forest = smooth(0.45, 0.7, forest_noise.at(p.x, p.y)) * (1.0 - 0.5 * fertile);

            resources_[FERTILE * CELL_COUNT + cell] = to_byte(fertile);
            resources_[ORE * CELL_COUNT + cell] = to_byte(ore);
            resources_[OIL * CELL_COUNT + cell] = to_byte(oil);
            resources_[FOREST * CELL_COUNT + cell] = to_byte(forest);
        }
    }
}

// ---- save

std::vector<uint8_t> CityTerrain::chunk_bytes(int tx, int ty) const {
    std::vector<uint8_t> out;
    if (tx < 0 || ty < 0 || tx >= TILES || ty >= TILES) return out;
    out.reserve(chunk_size());
    // read_chunk expects this exact order: the magic bytes, the heights row by row, the water
    // plane, then the resource planes. A change to one needs the same change in the other.
    out.insert(out.end(), CHUNK_MAGIC.begin(), CHUNK_MAGIC.end());
    for (int j = 0; j < TILE_SAMPLES; ++j) {
        for (int i = 0; i < TILE_SAMPLES; ++i) {
            // A tile has one more sample than cells each way, so neighbouring tiles both store the
            // samples on their common border. The unsigned form lets negative heights be split
            // into bytes, lowest first, whatever the machine's own byte order.
            const auto v = static_cast<uint32_t>(heights_[static_cast<size_t>(ty * CELLS + j) * SIDE + tx * CELLS + i]);
            for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
    }
    const auto plane = [&](const uint8_t* base) {
        for (int j = 0; j < CELLS; ++j) {
            const uint8_t* row = base + static_cast<size_t>(ty * CELLS + j) * CELL_SIDE + tx * CELLS;
            out.insert(out.end(), row, row + CELLS);
        }
    };
    plane(water_.data());
    for (int l = 0; l < LAYERS; ++l) plane(resources_.data() + static_cast<size_t>(l) * CELL_COUNT);
    return out;
}

bool CityTerrain::read_chunk(int tx, int ty, std::span<const uint8_t> raw) {
    // The reads below rely on this length and do no bounds checks of their own.
    if (raw.size() != chunk_size()) return false;
    if (!std::equal(CHUNK_MAGIC.begin(), CHUNK_MAGIC.end(), raw.begin())) return false;
    const uint8_t* at = raw.data() + CHUNK_MAGIC.size();
    const uint8_t* planes = at + TILE_SAMPLES * TILE_SAMPLES * 4;
    // Water flags other than 0 and 1 are refused before anything is written, so a refused chunk
    // leaves the map as it was. Resource bytes may have any value.
    for (size_t k = 0; k < static_cast<size_t>(CELLS) * CELLS; ++k)
        if (planes[k] > 1) return false;

    for (int j = 0; j < TILE_SAMPLES; ++j) {
        for (int i = 0; i < TILE_SAMPLES; ++i, at += 4) {
            const uint32_t v = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
            heights_[static_cast<size_t>(ty * CELLS + j) * SIDE + tx * CELLS + i] = static_cast<int32_t>(v);
        }
    }
    // The read position carries on from the last height, so the planes must be taken in the order
    // in which they were written.
    const auto plane = [&](uint8_t* base) {
        for (int j = 0; j < CELLS; ++j, at += CELLS)
            std::copy(at, at + CELLS, base + static_cast<size_t>(ty * CELLS + j) * CELL_SIDE + tx * CELLS);
    };
    plane(water_.data());
    for (int l = 0; l < LAYERS; ++l) plane(resources_.data() + static_cast<size_t>(l) * CELL_COUNT);
    return true;
}

std::shared_ptr<const std::vector<std::string>> CityTerrain::packed_chunks() const {
    // Packing all tiles is the costly part of a save, so the text is reused until a change to the
    // ground drops it. Whoever still holds the old list keeps it unchanged.
    if (packed_) return packed_;
    auto packed = std::make_shared<std::vector<std::string>>();
    packed->reserve(static_cast<size_t>(TILES) * TILES);
    for (int ty = 0; ty < TILES; ++ty) {
        for (int tx = 0; tx < TILES; ++tx) {
            // compress2 fails only when out of memory; the chunk then goes
            // out empty and the reader refuses the section rather than
            // taking a wrong map.
            const std::optional<std::vector<uint8_t>> bytes = DeflateCodec::deflate(chunk_bytes(tx, ty));
            packed->push_back(bytes ? engine::Base64::encode(*bytes) : std::string());
        }
    }
    packed_ = std::move(packed);
    return packed_;
}

CityTerrain::Json CityTerrain::to_save() const {
    Json d = Json::object();
    d["version"] = LAYOUT;
    d["seed"] = terrain_seed_;
    d["tiles"] = TILES;
    d["tile"] = CitySave::fx(TILE);
    d["cells"] = CELLS;
    d["water_level"] = CitySave::fx(WATER_LEVEL);
    d["codec"] = "deflate";
    const std::shared_ptr<const std::vector<std::string>> packed = packed_chunks();
    Json active = Json::array();
    Json chunks = Json::array();
    for (int ty = 0; ty < TILES; ++ty) {
        for (int tx = 0; tx < TILES; ++tx) {
            if (is_tile_active(tx, ty)) active.push_back(Json::array({tx, ty}));
            Json chunk = Json::object();
            chunk["x"] = tx;
            chunk["y"] = ty;
            chunk["size"] = chunk_size();
            // The index follows the loop order of packed_chunks, row of tiles by row of tiles.
            chunk["data"] = (*packed)[static_cast<size_t>(ty) * TILES + tx];
            chunks.push_back(std::move(chunk));
        }
    }
    d["active"] = std::move(active);
    d["chunks"] = std::move(chunks);
    return d;
}

// Fills a fresh map and gives it out only when the whole section has been accepted; any failure
// discards the partly filled one.
std::unique_ptr<CityTerrain> CityTerrain::from_save(const Json& d) {
    if (!d.is_object()) return nullptr;
    if (!whole_equals(d, "version", LAYOUT) || !whole_equals(d, "tiles", TILES) ||
        !whole_equals(d, "cells", CELLS) || !whole_equals(d, "tile", CitySave::fx(TILE)) ||
        !whole_equals(d, "water_level", CitySave::fx(WATER_LEVEL)))
        return nullptr;
    const Json* codec = engine::find_member(d, "codec");
    if (!codec || !codec->is_string() || codec->get_ref<const std::string&>() != "deflate") return nullptr;
    const Json* chunks = engine::find_member(d, "chunks");
    const Json* active = engine::find_member(d, "active");
    if (!chunks || !chunks->is_array() || chunks->size() != static_cast<size_t>(TILES) * TILES) return nullptr;
    if (!active || !active->is_array()) return nullptr;
    // A missing seed reads as 0, while one that is present but not a whole number refuses the
    // section.
    const std::optional<int64_t> seed = whole_or(d, "seed", 0);
    if (!seed) return nullptr;

    auto out = std::make_unique<CityTerrain>();
    CityTerrain& t = *out;
    t.flat_ = false;
    t.terrain_seed_ = *seed;
    // Without this the centre tile set by the constructor would be active even if the save does
    // not list it.
    t.active_.fill(0);
    for (const Json& pair : *active) {
        if (!pair.is_array() || pair.size() != 2) return nullptr;
        const std::optional<int64_t> tx = engine::whole_number(pair[0], 0, TILES - 1);
        const std::optional<int64_t> ty = engine::whole_number(pair[1], 0, TILES - 1);
        if (!tx || !ty) return nullptr;
        t.set_active(static_cast<int>(*tx), static_cast<int>(*ty));
    }

    std::array<bool, TILES * TILES> seen{};
    for (const Json& chunk : *chunks) {
        if (!chunk.is_object()) return nullptr;
        const Json* data = engine::find_member(chunk, "data");
        if (!data || !data->is_string()) return nullptr;
        const std::optional<int64_t> tx = whole_or(chunk, "x", -1);
        const std::optional<int64_t> ty = whole_or(chunk, "y", -1);
        if (!tx || !ty || *tx < 0 || *ty < 0 || *tx >= TILES || *ty >= TILES) return nullptr;
        const size_t tile = static_cast<size_t>(*ty) * TILES + static_cast<size_t>(*tx);
        // The list has exactly one entry for every tile of the map, so refusing repeats and
        // positions off the map also proves that no tile is missing.
        if (seen[tile]) return nullptr;
        seen[tile] = true;
        if (!whole_equals(chunk, "size", static_cast<int64_t>(chunk_size()))) return nullptr;
        const std::optional<std::vector<uint8_t>> packed =
            engine::Base64::decode(data->get_ref<const std::string&>(), MAX_PACKED_CHUNK);
        // An empty text is what packed_chunks leaves for a tile it failed to compress.
        if (!packed || packed->empty()) return nullptr;
        const std::optional<std::vector<uint8_t>> raw = DeflateCodec::inflate_exact(*packed, chunk_size());
        if (!raw || !t.read_chunk(static_cast<int>(*tx), static_cast<int>(*ty), *raw)) return nullptr;
    }

    // The water comes as saved; only the height cache is derived.
    t.refresh_cache();
    return out;
}

CityTerrainRead CityTerrain::read_section(const Json* section) {
    CityTerrainRead out;
    // A save without the section gets a newly constructed map and counts as read, whereas a
    // section that is present but refused gives an error and no terrain.
    if (!section) {
        out.ok = true;
        out.terrain = std::make_unique<CityTerrain>();
        return out;
    }
    out.terrain = from_save(*section);
    out.ok = out.terrain != nullptr;
    if (!out.ok) out.error = DAMAGED;
    return out;
}

}  // namespace quarrow
