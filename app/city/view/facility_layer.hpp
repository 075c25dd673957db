#pragma once
#include <memory>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "app/utilities/facility_store.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh.hpp"
#include "knotwork/render/color.hpp"

namespace quarrow {

class City;

// Every facility of every store drawn as a coloured box standing on the
// lowest ground under its four corners (pumps, outflows, garbage sites,
// power plants, cables and pylons, service buildings), and the trees the
// parks plant on their ground. The node is one instanced mesh named
// "Facilities" with one child instanced mesh "Trees"; both carry a transform
// and a colour per instance, so a rebuild only rewrites the instances.
//
// After `bind` it follows the utility registry's `facilities_changed` and
// the terrain, and rebuilds once at the end of the frame however many
// changes came. It holds no game state. Main thread only; nothing is saved.
class FacilityLayer : public engine::InstancedMesh {
public:
    using Color = knotwork::Color;
    using Footprint = FacilityStore::Footprint;

    static constexpr Color CAP{0.82f, 0.82f, 0.82f, 1.0f};     // the box's lid
    static constexpr double CAP_HEIGHT = 0.04;                  // of the unit box's height
    static constexpr Color TRUNK{0.45f, 0.33f, 0.22f, 1.0f};
    static constexpr Color TREE_TOP{0.9f, 0.95f, 0.9f, 1.0f};  // tints the crown's tip lighter
    static constexpr Color LEAVES{0.24f, 0.52f, 0.27f, 1.0f};  // a tree's colour at share 0
    static constexpr Color LEAVES_LIGHT{0.38f, 0.62f, 0.3f, 1.0f};  // and at share 1
    static constexpr double TREE_SCALE = 0.8;   // a tree's scale at share 0
    static constexpr double TREE_SPREAD = 0.4;  // added at share 1

    FacilityLayer();

    // Keeps the city, follows its facilities and terrain from now on and
    // rebuilds at once.
    void bind(City& city);
    bool bound() const { return city_ != nullptr; }
    // Draws the registry's footprints now (none without a city).
    void rebuild();
    // How many rebuilds ran since the layer was made.
    int rebuilds() const { return rebuilds_; }
    bool rebuild_queued() const { return due_.marked(); }
    engine::InstancedMesh* trees() const { return trees_; }

    // The unit box (plan -0.5..0.5, height 0..1, white, with its light lid)
    // and the park tree (trunk, crown and tip; 6.2 m tall at scale 1).
    static std::shared_ptr<const engine::Mesh> model();
    static std::shared_ptr<const engine::Mesh> tree_model();
    // Where a box stands: the lowest ground under its corners plus its lift.
    static double base_of(const City& city, const Footprint& f);
    // A tree's share 0..1 (its size and colour), from its rounded position:
    // the same point always gives the same tree.
    static double tree_share(glm::dvec2 p);
    // Rewrites the boxes and the trees from the footprints, in their order.
    static void fill(engine::InstancedMesh& boxes, engine::InstancedMesh& trees, const City& city,
                     std::span<const Footprint> footprints);

private:
    City* city_ = nullptr;
    engine::InstancedMesh* trees_ = nullptr;
    std::vector<engine::ScopedConnection> links_;
    engine::DeferredRebuild due_{*this, [this] { rebuild(); }};
    int rebuilds_ = 0;
};

}  // namespace quarrow
