/*
 * Finds the resource folder on first use and keeps it in one static path, which set_dir replaces
 * and the other calls read.
 */
#include "engine/core/resources.hpp"

#include <cstdlib>
#include <system_error>

namespace engine {
namespace {

std::filesystem::path find_default() {
    // An empty variable counts as unset; any other value is taken without checking that the folder
    // exists.
    if (const char* env = std::getenv("QUARROW_RESOURCES"); env != nullptr && *env != '\0') {
        return env;
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /opt/game/bin/app this tries /opt/game/res, and after it /opt/game/bin/res.
        auto candidate = exe.parent_path().parent_path() / "res";
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
        candidate = exe.parent_path() / "res";
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return std::filesystem::current_path(ec) / "res";
}

std::filesystem::path& current() {
    static std::filesystem::path dir = find_default();
    return dir;
}

}  // namespace

// The reference is to the shared path itself, so a later set_dir changes what it shows.
const std::filesystem::path& Resources::dir() { return current(); }

void Resources::set_dir(std::filesystem::path dir) { current() = std::move(dir); }

std::filesystem::path Resources::path(const std::string& relative) { return current() / relative; }

}  // namespace engine
