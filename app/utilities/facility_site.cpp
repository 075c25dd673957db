/*
 * Turns a point into a building's place beside the nearest road, and such a place into road
 * distances. fit derives centre and front from the road, then tests the box they make against
 * land, roads, buildings and facilities, stopping at the first reason. node_of takes a centre and
 * front like those, and the node it finds can be the origin of road_distances.
 */
#include "app/utilities/facility_site.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/kinds/plan_boxes.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "knotwork/route_graph.hpp"
#include "knotwork/route_search.hpp"
#include "knotwork/vehicle_class.hpp"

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
    // Testing for none first keeps segment_width from being asked about no road. With depth 20 and
    // a road 12 wide the limit is 20 + 30 + 6 = 56 metres from its line.
    if (road == knotwork::SegmentId::none() || best > depth + REACH + city.segment_width(road) / 2.0) {
        return {"build it next to a road", p, {0.0, -1.0}};
    }

    // Behind the pavement on p's side of the road, facing it.
    const std::vector<glm::dvec2>& line = city.segment_line(road);
    const glm::dvec2 q = RoadSnapper::closest_on_line(line, p);
    glm::dvec2 n = p - q;
    // On the line itself p - q has no direction to normalise, so the side comes from the road's
    // heading: (sin h, -cos h) is the right-hand normal of (cos h, sin h).
    if (glm::length(n) < 0.01) {
        const double h = RoadSnapper::heading_on_line(line, p);
        n = {std::sin(h), -std::cos(h)};
    }
    n = glm::normalize(n);
    // How far p lay from the road no longer counts, just its side and the place along the road.
    // Half the depth is added because this places the centre, not the front edge.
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

    // The box was placed by one road alone, so another can still run through it.
    if (!CityPlots::road_clear(city, out.centre, out.front, size)) {
        out.why = "a road is in the way";
        return out;
    }

    const CityPlots& plots = *city.plots;
    const CityBuildings& buildings = city.buildings;
    for (const std::int32_t plot : plots.near(out.centre, glm::length(size))) {
        const BuildingId who = city.plot_building(plot);
        // Plots held by facilities are skipped because the footprint loop below tests those.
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
    // front must be a unit vector for this to land on the edge: centre (0, 0), front (0, -1) and
    // depth 20 give (0, -10).
    return TrafficDemand::nearest_node(city, centre + front * (size.y / 2.0));
}

FacilitySite::Distances FacilitySite::road_distances(const City& city, knotwork::NodeId origin, double reach,
                                                    knotwork::VehicleClass vehicle, std::vector<glm::dvec2>* positions) {
    if (positions != nullptr) positions->clear();
    if (origin == knotwork::NodeId::none() || reach < 0.0) return {};
    // Holding the shared pointer keeps this graph alive while the reference to it is in use.
    const std::shared_ptr<const knotwork::RouteGraph> shared = city.network.route_graph();
    const knotwork::RouteGraph& graph = *shared;
    const std::int32_t from = graph.index_of(origin);
    // A NaN reach passes the earlier test for below 0 and is caught by the negated comparison,
    // which leaves the origin alone.
    if (from < 0 || !knotwork::valid_vehicle(vehicle) || !(reach >= 0.0)) {
        if (positions != nullptr) positions->push_back(city.node_position(origin));
        return {{origin, 0.0}};
    }
    // Later calls on this thread reuse the search, so the results are copied out before returning.
    thread_local knotwork::RouteSearch search;
    const std::pair<std::int32_t, double> source[] = {{from, 0.0}};
    search.settle(graph, source, -1, knotwork::vehicle_bit(vehicle), reach);
    // Settled by cost, then dense index, which rises with the node id.
    const std::span<const std::int32_t> nodes = search.settled();
    Distances dist;
    dist.reserve(nodes.size());
    for (const std::int32_t v : nodes) dist.emplace_back(graph.node_id(v), search.cost(v));
    if (positions != nullptr) {
        positions->reserve(nodes.size());
        // Walks the same list as the distances, so positions[i] belongs to dist[i].
        for (const std::int32_t v : nodes) positions->push_back(graph.position(v));
    }
    return dist;
}

}  // namespace quarrow
