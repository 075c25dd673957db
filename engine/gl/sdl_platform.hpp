#pragma once
#include <string>

#include "engine/scene/ui/platform.hpp"

struct _SDL_Haptic;

namespace engine {

// The interface's platform services through SDL: the clipboard, the system
// browser (SDL_OpenURL), the device's vibration motor when it has one, and
// the system's name. Install it with ui::Platform::set_current once SDL's
// video is up.
class SdlPlatform : public ui::Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    bool has_vibration() const override;
    void vibrate(int milliseconds) override;
    std::string clipboard() const override;
    void set_clipboard(std::string text) override;
    std::string os_name() const override;

protected:
    bool open_web_url(const std::string& url) override;

private:
    void open_motor() const;

    mutable _SDL_Haptic* haptic_ = nullptr;
    mutable bool haptic_tried_ = false;
    mutable bool haptic_subsystem_ = false;
};

}  // namespace engine
