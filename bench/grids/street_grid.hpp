#pragma once
#include <vector>

#include <glm/vec3.hpp>

#include "knotwork/city_network.hpp"

namespace bench {

// An n x n street grid laid as long straight roads, `spacing` metres apart,
// that the graph cuts into junctions where they cross: n * n nodes and
// 2 * n * (n - 1) two-way segments.
inline knotwork::CityNetwork street_grid(int n, double spacing) {
    knotwork::CityNetwork net;
    const double far = (n - 1) * spacing;
    for (int j = 0; j < n; ++j) {
        const std::vector<glm::dvec3> line{{0.0, j * spacing, 0.0}, {far, j * spacing, 0.0}};
        (void)net.add_road(line, 1, 1);
    }
    for (int i = 0; i < n; ++i) {
        const std::vector<glm::dvec3> line{{i * spacing, 0.0, 0.0}, {i * spacing, far, 0.0}};
        (void)net.add_road(line, 1, 1);
    }
    net.take_changes();
    return net;
}

}  // namespace bench
