#pragma once
// The plan line helpers are part of the plan geometry.
#include "knotwork/plan_geometry.hpp"
