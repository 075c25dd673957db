#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/signal.hpp"

namespace engine::ui {

class Control;

// Steps run one after another; steps added with parallel() run together
// with the step before them. Each step takes its start value when it
// starts. A tween bound to a control stops when the control goes.
class Tween {
public:
    enum class Trans : std::uint8_t { Linear, Sine, Quad, Cubic, Expo, Back };
    enum class Ease : std::uint8_t { In, Out, InOut };

    Tween() = default;
    Tween(std::weak_ptr<void> bound, bool has_bound);

    // Moves a control to `to` (its position in its parent).
    Tween& position(Control& c, glm::vec2 to, double seconds);
    // Fades a control's opacity to `to`.
    Tween& opacity(Control& c, float to, double seconds);
    // Calls fn with values from `from` to `to`.
    Tween& method(std::function<void(float)> fn, float from, float to, double seconds);
    Tween& callback(std::function<void()> fn);
    Tween& interval(double seconds);
    // The next step runs together with the previous one.
    Tween& parallel();
    // Transition and easing of the steps added after this call.
    Tween& set_trans(Trans t);
    Tween& set_ease(Ease e);

    // Advances by delta seconds; answers whether the tween still runs.
    bool step(double delta);
    void kill();
    bool running() const { return running_; }
    double elapsed() const { return elapsed_; }

    Signal<> finished;

    static float ease(float t, Trans trans, Ease ease);

private:
    struct Step {
        std::function<void()> start;      // reads the start value
        std::function<void(float)> apply;  // eased progress 0..1
        std::weak_ptr<void> target;        // the step is skipped when it expires
        bool has_target = false;
        double seconds = 0.0;
        Trans trans = Trans::Linear;
        Ease ease = Ease::InOut;
        bool with_previous = false;
    };
    Step& add(double seconds);
    // A step bound to c that reads its value with get when it starts and
    // moves it to `to` with set.
    template <class V, class Get, class Set>
    Tween& control_step(Control& c, V to, double seconds, Get get, Set set);

    std::vector<Step> steps_;
    std::weak_ptr<void> bound_;
    bool has_bound_ = false;
    bool running_ = true;
    bool next_parallel_ = false;
    Trans trans_ = Trans::Linear;
    Ease ease_ = Ease::InOut;
    std::size_t group_ = 0;       // first step of the running group
    std::size_t group_end_ = 0;   // one past its last
    double group_time_ = 0.0;
    bool group_started_ = false;
    double elapsed_ = 0.0;
};

}  // namespace engine::ui
