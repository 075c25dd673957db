#pragma once
#include <epoxy/gl.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/scene/image.hpp"
#include "tests/engine/gl/gl_test_context.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow::testing {

// The checks after every frame of a rendering test: no GL error, no shader
// build failure and no error logged (from any thread) since the last check;
// and the frame kept as a PNG in the test output.
class FrameChecks {
public:
    FrameChecks() {
        hook_ = engine::Log::add_hook([this](engine::Log::Level level, std::string_view message) {
            if (level != engine::Log::Level::ERROR) return;
            const std::lock_guard<std::mutex> lock(mutex_);
            logged_.emplace_back(message);
        });
    }
    ~FrameChecks() { engine::Log::remove_hook(hook_); }
    FrameChecks(const FrameChecks&) = delete;
    FrameChecks& operator=(const FrameChecks&) = delete;

    // Fails the test on what went wrong since the last call.
    void check(GlTestContext& ctx) {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        for (const auto& e : ctx.renderer().shader_errors()) ADD_FAILURE() << e;
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : logged_) ADD_FAILURE() << "logged: " << e;
        logged_.clear();
    }

    // Writes the frame as file (a name ending in ".png") into the test output.
    static void keep(const engine::Image& img, const std::string& file) {
        const auto err = engine::write_png(test_output_dir() / file, img);
        EXPECT_FALSE(err.has_value()) << err.value_or("");
    }

private:
    std::uint64_t hook_ = 0;
    std::mutex mutex_;
    std::vector<std::string> logged_;
};

}  // namespace quarrow::testing
