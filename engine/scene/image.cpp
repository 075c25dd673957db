/*
 * Stores pixels in one flat byte array; at() and set() share the same index formula and bounds
 * checks, so reads outside give zeros and writes outside do nothing.
 */
#include "engine/scene/image.hpp"

#include <algorithm>

namespace engine {

Image::Image(int w, int h) : width(std::max(0, w)), height(std::max(0, h)) {
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0);
}

glm::u8vec4 Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return glm::u8vec4(0);
    // Row first, then column, four bytes each: x 1, y 2 in an image 4 wide starts at byte (2 * 4 +
    // 1) * 4 = 36.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) * 4u;
    // The fields are public, so pixels may be shorter than width and height claim; this keeps the
    // access within the array.
    if (i + 3 >= pixels.size()) return glm::u8vec4(0);
    return glm::u8vec4(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
}

void Image::set(int x, int y, glm::u8vec4 rgba) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) * 4u;
    if (i + 3 >= pixels.size()) return;
    pixels[i] = rgba.r;
    pixels[i + 1] = rgba.g;
    pixels[i + 2] = rgba.b;
    pixels[i + 3] = rgba.a;
}

}  // namespace engine
