/*
 * Paints a coverage field in slices: start empties the queue, add fills two parallel lists, each
 * run hands the next index range to add_coverages, and finish paints the remainder before
 * sync_coverage and going idle.
 */
#include "app/fields/coverage_draw.hpp"

#include <algorithm>

#include "app/fields/city_fields.hpp"

namespace quarrow {

void CoverageDraw::start(CityFields& fields, int i, double r) {
    field = i;
    radius = r;
    points.clear();
    strengths.clear();
    next_ = 0;
    fields.clear_sources(i, false);
}

void CoverageDraw::add(glm::dvec2 p, std::int32_t strength) {
    points.push_back(p);
    strengths.push_back(strength);
}

bool CoverageDraw::run(CityFields& fields, int budget) {
    if (!busy()) return true;
    const std::size_t end = budget < 0 ? points.size() : std::min(points.size(), next_ + static_cast<std::size_t>(budget));
    if (end > next_) {
        fields.add_coverages(field, points, strengths, radius, static_cast<int>(next_), static_cast<int>(end));
        next_ = end;
    }
    return next_ >= points.size();
}

void CoverageDraw::finish(CityFields& fields) {
    // An idle object leaves here, so field -1 never reaches sync_coverage.
    if (!busy()) return;
    run(fields);
    fields.sync_coverage(field);
    field = -1;
    points = {};
    strengths = {};
    next_ = 0;
}

}  // namespace quarrow
