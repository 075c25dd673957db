/*
 * Counts ids up from 1 with one atomic, so concurrent calls get distinct values.
 */
#include "engine/scene/object_id.hpp"

#include <atomic>

namespace engine {

std::uint64_t next_object_id() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace engine
