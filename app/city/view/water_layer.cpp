/*
 * Turns the water state of a city into one see-through mesh of road strips, pipes, rings and
 * discs. City signals only set out_of_date_; process() acts on it while the node is visible, and a
 * mode switch rebuilds at once through modes_changed(). Both end in rebuild(), which swaps the
 * mesh and resets the flag and the timer together. build() does the drawing itself from its
 * arguments alone, placing everything relative to the ground and draping it at the end.
 */
#include "app/city/view/water_layer.hpp"

#include <array>
#include <span>

#include "app/city/city.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "app/utilities/city_water.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/mesh.hpp"
#include "knotwork/render/traffic_palette.hpp"

namespace quarrow {

namespace {

// A plan line as drawn: cut into pieces of at most the drape step on a
// hilly map, so that it follows the ground; as it is on a flat one.
void water_strip(WaterLayer::Buffer& b, const City& city, std::span<const glm::dvec2> line, double width, double h,
                 const WaterLayer::Color& col) {
    if (city.terrain.flat()) {
        CityRoadMesh::strip(b, line, width, h, col);
    } else {
        CityRoadMesh::strip(b, CityTerrain::densify(line, CityRoadMesh::DRAPE_STEP), width, h, col);
    }
}

}  // namespace

WaterLayer::WaterLayer() : engine::MeshInstance("WaterLayer") {
    cast_shadow = engine::ShadowCasting::Off;
    set_visible(false);
}

void WaterLayer::bind(City& city) {
    city_ = &city;
    links_.clear();
    for (engine::Signal<>* s : {&city.changed, &city.buildings_changed, &city.terrain_changed,
                                &city.utilities.facilities_changed}) {
        // Only a flag is set, so several changes between two process() calls cost one rebuild, and
        // a hidden layer does no work for them.
        links_.push_back(s->connect_scoped([this] { out_of_date_ = true; }));
    }
    out_of_date_ = true;
    // The water view and the pipes, built when first shown.
    if (engine::SceneTree* t = tree()) t->prepare_draw(material(), {}, false);
}

engine::Material WaterLayer::material() { return knotwork::TrafficPalette::see_through(1.0f, 3); }

void WaterLayer::show_view(bool on) {
    view_on_ = on;
    modes_changed();
}

void WaterLayer::show_pipes(bool on) {
    pipes_on_ = on;
    modes_changed();
}

void WaterLayer::modes_changed() {
    set_visible(view_on_ || pipes_on_);
    // Set even when the node gets hidden or was up to date, because the two modes draw different
    // contents from the same city.
    out_of_date_ = true;
    if (visible()) rebuild();
}

void WaterLayer::process(double delta) {
    if (!visible()) return;
    since_ += delta;
    // The timer counts for the full view only; the pipes alone are redrawn just when something
    // marked them out of date.
    if (out_of_date_ || (view_on_ && since_ >= REFRESH)) rebuild();
}

void WaterLayer::rebuild() {
    auto mesh = engine::Mesh::create();
    if (city_ != nullptr) (void)build(*city_, view_on_).commit_to(*mesh, material());
    set_mesh(std::move(mesh));
    out_of_date_ = false;
    since_ = 0.0;
    ++rebuilds_;
}

WaterLayer::Buffer WaterLayer::build(City& city, bool view) {
    Buffer b;
    CityWater& water = city.water;
    // Has to come before the wet segments, joined facilities and served bits are read. Those reads
    // all sit under view, so the pipes alone skip the recompute.
    if (view && water.stale()) water.recompute(city);
    const auto h = static_cast<float>(H);
    if (view) {
        for (const knotwork::SegmentId id : city.segment_ids()) {
            water_strip(b, city, city.segment_line(id), ROAD_WIDTH, H, water.wet_segments().contains(id) ? WET : DRY);
        }
    }
    for (std::size_t k = 0; k < water.pipe_count(); ++k) {
        const std::array<glm::dvec2, 2> line = water.pipe_line(k);
        // Slightly above the road strips, with the rings higher still, so that overlapping pieces
        // do not lie in the same plane and flicker.
        water_strip(b, city, line, PIPE_WIDTH, H + 0.01, PIPE);
    }
    if (view) {
        for (std::size_t r = 0; r < water.facility_count(); ++r) {
            // Not being joined outranks the kind: a pump or an outflow without a connection is
            // drawn in ALONE.
            const Color& col = !water.joined(r) ? ALONE : water.kind[r] == CityWater::Kind::PUMP ? PUMP : OUTFLOW;
            b.annulus(static_cast<float>(water.pos[r].x), static_cast<float>(water.pos[r].y),
                      static_cast<float>(RING_INNER), static_cast<float>(RING_OUTER), h + 0.02f, RING_SIDES, col);
        }
        const bool water_needed = CityWater::required(city, Utility::WATER);
        const bool sewage_needed = CityWater::required(city, Utility::SEWAGE);
        const CityBuildings& buildings = city.buildings;
        // When the city requires neither service the count is 0 and no building is looked up.
        const std::size_t discs = water_needed || sewage_needed ? buildings.count() : 0;
        for (std::size_t r = 0; r < discs; ++r) {
            const std::uint8_t bits = water.served_bits(buildings.ids[r]);
            const Color* col = nullptr;
            // Water is tested first, so a building lacking both gets the NO_WATER disc only. A
            // service that is not yet required is never shown as lacking.
            if (water_needed && (bits & CityWater::HAS_WATER) == 0) {
                col = &NO_WATER;
            } else if (sewage_needed && (bits & CityWater::HAS_SEWAGE) == 0) {
                col = &NO_SEWAGE;
            }
            if (col == nullptr) continue;
            // Measured from the ground like the rest: a building 12 m high gets its disc at 13 m,
            // before draping.
            b.disc(static_cast<float>(buildings.centre[r].x), static_cast<float>(buildings.centre[r].y),
                   static_cast<float>(DISC_RADIUS), static_cast<float>(buildings.height[r] + DISC_RISE), DISC_SIDES,
                   *col);
        }
    }
    // Comes last because it works on what the buffer already holds; pieces added after it would
    // miss the terrain's height.
    CityTerrainMesh::drape(b, &city.terrain);
    return b;
}

}  // namespace quarrow
