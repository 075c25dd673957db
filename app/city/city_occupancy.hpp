#pragma once
#include <cstdint>
#include <vector>

#include "app/city/city_part.hpp"
#include "app/city/plan_rect.hpp"

namespace quarrow {

// The building plots of the current road layout and what stands on each: the
// re-index step that lays out the plots again after a road change, removes
// the buildings that no longer fit and works out which plots are taken.
class CityOccupancy : public CityPart {
public:
    // Replaces the city's plots and checks the buildings: only those near the
    // changed lines when the plots were rebuilt in part.
    void reindex(City& city, CityReindexRun& run) override;

    // A building id, City::FACILITY, or 0 (also for an index outside the layout).
    std::int64_t at(std::int32_t plot) const;
    const std::vector<std::int64_t>& plots() const { return occupancy_; }

    // Whether the building of a row still fits its zone and reaches a road.
    static bool fits(const City& city, std::size_t row);
    // Removes every building that no longer fits and works out every plot.
    void check_all(City& city);
    // Works out every plot from the buildings (and the parts' footprints).
    void update(const City& city);
    // Marks the plots under the building of a row (only those marked in only, when given).
    void occupy(const City& city, std::size_t row, const std::vector<char>* only);

private:
    void check_near_lines(City& city, const std::vector<std::int64_t>& old_occupancy,
                          const std::vector<PlanRect>& line_boxes);
    static std::vector<PlanRect> line_boxes(const City& city, const CityReindexRun& run);
    void occupy_by_parts(const City& city, const std::vector<char>* only);

    // Per plot: a building id, FACILITY or 0.
    std::vector<std::int64_t> occupancy_;
};

}  // namespace quarrow
