#pragma once
#include <cstddef>
#include <cstdint>

namespace knotwork {

// The classes of vehicles the road graph routes. The numbers are the ones
// trip tables, masks and per-class arrays use: a class mask holds
// vehicle_bit(c), a per-class array is read at slot(c).
enum class VehicleClass : std::uint8_t { CAR = 0, BUS = 1, TRANSIT = 2, LORRY = 3, GOODS = 4, SERVICE = 5 };

inline constexpr int VEHICLE_CLASS_COUNT = 6;

constexpr int index(VehicleClass c) { return static_cast<int>(c); }
constexpr std::size_t slot(VehicleClass c) { return static_cast<std::size_t>(c); }
constexpr std::uint32_t vehicle_bit(VehicleClass c) { return 1u << static_cast<unsigned>(c); }
// Whether a class read from outside names one of the classes above.
constexpr bool valid_vehicle(VehicleClass c) { return index(c) < VEHICLE_CLASS_COUNT; }

}  // namespace knotwork
