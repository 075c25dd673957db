/*
 * Holds an RGBA byte buffer on the CPU, four bytes to a pixel, whose size is fixed at
 * construction. Both ways of writing to it raise the version that marks an uploaded copy as stale.
 */
#include "engine/scene/texture.hpp"

#include <algorithm>
#include <cstring>

#include "engine/scene/object_id.hpp"

namespace engine {

Texture::Texture(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)), id_(next_object_id()) {
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4u, 0);
}

std::shared_ptr<Texture> Texture::from_image(const Image& image, bool premultiplied) {
    if (image.empty()) return nullptr;
    auto tex = std::make_shared<Texture>(image.width, image.height);
    if (!tex->set_pixels(image.pixels)) return nullptr;
    tex->premultiplied = premultiplied;
    return tex;
}

bool Texture::set_pixels(std::span<const std::uint8_t> rgba) {
    if (rgba.size() != pixels_.size()) return false;
    std::memcpy(pixels_.data(), rgba.data(), rgba.size());
    ++version_;
    return true;
}

std::span<std::uint8_t> Texture::edit_pixels() {
    // Counted when the span is handed out, not when it is written to, so ask for a new span for
    // each round of edits.
    ++version_;
    return pixels_;
}

}  // namespace engine
