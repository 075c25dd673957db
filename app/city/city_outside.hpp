#pragma once
#include <array>
#include <cstdint>

#include <glm/vec2.hpp>

namespace quarrow {

class CityTerrain;

// The city's connection to the outside: the node at the outer end of the
// highway stub, and the running totals of what came through it. Everyone asks
// City::outside_node() rather than reading `node`: the city answers it only
// while that node is still in its road index.
class CityOutside {
public:
    static constexpr int LAYOUT = 1;
    static constexpr int LANES = 2;           // lanes of the stub in each direction
    static constexpr double LENGTH = 300.0;   // metres
    static constexpr double INSET = 0.5;      // the outer end lies this far inside the map edge
    static constexpr double SLIDE = 50.0;     // step by which a blocked stub slides along its edge
    static constexpr int SLIDES = 12;         // slide steps to each side
    static constexpr double EDGE = 1000.0;    // the centre land tile's half side

    std::int64_t node = 0;  // outer end of the stub; 0 = no connection
    std::int64_t households = 0;
    std::int64_t people = 0;
    std::int64_t imported = 0;
    std::int64_t exported = 0;
    std::int64_t last_import = 0;
    std::int64_t last_export = 0;
    std::int64_t last_made = 0;
    std::int64_t last_used = 0;

    // The stub's line, outer end first: the first candidate along the map edge
    // whose ground suits an 18 m road, else the first one whose ground is owned
    // and dry, else the first candidate of all.
    static std::array<glm::dvec2, 2> route(const CityTerrain& terrain, std::int64_t seed);
    // The width the stub's ground is tested with: four lanes and two pavements.
    static double width();

    void clear() { *this = CityOutside{}; }
};

}  // namespace quarrow
