#pragma once
#include <cstdio>
#include <cstdlib>

// QUARROW_CHECK(condition): the project's own check of what its code
// guarantees itself, never of input (a damaged file or a bad setting is a
// value, not a failed check). It is on in every build configured with
// QUARROW_CHECKS (the dev, debug, sanitizer and model presets) whatever NDEBUG
// says: the optimised configurations those presets use define NDEBUG, which
// turns assert() off. A failed check prints itself and where it is, then
// aborts. Without QUARROW_CHECKS the condition is not evaluated.
#ifdef QUARROW_CHECKS
#define QUARROW_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::engine::check_failed(#condition, __FILE__, __LINE__))
#else
#define QUARROW_CHECK(condition) static_cast<void>(sizeof(!(condition)))
#endif

namespace engine {

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) noexcept {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace engine
