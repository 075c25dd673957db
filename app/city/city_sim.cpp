/*
 * Drives the city's clock: elapsed time collects in `acc_`, is spent in ticks of length STEP, and
 * each tick runs as a row of phases that may spread over several frames. `phase_` is the next
 * phase to run, or -1 between ticks. `run_frame` can pause between phases to respect a time
 * budget, while `tick`, `advance` and `settle` first complete a tick left half done, so two ticks
 * do not mix. The phases step the city's systems in a fixed order, among them growth, money and
 * the diffusing fields, and share state through the city.
 */
#include "app/city/city_sim.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/city/city.hpp"
#include "app/city/hooks/city_budget_hook.hpp"
#include "app/city/hooks/city_goods_hook.hpp"
#include "app/city/hooks/city_parking_hook.hpp"
#include "app/city/city_plots.hpp"
#include "app/fields/city_field_sources.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {

CitySim::CitySim(City& c, MicroClock clock)
    : city(c),
      budget(&city_budget_),
      goods(&c.goods),
      parking(&c.parking),
      city_budget_(c),
      clock_(std::move(clock)) {
    // No phase has been measured yet, so each starts with an estimate of 1 ms, which `run_phase`
    // then corrects.
    phase_ms_.fill(1.0);
    // The level service hooks: the utility registry's first (a building that
    // lacks a registered utility scores nothing), the services' parts next,
    // then commerce.
    levels.service_hooks.push_back([](City& c, std::int32_t row) {
        return c.utilities.level_service(c, c.buildings.ids[static_cast<std::size_t>(row)]);
    });
    levels.service_hooks.push_back([](City& c, std::int32_t row) { return c.services.level_service(c, row); });
    levels.service_hooks.push_back([this](City& c, std::int32_t row) { return commerce_service(c, row); });
    // The handles are kept as members because the callbacks capture `this`.
    on_changed_ = city.changed.connect_scoped([this] { mark_sources_dirty(); });
    on_buildings_ = city.buildings_changed.connect_scoped([this] { mark_inputs_moved(); });
    on_facilities_ = city.utilities.facilities_changed.connect_scoped([this] { mark_sources_dirty(); });
}

std::int64_t CitySim::now() const { return clock_ ? clock_() : engine::Clock::monotonic_usec(); }

// ---------------------------------------------------------------- frames

int CitySim::run_frame(double delta, double budget_ms) {
    if (paused()) return 0;
    const std::int64_t start = now();
    acc_ += delta * speed;
    const int cap = MAX_STEPS * speed;
    int finished = 0;
    while (finished < cap) {
        if (phase_ < 0) {
            if (acc_ < STEP) break;
            acc_ -= STEP;
            phase_ = 0;
        }
        // With another whole tick already owed the clock is behind: no budget.
        if (!run_phases(acc_ < STEP, start, budget_ms)) break;
        ++finished;
    }
    // Having hit the cap, the backlog is cut to one step: five steps still owed become one. The
    // city then runs slower than asked instead of chasing a debt that grows with each slow frame.
    if (finished >= cap) acc_ = std::min(acc_, STEP);
    return finished;
}

// Runs one whole tick outside the clock: it ignores pause and leaves `acc_` alone.
void CitySim::tick() {
    finish_tick();
    phase_ = 0;
    run_phases(false, 0, 0.0);
}

int CitySim::advance(double delta) {
    if (paused()) return 0;
    acc_ += delta * speed;
    // Completing the half-done tick is not counted in the return value, and its time was already
    // deducted.
    finish_tick();
    const int cap = MAX_STEPS * speed;
    int ran = 0;
    while (acc_ >= STEP && ran < cap) {
        acc_ -= STEP;
        phase_ = 0;
        run_phases(false, 0, 0.0);
        ++ran;
    }
    if (ran >= cap) acc_ = std::min(acc_, STEP);
    return ran;
}

void CitySim::finish_tick() {
    if (phase_ >= 0) run_phases(false, 0, 0.0);
}

// Returns true once the tick is complete, and false if it stopped with `phase_` at the work still
// to do.
bool CitySim::run_phases(bool budgeted, std::int64_t frame_start, double budget_ms) {
    while (phase_ >= 0) {
        if (budgeted) {
            const double used = static_cast<double>(now() - frame_start) / 1000.0;
            const double total = std::accumulate(phase_ms_.begin(), phase_ms_.end(), 0.0);
            const double done = std::accumulate(phase_ms_.begin(), phase_ms_.begin() + phase_, 0.0);
            // `owed` is how far the clock has moved towards the next tick. If the estimates add up
            // to 16 ms and half a step has passed, 8 ms worth of phases should be done. Short of
            // that, the next phase runs even over budget; at or past it, a phase expected to
            // overrun the budget waits for a later frame.
            const double owed = std::min(1.0, std::max(0.0, acc_ / STEP));
            const bool on_time = done >= total * owed;
            if (on_time && used + phase_ms_[static_cast<std::size_t>(phase_)] > budget_ms) return false;
        }
        run_phase();
    }
    return true;
}

void CitySim::run_phase() {
    const int p = phase_;
    const std::int64_t t0 = now();
    phase_work(p);
    const double ms = static_cast<double>(now() - t0) / 1000.0;
    phase_last_ms_[static_cast<std::size_t>(p)] = ms;
    double& estimate = phase_ms_[static_cast<std::size_t>(p)];
    // Moves the estimate by the share LEARN of the difference, so it follows lasting changes
    // without jumping to a single slow measurement.
    estimate += (ms - estimate) * LEARN;
    phase_ = p + 1 < PHASES ? p + 1 : -1;
}

// The order matters. The tick count rises first, so later phases, such as the choice of field and
// the month's end, see the new number.
void CitySim::phase_work(int p) {
    switch (p) {
        case 0:
            ++city.tick_count;
            grow();
            break;
        case 1:
            city.water.tick(city);
            levels.pass_due(city, *budget, *parking);
            break;
        case 2:
            // Move-ins, migration and trade need a link to the outside; the households' own step
            // runs without one.
            if (city.outside_node()) {
                city.move_ins.step(city);
                city.households.migrate();
                city.outside.trade(city);
            }
            city.households.step();
            break;
        case 3:
            city.garbage.step(city);
            break;
        case 4:
            city.decline.step(city);
            break;
        case 5:
            (void)city.power.tick(city);
            break;
        case 6:
            city.services.step_load(city);
            break;
        case 7:
            city.services.step_cohorts(city);
            break;
        case 8:  // the service parts, police among them
            city.services.step_parts(city);
            break;
        case 9:
            city.fire.step(city);
            break;
        case 10:
            city.health.step(city);
            break;
        case 11:
            // Income is booked before progression is checked and before the month closes, so a
            // month's last tick still belongs to it.
            collect();
            city.progression.check(city);
            if (city.tick_count % MONTH_TICKS == 0) budget->end_month(city);
            break;
        case 12:
            // A new assignment (or one run at once) moves the noise sources.
            if (flows != nullptr && flows->tick()) mark_inputs_moved();
            break;
        case 13:
            city.goods.step(city);
            break;
        case 14:
            step_fields();
            break;
        case 15:
            city.stats.tick(city);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- state

void CitySim::set_speed(int s) {
    s = std::clamp(s, 0, MAX_SPEED);
    if (s == speed) return;
    speed = s;
    speed_changed.emit(speed);
}

// The time owed can exceed one step, hence the clamp.
double CitySim::tick_alpha() const { return std::clamp(acc_ / STEP, 0.0, 1.0); }

// Finishes any half-run tick so that the returned carry and tick count describe a city between
// ticks.
CitySim::Settled CitySim::settle() {
    finish_tick();
    // The households re-sync lazily; a save writes them as every query sees them.
    city.households.ensure();
    return Settled{carry_, city.tick_count};
}

void CitySim::reset(double carry) {
    // Keeps the fraction alone: 2.75 gives 0.75, and -0.25 also gives 0.75. NaN and infinity give
    // 0.
    carry_ = std::isfinite(carry) ? carry - std::floor(carry) : 0.0;
    if (!(carry_ >= 0.0 && carry_ < 1.0)) carry_ = 0.0;  // a tiny negative rounds up to 1.0
    acc_ = 0.0;
    // A tick in progress is dropped, not finished, since its remaining phases belong to the city
    // before the reset.
    phase_ = -1;
    last_income = 0.0;
    sources_dirty_ = true;
    // A new or a loaded city: what its first tick and its first traffic job
    // would build on first use (road searches from every facility, tens of
    // milliseconds in a large city) is built now, before its first frame.
    prepare();
}

void CitySim::prepare() {
    (void)city.building_nodes();
    (void)city.vacant_plots();
    city.services.prepare(city);
    city.garbage.prepare(city);
}

// ---------------------------------------------------------------- money, fields, commerce

void CitySim::collect() {
    last_income = budget->collect_lines(city);
    const double due = carry_ + last_income;
    const double whole = std::floor(due);
    carry_ = due - whole;
    if (!(carry_ >= 0.0 && carry_ < 1.0)) carry_ = 0.0;  // a net that is not finite pays nothing
    // The clamp keeps the value inside the range of a 64-bit integer, where the cast is defined.
    if (std::isfinite(whole)) city.add_money(static_cast<std::int64_t>(std::clamp(whole, -9.0e18, 9.0e18)));
}

double CitySim::income() const { return budget->net(city); }

// Steps one diffusing field per tick, in rotation. Sources to redraw are noted in two lists until
// a field's turn comes: stale ones are redrawn regardless, unsure ones only if the key of their
// inputs has changed.
void CitySim::step_fields() {
    // The garbage sites moved.
    if (city.garbage.sources_dirty) {
        city.garbage.sources_dirty = false;
        sources_dirty_ = true;
    }
    const std::vector<std::int32_t>& list = city.fields.diffusing();
    if (sources_dirty_) {
        sources_dirty_ = false;
        stale_sources_ = list;
    }
    // The services' levels moved the land value they paint, and nothing else.
    if (city.services.sources_dirty) {
        city.services.sources_dirty = false;
        const std::int32_t land = city.fields.index("land_value");
        // The search prevents a duplicate, because `take` erases just one entry and a second would
        // force a needless redraw later. It follows the full marking above, which replaces the
        // list.
        if (land >= 0 && std::find(stale_sources_.begin(), stale_sources_.end(), land) == stale_sources_.end()) {
            stale_sources_.push_back(land);
        }
    }
    if (inputs_moved_) {
        inputs_moved_ = false;
        unsure_sources_ = list;
    }
    // Also guards the remainder below against division by zero.
    if (list.empty()) return;
    // With four fields, tick 10 steps entry 2.
    const std::int32_t i = list[static_cast<std::size_t>(city.tick_count % static_cast<std::int64_t>(list.size()))];
    const auto take = [i](std::vector<std::int32_t>& from) {
        const auto it = std::find(from.begin(), from.end(), i);
        if (it == from.end()) return false;
        from.erase(it);
        return true;
    };
    // Both calls to `take` must run. It is taken here first, and the test below puts the other
    // call before `||`; written the other way round, a stale field would keep its unsure entry.
    const bool stale = take(stale_sources_);
    if (take(unsure_sources_) || stale) {
        // Sources are drawn from their inputs alone: the same key paints the same.
        const std::uint64_t key = CityFieldSources::inputs_key(city, i);
        const auto kept = source_keys_.find(i);
        if (stale || kept == source_keys_.end() || kept->second != key) {
            CityFieldSources::rebuild(city, std::span<const std::int32_t>(&i, 1));
            source_keys_[i] = key;
        }
    }
    // The field diffuses on its turn even when its sources stayed the same.
    city.fields.step(i);
}

// ---------------------------------------------------------------- growth

CityDemand::Wants CitySim::demand() const { return CityDemand::wants(city, *budget, *parking); }

// Starts at most one building per tick and returns its id. An empty `want` means the city's own
// demand is used; a span shorter than the table leaves the remaining entries at zero.
std::vector<BuildingId> CitySim::grow(std::span<const std::int32_t> want) {
    city.construction.step(city);
    std::vector<BuildingId> started;
    // The generator is this tick's own, so what is not drawn below changes
    // no later tick: a city without room or demand skips the shuffle.
    const int limit = std::min(1, city.construction.room(city));
    if (limit == 0) return started;
    CityDemand::Wants wants{};
    if (want.empty()) {
        wants = demand();
    } else {
        std::copy_n(want.begin(), std::min(want.size(), wants.size()), wants.begin());
    }
    if (std::none_of(wants.begin() + 1, wants.end(), [](std::int32_t w) { return w > 0; })) return started;
    std::vector<std::int32_t> plots = city.vacant_plots();
    if (plots.empty()) return started;
    // Seeded from the city and the tick, so the same state at the same tick draws the same
    // results. Adding or reordering draws below changes what a given city grows.
    engine::Rng rng = engine::Rng::from_values({city.growth_seed, city.tick_count});
    // A shuffle from the back; the index is unsigned, so the empty list has to be ruled out above
    // or `size() - 1` would wrap round.
    for (std::size_t i = plots.size() - 1; i >= 1; --i) {
        std::swap(plots[i], plots[static_cast<std::size_t>(rng.range(0, static_cast<std::int64_t>(i)))]);
    }
    const CityDemand::Reals bars = CityDemand::bars(city, wants);
    for (const std::int32_t plot : plots) {
        if (static_cast<int>(started.size()) >= limit) break;
        const City::Zone zone = city.plot_zone(plot);
        if (!city.plot_building(plot).is_none() || zone <= City::NONE || zone > City::INDUSTRIAL) continue;
        const std::size_t z = slot(zone);
        if (wants[z] <= 0) continue;
        const City::Density density = city.plot_density(plot);
        const City::BuildingOrder s = draw_building(zone, rng, density);
        const double chance = CityConstruction::START_CHANCE * std::max(CityConstruction::MIN_PULL, static_cast<double>(bars[z]));
        // A failed roll ends the search for this tick. Trying the next plot instead would make the
        // chance depend on the number of plots: at 0.1 each, fifty plots would start something
        // about 99.5 % of the time.
        if (rng.real() >= chance) break;
        const int ticks = CityConstruction::build_ticks(index(density), rng);
        const BuildingId id = city.add_site(plot, s, ticks);
        if (!id) continue;
        started.push_back(id);
        const std::int64_t lower = zone == City::RESIDENTIAL ? CityDemand::workers_of(s.homes) : s.jobs;
        wants[z] = static_cast<std::int32_t>(std::max<std::int64_t>(INT32_MIN, wants[z] - lower));
    }
    return started;
}

// Draws size, height and capacity from the zone and density. Homes and shop jobs follow from the
// floors: dense housing has 7 to 12 floors of four homes, so 28 to 48.
City::BuildingOrder CitySim::draw_building(City::Zone zone, engine::Rng& rng, City::Density density) {
    constexpr double F = CityPlots::FRONTAGE;
    constexpr double D = CityPlots::DEPTH;
    City::BuildingOrder s;
    const auto floors = [&](int lo, int hi) { return static_cast<int>(rng.range(lo, hi)); };
    const auto style = [&] { return static_cast<int>(rng.range(0, STYLES - 1)); };
    if (zone == City::RESIDENTIAL) {
        if (density == City::HIGH) {
            const int n = floors(7, 12);
            s.size = {F - 2.5, D - 5.0};
            s.style = style();
            s.height = n * STOREY;
            s.homes = n * 4;
            s.yard = 1.5;
        } else if (density == City::MEDIUM) {
            const int n = floors(3, 5);
            s.size.x = F - 3.0;
            s.size.y = D - 6.0 - rng.real(0.0, 2.0);
            s.style = style();
            s.height = n * STOREY;
            s.homes = n * 3;
            s.yard = 2.0;
        } else {
            const int n = floors(1, 2);
            s.size.x = F - 4.0 - rng.real(0.0, 2.0);
            s.size.y = D - 8.0 - rng.real(0.0, 3.0);
            s.style = style();
            s.height = n * STOREY;
            s.homes = n * 2;
            s.yard = 2.5;
        }
        s.jobs = 0;
        return s;
    }
    if (zone == City::COMMERCIAL) {
        struct Row {
            int lo, hi, per_floor;
        };
        constexpr std::array<Row, 3> rows{{{1, 3, 5}, {3, 5, 6}, {6, 10, 7}}};
        // Any density other than medium or high uses the low row, which keeps the index inside the
        // table.
        const Row row = rows[slot(density == City::MEDIUM || density == City::HIGH ? density : City::LOW)];
        const int n = floors(row.lo, row.hi);
        s.size = {F - 2.0, D - 5.0 - rng.real(0.0, 2.0)};
        s.style = style();
        s.height = n * 3.8;
        s.homes = 0;
        s.jobs = n * row.per_floor;
        s.yard = 1.0;
        return s;
    }
    struct Row {
        double low, high;
        int lo, hi;
    };
    constexpr std::array<Row, 3> rows{{{5.0, 8.0, 10, 16}, {8.0, 11.0, 18, 26}, {10.0, 14.0, 28, 40}}};
    const Row row = rows[slot(density == City::MEDIUM || density == City::HIGH ? density : City::LOW)];
    s.size = {F - 1.5, D - 2.5};
    // Industry has no floors: height and jobs are drawn separately, so a taller hall does not mean
    // more jobs.
    s.height = rng.real(row.low, row.high);
    s.style = style();
    s.homes = 0;
    s.jobs = static_cast<std::int32_t>(rng.range(row.lo, row.hi));
    s.yard = 1.0;
    return s;
}

// The scarcer of goods and parking sets the score: 0.9 and 0.4 give 0.4. Rows out of range and
// other zones get 1.0, so this hook does not hold them back.
double CitySim::commerce_service(City& c, std::int32_t row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= c.buildings.count()) return 1.0;
    if (c.buildings.zone[static_cast<std::size_t>(row)] != City::COMMERCIAL) return 1.0;
    const knotwork::NodeId node = c.building_node(c.buildings.ids[static_cast<std::size_t>(row)]);
    return std::min(goods->supply_at(node), parking->ratio_at(node));
}

}  // namespace quarrow
