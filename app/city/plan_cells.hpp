#pragma once
#include <cmath>
#include <cstdint>

namespace quarrow {

// Square cells of the plan grids (plots, buildings, zones, access nodes): a
// cell index is floor(coordinate / size), and a cell is packed into one 64-bit
// key so that maps can hold it.
namespace plan_cells {

// Indexes stay within this, whatever the coordinate (NaN included).
inline constexpr double LIMIT = 1 << 20;

inline int index(double v, double size) {
    const double c = std::floor(v / size);
    if (!(c >= -LIMIT)) return static_cast<int>(-LIMIT);
    if (c > LIMIT) return static_cast<int>(LIMIT);
    return static_cast<int>(c);
}

inline std::int64_t key(int x, int y) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                                     static_cast<std::uint32_t>(y));
}

inline int key_x(std::int64_t k) { return static_cast<std::int32_t>(static_cast<std::uint64_t>(k) >> 32); }
inline int key_y(std::int64_t k) { return static_cast<std::int32_t>(static_cast<std::uint64_t>(k) & 0xffffffffu); }

// Key order by x, then y.
inline bool key_less(std::int64_t a, std::int64_t b) {
    return key_x(a) != key_x(b) ? key_x(a) < key_x(b) : key_y(a) < key_y(b);
}

}  // namespace plan_cells
}  // namespace quarrow
