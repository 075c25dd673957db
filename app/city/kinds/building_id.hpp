#pragma once
#include "knotwork/id.hpp"

namespace quarrow {

// The id of a building: counts up from 1 in one city and is never reused; 0
// is none. Saves and trip tables hold the plain number.
using BuildingId = knotwork::Id<struct BuildingTag>;

}  // namespace quarrow
