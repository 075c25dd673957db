#pragma once
#include <string>

#include "engine/core/signal.hpp"
#include "engine/scene/node.hpp"

namespace engine::ui {

// Counts down by the frame time and emits timeout; one-shot timers stop
// then, others start again.
class Timer : public Node {
public:
    explicit Timer(std::string name = {}, double wait_time = 1.0, bool one_shot = false);

    double wait_time() const { return wait_time_; }
    void set_wait_time(double seconds);
    bool one_shot() const { return one_shot_; }
    void set_one_shot(bool on) { one_shot_ = on; }
    // Starts (again) with seconds, or with wait_time when seconds <= 0.
    void start(double seconds = 0.0);
    void stop();
    bool is_stopped() const { return stopped_; }
    double time_left() const { return stopped_ ? 0.0 : left_; }
    // Starts by itself when it enters the tree.
    bool autostart = false;

    Signal<> timeout;

protected:
    void enter_tree() override;
    void process(double delta) override;

private:
    double wait_time_;
    bool one_shot_;
    bool stopped_ = true;
    double left_ = 0.0;
};

}  // namespace engine::ui
