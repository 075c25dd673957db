#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace quarrow {

// The game's settings file "game.cfg" of the user-data folder: for now the
// graphics level (section "graphics", key "quality": 0 Low, 1 Medium,
// 2 High). A missing or damaged file reads as the defaults; a write keeps
// the file's other keys.
class GameSettings {
public:
    static constexpr std::string_view SECTION = "graphics";
    static constexpr std::string_view KEY = "quality";
    static constexpr int DEFAULT_QUALITY = 1;  // Medium

    // The stored level clamped to 0..2; DEFAULT_QUALITY when none is stored.
    static int graphics_quality();
    // Stores q as given and saves; false (logged) when not saved.
    static bool set_graphics_quality(int q);

    // The settings file; tests point it elsewhere (none: the user-data folder's).
    static std::filesystem::path path();
    static void set_path(std::optional<std::filesystem::path> path);
};

}  // namespace quarrow
