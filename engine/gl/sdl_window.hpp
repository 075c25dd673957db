#pragma once
#include <map>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "engine/scene/scene_tree.hpp"

struct SDL_Window;

namespace engine {

struct WindowOptions {
    std::string title = "Quarrow";
    glm::ivec2 size{1280, 720};
    // SDL's offscreen video driver (EGL, no display) whatever SDL_VIDEODRIVER
    // says: for tests and screenshots.
    bool offscreen = false;
    bool resizable = true;
    bool vsync = true;
    // Ask for GLES 3.0 first (phones); desktop asks for GL 3.3 core and
    // falls back to GLES 3.0 when that fails.
    bool prefer_gles = false;
};

// The SDL window with its GL context, and the translation of SDL's events
// into the scene tree's input events, notices and display information.
class SdlWindow {
public:
    struct [[nodiscard]] Result {
        std::unique_ptr<SdlWindow> window;
        std::string error;
    };
    static Result open(const WindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    bool is_gles() const { return gles_; }
    // "4.5 (Core Profile) Mesa ..." and "llvmpipe ..." as the driver names them.
    const std::string& gl_version() const { return gl_version_; }
    const std::string& gpu_name() const { return gpu_name_; }
    // Whether buffer swaps wait for the display's refresh.
    void set_vsync(bool on);

    glm::ivec2 drawable_size() const;
    DisplayInfo display_info() const;
    // Hands every waiting SDL event to the tree (input, notices, display changes).
    void pump_events(SceneTree& tree);
    void swap();
    SDL_Window* sdl_window() const { return window_; }

private:
    SdlWindow() = default;
    int finger_index(long long finger_id, bool allocate);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool gles_ = false;
    std::string gl_version_;
    std::string gpu_name_;
    std::map<long long, int> fingers_;  // SDL finger id -> finger index
};

}  // namespace engine
