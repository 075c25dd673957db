#include "app/city/city_occupancy.hpp"

#include <algorithm>
#include <cmath>

#include <absl/container/flat_hash_set.h>
#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/plan_boxes.hpp"
#include "app/city/road_snapper.hpp"

namespace quarrow {

using namespace plan_boxes;

void CityOccupancy::reindex(City& city, CityReindexRun& run) {
    if (run.full) {
        city.plots = CityPlots::build(city);
        check_all(city);
        return;
    }
    std::vector<std::int64_t> kept = std::move(occupancy_);
    city.plots = CityPlots::rebuild(city, city.plots.get(), &run.segments, &run.nodes);
    if (city.plots->full) {
        check_all(city);
    } else {
        check_near_lines(city, kept, line_boxes(city, run));
    }
}

std::int64_t CityOccupancy::at(std::int32_t plot) const {
    if (plot < 0 || static_cast<std::size_t>(plot) >= occupancy_.size()) return 0;
    return occupancy_[static_cast<std::size_t>(plot)];
}

bool CityOccupancy::fits(const City& city, std::size_t r) {
    const CityBuildings& buildings = city.buildings;
    const glm::dvec2 c = dv(buildings.centre[r]);
    const glm::dvec2 f = dv(buildings.front[r]);
    const glm::dvec2 s = dv(buildings.size[r]);
    if (city.zone_at(c) != buildings.zone[r] || city.density_at(c) != buildings.density[r]) return false;
    const glm::dvec2 door = c + f * (s.y / 2.0);
    const double half = glm::length(s) / 2.0;
    const double widest = RoadTypes::max_width();
    bool access = false;
    for (std::int64_t id : city.segments_near(c, half + 20.0)) {
        const CityRoadIndex::Segment& seg = *city.roads().segment(id);
        const double w = seg.width;
        const double asphalt = w / 2.0 + City::KERB - CityPlots::EPS;
        if (RoadSnapper::distance_to_line(seg.line, c) - half < asphalt &&
            CityPlots::line_distance(seg.line, c, f, s) < asphalt) {
            return false;  // a carriageway over the box
        }
        const double limit =
            w / 2.0 + CityPlots::PAVE + CityPlots::SETBACK + City::ACCESS_SLACK + std::max(0.0, widest - w) / 2.0;
        if (!access && RoadSnapper::distance_to_line(seg.line, door) <= limit) access = true;
    }
    return access;
}

void CityOccupancy::check_all(City& city) {
    CityBuildings& buildings = city.buildings;
    std::vector<std::int64_t> gone;
    for (std::size_t r = 0; r < buildings.count(); ++r) {
        if (!fits(city, r)) gone.push_back(buildings.ids[r]);
    }
    for (std::int64_t id : gone) buildings.remove(id);
    update(city);
    if (!gone.empty()) city.buildings_changed.emit();
}

void CityOccupancy::occupy(const City& city, std::size_t r, const std::vector<char>* only) {
    const CityBuildings& buildings = city.buildings;
    const CityPlots& plots = *city.plots;
    const glm::dvec2 c = dv(buildings.centre[r]);
    const glm::dvec2 f = dv(buildings.front[r]);
    const glm::dvec2 s = dv(buildings.size[r]);
    for (std::int32_t i : plots.near(c, glm::length(s))) {
        const auto k = static_cast<std::size_t>(i);
        if (only != nullptr && !(*only)[k]) continue;
        if (CityPlots::overlap(plots.centre[k], plots.front[k], CityPlots::size(), c, f, s)) {
            occupancy_[k] = buildings.ids[r];
        }
    }
}

void CityOccupancy::occupy_by_parts(const City& city, const std::vector<char>* only) {
    for (const CityPart* part : city.parts()) part->occupy_plots(city, occupancy_, only);
}

void CityOccupancy::update(const City& city) {
    occupancy_.assign(city.plots->count(), 0);
    for (std::size_t r = 0; r < city.buildings.count(); ++r) occupy(city, r, nullptr);
    occupy_by_parts(city, nullptr);
}

std::vector<PlanRect> CityOccupancy::line_boxes(const City& city, const CityReindexRun& run) {
    absl::flat_hash_map<std::int64_t, std::size_t> before;
    for (std::size_t k = 0; k < run.old_ids.size(); ++k) before[run.old_ids[k]] = k;
    std::vector<PlanRect> out;
    for (std::int64_t id : run.segments) {
        if (auto it = before.find(id); it != before.end() && !run.old_lines[it->second].empty()) {
            out.push_back(line_bounds(run.old_lines[it->second]));
        }
        if (const CityRoadIndex::Segment* now = city.roads().segment(id); now != nullptr && !now->line.empty()) {
            out.push_back(line_bounds(now->line));
        }
    }
    return out;
}

void CityOccupancy::check_near_lines(City& city, const std::vector<std::int64_t>& old_occupancy,
                                     const std::vector<PlanRect>& boxes) {
    CityBuildings& buildings = city.buildings;
    const CityPlots& plots = *city.plots;
    double widest_square = 0.0;  // the root of the largest square is the largest diagonal
    for (const glm::vec2& s : buildings.size) {
        widest_square = std::max(widest_square, static_cast<double>(s.x) * s.x + static_cast<double>(s.y) * s.y);
    }
    const double widest_box = std::sqrt(widest_square);
    const double reach = widest_box / 2.0 + RoadTypes::max_width() + CityPlots::PAVE + CityPlots::SETBACK +
                         City::ACCESS_SLACK + City::KERB + 1.0;

    // The buildings within reach of a changed line that no longer fit.
    absl::flat_hash_set<std::int64_t> seen;
    std::vector<std::int32_t> failing;
    for (const PlanRect& box : boxes) {
        const PlanRect g = grown(box, reach);
        for (std::int64_t id : buildings.ids_in(g)) {
            const std::int32_t r = buildings.row(id);
            if (!holds(g, dv(buildings.centre[static_cast<std::size_t>(r)]))) continue;
            if (!seen.insert(id).second) continue;
            if (!fits(city, static_cast<std::size_t>(r))) failing.push_back(r);
        }
    }
    std::sort(failing.begin(), failing.end());
    std::vector<std::int64_t> gone;
    std::vector<glm::dvec2> gone_at;
    for (std::int32_t r : failing) {
        gone.push_back(buildings.ids[static_cast<std::size_t>(r)]);
        gone_at.push_back(dv(buildings.centre[static_cast<std::size_t>(r)]));
    }
    for (std::int64_t id : gone) buildings.remove(id);

    // Occupancy carried over run by run; the rest is worked out again.
    const std::size_t count = plots.count();
    occupancy_.assign(count, 0);
    std::vector<char> redo(count, 0);
    std::size_t next = 0;
    const std::vector<std::int32_t>& runs = plots.copied;
    for (std::size_t k = 0; k + 2 < runs.size(); k += 3) {
        const auto start = static_cast<std::size_t>(runs[k]);
        const auto from = static_cast<std::size_t>(runs[k + 1]);
        const auto length = static_cast<std::size_t>(runs[k + 2]);
        std::fill(redo.begin() + static_cast<std::ptrdiff_t>(next), redo.begin() + static_cast<std::ptrdiff_t>(start), 1);
        const std::size_t have = from < old_occupancy.size() ? std::min(length, old_occupancy.size() - from) : 0;
        std::copy_n(old_occupancy.begin() + static_cast<std::ptrdiff_t>(from), have,
                    occupancy_.begin() + static_cast<std::ptrdiff_t>(start));
        next = start + length;
    }
    for (std::size_t i = next; i < count; ++i) redo[i] = 1;
    const double plot_diagonal = glm::length(CityPlots::size());
    const double around = (widest_box + plot_diagonal) / 2.0 + 1.0;
    for (std::size_t k = 0; k < gone.size(); ++k) {
        for (std::int32_t i : plots.near(gone_at[k], around)) {
            if (occupancy_[static_cast<std::size_t>(i)] == gone[k]) redo[static_cast<std::size_t>(i)] = 1;
        }
    }
    for (const PlanRect& rect : plots.changed) {
        const glm::dvec2 mid = (rect.min + rect.max) / 2.0;
        for (std::int32_t i : plots.near(mid, glm::length(rect.max - rect.min) / 2.0)) {
            if (holds(rect, plots.centre[static_cast<std::size_t>(i)])) redo[static_cast<std::size_t>(i)] = 1;
        }
    }

    absl::flat_hash_set<std::int64_t> marked_cells;
    PlanRect marked = no_bounds();
    // Few plots are marked: the scan skips the runs of unmarked ones.
    for (auto at = std::find(redo.begin(), redo.end(), 1); at != redo.end(); at = std::find(at + 1, redo.end(), 1)) {
        const auto i = static_cast<std::size_t>(at - redo.begin());
        occupancy_[i] = 0;
        marked_cells.insert(cell_of(plots.centre[i]));
        extend(marked, plots.centre[i]);
    }
    if (!marked_cells.empty()) {
        const PlanRect g = grown(marked, around);
        for (std::int64_t id : buildings.ids_in(g)) {
            const auto r = static_cast<std::size_t>(buildings.row(id));
            const glm::dvec2 c = dv(buildings.centre[r]);
            if (!holds(g, c)) continue;
            const double e = (glm::length(dv(buildings.size[r])) + plot_diagonal) / 2.0;
            bool touches = false;
            const int x1 = plan_cells::index(c.x + e, CELL);
            const int y1 = plan_cells::index(c.y + e, CELL);
            for (int x = plan_cells::index(c.x - e, CELL); x <= x1 && !touches; ++x) {
                for (int y = plan_cells::index(c.y - e, CELL); y <= y1 && !touches; ++y) {
                    touches = marked_cells.contains(plan_cells::key(x, y));
                }
            }
            if (touches) occupy(city, r, &redo);
        }
        occupy_by_parts(city, &redo);
    }
    if (!gone.empty()) city.buildings_changed.emit();
}

}  // namespace quarrow
