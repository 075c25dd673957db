#pragma once
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/city/city.hpp"
#include "app/city/city_move_ins.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/transform3d.hpp"
#include "knotwork/render/color.hpp"

namespace quarrow {

// The removal vans that bring arriving households to their new homes, and
// their crews. A van drives its route 1.75 m left of the route line, eases
// over to the kerb on the door's side over its last 14 m and stands there
// while up to three movers walk between its tailgate and the door, carrying
// a box in and coming back empty-handed. The move-ins decide which vans
// exist and how far they are; this only turns that into instance
// transforms. Models are in metres, never scaled: +x forward, +y to the
// left, height up. Static only; main thread only.
struct CityVanMesh {
    using Van = CityMoveIns::Van;
    using Color = knotwork::Color;

    static constexpr Color BODY = knotwork::hex(0xf1efe9);
    static constexpr Color STRIPE = knotwork::hex(0x2f8f83);
    static constexpr Color CAB = knotwork::hex(0xe7e4dc);
    static constexpr Color GLASS = knotwork::hex(0x4b5a66);
    static constexpr Color WHEEL = knotwork::hex(0x2d2f31);
    static constexpr Color TROUSERS = knotwork::hex(0x3b3f45);
    static constexpr Color SKIN = knotwork::hex(0xb98a6a);
    static constexpr Color CARDBOARD = knotwork::hex(0xc49a63);

    static constexpr double LANE_OFFSET = City::LANE_WIDTH * 0.5;  // left of the route line, m
    static constexpr double LIFT = 0.05;        // above the road or ground, m
    static constexpr double HALF_WIDTH = 1.05;  // m
    static constexpr double KERB_GAP = 0.3;     // between the parked van and the road's edge, m
    static constexpr double PULL_IN = 14.0;     // m before the goal where the van eases to the kerb
    static constexpr double WALK_SPEED = 1.5;   // m/s
    static constexpr double GET_OUT = 1.2;      // s between one mover's start and the next
    static constexpr double PICK_UP = 1.0;      // s at the van taking a box
    static constexpr double PUT_DOWN = 1.5;     // s inside the door
    static constexpr int MAX_CREW = 3;
    static constexpr double TAILGATE = 3.3;     // m behind the van's origin
    static constexpr double TAILGATE_SIDE = 0.5;  // m toward the door's side

    struct Pose {
        glm::dvec2 pos{0.0};
        glm::dvec2 dir{1.0, 0.0};  // unit, plan
        double h = 0.0;
        int side = 1;  // +1: the door lies to the left
    };
    struct Placed {
        glm::dvec3 p{0.0};          // (x, y, height)
        glm::dvec2 dir{1.0, 0.0};   // unit, plan
        double rest = 0.0;          // metres left
    };
    using Crew = std::pair<std::vector<engine::Transform3D>, std::vector<engine::Transform3D>>;

    static std::shared_ptr<const engine::Mesh> model();
    static std::shared_ptr<const engine::Mesh> mover_model(bool carrying);
    // A new instanced mesh of the mesh (the van when null), without colours.
    static std::unique_ptr<engine::InstancedMesh> multimesh(std::shared_ptr<const engine::Mesh> mesh = nullptr);

    // One instance per van that has a pose, in the move-ins' order; alpha is
    // the share of the current tick already gone.
    static void fill(engine::InstancedMesh& mm, City& city, double alpha);
    static std::optional<Pose> pose(City& city, const Van& van, double alpha);
    // The pose at share s of the drive along a route; nothing for a route of
    // fewer than two points.
    static std::optional<Pose> pose_along(const City& city, const CityMoveIns::Route& route, double s);
    // The movers of every van at its door: empty-handed, then carrying.
    static void fill_crew(engine::InstancedMesh& empty, engine::InstancedMesh& carrying, City& city, double alpha);
    static Crew crew(City& city, double alpha);
    // The point at share t (clamped to 0..1) of a polyline's plan length.
    static Placed place(std::span<const glm::dvec3> points, double t);
    // The instance frame at a plan point: +x along dir, +y to its left.
    static engine::Transform3D frame(glm::dvec2 p, glm::dvec2 dir, double h);
};

}  // namespace quarrow
