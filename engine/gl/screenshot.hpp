#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

namespace engine {

class Node;

// Draws the first frames of a scene through SDL's offscreen driver (no
// display needed) and writes the last one as a PNG. Answers nothing on
// success, else what went wrong.
std::optional<std::string> render_screenshot(std::unique_ptr<Node> scene,
                                             const std::filesystem::path& path,
                                             glm::ivec2 size = {1280, 720}, int frames = 3);

}  // namespace engine
