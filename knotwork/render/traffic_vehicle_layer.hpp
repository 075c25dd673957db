#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/node3d.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/render/vehicle_kind.hpp"

namespace knotwork {

// The drawn vehicles: one instanced mesh for each vehicle kind, one for the
// vehicles' shadows ("Shadows") and one for the siren lamps of emergency
// vehicles ("Sirens"), all made with the layer. Each frame the layer is
// handed the vehicles' current and previous plan positions and headings and
// shows them blended between the two.
class TrafficVehicleLayer : public engine::Node3D {
public:
    struct KindInfo {
        int code;          // the kind byte of the vehicle state
        const char* name;  // name of the kind's instanced mesh
        float length;      // metres along the heading
        float width;
        float height;
    };
    static constexpr std::array<KindInfo, VehicleKind::COUNT> KINDS{{
        {VehicleKind::CAR, "Cars", 4.3f, 1.8f, 1.45f},
        {VehicleKind::BUS, "Buses", 11.5f, 2.5f, 3.1f},
        {VehicleKind::TRANSIT, "Transit", 12.5f, 2.5f, 3.3f},
        {VehicleKind::LORRY, "Lorries", 10.0f, 2.5f, 3.6f},
        {VehicleKind::GOODS, "Vans", 6.2f, 2.1f, 2.7f},
        {VehicleKind::SERVICE, "Service", 8.0f, 2.4f, 3.1f},
        {VehicleKind::EMERGENCY, "Emergency", 5.6f, 2.1f, 2.5f},
    }};
    static constexpr const char* SHADOWS = "Shadows";
    static constexpr const char* SIRENS = "Sirens";

    // Floats per record: a 3x4 transform by rows (origin x at 3, height at 7,
    // world z at 11), then a colour for kinds and sirens.
    static constexpr std::size_t STRIDE_PLAIN = engine::InstancedMesh::TRANSFORM_FLOATS;
    static constexpr std::size_t STRIDE_COLOR =
        engine::InstancedMesh::TRANSFORM_FLOATS + engine::InstancedMesh::COLOR_FLOATS;
    // A shadow's height above its vehicle's base, and its plan offset away
    // from the sun.
    static constexpr float SHADOW_H = 0.04f;
    static constexpr glm::vec2 SHADOW_OFFSET{0.5f, 0.4f};

    // The vehicles, in state order. Lists shorter than `kinds` and
    // `positions` fall back to the current values (previous positions and
    // headings), heading 0 and paint 0. Heights are the caller's own and are
    // not read here.
    struct State {
        std::vector<std::uint8_t> kinds;
        std::vector<std::uint8_t> paints;
        std::vector<glm::dvec2> positions;
        std::vector<glm::dvec2> previous_positions;
        std::vector<float> headings;  // plan radians from +x toward +y
        std::vector<float> previous_headings;
        std::vector<float> heights;
        std::vector<float> previous_heights;
    };

    TrafficVehicleLayer();
    explicit TrafficVehicleLayer(std::string name);

    // Fills the instance buffers from the state, blended by alpha (0: the
    // previous positions, 1: the current ones), then calls apply.
    virtual void update_from_state(const State& state, double alpha);

    // The index in KINDS that draws a kind byte; an unknown kind is drawn as a car.
    static int kind_index(int kind);
    // The colour of paint number paint on a vehicle of KINDS index k.
    static Color paint_color(int k, int paint);

    engine::InstancedMesh* kind_mesh(int k) const;
    engine::InstancedMesh* shadow_mesh() const { return shadow_mesh_; }
    engine::InstancedMesh* siren_mesh() const { return siren_mesh_; }

protected:
    // Uploads the buffers: counts per kind, then the numbers of shadows and
    // sirens. An override edits the buffers first and then calls this.
    virtual void apply(std::span<const int> counts, int shadows, int sirens);

    // Per kind, that kind's vehicles in state order (STRIDE_COLOR records).
    std::array<std::vector<float>, VehicleKind::COUNT> buffers_;
    // Every vehicle in state order (STRIDE_PLAIN records).
    std::vector<float> shadow_buffer_;
    // Emergency vehicles in state order (STRIDE_COLOR records); the height
    // is the lamp's height above its vehicle.
    std::vector<float> siren_buffer_;

private:
    std::array<engine::InstancedMesh*, VehicleKind::COUNT> kind_meshes_{};
    engine::InstancedMesh* shadow_mesh_ = nullptr;
    engine::InstancedMesh* siren_mesh_ = nullptr;
};

}  // namespace knotwork
