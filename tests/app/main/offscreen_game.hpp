#pragma once
// The game opened offscreen on the start map of seed 1, as the tests that
// play it or take its pictures open it.
#include <cstdint>
#include <utility>

#include <glm/vec2.hpp>

#include "app/main/main_app.hpp"

namespace quarrow::testing {

inline MainApp::Result open_offscreen_game(glm::ivec2 size) {
    MainApp::Options o;
    o.size = size;
    o.offscreen = true;
    o.vsync = false;
    o.scene.seeds = [] { return std::int64_t{1}; };
    return MainApp::open(std::move(o));
}

}  // namespace quarrow::testing
