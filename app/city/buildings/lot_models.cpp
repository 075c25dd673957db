/*
 * Builds and caches the lot meshes per graphics level and hands each key to the drawer of its
 * zone. A request for one mesh goes through the level cache, which on a first miss draws every key
 * of that level into a fresh buffer and commits the ones that got triangles. The rest looks up
 * setbacks and spans by zone and density and works a plot's centre back from its building.
 */
#include "app/city/buildings/lot_models.hpp"

#include <algorithm>
#include <vector>

#include "app/city/buildings/commercial_lots.hpp"
#include "app/city/buildings/industrial_lots.hpp"
#include "app/city/buildings/residential_lots.hpp"
#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/view/city_look.hpp"

namespace quarrow {

namespace {

using knotwork::TrafficMeshBuffer;

using LotList = LotModels::LevelLots;

std::array<std::unique_ptr<LotList>, BuildingModels::QUALITIES>& lot_levels() {
    static std::array<std::unique_ptr<LotList>, BuildingModels::QUALITIES> made;
    return made;
}

const LotList& lots_of(BuildingModels::Quality q) {
    // The level picks the slot, and a filled slot is never rebuilt, so keys without a lot stay
    // null and are not drawn again.
    auto& slot = lot_levels()[static_cast<std::size_t>(BuildingModels::quality_of(q))];
    if (!slot) slot = std::make_unique<LotList>(LotModels::make_level(q));
    return *slot;
}

std::size_t zone_row(int zone) { return static_cast<std::size_t>(std::clamp(zone, 0, 3)); }
std::size_t density_column(int density) { return static_cast<std::size_t>(std::clamp(density, 0, 2)); }

}  // namespace

double LotModels::yard(int zone, int density) { return YARD[zone_row(zone)][density_column(density)]; }

const LotModels::Span& LotModels::span(int zone, int density) {
    return SPAN[zone_row(zone)][density_column(density)];
}

std::shared_ptr<const engine::Mesh> LotModels::lot(int k, Quality q) {
    if (!BuildingModels::valid_key(k)) return nullptr;
    return lots_of(q)[static_cast<std::size_t>(k)];
}

void LotModels::draw(int k, TrafficMeshBuffer& buffer, Quality q) {
    if (!BuildingModels::valid_key(k) || BuildingModels::quality_of(q) == BuildingModels::LOW) return;
    const int zone = BuildingModels::zone_of(k);
    const int d = BuildingModels::density_of(k);
    const int v = BuildingModels::variant_of(k);
    switch (zone) {
    case index(City::RESIDENTIAL):
        ResidentialLots::draw(d, v, q, span(zone, d), buffer);
        break;
    case index(City::COMMERCIAL):
        CommercialLots::draw(d, v, q, span(zone, d), buffer);
        break;
    default:
        IndustrialLots::draw(d, v, q, span(zone, d), buffer);
        break;
    }
}

LotModels::LevelLots LotModels::make_level(Quality q) {
    LevelLots made;
    made.reserve(BuildingModels::KEYS);
    for (int k = 0; k < BuildingModels::KEYS; ++k) {
        TrafficMeshBuffer buffer;
        draw(k, buffer, q);
        // A null entry keeps the vector index equal to the key; leaving it out would shift each
        // later mesh.
        if (buffer.is_empty()) {
            made.push_back(nullptr);
            continue;
        }
        auto mesh = engine::Mesh::create();
        buffer.commit_to(*mesh, CityLook::map_lit());
        made.push_back(std::move(mesh));
    }
    return made;
}

glm::dvec2 LotModels::plot_centre(glm::dvec2 c, glm::dvec2 f, glm::dvec2 sz, int zone,
                                  int density) {
    // Undoes the growth step: with a setback of 2.5 m and a building 8 m deep, 9 - 2.5 - 4 puts
    // the plot's centre 2.5 m behind the building's, away from the road.
    return c - f * (CityPlots::DEPTH / 2.0 - yard(zone, density) - sz.y / 2.0);
}

}  // namespace quarrow
