/*
 * Checks how nodes are owned, ordered and looked up, and how a SceneTree drives them through
 * entry, processing, deferred calls and deletion. A parent owns its children, so the raw pointers
 * kept by the tests are good only while some owner holds the node. Small local node types record
 * the calls they get in a journal or a counter, and the tests compare that record with the
 * expected order. Queued work waits for frame(), which runs the process pass first and leaves
 * deferred calls, queued deletions and scene swaps for its end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/node.hpp"
#include "engine/scene/node3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace {

using engine::Node;
using engine::SceneTree;

// A node that writes its callbacks into a shared journal.
class Probe : public Node {
public:
    // The journal is borrowed, not owned: it must outlive any callback the probe can still
    // receive.
    Probe(std::string name, std::vector<std::string>* log) : Node(std::move(name)), log_(log) {}
    int processed = 0;
    double last_delta = 0.0;

protected:
    void enter_tree() override { log_->push_back("enter " + name()); }
    void ready() override { log_->push_back("ready " + name()); }
    void exit_tree() override { log_->push_back("exit " + name()); }
    void process(double delta) override {
        ++processed;
        last_delta = delta;
    }

private:
    std::vector<std::string>* log_;
};

TEST(Node, TreeOperationsAndLookups) {
    Node root("root");
    Node* a = root.add<Node>("A");
    Node* b = a->add<Node>("B");
    Node* c = root.add<Node>("C");
    EXPECT_EQ(root.child_count(), 2u);
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(root.find_child("B"), b);
    // With false as the second argument only direct children are searched, and B is a grandchild.
    EXPECT_EQ(root.find_child("B", false), nullptr);
    EXPECT_EQ(root.get_node("A/B"), b);
    // Paths start at the node asked, so from B the first step up gives A and the second gives
    // root.
    EXPECT_EQ(b->get_node("../.."), &root);
    EXPECT_EQ(root.get_node("A/missing"), nullptr);

    // C moves from index 1 to 0, which pushes A from 0 to 1.
    root.move_child(c, 0);
    EXPECT_EQ(root.child(0), c);
    EXPECT_EQ(a->index_in_parent(), 1u);
    root.move_child(a, 99);  // clamped: already last
    EXPECT_EQ(root.child(1), a);

    // Removal hands ownership to the caller and takes the whole subtree along, which is why B can
    // no longer be found from root.
    std::unique_ptr<Node> detached = root.remove_child(a);
    ASSERT_EQ(detached.get(), a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(root.find_child("B"), nullptr);
    EXPECT_EQ(root.remove_child(a), nullptr);  // no longer a child

    // A node cannot be added under its own descendant, nor twice.
    EXPECT_EQ(b->add_child(std::move(detached)), nullptr);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(root.add_child(std::unique_ptr<Node>{}), nullptr);
    delete a;  // released by the refused add
}

TEST(Node, ParentHearsOrderChanges) {
    struct Box : Node {
        int changes = 0;
        void child_order_changed() override { ++changes; }
    };
    // Two adds, one real move, one move to the same place and one null child must give a count of
    // 1: adding children does not make this call.
    Box box;
    Node* a = box.add<Node>("a");
    box.add<Node>("b");
    box.move_child(a, 1);
    box.move_child(a, 1);  // no change, no call
    box.move_child(nullptr, 0);
    EXPECT_EQ(box.changes, 1);
    EXPECT_EQ(box.child(1), a);
}

TEST(Node, VisibilityIsInherited) {
    Node root;
    Node* a = root.add<Node>("A");
    Node* b = a->add<Node>("B");
    EXPECT_TRUE(b->is_visible_in_tree());
    a->set_visible(false);
    // visible() reports the node's own flag, while is_visible_in_tree() also needs the ancestors
    // to be visible.
    EXPECT_TRUE(b->visible());
    EXPECT_FALSE(b->is_visible_in_tree());
}

TEST(Node, GlobalTransformPassesThroughPlainNodes) {
    engine::Node3D outer("outer");
    outer.set_position({10.0f, 0.0f, 0.0f});
    Node* plain = outer.add<Node>("plain");
    auto* inner = plain->add<engine::Node3D>("inner");
    inner->set_position({0.0f, 2.0f, 0.0f});
    // The plain node adds no transform of its own but does not break the chain: (10, 0, 0) plus
    // (0, 2, 0) gives (10, 2, 0).
    EXPECT_EQ(inner->global_transform().origin, glm::vec3(10.0f, 2.0f, 0.0f));
    inner->set_global_transform(engine::Transform3D::translation({1.0f, 1.0f, 1.0f}));
    // Setting a global transform stores a local one relative to the nearest 3D ancestor: 1 - 10
    // gives x = -9.
    EXPECT_EQ(inner->position(), glm::vec3(-9.0f, 1.0f, 1.0f));
}

TEST(SceneTree, EnterReadyExitOrder) {
    std::vector<std::string> log;
    SceneTree tree;
    auto scene = std::make_unique<Probe>("P", &log);
    scene->add<Probe>("C", &log);
    // With no scene in place the change takes effect at once, so the journal is filled without a
    // frame. Parents enter before children, but children are ready before parents.
    tree.change_scene(std::move(scene));
    EXPECT_EQ(log, (std::vector<std::string>{"enter P", "enter C", "ready C", "ready P"}));
    log.clear();
    Node* p = tree.current_scene();
    // Holding the returned owner keeps the scene alive outside the tree, so the same nodes can
    // enter again below.
    auto held = tree.root().remove_child(p);
    EXPECT_EQ(log, (std::vector<std::string>{"exit C", "exit P"}));
    EXPECT_EQ(tree.current_scene(), nullptr);
    log.clear();
    // Ready runs once only; enter runs again.
    tree.root().add_child(std::move(held));
    EXPECT_EQ(log, (std::vector<std::string>{"enter P", "enter C"}));
}

TEST(SceneTree, ProcessGetsTheFrameTime) {
    std::vector<std::string> log;
    SceneTree tree;
    auto* a = tree.root().add<Probe>("A", &log);
    auto* b = tree.root().add<Probe>("B", &log);
    b->set_process(false);
    tree.frame(0.25);
    tree.frame(-1.0);  // a bad frame time counts as 0
    EXPECT_EQ(a->processed, 2);
    EXPECT_EQ(a->last_delta, 0.0);
    EXPECT_EQ(b->processed, 0);
    // The -1.0 frame still counts and still calls process, but leaves the clock at 0.25.
    EXPECT_DOUBLE_EQ(tree.time(), 0.25);
    EXPECT_EQ(tree.frame_count(), 2u);
}

TEST(SceneTree, ProcessFollowsTheTreeAsItChanges) {
    // The pass keeps its list of nodes from frame to frame: every change of
    // the tree between frames, or during one, must show in the next.
    std::vector<std::string> order;
    struct Logger : Node {
        Logger(std::string name, std::vector<std::string>* log) : Node(std::move(name)), log(log) {}
        std::vector<std::string>* log;
        std::function<void()> once;
        void process(double) override {
            log->push_back(name());
            // The callback is emptied before it is called, so it runs in one pass only.
            if (auto f = std::exchange(once, nullptr)) f();
        }
    };
    SceneTree tree;
    auto frame = [&] {
        order.clear();
        tree.frame(0.016);
        return order;
    };
    using Names = std::vector<std::string>;
    auto* a = tree.root().add<Logger>("A", &order);
    auto* b = tree.root().add<Logger>("B", &order);
    EXPECT_EQ(frame(), (Names{"A", "B"}));
    EXPECT_EQ(frame(), (Names{"A", "B"}));
    a->add<Logger>("C", &order);
    // Order is depth first with the parent ahead of its children, so C comes between A and B.
    EXPECT_EQ(frame(), (Names{"A", "C", "B"}));
    tree.root().move_child(b, 0);
    EXPECT_EQ(frame(), (Names{"B", "A", "C"}));
    b->set_process(false);
    EXPECT_EQ(frame(), (Names{"A", "C"}));
    b->set_process(true);
    // Added during the pass: from the next frame on. Taken out during it: at once.
    b->once = [&] { b->add<Logger>("D", &order); };
    // B has already run when A removes it here. D goes with it, so D is never processed: this
    // frame gives B, A, C and the next A, C.
    a->once = [&] { (void)tree.root().remove_child(b); };
    EXPECT_EQ(frame(), (Names{"B", "A", "C"}));
    EXPECT_EQ(frame(), (Names{"A", "C"}));
    auto held = std::make_unique<Logger>("E", &order);
    held->add<Logger>("F", &order);
    tree.root().add_child(std::move(held));
    (void)tree.root().remove_child(a);
    EXPECT_EQ(frame(), (Names{"E", "F"}));
}

TEST(SceneTree, DeferredCallsRunOnceAtTheEndOfTheFrame) {
    SceneTree tree;
    int runs = 0;
    bool dirty = false;
    // A layer that coalesces its rebuilds: many marks in a frame, one rebuild.
    auto mark = [&] {
        if (dirty) return;
        dirty = true;
        tree.call_deferred([&] {
            // The flag is cleared as the call runs; if it stayed set, later marks would queue
            // nothing.
            dirty = false;
            ++runs;
        });
    };
    mark();
    mark();
    mark();
    EXPECT_EQ(runs, 0);
    tree.frame(0.016);
    EXPECT_EQ(runs, 1);
    tree.frame(0.016);
    EXPECT_EQ(runs, 1);

    // A deferred call may queue another; it runs in the same frame, in order.
    std::vector<int> order;
    tree.call_deferred([&] {
        order.push_back(1);
        // The nested call joins the back of the queue, behind the one that pushes 2, hence 1, 2,
        // 3.
        tree.call_deferred([&] { order.push_back(3); });
    });
    tree.call_deferred([&] { order.push_back(2); });
    tree.frame(0.016);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(tree.pending_deferred(), 0u);
}

TEST(SceneTree, DeferredCallOfAFreedNodeIsDropped) {
    SceneTree tree;
    Node* n = tree.root().add<Node>("N");
    int runs = 0;
    // Queued through the node rather than the tree, the call is tied to the node's life.
    n->call_deferred([&] { ++runs; });
    tree.root().remove_child(n);  // destroyed at once
    tree.frame(0.016);
    EXPECT_EQ(runs, 0);

    // Queued outside a tree, the call waits until the node enters one.
    auto loose = std::make_unique<Node>("L");
    loose->call_deferred([&] { ++runs; });
    tree.frame(0.016);
    EXPECT_EQ(runs, 0);
    tree.root().add_child(std::move(loose));
    tree.frame(0.016);
    EXPECT_EQ(runs, 1);
}

TEST(SceneTree, QueueFreeAtTheEndOfTheFrame) {
    SceneTree tree;
    Node* n = tree.root().add<Node>("N");
    n->add<Node>("child");
    // A weak pointer shows when the node is destroyed without keeping it alive.
    std::weak_ptr<void> life = n->life();
    n->queue_free();
    n->queue_free();  // twice is once
    EXPECT_FALSE(life.expired());
    EXPECT_TRUE(n->is_queued_for_deletion());
    tree.frame(0.016);
    EXPECT_TRUE(life.expired());
    EXPECT_EQ(tree.root().child_count(), 0u);

    // A node freed while the frame's process pass runs is skipped, not touched.
    struct Killer : Node {
        Node* victim = nullptr;
        void process(double) override {
            if (victim != nullptr) parent()->remove_child(victim);
            victim = nullptr;
        }
    };
    std::vector<std::string> log;
    // The killer is added first, so it is processed first and the victim dies while still due in
    // the same pass.
    auto* killer = tree.root().add<Killer>();
    auto* victim = tree.root().add<Probe>("V", &log);
    killer->victim = victim;
    tree.frame(0.016);
    EXPECT_EQ(tree.root().child_count(), 1u);
}

TEST(SceneTree, ChangeSceneSwapsAtTheEndOfTheFrame) {
    SceneTree tree;
    tree.change_scene(std::make_unique<Node>("first"));
    ASSERT_NE(tree.current_scene(), nullptr);
    EXPECT_EQ(tree.current_scene()->name(), "first");
    std::weak_ptr<void> first = tree.current_scene()->life();
    // A scene is already in place, so this change waits for the end of the frame and the first
    // scene stays current until then.
    tree.change_scene(std::make_unique<Node>("second"));
    EXPECT_EQ(tree.current_scene()->name(), "first");
    tree.frame(0.016);
    EXPECT_EQ(tree.current_scene()->name(), "second");
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(tree.root().child_count(), 1u);
}

}  // namespace
