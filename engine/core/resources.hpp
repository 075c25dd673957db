#pragma once
#include <filesystem>
#include <string>

namespace engine {

// The read-only resource folder (data files, licences, fonts, icons).
// Found as <executable dir>/../res, or taken from QUARROW_RESOURCES;
// tests may point it elsewhere with set_dir.
class Resources {
public:
    static const std::filesystem::path& dir();
    static void set_dir(std::filesystem::path dir);
    // The resource's full path from a path relative to the folder ("data/roads.json").
    static std::filesystem::path path(const std::string& relative);
};

}  // namespace engine
