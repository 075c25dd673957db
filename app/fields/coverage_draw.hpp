#pragma once
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace quarrow {

class CityFields;

// Repaints one COVERAGE field over several ticks: start clears its painting
// (the shown values stay), points are added and painted a slice at a time,
// and finish paints the rest and shows the new painting in one go. Starting
// again while busy drops the unfinished painting.
class CoverageDraw {
public:
    int field = -1;  // the field being repainted, -1 when idle
    double radius = 0.0;
    std::vector<glm::dvec2> points;
    std::vector<std::int32_t> strengths;

    bool busy() const { return field >= 0; }
    void start(CityFields& fields, int i, double r);
    void add(glm::dvec2 p, std::int32_t strength);
    // Paints up to budget more points (all of them when budget < 0); true
    // when every point is painted (at once when idle).
    bool run(CityFields& fields, int budget = -1);
    void finish(CityFields& fields);
    std::size_t next() const { return next_; }

private:
    std::size_t next_ = 0;
};

}  // namespace quarrow
