/*
 * Turns the city model into meshes. A fixed set of scene nodes is made once, bind ties them to one
 * city and road tool, and from then on signals and the frame step decide which layer is computed
 * again. Signals mark a deferred rebuild or, for terrain and preview, redraw on the spot; process
 * polls what changes with time or the camera. Static builders either return vertex buffers, which
 * commit turns into meshes, or rewrite instanced meshes in place. The rebuild methods draw nothing
 * until bind has stored the city.
 */
#include "app/city/view/city_view.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include <glm/geometric.hpp>

#include "app/city/buildings/lot_models.hpp"
#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_forest.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_problem_icons.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "app/city/view/city_van_mesh.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow {

namespace {

// Shadow casters show from this level up.
bool shadows_at(BuildingModels::Quality q) { return q != BuildingModels::LOW; }

// Name and shadow mode are set while the node is still outside the tree. Ownership then passes to
// the parent, so the returned pointer only borrows the node and is valid as long as the parent
// keeps it.
template <class T>
T* adopt(engine::Node& parent, std::unique_ptr<T> node, const std::string& name, engine::ShadowCasting cast) {
    node->set_name(name);
    node->cast_shadow = cast;
    return parent.add_child(std::move(node));
}

engine::MeshInstance* mesh_node(engine::Node& parent, const std::string& name, engine::ShadowCasting cast) {
    return adopt(parent, std::make_unique<engine::MeshInstance>(), name, cast);
}

// Copies more onto the end of b. The three arrays have to grow together, because a mesh surface
// takes them as parallel lists, one normal and one colour per vertex.
void append(knotwork::TrafficMeshBuffer& b, const knotwork::TrafficMeshBuffer& more) {
    b.vertices.insert(b.vertices.end(), more.vertices.begin(), more.vertices.end());
    b.normals.insert(b.normals.end(), more.normals.begin(), more.normals.end());
    b.colors.insert(b.colors.end(), more.colors.begin(), more.colors.end());
}

std::string numbered(const char* stem, int k) { return stem + std::to_string(k); }

// Moves a buffer's arrays into a new surface of mesh with that material;
// the buffer is left empty. An empty buffer adds nothing; a surface the mesh
// refuses (arrays not parallel whole triangles, a vertex not finite) is left
// out and logged.
void move_into(engine::Mesh& mesh, knotwork::TrafficMeshBuffer&& b, const engine::Material& m) {
    if (b.is_empty()) return;
    // Read before the arrays are moved away, since b.vertices can no longer be relied on for the
    // count in the warning.
    const std::size_t n = b.vertices.size();
    if (mesh.add_surface(std::move(b.vertices), std::move(b.normals), std::move(b.colors), m)) return;
    engine::Log::warning("CityView: a surface of %zu vertices was left out", n);
}

// A mesh of one or two buffers, each its own surface, which take the
// buffers' arrays without copying them.
std::shared_ptr<engine::Mesh> commit(knotwork::TrafficMeshBuffer&& a, const engine::Material& ma,
                                     knotwork::TrafficMeshBuffer* b = nullptr, const engine::Material* mb = nullptr) {
    auto mesh = engine::Mesh::create();
    move_into(*mesh, std::move(a), ma);
    if (b && mb) move_into(*mesh, std::move(*b), *mb);
    // When the buffers are empty the mesh simply has no surface. Callers use this to clear a
    // layer: setting such a mesh replaces what was drawn before.
    return mesh;
}

}  // namespace

CityView::CityView()
    : engine::Node3D("CityView"),
      lit_(CityLook::map_lit()),
      unlit_(CityLook::map_unlit()),
      water_(CityLook::water_material()),
      preview_material_(engine::Material::translucent(1.0f, 2)),
      lots_material_(engine::Material::translucent(1.0f, 1)) {
    using engine::ShadowCasting;
    // Info goes in as the first child of Ground, and rebuild_terrain depends on it: that method
    // strips children from the end and stops at this node.
    ground_ = add<engine::Node3D>("Ground");
    info_ = mesh_node(*ground_, "Info", ShadowCasting::Off);
    info_->set_visible(false);
    roads_ = mesh_node(*this, "Roads", ShadowCasting::Off);
    preview_ = mesh_node(*this, "Preview", ShadowCasting::Off);
    lots_ = mesh_node(*this, "Lots", ShadowCasting::Off);
    for (int k = 0; k < KEYS; ++k) {
        const auto i = static_cast<std::size_t>(k);
        bodies_[i] = adopt(*this, CityBuildingMesh::multimesh(k), numbered("Building", k), ShadowCasting::Off);
        caps_[i] = adopt(*this, CityBuildingMesh::multimesh(k, true), numbered("BuildingCap", k), ShadowCasting::Off);
        // The visible bodies and caps cast no shadow themselves; these LOW copies are drawn into
        // the shadow pass only. A building thus casts one cheap shadow whatever the quality of its
        // visible mesh.
        shadows_[i] = adopt(*this, CityBuildingMesh::multimesh(k, false, BuildingModels::LOW),
                            numbered("BuildingShadow", k), ShadowCasting::ShadowsOnly);
        cap_shadows_[i] = adopt(*this, CityBuildingMesh::multimesh(k, true, BuildingModels::LOW),
                                numbered("BuildingCapShadow", k), ShadowCasting::ShadowsOnly);
        building_lots_[i] = adopt(*this, CityBuildingMesh::lot_multimesh(k), numbered("BuildingLot", k), ShadowCasting::On);
    }
    paths_ = adopt(*this, CityBuildingMesh::path_multimesh(), "DoorPaths", ShadowCasting::Off);
    flames_ = adopt(*this, CityBuildingMesh::flame_multimesh(), "Flames", ShadowCasting::Off);
    site_boxes_ = adopt(*this, CitySiteMesh::multimesh(CitySiteMesh::box_model(), true), "SiteBoxes", ShadowCasting::On);
    scaffolds_ = adopt(*this, CitySiteMesh::multimesh(CitySiteMesh::scaffold_model(), false), "Scaffolds", ShadowCasting::On);
    cranes_ = adopt(*this, CitySiteMesh::multimesh(CitySiteMesh::crane_model(), false), "Cranes", ShadowCasting::On);
    vans_ = adopt(*this, CityVanMesh::multimesh(CityVanMesh::model()), "Vans", ShadowCasting::On);
    movers_ = adopt(*this, CityVanMesh::multimesh(CityVanMesh::mover_model(false)), "Movers", ShadowCasting::On);
    carriers_ =
        adopt(*this, CityVanMesh::multimesh(CityVanMesh::mover_model(true)), "MoversCarrying", ShadowCasting::On);
    problems_ = adopt(*this, CityProblemIcons::multimesh(), "Problems", ShadowCasting::Off);
    problems_->cull_margin = PROBLEMS_MARGIN;
    forest_ = add<CityForest>();
    forest_->set_name("Forest");
    // Has to follow the loop above, because it walks the shadow arrays that the loop fills.
    show_shadows(shadows_at(BuildingModels::quality()));
}

CityView::~CityView() = default;

// ---- binding

void CityView::bind(City& city, RoadTool& tool) {
    // A second call is ignored, even with another city. The city and the tool are kept as plain
    // pointers and used in each frame, so both must outlive this view.
    if (city_) return;
    city_ = &city;
    tool_ = &tool;
    // A change of the city marks two layers; the preview needs no mark of its own because the road
    // rebuild ends by redrawing it.
    links_.push_back(city.changed.connect_scoped([this] {
        roads_due_.mark();
        lots_due_.mark();
    }));
    links_.push_back(city.zones_changed.connect_scoped([this] { lots_due_.mark(); }));
    links_.push_back(city.buildings_changed.connect_scoped([this] { buildings_due_.mark(); }));
    links_.push_back(city.construction.changed.connect_scoped([this] { buildings_due_.mark(); }));
    links_.push_back(city.terrain_changed.connect_scoped([this] {
        building_records_.forget();  // they stand on the ground as it was
        rebuild_terrain();
    }));
    links_.push_back(tool.preview_changed.connect_scoped([this] { redraw_preview(); }));
    // The layers made on demand (the tool's preview, the zone lots, the
    // terrain's information layer, roads on a new map) draw from the first
    // frame without a stall.
    if (engine::SceneTree* t = tree()) {
        for (const engine::Material* m : {&lit_, &unlit_, &water_, &preview_material_, &lots_material_}) {
            t->prepare_draw(*m, {}, false);
        }
    }
    rebuild_terrain();
    rebuild();
    // The preview drawn by rebuild() has just marked the lots as due, since lots_mode_ still holds
    // its starting -1. Building them here clears that mark, so they aren't built a second time at
    // the end of the frame.
    rebuild_lots();
    rebuild_buildings();
    // The forest keeps its trees off the facilities.
    forest_->facilities = [&city] {
        std::vector<CityForest::Footprint> out;
        for (const FacilityStore::Footprint& f : city.utilities.footprints()) out.push_back({f.centre, f.front, f.size});
        return out;
    };
    links_.push_back(city.utilities.facilities_changed.connect_scoped([this] { forest_->facilities_changed(); }));
    forest_->bind(city);
    forest_->facilities_changed();
}

// ---- layers

void CityView::rebuild() {
    roads_due_.clear();
    if (!city_) return;
    ++rebuilds_.roads;
    CityRoadMesh::Built built = CityRoadMesh::build(*city_);
    roads_->set_mesh(commit(std::move(built.lit), lit_, &built.unlit, &unlit_));
    redraw_preview();
}

// Replaces the ground's meshes at once. The node count depends on the map: one Flat node for a
// flat map, otherwise TILES x TILES tiles and a border, so the old nodes are removed rather than
// reused.
void CityView::rebuild_terrain() {
    if (!city_) return;
    site_bases_.clear();  // the sites stand on the new ground
    ++rebuilds_.terrain;
    // Works from the last child back, leaving Info in place so that the info_ pointer stays valid.
    while (ground_->child_count() > 1) {
        engine::Node* last = ground_->child(ground_->child_count() - 1);
        if (last == info_) break;
        ground_->remove_child(last);
    }
    const CityTerrain& t = city_->terrain;
    if (t.flat()) {
        CityRoadMesh::Built flat = CityRoadMesh::ground(City::MAP_HALF, GRID_STEP);
        mesh_node(*ground_, "Flat", engine::ShadowCasting::Off)
            ->set_mesh(commit(std::move(flat.lit), lit_, &flat.unlit, &unlit_));
    } else {
        for (int ty = 0; ty < CityTerrain::TILES; ++ty) {
            for (int tx = 0; tx < CityTerrain::TILES; ++tx) {
                Buffer tile = CityTerrainMesh::tile(t, tx, ty, CityTerrainMesh::step_for(t, tx, ty));
                Buffer water = CityTerrainMesh::water(t, tx, ty);
                const std::string name = "Tile" + std::to_string(tx) + "_" + std::to_string(ty);
                // Land and water are two surfaces of one mesh. A tile whose water buffer is empty
                // gets the land surface alone.
                mesh_node(*ground_, name, engine::ShadowCasting::Off)->set_mesh(commit(std::move(tile), lit_, &water, &water_));
            }
        }
        mesh_node(*ground_, "Border", engine::ShadowCasting::Off)->set_mesh(commit(CityTerrainMesh::border(t), unlit_));
    }
    // The overlay is shaped by the terrain, so it is computed again from the new ground, or hidden
    // if the map is now flat.
    set_info_layer(info_layer_);
}

void CityView::set_info_layer(int layer) {
    // Stored before the checks below, so a layer picked before bind or on a flat map isn't lost:
    // the next terrain rebuild applies it.
    info_layer_ = layer;
    if (!city_ || layer < 0 || city_->terrain.flat()) {
        info_->set_visible(false);
        return;
    }
    info_->set_mesh(commit(CityTerrainMesh::overlay(city_->terrain, layer), lots_material_));
    info_->set_visible(true);
}

void CityView::rebuild_lots() {
    lots_due_.clear();
    if (!city_) return;
    ++rebuilds_.lots;
    // redraw_preview compares the tool's mode with this value and marks the lots when they differ,
    // because the lots are drawn differently while zoning.
    lots_mode_ = tool_->mode;
    lots_->set_mesh(commit(CityBuildingMesh::lots(*city_, tool_->mode == RoadTool::ZONE), lots_material_));
}

// Hiding also drops the instances. Showing the casters again therefore brings back no shadows by
// itself; rebuild_buildings has to run afterwards to refill them.
void CityView::show_shadows(bool on) {
    for (int k = 0; k < KEYS; ++k) {
        for (engine::InstancedMesh* mm : {body_shadow(k), cap_shadow(k)}) {
            mm->set_visible(on);
            if (!on) mm->set_instance_count(0);
        }
    }
}

void CityView::rebuild_buildings() {
    buildings_due_.clear();
    if (!city_) return;
    ++rebuilds_.buildings;
    // The first caster can speak for the whole set because show_shadows switches them together.
    // While they are hidden, empty sets are passed to fill in their place.
    const bool on = shadows_.front()->visible();
    const CityBuildingMesh::Meshes none{};
    const BuildingStatusHook& status = states != nullptr ? *states : city_->building_status();
    // Only the buildings that changed since the last rebuild are worked out again.
    building_records_.fill(bodies_, caps_, *city_, building_lots_, on ? CityBuildingMesh::Meshes(shadows_) : none,
                           on ? CityBuildingMesh::Meshes(cap_shadows_) : none, *paths_, status);
    CityBuildingMesh::fill_flames(*flames_, *city_, status);
}

void CityView::rebuild_vans() {
    if (!city_) return;
    ++rebuilds_.vans;
    const double alpha = sim ? sim->tick_alpha() : 0.0;
    CityVanMesh::fill(*vans_, *city_, alpha);
    CityVanMesh::fill_crew(*movers_, *carriers_, *city_, alpha);
    // Remembers that this fill had move-ins, so process refills once more after the last one ends.
    // With one van: count 1 sets the flag, the next frame sees count 0 but the flag still true,
    // fills with none and clears it, and then the refills stop.
    vans_drawn_ = city_->move_ins.count() > 0;
}

void CityView::rebuild_sites() {
    if (!city_) return;
    ++rebuilds_.sites;
    CitySiteMesh::fill(*site_boxes_, *scaffolds_, *cranes_, *city_, site_clock_, site_bases_);
    sites_drawn_ = city_->construction.count() > 0;
    if (!sites_drawn_) site_bases_.clear();  // closed sites keep no base
}

void CityView::rebuild_problems() {
    if (!city_) return;
    ++rebuilds_.problems;
    problems_tick_ = city_->tick_count;
    CityProblemIcons::fill(*problems_, *city_);
}

// The order matters. Meshes are swapped first, then the shadow casters are switched, and only then
// are the buildings refilled, because rebuild_buildings reads the casters' visibility to decide
// whether to fill them.
void CityView::set_quality(Quality q) {
    BuildingModels::set_quality(q);
    for (int k = 0; k < KEYS; ++k) {
        body(k)->set_mesh(BuildingModels::body(k, q));
        cap(k)->set_mesh(BuildingModels::cap(k, q));
        building_lot(k)->set_mesh(LotModels::lot(k, q));
    }
    show_shadows(shadows_at(q));
    if (city_) rebuild_buildings();
}

// ---- per frame

void CityView::process(double delta) {
    if (!city_) return;
    // Construction sites refill every frame while any is open, and once more
    // after the last one closes; the cranes' clock runs only then.
    if (sites_drawn_ || city_->construction.count() > 0) {
        site_clock_ += delta;
        rebuild_sites();
    }
    if (vans_drawn_ || city_->move_ins.count() > 0) rebuild_vans();
    // Filled at tick 10, the badges are due again at tick 14. The first test catches a tick count
    // that went backwards, which would otherwise leave old badges up until the count caught up.
    if (city_->tick_count < problems_tick_ || city_->tick_count >= problems_tick_ + PROBLEMS_EVERY) rebuild_problems();
    // handle_r_ is above 0 only once handles have been drawn. Their size in metres depends on the
    // camera, which sends no signal here, so the radius is checked each frame: handles drawn at
    // 2.0 m are redrawn once the radius is more than 0.16 m off.
    if (handle_r_ > 0.0 && !tool_->points.empty()) {
        if (std::abs(handle_radius() - handle_r_) > HANDLE_DRIFT * handle_r_) redraw_preview();
    }
}

// ---- the road tool's preview

double CityView::metres_per_px_at(double dist, double fov, double height) {
    // fov * pi / 360 is half the angle in radians. At 100 m, 90 degrees and 1000 pixels, the view
    // is 2 * 100 * tan(45 degrees) = 200 m tall, or 0.2 m per pixel. The floor of 1 keeps a zero
    // height from dividing by zero.
    return 2.0 * dist * std::tan(fov * std::numbers::pi / 360.0) / std::max(1.0, height);
}

// Measured at the tool's first point, or at the origin when it has none, so handles share one
// radius however far apart they are. Without a camera a pixel counts as 1 m. With 0.2 m per pixel
// and a scale of 1, 9 * 0.2 gives 1.8 m, inside the clamp.
double CityView::handle_radius() const {
    glm::dvec3 at(0.0);
    if (tool_ && !tool_->points.empty()) {
        const glm::dvec2 p = tool_->points.front().point;
        // Plan y runs along negative z in the scene.
        at = {p.x, city_ ? city_->terrain.height_at(p) : 0.0, -p.y};
    }
    double per_px = 1.0;
    const engine::SceneTree* t = tree();
    const engine::Camera* cam = t ? t->camera() : nullptr;
    if (cam) {
        const double dist = glm::distance(glm::dvec3(cam->global_transform().origin), at);
        per_px = metres_per_px_at(dist, cam->fov, t->viewport_size().y);
    }
    double px = HANDLE_DP;
    if (t) px *= CityCameraRig::dp_scale(t->display().dpi, t->display().stretch);
    return std::clamp(per_px * px, HANDLE_MIN, HANDLE_MAX);
}

void CityView::draw_segment_highlight(Buffer& b, knotwork::SegmentId seg, double width, const Color& col) const {
    const bool separated = city_->segment_separated(seg);
    const std::vector<glm::dvec2>& line = city_->segment_line(seg);
    // A long straight piece would cut through hills, so the line is split unless the map is flat
    // and the segment isn't separated; then its own points are enough.
    const std::vector<glm::dvec2> pieces =
        separated || !city_->terrain.flat() ? CityTerrain::densify(line, PREVIEW_PIECE) : line;
    // Marks where this highlight begins, so raise_along leaves the vertices already in the buffer
    // alone.
    const std::size_t from = b.vertices.size();
    append(b, CityRoadMesh::highlight(pieces, width, col));
    if (separated) CityRoadMesh::raise_along(b, city_->segment_points(seg), city_->terrain, from);
}

// Most modes draw their own mark and return from the switch. Only line placing and the modes under
// default go on to the ghost, handles and guides below it.
void CityView::draw_tool(Buffer& b) {
    const RoadTool& tool = *tool_;
    const RoadTypes::RoadType* type = RoadTypes::get_type(tool.road_type);
    const double width = tool.placing_line() ? LINE_WIDTH : City::road_width(tool.road_type);
    switch (tool.mode) {
        case RoadTool::PLACE:
            if (!tool.placing_line()) {
                if (tool.place_at) {
                    CityRoadMesh::marker(b, *tool.place_at, MARKER_R, tool.place_why.empty() ? PREVIEW_OK : PREVIEW_BAD);
                }
                return;
            }
            break;
        case RoadTool::ZONE: {
            append(b, CityBuildingMesh::targets(*city_, tool.zone_targets, tool.zone));
            return;
        }
        case RoadTool::BULLDOZE:
            if (tool.target) {
                draw_segment_highlight(b, tool.target, width + 1.0, PREVIEW_BAD);
            } else if (!tool.fac_target.quad.empty() && tool.fac_target.quad.size() == 4) {
                const auto& q = tool.fac_target.quad;
                b.flat_quad(q[0], q[1], q[2], q[3], float(CityRoadMesh::H_PREVIEW), PREVIEW_BAD);
            } else if (tool.fac_target.line.size() >= 2) {
                append(b, CityRoadMesh::highlight(tool.fac_target.line, FACILITY_LINE, PREVIEW_BAD));
            }
            return;
        case RoadTool::UPGRADE:
            if (tool.target) {
                const RoadTypes::RoadType& now = city_->segment_type(tool.target);
                // A type the segment already has is refused unless it is one-way. The cost must
                // also be covered: 500 against 500 in hand is still allowed.
                const bool ok = now.buildable && (!type || now.id != type->id || type->one_way()) &&
                                city_->upgrade_cost(tool.target, tool.road_type) <= city_->money;
                const double seg_width = City::road_width(now.id);
                // The wider of the two roads counts, so the highlight shows past the present road
                // too: 8 m chosen over a 12 m road gives 13 m.
                draw_segment_highlight(b, tool.target, std::max(width, seg_width) + 1.0, ok ? PREVIEW_OK : PREVIEW_BAD);
            }
            return;
        default: break;
    }
    // Drawing: the ghost of the road, its handles and the guides.
    const std::vector<glm::dvec2> line = tool.preview_line();
    if (line.size() >= 2) {
        const std::vector<glm::dvec2> pieces = CityTerrain::densify(line, PREVIEW_PIECE);
        // One height per cut point at the tool's level; the same heights serve to test the pieces
        // and, further down, to raise the ghost.
        const std::vector<glm::dvec3> p3 = city_->profile(pieces, tool.level);
        std::vector<std::uint8_t> bad = city_->bad_pieces(p3, width);
        if (tool.ghost_all_bad()) std::fill(bad.begin(), bad.end(), std::uint8_t{1});
        const std::size_t from = b.vertices.size();
        CityRoadMesh::ghost(b, pieces, bad, width, UiTokens::GHOST.vec4(), UiTokens::GHOST_BAD.vec4());
        CityRoadMesh::raise_along(b, p3, city_->terrain, from);
    }
    const double r = handle_radius();
    handle_r_ = r;
    for (const RoadSnapper::Snap& p : tool.points) {
        CityRoadMesh::handle(b, p.point, tool.pending ? r : HANDLE_MIN * r, UiTokens::GHOST.vec4());
    }
    const RoadTool::Guides g = tool.guides();
    // The guides are sized from r so that they keep their proportion to the handles: with r = 2
    // the ring gets 2.8 and 0.5.
    if (g.from && g.to) CityRoadMesh::dashed(b, *g.from, *g.to, 0.25 * r, UiTokens::GUIDE.vec4());
    if (g.ring) CityRoadMesh::ring(b, *g.ring, 1.4 * r, 0.25 * r, UiTokens::GUIDE.vec4());
}

void CityView::redraw_preview() {
    if (!city_) return;
    ++rebuilds_.preview;
    if (tool_->mode != lots_mode_) lots_due_.mark();
    Buffer b;
    draw_tool(b);
    // Runs after draw_tool has finished, so it sees the whole buffer. If nothing was drawn, the
    // mesh set below is empty and the old preview disappears.
    CityTerrainMesh::drape(b, &city_->terrain);
    preview_->set_mesh(commit(std::move(b), preview_material_));
}

}  // namespace quarrow
