/*
 * Checks that the pixel buffer matches the image's size, then hands it to libpng's simplified API,
 * which writes the file in one call.
 */
#include "engine/gl/png_writer.hpp"

#include <png.h>

#include <cstring>

namespace engine {

std::optional<std::string> write_png(const std::filesystem::path& path, const Image& image) {
    if (image.empty()) return std::string("the image is empty");
    const std::size_t expected =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4u;
    // libpng is told the dimensions but not the buffer's length, so a shorter buffer would be read
    // past its end.
    if (image.pixels.size() != expected) return std::string("the image's pixels do not match its size");
    png_image png;
    // libpng expects a zeroed struct with the version set.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    const std::string file = path.string();
    // Row stride 0 means tightly packed rows, top first.
    if (png_image_write_to_file(&png, file.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
        std::string why = png.message[0] != '\0' ? png.message : "unknown error";
        png_image_free(&png);
        return "could not write " + file + ": " + why;
    }
    png_image_free(&png);
    return std::nullopt;
}

}  // namespace engine
