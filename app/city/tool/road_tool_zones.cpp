// Zone painting of the road tool: the four paint styles, the links between
// plots that do not cross a road, the fill, the span path and their caches.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <glm/geometric.hpp>

#include "app/city/city_history.hpp"
#include "app/city/tool/plot_heap.hpp"
#include "app/city/tool/road_tool.hpp"
#include "knotwork/plan_geometry.hpp"

namespace quarrow {

namespace {

// Whether the plan pieces a0-a1 and b0-b1 cross or touch.
bool pieces_cross(glm::dvec2 a0, glm::dvec2 a1, glm::dvec2 b0, glm::dvec2 b1) {
    // Solves a0 + s * da = b0 + u * db for the two fractions along the pieces. For a from (0,0) to
    // (10,0) and b from (5,-5) to (5,5), denom is 100 and both s and u are 50 / 100 = 0.5, a hit
    // in the middle of each.
    const glm::dvec2 da = a1 - a0;
    const glm::dvec2 db = b1 - b0;
    const double denom = knotwork::cross(da, db);
    // Parallel pieces, and pieces of no length, leave here, since both fractions below divide by
    // denom.
    if (denom == 0.0) return false;
    const glm::dvec2 w = b0 - a0;
    const double s = knotwork::cross(w, db) / denom;
    const double u = knotwork::cross(w, da) / denom;
    return s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0;
}

bool line_crossed(glm::dvec2 a, glm::dvec2 b, const std::vector<const std::vector<glm::dvec2>*>& roads) {
    for (const std::vector<glm::dvec2>* line : roads) {
        // Written as k + 1 < size because size is unsigned: size - 1 would wrap round on an empty
        // line, while this form skips lines of fewer than two points.
        for (std::size_t k = 0; k + 1 < line->size(); ++k) {
            if (pieces_cross(a, b, (*line)[k], (*line)[k + 1])) return true;
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- settings

void RoadTool::zone_setting_changed() {
    if (mode == ZONE) {
        preview_changed.emit();  // a span start survives
    } else {
        set_mode(ZONE);
    }
}

void RoadTool::set_zone(City::Zone z) {
    zone = z;
    zone_setting_changed();
}

void RoadTool::set_density(City::Density d) {
    density = d;
    zone_setting_changed();
}

void RoadTool::set_paint(int p) {
    // Goes through set_mode even when the tool is already in ZONE, unlike the zone and density
    // setters, which then only ask for a new preview.
    paint = p;
    set_mode(ZONE);
}

// ---------------------------------------------------------------- picking

RoadTool::Layout RoadTool::layout() const { return Layout{city.plots.get(), road_changes_}; }

// Folds zone and density into one number, so the fills that compare codes stop at a change of
// density as well as at a change of zone.
int RoadTool::plot_code(std::int32_t i) const { return City::zone_code(index(city.plot_zone(i)), index(city.plot_density(i))); }

std::int32_t RoadTool::plot_near(glm::dvec2 p) const {
    const CityPlots& plots = *city.plots;
    // A plot that contains p wins outright, even if a neighbour's centre is closer. Only outside
    // the plots does the nearest centre within radius count, and -1 means there is none.
    if (const std::int32_t i = plots.at(p); i >= 0) return i;
    std::int32_t best = -1;
    double best_d2 = std::numeric_limits<double>::infinity();
    for (std::int32_t i : plots.within(p, radius)) {
        const glm::dvec2 d = plots.centre[static_cast<std::size_t>(i)] - p;
        const double d2 = glm::dot(d, d);
        if (d2 < best_d2) {  // ascending: the lower index stays on a tie
            best = i;
            best_d2 = d2;
        }
    }
    return best;
}

std::vector<std::int32_t> RoadTool::span_start_targets() const {
    if (!zone_start) return {};
    // The start is kept as a plan point and not as an index, so its plot is looked up again on
    // each call and may be gone.
    const std::int32_t a = plot_near(*zone_start);
    return a >= 0 ? std::vector<std::int32_t>{a} : std::vector<std::int32_t>{};
}

std::vector<std::int32_t> RoadTool::zone_pick(glm::dvec2 p) {
    const CityPlots& plots = *city.plots;
    switch (paint) {
        case SINGLE: {
            const std::int32_t i = plot_near(p);
            return i >= 0 ? std::vector<std::int32_t>{i} : std::vector<std::int32_t>{};
        }
        case FILL: {
            // A plot in reach takes precedence over a road. Only a point with no plot near it
            // falls through to filling the street of the road picked there.
            if (const std::int32_t i = plot_near(p); i >= 0) return zone_fill(i);
            const knotwork::SegmentId seg = pick_segment(p);
            return seg ? street_fill(seg, p) : std::vector<std::int32_t>{};
        }
        case SPAN: {
            const std::int32_t b = plot_near(p);
            if (b < 0) return {};
            // Before a start is set the plot under the pointer stands alone as the candidate
            // start. zone_tap handles that first tap itself and does not get here without a start.
            if (!zone_start) return {b};
            const std::int32_t a = plot_near(*zone_start);
            return a >= 0 ? plot_path(a, b) : std::vector<std::int32_t>{};
        }
        default: {
            if (const std::int32_t under = plots.at(p); under >= 0) {
                std::vector<std::int32_t> out = plots.within(p, std::max(BRUSH_PER_RADIUS * radius, BRUSH_MIN));
                // The search by distance need not return the plot that contains p, so it is added
                // by hand. It then stands last, which means the brush result is not sure to be in
                // ascending order.
                if (std::find(out.begin(), out.end(), under) == out.end()) out.push_back(under);
                return out;
            }
            // Off the plots, the brush takes those of the picked road segment, or nothing when no
            // road is in reach.
            const knotwork::SegmentId seg = pick_segment(p);
            return seg ? plots.of_segment(seg.value()) : std::vector<std::int32_t>{};
        }
    }
}

std::vector<std::int32_t> RoadTool::cached_zone_pick(glm::dvec2 p) {
    const std::int32_t i = plot_near(p);
    // A brush stroke depends on the exact point, and so does a street fill, which starts where no
    // plot is near. The other picks depend on p only through plot i, so moving within one plot can
    // reuse the last answer.
    if (paint == BRUSH || i < 0) return zone_pick(p);
    // The key must hold whatever else a pick reads: the zone counter because a fill compares plot
    // codes, the span start, and radius because plot_near uses it.
    const PickKey key{layout(), paint, i, zone_start, zone_changes_, radius};
    if (key == pick_key_) return pick_;
    pick_ = zone_pick(p);
    pick_key_ = key;
    return pick_;
}

// ---------------------------------------------------------------- links, fill, street and span

const std::vector<std::int32_t>& RoadTool::plot_links(std::int32_t i) {
    // Links depend on plots and roads but not on zoning, so painting keeps them and only a new
    // layout empties the whole map.
    if (links_layout_ != layout()) {
        links_.clear();
        links_layout_ = layout();
    }
    // The returned reference points into a flat_hash_map, whose elements move when it grows.
    // Callers must be done with one list before they ask for the next, as the loops in zone_fill
    // and plot_path are.
    if (auto it = links_.find(i); it != links_.end()) return it->second;

    std::vector<std::int32_t> out;
    const CityPlots& plots = *city.plots;
    if (i >= 0 && static_cast<std::size_t>(i) < plots.count()) {
        const glm::dvec2 c = plots.centre[static_cast<std::size_t>(i)];
        const glm::dvec2 f = plots.front[static_cast<std::size_t>(i)];
        const glm::dvec2 s = CityPlots::size();
        // Plot i grows by ZONE_GAP on each side, so plots that stand apart by a small gap still
        // overlap and count as neighbours.
        const glm::dvec2 grown = s + glm::dvec2(2.0 * ZONE_GAP);
        const double diagonal = glm::length(s);
        // Footpaths do not part plots; every other road does.
        std::vector<const std::vector<glm::dvec2>*> roads;
        for (const knotwork::SegmentId seg : city.segments_near(c, diagonal + ZONE_GAP)) {
            if (!city.segment_type(seg).footpath) roads.push_back(&city.segment_line(seg));
        }
        for (std::int32_t j : plots.near(c, diagonal / 2.0 + ZONE_GAP)) {
            if (j == i) continue;
            const glm::dvec2 cj = plots.centre[static_cast<std::size_t>(j)];
            if (!CityPlots::overlap(c, f, grown, cj, plots.front[static_cast<std::size_t>(j)], s)) continue;
            // The test runs from centre to centre, so two plots facing each other over a road are
            // not linked even if their boxes come close enough.
            if (line_crossed(c, cj, roads)) continue;
            out.push_back(j);
        }
    }
    return links_.emplace(i, std::move(out)).first->second;
}

std::vector<std::int32_t> RoadTool::zone_fill(std::int32_t from) {
    const int code = plot_code(from);
    std::vector<std::int32_t> queue{from};
    absl::flat_hash_set<std::int32_t> seen{from};
    // The queue is both the work list and the result. The limit is tested before a plot is
    // expanded and not for each link, so the result can pass MAX_FILL by the neighbours of the
    // last plot expanded.
    for (std::size_t next = 0; next < queue.size() && seen.size() < static_cast<std::size_t>(MAX_FILL); ++next) {
        for (std::int32_t j : plot_links(queue[next])) {
            if (seen.contains(j) || plot_code(j) != code) continue;
            seen.insert(j);
            queue.push_back(j);
        }
    }
    std::sort(queue.begin(), queue.end());
    return queue;
}

std::vector<std::int32_t> RoadTool::street_plots(knotwork::SegmentId seg) const {
    absl::flat_hash_set<knotwork::SegmentId> street{seg};
    std::vector<knotwork::SegmentId> stack{seg};
    while (!stack.empty()) {
        const knotwork::SegmentId s = stack.back();
        stack.pop_back();
        for (const knotwork::NodeId n : city.segment_ends(s)) {
            const std::vector<knotwork::SegmentId>& roads = city.node_segments(n);
            // Only a node with exactly two segments is passed through, so bends continue the
            // street and crossings do not.
            if (roads.size() != 2) continue;  // a dead end or a junction ends the street
            for (const knotwork::SegmentId other : roads) {
                // insert reports whether the segment is new. This keeps the walk from turning back
                // and lets it end on a ring road.
                if (street.insert(other).second) stack.push_back(other);
            }
        }
    }
    std::vector<std::int32_t> out;
    const CityPlots& plots = *city.plots;
    for (std::size_t i = 0; i < plots.count(); ++i) {
        if (street.contains(knotwork::SegmentId(plots.segment[i]))) out.push_back(static_cast<std::int32_t>(i));
    }
    return out;
}

std::vector<std::int32_t> RoadTool::street_fill(knotwork::SegmentId seg, glm::dvec2 p) const {
    const std::vector<std::int32_t> street = street_plots(seg);
    if (street.empty()) return {};
    const CityPlots& plots = *city.plots;
    std::int32_t nearest = street.front();
    double best = std::numeric_limits<double>::infinity();
    for (std::int32_t i : street) {
        const glm::dvec2 d = plots.centre[static_cast<std::size_t>(i)] - p;
        // The plot nearest to p decides which code is filled. Plots of that code are then taken
        // along the whole street, even when others lie between them.
        if (const double d2 = glm::dot(d, d); d2 < best) {
            best = d2;
            nearest = i;
        }
    }
    const int code = plot_code(nearest);
    std::vector<std::int32_t> out;
    for (std::int32_t i : street) {
        if (plot_code(i) == code) out.push_back(i);
    }
    return out;
}

std::vector<std::int32_t> RoadTool::plot_path(std::int32_t a, std::int32_t b) {
    if (a == b) return {a};
    const CityPlots& plots = *city.plots;
    absl::flat_hash_map<std::int32_t, double> dist{{a, 0.0}};
    absl::flat_hash_map<std::int32_t, std::int32_t> pred{{a, -1}};
    absl::flat_hash_set<std::int32_t> settled;
    // Shortest path by distance between centres, with the heap handing out the nearest open plot
    // first. A shorter way to a plot pushes a second entry: reached at 30 m and then at 25 m, it
    // is settled at 25 and the entry of 30 is skipped when it comes up.
    PlotHeap heap;
    heap.push(0.0f, a);
    while (!heap.empty() && settled.size() < static_cast<std::size_t>(MAX_FILL)) {
        const std::int32_t i = heap.pop();
        if (settled.contains(i)) continue;
        if (i == b) {
            std::vector<std::int32_t> path;
            // Walks back from b to a, whose predecessor -1 ends the loop, hence the reverse
            // afterwards.
            for (std::int32_t k = b; k != -1; k = pred[k]) path.push_back(k);
            std::reverse(path.begin(), path.end());
            return path;
        }
        settled.insert(i);
        const glm::dvec2 ci = plots.centre[static_cast<std::size_t>(i)];
        const double di = dist[i];
        for (std::int32_t j : plot_links(i)) {
            if (settled.contains(j)) continue;
            const double dj = di + glm::distance(ci, plots.centre[static_cast<std::size_t>(j)]);
            const auto known = dist.find(j);
            if (known != dist.end() && !(dj < known->second)) continue;
            dist[j] = dj;
            pred[j] = i;
            // The heap orders by float, while the sums stay in double in dist, so rounding does
            // not build up along the path.
            heap.push(static_cast<float>(dj), j);
        }
    }
    // Empty means that b was not reached, either because no links lead there or because MAX_FILL
    // plots were settled first.
    return {};
}

// ---------------------------------------------------------------- the tap

std::optional<EditResult> RoadTool::zone_tap(glm::dvec2 p) {
    if (paint == SPAN && !zone_start) {
        const std::int32_t a = plot_near(p);
        if (a < 0) {
            message.emit("Tap a plot to start");
            return std::nullopt;
        }
        // Stores the plot's centre and not the tapped point, so later lookups find the same plot
        // while the layout stands.
        zone_start = city.plots->centre[static_cast<std::size_t>(a)];
        zone_targets = {a};
        message.emit("Now tap the last plot");
        preview_changed.emit();
        return std::nullopt;
    }
    const std::vector<std::int32_t> plots = zone_pick(p);
    if (plots.empty()) {
        if (paint == SPAN) {
            message.emit(plot_near(p) >= 0 ? "Those plots are not connected" : "Tap the last plot");
            // A failed end tap keeps zone_start and shows the start plot again, so the next tap
            // can try another end.
            zone_targets = span_start_targets();
            preview_changed.emit();
        }
        return std::nullopt;
    }
    // The start is cleared only after zone_pick has used it, and before the edit runs, so the next
    // span begins afresh whatever the edit returns.
    zone_start.reset();
    zone_targets.clear();
    preview_changed.emit();
    return history.run([&] { return city.paint_zone(plots, zone, density); });
}

}  // namespace quarrow
