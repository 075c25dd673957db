#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/scene/image.hpp"

namespace engine {

// An RGBA texture kept on the CPU; the backend uploads it when its version
// changes. Channels are sRGB with straight (not premultiplied) alpha unless
// premultiplied is set.
class Texture {
public:
    enum class Filter : std::uint8_t { Linear, Nearest };

    // A texture of that size (at least 1 x 1) filled with transparent black.
    Texture(int width, int height);
    // Null when the image is empty or its pixel count does not match.
    static std::shared_ptr<Texture> from_image(const Image& image, bool premultiplied = false);

    int width() const { return width_; }
    int height() const { return height_; }
    std::span<const std::uint8_t> pixels() const { return pixels_; }
    // Replaces every pixel; refused (false) when the size does not match.
    bool set_pixels(std::span<const std::uint8_t> rgba);
    // Writable pixels; the next draw uploads them again.
    std::span<std::uint8_t> edit_pixels();

    Filter filter = Filter::Linear;
    bool premultiplied = false;
    bool mipmaps = false;
    bool repeat = false;

    std::uint64_t id() const { return id_; }
    std::uint64_t version() const { return version_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t id_;
    std::uint64_t version_ = 1;
};

}  // namespace engine
