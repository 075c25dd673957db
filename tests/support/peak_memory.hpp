#pragma once
#include <sys/resource.h>

#include <functional>

namespace quarrow::testing {

// How far the process's peak resident memory rose while fn ran, in MiB. Only
// a rise past the earlier peak shows, so a test asserts an upper bound.
inline long peak_growth_mib(const std::function<void()>& fn) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    fn();
    getrusage(RUSAGE_SELF, &after);
    return (after.ru_maxrss - before.ru_maxrss) / 1024;
}

}  // namespace quarrow::testing
