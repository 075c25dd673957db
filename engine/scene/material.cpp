/*
 * Looks up named shader values and builds the preset materials, each returned as a plain value.
 */
#include "engine/scene/material.hpp"

namespace engine {

const UniformValue* Material::uniform(std::string_view name) const {
    // The map's transparent comparator takes a string_view without building a std::string.
    auto it = uniforms.find(name);
    return it == uniforms.end() ? nullptr : &it->second;
}

Material Material::lit() { return Material{}; }

Material Material::unlit() {
    Material m;
    m.shading = Shading::Unlit;
    return m;
}

Material Material::translucent(float alpha, int order) {
    Material m;
    m.blend = Blend::Alpha;
    m.alpha = alpha;
    m.order = order;
    m.depth_write = false;
    return m;
}

}  // namespace engine
