#pragma once
#include <cstdint>

namespace engine {

class SdlWindow;
class GlRenderer;
class SceneTree;

// The main loop: events, the tree's frame with the measured frame time,
// drawing and presenting, and the frame-rate cap of the render settings.
class FrameLoop {
public:
    FrameLoop(SdlWindow& window, GlRenderer& renderer, SceneTree& tree);

    // One frame with the time since the previous one (at most 0.1 s, so a
    // stall does not jump the game).
    void step();
    // One frame with a fixed frame time (screenshots, tests).
    void step(double delta);
    // Frames until the tree asks to quit.
    void run();

private:
    void frame(double delta);

    SdlWindow& window_;
    GlRenderer& renderer_;
    SceneTree& tree_;
    std::uint64_t last_ticks_ = 0;
};

}  // namespace engine
