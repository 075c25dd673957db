/*
 * Turns a building's key into its meshes and door points. key() packs zone, density and a hashed
 * variant into one number, and the lookups split it again with the same arithmetic. body() and
 * cap() go through level(), which on the first request for a quality has make_level() draw, grade
 * and commit the models of that level, then hands out shared pointers to the kept meshes. Doors
 * come from a fixed table and do not depend on the quality.
 */
#include "app/city/buildings/building_models.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "app/city/buildings/commercial_models.hpp"
#include "app/city/buildings/industrial_models.hpp"
#include "app/city/buildings/residential_models.hpp"
#include "app/city/city.hpp"
#include "app/city/view/city_look.hpp"

namespace quarrow {

namespace {

using knotwork::TrafficMeshBuffer;

BuildingModels::Quality g_quality = BuildingModels::MEDIUM;

// Door points by key: per zone and density, variants 0 to 5.
struct DoorRow {
    // Each variant has its own list because a model can have several doors, such as the terrace
    // with four.
    std::array<std::vector<glm::vec2>, BuildingModels::VARIANTS> variants;
};

// Rows must stay in the order of k / VARIANTS, which is (zone - 1) * 3 + density, and the lists
// inside a row in variant order. Key 28, for instance, reads row 4 and variant 4: commercial
// MEDIUM with its door at (-0.36, 0.5).
const std::array<DoorRow, 9>& door_table() {
    static const std::array<DoorRow, 9> rows{{
        // residential LOW
        {{{{{-0.18f, 0.5f}}, {{0.0f, 0.5f}}, {{0.39f, 0.5f}}, {{0.05f, 0.5f}}, {{-0.14f, 0.5f}},
           {{0.33f, 0.25f}}}}},
        // residential MEDIUM: the terrace's four houses, then one door each
        {{{{{-0.425f, 0.5f}, {-0.175f, 0.5f}, {0.075f, 0.5f}, {0.325f, 0.5f}}, {{0.0f, 0.5f}},
           {{0.0f, 0.5f}}, {{0.0f, 0.5f}}, {{0.0f, 0.5f}}, {{0.0f, 0.5f}}}}},
        // residential HIGH: the U-plan tower's door at the back of its court
        {{{{{0.0f, 0.5f}}, {{0.0f, 0.5f}}, {{0.0f, 0.5f}}, {{0.0f, 0.0f}}, {{0.0f, 0.5f}},
           {{0.0f, 0.5f}}}}},
        // commercial LOW
        {{{{{0.3f, 0.5f}}, {{0.34f, 0.5f}}, {{0.0f, 0.5f}}, {{0.07f, 0.5f}}, {{-0.3f, 0.5f}},
           {{0.19f, 0.5f}}}}},
        // commercial MEDIUM
        {{{{{0.36f, 0.5f}}, {{0.0f, 0.5f}}, {{0.0f, 0.5f}}, {{0.04f, 0.5f}}, {{-0.36f, 0.5f}},
           {{0.0f, 0.5f}}}}},
        // commercial HIGH
        {{{{{0.0f, 0.5f}}, {{0.0f, 0.5f}}, {{0.0f, 0.5f}}, {{0.0f, 0.5f}}, {{0.0f, 0.5f}},
           {{0.0f, 0.5f}}}}},
        // industrial LOW
        {{{{{0.435f, 0.5f}}, {{-0.125f, 0.5f}}, {{0.0f, 0.06f}}, {{-0.37f, 0.5f}},
           {{-0.26f, 0.0f}, {0.14f, 0.0f}}, {{0.36f, 0.5f}}}}},
        // industrial MEDIUM
        {{{{{0.0f, 0.5f}}, {{-0.02f, 0.5f}}, {{-0.25f, 0.5f}, {0.25f, 0.5f}}, {{0.39f, 0.12f}},
           {{0.0f, 0.5f}}, {{-0.005f, 0.5f}}}}},
        // industrial HIGH
        {{{{{0.0f, 0.5f}}, {{0.0f, 0.5f}}, {{-0.35f, -0.1f}}, {{0.33f, 0.5f}}, {{0.0f, -0.16f}},
           {{-0.25f, 0.0f}}}}},
    }};
    return rows;
}

using Level = BuildingModels::LevelMeshes;

// The meshes of each level, made once and kept.
std::array<std::unique_ptr<Level>, BuildingModels::QUALITIES>& levels() {
    // A null slot means that level has not been requested yet; levels_made() counts the others.
    static std::array<std::unique_ptr<Level>, BuildingModels::QUALITIES> made;
    return made;
}

std::shared_ptr<const engine::Mesh> committed(const TrafficMeshBuffer& buffer) {
    auto mesh = engine::Mesh::create();
    buffer.commit_to(*mesh, CityLook::map_lit());
    return mesh;
}

const Level& level(BuildingModels::Quality q) {
    // Clamping keeps a number cast to Quality inside the array. A filled slot is not replaced, so
    // the returned reference stays good for later requests.
    auto& slot = levels()[static_cast<std::size_t>(BuildingModels::quality_of(q))];
    if (!slot) slot = std::make_unique<Level>(BuildingModels::make_level(q));
    return *slot;
}

}  // namespace

BuildingModels::Quality BuildingModels::quality() { return g_quality; }

void BuildingModels::set_quality(Quality q) { g_quality = quality_of(q); }

BuildingModels::Quality BuildingModels::quality_of(int level) {
    // A level of 7 becomes HIGH and -1 becomes LOW.
    return static_cast<Quality>(std::clamp(level, static_cast<int>(LOW), static_cast<int>(HIGH)));
}

int BuildingModels::variant(int style, std::int64_t id) {
    // Only the low 31 bits of the 64-bit sum survive the mask, so 32-bit
    // unsigned arithmetic (which wraps by definition) gives the same result.
    const std::uint32_t h = (static_cast<std::uint32_t>(id) * 2654435761u +
                             static_cast<std::uint32_t>(style) * 40503u) &
                            0x7FFFFFFFu;
    // The result depends on nothing but id and style, so a building keeps its model between calls.
    // For id 1 and style 0, h is 506952113; shifted by 7 it is 3960563, and the remainder by 6
    // gives variant 5.
    return static_cast<int>((h >> 7) % static_cast<std::uint32_t>(VARIANTS));
}

std::optional<int> BuildingModels::key(int zone, int density, int style, std::int64_t id) {
    // A bad zone is refused while a bad density is clamped. Zone 2, density 1 and variant 4 give
    // ((2 - 1) * 3 + 1) * 6 + 4 = 28.
    if (zone < index(City::RESIDENTIAL) || zone > index(City::INDUSTRIAL)) return std::nullopt;
    const int d = std::clamp(density, 0, 2);
    return ((zone - 1) * 3 + d) * VARIANTS + variant(style, id);
}

std::span<const glm::vec2> BuildingModels::doors(int k) {
    if (!valid_key(k)) return {};
    return door_table()[static_cast<std::size_t>(k / VARIANTS)]
        .variants[static_cast<std::size_t>(variant_of(k))];
}

std::shared_ptr<const engine::Mesh> BuildingModels::body(int k, Quality q) {
    // Checked before level(), so a bad key neither indexes past the list nor sets off the building
    // of a whole level.
    if (!valid_key(k)) return nullptr;
    return level(q).bodies[static_cast<std::size_t>(k)];
}

std::shared_ptr<const engine::Mesh> BuildingModels::cap(int k, Quality q) {
    if (!valid_key(k)) return nullptr;
    return level(q).caps[static_cast<std::size_t>(k)];
}

void BuildingModels::grade(TrafficMeshBuffer& buffer) {
    for (auto& c : buffer.colors) {
        const float grey = knotwork::luminance(c);
        // Each channel moves toward the same grey: with a grey of 0.5, a red of 0.9 becomes 0.5 +
        // 0.72 * 0.4 = 0.788.
        c = knotwork::Color(grey + SATURATION * (c.r - grey), grey + SATURATION * (c.g - grey),
                            grey + SATURATION * (c.b - grey), c.a);
    }
}

void BuildingModels::draw(int k, TrafficMeshBuffer& body, TrafficMeshBuffer& cap, Quality q) {
    if (!valid_key(k)) return;
    const int density = density_of(k);
    const int v = variant_of(k);
    switch (zone_of(k)) {
    case index(City::RESIDENTIAL):
        ResidentialModels::draw(density, v, q, body, cap);
        break;
    case index(City::COMMERCIAL):
        CommercialModels::draw(density, v, q, body, cap);
        break;
    // A valid key has a zone of 1 to 3, so industrial is the one case left here.
    default:
        IndustrialModels::draw(density, v, q, body, cap);
        break;
    }
}

BuildingModels::LevelMeshes BuildingModels::make_level(Quality q) {
    LevelMeshes made;
    made.bodies.reserve(KEYS);
    made.caps.reserve(KEYS);
    for (int k = 0; k < KEYS; ++k) {
        // Fresh buffers for each key, since the drawers add to what they are given and one model
        // must not carry over into the next.
        TrafficMeshBuffer body, cap;
        draw(k, body, cap, q);
        // Grading changes the buffer's colours, so it has to come before the buffer is committed
        // to a mesh.
        grade(body);
        grade(cap);
        made.bodies.push_back(committed(body));
        // An empty cap still takes a place in the list as null; skipping it would shift the later
        // caps away from their keys.
        made.caps.push_back(cap.is_empty() ? nullptr : committed(cap));
    }
    return made;
}

int BuildingModels::levels_made() {
    return static_cast<int>(std::count_if(levels().begin(), levels().end(),
                                          [](const auto& l) { return l != nullptr; }));
}

}  // namespace quarrow
