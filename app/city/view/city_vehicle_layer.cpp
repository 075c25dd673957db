/*
 * Puts the base layer's vehicle, shadow and siren records at the right height before they are
 * drawn. update_from_state() keeps the state and alpha, which apply() needs to blend heights that
 * the records do not carry. apply() then edits the buffers in place and passes the counts on to
 * the base. The cull boxes are separate: fit_cull_box() must run again whenever the terrain
 * pointer or its heights change.
 */
#include "app/city/view/city_vehicle_layer.hpp"

#include <algorithm>
#include <cmath>

#include "app/city/city_terrain.hpp"
#include "app/city/roads/road_profile.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "engine/scene/aabb.hpp"
#include "knotwork/render/traffic_palette.hpp"

namespace quarrow {

namespace {

using Layer = knotwork::TrafficVehicleLayer;

// A record starts with three rows of four floats, and the position is the last float of each row.
constexpr std::size_t X = 3, H = 7, Z = 11;  // offsets in a record
constexpr double CULL_BELOW = -20.0;         // the box's least bottom and top on flat ground
constexpr double CULL_ABOVE = 140.0;
constexpr double CULL_ROOM = 20.0;           // m kept past the tallest vehicle on the highest deck

// Records of a buffer: at most count, and no more than it holds.
std::size_t records(const std::vector<float>& buf, std::size_t stride, int count) {
    return std::min(buf.size() / stride, static_cast<std::size_t>(std::max(count, 0)));
}

}  // namespace

CityVehicleLayer::CityVehicleLayer() : knotwork::TrafficVehicleLayer("Vehicles") { fit_cull_box(); }

// One box spans the whole map, so it need not follow the vehicles. Without terrain, as in the
// constructor, the ground counts as 0.
void CityVehicleLayer::fit_cull_box() {
    double low = 0.0, high = 0.0;
    // An empty cache must be ruled out, since its smallest and largest elements could not be read.
    if (terrain != nullptr && !terrain->flat() && !terrain->height_cache().empty()) {
        const auto [lo, hi] = std::minmax_element(terrain->height_cache().begin(), terrain->height_cache().end());
        low = *lo;
        high = *hi;
    }
    float tallest = 0.0f;
    for (const KindInfo& k : KINDS) tallest = std::max(tallest, k.height);
    // The lowest ground may have a tunnel beneath it and the highest a deck above, so both levels
    // widen the range.
    const double bottom = std::min(CULL_BELOW, low + RoadTypes::level_height(RoadLevel::TUNNEL) - CULL_ROOM);
    const double top = std::max(CULL_ABOVE, high + RoadTypes::level_height(RoadLevel::HIGH) + tallest + CULL_ROOM);
    const auto h = static_cast<float>(CityTerrain::HALF);
    const engine::Aabb box{{-h, static_cast<float>(bottom), -h}, {h, static_cast<float>(top), h}};
    for (int k = 0; k < static_cast<int>(KINDS.size()); ++k) kind_mesh(k)->custom_aabb = box;
    shadow_mesh()->custom_aabb = box;
    siren_mesh()->custom_aabb = box;
}

void CityVehicleLayer::update_from_state(const State& state, double alpha) {
    // Stored before the base runs, so that apply() does not work with the previous state's
    // heights.
    state_ = state;
    alpha_ = alpha;
    Layer::update_from_state(state, alpha);
}

void CityVehicleLayer::apply(std::span<const int> counts, int shadows, int sirens) {
    heights_.clear();
    if (terrain == nullptr) {
        Layer::apply(counts, shadows, sirens);
        return;
    }
    const bool hilly = !terrain->flat();
    const auto n = static_cast<std::size_t>(std::max(shadows, 0));
    // Shadows stand for the vehicles one to one, so the state's arrays can be matched to records
    // by index only when their sizes equal the shadow count.
    const bool has_heights =
        state_.heights.size() == n && state_.previous_heights.size() == n && state_.kinds.size() == n;
    if (!hilly && !has_heights) {
        Layer::apply(counts, shadows, sirens);
        return;
    }
    const double lift = hilly ? CityTerrainMesh::DRAPE_LIFT : 0.0;
    // World z is minus plan y, hence the sign.
    const auto ground_at = [&](const float* r) { return terrain->height_at(r[X], -r[Z]); };
    const std::size_t color = STRIDE_COLOR, plain = STRIDE_PLAIN;

    if (!has_heights) {
        for (std::size_t k = 0; k < buffers_.size(); ++k) {
            auto& buf = buffers_[k];
            const int count = k < counts.size() ? counts[k] : 0;
            for (std::size_t r = 0; r < records(buf, color, count); ++r) {
                float* rec = &buf[r * color];
                rec[H] = static_cast<float>(ground_at(rec) + lift);
            }
        }
        for (std::size_t r = 0; r < records(shadow_buffer_, plain, shadows); ++r) {
            float* rec = &shadow_buffer_[r * plain];
            rec[H] = static_cast<float>(ground_at(rec) + lift + SHADOW_H);
        }
        for (std::size_t r = 0; r < records(siren_buffer_, color, sirens); ++r) {
            float* rec = &siren_buffer_[r * color];
            // Added, not set as for the vehicles: the record already holds the siren's height
            // above its vehicle.
            rec[H] += static_cast<float>(ground_at(rec) + lift);
        }
        Layer::apply(counts, shadows, sirens);
        return;
    }

    // Each vehicle's height: its own off the ground (a deck, a tunnel), else the ground's.
    const std::size_t drawn = records(shadow_buffer_, plain, shadows);
    heights_.resize(drawn);
    for (std::size_t i = 0; i < drawn; ++i) {
        float* shadow = &shadow_buffer_[i * plain];
        const double ground =
            hilly ? terrain->height_at(shadow[X] - SHADOW_OFFSET.x, -shadow[Z] - SHADOW_OFFSET.y) : 0.0;
        // From 2 m to 4 m at alpha 0.25 this gives 2.5 m.
        const double z = state_.previous_heights[i] + (state_.heights[i] - state_.previous_heights[i]) * alpha_;
        // Close to the ground the terrain's height wins, so the vehicle follows the surface; the
        // absolute difference lets tunnels keep their own height as decks do.
        const double h = (std::abs(z - ground) > RoadProfile::GRADE_CLEAR ? z : ground) + lift;
        heights_[i] = static_cast<float>(h);
        shadow[H] = static_cast<float>(h + SHADOW_H);
    }
    // The kinds' instances in state order, each kind within its own count.
    std::array<std::size_t, knotwork::VehicleKind::COUNT> written{};
    std::size_t siren = 0;
    const std::size_t siren_records = records(siren_buffer_, color, sirens);
    for (std::size_t i = 0; i < drawn; ++i) {
        const auto k = static_cast<std::size_t>(kind_index(state_.kinds[i]));
        const int count = k < counts.size() ? counts[k] : 0;
        // For kinds A, B, A, heights 0 and 2 go to A's records 0 and 1, and height 1 to B's record
        // 0. The check keeps a kind with more vehicles than records from writing past them.
        if (written[k] < records(buffers_[k], color, count)) buffers_[k][written[k] * color + H] = heights_[i];
        ++written[k];
        // Siren records follow the emergency vehicles in state order, so a running index pairs
        // them.
        if (knotwork::TrafficPalette::is_emergency(KINDS[k].code) && siren < siren_records) {
            siren_buffer_[siren * color + H] += heights_[i];
            ++siren;
        }
    }
    // Comes last, once the buffers hold their final heights.
    Layer::apply(counts, shadows, sirens);
}

}  // namespace quarrow
