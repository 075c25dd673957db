/*
 * Turns a view distance into a fog share in steps: a linear ramp, the curve, then the density.
 */
#include "engine/scene/environment.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

float Environment::fog_amount(float d) const {
    if (!fog_enabled) return 0.0f;
    const float span = fog_depth_end - fog_depth_begin;
    // From 180 to 420, distance 300 gives 0.5. An empty or reversed range becomes a hard step at
    // the begin distance, which avoids dividing by zero.
    float t = span > 0.0f ? (d - fog_depth_begin) / span : (d >= fog_depth_begin ? 1.0f : 0.0f);
    t = std::clamp(t, 0.0f, 1.0f);
    if (fog_curve > 0.0f && fog_curve != 1.0f) t = std::pow(t, fog_curve);
    return std::clamp(fog_density * t, 0.0f, 1.0f);
}

}  // namespace engine
