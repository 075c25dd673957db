#pragma once
#include <filesystem>
#include <string>

namespace engine {

// The player's own writable folder (saves, settings). By default
// $XDG_DATA_HOME/quarrow, else ~/.local/share/quarrow; QUARROW_USER_DATA
// names another folder, and tests point it elsewhere with set_dir. The
// folder is created when a path in it is first asked for.
class UserData {
public:
    static std::filesystem::path dir();
    static void set_dir(std::filesystem::path dir);
    // Back to the default folder (as found from the environment now).
    static void reset_dir();
    // The full path of a file in the folder ("game.cfg"), creating the
    // folder when it is missing (a failure is logged once; writing the file
    // then reports the error).
    static std::filesystem::path path(const std::string& name);
    // The default folder as the environment gives it, without creating it.
    static std::filesystem::path default_dir();
};

}  // namespace engine
