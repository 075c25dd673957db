#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace engine::ui {

// What the interface needs of the device: vibration, the clipboard and
// the system browser. The SDL build installs its own; until then (and in
// tests) a quiet one keeps the clipboard in memory and opens nothing.
class Platform {
public:
    virtual ~Platform() = default;

    virtual bool has_vibration() const { return false; }
    // Vibrates for that many milliseconds; nothing where the device has no motor.
    virtual void vibrate(int /*milliseconds*/) {}
    virtual std::string clipboard() const { return clipboard_; }
    virtual void set_clipboard(std::string text) { clipboard_ = std::move(text); }
    // Opens an http or https address in the system browser; false for any
    // other address, or when the system could not open it.
    bool open_url(std::string_view url);
    // The system's name for itself ("Linux", "Android" ...).
    virtual std::string os_name() const { return "Unknown"; }

    // Whether the address is a plain http or https address with a host and
    // no blanks or control characters.
    static bool is_web_url(std::string_view url);

    static Platform& current();
    // Installs a platform (null puts the quiet one back).
    static void set_current(std::unique_ptr<Platform> platform);

protected:
    // Opens an address that is_web_url accepted.
    virtual bool open_web_url(const std::string& /*url*/) { return false; }

private:
    std::string clipboard_;
};

}  // namespace engine::ui
