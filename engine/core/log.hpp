#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// The engine log. Messages go to stderr ("ERROR: ...", "WARNING: ...", plain
// for info) and to every hook, in the order the hooks were added; error
// reporting hangs a hook here to forward errors.
//
// Safe to call from any thread. Hooks run on the thread that logged, must be
// quick and must not wait for other threads. A message logged from inside a
// hook goes to stderr only, so a hook cannot recurse into itself.
class Log {
public:
    enum class Level { INFO, WARNING, ERROR };
    using Hook = std::function<void(Level, std::string_view)>;

    static void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The message as given, with no formatting.
    static void write(Level level, std::string_view message);

    // Returns an id for remove_hook. Once remove_hook returns, the hook is
    // not running and will not be called again.
    static uint64_t add_hook(Hook hook);
    static void remove_hook(uint64_t id);

    // Whether messages are echoed to stderr (on by default); tests that
    // expect errors may turn it off.
    static void set_echo(bool echo);
    static bool echo();

    static const char* level_name(Level level);
};

}  // namespace engine
