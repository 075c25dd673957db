#pragma once
#include <functional>

namespace engine {

class Node;

// One rebuild at the end of the frame, however many times it is asked for:
// a view layer, a panel or a row marks itself when what it shows changed and
// rebuilds once, after every change of the frame. It belongs to its node (a
// member of it), and queues through the node's deferred calls, so a node
// destroyed before the frame ends never rebuilds; outside a tree the rebuild
// waits until the node enters one.
//
// A rebuild done at once in between (the owner's own direct call) calls
// clear(), and the queued one then has nothing left to do. A mark made
// during the rebuild queues another one, later in the same frame.
// Main thread only.
class DeferredRebuild {
public:
    DeferredRebuild(Node& owner, std::function<void()> rebuild);
    DeferredRebuild(const DeferredRebuild&) = delete;
    DeferredRebuild& operator=(const DeferredRebuild&) = delete;

    // Asks for the rebuild at the end of the frame.
    void mark();
    // Whether a rebuild is asked for and not yet done.
    bool marked() const { return marked_; }
    // The owner rebuilt at once: nothing is left for the end of the frame.
    void clear() { marked_ = false; }
    // Rebuilds now when marked (and clears the mark first).
    void flush();

private:
    Node& owner_;
    std::function<void()> rebuild_;
    bool marked_ = false;
    bool queued_ = false;
};

}  // namespace engine
