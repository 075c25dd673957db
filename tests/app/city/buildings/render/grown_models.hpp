#pragma once
#include <memory>
#include <string>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/transform3d.hpp"

// Placing the catalogue's meshes in a test scene as growth places buildings.
namespace quarrow::testing {

// A building of a model key as growth makes it: footprint (frontage, depth)
// and height in metres, by zone and density.
struct GrownSize {
    float frontage, depth, height;
};

inline GrownSize grown_size(int k) {
    static constexpr GrownSize SIZES[9] = {
        {9.0f, 8.5f, 6.4f},    {11.0f, 11.0f, 12.8f}, {11.5f, 13.0f, 32.0f},  // residential
        {12.0f, 12.0f, 7.6f},  {12.0f, 12.0f, 15.2f}, {12.0f, 12.0f, 30.4f},  // commercial
        {12.5f, 15.5f, 6.5f},  {12.5f, 15.5f, 9.5f},  {12.5f, 15.5f, 12.0f},  // industrial
    };
    return SIZES[k / 6];
}

// The transform that scales along the world axes and then moves to origin.
inline engine::Transform3D placed(glm::vec3 origin, glm::vec3 scale) {
    return {glm::mat3(glm::vec3(scale.x, 0, 0), glm::vec3(0, scale.y, 0), glm::vec3(0, 0, scale.z)),
            origin};
}

inline void add_instance(engine::Node& parent, const std::string& name,
                         std::shared_ptr<const engine::Mesh> mesh, const engine::Transform3D& t) {
    ASSERT_NE(mesh, nullptr) << name;
    auto* node = parent.add<engine::MeshInstance>(name);
    node->set_mesh(std::move(mesh));
    node->set_transform(t);
}

}  // namespace quarrow::testing
