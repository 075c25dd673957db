/*
 * Keeps two flags: marked_ means a rebuild is owed, queued_ means a deferred call is already
 * waiting, so repeated marks share one call.
 */
#include "engine/scene/deferred_rebuild.hpp"

#include "engine/scene/node.hpp"

namespace engine {

DeferredRebuild::DeferredRebuild(Node& owner, std::function<void()> rebuild)
    : owner_(owner), rebuild_(std::move(rebuild)) {}

void DeferredRebuild::mark() {
    marked_ = true;
    if (queued_) return;
    queued_ = true;
    owner_.call_deferred([this] {
        // Reset before flush(), so that a mark made inside the rebuild can queue a new call.
        queued_ = false;
        flush();
    });
}

void DeferredRebuild::flush() {
    if (!marked_) return;
    // Cleared before the callback runs; clearing it afterwards would lose a mark made during the
    // rebuild.
    marked_ = false;
    if (rebuild_) rebuild_();
}

}  // namespace engine
