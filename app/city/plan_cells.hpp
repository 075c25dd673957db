#pragma once
#include <cstdint>

#include "knotwork/cell_key.hpp"

namespace quarrow {

// Square cells of the plan grids (plots, buildings, zones, access nodes),
// under the names the city code has long used for them.
namespace plan_cells {

inline constexpr double LIMIT = knotwork::CELL_LIMIT;

inline int index(double v, double size) { return knotwork::cell_index(v, size); }
inline std::int64_t key(int x, int y) { return knotwork::cell_key(x, y); }
inline int key_x(std::int64_t k) { return knotwork::cell_key_x(k); }
inline int key_y(std::int64_t k) { return knotwork::cell_key_y(k); }
inline bool key_less(std::int64_t a, std::int64_t b) { return knotwork::cell_key_less(a, b); }

}  // namespace plan_cells
}  // namespace quarrow
