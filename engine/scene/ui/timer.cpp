/*
 * Counts down by the frame time passed to process and emits timeout when the time runs out, then
 * stops or begins a new period.
 */
#include "engine/scene/ui/timer.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

Timer::Timer(std::string name, double wait_time, bool one_shot)
    : Node(std::move(name)), wait_time_(std::max(0.001, wait_time)), one_shot_(one_shot) {}

void Timer::set_wait_time(double seconds) {
    if (std::isfinite(seconds)) wait_time_ = std::max(0.001, seconds);
}

// Zero, negative or non-finite seconds keep the current wait time; a running timer starts over.
void Timer::start(double seconds) {
    if (seconds > 0.0 && std::isfinite(seconds)) wait_time_ = seconds;
    left_ = wait_time_;
    stopped_ = false;
}

void Timer::stop() { stopped_ = true; }

void Timer::enter_tree() {
    if (autostart && stopped_) start();
}

void Timer::process(double delta) {
    if (stopped_ || !(delta > 0.0)) return;
    left_ -= delta;
    if (left_ > 0.0) return;
    if (one_shot_) {
        stopped_ = true;
    } else {
        // A long frame does not fire twice; the next period starts from now.
        left_ = wait_time_;
    }
    // Emitted after the state is updated, so a handler's own start or stop takes effect.
    timeout.emit();
}

}  // namespace engine::ui
