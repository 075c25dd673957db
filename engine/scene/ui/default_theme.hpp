#pragma once
#include <memory>

namespace engine::ui {

class Theme;

// The engine's own look: a plain dark theme with the engine font at 16
// pixels, so that every control draws sensibly before the app themes it.
std::shared_ptr<Theme> make_engine_theme();

}  // namespace engine::ui
