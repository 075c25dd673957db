/*
 * Sizes parallel work by the cores open to this process, asking the system anew on each call.
 */
#include "engine/core/cpu_cores.hpp"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace engine {

int usable_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        if (const int n = CPU_COUNT(&set); n > 0) return n;
    }
#endif
    // hardware_concurrency may answer 0 when the count is unknown, which max turns into 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int spare_cores() { return std::max(1, usable_cores() - 1); }

}  // namespace engine
