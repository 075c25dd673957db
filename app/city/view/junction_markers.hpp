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

// Street furniture at every junction whose control in force is not none: a
// signal post with its head and green lamp beside each entry of a signalled
// junction, a give-way triangle or a stop octagon beside each entry from a
// minor road of a priority junction, and a kerb ring round a green island at
// a roundabout. One static mesh, rebuilt once at the end of a frame in which
// the roads, the controls or the terrain changed. Main thread only; nothing
// is saved.
class JunctionMarkers : public engine::MeshInstance {
public:
    using Color = knotwork::Color;

    static constexpr Color POST{0.36f, 0.38f, 0.4f, 1.0f};
    static constexpr Color HEAD{0.12f, 0.13f, 0.14f, 1.0f};
    static constexpr Color LAMP{0.3f, 0.85f, 0.45f, 1.0f};
    static constexpr Color PLATE{0.86f, 0.2f, 0.18f, 1.0f};
    static constexpr Color PLATE_FACE{0.96f, 0.95f, 0.92f, 1.0f};
    static constexpr Color ISLAND{0.36f, 0.6f, 0.33f, 1.0f};
    static constexpr Color KERB{0.85f, 0.84f, 0.8f, 1.0f};

    // What the last rebuild drew.
    struct Counts {
        int signals = 0;
        int give_way = 0;
        int stop = 0;
        int roundabout = 0;
    };

    JunctionMarkers();

    // Follows the city's roads, controls and terrain from now on and
    // rebuilds at once.
    void bind(City& city);
    void rebuild();

    int rebuilds() const { return rebuilds_; }
    const Counts& counts() const { return counts_; }
    bool rebuild_queued() const { return due_.marked(); }

    // The furniture of one junction added to the buffer, counted in counts.
    static void draw_node(knotwork::TrafficMeshBuffer& b, const City& city, knotwork::NodeId node, Counts& counts);
    // The arm positions (in the road graph's arm order) that count as minor
    // roads at a priority junction: those off the rule's major road, or
    // without one all but the two arms with the most lanes.
    static std::vector<bool> minor_arms(const City& city, knotwork::NodeId node);

private:
    City* city_ = nullptr;
    engine::Material material_;
    std::vector<engine::ScopedConnection> links_;
    engine::DeferredRebuild due_{*this, [this] { rebuild(); }};
    int rebuilds_ = 0;
    Counts counts_;
};

}  // namespace quarrow
