#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "app/city/city.hpp"
#include "app/economy/city_budget_link.hpp"
#include "app/economy/city_demand.hpp"
#include "app/economy/city_levels.hpp"
#include "engine/core/signal.hpp"

namespace engine {
class Rng;
}

namespace quarrow {

class CityBudgetHook;
class CityFlows;
class CityGoodsHook;
class CityParkingHook;

// The simulation's clock and main loop. Game time advances in fixed ticks of
// STEP game seconds; a tick is sixteen phases that always run in the same
// order, each calling one or a few models of the city:
//
//    0 the tick count, growth           8 service parts (police among them)
//    1 water, building levels           9 fires
//    2 move-ins, migration and trade   10 health
//      (with an outside connection),   11 money, milestones, month end
//      then job matching               12 traffic flows
//    3 garbage                         13 goods deliveries
//    4 decline                         14 one environment field
//    5 power                           15 statistics
//    6 service load
//    7 household cohorts
//
// A tick need not finish within one frame: run_frame spreads the phases over
// frames so that the simulation takes about budget_ms of a frame while it
// keeps pace with game time (phase running times are learned), and ignores
// the budget while it is behind. At most MAX_STEPS x speed ticks run in one
// frame; game time owed beyond one tick after that is dropped.
//
// Money moves in whole dollars: each tick's net is added to the carry, whose
// whole dollars go into the city and whose fraction (in [0, 1)) waits.
//
// A save is prepared only between ticks: the clock's saved state (the carry)
// is handed out by settle() alone, which first finishes the tick under way.
// So a save can never hold a tick half run (whose month end, after the load
// has reset the clock, would never come).
//
// Main thread only. Phases are timed with an injectable monotonic
// microsecond clock (the engine's by default), so tests drive time.
class CitySim {
public:
    static constexpr int MAX_SPEED = 3;
    static constexpr double STEP = 0.25;  // game seconds a tick
    static constexpr int MAX_STEPS = 4;   // ticks a frame at speed 1
    static constexpr int PHASES = 16;
    static constexpr double FRAME_BUDGET_MS = 4.0;
    static constexpr int STYLES = 4;       // building styles drawn by growth
    static constexpr double STOREY = 3.2;  // metres a storey of a home
    // Ticks of a budget month: the month ends in a tick whose count is a multiple.
    static constexpr std::int64_t MONTH_TICKS = CityBudget::MONTH_TICKS;
    // Weight of a new measurement in a phase estimate.
    static constexpr double LEARN = 0.2;

    using MicroClock = std::function<std::int64_t()>;

    // The clock defaults to the engine's monotonic microsecond clock.
    explicit CitySim(City& city, MicroClock clock = {});
    CitySim(const CitySim&) = delete;
    CitySim& operator=(const CitySim&) = delete;

    City& city;
    int speed = 1;
    // Net budget income of the last collected tick, dollars.
    double last_income = 0.0;
    // The models the clock asks: the budget is the city's own (through the
    // link), the goods and parking the city's, unless a test sets others.
    CityBudgetHook* budget;
    const CityGoodsHook* goods;
    const CityParkingHook* parking;
    // Building levels, with the service hooks the clock registers.
    CityLevels levels;
    // The traffic scheduler ticked in phase 12; none until the owner sets it.
    CityFlows* flows = nullptr;

    engine::Signal<int> speed_changed;

    // One frame's share of simulation; answers the ticks finished.
    int run_frame(double delta, double budget_ms = FRAME_BUDGET_MS);
    // Finishes the tick under way, then runs one whole tick, without a budget.
    void tick();
    // The frame step without a budget; answers the whole ticks run.
    int advance(double delta);
    // Runs the rest of the tick under way without a budget.
    void finish_tick();
    bool ticking() const { return phase_ >= 0; }
    // The next phase of the tick under way; -1 between ticks.
    int phase() const { return phase_; }

    void set_speed(int s);
    bool paused() const { return speed == 0; }
    // The share of the next tick's time already owed, 0..1.
    double tick_alpha() const;

    // What a save stores of the clock, taken between two ticks.
    struct Settled {
        double carry = 0.0;  // dollars in [0, 1), saved as "carry" in fixed point
        std::int64_t tick_count = 0;
    };
    // Finishes the tick under way and brings the households up to date (a
    // save writes them as they stand), then answers the clock's saved state.
    Settled settle();
    // A new city or a loaded one: the carry (its fraction in [0, 1); 0 for
    // a number that is not finite), no game time owed, no tick under way, no
    // last income; the field sources are rebuilt. Speed and estimates stay.
    // Then prepares the city (see prepare).
    void reset(double carry = 0.0);
    // Between two ticks: builds now what the next tick would otherwise build
    // on first use, from the city as it stands (the buildings' road nodes,
    // the vacant plots, the services' reach and coverage, the garbage
    // cover). Every value a tick computes stays the same; only when it is
    // built moves. A city made in one go calls it before its first tick, so
    // that the first tick costs what any other does.
    void prepare();

    // Phase 11's money step.
    void collect();
    // The net of the budget's lines now, recording and paying nothing.
    double income() const;
    // Every diffusing field's sources are rebuilt on its next turn.
    void mark_sources_dirty() { sources_dirty_ = true; }
    // What feeds the fields may have moved (buildings, traffic): each field
    // compares the key of its inputs on its next turn and is rebuilt only
    // when the key moved.
    void mark_inputs_moved() { inputs_moved_ = true; }
    bool sources_dirty() const { return sources_dirty_ || inputs_moved_; }
    // Phase 14: one diffusing field's turn (the tick count picks it); its
    // sources are rebuilt first, alone, when a mark since its last turn made
    // them stale.
    void step_fields();
    // The level service hook for commerce: 1.0 for a building row that is no
    // shop, else the smaller of its goods supply and its parking ratio.
    double commerce_service(City& c, std::int32_t row) const;

    // Phase 0's growth step: steps the construction sites, then opens at
    // most one site on a vacant zoned plot whose zone is in demand, with a
    // chance that grows with the zone's demand bar. The wants are the
    // city's demand unless given. Answers the ids of the buildings started.
    std::vector<BuildingId> grow(std::span<const std::int32_t> want = {});
    // A building drawn for a zone and density (LOW, MEDIUM, HIGH).
    static City::BuildingOrder draw_building(City::Zone zone, engine::Rng& rng, City::Density density = City::LOW);
    // The city's wants by zone, with this clock's budget and parking.
    CityDemand::Wants demand() const;

    const std::array<double, PHASES>& phase_estimates() const { return phase_ms_; }
    // Each phase's running time when it last ran (ms), measured as the
    // estimates are.
    const std::array<double, PHASES>& phase_last_ms() const { return phase_last_ms_; }
    double accumulator() const { return acc_; }

private:
    std::int64_t now() const;
    // Runs the remaining phases of the tick under way; with a budget it stops
    // before a phase that would overrun it while the tick is on time. True
    // when the tick finished.
    bool run_phases(bool budgeted, std::int64_t frame_start, double budget_ms);
    void run_phase();
    void phase_work(int p);

    CityBudgetLink city_budget_;
    MicroClock clock_;
    double acc_ = 0.0;
    double carry_ = 0.0;
    bool sources_dirty_ = true;
    bool inputs_moved_ = false;
    // Diffusing fields whose sources are still to be rebuilt, and those whose
    // inputs' key is still to be compared with the key they were built from.
    std::vector<std::int32_t> stale_sources_;
    std::vector<std::int32_t> unsure_sources_;
    std::map<std::int32_t, std::uint64_t> source_keys_;
    int phase_ = -1;
    std::array<double, PHASES> phase_ms_{};
    std::array<double, PHASES> phase_last_ms_{};
    engine::ScopedConnection on_changed_;
    engine::ScopedConnection on_buildings_;
    engine::ScopedConnection on_facilities_;
};

}  // namespace quarrow
