#include "app/city/city_sim.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/city/city.hpp"
#include "app/city/city_budget_hook.hpp"
#include "app/city/city_goods_hook.hpp"
#include "app/city/city_parking_hook.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/core/clock.hpp"

namespace quarrow {

CitySim::CitySim(City& c, MicroClock clock)
    : city(c),
      budget(&CityBudgetHook::neutral()),
      goods(&CityGoodsHook::supplied()),
      parking(&CityParkingHook::no_losses()),
      clock_(std::move(clock)) {
    phase_ms_.fill(1.0);
    // The level service hooks (utilities, services, commerce) join the
    // building levels when those are built.
    on_changed_ = city.changed.connect_scoped([this] { mark_sources_dirty(); });
    on_buildings_ = city.buildings_changed.connect_scoped([this] { mark_sources_dirty(); });
    // (The utility registry's facilities_changed joins these when it is built.)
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
    if (finished >= cap) acc_ = std::min(acc_, STEP);
    return finished;
}

void CitySim::tick() {
    finish_tick();
    phase_ = 0;
    run_phases(false, 0, 0.0);
}

int CitySim::advance(double delta) {
    if (paused()) return 0;
    acc_ += delta * speed;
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

bool CitySim::run_phases(bool budgeted, std::int64_t frame_start, double budget_ms) {
    while (phase_ >= 0) {
        if (budgeted) {
            const double used = static_cast<double>(now() - frame_start) / 1000.0;
            const double total = std::accumulate(phase_ms_.begin(), phase_ms_.end(), 0.0);
            const double done = std::accumulate(phase_ms_.begin(), phase_ms_.begin() + phase_, 0.0);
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
    double& estimate = phase_ms_[static_cast<std::size_t>(p)];
    estimate += (ms - estimate) * LEARN;
    phase_ = p + 1 < PHASES ? p + 1 : -1;
}

void CitySim::phase_work(int p) {
    switch (p) {
        case 0:
            ++city.tick_count;
            // Growth and construction sites fill this phase when they are built.
            break;
        case 1:
            // Water and sewage, then the building-level pass, when they are built.
            break;
        case 2:
            if (city.outside_node() != 0) {
                city.move_ins.step(city);
                city.households.migrate();
                city.outside.trade(city);
            }
            city.households.step();
            break;
        case 3:  // garbage, when it is built
        case 4:  // decline and abandonment
        case 5:  // power
        case 6:  // service load
        case 7:  // household cohorts
        case 8:  // the service parts, police among them
        case 9:  // fires
        case 10:  // health
            break;
        case 11:
            collect();
            // (The milestone check joins here when milestones are built.)
            if (city.tick_count % MONTH_TICKS == 0) budget->end_month(city);
            break;
        case 12:
            // A new assignment (or one run at once) moves the noise sources.
            if (flows != nullptr && flows->tick()) mark_sources_dirty();
            break;
        case 13:  // goods deliveries, when they are built
            break;
        case 14:
            step_fields();
            break;
        case 15:  // statistics, when they are built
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

double CitySim::tick_alpha() const { return std::clamp(acc_ / STEP, 0.0, 1.0); }

CitySim::Settled CitySim::settle() {
    finish_tick();
    return Settled{carry_, city.tick_count};
}

void CitySim::reset(double carry) {
    carry_ = std::isfinite(carry) ? carry - std::floor(carry) : 0.0;
    if (!(carry_ >= 0.0 && carry_ < 1.0)) carry_ = 0.0;  // a tiny negative rounds up to 1.0
    acc_ = 0.0;
    phase_ = -1;
    last_income = 0.0;
    sources_dirty_ = true;
}

// ---------------------------------------------------------------- money, fields, commerce

void CitySim::collect() {
    last_income = budget->collect_lines(city);
    const double due = carry_ + last_income;
    const double whole = std::floor(due);
    carry_ = due - whole;
    if (!(carry_ >= 0.0 && carry_ < 1.0)) carry_ = 0.0;  // a net that is not finite pays nothing
    if (std::isfinite(whole)) city.add_money(static_cast<std::int64_t>(std::clamp(whole, -9.0e18, 9.0e18)));
}

double CitySim::income() const { return budget->net(city); }

void CitySim::step_fields() {
    // The garbage's and services' own sources-dirty flags join this one when
    // those models are built; the environment fields give the diffusing list
    // and take their turns here (list[tick_count mod its length]).
    if (sources_dirty_) sources_dirty_ = false;
}

double CitySim::commerce_service(City& c, std::int32_t row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= c.buildings.count()) return 1.0;
    if (c.buildings.zone[static_cast<std::size_t>(row)] != City::COMMERCIAL) return 1.0;
    const std::int64_t node = c.building_node(c.buildings.ids[static_cast<std::size_t>(row)]);
    return std::min(goods->supply_at(node), parking->ratio_at(node));
}

}  // namespace quarrow
