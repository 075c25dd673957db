/*
 * Drives the game frame by frame: run repeats step until the tree asks to quit, step measures the
 * time since its last call, and frame passes events to the tree, advances it, then renders and
 * presents the result before the swap.
 */
#include "engine/gl/frame_loop.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/scene_tree.hpp"

namespace engine {

namespace {
constexpr double MAX_FRAME_TIME = 0.1;
}

FrameLoop::FrameLoop(SdlWindow& window, GlRenderer& renderer, SceneTree& tree)
    : window_(window), renderer_(renderer), tree_(tree) {
    tree_.set_display(window_.display_info());
}

void FrameLoop::frame(double delta) {
    window_.pump_events(tree_);
    tree_.frame(delta);
    renderer_.render(tree_);
    renderer_.present(window_.drawable_size());
    window_.swap();
}

void FrameLoop::step(double delta) { frame(delta); }

void FrameLoop::step() {
    const std::uint64_t freq = SDL_GetPerformanceFrequency();
    const std::uint64_t now = SDL_GetPerformanceCounter();
    // The first call has no earlier tick to measure from, so it runs with a delta of 0.
    double delta = 0.0;
    if (last_ticks_ != 0 && freq > 0) {
        delta = static_cast<double>(now - last_ticks_) / static_cast<double>(freq);
    }
    last_ticks_ = now;
    frame(std::min(delta, MAX_FRAME_TIME));

    const int cap = tree_.render_settings().max_fps;
    if (cap > 0 && freq > 0) {
        const double spent =
            static_cast<double>(SDL_GetPerformanceCounter() - now) / static_cast<double>(freq);
        const double budget = 1.0 / static_cast<double>(cap);
        // The cast drops the fraction: with a cap of 60 and 10 ms spent, 6.67 ms remain and the
        // delay is 6 ms.
        if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000.0));
    }
}

void FrameLoop::run() {
    while (!tree_.quit_requested()) step();
}

}  // namespace engine
