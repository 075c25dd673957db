/*
 * Gathers every open construction site into three instance lists and writes them into instanced
 * meshes. The unit models are built once and shared, so a site's size, height and place come only
 * from its instance transform. The path runs through fill: it looks up the building's row, finds
 * the base height, asks stage how far slab and shell have risen, and uploads once all sites are
 * gathered. The only state kept between calls besides the models is the caller's map of base
 * heights.
 */
#include "app/city/view/city_site_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_look.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

namespace {

using Buffer = knotwork::TrafficMeshBuffer;

using knotwork::WHITE;

// A box given by its plan x and y ranges and its height range.
struct Part {
    float x0, x1, y0, y1, h0, h1;
    knotwork::Color col;
};

void add(Buffer& b, const Part& p) { b.box(p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0, p.h1 - p.h0, p.col, p.h0); }

std::shared_ptr<const engine::Mesh> lit_mesh(const Buffer& b) {
    auto m = engine::Mesh::create();
    b.commit_to(*m, CityLook::map_lit());
    return m;
}

// One instance gathered for a frame.
struct Placed {
    engine::Transform3D transform;
    knotwork::Color colour;
};

// Replaces the whole set: the count is set before any index is written, and an empty list sets it
// to 0, so instances of finished sites do not linger. Colours are written only to a mesh created
// with them.
void upload(engine::InstancedMesh& mm, const std::vector<Placed>& placed) {
    mm.set_instance_count(static_cast<int>(placed.size()));
    mm.set_visible_instance_count(-1);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        mm.set_instance_transform(static_cast<int>(i), placed[i].transform);
        if (mm.use_colors()) mm.set_instance_color(static_cast<int>(i), placed[i].colour);
    }
}

}  // namespace

std::shared_ptr<const engine::Mesh> CitySiteMesh::box_model() {
    // The static local is built on the first call, and later calls share the same mesh.
    static const std::shared_ptr<const engine::Mesh> mesh = [] {
        Buffer b;
        b.box(-0.5f, -0.5f, 1.0f, 1.0f, 1.0f, WHITE);
        return lit_mesh(b);
    }();
    return mesh;
}

std::shared_ptr<const engine::Mesh> CitySiteMesh::scaffold_model() {
    static const std::shared_ptr<const engine::Mesh> mesh = [] {
        Buffer b;
        constexpr float POLE_SIDE = 0.025f;
        // A box grows from its lower corner, so the far poles start one pole width early and end
        // exactly at 0.5.
        constexpr float LOW = -0.5f, MID = 0.0f, HIGH = 0.5f - POLE_SIDE;
        constexpr glm::vec2 poles[] = {{LOW, LOW},  {MID, LOW}, {HIGH, LOW}, {LOW, HIGH},
                                       {MID, HIGH}, {HIGH, HIGH}, {LOW, MID}, {HIGH, MID}};
        for (const glm::vec2 p : poles) b.box(p.x, p.y, POLE_SIDE, POLE_SIDE, 1.0f, POLE);
        constexpr float BOARD = 0.05f, THICK = 0.02f;
        // Heights are shares of the scaffold's height, so planks stretch with it: under a 10 m
        // scaffold the first ring lies at 2.2 m and is 0.2 m thick.
        for (const float h : {0.22f, 0.47f, 0.72f, 0.97f}) {
            add(b, {-0.5f, 0.5f, -0.5f, -0.5f + BOARD, h, h + THICK, SCAFFOLD});
            add(b, {-0.5f, 0.5f, 0.5f - BOARD, 0.5f, h, h + THICK, SCAFFOLD});
            add(b, {-0.5f, -0.5f + BOARD, -0.5f, 0.5f, h, h + THICK, SCAFFOLD});
            add(b, {0.5f - BOARD, 0.5f, -0.5f, 0.5f, h, h + THICK, SCAFFOLD});
        }
        return lit_mesh(b);
    }();
    return mesh;
}

std::shared_ptr<const engine::Mesh> CitySiteMesh::crane_model() {
    static const std::shared_ptr<const engine::Mesh> mesh = [] {
        Buffer b;
        // The mast stands on the origin, so turning the instance swings the jib around it.
        const Part parts[] = {
            {-0.03f, 0.03f, -0.03f, 0.03f, 0.0f, 0.94f, CRANE},              // mast
            {-0.06f, 0.06f, -0.06f, 0.06f, 0.0f, 0.03f, CRANE_DARK},         // foot plate
            {-0.04f, 0.04f, -0.045f, 0.045f, 0.9f, 0.95f, CRANE_DARK},       // cab
            {-0.22f, 0.78f, -0.02f, 0.02f, 0.95f, 0.99f, CRANE},             // jib
            {-0.22f, -0.13f, -0.035f, 0.035f, 0.92f, 0.98f, CRANE_DARK},     // counterweight
            {-0.015f, 0.015f, -0.015f, 0.015f, 0.99f, 1.07f, CRANE},         // mast top
            {0.6f, 0.608f, -0.004f, 0.004f, 0.63f, 0.95f, CRANE_DARK},       // hook cable
            {0.59f, 0.614f, -0.012f, 0.012f, 0.6f, 0.63f, CRANE_DARK},       // hook block
        };
        for (const Part& p : parts) add(b, p);
        return lit_mesh(b);
    }();
    return mesh;
}

std::unique_ptr<engine::InstancedMesh> CitySiteMesh::multimesh(std::shared_ptr<const engine::Mesh> mesh,
                                                               bool colours) {
    auto mm = std::make_unique<engine::InstancedMesh>();
    mm->set_use_colors(colours);
    mm->set_mesh(std::move(mesh));
    return mm;
}

CitySiteMesh::Stage CitySiteMesh::stage(double progress, double height) {
    constexpr double F = CityConstruction::FOUNDATION;
    const double p = std::clamp(progress, 0.0, 1.0);
    // Halfway through the foundation share the slab is 0.35 m and there is no shell. After it the
    // shell grows linearly but starts no lower than the slab's top: a 10 m building halfway
    // through the remainder has a 5 m shell.
    if (p < F) return {SLAB_HEIGHT * p / F, 0.0};
    return {SLAB_HEIGHT, std::max(SLAB_HEIGHT, height * (p - F) / (1.0 - F))};
}

engine::Transform3D CitySiteMesh::crane_transform(glm::dvec2 c, glm::dvec2 f, glm::dvec2 sz, double height,
                                                  double base, BuildingId id, double clock) {
    // For a footprint 20 m wide and 30 m deep the foot lies 11.5 m sideways from the centre,
    // outside the wall, and 14 m behind it.
    const glm::dvec2 foot = c - CityPlots::axis(f) * (sz.x / 2.0 + CRANE_SIDE) - f * (sz.y / 2.0 - CRANE_BACK);
    const glm::dvec2 to = c - foot;
    // Ids 5 and 102 share the phase 3.55 rad, while consecutive ids swing out of step.
    const double phase = static_cast<double>(id.value() % PHASE_CYCLE) * PHASE_STEP;
    // The jib swings up to 0.6 rad either side of the direction to the centre, one full swing
    // taking about 52 s.
    const double a = std::atan2(to.y, to.x) + std::sin(clock * SWING_SPEED + phase) * SWING;
    const double tall = height + CRANE_ABOVE;
    // The model's +x goes along (cos a, sin a); its +y to the left of that,
    // which is the front whose axis the jib is.
    const glm::dvec2 left(-std::sin(a), std::cos(a));
    // One scale for both plan axes keeps the mast square. A 22 m building gets a 30 m crane with
    // reach 18, so the jib tip is about 14 m from the mast.
    const double reach = tall * CRANE_REACH;
    return CityBuildingMesh::transform(foot, left, {reach, reach}, tall, base);
}

void CitySiteMesh::fill(engine::InstancedMesh& boxes, engine::InstancedMesh& scaffolds, engine::InstancedMesh& cranes,
                        const City& city, double clock, Bases& bases) {
    const CityBuildings& b = city.buildings;
    std::vector<Placed> box, scaffold, crane;
    // The sites map is ordered by id.
    for (const auto& [id, site] : city.construction.sites) {
        const std::int32_t row = b.row(id);
        if (row < 0) continue;
        const auto r = static_cast<std::size_t>(row);
        const glm::dvec2 c(b.centre[r]), f(b.front[r]), sz(b.size[r]);
        const double h = b.height[r];
        auto known = bases.find(id);
        // The base is worked out once per site and then reused, so a change of terrain shows only
        // after the caller clears the map.
        if (known == bases.end()) known = bases.emplace(id, CityBuildingMesh::base_under(city, c, f, sz)).first;
        const double base = known->second;

        const glm::dvec2 dirt = sz + glm::dvec2(2.0 * DIRT_MARGIN);
        box.push_back({CityBuildingMesh::transform(c, f, dirt, DIRT_HEIGHT, base - DIRT_SINK), DIRT});
        const Stage s = stage(city.construction.progress(id), h);
        if (s.slab > SLAB_MIN) box.push_back({CityBuildingMesh::transform(c, f, sz, s.slab, base), SLAB});
        if (s.shell > 0.0) {
            box.push_back({CityBuildingMesh::transform(c, f, sz * SHELL_SHARE, s.shell, base), SHELL});
            // The scaffold keeps 1.6 m above the shell until it meets the cap of 0.8 m above the
            // final height: for a 10 m building, 6.6 m at a 5 m shell and 10.8 m at the end.
            const double top = std::min(h + 0.5 * SCAFFOLD_ABOVE, s.shell + SCAFFOLD_ABOVE);
            scaffold.push_back(
                {CityBuildingMesh::transform(c, f, sz + glm::dvec2(2.0 * SCAFFOLD_OUT), top, base), WHITE});
        }
        // The test uses the final height, not the shell's, so the crane is there from the start of
        // the foundation.
        if (h >= CRANE_FROM) crane.push_back({crane_transform(c, f, sz, h, base, id, clock), WHITE});
    }
    upload(boxes, box);
    upload(scaffolds, scaffold);
    upload(cranes, crane);
}

}  // namespace quarrow
