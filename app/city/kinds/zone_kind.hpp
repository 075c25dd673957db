#pragma once
#include <cstddef>
#include <cstdint>

namespace quarrow {

// What a zone cell or a building is zoned for, and how densely. The numbers
// are the ones the zone codes and saves hold (code = zone + 4 x density).
enum class Zone : std::uint8_t { NONE = 0, RESIDENTIAL = 1, COMMERCIAL = 2, INDUSTRIAL = 3 };
enum class Density : std::uint8_t { LOW = 0, MEDIUM = 1, HIGH = 2 };

// The number a zone or a density stands for, as an array index or a code part.
constexpr int index(Zone z) { return static_cast<int>(z); }
constexpr int index(Density d) { return static_cast<int>(d); }
constexpr std::size_t slot(Zone z) { return static_cast<std::size_t>(z); }
constexpr std::size_t slot(Density d) { return static_cast<std::size_t>(d); }

}  // namespace quarrow
