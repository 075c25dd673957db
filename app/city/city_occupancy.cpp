/*
 * Records which building stands on each plot and removes buildings that no longer fit the roads or
 * zones. The entries lie in chunks that match the blocks of the city's plots, so a road change can
 * move whole chunks and work out just the rest. The flat list and the vacant list are derived from
 * the chunks and rebuilt on demand once marked stale. Full and partial updates follow one order:
 * buildings by row, a later row winning a shared plot, then the city parts. Buildings are removed
 * first, plots put right next, and buildings_changed emitted last.
 */
#include "app/city/city_occupancy.hpp"

#include <algorithm>
#include <cmath>

#include <absl/container/flat_hash_set.h>
#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_reindex_run.hpp"
#include "app/city/kinds/plan_boxes.hpp"
#include "app/city/roads/road_snapper.hpp"

namespace quarrow {

using namespace plan_boxes;

void CityOccupancy::reindex(City& city, CityReindexRun& run) {
    if (run.full) {
        city.plots = CityPlots::build(city);
        check_all(city);
        return;
    }
    // Taken out before the chunks are laid anew, because the partial path copies from them. When
    // the rebuild turns out to be full they go unused.
    std::vector<Chunk> kept = std::move(chunks_);
    const std::vector<std::int32_t> kept_starts = std::move(starts_);
    // The old plots are still owned by the city while the new ones are built from them; the
    // assignment then replaces them.
    city.plots = CityPlots::rebuild(city, city.plots.get(), &run.segments, &run.nodes);
    if (city.plots->full) {
        check_all(city);
    } else {
        check_near_lines(city, std::move(kept), kept_starts, line_boxes(city, run));
    }
}

// A plot out of range, negative ones included, answers none. With block starts 0, 64 and 100, plot
// 70 is entry 6 of chunk 1.
BuildingId CityOccupancy::at(std::int32_t plot) const {
    if (plot < 0 || static_cast<std::size_t>(plot) >= count_) return BuildingId::none();
    const auto i = static_cast<std::size_t>(plot);
    const std::size_t b = CityPlots::block_at(starts_, i);
    return chunks_[b][i - static_cast<std::size_t>(starts_[b])];
}

// Marks both derived lists stale up front, since it cannot see what the caller writes through the
// reference. set is gentler and keeps them where it can.
BuildingId& CityOccupancy::entry(std::size_t i) {
    flat_stale_ = true;
    vacant_stale_ = true;
    const std::size_t b = CityPlots::block_at(starts_, i);
    return chunks_[b][i - static_cast<std::size_t>(starts_[b])];
}

void CityOccupancy::set(std::size_t i, BuildingId who) {
    const std::size_t b = CityPlots::block_at(starts_, i);
    BuildingId& e = chunks_[b][i - static_cast<std::size_t>(starts_[b])];
    // Writing the same id again leaves the derived lists valid, which keeps repeated updates
    // cheap.
    if (e == who) return;
    flat_stale_ = true;
    if (!vacant_stale_) {
        // Expects vacant_ in ascending order, as vacant() builds it. One building replacing
        // another touches neither branch, because the plot was not vacant before or after.
        if (e.is_none()) {
            // Taken: no longer vacant (if it was, i.e. if it has a zone).
            const auto at = std::lower_bound(vacant_.begin(), vacant_.end(), static_cast<std::int32_t>(i));
            if (at != vacant_.end() && *at == static_cast<std::int32_t>(i)) vacant_.erase(at);
        } else if (who.is_none()) {
            vacant_stale_ = true;  // given back: whether it is vacant depends on its zone
        }
    }
    // Written last, as the branches above need the old owner.
    e = who;
}

void CityOccupancy::take(std::int32_t plot, BuildingId who) {
    // A plot out of range is ignored.
    if (plot >= 0 && static_cast<std::size_t>(plot) < count_) set(static_cast<std::size_t>(plot), who);
}

const std::vector<std::int32_t>& CityOccupancy::vacant(const City& city, std::uint64_t zones) const {
    // zones is compared for equality and nothing else: it stands for the state of the zones, so
    // the caller must pass a different number once they change. The list returned is the member
    // itself and changes with later calls.
    if (vacant_stale_ || vacant_zones_ != zones) {
        vacant_.clear();
        const std::vector<BuildingId>& taken = plots();
        for (std::size_t i = 0; i < taken.size(); ++i) {
            if (taken[i].is_none() && city.plot_zone(static_cast<std::int32_t>(i)) != City::NONE) {
                vacant_.push_back(static_cast<std::int32_t>(i));
            }
        }
        vacant_stale_ = false;
        vacant_zones_ = zones;
    }
    return vacant_;
}

// Joining the chunks in block order gives a list indexed by plot, because the blocks follow one
// another without gaps. The reference goes out of date with the next change of an entry.
const std::vector<BuildingId>& CityOccupancy::plots() const {
    if (flat_stale_) {
        flat_.clear();
        flat_.reserve(count_);
        for (const Chunk& c : chunks_) flat_.insert(flat_.end(), c.begin(), c.end());
        flat_stale_ = false;
    }
    return flat_;
}

// With all false, the chunks of blocks taken over are left empty for the caller to move the old
// ones in. Until that is done, their plots must not be read or set.
void CityOccupancy::lay_out(const CityPlots& plots, bool all) {
    starts_ = plots.block_starts();
    count_ = plots.count();
    chunks_.assign(starts_.size(), Chunk{});
    for (std::size_t b = 0; b < starts_.size(); ++b) {
        if (!all && plots.taken_over[b] >= 0) continue;
        // The last block has no following start and ends at the plot count.
        const std::size_t end = b + 1 < starts_.size() ? static_cast<std::size_t>(starts_[b + 1]) : count_;
        chunks_[b].assign(end - static_cast<std::size_t>(starts_[b]), BuildingId::none());
    }
    // Marked here for the writes that follow too: carry_over and the moved chunks fill chunks_
    // directly, without going through set.
    flat_stale_ = true;
    vacant_stale_ = true;
}

// A building fits when zone and density under its centre match its own, no carriageway runs over
// its box and its door is near enough to some road.
bool CityOccupancy::fits(const City& city, std::size_t r) {
    const CityBuildings& buildings = city.buildings;
    const glm::dvec2 c = dv(buildings.centre[r]);
    const glm::dvec2 f = dv(buildings.front[r]);
    const glm::dvec2 s = dv(buildings.size[r]);
    if (city.zone_at(c) != buildings.zone[r] || city.density_at(c) != buildings.density[r]) return false;
    const glm::dvec2 door = c + f * (s.y / 2.0);
    // Half the diagonal, the farthest a corner lies from the centre: a 12 by 16 box gives 10, so
    // segments are searched within 30.
    const double half = glm::length(s) / 2.0;
    const double widest = RoadTypes::max_width();
    bool access = false;
    for (const knotwork::SegmentId id : city.segments_near(c, half + 20.0)) {
        const CityRoadIndex::Segment& seg = *city.roads().segment(id);
        const double w = seg.width;
        const double asphalt = w / 2.0 + City::KERB - CityPlots::EPS;
        // The distance from the centre less half the diagonal can't exceed the box's true
        // distance, so the exact test runs just for lines that might be too close. EPS lets a box
        // that touches the edge pass.
        if (RoadSnapper::distance_to_line(seg.line, c) - half < asphalt &&
            CityPlots::line_distance(seg.line, c, f, s) < asphalt) {
            return false;  // a carriageway over the box
        }
        // The last term makes up for a road narrower than the widest. If the widest were 30, a
        // road of 10 would give 5 + 10 = 15, the same as the widest itself, so a building does not
        // lose access because its road became narrower.
        const double limit =
            w / 2.0 + CityPlots::PAVE + CityPlots::SETBACK + CityOccupancy::ACCESS_SLACK + std::max(0.0, widest - w) / 2.0;
        // Access does not end the loop, since a later segment may still run over the box.
        if (!access && RoadSnapper::distance_to_line(seg.line, door) <= limit) access = true;
    }
    return access;
}

void CityOccupancy::check_all(City& city) {
    CityBuildings& buildings = city.buildings;
    std::vector<BuildingId> gone;
    for (std::size_t r = 0; r < buildings.count(); ++r) {
        // Collected as ids before anything is removed, because a removal moves another building
        // into the freed row and would upset both this loop and any stored rows.
        if (!fits(city, r)) gone.push_back(buildings.ids[r]);
    }
    for (BuildingId id : gone) buildings.remove(id);
    update(city);
    if (!gone.empty()) city.buildings_changed.emit();
}

CityOccupancy::Box CityOccupancy::box_of(const CityBuildings& buildings, std::size_t r) {
    return {dv(buildings.centre[r]), dv(buildings.front[r]), dv(buildings.size[r])};
}

// near gives candidates and overlap decides. only limits the plots handed to take; it must be
// sorted, as it is searched by halving, and null means no limit.
template <class Take>
void CityOccupancy::under(const City& city, std::size_t r, const std::vector<std::int32_t>* only, Take take) {
    const CityPlots& plots = *city.plots;
    const Box b = box_of(city.buildings, r);
    for (std::int32_t i : plots.near(b.centre, glm::length(b.size))) {
        const auto k = static_cast<std::size_t>(i);
        if (only != nullptr && !std::binary_search(only->begin(), only->end(), i)) continue;
        if (CityPlots::overlap(plots.centre[k], plots.front[k], CityPlots::size(), b.centre, b.front, b.size)) take(i);
    }
}

// set overwrites the earlier owner, so calling this in row order is what lets the later row win a
// shared plot.
void CityOccupancy::occupy(const City& city, std::size_t r, const std::vector<std::int32_t>* only) {
    const BuildingId id = city.buildings.ids[r];
    under(city, r, only, [&](std::int32_t i) { set(static_cast<std::size_t>(i), id); });
}

// The boxes must cover the footprints whose plots may change hands, those of removed buildings
// included. If the plots no longer match the laid-out chunks in count or blocks, everything is
// worked out again.
void CityOccupancy::refresh(const City& city, std::span<const Box> boxes) {
    const CityPlots& plots = *city.plots;
    const CityBuildings& buildings = city.buildings;
    // Past about one box in eight buildings the boxes' plots and their
    // neighbours are most of the city: working out every plot costs less.
    if (plots.count() != count_ || starts_.size() != plots.block_starts().size() ||
        (boxes.size() > REFRESH_FLOOR && boxes.size() * 8 > buildings.count())) {
        update(city);
        return;
    }
    // The plots under the boxes, and every building that may stand on one
    // of them: its centre within half its own and half a plot's diagonal of
    // the plot's centre.
    std::vector<std::int32_t> redo;
    std::vector<std::int32_t> rows;
    const double reach = (buildings.widest() + glm::length(CityPlots::size())) / 2.0 + 1.0;
    for (const Box& b : boxes) {
        const std::vector<std::int32_t> near = plots.near(b.centre, glm::length(b.size));
        // Without plots under the box the area would stay without bounds and could not be
        // searched.
        if (near.empty()) continue;
        PlanRect area = no_bounds();
        for (const std::int32_t i : near) extend(area, plots.centre[static_cast<std::size_t>(i)]);
        for (const BuildingId id : buildings.ids_in(grown(area, reach))) rows.push_back(buildings.row(id));
        redo.insert(redo.end(), near.begin(), near.end());
    }
    // Sorted and without repeats, because under searches this list and wanted runs parallel to it.
    std::sort(redo.begin(), redo.end());
    redo.erase(std::unique(redo.begin(), redo.end()), redo.end());
    if (redo.empty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The buildings in row order, the later one winning a plot, as update
    // lays them; then the parts' footprints on what is left.
    std::vector<BuildingId> wanted(redo.size(), BuildingId::none());
    for (const std::int32_t r : rows) {
        // A building without a row has no footprint to lay.
        if (r < 0) continue;
        const BuildingId id = buildings.ids[static_cast<std::size_t>(r)];
        under(city, static_cast<std::size_t>(r), &redo, [&](std::int32_t i) {
            // The position of the plot in redo is also its position in wanted; later rows
            // overwrite earlier ones here as set does in a full update.
            wanted[static_cast<std::size_t>(std::lower_bound(redo.begin(), redo.end(), i) - redo.begin())] = id;
        });
    }
    // Written after all the owners are known. Clearing the plots first would mark the vacant list
    // stale even where the same building stays.
    for (std::size_t k = 0; k < redo.size(); ++k) set(static_cast<std::size_t>(redo[k]), wanted[k]);
    // Follows the buildings, since clearing a plot above also clears what a part had taken there.
    occupy_by_parts(city, &redo);
}

void CityOccupancy::occupy_by_parts(const City& city, const std::vector<std::int32_t>* only) {
    // Parts get the same limit as the buildings: null for the whole city, or the sorted plots
    // being worked out again.
    for (const CityPart* part : city.parts()) part->occupy_plots(city, *this, only);
}

// The reference result: the partial updates repeat its order of rows first and parts after.
void CityOccupancy::update(const City& city) {
    lay_out(*city.plots, true);
    for (std::size_t r = 0; r < city.buildings.count(); ++r) occupy(city, r, nullptr);
    occupy_by_parts(city, nullptr);
}

std::vector<PlanRect> CityOccupancy::line_boxes(const City& city, const CityReindexRun& run) {
    absl::flat_hash_map<knotwork::SegmentId, std::size_t> before;
    // old_ids and old_lines run in parallel, so the index found here picks the old line.
    for (std::size_t k = 0; k < run.old_ids.size(); ++k) before[run.old_ids[k]] = k;
    std::vector<PlanRect> out;
    for (const knotwork::SegmentId id : run.segments) {
        // A changed segment counts where it was and where it is now. A removed one gives just its
        // old box, a new one just its new box, and a moved one both.
        if (auto it = before.find(id); it != before.end() && !run.old_lines[it->second].empty()) {
            out.push_back(line_bounds(run.old_lines[it->second]));
        }
        if (const CityRoadIndex::Segment* now = city.roads().segment(id); now != nullptr && !now->line.empty()) {
            out.push_back(line_bounds(now->line));
        }
    }
    return out;
}

// copied is a flat list of threes: new start, old start, length. The run (100, 40, 10) brings old
// plots 40 to 49 to 100 to 109; in a block of plots 96 to 115 that leaves 96 to 99 and 110 to 115
// for redo. The runs must be in ascending order of new start.
void CityOccupancy::carry_over(const CityPlots& plots, const std::vector<Chunk>& old_chunks,
                               const std::vector<std::int32_t>& old_starts, std::vector<std::int32_t>& redo) {
    const std::vector<std::int32_t>& runs = plots.copied;
    std::size_t run = 0;  // the first run that may reach the block
    for (std::size_t b = 0; b < chunks_.size(); ++b) {
        // Blocks taken over get their old chunk whole from the caller.
        if (plots.taken_over[b] >= 0) continue;
        Chunk& chunk = chunks_[b];
        const auto start = static_cast<std::size_t>(starts_[b]);
        const std::size_t end = start + chunk.size();
        while (run + 2 < runs.size() && static_cast<std::size_t>(runs[run] + runs[run + 2]) <= start) run += 3;
        std::size_t next = start;
        // k starts at run and leaves it in place, because a run may reach on into the next block.
        for (std::size_t k = run; k + 2 < runs.size() && static_cast<std::size_t>(runs[k]) < end; k += 3) {
            const auto at = static_cast<std::size_t>(runs[k]);
            const std::size_t from = std::max(at, start);
            const std::size_t to = std::min(at + static_cast<std::size_t>(runs[k + 2]), end);
            if (to <= from) continue;
            for (std::size_t i = next; i < from; ++i) redo.push_back(static_cast<std::int32_t>(i));
            // The old entries, chunk by chunk; any past the old chunks stay 0.
            std::size_t i = from;
            // Skips the part of the run before this block: for the run (90, 30, 20) and a block
            // starting at 96, copying starts at old plot 36.
            std::size_t old = static_cast<std::size_t>(runs[k + 1]) + (from - at);
            while (i < to && !old_starts.empty()) {
                const std::size_t ob = CityPlots::block_at(old_starts, old);
                const Chunk& source = old_chunks[ob];
                const std::size_t offset = old - static_cast<std::size_t>(old_starts[ob]);
                if (offset >= source.size()) break;
                // A run may cross the edge of an old chunk, so it is copied in pieces that end
                // with the run, the block or the source chunk.
                const std::size_t n = std::min(to - i, source.size() - offset);
                std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(offset), n,
                            chunk.begin() + static_cast<std::ptrdiff_t>(i - start));
                i += n;
                old += n;
            }
            next = to;
        }
        for (std::size_t i = next; i < end; ++i) redo.push_back(static_cast<std::int32_t>(i));
    }
}

void CityOccupancy::check_near_lines(City& city, std::vector<Chunk> old_chunks, const std::vector<std::int32_t>& old_starts,
                                     const std::vector<PlanRect>& boxes) {
    CityBuildings& buildings = city.buildings;
    const CityPlots& plots = *city.plots;
    // Read before any removal, because it is used again below to find the plots of the removed
    // buildings, whose size widest() need not cover afterwards.
    const double widest_box = buildings.widest();
    // Adds up the distances fits works with, plus a metre, so buildings whose answer could change
    // with a line are looked at and the rest are left alone.
    const double reach = widest_box / 2.0 + RoadTypes::max_width() + CityPlots::PAVE + CityPlots::SETBACK +
                         CityOccupancy::ACCESS_SLACK + City::KERB + 1.0;

    // The buildings within reach of a changed line that no longer fit.
    absl::flat_hash_set<BuildingId> seen;
    std::vector<std::int32_t> failing;
    for (const PlanRect& box : boxes) {
        const PlanRect g = grown(box, reach);
        for (BuildingId id : buildings.ids_in(g)) {
            const std::int32_t r = buildings.row(id);
            if (!holds(g, dv(buildings.centre[static_cast<std::size_t>(r)]))) continue;
            // Boxes of neighbouring lines overlap; a building is tested once.
            if (!seen.insert(id).second) continue;
            if (!fits(city, static_cast<std::size_t>(r))) failing.push_back(r);
        }
    }
    // Row order, so the removals go in the same order as in check_all.
    std::sort(failing.begin(), failing.end());
    std::vector<BuildingId> gone;
    std::vector<glm::dvec2> gone_at;
    for (std::int32_t r : failing) {
        gone.push_back(buildings.ids[static_cast<std::size_t>(r)]);
        // Ids and centres are noted before the removals, after which the rows no longer point at
        // these buildings.
        gone_at.push_back(dv(buildings.centre[static_cast<std::size_t>(r)]));
    }
    for (BuildingId id : gone) buildings.remove(id);

    // The chunks of blocks taken over move on; the others carry the runs
    // copied over and the rest of their plots is worked out again.
    lay_out(plots, false);
    std::vector<std::int32_t> redo;
    carry_over(plots, old_chunks, old_starts, redo);
    // Must follow carry_over, which copies from old_chunks: a chunk moved away earlier would have
    // nothing left to copy.
    for (std::size_t b = 0; b < starts_.size(); ++b) {
        if (plots.taken_over[b] >= 0) chunks_[b] = std::move(old_chunks[static_cast<std::size_t>(plots.taken_over[b])]);
    }
    const double plot_diagonal = glm::length(CityPlots::size());
    const double around = (widest_box + plot_diagonal) / 2.0 + 1.0;
    for (std::size_t k = 0; k < gone.size(); ++k) {
        for (std::int32_t i : plots.near(gone_at[k], around)) {
            // Carried entries may still name a removed building. Plots that already belong to
            // another are left alone.
            if (at(i) == gone[k]) redo.push_back(i);
        }
    }
    for (const PlanRect& rect : plots.changed) {
        const glm::dvec2 mid = (rect.min + rect.max) / 2.0;
        // The circle around the rectangle reaches its corners, a radius of 25 for 30 by 40; holds
        // then drops the plots outside the rectangle.
        for (std::int32_t i : plots.near(mid, glm::length(rect.max - rect.min) / 2.0)) {
            if (holds(rect, plots.centre[static_cast<std::size_t>(i)])) redo.push_back(i);
        }
    }
    rework(city, std::move(redo));
    if (!gone.empty()) city.buildings_changed.emit();
}

void CityOccupancy::rework(const City& city, std::vector<std::int32_t> redo) {
    const CityBuildings& buildings = city.buildings;
    const CityPlots& plots = *city.plots;
    const double plot_diagonal = glm::length(CityPlots::size());
    const double around = (buildings.widest() + plot_diagonal) / 2.0 + 1.0;
    // Sorted because it serves as the limit for occupy and for the parts, which search it.
    std::sort(redo.begin(), redo.end());
    redo.erase(std::unique(redo.begin(), redo.end()), redo.end());

    // The plots to redo may lie far apart, and their common rectangle then covers much of the
    // city. The cells tell which buildings in it are near a marked plot.
    absl::flat_hash_set<std::int64_t> marked_cells;
    PlanRect marked = no_bounds();
    for (std::int32_t i : redo) {
        const auto k = static_cast<std::size_t>(i);
        // Cleared first, so a plot that no building or part takes again ends up free.
        entry(k) = BuildingId::none();
        marked_cells.insert(cell_of(plots.centre[k]));
        extend(marked, plots.centre[k]);
    }
    if (!marked_cells.empty()) {
        const PlanRect g = grown(marked, around);
        // In row order, as a full update goes: where two buildings overlap a
        // plot the later row takes it.
        std::vector<std::size_t> touching;
        for (BuildingId id : buildings.ids_in(g)) {
            const auto r = static_cast<std::size_t>(buildings.row(id));
            const glm::dvec2 c = dv(buildings.centre[r]);
            if (!holds(g, c)) continue;
            // The farthest a plot's centre can be from the building's centre while the two
            // overlap: diagonals of 20 and 10 give 15.
            const double e = (glm::length(dv(buildings.size[r])) + plot_diagonal) / 2.0;
            bool touches = false;
            const int x1 = knotwork::cell_index(c.x + e, CELL);
            const int y1 = knotwork::cell_index(c.y + e, CELL);
            for (int x = knotwork::cell_index(c.x - e, CELL); x <= x1 && !touches; ++x) {
                for (int y = knotwork::cell_index(c.y - e, CELL); y <= y1 && !touches; ++y) {
                    touches = marked_cells.contains(knotwork::cell_key(x, y));
                }
            }
            // A marked cell is a coarse sign; under still tests the exact overlap.
            if (touches) touching.push_back(r);
        }
        std::sort(touching.begin(), touching.end());
        // Limited to redo, as the buildings found here may also cover plots whose entries are
        // already right.
        for (const std::size_t r : touching) occupy(city, r, &redo);
        occupy_by_parts(city, &redo);
    }
}

// Buildings are looked for by their centre, and the small margin takes in those right on the edge
// of the area.
void CityOccupancy::check_zones(City& city, const PlanRect& area) {
    CityBuildings& buildings = city.buildings;
    // A building fits its zone by the cell under its centre.
    const PlanRect g = grown(area, 0.01);
    std::vector<std::int32_t> failing;
    for (const BuildingId id : buildings.ids_in(g)) {
        const std::int32_t r = buildings.row(id);
        if (holds(g, dv(buildings.centre[static_cast<std::size_t>(r)])) && !fits(city, static_cast<std::size_t>(r))) {
            failing.push_back(r);
        }
    }
    // Nothing to remove: the plots stay as they are and no signal goes out.
    if (failing.empty()) return;
    // Removed in row order as check_all removes them, each with the building
    // moved into its row.
    std::sort(failing.begin(), failing.end());
    std::vector<BuildingId> gone;
    for (const std::int32_t r : failing) gone.push_back(buildings.ids[static_cast<std::size_t>(r)]);
    std::vector<Box> boxes;
    for (const BuildingId id : gone) {
        // Looked up afresh for each id, since earlier removals may have moved the building to
        // another row.
        const auto row = static_cast<std::size_t>(buildings.row(id));
        boxes.push_back(box_of(buildings, row));
        // The last building drops into the freed row and may now lose a shared plot. With rows 0
        // to 4, removing row 1 turns row 4 into row 1, so the building in row 2 wins over it. Its
        // box is therefore worked out again as well.
        if (row + 1 != buildings.count()) boxes.push_back(box_of(buildings, buildings.count() - 1));
        buildings.remove(id);
    }
    // Runs once after all removals, from boxes noted while the buildings were still there.
    refresh(city, boxes);
    city.buildings_changed.emit();
}

}  // namespace quarrow
