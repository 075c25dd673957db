#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/image.hpp"

namespace engine::ui {

// Vector markup drawn into RGBA images (straight alpha) with librsvg.
struct SvgRasterizer {
    // Images larger than this along either side are refused.
    static constexpr int MAX_SIDE = 4096;

    // The markup drawn at scale times its own size (its width and height,
    // else its view box). None, with the reason in error, when the markup
    // does not parse, has no size or would be too large.
    static std::optional<Image> rasterize(std::string_view markup, float scale = 1.0f,
                                          std::string* error = nullptr);
};

}  // namespace engine::ui
