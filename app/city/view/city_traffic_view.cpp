/*
 * Feeds two child nodes from the bound flows: refresh() hands the live vehicles to the vehicle
 * layer, and rebuild_overlay() turns congestion levels or the vehicle mix into one see-through
 * mesh. The constructor makes both children, so they exist before bind() runs; until then
 * refresh() does nothing and the overlay comes out empty. Signals from the flows, roads and
 * terrain end in mark(), which queues a rebuild only while the overlay is shown.
 */
#include "app/city/view/city_traffic_view.hpp"

#include <algorithm>

#include "app/city/city.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/mesh.hpp"
#include "knotwork/render/traffic_palette.hpp"

namespace quarrow {

namespace {

// The segment's plan line, cut every DRAPE_STEP when it is to follow hills or a profile.
std::vector<glm::dvec2> overlay_line(const City& city, knotwork::SegmentId id, bool fine) {
    const std::vector<glm::dvec2>& line = city.segment_line(id);
    if (!fine) return line;
    return CityTerrain::densify(line, CityRoadMesh::DRAPE_STEP);
}

// Instances an instanced mesh draws (a visible count of -1 draws them all).
int shown(const engine::InstancedMesh& m) {
    return m.visible_instance_count() < 0 ? m.instance_count() : m.visible_instance_count();
}

}  // namespace

CityTrafficView::CityTrafficView() : engine::Node3D("Traffic"), material_(knotwork::TrafficPalette::see_through(OVERLAY_ALPHA, OVERLAY_ORDER)) {
    auto layer = std::make_unique<CityVehicleLayer>();
    layer->set_position({0.0f, static_cast<float>(CityRoadMesh::H_ROAD), 0.0f});
    vehicles_ = add_child(std::move(layer));
    auto overlay = std::make_unique<engine::MeshInstance>("Congestion");
    overlay->cast_shadow = engine::ShadowCasting::Off;
    overlay->set_visible(false);
    overlay->set_mesh(engine::Mesh::create());
    overlay_ = add_child(std::move(overlay));
}

// Keeps a plain pointer, so the flows must outlive this view or be replaced by another bind(). Old
// links go first, or the view would keep listening to the earlier city.
void CityTrafficView::bind(CityFlows& flows) {
    flows_ = &flows;
    links_.clear();
    City& city = flows.city;
    links_.push_back(city.terrain_changed.connect_scoped([this] { follow_terrain(); }));
    links_.push_back(flows.flows_changed.connect_scoped([this] { mark(); }));
    links_.push_back(city.changed.connect_scoped([this] { mark(); }));
    // The congestion overlay, made when it is first turned on.
    if (engine::SceneTree* t = tree()) t->prepare_draw(material_, {}, false);
    follow_terrain();
}

void CityTrafficView::follow_terrain() {
    // Set before fit_cull_box(), which reads this pointer to size the boxes.
    vehicles_->terrain = flows_ ? &flows_->city.terrain : nullptr;
    vehicles_->fit_cull_box();
    mark();
}

void CityTrafficView::mark() {
    if (overlay_->visible()) due_.mark();
}

// Ids in a row land 7 apart, and 251 of them in a row all differ because 7 and 251 share no
// factor. Taking the remainder first keeps the product from overflowing. Id 40 gives 280 mod 251 =
// 29; id -1 gives -7, which wraps to 244.
std::uint8_t CityTrafficView::paint_of(std::int64_t id) {
    const std::int64_t r = ((id % PAINTS) * 7) % PAINTS;
    return static_cast<std::uint8_t>(r < 0 ? r + PAINTS : r);
}

CityTrafficView::State CityTrafficView::layer_state(const knotwork::CityTraffic::VehicleState& s, int cap) {
    State out;
    // A negative cap becomes 0 before the cast, which would otherwise turn it into a huge count.
    const std::size_t n = std::min({s.ids.size(), s.positions.size(), s.kinds.size(),
                                    static_cast<std::size_t>(std::max(cap, 0))});
    out.kinds.assign(s.kinds.begin(), s.kinds.begin() + static_cast<std::ptrdiff_t>(n));
    out.paints.reserve(n);
    out.positions.reserve(n);
    out.previous_positions.reserve(n);
    out.headings.reserve(n);
    out.previous_headings.reserve(n);
    out.heights.reserve(n);
    out.previous_heights.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec3 p = s.positions[i];
        // A vehicle without a previous position gets its current one, so blending leaves it
        // standing instead of sliding in from elsewhere.
        const glm::dvec3 pp = i < s.previous_positions.size() ? s.previous_positions[i] : p;
        const float h = i < s.headings.size() ? s.headings[i] : 0.0f;
        out.paints.push_back(paint_of(s.ids[i]));
        out.positions.emplace_back(p.x, p.y);
        out.previous_positions.emplace_back(pp.x, pp.y);
        out.headings.push_back(h);
        out.previous_headings.push_back(i < s.previous_headings.size() ? s.previous_headings[i] : h);
        out.heights.push_back(static_cast<float>(p.z));
        out.previous_heights.push_back(static_cast<float>(pp.z));
    }
    return out;
}

void CityTrafficView::refresh() {
    if (flows_ == nullptr) return;
    const double alpha = flows_->traffic ? flows_->traffic->get_interpolation() : 1.0;
    vehicles_->update_from_state(layer_state(flows_->state, flows_->max_vehicles), alpha);
}

// Marks are dropped while hidden, so showing must rebuild at once from current data. Hiding
// cancels a queued rebuild.
void CityTrafficView::set_congestion_visible(bool on) {
    overlay_->set_visible(on);
    if (on) {
        rebuild_overlay();
    } else {
        due_.clear();
    }
}

bool CityTrafficView::congestion_visible() const { return overlay_->visible(); }

void CityTrafficView::set_mode(Mode m) {
    if (m == mode_) return;
    mode_ = m;
    if (overlay_->visible()) rebuild_overlay();
}

void CityTrafficView::rebuild_overlay() {
    // This rebuild answers any queued mark, so the deferred one need not repeat it.
    due_.clear();
    ++rebuilds_;
    Buffer b;
    if (flows_ != nullptr) {
        const City& city = flows_->city;
        b = mode_ == CONGESTION ? overlay(city, flows_->levels()) : vehicle_overlay(city, flows_->vehicle_mix());
    }
    auto mesh = engine::Mesh::create();
    // With nothing to draw, the fresh empty mesh still replaces the old one, so stale roads
    // disappear.
    if (!b.is_empty()) (void)b.commit_to(*mesh, material_);
    overlay_->set_mesh(std::move(mesh));
}

CityTrafficView::Buffer CityTrafficView::overlay(const City& city, const std::map<knotwork::SegmentId, int>& levels) {
    Buffer b;
    const bool hilly = !city.terrain.flat();
    for (const auto& [id, level] : levels) {
        if (city.segment_line(id).size() < 2) continue;
        const bool separated = city.segment_separated(id);
        const std::vector<glm::dvec2> line = overlay_line(city, id, hilly || separated);
        const Color& col = LEVEL_COLORS[static_cast<std::size_t>(std::clamp(level, 0, 3))];
        // The first vertex of this road's strip, so that raising it leaves the roads already in
        // the buffer alone.
        const std::size_t from = b.vertices.size();
        CityRoadMesh::strip(b, line, city.segment_width(id) - NARROWER, H_OVERLAY, col);
        if (separated) CityRoadMesh::raise_along(b, city.segment_points(id), city.terrain, from);
    }
    CityTerrainMesh::drape(b, &city.terrain);
    return b;
}

CityTrafficView::Buffer CityTrafficView::vehicle_overlay(const City& city,
                                                         const std::map<knotwork::SegmentId, CityFlows::Mix>& mix) {
    Buffer b;
    const bool hilly = !city.terrain.flat();
    for (const auto& [id, m] : mix) {
        if (city.segment_line(id).size() < 2) continue;
        const std::vector<glm::dvec2> line = overlay_line(city, id, hilly);
        const double ratio = std::clamp(m.ratio, 0.0, 1.0);
        // On a 10 m road the full strip is 9.4 m: ratio 0 gives 2.82 m, 0.5 gives 6.11 m and 1
        // gives all 9.4 m.
        const double w = (city.segment_width(id) - NARROWER) * (MIN_SHARE + (1.0 - MIN_SHARE) * ratio);
        CityRoadMesh::strip(b, line, w, H_OVERLAY, CAR_COLOR);
        // A 6.11 m strip with a lorry share of 0.05 would give 0.31 m, so TRUCK_MIN widens it to
        // 0.6 m.
        if (m.truck_share > 0.0) CityRoadMesh::strip(b, line, std::max(TRUCK_MIN, w * m.truck_share), H_TRUCKS, TRUCK_COLOR);
    }
    CityTerrainMesh::drape(b, &city.terrain);
    return b;
}

int CityTrafficView::vehicle_instances() const {
    int n = 0;
    for (int k = 0; k < static_cast<int>(CityVehicleLayer::KINDS.size()); ++k) {
        n += shown(*vehicles_->kind_mesh(k));
    }
    return n + shown(*vehicles_->siren_mesh());
}

std::size_t CityTrafficView::overlay_triangles() const { return overlay_->mesh() ? overlay_->mesh()->triangle_count() : 0; }

}  // namespace quarrow
