/*
 * Registers a hook that copies each logged message into a list, which the queries read under the
 * same mutex.
 */
#include "engine/core/log_capture.hpp"

namespace engine {

LogCapture::LogCapture(bool quiet) : echo_before_(Log::echo()) {
    if (quiet) Log::set_echo(false);
    hook_ = Log::add_hook([this](Log::Level level, std::string_view text) {
        std::lock_guard lock(mutex_);
        entries_.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() {
    // This comes first because the hook holds this: remove_hook waits for running hooks, so none
    // can touch entries_ once the members are destroyed.
    Log::remove_hook(hook_);
    Log::set_echo(echo_before_);
}

std::vector<LogCapture::Entry> LogCapture::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

size_t LogCapture::count(Log::Level level) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& e : entries_) n += e.level == level ? 1 : 0;
    return n;
}

bool LogCapture::contains(Log::Level level, std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
        // An empty fragment is found in any text, so it matches any entry of that level.
        if (e.level == level && e.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace engine
