/*
 * Picks the folder for user files, remembers the choice and creates the folder when a path in it
 * is asked for. The choice sits in one mutex-guarded state: dir fills it on first use, set_dir
 * replaces it, and reset_dir makes the next dir call choose again. Since path goes through dir on
 * each call, it follows such changes.
 */
#include "engine/core/user_data.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include <pwd.h>
#include <unistd.h>

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

struct State {
    std::mutex mutex;
    bool chosen = false;
    std::filesystem::path dir;
    bool warned = false;
};

State& user_state() {
    static State s;
    return s;
}

// Unset and empty variables both come back as an empty string, so default_dir passes over either
// and tries its next source.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

std::filesystem::path home_dir() {
    if (std::string home = env("HOME"); !home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return {};
}

}  // namespace

std::filesystem::path UserData::default_dir() {
    if (std::string own = env("QUARROW_USER_DATA"); !own.empty()) return own;
    // A relative XDG_DATA_HOME is invalid and ignored.
    if (std::filesystem::path xdg = env("XDG_DATA_HOME"); xdg.is_absolute()) return xdg / "quarrow";
    if (std::filesystem::path home = home_dir(); !home.empty()) return home / ".local" / "share" / "quarrow";
    std::error_code ec;
    return std::filesystem::current_path(ec) / "quarrow-data";
}

std::filesystem::path UserData::dir() {
    State& s = user_state();
    std::lock_guard lock(s.mutex);
    if (!s.chosen) {
        // Runs with the mutex held, so default_dir must not call dir or anything else that locks
        // this state.
        s.dir = default_dir();
        s.chosen = true;
    }
    return s.dir;
}

void UserData::set_dir(std::filesystem::path dir) {
    State& s = user_state();
    std::lock_guard lock(s.mutex);
    s.dir = std::move(dir);
    s.chosen = true;
    s.warned = false;
}

void UserData::reset_dir() {
    State& s = user_state();
    std::lock_guard lock(s.mutex);
    s.chosen = false;
    s.warned = false;
}

std::filesystem::path UserData::path(const std::string& name) {
    // dir locks and releases the mutex itself; as std::mutex is not recursive, path may lock it
    // only after this call.
    const std::filesystem::path folder = dir();
    if (FileStatus made = Files::make_dirs(folder); !made.ok()) {
        State& s = user_state();
        std::lock_guard lock(s.mutex);
        // A failure is reported once until set_dir or reset_dir clears the flag, and the path is
        // returned all the same.
        if (!s.warned) {
            s.warned = true;
            Log::warning("User data folder: %s", made.error.c_str());
        }
    }
    return folder / name;
}

}  // namespace engine
