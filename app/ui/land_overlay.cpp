/*
 * Builds one vertex-coloured mesh that traces the four edges of each tile for sale, and swaps it
 * in whole. refresh gets the tiles from CityProgression, samples the terrain along each edge and
 * adds two triangles per piece. Plan points (x, y) become scene points (x, height, -y). material()
 * serves both the mesh and the draw prepared in ready, so the two agree.
 */
#include "app/ui/land_overlay.hpp"

#include <algorithm>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/progression/city_progression.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow {

LandOverlay::LandOverlay() : MeshInstance("LandOverlay") {
    set_visible(false);
    cast_shadow = engine::ShadowCasting::Off;
    set_mesh(engine::Mesh::create());
}

engine::Material LandOverlay::material() {
    // Drawn over the opaque scene, whatever stands in front.
    engine::Material m = engine::Material::translucent(1.0f, DRAW_ORDER);
    m.shading = engine::Material::Shading::Unlit;
    m.cull = engine::Material::Cull::Disabled;
    m.depth_test = false;
    m.depth_write = false;
    m.fog = false;
    return m;
}

void LandOverlay::ready() {
    // Land mode's first entry draws without a stall.
    if (engine::SceneTree* t = tree()) t->prepare_draw(material(), {}, false);
}

int LandOverlay::refresh(const City& city) {
    const CityTerrain& terrain = city.terrain;
    const std::vector<CityProgression::Tile> tiles = CityProgression::tiles_for_sale(terrain);
    auto mesh = engine::Mesh::create();
    if (tiles.empty()) {
        // The empty mesh replaces the old one, so outlines from an earlier refresh do not linger.
        set_mesh(mesh);
        return 0;
    }
    const engine::ui::Color c =
        city.progression.tile_available(terrain) ? UiTokens::ACCENT : UiTokens::INK_2;
    const glm::vec4 colour(c.r, c.g, c.b, 1.0f);
    // Only the height lookup is clamped to this range; a vertex on the map's outer edge keeps its
    // own x and y.
    const double reach = CityTerrain::HALF - EDGE_IN;
    const auto lift = [&](glm::dvec2 p) {
        const double h = terrain.surface_at(std::clamp(p.x, -reach, reach), std::clamp(p.y, -reach, reach));
        return glm::vec3(static_cast<float>(p.x), static_cast<float>(h + LIFT), static_cast<float>(-p.y));
    };
    std::vector<glm::vec3> pos;
    pos.reserve(tiles.size() * 4 * CityTerrain::CELLS * 6);
    const double step = CityTerrain::TILE / CityTerrain::CELLS;
    for (const auto& [tx, ty] : tiles) {
        // Tile (0, 0) has its low corner at (-HALF, -HALF); each index step moves it by one TILE.
        const glm::dvec2 lo(tx * CityTerrain::TILE - CityTerrain::HALF, ty * CityTerrain::TILE - CityTerrain::HALF);
        const glm::dvec2 corners[4] = {lo, lo + glm::dvec2(CityTerrain::TILE, 0.0),
                                       lo + glm::dvec2(CityTerrain::TILE), lo + glm::dvec2(0.0, CityTerrain::TILE)};
        for (int e = 0; e < 4; ++e) {
            const glm::dvec2 a = corners[e];
            const glm::dvec2 dir = glm::normalize(corners[(e + 1) % 4] - a);
            // dir turned a quarter turn left, half a line long: an edge running along +x has side
            // (0, 3), so the ribbon spans 3 metres each way.
            const glm::dvec2 side = glm::dvec2(-dir.y, dir.x) * (LINE_W / 2.0);
            for (int i = 0; i < CityTerrain::CELLS; ++i) {
                const glm::dvec2 p = a + dir * (step * i);
                const glm::dvec2 q = a + dir * (step * (i + 1));
                const glm::vec3 hp = lift(p), hq = lift(q);
                // The height part is zero, so both rims take the centre line's height; the y sign
                // flips as in lift.
                const glm::vec3 s(static_cast<float>(side.x), 0.0f, static_cast<float>(-side.y));
                for (const glm::vec3& v : {hp - s, hq - s, hq + s, hp - s, hq + s, hp + s}) pos.push_back(v);
            }
        }
    }
    // Sized from pos here, before the next call moves pos away.
    std::vector<glm::vec4> colours(pos.size(), colour);
    mesh->add_surface(std::move(pos), {}, std::move(colours), material());
    set_mesh(mesh);
    return static_cast<int>(tiles.size());
}

// Two triangles make a piece, so one tile gives 4 * CELLS pieces.
std::size_t LandOverlay::piece_count() const { return mesh() ? mesh()->triangle_count() / 2 : 0; }

}  // namespace quarrow
