#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "app/city/buildings/building_models.hpp"
#include "app/city/hooks/building_status_hook.hpp"
#include "app/city/view/city_building_records.hpp"
#include "app/city/view/city_site_mesh.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/material.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/node3d.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/id.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

class City;
class CitySim;
class CityForest;
class RoadTool;

// The city's base map on screen: terrain and water, roads, zoned lots,
// building instances with their lots, door paths, flames and shadow
// proxies, moving vans and their crews, problem badges, the forest and the
// road tool's preview. It owns every one of these meshes for the whole run,
// binds once to a city and its road tool, and rebuilds a layer from the
// model through the static builders when the model says it changed.
//
// A change marks its layer dirty and queues one rebuild at the end of the
// frame, so any number of changes in one frame cost one rebuild of each
// layer. The terrain and the tool's preview are redrawn at once; vans are
// refilled every frame while any is on its way, badges every 4 ticks.
// Main thread only; nothing is saved.
class CityView : public engine::Node3D {
public:
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;
    using Quality = BuildingModels::Quality;

    static constexpr int KEYS = 54;
    static constexpr double GRID_STEP = 50.0;   // m between the flat map's grid lines
    static constexpr std::int64_t PROBLEMS_EVERY = 4;  // ticks between badge fills
    static constexpr Color PREVIEW_OK{0.059f, 0.561f, 0.525f, 0.55f};
    static constexpr Color PREVIEW_BAD{0.898f, 0.282f, 0.302f, 0.55f};
    static constexpr double HANDLE_DP = 9.0;      // a handle's size on screen
    static constexpr double HANDLE_MIN = 0.6;     // m
    static constexpr double HANDLE_MAX = 40.0;    // m
    static constexpr double HANDLE_DRIFT = 0.08;  // share the radius may move before a redraw
    static constexpr double LINE_WIDTH = 1.2;     // preview width of a power line or pipe, m
    static constexpr double MARKER_R = 6.0;       // a placed facility's marker, m
    static constexpr double FACILITY_LINE = 3.0;  // a targeted facility line's highlight, m
    static constexpr double PREVIEW_PIECE = 8.0;  // previews are cut this fine before raising, m
    static constexpr float PROBLEMS_MARGIN = 80.0f;  // extra culling room of the badges, m

    // How often each layer was rebuilt since the view was made.
    struct Rebuilds {
        int terrain = 0;
        int roads = 0;
        int preview = 0;
        int lots = 0;
        int buildings = 0;
        int vans = 0;
        int sites = 0;
        int problems = 0;
    };

    CityView();
    ~CityView() override;

    // Connects to the city and the tool, then builds every layer. Once.
    void bind(City& city, RoadTool& tool);
    bool bound() const { return city_ != nullptr; }

    // The simulation, for the share of the current tick that vans and crews
    // have moved; none means 0.
    const CitySim* sim = nullptr;
    // What each building is going through (a site is left to its site, fire
    // and decline change its tint); none: the city's own answer.
    const BuildingStatusHook* states = nullptr;
    // The fire service or decline changed what a building looks like.
    void states_changed() { buildings_due_.mark(); }

    // Roads and then the preview.
    void rebuild();
    void rebuild_terrain();
    void rebuild_lots();
    void rebuild_buildings();
    void rebuild_vans();
    void rebuild_sites();
    void rebuild_problems();
    void redraw_preview();

    // Shows the resource overlay of terrain layer 0 to 3, or none for a
    // layer below 0 or on a flat map; kept over terrain rebuilds.
    void set_info_layer(int layer);
    int info_layer() const { return info_layer_; }
    // The graphics level: every body, cap and lot takes the level-q mesh
    // (the shadow casters keep LOW), shadow casters show only from MEDIUM
    // up, and the buildings are refilled at once when bound.
    void set_quality(Quality q);

    // The radius in metres of a road-tool handle HANDLE_DP across on screen.
    double handle_radius() const;
    // Metres one screen pixel spans at distance dist for a vertical field of
    // view fov in degrees and a viewport height in pixels.
    static double metres_per_px_at(double dist, double fov, double height);

    const Rebuilds& rebuilds() const { return rebuilds_; }
    // The buildings' instance records, kept between rebuilds of the layer.
    const CityBuildingRecords& building_records() const { return building_records_; }
    CityForest* forest() const { return forest_; }
    engine::Node3D* ground() const { return ground_; }
    engine::MeshInstance* roads() const { return roads_; }
    engine::MeshInstance* preview() const { return preview_; }
    engine::MeshInstance* lots() const { return lots_; }
    engine::MeshInstance* info() const { return info_; }
    engine::InstancedMesh* body(int k) const { return bodies_[static_cast<std::size_t>(k)]; }
    engine::InstancedMesh* cap(int k) const { return caps_[static_cast<std::size_t>(k)]; }
    engine::InstancedMesh* body_shadow(int k) const { return shadows_[static_cast<std::size_t>(k)]; }
    engine::InstancedMesh* cap_shadow(int k) const { return cap_shadows_[static_cast<std::size_t>(k)]; }
    engine::InstancedMesh* building_lot(int k) const { return building_lots_[static_cast<std::size_t>(k)]; }
    engine::InstancedMesh* vans() const { return vans_; }
    engine::InstancedMesh* site_boxes() const { return site_boxes_; }
    engine::InstancedMesh* cranes() const { return cranes_; }
    engine::InstancedMesh* problems() const { return problems_; }
    engine::InstancedMesh* flames() const { return flames_; }
    double drawn_handle_radius() const { return handle_r_; }

protected:
    void process(double delta) override;

private:
    using Meshes = std::array<engine::InstancedMesh*, KEYS>;

    void show_shadows(bool on);
    void draw_tool(Buffer& b);
    void draw_segment_highlight(Buffer& b, knotwork::SegmentId seg, double width, const Color& col) const;

    City* city_ = nullptr;
    RoadTool* tool_ = nullptr;
    std::vector<engine::ScopedConnection> links_;

    engine::Material lit_, unlit_, water_, preview_material_, lots_material_;

    engine::Node3D* ground_ = nullptr;
    engine::MeshInstance* info_ = nullptr;
    engine::MeshInstance* roads_ = nullptr;
    engine::MeshInstance* preview_ = nullptr;
    engine::MeshInstance* lots_ = nullptr;
    Meshes bodies_{}, caps_{}, shadows_{}, cap_shadows_{}, building_lots_{};
    engine::InstancedMesh* paths_ = nullptr;
    engine::InstancedMesh* flames_ = nullptr;
    // Construction sites: their boxes, scaffolds and cranes, the cranes'
    // clock and the cache of base heights, refilled every frame while any
    // site is open.
    engine::InstancedMesh* site_boxes_ = nullptr;
    engine::InstancedMesh* scaffolds_ = nullptr;
    engine::InstancedMesh* cranes_ = nullptr;
    CitySiteMesh::Bases site_bases_;
    double site_clock_ = 0.0;
    bool sites_drawn_ = false;
    engine::InstancedMesh* vans_ = nullptr;
    engine::InstancedMesh* movers_ = nullptr;
    engine::InstancedMesh* carriers_ = nullptr;
    engine::InstancedMesh* problems_ = nullptr;
    CityForest* forest_ = nullptr;

    int info_layer_ = -1;
    // One rebuild of a layer at the end of the frame; a layer rebuilt
    // directly in between clears its mark.
    engine::DeferredRebuild roads_due_{*this, [this] { rebuild(); }};
    engine::DeferredRebuild lots_due_{*this, [this] { rebuild_lots(); }};
    engine::DeferredRebuild buildings_due_{*this, [this] { rebuild_buildings(); }};
    int lots_mode_ = -1;
    double handle_r_ = 0.0;
    bool vans_drawn_ = false;
    std::int64_t problems_tick_ = -1;
    Rebuilds rebuilds_;
    CityBuildingRecords building_records_;
};

}  // namespace quarrow
