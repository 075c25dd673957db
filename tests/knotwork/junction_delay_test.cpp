/*
 * Checks the formulas that turn a flow into a delay on a link or at a junction turn. Small
 * builders make a turn model for each kind of control; a test asks for its capacity under a
 * conflicting flow, then passes that capacity with a demand to the delay function. Results are
 * compared with closed formulas where one exists, and otherwise with properties a solver relies
 * on: strictly rising delays, finite values and slopes that match the curve.
 */
#include "knotwork/junction_delay.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <gtest/gtest.h>

namespace knotwork {
namespace {

using Kind = AssignmentNetwork::TurnKind;
using Model = AssignmentNetwork::TurnModel;

Model signal(double green, double cycle, double lanes = 1.0) {
    Model m;
    m.kind = Kind::SIGNAL;
    m.green = green;
    m.cycle = cycle;
    m.lanes = lanes;
    return m;
}

// Both gaps are in seconds while flows and capacities are per hour, hence the factors of 3600 in
// the tests.
Model give_way(double tc, double tf) {
    Model m;
    m.kind = Kind::GIVE_WAY;
    m.critical_gap = tc;
    m.follow_up = tf;
    return m;
}

Model roundabout(double lanes) {
    Model m;
    m.kind = Kind::ROUNDABOUT;
    m.lanes = lanes;
    return m;
}

TEST(JunctionDelayTest, BprMatchesItsFormulaAndSlope) {
    const auto c = JunctionDelay::bpr(10.0, 0.15, 4.0, 1000.0, 500.0);
    EXPECT_DOUBLE_EQ(c.time, 10.0 * (1.0 + 0.15 * std::pow(0.5, 4)));
    // The slope is taken per unit of flow, not per unit of flow over capacity, so it is divided by
    // the capacity: 10 x 0.15 x 4 x 0.125 / 1000 = 0.00075.
    EXPECT_DOUBLE_EQ(c.slope, 10.0 * 0.15 * 4.0 * std::pow(0.5, 3) / 1000.0);
    EXPECT_DOUBLE_EQ(JunctionDelay::bpr(10.0, 0.15, 4.0, 1000.0, 0.0).time, 10.0);
    // Any power.
    const auto p = JunctionDelay::bpr(2.0, 1.0, 2.5, 100.0, 200.0);
    EXPECT_NEAR(p.time, 2.0 * (1.0 + std::pow(2.0, 2.5)), 1e-12);
}

TEST(JunctionDelayTest, SignalCapacityFollowsTheGreenShare) {
    const double cap_half = JunctionDelay::capacity(signal(30.0, 60.0), 0.0);
    // Half the cycle is green, so one lane passes half of 1800 an hour.
    EXPECT_DOUBLE_EQ(cap_half, 900.0);
    EXPECT_DOUBLE_EQ(JunctionDelay::capacity(signal(15.0, 60.0), 0.0), cap_half / 2.0);
    EXPECT_DOUBLE_EQ(JunctionDelay::capacity(signal(30.0, 60.0, 2.0), 0.0), cap_half * 2.0);
    // Conflicting flow does not matter to a signal.
    EXPECT_DOUBLE_EQ(JunctionDelay::capacity(signal(30.0, 60.0), 5000.0), cap_half);
}

TEST(JunctionDelayTest, GiveWayCapacityFallsWithTheMajorFlow) {
    const Model m = give_way(6.5, 4.0);
    // With no major flow the formula used further down becomes 0 / 0; its limit is one vehicle per
    // follow-up time, 3600 / 4 = 900 an hour.
    EXPECT_NEAR(JunctionDelay::capacity(m, 0.0), 3600.0 / 4.0, 1e-6);
    double last = JunctionDelay::capacity(m, 0.0);
    for (const double major : {100.0, 400.0, 800.0, 1500.0}) {
        const double cap = JunctionDelay::capacity(m, major);
        EXPECT_LT(cap, last) << major;
        last = cap;
    }
    // Harders' formula at 600 an hour.
    const double q = 600.0 / 3600.0;
    // With q = 1/6 a second this comes to about 417 an hour, less than half the 900 of an empty
    // major road.
    EXPECT_NEAR(JunctionDelay::capacity(m, 600.0), 600.0 * std::exp(-q * 6.5) / (1.0 - std::exp(-q * 4.0)), 1e-9);
    // Never quite closed.
    EXPECT_GE(JunctionDelay::capacity(m, 1e6), JunctionDelay::MIN_CAPACITY);
}

TEST(JunctionDelayTest, RoundaboutEntryCapacityFallsWithTheCirculatingFlow) {
    EXPECT_DOUBLE_EQ(JunctionDelay::capacity(roundabout(1.0), 0.0), 1130.0);
    EXPECT_NEAR(JunctionDelay::capacity(roundabout(1.0), 500.0), 1130.0 * std::exp(-0.5), 1e-9);
    EXPECT_LT(JunctionDelay::capacity(roundabout(1.0), 900.0), JunctionDelay::capacity(roundabout(1.0), 500.0));
    // The second lane also softens the decay, 0.35 against 0.5 in the exponent, so two lanes carry
    // more than twice one lane here: about 1593 against 685.
    EXPECT_NEAR(JunctionDelay::capacity(roundabout(2.0), 500.0), 2.0 * 1130.0 * std::exp(-0.35), 1e-9);
}

TEST(JunctionDelayTest, ThroughputIsTheDemandUpToCapacityWithARoundedCorner) {
    constexpr double CAP = 900.0;
    // (demand, what passes)
    const std::pair<double, double> cases[] = {
        {0.0, 0.0}, {-5.0, 0.0}, {400.0, 400.0}, {810.0, 810.0}, {990.0, 900.0}, {2700.0, 900.0}, {1e7, 900.0},
    };
    // The corner is rounded within a tenth of the capacity either side: at 810 all demand still
    // passes, at 990 the full 900 does. Negative demand counts as none.
    for (const auto& [demand, passes] : cases) EXPECT_NEAR(JunctionDelay::throughput(demand, CAP), passes, 1e-9) << demand;
    // Rising, never above the demand or the capacity, and without a jump
    // across the rounded corner.
    double last = JunctionDelay::throughput(799.0, CAP);
    for (double v = 800.0; v <= 1000.0; v += 1.0) {
        const double q = JunctionDelay::throughput(v, CAP);
        EXPECT_GE(q, last) << v;
        EXPECT_LE(q, std::min(v, CAP)) << v;
        // One more vehicle of demand lets at most one more through, which rules out a jump.
        EXPECT_LT(q - last, 1.0 + 1e-9) << v;
        last = q;
    }
    EXPECT_LT(JunctionDelay::throughput(899.0, CAP), JunctionDelay::throughput(901.0, CAP));
}

TEST(JunctionDelayTest, EveryDelayRisesStrictlyAndStaysFinitePastCapacity) {
    Model stop = give_way(7.1, 3.5);
    stop.extra_delay = 4.0;
    for (const Model& m : {signal(25.0, 58.0), signal(10.0, 90.0, 2.0), give_way(6.5, 4.0), stop, roundabout(1.0)}) {
        const double cap = JunctionDelay::capacity(m, 300.0);
        // Starts below zero so that a delay of exactly zero at no flow would still pass the first
        // strict comparison.
        double last = -1.0;
        for (double x = 0.0; x <= 3.0; x += 0.05) {
            const auto d = JunctionDelay::delay(m, cap, x * cap);
            EXPECT_TRUE(std::isfinite(d.time));
            EXPECT_GT(d.time, last) << "x " << x;
            EXPECT_GT(d.slope, 0.0) << "x " << x;
            // The slope is the derivative.
            const double h = 1e-5 * cap;
            const auto up = JunctionDelay::delay(m, cap, x * cap + h);
            const auto down = JunctionDelay::delay(m, cap, std::max(0.0, x * cap - h));
            // At x = 0 the lower point is clamped to zero flow, so the two points lie h apart, not
            // 2h; dividing by the real distance keeps the estimate from halving there.
            const double numeric = (up.time - down.time) / (x * cap + h - std::max(0.0, x * cap - h));
            EXPECT_NEAR(numeric, d.slope, 1e-3 * d.slope + 1e-6) << "x " << x;
            last = d.time;
        }
    }
    // A stop adds its delay.
    const double cap = JunctionDelay::capacity(stop, 300.0);
    EXPECT_DOUBLE_EQ(JunctionDelay::delay(stop, cap, 100.0).time,
                     JunctionDelay::delay(give_way(7.1, 3.5), cap, 100.0).time + 4.0);
    // No control, no delay.
    EXPECT_EQ(JunctionDelay::delay(Model{}, 1e9, 500.0).time, 0.0);
}

TEST(JunctionDelayTest, SignalDelayAtLowFlowIsWebstersUniformDelay) {
    const Model m = signal(20.0, 60.0);
    const double cap = JunctionDelay::capacity(m, 0.0);
    const double lambda = 20.0 / 60.0;
    // A flow this close to zero leaves just the wait for green: 0.5 x 60 x (2/3) squared, about
    // 13.33 s.
    const auto d = JunctionDelay::delay(m, cap, 1e-9);
    EXPECT_NEAR(d.time, 0.5 * 60.0 * (1.0 - lambda) * (1.0 - lambda), 1e-3);
}

}  // namespace
}  // namespace knotwork
