#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace quarrow {

// The first row at or after `from` and before `n` where two columns differ,
// n when none does. Runs of rows that are the same byte for byte are passed
// over a block at a time, so that a column checked against its copy from
// the last look costs little more than a compare of memory.
template <typename T>
std::size_t next_difference(const T* a, const T* b, std::size_t from, std::size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>,
                  "rows are compared as bytes");
    constexpr std::size_t BLOCK = 64;
    std::size_t r = from;
    while (r < n) {
        const std::size_t end = std::min(n, r + BLOCK);
        if (std::memcmp(a + r, b + r, (end - r) * sizeof(T)) != 0) break;
        r = end;
    }
    for (; r < n; ++r) {
        if (std::memcmp(a + r, b + r, sizeof(T)) != 0) return r;
    }
    return n;
}

}  // namespace quarrow
