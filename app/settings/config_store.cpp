/*
 * Reads and changes one settings file, loading it afresh on each call and keeping no copy in
 * memory.
 */
#include "app/settings/config_store.hpp"

#include "engine/core/log.hpp"
#include "engine/core/user_data.hpp"

namespace quarrow {

std::filesystem::path ConfigStore::path() const {
    return override_ ? *override_ : engine::UserData::path(file_name_);
}

engine::ConfigFile ConfigStore::read() const { return engine::ConfigFile::load(path()); }

bool ConfigStore::update(const std::function<void(engine::ConfigFile&)>& edit) const {
    // The path is resolved once, so the load and the save hit the same file even if edit changes
    // the override.
    const std::filesystem::path where = path();
    engine::ConfigFile cfg = engine::ConfigFile::load(where);
    edit(cfg);
    const engine::FileStatus saved = cfg.save(where);
    if (!saved.ok()) {
        engine::Log::error("Settings not saved: %s", saved.error.c_str());
        return false;
    }
    return true;
}

}  // namespace quarrow
