/*
 * Turns flows into times, each with its slope by the flow, and flows into capacities. For a
 * junction movement the order is capacity first, from the flow it yields to, and then delay with
 * that capacity, which sums the uniform and overflow parts. One rounded minimum serves both
 * throughput and the uniform delay, so neither has a kink at capacity. Nothing is kept between
 * calls.
 */
#include "knotwork/junction_delay.hpp"

#include <algorithm>
#include <cmath>

namespace knotwork {

namespace {

using Kind = AssignmentNetwork::TurnKind;

// min(1, x) with the corner rounded over 1 - w .. 1 + w (continuous slope).
constexpr double ROUND = 0.1;

// The parabola meets both straight parts in value and slope. At x = 1, u is 0.1, the slope 0.5 and
// the result 0.975; at x = 1.1 they reach 0 and 1.
double soft_min_one(double x, double& slope) {
    if (x <= 1.0 - ROUND) {
        slope = 1.0;
        return x;
    }
    if (x >= 1.0 + ROUND) {
        slope = 0.0;
        return 1.0;
    }
    const double u = x - (1.0 - ROUND);
    slope = 1.0 - u / (2.0 * ROUND);
    return x - u * u / (4.0 * ROUND);
}

// Queue terms of the overflow delay: signals (k = 0.5, I = 1) and unsignalised
// entries.
constexpr double SIGNAL_QUEUE = 4.0;
constexpr double YIELD_QUEUE = 8.0;

}  // namespace

// One power serves both results: p times x is x^beta for the time, and beta times p its
// derivative. With alpha 0.15, beta 4 and volume equal to capacity, the time is 1.15 t0 and the
// slope 0.6 t0 / capacity.
JunctionDelay::Cost JunctionDelay::bpr(double t0, double alpha, double beta, double capacity, double volume) {
    const double x = std::max(volume, 0.0) / capacity;
    double p;  // x^(beta - 1)
    if (beta == 4.0) {
        p = x * x * x;
    } else if (beta == 1.0) {
        p = 1.0;
    } else {
        p = std::pow(x, beta - 1.0);
    }
    return {t0 * (1.0 + alpha * p * x), t0 * alpha * beta * p / capacity};
}

double JunctionDelay::capacity(const AssignmentNetwork::TurnModel& model, double conflicting) {
    const double v = std::max(conflicting, 0.0);
    double per_lane = 0.0;
    switch (model.kind) {
        case Kind::FREE:
            return 1e9;
        case Kind::SIGNAL:
            per_lane = model.saturation * model.green / model.cycle;
            break;
        case Kind::GIVE_WAY: {
            const double q = v / 3600.0;  // vehicles a second
            // With no conflicting flow the formula below is 0 / 0, so its limit is used: a
            // follow-up time of 3.3 s gives about 1091 an hour.
            if (q * model.follow_up < 1e-9) {
                per_lane = 3600.0 / model.follow_up;
            } else {
                // expm1 keeps the digits that 1 - exp(...) would lose at small flows.
                per_lane = v * std::exp(-q * model.critical_gap) / (-std::expm1(-q * model.follow_up));
            }
            break;
        }
        case Kind::ROUNDABOUT: {
            const double fall = model.lanes > 1.0 ? ROUNDABOUT_FALL_MULTI_LANE : ROUNDABOUT_FALL_ONE_LANE;
            per_lane = ROUNDABOUT_INTERCEPT * std::exp(-fall * v);
            break;
        }
    }
    return std::max(per_lane * model.lanes, MIN_CAPACITY);
}

double JunctionDelay::throughput(double demand, double capacity) {
    double slope = 0.0;
    return capacity * soft_min_one(std::max(demand, 0.0) / capacity, slope);
}

JunctionDelay::Cost JunctionDelay::uniform_delay(double cycle, double green, double x) {
    const double lambda = std::clamp(green / cycle, 0.0, 1.0);
    double xs_slope = 0.0;
    const double xs = soft_min_one(std::max(x, 0.0), xs_slope);
    const double top = 0.5 * cycle * (1.0 - lambda) * (1.0 - lambda);
    const double bottom = 1.0 - lambda * xs;
    // Top and bottom both vanish here, so dividing would give NaN.
    if (bottom <= 1e-12) return {0.0, 0.0};  // green all the time
    return {top / bottom, top * lambda * xs_slope / (bottom * bottom)};
}

// At capacity 900, volume 900 and a queue term of 4, k is 0.0178, root 0.133 and the time 30 s. A
// positive k keeps root above zero at x = 1, where the slope divides by it.
JunctionDelay::Cost JunctionDelay::overflow_delay(double capacity, double volume, double queue_term) {
    const double x = std::max(volume, 0.0) / capacity;
    const double k = queue_term / (capacity * PERIOD_HOURS);
    const double root = std::sqrt((x - 1.0) * (x - 1.0) + k * x);
    const double scale = 900.0 * PERIOD_HOURS;
    const double dx = 1.0 + ((x - 1.0) + 0.5 * k) / root;
    return {scale * ((x - 1.0) + root), scale * dx / capacity};
}

JunctionDelay::Cost JunctionDelay::delay(const AssignmentNetwork::TurnModel& model, double capacity, double volume) {
    Cost c;
    switch (model.kind) {
        case Kind::FREE:
            break;
        case Kind::SIGNAL: {
            const Cost u = uniform_delay(model.cycle, model.green, std::max(volume, 0.0) / capacity);
            const Cost o = overflow_delay(capacity, volume, SIGNAL_QUEUE);
            // The uniform slope is per unit of x, so it is divided by capacity to match the
            // overflow slope.
            c = {u.time + o.time, u.slope / capacity + o.slope};
            break;
        }
        case Kind::GIVE_WAY:
        case Kind::ROUNDABOUT: {
            const Cost o = overflow_delay(capacity, volume, YIELD_QUEUE);
            c = {3600.0 / capacity + o.time + GEOMETRIC_DELAY, o.slope};
            break;
        }
    }
    c.time += model.extra_delay;
    return c;
}

}  // namespace knotwork
