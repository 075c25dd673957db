#pragma once
#include <vector>

#include "engine/core/signal.hpp"
#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/material.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "knotwork/id.hpp"
#include "knotwork/render/color.hpp"

namespace knotwork {
class TrafficMeshBuffer;
}

namespace quarrow {

class City;
class CityFlows;

// The bus lines on the map: each running line a ribbon in its colour along
// the roads its buses take, wider the fuller the line, and every stop of
// every line a disc in the line's colour with a light face, larger the more
// people board there. The routes and loads are the last assignment's, each
// paired with its line by the line's id. One static mesh, rebuilt once at the
// end of a frame in which the lines, the roads, the terrain or the flows
// changed. Main thread only; nothing is saved.
class CityLinesView : public engine::MeshInstance {
public:
    using Color = knotwork::Color;

    static constexpr double WIDTH = 1.6;       // m, an empty line's ribbon
    static constexpr double WIDTH_FULL = 4.0;  // m added at full load
    static constexpr double LIFT = 0.35;       // m above the road
    static constexpr double STOP_R = 2.2;      // m, a stop's base radius
    static constexpr double STOP_GROW = 3.0;   // m added per 1000 boardings, at most this
    static constexpr double STOP_RIM = 0.6;    // m of the line's colour round the face
    static constexpr double STOP_LIFT = 0.05;  // m above the ribbons
    static constexpr Color STOP_FACE{0.97f, 0.96f, 0.92f, 1.0f};

    CityLinesView();

    // Follows the lines, the roads, the terrain and (when given) the flows
    // from now on and rebuilds at once.
    void bind(City& city, CityFlows* flows);
    void rebuild();

    int rebuilds() const { return rebuilds_; }
    int hops() const { return hops_; }
    int stops() const { return stops_; }
    bool rebuild_queued() const { return due_.marked(); }

    // A ribbon's width at a load over capacity (none: 0).
    static double ribbon_width(double load, double capacity);
    // A stop's face radius for the people boarding there.
    static double stop_radius(double boardings);
    // The segment's ribbon: a flat rectangle of width w a piece, at the
    // higher end's height plus LIFT.
    static void ribbon(knotwork::TrafficMeshBuffer& b, const City& city, knotwork::SegmentId segment, double w,
                       const Color& col);

private:
    City* city_ = nullptr;
    engine::Material material_;
    std::vector<engine::ScopedConnection> links_;
    engine::DeferredRebuild due_{*this, [this] { rebuild(); }};
    int rebuilds_ = 0;
    int hops_ = 0;
    int stops_ = 0;
};

}  // namespace quarrow
