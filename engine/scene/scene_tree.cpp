/*
 * Runs the tree's frame steps and carries input and notices to its nodes. A frame processes nodes,
 * runs deferred calls, frees queued nodes and then swaps scenes, so structural changes requested
 * through the queues happen after the process walk. Callbacks may still add or remove nodes
 * directly, so the walks go over a gathered list of pointers with life tokens and check each entry
 * before using it. A shape counter tells the frame when its cached list is stale, while input and
 * notices gather a fresh one.
 */
#include "engine/scene/scene_tree.hpp"

#include <utility>

#include "engine/scene/camera.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"

namespace engine {

namespace {

// Deferred calls that queue further deferred calls run in the same frame,
// up to this many rounds; the rest waits for the next frame.
constexpr int MAX_DEFERRED_ROUNDS = 64;

// Lists n and its descendants, parents before children. The token is stored beside the raw pointer
// so that a later walk can tell whether the node still exists without touching it.
template <class Live>
void collect(Node& n, std::vector<Live>& out) {
    out.push_back({&n, n.life()});
    for (const auto& c : n.children()) collect(*c, out);
}

}  // namespace

SceneTree::SceneTree() : root_(std::make_unique<Node>("root")) {
    root_->propagate_enter(this);
    root_->propagate_ready();
}

SceneTree::~SceneTree() {
    next_scene_.reset();
    root_->propagate_exit();
    // Destroys the nodes while the other members still exist. Left to the implicit order, root_
    // would go last, being declared first.
    root_.reset();
}

// A null scene is ignored. Calling this again before the swap replaces the waiting scene, which is
// destroyed without having been added under the root.
void SceneTree::change_scene(std::unique_ptr<Node> scene) {
    if (!scene) return;
    if (current_scene_ == nullptr && !next_scene_) {
        current_scene_ = root_->add_child(std::move(scene));
        return;
    }
    next_scene_ = std::move(scene);
}

void SceneTree::call_deferred(std::function<void()> fn) {
    if (fn) deferred_.push_back(std::move(fn));
}

void SceneTree::frame(double delta) {
    if (!(delta >= 0.0)) delta = 0.0;  // also catches NaN
    time_ += delta;
    ++frame_count_;

    // shape_ starts at 1 and walk_shape_ at 0, so the first frame always gathers.
    if (walk_shape_ != shape_) {
        walk_.clear();
        collect(*root_, walk_);
        walk_shape_ = shape_;
    }
    // Nodes freed or taken out by an earlier node's process are skipped;
    // those added join from the next frame.
    for (const Live& l : walk_) {
        // The token must be tested first: the pointer may dangle, and the later tests read through
        // it.
        if (l.token.expired() || l.node->tree_ != this || !l.node->process_) continue;
        l.node->process(delta);
    }

    for (int round = 0; round < MAX_DEFERRED_ROUNDS && !deferred_.empty(); ++round) {
        // Swapping lets a running call queue more calls into deferred_ without growing the vector
        // being iterated. Those form the next round.
        running_.swap(deferred_);
        for (auto& fn : running_) fn();
        running_.clear();
    }

    std::vector<std::weak_ptr<void>> frees;
    // Both queues are taken out first, so a free queued while nodes are being removed waits for
    // the next frame.
    frees.swap(free_queue_);
    std::vector<Node*> free_nodes;
    free_nodes.swap(free_nodes_);
    for (std::size_t i = 0; i < frees.size(); ++i) {
        // Covers a node queued twice, or one already freed along with its parent.
        if (frees[i].expired()) continue;
        Node* n = free_nodes[i];
        // The root and nodes already detached from a parent are left alone.
        if (n == root_.get() || n->parent_ == nullptr) continue;
        if (n == current_scene_) current_scene_ = nullptr;
        n->parent_->remove_child(n);  // the answer goes out of scope: freed
    }

    if (next_scene_) {
        if (current_scene_ != nullptr) {
            Node* old = current_scene_;
            // Cleared before the removal, so current_scene() no longer names the old scene while
            // it leaves the tree.
            current_scene_ = nullptr;
            root_->remove_child(old);
        }
        current_scene_ = root_->add_child(std::move(next_scene_));
    }
}

// The two vectors are parallel: entry i of one belongs to entry i of the other, so both must grow
// together.
void SceneTree::queue_free(Node& node) {
    free_queue_.push_back(node.life());
    free_nodes_.push_back(&node);
}

void SceneTree::set_gui_input(std::function<bool(const InputEvent&)> handler) {
    gui_input_ = std::move(handler);
}

// Walks the tree order backwards, so children and later siblings hear the event before their
// parents. The first node to answer true ends the pass.
bool SceneTree::dispatch_pass(const InputEvent& event, bool unhandled) {
    std::vector<Live> nodes;
    collect(*root_, nodes);
    for (std::size_t i = nodes.size(); i-- > 0;) {
        const Live& l = nodes[i];
        if (l.token.expired() || l.node->tree_ != this) continue;
        const bool taken = unhandled ? l.node->unhandled_input(event) : l.node->input(event);
        if (taken) return true;
    }
    return false;
}

bool SceneTree::push_input(const InputEvent& event) {
    using T = InputEvent::Type;
    // The twin made from this event, if any.
    std::optional<InputEvent> twin;
    switch (event.type) {
        case T::MouseButton:
            pointer_ = event.position;
            if (touch_from_mouse_ && !event.emulated && event.button == MouseButton::Left) {
                // A release makes a twin only if a press did before it. Turning the setting on
                // while the button is held therefore sends no stray finger lift.
                if (event.pressed || mouse_touch_down_) {
                    twin = InputEvent::touch(0, event.pressed, event.position);
                }
                mouse_touch_down_ = event.pressed;
            }
            break;
        case T::MouseMotion:
            pointer_ = event.position;
            if (touch_from_mouse_ && !event.emulated && mouse_touch_down_) {
                twin = InputEvent::drag(0, event.position, event.relative);
            }
            break;
        case T::Touch:
            pointer_ = event.position;
            // Only finger 0 acts as the mouse; other fingers still move the stored pointer
            // position.
            if (mouse_from_touch_ && !event.emulated && event.index == 0) {
                twin = InputEvent::mouse_button(MouseButton::Left, event.pressed, event.position);
                twin->button_mask = event.pressed ? 1u : 0u;
            }
            break;
        case T::Drag:
            pointer_ = event.position;
            if (mouse_from_touch_ && !event.emulated && event.index == 0) {
                twin = InputEvent::mouse_motion(event.position, event.relative, 1u);
            }
            break;
        case T::Wheel:
            pointer_ = event.position;
            break;
        default:
            break;
    }
    if (twin) twin->emulated = true;

    // A press or release and its twin are one physical action: once either
    // is taken the other is dropped. Motions go everywhere on their own.
    const bool paired = event.type == T::MouseButton || event.type == T::Touch;
    auto run = [this](const InputEvent& e) {
        if (dispatch_pass(e, false)) return true;
        if (gui_input_ && gui_input_(e)) return true;
        return dispatch_pass(e, true);
    };
    if (!twin) return run(event);
    if (!paired) {
        // Both runs are evaluated before they are combined, so taking the motion does not keep its
        // twin from being delivered.
        const bool a = run(event);
        const bool b = run(*twin);
        return a || b;
    }
    // Each stage offers the event and then its twin before the next stage starts. If the interface
    // handler takes only the touch twin of a click, neither form reaches unhandled_input.
    if (dispatch_pass(event, false) || dispatch_pass(*twin, false)) return true;
    if (gui_input_ && (gui_input_(event) || gui_input_(*twin))) return true;
    return dispatch_pass(event, true) || dispatch_pass(*twin, true);
}

void SceneTree::notify(Notice notice) {
    std::vector<Live> nodes;
    collect(*root_, nodes);
    // A node may send another notice from its notification(). Saving and restoring the flag keeps
    // a take of the inner notice from counting as a take of the outer one.
    const bool outer_taken = notice_taken_;
    notice_taken_ = false;
    ++notices_sending_;
    for (const Live& l : nodes) {
        if (l.token.expired() || l.node->tree_ != this) continue;
        l.node->notification(notice);
        if (notice_taken_) break;
    }
    --notices_sending_;
    const bool taken = notice_taken_;
    notice_taken_ = outer_taken;
    // A taken notice skips the default quit below.
    if (taken) return;
    if (notice == Notice::CloseRequest && auto_accept_quit_) quit();
    if (notice == Notice::GoBackRequest && quit_on_go_back_) quit();
}

void SceneTree::take_notice() {
    if (notices_sending_ > 0) notice_taken_ = true;
}

void SceneTree::prepare_draw(const Material& material, VertexLayout layout, bool shadow) {
    // Done before the lookup, so a translucent material asked for with and without shadows gives
    // one entry. For an opaque one the flag is part of the key, and both variants are kept.
    shadow = shadow && !material.is_translucent();
    if (!prepared_kinds_.emplace(DrawKind::of(material, layout, DrawKind::Pass::Color), shadow).second) return;
    prepared_.push_back({material, layout, shadow});
}

void SceneTree::prepare_subtree(const Node& node) {
    auto surfaces = [this](const Mesh* mesh, bool instanced, bool colors, ShadowCasting cast) {
        if (mesh == nullptr) return;
        for (std::size_t i = 0; i < mesh->surface_count(); ++i) {
            const Surface& s = mesh->surface(i);
            // A surface without positions has nothing to draw, so no kind is declared for it.
            if (s.positions.empty()) continue;
            prepare_draw(s.material, {!s.uvs.empty(), instanced, colors}, cast != ShadowCasting::Off);
        }
    };
    if (const auto* mi = dynamic_cast<const MeshInstance*>(&node)) {
        surfaces(mi->mesh().get(), false, false, mi->cast_shadow);
    } else if (const auto* im = dynamic_cast<const InstancedMesh*>(&node)) {
        surfaces(im->mesh().get(), true, im->use_colors(), im->cast_shadow);
    }
    for (std::size_t i = 0; i < node.child_count(); ++i) prepare_subtree(*node.child(i));
}

void SceneTree::set_display(const DisplayInfo& info) {
    const bool resized = info.size != display_.size || info.dpi != display_.dpi ||
                         info.stretch != display_.stretch || info.safe_area != display_.safe_area;
    // Stored before the notice, so nodes hearing Resized already read the new values. A change of
    // phone alone is stored silently.
    display_ = info;
    if (resized) notify(Notice::Resized);
}

// The tree is searched again on each call until a camera is made current.
Camera* SceneTree::camera() const {
    if (current_camera_ != nullptr) return current_camera_;
    const auto cams = root_->find_all<Camera>();
    return cams.empty() ? nullptr : cams.front();
}

void SceneTree::node_entered(Node& /*node*/) { shape_changed(); }

// Drops the raw pointers to a leaving node so that neither outlives its place in the tree.
void SceneTree::node_exited(Node& node) {
    shape_changed();
    if (&node == current_camera_) current_camera_ = nullptr;
    if (&node == current_scene_) current_scene_ = nullptr;
}

}  // namespace engine
