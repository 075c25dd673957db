/*
 * Opens an offscreen window, starts a renderer on its context, steps a temporary scene tree
 * through a few frames and saves the last one. Each stage returns its own error text, and the
 * scene is consumed whether or not the picture succeeds.
 */
#include "engine/gl/screenshot.hpp"

#include <algorithm>

#include "engine/gl/frame_loop.hpp"
#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/scene_tree.hpp"

namespace engine {

std::optional<std::string> render_screenshot(std::unique_ptr<Node> scene,
                                             const std::filesystem::path& path, glm::ivec2 size,
                                             int frames) {
    if (!scene) return std::string("there is no scene to draw");
    if (size.x <= 0 || size.y <= 0 || size.x > 8192 || size.y > 8192) {
        return std::string("the picture size must be 1 to 8192 pixels each way");
    }
    WindowOptions opts;
    opts.title = "screenshot";
    opts.size = size;
    opts.offscreen = true;
    opts.resizable = false;
    opts.vsync = false;
    auto w = SdlWindow::open(opts);
    if (!w.window) return w.error;
    auto r = GlRenderer::create(w.window->is_gles());
    if (!r.renderer) return "the renderer could not start: " + r.error;
    std::optional<std::string> result;
    {
        // The inner block destroys the loop and the tree while the renderer and window they were
        // used with still exist.
        SceneTree tree;
        tree.change_scene(std::move(scene));
        FrameLoop loop(*w.window, *r.renderer, tree);
        DisplayInfo d = tree.display();
        d.size = size;  // the picture's size, whatever the offscreen window says
        d.safe_area = Rect2(glm::vec2(0.0f), glm::vec2(size));
        tree.set_display(d);
        // At least one frame is drawn, even for zero or negative counts. The fixed step makes 3
        // frames advance the scene by 0.05 s regardless of real time.
        for (int i = 0; i < std::max(1, frames); ++i) loop.step(1.0 / 60.0);
        result = write_png(path, r.renderer->read_pixels());
    }
    // The renderer needs the GL context, which lives until w is destroyed on return.
    r.renderer.reset();
    return result;
}

}  // namespace engine
