/*
 * Turns rows of the building table into instance records for the meshes of the city view, and
 * plots into translucent overlay quads. Rows are first sorted into buckets by model key, then each
 * key's records are gathered and uploaded whole, replacing what the mesh held before. Bodies,
 * caps, lots and flames share one transform, and heights come from the lowest ground corner, so
 * the parts of a building line up. Paths, lots and bodies also share the test for which rows are
 * drawn. Nothing is kept between calls except the unit path and flame models, which are built
 * once.
 */
#include "app/city/view/city_building_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "app/city/view/city_terrain_mesh.hpp"

namespace quarrow {

namespace {

using Buffer = knotwork::TrafficMeshBuffer;

constexpr std::size_t TRANSFORM = engine::InstancedMesh::TRANSFORM_FLOATS;
constexpr std::size_t COLOURED = TRANSFORM + engine::InstancedMesh::COLOR_FLOATS;

// Appends one instance record: the transform by rows, then the colour when
// the mesh takes colours.
void push(std::vector<float>& out, const engine::Transform3D& t, const knotwork::Color* colour) {
    // The record length follows from whether a colour is passed, so callers must pass one exactly
    // when the mesh has colours on. Otherwise every later record in the buffer would be read at
    // the wrong offset.
    const std::size_t at = out.size();
    out.resize(at + (colour ? COLOURED : TRANSFORM));
    t.write_rows(std::span<float, TRANSFORM>(out.data() + at, TRANSFORM));
    if (colour) std::copy_n(&(*colour)[0], 4, out.data() + at + TRANSFORM);
}

// The list's mesh of key k, or null when the list is too short for it.
engine::InstancedMesh* at(CityBuildingMesh::Meshes list, int k) {
    return static_cast<std::size_t>(k) < list.size() ? list[static_cast<std::size_t>(k)] : nullptr;
}

void upload(engine::InstancedMesh* mm, const std::vector<float>& records) {
    // An empty list of records is still uploaded, which clears instances left from an earlier
    // fill. Only a null mesh is skipped.
    if (!mm) return;
    mm->assign_buffer(records);
    mm->set_visible_instance_count(-1);
}

// An instanced mesh with the mesh and colours as asked.
std::unique_ptr<engine::InstancedMesh> instanced(std::shared_ptr<const engine::Mesh> mesh, bool colours) {
    auto mm = std::make_unique<engine::InstancedMesh>();
    mm->set_use_colors(colours);
    mm->set_mesh(std::move(mesh));
    return mm;
}

double lowest_under(const CityTerrain& t, const CityPlots::Corners& corners) {
    if (t.flat()) return 0.0;
    double low = std::numeric_limits<double>::infinity();
    // Only the four corners are sampled. Resting on the lowest one lets the uphill side sink into
    // the slope and leaves no gap under the downhill corner.
    for (const glm::dvec2 p : corners) low = std::min(low, t.height_at(p));
    return low;
}

// A quad over four plan corners, each moved inset metres toward their middle.
void inset_quad(knotwork::TrafficMeshBuffer& b, const CityPlots::Corners& c, double inset, double h,
                const knotwork::Color& col) {
    const glm::dvec2 mid = (c[0] + c[1] + c[2] + c[3]) / 4.0;
    std::array<glm::vec2, 4> q;
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::dvec2 d = mid - c[i];
        const double len = glm::length(d);
        // The shift runs along the diagonal, so edges move less than inset: on a square, 0.6 m
        // moves each edge by about 0.42 m. A corner closer to the middle than inset lands on the
        // middle, which keeps a tiny box from turning inside out and avoids dividing by a zero
        // length.
        q[i] = glm::vec2(len > inset ? c[i] + d / len * inset : mid);
    }
    // A box's corners run counter-clockwise (back edge, then the front).
    b.flat_quad(q[0], q[1], q[2], q[3], static_cast<float>(h), col);
}

}  // namespace

engine::Transform3D CityBuildingMesh::transform(glm::dvec2 c, glm::dvec2 f, glm::dvec2 sz, double h, double base) {
    // The columns are frontage, height and depth. Plan y becomes world -z, so the model's own -z
    // side faces the street along f. A centre of (10, 20) on base 3 is placed at (10, 3, -20).
    const glm::mat3 basis(Buffer::to3(CityPlots::axis(f)) * static_cast<float>(sz.x),
                          glm::vec3(0.0f, static_cast<float>(h), 0.0f), Buffer::to3(-f) * static_cast<float>(sz.y));
    return {basis, glm::vec3(static_cast<float>(c.x), static_cast<float>(base), static_cast<float>(-c.y))};
}

engine::Transform3D CityBuildingMesh::path_transform(glm::dvec2 at, glm::dvec2 f, double length, double h) {
    // Here h is the height at which the path lies and not a scale, so the up column stays 1. The
    // model runs from 0 to 1 along f, which makes the given point the start of the path and not
    // its middle.
    const glm::mat3 basis(Buffer::to3(CityPlots::axis(f)) * static_cast<float>(PATH_WIDTH), glm::vec3(0.0f, 1.0f, 0.0f),
                          Buffer::to3(-f) * static_cast<float>(length));
    return {basis, glm::vec3(static_cast<float>(at.x), static_cast<float>(h), static_cast<float>(-at.y))};
}

std::optional<int> CityBuildingMesh::key(const City& city, std::size_t r) {
    const CityBuildings& b = city.buildings;
    if (r >= b.count()) return std::nullopt;
    return BuildingModels::key(index(b.zone[r]), index(b.density[r]), b.style[r], b.ids[r].value());
}

CityBuildingMesh::Color CityBuildingMesh::tint(const City& city, std::size_t r, const BuildingStatusHook& states) {
    const CityBuildings& b = city.buildings;
    if (r >= b.count()) return WHITE;
    const BuildingId id = b.ids[r];
    // The order sets which state shows when several hold: fire covers ruin, ruin covers
    // abandonment, and scorching comes last.
    if (states.is_burning(id)) return BURNING;
    if (states.is_ruin(id)) return RUIN;
    if (states.is_abandoned(id)) return ABANDONED;
    if (states.is_scorched(id)) return SCORCHED;
    const std::size_t z = std::min<std::size_t>(slot(b.zone[r]), TINTS.size() - 1);
    // In 64-bit arithmetic, folded into 0..5 also for large ids.
    const std::int64_t i = ((static_cast<std::int64_t>(b.style[r]) + 3 * id.value()) % TINT_COUNT + TINT_COUNT) % TINT_COUNT;
    // Adding TINT_COUNT before the second remainder lifts a negative one: -1 becomes 5. As 3 * id
    // is 0 or 3 modulo 6, style 2 gives tint 2 for even ids and tint 5 for odd ones, so the colour
    // of a building stays the same from fill to fill.
    return knotwork::hex(TINTS[z][static_cast<std::size_t>(i)]);
}

CityBuildingMesh::Color CityBuildingMesh::lot_tint(const City& city, std::size_t r, const BuildingStatusHook& states) {
    if (r >= city.buildings.count()) return WHITE;
    const BuildingId id = city.buildings.ids[r];
    // Fire and scorching colour only the building, so the lot under it stays white until it is a
    // ruin or abandoned.
    return states.is_ruin(id) || states.is_abandoned(id) ? LOT_DERELICT : WHITE;
}

bool CityBuildingMesh::drawn(const City& city, std::size_t r, const BuildingStatusHook& states) {
    // The id is read before key checks the range, so r must be an existing row.
    const BuildingId id = city.buildings.ids[r];
    return key(city, r).has_value() && !states.is_site(id);
}

double CityBuildingMesh::base_under(const City& city, glm::dvec2 c, glm::dvec2 f, glm::dvec2 sz) {
    return lowest_under(city.terrain, CityPlots::corners(c, f, sz));
}

void CityBuildingMesh::fill(Meshes bodies, Meshes caps, const City& city, Meshes lots, Meshes shadows,
                            Meshes cap_shadows, const BuildingStatusHook& states) {
    const CityBuildings& b = city.buildings;
    std::array<std::vector<std::size_t>, BuildingModels::KEYS> buckets;
    for (std::size_t r = 0; r < b.count(); ++r) {
        if (!drawn(city, r, states)) continue;
        // key can be dereferenced because drawn has just found that it holds a value.
        buckets[static_cast<std::size_t>(*key(city, r))].push_back(r);
    }
    std::vector<float> body, cap, lot, shadow, cap_shadow;
    for (int k = 0; k < BuildingModels::KEYS; ++k) {
        const auto& rows = buckets[static_cast<std::size_t>(k)];
        // A mesh the key lacks at this level (no cap, no lot at LOW) draws nothing.
        const auto usable = [&](engine::InstancedMesh* mm) { return mm && mm->mesh() ? mm : nullptr; };
        engine::InstancedMesh* mb = at(bodies, k);
        // Leaving these null when there is no model keeps their record lists empty in the loop
        // below. The upload at the end then asks the lists again, to reach the instanced mesh
        // itself.
        engine::InstancedMesh* mc = usable(at(caps, k));
        engine::InstancedMesh* ml = usable(at(lots, k));
        engine::InstancedMesh* ms = at(shadows, k);
        engine::InstancedMesh* mcs = usable(at(cap_shadows, k));
        // Cleared and not created anew for each key, so the memory of earlier keys is reused.
        body.clear(), cap.clear(), lot.clear(), shadow.clear(), cap_shadow.clear();
        for (const std::size_t r : rows) {
            const glm::dvec2 c(b.centre[r]), f(b.front[r]), sz(b.size[r]);
            const double h = b.height[r];
            const double base = base_under(city, c, f, sz);
            const Color colour = tint(city, r, states);
            const engine::Transform3D tb = transform(c, f, sz, h, base);
            // The cap keeps a height scale of 1 and is raised instead, so roof parts are not
            // stretched on tall buildings. With base 3 and h 12 it sits at 15, right on top of the
            // body.
            const engine::Transform3D tc = transform(c, f, sz, 1.0, base + h);
            if (mb) push(body, tb, mb->use_colors() ? &colour : nullptr);
            // Shadow proxies take the same transforms as the body and cap they stand for. If their
            // mesh has colours on, white fills the slot to keep the record length right.
            if (ms) push(shadow, tb, ms->use_colors() ? &WHITE : nullptr);
            if (mc) push(cap, tc, mc->use_colors() ? &colour : nullptr);
            if (mcs) push(cap_shadow, tc, mcs->use_colors() ? &WHITE : nullptr);
            if (ml) {
                const glm::dvec2 pc = LotModels::plot_centre(c, f, sz, index(b.zone[r]), index(b.density[r]));
                // The lot is a whole plot and can reach lower ground than the building, so it gets
                // its own base from the plot's corners.
                const double lb = base_under(city, pc, f, CityPlots::size());
                const Color lt = lot_tint(city, r, states);
                push(lot, transform(pc, f, CityPlots::size(), 1.0, lb), ml->use_colors() ? &lt : nullptr);
            }
        }
        upload(mb, body);
        upload(ms, shadow);
        // Missing meshes still get their count emptied.
        upload(at(caps, k), cap);
        upload(at(lots, k), lot);
        upload(at(cap_shadows, k), cap_shadow);
    }
}

void CityBuildingMesh::fill_paths(engine::InstancedMesh& mm, const City& city, const BuildingStatusHook& states) {
    const CityBuildings& b = city.buildings;
    std::vector<float> records;
    for (std::size_t r = 0; r < b.count(); ++r) {
        if (!drawn(city, r, states)) continue;
        const glm::dvec2 c(b.centre[r]), f(b.front[r]), sz(b.size[r]);
        const glm::dvec2 ax = CityPlots::axis(f);
        const glm::dvec2 pc = LotModels::plot_centre(c, f, sz, index(b.zone[r]), index(b.density[r]));
        // The middle of the plot's street side, where door paths end.
        const glm::dvec2 edge = pc + f * (CityPlots::DEPTH / 2.0);
        const double lb = base_under(city, pc, f, CityPlots::size());
        const Color colour = PATH_COLOURS[std::min<std::size_t>(slot(b.zone[r]), PATH_COLOURS.size() - 1)];
        for (const glm::vec2 door : BuildingModels::doors(*key(city, r))) {
            // Doors are given in fractions of the footprint. For size (8, 10), a door at (0.25,
            // 0.5) lies 2 m along the frontage and 5 - 0.1 = 4.9 m toward the street, so the path
            // starts just inside the wall and shows no gap.
            const glm::dvec2 a = c + ax * (static_cast<double>(door.x) * sz.x) +
                                 f * (static_cast<double>(door.y) * sz.y - DOOR_INSET);
            const double length = glm::dot(edge - a, f);
            // A door at or beyond the plot's edge has no room for a path. Written as a negation,
            // the test also drops a length that is not a number.
            if (!(length > 0.0)) continue;
            // Uses the same lot base as fill does, so the path lies just above the lot's ground
            // also on a slope.
            push(records, path_transform(a, f, length, lb + PATH_H), mm.use_colors() ? &colour : nullptr);
        }
    }
    upload(&mm, records);
}

void CityBuildingMesh::fill_flames(engine::InstancedMesh& mm, const City& city, const BuildingStatusHook& states) {
    const CityBuildings& b = city.buildings;
    std::vector<float> records;
    for (const BuildingId id : states.burning()) {
        const std::int32_t row = b.row(id);
        // A burning id that has no row in the table is passed over.
        if (row < 0) continue;
        const auto r = static_cast<std::size_t>(row);
        const glm::dvec2 c(b.centre[r]), f(b.front[r]), sz(b.size[r]);
        // The shorter side is used both ways, so the flames keep a square base and stay within the
        // footprint.
        const double side = std::min(sz.x, sz.y);
        const double roof = base_under(city, c, f, sz) + b.height[r];
        push(records, transform(c, f, {side, side}, FLAME_HEIGHT, roof), nullptr);
    }
    // The records above carry no colour, so a mesh with colours on must be switched before the
    // upload, or its record length would not match.
    if (mm.use_colors()) mm.set_use_colors(false);
    upload(&mm, records);
}

std::unique_ptr<engine::InstancedMesh> CityBuildingMesh::multimesh(int k, bool cap, BuildingModels::Quality q) {
    // Colours are on, so the records that fill writes for this mesh carry the building's tint.
    return instanced(cap ? BuildingModels::cap(k, q) : BuildingModels::body(k, q), true);
}

std::unique_ptr<engine::InstancedMesh> CityBuildingMesh::lot_multimesh(int k) {
    return instanced(LotModels::lot(k), true);
}

std::unique_ptr<engine::InstancedMesh> CityBuildingMesh::path_multimesh() { return instanced(path_model(), true); }

std::unique_ptr<engine::InstancedMesh> CityBuildingMesh::flame_multimesh() { return instanced(flame_model(), false); }

std::shared_ptr<const engine::Mesh> CityBuildingMesh::path_model() {
    // Built on the first call and then shared by every path mesh. The quad is one unit wide about
    // x = 0 and one long from y = 0, which path_transform stretches to width and length.
    static const std::shared_ptr<const engine::Mesh> mesh = [] {
        Buffer b;
        b.flat_quad({-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}, 0.0f, WHITE);
        auto m = engine::Mesh::create();
        b.commit_to(*m, CityLook::map_lit());
        return m;
    }();
    return mesh;
}

std::shared_ptr<const engine::Mesh> CityBuildingMesh::flame_model() {
    static const std::shared_ptr<const engine::Mesh> mesh = [] {
        Buffer b;
        // Modelled in unit size, since fill_flames scales it by the side of the roof and by
        // FLAME_HEIGHT. The colours are part of the model, which is why flame instances need none.
        b.frustum(-0.12f, 0.0f, 0.3f, 0.0f, 0.0f, 1.0f, 7, FLAME);
        b.frustum(0.2f, 0.08f, 0.22f, 0.0f, 0.0f, 0.65f, 6, FLAME_CORE);
        auto m = engine::Mesh::create();
        b.commit_to(*m, CityLook::map_unlit());
        return m;
    }();
    return mesh;
}

CityBuildingMesh::Buffer CityBuildingMesh::lots(const City& city, bool all) {
    Buffer b;
    if (!city.plots) return b;
    const CityPlots& plots = *city.plots;
    for (std::size_t i = 0; i < plots.count(); ++i) {
        const auto plot = static_cast<std::int32_t>(i);
        const City::Zone z = city.plot_zone(plot);
        if (z == City::NONE && !all) continue;
        const int d = index(city.plot_density(plot));
        // Denser zoning is painted stronger: density index 2 gives 0.32 + 0.12 * 2 = 0.56. Unzoned
        // plots, seen only when all is set, get a faint 0.16.
        const double alpha = z == City::NONE ? UNZONED_ALPHA : LOT_ALPHA + LOT_DENSITY_ALPHA * d;
        Color col = ZONE_COLOURS[static_cast<std::size_t>(std::clamp(index(z), 0, 3))];
        col.a = static_cast<float>(alpha);
        inset_quad(b, plots.plot_corners(plot), LOT_INSET, H_LOT, col);
    }
    // Draping comes last and takes the whole buffer, so every quad must have been added by now.
    CityTerrainMesh::drape(b, &city.terrain);
    return b;
}

CityBuildingMesh::Buffer CityBuildingMesh::targets(const City& city, std::span<const std::int32_t> plots, City::Zone z) {
    Buffer b;
    if (!city.plots) return b;
    // The colour is that of the zone about to be painted, not the one the plot has now.
    Color col = ZONE_COLOURS[static_cast<std::size_t>(std::clamp(index(z), 0, 3))];
    col.a = static_cast<float>(PREVIEW_ALPHA);
    for (const std::int32_t plot : plots) {
        // Indexes outside the current plots are skipped, so a list made for a larger layout does
        // not read past the end.
        if (plot < 0 || static_cast<std::size_t>(plot) >= city.plots->count()) continue;
        // The inset is half that of the lots overlay, so the preview reaches a little beyond a
        // zoned plot's own quad.
        inset_quad(b, city.plots->plot_corners(plot), PREVIEW_INSET, CityRoadMesh::H_PREVIEW, col);
    }
    CityTerrainMesh::drape(b, &city.terrain);
    return b;
}

}  // namespace quarrow
