#pragma once
#include <cstdint>

namespace engine {

// A new process-wide identity for a mesh, texture or shader: never 0, never
// given twice, so the backend can key its uploads by it.
std::uint64_t next_object_id();

}  // namespace engine
