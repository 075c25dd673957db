#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <glm/vec2.hpp>

namespace quarrow {

struct CityTerrainRead;

// A point or vector on the plan, in metres: x east, y north.
using PlanPoint = glm::dvec2;

// The ground of a city: a height field over a square of 10 km, water cells,
// four natural resource layers and the 5 x 5 land tiles of 2000 m that tell
// which land the city owns.
//
// Plan coordinates are metres with the map centre at (0, 0), x east, y north;
// the map spans -5000..5000 m on both axes. Height sample (i, j) lies at
// (i x 40 - 5000, j x 40 - 5000); cell (ci, cj) spans samples ci..ci+1 and
// cj..cj+1; tile (tx, ty) holds cells tx x 50 .. tx x 50 + 49.
//
// A new object is flat: seed 0, all heights 0, no water, no resources and only
// the centre tile owned. `generate` makes a hilly map with a river and a lake;
// `from_save` reads one back. Heights, water and resources never change after
// that; only land purchase changes the owned tiles (`set_active`).
class CityTerrain {
public:
    using Json = nlohmann::ordered_json;

    enum Layer : int { FERTILE = 0, ORE = 1, OIL = 2, FOREST = 3 };
    static constexpr int LAYERS = 4;
    static constexpr std::array<std::string_view, LAYERS> LAYER_NAMES{"Fertile land", "Ore", "Oil",
                                                                      "Forest"};

    static constexpr int TILES = 5;             // tiles per map side
    static constexpr double TILE = 2000.0;      // tile side, metres
    static constexpr int CELLS = 50;            // cells per tile side
    static constexpr double STEP = 40.0;        // cell side and sample spacing, metres
    static constexpr int SIDE = 251;            // height samples per map side
    static constexpr int CELL_SIDE = 250;       // cells per map side
    static constexpr double HALF = 5000.0;      // half the map side, metres
    static constexpr double WATER_LEVEL = 0.0;  // height of water surfaces
    static constexpr double MAX_SLOPE = 0.15;   // steepest buildable slope (rise per metre)
    static constexpr double CHECK_STEP = 4.0;   // spacing of line test points, metres
    static constexpr int LAYOUT = 1;            // layout of the saved section (its "version")
    static constexpr std::string_view CHUNK_MAGIC = "QWT1";
    static constexpr int HEIGHT_QUANTUM = 64;   // stored heights are multiples of 1/1024 m
    static constexpr double PLATEAU_IN = 350.0;   // relief damped within this distance of the centre
    static constexpr double PLATEAU_OUT = 800.0;  // relief full beyond it
    static constexpr double RIVER_VALLEY = 260.0;
    static constexpr double LAKE_VALLEY = 220.0;
    static constexpr int CENTRE_TILE = 12;

    // Unit vectors at 0, 22.5, ... 157.5 degrees from +x towards +y, written
    // out so that every platform gets the same bits.
    static constexpr std::array<PlanPoint, 8> DIRS{{
        {1.0, 0.0},
        {0.92387953251128674, 0.38268343236508978},
        {0.70710678118654757, 0.70710678118654757},
        {0.38268343236508978, 0.92387953251128674},
        {0.0, 1.0},
        {-0.38268343236508978, 0.92387953251128674},
        {-0.70710678118654757, 0.70710678118654757},
        {-0.92387953251128674, 0.38268343236508978},
    }};

    struct Cell {
        int ci = 0;
        int cj = 0;
        bool operator==(const Cell&) const = default;
    };
    struct Tile {
        int tx = 0;
        int ty = 0;
        bool operator==(const Tile&) const = default;
    };

    // Counts over the cells of the owned tiles.
    struct ActiveStats {
        int64_t water = 0;                    // water cells
        int64_t cells = 0;                    // all cells
        std::array<int64_t, LAYERS> layers{};  // cells with richness above 0, per layer
    };

    // Value noise on a square lattice of hashed values (or one row of them).
    class Noise {
    public:
        static constexpr double ORIGIN = 9000.0;
        Noise(int64_t s, int64_t octave, double scale, bool two_d = true);
        double at(double x, double y) const;  // 0..1 (along row 0 for a one-dimensional noise)
        double at1(double x) const;           // 0..1, along row 0
        int size() const { return n_; }

    private:
        double scale_;
        int n_;
        bool two_d_;
        std::vector<double> lattice_;
    };

    CityTerrain();

    // ---- fields
    int64_t terrain_seed() const { return terrain_seed_; }
    bool flat() const { return flat_; }
    // Heights in metres x 65536, sample (i, j) at j x 251 + i.
    const std::vector<int32_t>& heights() const { return heights_; }
    // 1 for a water cell, index cj x 250 + ci.
    const std::vector<uint8_t>& water() const { return water_; }
    // Richness 0..255, layer l of cell (ci, cj) at l x 62500 + cj x 250 + ci.
    const std::vector<uint8_t>& resources() const { return resources_; }
    // 1 for an owned tile, index ty x 5 + tx.
    const std::array<uint8_t, TILES * TILES>& active() const { return active_; }
    // Heights in metres as 32-bit reals; every height query reads these.
    const std::vector<float>& height_cache() const { return h_; }

    // ---- queries (plan metres)
    double height_at(double x, double y) const;
    double height_at(PlanPoint p) const { return height_at(p.x, p.y); }
    double surface_at(double x, double y) const;
    double slope_at(double x, double y) const;
    static Cell cell_of(double x, double y);
    static Tile tile_of(double x, double y);
    bool is_water(double x, double y) const;
    bool is_active(double x, double y) const;
    bool is_tile_active(int tx, int ty) const;
    int resource_at(int layer, double x, double y) const;
    double sample(int i, int j) const;
    static PlanPoint sample_pos(int i, int j);
    static int centre_tile() { return CENTRE_TILE; }

    // Why the point may not be built on ("outside the city's land", "water",
    // "too steep"), or the empty text.
    std::string blocked_at(double x, double y) const;
    std::string blocked_at(PlanPoint p) const { return blocked_at(p.x, p.y); }
    bool buildable(double x, double y) const;
    // The first reason found along the line and its two edges (width / 2 to
    // either side), or the empty text. Passes everything on a flat map.
    std::string check_line(std::span<const PlanPoint> line, double width = 0.0) const;
    bool buildable_points(std::span<const PlanPoint> points) const;
    double min_height(std::span<const PlanPoint> points) const;
    ActiveStats active_stats() const;
    bool equals(const CityTerrain& other) const;
    bool equals(const CityTerrain* other) const { return other && equals(*other); }

    // The points `check_line` tests, in order: along every piece at most
    // CHECK_STEP apart, each joint once; at each the point itself, then the
    // point moved half the width along the piece's left normal and against it
    // (the point alone when the width is 0). One point every 4 m at most: for
    // lines on the map.
    static std::vector<PlanPoint> check_points(std::span<const PlanPoint> line, double width = 0.0);

    // The polyline with extra points so that no piece is longer than step.
    // A line of fewer than two points, or a step that is not above 0, comes
    // back unchanged.
    static std::vector<PlanPoint> densify(std::span<const PlanPoint> line, double step);

    // ---- changes
    // Where a generated map puts its water: the river's direction (an index
    // into DIRS) and the signed distance of its middle line from the centre
    // along the direction's left normal, and the lake's centre and radius.
    struct WaterPlan {
        int river_dir = 0;
        double river_offset = 0.0;
        PlanPoint lake_centre{0.0};
        double lake_radius = 0.0;
    };
    // The plan of a map generated from a seed; seed 0 stands for seed 1.
    static WaterPlan water_plan(int64_t seed);

    // A new hilly terrain from a seed; seed 0 stands for seed 1.
    static CityTerrain generate(int64_t seed);
    // Marks the map as not flat and stores the height, in steps of 1/1024 m,
    // at sample (i, j); outside the grid nothing happens. The cache is not
    // updated: call refresh() after a batch of changes.
    void set_sample(int i, int j, double metres);
    // Recomputes the height cache and the water cells from the heights.
    void refresh();
    // Sets the richness of resource layer `layer` in cell (ci, cj); outside
    // the grid or for a layer that does not exist nothing happens.
    void set_resource(int layer, int ci, int cj, uint8_t value);
    // Land purchase: the tile becomes owned. Outside the grid nothing happens.
    void set_active(int tx, int ty);

    // ---- save section "terrain"
    Json to_save() const;
    // Nothing when the section is damaged.
    static std::unique_ptr<CityTerrain> from_save(const Json& d);
    // Takes over another terrain whole (a loaded one).
    void load_from(const CityTerrain& other) { *this = other; }
    // A new flat map with only the centre tile owned.
    void clear() { *this = CityTerrain{}; }
    static constexpr size_t chunk_size() {
        return CHUNK_MAGIC.size() + (CELLS + 1) * (CELLS + 1) * 4 + CELLS * CELLS * (1 + LAYERS);
    }
    // The raw chunk of one tile: magic, 51 x 51 heights (little-endian int32),
    // then 50 x 50 water bytes and 50 x 50 bytes of each layer. Empty for a
    // tile outside the grid.
    std::vector<uint8_t> chunk_bytes(int tx, int ty) const;

    // The terrain's own integer hash, 0..2^31 - 1.
    static int64_t _hash(int64_t x, int64_t y, int64_t s);

    // What the save reader makes of the "terrain" section: a new flat
    // terrain when the save has none, the loaded one, or the refusal.
    static constexpr std::string_view DAMAGED = "The save's terrain is damaged.";
    static CityTerrainRead read_section(const Json* section);

private:
    // The cell under a point with the point's place in it and its corners.
    struct Spot {
        double fx, fy;
        double h00, h10, h01, h11;
    };
    Spot locate(double x, double y) const;
    void refresh_cache();
    std::shared_ptr<const std::vector<std::string>> packed_chunks() const;
    [[nodiscard]] bool read_chunk(int tx, int ty, std::span<const uint8_t> raw);
    void generate_resources(int64_t s);
    float h(int i, int j) const { return h_[static_cast<size_t>(j) * SIDE + static_cast<size_t>(i)]; }

    int64_t terrain_seed_ = 0;
    bool flat_ = true;
    std::vector<int32_t> heights_;
    std::vector<uint8_t> water_;
    std::vector<uint8_t> resources_;
    std::array<uint8_t, TILES * TILES> active_{};
    std::vector<float> h_;
    // The saved form of the 25 chunks (Base64 of deflate), made on the first
    // save and kept while the heights, water and resources stay as they are.
    // Shared, never changed, by copies of the terrain.
    mutable std::shared_ptr<const std::vector<std::string>> packed_;
};

// The save reader's view of the "terrain" section (CityTerrain::read_section).
struct [[nodiscard]] CityTerrainRead {
    bool ok = false;
    std::string error;  // "The save's terrain is damaged." when refused
    std::unique_ptr<CityTerrain> terrain;
};

}  // namespace quarrow
