#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/city/kinds/plan_rect.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/node3d.hpp"

namespace quarrow {

class City;
class CityTerrain;

// The trees of a hilly map, scattered from the terrain's forest layer and
// kept out of the city's way: none on or beside a road, on a zoned plot near
// a road, or on a facility. 75 instanced groups, one per land tile and tree
// variant, each in a shuffled order so that any first part of it is an even
// sample, which the distance thinning shows. The same terrain always gives
// the same forest; flat maps have none. After `bind` it follows the city's
// signals and rechecks only what a change touched, once a frame.
// Main thread only; nothing is saved.
class CityForest : public engine::Node3D {
public:
    enum Variant : int { BROADLEAF = 0, CONIFER = 1, BUSH = 2 };
    static constexpr int VARIANTS = 3;
    static constexpr int TILE_COUNT = 25;
    static constexpr int GROUPS = TILE_COUNT * VARIANTS;

    static constexpr double CAP = 22000.0;   // expected trees over the map at most
    static constexpr int SLOTS = 5;          // slots per cell side (8 m each)
    static constexpr double SLOT = 8.0;      // m
    static constexpr double START = 0.3;     // forest share where trees begin
    static constexpr double FULL = 0.85;     // and where they are densest
    static constexpr double DENSE_POW = 1.6;
    // Tree scale range (SIZE_MAX is taken by the C library).
    static constexpr double SCALE_MIN = 0.7;
    static constexpr double SCALE_MAX = 1.0;
    static constexpr double ROAD_CLEAR = 1.5;   // m beyond a road's pavement
    static constexpr double PLOT_REACH = 45.0;  // m
    static constexpr double LOD_NEAR = 700.0;   // m
    static constexpr double LOD_FAR = 3500.0;   // m
    static constexpr double LOD_MIN = 0.2;
    static constexpr double LOD_MOVE = 25.0;    // camera moves below this keep the thinning
    static constexpr double SINK = 0.2;         // trees stand this far into the ground, m
    static constexpr double FACILITY_MARGIN = 1.0;  // m
    static constexpr std::size_t STRIDE = 16;   // floats of one instance record

    using Groups = std::array<std::vector<glm::dvec2>, GROUPS>;
    // A facility's footprint as its store gives it; one that lacks any of
    // the three is ignored.
    struct Footprint {
        std::optional<glm::dvec2> centre;
        std::optional<glm::dvec2> front;  // unit vector toward the street
        std::optional<glm::dvec2> size;   // frontage, depth
    };
    using FacilitySource = std::function<std::vector<Footprint>()>;

    CityForest();

    // Follows the city from now on and builds its forest at once.
    void bind(City& city);
    // Where the facilities stand; asked when they changed. Unset: none.
    FacilitySource facilities;
    // The facilities were placed or removed: the trees in the boxes of those
    // that are new or gone are checked again.
    void facilities_changed();
    // Applies what is pending; nothing before bind.
    void refresh();
    // Thins far groups for a camera at that world position.
    void apply_lod(glm::dvec3 camera);

    // The hash of the scatter, below 2^31.
    static std::int64_t hash(std::int64_t x, std::int64_t y, std::int64_t s);
    // The share of slots of a cell with that forest byte that get a tree.
    static double density(int value);
    // The tree positions of every group, in group order.
    static Groups spots(const CityTerrain& t);
    static std::shared_ptr<engine::Mesh> tree_mesh(int variant);
    static double lod_fraction(double distance);
    static int triangles(int variant);
    // The instance record of a tree of that variant at plan point p.
    static std::array<float, STRIDE> record(int variant, glm::dvec2 p, double ground);

    // ---- queries
    int instance_count() const;  // placed and not covered
    int visible_count() const;   // shown after thinning
    int triangle_count() const;  // triangles shown
    int group_count() const;     // groups with trees
    bool has_tree_near(glm::dvec2 p, double radius) const;
    std::vector<glm::dvec2> drawn_spots() const;
    // Whether a tree at p is kept clear for the city.
    bool covered(glm::dvec2 p) const;
    engine::InstancedMesh* group_node(int g) const { return groups_[static_cast<std::size_t>(g)].node; }

protected:
    void process(double delta) override;

private:
    struct Group {
        std::vector<glm::dvec2> trees;
        std::vector<std::array<float, STRIDE>> records;
        std::vector<std::uint8_t> hidden;
        int shown = 0;  // uncovered trees in the buffer
        engine::InstancedMesh* node = nullptr;
    };
    using FacilityKey = std::array<double, 6>;

    void regenerate();
    void check(int g, const std::vector<PlanRect>& rects);
    void rebuild(int g);
    std::map<FacilityKey, PlanRect> facility_boxes() const;
    void on_roads();
    void on_zones();

    City* city_ = nullptr;
    std::vector<engine::ScopedConnection> links_;
    std::array<std::shared_ptr<engine::Mesh>, VARIANTS> meshes_;
    std::array<Group, GROUPS> groups_;
    std::map<FacilityKey, PlanRect> boxes_;
    bool regen_ = false;
    bool full_check_ = false;
    // The refresh at the end of the frame that the city's changes ask for.
    engine::DeferredRebuild refresh_due_{*this, [this] { refresh(); }};
    std::vector<PlanRect> rects_;
    std::optional<glm::dvec3> last_camera_;
};

}  // namespace quarrow
