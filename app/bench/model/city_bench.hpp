#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/core/rng.hpp"
#include "engine/core/worker_pool.hpp"

namespace quarrow {

// The game's yardstick: builds, without any player input, a complete city of
// a wanted population on the flat map (a grid of roads, zones, buildings
// grown to the population, jobs to match, enough coal power, two bus lines)
// and times what a player pays for on it: the traffic demand and its
// assignment, ticks, frames with the simulation and the traffic running, a
// burst of road edits with their re-routing and a background save, and the
// process's memory. It owns its city, simulation and flows and never touches
// the player's city or save.
//
// The grid: east-west roads every ROW metres and north-south roads every COL
// metres, centred on the map's centre, with SPARE times the blocks the
// buildings need. Its east tenth is industrial, every sixth east-west road a
// shopping street, the rest residential. The coal plants and the bus garage
// stand in a column west of the grid facing it, on plots left unzoned; where
// the grid is too wide for that column to stand on the city's land, the grid
// moves east just far enough.
class CityBench {
    // The pool of the flows' jobs and the burst's save: the caller's, or a
    // one-thread pool of the bench's own (made before the flows).
    std::unique_ptr<engine::WorkerPool> own_pool_;
    engine::WorkerPool* pool_;

public:
    using Json = nlohmann::ordered_json;

    static constexpr double ROW = 50.0;    // metres between east-west roads
    static constexpr double COL = 150.0;   // metres between north-south roads
    static constexpr double PLOTS_PER_BLOCK = 16.0;
    static constexpr double SPARE = 1.25;  // blocks laid out per block needed
    // Homes or jobs of an average building, by zone (none, residential,
    // commercial, industrial).
    static constexpr std::array<double, 4> AVERAGE{0.0, 3.0, 10.0, 13.0};
    static constexpr double WORKERS_PER_HOME = 1.5;
    static constexpr double FILL = 0.85;   // share of a zone's plots expected to be built on
    static constexpr int COMMERCIAL_EVERY = 6;
    static constexpr double INDUSTRIAL_SHARE = 0.1;
    static constexpr std::array<std::int64_t, 3> SIZES{25000, 50000, 100000};
    static constexpr int MIN_COLUMNS = 2;
    static constexpr int MAX_COLUMNS = 13;  // floor(2000 / COL): the flat map is 2000 m across
    static constexpr int MIN_ROWS = 2;
    static constexpr int MAX_ROWS = 40;
    static constexpr int BUSES = 6;         // buses on each of the two lines
    static constexpr double STOP_NEAR = 0.5;  // a stop is put at a road node this close to its point
    static constexpr const char* SCRATCH = "bench-burst.json";
    // The relative gap measure_assign solves to: the yardstick's own, coarser
    // than the game's (CityFlows::TARGET_GAP), which its later assignments
    // keep.
    static constexpr double ASSIGN_GAP = 1e-3;
    // A served city's incinerators take in this many times the waste its
    // buildings make, and it gets one service building of every kind for
    // this many people.
    static constexpr double WASTE_MARGIN = 2.0;
    static constexpr std::int64_t SERVED_PEOPLE = 20000;

    // The stages of generate, in their order, as `timings` keys.
    static constexpr std::array<const char*, 7> STAGES{"roads", "index", "zones", "buildings", "power", "match", "lines"};

    // Threaded flows on the given pool (a one-thread pool of the bench's
    // own without one), set as the simulation's flows.
    explicit CityBench(engine::WorkerPool* pool = nullptr);
    ~CityBench();
    CityBench(const CityBench&) = delete;
    CityBench& operator=(const CityBench&) = delete;

    std::unique_ptr<City> city;
    CitySim sim;
    CityFlows flows;
    // Milliseconds of each stage of the last generate.
    std::map<std::string, double> timings;
    // Homes or jobs per building multiplier, by zone (1.0 where unset).
    std::array<double, 4> density{1.0, 1.0, 1.0, 1.0};
    // When set, generate serves the city as a player serves one of its size,
    // so that it keeps its buildings and grows once the clock runs (without
    // waste collection every building is abandoned two months on): between
    // the zones and the buildings (a stage "services") it places
    // incinerators for WASTE_MARGIN times the waste its buildings will make
    // and one service building of every kind (the bus garage aside) for each
    // SERVED_PEOPLE people, at least one, spread over the grid's blocks,
    // each facing the block's south road, else its west road, through the
    // utility registry's siting checks. Off, the city is the benchmark's.
    bool served = false;
    // What the last served generate placed: "incinerators" and "services",
    // and "refused" (wanted but fitting on neither side of its block).
    const Json& service_counts() const { return service_counts_; }

    // The grid of the last generate (what the tests and the scene read).
    struct Grid {
        int columns = 0;
        int rows = 0;
        double west = 0.0;   // x of the westmost north-south road
        double south = 0.0;  // y of the southmost east-west road
        double width() const { return columns * COL; }
        double height() const { return rows * ROW; }
        double centre_x() const { return west + width() / 2.0; }
    };
    const Grid& grid() const { return grid_; }
    std::int64_t homes_wanted() const { return homes_wanted_; }
    std::int64_t plants() const { return plants_; }
    const std::vector<std::int64_t>& lines() const { return lines_; }

    // Builds the city (see the class comment) and answers its summary.
    Json generate(std::int64_t population, std::int64_t seed = 1);
    // "population", "homes", "jobs", "buildings", "segments", "nodes",
    // "plots", "ms" (the stage timings) and "density" by zone name.
    Json summary();

    // The trip rows built ("demand_ms") and assigned on this thread to
    // ASSIGN_GAP ("assign_ms"), the result adopted as the flows' own; "rows",
    // "routed", "unrouted", "ok", and the "gap" reached in "iterations".
    Json measure_assign();
    // n ticks without starting a traffic assignment.
    Json measure_ticks(int n);
    using FrameHook = std::function<void()>;
    // n frames of the simulation and the flows around a camera; the timing
    // statistics and "vehicles".
    Json measure_frames(int n, double frame_time, glm::dvec2 centre, double distance, const FrameHook& per_frame = {});
    // A burst of road edits (each road removed and laid again), frames until
    // each is re-routed, then a background save to the scratch file, which is
    // deleted after. Its frames leave the flows dirty and give the pool's
    // work the rest of each frame's time (idle), so that a re-route is
    // adopted once it has finished, as between a device's frames. An empty scratch path means SCRATCH in the user-data
    // folder; the player's own save file is never written.
    Json measure_burst(int edits, double frame_time, glm::dvec2 centre, double distance,
                       const FrameHook& per_frame = {}, int max_frames = 240,
                       const std::filesystem::path& scratch = {});

    // "rss_mb", "peak_rss_mb" (0 where the process status file cannot be
    // read) and "static_mb" (the heap in use).
    static Json memory();
    // The same from a process status text (its VmRSS and VmHWM lines).
    static Json memory_from_status(std::string_view status, double static_mb);
    // Milliseconds of a fixed integer workload.
    static double calibrate();
    // Per key of the first run: numbers the median over the runs (an integer
    // where the first run's is), anything else the first run's.
    static Json median_of(std::span<const Json> runs);
    // "mean_ms", "p95_ms" (the element at min(n - 1, floor(0.95 n)) of the
    // sorted list), "max_ms"; all 0 for none.
    static Json stats(std::span<const double> durations_ms);
    // The mean household size of the households' mix: 2.15.
    static double people_per_home();

private:
    // Fills the zone's plots from `start` until `target` homes (residential)
    // or jobs are added; answers the next plot index.
    std::size_t fill(City::Zone zone, std::span<const std::int32_t> plots, std::size_t start, std::int64_t target,
                     engine::Rng& rng);
    void add_power();
    // The stage "services" of a served city, before the buildings go up.
    void add_services(std::int64_t population);
    void add_lines();
    // One frame: the simulation for the frame time, the flows around the
    // camera; `clean` marks the flows clean after the simulation, so that
    // the frame starts no traffic job.
    void frame(double frame_time, glm::dvec2 centre, double distance, const FrameHook& per_frame, bool clean);
    // The rest of a frame that took `frame_ms` of its frame time, which a
    // device showing frames at that rate spends waiting for the next one,
    // given to the pool's work while `busy` answers true (never counted as
    // a frame's time).
    static void idle(double frame_time, double frame_ms, const std::function<bool()>& busy);
    // Where a west-facing column of facilities of the given depth stands:
    // the metres from the west road to the column's centre line.
    double back(double depth) const;

    Grid grid_;
    std::int64_t homes_wanted_ = 0;
    std::int64_t plants_ = 0;
    std::vector<std::int64_t> lines_;
    Json service_counts_ = Json::object();
};

}  // namespace quarrow
