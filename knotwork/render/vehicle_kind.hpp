#pragma once
#include "knotwork/city_network.hpp"

namespace knotwork {

// The kinds of drawn vehicles: the road graph's vehicle classes, and one
// more for emergency vehicles, which carry siren lamps.
namespace VehicleKind {
inline constexpr int CAR = index(CityNetwork::VEHICLE_CAR);
inline constexpr int BUS = index(CityNetwork::VEHICLE_BUS);
inline constexpr int TRANSIT = index(CityNetwork::VEHICLE_TRANSIT);
inline constexpr int LORRY = index(CityNetwork::VEHICLE_LORRY);
inline constexpr int GOODS = index(CityNetwork::VEHICLE_GOODS);
inline constexpr int SERVICE = index(CityNetwork::VEHICLE_SERVICE);
inline constexpr int EMERGENCY = CityNetwork::VEHICLE_COUNT;
inline constexpr int COUNT = EMERGENCY + 1;
}  // namespace VehicleKind

}  // namespace knotwork
