#include "engine/gl/sdl_platform.hpp"

#include <SDL.h>

#include <algorithm>

namespace engine {

SdlPlatform::SdlPlatform() = default;

SdlPlatform::~SdlPlatform() {
    if (haptic_ != nullptr) SDL_HapticClose(haptic_);
    if (haptic_subsystem_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

void SdlPlatform::open_motor() const {
    if (haptic_tried_) return;
    haptic_tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
    haptic_subsystem_ = true;
    // The device's own motor is the first haptic device on phones; a
    // desktop normally has none (a game pad's motor is not ours to use).
    if (SDL_NumHaptics() <= 0) return;
    SDL_Haptic* h = SDL_HapticOpen(0);
    if (h == nullptr) return;
    if (SDL_HapticRumbleSupported(h) != SDL_TRUE || SDL_HapticRumbleInit(h) != 0) {
        SDL_HapticClose(h);
        return;
    }
    haptic_ = h;
}

bool SdlPlatform::has_vibration() const {
    open_motor();
    return haptic_ != nullptr;
}

void SdlPlatform::vibrate(int milliseconds) {
    if (milliseconds <= 0 || !has_vibration()) return;
    SDL_HapticRumblePlay(haptic_, 0.6f, static_cast<Uint32>(std::min(milliseconds, 5000)));
}

std::string SdlPlatform::clipboard() const {
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return Platform::clipboard();
    std::string out(text);
    SDL_free(text);
    // Where the system has no clipboard (an offscreen window) the text stays with us.
    return out.empty() ? Platform::clipboard() : out;
}

void SdlPlatform::set_clipboard(std::string text) {
    SDL_SetClipboardText(text.c_str());
    Platform::set_clipboard(std::move(text));
}

std::string SdlPlatform::os_name() const {
    const char* name = SDL_GetPlatform();
    return name != nullptr ? std::string(name) : Platform::os_name();
}

bool SdlPlatform::open_web_url(const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; }

}  // namespace engine
