#pragma once
#include <cstdint>

namespace knotwork {

// How a node controls the traffic through it; the number is the one the
// road graph's saves hold.
enum class NodeControl : std::uint8_t { NONE = 0, PRIORITY = 1, SIGNALS = 2, ROUNDABOUT = 3 };

inline constexpr int NODE_CONTROL_COUNT = 4;

constexpr int index(NodeControl c) { return static_cast<int>(c); }

}  // namespace knotwork
