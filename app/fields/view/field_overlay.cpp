/*
 * Draws one field as a tinted sheet by copying its grid into a texture and leaving the colouring
 * to a shader. show_field picks the field, loads its colours into material_ and calls refresh,
 * which fills the texture; later change signals only mark due_, which runs refresh. The member
 * material_ is the master copy: the mesh surface holds its own, so after a uniform changes the
 * material must be set on surface 0 again.
 */
#include "app/fields/view/field_overlay.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/city/city_terrain.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/shader.hpp"
#include "engine/scene/srgb.hpp"

namespace quarrow {

namespace {

// A value is its texel's four bytes, least significant first; values never
// pass 65535, so red and green carry it all. Filtering the two channels
// linearly filters the value itself, as it is a linear sum of them.
const engine::Shader::Code SHADER{
    R"(
uniform sampler2D field;
uniform vec3 low_color;
uniform vec3 mid_color;
uniform vec3 high_color;
uniform float scale;
uniform float alpha;
uniform float floor_level;
)",
    "",
    R"(
void fragment() {
    // Texture row 0 is the south edge; UV's v grows to the south.
    vec4 t = texture(field, vec2(UV.x, 1.0 - UV.y));
    float value = (t.g * 65280.0 + t.r * 255.0) / 65535.0;
    float x = clamp(value / scale, 0.0, 1.0);
    ALBEDO = x < 0.5 ? mix(low_color, mid_color, 2.0 * x) : mix(mid_color, high_color, 2.0 * x - 1.0);
    ALPHA = alpha * smoothstep(floor_level, floor_level + 0.27, x);
}
)"};

// Colours arrive as sRGB hex triplets; the shader blends in linear light.
glm::vec3 linear(CityFields::Color rgb) { return engine::srgb_to_linear(glm::vec3(engine::srgb_hex(rgb))); }

}  // namespace

FieldOverlay::FieldOverlay() : engine::MeshInstance("FieldOverlay"), material_(base_material()) {
    cast_shadow = engine::ShadowCasting::Off;
    set_visible(false);
    use_mesh(quad());
}

engine::Material FieldOverlay::base_material() {
    // Static, so the shader is created once and shared by every material made here.
    static const std::shared_ptr<const engine::Shader> shader = engine::Shader::create("field_overlay", SHADER);
    engine::Material m;
    m.shading = engine::Material::Shading::Unlit;
    m.cull = engine::Material::Cull::Disabled;
    m.blend = engine::Material::Blend::Alpha;
    m.order = 1;
    m.depth_write = false;
    m.shader = shader;
    m.set_uniform("low_color", glm::vec3(1.0f));
    m.set_uniform("mid_color", glm::vec3(1.0f));
    m.set_uniform("high_color", glm::vec3(1.0f));
    m.set_uniform("scale", 1.0f);
    m.set_uniform("alpha", ALPHA);
    m.set_uniform("floor_level", static_cast<float>(CityFields::DEFAULT_FLOOR));
    return m;
}

std::shared_ptr<engine::Mesh> FieldOverlay::quad(const CityTerrain* terrain) {
    engine::Surface s;
    // Plan (x, y) at height h is (x, h, -y).
    const auto at = [](double x, double y, double h) {
        return glm::vec3(static_cast<float>(x), static_cast<float>(h), static_cast<float>(-y));
    };
    std::vector<glm::vec3> corners;
    std::vector<glm::vec2> uvs;
    std::vector<int> triangles;
    if (terrain == nullptr || terrain->flat()) {
        corners = {at(LO, HI, H_OVERLAY), at(HI, HI, H_OVERLAY), at(HI, LO, H_OVERLAY), at(LO, LO, H_OVERLAY)};
        uvs = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        triangles = {0, 1, 2, 0, 2, 3};
    } else {
        // Squares along one side. The corners form rows of n + 1 points, south row first, and the
        // triangle indices below rely on that row length.
        const int n = static_cast<int>(std::lround((HI - LO) / CityTerrain::STEP));
        const double lift = H_OVERLAY + CityTerrainMesh::DRAPE_LIFT;
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                const double x = LO + CityTerrain::STEP * i, y = LO + CityTerrain::STEP * j;
                corners.push_back(at(x, y, terrain->height_at(x, y) + lift));
                // v runs from 1 at the south row (j = 0) to 0 at the north row. The shader takes 1
                // - v, which brings the south edge back to texture row 0.
                uvs.emplace_back(static_cast<float>(i) / static_cast<float>(n),
                                 1.0f - static_cast<float>(j) / static_cast<float>(n));
            }
        }
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                // With n = 2, the square j = 1, i = 0 has sw = 3, se = 4, nw = 6 and ne = 7. Both
                // triangles wind the same way as those of the flat quad.
                const int sw = j * (n + 1) + i, se = sw + 1, nw = sw + n + 1, ne = nw + 1;
                triangles.insert(triangles.end(), {sw, ne, se, sw, nw, ne});
            }
        }
    }
    // The surface gets three vertices of its own per triangle instead of an index list, so shared
    // corners are repeated. Normals point straight up even on slopes.
    s.positions.reserve(triangles.size());
    s.uvs.reserve(triangles.size());
    for (const int v : triangles) {
        s.positions.push_back(corners[static_cast<std::size_t>(v)]);
        s.uvs.push_back(uvs[static_cast<std::size_t>(v)]);
    }
    s.normals.assign(s.positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    s.material = base_material();
    auto mesh = engine::Mesh::create();
    mesh->add_surface(std::move(s));
    return mesh;
}

engine::Image FieldOverlay::image(const CityFields& fields, int i) {
    if (i < 0 || i >= fields.count()) return {};
    engine::Image img(TEXELS, TEXELS);
    const CityFields::Grid& grid = fields.values(i);
    // Stops at the shorter of grid and image. A value of 300 becomes the bytes 44, 1, 0, 0, since
    // 300 = 1 * 256 + 44.
    for (std::size_t k = 0; k < grid.size() && 4 * k + 3 < img.pixels.size(); ++k) {
        const auto v = static_cast<std::uint32_t>(grid[k]);
        for (std::size_t b = 0; b < 4; ++b) img.pixels[4 * k + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    return img;
}

void FieldOverlay::use_mesh(std::shared_ptr<engine::Mesh> mesh) {
    // Replaces the default material that quad gave the mesh, so a sheet swapped in by set_terrain
    // keeps the shown field's colours and texture.
    mesh->set_surface_material(0, material_);
    mesh_ = mesh;
    set_mesh(std::move(mesh));
}

void FieldOverlay::set_terrain(const CityTerrain& terrain) { use_mesh(quad(&terrain)); }

std::shared_ptr<engine::Texture> FieldOverlay::field_texture(int side) {
    auto t = std::make_shared<engine::Texture>(side, side);
    t->filter = engine::Texture::Filter::Linear;
    t->repeat = false;
    t->mipmaps = false;
    return t;
}

void FieldOverlay::bind(CityFields& fields) {
    fields_ = &fields;
    // Drops the earlier connection first, so binding again does not leave the overlay following
    // the previous fields.
    links_.clear();
    // The first view shown draws without a stall: the quad's material with a
    // texture sampled as the field's is.
    if (engine::SceneTree* t = tree()) {
        // Works on a copy, so the blank texture never enters material_.
        engine::Material m = material_;
        m.set_uniform("field", std::shared_ptr<const engine::Texture>(field_texture(TEXELS)));
        t->prepare_draw(m, {.uv = true}, false);
    }
    links_.push_back(fields.changed.connect_scoped([this](int i) {
        // An index of -1 counts as touching the shown field. Nothing is marked while hidden,
        // because show_field refreshes by itself.
        if (visible() && (i == -1 || i == field_) && !due_.marked()) due_.mark();
    }));
}

void FieldOverlay::show_field(int i) {
    field_ = fields_ != nullptr && i >= 0 && i < fields_->count() ? i : -1;
    set_visible(field_ >= 0);
    if (field_ < 0) return;
    const CityFields::Def& def = fields_->def(field_);
    material_.set_uniform("low_color", linear(def.colors[0]));
    material_.set_uniform("mid_color", linear(def.colors[1]));
    material_.set_uniform("high_color", linear(def.colors[2]));
    // Given as a fraction of CityFields::MAX, as the shader divides an already normalised value by
    // it.
    material_.set_uniform("scale", static_cast<float>(def.scale) / static_cast<float>(CityFields::MAX));
    material_.set_uniform("floor_level", static_cast<float>(def.floor));
    mesh_->set_surface_material(0, material_);
    refresh();
}

void FieldOverlay::refresh() {
    // Cleared first, so a direct call, as from show_field, also settles a refresh that was still
    // waiting.
    due_.clear();
    if (field_ < 0 || fields_ == nullptr) return;
    ++refreshes_;
    const CityFields::Grid& grid = fields_->values(field_);
    // Only the first refresh makes the texture and ties it to the material; later ones rewrite its
    // pixels in place.
    if (!texture_) {
        texture_ = field_texture(TEXELS);
        material_.set_uniform("field", std::shared_ptr<const engine::Texture>(texture_));
        mesh_->set_surface_material(0, material_);
    }
    if constexpr (std::endian::native == std::endian::little) {
        // The grid's own bytes are the texels: copied, never converted.
        const auto bytes = std::as_bytes(std::span(grid));
        std::span<std::uint8_t> px = texture_->edit_pixels();
        std::memcpy(px.data(), bytes.data(), std::min(px.size(), bytes.size()));
    } else {
        (void)texture_->set_pixels(image(*fields_, field_).pixels);
    }
}

}  // namespace quarrow
