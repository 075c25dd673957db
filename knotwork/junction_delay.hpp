#pragma once
#include "knotwork/assignment_network.hpp"

namespace knotwork {

// The cost functions of the assignment: link times by the BPR function, and
// junction delays by control, in seconds from flows in pce an hour.
//
// Every delay is finite at any flow and rises smoothly and strictly with the
// movement's own flow: the overflow terms are the time-dependent (coordinate
// transformation) forms, which follow the steady-state delay below capacity
// and the deterministic queue above it.
class JunctionDelay {
public:
    // A time and its slope with respect to the flow (per pce an hour).
    struct Cost {
        double time = 0.0;
        double slope = 0.0;
    };

    // Length of the period over which queues build, hours.
    static constexpr double PERIOD_HOURS = 0.25;
    // Geometric delay of slowing for and leaving a controlled junction, s.
    static constexpr double GEOMETRIC_DELAY = 5.0;
    // Entry capacity of a roundabout lane with no circulating flow (pce an
    // hour), and its fall with the circulating flow (per pce an hour) for one
    // entry lane and for wider entries.
    static constexpr double ROUNDABOUT_INTERCEPT = 1130.0;
    static constexpr double ROUNDABOUT_FALL_ONE_LANE = 1.0e-3;
    static constexpr double ROUNDABOUT_FALL_MULTI_LANE = 0.7e-3;
    // Lowest capacity any movement is given (pce an hour), so that a
    // movement facing a wall of conflicting traffic is slow, not closed.
    static constexpr double MIN_CAPACITY = 30.0;

    // t = t0 (1 + alpha (v / c)^beta).
    static Cost bpr(double t0, double alpha, double beta, double capacity, double volume);

    // A movement's capacity in pce an hour, given the weighted flow of the
    // movements it yields to (give way and roundabout; ignored otherwise):
    // signal s n g / C; give way the gap-acceptance capacity
    // n v e^(-v tc) / (1 - e^(-v tf)) (3600 / tf with no conflicting flow);
    // roundabout n A e^(-B v).
    static double capacity(const AssignmentNetwork::TurnModel& model, double conflicting);

    // The flow that passes a bottleneck of the given capacity when `demand`
    // arrives: min(demand, capacity), the corner rounded over 0.9 .. 1.1 of
    // the capacity (smooth, rising, exact below 0.9).
    static double throughput(double demand, double capacity);

    // The delay of a movement of the given capacity carrying `volume` (its own
    // flow plus the flow of others on its lanes):
    // - free: none;
    // - signal: the uniform delay 0.5 C (1 - g/C)^2 / (1 - min(1, x) g/C) plus
    //   the overflow 900 T ((x - 1) + sqrt((x - 1)^2 + 4 x / (c T)));
    // - give way and roundabout: 3600 / c + 900 T ((x - 1) + sqrt((x - 1)^2 +
    //   (3600 / c) x / (450 T))) + the geometric delay;
    // plus the model's extra delay (a stop).
    static Cost delay(const AssignmentNetwork::TurnModel& model, double capacity, double volume);

    // The signal's uniform delay alone, and the overflow term alone, with x = v / c.
    static Cost uniform_delay(double cycle, double green, double x);
    static Cost overflow_delay(double capacity, double volume, double queue_term);
};

}  // namespace knotwork
