#include "engine/scene/draw_kind.hpp"

#include <variant>

namespace engine {

namespace {

bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// A texture's sampling as the driver sees it: present, mipmapped, nearest,
// repeating, each side a power of two or not (software drivers build other
// code for those). None (0) is the backend's white stand-in.
std::uint64_t sampler_bits(const Texture* t) {
    if (t == nullptr) return 0;
    return 1u | (t->mipmaps ? 2u : 0u) | (t->filter == Texture::Filter::Nearest ? 4u : 0u) | (t->repeat ? 8u : 0u) |
           (power_of_two(t->width()) ? 16u : 0u) | (power_of_two(t->height()) ? 32u : 0u);
}

}  // namespace

DrawKind DrawKind::of(const Material& m, VertexLayout layout, Pass pass) {
    DrawKind k;
    k.shader = m.shader ? m.shader->id() : 0;
    k.pass = pass;
    k.layout = (layout.uv ? 1u : 0u) | (layout.instanced ? 2u : 0u) |
               (layout.instanced && layout.instance_colors ? 4u : 0u);
    int shift = 0;
    if (pass == Pass::Color) {
        k.state = (m.cull == Material::Cull::Back ? 1u : 0u) | (m.depth_test ? 2u : 0u) | (m.depth_write ? 4u : 0u) |
                  (m.is_translucent() ? 8u : 0u);
        k.samplers = sampler_bits(m.texture.get());
        shift = 8;
    }
    // The shader's own samplers, in the order of their names.
    for (const auto& [name, value] : m.uniforms) {
        const auto* t = std::get_if<std::shared_ptr<const Texture>>(&value);
        if (t == nullptr || shift >= 64) continue;
        k.samplers |= sampler_bits(t->get()) << shift;
        shift += 8;
    }
    return k;
}

}  // namespace engine
