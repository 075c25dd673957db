#pragma once
#include <cstdint>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

// Colours are stored as sRGB channels 0..1; lighting works in linear light.

// One stored channel decoded to linear light (negative input counts as 0).
float srgb_to_linear(float c);
glm::vec3 srgb_to_linear(const glm::vec3& c);

// A hex triplet such as 0x7fa65c as stored channels 0..1, with the alpha.
constexpr glm::vec4 srgb_hex(std::uint32_t rgb, float alpha = 1.0f) {
    return glm::vec4(static_cast<float>((rgb >> 16) & 0xffu) / 255.0f,
                     static_cast<float>((rgb >> 8) & 0xffu) / 255.0f,
                     static_cast<float>(rgb & 0xffu) / 255.0f, alpha);
}

}  // namespace engine
