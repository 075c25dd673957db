#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "engine/scene/image.hpp"

namespace engine {

// Writes an RGBA image as a PNG file. Answers nothing on success, else
// what went wrong.
std::optional<std::string> write_png(const std::filesystem::path& path, const Image& image);

}  // namespace engine
