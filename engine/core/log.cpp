/*
 * Formats messages, echoes them to stderr and runs the registered hooks on the logging thread. The
 * printf-style calls build their text first and hand it to write, which does the rest. One lock
 * guards the hook list for short moments; the other is held for a whole round of hooks, so rounds
 * on different threads run one after another. Where both are needed, call_mutex is taken before
 * list_mutex.
 */
#include "engine/core/log.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct HookEntry {
    uint64_t id;
    std::shared_ptr<const Log::Hook> hook;
};

struct LogState {
    std::mutex list_mutex;            // guards hooks and next_id
    std::recursive_mutex call_mutex;  // held while hooks run, so removal waits for them
    std::vector<HookEntry> hooks;
    uint64_t next_id = 1;
    std::atomic<bool> echo{true};
};

LogState& state() {
    static LogState* s = new LogState();  // never destroyed: logging may happen during exit
    return *s;
}

// Kept per thread, so a hook's own logging stops after the echo while messages from other threads
// still reach the hooks.
thread_local int hook_depth = 0;

std::string format_message(const char* format, va_list args) {
    va_list copy;
    // The first pass uses up the list it reads, so it works on a copy and leaves args for a second
    // pass.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return format;
    // n leaves out the terminating zero: 255 characters still fit in small, while 256 need the
    // second pass, into 257 bytes that are then cut back to 256.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

}  // namespace

const char* Log::level_name(Level level) {
    switch (level) {
        case Level::ERROR: return "ERROR";
        case Level::WARNING: return "WARNING";
        case Level::INFO: return "INFO";
    }
    return "INFO";
}

void Log::write(Level level, std::string_view message) {
    LogState& s = state();
    if (s.echo.load(std::memory_order_relaxed)) {
        std::string line;
        // Ten covers the longest prefix, "WARNING: " with 9 characters, and the newline.
        line.reserve(message.size() + 10);
        if (level != Level::INFO) {
            line += level_name(level);
            line += ": ";
        }
        line += message;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    if (hook_depth > 0) return;

    std::lock_guard call_lock(s.call_mutex);
    std::vector<HookEntry> hooks;
    {
        std::lock_guard list_lock(s.list_mutex);
        // Hooks run from this copy with list_mutex released, so a hook may add or remove hooks
        // without deadlock. The copy shares ownership, which keeps a hook alive while it removes
        // itself.
        hooks = s.hooks;
    }
    ++hook_depth;
    for (const auto& entry : hooks) {
        {
            // Skip hooks removed by an earlier hook of this same message.
            std::lock_guard list_lock(s.list_mutex);
            bool present = false;
            for (const auto& e : s.hooks) present = present || e.id == entry.id;
            if (!present) continue;
        }
        (*entry.hook)(level, message);
    }
    --hook_depth;
}

// A macro, because va_start has to stand in the variadic function itself and name its last fixed
// parameter, format.
#define ENGINE_LOG_FORMATTED(level)                   \
    va_list args;                                     \
    va_start(args, format);                           \
    std::string text = format_message(format, args);  \
    va_end(args);                                     \
    write(level, text)

void Log::error(const char* format, ...) { ENGINE_LOG_FORMATTED(Level::ERROR); }
void Log::warning(const char* format, ...) { ENGINE_LOG_FORMATTED(Level::WARNING); }
void Log::info(const char* format, ...) { ENGINE_LOG_FORMATTED(Level::INFO); }

#undef ENGINE_LOG_FORMATTED

uint64_t Log::add_hook(Hook hook) {
    LogState& s = state();
    std::lock_guard list_lock(s.list_mutex);
    // Ids count up from 1 and are not reused, so a stale id cannot remove a newer hook.
    const uint64_t id = s.next_id++;
    s.hooks.push_back({id, std::make_shared<const Hook>(std::move(hook))});
    return id;
}

void Log::remove_hook(uint64_t id) {
    LogState& s = state();
    // Waiting for running hooks (unless this thread is the one running them).
    std::lock_guard call_lock(s.call_mutex);
    std::lock_guard list_lock(s.list_mutex);
    std::erase_if(s.hooks, [id](const HookEntry& e) { return e.id == id; });
}

void Log::set_echo(bool echo) { state().echo.store(echo, std::memory_order_relaxed); }

bool Log::echo() { return state().echo.load(std::memory_order_relaxed); }

}  // namespace engine
