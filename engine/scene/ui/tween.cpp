/*
 * Builder methods append steps to one list, and step() plays that list group by group, a group
 * being a step plus those after it marked to run with it. Frame time moves the group's clock, and
 * each step's share of its own duration, once eased, goes to its apply function. set_trans(),
 * set_ease() and parallel() only leave settings behind that add() copies into later steps. Control
 * steps keep a raw pointer beside a weak handle, and step() tests the handle before it calls them.
 */
#include "engine/scene/ui/tween.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/scene/ui/control.hpp"

namespace engine::ui {

Tween::Tween(std::weak_ptr<void> bound, bool has_bound) : bound_(std::move(bound)), has_bound_(has_bound) {}

// The reference points into steps_, so it holds only until the next add(). A parallel mark is used
// up by one step, and on an empty list it has no effect.
Tween::Step& Tween::add(double seconds) {
    Step s;
    // Negative, infinite and NaN durations become 0, which completes the step as soon as its group
    // runs.
    s.seconds = std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
    s.trans = trans_;
    s.ease = ease_;
    s.with_previous = next_parallel_ && !steps_.empty();
    next_parallel_ = false;
    steps_.push_back(std::move(s));
    return steps_.back();
}

template <class V, class Get, class Set>
Tween& Tween::control_step(Control& c, V to, double seconds, Get get, Set set) {
    Step& s = add(seconds);
    // start and apply are separate closures, so the start value lives in shared storage that one
    // writes and the other reads.
    auto from = std::make_shared<V>(V(0.0f));
    Control* ctl = &c;
    s.target = c.life();
    s.has_target = true;
    s.start = [ctl, from, get] { *from = get(*ctl); };
    s.apply = [ctl, from, to, set](float k) { set(*ctl, *from + (to - *from) * k); };
    return *this;
}

Tween& Tween::position(Control& c, glm::vec2 to, double seconds) {
    return control_step(
        c, to, seconds, [](const Control& x) { return x.position(); },
        [](Control& x, glm::vec2 v) { x.set_position(v); });
}

Tween& Tween::opacity(Control& c, float to, double seconds) {
    return control_step(
        c, to, seconds, [](const Control& x) { return x.opacity(); }, [](Control& x, float v) { x.set_opacity(v); });
}

Tween& Tween::method(std::function<void(float)> fn, float from, float to, double seconds) {
    Step& s = add(seconds);
    s.apply = [fn = std::move(fn), from, to](float k) {
        if (fn) fn(from + (to - from) * k);
    };
    return *this;
}

Tween& Tween::callback(std::function<void()> fn) {
    Step& s = add(0.0);
    // A callback grouped with a longer step is applied again on each frame of that group; done
    // keeps it to one call.
    s.apply = [fn = std::move(fn), done = false](float k) mutable {
        if (!done && k >= 1.0f && fn) {
            done = true;
            fn();
        }
    };
    return *this;
}

Tween& Tween::interval(double seconds) {
    add(seconds);
    return *this;
}

Tween& Tween::parallel() {
    next_parallel_ = true;
    return *this;
}

Tween& Tween::set_trans(Trans t) {
    trans_ = t;
    return *this;
}

Tween& Tween::set_ease(Ease e) {
    ease_ = e;
    return *this;
}

void Tween::kill() { running_ = false; }

float Tween::ease(float t, Trans trans, Ease e) {
    t = std::clamp(t, 0.0f, 1.0f);
    auto in = [trans](float x) -> float {
        switch (trans) {
            case Trans::Linear: return x;
            case Trans::Sine: return 1.0f - std::cos(x * std::numbers::pi_v<float> * 0.5f);
            case Trans::Quad: return x * x;
            case Trans::Cubic: return x * x * x;
            // The power alone gives about 0.001 at x = 0, so the test makes the curve start at
            // exactly 0.
            case Trans::Expo: return x <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (x - 1.0f));
            case Trans::Back: {
                constexpr float s = 1.70158f;
                return x * x * ((s + 1.0f) * x - s);
            }
        }
        return x;
    };
    if (trans == Trans::Linear) return t;
    switch (e) {
        case Ease::In: return in(t);
        // Out is the in curve turned round: Quad at t = 0.25 gives 1 - 0.75 * 0.75 = 0.4375.
        case Ease::Out: return 1.0f - in(1.0f - t);
        case Ease::InOut:
            return t < 0.5f ? in(t * 2.0f) * 0.5f : 1.0f - in((1.0f - t) * 2.0f) * 0.5f;
    }
    return t;
}

bool Tween::step(double delta) {
    if (!running_) return false;
    // A default weak_ptr also counts as expired, so has_bound_ tells an unbound tween from one
    // whose owner has gone.
    if (has_bound_ && bound_.expired()) {
        running_ = false;
        return false;
    }
    delta = std::max(0.0, std::isfinite(delta) ? delta : 0.0);
    elapsed_ += delta;
    double left = delta;
    // Whole groups may finish within one step.
    for (int guard = 0; guard < 1024; ++guard) {
        if (group_ >= steps_.size()) {
            running_ = false;
            finished.emit();
            return false;
        }
        if (!group_started_) {
            group_end_ = group_ + 1;
            while (group_end_ < steps_.size() && steps_[group_end_].with_previous) ++group_end_;
            // Start values are read only now, after the previous group's last apply, so chained
            // moves of one control go on from where it stands.
            for (std::size_t i = group_; i < group_end_; ++i) {
                if (steps_[i].start && !(steps_[i].has_target && steps_[i].target.expired())) steps_[i].start();
            }
            group_started_ = true;
            group_time_ = 0.0;
        }
        double longest = 0.0;
        for (std::size_t i = group_; i < group_end_; ++i) longest = std::max(longest, steps_[i].seconds);
        // Time a group doesn't need passes to the next: a delta of 0.5 over groups of 0.2 and 1.0
        // leaves the second at 0.3.
        const double used = std::min(left, longest - group_time_);
        group_time_ += used;
        left -= used;
        for (std::size_t i = group_; i < group_end_ && i < steps_.size(); ++i) {
            Step& s = steps_[i];
            if (!s.apply || (s.has_target && s.target.expired())) continue;
            const float t = s.seconds <= 0.0 ? 1.0f : static_cast<float>(std::min(1.0, group_time_ / s.seconds));
            s.apply(ease(t, s.trans, s.ease));
            if (!running_) return false;  // killed by the step
        }
        if (group_time_ + 1e-12 < longest) return true;
        group_ = group_end_;
        group_started_ = false;
        // A timed group waits for the next frame, while a zero-length one runs now. At the end of
        // the list the loop goes round once more to emit finished in this same call.
        if (left <= 0.0 && group_ < steps_.size() && steps_[group_].seconds > 0.0) return true;
    }
    return running_;
}

}  // namespace engine::ui
