/*
 * Turns the transit lines into one mesh of coloured ribbons and stop discs. bind() connects the
 * city's signals to a handler that marks due_; the marked rebuild then runs later, while bind()
 * itself rebuilds straight away. rebuild() reads the routes, loads and boardings afresh from the
 * city, collects flat shapes in a buffer and swaps in a new mesh, so no geometry carries over from
 * one build to the next. The static helpers work out width and radius from their arguments alone.
 */
#include "app/city/view/city_lines_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/traffic/city_flows.hpp"
#include "app/transit/city_lines.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"
#include "knotwork/render/traffic_palette.hpp"

namespace quarrow {

namespace {

constexpr int STOP_SIDES = 16;
// Raises a stop's light face above its coloured disc, as two discs in one plane would fight for
// the same pixels.
constexpr float FACE_LIFT = 0.02f;
constexpr double MIN_PIECE = 0.01;  // m: shorter pieces draw nothing

// A line's colour; an index outside the list wraps round it, as the toolbar's chips do.
knotwork::Color lines_view_color(int index) {
    const auto n = static_cast<int>(CityLines::COLORS.size());
    // The % operator keeps the sign of a negative index, so n is added before the second %: -1
    // becomes n - 1, the last colour.
    const auto i = static_cast<std::size_t>(((index % n) + n) % n);
    const engine::ui::Color c = engine::ui::Color::parse(CityLines::COLORS[i]).value_or(engine::ui::Color::white());
    return {c.r, c.g, c.b, c.a};
}

float ribbon_float(double v) { return static_cast<float>(v); }

}  // namespace

CityLinesView::CityLinesView() : engine::MeshInstance("CityLinesView"), material_(knotwork::TrafficPalette::lit()) {
    set_mesh(engine::Mesh::create());
}

void CityLinesView::bind(City& city, CityFlows* flows) {
    city_ = &city;
    // Drops the connections of an earlier bind, so that binding again does not leave two sets
    // marking the view.
    links_.clear();
    for (auto* s : {&city.lines.changed, &city.changed, &city.terrain_changed}) {
        links_.push_back(s->connect_scoped([this] { due_.mark(); }));
    }
    if (flows != nullptr) links_.push_back(flows->flows_changed.connect_scoped([this] { due_.mark(); }));
    // The first line's mesh draws without a stall.
    if (engine::SceneTree* t = tree()) t->prepare_draw(material_, {}, cast_shadow != engine::ShadowCasting::Off);
    rebuild();
}

double CityLinesView::ribbon_width(double load, double capacity) {
    // Testing the capacity first avoids a division by zero. A load of 30 over 40 fills 0.75 and
    // gives 1.6 + 3.0 = 4.6 m; an overfull line stops at 5.6 m.
    const double fill = capacity > 0.0 ? std::clamp(load / capacity, 0.0, 1.0) : 0.0;
    return WIDTH + WIDTH_FULL * fill;
}

double CityLinesView::stop_radius(double boardings) {
    // 500 boardings give 2.2 + 1.5 = 3.7 m; from 1000 on the radius stays at 5.2 m.
    return STOP_R + std::min(STOP_GROW, STOP_GROW * boardings / 1000.0);
}

void CityLinesView::ribbon(knotwork::TrafficMeshBuffer& b, const City& city, knotwork::SegmentId segment,
                           double w, const Color& col) {
    const std::vector<glm::dvec3>& points = city.segment_points(segment);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const glm::dvec3 a = points[i - 1], z = points[i];
        const glm::dvec2 d(z.x - a.x, z.y - a.y);
        const double len = glm::length(d);
        // The length is taken in plan, so two points one above the other measure 0. Skipping them
        // also keeps the divisions by len below sound.
        if (len < MIN_PIECE) continue;
        const glm::dvec2 mid(0.5 * (a.x + z.x), 0.5 * (a.y + z.y));
        // The rectangle is level, so it takes the higher end: with ends at 10 m and 12 m it lies
        // at 12.35 m and the road's upper end does not cover it.
        b.flat_rect(ribbon_float(mid.x), ribbon_float(mid.y), ribbon_float(d.x / len), ribbon_float(d.y / len), ribbon_float(len), ribbon_float(w), ribbon_float(std::max(a.z, z.z) + LIFT), col);
    }
}

void CityLinesView::rebuild() {
    // Cleared first, so a direct call also settles a rebuild that was still waiting.
    due_.clear();
    ++rebuilds_;
    hops_ = 0;
    stops_ = 0;
    knotwork::TrafficMeshBuffer b;
    if (city_ != nullptr) {
        const City& city = *city_;
        // Null until there is a transit result; the stops then count no riders and keep the base
        // radius.
        const auto* choice = city.walk.transit ? &*city.walk.transit : nullptr;
        const std::map<std::int64_t, CityLines::Load> loads = city.lines.loads(city);
        for (const CityLines::Line& line : city.lines.lines) {
            if (!CityLines::runs(city, line)) continue;
            const auto* plan = city.lines.plan(city, line.id);
            if (plan == nullptr || !plan->ok) continue;
            const auto load = loads.find(line.id);
            const double w = load == loads.end() ? WIDTH : ribbon_width(load->second.load, load->second.capacity);
            const Color col = lines_view_color(line.color);
            for (const auto& hop : plan->hops) {
                for (const knotwork::SegmentId s : hop.segments) ribbon(b, city, s, w, col);
                ++hops_;
            }
        }
        // A second pass over the lines without the checks above, so a line that does not run or
        // has no valid plan still shows its stops.
        for (const CityLines::Line& line : city.lines.lines) {
            const Color col = lines_view_color(line.color);
            for (const knotwork::NodeId stop : line.stops) {
                // A line may still list a node that has left the network; it is skipped before its
                // position and height are asked for.
                if (!city.network.get_node(stop)) continue;
                double riders = 0.0;
                if (choice != nullptr) {
                    if (const auto it = choice->boardings.find(stop); it != choice->boardings.end()) riders = it->second;
                }
                const glm::dvec2 p = city.node_position(stop);
                const float h = ribbon_float(city.node_height(stop) + LIFT + STOP_LIFT);
                const double r = stop_radius(riders);
                b.disc(ribbon_float(p.x), ribbon_float(p.y), ribbon_float(r + STOP_RIM), h, STOP_SIDES, col);
                b.disc(ribbon_float(p.x), ribbon_float(p.y), ribbon_float(r), h + FACE_LIFT, STOP_SIDES, STOP_FACE);
                // Counts discs drawn, not distinct nodes: a node on two lines' lists adds 2.
                ++stops_;
            }
        }
    }
    auto mesh = engine::Mesh::create();
    // With nothing to draw the new mesh stays empty, and setting it still removes the previous
    // drawing.
    if (!b.is_empty()) (void)b.commit_to(*mesh, material_);
    set_mesh(std::move(mesh));
}

}  // namespace quarrow
