/*
 * Pairs a shared texture with a shown size, given by the caller or taken from the pixels.
 */
#include "engine/scene/ui/sprite.hpp"

#include <utility>

namespace engine::ui {

Sprite::Sprite(std::shared_ptr<const Texture> tex, glm::vec2 shown)
    : texture(std::move(tex)), size(shown) {}

Sprite::Sprite(std::shared_ptr<const Texture> tex) : texture(std::move(tex)) {
    // A null texture leaves the size at zero.
    if (texture) size = glm::vec2(static_cast<float>(texture->width()), static_cast<float>(texture->height()));
}

std::shared_ptr<Sprite> Sprite::from_image(const Image& image, glm::vec2 shown_size) {
    auto tex = Texture::from_image(image);
    if (!tex) return nullptr;
    // One unusable side replaces both: 32 x 0 for a 64 x 48 image gives 64 x 48.
    if (shown_size.x <= 0.0f || shown_size.y <= 0.0f) {
        shown_size = glm::vec2(static_cast<float>(image.width), static_cast<float>(image.height));
    }
    return std::make_shared<Sprite>(std::move(tex), shown_size);
}

}  // namespace engine::ui
