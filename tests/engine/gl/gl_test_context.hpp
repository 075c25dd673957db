#pragma once
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow::testing {

// An offscreen SDL window with a GL context and the backend, for rendering
// tests. Tests check ok() with ASSERT_TRUE(ctx.ok()) << ctx.error(), so a
// machine without a usable GL context fails loudly instead of passing.
class GlTestContext {
public:
    explicit GlTestContext(glm::ivec2 size = {320, 240}, bool gles = false) : size_(size) {
        engine::WindowOptions opts;
        opts.title = "test";
        opts.size = size;
        opts.offscreen = true;
        opts.resizable = false;
        opts.vsync = false;
        opts.prefer_gles = gles;
        auto w = engine::SdlWindow::open(opts);
        if (!w.window) {
            error_ = "No GL context through SDL's offscreen driver: " + w.error;
            return;
        }
        window_ = std::move(w.window);
        auto r = engine::GlRenderer::create(window_->is_gles());
        if (!r.renderer) {
            error_ = "The GL backend could not start on " + window_->gl_version() + ": " + r.error;
            return;
        }
        renderer_ = std::move(r.renderer);
    }
    ~GlTestContext() {
        renderer_.reset();  // GL objects go while the context lives
        window_.reset();
    }

    bool ok() const { return renderer_ != nullptr; }
    const std::string& error() const { return error_; }
    engine::SdlWindow& window() { return *window_; }
    engine::GlRenderer& renderer() { return *renderer_; }
    glm::ivec2 size() const { return size_; }

    // Tells the tree the test's screen size (1:1 density).
    void attach(engine::SceneTree& tree) const {
        engine::DisplayInfo d;
        d.size = size_;
        d.safe_area = engine::Rect2(glm::vec2(0.0f), glm::vec2(size_));
        tree.set_display(d);
    }
    // Draws the tree once and answers the frame.
    engine::Image render(engine::SceneTree& tree) {
        attach(tree);
        renderer_->render(tree);
        return renderer_->read_pixels();
    }

private:
    glm::ivec2 size_;
    std::string error_;
    std::unique_ptr<engine::SdlWindow> window_;
    std::unique_ptr<engine::GlRenderer> renderer_;
};

}  // namespace quarrow::testing
