#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/draw_kind.hpp"
#include "engine/scene/input_event.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/rect2.hpp"

namespace engine {

class Camera;
class DrawList;

// What the platform tells about the screen.
struct DisplayInfo {
    glm::ivec2 size{1280, 720};  // drawable size in pixels; input positions use it too
    float dpi = 160.0f;          // dots per inch of the screen
    float stretch = 1.0f;        // screen stretch of the viewport (1: none)
    Rect2 safe_area{0.0f, 0.0f, 1280.0f, 720.0f};  // pixels not covered by notches or bars
    bool phone = false;
    bool operator==(const DisplayInfo&) const = default;
};

// How the 3D scene is drawn; the graphics level sets these.
struct RenderSettings {
    bool shadows = true;          // the sun's shadow map (off at the lowest level)
    int shadow_map_size = 2048;   // pixels along each side of the shadow map (the atlas's width with splits)
    bool shadow_16_bits = false;  // 16-bit shadow depths (else 24)
    float scale_3d = 1.0f;        // 3D drawn at this share of the window, then stretched
    int msaa = 0;                 // 3D multisampling (0, 2 or 4 samples)
    int max_fps = 0;              // frame-rate cap, 0 = none
    bool operator==(const RenderSettings&) const = default;
};

// The scene tree: the root node, the frame loop's steps, deferred calls,
// input dispatch and what the platform tells about the screen. The backend
// draws it.
class SceneTree {
public:
    SceneTree();
    ~SceneTree();
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    Node& root() { return *root_; }
    const Node& root() const { return *root_; }

    // The scene under the root that change_scene swaps; null at first.
    Node* current_scene() const { return current_scene_; }
    // Adds scene under the root at once when there is none, else swaps it in
    // at the end of the frame (the old one is freed).
    void change_scene(std::unique_ptr<Node> scene);

    // One frame: process callbacks with the frame time, then the deferred
    // calls (also those queued by deferred calls, in order), then the frees
    // and scene changes.
    void frame(double delta);
    // Runs fn once at the end of the current frame (after every process call).
    void call_deferred(std::function<void()> fn);
    std::size_t pending_deferred() const { return deferred_.size(); }

    // Hands one platform event down the tree: first every node's input
    // (newest first), then the interface handler, then every node's
    // unhandled_input. Finger and mouse twins are made here (see
    // InputEvent). Answers whether something took it.
    bool push_input(const InputEvent& event);
    // The interface's own pass between input and unhandled_input: answers
    // true when it took the event.
    void set_gui_input(std::function<bool(const InputEvent&)> handler);
    // Whether the left mouse button also acts as finger 0 (desktop) and a
    // first finger also acts as the left mouse button.
    void set_touch_from_mouse(bool on) { touch_from_mouse_ = on; }
    void set_mouse_from_touch(bool on) { mouse_from_touch_ = on; }
    bool touch_from_mouse() const { return touch_from_mouse_; }
    bool mouse_from_touch() const { return mouse_from_touch_; }
    // Position of the mouse (or of the last touch) in pixels.
    glm::vec2 pointer_position() const { return pointer_; }

    // Sends a notice to every node, parents before children. CloseRequest
    // quits afterwards when auto_accept_quit is on; GoBackRequest when
    // quit_on_go_back is on. A node that acts on a request itself (the
    // interface closing a pop-up on the back gesture) takes it with
    // take_notice(): the nodes after it do not hear it and nothing quits.
    void notify(Notice notice);
    // Called from a node's notification(): takes the notice being sent.
    // Outside a notice it does nothing.
    void take_notice();
    void set_auto_accept_quit(bool on) { auto_accept_quit_ = on; }
    void set_quit_on_go_back(bool on) { quit_on_go_back_ = on; }
    bool quit_on_go_back() const { return quit_on_go_back_; }
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    const DisplayInfo& display() const { return display_; }
    // Stores the display; a change of size, density or stretch sends Resized.
    void set_display(const DisplayInfo& info);
    glm::vec2 viewport_size() const { return glm::vec2(display_.size); }

    RenderSettings& render_settings() { return render_settings_; }
    const RenderSettings& render_settings() const { return render_settings_; }

    // The camera the 3D scene is seen through: the one made current, else the
    // first camera in the tree; null when there is none.
    Camera* camera() const;
    // Frames run and game time in seconds (the shaders' TIME).
    std::uint64_t frame_count() const { return frame_count_; }
    double time() const { return time_; }

    // The interface's 2D layers, drawn in order over the 3D scene. The lists
    // stay the caller's and must outlive their registration.
    void set_canvas_layers(std::vector<const DrawList*> layers) { canvas_ = std::move(layers); }
    const std::vector<const DrawList*>& canvas_layers() const { return canvas_; }

    // A kind of draw the scene will make later (a tool's preview, an overlay
    // shown on demand), declared ahead: the backend gets the driver ready for
    // it before the next frame, so that its first real draw costs no more
    // than any other. An opaque material that casts shadows is prepared for
    // the shadow pass too. A kind declared before is not kept twice.
    struct PreparedDraw {
        Material material;
        VertexLayout layout;
        bool shadow = true;
    };
    void prepare_draw(const Material& material, VertexLayout layout, bool shadow = true);
    // Prepares the surfaces of every mesh and instanced mesh at or below
    // node, shown or hidden (an overlay that waits to be turned on).
    void prepare_subtree(const Node& node);
    // Every kind declared so far, in order (the list only grows).
    const std::vector<PreparedDraw>& prepared_draws() const { return prepared_; }

private:
    friend class Node;
    friend class Camera;
    void node_entered(Node& node);
    void node_exited(Node& node);
    // A node entered or left the tree, or a parent's children changed order.
    void shape_changed() { ++shape_; }
    void queue_free(Node& node);
    bool dispatch_pass(const InputEvent& event, bool unhandled);

    std::unique_ptr<Node> root_;
    Node* current_scene_ = nullptr;
    std::unique_ptr<Node> next_scene_;
    std::vector<std::function<void()>> deferred_;
    std::vector<std::function<void()>> running_;  // the round of deferred calls being run
    // The nodes of the process pass in tree order, gathered again only when
    // the tree's shape has changed since (so that a frame allocates nothing).
    struct Live {
        Node* node;
        std::weak_ptr<void> token;
    };
    std::vector<Live> walk_;
    std::uint64_t shape_ = 1;
    std::uint64_t walk_shape_ = 0;  // the shape walk_ was gathered for
    std::vector<std::weak_ptr<void>> free_queue_;
    std::vector<Node*> free_nodes_;
    std::function<bool(const InputEvent&)> gui_input_;
    std::vector<const DrawList*> canvas_;
    std::vector<PreparedDraw> prepared_;
    std::set<std::pair<DrawKind, bool>> prepared_kinds_;
    Camera* current_camera_ = nullptr;
    DisplayInfo display_;
    RenderSettings render_settings_;
    glm::vec2 pointer_{0.0f};
    std::uint64_t frame_count_ = 0;
    double time_ = 0.0;
    bool touch_from_mouse_ = true;
    bool mouse_from_touch_ = true;
    bool mouse_touch_down_ = false;  // finger 0 made from the left button is down
    bool auto_accept_quit_ = true;
    bool quit_on_go_back_ = true;
    bool quit_requested_ = false;
    int notices_sending_ = 0;     // notify calls under way (a node may send one while hearing one)
    bool notice_taken_ = false;   // the innermost notice was taken
};

}  // namespace engine
