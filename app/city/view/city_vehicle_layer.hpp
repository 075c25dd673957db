#pragma once
#include <span>

#include "knotwork/render/traffic_vehicle_layer.hpp"

namespace quarrow {

class CityTerrain;

// The drawn vehicles standing on the city's ground: on a hilly map every
// vehicle sits on the terrain (lifted as the roads are); a vehicle more than
// GRADE_CLEAR off the ground, on a bridge or in a tunnel, is drawn at its own
// height from the state. Its shadow follows it and an emergency vehicle's
// siren rides on its roof. Main thread only.
class CityVehicleLayer : public knotwork::TrafficVehicleLayer {
public:
    CityVehicleLayer();

    // The ground the vehicles stand on; null draws them as the package does.
    const CityTerrain* terrain = nullptr;

    void update_from_state(const State& state, double alpha) override;

    // The culling box of every child: the whole map across, and from below
    // the deepest tunnel under the lowest ground to above the highest deck
    // over the highest ground, so no vehicle anywhere is culled.
    void fit_cull_box();

    // The heights the last frame drew, in state order (none while the package's own).
    std::span<const float> drawn_heights() const { return heights_; }

protected:
    void apply(std::span<const int> counts, int shadows, int sirens) override;

private:
    State state_;
    double alpha_ = 1.0;
    std::vector<float> heights_;
};

}  // namespace quarrow
