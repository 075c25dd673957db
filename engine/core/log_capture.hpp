#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.hpp"

namespace engine {

// Collects every message logged while it lives (from any thread), for tests
// that check what was reported. By default it also keeps stderr quiet.
class LogCapture {
public:
    struct Entry {
        Log::Level level;
        std::string text;
    };

    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries() const;
    size_t count(Log::Level level) const;
    // Whether a message of this level contains the fragment.
    bool contains(Log::Level level, std::string_view fragment) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    uint64_t hook_ = 0;
    bool echo_before_ = true;
};

}  // namespace engine
