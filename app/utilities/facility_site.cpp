#include "app/utilities/facility_site.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/kinds/plan_boxes.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/traffic/traffic_demand.hpp"

namespace quarrow {

using namespace plan_boxes;

FacilitySite::Fit FacilitySite::fit(const City& city, glm::dvec2 size, glm::dvec2 p) {
    const double depth = size.y;
    // The nearest road, of equal distances the lowest id. A road is near
    // enough up to half its own width farther than depth + REACH, so the
    // cells are searched out to half the widest road's width beyond that.
    knotwork::SegmentId road;
    double best = std::numeric_limits<double>::infinity();
    for (const knotwork::SegmentId id : city.segments_near(p, depth + REACH + RoadTypes::max_width() / 2.0)) {
        const double d = RoadSnapper::distance_to_line(city.segment_line(id), p);
        if (d < best) {
            best = d;
            road = id;
        }
    }
    if (road == knotwork::SegmentId::none() || best > depth + REACH + city.segment_width(road) / 2.0) {
        return {"build it next to a road", p, {0.0, -1.0}};
    }

    // Behind the pavement on p's side of the road, facing it.
    const std::vector<glm::dvec2>& line = city.segment_line(road);
    const glm::dvec2 q = RoadSnapper::closest_on_line(line, p);
    glm::dvec2 n = p - q;
    if (glm::length(n) < 0.01) {
        const double h = RoadSnapper::heading_on_line(line, p);
        n = {std::sin(h), -std::cos(h)};
    }
    n = glm::normalize(n);
    Fit out{"", q + n * (city.segment_width(road) / 2.0 + CityPlots::PAVE + CityPlots::SETBACK + depth / 2.0), -n};

    // The land under the corners, then under the centre.
    const double half = city.map_half();
    const CityPlots::Corners corners = CityPlots::corners(out.centre, out.front, size);
    std::array<glm::dvec2, 5> points{corners[0], corners[1], corners[2], corners[3], out.centre};
    for (const glm::dvec2 point : points) {
        out.why = city.terrain.blocked_at(point.x, point.y);
        if (out.why.empty() && (std::abs(point.x) > half || std::abs(point.y) > half)) out.why = "outside the map";
        if (!out.why.empty()) return out;
    }

    if (!CityPlots::road_clear(city, out.centre, out.front, size)) {
        out.why = "a road is in the way";
        return out;
    }

    const CityPlots& plots = *city.plots;
    const CityBuildings& buildings = city.buildings;
    for (const std::int32_t plot : plots.near(out.centre, glm::length(size))) {
        const BuildingId who = city.plot_building(plot);
        if (who == BuildingId::none() || who == City::FACILITY) continue;
        const std::int32_t r = buildings.row(who);
        if (r < 0) continue;
        const auto k = static_cast<std::size_t>(r);
        if (CityPlots::overlap(out.centre, out.front, size, dv(buildings.centre[k]), dv(buildings.front[k]),
                               dv(buildings.size[k]))) {
            out.why = "buildings are in the way";
            return out;
        }
    }

    for (const FacilityStore::Footprint& f : city.utilities.footprints()) {
        if (CityPlots::overlap(out.centre, out.front, size, f.centre, f.front, f.size)) {
            out.why = "another building is in the way";
            return out;
        }
    }
    return out;
}

knotwork::NodeId FacilitySite::node_of(const City& city, glm::dvec2 centre, glm::dvec2 front, glm::dvec2 size) {
    return TrafficDemand::nearest_node(city, centre + front * (size.y / 2.0));
}

std::map<knotwork::NodeId, double> FacilitySite::road_distances(const City& city, knotwork::NodeId origin,
                                                                double reach, knotwork::VehicleClass vehicle,
                                                                Lengths& lengths,
                                                                std::span<const knotwork::NodeId> all,
                                                                double* searched) {
    double looked = reach;
    if (searched != nullptr) *searched = looked;
    if (origin == knotwork::NodeId::none()) return {};
    const glm::dvec2 from = city.node_position(origin);
    const std::span<const knotwork::NodeId> nodes = all.empty() ? std::span(city.node_ids()) : all;
    std::vector<std::pair<double, knotwork::NodeId>> candidates;
    for (const knotwork::NodeId node : nodes) {
        if (node == origin) continue;
        const double d = glm::distance(from, city.node_position(node));
        if (d <= reach) candidates.emplace_back(d, node);
    }
    // Farthest first; equal distances by ascending id.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });

    std::map<knotwork::NodeId, double> dist{{origin, 0.0}};
    for (const auto& [straight, node] : candidates) {
        if (dist.contains(node)) continue;
        knotwork::CityNetwork::RouteQuery query;
        query.origin = origin;
        query.destination = node;
        query.vehicle = vehicle;
        const knotwork::CityNetwork::Route route = city.network.find_route(query);
        if (!route.found || route.legs.empty()) {
            dist[node] = -1.0;  // not routed to again
            looked = std::numeric_limits<double>::infinity();
            continue;
        }
        looked = std::max(looked, route.length);
        // Every node on the way takes its distance from this route.
        const knotwork::CityNetwork::RouteLeg& leg = route.legs.front();
        double run = 0.0;
        for (std::size_t i = 0; i < leg.segments.size(); ++i) {
            const knotwork::SegmentId s = leg.segments[i];
            auto it = lengths.find(s);
            if (it == lengths.end()) {
                const std::optional<knotwork::CityNetwork::SegmentInfo> info = city.network.get_segment(s);
                it = lengths.emplace(s, info ? info->length : 0.0).first;
            }
            run += it->second;
            if (i + 1 < leg.nodes.size()) dist.try_emplace(leg.nodes[i + 1], run);
        }
        dist.try_emplace(node, route.length);
    }
    std::erase_if(dist, [reach](const auto& entry) { return entry.second < 0.0 || entry.second > reach; });
    if (searched != nullptr) *searched = looked;
    return dist;
}

}  // namespace quarrow
