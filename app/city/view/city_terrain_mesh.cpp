/*
 * Turns the terrain's height samples, water cells and resource layers into triangle buffers. Plan
 * y points north and becomes negative z, so code that reads a vertex back negates z before asking
 * for a height. Ground and overlay share the step from step_for when the caller passes it to tile,
 * and coarse_height_at reproduces the ground drawn at step 2. The border lifts its own vertices
 * with the higher of two grounds, while drape does the simpler lift for buffers built elsewhere.
 * Nothing is kept between calls here.
 */
#include "app/city/view/city_terrain_mesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city_terrain.hpp"
#include "app/city/view/city_look.hpp"

namespace quarrow {

using knotwork::Color;
using Buffer = CityTerrainMesh::Buffer;

namespace {

constexpr int CELLS = CityTerrain::CELLS;
// The highest sample index along one axis; there is one more sample than there are cells, as
// samples sit on cell corners.
constexpr int LAST = CityTerrain::SIDE - 1;

glm::vec3 world_at(const CityTerrain& t, int i, int j, double lift = 0.0) {
    const PlanPoint p = CityTerrain::sample_pos(i, j);
    return Buffer::to3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(t.sample(i, j) + lift));
}

// The mean share 0..1 of a resource layer over the up to four cells that
// touch sample (i, j).
double share(const CityTerrain& t, int layer, int i, int j) {
    // Layers lie one after another in a single array, hence the base offset. Sample i touches
    // cells i - 1 and i, and the clamps drop those off the map, so a corner sample averages one
    // cell. Four cells of 255, 255, 0 and 0 give 510 / 4 / 255 = 0.5.
    const auto& res = t.resources();
    const std::size_t base = static_cast<std::size_t>(layer) * CityTerrain::CELL_SIDE * CityTerrain::CELL_SIDE;
    int sum = 0, count = 0;
    for (int cj = std::max(j - 1, 0); cj <= std::min(j, CityTerrain::CELL_SIDE - 1); ++cj) {
        for (int ci = std::max(i - 1, 0); ci <= std::min(i, CityTerrain::CELL_SIDE - 1); ++ci) {
            sum += res[base + static_cast<std::size_t>(cj) * CityTerrain::CELL_SIDE + static_cast<std::size_t>(ci)];
            ++count;
        }
    }
    return count ? static_cast<double>(sum) / count / 255.0 : 0.0;
}

bool valid_tile(int tx, int ty) {
    return tx >= 0 && ty >= 0 && tx < CityTerrain::TILES && ty < CityTerrain::TILES;
}

// Takes the corners in the order given and does not fix the winding, so callers must pass them
// clockwise seen from above. The three arrays grow together to stay matched by index.
void push_tri(Buffer& b, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 n, const Color& c0,
              const Color& c1, const Color& c2) {
    b.vertices.insert(b.vertices.end(), {p0, p1, p2});
    b.normals.insert(b.normals.end(), {n, n, n});
    b.colors.insert(b.colors.end(), {c0, c1, c2});
}

}  // namespace

// coarse_height_at relies on the 2 used for land that is not owned; change both together.
int CityTerrainMesh::step_for(const CityTerrain& t, int tx, int ty) {
    return t.is_tile_active(tx, ty) ? 1 : 2;
}

glm::dvec3 CityTerrainMesh::vertex_normal(const CityTerrain& t, int i, int j, int step) {
    const int s = std::max(step, 1);
    // At the map's edge the difference becomes one-sided and is divided by the distance really
    // spanned: with step 2 at i = 0 it uses samples 0 and 2.
    const int il = std::max(i - s, 0), ir = std::min(i + s, LAST);
    const int jd = std::max(j - s, 0), ju = std::min(j + s, LAST);
    const double gx = ir > il ? (t.sample(ir, j) - t.sample(il, j)) / (CityTerrain::STEP * (ir - il)) : 0.0;
    const double gy = ju > jd ? (t.sample(i, ju) - t.sample(i, jd)) / (CityTerrain::STEP * (ju - jd)) : 0.0;
    // The z part is +gy because north is negative z. Ground rising 1 m per metre to the east gives
    // (-1, 1, 0) before normalizing. The y part of 1 keeps the length above zero.
    return glm::normalize(glm::dvec3(-gx, 1.0, gy));
}

Color CityTerrainMesh::skirt_colour(bool owned) {
    const Color c = knotwork::darkened(CityLook::GRASS, 0.25f);
    return owned ? c : CityLook::locked_tint(c);
}

CityTerrainMesh::Buffer CityTerrainMesh::tile(const CityTerrain& t, int tx, int ty, int step) {
    Buffer b;
    // A step that does not divide the cells would leave a strip of the tile undrawn: 50 cells at
    // step 3 leave 2 over.
    if (!valid_tile(tx, ty) || step < 1 || CELLS % step != 0) return b;
    const int n = CELLS / step;
    // Neighbouring tiles share their edge samples: with 50 cells, tile 0 ends at sample 50 and
    // tile 1 starts there.
    const int i0 = CELLS * tx, j0 = CELLS * ty;
    const bool owned = t.is_tile_active(tx, ty);
    const auto wet = CityLook::water_distance(t);

    // The grid vertices, row by row from the south.
    const auto row = static_cast<std::size_t>(n + 1);
    std::vector<glm::vec3> pos(row * row), nor(row * row);
    std::vector<Color> col(row * row);
    for (int cj = 0; cj <= n; ++cj) {
        for (int ci = 0; ci <= n; ++ci) {
            const int i = i0 + step * ci, j = j0 + step * cj;
            const std::size_t k = static_cast<std::size_t>(cj) * row + static_cast<std::size_t>(ci);
            // The normal reads samples across the whole map, not just this tile, so two neighbours
            // drawn at the same step shade their shared edge alike.
            const glm::dvec3 nv = vertex_normal(t, i, j, step);
            const double wet_d = (*wet)[static_cast<std::size_t>(j) * CityTerrain::SIDE + static_cast<std::size_t>(i)];
            pos[k] = world_at(t, i, j);
            nor[k] = glm::vec3(nv);
            col[k] = CityLook::ground({.height = t.sample(i, j),
                                       .slope = CityLook::slope_of(nv),
                                       .wet = wet_d,
                                       .fertile = share(t, CityTerrain::FERTILE, i, j),
                                       .forest = share(t, CityTerrain::FOREST, i, j),
                                       .noise = CityLook::noise(i, j, t.terrain_seed()),
                                       .shade = CityLook::hillshade(nv),
                                       .locked = !owned});
        }
    }

    const std::size_t quads = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // Four edges of n pieces, each with two triangles per side. For n = 50 that is 5000 ground and
    // 800 skirt triangles, 17400 vertices in all.
    const std::size_t skirt_tris = 4 * static_cast<std::size_t>(n) * 4;
    b.vertices.reserve((quads * 2 + skirt_tris) * 3);
    b.normals.reserve(b.vertices.capacity());
    b.colors.reserve(b.vertices.capacity());
    auto corner = [&](std::size_t k) {
        b.vertices.push_back(pos[k]);
        b.normals.push_back(nor[k]);
        b.colors.push_back(col[k]);
    };
    // Split along the diagonal from sample (i, j) to (i + 1, j + 1), as the
    // heights are; clockwise seen from above.
    for (std::size_t cj = 0; cj < static_cast<std::size_t>(n); ++cj) {
        for (std::size_t ci = 0; ci < static_cast<std::size_t>(n); ++ci) {
            // k is the south-west corner, k1 the south-east, k2 the north-west and k3 the
            // north-east.
            const std::size_t k = cj * row + ci, k1 = k + 1, k2 = k + row, k3 = k2 + 1;
            corner(k), corner(k3), corner(k1);
            corner(k), corner(k2), corner(k3);
        }
    }

    // Skirts hang from every tile edge, shown from both sides, so that no
    // gap opens where neighbouring tiles are drawn at different steps.
    const Color skirt = skirt_colour(owned);
    const glm::vec3 down(0.0f, static_cast<float>(-SKIRT), 0.0f);
    // Walks one edge of the vertex grid: stride 1 follows a row, stride row a column. With n = 50
    // the east edge visits vertices 50, 101, 152 and so on. It reads the finished positions, so
    // the skirt's top matches the ground's edge exactly.
    auto edge = [&](std::size_t from, std::size_t stride) {
        for (int s = 0; s < n; ++s) {
            const glm::vec3 a = pos[from + static_cast<std::size_t>(s) * stride];
            const glm::vec3 c = pos[from + static_cast<std::size_t>(s + 1) * stride];
            const glm::vec3 a2 = a + down, c2 = c + down;
            // The cross product with UP drops any slope along the edge, leaving a level normal at
            // right angles to the wall.
            const glm::vec3 wall = glm::normalize(glm::cross(c - a, Buffer::UP));
            for (const glm::vec3 side : {wall, -wall}) {
                b.tri(a, c, c2, side, skirt);
                b.tri(a, c2, a2, side, skirt);
            }
        }
    };
    edge(0, 1);                                        // south
    edge(static_cast<std::size_t>(n), row);            // east
    edge(static_cast<std::size_t>(n) * row, 1);        // north
    edge(0, row);                                      // west
    return b;
}

CityTerrainMesh::Buffer CityTerrainMesh::water(const CityTerrain& t, int tx, int ty) {
    Buffer b;
    if (!valid_tile(tx, ty) || t.flat()) return b;
    // Ownership goes in the green channel, the same for the whole tile: 0 on owned land, 1
    // elsewhere.
    const float green = t.is_tile_active(tx, ty) ? 0.0f : 1.0f;
    const auto& cells = t.water();
    auto data = [&](int i, int j) {
        // Shore corners can lie above the water level, where the depth is negative and is clamped
        // to 0. Water half as deep as DEEP_AT stores 0.5 in red.
        const double depth = CityTerrain::WATER_LEVEL - t.sample(i, j);
        return Color(static_cast<float>(std::clamp(depth / CityLook::DEEP_AT, 0.0, 1.0)), green, 0.0f, 1.0f);
    };
    for (int cj = CELLS * ty; cj < CELLS * (ty + 1); ++cj) {
        for (int ci = CELLS * tx; ci < CELLS * (tx + 1); ++ci) {
            if (!cells[static_cast<std::size_t>(cj) * CityTerrain::CELL_SIDE + static_cast<std::size_t>(ci)]) continue;
            const glm::vec3 a = world_at(t, ci, cj), b3 = world_at(t, ci, cj + 1);
            const glm::vec3 c = world_at(t, ci + 1, cj + 1), d = world_at(t, ci + 1, cj);
            // Keeps the plan position but replaces the ground height, so the surface is level
            // whatever the bed does.
            auto level = [](glm::vec3 p) { return glm::vec3(p.x, static_cast<float>(WATER_H), p.z); };
            const Color ca = data(ci, cj), cb = data(ci, cj + 1), cc = data(ci + 1, cj + 1), cd = data(ci + 1, cj);
            push_tri(b, level(a), level(b3), level(c), Buffer::UP, ca, cb, cc);
            push_tri(b, level(a), level(c), level(d), Buffer::UP, ca, cc, cd);
        }
    }
    return b;
}

CityTerrainMesh::Buffer CityTerrainMesh::border(const CityTerrain& t) {
    Buffer b;
    // Only the ends of a piece are lifted onto the ground, so long pieces would cut through hills.
    // Rounding up keeps each within BORDER_PIECE: a 50 m side would become three pieces of about
    // 16.7 m.
    const int pieces = static_cast<int>(std::ceil(CityTerrain::TILE / BORDER_PIECE));
    auto side = [&](glm::dvec2 from, glm::dvec2 to) {
        for (int k = 0; k < pieces; ++k) {
            const glm::dvec2 p = from + (to - from) * (static_cast<double>(k) / pieces);
            const glm::dvec2 q = from + (to - from) * (static_cast<double>(k + 1) / pieces);
            b.flat_segment(glm::vec2(p), glm::vec2(q), static_cast<float>(BORDER_WIDTH), 0.0f, BORDER);
        }
    };
    for (int ty = 0; ty < CityTerrain::TILES; ++ty) {
        for (int tx = 0; tx < CityTerrain::TILES; ++tx) {
            if (!t.is_tile_active(tx, ty)) continue;
            const glm::dvec2 lo = CityTerrain::sample_pos(CELLS * tx, CELLS * ty);
            const glm::dvec2 hi = CityTerrain::sample_pos(CELLS * (tx + 1), CELLS * (ty + 1));
            // A neighbour off the grid counts as not owned.
            if (!t.is_tile_active(tx, ty - 1)) side({lo.x, lo.y}, {hi.x, lo.y});
            // The sides run anticlockwise, with the owned tile on their left. A seam between two
            // owned tiles is skipped from both, and one between owned and other land is drawn
            // once, from the owned tile.
            if (!t.is_tile_active(tx + 1, ty)) side({hi.x, lo.y}, {hi.x, hi.y});
            if (!t.is_tile_active(tx, ty + 1)) side({hi.x, hi.y}, {lo.x, hi.y});
            if (!t.is_tile_active(tx - 1, ty)) side({lo.x, hi.y}, {lo.x, lo.y});
        }
    }
    // The band runs along the seam between owned land, drawn at every
    // sample, and land drawn at every second one, whose edge cuts straight
    // between its vertices: the band follows the higher of the two.
    if (!t.flat()) {
        for (glm::vec3& v : b.vertices) {
            const double x = v.x, y = -v.z;
            // With the ground at 12.0 m and its coarse drawing at 12.6 m, the vertex rises by 12.6
            // + 0.25 + 0.1 = 12.95 m.
            v.y += static_cast<float>(std::max(t.height_at(x, y), coarse_height_at(t, x, y)) + DRAPE_LIFT + 0.1);
        }
    }
    return b;
}

CityTerrainMesh::Buffer CityTerrainMesh::overlay(const CityTerrain& t, int layer) {
    Buffer b;
    // The check comes before layer is used to index the colours and the resource array.
    if (layer < 0 || layer >= CityTerrain::LAYERS) return b;
    const auto& res = t.resources();
    const std::size_t base = static_cast<std::size_t>(layer) * CityTerrain::CELL_SIDE * CityTerrain::CELL_SIDE;
    const Color colour = LAYER_COLOURS[static_cast<std::size_t>(layer)];
    for (int ty = 0; ty < CityTerrain::TILES; ++ty) {
        for (int tx = 0; tx < CityTerrain::TILES; ++tx) {
            // Blocks match the spacing of the drawn ground, so on land not owned the overlay's
            // corners sit over the vertices tile uses there.
            const int step = step_for(t, tx, ty);
            for (int cj = CELLS * ty; cj < CELLS * (ty + 1); cj += step) {
                for (int ci = CELLS * tx; ci < CELLS * (tx + 1); ci += step) {
                    // The richest cell speaks for the block, so a small deposit is not averaged
                    // away: cells of 0, 0, 10 and 200 give 200 and an alpha of about 0.55.
                    int v = 0;
                    for (int j = cj; j < cj + step; ++j)
                        for (int i = ci; i < ci + step; ++i)
                            v = std::max<int>(v, res[base + static_cast<std::size_t>(j) * CityTerrain::CELL_SIDE +
                                                     static_cast<std::size_t>(i)]);
                    if (v < OVERLAY_MIN) continue;
                    const Color c(colour.r, colour.g, colour.b, static_cast<float>(OVERLAY_ALPHA * v / 255.0));
                    const glm::vec3 p00 = world_at(t, ci, cj, OVERLAY_H);
                    const glm::vec3 p10 = world_at(t, ci + step, cj, OVERLAY_H);
                    const glm::vec3 p11 = world_at(t, ci + step, cj + step, OVERLAY_H);
                    const glm::vec3 p01 = world_at(t, ci, cj + step, OVERLAY_H);
                    // Clockwise seen from above, so that the quad faces up.
                    push_tri(b, p00, p11, p10, Buffer::UP, c, c, c);
                    push_tri(b, p00, p01, p11, Buffer::UP, c, c, c);
                }
            }
        }
    }
    return b;
}

double CityTerrainMesh::coarse_height_at(const CityTerrain& t, double x, double y) {
    if (t.flat()) return 0.0;
    // Every tile's coarse grid is the map's grid of even samples.
    const double span = 2.0 * CityTerrain::STEP;
    // Index of the last coarse cell, whose far corner is still a valid sample: were SIDE 11, last
    // would be 4 and the far corner sample 10.
    const int last = (CityTerrain::SIDE - 1) / 2 - 1;
    const double gx = (x + CityTerrain::HALF) / span, gy = (y + CityTerrain::HALF) / span;
    // A point on the far edge would fall into a cell past the end; clamping puts it in the last
    // cell with a fraction of 1. Points off the map take the height at the nearest edge.
    const int ci = std::clamp(static_cast<int>(std::floor(gx)), 0, last);
    const int cj = std::clamp(static_cast<int>(std::floor(gy)), 0, last);
    const double fx = std::clamp(gx - ci, 0.0, 1.0), fy = std::clamp(gy - cj, 0.0, 1.0);
    const double h00 = t.sample(2 * ci, 2 * cj), h10 = t.sample(2 * ci + 2, 2 * cj);
    const double h01 = t.sample(2 * ci, 2 * cj + 2), h11 = t.sample(2 * ci + 2, 2 * cj + 2);
    // Split along the same diagonal as the full-resolution ground.
    if (fx >= fy) return h00 + (h10 - h00) * fx + (h11 - h10) * fy;
    // The north-west triangle. With h00 = 0, h01 = 4, h11 = 8, fx = 0.25 and fy = 0.5 the height
    // is 1 + 2 = 3. On the diagonal both formulas agree, so the surface has no jump there.
    return h00 + (h11 - h01) * fx + (h01 - h00) * fy;
}

void CityTerrainMesh::drape(Buffer& b, const CityTerrain* t, double lift) {
    if (!t || t->flat()) return;
    // Neighbouring triangles share corners (a quad's two triangles two of
    // them, a band's next quad two more), so the rises of the last few
    // corners are kept and looked up before the terrain is asked again.
    constexpr std::size_t KEEP = 4;
    std::array<glm::vec2, KEEP> corner{};
    std::array<float, KEEP> rise{};
    // held keeps the search off slots not yet filled, whose zeros would pass for a corner at the
    // origin. next wraps, so a fifth distinct corner overwrites the oldest.
    std::size_t held = 0, next = 0;
    for (glm::vec3& v : b.vertices) {
        // The key leaves out the height, so vertices stacked at one plan point rise equally and
        // keep their spacing.
        const glm::vec2 at(v.x, v.z);
        std::size_t k = 0;
        while (k < held && corner[k] != at) ++k;
        if (k == held) {
            k = next;
            corner[k] = at;
            rise[k] = static_cast<float>(t->height_at(v.x, -v.z) + lift);
            next = (next + 1) % KEEP;
            held = std::min(held + 1, KEEP);
        }
        // The rise is added to the height already there, so draping the same buffer twice would
        // lift it twice.
        v.y += rise[k];
    }
}

}  // namespace quarrow
