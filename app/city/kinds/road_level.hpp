#pragma once

namespace quarrow {

// The height level a road is laid at: in tunnel, at grade, raised or high.
// A level read from outside may lie outside these; the road edits refuse it.
enum class RoadLevel : int { TUNNEL = -1, GROUND = 0, RAISED = 1, HIGH = 2 };

constexpr int index(RoadLevel l) { return static_cast<int>(l); }

}  // namespace quarrow
