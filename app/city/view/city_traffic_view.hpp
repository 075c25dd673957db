#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "app/city/view/city_vehicle_layer.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/material.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/node3d.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

class City;

// Traffic on the map: the live vehicles of the scheduler's region, drawn by
// the child vehicle layer every frame, and a see-through road overlay in one
// of two modes: congestion (each road in the colour of its congestion level)
// or vehicle mix (each road drawn wider the busier it is, in blue, with an
// amber lorry strip on top). The overlay starts hidden; while shown it is
// rebuilt once at the end of a frame in which the flows or the roads
// changed, and a hidden overlay costs nothing. Main thread only; nothing is
// saved.
class CityTrafficView : public engine::Node3D {
public:
    using Color = knotwork::Color;
    using Buffer = knotwork::TrafficMeshBuffer;

    enum class Mode : int { CONGESTION = 0, VEHICLES = 1 };
    static constexpr Mode CONGESTION = Mode::CONGESTION;
    static constexpr Mode VEHICLES = Mode::VEHICLES;

    // Congestion level 0 (free) to 3 (jammed).
    static constexpr std::array<Color, 4> LEVEL_COLORS{knotwork::hex(0x3aa56b), knotwork::hex(0xe3c13b),
                                                       knotwork::hex(0xee8536), knotwork::hex(0xd8403f)};
    static constexpr double H_OVERLAY = 0.3;    // m above the road's ground
    static constexpr double H_TRUCKS = 0.33;    // the lorry strip, over the mix strip
    static constexpr double NARROWER = 0.6;     // m off the road's width
    static constexpr double TRUCK_MIN = 0.6;    // m, the narrowest lorry strip
    static constexpr float OVERLAY_ALPHA = 0.8f;
    static constexpr int OVERLAY_ORDER = 1;
    static constexpr Color CAR_COLOR = knotwork::hex(0x3d7fd9);
    static constexpr Color TRUCK_COLOR = knotwork::hex(0xf0a32a);
    static constexpr double MIN_SHARE = 0.3;  // width share of an empty road in the mix
    // The classes the lorry strip stands for: the scheduler's mix counts them.
    static constexpr const auto& TRUCK_CLASSES = CityFlows::TRUCK_CLASSES;
    static constexpr int PAINTS = 251;  // paint numbers, (id x 7) mod PAINTS

    using State = knotwork::TrafficVehicleLayer::State;

    CityTrafficView();

    // Follows the scheduler's flows, the city's roads and its terrain.
    void bind(CityFlows& flows);
    // Hands the scheduler's live vehicles (at most its max_vehicles) to the
    // vehicle layer, blended by the traffic's interpolation.
    void refresh();

    void set_congestion_visible(bool on);
    bool congestion_visible() const;
    void set_mode(Mode m);
    Mode mode() const { return mode_; }
    void rebuild_overlay();

    static Buffer overlay(const City& city, const std::map<knotwork::SegmentId, int>& levels);
    static Buffer vehicle_overlay(const City& city, const std::map<knotwork::SegmentId, CityFlows::Mix>& mix);
    // The layer state of the first min(vehicles, cap) vehicles.
    static State layer_state(const knotwork::CityTraffic::VehicleState& state, int cap);
    static std::uint8_t paint_of(std::int64_t id);

    CityVehicleLayer* vehicles() const { return vehicles_; }
    engine::MeshInstance* overlay_node() const { return overlay_; }
    // Vehicles drawn: the visible instances of the layer's meshes but the shadows.
    int vehicle_instances() const;
    std::size_t overlay_triangles() const;
    int overlay_rebuilds() const { return rebuilds_; }
    bool rebuild_queued() const { return due_.marked(); }

private:
    void mark();
    void follow_terrain();

    CityFlows* flows_ = nullptr;
    CityVehicleLayer* vehicles_ = nullptr;
    engine::MeshInstance* overlay_ = nullptr;
    engine::Material material_;
    Mode mode_ = CONGESTION;
    std::vector<engine::ScopedConnection> links_;
    engine::DeferredRebuild due_{*this, [this] { rebuild_overlay(); }};
    int rebuilds_ = 0;
};

}  // namespace quarrow
