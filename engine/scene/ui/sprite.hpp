#pragma once
#include <memory>

#include <glm/vec2.hpp>

#include "engine/scene/image.hpp"
#include "engine/scene/texture.hpp"

namespace engine::ui {

// A texture with the size it is shown at: an icon rasterised at four times
// its size is still laid out and drawn at its shown size.
struct Sprite {
    std::shared_ptr<const Texture> texture;
    glm::vec2 size{0.0f};  // shown size in interface pixels

    Sprite() = default;
    Sprite(std::shared_ptr<const Texture> tex, glm::vec2 shown);
    // A sprite shown at the texture's own size.
    explicit Sprite(std::shared_ptr<const Texture> tex);

    // Null when the image is empty; shown at shown_size, or the image's own
    // size when shown_size has no area.
    static std::shared_ptr<Sprite> from_image(const Image& image, glm::vec2 shown_size = {0.0f, 0.0f});
};

}  // namespace engine::ui
