/*
 * Keeps the graphics level in a settings file through one shared store, so a path set here holds
 * for later reads and writes alike.
 */
#include "app/settings/game_settings.hpp"

#include <algorithm>

#include "app/settings/config_store.hpp"

namespace quarrow {

namespace {

ConfigStore& settings_store() {
    static ConfigStore s("game.cfg");
    return s;
}

}  // namespace

int GameSettings::graphics_quality() {
    const auto q = settings_store().read().get_int(SECTION, KEY, DEFAULT_QUALITY);
    // Clamped before narrowing to int, so a huge stored number can't wrap; a stored 7 reads as 2.
    return static_cast<int>(std::clamp<std::int64_t>(q, 0, 2));
}

bool GameSettings::set_graphics_quality(int q) {
    return settings_store().update([q](engine::ConfigFile& cfg) { (void)cfg.set_int(SECTION, KEY, q); });
}

std::filesystem::path GameSettings::path() { return settings_store().path(); }

void GameSettings::set_path(std::optional<std::filesystem::path> path) { settings_store().set_path(std::move(path)); }

}  // namespace quarrow
