#pragma once

namespace engine {

// The cores this process may run on: its CPU affinity where the system
// tells it (a phone's scheduler, taskset, a container's cpuset), else the
// machine's count; at least 1.
int usable_cores();

// The threads a parallel job may take besides the main thread's: the usable
// cores less one kept for the main thread, at least 1.
int spare_cores();

}  // namespace engine
