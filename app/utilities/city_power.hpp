#pragma once
#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/edit_result.hpp"
#include "app/city/kinds/facility_kind.hpp"
#include "app/city/kinds/zone_kind.hpp"
#include "app/progression/city_progression.hpp"
#include "app/utilities/facility_store.hpp"
#include "app/utilities/row_guess.hpp"
#include "engine/core/signal.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;
class CityBuildings;

// The city's electricity: the power plants and power lines the player
// places (the facility store "power" behind the utility registry), the grid
// solve that decides which buildings get power, the "electricity" coverage
// field that shows it, the POWER check the rest of the city asks, and the
// plants' and lines' upkeep.
//
// The grid is the road network: every road node is a point of it and every
// segment joins its two ends. A plant feeds the grid of the road beside it;
// a line joins whatever its two ends touch (other line ends, plants, roads)
// within LINE_REACH. A building draws from the grid of its access node. A
// grid whose buildings want more than its plants give serves them in a fixed
// order (higher zone priority first, then nearer a plant, then row order)
// until the first that does not fit.
//
// The solve is spread over simulation ticks (never threads): it copies the
// building columns it needs when it starts, so its row numbers stay valid
// while buildings come and go, and its results replace the published ones
// in one step at its end. Power in whole kW; plan metres, +y north. Main
// thread only.
class CityPower final : public FacilityStore {
public:
    using Json = nlohmann::ordered_json;
    using Color = std::uint32_t;  // 0xRRGGBB

    static constexpr std::string_view DATA_PATH = "data/power.json";
    static constexpr std::string_view DATA_FORMAT = "tollmere.quarrow.power";
    static constexpr std::int64_t VERSION = 1;
    static constexpr int LAYOUT = 1;
    static constexpr std::string_view PREFIX = "power";
    static constexpr std::string_view LINE_KIND = "power.line";
    static constexpr std::string_view REQUIRED_KEY = "utility.power";
    static constexpr double PLANT_REACH = 30.0;
    static constexpr double PLANT_SETBACK = 2.0;
    static constexpr std::string_view NO_ROAD = "build it next to a road";
    static constexpr double LINE_REACH = 12.0;
    static constexpr std::int64_t SOLVE_EVERY = 16;
    static constexpr std::int64_t SOLVE_SLICE = 256;
    static constexpr double PYLON_STEP = 40.0;
    static constexpr double PYLON_HEIGHT = 12.0;
    static constexpr std::string_view FIELD = "electricity";
    static constexpr std::int32_t FIELD_ON = 1000;
    static constexpr std::int32_t FIELD_OFF = 250;
    static constexpr double FIELD_RADIUS = 8.0;
    static constexpr std::size_t ROW_SLICE = 2048;
    static constexpr std::size_t DRAW_SLICE = 1536;
    // The sort key of a short grid: bits 0-20 a building's place in its
    // grid, bits 21-50 its whole metres to the nearest plant, bits 52-54
    // its rank.
    static constexpr int KEY_ROW_BITS = 21;
    static constexpr std::uint64_t KEY_ROWS = std::uint64_t{1} << KEY_ROW_BITS;
    static constexpr std::uint64_t KEY_FAR = (std::uint64_t{1} << 30) - 1;
    // Figures of the data are held far inside 64 bits before they are cut.
    static constexpr double NUMBER_BOUND = 1.0e12;
    static constexpr Color DEFAULT_COLOR = 0x888888;
    static constexpr Color LINE_COLOR = 0x444444;
    static constexpr std::string_view DAMAGED = "The save's power plants are damaged.";

    // One plant type of the data file, in file order.
    struct Type {
        std::string id;  // "power." and the data id
        std::string name;
        std::string short_name;
        std::int64_t output = 0;  // kW
        std::int64_t cost = 0;
        double upkeep = 0.0;  // dollars a tick
        std::int64_t air = 0;
        std::int64_t ground = 0;
        std::int64_t noise = 0;
        glm::dvec2 size{10.0, 10.0};  // frontage, depth
        double height = 0.0;
        Color color = DEFAULT_COLOR;
        std::string unlock;
    };

    struct LineKind {
        std::string name = "Power line";
        std::string short_name = "Line";
        double cost_per_m = 0.0;
        double upkeep_per_m = 0.0;
        Color color = LINE_COLOR;
        std::string unlock;
    };

    // One grid of the last solve; the buildings no plant reaches are summed
    // in a last one without supply or plants.
    struct Grid {
        std::int64_t supply = 0;
        std::int64_t demand = 0;
        std::int64_t served = 0;
        std::int64_t buildings = 0;
        std::int64_t unpowered = 0;
        std::int64_t plants = 0;
        bool operator==(const Grid&) const = default;
    };

    struct Totals {
        std::int64_t supply = 0;
        std::int64_t demand = 0;
        std::int64_t served = 0;
        std::int64_t buildings = 0;
        std::int64_t unpowered = 0;
        bool operator==(const Totals&) const = default;
    };

    // Where a plant tapped at a point would stand.
    struct Spot {
        glm::dvec2 centre{0.0};
        glm::dvec2 front{0.0, 1.0};  // towards its road
        bool road = false;
    };

    // With an empty record the data file stands in.
    explicit CityPower(const Json& data = Json());
    ~CityPower() override;
    CityPower(const CityPower&) = delete;
    CityPower& operator=(const CityPower&) = delete;

    // ---- data
    // The data file, read and checked once a run; a damaged one is reported
    // and the empty data stands in.
    static const Json& default_data();
    static Json empty_data();
    // Reads the data from text as default_data reads the file (reports it).
    static Json parse_data(std::string_view text, std::string_view path);
    // "" for good data, else the first reason met.
    static std::string check_data(const Json& d);
    // Rebuilds the types, the line kind, the demand and the priorities; the
    // plants and lines stay.
    void set_data(const Json& d);

    // The facility store "power", the POWER check, the budget line "power"
    // and the listeners that mark the grid dirty.
    void bind(City& city);
    void mark_dirty() { dirty_ = true; }

    // ---- the facility store (the registry emits facilities_changed)
    std::vector<FacilityKind> kinds() const override;
    std::int32_t type_index(std::string_view kind_id) const;
    Spot spot(const City& city, std::string_view kind_id, glm::dvec2 p) const;
    std::string can_place(const City& city, std::string_view kind_id, glm::dvec2 p) const override;
    Placed place(City& city, std::string_view kind_id, glm::dvec2 p) override;
    Placed place_line(City& city, std::string_view kind_id, glm::dvec2 a, glm::dvec2 b) override;
    Pick pick_at(const City& city, glm::dvec2 p, double radius) const override;
    EditResult remove_at(City& city, glm::dvec2 p, double radius) override;
    std::vector<Footprint> footprints() const override;
    void field_sources(City& city) override;
    std::any snapshot() const override;
    void restore(const std::any& snapshot) override;
    // Stores a plant with no check and no signal.
    std::int64_t add_plant(std::int32_t type, glm::dvec2 centre, glm::dvec2 front);
    // Stores a line with no check and no signal.
    std::int64_t add_line(glm::dvec2 a, glm::dvec2 b);
    // The pylons standing along a line from a to b: max(1, ceil(length /
    // PYLON_STEP)) + 1 of them, evenly spaced, both ends included.
    static std::vector<glm::dvec2> pylons(glm::dvec2 a, glm::dvec2 b);

    // ---- utility, demand and budget
    // Whether buildings need power: once "utility.power" is unlocked.
    static bool required(const City& city);
    bool has_power(const City& city, BuildingId building) const;
    bool powered(BuildingId building) const;
    std::int64_t supply() const;
    std::int64_t building_demand(const CityBuildings& buildings, std::int32_t row) const;
    std::int64_t demand_of(std::int32_t homes, std::int32_t jobs, Zone zone) const;
    double upkeep(const City* city = nullptr) const;
    Totals totals() const;
    const std::vector<Grid>& grids() const { return grids_; }

    // ---- the solve
    // Runs solve work when it is due; true when it did some.
    bool tick(City& city);
    static std::int64_t interval(const City& city);
    bool solving() const { return job_ != nullptr; }
    // Starts a solve and runs it whole (a solve under way is dropped).
    void solve(City& city);
    std::int64_t solves() const { return solves_; }
    bool dirty() const { return dirty_; }
    // A building's key in a short grid, or nothing (a failed check in a
    // checked build) for a place the key cannot hold.
    static std::optional<std::uint64_t> sort_key(std::int32_t priority, double distance, std::uint64_t place);
    // After every completed solve.
    engine::Signal<> solved;

    // ---- the save section "power"
    Json to_dict() const;
    // Nothing when the section is damaged; plants of a kind the data no
    // longer has are dropped with a warning.
    static std::unique_ptr<CityPower> from_dict(const Json& d);
    // Takes the plants, lines and next id of another store; the grid is dirty.
    void load_from(const CityPower& other);
    void clear();

    // ---- the stored facilities, in placement order
    std::vector<std::int64_t> plant_ids;
    std::vector<std::int32_t> plant_type;
    std::vector<glm::dvec2> plant_centre;
    std::vector<glm::dvec2> plant_front;
    std::vector<std::int64_t> line_ids;
    std::vector<glm::dvec2> line_a;
    std::vector<glm::dvec2> line_b;
    std::int64_t next_id = 1;

    // ---- the data
    std::vector<Type> types;
    std::optional<LineKind> line_kind;
    double per_home = 1.0;
    std::array<float, 4> per_job{0.0F, 0.0F, 1.0F, 2.0F};
    std::array<std::int32_t, 4> priority{0, 2, 1, 0};

private:
    struct Job;
    // Reads a section's rows against this store's kinds; false when damaged.
    bool read_rows(const Json& d, CityPower& into) const;
    // Copies the rows of `from`, whose plant kinds index the types of `kinds_of`.
    void take_rows(const CityPower& from, const CityPower& kinds_of);
    void start(City& city);
    void step(City& city, bool whole);
    void phase_grids(City& city);
    void phase_rows(City& city, std::size_t end);
    void phase_serve(City& city);
    void phase_draw(City& city, std::size_t end);
    // Puts the last painting back when it holds only discs this solve draws
    // (with the same plants) and marks the discs it lacks; false, with
    // nothing done, when it does not.
    bool start_from_drawn(City& city);
    // Empties the field and draws the plants recorded at the serve.
    void draw_plants(City& city);
    // The node the road nearest to p within reach starts at; none for none.
    static knotwork::NodeId road_node(const City& city, glm::dvec2 p, double reach);
    // The first plant whose box overlaps the square of side radius around p.
    std::optional<std::size_t> plant_at(glm::dvec2 p, double radius) const;
    // The line nearest to p within radius.
    std::optional<std::size_t> line_at(glm::dvec2 p, double radius) const;
    void erase_plant(std::size_t r);
    void erase_line(std::size_t r);

    // The last solve's buildings in its row order, whether each got power,
    // and their rows by id.
    std::vector<BuildingId> solved_ids_;
    std::vector<std::uint8_t> solved_on_;
    absl::flat_hash_map<std::int64_t, std::int32_t> solved_rows_;
    // The solve's rows the check was last asked for.
    mutable RowGuess checked_;
    std::vector<Grid> grids_;
    bool dirty_ = true;
    bool solved_once_ = false;
    std::int64_t solves_ = 0;
    std::unique_ptr<Job> job_;
    struct Drawn;
    std::unique_ptr<Drawn> drawn_;
    std::vector<engine::ScopedConnection> connections_;
    // required(), kept for the check asked for every building.
    mutable CityProgression::Memo required_;
};

}  // namespace quarrow
