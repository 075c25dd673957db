/*
 * Draws facilities as instances of one unit box and their park trees as instances of one tree
 * mesh. Signals of the bound city mark a deferred rebuild, which passes the registry's footprints
 * to the static fill; that sets both instance counts and then writes a transform and a colour for
 * each box and tree. The meshes themselves are built once and shared.
 */
#include "app/city/view/facility_layer.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/city/city.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_look.hpp"
#include "engine/core/stable_hash.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

namespace {

using Buffer = knotwork::TrafficMeshBuffer;

std::shared_ptr<const engine::Mesh> lit_part_mesh(const Buffer& b) {
    auto m = engine::Mesh::create();
    b.commit_to(*m, CityLook::map_lit());
    return m;
}

// A footprint's colour; a store that gives none (0) draws it white.
knotwork::Color colour_of(std::uint32_t rgb) { return rgb == 0 ? knotwork::WHITE : knotwork::hex(rgb); }

// Also shrinks: a count of 0 empties the layer, as rebuild does without a city.
void grow(engine::InstancedMesh& mm, int count) {
    mm.set_instance_count(count);
    mm.set_visible_instance_count(-1);
}

}  // namespace

FacilityLayer::FacilityLayer() : engine::InstancedMesh("Facilities") {
    set_use_colors(true);
    set_mesh(model());
    auto trees = std::make_unique<engine::InstancedMesh>("Trees");
    trees->set_use_colors(true);
    trees->set_mesh(tree_model());
    trees_ = add_child(std::move(trees));
}

std::shared_ptr<const engine::Mesh> FacilityLayer::model() {
    static const std::shared_ptr<const engine::Mesh> mesh = [] {
        Buffer b;
        b.box(-0.5f, -0.5f, 1.0f, 1.0f, 1.0f, knotwork::WHITE);
        // The lid lies on top of the unit box, from 1.0 to 1.04, not inside it.
        b.box(-0.5f, -0.5f, 1.0f, 1.0f, static_cast<float>(CAP_HEIGHT), CAP, 1.0f);
        return lit_part_mesh(b);
    }();
    return mesh;
}

std::shared_ptr<const engine::Mesh> FacilityLayer::tree_model() {
    static const std::shared_ptr<const engine::Mesh> mesh = [] {
        Buffer b;
        b.box(-0.2f, -0.2f, 0.4f, 0.4f, 2.2f, TRUNK);
        // Heights are written as top minus base. The crown runs from 1.8 to 4.4 and so overlaps
        // the trunk, which ends at 2.2; the tip goes on from 4.4 to 6.2.
        b.box(-1.6f, -1.6f, 3.2f, 3.2f, 4.4f - 1.8f, knotwork::WHITE, 1.8f);
        b.box(-1.0f, -1.0f, 2.0f, 2.0f, 6.2f - 4.4f, TREE_TOP, 4.4f);
        return lit_part_mesh(b);
    }();
    return mesh;
}

double FacilityLayer::base_of(const City& city, const Footprint& f) {
    return CityBuildingMesh::base_under(city, f.centre, f.front, f.size) + f.lift.value_or(0.0);
}

// Positions are rounded to a tenth of a metre before hashing, so tiny differences don't change a
// tree. A hash of -1234567 leaves -567 and gives 0.567; the largest result is 0.999.
double FacilityLayer::tree_share(glm::dvec2 p) {
    const auto h = static_cast<std::int64_t>(engine::stable_hash({std::llround(10.0 * p.x), std::llround(10.0 * p.y)}));
    // |h| mod 1000 without the overflow of |INT64_MIN|.
    return static_cast<double>(std::llabs(h % 1000)) / 1000.0;
}

void FacilityLayer::fill(engine::InstancedMesh& boxes, engine::InstancedMesh& trees, const City& city,
                         std::span<const Footprint> footprints) {
    grow(boxes, static_cast<int>(footprints.size()));
    int planted = 0;
    // Trees are counted first because the instance count must be set before instances are written.
    for (const Footprint& f : footprints) planted += static_cast<int>(f.trees.size());
    grow(trees, planted);

    int box = 0, tree = 0;
    for (const Footprint& f : footprints) {
        boxes.set_instance_transform(box, CityBuildingMesh::transform(f.centre, f.front, f.size, f.height,
                                                                      base_of(city, f)));
        boxes.set_instance_color(box, colour_of(f.color));
        ++box;
        for (const glm::dvec2 p : f.trees) {
            const double k = tree_share(p);
            const auto s = static_cast<float>(TREE_SCALE + TREE_SPREAD * k);
            // A tree stands on the ground at its own point, not on the base of its facility's box.
            const glm::vec3 at(static_cast<float>(p.x), static_cast<float>(city.terrain.height_at(p)),
                               static_cast<float>(-p.y));
            trees.set_instance_transform(tree, engine::Transform3D(glm::mat3(s), at));
            trees.set_instance_color(tree, knotwork::mix(LEAVES, LEAVES_LIGHT, static_cast<float>(k)));
            ++tree;
        }
    }
}

void FacilityLayer::bind(City& city) {
    city_ = &city;
    // Drops the connections to an earlier city, so binding again is allowed and only the new city
    // marks rebuilds.
    links_.clear();
    links_.push_back(city.utilities.facilities_changed.connect_scoped([this] { due_.mark(); }));
    links_.push_back(city.terrain_changed.connect_scoped([this] { due_.mark(); }));
    rebuild();
}

void FacilityLayer::rebuild() {
    // Cancels a queued rebuild, as this one already draws the current state.
    due_.clear();
    ++rebuilds_;
    if (city_ == nullptr) {
        grow(*this, 0);
        grow(*trees_, 0);
        return;
    }
    fill(*this, *trees_, *city_, city_->utilities.footprints());
}

}  // namespace quarrow
