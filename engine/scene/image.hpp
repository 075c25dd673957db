#pragma once
#include <cstdint>
#include <vector>

#include <glm/vec4.hpp>

namespace engine {

// An RGBA image of 8-bit channels, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    Image() = default;
    // An image of that size filled with zeros; sizes below 0 count as 0.
    Image(int w, int h);

    bool empty() const { return width <= 0 || height <= 0; }
    // The pixel's channels 0..255; (0, 0, 0, 0) outside the image.
    glm::u8vec4 at(int x, int y) const;
    void set(int x, int y, glm::u8vec4 rgba);
};

}  // namespace engine
