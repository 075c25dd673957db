#pragma once
#include <cmath>
#include <cstdint>

namespace knotwork {

// Square cells of the plan grids: a cell index is floor(coordinate / size),
// and a cell is packed into one 64-bit key (x in the high half, y in the low
// half) so that maps can hold it.

// Indexes stay within this, whatever the coordinate (NaN included).
inline constexpr double CELL_LIMIT = 1 << 20;

// The same, kept within lo..hi instead (NaN gives lo).
inline int cell_index(double v, double size, int lo, int hi) {
    const double c = std::floor(v / size);
    if (!(c >= lo)) return lo;
    if (c > hi) return hi;
    return static_cast<int>(c);
}

inline int cell_index(double v, double size) {
    return cell_index(v, size, static_cast<int>(-CELL_LIMIT), static_cast<int>(CELL_LIMIT));
}

inline std::int64_t cell_key(int x, int y) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                                     static_cast<std::uint32_t>(y));
}

inline int cell_key_x(std::int64_t k) { return static_cast<std::int32_t>(static_cast<std::uint64_t>(k) >> 32); }
inline int cell_key_y(std::int64_t k) {
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(k) & 0xffffffffu);
}

// Key order by x, then y.
inline bool cell_key_less(std::int64_t a, std::int64_t b) {
    return cell_key_x(a) != cell_key_x(b) ? cell_key_x(a) < cell_key_x(b) : cell_key_y(a) < cell_key_y(b);
}

}  // namespace knotwork
