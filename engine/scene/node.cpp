/*
 * Links nodes into an owning tree and runs their callbacks as subtrees join or leave. add_child
 * sets the parent, then makes one pass over the subtree to enter the tree and a second for ready;
 * remove_child runs the exit pass before it unlinks. Callbacks may change the tree while a pass
 * runs, so the passes walk children by index and test tree_ again.
 */
#include "engine/scene/node.hpp"

#include <algorithm>

#include "engine/scene/scene_tree.hpp"

namespace engine {

Node::Node() : life_(std::make_shared<int>(0)) {}

Node::Node(std::string name) : name_(std::move(name)), life_(std::make_shared<int>(0)) {}

Node::~Node() {
    // Children go first (their destructors run as children_ is destroyed);
    // the tree forgets this node so that no stale pointer stays behind.
    children_.clear();
    if (tree_ != nullptr) tree_->node_exited(*this);
}

Node* Node::add_child(std::unique_ptr<Node> child) {
    if (!child) return nullptr;
    bool refused = child->parent_ != nullptr || child.get() == this;
    // A child with no parent can still be the root above this node; adopting it would close an
    // ownership loop and make walks up parent_ endless.
    for (const Node* n = parent_; n != nullptr && !refused; n = n->parent_) {
        refused = n == child.get();
    }
    if (refused) {
        // Not ours to destroy: it belongs to another parent or holds this node.
        (void)child.release();
        return nullptr;
    }
    Node* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    if (tree_ != nullptr) {
        raw->propagate_enter(tree_);
        if (raw->tree_ != nullptr) raw->propagate_ready();
    }
    return raw;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
    if (child == nullptr || child->parent_ != this) return nullptr;
    // The child is still linked here, so its exit_tree can reach its parent and tree.
    if (child->tree_ != nullptr) child->propagate_exit();
    // The exit callbacks may have moved it already.
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<Node> out = std::move(*it);
    children_.erase(it);
    out->parent_ = nullptr;
    return out;
}

void Node::move_child(Node* child, std::size_t index) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
    if (it == children_.end()) return;
    const auto from = static_cast<std::size_t>(it - children_.begin());
    std::unique_ptr<Node> held = std::move(*it);
    children_.erase(it);
    // Clamped after the erase: with 4 children, moving the one at 1 to index 9 gives 3, the last
    // place.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(held));
    if (index == from) return;
    if (tree_ != nullptr) tree_->shape_changed();
    child_order_changed();
}

void Node::clear_children() {
    while (!children_.empty()) {
        remove_child(children_.back().get());
    }
}

void Node::queue_free() {
    if (queued_free_) return;
    queued_free_ = true;
    if (tree_ != nullptr) {
        tree_->queue_free(*this);
    } else if (parent_ != nullptr) {
        // The returned pointer is dropped, which destroys this node, so no member may be touched
        // after this.
        parent_->remove_child(this);  // destroyed here
    }
}

std::size_t Node::index_in_parent() const {
    if (parent_ == nullptr) return 0;
    for (std::size_t i = 0; i < parent_->children_.size(); ++i) {
        if (parent_->children_[i].get() == this) return i;
    }
    return 0;
}

Node* Node::find_child(std::string_view name, bool recursive) const {
    // In a recursive search, a match deep under an earlier child wins over a direct child that
    // comes later.
    for (const auto& c : children_) {
        if (c->name_ == name) return c.get();
        if (recursive) {
            if (Node* found = c->find_child(name, true)) return found;
        }
    }
    return nullptr;
}

Node* Node::get_node(std::string_view path) const {
    const Node* at = this;
    // Empty parts are skipped, so "/A//B" equals "A/B" and an empty path answers this node; ".."
    // above the root ends in null.
    while (!path.empty() && at != nullptr) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at = at->parent_;
            continue;
        }
        at = at->find_child(part, false);
    }
    return const_cast<Node*>(at);
}

void Node::visit_descendants(const std::function<void(Node&)>& fn) const {
    // The size is read anew each time, so children that fn appends are visited too. fn must not
    // destroy the node it is given, whose children come next.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node* c = children_[i].get();
        fn(*c);
        c->visit_descendants(fn);
    }
}

void Node::set_visible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    visibility_changed();
}

bool Node::is_visible_in_tree() const {
    for (const Node* n = this; n != nullptr; n = n->parent_) {
        if (!n->visible_) return false;
    }
    return true;
}

void Node::call_deferred(std::function<void()> fn) {
    if (!fn) return;
    if (tree_ == nullptr) {
        pending_deferred_.push_back(std::move(fn));
        return;
    }
    // A weak token, because a strong one would keep life_ from expiring and let f run after the
    // node is gone.
    std::weak_ptr<void> token = life_;
    tree_->call_deferred([token, f = std::move(fn)]() {
        if (!token.expired()) f();
    });
}

void Node::propagate_enter(SceneTree* tree) {
    // Set before enter_tree, so that children added in that callback enter at once through
    // add_child; the loop below then skips them.
    tree_ = tree;
    tree->node_entered(*this);
    enter_tree();
    for (std::size_t i = 0; i < children_.size() && tree_ == tree; ++i) {
        Node* c = children_[i].get();
        if (c->tree_ == nullptr) c->propagate_enter(tree);
    }
    if (tree_ != nullptr && !pending_deferred_.empty()) {
        auto pending = std::move(pending_deferred_);
        pending_deferred_.clear();
        for (auto& fn : pending) call_deferred(std::move(fn));
    }
}

void Node::propagate_ready() {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node* c = children_[i].get();
        if (c->tree_ != nullptr) c->propagate_ready();
    }
    // The flag stays set on exit, so a node put back into a tree does not get ready again.
    if (!ready_done_ && tree_ != nullptr) {
        ready_done_ = true;
        ready();
    }
}

void Node::propagate_exit() {
    for (std::size_t i = children_.size(); i-- > 0;) {
        // An exit callback can remove siblings: if 5 children shrink to 2 while i is 4, indices 3
        // and 2 are skipped.
        if (i >= children_.size()) continue;
        Node* c = children_[i].get();
        if (c->tree_ != nullptr) c->propagate_exit();
    }
    if (tree_ == nullptr) return;
    exit_tree();
    if (tree_ != nullptr) {
        tree_->node_exited(*this);
        tree_ = nullptr;
    }
}

}  // namespace engine
