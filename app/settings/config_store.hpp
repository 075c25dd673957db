#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/config_file.hpp"

namespace quarrow {

// One small settings file of the user-data folder ("game.cfg",
// "privacy.cfg"): read whole when asked, changed by merging, so a write
// keeps every key it does not touch. A missing or unreadable file reads as
// empty; a failed write is logged and answered false. Tests point it at
// another file with set_path.
class ConfigStore {
public:
    explicit ConfigStore(std::string file_name) : file_name_(std::move(file_name)) {}

    // The file: the override when set, else the file of the user-data folder.
    std::filesystem::path path() const;
    void set_path(std::optional<std::filesystem::path> path) { override_ = std::move(path); }

    engine::ConfigFile read() const;
    // Reads the file, lets edit change it and writes it back; false (and an
    // error in the log) when it could not be written.
    bool update(const std::function<void(engine::ConfigFile&)>& edit) const;

private:
    std::string file_name_;
    std::optional<std::filesystem::path> override_;
};

}  // namespace quarrow
