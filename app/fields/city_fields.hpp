#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json_fwd.hpp>

#include "app/city/city_part.hpp"
#include "app/fields/building_feeds.hpp"
#include "app/fields/line_cells.hpp"
#include "engine/core/signal.hpp"

namespace quarrow {

// The city's map-wide scalar fields (pollution, noise, land value, crime,
// coverage of services, ...) on one square grid of SIZE x SIZE cells of CELL
// metres centred on the map origin. Values are whole numbers 0..MAX.
//
// A DIFFUSE field spreads to its four neighbours, decays, is lowered by the
// fields named as its sinks and is fed at every step from its source grid;
// it changes only when it is stepped. A COVERAGE field shows a painted source
// grid unchanged; it changes only when its owner shows the painting.
//
// Every grid is stored as STRIDE x STRIDE signed 32-bit numbers, south row
// first, with a border one cell wide that always holds 0, so the five-point
// stencil needs no bounds tests. Each grid has one flag per CHUNK x CHUNK
// chunk: 0 promises the chunk holds only zeros, 1 promises nothing. A step
// computes only the chunks next to live values or live sources and swaps its
// two value buffers, so it allocates nothing.
//
// Plan points outside the grid read 0 and take no source or paint. The
// city's fields join its parts for emptying. Main thread only.
class CityFields : public CityPart {
public:
    enum Kind : int { DIFFUSE = 0, COVERAGE = 1 };

    static constexpr int LAYOUT = 1;  // the "fields" section has no layout key yet
    static constexpr double CELL = 16.0;
    static constexpr int SIZE = 128;
    static constexpr int CHUNK = 16;
    static constexpr int CHUNKS = SIZE / CHUNK;          // along each side
    static constexpr int CHUNK_COUNT = CHUNKS * CHUNKS;  // 64
    static constexpr int STRIDE = SIZE + 2;
    static constexpr int STORED = STRIDE * STRIDE;
    static constexpr std::int32_t MAX = 65535;
    static constexpr double ORIGIN = -SIZE * CELL / 2.0;  // west and south edge, plan metres
    static constexpr int MAX_SINKS = 4;
    static constexpr int MAX_RATE = 64;
    static constexpr int MAX_DECAY = 256;
    static constexpr double DEFAULT_FLOOR = 0.03;
    // Most points one piece of a line source is split into: a piece of some
    // 16,000 km; a longer one is spread over this many points.
    static constexpr std::int64_t MAX_LINE_POINTS = std::int64_t{1} << 22;
    // Bytes of one chunk in the save: 256 unsigned 16-bit numbers.
    static constexpr std::size_t CHUNK_BYTES = static_cast<std::size_t>(CHUNK * CHUNK) * 2;
    static constexpr std::string_view DAMAGED = "The save's fields are damaged.";

    using Json = nlohmann::ordered_json;
    using Grid = std::vector<std::int32_t>;  // STORED values
    using Flags = std::array<std::uint8_t, CHUNK_COUNT>;
    using Cell = glm::ivec2;
    using Color = std::uint32_t;  // 0xRRGGBB

    struct Sink {
        int field = 0;
        int weight = 0;
    };
    struct Def {
        std::string name;
        std::string label;
        Kind kind = DIFFUSE;
        int rate = 0;
        int decay = 0;
        std::vector<Sink> sinks;
        std::int32_t scale = MAX;
        std::array<Color, 3> colors{0xffffff, 0xffa500, 0xff0000};
        double floor = DEFAULT_FLOOR;
    };
    struct SourcesSnapshot {
        Grid sources;
        Flags flags{};
    };
    // What decode found in a sound "fields" section.
    struct Decoded {
        struct Entry {
            std::vector<int> chunks;
            std::vector<std::uint8_t> bytes;  // CHUNK_BYTES per listed chunk
        };
        bool same_grid = true;
        std::map<int, Entry> values;  // by field index
    };

    CityFields() = default;
    CityFields(const CityFields&) = delete;
    CityFields& operator=(const CityFields&) = delete;
    CityFields(CityFields&&) = default;
    CityFields& operator=(CityFields&&) = default;

    // The standard fields of a city, in their fixed index order.
    static CityFields standard();
    void add_standard();

    // Appends a field with zeroed grids and flags; answers its index, or -1
    // with nothing added for a name already in use or empty, a rate outside
    // 0..MAX_RATE, a decay outside 0..MAX_DECAY, more than MAX_SINKS sinks or
    // a sink that names no earlier field.
    int add_field(std::string_view name, std::string_view label, Kind kind, int rate = 0, int decay = 0,
                  std::span<const Sink> sinks = {}, std::int32_t scale = MAX,
                  std::array<Color, 3> colors = {0xffffff, 0xffa500, 0xff0000});

    int count() const { return static_cast<int>(fields_.size()); }
    // -1 when no field has the name.
    int index(std::string_view name) const;
    const Def& def(int i) const { return fields_[static_cast<std::size_t>(i)].def; }
    // Sets the overlay floor of a field (0..1).
    void set_floor(int i, double floor);
    // Indexes of the DIFFUSE fields, ascending.
    const std::vector<std::int32_t>& diffusing() const { return diffusing_; }
    std::int64_t steps(int i) const { return fields_[static_cast<std::size_t>(i)].steps; }

    // ---- reading
    std::int32_t value(int i, glm::dvec2 p) const;
    std::int32_t value_at_cell(int i, Cell c) const;
    // value / scale, clamped to 0..1.
    double level(int i, glm::dvec2 p) const;
    double level_at_cell(int i, Cell c) const;
    std::int64_t total(int i) const;
    const Grid& values(int i) const { return fields_[static_cast<std::size_t>(i)].current; }
    const Grid& sources(int i) const { return fields_[static_cast<std::size_t>(i)].sources; }
    const Flags& value_flags(int i) const { return fields_[static_cast<std::size_t>(i)].current_flags; }
    const Flags& source_flags(int i) const { return fields_[static_cast<std::size_t>(i)].source_flags; }
    // True when no DIFFUSE field has a current chunk flag set.
    bool is_empty() const;

    // ---- cells
    // A point far outside (or not a number) gives a cell just outside the grid.
    [[gnu::always_inline]] static Cell cell_of(glm::dvec2 p) {
        const auto axis = [](double v) {
            const double c = (v - ORIGIN) / CELL;
            if (!(c >= -1.0)) return -1;  // NaN too
            if (c >= SIZE) return SIZE;
            // The floor of c, without a library call: truncation is exact
            // here, one too high for a negative fraction.
            const int k = static_cast<int>(c);
            return static_cast<double>(k) > c ? k - 1 : k;
        };
        return {axis(p.x), axis(p.y)};
    }
    static glm::dvec2 cell_centre(Cell c);
    static bool in_grid(Cell c) { return c.x >= 0 && c.x < SIZE && c.y >= 0 && c.y < SIZE; }
    static int at(Cell c) { return (c.y + 1) * STRIDE + c.x + 1; }
    static int chunk_of(Cell c) { return (c.y / CHUNK) * CHUNKS + c.x / CHUNK; }

    // ---- sources of DIFFUSE fields
    void clear_sources(int i, bool sync = true);
    SourcesSnapshot sources_snapshot(int i) const;
    void set_sources(int i, const SourcesSnapshot& snapshot);
    // Adds amount to the source of p's cell (clamped to -MAX..MAX); nothing
    // for 0, for a point outside the grid or when the source mask leaves i out.
    void add_source(int i, glm::dvec2 p, std::int64_t amount);
    // Spreads per_metre along every piece of the polyline in points at most
    // 4 m apart.
    void add_line_source(int i, std::span<const glm::dvec2> line, double per_metre);
    // The same for line k of `cells`, whose points' cells are known.
    void add_line_cells(int i, const LineCells& cells, std::size_t k, double per_metre);
    // False when the source mask leaves field i out (or there is no field i).
    bool takes_sources(int i) const;

    // ---- painting of COVERAGE fields (the source mask does not apply)
    // Cones of the given radius: points from .. to - 1 (to < 0: all). Each
    // cell keeps the largest value painted on it. Does not show.
    void add_coverages(int i, std::span<const glm::dvec2> points, std::span<const std::int32_t> strengths,
                       double radius, int from = 0, int to = -1);
    void add_coverage(int i, glm::dvec2 p, double radius, std::int32_t strength, bool sync = true);
    // The cells a cone of the radius at p may paint, lo..hi clipped to the
    // grid (lo > hi when it misses the grid).
    static std::pair<Cell, Cell> cone_cells(glm::dvec2 p, double radius);
    // Paints the cells of each box lo..hi of a COVERAGE field again from
    // the given cones and shows them, with one signal: where the points
    // are every cone of the painting whose cells meet a box, the field
    // ends as clear_sources, add_coverages of them all and sync_coverage
    // would leave it, chunk flags included.
    void repaint_coverages(int i, std::span<const std::pair<Cell, Cell>> boxes, std::span<const glm::dvec2> points,
                           std::span<const std::int32_t> strengths, double radius);
    // Flat discs; a disc always marks its own cell. Does not show.
    void stamps(int i, std::span<const glm::dvec2> points, std::span<const std::int32_t> values, double radius);
    void stamp(int i, glm::dvec2 p, double radius, std::int32_t value);
    // A COVERAGE field's painting becomes its values.
    void sync_coverage(int i);

    // ---- stepping and life
    // One diffusion step of a DIFFUSE field (nothing for a COVERAGE one);
    // full computes every chunk whatever the flags say.
    void step(int i, bool full = false);
    // Zeroes every field's values, spare buffers and step counts; COVERAGE
    // fields then show their sources. Sources stay.
    void clear();
    void clear(City&) override { clear(); }

    // ---- the save section "fields"
    Json to_dict() const;
    // Checks a section against the fields of `into`; changes nothing.
    // Nothing when the section is damaged.
    static std::optional<Decoded> decode(const Json& d, const CityFields& into);
    void load_decoded(const Decoded& r);

    // ---- state kept here for the field sources
    bool native = true;
    // Field index -> (key of what the sources were painted from, the sources).
    std::map<int, std::pair<std::uint64_t, SourcesSnapshot>> source_cache;
    // Where the roads' line sources fall, for the roads' hash in its key.
    LineCells road_cells;
    // The buildings that feed the sources, followed through their edits.
    BuildingFeeds building_feeds;
    // One byte a field; empty means every field takes sources.
    std::vector<std::uint8_t> source_mask;

    // The values of field i changed; -1 for all fields.
    engine::Signal<int> changed;

private:
    struct Field {
        Def def;
        Grid current;
        Grid spare;
        Grid sources;
        Flags current_flags{};
        Flags spare_flags{};
        Flags source_flags{};
        std::int64_t steps = 0;
        // Every source lies in -MAX..MAX (adding and painting keep it so;
        // a snapshot set back is checked); every current value does (a
        // DIFFUSE field's are 0..MAX, a COVERAGE field's show its sources).
        bool sources_bounded = true;
        bool current_bounded = true;
    };
    Field& field(int i) { return fields_[static_cast<std::size_t>(i)]; }
    const Field& field(int i) const { return fields_[static_cast<std::size_t>(i)]; }
    bool valid(int i) const { return i >= 0 && i < count(); }
    // clear() without the signal.
    void reset_values();
    // add_coverages' cones from .. end - 1, on the cells within clip alone.
    static void paint_cones(Field& f, std::span<const glm::dvec2> points, std::span<const std::int32_t> strengths,
                            double radius, int from, int end, std::pair<Cell, Cell> clip);
    // add_source once the field is known to take sources and amount is not 0.
    static void add_source_at(Field& f, glm::dvec2 p, std::int64_t amount);

    std::vector<Field> fields_;
    std::vector<std::int32_t> diffusing_;
};

}  // namespace quarrow
