#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/shader.hpp"
#include "engine/scene/texture.hpp"

namespace engine {

using UniformValue = std::variant<float, int, glm::vec2, glm::vec3, glm::vec4, glm::mat4,
                                  std::shared_ptr<const Texture>>;

// How a surface is drawn. A plain value: a surface keeps its own copy, so
// materials are made once and handed to as many surfaces as need them.
struct Material {
    enum class Shading : std::uint8_t { Lit, Unlit };    // Lambert diffuse, no specular
    enum class Cull : std::uint8_t { Back, Disabled };   // Disabled draws both faces
    enum class Blend : std::uint8_t { Opaque, Alpha };

    Shading shading = Shading::Lit;
    Cull cull = Cull::Back;
    Blend blend = Blend::Opaque;
    // Opacity multiplier of translucent materials (times the fragment's alpha).
    float alpha = 1.0f;
    // Translucent surfaces of a higher order draw over those of a lower one;
    // within one order the farther draws first. They cast no shadows.
    int order = 0;
    bool depth_test = true;
    // Opaque surfaces write depth; translucent ones do not unless asked.
    bool depth_write = true;
    bool fog = true;
    // Multiplies the vertex colour (sRGB, with alpha).
    glm::vec4 albedo{1.0f};
    // Sampled by UV and multiplied with the colour when set (default shader).
    std::shared_ptr<const Texture> texture;
    // Null: the built-in vertex-colour shader.
    std::shared_ptr<const Shader> shader;
    std::map<std::string, UniformValue, std::less<>> uniforms;

    void set_uniform(std::string name, UniformValue value) {
        uniforms.insert_or_assign(std::move(name), std::move(value));
    }
    const UniformValue* uniform(std::string_view name) const;
    bool is_translucent() const { return blend == Blend::Alpha; }

    // An opaque lit vertex-colour material.
    static Material lit();
    // An opaque unshaded vertex-colour material.
    static Material unlit();
    // A translucent lit vertex-colour material: opacity vertex alpha x alpha,
    // drawn in that order over the opaque scene, without depth writes.
    static Material translucent(float alpha, int order);
};

}  // namespace engine
