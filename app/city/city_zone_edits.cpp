/*
 * Packs a zone and its density into one integer per map cell and unpacks them with remainder and
 * division. Plots are read at their centre point. Painting covers a plot's cells with one code,
 * then has occupancy check the painted area before zones_changed goes out.
 */
#include <algorithm>

#include "app/city/city.hpp"
#include "app/city/kinds/plan_boxes.hpp"

namespace quarrow {

using plan_boxes::extend;
using plan_boxes::no_bounds;

int City::zone_code(int zone, int density) {
    // A zone outside this range gives 0 whatever the density, so painting with one writes 0 to the
    // cells.
    if (zone < index(RESIDENTIAL) || zone > index(INDUSTRIAL)) return 0;
    return zone + DENSITY_STEP * std::clamp(density, 0, DENSITIES - 1);
}

City::Zone City::zone_at(glm::dvec2 p) const { return static_cast<Zone>(zones_.map.code_at(p) % DENSITY_STEP); }

City::Density City::density_at(glm::dvec2 p) const { return static_cast<Density>(zones_.map.code_at(p) / DENSITY_STEP); }

City::Zone City::plot_zone(std::int32_t plot) const {
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots->count()) return NONE;
    return zone_at(plots->centre[static_cast<std::size_t>(plot)]);
}

City::Density City::plot_density(std::int32_t plot) const {
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots->count()) return LOW;
    return density_at(plots->centre[static_cast<std::size_t>(plot)]);
}

quarrow::EditResult City::paint_zone(std::span<const std::int32_t> plot_ids, Zone zone, Density density) {
    const int code = zone_code(index(zone), index(density));
    PlanRect area = no_bounds();
    bool painted = false;
    for (std::int32_t i : plot_ids) {
        if (i < 0 || static_cast<std::size_t>(i) >= plots->count()) continue;
        for (const CityPlots::Cell& c : plots->cells(i, ZONE_CELL)) {
            extend(area, {c.x * ZONE_CELL, c.y * ZONE_CELL});
            extend(area, {(c.x + 1) * ZONE_CELL, (c.y + 1) * ZONE_CELL});
            // The call to set stands left of || so that it runs for each cell; swapped,
            // short-circuiting would skip all cells after the first change.
            painted = zones_.map.set(c.x, c.y, code) || painted;
        }
    }
    quarrow::EditResult r;
    if (!painted) {
        r.error = "no change";
        return r;
    }
    // Only the buildings over the painted cells can stop fitting their zone.
    occupancy_.check_zones(*this, area);
    zones_area = area;
    zones_changed.emit();
    r.ok = true;
    return r;
}

}  // namespace quarrow
