#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"

namespace {

using engine::DeferredRebuild;
using engine::Node;
using engine::SceneTree;

// A layer that counts its rebuilds; a direct rebuild clears its mark, as the
// views' own rebuilds do.
class Layer : public Node {
public:
    Layer() : Node("Layer") {}
    void rebuild_now() {
        due.clear();
        ++rebuilds;
    }
    int rebuilds = 0;
    DeferredRebuild due{*this, [this] { rebuild_now(); }};
};

TEST(DeferredRebuild, OneRebuildAFrameHoweverManyMarks) {
    SceneTree tree;
    auto* layer = tree.root().add<Layer>();
    for (int i = 0; i < 5; ++i) layer->due.mark();
    EXPECT_TRUE(layer->due.marked());
    EXPECT_EQ(layer->rebuilds, 0);
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds, 1);
    EXPECT_FALSE(layer->due.marked());
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds, 1);  // nothing marked, nothing rebuilt

    // A direct rebuild between the marks leaves one rebuild for the marks after it.
    layer->due.mark();
    layer->rebuild_now();
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds, 2);
    layer->due.mark();
    layer->rebuild_now();
    layer->due.mark();
    layer->due.mark();
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds, 4);
    EXPECT_EQ(tree.pending_deferred(), 0u);

    // flush rebuilds a marked layer at once and only then.
    layer->due.flush();
    EXPECT_EQ(layer->rebuilds, 4);
    layer->due.mark();
    layer->due.flush();
    EXPECT_EQ(layer->rebuilds, 5);
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds, 5);
}

TEST(DeferredRebuild, WaitsForTheTreeAndDiesWithItsNode) {
    SceneTree tree;
    auto loose = std::make_unique<Layer>();
    Layer* layer = loose.get();
    layer->due.mark();
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds, 0);
    tree.root().add_child(std::move(loose));
    tree.frame(0.016);
    EXPECT_EQ(layer->rebuilds, 1);

    // Marked, then destroyed before the frame ends: the queued rebuild is dropped.
    layer->due.mark();
    tree.root().remove_child(layer);
    tree.frame(0.016);
    EXPECT_EQ(tree.pending_deferred(), 0u);
}

}  // namespace
