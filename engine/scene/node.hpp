#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene/input_event.hpp"

namespace engine {

class SceneTree;

// A node of the scene tree. A parent owns its children; a node belongs to at
// most one parent and to at most one tree.
//
// Callbacks, all optional: enter_tree (parents before children), ready (once,
// the first time the node enters a tree, children before parents), exit_tree
// (children before parents), process (every frame, tree order), input and
// unhandled_input (newest nodes first; answer true to take the event) and
// notification (every node).
class Node {
public:
    Node();
    explicit Node(std::string name);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    Node* parent() const { return parent_; }
    SceneTree* tree() const { return tree_; }
    bool is_inside_tree() const { return tree_ != nullptr; }

    // Takes ownership of child (a null child, or one that already has a
    // parent, is refused with a null answer) and answers it.
    Node* add_child(std::unique_ptr<Node> child);
    template <class T>
    T* add_child(std::unique_ptr<T> child) {
        return static_cast<T*>(add_child(std::unique_ptr<Node>(std::move(child))));
    }
    // Makes a T from the arguments and adds it.
    template <class T, class... Args>
    T* add(Args&&... args) {
        return add_child(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Detaches a child and hands it back; null when it is not a child.
    std::unique_ptr<Node> remove_child(Node* child);
    // Moves a child to position index among its siblings (clamped); the
    // parent hears child_order_changed when the order changed.
    void move_child(Node* child, std::size_t index);
    // Detaches and destroys every child at once.
    void clear_children();

    // Frees this node at the end of the frame (at once when it is in no
    // tree and has a parent; a free root outside a tree is not freed).
    void queue_free();
    bool is_queued_for_deletion() const { return queued_free_; }

    std::size_t child_count() const { return children_.size(); }
    Node* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    std::span<const std::unique_ptr<Node>> children() const { return children_; }
    std::size_t index_in_parent() const;

    // The first node with that name below this one (depth first, tree order).
    Node* find_child(std::string_view name, bool recursive = true) const;
    template <class T>
    T* find(std::string_view name, bool recursive = true) const {
        return dynamic_cast<T*>(find_child(name, recursive));
    }
    // Every node below this one of type T, in tree order.
    template <class T>
    std::vector<T*> find_all() const {
        std::vector<T*> out;
        visit_descendants([&out](Node& n) {
            if (auto* t = dynamic_cast<T*>(&n)) out.push_back(t);
        });
        return out;
    }
    // A node by relative path "A/B/C" (".." is the parent); null when missing.
    Node* get_node(std::string_view path) const;
    // Every node below this one, in tree order.
    void visit_descendants(const std::function<void(Node&)>& fn) const;

    // Hidden nodes and everything below them are not drawn.
    bool visible() const { return visible_; }
    void set_visible(bool v);
    bool is_visible_in_tree() const;

    void set_process(bool on) { process_ = on; }
    bool is_processing() const { return process_; }

    // Runs fn once at the end of the current frame, unless this node has been
    // destroyed by then. Outside a tree the call waits until the node enters one.
    void call_deferred(std::function<void()> fn);

    // A token that expires when the node is destroyed, for callbacks.
    std::weak_ptr<void> life() const { return life_; }

protected:
    virtual void enter_tree() {}
    virtual void ready() {}
    virtual void exit_tree() {}
    virtual void process(double /*delta*/) {}
    virtual bool input(const InputEvent& /*event*/) { return false; }
    virtual bool unhandled_input(const InputEvent& /*event*/) { return false; }
    virtual void notification(Notice /*notice*/) {}
    // A visibility change of this node (not of its parents).
    virtual void visibility_changed() {}
    // move_child changed the order of this node's children.
    virtual void child_order_changed() {}

private:
    friend class SceneTree;
    void propagate_enter(SceneTree* tree);
    void propagate_ready();
    void propagate_exit();

    std::string name_;
    Node* parent_ = nullptr;
    SceneTree* tree_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::function<void()>> pending_deferred_;
    std::shared_ptr<int> life_;
    bool visible_ = true;
    bool process_ = true;
    bool ready_done_ = false;
    bool queued_free_ = false;
};

}  // namespace engine
