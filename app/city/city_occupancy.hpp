#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/city/city_part.hpp"
#include "app/city/kinds/plan_rect.hpp"

namespace quarrow {

class CityBuildings;
class CityPlots;

// The building plots of the current road layout and what stands on each: the
// re-index step that lays out the plots again after a road change, removes
// the buildings that no longer fit and works out which plots are taken.
//
// The entries are kept in chunks, one for each block of the plot set: after
// a local road change the chunks of the blocks the new set takes over move on
// as they are, and only the others are put together again, so that the cost
// follows the change rather than the city.
class CityOccupancy : public CityPart {
public:
    // How much farther than the pavement and setback a building's door may
    // lie from a road that serves it.
    static constexpr double ACCESS_SLACK = 3.0;

    // Replaces the city's plots and checks the buildings: only those near the
    // changed lines when the plots were rebuilt in part.
    void reindex(City& city, CityReindexRun& run) override;

    // A building id, City::FACILITY, or none (also for an index outside the layout).
    BuildingId at(std::int32_t plot) const;
    // Every plot's entry in index order, put together when first asked after a change.
    const std::vector<BuildingId>& plots() const;
    // Gives a plot (within the layout) to a building id, City::FACILITY or none.
    void take(std::int32_t plot, BuildingId who);
    // The plots with a zone and nothing on them, ascending: what a scan of
    // every plot finds. Kept as buildings take plots; worked out again only
    // after a re-index, a plot given back or a change of the zones (zones:
    // the stamp of the city's zone map).
    const std::vector<std::int32_t>& vacant(const City& city, std::uint64_t zones) const;

    // Whether the building of a row still fits its zone and reaches a road.
    static bool fits(const City& city, std::size_t row);
    // Removes every building that no longer fits and works out every plot.
    void check_all(City& city);
    // Works out every plot from the buildings (and the parts' footprints).
    void update(const City& city);
    // Where a building stands: its centre, the direction its front faces
    // and its size.
    struct Box {
        glm::dvec2 centre{0.0};
        glm::dvec2 front{0.0};
        glm::dvec2 size{0.0};
    };
    static Box box_of(const CityBuildings& buildings, std::size_t row);
    // Works out again, as update does, only the plots under the given boxes:
    // those of the buildings removed, added or moved to another row since
    // the plots were last right (on the same plot layout), so that the cost
    // follows what changed rather than the city.
    void refresh(const City& city, std::span<const Box> boxes);
    // Below this many boxes refresh never falls back to update.
    static constexpr std::size_t REFRESH_FLOOR = 64;
    // After the zones changed within area (the bounds of the changed cells):
    // removes the buildings there that no longer fit and works out their
    // plots again, as check_all would find them.
    void check_zones(City& city, const PlanRect& area);
    // Marks the plots under the building of a row (only those listed in only,
    // ascending, when given).
    void occupy(const City& city, std::size_t row, const std::vector<std::int32_t>* only);

private:
    using Chunk = std::vector<BuildingId>;

    void check_near_lines(City& city, std::vector<Chunk> old_chunks, const std::vector<std::int32_t>& old_starts,
                          const std::vector<PlanRect>& line_boxes);
    static std::vector<PlanRect> line_boxes(const City& city, const CityReindexRun& run);
    void occupy_by_parts(const City& city, const std::vector<std::int32_t>* only);
    // Calls take(plot) for each plot (only those listed in only, ascending,
    // when given) that the building of a row stands on.
    template <class Take>
    static void under(const City& city, std::size_t row, const std::vector<std::int32_t>* only, Take take);
    // Works out the listed plots again: emptied, then taken by the buildings
    // and parts over them.
    void rework(const City& city, std::vector<std::int32_t> redo);
    // Chunks of zeros shaped after the blocks of the plot set: all of them, or
    // only those of the blocks made anew (the others left empty).
    void lay_out(const CityPlots& plots, bool all);
    // Puts together the chunks of the blocks made anew from the runs copied
    // from the old chunks; the plots left over are listed in redo.
    void carry_over(const CityPlots& plots, const std::vector<Chunk>& old_chunks,
                    const std::vector<std::int32_t>& old_starts, std::vector<std::int32_t>& redo);
    // The entry of plot i (< count_).
    BuildingId& entry(std::size_t i);
    // Sets the entry of plot i (< count_), keeping the vacant plots.
    void set(std::size_t i, BuildingId who);

    // Per block of the plot set, per plot: a building id, FACILITY or none.
    std::vector<Chunk> chunks_;
    std::vector<std::int32_t> starts_;  // each chunk's first plot index
    std::size_t count_ = 0;
    mutable std::vector<BuildingId> flat_;  // plots(), when not stale
    mutable bool flat_stale_ = true;
    mutable std::vector<std::int32_t> vacant_;  // vacant(), when not stale
    mutable bool vacant_stale_ = true;
    mutable std::uint64_t vacant_zones_ = 0;  // the zones' stamp vacant_ was worked out for
};

}  // namespace quarrow
